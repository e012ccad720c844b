#!/usr/bin/env bash
# Sets up, builds and runs every test: an optimised build (with the benchmarks compiled),
# then a build with AddressSanitizer and UndefinedBehaviorSanitizer, then cross builds for
# AArch64 and 32-bit ARMv7 whose tests run under qemu-user, and an AArch64 sanitizer build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/setup.sh"

"$root/scripts/build.sh" "$root/build" -DHBX_SANITIZE=OFF -DHBX_BUILD_TESTS=ON -DHBX_BUILD_BENCH=ON -DHBX_BUILD_EXAMPLES=ON
(cd "$root/build" && ctest -j"$jobs" --output-on-failure --timeout 600)

"$root/scripts/build.sh" "$root/build-sanitize" -DHBX_SANITIZE=ON -DHBX_BUILD_TESTS=ON -DHBX_BUILD_BENCH=OFF -DHBX_BUILD_EXAMPLES=OFF
(cd "$root/build-sanitize" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -j"$jobs" --output-on-failure --timeout 1200)

# ARM, under emulation: every test but the peer comparisons (*_peer.cpp, x86 only) and the
# death tests (qemu-user 7.2 hangs in a forked child).
for triple in aarch64-linux-gnu arm-linux-gnueabihf; do
  "$root/scripts/build.sh" "$root/build-$triple" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$triple.cmake" \
    -DHBX_SANITIZE=OFF -DHBX_BUILD_TESTS=ON -DHBX_BUILD_BENCH=OFF -DHBX_BUILD_EXAMPLES=OFF
  (cd "$root/build-$triple" && ctest -j"$jobs" --output-on-failure --timeout 600 -E DeathTest)
done
# LeakSanitizer cannot stop threads under qemu-user; leaks are checked by the x86 run.
"$root/scripts/build.sh" "$root/build-aarch64-linux-gnu-sanitize" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DHBX_SANITIZE=ON -DHBX_BUILD_TESTS=ON -DHBX_BUILD_BENCH=OFF -DHBX_BUILD_EXAMPLES=OFF
(cd "$root/build-aarch64-linux-gnu-sanitize" && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -j"$jobs" --output-on-failure --timeout 1200 -E DeathTest)
