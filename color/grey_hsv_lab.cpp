// RGB888 to grey and to HSV, RGBA8888 to Lab: entry points, reference code, the vector
// implementations of grey and HSV, the Lab row kernels (reference and vector) behind the
// kernel pointer, the GPU implementation of grey, and the three constant tables.
//
// Channel roles: grey and HSV weight byte 0 as red, Lab weights byte 0 as blue.
#undef HWY_TARGET_INCLUDE
// Names the file that foreach_target.h includes again for each further instruction set, so the
// code inside HWY_NAMESPACE is compiled several times, each under its own namespace. The path must
// stay the one by which the include search finds this file. What stands under HWY_ONCE is compiled
// a single time and reaches the row functions through dynamic dispatch.
#define HWY_TARGET_INCLUDE "color/grey_hsv_lab.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "color/formulas.h"
#include "color/pixels-inl.h"
#include "color/wide-inl.h"
#include "runtime/vector_ops-inl.h"

// Functions between this and HWY_AFTER_NAMESPACE are compiled with the current target's
// instructions enabled; vector code moved outside the pair may fail to compile or to inline.
HWY_BEFORE_NAMESPACE();
namespace hbx {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using namespace wide;

// With 19595 = 76 * 256 + 139, 38469 = 150 * 256 + 69 and 7471 = 29 * 256 + 47,
//   (19595 r + 38469 g + 7471 b + 32768) >> 16 = (A + (B >> 8) + 128) >> 8
// for A = 76 r + 150 g + 29 b and B = 139 r + 69 g + 47 b, since 32768 = 128 * 256: every term
// stays below 2^16, so 16-bit lanes (even and odd pixels apart) give the exact result.
void GreyRow(const uint8_t* src, uint8_t* dst, int32_t n) {
  const D8 d;
  const px::D16 d16;
  const int32_t N = static_cast<int32_t>(hn::Lanes(d));
  const auto wt = [&](uint16_t v) { return px::weight(d16, v); };
  const px::V16 a0 = wt(76), a1 = wt(150), a2 = wt(29), b0 = wt(139), b1 = wt(69), b2 = wt(47), half = hn::Set(d16, 128);
  // For white, A and B are both 255 * 255 = 65025; B >> 8 is 254, and 65025 + 254 + 128 = 65407
  // still fits 16 bits and gives 255 after the shift. Dropping the low byte of B is exact, because
  // it is worth less than one unit of A and cannot carry into it.
  const auto grey = [&](px::V16 r, px::V16 g, px::V16 b) {
    const px::V16 A = hn::Add(hn::Add(hn::Mul(r, a0), hn::Mul(g, a1)), hn::Mul(b, a2));
    const px::V16 B = hn::Add(hn::Add(hn::Mul(r, b0), hn::Mul(g, b1)), hn::Mul(b, b2));
    return hn::ShiftRight<8>(hn::Add(hn::Add(A, hn::ShiftRight<8>(B)), half));
  };
  int32_t x = 0;
  for (; x + N <= n; x += N) {
    V8 r, g, b;
    hn::LoadInterleaved3(d, src + 3 * size_t(x), r, g, b);
    // Even and odd pixels are weighted in separate 16-bit vectors of N / 2 lanes, then put back
    // into pixel order as bytes.
    hn::StoreU(px::pairUp(grey(px::even(r), px::even(g), px::even(b)), grey(px::odd(r), px::odd(g), px::odd(b))), d, dst + x);
  }
  // The last pixels, fewer than N, take the scalar formula. It has to give the same bytes as the
  // lanes, or a pixel's grey would depend on its column and on the vector length.
  for (; x < n; ++x) dst[x] = color::greyOf(src + 3 * size_t(x));
}

void HsvRow(const uint8_t* src, uint8_t* dst, int32_t n) {
  const D8 d;
  const DI32 di;
  const DU32 du;
  const int32_t N = static_cast<int32_t>(hn::Lanes(d));
  // L[x] is 65536 / x rounded, with L[0] = 0, so each division becomes a multiplication and a zero
  // divisor yields 0 without a branch.
  const uint32_t* L = color::convTables().oneByX;
  const auto u = [&](VI32 v) { return hn::BitCast(du, v); };
  int32_t x = 0;
  for (; x + N <= n; x += N) {
    V8 r8, g8, b8;
    hn::LoadInterleaved3(d, src + 3 * size_t(x), r8, g8, b8);
    // Bytes are widened to four vectors of 32-bit lanes, as the hue product below takes up to 25
    // bits.
    const Quarters qr = split(r8), qg = split(g8), qb = split(b8);
    Quarters H, S, V;
    for (int k = 0; k < 4; ++k) {
      const VI32 r = qr.q[k], g = qg.q[k], b = qb.q[k];
      const VI32 mx = hn::Max(r, hn::Max(g, b)), dd = hn::Sub(mx, hn::Min(r, hn::Min(g, b)));
      // Gathers work on signed lanes; the entries are at most 65536, so reading the unsigned table
      // as int32 keeps their values.
      const auto lMax = u(hn::GatherIndex(di, reinterpret_cast<const int32_t*>(L), mx));
      const auto lD = u(hn::GatherIndex(di, reinterpret_cast<const int32_t*>(L), dd));
      // Saturation is 255 * dd / mx, rounded. With mx = 200 and dd = 100, L[200] = 328 and (328 *
      // 100 * 255 + 32768) >> 16 = 128. Black has mx = 0, hence L[0] = 0 and saturation 0.
      S.q[k] = hn::BitCast(di, hn::ShiftRight<16>(hn::Add(hn::Mul(hn::Mul(lMax, u(dd)), hn::Set(du, 255)), hn::Set(du, 32768))));
      // The three sextant cases, the first that holds winning (red, then green).
      const auto hr = hn::Add(hn::Mul(lD, u(hn::Sub(g, b))),
                              hn::IfThenElseZero(hn::RebindMask(du, hn::Lt(g, b)), hn::Set(du, 6u * 65536u)));
      // The difference may be negative, so the product wraps modulo 2^32 and the added offset
      // brings it back into range: b - r = -255 with lD = 257 gives -65535 + 131072 = 65537. The
      // same holds for the other two cases, which is why the lanes are unsigned.
      const auto hg = hn::Add(hn::Mul(lD, u(hn::Sub(b, r))), hn::Set(du, 2u * 65536u));
      const auto hb = hn::Add(hn::Mul(lD, u(hn::Sub(r, g))), hn::Set(du, 4u * 65536u));
      // A pixel with r = g = b matches the red test, and with lD = 0 and no offset its hue is 0.
      const auto h = hn::IfThenElse(hn::RebindMask(du, hn::Eq(r, mx)), hr,
                                    hn::IfThenElse(hn::RebindMask(du, hn::Eq(g, mx)), hg, hb));
      // One sextant is 65536 in h and 42.5 in the result, so the full circle of six maps to 255.
      // Pure green has h = 131072; times 85, halved, rounded and shifted, that is 85.
      H.q[k] = hn::BitCast(di, hn::ShiftRight<16>(hn::Add(hn::ShiftRight<1>(hn::Mul(h, hn::Set(du, 85))), hn::Set(du, 32768))));
      V.q[k] = mx;
    }
    hn::StoreInterleaved3(join(H), join(S), join(V), d, dst + 3 * size_t(x));
  }
  // The scalar tail takes the same reciprocal table, so both paths start from identical rounded
  // quotients.
  for (; x < n; ++x) color::hsvOf(src + 3 * size_t(x), dst + 3 * size_t(x), L);
}

namespace {
// f(t) of the Lab pipeline on int32 lanes, given the cube-root table's entries c0 = C[t >> 7]
// and c1 = C[(t >> 7) + 1] for the lanes above 290 (the others are discarded).
HWY_INLINE VI32 labF(VI32 t, VI32 c0, VI32 c1) {
  const DI32 di;
  // t counts 32768 as 1.0 and the result counts 16384 as 1.0. For t = 290 this gives 2260 + 1129 =
  // 3389.
  const VI32 lin = hn::Add(hn::Set(di, 2260), hn::ShiftRight<13>(hn::Add(hn::Mul(t, hn::Set(di, 31896)), hn::Set(di, 4096))));
  const VI32 q = hn::And(t, hn::Set(di, 127));
  // (128 - q) c0 + q c1 with one product.
  const VI32 mix = hn::Add(hn::ShiftLeft<7>(c0), hn::Mul(q, hn::Sub(c1, c0)));
  // Shifting left by 9 and then right by 16 with rounding equals (mix + 64) >> 7. Even with table
  // entries of 32767 the shifted value plus 32768 stays below 2^31.
  const VI32 cube = hn::ShiftRight<16>(hn::Add(hn::ShiftLeft<9>(mix), hn::Set(di, 32768)));
  // Both branches are computed for every lane and one is picked here, so whatever neighbours a
  // linear lane was given do not matter.
  return hn::IfThenElse(hn::Lt(t, hn::Set(di, 291)), lin, cube);
}
// The int16 value of low and high byte lanes.
HWY_INLINE VI32 int16Of(VI32 lo, VI32 hi) { return hn::ShiftRight<16>(hn::ShiftLeft<16>(hn::Or(lo, hn::ShiftLeft<8>(hi)))); }
}  // namespace

// lin, linBytes, C and cBytes are the tables of labVectorTables (wordLanes: its result); lin16
// and C16 the tables themselves, for the scalar tail. Where byte tables are a few instructions
// both lookups go through byte planes, else through gathers.
void LabRow(const uint8_t* src, uint8_t* dst, int32_t n, const int32_t* lin, const uint8_t* linBytes, const int32_t* C,
            const uint8_t* cBytes, bool wordLanes, const uint16_t* lin16, const int16_t* C16) {
  const D8 d;
  using Table = ByteTable256<D8>;
  // The first 256 bytes hold the low bytes of the linear values, the next 256 their high bytes.
  const Table linLow(d, linBytes), linHigh(d, linBytes + 256);
  // In order: low and high byte of C[i], then low and high byte of C[i + 1]. The int16Of calls
  // below rely on this order.
  const Table cube[4] = {Table(d, cBytes), Table(d, cBytes + 256), Table(d, cBytes + 512), Table(d, cBytes + 768)};
  const DI32 di;
  const int32_t N = static_cast<int32_t>(hn::Lanes(d));
  const auto S = [&](int32_t v) { return hn::Set(di, v); };
  // The fourth source byte is loaded but not used; the fourth output byte is written as 0.
  const V8 zero = hn::Zero(d);
  int32_t x = 0;
  for (; x + N <= n; x += N) {
    V8 c[4];
    hn::LoadInterleaved4(d, src + 4 * size_t(x), c[0], c[1], c[2], c[3]);
    Quarters q[3], hi[3], out[3];
    for (int ch = 0; ch < 3; ++ch) {
      if constexpr (kNativeByteTable256) {
        q[ch] = split(linLow.Lookup(d, c[ch]));
        hi[ch] = split(linHigh.Lookup(d, c[ch]));
      } else {
        q[ch] = split(c[ch]);
      }
    }
    VI32 t[3][4];  // tX, tY, tZ of each quarter
    for (int k = 0; k < 4; ++k) {
      VI32 l[3];
      for (int ch = 0; ch < 3; ++ch) {
        if constexpr (kNativeByteTable256) l[ch] = hn::Or(q[ch].q[k], hn::ShiftLeft<8>(hi[ch].q[k]));
        else l[ch] = hn::GatherIndex(di, lin, q[ch].q[k]);
      }
      VI32 dX, dY, dZ;
      // Signed word pairs need linear values that fit int16. That depends on the tables passed in,
      // so wordLanes is tested at run time, while kNativeWordPairMulAdd is a property of the
      // target.
      if (kNativeWordPairMulAdd && wordLanes) {
        // Word pairs (l0, l1) and (l2, 2) against weight pairs; Z's weights halved to fit.
        const hn::Repartition<int16_t, DI32> d16;
        // The constant 2 beside l2 carries the rounding term through the same multiply-add: 2 *
        // 16384 = 32768 for X and 2 * 8192 = 16384 for Y.
        const auto P01 = hn::BitCast(d16, hn::Or(l[0], hn::ShiftLeft<16>(l[1]))), P2 = hn::BitCast(d16, hn::Or(l[2], S(2 << 16)));
        const auto dot = [&](int32_t a, int32_t b, int32_t e, int32_t halfRound) {
          return hn::Add(MulAddWordPairs(P01, hn::BitCast(d16, S(a | b << 16))), MulAddWordPairs(P2, hn::BitCast(d16, S(e | halfRound << 16))));
        };
        // Z's first weight, 62280, does not fit int16, so 31140, 3906 and 634 are used and the sum
        // is doubled, which also turns its rounding term of 16384 into 32768. The results equal
        // those of the plain products below.
        dX = dot(11826, 23434, 27030, 16384), dY = dot(2365, 23434, 6969, 8192), dZ = hn::ShiftLeft<1>(dot(31140, 3906, 634, 8192));
      } else {
        const auto dot = [&](int32_t a, int32_t b, int32_t e, int32_t round) {
          return hn::Add(hn::Add(hn::Mul(l[0], S(a)), hn::Mul(l[1], S(b))), hn::Add(hn::Mul(l[2], S(e)), S(round)));
        };
        dX = dot(11826, 23434, 27030, 32768), dY = dot(2365, 23434, 6969, 16384), dZ = dot(62280, 7812, 1268, 32768);
      }
      // With all three linear values at 16384, dX >> 16 is 15573 and t becomes 32769, slightly
      // above 1.0. The cube-root lookup then starts at index 256 and also needs entry 257.
      t[0][k] = hn::And(hn::ShiftRight<13>(hn::Add(hn::Mul(hn::ShiftRight<16>(dX), S(17238)), S(4096))), S(0xFFFF));
      // Shifting by 14 and clearing the lowest bit equals 2 * (dY >> 15), so tY is always even.
      // Y's weights add up to 32768, so it needs no second scaling.
      t[1][k] = hn::And(hn::ShiftRight<14>(dY), S(0xFFFE));
      t[2][k] = hn::And(hn::ShiftRight<13>(hn::Add(hn::Mul(hn::ShiftRight<16>(dZ), S(15047)), S(4096))), S(0xFFFF));
    }
    // The cube-root entries: where byte tables are native, by the byte (t >> 7) - 1, which
    // covers 1 <= t >> 7 <= 256 (t stays below 257 * 128; t >> 7 = 0 is a linear lane, its -1
    // saturating to 0); else by one gather of both neighbours.
    VI32 f[3][4];
    for (int j = 0; j < 3; ++j) {
      if constexpr (kNativeByteTable256) {
        const auto idx = [&](int k) { return hn::Sub(hn::ShiftRight<7>(t[j][k]), S(1)); };
        // The index has to fit a byte, hence the offset of 1: t >> 7 = 256 becomes 255.
        const V8 b = join(idx(0), idx(1), idx(2), idx(3));
        Quarters p[4];
        for (int m = 0; m < 4; ++m) p[m] = split(cube[m].Lookup(d, b));
        for (int k = 0; k < 4; ++k) f[j][k] = labF(t[j][k], int16Of(p[0].q[k], p[1].q[k]), int16Of(p[2].q[k], p[3].q[k]));
      } else {
        for (int k = 0; k < 4; ++k) {
          // Each gathered word holds C[i] in its low half and C[i + 1] in its high half; the
          // shifts separate and sign-extend them.
          const VI32 pair = hn::GatherIndex(di, C, hn::ShiftRight<7>(t[j][k]));
          f[j][k] = labF(t[j][k], hn::ShiftRight<16>(hn::ShiftLeft<16>(pair)), hn::ShiftRight<16>(pair));
        }
      }
    }
    for (int k = 0; k < 4; ++k) {
      const VI32 fX = f[0][k], fY = f[1][k], fZ = f[2][k];
      const VI32 byte = S(0xFF);
      // L is stored as 0 to 100, not stretched to 255: fY = 16384 gives 116 - 16 = 100.
      out[0].q[k] = hn::And(hn::Sub(hn::ShiftRight<14>(hn::Add(hn::Mul(fY, S(116)), S(8192))), S(16)), byte);
      // a and b are signed, and the mask keeps their low byte, so -5 is stored as 251. Without it
      // the narrowing in join would saturate negative values to 0.
      out[1].q[k] = hn::And(hn::ShiftRight<14>(hn::Add(hn::Mul(hn::Sub(fX, fY), S(500)), S(8192))), byte);
      out[2].q[k] = hn::And(hn::ShiftRight<14>(hn::Add(hn::Mul(hn::Sub(fY, fZ), S(200)), S(8192))), byte);
    }
    hn::StoreInterleaved4(join(out[0]), join(out[1]), join(out[2]), zero, d, dst + 4 * size_t(x));
  }
  // lin16 and C16 must hold the same values as the widened and byte tables, or the tail would
  // differ from the vector part of the row.
  for (; x < n; ++x) color::labOf(src + 4 * size_t(x), dst + 4 * size_t(x), lin16, C16);
}

}  // namespace HWY_NAMESPACE
}  // namespace hbx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <cmath>

#include "color/rules.h"
#include "gpu/gpu.h"
#include "runtime/dispatch.h"
#include "runtime/kernels.h"

namespace hbx {
// Builds the table of per-target pointers that HWY_DYNAMIC_DISPATCH picks from at run time. It
// belongs in the namespace that encloses HWY_NAMESPACE.
HWY_EXPORT(GreyRow);
HWY_EXPORT(HsvRow);
HWY_EXPORT(LabRow);

namespace color {
// Built on the first call, with initialisation that is thread-safe by the language rules, and then
// kept at a fixed address. rgb2labV depends on that address to recognise these tables.
const ConvTables& convTables() {
  static const ConvTables t = [] {
    ConvTables v{};
    // Starts at 1, leaving entry 0 at the zero set by v{}; the HSV code needs it for black and
    // grey pixels. Entry 1 is 65536, too large for 16 bits.
    for (int x = 1; x < 256; ++x) v.oneByX[x] = static_cast<uint32_t>(std::lround(65536.0 / x));
    // The power curve is applied over the whole range with no linear part near black, so entry 0
    // is 14 and entry 255 is 16384.
    for (int c = 0; c < 256; ++c)
      v.srgbLinear[c] = static_cast<uint16_t>(std::lround(16384.0 * std::pow((c / 255.0 + 0.055) / 1.055, 2.4)));
    // 258 entries, because interpolation at index 256 reads its neighbour 257, which is 16405 and
    // still fits int16.
    for (int i = 0; i < 258; ++i) v.cubeRoot[i] = static_cast<int16_t>(std::lround(16384.0 * std::cbrt(i / 256.0)));
    // Must follow the two loops above, since the vector tables are derived from their results.
    color::labVectorTables(v.srgbLinear, v.cubeRoot, v.labLinear32, v.labLinearBytes, v.cubeRootPairs, v.cubeRootBytes);
    return v;
  }();
  return t;
}
}  // namespace color

namespace {
using GreyFn = void(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);

// The kernel takes no strides: rows are tightly packed in both buffers. Work items outside w by h
// return early, so a larger global size writes nothing extra.
constexpr char kGreySource[] = R"CL(
__kernel void grey(__global const uchar* src, __global uchar* dst, uint w, uint h) {
  const uint x = get_global_id(0), y = get_global_id(1);
  if (x >= w || y >= h) return;
  __global const uchar* p = src + 3 * (y * w + x);
  dst[y * w + x] = (uchar)((19595u * p[0] + 38469u * p[1] + 7471u * p[2] + 32768u) >> 16);
})CL";
}  // namespace
}  // namespace hbx

using hbx::color::convTables;

extern "C" {

void hbxColorRGB888ToGrayu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                             uint32_t dstStride) {
  const size_t ss = hbx::color::strideOr(srcStride, 3 * uint64_t{w}), ds = hbx::color::strideOr(dstStride, w);
  for (uint32_t r = 0; r < h; ++r)
    for (uint32_t j = 0; j < w; ++j) dst[r * ds + j] = hbx::color::greyOf(src + r * ss + 3 * size_t{j});
}

void hbxColorRGB888ToGrayu8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                             uint32_t dstStride) {
  const size_t ss = hbx::color::strideOr(srcStride, 3 * uint64_t{w}), ds = hbx::color::strideOr(dstStride, w);
  for (uint32_t r = 0; r < h; ++r) HWY_DYNAMIC_DISPATCH(hbx::GreyRow)(src + r * ss, dst + r * ds, static_cast<int32_t>(w));
}

void hbxColorRGB888ToGrayu8G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                             uint32_t dstStride) {
  namespace g = hbx::gpu;
  g::Buffer in, out;
  // Each step runs only if the one before succeeded; any failure leads to the fallback below,
  // which gets the caller's original pointers and strides.
  if (g::upload(in, src, 3 * size_t{w}, h, srcStride) && out.create(size_t{w} * h) &&
      g::run(g::kernel(hbx::kGreySource, "grey"), {w, h}, in, out, w, h) && g::download(dst, w, h, dstStride, out))
    return;
  hbx::gpu::fallBack(hbxColorRGB888ToGrayu8G, hbx::slot::hbxColorRGB888ToGrayu8, src, w, h, srcStride, dst, dstStride);
}

void rgb8882hsv(const uint8_t* src, uint8_t* dst, int32_t n) {
  const uint32_t* L = convTables().oneByX;
  for (int32_t i = 0; i < n; ++i) hbx::color::hsvOf(src + 3 * size_t(i), dst + 3 * size_t(i), L);
}

hbxStatus hbxColorRGB888ToHSV888u8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                    uint32_t dstStride) {
  // Strides are used as given, because the entry point has already replaced zeros by the packed
  // row size.
  for (uint32_t r = 0; r < h; ++r) rgb8882hsv(src + size_t{r} * srcStride, dst + size_t{r} * dstStride, static_cast<int32_t>(w));
  return HBX_OK;
}

hbxStatus hbxColorRGB888ToHSV888u8V(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                    uint32_t dstStride) {
  for (uint32_t r = 0; r < h; ++r)
    HWY_DYNAMIC_DISPATCH(hbx::HsvRow)(src + size_t{r} * srcStride, dst + size_t{r} * dstStride, static_cast<int32_t>(w));
  return HBX_OK;
}

// The unnamed work areas are unused here; they keep the parameter list equal to that of rgb2labV.
void rgb2labC(const uint8_t* src, uint8_t* dst, int32_t n, const uint16_t* lin, void*, void*, void*, const int16_t* cubeRoot) {
  for (int32_t i = 0; i < n; ++i) hbx::color::labOf(src + 4 * size_t(i), dst + 4 * size_t(i), lin, cubeRoot);
}

// The vector kernel's tables (labVectorTables): the library's own are built once; for others
// they are built in the work areas (256 and 257 of their 258 int32) and on the stack.
void rgb2labV(const uint8_t* src, uint8_t* dst, int32_t n, const uint16_t* lin, void* work1, void* work2, void*,
              const int16_t* cubeRoot) {
  const hbx::color::ConvTables& t = convTables();
  const int32_t* lin32 = t.labLinear32;
  const uint8_t* linBytes = t.labLinearBytes;
  const int32_t* c32 = t.cubeRootPairs;
  const uint8_t* cBytes = t.cubeRootBytes;
  // 512 bytes for the low and high planes of the linear table, 1024 for the four cube-root planes.
  // Filled only when the caller's tables are not the library's own.
  uint8_t bytes[512 + 1024];
  bool wordLanes = true;  // the library's linear light stays within 2^14
  // Tables are compared by address, not content. If either one differs, both sets are rebuilt,
  // which writes to work1 and work2.
  if (lin != t.srgbLinear || cubeRoot != t.cubeRoot) {
    int32_t* l = static_cast<int32_t*>(work1);
    int32_t* c = static_cast<int32_t*>(work2);
    wordLanes = hbx::color::labVectorTables(lin, cubeRoot, l, bytes, c, bytes + 512);
    lin32 = l, linBytes = bytes, c32 = c, cBytes = bytes + 512;
  }
  HWY_DYNAMIC_DISPATCH(hbx::LabRow)(src, dst, n, lin32, linBytes, c32, cBytes, wordLanes, lin, cubeRoot);
}

// The kernel only ever sees the exact width or whole groups of 8: a ragged tail goes through
// an 8-pixel work row, zero-filled so that the kernel never reads undefined bytes.
void hbxColorRGBA8888ToLABu8C(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                              uint32_t dstStride) {
  const size_t ss = hbx::color::strideOr(srcStride, 4 * uint64_t{w}), ds = hbx::color::strideOr(dstStride, 4 * uint64_t{w});
  const hbx::color::ConvTables& t = convTables();
  alignas(64) int32_t work1[256], work2[258], work3[8];
  // w = 21 gives m = 16 and k = 5. For w below 8, m is 0 and only the work row is processed.
  const uint32_t m = w & ~7u, k = w - m;
  for (uint32_t r = 0; r < h; ++r) {
    const uint8_t* s = src + r * ss;
    uint8_t* o = dst + r * ds;
    if (k == 0) {
      rgb2lab_(s, o, static_cast<int32_t>(w), t.srgbLinear, work1, work2, work3, t.cubeRoot);
      continue;
    }
    if (m) rgb2lab_(s, o, static_cast<int32_t>(m), t.srgbLinear, work1, work2, work3, t.cubeRoot);
    uint8_t in[32] = {}, out[32];
    std::memcpy(in, s + 4 * size_t{m}, 4 * k);
    rgb2lab_(in, out, 8, t.srgbLinear, work1, work2, work3, t.cubeRoot);
    // Only k pixels are copied back, so bytes beyond the row's w pixels in dst stay untouched.
    std::memcpy(o + 4 * size_t{m}, out, 4 * k);
  }
}

}  // extern "C"

// ---- Entry points -----------------------------------------------------------------------------

HBX_API void hbxColorRGB888ToGrayu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                    uint32_t dstStride) {
  using hbx::aligned, hbx::multipleOf;
  // The flags are set when a condition is broken, not when it is met. The size is computed in 64
  // bits so that a large stride times height cannot wrap.
  const bool dsp = uint64_t{srcStride} * h <= HBX_DSP_MIN_SIZE || !aligned(src, 4) || !aligned(dst, 4) ||
                   !multipleOf(w, 4) || !multipleOf(srcStride, 4) || !multipleOf(dstStride, 4);
  hbx::Call op(__func__, hbx::slot::hbxColorRGB888ToGrayu8, {.gpu = !multipleOf(w, 4), .dsp = dsp});
  if (hbx::color::anyNull({src, dst})) return op.reject("null pointer");
  if (!w || !h) return op.reject("zero width or height");
  if (hbx::color::below(srcStride, 3 * uint64_t{w})) return op.reject("source stride below 3 w");
  if (hbx::color::below(dstStride, w)) return op.reject("destination stride below the width");
  op.run<hbx::GreyFn>(src, w, h, srcStride, dst, dstStride);
}

HBX_API hbxStatus hbxColorRGB888ToHSV888u8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                           uint32_t dstStride) {
  // Kept in 64 bits so that the check below catches widths whose row size does not fit a stride.
  // For w = 2^31 the default stride is cut to 2147483648, below row = 6442450944, and the call is
  // refused.
  const uint64_t row = 3 * uint64_t{w};
  if (!srcStride) srcStride = static_cast<uint32_t>(row);
  if (!dstStride) dstStride = static_cast<uint32_t>(row);
  hbx::Call op(__func__, hbx::slot::hbxColorRGB888ToHSV888u8);
  if (!src || !dst || !w || !h || srcStride < row || dstStride < row) return HBX_BAD_ARGUMENT;
  return op.status<decltype(hbxColorRGB888ToHSV888u8C)>(src, w, h, srcStride, dst, dstStride);
}

HBX_API void hbxColorRGBA8888ToLABu8(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t* dst,
                                     uint32_t dstStride) {
  hbx::Call op(__func__, hbx::slot::hbxColorRGBA8888ToLABu8, hbx::color::alignmentRule({src, dst}, w, {srcStride, dstStride}));
  if (hbx::color::anyNull({src, dst})) return op.reject("null pointer");
  if (!w || !h) return op.reject("zero width or height");
  // The bound is computed in 64 bits, as 4 * w would wrap in 32 bits from w = 2^30 on.
  if (hbx::color::below(srcStride, 4 * uint64_t{w})) return op.reject("source stride below 4 w");
  if (hbx::color::below(dstStride, 4 * uint64_t{w})) return op.reject("destination stride below 4 w");
  op.run<decltype(hbxColorRGBA8888ToLABu8C)>(src, w, h, srcStride, dst, dstStride);
}

#endif  // HWY_ONCE
