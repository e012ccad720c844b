// Local operators: circular local binary patterns, local box normalisation and the edge
// weighting of a 16-bit edge map.
#undef HWY_TARGET_INCLUDE
// Highway's foreach_target.h includes the file named here again for each enabled instruction set,
// so the code between HWY_BEFORE_NAMESPACE and HWY_AFTER_NAMESPACE is compiled several times, each
// time in its own namespace. The part under HWY_ONCE is compiled once: it holds the scalar
// formulas, the image loops and the entry points, and reaches the row kernels through the dispatch
// tables. The vector kernels finish their rows with those scalar formulas, so a change to a
// formula has to be made on both sides.
#define HWY_TARGET_INCLUDE "filter/local.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "filter/transforms.h"

HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using hbx::filter::LbpTap;

// One row of codes: n pixels whose centres are at c[x] (rows ss apart), one tap per neighbour.
void LbpRow(const uint8_t* c, size_t ss, size_t n, const LbpTap* taps, uint32_t count, uint8_t* out) {
  // Each pixel gets a 32-bit lane because a weighted sum reaches 255 * 65536 = 16711680. d8 has
  // the same lane count as d, so a load touches N bytes and not a full byte vector.
  const hn::ScalableTag<uint32_t> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const size_t N = hn::Lanes(d);
  size_t x = 0;
  // The stride is cast to a signed type because dy and dx are negative for neighbours above or
  // left of the centre. HWY_ATTR is needed since a lambda does not inherit the target attributes
  // of the function around it.
  const auto at = [&](ptrdiff_t dy, ptrdiff_t dx, size_t x0) HWY_ATTR {
    return hn::PromoteTo(d, hn::LoadU(d8, c + static_cast<ptrdiff_t>(ss) * dy + dx + static_cast<ptrdiff_t>(x0)));
  };
  for (; x + N <= n; x += N) {
    // The four weights of a tap sum to 65536, so the centre is scaled by the same factor to be
    // comparable without a division: a centre of 100 becomes 6553600.
    const auto centre = hn::ShiftLeft<16>(hn::PromoteTo(d, hn::LoadU(d8, c + x)));
    auto code = hn::Zero(d);
    for (uint32_t k = 0; k < count; ++k) {
      const LbpTap& t = taps[k];
      // The weights pair up as w[0] for (dy0, dx0), w[1] for (dy0, dx1), w[2] for (dy1, dx0) and
      // w[3] for (dy1, dx1), the order in which lbpTaps fills them.
      auto v = hn::Mul(at(t.dy0, t.dx0, x), hn::Set(d, t.w[0]));
      v = hn::Add(v, hn::Mul(at(t.dy0, t.dx1, x), hn::Set(d, t.w[1])));
      v = hn::Add(v, hn::Mul(at(t.dy1, t.dx0, x), hn::Set(d, t.w[2])));
      v = hn::Add(v, hn::Mul(at(t.dy1, t.dx1, x), hn::Set(d, t.w[3])));
      // v >= centre, with both below 2^24.
      const auto ge = hn::Not(hn::Lt(hn::BitCast(hn::RebindToSigned<decltype(d)>(), v),
                                     hn::BitCast(hn::RebindToSigned<decltype(d)>(), centre)));
      // A tie counts as set, so a flat area with 8 neighbours gives code 255, not 0. The mask is
      // rebound because the comparison was made on signed lanes.
      code = hn::Or(code, hn::IfThenElseZero(hn::RebindMask(d, ge), hn::Set(d, 1u << k)));
    }
    // The narrowing saturates, which changes nothing while count is at most 8 and code therefore
    // at most 255. A ninth neighbour would turn large codes into 255 instead of dropping the high
    // bit.
    hn::StoreU(hn::DemoteTo(d8, hn::BitCast(hn::RebindToSigned<decltype(d)>(), code)), d8, out + x);
  }
  // The remaining pixels, fewer than N, use the scalar function. Both paths are pure integer
  // arithmetic, so the codes do not depend on where the vector loop stops.
  for (; x < n; ++x) out[x] = hbx::filter::lbpCode(c + x, ss, taps, count);
}

// Column sums of rows [y0, y1] (ascending) for columns [0, n): s1 of x, s2 of x * x.
void ColumnSumsF32(const float* src, size_t ss, int64_t y0, int64_t y1, size_t n, float* s1, float* s2) {
  // Vectors run across columns while the sum runs down the rows, so each column adds its values in
  // the same order as a scalar loop. Float addition is not associative; summing rows in another
  // order could change the last bits against normaliseRef.
  const hn::ScalableTag<float> d;
  const size_t N = hn::Lanes(d);
  size_t x = 0;
  for (; x + N <= n; x += N) {
    auto a = hn::Zero(d), b = hn::Zero(d);
    for (int64_t y = y0; y <= y1; ++y) {
      const auto v = hn::LoadU(d, src + y * static_cast<ptrdiff_t>(ss) + x);
      // The square is multiplied and added in two steps. A fused multiply-add would round once
      // instead of twice and could give a different sum.
      a = hn::Add(a, v), b = hn::Add(b, hn::Mul(v, v));
    }
    hn::StoreU(a, d, s1 + x), hn::StoreU(b, d, s2 + x);
  }
  for (; x < n; ++x) {
    float a = 0.0f, b = 0.0f;
    for (int64_t y = y0; y <= y1; ++y) {
      const float v = src[y * static_cast<ptrdiff_t>(ss) + x];
      a = a + v, b = b + v * v;
    }
    s1[x] = a, s2[x] = b;
  }
}
// The bound comes from the squares: 33025 * 255 * 255 = 2147450625 is just below 2^31 =
// 2147483648, and one more row of 255s would pass it. Callers must check the row count first, as
// the u8 entry variants do with u8SumsFit.
void ColumnSumsU8(const uint8_t* src, size_t ss, int64_t y0, int64_t y1, size_t n, float* s1, float* s2) {
  // Integer sums (below 2^31 while a column of the window holds at most 33025 pixels), as floats.
  const hn::ScalableTag<uint32_t> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const hn::Rebind<float, decltype(d)> df;
  const size_t N = hn::Lanes(d);
  size_t x = 0;
  for (; x + N <= n; x += N) {
    auto a = hn::Zero(d), b = hn::Zero(d);
    for (int64_t y = y0; y <= y1; ++y) {
      const auto v = hn::PromoteTo(d, hn::LoadU(d8, src + y * static_cast<ptrdiff_t>(ss) + x));
      a = hn::Add(a, v), b = hn::Add(b, hn::Mul(v, v));
    }
    // The sums are reinterpreted as signed for the conversion to float, which is valid as long as
    // the sign bit stays clear. Up to this point the column sum is exact; rounding starts here.
    hn::StoreU(hn::ConvertTo(df, hn::BitCast(hn::RebindToSigned<decltype(d)>(), a)), df, s1 + x);
    hn::StoreU(hn::ConvertTo(df, hn::BitCast(hn::RebindToSigned<decltype(d)>(), b)), df, s2 + x);
  }
  for (; x < n; ++x) {
    uint32_t a = 0, b = 0;
    for (int64_t y = y0; y <= y1; ++y) {
      const uint32_t v = src[y * static_cast<ptrdiff_t>(ss) + x];
      a += v, b += v * v;
    }
    // The detour through int32_t mirrors the signed conversion of the vector lanes, so both loops
    // treat the bits alike.
    s1[x] = static_cast<float>(static_cast<int32_t>(a));
    s2[x] = static_cast<float>(static_cast<int32_t>(b));
  }
}

// Sums of columns [x - lo, x + hi] of s for the interior x in [x0, x1), ascending.
void WindowSums(const float* s, int64_t lo, int64_t hi, size_t x0, size_t x1, float* out) {
  // There is no clamping here: the caller must pick x0 >= lo and x1 + hi no greater than the row
  // length, or the loads leave s. normaliseVec computes such a range and sums the border columns
  // itself.
  const hn::ScalableTag<float> d;
  const size_t N = hn::Lanes(d);
  size_t x = x0;
  for (; x + N <= x1; x += N) {
    auto a = hn::Zero(d);
    // Each window is added up from scratch, with N neighbouring windows handled at once through
    // overlapping loads. With lo = hi = 1 a lane gets s[x - 1] + s[x] + s[x + 1]. A sliding sum
    // would be cheaper for wide windows, but its rounding errors would carry along the row and
    // depart from the reference order.
    for (int64_t k = -lo; k <= hi; ++k) a = hn::Add(a, hn::LoadU(d, s + static_cast<ptrdiff_t>(x) + k));
    hn::StoreU(a, d, out + x);
  }
  for (; x < x1; ++x) {
    float a = 0.0f;
    for (int64_t k = -lo; k <= hi; ++k) a = a + s[static_cast<ptrdiff_t>(x) + k];
    out[x] = a;
  }
}

// z = (v - m) / max(sqrt(max(q - m m, 0)), floor) with m = s1 / n, q = s2 / n, lane by lane.
template <class D>
HWY_INLINE hn::Vec<D> Normalised(D d, hn::Vec<D> v, hn::Vec<D> s1, hn::Vec<D> s2, hn::Vec<D> n, float floor) {
  const auto m = hn::Div(s1, n);
  // Rounding can push q - m * m slightly below zero in a nearly flat window, and the square root
  // would then be NaN. The maximum with zero prevents that, and the floor on the deviation keeps
  // the division away from zero.
  const auto var = hn::Max(hn::Sub(hn::Div(s2, n), hn::Mul(m, m)), hn::Zero(d));
  return hn::Div(hn::Sub(v, m), hn::Max(hn::Sqrt(var), hn::Set(d, floor)));
}
// T selects the output form: float rows store z itself, 8-bit rows store 128 + 32 z rounded and
// clamped. The sums and pixel counts are floats in both cases, one entry per column.
template <class T>
void NormaliseRow(const T* src, const float* s1, const float* s2, const float* n, size_t w, float floor, T* dst) {
  const hn::ScalableTag<float> d;
  const size_t N = hn::Lanes(d);
  // ARMv7 NEON divides and takes roots by estimates: there the vector loop covers nothing and
  // the exact scalar formula below does the whole row.
  const size_t vw = HWY_ARCH_ARM_V7 ? 0 : w;
  size_t x = 0;
  for (; x + N <= vw; x += N) {
    if constexpr (sizeof(T) == 4) {
      hn::StoreU(Normalised(d, hn::LoadU(d, src + x), hn::LoadU(d, s1 + x), hn::LoadU(d, s2 + x), hn::LoadU(d, n + x), floor),
                 d, dst + x);
    } else {
      const hn::RebindToSigned<decltype(d)> di;
      const hn::Rebind<uint8_t, decltype(d)> d8;
      // The byte is widened to 32 bits and viewed as signed before the conversion; its value is at
      // most 255, so the float is exact.
      const auto v = hn::ConvertTo(d, hn::BitCast(di, hn::PromoteTo(hn::RebindToUnsigned<decltype(d)>(), hn::LoadU(d8, src + x))));
      const auto z = Normalised(d, v, hn::LoadU(d, s1 + x), hn::LoadU(d, s2 + x), hn::LoadU(d, n + x), floor);
      // Mid-grey 128 stands for the local mean, and one deviation is 32 steps: z = 1.5 gives 176,
      // while z = 4 gives 256 and is clamped to 255. Round takes halves to even, as nearbyint does
      // in the default rounding mode in normalisedPixel.
      const auto r = hn::Round(hn::Add(hn::Set(d, 128.0f), hn::Mul(hn::Set(d, 32.0f), z)));
      // Clamping in float comes before the integer conversion, so that conversion sees values from
      // 0 to 255 and the two narrowing steps below lose nothing.
      const auto c = hn::Min(hn::Max(r, hn::Zero(d)), hn::Set(d, 255.0f));
      const auto ci = hn::ConvertTo(di, c);
      hn::StoreU(hn::DemoteTo(d8, hn::DemoteTo(hn::Rebind<int16_t, decltype(d)>(), ci)), d8, dst + x);
    }
  }
  // The overload of normalisedPixel is picked by the type of src[x], so this tail serves both
  // instances of the template.
  for (; x < w; ++x) dst[x] = hbx::filter::normalisedPixel(src[x], s1[x], s2[x], n[x], floor);
}
// HWY_EXPORT builds its table from a plain function name, so each instance of the template gets a
// named wrapper.
void NormaliseRowU8(const uint8_t* src, const float* s1, const float* s2, const float* n, size_t w, float floor,
                    uint8_t* dst) {
  NormaliseRow(src, s1, s2, n, w, floor, dst);
}
void NormaliseRowF32(const float* src, const float* s1, const float* s2, const float* n, size_t w, float floor,
                     float* dst) {
  NormaliseRow(src, s1, s2, n, w, floor, dst);
}

// Edge weighting of one row in place (see the header for the roles of the parameters).
void WeightRow(int16_t* p, size_t n, const hbx::filter::EdgeWeights& e) {
  // Widening to 32 bits is needed twice over: the magnitude of -32768 does not fit in 16 bits, and
  // the product with a weight reaches 32768 * 65535 = 2147450880, still below 2^31.
  const hn::ScalableTag<int32_t> d;
  const hn::Rebind<int16_t, decltype(d)> d16;
  const size_t N = hn::Lanes(d);
  size_t x = 0;
  for (; x + N <= n; x += N) {
    const auto v = hn::PromoteTo(d, hn::LoadU(d16, p + x));
    const auto a = hn::Abs(v);
    const auto weak = hn::Lt(a, hn::Set(d, e.low)), strong = hn::Not(hn::Lt(a, hn::Set(d, e.high)));
    const auto wgt = hn::IfThenElse(strong, hn::Set(d, e.strong), hn::Set(d, e.medium));
    // Weights are in 1/256, so a magnitude of 100 with weight 384 becomes 38400 >> 8 = 150. The
    // shift works on the magnitude and the sign returns afterwards, so +v and -v give mirrored
    // results; shifting a negative product would round away from zero.
    const auto m = hn::Min(hn::ShiftRight<8>(hn::Mul(a, wgt)), hn::Set(d, e.limit));
    // The weak mask is applied last and wins over the strong one when low is above high, matching
    // the early return in edgeWeight. The limit is at most 32767 when edgeWeights made it, so the
    // narrowing store does not saturate.
    const auto r = hn::IfThenZeroElse(weak, hn::IfThenElse(hn::Lt(v, hn::Zero(d)), hn::Neg(m), m));
    hn::StoreU(hn::DemoteTo(d16, r), d16, p + x);
  }
  for (; x < n; ++x) p[x] = hbx::filter::edgeWeight(p[x], e);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "runtime/dispatch.h"
#include <algorithm>
#include <cmath>
#include <vector>

#include "features/tracked_heap.h"
#include "filter/common.h"
#include "runtime/entry.h"

namespace hbx {
// The tables live in namespace hbx, outside the per-target namespaces, which is why the calls
// below are written as HWY_DYNAMIC_DISPATCH(hbx::...).
HWY_EXPORT(LbpRow);
HWY_EXPORT(ColumnSumsF32);
HWY_EXPORT(ColumnSumsU8);
HWY_EXPORT(WindowSums);
HWY_EXPORT(NormaliseRowU8);
HWY_EXPORT(NormaliseRowF32);
HWY_EXPORT(WeightRow);
}  // namespace hbx

namespace hbx::filter {

// Neighbour k at angle 2 pi k / count, (r cos, -r sin) from the centre, bilinear on the four
// pixels around it with weights in 1/65536 from 8-bit fractions (a weight of 0 reads the
// nearer pixel twice, so every read stays within r of the centre).
std::vector<LbpTap> lbpTaps(uint32_t radius, uint32_t count) {
  std::vector<LbpTap> taps(count);
  const double pi = 3.14159265358979323846;
  for (uint32_t k = 0; k < count; ++k) {
    // The sine is negated because rows grow downwards, so neighbours run anticlockwise from the
    // right: with count = 4 they are right, up, left and down.
    const double px = radius * std::cos(2 * pi * k / count), py = -(radius * std::sin(2 * pi * k / count));
    const auto split = [](double p, int32_t& lo, int32_t& hi, uint32_t& frac) {
      const double f = std::floor(p);
      lo = static_cast<int32_t>(f);
      // The fraction is measured from the floor, also for negative p: -0.7071 gives lo = -1 and
      // frac = 75.
      frac = static_cast<uint32_t>(std::lround((p - f) * 256));
      // Rounding can reach a whole pixel. For k = 2 of 4 the sine of pi is about 1.2e-16 and not
      // 0, so py floors to -1 with a fraction that rounds to 256. Carrying it into lo gives row 0
      // exactly, instead of a tap that names row -1.
      if (frac == 256) ++lo, frac = 0;
      hi = frac ? lo + 1 : lo;
    };
    uint32_t ax, ay;
    LbpTap& t = taps[k];
    split(px, t.dx0, t.dx1, ax);
    split(py, t.dy0, t.dy1, ay);
    // The products sum to 256 * 256 = 65536 for every ax and ay. With radius 1 and count 8, k = 1
    // has ax = 181 and ay = 75, giving 13575, 32761, 5625 and 13575; the largest weight falls on
    // the diagonal pixel at dy = -1, dx = 1.
    t.w[0] = (256 - ax) * (256 - ay), t.w[1] = ax * (256 - ay), t.w[2] = (256 - ax) * ay, t.w[3] = ax * ay;
  }
  return taps;
}

// Scalar twin of LbpRow for one centre, used for its tail and for the non-vector variant. c must
// have radius pixels on each side and rows above and below, which lbp arranges by starting inside
// the border.
uint8_t lbpCode(const uint8_t* c, size_t ss, const LbpTap* taps, uint32_t count) {
  const auto at = [&](int32_t dy, int32_t dx) -> uint32_t { return c[static_cast<ptrdiff_t>(ss) * dy + dx]; };
  uint32_t code = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const LbpTap& t = taps[k];
    const uint32_t v = at(t.dy0, t.dx0) * t.w[0] + at(t.dy0, t.dx1) * t.w[1] + at(t.dy1, t.dx0) * t.w[2] + at(t.dy1, t.dx1) * t.w[3];
    if (v >= uint32_t{c[0]} << 16) code |= 1u << k;
  }
  return static_cast<uint8_t>(code);
}

// Written in the same order of operations as the vector Normalised, since regrouping the divisions
// could change the rounding between the two.
float normalisedValue(float v, float s1, float s2, float n, float floor) {
  const float m = s1 / n;
  const float var = std::max(s2 / n - m * m, 0.0f);
  return (v - m) / std::max(std::sqrt(var), floor);
}
uint8_t normalisedPixel(uint8_t v, float s1, float s2, float n, float floor) {
  const float r = std::nearbyint(128.0f + 32.0f * normalisedValue(v, s1, s2, n, floor));
  return static_cast<uint8_t>(std::min(std::max(r, 0.0f), 255.0f));
}
float normalisedPixel(float v, float s1, float s2, float n, float floor) { return normalisedValue(v, s1, s2, n, floor); }

int16_t edgeWeight(int16_t v, const EdgeWeights& e) {
  // The value is widened before the absolute value is taken, so -32768 gives 32768 instead of
  // overflowing.
  const int32_t a = std::abs(int32_t{v});
  if (a < e.low) return 0;
  const int32_t m = std::min((a * (a >= e.high ? e.strong : e.medium)) >> 8, e.limit);
  return static_cast<int16_t>(v < 0 ? -m : m);
}

EdgeWeights edgeWeights(uint32_t p5, uint32_t p6, uint32_t p7, uint32_t p8, uint32_t p9) {
  // The caps bring any 32-bit input into int32_t range without changing its effect on a threshold:
  // 32769 is one above the largest magnitude 32768, so no pixel reaches it. The cap of 65535 keeps
  // magnitude times weight below 2^31. A p9 of 0 means the full 16-bit limit of 32767.
  const auto cap = [](uint32_t v, uint32_t top) { return static_cast<int32_t>(std::min(v, top)); };
  return {cap(p5, 32769), cap(p6, 32769), cap(p7, 65535), cap(p8, 65535), p9 ? cap(p9, 32767) : 32767};
}

}  // namespace hbx::filter

namespace {
using namespace hbx::filter;

// ---- Local binary patterns ----

hbxStatus lbp(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint32_t radius, uint32_t neighbors, uint8_t* dst,
              uint32_t ds, bool vec) {
  // The diameter is formed in 64 bits so that a huge radius cannot wrap and pass the test. At
  // least one centre must remain in each direction, which also keeps ow and oh above zero.
  const uint64_t r2 = 2 * uint64_t{radius};
  if (r2 >= w || r2 >= h) return HBX_BAD_ARGUMENT;
  const std::vector<LbpTap> taps = lbpTaps(radius, neighbors);
  const uint32_t ow = w - static_cast<uint32_t>(r2), oh = h - static_cast<uint32_t>(r2);
  for (uint32_t y = 0; y < oh; ++y) {
    // The first centre is at (radius, radius), and the output shrinks by the radius on each side.
    // A row of 10 pixels with radius 1 has centres 1 to 8 and writes 8 codes starting at column 0.
    const uint8_t* c = src + (size_t{y} + radius) * ss + radius;
    uint8_t* o = dst + size_t{y} * ds;
    if (vec)
      HWY_DYNAMIC_DISPATCH(hbx::LbpRow)(c, ss, ow, taps.data(), neighbors, o);
    else
      for (uint32_t x = 0; x < ow; ++x) o[x] = lbpCode(c + x, ss, taps.data(), neighbors);
  }
  return HBX_OK;
}

// ---- Local box normalisation ----

// The window [i - N/2, i + N - 1 - N/2] clamped to [0, n).
const auto span = windowSpan;

// p7 is a deviation in 1/65536, so 32768 means 0.5. Zero selects the fallback, which keeps the
// divisor above zero.
float sigmaFloor(uint32_t p7, float fallback) { return p7 ? static_cast<float>(p7) / 65536.0f : fallback; }

// The reference: column sums over the clamped window rows (ascending), then their sum over the
// clamped window columns (ascending), then the per-pixel formula.
template <class T>
void normaliseRef(const T* src, uint32_t w, uint32_t h, size_t ss, uint32_t pw, uint32_t ph, float floor, T* dst,
                  size_t ds) {
  // Each pixel sums its whole window again, so the cost grows with patch area. That makes this the
  // plain definition the faster path has to follow, including its order of additions. dst must not
  // overlap src, because later windows still read earlier rows.
  for (uint32_t y = 0; y < h; ++y) {
    const Span sy = span(y, h, ph);
    for (uint32_t x = 0; x < w; ++x) {
      const Span sx = span(x, w, pw);
      float s1 = 0.0f, s2 = 0.0f;
      for (int64_t i = sx.lo; i <= sx.hi; ++i) {
        float c1, c2;
        if constexpr (sizeof(T) == 4) {
          c1 = 0.0f, c2 = 0.0f;
          for (int64_t j = sy.lo; j <= sy.hi; ++j) {
            const float v = src[j * ss + i];
            c1 = c1 + v, c2 = c2 + v * v;
          }
        } else {
          // Column sums are exact integers and turn into floats before they are added across the
          // window, just as ColumnSumsU8 and WindowSums split the work. Keeping integers for the
          // whole window would round differently.
          uint32_t a = 0, b = 0;
          for (int64_t j = sy.lo; j <= sy.hi; ++j) a += src[j * ss + i], b += uint32_t{src[j * ss + i]} * src[j * ss + i];
          c1 = static_cast<float>(static_cast<int32_t>(a));
          c2 = static_cast<float>(static_cast<int32_t>(b));
        }
        s1 = s1 + c1, s2 = s2 + c2;
      }
      // The count is that of the clamped window, so border pixels average over fewer samples: a 5
      // x 5 patch at a corner covers offsets 0 to 2 both ways, hence n = 9.
      const float n = static_cast<float>((sx.hi - sx.lo + 1) * (sy.hi - sy.lo + 1));
      dst[y * ds + x] = normalisedPixel(src[y * ss + x], s1, s2, n, floor);
    }
  }
}

template <class T>
hbxStatus normaliseVec(const T* src, uint32_t w, uint32_t h, size_t ss, uint32_t pw, uint32_t ph, float floor, T* dst,
                       size_t ds) {
  // One block holds five rows of w floats: column sums, window sums and pixel counts. It is freed
  // at the single exit below, so an early return added to the loop would have to free it too.
  auto* buf = static_cast<float*>(hbx::trackedMalloc(size_t{w} * 5 * sizeof(float)));
  if (!buf) return hbx::outOfMemory(), HBX_BAD_ARGUMENT;
  float *c1 = buf, *c2 = c1 + w, *s1 = c2 + w, *s2 = s1 + w, *n = s2 + w;
  // Interior columns have the full window width; the others are summed one by one.
  const int64_t lo = pw / 2, hi = int64_t{pw} - 1 - lo;
  // Columns [x0, x1) have an unclamped window. For w = 10 and pw = 5 that is [2, 8). When the
  // patch is wider than the row, as with w = 3 and pw = 9, both ends become 3 and each column is
  // treated as border. The comparison is signed because w - hi can be negative.
  const size_t x0 = static_cast<size_t>(std::min<int64_t>(lo, w)), x1 = static_cast<size_t>(std::max<int64_t>(int64_t{w} - hi, x0));
  for (uint32_t y = 0; y < h; ++y) {
    // Column sums are rebuilt for each output row instead of adding one row and dropping another,
    // so float rounding does not accumulate down the image.
    const Span sy = span(y, h, ph);
    if constexpr (sizeof(T) == 4)
      HWY_DYNAMIC_DISPATCH(hbx::ColumnSumsF32)(src, ss, sy.lo, sy.hi, w, c1, c2);
    else
      HWY_DYNAMIC_DISPATCH(hbx::ColumnSumsU8)(src, ss, sy.lo, sy.hi, w, c1, c2);
    HWY_DYNAMIC_DISPATCH(hbx::WindowSums)(c1, lo, hi, x0, x1, s1);
    HWY_DYNAMIC_DISPATCH(hbx::WindowSums)(c2, lo, hi, x0, x1, s2);
    for (uint32_t x = 0; x < w; ++x) {
      const Span sx = span(x, w, pw);
      // WindowSums left these entries of s1 and s2 unwritten. They are filled here in ascending
      // order, before NormaliseRow reads the full row.
      if (x < x0 || x >= x1) {
        float a = 0.0f, b = 0.0f;
        for (int64_t i = sx.lo; i <= sx.hi; ++i) a = a + c1[i], b = b + c2[i];
        s1[x] = a, s2[x] = b;
      }
      n[x] = static_cast<float>((sx.hi - sx.lo + 1) * (sy.hi - sy.lo + 1));
    }
    const T* row = src + y * ss;
    if constexpr (sizeof(T) == 4)
      HWY_DYNAMIC_DISPATCH(hbx::NormaliseRowF32)(row, s1, s2, n, w, floor, dst + y * ds);
    else
      HWY_DYNAMIC_DISPATCH(hbx::NormaliseRowU8)(row, s1, s2, n, w, floor, dst + y * ds);
  }
  hbx::trackedFree(buf);
  return HBX_OK;
}

// Column sums of squared u8 values stay below 2^31 up to 33025 rows.
bool u8SumsFit(uint32_t h, uint32_t ph) { return std::min(h, ph) <= 33025; }
}  // namespace

extern "C" hbxStatus hbxGLBPu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t radius,
                                uint32_t neighbors, uint8_t* dst, uint32_t dstStride) {
  // This and the V variant share a signature and differ in the last flag, which chooses lbpCode
  // per pixel or the dispatched LbpRow.
  return lbp(src, w, h, srcStride, radius, neighbors, dst, dstStride, false);
}
extern "C" hbxStatus hbxGLBPu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t radius,
                                uint32_t neighbors, uint8_t* dst, uint32_t dstStride) {
  return lbp(src, w, h, srcStride, radius, neighbors, dst, dstStride, true);
}

extern "C" hbxStatus hbxNormalizeLocalBoxu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                             uint32_t patchW, uint32_t patchH, uint32_t p7, uint8_t* dst,
                                             uint32_t dstStride) {
  // The smaller of image height and patch height bounds the rows in a clamped window, so a very
  // tall patch is still accepted on a short image.
  if (!u8SumsFit(h, patchH)) return HBX_BAD_ARGUMENT;
  normaliseRef(src, w, h, srcStride, patchW, patchH, sigmaFloor(p7, 1.0f), dst, dstStride);
  return HBX_OK;
}
extern "C" hbxStatus hbxNormalizeLocalBoxu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                             uint32_t patchW, uint32_t patchH, uint32_t p7, uint8_t* dst,
                                             uint32_t dstStride) {
  if (!u8SumsFit(h, patchH)) return HBX_BAD_ARGUMENT;
  return normaliseVec(src, w, h, srcStride, patchW, patchH, sigmaFloor(p7, 1.0f), dst, dstStride);
}
extern "C" hbxStatus hbxNormalizeLocalBoxf32C(const float* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                              uint32_t patchW, uint32_t patchH, uint32_t p7, float* dst,
                                              uint32_t dstStride) {
  // Strides arrive in bytes and are divided by 4 to count floats. A p7 of 0 selects
  // kNormaliseEpsilon here, whereas the 8-bit variants use 1.0.
  normaliseRef(src, w, h, srcStride / 4, patchW, patchH, sigmaFloor(p7, kNormaliseEpsilon), dst, dstStride / 4);
  return HBX_OK;
}
extern "C" hbxStatus hbxNormalizeLocalBoxf32V(const float* src, uint32_t w, uint32_t h, uint32_t srcStride,
                                              uint32_t patchW, uint32_t patchH, uint32_t p7, float* dst,
                                              uint32_t dstStride) {
  return normaliseVec(src, w, h, srcStride / 4, patchW, patchH, sigmaFloor(p7, kNormaliseEpsilon), dst, dstStride / 4);
}

extern "C" void hbxEdgeWeightings16C(int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t p5, uint32_t p6,
                                     uint32_t p7, uint32_t p8, uint32_t p9) {
  const EdgeWeights e = edgeWeights(p5, p6, p7, p8, p9);
  // The entry point passes a stride of 0 on unchanged, so the packed row size is supplied here.
  // Halving turns bytes into 16-bit elements.
  const size_t ss = strideOr(srcStride, 2 * uint64_t{w}) / 2;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) src[y * ss + x] = edgeWeight(src[y * ss + x], e);
}
extern "C" void hbxEdgeWeightings16V(int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t p5, uint32_t p6,
                                     uint32_t p7, uint32_t p8, uint32_t p9) {
  const EdgeWeights e = edgeWeights(p5, p6, p7, p8, p9);
  const size_t ss = strideOr(srcStride, 2 * uint64_t{w}) / 2;
  // Each pixel depends on its own old value alone, so working in place is fine and rows could be
  // taken in any order.
  for (uint32_t y = 0; y < h; ++y) HWY_DYNAMIC_DISPATCH(hbx::WeightRow)(src + y * ss, w, e);
}

// ---- Entry points ---------------------------------------------------------------------------

HBX_API hbxStatus hbxGLBPu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t radius,
                            uint32_t neighbors, uint8_t* dst, uint32_t dstStride) {
  srcStride = orPacked(srcStride, w);
  // The subtraction wraps when the diameter exceeds the width: w = 4 with radius 3 gives
  // 4294967294. A smaller explicit dstStride then fails the check below, and with dstStride = 0
  // the 64-bit test in lbp rejects the call.
  const uint32_t row = w - 2 * radius;  // unsigned 32-bit, as the interface states
  if (dstStride == 0) dstStride = row;
  hbx::Call op(__func__, hbx::slot::hbxGLBPu8);
  if (!src || !dst || w == 0 || h == 0 || srcStride < w || dstStride < row) return HBX_BAD_ARGUMENT;
  // One bit per neighbour must fit in the output byte, which limits the count to 8.
  if (neighbors == 0 || neighbors > 8) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxGLBPu8C)>(src, w, h, srcStride, radius, neighbors, dst, dstStride);
}

HBX_API hbxStatus hbxNormalizeLocalBoxu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t patchW,
                                         uint32_t patchH, uint32_t p7, uint8_t* dst, uint32_t dstStride) {
  srcStride = orPacked(srcStride, w);
  dstStride = orPacked(dstStride, w);
  hbx::Call op(__func__, hbx::slot::hbxNormalizeLocalBoxu8);
  if (!src || !dst || w == 0 || h == 0 || patchW == 0 || patchH == 0 || srcStride < w || dstStride < w)
    return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxNormalizeLocalBoxu8C)>(src, w, h, srcStride, patchW, patchH, p7, dst, dstStride);
}

HBX_API hbxStatus hbxNormalizeLocalBoxf32(const float* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t patchW,
                                          uint32_t patchH, uint32_t p7, float* dst, uint32_t dstStride) {
  srcStride = orPacked(srcStride, 4 * uint64_t{w});
  dstStride = orPacked(dstStride, 4 * uint64_t{w});
  hbx::Call op(__func__, hbx::slot::hbxNormalizeLocalBoxf32);
  // The row size is computed in 64 bits, since 4 * w would wrap in 32 bits from w = 2^30 and let a
  // short stride through.
  if (!src || !dst || w == 0 || h == 0 || patchW == 0 || patchH == 0 || srcStride < 4 * uint64_t{w} ||
      dstStride < 4 * uint64_t{w})
    return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxNormalizeLocalBoxf32C)>(src, w, h, srcStride, patchW, patchH, p7, dst, dstStride);
}

HBX_API void hbxEdgeWeightings16(int16_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint32_t p5, uint32_t p6,
                                 uint32_t p7, uint32_t p8, uint32_t p9) {
  // Misalignment is not an error: it is handed to op as flags and the call goes on. WeightRow uses
  // unaligned loads and stores, so it accepts such rows.
  const bool unfit = !hbx::aligned(src, 16) || srcStride % 8 != 0;
  hbx::Call op(__func__, hbx::slot::hbxEdgeWeightings16, {.gpu = unfit, .dspAlways = unfit});
  if (!src) return op.reject("null pointer");
  if (w == 0 || h == 0) return op.reject("empty image");
  // Zero is let through because the kernels substitute the packed stride themselves. The function
  // returns void, so a bad argument is reported through reject and leaves the image untouched.
  if (srcStride != 0 && srcStride < 2 * uint64_t{w}) return op.reject("stride below the row");
  op.run<decltype(hbxEdgeWeightings16C)>(src, w, h, srcStride, p5, p6, p7, p8, p9);
}

#endif  // HWY_ONCE
