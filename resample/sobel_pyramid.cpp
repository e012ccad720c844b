// Sobel-gradient pyramids: the 3x3 Sobel derivatives of every level of a u8 pyramid, border
// mirrored without repeating the edge. i16 and f32 hold the sums; i8 holds them shifted right
// by 3 (arithmetic), which keeps the full range -1020 .. 1020 in -128 .. 127.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each further SIMD target, so the path
// must be this file's own and be set before that include.
#define HWY_TARGET_INCLUDE "resample/sobel_pyramid.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
#include "filter/vector.h"

// Columns 1 .. w - 2 of one row (w >= 3): W is the lane type of the sums.
template <class W, class T>
void SobelInside(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint32_t w, T* dx, T* dy) {
  // Lanes are wider than the source bytes because a sum reaches 1020 in magnitude; W sets the lane
  // count, and the byte and output tags are rebound to that same count.
  const hn::ScalableTag<W> d;
  auto one = [&](auto dd, size_t i) {
    using D = decltype(dd);
    const hn::Rebind<uint8_t, D> d8;
    // Widening to signed lanes comes before any subtraction, so negative differences survive.
    auto at = [&](const uint8_t* r, size_t x) { return hn::PromoteTo(dd, hn::LoadU(d8, r + x)); };
    // i counts from 0 over the w - 2 inner columns. While i plus the lane count stays within w -
    // 2, the load at x + 1 ends at column w - 1 at the latest and stays inside the row.
    const size_t x = i + 1;
    const auto gx = hn::Add(hn::Add(hn::Sub(at(r0, x + 1), at(r0, x - 1)), hn::Sub(at(r2, x + 1), at(r2, x - 1))),
                            hn::ShiftLeft<1>(hn::Sub(at(r1, x + 1), at(r1, x - 1))));
    auto rowSum = [&](const uint8_t* r) { return hn::Add(hn::Add(at(r, x - 1), at(r, x + 1)), hn::ShiftLeft<1>(at(r, x))); };
    const auto gy = hn::Sub(rowSum(r2), rowSum(r0));
    // float and int32_t have the same size, so the size test alone would send the f32 case to this
    // integer store; the IsFloat test keeps them apart.
    if constexpr (sizeof(T) == sizeof(W) && !hwy::IsFloat<T>()) {
      hn::StoreU(gx, dd, dx + x);
      hn::StoreU(gy, dd, dy + x);
    } else if constexpr (hwy::IsFloat<T>()) {
      const hn::Rebind<float, D> df;
      hn::StoreU(hn::ConvertTo(df, gx), df, dx + x);
      hn::StoreU(hn::ConvertTo(df, gy), df, dy + x);
    } else {
      const hn::Rebind<int8_t, D> d8s;
      // Columns 0, 0, 255 in all three rows give gx = 255 + 255 + 2 * 255 = 1020, stored as 127;
      // the reverse gives -1020 >> 3 = -128. The saturation in DemoteTo therefore never clips.
      hn::StoreU(hn::DemoteTo(d8s, hn::ShiftRight<3>(gx)), d8s, dx + x);
      hn::StoreU(hn::DemoteTo(d8s, hn::ShiftRight<3>(gy)), d8s, dy + x);
    }
  };
  // w - 2 is unsigned and would wrap for w < 2, so callers must keep to w >= 3.
  ForRow(d, w - 2, one);
}

// Plain functions with T and W fixed give HWY_EXPORT a name to build its table from.
void SobelInsideI16(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint32_t w, int16_t* dx, int16_t* dy) {
  SobelInside<int16_t>(r0, r1, r2, w, dx, dy);
}
void SobelInsideI8(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint32_t w, int8_t* dx, int8_t* dy) {
  SobelInside<int16_t>(r0, r1, r2, w, dx, dy);
}
void SobelInsideF32(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint32_t w, float* dx, float* dy) {
  // Sums use 32-bit lanes here so that they convert lane for lane to float; values this small
  // convert exactly.
  SobelInside<int32_t>(r0, r1, r2, w, dx, dy);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "resample/common.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(SobelInsideI16);
HWY_EXPORT(SobelInsideI8);
HWY_EXPORT(SobelInsideF32);
}  // namespace hbx

namespace {

using hbx::resample::mirror101;

// Must round as the vector kernel does, or edge columns would differ from inner ones: -5 becomes
// -1 in i8, not 0, since the shift floors.
template <class T>
inline T fromSum(int32_t s) {
  if constexpr (sizeof(T) == 1)
    return static_cast<T>(s >> 3);
  else
    return static_cast<T>(s);
}

template <class T>
void sobelPixel(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint32_t w, uint32_t x, T* dx, T* dy) {
  // Widening to int64_t first makes the left neighbour of column 0 a true -1 rather than a wrapped
  // index. With w >= 2, column 0 mirrors to column 1 on both sides, so its gx is 0.
  const uint32_t a = mirror101(int64_t{x} - 1, w), b = mirror101(int64_t{x} + 1, w);
  const int32_t gx = (r0[b] - r0[a]) + 2 * (r1[b] - r1[a]) + (r2[b] - r2[a]);
  const int32_t gy = (r2[a] + 2 * r2[x] + r2[b]) - (r0[a] + 2 * r0[x] + r0[b]);
  dx[x] = fromSum<T>(gx);
  dy[x] = fromSum<T>(gy);
}

template <class T>
using InsideFn = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint32_t, T*, T*);

// Every record of the three pyramids fits its level; the image levels are u8.
bool recordsFit(const hbxPyramidLevel* img, const hbxPyramidLevel* dx, const hbxPyramidLevel* dy, uint32_t n,
                uint32_t elemSize) {
  // With n = 0 nothing is checked and the result is true, so the caller then returns 0 without
  // writing.
  for (uint32_t i = 0; i < n; ++i) {
    const hbxPyramidLevel& s = img[i];
    if (!s.data || s.elemSize != 1 || s.width == 0 || s.height == 0 || s.stride < s.width) return false;
    // Gradient levels may be larger than the image level. Strides count bytes and need only hold
    // the image's width: 100 columns of f32 need 400. The 64-bit product cannot wrap.
    for (const hbxPyramidLevel* g : {&dx[i], &dy[i]})
      if (!g->data || g->elemSize != elemSize || g->width < s.width || g->height < s.height ||
          g->stride < uint64_t{elemSize} * s.width)
        return false;
  }
  return true;
}

// inside: the vector kernel of the inner columns, or null for the per-pixel reference.
template <class T>
int32_t sobelPyramid(const hbxPyramidLevel* img, hbxPyramidLevel* dx, hbxPyramidLevel* dy, uint32_t n,
                     InsideFn<T> inside) {
  // All levels are checked before the first write, so a refused call leaves every output
  // untouched.
  if (!recordsFit(img, dx, dy, n, sizeof(T))) return -1;
  for (uint32_t i = 0; i < n; ++i) {
    const hbxPyramidLevel& s = img[i];
    const uint32_t w = s.width, h = s.height;
    for (uint32_t y = 0; y < h; ++y) {
      auto row = [&](int64_t r) { return static_cast<const uint8_t*>(s.data) + size_t{mirror101(r, h)} * s.stride; };
      const uint8_t *r0 = row(int64_t{y} - 1), *r1 = row(y), *r2 = row(int64_t{y} + 1);
      T* ox = reinterpret_cast<T*>(static_cast<uint8_t*>(dx[i].data) + size_t{y} * dx[i].stride);
      T* oy = reinterpret_cast<T*>(static_cast<uint8_t*>(dy[i].data) + size_t{y} * dy[i].stride);
      // The kernel leaves columns 0 and w - 1 unwritten, as their neighbours need mirroring; the
      // two sobelPixel calls fill them. Narrower rows have no inner column and go pixel by pixel.
      if (inside && w >= 3) {
        inside(r0, r1, r2, w, ox, oy);
        sobelPixel(r0, r1, r2, w, 0, ox, oy);
        sobelPixel(r0, r1, r2, w, w - 1, ox, oy);
      } else {
        for (uint32_t x = 0; x < w; ++x) sobelPixel(r0, r1, r2, w, x, ox, oy);
      }
    }
    // The outputs take on the image's size while their strides stay, so a record that came in
    // larger leaves with the smaller size, and recordsFit judges it by that on the next call.
    dx[i].width = dy[i].width = w;
    dx[i].height = dy[i].height = h;
  }
  return 0;
}

}  // namespace

// The C form passes no kernel, the V form the one dispatched for the running CPU. The Call is
// built before the null check, hence the imgPyramid guard in its dsp flag, which looks at level 0
// only.
#define HBX_SOBEL_PYRAMID(name, T, kernel)                                                                         \
  extern "C" int32_t name##C(const hbxPyramidLevel* imgPyramid, hbxPyramidLevel* dxPyramid,                        \
                             hbxPyramidLevel* dyPyramid, uint32_t nLevels) {                                       \
    return sobelPyramid<T>(imgPyramid, dxPyramid, dyPyramid, nLevels, nullptr);                                    \
  }                                                                                                                \
  extern "C" int32_t name##V(const hbxPyramidLevel* imgPyramid, hbxPyramidLevel* dxPyramid,                        \
                             hbxPyramidLevel* dyPyramid, uint32_t nLevels) {                                       \
    return sobelPyramid<T>(imgPyramid, dxPyramid, dyPyramid, nLevels, HWY_DYNAMIC_DISPATCH(hbx::kernel));          \
  }                                                                                                                \
  HBX_API int32_t name(const hbxPyramidLevel* imgPyramid, hbxPyramidLevel* dxPyramid, hbxPyramidLevel* dyPyramid,  \
                       uint32_t nLevels) {                                                                         \
    hbx::Call op(__func__, hbx::slot::name,                                                                        \
                 {.dsp = imgPyramid && uint64_t{imgPyramid[0].width} * imgPyramid[0].height <= HBX_DSP_MIN_SIZE}); \
    if (!imgPyramid || !dxPyramid || !dyPyramid) return -1;                                                        \
    return op.run<decltype(name##C)>(imgPyramid, dxPyramid, dyPyramid, nLevels);                                   \
  }
// T and the kernel must match: InsideFn<T> turns a mixed pair into a compile error.
HBX_SOBEL_PYRAMID(hbxPyramidSobelGradientCreatei16, int16_t, SobelInsideI16)
HBX_SOBEL_PYRAMID(hbxPyramidSobelGradientCreatei8, int8_t, SobelInsideI8)
HBX_SOBEL_PYRAMID(hbxPyramidSobelGradientCreatef32, float, SobelInsideF32)
#undef HBX_SOBEL_PYRAMID

#endif  // HWY_ONCE
