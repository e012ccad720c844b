// Image moments up to order three: exact raw moments of 32 x 32 tiles through the tile kernel
// pointers, combined in double in a fixed order, then the central and normalised moments.
#undef HWY_TARGET_INCLUDE
// The three tile kernels below are compiled once per target through this include. The V wrappers
// under HWY_ONCE dispatch to them, while the image drivers reach a tile kernel through a function
// pointer, so kernels and drivers must agree on the tile size and on the order of the ten moments.
#define HWY_TARGET_INCLUDE "filter/moments.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "filter/common.h"
#include "runtime/kernels.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Adds the row sums r[k] = sum x^k p (k = 0..3) of row y to the tile's moments.
template <class A>
HWY_INLINE void AddRow(const A r[4], A y, A* m) {
  // The ten slots are ordered 1, x, y, x^2, xy, y^2, x^3, x^2 y, x y^2, y^3, the order in which
  // moments copies them to m00, m10, m01 and so on. Since y is constant along a row, four row sums
  // are enough for all ten.
  m[0] += r[0], m[1] += r[1], m[2] += y * r[0];
  m[3] += r[2], m[4] += y * r[1], m[5] += y * y * r[0];
  m[6] += r[3], m[7] += y * r[2], m[8] += y * y * r[1], m[9] += y * y * y * r[0];
}

// 8-bit tiles without a multiply per pixel: down each column four repeated running sums,
// T0 += p, T1 += T0, T2 += T1, T3 += T2, so that with u = h - 1 - y, T_k = sum C(u + k, k) p
// (at most 32 * C(34, 3) * 255, well inside 32 bits). Those give the column sums of u^j p and
// of y^j p, which the columns' powers of x weight once per tile.
void TileU8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t stride, uint32_t binary, int64_t* m) {
  const hn::ScalableTag<uint32_t> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const size_t N = hn::Lanes(d);
  // The tile may be at most 32 columns wide, or the stores run past this buffer. The zero start
  // matters for the leftover columns, which add into it, while whole vectors overwrite their
  // entries.
  HWY_ALIGN uint32_t T[4][32 + HWY_MAX_BYTES / 4] = {};
  for (size_t x0 = 0; x0 < w; x0 += N) {
    const size_t n = std::min(N, w - x0);
    if (n == N) {
      auto t0 = hn::Zero(d), t1 = t0, t2 = t0, t3 = t0;
      for (uint32_t y = 0; y < h; ++y) {
        auto p = hn::PromoteTo(d, hn::LoadU(d8, src + static_cast<size_t>(y) * stride + x0));
        // For unsigned lanes the minimum with 1 is the same as p != 0.
        if (binary) p = hn::Min(p, hn::Set(d, 1));
        // The order matters: each sum takes in the already updated one before it, so the last row
        // counts once in all four. For a column 5, 7 this gives 12, 17, 22 and 27, which is 7 plus
        // 1, 2, 3 and 4 times 5.
        t0 = hn::Add(t0, p), t1 = hn::Add(t1, t0), t2 = hn::Add(t2, t1), t3 = hn::Add(t3, t2);
      }
      hn::StoreU(t0, d, T[0] + x0), hn::StoreU(t1, d, T[1] + x0), hn::StoreU(t2, d, T[2] + x0), hn::StoreU(t3, d, T[3] + x0);
      continue;
    }
    for (size_t x = x0; x < w; ++x)
      for (uint32_t y = 0; y < h; ++y) {
        const uint8_t v = src[static_cast<size_t>(y) * stride + x];
        // The comma operator keeps the same update order as the vector loop, so these columns hold
        // the same four sums.
        T[0][x] += binary ? v != 0 : v, T[1][x] += T[0][x], T[2][x] += T[1][x], T[3][x] += T[2][x];
      }
  }
  for (int k = 0; k < 10; ++k) m[k] = 0;
  const int64_t H = int64_t{h} - 1;
  for (uint32_t x = 0; x < w; ++x) {
    // This solves the binomials for plain powers of u: C(u + 1, 1) = u + 1 and C(u + 2, 2) = (u^2
    // + 3u + 2) / 2. For the column 5, 7 it gives u0 = 12, u1 = 17 - 12 = 5 and u2 = 44 - 15 - 24
    // = 5.
    const int64_t u0 = T[0][x], u1 = int64_t{T[1][x]} - u0, u2 = 2 * int64_t{T[2][x]} - 3 * u1 - 2 * u0;
    // From C(u + 3, 3) = (u^3 + 6u^2 + 11u + 6) / 6; the same column gives 162 - 30 - 55 - 72 = 5.
    const int64_t u3 = 6 * int64_t{T[3][x]} - 6 * u2 - 11 * u1 - 6 * u0;
    // Rows were weighted from the bottom, so y = H - u is expanded to turn them round. With H = 1
    // the example gives y1 = 12 - 5 = 7, the pixel in row 1. The arithmetic is signed 64-bit
    // because the terms are subtracted.
    const int64_t y0 = u0, y1 = H * u0 - u1, y2 = H * H * u0 - 2 * H * u1 + u2;
    const int64_t y3 = H * H * H * u0 - 3 * H * H * u1 + 3 * H * u2 - u3;
    const int64_t xx = x, x2 = xx * xx;
    m[0] += y0, m[1] += xx * y0, m[2] += y1, m[3] += x2 * y0, m[4] += xx * y1;
    m[5] += y2, m[6] += x2 * xx * y0, m[7] += x2 * y1, m[8] += xx * y2, m[9] += y3;
  }
}

// 32-bit tiles: x^k p as 64-bit products of the even and of the odd lanes.
void TileS32(const int32_t* src, uint32_t w, uint32_t h, uint32_t stride, uint32_t binary, int64_t* m) {
  const hn::ScalableTag<int32_t> d;
  const hn::RepartitionToWide<decltype(d)> d64;
  const size_t N = hn::Lanes(d);
  // MulEven multiplies the even lanes alone. Shifting each 64-bit pair right by 32 moves the odd
  // lane into the even position, so a second MulEven covers the rest.
  auto odd = [&](hn::Vec<decltype(d)> v) { return hn::BitCast(d, hn::ShiftRight<32>(hn::BitCast(d64, v))); };
  for (int k = 0; k < 10; ++k) m[k] = 0;
  for (uint32_t y = 0; y < h; ++y) {
    const int32_t* row = src + static_cast<size_t>(y) * (stride / 4);
    auto a0 = hn::Zero(d64), a1 = a0, a2 = a0, a3 = a0;
    size_t x = 0;
    for (; x + N <= w; x += N) {
      auto p = hn::LoadU(d, row + x);
      if (binary) p = hn::IfThenElseZero(hn::Ne(p, hn::Zero(d)), hn::Set(d, 1));
      // The powers stay in 32-bit lanes because x is at most 31 in a tile and 31^3 = 29791. The
      // products with p need 64 bits.
      const auto x1 = hn::Iota(d, static_cast<int32_t>(x)), x2 = hn::Mul(x1, x1), x3 = hn::Mul(x2, x1);
      const auto po = odd(p);
      // There is no multiplication for the zeroth power, so the pixels are widened by halves and
      // added directly.
      a0 = hn::Add(a0, hn::Add(hn::PromoteTo(d64, hn::LowerHalf(p)), hn::PromoteTo(d64, hn::UpperHalf(hn::Half<decltype(d)>(), p))));
      a1 = hn::Add(a1, hn::Add(hn::MulEven(p, x1), hn::MulEven(po, odd(x1))));
      a2 = hn::Add(a2, hn::Add(hn::MulEven(p, x2), hn::MulEven(po, odd(x2))));
      a3 = hn::Add(a3, hn::Add(hn::MulEven(p, x3), hn::MulEven(po, odd(x3))));
    }
    int64_t r[4] = {hn::GetLane(hn::SumOfLanes(d64, a0)), hn::GetLane(hn::SumOfLanes(d64, a1)),
                    hn::GetLane(hn::SumOfLanes(d64, a2)), hn::GetLane(hn::SumOfLanes(d64, a3))};
    for (; x < w; ++x) {
      const int64_t p = binary ? row[x] != 0 : row[x], xx = static_cast<int64_t>(x);
      r[0] += p, r[1] += xx * p, r[2] += xx * xx * p, r[3] += xx * xx * xx * p;
    }
    // With tiles of up to 32 x 32, each moment stays below 2^31 * 1024 * 29791, about 6.6e16, well
    // inside int64_t. The sums are therefore exact and agree with the scalar kernel in whatever
    // order the lanes add.
    AddRow<int64_t>(r, y, m);
  }
}

// Float tiles in double lanes; the lanes add in another order than the scalar kernel.
void TileF32(const float* src, uint32_t w, uint32_t h, uint32_t stride, uint32_t binary, double* m) {
#if HWY_HAVE_FLOAT64
  const hn::ScalableTag<double> d;
  // df loads as many floats as d has double lanes, so widening loses no pixel and no precision.
  const hn::Rebind<float, decltype(d)> df;
  const size_t N = hn::Lanes(d);
  for (int k = 0; k < 10; ++k) m[k] = 0;
  for (uint32_t y = 0; y < h; ++y) {
    const float* row = src + static_cast<size_t>(y) * (stride / 4);
    auto a0 = hn::Zero(d), a1 = a0, a2 = a0, a3 = a0;
    size_t x = 0;
    for (; x + N <= w; x += N) {
      const auto pf = hn::LoadU(df, row + x);
      auto p = hn::PromoteTo(d, pf);
      if (binary) p = hn::IfThenElseZero(hn::Ne(p, hn::Zero(d)), hn::Set(d, 1.0));
      const auto xs = hn::Iota(d, static_cast<double>(x));
      const auto p1 = hn::Mul(p, xs), p2 = hn::Mul(p1, xs), p3 = hn::Mul(p2, xs);
      a0 = hn::Add(a0, p), a1 = hn::Add(a1, p1), a2 = hn::Add(a2, p2), a3 = hn::Add(a3, p3);
    }
    double r[4] = {hn::GetLane(hn::SumOfLanes(d, a0)), hn::GetLane(hn::SumOfLanes(d, a1)),
                   hn::GetLane(hn::SumOfLanes(d, a2)), hn::GetLane(hn::SumOfLanes(d, a3))};
    for (; x < w; ++x) {
      const double p = binary ? (row[x] != 0.0f ? 1.0 : 0.0) : row[x], xx = static_cast<double>(x);
      r[0] += p, r[1] += xx * p, r[2] += xx * xx * p, r[3] += xx * xx * xx * p;
    }
    AddRow<double>(r, y, m);
  }
#else
  // No double lanes on this target (32-bit ARM): the scalar sums of the reference.
  for (int k = 0; k < 10; ++k) m[k] = 0;
  for (uint32_t y = 0; y < h; ++y) {
    const float* row = src + static_cast<size_t>(y) * (stride / 4);
    double r[4] = {0, 0, 0, 0};
    for (uint32_t x = 0; x < w; ++x) {
      const double p = binary ? (row[x] != 0.0f ? 1.0 : 0.0) : row[x], xx = static_cast<double>(x);
      const double p1 = p * xx, p2 = p1 * xx;
      r[0] += p, r[1] += p1, r[2] += p2, r[3] += p2 * xx;
    }
    AddRow<double>(r, y, m);
  }
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include <cmath>

#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(TileU8);
HWY_EXPORT(TileS32);
HWY_EXPORT(TileF32);
}  // namespace hbx

namespace {

// TileU8's column buffer and the bound on its 32-bit running sums are worked out for this size, so
// enlarging the tile means revisiting both.
constexpr uint32_t kTile = 32;

// A is the accumulator type: int64_t for integer pixels, which keeps the sums exact, and double
// for float pixels. The ten slots follow the same order as in AddRow.
template <class T, class A>
void tileReference(const T* src, uint32_t w, uint32_t h, uint32_t stride, uint32_t binary, A* m) {
  for (int k = 0; k < 10; ++k) m[k] = 0;
  for (uint32_t y = 0; y < h; ++y) {
    const T* row = hbx::filter::rowOf(src, stride, y);
    A r[4] = {0, 0, 0, 0};
    for (uint32_t x = 0; x < w; ++x) {
      const A p = binary ? static_cast<A>(row[x] != 0) : static_cast<A>(row[x]), xx = static_cast<A>(x);
      const A p1 = p * xx, p2 = p1 * xx;
      r[0] += p, r[1] += p1, r[2] += p2, r[3] += p2 * xx;
    }
    const A yy = static_cast<A>(y);
    m[0] += r[0], m[1] += r[1], m[2] += yy * r[0];
    m[3] += r[2], m[4] += yy * r[1], m[5] += yy * yy * r[0];
    m[6] += r[3], m[7] += yy * r[2], m[8] += yy * yy * r[1], m[9] += yy * yy * yy * r[0];
  }
}

// Raw moments of the whole image from its tiles (tile moments in their own coordinates
// shifted to the tile's origin), then the central and normalised ones.
template <class T, class A, class Kernel>
void moments(const T* src, uint32_t w, uint32_t h, uint32_t stride, hbxMoments* out, uint32_t mode, Kernel kernel) {
  // Tiles are added left to right and top to bottom in double. Keeping that order fixed makes the
  // rounding repeatable for the same tile results.
  double m[10] = {};
  for (uint32_t y0 = 0; y0 < h; y0 += kTile)
    for (uint32_t x0 = 0; x0 < w; x0 += kTile) {
      A t[10];
      // Tiles on the right and bottom edges are cut to what is left of the image. mode reaches the
      // kernel as its binary flag: when nonzero, each nonzero pixel counts as 1.
      kernel()(hbx::filter::rowOf(src, stride, y0) + x0, std::min(kTile, w - x0), std::min(kTile, h - y0), stride, mode, t);
      double a[10];
      // Integer totals become double once per tile. For 8-bit pixels this is exact, as a tile
      // moment is below 1024 * 255 * 29791, about 7.8e9.
      for (int k = 0; k < 10; ++k) a[k] = static_cast<double>(t[k]);
      const double x = x0, y = y0, xx = x * x, yy = y * y;
      m[0] += a[0];
      m[1] += a[1] + x * a[0];
      m[2] += a[2] + y * a[0];
      // Global coordinates are the tile origin plus the local ones, so each power is expanded
      // binomially. A pixel of 1 at column 37 lies at local 5 in the tile starting at 32: 25 + 2 *
      // 32 * 5 + 1024 = 1369 = 37^2.
      m[3] += a[3] + 2 * x * a[1] + xx * a[0];
      m[4] += a[4] + x * a[2] + y * a[1] + x * y * a[0];
      m[5] += a[5] + 2 * y * a[2] + yy * a[0];
      m[6] += a[6] + 3 * x * a[3] + 3 * xx * a[1] + xx * x * a[0];
      m[7] += a[7] + 2 * x * a[4] + xx * a[2] + y * a[3] + 2 * x * y * a[1] + xx * y * a[0];
      m[8] += a[8] + 2 * y * a[4] + yy * a[1] + x * a[5] + 2 * x * y * a[2] + x * yy * a[0];
      m[9] += a[9] + 3 * y * a[5] + 3 * yy * a[2] + yy * y * a[0];
    }
  hbxMoments& r = *out;
  r.m00 = m[0], r.m10 = m[1], r.m01 = m[2], r.m20 = m[3], r.m11 = m[4];
  r.m02 = m[5], r.m30 = m[6], r.m21 = m[7], r.m12 = m[8], r.m03 = m[9];
  // A zero total mass, as in a black image, makes inv zero instead of dividing by it. The centroid
  // then falls on the origin, the central moments equal the raw ones and the normalised ones
  // become 0.
  const double inv = std::fabs(r.m00) > 0 ? 1.0 / r.m00 : 0.0;
  const double cx = r.m10 * inv, cy = r.m01 * inv;
  // The second-order values must be set first, because the third-order formulas below reuse them.
  // Two pixels of 1 at x = 1 and x = 3 have m10 = 4, m20 = 10 and cx = 2, so mu20 = 10 - 8 = 2.
  r.mu20 = r.m20 - r.m10 * cx;
  r.mu11 = r.m11 - r.m10 * cy;
  r.mu02 = r.m02 - r.m01 * cy;
  // For the same two pixels m30 = 28, and 28 - 2 * (3 * 2 + 2 * 4) = 0, as expected of a symmetric
  // pair.
  r.mu30 = r.m30 - cx * (3 * r.mu20 + cx * r.m10);
  r.mu21 = r.m21 - cx * (2 * r.mu11 + cx * r.m01) - cy * r.mu20;
  r.mu12 = r.m12 - cy * (2 * r.mu11 + cy * r.m10) - cx * r.mu02;
  r.mu03 = r.m03 - cy * (3 * r.mu02 + cy * r.m01);
  // Normalising divides by m00^2 for order two and by m00^2.5 for order three. The absolute value
  // keeps the root real when signed pixels make m00 negative.
  const double s2 = inv * inv, s3 = s2 * std::sqrt(std::fabs(inv));
  r.nu20 = r.mu20 * s2, r.nu11 = r.mu11 * s2, r.nu02 = r.mu02 * s2;
  r.nu30 = r.mu30 * s3, r.nu21 = r.mu21 * s3, r.nu12 = r.mu12 * s3, r.nu03 = r.mu03 * s3;
}

}  // namespace

extern "C" {
void hbxMomentsInTileu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t stride, uint32_t binary, int64_t* m) {
  tileReference(src, w, h, stride, binary, m);
}
void hbxMomentsInTiles32C(const int32_t* src, uint32_t w, uint32_t h, uint32_t stride, uint32_t binary, int64_t* m) {
  tileReference(src, w, h, stride, binary, m);
}
void hbxMomentsInTilef32C(const float* src, uint32_t w, uint32_t h, uint32_t stride, uint32_t binary, double* m) {
  tileReference(src, w, h, stride, binary, m);
}
void hbxMomentsInTileu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t stride, uint32_t binary, int64_t* m) {
  HWY_DYNAMIC_DISPATCH(hbx::TileU8)(src, w, h, stride, binary, m);
}
void hbxMomentsInTiles32V(const int32_t* src, uint32_t w, uint32_t h, uint32_t stride, uint32_t binary, int64_t* m) {
  HWY_DYNAMIC_DISPATCH(hbx::TileS32)(src, w, h, stride, binary, m);
}
void hbxMomentsInTilef32V(const float* src, uint32_t w, uint32_t h, uint32_t stride, uint32_t binary, double* m) {
  HWY_DYNAMIC_DISPATCH(hbx::TileF32)(src, w, h, stride, binary, m);
}

// The kernel pointer is read again for every tile, as row drivers do.
void hbxImageMomentsu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, hbxMoments* m, uint32_t mode) {
  // The lambda returns the pointer and not a tile result, so this driver runs whichever tile
  // kernel hbxMomentsInTileu8_ holds at that moment, scalar or vector.
  moments<uint8_t, int64_t>(src, w, h, srcStride, m, mode, [] { return hbxMomentsInTileu8_; });
}
void hbxImageMomentss32C(const int32_t* src, uint32_t w, uint32_t h, uint32_t srcStride, hbxMoments* m, uint32_t mode) {
  moments<int32_t, int64_t>(src, w, h, srcStride, m, mode, [] { return hbxMomentsInTiles32_; });
}
void hbxImageMomentsf32C(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, hbxMoments* m, uint32_t mode) {
  moments<float, double>(src, w, h, srcStride, m, mode, [] { return hbxMomentsInTilef32_; });
}
}

// ---- Entry points ---------------------------------------------------------------------------

namespace {
using hbx::aligned;
using hbx::multipleOf;
using hbx::filter::orPacked;

template <class F, class T>
void momentsEntry(const char* name, hbx::SlotRef slot, const T* src, uint32_t w, uint32_t h, uint32_t srcStride,
                  hbxMoments* m, uint32_t mode) {
  // Computed in 64 bits so that a large width cannot wrap and make a short stride look sufficient.
  const uint64_t row = uint64_t{w} * sizeof(T);
  srcStride = orPacked(srcStride, row);
  const bool u8 = sizeof(T) == 1;
  // These conditions describe alignment, stride and size to op and do not reject the call by
  // themselves; the checks below do that.
  hbx::Call op(name, slot,
               {.gpu = !aligned(src, 16) || !multipleOf(srcStride, 8) || srcStride < row,
                .dsp = w * h < HBX_DSP_MIN_SIZE || (u8 && (!aligned(src, 4) || !multipleOf(srcStride, 4)))});
  // An empty image is not rejected here. With w or h at 0 the tile loops in moments do not run,
  // and each output field is written as 0.
  if (!src || !m) return op.reject("null pointer");
  if (srcStride < row) return op.reject("source stride below the row");
  op.run<F>(src, w, h, srcStride, m, mode);
}
}  // namespace

HBX_API void hbxImageMomentsu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, hbxMoments* moments,
                               uint32_t mode) {
  momentsEntry<decltype(hbxImageMomentsu8C)>(__func__, hbx::slot::hbxImageMomentsu8, src, w, h, srcStride, moments, mode);
}
HBX_API void hbxImageMomentss32(const int32_t* src, uint32_t w, uint32_t h, uint32_t srcStride, hbxMoments* moments,
                                uint32_t mode) {
  momentsEntry<decltype(hbxImageMomentss32C)>(__func__, hbx::slot::hbxImageMomentss32, src, w, h, srcStride, moments,
                                              mode);
}
HBX_API void hbxImageMomentsf32(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, hbxMoments* moments,
                                uint32_t mode) {
  momentsEntry<decltype(hbxImageMomentsf32C)>(__func__, hbx::slot::hbxImageMomentsf32, src, w, h, srcStride, moments,
                                              mode);
}

#endif  // HWY_ONCE
