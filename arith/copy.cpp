// General copy of count bytes between buffers that may overlap.
#include <cstdint>

#include "runtime/bytes.h"
#include "runtime/entry.h"

// The reference walks byte by byte away from the overlap. The vector level moves 64 KiB blocks
// with the C library's copy, which runs at memory speed on every target and stays in the cache.
extern "C" int32_t hbxCopyC(const void* ptrA, void* ptrB, uint32_t count) {
  if (!ptrA || !ptrB) return -1;
  const auto* s = static_cast<const uint8_t*>(ptrA);
  auto* d = static_cast<uint8_t*>(ptrB);
  if (reinterpret_cast<uintptr_t>(d) < reinterpret_cast<uintptr_t>(s))
    for (uint32_t i = 0; i < count; ++i) d[i] = s[i];
  else
    for (uint32_t i = count; i > 0; --i) d[i - 1] = s[i - 1];
  return 0;
}
extern "C" int32_t hbxCopyV(const void* ptrA, void* ptrB, uint32_t count) {
  if (!ptrA || !ptrB) return -1;
  hbx::moveInBlocks(ptrB, ptrA, count);
  return 0;
}
HBX_API int32_t hbxCopy(const void* ptrA, void* ptrB, uint32_t count) {
  hbx::Call op(__func__, hbx::slot::hbxCopy);
  if (!ptrA || !ptrB) return -1;
  return op.run<decltype(hbxCopyC)>(ptrA, ptrB, count);
}
