# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the POSIX
# threads flavour). SDL is looked for under SQUARE_WINDOWS_SDL_PREFIX, which
# fetch_sdl.sh prints, as well as in the compiler's own tree.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

# The compiler's runtime is linked in, so square.exe needs no DLL of it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${SQUARE_WINDOWS_SDL_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SQUARE_WINDOWS_SDL_PREFIX)
# What the Linux tests of this build read from its cache (port.cmake):
# the C compiler, for a helper of theirs that runs under Wine.
set(SQUARE_WINDOWS_C_COMPILER ${CMAKE_C_COMPILER} CACHE INTERNAL "The Windows build's C compiler")
# The build is the Windows port's: it installs the program its own way.
set(SQUARE_PLATFORM_PORT windows)
