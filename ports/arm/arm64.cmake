# 64-bit ARM (Debian's arm64: a Raspberry Pi 3 or later with a 64-bit system).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(square_triple aarch64-linux-gnu)
set(square_qemu qemu-aarch64)
set(SQUARE_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-arm.cmake)
