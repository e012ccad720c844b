// Edge pixels: 3 x 3 Sobel gradients, non-maximum suppression along the gradient's sector and
// hysteresis from the strong pixels, listing the edge pixels as they are confirmed.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/entry.h"

namespace {

enum : uint8_t { kNone = 0, kWeak = 1, kStrong = 2, kEdge = 3 };

// Magnitude rows: floats in the work buffer, which has any alignment, or int16 sums.
inline float load(const uint8_t* row, uint32_t x) {
  float v;
  std::memcpy(&v, row + size_t{x} * sizeof(float), sizeof v);
  return v;
}
inline int16_t load(const int16_t* row, uint32_t x) { return row[x]; }
inline void storeF(uint8_t* row, uint32_t x, float v) { std::memcpy(row + size_t{x} * sizeof(float), &v, sizeof v); }

// Gradient sector: 0 horizontal gradient, 1 along the main diagonal (y down), 2 vertical, 3 the
// other diagonal. tan 22.5 ~ 0.4142 = 13573 / 32768, and a * 32768 <= b * 13573 exactly when
// a <= (b * 27146) >> 16 (a 16-bit high multiply where vectors have one).
inline uint8_t sectorOf(int32_t gx, int32_t gy) {
  const int16_t ax = static_cast<int16_t>(gx < 0 ? -gx : gx), ay = static_cast<int16_t>(gy < 0 ? -gy : gy);
  const bool horizontal = ay <= static_cast<int16_t>((int32_t{ax} * 27146) >> 16);
  const bool vertical = ax <= static_cast<int16_t>((int32_t{ay} * 27146) >> 16);
  const uint8_t diagonal = (gx > 0) == (gy > 0) ? 1 : 3;
  return horizontal ? 0 : vertical ? 2 : diagonal;
}

// 3 x 3 Sobel gradients at x of the row `mid` between `up` and `dn`.
inline int32_t sobelX(const uint8_t* up, const uint8_t* mid, const uint8_t* dn, uint32_t x) {
  return (up[x + 1] + 2 * mid[x + 1] + dn[x + 1]) - (up[x - 1] + 2 * mid[x - 1] + dn[x - 1]);
}
inline int32_t sobelY(const uint8_t* up, const uint8_t* dn, uint32_t x) {
  return (dn[x - 1] + 2 * dn[x] + dn[x + 1]) - (up[x - 1] + 2 * up[x] + up[x + 1]);
}

// Float magnitudes of row y (0 at both ends) and each pixel's gradient sector in `sec`.
// Branch-free, so that the compiler vectorises it; the norm is a template argument for the
// same reason.
template <bool kL2>
void gradientRow(const uint8_t* row, size_t stride, uint32_t width, float scale, uint8_t* mag, uint8_t* sec) {
  const uint8_t* up = row - stride;
  const uint8_t* dn = row + stride;
  storeF(mag, 0, 0.0f);
  storeF(mag, width - 1, 0.0f);
  for (uint32_t x = 1; x + 1 < width; ++x) {
    const int32_t gx = sobelX(up, row, dn, x), gy = sobelY(up, dn, x);
    const float fx = static_cast<float>(gx), fy = static_cast<float>(gy);
    storeF(mag, x, kL2 ? scale * std::sqrt(fx * fx + fy * fy) : scale * (std::fabs(fx) + std::fabs(fy)));
    sec[x] = sectorOf(gx, gy);
  }
}

// L1 sums |gx| + |gy| of row y (0 at both ends) and the sectors, all in 16-bit lanes.
void sumRow(const uint8_t* row, size_t stride, uint32_t width, int16_t* mag, uint8_t* sec) {
  const uint8_t* up = row - stride;
  const uint8_t* dn = row + stride;
  mag[0] = mag[width - 1] = 0;
  for (uint32_t x = 1; x + 1 < width; ++x) {
    const int16_t gx = static_cast<int16_t>(sobelX(up, row, dn, x)), gy = static_cast<int16_t>(sobelY(up, dn, x));
    mag[x] = static_cast<int16_t>((gx < 0 ? -gx : gx) + (gy < 0 ? -gy : gy));
    sec[x] = sectorOf(gx, gy);
  }
}

// When scale maps the sums 0..2040 (all |gx| + |gy| can reach) to strictly increasing floats,
// comparing magnitudes is comparing sums: m > lo exactly when the sum is above `sumLo`, the
// largest sum whose magnitude is not above lo (-1 for none); the same for hi.
bool sumThresholds(float scale, float lo, float hi, int16_t& sumLo, int16_t& sumHi) {
  sumLo = sumHi = -1;
  float previous = 0;
  for (int16_t s = 0; s <= 2040; ++s) {
    const float m = scale * static_cast<float>(s);
    if (s > 0 && !(m > previous)) return false;  // merged values, infinity or NaN
    if (m <= lo) sumLo = s;
    if (m <= hi) sumHi = s;
    previous = m;
  }
  return true;
}

// Non-maximum suppression of row `mid` between rows `up` and `dn`: the sectors in `st` become
// kNone, kWeak or kStrong. A pixel stays when strictly above the neighbour before and at least
// the one after along its sector (a plateau keeps one pixel).
template <class Row, class T>
void suppressRow(Row up, Row mid, Row dn, uint32_t width, T lo, T hi, uint8_t* st) {
  for (uint32_t x = 1; x + 1 < width; ++x) {
    // All eight neighbours are loaded, so that the selection needs no branch.
    const T m = load(mid, x), l = load(mid, x - 1), r = load(mid, x + 1);
    const T ul = load(up, x - 1), u = load(up, x), ur = load(up, x + 1);
    const T dl = load(dn, x - 1), d = load(dn, x), dr = load(dn, x + 1);
    const uint8_t s = st[x];
    const T before = s == 0 ? l : s == 1 ? ul : s == 2 ? u : ur;
    const T after = s == 0 ? r : s == 1 ? dr : s == 2 ? d : dl;
    const bool keep = (m > lo) & (m > before) & (m >= after);
    st[x] = keep ? (m > hi ? kStrong : kWeak) : kNone;
  }
}

// Row by row: the magnitudes of row y (rows 0 and height - 1 are 0), then the suppression of
// row y - 1, whose neighbours are all known by then.
template <class RowAt, class Magnitudes, class T>
void suppressRows(uint32_t width, uint32_t height, uint8_t* state, size_t rowBytes, RowAt rowAt,
                  Magnitudes magnitudes, const uint8_t* src, size_t srcStride, T lo, T hi) {
  std::memset(rowAt(0), 0, rowBytes);
  for (uint32_t y = 1; y < height; ++y) {
    uint8_t* st = state + size_t{y} * width;
    if (y + 1 < height) {
      magnitudes(src + y * srcStride, rowAt(y), st);
      st[0] = st[width - 1] = kNone;
    } else {
      std::memset(rowAt(y), 0, rowBytes);
    }
    if (y >= 2) suppressRow(rowAt(y - 2), rowAt(y - 1), rowAt(y), width, lo, hi, st - width);
  }
}

// Index of the first kStrong byte in [i, end), or end; eight bytes at a time (states are 0..3,
// so a byte is 2 when bit 1 is set and bit 0 is clear).
size_t nextStrong(const uint8_t* st, size_t i, size_t end) {
  for (; i + 8 <= end; i += 8) {
    uint64_t v;
    std::memcpy(&v, st + i, sizeof v);
    if ((v >> 1) & ~v & 0x0101010101010101u) break;
  }
  while (i < end && st[i] != kStrong) ++i;
  return i;
}

}  // namespace

extern "C" void hbxImageDetectEdgePixelsu8C(const uint8_t* src, uint8_t* work, uint32_t srcStride, uint32_t low,
                                            uint32_t high, uint32_t width, uint32_t height, uint32_t l2, float scale,
                                            uint32_t capacity, uint32_t* count, uint32_t* pixels) {
  *count = 0;
  if (width < 3 || height < 3 || srcStride < width || !(scale > 0)) return;
  const size_t n = size_t{width} * height;
  // Three magnitude rows at work (row y in slot y % 3), then one state byte per pixel.
  uint8_t* state = work + n * sizeof(float);
  std::memset(state, kNone, width);
  std::memset(state + n - width, kNone, width);
  const float lo = static_cast<float>(low), hi = static_cast<float>(high);
  int16_t sumLo, sumHi;
  if (!l2 && sumThresholds(scale, lo, hi, sumLo, sumHi)) {
    // 16-byte aligned int16 rows: 6 x width + 15 bytes fit in the 12 x width of the magnitudes.
    auto* sums = reinterpret_cast<int16_t*>(work + (16 - reinterpret_cast<uintptr_t>(work) % 16) % 16);
    suppressRows(
        width, height, state, width * sizeof(int16_t), [&](uint32_t y) { return sums + (y % 3) * size_t{width}; },
        [&](const uint8_t* row, int16_t* mag, uint8_t* st) { sumRow(row, srcStride, width, mag, st); }, src, srcStride,
        sumLo, sumHi);
  } else {
    const size_t rowBytes = size_t{width} * sizeof(float);
    suppressRows(
        width, height, state, rowBytes, [&](uint32_t y) { return work + (y % 3) * rowBytes; },
        [&](const uint8_t* row, uint8_t* mag, uint8_t* st) {
          if (l2)
            gradientRow<true>(row, srcStride, width, scale, mag, st);
          else
            gradientRow<false>(row, srcStride, width, scale, mag, st);
        },
        src, srcStride, lo, hi);
  }
  // Hysteresis: the list is also the queue of pixels whose neighbours are still to be seen.
  const ptrdiff_t w = width;
  uint32_t listed = 0;
  auto confirm = [&](size_t i, uint32_t x, uint32_t y) {
    state[i] = kEdge;
    pixels[2 * size_t{listed}] = x;
    pixels[2 * size_t{listed} + 1] = y;
    ++listed;
  };
  for (size_t start = nextStrong(state, 0, n); start < n && listed < capacity; start = nextStrong(state, start + 1, n)) {
    confirm(start, static_cast<uint32_t>(start % width), static_cast<uint32_t>(start / width));
    for (uint32_t seen = listed - 1; seen < listed && listed < capacity; ++seen) {
      const uint32_t px = pixels[2 * size_t{seen}], py = pixels[2 * size_t{seen} + 1];
      const size_t p = size_t{py} * width + px;
      // The frame is never listed, so every neighbour is inside.
      static constexpr int8_t dx[8] = {-1, 0, 1, -1, 1, -1, 0, 1}, dy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
      for (int k = 0; k < 8 && listed < capacity; ++k) {
        const size_t q = static_cast<size_t>(static_cast<ptrdiff_t>(p) + dy[k] * w + dx[k]);
        if (static_cast<uint8_t>(state[q] - kWeak) <= kStrong - kWeak) confirm(q, px + dx[k], py + dy[k]);
      }
    }
  }
  *count = listed;
}

HBX_API void hbxImageDetectEdgePixelsu8(const uint8_t* src, uint8_t* work, uint32_t srcStride, uint32_t low,
                                        uint32_t high, uint32_t width, uint32_t height, uint32_t l2, float scale,
                                        uint32_t capacity, uint32_t* count, uint32_t* pixels) {
  if (!srcStride) srcStride = width;
  hbx::Call op(__func__, hbx::slot::hbxImageDetectEdgePixelsu8,
               {.gpu = !hbx::multipleOf(srcStride, 8),
                .dsp = uint64_t{width} * height <= HBX_DSP_MIN_SIZE || !hbx::multipleOf(srcStride, 8) ||
                       !hbx::aligned(src, 4) || !hbx::aligned(work, 4) || !hbx::aligned(pixels, 8)});
  if (!src || !work || !count || !pixels) return op.reject("null pointer");
  op.run<decltype(hbxImageDetectEdgePixelsu8C)>(src, work, srcStride, low, high, width, height, l2, scale, capacity,
                                                count, pixels);
}
