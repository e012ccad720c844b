// Helpers of this group's entry points, and implementations one operation calls in another
// directly.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "runtime/entry.h"

extern "C" int32_t hbxSolveCholeskyf32C(float* A, const float* b, float* work, uint32_t N, float* x);

namespace hbx {
// True when any of the addresses is not a multiple of `bytes`.
inline bool misaligned(std::initializer_list<const void*> ps, uintptr_t bytes) {
  for (const void* p : ps)
    if (!aligned(p, bytes)) return true;
  return false;
}
}  // namespace hbx
