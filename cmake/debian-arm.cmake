# Cross-compiling for a Debian ARM architecture with Debian's cross compiler,
# against a sysroot of Debian's own packages for it (tools/fetch_arm_sysroot.sh
# makes one). Included by arm64.cmake and armhf.cmake, which set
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
# Linked as installed, with no run path: CMake would otherwise give the build
# tree's program one to the sysroot's libraries, and its removal at install
# time leaves the room the path took, so the package would follow where the
# sysroot is.
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)
set(CMAKE_CROSSCOMPILING_EMULATOR ${square_qemu} -L ${SQUARE_SYSROOT})
# try_compile projects see the same sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SQUARE_SYSROOT)
# What the amd64 tests of this build read from its cache (tests/CMakeLists.txt).
set(SQUARE_TRIPLE ${square_triple} CACHE INTERNAL "The target's GNU triple")
set(SQUARE_QEMU ${square_qemu} CACHE INTERNAL "The qemu-user program that runs the target's programs")
# Where the sysroot keeps the target's libraries (tools/fetch_arm_sysroot.sh
# links lib to usr/lib where the release has merged /usr), and the classic
# SDL 1.2.15 runtime that it keeps beside the root, for scripts/package and
# the tests.
set(SQUARE_SYSROOT_LIBRARY_DIRS ${SQUARE_SYSROOT}/usr/lib/${square_triple} ${SQUARE_SYSROOT}/lib/${square_triple}
    CACHE INTERNAL "The sysroot's library folders")
cmake_path(GET SQUARE_SYSROOT PARENT_PATH sysroot_dir)
set(SQUARE_CLASSIC_SDL_LIBRARY_DIR ${sysroot_dir}/classic-sdl/usr/lib/${square_triple}
    CACHE INTERNAL "The folder of the sysroot's classic SDL 1.2.15 libSDL-1.2.so.0")
