# Prints a cache variable that a configure preset of CMakePresets.json sets,
# with ${sourceDir} put in, for the scripts that need it before the preset's
# build is configured (scripts/package: the ARM sysroot to fetch first):
#   cmake -DPRESET=NAME -DVARIABLE=NAME -P tools/preset_variable.cmake
# Read from the file itself, since what `cmake --preset NAME -N` prints
# differs between CMake versions. Fails when the preset does not set it.
cmake_minimum_required(VERSION 3.20)
get_filename_component(source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
file(READ "${source_dir}/CMakePresets.json" presets)
string(JSON count LENGTH "${presets}" configurePresets)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
    string(JSON name GET "${presets}" configurePresets ${index} name)
    if(name STREQUAL PRESET)
        string(JSON value ERROR_VARIABLE missing
            GET "${presets}" configurePresets ${index} cacheVariables ${VARIABLE})
        if(missing)
            message(FATAL_ERROR "The ${PRESET} preset sets no ${VARIABLE}")
        endif()
        string(REPLACE "\${sourceDir}" "${source_dir}" value "${value}")
        execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${value}")
        return()
    endif()
endforeach()
message(FATAL_ERROR "CMakePresets.json has no configure preset ${PRESET}")
