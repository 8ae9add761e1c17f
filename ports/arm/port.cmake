# The ARM packages (README.md), included by the project's CMakeLists.txt:
# their tests, where the build is the tests' and is given the packages.

if(BUILD_TESTING)
    # The ARM packages that scripts/package --arch makes (SQUARE_ARM64_PACKAGE,
    # SQUARE_ARMHF_PACKAGE: cross-built from the source package in a clean root,
    # beside the amd64 package built there the same way), with the call log
    # cross-built against a sysroot of Debian's packages for that architecture
    # (SQUARE_ARM64_BUILD, SQUARE_ARMHF_BUILD: the folders where prepare.sh
    # cross-builds it): the package checked and its program unpacked
    # (<arch>:package), then run under qemu-user with the sysroot's libraries
    # through the main suite's window, loop, input, picture and start-up failure
    # tests, on the default runtime and, where the sysroot has it, the classic one.
    set(SQUARE_ARM64_PACKAGE "" CACHE FILEPATH "The arm64 package of scripts/package --arch arm64, to test under qemu")
    set(SQUARE_ARMHF_PACKAGE "" CACHE FILEPATH "The armhf package of scripts/package --arch armhf, to test under qemu")
    set(SQUARE_ARM64_BUILD "" CACHE PATH "The cross build of the call log for arm64 (ports/arm/prepare.sh): it and the sysroot the arm64 tests run with")
    set(SQUARE_ARMHF_BUILD "" CACHE PATH "The cross build of the call log for armhf (ports/arm/prepare.sh): it and the sysroot the armhf tests run with")
    set(arm_filter "Window.*:Loop.*:Loop/InputEvent.*:Picture/Renderer.*/llvmpipe:Startup/Failure.*")
    foreach(arch arm64 armhf)
        string(TOUPPER ${arch} upper)
        if("${SQUARE_${upper}_PACKAGE}" STREQUAL "")
            message(STATUS "Not testing the ${arch} package: SQUARE_${upper}_PACKAGE is not set")
            continue()
        elseif(NOT EXISTS "${SQUARE_${upper}_PACKAGE}")
            message(FATAL_ERROR "SQUARE_${upper}_PACKAGE is \"${SQUARE_${upper}_PACKAGE}\", which is not there")
        endif()
        set(cross ${SQUARE_${upper}_BUILD})
        set(cross_call_log ${cross}/harness/call_log/libcall_log.so)
        if(NOT EXISTS "${cross_call_log}")
            message(FATAL_ERROR "SQUARE_${upper}_PACKAGE is set: SQUARE_${upper}_BUILD must name the cross build of the ${arch} call log, with it built, not \"${cross}\"")
        endif()
        # The sysroot, its classic runtime and the emulator, as the cross build's
        # toolchain file left them in its cache.
        load_cache(${cross} READ_WITH_PREFIX ${arch}_ SQUARE_SYSROOT SQUARE_QEMU
            SQUARE_CLASSIC_SDL_LIBRARY_DIR)
        set(sysroot ${${arch}_SQUARE_SYSROOT})
        set(classic ${${arch}_SQUARE_CLASSIC_SDL_LIBRARY_DIR})
        if(NOT EXISTS ${classic}/libSDL-1.2.so.0)
            message(FATAL_ERROR "SQUARE_${upper}_BUILD: its sysroot has no classic SDL in ${classic}")
        endif()
        find_program(${arch}_qemu ${${arch}_SQUARE_QEMU} REQUIRED)
        set(unpacked ${PROJECT_BINARY_DIR}/tests/${arch})
        add_test(NAME ${arch}:package
            COMMAND ${CMAKE_CURRENT_LIST_DIR}/tests/arm_package.sh ${arch} ${SQUARE_${upper}_PACKAGE} ${unpacked})
        set_tests_properties(${arch}:package PROPERTIES LABELS ${arch} TIMEOUT 300
            FIXTURES_SETUP ${arch}-package)
        # Each runtime's cases in one run of the suite (they take a few seconds
        # each under qemu).
        set(emulated SQUARE_EMULATOR=${${arch}_qemu} SQUARE_EMULATOR_ROOT=${sysroot}
            SQUARE_EXECUTABLE=${unpacked}/root/usr/bin/${PROJECT_NAME}
            SQUARE_CALL_LOG_LIBRARY=${cross_call_log})
        add_test(NAME ${arch}:default-sdl COMMAND square_tests --gtest_filter=${arm_filter})
        set_tests_properties(${arch}:default-sdl PROPERTIES ENVIRONMENT "${emulated}")
        add_test(NAME ${arch}:classic-sdl COMMAND square_tests --gtest_filter=${arm_filter})
        set_tests_properties(${arch}:classic-sdl PROPERTIES
            ENVIRONMENT "${emulated};SQUARE_SDL_RUNTIME=classic-sdl;SQUARE_SDL_LIBRARY_DIR=${classic}")
        set_tests_properties(${arch}:default-sdl ${arch}:classic-sdl PROPERTIES LABELS ${arch}
            TIMEOUT 900 FIXTURES_REQUIRED ${arch}-package)
    endforeach()
endif()
