// Transient memory of the region and shape operations. Sizes are worked out in 64 bits, so on
// 32-bit targets a size beyond the address space fails like any other allocation instead of
// wrapping to a small block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "features/tracked_heap.h"

namespace hbx {

inline void* allocateBytes(uint64_t bytes) {
  return bytes > SIZE_MAX ? nullptr : trackedMalloc(static_cast<size_t>(bytes));
}

}  // namespace hbx
