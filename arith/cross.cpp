// Cross products of packed 3 x 1 float vectors.
#undef HWY_TARGET_INCLUDE
// Multiplies count pairs of packed three-float vectors into their cross products. Highway includes
// the file at this path again for each target, which builds CrossRows every time, while the
// HWY_ONCE part adds the C entry points a single time. The vector body and the scalar formula
// round in the same steps, so a pair's result does not depend on which of them handles it.
#define HWY_TARGET_INCLUDE "arith/cross.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "arith/rows-inl.h"

#ifndef HBX_ARITH_CROSS_FORMULAS
#define HBX_ARITH_CROSS_FORMULAS
namespace hbx::arith {
// Each product and each difference rounded on its own.
inline void crossOne(const float* a, const float* b, float* o) {
  // All inputs are copied out before the first store, so o may be a or b itself.
  const float a0 = a[0], a1 = a[1], a2 = a[2], b0 = b[0], b1 = b[1], b2 = b[2];
  // For a = (1, 2, 3) and b = (4, 5, 6) the differences are 12 - 15, 12 - 6 and 5 - 8, giving (-3,
  // 6, -3).
  const float p0 = a1 * b2, q0 = a2 * b1, p1 = a2 * b0, q1 = a0 * b2, p2 = a0 * b1, q2 = a1 * b0;
  o[0] = p0 - q0, o[1] = p1 - q1, o[2] = p2 - q2;
}
}  // namespace hbx::arith
#endif

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

void CrossRows(const float* a, const float* b, float* o, size_t count) {
  const hn::ScalableTag<float> d;
  const size_t N = hn::Lanes(d);
  size_t i = 0;
  for (; i + N <= count; i += N) {
    hn::Vec<decltype(d)> a0, a1, a2, b0, b1, b2;
    hn::LoadInterleaved3(d, a + 3 * i, a0, a1, a2);
    hn::LoadInterleaved3(d, b + 3 * i, b0, b1, b2);
    // Mul then Sub, not a fused form, which would skip the rounding of one product and could
    // differ from crossOne in the last bit.
    hn::StoreInterleaved3(hn::Sub(hn::Mul(a1, b2), hn::Mul(a2, b1)), hn::Sub(hn::Mul(a2, b0), hn::Mul(a0, b2)),
                          hn::Sub(hn::Mul(a0, b1), hn::Mul(a1, b0)), d, o + 3 * i);
  }
  for (; i < count; ++i) arith::crossOne(a + 3 * i, b + 3 * i, o + 3 * i);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(CrossRows);
}  // namespace hbx

extern "C" hbxStatus hbxCrossProduct3x1f32C(const float* a, const float* b, float* out, uint32_t count) {
  if (!a || !b || !out) return HBX_BAD_ARGUMENT;
  // The index is widened first: with a 64-bit size_t, 3 * i would otherwise wrap in 32 bits from i
  // = 1431655766.
  for (uint32_t i = 0; i < count; ++i) hbx::arith::crossOne(a + 3 * size_t{i}, b + 3 * size_t{i}, out + 3 * size_t{i});
  return HBX_OK;
}
extern "C" hbxStatus hbxCrossProduct3x1f32V(const float* a, const float* b, float* out, uint32_t count) {
  if (!a || !b || !out) return HBX_BAD_ARGUMENT;
  HWY_DYNAMIC_DISPATCH(hbx::CrossRows)(a, b, out, count);
  return HBX_OK;
}
// Checks nothing and writes no debug line; the level is the one selected for slot 399.
HBX_API hbxStatus hbxCrossProduct3x1f32(const float* a, const float* b, float* out, uint32_t count) {
  hbx::Call op(__func__, hbx::slot::hbxCornerRefineSubPixu8, hbx::slot::hbxCrossProduct3x1f32, {.quiet = true});
  return op.status<decltype(hbxCrossProduct3x1f32C)>(a, b, out, count);
}
#endif  // HWY_ONCE
