# 32-bit ARM (Debian's armhf: ARMv7 with Thumb-2 and VFPv3-D16, a Raspberry
# Pi 2 or later with Debian's armhf; not the ARMv6 Pi 1 or Zero).
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(square_triple arm-linux-gnueabihf)
set(square_qemu qemu-arm)
set(SQUARE_DEBIAN_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-arm.cmake)
