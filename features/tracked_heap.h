// Heap calls of the background model, its block storage and the mask clean-up: every
// allocation is reported to the heap-statistics hooks (null results included) and every
// release is announced before it happens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "hobixopt.h"
#include "runtime/frame.h"

// Defined by test programs only (weak: null in an application): a non-zero answer makes
// this allocation fail, so the failure paths can be exercised.
extern "C" __attribute__((weak)) int hbxTestFailAllocation(size_t size);

namespace hbx {

inline void* trackedMalloc(size_t size) {
  void* p = (hbxTestFailAllocation && hbxTestFailAllocation(size)) ? nullptr : std::malloc(size);
  hbxHeapStatsMalloc(p, size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size));
  return p;
}

inline void trackedFree(void* p) {
  hbxHeapStatsFree(p);
  std::free(p);
}

inline void outOfMemory() { plainLine("out of memory"); }

}  // namespace hbx
