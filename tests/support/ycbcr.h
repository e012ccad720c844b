// YCbCr planes as the library lays them out, for the tests of every conversion that reads or
// writes them: the chroma geometry (at 4:2:2 and 4:2:0 a chroma row holds (w + 1) / 2 samples or
// Cb, Cr pairs, 4:2:0 chroma planes (h + 1) / 2 rows), the planes of one call, and the entry
// points of such a conversion in their planar and pseudo-planar argument forms.
#pragma once

#include "tests/support/hbxtest.h"

namespace hbxtest {

// Chroma sampling is given as 444, 422 or 420.
inline uint32_t chromaWidth(int sub, uint32_t w) { return sub == 444 ? w : (w + 1) / 2; }
inline uint32_t chromaRows(int sub, uint32_t h) { return sub == 420 ? (h + 1) / 2 : h; }
// Payload bytes of a chroma row, which are also its packed and smallest accepted stride.
inline uint32_t chromaRowBytes(int sub, bool planar, uint32_t w) { return chromaWidth(sub, w) * (planar ? 1 : 2); }
// The chroma sample (pair) index and chroma row that pixel x of image row r uses.
inline uint32_t chromaIndex(int sub, uint32_t x) { return sub == 444 ? x : x / 2; }
inline uint32_t chromaRowOf(int sub, uint32_t r) { return sub == 420 ? r / 2 : r; }

// The Y plane and the chroma planes (pseudo-planar: one plane of pairs in cb, cr empty) of one
// w x h image, laid out as `l` says. Each row holds exactly its samples, so a byte written past
// the last one lands in a guard (or, after the last row, outside the allocation).
struct YccPlanes {
  int sub;
  bool planar;
  Operand y, cb, cr;

  YccPlanes(int sub_, bool planar_, const Layout& l)
      : sub(sub_), planar(planar_), y(operand(l, l.width, l.height)),
        cb(operand(l, chromaRowBytes(sub, planar, l.width), chromaRows(sub, l.height))),
        cr(operand(l, planar ? chromaRowBytes(sub, planar, l.width) : 0, planar ? chromaRows(sub, l.height) : 0)) {}

  void fillRandom(uint32_t seed) {
    y.plane.fillRandom(seed);
    cb.plane.fillRandom(seed + 1);
    cr.plane.fillRandom(seed + 2);
  }
  // The Cb and Cr that pixel (x, r) uses.
  uint8_t cbAt(uint32_t x, uint32_t r) const {
    const uint32_t k = chromaIndex(sub, x);
    return cb.plane.row(chromaRowOf(sub, r))[planar ? k : 2 * k];
  }
  uint8_t crAt(uint32_t x, uint32_t r) const {
    const uint32_t k = chromaIndex(sub, x);
    return planar ? cr.plane.row(chromaRowOf(sub, r))[k] : cb.plane.row(chromaRowOf(sub, r))[2 * k + 1];
  }
};

// An entry point whose YCbCr side is planar (planar set) or pseudo-planar (pseudo set);
// `bytes` is the pixel size of its packed RGB side.
template <class PlanarFn, class PseudoFn>
struct YccEntry {
  const char* name;
  hbx::SlotRef slot;
  int sub;
  int bytes;
  PlanarFn* planar;
  PseudoFn* pseudo;
};

}  // namespace hbxtest
