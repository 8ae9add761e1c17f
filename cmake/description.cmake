# Reads description.json, what the program does written apart from it (see
# the file's "about"), checks its shape, and gives the build what it needs:
#   PROGRAM_WINDOW_WIDTH, PROGRAM_WINDOW_HEIGHT  the size SDL_SetVideoMode asks for
#   PROGRAM_SHOWS                                the picture in words, and
#   PROGRAM_SHOWS_CAPITAL                        with a capital; _HTML and _ROFF
#                                                escaped for a page and a manual
#   PROGRAM_KEYS_ROFF                            what the keys do, for the manual
#   PROGRAM_ENDING_KEYS_TEXT                     ", or when you press K" for the
#                                                keys that end it, in plain text
#   PROGRAM_DESCRIPTION_CPP                      the whole description as C++
#                                                initialisers, for the window kit
# A description that cannot be read stops the configuration, naming the file
# and what it lacks.

set(description_file ${PROJECT_SOURCE_DIR}/description.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${description_file})
file(READ ${description_file} description)

function(description_fail why)
    message(FATAL_ERROR "description.json: ${why}")
endfunction()

# Sets `out` to the member at the path after it (keys and indexes), failing
# with `what` when it is missing or not of `type`.
function(description_get out type what)
    string(JSON value ERROR_VARIABLE error GET "${description}" ${ARGN})
    if(error)
        description_fail("${what}: ${error}")
    endif()
    string(JSON found ERROR_VARIABLE error TYPE "${description}" ${ARGN})
    if(NOT found STREQUAL type)
        description_fail("${what} is ${found}, not ${type}")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# A string as a C++ literal.
function(cpp_literal out text)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# The members of an array of strings, as C++ initialisers; `what` names it.
function(description_strings out what)
    description_get(array ARRAY "${what}" ${ARGN})
    string(JSON count LENGTH "${description}" ${ARGN})
    set(items "")
    if(count GREATER 0)
        math(EXPR last "${count} - 1")
        foreach(i RANGE ${last})
            description_get(item STRING "${what}, item ${i}," ${ARGN} ${i})
            cpp_literal(item "${item}")
            string(APPEND items "        ${item},\n")
        endforeach()
    endif()
    set(${out} "${items}" PARENT_SCOPE)
endfunction()

# The window's size, from the start-up's video mode call.
description_strings(startup_cpp "\"startup\"" startup)
string(REGEX MATCH "\"SDL_SetVideoMode\\(([0-9]+), ([0-9]+), " mode "${startup_cpp}")
if(NOT mode)
    description_fail("\"startup\" has no \"SDL_SetVideoMode(WIDTH, HEIGHT, ...)\" call to give the window's size")
endif()
set(PROGRAM_WINDOW_WIDTH ${CMAKE_MATCH_1})
set(PROGRAM_WINDOW_HEIGHT ${CMAKE_MATCH_2})
if(PROGRAM_WINDOW_WIDTH LESS 1 OR PROGRAM_WINDOW_HEIGHT LESS 1)
    description_fail("the window of \"startup\" is ${PROGRAM_WINDOW_WIDTH} x ${PROGRAM_WINDOW_HEIGHT}")
endif()

description_get(PROGRAM_SHOWS STRING "\"shows\"" shows)
string(SUBSTRING "${PROGRAM_SHOWS}" 0 1 initial)
string(TOUPPER "${initial}" initial)
string(SUBSTRING "${PROGRAM_SHOWS}" 1 -1 rest)
set(PROGRAM_SHOWS_CAPITAL "${initial}${rest}")
foreach(form PROGRAM_SHOWS PROGRAM_SHOWS_CAPITAL)
    string(REPLACE "&" "&amp;" html "${${form}}")
    string(REPLACE "<" "&lt;" html "${html}")
    string(REPLACE ">" "&gt;" html "${html}")
    string(REPLACE "\"" "&quot;" ${form}_HTML "${html}")
    string(REPLACE "\\" "\\e" roff "${${form}}")
    string(REPLACE "-" "\\-" ${form}_ROFF "${roff}")
endforeach()

description_get(pictures OBJECT "\"pictures\"" pictures)
string(JSON picture_count LENGTH "${description}" pictures)
if(picture_count EQUAL 0)
    description_fail("\"pictures\" holds no picture")
endif()
math(EXPR last "${picture_count} - 1")
# CMake gives an object's members sorted by name, and the first picture is the
# one shown from the start: the pictures are put back in the file's order, by
# where each name first stands after "pictures".
string(REGEX MATCH "\"pictures\"[ \t\r\n]*:.*" pictures_text "${description}")
set(placed_names "")
foreach(i RANGE ${last})
    string(JSON name MEMBER "${description}" pictures ${i})
    string(FIND "${pictures_text}" "\"${name}\"" place)
    if(place LESS 0)
        description_fail("the picture name \"${name}\" is not written as it is (a \\u escape?)")
    endif()
    string(LENGTH "000000000${place}" length)
    math(EXPR from "${length} - 10")
    string(SUBSTRING "000000000${place}" ${from} 10 place)
    list(APPEND placed_names "${place}:${name}")
endforeach()
list(SORT placed_names)
set(pictures_cpp "")
set(picture_names "")
foreach(placed IN LISTS placed_names)
    string(REGEX REPLACE "^[0-9]+:" "" name "${placed}")
    list(APPEND picture_names "${name}")
    description_strings(calls "picture \"${name}\"" pictures "${name}")
    cpp_literal(name "${name}")
    string(APPEND pictures_cpp "    {${name},\n     {\n${calls}     }},\n")
endforeach()

description_get(keys OBJECT "\"keys\"" keys)
string(JSON key_count LENGTH "${description}" keys)
set(keys_cpp "")
set(ends_keys "")
set(changes_keys "")
if(key_count GREATER 0)
    math(EXPR last "${key_count} - 1")
    foreach(i RANGE ${last})
        string(JSON key MEMBER "${description}" keys ${i})
        string(JSON type TYPE "${description}" keys "${key}")
        cpp_literal(key_cpp "${key}")
        if(type STREQUAL "STRING")
            string(JSON effect GET "${description}" keys "${key}")
            if(NOT effect MATCHES "^(draws|ends)$")
                description_fail("key \"${key}\" is \"${effect}\": a key \"draws\", \"ends\" or maps pictures to pictures")
            endif()
            string(APPEND keys_cpp "    {${key_cpp}, \"${effect}\", {}},\n")
            if(effect STREQUAL "ends")
                list(APPEND ends_keys "${key}")
            endif()
        elseif(type STREQUAL "OBJECT")
            string(JSON move_count LENGTH "${description}" keys "${key}")
            if(move_count EQUAL 0)
                description_fail("key \"${key}\" maps no picture to another")
            endif()
            math(EXPR last_move "${move_count} - 1")
            set(moves "")
            foreach(m RANGE ${last_move})
                string(JSON from MEMBER "${description}" keys "${key}" ${m})
                description_get(to STRING "key \"${key}\", from \"${from}\"," keys "${key}" "${from}")
                foreach(picture IN ITEMS "${from}" "${to}")
                    if(NOT picture IN_LIST picture_names)
                        description_fail("key \"${key}\" names the picture \"${picture}\", which \"pictures\" does not hold")
                    endif()
                endforeach()
                cpp_literal(from "${from}")
                cpp_literal(to "${to}")
                string(APPEND moves "{${from}, ${to}}, ")
            endforeach()
            string(APPEND keys_cpp "    {${key_cpp}, \"changes\", {${moves}}},\n")
            list(APPEND changes_keys "${key}")
        else()
            description_fail("key \"${key}\" is ${type}: a key \"draws\", \"ends\" or maps pictures to pictures")
        endif()
    endforeach()
endif()

# What the keys do, in words: the ones that end the program, and those that
# change the picture.
foreach(list_name ends changes)
    set(names "")
    foreach(key IN LISTS ${list_name}_keys)
        list(APPEND names ".B ${key}")
    endforeach()
    list(JOIN names "\nor\n" ${list_name}_roff)
endforeach()
list(JOIN ends_keys " or " ending_text)
set(PROGRAM_ENDING_KEYS_TEXT "")
if(ending_text)
    set(PROGRAM_ENDING_KEYS_TEXT ", or when you press ${ending_text}")
endif()
if(ends_roff)
    set(PROGRAM_KEYS_ROFF "A press of\n${ends_roff}\ncloses it too, after its frame.")
else()
    set(PROGRAM_KEYS_ROFF "No key closes it.")
endif()
if(changes_roff)
    string(APPEND PROGRAM_KEYS_ROFF "\nA press of\n${changes_roff}\nchanges the picture.")
endif()

set(PROGRAM_DESCRIPTION_CPP
"inline const std::vector<std::string> startup = {
${startup_cpp}};

inline const std::vector<Picture> pictures = {
${pictures_cpp}};

inline const std::vector<Key> keys = {
${keys_cpp}};")
