# Cross build for AArch64 (NEON) with Debian's cross compiler and multiarch packages
# (scripts/setup.sh installs them); the tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(HBX_TRIPLE aarch64-linux-gnu)
set(HBX_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
