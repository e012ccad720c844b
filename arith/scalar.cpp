// One scalar added to or multiplied with every element of an image; the 16-bit forms saturate.
#undef HWY_TARGET_INCLUDE
// Adds one scalar to an image or multiplies the image by it. foreach_target.h includes the source
// named here again for each CPU target, so the code in HWY_NAMESPACE is compiled several times and
// the HWY_ONCE part, with the entry points, once. A public function passes its name, slot, images
// and scalar to imageStatus, with the type of its C form. The C form runs the formula element by
// element; the V form dispatches to the rows function of the running CPU, which ends in
// scalarRows.
#define HWY_TARGET_INCLUDE "arith/scalar.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "arith/rows-inl.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

// dst = lane(src, scalar) with `one` for the elements a vector does not cover.
template <class T, class Lane, class One>
HWY_INLINE void scalarRows(const T* src, uint32_t w, uint32_t h, uint32_t ss, T scalar, T* dst, uint32_t ds, Lane lane,
                           One one) {
  const hn::ScalableTag<T> d;
  const auto v = hn::Set(d, scalar);
  mapRows(src, ss, dst, ds, w, h,
          ElementOp{hn::Lanes(d),
                    [&](const T* a, T* o) HWY_ATTR {
                      // Unaligned load, so rows may start at any element. The lambda carries
                      // HWY_ATTR because it does not inherit the target attributes of the function
                      // around it.
                      const auto va = hn::LoadU(d, a);
                      // Float results go through StoreExactU, which also receives `one` and both
                      // operands; integer lanes are stored as they are.
                      if constexpr (hwy::IsFloat<T>())
                        StoreExactU(d, lane(d, va, v), o, one, va, v);
                      else
                        hn::StoreU(lane(d, va, v), d, o);
                    },
                    [&](T a) { return one(a, scalar); }});
}

void AddScalarF32Rows(const float* s, uint32_t w, uint32_t h, uint32_t ss, float c, float* d, uint32_t ds) {
  scalarRows(s, w, h, ss, c, d, ds, [](auto, auto a, auto b) HWY_ATTR { return hn::Add(a, b); }, arith::addF32);
}
void MulScalarF32Rows(const float* s, uint32_t w, uint32_t h, uint32_t ss, float c, float* d, uint32_t ds) {
  scalarRows(s, w, h, ss, c, d, ds, [](auto, auto a, auto b) HWY_ATTR { return hn::Mul(a, b); }, arith::mulF32);
}
void AddScalarS16Rows(const int16_t* s, uint32_t w, uint32_t h, uint32_t ss, int16_t c, int16_t* d, uint32_t ds) {
  // 30000 + 10000 gives 32767 here, where a plain 16-bit add would wrap to -25536. The scalar
  // formula has to clamp alike, or a result would depend on whether a vector covered the element.
  scalarRows(s, w, h, ss, c, d, ds, [](auto, auto a, auto b) HWY_ATTR { return hn::SaturatedAdd(a, b); },
             arith::addS16Clamped);
}
void MulScalarS16Rows(const int16_t* s, uint32_t w, uint32_t h, uint32_t ss, int16_t c, int32_t scale, int16_t* d,
                      uint32_t ds) {
  const arith::Scale k = arith::scaleOf(scale);
  // A product of two int16 values can reach 2^30, so the scale is prepared for int32 lanes: the
  // same vector size, half the lane count.
  const VScale vk(hn::Repartition<int32_t, hn::ScalableTag<int16_t>>(), k);
  // The `true` passed here and to mulS16 below must stay the same, so that vector lanes and
  // leftover elements agree.
  scalarRows(s, w, h, ss, c, d, ds, [&](auto d16, auto a, auto b) HWY_ATTR { return scaledProductS16(d16, a, b, vk, true, vk.right); },
             [&](int16_t a, int16_t b) { return arith::mulS16(a, b, k, true); });
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "arith/entries.h"

namespace hbx {
HWY_EXPORT(AddScalarF32Rows);
HWY_EXPORT(MulScalarF32Rows);
HWY_EXPORT(AddScalarS16Rows);
HWY_EXPORT(MulScalarS16Rows);
}  // namespace hbx

using namespace hbx::arith;

// `formula` serves the C form and `rows` the V form, so both must compute the same operation on T.
// The scalar goes to imageStatus after the images, although the C and V forms take it before dst.
#define HBX_SCALAR_OP(name, T, formula, rows)                                                                       \
  extern "C" hbxStatus name##C(const T* src, uint32_t w, uint32_t h, uint32_t srcStride, T scalar, T* dst,          \
                               uint32_t dstStride) {                                                               \
    mapEach(in(src, srcStride), out(dst, dstStride), w, h, [=](T a) { return formula(a, scalar); });               \
    return HBX_OK;                                                                                                 \
  }                                                                                                                \
  extern "C" hbxStatus name##V(const T* src, uint32_t w, uint32_t h, uint32_t srcStride, T scalar, T* dst,          \
                               uint32_t dstStride) {                                                               \
    HWY_DYNAMIC_DISPATCH(rows)(src, w, h, srcStride, scalar, dst, dstStride);                                      \
    return HBX_OK;                                                                                                 \
  }                                                                                                                \
  HBX_API hbxStatus name(const T* src, uint32_t w, uint32_t h, uint32_t srcStride, T scalar, T* dst,               \
                         uint32_t dstStride) {                                                                     \
    return imageStatus<decltype(name##C)>(#name, hbx::slot::name, src, w, h, srcStride, dst, dstStride, scalar);   \
  }
HBX_SCALAR_OP(hbxAddScalarf32, float, addF32, hbx::AddScalarF32Rows)
HBX_SCALAR_OP(hbxMultiplyScalarf32, float, mulF32, hbx::MulScalarF32Rows)
HBX_SCALAR_OP(hbxAddScalars16, int16_t, addS16Clamped, hbx::AddScalarS16Rows)
#undef HBX_SCALAR_OP

extern "C" hbxStatus hbxMultiplyScalars16C(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                           int16_t scalar, int32_t scale, int16_t* dst, uint32_t dstStride) {
  // Written out instead of using the macro because of the extra scale argument, which is converted
  // once, ahead of the pixel loop.
  const Scale k = scaleOf(scale);
  mapEach(in(src, srcStride), out(dst, dstStride), w, h, [&](int16_t a) { return mulS16(a, scalar, k, true); });
  return HBX_OK;
}
extern "C" hbxStatus hbxMultiplyScalars16V(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                           int16_t scalar, int32_t scale, int16_t* dst, uint32_t dstStride) {
  HWY_DYNAMIC_DISPATCH(hbx::MulScalarS16Rows)(src, w, h, srcStride, scalar, scale, dst, dstStride);
  return HBX_OK;
}
HBX_API hbxStatus hbxMultiplyScalars16(const int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, int16_t scalar,
                                       int32_t scale, int16_t* dst, uint32_t dstStride) {
  return imageStatus<decltype(hbxMultiplyScalars16C)>(__func__, hbx::slot::hbxMultiplyScalars16, src, w, h, srcStride,
                                                      dst, dstStride, scalar, scale);
}
#endif  // HWY_ONCE
