// Per-pixel arithmetic of grey, HSV, Lab, the video-range YUV/YCrCb conversions and the
// block-ordered (JPEG) YCrCb conversion, shared by the reference code and the scalar tails of
// the vector kernels, so a tail can never differ from the reference. All in 32-bit integers;
// >> on int32_t is arithmetic.
#pragma once

#include <cstdint>
#include <cstring>

#include "color/reference.h"

namespace hbx::color {

// ---- Constant tables (rounded exact values of their meanings; built once) -------------------

struct ConvTables {
  uint32_t oneByX[256];    // round(65536 / x); entry 0 is only ever multiplied by 0
  uint16_t srgbLinear[256];  // linear light of an sRGB code, units 2^-14 (power segment)
  int16_t cubeRoot[258];     // cbrt(i / 256), units 2^-14
  // For the vector kernel: labLinear of every code, its low bytes then its high bytes,
  // cubeRoot[i] | cubeRoot[i + 1] << 16, and as byte planes of 256 entries b the low and high
  // bytes of cubeRoot[b + 1], then those of cubeRoot[b + 2].
  int32_t labLinear32[256];
  uint8_t labLinearBytes[512];
  int32_t cubeRootPairs[257];
  uint8_t cubeRootBytes[1024];
};
const ConvTables& convTables();

// ---- Grey: BT.601 luma in 16-bit fixed point, byte 0 weighted as red --------------------------

inline uint8_t greyOf(const uint8_t* p) {
  return static_cast<uint8_t>((19595u * p[0] + 38469u * p[1] + 7471u * p[2] + 32768u) >> 16);
}

// ---- HSV: hue circle 0..255 (red 0, green 85, blue 170), byte 0 red --------------------------

// h stays in 32 bits modulo 2^32, as unsigned arithmetic (never widened with a sign).
inline void hsvOf(const uint8_t* p, uint8_t* out, const uint32_t* L) {
  const int32_t r = p[0], g = p[1], b = p[2];
  const int32_t mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
  const int32_t mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
  const int32_t d = mx - mn;
  const uint32_t s = (L[mx] * static_cast<uint32_t>(d) * 255u + 32768u) >> 16;
  uint32_t h;
  if (r == mx)
    h = L[d] * static_cast<uint32_t>(g - b) + (g < b ? 6u * 65536u : 0u);
  else if (g == mx)
    h = L[d] * static_cast<uint32_t>(b - r) + 2u * 65536u;
  else
    h = L[d] * static_cast<uint32_t>(r - g) + 4u * 65536u;
  out[0] = static_cast<uint8_t>((((h * 85u) >> 1) + 32768u) >> 16);
  out[1] = static_cast<uint8_t>(s);
  out[2] = static_cast<uint8_t>(mx);
}

// ---- Lab: sRGB (D65) to CIE L*a*b*, byte 0 weighted as blue -----------------------------------

inline int32_t labLinear(int32_t v, const uint16_t* lin) { return v <= 10 ? (20369 * v + 2048) >> 12 : lin[v]; }
// The vector kernel's tables (ConvTables::labLinear32, labLinearBytes, cubeRootPairs and
// cubeRootBytes) from the two tables; true when every linear value fits an int16 lane.
inline bool labVectorTables(const uint16_t* lin, const int16_t* C, int32_t* lin32, uint8_t* linBytes, int32_t* pairs,
                            uint8_t* cubeBytes) {
  for (int32_t b = 0; b < 256; ++b)
    for (int32_t k = 0; k < 2; ++k) {
      const uint16_t c = static_cast<uint16_t>(C[b + 1 + k]);
      cubeBytes[512 * k + b] = static_cast<uint8_t>(c);
      cubeBytes[512 * k + 256 + b] = static_cast<uint8_t>(c >> 8);
    }
  for (int32_t v = 0; v < 256; ++v) {
    lin32[v] = labLinear(v, lin);
    linBytes[v] = static_cast<uint8_t>(lin32[v]);
    linBytes[256 + v] = static_cast<uint8_t>(lin32[v] >> 8);
  }
  bool small = true;
  for (int32_t v = 0; v < 256; ++v) small = small && lin32[v] <= 32767;
  for (int32_t i = 0; i < 257; ++i) pairs[i] = int32_t(uint32_t(uint16_t(C[i])) | uint32_t(uint16_t(C[i + 1])) << 16);
  return small;
}
// Cube root with the CIE linear segment at and below 290 (units 2^-15 in, 2^-14 out).
inline int32_t labF(int32_t t, const int16_t* C) {
  if (t <= 290) return 2260 + ((31896 * t + 4096) >> 13);
  const int32_t i = t >> 7, q = t & 127;
  return ((((128 - q) * C[i] + q * C[i + 1]) << 9) + 32768) >> 16;
}
inline void labOf(const uint8_t* p, uint8_t* out, const uint16_t* lin, const int16_t* C) {
  const int32_t l0 = labLinear(p[0], lin), l1 = labLinear(p[1], lin), l2 = labLinear(p[2], lin);
  const int32_t tX = ((((11826 * l0 + 23434 * l1 + 27030 * l2 + 32768) >> 16) * 17238 + 4096) >> 13) & 0xFFFF;
  const int32_t tY = ((2365 * l0 + 23434 * l1 + 6969 * l2 + 16384) >> 14) & 0xFFFE;
  const int32_t tZ = ((((62280 * l0 + 7812 * l1 + 1268 * l2 + 32768) >> 16) * 15047 + 4096) >> 13) & 0xFFFF;
  const int32_t fX = labF(tX, C), fY = labF(tY, C), fZ = labF(tZ, C);
  out[0] = static_cast<uint8_t>(((116 * fY + 8192) >> 14) - 16);
  out[1] = static_cast<uint8_t>(((fX - fY) * 500 + 8192) >> 14);
  out[2] = static_cast<uint8_t>(((fY - fZ) * 200 + 8192) >> 14);
  out[3] = 0;
}

// ---- Video-range BT.601 ------------------------------------------------------------------------

// YCrCb to RGBA8888 in 10-bit fixed point; luma below 16 counts as 16. d = Cb - 128, e = Cr - 128.
inline uint32_t rgbaWordOf(int32_t y, int32_t d, int32_t e) {
  const int32_t yy = 1192 * (y > 16 ? y - 16 : 0);
  auto clip = [](int32_t v) { return v < 0 ? 0 : v > 0x3FFFF ? 0x3FFFF : v; };
  const uint32_t r = clip(yy + 1634 * e) >> 10, g = clip(yy - 833 * e - 400 * d) >> 10, b = clip(yy + 2066 * d) >> 10;
  return r | g << 8 | b << 16 | 0xFF000000u;
}
inline void storeWord32(uint8_t* p, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  std::memcpy(p, b, 4);
}
// One row of n pixels of YCrCb 4:2:0 (Cr, Cb pairs) to RGBA8888: pixel x uses pair x >> 1.
inline void rgbaRow(const uint8_t* y, const uint8_t* c, uint8_t* dst, int32_t n) {
  for (int32_t x = 0; x < n; ++x) {
    const int32_t k = x & ~1;
    storeWord32(dst + 4 * size_t(x), rgbaWordOf(y[x], c[k + 1] - 128, c[k] - 128));
  }
}
inline void storeWord16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// YUV to RGB565 in 8-bit fixed point with truncation and no clamp of Y below 16; R in bits 0-4.
inline uint32_t rgb565WordOf(int32_t y, int32_t d, int32_t e) {
  const int32_t t = 298 * (y - 16);
  const int32_t r = sat8((t + 409 * e) >> 8), g = sat8((t - 100 * d - 208 * e) >> 8), b = sat8((t + 517 * d) >> 8);
  return static_cast<uint32_t>((b >> 3) << 11 | (g >> 2) << 5 | r >> 3);
}

// One row of n pixels of YUV 4:2:0 (Cb, Cr pairs) to RGB565: pixel x uses pair x >> 1, so an
// odd row's last pixel has a pair of its own.
inline void yuvToRgb565Row(const uint8_t* y, const uint8_t* c, uint8_t* dst, int32_t n) {
  for (int32_t x = 0; x < n; ++x) {
    const int32_t k = x & ~1;
    storeWord16(dst + 2 * x, rgb565WordOf(y[x], c[k] - 128, c[k + 1] - 128));
  }
}

// The same row through the vector unit.
void yuvToRgb565RowVector(const uint8_t* y, const uint8_t* c, uint8_t* dst, int32_t n);

// Full-range BT.601 in 15-bit fixed point: RGB888 (byte 0 red) to Y, Cr, Cb.
inline void ycrcbOf(const uint8_t* p, uint8_t* out) {
  const int32_t r = p[0], g = p[1], b = p[2];
  out[0] = sat8((9798 * r + 19235 * g + 3736 * b + 16384) >> 15);
  out[1] = sat8(128 + ((16384 * r - 13720 * g - 2664 * b + 16384) >> 15));
  out[2] = sat8(128 + ((16384 * b - 5529 * r - 10855 * g + 16384) >> 15));
}

// ---- JPEG YCC (chroma centred at 127.5) to RGB888 ---------------------------------------------

struct JpegTerms {
  int32_t r, g, b;
};
inline JpegTerms jpegTerms(int32_t cbByte, int32_t crByte) {
  const int32_t cb = 2 * cbByte - 255, cr = 2 * crByte - 255;
  return {(22970 * cr + 16384) >> 15, (-11700 * cr - 5638 * cb + 16384) >> 15, (29032 * cb + 16384) >> 15};
}
inline void jpegPixel(int32_t y, const JpegTerms& t, uint8_t* out) {
  out[0] = sat8(y + t.r);
  out[1] = sat8(y + t.g);
  out[2] = sat8(y + t.b);
}

// An MCU layout: W x H pixels, luma blocks first.
struct Mcu {
  int32_t W, H;
  static constexpr size_t kBlock = 64;
  constexpr int32_t lumaBlocks() const { return (W / 8) * (H / 8); }
  constexpr size_t bytes() const { return kBlock * (lumaBlocks() + 2); }
  // Byte offsets within an MCU of the luma and chroma samples of MCU pixel (x, y).
  constexpr size_t luma(int32_t x, int32_t y) const {
    return kBlock * size_t((x >> 3) + (W / 8) * (y >> 3)) + size_t(8 * (y & 7) + (x & 7));
  }
  constexpr size_t chroma(int32_t x, int32_t y) const {
    return kBlock * size_t(lumaBlocks()) + size_t(8 * (H == 16 ? y >> 1 : y) + (W == 16 ? x >> 1 : x));
  }
};

}  // namespace hbx::color
