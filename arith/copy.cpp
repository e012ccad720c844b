// General copy of count bytes between buffers that may overlap.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "arith/copy.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "arith/rows-inl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

// Walks away from the overlap: forward when dst lies below src, backward otherwise; every
// vector is loaded before it is stored, so no source byte is overwritten before it is read.
// The four-vector steps load all four first.
void CopyBytes(const uint8_t* src, uint8_t* dst, size_t n) {
  const hn::ScalableTag<uint8_t> d;
  const size_t N = hn::Lanes(d);
  if (dst == src || n == 0) return;
  if (reinterpret_cast<uintptr_t>(dst) < reinterpret_cast<uintptr_t>(src)) {
    size_t x = 0;
    for (; x + 4 * N <= n; x += 4 * N) {
      const auto a = hn::LoadU(d, src + x), b = hn::LoadU(d, src + x + N), c = hn::LoadU(d, src + x + 2 * N),
                 e = hn::LoadU(d, src + x + 3 * N);
      hn::StoreU(a, d, dst + x), hn::StoreU(b, d, dst + x + N), hn::StoreU(c, d, dst + x + 2 * N),
          hn::StoreU(e, d, dst + x + 3 * N);
    }
    for (; x + N <= n; x += N) hn::StoreU(hn::LoadU(d, src + x), d, dst + x);
    for (; x < n; ++x) dst[x] = src[x];
  } else {
    size_t x = n;
    for (; x >= 4 * N; x -= 4 * N) {
      const auto a = hn::LoadU(d, src + x - N), b = hn::LoadU(d, src + x - 2 * N), c = hn::LoadU(d, src + x - 3 * N),
                 e = hn::LoadU(d, src + x - 4 * N);
      hn::StoreU(a, d, dst + x - N), hn::StoreU(b, d, dst + x - 2 * N), hn::StoreU(c, d, dst + x - 3 * N),
          hn::StoreU(e, d, dst + x - 4 * N);
    }
    for (; x >= N; x -= N) hn::StoreU(hn::LoadU(d, src + x - N), d, dst + x - N);
    for (; x > 0; --x) dst[x - 1] = src[x - 1];
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(CopyBytes);
}  // namespace hbx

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
  HWY_DYNAMIC_DISPATCH(hbx::CopyBytes)(static_cast<const uint8_t*>(ptrA), static_cast<uint8_t*>(ptrB), count);
  return 0;
}
HBX_API int32_t hbxCopy(const void* ptrA, void* ptrB, uint32_t count) {
  hbx::Call op(__func__, hbx::slot::hbxCopy);
  if (!ptrA || !ptrB) return -1;
  return op.run<decltype(hbxCopyC)>(ptrA, ptrB, count);
}
#endif  // HWY_ONCE
