#!/usr/bin/env bash
# Installs the Debian packages the build, tests, benchmarks and demo need, when missing.
set -euo pipefail
packages=(build-essential cmake pkg-config libhwy-dev ocl-icd-opencl-dev opencl-c-headers pocl-opencl-icd
          libgtest-dev libgmock-dev libbenchmark-dev libopencv-dev libyuv-dev libpng-dev
          g++-aarch64-linux-gnu)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
