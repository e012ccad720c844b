#!/usr/bin/env bash
# Installs the Debian packages the build, tests, benchmarks and demo need, when missing.
set -euo pipefail
packages=(build-essential cmake pkg-config libhwy-dev ocl-icd-opencl-dev opencl-c-headers pocl-opencl-icd
          libgtest-dev libgmock-dev libbenchmark-dev libopencv-dev libyuv-dev libpng-dev)
# ARM cross builds (AArch64 and 32-bit ARMv7) with the target libraries from Debian's multiarch
# archive, run under qemu-user.
cross_arches=(arm64 armhf)
packages+=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user)
for a in "${cross_arches[@]}"; do
  packages+=(libhwy-dev:$a libgtest-dev:$a libgmock-dev:$a ocl-icd-opencl-dev:$a)
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  for a in "${cross_arches[@]}"; do
    dpkg --print-foreign-architectures | grep -qx "$a" || $sudo dpkg --add-architecture "$a"
  done
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
