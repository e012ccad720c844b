// Gradient Hough circles in the caller's work buffer: Sobel edges thinned along the gradient,
// centre votes along each edge's gradient line (on the CPU, or on the GPU with atomic
// counters), centres by falling votes, one radius per centre from the edge distances. All
// arithmetic is integer, so every level gives the same circles.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "gpu/gpu.h"
#include "runtime/entry.h"

namespace {

// Exact floor(sqrt(n)): the double root is within one of it.
inline uint64_t isqrt64(uint64_t n) {
  uint64_t r = std::min<uint64_t>(static_cast<uint64_t>(std::sqrt(static_cast<double>(n))), 0xFFFFFFFFu);
  while (r * r > n) --r;
  while (r < 0xFFFFFFFFu && (r + 1) * (r + 1) <= n) ++r;
  return r;
}

struct Circles {
  const uint8_t* src;
  uint32_t w, h, stride;
  uint32_t edgeThreshold, voteThreshold, minR, maxR, minDist, minSupport;
  int32_t* acc;      // w x h votes
  uint32_t* edges;   // y x w + x of the edge pixels
  uint32_t* cands;   // centre candidates
  uint32_t* hist;    // edge count per radius
  uint32_t edgeCount;
};

// 3 x 3 Sobel gradients summed over the 3 x 3 neighbourhood (a 5 x 5 derivative): pixel
// edges give directions a few degrees off with the plain 3 x 3, which spreads the centre votes.
inline void sobel(const uint8_t* q, uint32_t s, int32_t& gx, int32_t& gy) {
  gx = gy = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const uint8_t* p = q + ptrdiff_t{dy} * s + dx;
      const uint8_t *a = p - s, *b = p + s;
      gx += (a[1] + 2 * p[1] + b[1]) - (a[-1] + 2 * p[-1] + b[-1]);
      gy += (b[-1] + 2 * b[0] + b[1]) - (a[-1] + 2 * a[0] + a[1]);
    }
}

// The 5 x 5 derivatives: the 3 x 3 Sobel summed over 3 x 3 is the separable pair
// [1 3 4 3 1] x [-1 -1 0 1 1], so sums down five rows (v for gx, d for gy) and then along
// five columns give the same integers. |gx|, |gy| <= 6120: everything fits in 16 bits.
struct GradientRows {
  int16_t *v, *d, *m;  // three rows each, row y in slot y % 3
  uint8_t* flag;       // three rows
};

inline int16_t gxAt(const int16_t* v, uint32_t x) {
  return static_cast<int16_t>((v[x + 1] + v[x + 2]) - (v[x - 1] + v[x - 2]));
}
inline int16_t gyAt(const int16_t* d, uint32_t x) {
  return static_cast<int16_t>((d[x - 2] + d[x + 2]) + 3 * (d[x - 1] + d[x + 1]) + 4 * d[x]);
}

// Row y (2 from the border): the column sums, m = |gx| + |gy| (0 in the two outer columns)
// and the flags of m at least `threshold`. Loops of few pointers each, so that the compiler's
// overlap tests stay few and it vectorises them.
void gradientRow(const uint8_t* src, size_t stride, uint32_t y, uint32_t w, int16_t threshold, const GradientRows& g,
                 size_t slot) {
  const uint8_t* r0 = src + (y - 2) * stride;
  const uint8_t *r1 = r0 + stride, *r2 = r1 + stride, *r3 = r2 + stride, *r4 = r3 + stride;
  int16_t* v = g.v + slot;
  int16_t* d = g.d + slot;
  for (uint32_t x = 0; x < w; ++x) v[x] = static_cast<int16_t>(r0[x] + 3 * (r1[x] + r3[x]) + 4 * r2[x] + r4[x]);
  for (uint32_t x = 0; x < w; ++x) d[x] = static_cast<int16_t>((r3[x] + r4[x]) - (r0[x] + r1[x]));
  int16_t* m = g.m + slot;
  uint8_t* flag = g.flag + slot;
  m[0] = m[1] = m[w - 2] = m[w - 1] = 0;
  flag[0] = flag[1] = flag[w - 2] = flag[w - 1] = 0;
  for (uint32_t x = 2; x + 2 < w; ++x) {
    const int16_t sx = gxAt(v, x), sy = gyAt(d, x);
    const int16_t mag = static_cast<int16_t>((sx < 0 ? -sx : sx) + (sy < 0 ? -sy : sy));
    m[x] = mag;
    flag[x] = mag >= threshold;
  }
}

// Edge pixels: at or above the threshold and maxima along their gradient, rounded to 45 degrees
// (above the neighbour behind, not below the one ahead), into the edge plane in raster order.
// Row by row over rings of three rows in the candidate and radius planes (free until the votes
// are in); only flagged pixels are looked at closely. acc is cleared for the votes.
void findEdges(Circles& c) {
  const uint32_t w = c.w, h = c.h;
  std::memset(c.acc, 0, sizeof(int32_t) * size_t{w} * h);
  c.edgeCount = 0;
  // |gx| + |gy| < 2 x 6120, and a magnitude of 0 is never an edge.
  const uint32_t threshold = std::max(c.edgeThreshold, 1u);
  if (threshold > 12240) return;
  auto* rows = reinterpret_cast<int16_t*>(c.cands);  // 18 w bytes, then 3 w flag bytes: within 8 w h
  const size_t ring = 3 * size_t{w};
  const GradientRows g{rows, rows + ring, rows + 2 * ring, reinterpret_cast<uint8_t*>(rows + 3 * ring)};
  auto slot = [w](uint32_t y) { return (y % 3) * size_t{w}; };
  std::memset(g.m + slot(1), 0, sizeof(int16_t) * w);  // row 1: no magnitudes
  const int32_t tg22 = 13573, tg67 = 79109;  // tan(22.5) and tan(67.5) in 1/32768
  uint32_t n = 0;
  auto thin = [&](uint32_t y) {
    const int16_t* m0 = g.m + slot(y - 1);
    const int16_t* m1 = g.m + slot(y);
    const int16_t* m2 = g.m + slot(y + 1);
    const int16_t* v = g.v + slot(y);
    const int16_t* d = g.d + slot(y);
    const uint8_t* flag = g.flag + slot(y);
    for (uint32_t x = 2; x + 2 < w; ++x) {
      if (x + 16 <= w) {  // sixteen flags at a time: most are clear
        uint64_t a, b;
        std::memcpy(&a, flag + x, sizeof a);
        std::memcpy(&b, flag + x + 8, sizeof b);
        if (!(a | b)) {
          x += 15;
          continue;
        }
      }
      if (!flag[x]) continue;
      const int32_t gx = gxAt(v, x), gy = gyAt(d, x), m = m1[x];
      const int32_t ax = gx < 0 ? -gx : gx, ay = gy < 0 ? -gy : gy;  // products within 32 bits
      int32_t before, after;
      if (ay * 32768 <= ax * tg22) {
        before = m1[x - 1], after = m1[x + 1];
      } else if (ay * 32768 >= ax * tg67) {
        before = m0[x], after = m2[x];
      } else if ((gx ^ gy) < 0) {
        before = m0[x + 1], after = m2[x - 1];
      } else {
        before = m0[x - 1], after = m2[x + 1];
      }
      if (m > before && m >= after) c.edges[n++] = y * w + x;
    }
  };
  for (uint32_t y = 2; y + 2 < h; ++y) {
    gradientRow(c.src, c.stride, y, w, static_cast<int16_t>(threshold), g, slot(y));
    if (y > 2) thin(y - 1);
  }
  std::memset(g.m + slot(h - 2), 0, sizeof(int16_t) * w);  // row h - 2: no magnitudes
  thin(h - 3);
  c.edgeCount = n;
}

// The votes of one edge pixel in 32-bit lanes: cells and in-image flags for a run of radii on
// both sides (a loop the compiler vectorises), then the counts up to the first cell outside,
// after which a side's centres never come back.
void voteNarrow(int32_t* acc, uint32_t w, uint32_t h, int32_t x, int32_t y, int32_t ux, int32_t uy, int32_t minR,
                int32_t maxR) {
  constexpr int32_t kRun = 64;
  uint32_t cellM[kRun], cellP[kRun];
  uint8_t inM[kRun], inP[kRun];
  bool openM = true, openP = true;
  for (int32_t r0 = minR; r0 <= maxR && (openM || openP); r0 += kRun) {
    const int32_t n = std::min(kRun, maxR - r0 + 1);
    for (int32_t k = 0; k < n; ++k) {
      const int32_t r = r0 + k, ox = (r * ux + 8192) >> 14, oy = (r * uy + 8192) >> 14;
      const int32_t xm = x - ox, ym = y - oy, xp = x + ox, yp = y + oy;
      cellM[k] = uint32_t(ym) * w + uint32_t(xm);
      cellP[k] = uint32_t(yp) * w + uint32_t(xp);
      inM[k] = (uint32_t(xm) < w) & (uint32_t(ym) < h);
      inP[k] = (uint32_t(xp) < w) & (uint32_t(yp) < h);
    }
    for (int32_t k = 0; openM && k < n; ++k) {
      if (!inM[k]) openM = false;
      else ++acc[cellM[k]];
    }
    for (int32_t k = 0; openP && k < n; ++k) {
      if (!inP[k]) openP = false;
      else ++acc[cellP[k]];
    }
  }
}

// Votes of one edge pixel along both directions of its gradient, radius minR to maxR. The
// GPU kernel below repeats this arithmetic.
void voteCpu(Circles& c) {
  const uint64_t w = c.w, h = c.h;
  const int64_t minR = c.minR, maxR = c.maxR;
  int32_t* const acc = c.acc;
  // |u| <= 2^14 + 2, so up to this radius r * u + 8192 fits in 32 bits (and so do centres
  // within 2^31 of the image).
  const bool narrow = maxR <= 100000;
  for (uint32_t e = 0; e < c.edgeCount; ++e) {
    const int64_t x = c.edges[e] % c.w, y = c.edges[e] / c.w;
    int32_t gx, gy;
    sobel(c.src + size_t(y) * c.stride + size_t(x), c.stride, gx, gy);
    const uint64_t m = isqrt64((uint64_t(int64_t{gx} * gx + int64_t{gy} * gy)) << 28);
    const int64_t ux = (int64_t{gx} * (int64_t{1} << 28)) / int64_t(m);
    const int64_t uy = (int64_t{gy} * (int64_t{1} << 28)) / int64_t(m);
    if (narrow) {
      voteNarrow(acc, uint32_t(w), uint32_t(h), int32_t(x), int32_t(y), int32_t(ux), int32_t(uy), int32_t(minR),
                 int32_t(maxR));
      continue;
    }
    // The centres leave the image for good once they leave it.
    for (int sgn = -1; sgn <= 1; sgn += 2)
      for (int64_t r = minR; r <= maxR; ++r) {
        const int64_t cx = x + sgn * ((r * ux + 8192) >> 14), cy = y + sgn * ((r * uy + 8192) >> 14);
        if (uint64_t(cx) >= w || uint64_t(cy) >= h) break;
        ++acc[uint64_t(cy) * w + uint64_t(cx)];
      }
  }
}

constexpr char kSource[] = R"CL(
ulong isqrt64(ulong n) {
  ulong r = 0, bit = 1ul << 62;
  while (bit > n) bit >>= 2;
  while (bit) {
    if (n >= r + bit) { n -= r + bit; r = (r >> 1) + bit; } else { r >>= 1; }
    bit >>= 2;
  }
  return r;
}
__kernel void vote(__global const uchar* src, __global const uint* edges, __global int* acc, uint w, uint h,
                   uint n, uint minR, uint maxR) {
  const uint e = get_global_id(0);
  if (e >= n) return;
  const long x = edges[e] % w, y = edges[e] / w;
  int gx = 0, gy = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      __global const uchar* p = src + (y + dy) * w + x + dx;
      __global const uchar* a = p - w;
      __global const uchar* b = p + w;
      gx += (a[1] + 2 * p[1] + b[1]) - (a[-1] + 2 * p[-1] + b[-1]);
      gy += (b[-1] + 2 * b[0] + b[1]) - (a[-1] + 2 * a[0] + a[1]);
    }
  const long m = (long)isqrt64(((ulong)((long)gx * gx + (long)gy * gy)) << 28);
  const long ux = ((long)gx * (1l << 28)) / m, uy = ((long)gy * (1l << 28)) / m;
  for (int sgn = -1; sgn <= 1; sgn += 2)
    for (long r = minR; r <= (long)maxR; ++r) {
      const long cx = x + sgn * ((r * ux + 8192) >> 14), cy = y + sgn * ((r * uy + 8192) >> 14);
      if (cx < 0 || cy < 0 || cx >= (long)w || cy >= (long)h) break;
      atomic_inc(acc + cy * w + cx);
    }
}
)CL";

bool voteGpu(Circles& c) {
  namespace g = hbx::gpu;
  const size_t cells = size_t{c.w} * c.h;
  g::Buffer in, edges, acc;
  return g::upload(in, c.src, c.w, c.h, c.stride) &&
         edges.create(c.edges, sizeof(uint32_t) * std::max<size_t>(c.edgeCount, 1), CL_MEM_READ_ONLY) &&
         acc.create(c.acc, sizeof(int32_t) * cells) &&
         g::run(g::kernel(kSource, "vote"), {c.edgeCount}, in, edges, acc, c.w, c.h, c.edgeCount, c.minR, c.maxR) &&
         g::download(c.acc, sizeof(int32_t) * c.w, c.h, 0, acc);
}

// Centres by falling votes, each kept when far enough from those kept before and when its
// best radius has enough edge pixels.
void selectCircles(Circles& c, int32_t* circles, uint32_t* count) {
  const uint32_t w = c.w, h = c.h, capacity = *count;
  // Gradient directions of pixel edges scatter by a few degrees, so a centre's votes spread
  // over its neighbours: peaks are taken on 3 x 3 sums (0 on the border), three rows of them
  // at a time in the radius plane (free until the radii are counted), with a column-sum row and
  // three rows of flags for the sums above the threshold. A candidate's sum goes to its vote
  // cell, which no later sum reads.
  uint32_t* sums = c.hist;  // 3 w, then w column sums, then 3 w flag bytes: within 5 w
  uint32_t* col = sums + 3 * size_t{w};
  auto* flags = reinterpret_cast<uint8_t*>(col + w);
  auto sumRow = [&](uint32_t y) { return sums + (y % 3) * size_t{w}; };
  auto flagRow = [&](uint32_t y) { return flags + (y % 3) * size_t{w}; };
  const uint32_t voteThreshold = c.voteThreshold;
  uint32_t nc = 0;
  auto pick = [&](uint32_t y) {
    const int32_t* s0 = reinterpret_cast<const int32_t*>(sumRow(y - 1));
    const int32_t* s1 = reinterpret_cast<const int32_t*>(sumRow(y));
    const int32_t* s2 = reinterpret_cast<const int32_t*>(sumRow(y + 1));
    const uint8_t* flag = flagRow(y);
    for (uint32_t x = 1; x + 1 < w; ++x) {
      if (x + 16 < w) {  // sixteen flags at a time: most are clear
        uint64_t a, b;
        std::memcpy(&a, flag + x, sizeof a);
        std::memcpy(&b, flag + x + 8, sizeof b);
        if (!(a | b)) {
          x += 15;
          continue;
        }
      }
      const int32_t v = s1[x];
      if (flag[x] && v > s1[x - 1] && v >= s1[x + 1] && v > s0[x] && v >= s2[x]) {
        const size_t i = size_t{y} * w + x;
        c.cands[nc++] = static_cast<uint32_t>(i);
        c.acc[i] = v;
      }
    }
  };
  std::memset(sumRow(0), 0, sizeof(uint32_t) * w);
  for (uint32_t y = 1; y + 1 < h; ++y) {
    const uint32_t* a0 = reinterpret_cast<const uint32_t*>(c.acc) + size_t{y - 1} * w;
    const uint32_t *a1 = a0 + w, *a2 = a1 + w;
    for (uint32_t x = 0; x < w; ++x) col[x] = a0[x] + a1[x] + a2[x];
    uint32_t* out = sumRow(y);
    uint8_t* flag = flagRow(y);
    out[0] = out[w - 1] = 0;
    flag[0] = flag[w - 1] = 0;
    for (uint32_t x = 1; x + 1 < w; ++x) {
      const uint32_t v = col[x - 1] + col[x] + col[x + 1];
      out[x] = v;
      flag[x] = (static_cast<int32_t>(v) > 0) & (v > voteThreshold);
    }
    if (y > 1) pick(y - 1);
  }
  std::memset(sumRow(h - 1), 0, sizeof(uint32_t) * w);
  pick(h - 2);
  std::sort(c.cands, c.cands + nc, [&](uint32_t a, uint32_t b) {
    return c.acc[a] != c.acc[b] ? c.acc[a] > c.acc[b] : a < b;
  });
  // Where each row's edges start in the edge plane (raster order), behind the radius counts.
  uint32_t* rowStart = c.hist + size_t{w} + h + 1;
  for (uint32_t y = 0, e = 0; y <= h; ++y) {
    while (e < c.edgeCount && c.edges[e] < uint64_t{y} * w) ++e;
    rowStart[y] = e;
  }
  const uint64_t minDist2 = uint64_t{c.minDist} * c.minDist;
  const uint64_t lo2 = uint64_t{c.minR} * c.minR, hi2 = uint64_t{c.maxR} * c.maxR;
  uint32_t found = 0;
  for (uint32_t k = 0; k < nc && found < capacity; ++k) {
    const int64_t cx = c.cands[k] % w, cy = c.cands[k] / w;
    bool near = false;
    for (uint32_t j = 0; j < found && !near; ++j) {
      const int64_t dx = circles[3 * j] - cx, dy = circles[3 * j + 1] - cy;
      near = uint64_t(dx * dx + dy * dy) < minDist2;
    }
    if (near) continue;
    std::fill(c.hist + c.minR, c.hist + c.maxR + 1, 0u);
    // Only the edges within maxR of the centre can count: the rows within maxR, and in each
    // the columns within sqrt(maxR^2 - dy^2).
    const int64_t firstRow = std::max<int64_t>(cy - c.maxR, 0), lastRow = std::min<int64_t>(cy + c.maxR, h - 1);
    for (int64_t ry = firstRow; ry <= lastRow; ++ry) {
      const int64_t dy = ry - cy;
      const int64_t reach = int64_t(isqrt64(hi2 - uint64_t(dy * dy)));
      const uint32_t* const rowEnd = c.edges + rowStart[ry + 1];
      const uint32_t* ep = std::lower_bound(static_cast<const uint32_t*>(c.edges + rowStart[ry]), rowEnd,
                                            uint64_t(ry * w + std::max<int64_t>(cx - reach, 0)),
                                            [](uint32_t e, uint64_t v) { return e < v; });
      const uint64_t last = uint64_t(ry * w + std::min<int64_t>(cx + reach, w - 1));
      for (; ep != rowEnd && *ep <= last; ++ep) {
        const int64_t dx = int64_t{*ep} - ry * w - cx;
        const uint64_t d2 = uint64_t(dx * dx + dy * dy);
        if (d2 < lo2) continue;
        const uint64_t r = (isqrt64(4 * d2) + 1) / 2;  // sqrt rounded to the nearest
        if (r >= c.minR && r <= c.maxR) ++c.hist[r];
      }
    }
    uint32_t best = c.minR;
    for (uint32_t r = c.minR; r <= c.maxR; ++r)
      if (c.hist[r] > c.hist[best]) best = r;
    if (c.hist[best] < std::max(c.minSupport, 1u)) continue;
    circles[3 * found] = static_cast<int32_t>(cx);
    circles[3 * found + 1] = static_cast<int32_t>(cy);
    circles[3 * found + 2] = static_cast<int32_t>(best);
    ++found;
  }
  *count = found;
}

void houghCircles(const uint8_t* src, uint32_t w, uint32_t h, uint32_t stride, int32_t* circles, uint32_t* count,
                  uint32_t edgeThreshold, uint32_t voteThreshold, uint32_t minR, uint32_t maxR, uint32_t minDist,
                  uint32_t minSupport, void* work, bool gpu) {
  if (w < 5 || h < 5 || uint64_t{w} * h > SIZE_MAX / 16 || uint64_t{w} * h > UINT32_MAX) {
    *count = 0;
    return;
  }
  const uint32_t reach = w + h;  // no circle of the image is larger
  if (maxR == 0 || maxR > reach) maxR = reach;
  minR = std::max(minR, 1u);
  if (minR > maxR) {
    *count = 0;
    return;
  }
  const size_t cells = size_t{w} * h;
  auto* base = reinterpret_cast<uint8_t*>(work);
  base += (4 - reinterpret_cast<uintptr_t>(base) % 4) % 4;  // the buffer has slack for this
  Circles c{src, w, h, stride, edgeThreshold, voteThreshold, minR, maxR, minDist, minSupport,
            reinterpret_cast<int32_t*>(base), reinterpret_cast<uint32_t*>(base + 4 * cells),
            reinterpret_cast<uint32_t*>(base + 8 * cells), reinterpret_cast<uint32_t*>(base + 12 * cells), 0};
  findEdges(c);
  if (!gpu) {
    voteCpu(c);
  } else if (!voteGpu(c)) {  // no device or a failed run: the CPU's votes, which equal it
    std::memset(c.acc, 0, sizeof(int32_t) * cells);
    voteCpu(c);
  }
  selectCircles(c, circles, count);
}

}  // namespace

extern "C" void hbxHoughCircleu8C(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                  int32_t* circles, uint32_t* circleCount, uint32_t edgeThreshold,
                                  uint32_t voteThreshold, uint32_t minRadius, uint32_t maxRadius, uint32_t minDist,
                                  uint32_t minSupport, void* work) {
  houghCircles(src, width, height, srcStride, circles, circleCount, edgeThreshold, voteThreshold, minRadius,
               maxRadius, minDist, minSupport, work, false);
}

extern "C" void hbxHoughCircleu8G(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                  int32_t* circles, uint32_t* circleCount, uint32_t edgeThreshold,
                                  uint32_t voteThreshold, uint32_t minRadius, uint32_t maxRadius, uint32_t minDist,
                                  uint32_t minSupport, void* work) {
  houghCircles(src, width, height, srcStride, circles, circleCount, edgeThreshold, voteThreshold, minRadius,
               maxRadius, minDist, minSupport, work, true);
}

HBX_API void hbxHoughCircleu8(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                              int32_t* circles, uint32_t* circleCount, uint32_t edgeThreshold, uint32_t voteThreshold,
                              uint32_t minRadius, uint32_t maxRadius, uint32_t minDist, uint32_t minSupport,
                              void* work) {
  if (!srcStride) srcStride = width;
  hbx::Call op(__func__, hbx::slot::hbxHoughCircleu8,
               {.gpu = !hbx::aligned(src, 16) || !hbx::aligned(work, 16) || !hbx::multipleOf(width, 8) ||
                       !hbx::multipleOf(srcStride, 8) || srcStride < width,
                .dsp = uint64_t{width} * height < HBX_DSP_MIN_SIZE || !hbx::aligned(src, 8) ||
                       !hbx::multipleOf(width, 4) || !hbx::multipleOf(srcStride, 8)});
  if (!src || !circles || !circleCount || !work) return op.reject("null pointer");
  if (srcStride < width) return op.reject("source stride below width");
  op.run<decltype(hbxHoughCircleu8C)>(src, width, height, srcStride, circles, circleCount, edgeThreshold,
                                      voteThreshold, minRadius, maxRadius, minDist, minSupport, work);
}
