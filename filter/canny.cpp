// Canny edge detection: Sobel derivatives (3x3, 5x5 or 7x7, border replicated), the L1 or
// squared L2 magnitude, non-maximum suppression across the gradient direction and 8-connected
// hysteresis, giving 0 or 255.
//
// Working memory is bounded: the image is walked in strips of kStrip columns with three rows
// of derivatives and magnitudes on the stack, the edge map is kept in dst itself, and the
// hysteresis stack is a fixed array; when it fills, the pixels it could not take are marked
// and picked up by another scan. Nothing comes from the heap.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filter/canny.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include <cstring>
#include <type_traits>

#include "filter/derivative.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
#include "filter/vector.h"
#include "filter/derivative-inl.h"

// gx, gy (and the magnitude, when mag is not null) of row y over columns [x0, x0 + L),
// L <= kChunk / 2.
void CannyRow(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, int K, bool l2, uint32_t y, uint32_t x0,
              uint32_t L, int32_t* gx, int32_t* gy, int32_t* mag) {
  const uint8_t* rows[7];
  for (int q = 0; q < K; ++q) rows[q] = src + static_cast<size_t>(filter::clampIndex(int64_t{y} + q - K / 2, h)) * ss;
  HWY_ALIGN int16_t vs[kChunk + 8], vd[kChunk + 8];
  if (K == 7) {
    DerivChunk<int32_t, filter::kSobel7>(rows, w, {}, x0, L, vs, vd, gx, gy);
  } else {
    HWY_ALIGN int16_t a[kChunk], b[kChunk];
    if (K == 5)
      DerivChunk<int16_t, filter::kSobel5>(rows, w, {}, x0, L, vs, vd, a, b);
    else
      DerivChunk<int16_t, filter::kSobel3>(rows, w, {}, x0, L, vs, vd, a, b);
    ForLanesOf<int32_t>(L, [&](auto d, size_t i) {
      hn::StoreU(LoadWide(d, a + i), d, gx + i);
      hn::StoreU(LoadWide(d, b + i), d, gy + i);
    });
  }
  if (!mag) return;
  ForLanesOf<int32_t>(L, [&](auto d, size_t i) {
    const auto x = hn::LoadU(d, gx + i), y = hn::LoadU(d, gy + i);
    hn::StoreU(l2 ? hn::Add(hn::Mul(x, x), hn::Mul(y, y)) : hn::Add(hn::Abs(x), hn::Abs(y)), d, mag + i);
  });
}

// Suppression of entries 1 to L of one row (as the scalar rule in the reference), for
// magnitudes and derivatives whose products with the fixed-point tangents fit 32 bits
// (kernels up to 5x5); thresholds clamped to 32 bits keep every comparison.
void NmsRow(const int32_t* above, const int32_t* cur, const int32_t* below, const int32_t* gx, const int32_t* gy,
            size_t L, int32_t low, int32_t high, uint8_t* out) {
  ForLanesOf<int32_t>(L, [&](auto d, size_t j) {
    const size_t i = j + 1;
    const hn::Rebind<uint8_t, decltype(d)> du;
    const auto m = hn::LoadU(d, cur + i), x = hn::LoadU(d, gx + i), y = hn::LoadU(d, gy + i);
    const auto ax = hn::Abs(x), ay = hn::ShiftLeft<15>(hn::Abs(y));
    const auto tg22x = hn::Mul(ax, hn::Set(d, 13573));
    const auto horiz = hn::Lt(ay, tg22x);
    const auto vert = hn::AndNot(horiz, hn::Gt(ay, hn::Add(tg22x, hn::ShiftLeft<16>(ax))));
    const auto diag = hn::Not(hn::Or(horiz, vert));
    const auto neg = hn::Lt(hn::Xor(x, y), hn::Zero(d));
    const auto aL = hn::LoadU(d, above + i - 1), aM = hn::LoadU(d, above + i), aR = hn::LoadU(d, above + i + 1);
    const auto bL = hn::LoadU(d, below + i - 1), bM = hn::LoadU(d, below + i), bR = hn::LoadU(d, below + i + 1);
    const auto n1 = hn::IfThenElse(horiz, hn::LoadU(d, cur + i - 1), hn::IfThenElse(vert, aM, hn::IfThenElse(neg, aR, aL)));
    const auto n2 = hn::IfThenElse(horiz, hn::LoadU(d, cur + i + 1), hn::IfThenElse(vert, bM, hn::IfThenElse(neg, bL, bR)));
    const auto keep = hn::And(hn::And(hn::Gt(m, hn::Set(d, low)), hn::Gt(m, n1)),
                              hn::Or(hn::Gt(m, n2), hn::AndNot(diag, hn::Eq(m, n2))));
    const auto v = hn::IfThenElse(keep, hn::IfThenElseZero(hn::Gt(m, hn::Set(d, high)), hn::Set(d, 2)), hn::Set(d, 1));
    hn::StoreU(hn::DemoteTo(du, v), du, out + j);
  });
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include "runtime/entry.h"

namespace hbx {
HWY_EXPORT(CannyRow);
HWY_EXPORT(NmsRow);
}  // namespace hbx

namespace {

using namespace hbx::filter;

constexpr size_t kStrip = 512;
constexpr size_t kStackCap = 2048;

// Edge map values held in dst until the last pass.
enum : uint8_t { kWeak = 0, kNone = 1, kStrong = 2, kEdge = 3 };

struct Canny {
  uint32_t w, h;
  int K;
  bool l2;
  int64_t low, high;  // squared for L2 when positive
  uint8_t* dst;
  uint32_t ds;
  int16_t* dx;
  int16_t* dy;
  uint32_t dxyStride;
};

// Direction test with tan(22.5 deg) in 15-bit fixed point; the asymmetric > and >= keep one
// pixel of a plateau.
template <class M>
bool isLocalMax(M m, int32_t xs, int32_t ys, const M* above, const M* row, const M* below, size_t i) {
  const int64_t ax = xs < 0 ? -int64_t{xs} : xs, ay = (ys < 0 ? -int64_t{ys} : ys) << 15;
  const int64_t tg22x = ax * 13573;
  if (ay < tg22x) return m > row[i - 1] && m >= row[i + 1];
  const int64_t tg67x = tg22x + (ax << 16);
  if (ay > tg67x) return m > above[i] && m >= below[i];
  const ptrdiff_t s = (xs ^ ys) < 0 ? -1 : 1;
  return m > above[i - s] && m > below[i + s];
}

// The scalar suppression of entries 1 to L of a row.
template <class M>
void nmsRow(const Canny& c, const M* above, const M* cur, const M* below, const int32_t* gx, const int32_t* gy, size_t L,
            uint8_t* out) {
  for (size_t i = 1; i <= L; ++i) {
    const M m = cur[i];
    uint8_t v = kNone;
    if (m > c.low && isLocalMax(m, gx[i], gy[i], above, cur, below, i)) v = m > c.high ? kStrong : kWeak;
    out[i - 1] = v;
  }
}

// Non-maximum suppression into the map. rows(y, x0, L, gx, gy, mag) gives the derivatives and
// magnitudes of columns [x0, x0 + L) of row y; nms(above, cur, below, gx, gy, L, out) decides
// entries 1 to L.
template <class M, class Rows, class Nms>
void suppress(const Canny& c, const Rows& rows, const Nms& nms) {
  M mag[3][kStrip + 2];
  int32_t gx[3][kStrip + 2], gy[3][kStrip + 2];
  for (uint32_t s = 0; s < c.w; s += kStrip) {
    const size_t L = std::min<size_t>(kStrip, c.w - s);
    // Entry i of a buffer holds column s - 1 + i; columns and rows outside the image hold 0.
    const size_t cLo = s ? s - 1 : 0, cHi = std::min<size_t>(c.w, s + L + 1), off = cLo + 1 - s;
    auto fill = [&](int64_t y, int slot) {
      M* m = mag[slot];
      std::fill(m, m + L + 2, M{0});
      if (y >= 0 && y < c.h)
        rows(static_cast<uint32_t>(y), static_cast<uint32_t>(cLo), static_cast<uint32_t>(cHi - cLo), gx[slot] + off,
             gy[slot] + off, m + off);
    };
    fill(-1, 0);
    fill(0, 1);
    for (uint32_t y = 0; y < c.h; ++y) {
      const int above = y % 3, cur = (y + 1) % 3, below = (y + 2) % 3;
      fill(int64_t{y} + 1, below);
      const M* mc = mag[cur];
      const int32_t *x32 = gx[cur], *y32 = gy[cur];
      if (c.dx)
        for (size_t i = 1; i <= L; ++i) rowOf(c.dx, c.dxyStride, y)[s + i - 1] = sat16(x32[i]);
      if (c.dy)
        for (size_t i = 1; i <= L; ++i) rowOf(c.dy, c.dxyStride, y)[s + i - 1] = sat16(y32[i]);
      nms(mag[above], mc, mag[below], x32, y32, L, c.dst + size_t{y} * c.ds + s);
    }
  }
}

// Hysteresis: every weak pixel 8-connected to a strong one becomes an edge. Strong pixels
// are found with memchr; neighbours of interior pixels by fixed offsets.
void hysteresis(const Canny& c) {
  uint8_t* stack[kStackCap];
  const ptrdiff_t ds = c.ds;
  const ptrdiff_t around[8] = {-ds - 1, -ds, -ds + 1, -1, 1, ds - 1, ds, ds + 1};
  constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1}, kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
  for (bool again = true; again;) {
    again = false;
    for (uint32_t y = 0; y < c.h; ++y) {
      uint8_t* row = c.dst + size_t{y} * c.ds;
      for (uint8_t* p = row; (p = static_cast<uint8_t*>(std::memchr(p, kStrong, c.w - (p - row))));) {
        *p = kEdge;
        size_t n = 0;
        stack[n++] = p;
        while (n) {
          uint8_t* q = stack[--n];
          const size_t off = static_cast<size_t>(q - c.dst);
          const size_t qy = off / c.ds, qx = off % c.ds;
          const bool inside = qx > 0 && qy > 0 && qx + 1 < c.w && qy + 1 < c.h;
          for (int k = 0; k < 8; ++k) {
            if (!inside) {
              const int64_t nx = int64_t(qx) + kDx[k], ny = int64_t(qy) + kDy[k];
              if (nx < 0 || ny < 0 || nx >= c.w || ny >= c.h) continue;
            }
            uint8_t* r = q + around[k];
            if (*r != kWeak) continue;
            if (n == kStackCap) {
              *r = kStrong;  // taken up by this scan further on, or by the next one
              again = true;
            } else {
              *r = kEdge;
              stack[n++] = r;
            }
          }
        }
        ++p;
        if (p == row + c.w) break;
      }
    }
  }
  for (uint32_t y = 0; y < c.h; ++y) {
    uint8_t* row = c.dst + size_t{y} * c.ds;
    for (uint32_t x = 0; x < c.w; ++x) row[x] = row[x] == kEdge ? 255 : 0;
  }
}

Canny setUp(uint32_t w, uint32_t h, int K, bool l2, int32_t low, int32_t high, uint8_t* dst, uint32_t ds, int16_t* dx,
            int16_t* dy, uint32_t dxyStride) {
  auto sq = [&](int64_t t) { return l2 && t > 0 ? t * t : t; };
  return {w, h, K, l2, sq(low), sq(high), dst, ds, dx, dy, dxyStride};
}

// The reference: every derivative from its taps.
void cannyRef(const uint8_t* src, uint32_t ss, const Canny& c) {
  const DerivTaps& k = c.K == 3 ? kSobel3 : (c.K == 5 ? kSobel5 : kSobel7);
  auto rows = [&](uint32_t y, uint32_t x0, uint32_t L, int32_t* gx, int32_t* gy, auto* mag) {
    for (uint32_t i = 0; i < L; ++i) {
      derivAt(src, c.w, c.h, ss, x0 + i, y, k, {}, gx[i], gy[i]);
      const int64_t a = gx[i], b = gy[i];
      mag[i] = static_cast<std::remove_pointer_t<decltype(mag)>>(c.l2 ? a * a + b * b : std::abs(a) + std::abs(b));
    }
  };
  if (c.l2 && c.K == 7)
    suppress<int64_t>(c, rows, [&](auto... a) { nmsRow<int64_t>(c, a...); });
  else
    suppress<int32_t>(c, rows, [&](auto... a) { nmsRow<int32_t>(c, a...); });
  hysteresis(c);
}

void cannyVec(const uint8_t* src, uint32_t ss, const Canny& c) {
  const auto row = HWY_DYNAMIC_DISPATCH(hbx::CannyRow);
  if (c.l2 && c.K == 7) {
    // The squares pass 32 bits: derivatives from the vector code, magnitudes in 64 bits.
    suppress<int64_t>(
        c,
        [&](uint32_t y, uint32_t x0, uint32_t L, int32_t* gx, int32_t* gy, int64_t* mag) {
          row(src, c.w, c.h, ss, c.K, true, y, x0, L, gx, gy, nullptr);
          for (uint32_t i = 0; i < L; ++i) mag[i] = int64_t{gx[i]} * gx[i] + int64_t{gy[i]} * gy[i];
        },
        [&](auto... a) { nmsRow<int64_t>(c, a...); });
  } else {
    auto rows = [&](uint32_t y, uint32_t x0, uint32_t L, int32_t* gx, int32_t* gy, int32_t* mag) {
      row(src, c.w, c.h, ss, c.K, c.l2, y, x0, L, gx, gy, mag);
    };
    if (c.K == 7) {
      suppress<int32_t>(c, rows, [&](auto... a) { nmsRow<int32_t>(c, a...); });
    } else {
      const auto nms = HWY_DYNAMIC_DISPATCH(hbx::NmsRow);
      auto fit = [](int64_t t) { return static_cast<int32_t>(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX)); };
      const int32_t low = fit(c.low), high = fit(c.high);
      suppress<int32_t>(c, rows, [&](const int32_t* a, const int32_t* m, const int32_t* b, const int32_t* gx,
                                     const int32_t* gy, size_t L, uint8_t* out) { nms(a, m, b, gx, gy, L, low, high, out); });
    }
  }
  hysteresis(c);
}

}  // namespace

extern "C" void hbxFilterCanny3x3u8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride, int32_t lowThreshold, int32_t highThreshold) {
  cannyRef(src, srcStride, setUp(w, h, 3, false, lowThreshold, highThreshold, dst, dstStride, nullptr, nullptr, 0));
}
extern "C" void hbxFilterCanny3x3u8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride, int32_t lowThreshold, int32_t highThreshold) {
  cannyVec(src, srcStride, setUp(w, h, 3, false, lowThreshold, highThreshold, dst, dstStride, nullptr, nullptr, 0));
}
extern "C" void hbxFilterCanny3x3u8_v3C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                        uint32_t dstStride, int16_t* dx, int16_t* dy, uint32_t dxyStride,
                                        int32_t lowThreshold, int32_t highThreshold) {
  cannyRef(src, srcStride, setUp(w, h, 3, false, lowThreshold, highThreshold, dst, dstStride, dx, dy, dxyStride));
}
extern "C" void hbxFilterCanny3x3u8_v3V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                        uint32_t dstStride, int16_t* dx, int16_t* dy, uint32_t dxyStride,
                                        int32_t lowThreshold, int32_t highThreshold) {
  cannyVec(src, srcStride, setUp(w, h, 3, false, lowThreshold, highThreshold, dst, dstStride, dx, dy, dxyStride));
}

namespace {
bool cannyArgs(uint32_t kernelSize, int32_t normType) {
  return (kernelSize == 3 || kernelSize == 5 || kernelSize == 7) && (normType == 0 || normType == 1);
}
}  // namespace

extern "C" hbxStatus hbxFilterCannyu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                       uint32_t kernelSize, int32_t lowThreshold, int32_t highThreshold,
                                       int32_t normType, uint8_t* dst, uint32_t dstStride, int16_t* dx, int16_t* dy,
                                       uint32_t dxyStride) {
  if (!cannyArgs(kernelSize, normType)) return HBX_BAD_ARGUMENT;
  cannyRef(src, srcStride,
           setUp(w, h, static_cast<int>(kernelSize), normType == 1, lowThreshold, highThreshold, dst, dstStride, dx, dy,
                 dxyStride));
  return HBX_OK;
}
extern "C" hbxStatus hbxFilterCannyu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                       uint32_t kernelSize, int32_t lowThreshold, int32_t highThreshold,
                                       int32_t normType, uint8_t* dst, uint32_t dstStride, int16_t* dx, int16_t* dy,
                                       uint32_t dxyStride) {
  if (!cannyArgs(kernelSize, normType)) return HBX_BAD_ARGUMENT;
  cannyVec(src, srcStride,
           setUp(w, h, static_cast<int>(kernelSize), normType == 1, lowThreshold, highThreshold, dst, dstStride, dx, dy,
                 dxyStride));
  return HBX_OK;
}

// ---- Entry points ---------------------------------------------------------------------------

namespace {

using hbx::aligned;
using hbx::multipleOf;

// The value rule of the 3x3 forms, tested before the level is read.
bool thresholdsFit(const char* op, int32_t low, int32_t high) {
  if (static_cast<uint32_t>(low) <= 255 && static_cast<uint32_t>(high) <= 255 && low <= high) return true;
  hbx::valueLine(op);
  return false;
}

bool rejected(const hbx::Call& op, const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, const uint8_t* dst,
              uint32_t ds) {
  if (!src || !dst) return op.reject("null pointer"), true;
  if (w < 3 || h < 3) return op.reject("width or height below 3"), true;
  if (ss < w) return op.reject("source stride below width"), true;
  if (ds < w) return op.reject("destination stride below width"), true;
  return false;
}

// The DSP rule of the second and third revisions; r0 and r1 are the pointers whose 8-byte
// alignment it tests besides src (dst, or dx and dy).
bool dspRule(const uint8_t* src, uint32_t h, uint32_t ss, uint32_t ds, const void* r0, const void* r1) {
  return h < 5 || uint64_t{h} * ss <= HBX_DSP_MIN_SIZE || !multipleOf(ss, 8) || !multipleOf(ds, 8) ||
         !aligned(src, 8) || !aligned(r0, 8) || !aligned(r1, 8);
}
bool gpuRule(const uint8_t* src, const uint8_t* dst, uint32_t w, uint32_t ss) {
  return !aligned(src, 16) || !aligned(dst, 16) || !multipleOf(ss, 8) || ss < w;
}

}  // namespace

HBX_API void hbxFilterCanny3x3u8(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, int32_t lowThreshold,
                                 int32_t highThreshold) {
  if (!thresholdsFit(__func__, lowThreshold, highThreshold)) return;
  hbx::Call op(__func__, hbx::slot::hbxFilterCanny3x3u8,
               {.gpu = !aligned(src, 16) || !aligned(dst, 16) || !multipleOf(w, 8),
                .dsp = h < 5 || uint64_t{w} * h <= HBX_DSP_MIN_SIZE || !multipleOf(w, 8) || !aligned(src, 8) ||
                       !aligned(dst, 8)});
  if (rejected(op, src, w, h, w, dst, w)) return;
  op.run<decltype(hbxFilterCanny3x3u8C)>(src, w, h, w, dst, w, lowThreshold, highThreshold);
}
HBX_API void hbxFilterCanny3x3u8_v2(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                    uint32_t dstStride, int32_t lowThreshold, int32_t highThreshold) {
  if (!thresholdsFit(__func__, lowThreshold, highThreshold)) return;
  srcStride = srcStride ? srcStride : w;
  dstStride = dstStride ? dstStride : w;
  hbx::Call op(__func__, hbx::slot::hbxFilterCanny3x3u8,
               {.gpu = gpuRule(src, dst, w, srcStride), .dsp = dspRule(src, h, srcStride, dstStride, dst, dst)});
  if (rejected(op, src, w, h, srcStride, dst, dstStride)) return;
  op.run<decltype(hbxFilterCanny3x3u8C)>(src, w, h, srcStride, dst, dstStride, lowThreshold, highThreshold);
}
HBX_API void hbxFilterCanny3x3u8_v3(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                    uint32_t dstStride, int16_t* dx, int16_t* dy, uint32_t dxyStride,
                                    int32_t lowThreshold, int32_t highThreshold) {
  if (!thresholdsFit(__func__, lowThreshold, highThreshold)) return;
  srcStride = srcStride ? srcStride : w;
  dstStride = dstStride ? dstStride : w;
  dxyStride = hbx::filter::orPacked(dxyStride, uint64_t{2} * w);
  hbx::Call op(__func__, hbx::slot::hbxFilterCanny3x3u8_v3,
               {.gpu = gpuRule(src, dst, w, srcStride), .dsp = dspRule(src, h, srcStride, dstStride, dx, dy)});
  if (rejected(op, src, w, h, srcStride, dst, dstStride)) return;
  if (dxyStride < uint64_t{2} * w) return op.reject("derivative stride below its row");
  op.run<decltype(hbxFilterCanny3x3u8_v3C)>(src, w, h, srcStride, dst, dstStride, dx, dy, dxyStride, lowThreshold,
                                            highThreshold);
}
HBX_API hbxStatus hbxFilterCannyu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t kernelSize,
                                   int32_t lowThreshold, int32_t highThreshold, int32_t normType, uint8_t* dst,
                                   uint32_t dstStride, int16_t* dx, int16_t* dy, uint32_t dxyStride) {
  srcStride = srcStride ? srcStride : w;
  dstStride = dstStride ? dstStride : w;
  dxyStride = hbx::filter::orPacked(dxyStride, uint64_t{2} * w);
  hbx::Call op(__func__, hbx::slot::hbxFilterCannyu8);
  if (!src || !dst || !dx || !dy || w < 3 || h < 3 || srcStride < w || dstStride < w || dxyStride < uint64_t{2} * w ||
      kernelSize == 0 || lowThreshold > highThreshold || normType > 1)
    return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxFilterCannyu8C)>(src, w, h, srcStride, kernelSize, lowThreshold, highThreshold, normType,
                                                dst, dstStride, dx, dy, dxyStride);
}

#endif  // HWY_ONCE
