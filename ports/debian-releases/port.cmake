# The other Debian releases users have, and the release rebuilt to compare
# (README.md), included by the project's CMakeLists.txt: their tests, where
# the build is the tests'.

if(BUILD_TESTING)
    # The clean-root tests of the core (label fresh, this machine's release)
    # on Debian 12 (bookworm), 13 (trixie, the stable release) and unstable
    # (sid), but this machine's own, each under its code name (label release);
    # and on request the whole test command in a root of each: it takes longer
    # than the rest of the suite together.
    option(SQUARE_RELEASE_SUITE_TESTS "With the clean-root tests: run scripts/test in a root of each other release too" OFF)
    if(SQUARE_FRESH_TESTS)
        set(releases bookworm trixie sid)
        list(REMOVE_ITEM releases ${SQUARE_DEBIAN_RELEASE})
        foreach(release ${releases})
            square_clean_root_tests(${release} ${release} release)
            if(SQUARE_RELEASE_SUITE_TESTS)
                add_test(NAME ${release}:suite
                    COMMAND ${PROJECT_SOURCE_DIR}/tests/fresh_root_tests.sh suite
                            ${PROJECT_BINARY_DIR}/fresh ${release})
                set_tests_properties(${release}:suite PROPERTIES FIXTURES_REQUIRED ${release}_base
                    TIMEOUT 5400 LABELS release SKIP_RETURN_CODE 77)
            endif()
        endforeach()
    endif()

    # Every artifact of scripts/release built twice, from two clones, with all
    # that must not matter changed between them, and compared byte for byte.
    option(SQUARE_REPRODUCIBLE_TESTS "Test that scripts/release gives the same bytes twice" OFF)
    if(SQUARE_REPRODUCIBLE_TESTS)
        add_test(NAME reproducible:release
            COMMAND ${CMAKE_CURRENT_LIST_DIR}/tests/reproducible_tests.sh ${PROJECT_SOURCE_DIR}
                    ${PROJECT_BINARY_DIR}/reproducible)
        # The longest test of all, started first, so that on a machine of few
        # cores the rest run beside it rather than after it.
        set_tests_properties(reproducible:release PROPERTIES LABELS reproducible TIMEOUT 3600 COST 10000)
    endif()
endif()
