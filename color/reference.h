// Reference arithmetic of the colour conversions: the per-pixel formulas and the row loops the
// reference kernels run. Vector kernels finish their rows with the same loops, so a tail can
// never differ from the reference.
#pragma once

#include <cstdint>

namespace hbx::color {

// Packed pixel formats.
enum class Fmt : int { Rgb565, Rgb888, Rgba8888, Bgr565, Bgr888, Bgra8888 };

constexpr int bytesOf(Fmt f) {
  return f == Fmt::Rgb565 || f == Fmt::Bgr565 ? 2 : f == Fmt::Rgb888 || f == Fmt::Bgr888 ? 3 : 4;
}

// Channel values of one pixel in byte order (c0 is byte 0, or bits 0-4 of a 565 word) and the
// alpha byte of a four-byte pixel.
struct Channels {
  int32_t c0, c1, c2, a;
};

constexpr uint8_t sat8(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// 565 words are little-endian and may sit at any address: read and write them bytewise.
// The expansion shifts only, without copying high bits into the low ones (0xFFFF: 248, 252, 248).
template <Fmt F>
inline Channels readPixel(const uint8_t* p) {
  if constexpr (bytesOf(F) == 2) {
    const int32_t v = p[0] | p[1] << 8;
    return {(v & 0x1F) << 3, ((v >> 5) & 0x3F) << 2, ((v >> 11) & 0x1F) << 3, 255};
  } else {
    return {p[0], p[1], p[2], bytesOf(F) == 4 ? p[3] : 255};
  }
}

// RGB targets keep the channel order, BGR targets reverse it; 565 targets truncate. A
// four-byte target carries c.a (255 unless the caller keeps a source alpha).
template <Fmt F>
inline void writePixel(uint8_t* p, const Channels& c) {
  constexpr bool reversed = F == Fmt::Bgr565 || F == Fmt::Bgr888 || F == Fmt::Bgra8888;
  const int32_t lo = reversed ? c.c2 : c.c0, hi = reversed ? c.c0 : c.c2;
  if constexpr (bytesOf(F) == 2) {
    const int32_t v = (hi >> 3) << 11 | (c.c1 >> 2) << 5 | lo >> 3;
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  } else {
    p[0] = static_cast<uint8_t>(lo);
    p[1] = static_cast<uint8_t>(c.c1);
    p[2] = static_cast<uint8_t>(hi);
    if constexpr (bytesOf(F) == 4) p[3] = static_cast<uint8_t>(c.a);
  }
}

// ---- RGB to YCbCr: full-range BT.601 weights scaled by 256; c0 is blue, c2 red ----------------

inline uint8_t lumaOf(const Channels& c) { return static_cast<uint8_t>((29 * c.c0 + 150 * c.c1 + 77 * c.c2 + 128) >> 8); }
inline uint8_t cbOf(const Channels& c) { return sat8(((128 * c.c0 - 85 * c.c1 - 43 * c.c2 + 128) >> 8) + 128); }
inline uint8_t crOf(const Channels& c) { return sat8(((128 * c.c2 - 107 * c.c1 - 21 * c.c0 + 128) >> 8) + 128); }

// Row kinds of the RGB to YCbCr kernels: luma only, one chroma sample per pixel (three planes
// or a luma row and interleaved Cb, Cr pairs), or one per pixel pair taken from its left pixel.
enum class YccRow : int { Luma, Planar, PlanarPairs, Interleaved, InterleavedPairs };

// One row of n pixels (nothing for n < 1). The pair kinds write (n + 1) / 2 chroma samples, from
// the even pixels, so an odd n's last pixel has its own. cb is the interleaved row for the
// interleaved kinds; cr is then unused.
template <Fmt F, YccRow K>
void rgbToYccRow(const uint8_t* src, uint8_t* y, uint8_t* cb, uint8_t* cr, int32_t n) {
  constexpr int B = bytesOf(F);
  for (int32_t i = 0; i < n; ++i) {
    const Channels c = readPixel<F>(src + i * B);
    y[i] = lumaOf(c);
    if constexpr (K == YccRow::Planar) {
      cb[i] = cbOf(c);
      cr[i] = crOf(c);
    } else if constexpr (K == YccRow::Interleaved) {
      cb[2 * i] = cbOf(c);
      cb[2 * i + 1] = crOf(c);
    } else if constexpr (K == YccRow::PlanarPairs) {
      if (!(i & 1)) {
        cb[i / 2] = cbOf(c);
        cr[i / 2] = crOf(c);
      }
    } else if constexpr (K == YccRow::InterleavedPairs) {
      if (!(i & 1)) {
        cb[i] = cbOf(c);
        cb[i + 1] = crOf(c);
      }
    }
  }
}

// ---- Packed repacking ------------------------------------------------------------------------

// Only an RGBA8888 to BGRA8888 repack keeps the source alpha; every other four-byte target gets 255.
template <Fmt S, Fmt D>
void repackRow(const uint8_t* src, uint8_t* dst, int32_t n) {
  constexpr bool keepAlpha = S == Fmt::Rgba8888 && D == Fmt::Bgra8888;
  for (int32_t i = 0; i < n; ++i) {
    Channels c = readPixel<S>(src + i * bytesOf(S));
    if (!keepAlpha) c.a = 255;
    writePixel<D>(dst + i * bytesOf(D), c);
  }
}

// ---- YCbCr to RGB: full range, chroma centred at 128, 8-bit fixed point -----------------------

// The chroma terms of one sample, shared by the pixels that use it.
struct ChromaTerms {
  int32_t r, g, b;
};
inline ChromaTerms chromaTerms(int32_t cb, int32_t cr) {
  const int32_t d = cb - 128, e = cr - 128;
  return {359 * e + 128, -88 * d - 183 * e + 128, 454 * d + 128};
}
// R, G, B as channels c0, c1, c2: the RGB targets of the repacking write them in that order.
inline Channels rgbOf(int32_t y, const ChromaTerms& t) {
  const int32_t s = 256 * y;
  return {sat8((s + t.r) >> 8), sat8((s + t.g) >> 8), sat8((s + t.b) >> 8), 255};
}

// Chroma layouts of a YCbCr source row: separate Cb and Cr rows or one row of Cb, Cr pairs,
// one sample per pixel or per pixel pair.
enum class ChromaRow : int { Planar, PlanarPairs, Interleaved, InterleavedPairs };

// One row of n pixels into RGB565, RGB888 or RGBA8888 (R first, R in the low bits of 565).
// Pixel i uses chroma sample i, or i >> 1 for the pair layouts (so the last pixel of an odd
// row has a sample of its own). For the interleaved layouts cb is the pair row.
template <ChromaRow L, Fmt D>
void yccToRgbRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* dst, int32_t n) {
  constexpr int B = bytesOf(D);
  constexpr bool pairs = L == ChromaRow::PlanarPairs || L == ChromaRow::InterleavedPairs;
  for (int32_t i = 0; i < n; i += pairs ? 2 : 1) {
    const int32_t k = pairs ? i >> 1 : i;
    const bool planar = L == ChromaRow::Planar || L == ChromaRow::PlanarPairs;
    const ChromaTerms t = planar ? chromaTerms(cb[k], cr[k]) : chromaTerms(cb[2 * k], cb[2 * k + 1]);
    writePixel<D>(dst + i * B, rgbOf(y[i], t));
    if (pairs && i + 1 < n) writePixel<D>(dst + (i + 1) * B, rgbOf(y[i + 1], t));
  }
}

}  // namespace hbx::color
