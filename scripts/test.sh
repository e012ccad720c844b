#!/usr/bin/env bash
# Sets up, builds and runs every test: an optimised build (with the benchmarks compiled),
# then a build with AddressSanitizer and UndefinedBehaviorSanitizer, then a compile-only check
# of the library sources for AArch64.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/setup.sh"

"$root/scripts/build.sh" "$root/build" -DHBX_SANITIZE=OFF -DHBX_BUILD_TESTS=ON -DHBX_BUILD_BENCH=ON -DHBX_BUILD_EXAMPLES=ON
(cd "$root/build" && ctest -j"$jobs" --output-on-failure --timeout 600)

"$root/scripts/build.sh" "$root/build-sanitize" -DHBX_SANITIZE=ON -DHBX_BUILD_TESTS=ON -DHBX_BUILD_BENCH=OFF -DHBX_BUILD_EXAMPLES=OFF
(cd "$root/build-sanitize" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -j"$jobs" --output-on-failure --timeout 1200)

# The vector code must build for ARM too.
"$root/scripts/check_arm.sh"
