# Cross build for 32-bit ARM (ARMv7 with NEON, hard float) with Debian's cross compiler and
# multiarch packages (scripts/setup.sh installs them); the tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(HBX_TRIPLE arm-linux-gnueabihf)
set(HBX_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
