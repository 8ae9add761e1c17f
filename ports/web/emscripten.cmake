# Building the web page with Emscripten: its own toolchain file, found through
# em-config, plus what CMake's FindSDL cannot find there. The program is
# compiled against Emscripten's SDL 1.2 and OpenGL headers, but links neither
# of Emscripten's JavaScript libraries: the page brings its own (see
# port.cmake; below, no GL library is linked either).
find_program(EM_CONFIG em-config REQUIRED)
execute_process(COMMAND ${EM_CONFIG} EMSCRIPTEN_ROOT
    OUTPUT_VARIABLE emscripten_root OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
include(${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)

set(SDL_INCLUDE_DIR ${EMSCRIPTEN_SYSROOT}/include/SDL CACHE PATH "Emscripten's SDL 1.2 headers")
set(SDL_LIBRARY_TEMP -sUSE_SDL=0 CACHE STRING "No SDL library: the page has its own")

# The build is the web port's, and the page brings its own GL: Emscripten's
# FindOpenGL gives -lGL in later releases, which would link Emscripten's
# WebGL library over the page's own.
set(SQUARE_PLATFORM_PORT web)
set(SQUARE_OWN_GL TRUE)
