# The tests of the runtimes whose wait blocks (README.md), included by
# tests/CMakeLists.txt once it has run the whole suite on each runtime given
# (SQUARE_SDL_RUNTIMES, from runtimes.sh): on each of this port's, the cases
# of a blocking wait (the Waiting suite, which the polling runtimes fail),
# those of a window manager's focus on every desktop, and the library
# hardened as Debian builds its own.
if(NOT "waiting-sdl" IN_LIST given_runtimes AND NOT "waiting-compat" IN_LIST given_runtimes)
    return()
endif()
add_executable(waiting_tests ${CMAKE_CURRENT_LIST_DIR}/tests/waiting_tests.cpp)
target_link_libraries(waiting_tests PRIVATE square_testkit GTest::gtest_main square_warnings)
add_dependencies(waiting_tests ${PROJECT_NAME} call_log)
# sdl12-compat has not the 1.2.15 driver's five-second screensaver wake
# (SDL2 holds the screensaver off without waking).
set(waiting-sdl_filter "*")
set(waiting-compat_filter "-Waiting.WhileTheScreensaverIsHeldOffTheWaitLastsFiveSecondsAtMost")
foreach(runtime waiting-sdl waiting-compat)
    if(NOT runtime IN_LIST given_runtimes)
        continue()
    endif()
    square_discover_tests(waiting_tests
        TEST_PREFIX "${runtime}:"
        TEST_FILTER "${${runtime}_filter}"
        PROPERTIES LABELS ${runtime} ENVIRONMENT "SQUARE_SDL_RUNTIME=${runtime}")
    # A window manager gives the window the focus: the wait must still block
    # between events, and wake for a signal handler's.
    square_desktop_runs(waiting_tests ${runtime}
        "Waiting.BetweenATimersEventsTheProgramSleeps:Waiting.AnEventPushedFromASignalHandlerEndsTheWait")
    add_test(NAME ${runtime}:hardening
        COMMAND ${PROJECT_SOURCE_DIR}/tests/hardening_check.sh ${HARDENING_CHECK}
                ${${runtime}_library_dir}/libSDL-1.2.so.0)
    set_tests_properties(${runtime}:hardening PROPERTIES LABELS ${runtime} TIMEOUT 60)
endforeach()
