// What the colour tests share: the per-pixel models, the YCbCr entry points in tables, an
// operation called through its arguments in a uniform form, and the checks every colour entry
// point answers the same way (rejections, the alignment rule).
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

#include "hobixopt.h"
#include "tests/support/hbxtest.h"
#include "tests/support/ycbcr.h"

namespace colortest {

// Channel values c0, c1, c2 of a packed source pixel, read independently of the library: bytes
// 0, 1, 2, or the fields of the little-endian 565 word scaled by 8, 4 and 8.
struct Rgb {
  int c0, c1, c2;
};
inline Rgb decode(int bytes, const uint8_t* p) {
  if (bytes == 2) {
    const unsigned v = p[0] + 256u * p[1];
    return {int(v % 32) * 8, int(v / 32 % 64) * 4, int(v / 2048) * 8};
  }
  return {p[0], p[1], p[2]};
}

// ---- Models, independent of the library's arithmetic -------------------------------------------

inline int floorOf256th(int v) { return static_cast<int>(std::floor(v / 256.0)); }
inline uint8_t clamp255(int v) { return static_cast<uint8_t>(std::min(255, std::max(0, v))); }

// RGB to YCbCr of one pixel (c0 weighted as blue, c2 as red).
struct Ycc {
  uint8_t y, cb, cr;
};
inline Ycc yccOf(Rgb c) {
  return {clamp255(floorOf256th(29 * c.c0 + 150 * c.c1 + 77 * c.c2 + 128)),
          clamp255(floorOf256th(128 * c.c0 - 85 * c.c1 - 43 * c.c2 + 128) + 128),
          clamp255(floorOf256th(128 * c.c2 - 107 * c.c1 - 21 * c.c0 + 128) + 128)};
}

// YCbCr to R, G, B of one pixel, written as RGB565 (R in the low bits), RGB888 or RGBA8888.
inline void rgbOf(int y, int cb, int cr, int bytes, uint8_t* out) {
  const int d = cb - 128, e = cr - 128;
  const uint8_t r = clamp255(floorOf256th(256 * y + 359 * e + 128));
  const uint8_t g = clamp255(floorOf256th(256 * y - 88 * d - 183 * e + 128));
  const uint8_t b = clamp255(floorOf256th(256 * y + 454 * d + 128));
  if (bytes == 2) {
    const unsigned v = r / 8 + (g / 4) * 32u + (b / 8) * 2048u;
    out[0] = v % 256, out[1] = v / 256;
    return;
  }
  out[0] = r, out[1] = g, out[2] = b;
  if (bytes == 4) out[3] = 255;
}

// ---- The YCbCr entry points --------------------------------------------------------------------

using ToYccPlanar = void(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint8_t*, uint8_t*, uint32_t, uint32_t,
                         uint32_t);
using ToYccPseudo = void(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint8_t*, uint32_t, uint32_t);
using FromYccPlanar = void(const uint8_t*, const uint8_t*, const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t,
                           uint32_t, uint8_t*, uint32_t);
using FromYccPseudo = void(const uint8_t*, const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);
using ToYcc = hbxtest::YccEntry<ToYccPlanar, ToYccPseudo>;      // bytes: per source pixel
using FromYcc = hbxtest::YccEntry<FromYccPlanar, FromYccPseudo>;  // bytes: per destination pixel

#define HBX_PLANAR(n, s, b) {#n, hbx::slot::n, s, b, &n, nullptr}
#define HBX_PSEUDO(n, s, b) {#n, hbx::slot::n, s, b, nullptr, &n}
inline const ToYcc kToYcc[] = {
    HBX_PLANAR(hbxColorRGB565ToYCbCr444Planaru8, 444, 2),       HBX_PLANAR(hbxColorRGB565ToYCbCr422Planaru8, 422, 2),
    HBX_PLANAR(hbxColorRGB565ToYCbCr420Planaru8, 420, 2),       HBX_PLANAR(hbxColorRGB888ToYCbCr444Planaru8, 444, 3),
    HBX_PLANAR(hbxColorRGB888ToYCbCr422Planaru8, 422, 3),       HBX_PLANAR(hbxColorRGB888ToYCbCr420Planaru8, 420, 3),
    HBX_PLANAR(hbxColorRGBA8888ToYCbCr444Planaru8, 444, 4),     HBX_PLANAR(hbxColorRGBA8888ToYCbCr422Planaru8, 422, 4),
    HBX_PLANAR(hbxColorRGBA8888ToYCbCr420Planaru8, 420, 4),     HBX_PSEUDO(hbxColorRGB565ToYCbCr444PseudoPlanaru8, 444, 2),
    HBX_PSEUDO(hbxColorRGB565ToYCbCr422PseudoPlanaru8, 422, 2), HBX_PSEUDO(hbxColorRGB565ToYCbCr420PseudoPlanaru8, 420, 2),
    HBX_PSEUDO(hbxColorRGB888ToYCbCr444PseudoPlanaru8, 444, 3), HBX_PSEUDO(hbxColorRGB888ToYCbCr422PseudoPlanaru8, 422, 3),
    HBX_PSEUDO(hbxColorRGB888ToYCbCr420PseudoPlanaru8, 420, 3), HBX_PSEUDO(hbxColorRGBA8888ToYCbCr444PseudoPlanaru8, 444, 4),
    HBX_PSEUDO(hbxColorRGBA8888ToYCbCr422PseudoPlanaru8, 422, 4), HBX_PSEUDO(hbxColorRGBA8888ToYCbCr420PseudoPlanaru8, 420, 4),
};
inline const FromYcc kFromYcc[] = {
    HBX_PLANAR(hbxColorYCbCr444PlanarToRGB565u8, 444, 2),       HBX_PLANAR(hbxColorYCbCr444PlanarToRGB888u8, 444, 3),
    HBX_PLANAR(hbxColorYCbCr444PlanarToRGBA8888u8, 444, 4),     HBX_PLANAR(hbxColorYCbCr422PlanarToRGB565u8, 422, 2),
    HBX_PLANAR(hbxColorYCbCr422PlanarToRGB888u8, 422, 3),       HBX_PLANAR(hbxColorYCbCr422PlanarToRGBA8888u8, 422, 4),
    HBX_PLANAR(hbxColorYCbCr420PlanarToRGB565u8, 420, 2),       HBX_PLANAR(hbxColorYCbCr420PlanarToRGB888u8, 420, 3),
    HBX_PLANAR(hbxColorYCbCr420PlanarToRGBA8888u8, 420, 4),     HBX_PSEUDO(hbxColorYCbCr444PseudoPlanarToRGB565u8, 444, 2),
    HBX_PSEUDO(hbxColorYCbCr444PseudoPlanarToRGB888u8, 444, 3), HBX_PSEUDO(hbxColorYCbCr444PseudoPlanarToRGBA8888u8, 444, 4),
    HBX_PSEUDO(hbxColorYCbCr422PseudoPlanarToRGB565u8, 422, 2), HBX_PSEUDO(hbxColorYCbCr422PseudoPlanarToRGB888u8, 422, 3),
    HBX_PSEUDO(hbxColorYCbCr422PseudoPlanarToRGBA8888u8, 422, 4), HBX_PSEUDO(hbxColorYCbCr420PseudoPlanarToRGB565u8, 420, 2),
    HBX_PSEUDO(hbxColorYCbCr420PseudoPlanarToRGB888u8, 420, 3), HBX_PSEUDO(hbxColorYCbCr420PseudoPlanarToRGBA8888u8, 420, 4),
};
#undef HBX_PLANAR
#undef HBX_PSEUDO

// Calls of the two directions on a source and its YCbCr planes (or the planes and a destination).
inline void run(const ToYcc& e, hbxtest::Operand& src, hbxtest::YccPlanes& p, uint32_t w, uint32_t h) {
  if (e.planar)
    e.planar(src.plane.data(), w, h, src.stride, p.y.plane.data(), p.cb.plane.data(), p.cr.plane.data(), p.y.stride,
             p.cb.stride, p.cr.stride);
  else
    e.pseudo(src.plane.data(), w, h, src.stride, p.y.plane.data(), p.cb.plane.data(), p.y.stride, p.cb.stride);
}
inline void run(const FromYcc& e, hbxtest::YccPlanes& p, hbxtest::Operand& dst, uint32_t w, uint32_t h) {
  if (e.planar)
    e.planar(p.y.plane.data(), p.cb.plane.data(), p.cr.plane.data(), w, h, p.y.stride, p.cb.stride, p.cr.stride,
             dst.plane.data(), dst.stride);
  else
    e.pseudo(p.y.plane.data(), p.cb.plane.data(), w, h, p.y.stride, p.cb.stride, dst.plane.data(), dst.stride);
}

// The planes the RGB to YCbCr model gives for `src` (w x h pixels of `bytes` each): luma of every
// pixel, chroma sample k of a 4:2:x row from pixel 2k, 4:2:0 chroma row k from image row 2k.
struct YccExpected {
  std::vector<uint8_t> y, cb, cr;
};
YccExpected yccModel(const hbxtest::Plane& src, int bytes, int sub, bool planar, uint32_t w, uint32_t h);

// The RGB model of the conversion of planes p (w x h) into `bytes` per pixel.
std::vector<uint8_t> rgbModel(const hbxtest::YccPlanes& p, int bytes, uint32_t w, uint32_t h);

// The arguments of one call: the image pointers (sources first) and the stride arguments, each
// in the operation's own order, with the width and height.
struct Args {
  std::vector<uint8_t*> planes;
  uint32_t w, h;
  std::vector<uint32_t> strides;
};
using Op = std::function<void(const Args&)>;

// Every way to break `good` that the colour entry points check: each pointer null, a zero width,
// a zero height, and each stride one below its minimum `minStrides[i]`; plus `extra` cases.
// Each must write exactly one log line, an error naming `name`, and leave `outputs` untouched.
// Then `good` with every stride at its minimum must be accepted.
void expectRejections(const char* name, const Op& op, const Args& good, const std::vector<uint32_t>& minStrides,
                      const std::vector<const hbxtest::Plane*>& outputs, const std::vector<Args>& extra = {});

// The colour alignment rule of a slot, on scratch planes of 16 x 2 pixels with strides of 64:
// at levels 2 and 3 the call keeps its level only when every plane is 16-byte aligned and the
// width and every stride are multiples of 8 (0 passes); otherwise it runs at level 1. Levels 0
// and 1 never change.
void expectAlignmentRule(hbx::SlotRef slot, const Op& op, size_t planes, size_t strides);

// A YCbCr entry point as an Op: planar entries take four planes and strides, pseudo-planar three.
Op opOf(const ToYcc& e);
Op opOf(const FromYcc& e);

// The colour alignment rule of every entry of a YCbCr table.
template <class Entry, size_t N>
void expectAlignmentRules(const Entry (&entries)[N]) {
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    expectAlignmentRule(e.slot, opOf(e), e.planar ? 4 : 3, e.planar ? 4 : 3);
  }
}

}  // namespace colortest
