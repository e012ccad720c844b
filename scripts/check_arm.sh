#!/usr/bin/env bash
# Compiles every library source for AArch64 (NEON) with the cross compiler, the way the
# library builds on ARM: a portability check of the vector code, nothing is linked or run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cxx=aarch64-linux-gnu-g++
command -v $cxx >/dev/null || { echo "$cxx not installed"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Highway's and OpenCL's headers are the same on every architecture.
mkdir -p "$work/include"
ln -s /usr/include/hwy "$work/include/hwy"
ln -s /usr/include/CL "$work/include/CL"
cd "$root"
git ls-files 'runtime/*.cpp' 'gpu/*.cpp' 'color/*.cpp' 'arith/*.cpp' 'filter/*.cpp' 'features/*.cpp' 'resample/*.cpp' 'platform/*.cpp' |
  xargs -P "${HBX_JOBS:-$(nproc)}" -I{} sh -c '
    '"$cxx"' -std=c++20 -O1 -march=armv8-a+crypto -ffp-contract=off -fPIC -c -I"$1/include" -Iinclude -I. \
      -DHBX_BUILDING_LIBRARY "-DHWY_DISABLED_TARGETS=(HWY_SVE|HWY_SVE2|HWY_SVE_256|HWY_SVE2_128)" \
      "$2" -o "$1/$(echo "$2" | tr / _).o" || { echo "AArch64: $2 does not compile"; exit 255; }' _ "$work" {}
echo "AArch64: every library source compiles"
