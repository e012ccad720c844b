#!/usr/bin/env bash
# The library exports only its interface: no implementation (name##C/V/G of a catalogue row),
# and no C++ symbol but the few functions with C++ linkage.
set -euo pipefail
lib=$1 slots=$2
exported=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort -u)
status=0
cpp=$(grep '^_Z' <<<"$exported" | c++filt | sed 's/(.*//' | sort -u)
allowed=$'hbxAtan\nhbxAtan2\nhbxIsqrt\nhbxSetHWFlag\nhbxSetOperationModeRemoteLib\nhbxTableHWInit\nuQIndex\nuRNull'
extra=$(comm -23 <(echo "$cpp") <(echo "$allowed" | sort -u))
if [ -n "$extra" ]; then echo "unexpected C++ exports:"; echo "$extra"; status=1; fi
impls=$(grep -oE '^HBX_I?SLOT\( *[0-9]+, [A-Za-z0-9_]+' "$slots" | awk '{print $NF}' | sed -E 's/(.*)/\1C\n\1V\n\1G/')
leaked=$(comm -12 <(echo "$exported") <(echo "$impls" | sort -u))
if [ -n "$leaked" ]; then echo "implementations exported:"; echo "$leaked"; status=1; fi
for name in hbxFuncTable hbxInternalFuncTable hbxImplTable hbxSetOperationMode hbxMemAlign probeR7Time randValue; do
  grep -qx "$name" <<<"$exported" || { echo "missing export: $name"; status=1; }
done
exit $status
