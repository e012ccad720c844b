#!/usr/bin/env bash
# Sets up, builds and runs the demo. Arguments go to the demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DHBX_BUILD_EXAMPLES=ON
"$root/build/examples/hbx_demo" "$@"
