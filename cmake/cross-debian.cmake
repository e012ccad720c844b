# Shared part of the Debian cross toolchain files: HBX_TRIPLE names the target, HBX_QEMU its
# user-mode emulator. Target libraries are the multiarch packages under /usr/lib/<triple>,
# headers the common ones under /usr/include.
set(CMAKE_C_COMPILER ${HBX_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${HBX_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${HBX_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# pkg-config must read the target's .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${HBX_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
# ctest and gtest_discover_tests run the test programs through the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR ${HBX_QEMU} -L /usr/${HBX_TRIPLE})
