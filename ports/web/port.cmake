# The web page (README.md), included by the project's CMakeLists.txt: the
# page itself where the build is Emscripten's (package.sh), and its tests
# where the build is the tests' and is given a page to test.

if(SQUARE_PLATFORM_PORT STREQUAL "web")
    # One self-contained index.html, our own page around the canvas with the
    # program's JavaScript, its WebAssembly and the icon inside, so that it
    # works opened from disk and from any static host; and a zip of it. SDL
    # and OpenGL are ours, library_sdl_webgl.js: the calls the program makes,
    # in place of Emscripten's SDL and GL emulation (why: README.md), which
    # are not linked at all, so that a call the page's library lacks fails
    # the link, named. Asyncify lets the wait block without blocking the
    # browser (nothing is called indirectly while it waits), and EXIT_RUNTIME
    # tells the page the program's exit status. Small and quick: optimised
    # for size, the runtime built for the web alone, without a file system,
    # with the small allocator (the program allocates next to nothing), the
    # browser's own UTF-8 decoder and only the page's settings that it reads
    # (see page.html), and the small WebAssembly module compiled at once, so
    # that the program draws before the browser first paints the page. The
    # build then writes the page's Content-Security-Policy, with the hashes
    # of what it inlines (content_policy.py).
    set(web_library ${CMAKE_CURRENT_LIST_DIR}/library_sdl_webgl.js)
    find_program(BASE64 base64 REQUIRED)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    execute_process(COMMAND ${BASE64} -w 0 ${PROJECT_SOURCE_DIR}/data/icon.png
        OUTPUT_VARIABLE SQUARE_ICON_BASE64 COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/icon.png)
    # The narrowest view that holds the canvas at the program's size beside
    # the page's margins (2em each side, at 16 px).
    math(EXPR PROGRAM_PAGE_FIT_WIDTH "${PROGRAM_WINDOW_WIDTH} + 64")
    set(web_page ${PROJECT_BINARY_DIR}/page.html)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/page.html ${web_page} @ONLY)
    set_target_properties(${PROJECT_NAME} PROPERTIES SUFFIX .html LINK_DEPENDS "${web_library};${web_page}")
    target_compile_options(${PROJECT_NAME} PRIVATE -Oz)
    target_link_options(${PROJECT_NAME} PRIVATE -Oz
        -sAUTO_JS_LIBRARIES=0 -sAUTO_NATIVE_LIBRARIES=0 -sERROR_ON_UNDEFINED_SYMBOLS=1
        -sASYNCIFY "-sASYNCIFY_IMPORTS=[\"SDL_WaitEvent\"]" -sASYNCIFY_IGNORE_INDIRECT
        -sEXIT_RUNTIME -sSINGLE_FILE -sENVIRONMENT=web -sFILESYSTEM=0 -sWASM_ASYNC_COMPILATION=0
        -sMALLOC=emmalloc -sTEXTDECODER=2 "-sINCOMING_MODULE_JS_API=[\"printErr\",\"onExit\",\"onAbort\",\"canvas\",\"onContextLost\",\"onContextRestored\"]"
        "SHELL:--js-library \"${web_library}\"" "SHELL:--shell-file \"${web_page}\""
        -sMINIFY_HTML=0)
    add_custom_command(TARGET ${PROJECT_NAME} POST_BUILD
        COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/content_policy.py $<TARGET_FILE:${PROJECT_NAME}>
        VERBATIM)
    install(FILES $<TARGET_FILE:${PROJECT_NAME}> DESTINATION . RENAME index.html)
    square_zip(web)
elseif(BUILD_TESTING)
    # The page, built in a build of its own and installed as a folder
    # (SQUARE_WEB_PAGE), tested in each browser engine: Debian's Chromium
    # (headless), Firefox ESR and WebKitGTK's MiniBrowser, through the
    # drivers pinned in browser/package-lock.json (installed by
    # install_browser_drivers.sh into SQUARE_BROWSER_DRIVERS). The expected
    # picture comes from the harness's picture_check.
    set(SQUARE_WEB_PAGE "" CACHE PATH "Folder with the web page, to test in Chromium, Firefox and WebKit")
    set(SQUARE_BROWSER_DRIVERS "" CACHE PATH
        "Folder with the browser drivers, for the web page tests (ports/web/install_browser_drivers.sh)")
    square_platform_input(SQUARE_WEB_PAGE "the web page" index.html)
    if(SQUARE_WEB_PAGE_USED)
        square_platform_input(SQUARE_BROWSER_DRIVERS "the web page in browsers" package-lock.json)
        if(NOT SQUARE_BROWSER_DRIVERS_USED)
            message(FATAL_ERROR "SQUARE_WEB_PAGE is set: SQUARE_BROWSER_DRIVERS must name the browser drivers")
        endif()
        find_program(NODE node REQUIRED)
        set(web_artifacts ${PROJECT_BINARY_DIR}/tests)
        foreach(engine chromium firefox webkit)
            add_test(NAME web:${engine}
                COMMAND ${NODE} --test ${CMAKE_CURRENT_LIST_DIR}/tests/page.test.mjs)
            set_tests_properties(web:${engine} PROPERTIES LABELS web TIMEOUT 300
                ENVIRONMENT "SQUARE_BROWSER=${engine};SQUARE_WEB_PAGE=${SQUARE_WEB_PAGE};SQUARE_BROWSER_DRIVERS=${SQUARE_BROWSER_DRIVERS};SQUARE_PICTURE_CHECK=$<TARGET_FILE:picture_check>;SQUARE_ARTIFACT_DIR=${web_artifacts}")
        endforeach()
        # The page's sizes that README.md gives, against the page.
        find_package(Python3 REQUIRED COMPONENTS Interpreter)
        add_test(NAME web:size-claim
            COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/tests/size_claim.py
                    ${CMAKE_CURRENT_LIST_DIR}/README.md ${SQUARE_WEB_PAGE})
        set_tests_properties(web:size-claim PROPERTIES LABELS web TIMEOUT 60 SKIP_RETURN_CODE 77)
        # A call that the page's own SDL and GL lack fails the web build.
        add_test(NAME web:unknown-call
            COMMAND ${CMAKE_CURRENT_LIST_DIR}/tests/unknown_call.sh ${PROJECT_SOURCE_DIR})
        set_tests_properties(web:unknown-call PROPERTIES LABELS web TIMEOUT 300)
        # The web benchmark is no test either: this only shows that it still runs.
        add_test(NAME benchmark:web
            COMMAND ${NODE} ${CMAKE_CURRENT_LIST_DIR}/bench/web_benchmark.cjs ${SQUARE_WEB_PAGE}
                    ${CMAKE_CURRENT_LIST_DIR}/bench/reference_page.html
                    ${web_artifacts}/web_benchmark.json --runs 1)
        set_tests_properties(benchmark:web PROPERTIES LABELS "web;benchmark" TIMEOUT 300
            ENVIRONMENT "SQUARE_BROWSER_DRIVERS=${SQUARE_BROWSER_DRIVERS};SQUARE_PICTURE_CHECK=$<TARGET_FILE:picture_check>")
    endif()
endif()
