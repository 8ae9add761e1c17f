# Cross-compiling for a Debian ARM architecture with Debian's cross compiler,
# against a sysroot of Debian's own packages for it (fetch_sysroot.sh
# makes one): the call log that the tests preload into the ARM package's
# program under qemu (the package itself is cross-built by
# dpkg-buildpackage, from debian/). Included by arm64.cmake and armhf.cmake, which set
# square_triple and CMAKE_SYSTEM_PROCESSOR; SQUARE_SYSROOT is the sysroot's
# root folder. Programs are the build machine's; everything else comes from
# the sysroot only, so that the machine's own amd64 SDL is never picked up.
# Whatever CMake runs of the target's (try_run, tests) goes through qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${square_triple}-gcc)
set(CMAKE_CXX_COMPILER ${square_triple}-g++)
set(CMAKE_SYSROOT ${SQUARE_SYSROOT})
set(CMAKE_LIBRARY_ARCHITECTURE ${square_triple})

set(CMAKE_FIND_ROOT_PATH ${SQUARE_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${square_qemu} -L ${SQUARE_SYSROOT})
# try_compile projects see the same sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SQUARE_SYSROOT)
# What the amd64 tests of this build read from its cache (port.cmake).
set(SQUARE_QEMU ${square_qemu} CACHE INTERNAL "The qemu-user program that runs the target's programs")
# The classic SDL 1.2.15 runtime that fetch_sysroot.sh keeps beside
# the root, for the tests.
cmake_path(GET SQUARE_SYSROOT PARENT_PATH sysroot_dir)
set(SQUARE_CLASSIC_SDL_LIBRARY_DIR ${sysroot_dir}/classic-sdl/usr/lib/${square_triple}
    CACHE INTERNAL "The folder of the sysroot's classic SDL 1.2.15 libSDL-1.2.so.0")
