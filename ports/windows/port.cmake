# The Windows build (README.md), included by the project's CMakeLists.txt:
# the zip where the build is mingw-w64's (package.sh), and its tests under
# Wine where the build is the tests' and is given a Windows build to test.

if(SQUARE_PLATFORM_PORT STREQUAL "windows")
    if(SQUARE_HARDENING AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # On Windows, what mingw-w64 gives of the same: stack protection and
        # fortified functions, with their runtime, the compiler's libssp, linked
        # in (before the compiler's own -lssp, which would import libssp-0.dll),
        # so that the program needs no DLL of it. The marks for random addresses
        # and data that does not run are the linker's defaults.
        target_compile_options(${PROJECT_NAME} PRIVATE -fstack-protector-strong)
        target_compile_definitions(${PROJECT_NAME} PRIVATE _FORTIFY_SOURCE=2)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libssp.a
            OUTPUT_VARIABLE ssp OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(IS_ABSOLUTE "${ssp}")
            target_link_libraries(${PROJECT_NAME} PRIVATE ${ssp})
        endif()
        set(SQUARE_HARDENED TRUE)
    endif()
    # The zip (package.sh): the program with SDL.dll
    # beside it, SDL's licence, where its source came from and our patches to
    # it (SDL is LGPL, and so are they), our licence (zlib), and a short
    # read-me. SDL's prefix is where FindSDL found its headers,
    # <prefix>/include/SDL.
    cmake_path(GET SDL_INCLUDE_DIR PARENT_PATH sdl_prefix)
    cmake_path(GET sdl_prefix PARENT_PATH sdl_prefix)
    # SDL.dll beside square.exe in the build tree too, so it runs from there.
    add_custom_command(TARGET ${PROJECT_NAME} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${sdl_prefix}/bin/SDL.dll
                $<TARGET_FILE_DIR:${PROJECT_NAME}>)
    install(TARGETS ${PROJECT_NAME} RUNTIME DESTINATION .)
    install(FILES ${sdl_prefix}/bin/SDL.dll DESTINATION .)
    install(FILES ${sdl_prefix}/share/doc/SDL/COPYING.txt DESTINATION . RENAME SDL-COPYING.txt)
    install(FILES ${sdl_prefix}/share/doc/SDL/SOURCE.txt DESTINATION . RENAME SDL-SOURCE.txt)
    install(DIRECTORY ${sdl_prefix}/share/doc/SDL/patches/ DESTINATION SDL-patches)
    install(FILES ${PROJECT_BINARY_DIR}/LICENSE DESTINATION . RENAME COPYRIGHT.txt)
    wrap_text(PROGRAM_WINDOWS_DESCRIPTION "${PROJECT_NAME}.exe ${PROGRAM_LONG_DESCRIPTION}")
    # The read-me's list of files, its second column at the 22nd: the
    # program's name, and a line of its own where the name is too long.
    set(PROGRAM_EXE_ENTRY "${PROJECT_NAME}.exe")
    string(LENGTH "${PROGRAM_EXE_ENTRY}" length)
    if(length GREATER 18)
        string(APPEND PROGRAM_EXE_ENTRY "\n                     ")
    else()
        math(EXPR pad "19 - ${length}")
        string(REPEAT " " ${pad} spaces)
        string(APPEND PROGRAM_EXE_ENTRY "${spaces}")
    endif()
    configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt.in README.txt @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)
    square_zip(win64)
elseif(BUILD_TESTING)
    find_package(GTest REQUIRED)
    set(windows_tests_dir ${PROJECT_BINARY_DIR}/tests)
    # The Windows build, cross-compiled in a build of its own (package.sh),
    # tested under Wine in one Wine prefix made for the whole run. Runs
    # share the prefix, so they take turns; other tests run beside them.
    set(SQUARE_WINDOWS_DIR "" CACHE PATH
        "Folder with the Windows build (the program .exe and SDL.dll), to test under Wine")
    square_platform_input(SQUARE_WINDOWS_DIR "the Windows build" ${PROJECT_NAME}.exe)
    add_executable(windows_tests ${CMAKE_CURRENT_LIST_DIR}/tests/windows_tests.cpp)
    target_link_libraries(windows_tests PRIVATE square_testkit GTest::gtest_main square_warnings)
    # A Windows helper that reads the window's own text, for the title tests.
    set(window_text ${windows_tests_dir}/windows_window_text.exe)
    # The title tests' locales, one table for the tests and their Wine prefixes:
    # NAME=LOCALE. Western (code page 1252) is the locale of the other tests and
    # of their prefix; in the others the e with acute is not in the ANSI code
    # page (Japanese 932, Russian 1251, Greek 1253).
    set(title_locales Western=C.UTF-8 Japanese=ja_JP.UTF-8 Russian=ru_RU.UTF-8 Greek=el_GR.UTF-8)
    list(JOIN title_locales "," title_table)
    target_compile_definitions(windows_tests PRIVATE WINDOW_TEXT_PROGRAM="${window_text}"
        TITLE_LOCALES="${title_table}")
    if(SQUARE_WINDOWS_DIR_USED)
        # The Windows build's own C compiler, as its toolchain file left it.
        load_cache(${SQUARE_WINDOWS_DIR} READ_WITH_PREFIX windows_ SQUARE_WINDOWS_C_COMPILER)
        find_program(MINGW_CC ${windows_SQUARE_WINDOWS_C_COMPILER} REQUIRED)
        add_custom_command(OUTPUT ${window_text}
            COMMAND ${MINGW_CC} -O2 -Wall -Wextra -Werror -o ${window_text}
                    ${CMAKE_CURRENT_LIST_DIR}/tests/windows_window_text.c
            DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tests/windows_window_text.c)
        add_custom_target(windows_window_text ALL DEPENDS ${window_text})
        # The launcher that runs the Windows build under Wine and reports its exit
        # code as Windows has it (see the file).
        set(exit_code_launcher ${windows_tests_dir}/windows_exit_code.exe)
        add_custom_command(OUTPUT ${exit_code_launcher}
            COMMAND ${MINGW_CC} -O2 -Wall -Wextra -Werror -o ${exit_code_launcher}
                    ${CMAKE_CURRENT_LIST_DIR}/tests/windows_exit_code.c
            DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tests/windows_exit_code.c)
        add_custom_target(windows_exit_code ALL DEPENDS ${exit_code_launcher})
        set_target_properties(run_kit PROPERTIES SQUARE_WINDOWS_EXIT_CODE ${exit_code_launcher})
        add_test(NAME windows:prefix
            COMMAND ${CMAKE_CURRENT_LIST_DIR}/tests/wine_prefix.sh ${windows_tests_dir}/wineprefix)
        set_tests_properties(windows:prefix PROPERTIES LABELS windows TIMEOUT 300
            FIXTURES_SETUP wine RESOURCE_LOCK wineprefix ENVIRONMENT "WINESERVER=${WINESERVER}")
        # One prefix for each other locale of the title tests, each with a
        # wineserver of its own, so those tests run beside the rest.
        set(locale_locks "")
        set(locale_fixtures "")
        set(locale_tests "")
        foreach(case ${title_locales})
            string(REPLACE "=" ";" case ${case})
            list(GET case 0 name)
            list(GET case 1 locale)
            if(locale STREQUAL C.UTF-8)
                continue()
            endif()
            add_test(NAME windows:prefix:${locale}
                COMMAND ${CMAKE_CURRENT_LIST_DIR}/tests/wine_prefix.sh
                        ${windows_tests_dir}/wineprefix-${locale} ${locale}
                        ${windows_tests_dir}/locales)
            set_tests_properties(windows:prefix:${locale} PROPERTIES LABELS windows TIMEOUT 300
                FIXTURES_SETUP wine-${locale} RESOURCE_LOCK wineprefix-${locale}
                ENVIRONMENT "WINESERVER=${WINESERVER}")
            list(APPEND locale_locks wineprefix-${locale})
            list(APPEND locale_fixtures wine-${locale})
            list(APPEND locale_tests Title/Locale.KeepsTheTitleWhole/${name})
            square_discover_tests(windows_tests
                TEST_PREFIX "windows:"
                TEST_FILTER "Title/Locale.KeepsTheTitleWhole/${name}"
                PROPERTIES LABELS windows FIXTURES_REQUIRED wine-${locale}
                           RESOURCE_LOCK wineprefix-${locale}
                           ENVIRONMENT "SQUARE_WINDOWS_DIR=${SQUARE_WINDOWS_DIR}")
        endforeach()
        list(JOIN locale_tests ":" locale_tests)
        square_discover_tests(windows_tests
            TEST_PREFIX "windows:"
            TEST_FILTER "-${locale_tests}"
            PROPERTIES LABELS windows FIXTURES_REQUIRED wine RESOURCE_LOCK wineprefix
                       ENVIRONMENT "SQUARE_WINDOWS_DIR=${SQUARE_WINDOWS_DIR}")
        # The zip that scripts/package --windows makes, unpacked and tested.
        add_test(NAME windows:zip
            COMMAND ${CMAKE_CURRENT_LIST_DIR}/tests/windows_zip.sh
                    ${PROJECT_SOURCE_DIR} $<TARGET_FILE:windows_tests>)
        set_tests_properties(windows:zip PROPERTIES LABELS windows TIMEOUT 600
            FIXTURES_REQUIRED "wine;${locale_fixtures}" RESOURCE_LOCK "wineprefix;${locale_locks}")
    endif()
endif()
