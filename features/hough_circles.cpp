// Gradient Hough circles in the caller's work buffer: Sobel edges thinned along the gradient,
// centre votes along each edge's gradient line (on the CPU, or on the GPU with atomic
// counters), centres by falling votes, one radius per centre from the edge distances. All
// arithmetic is integer, so every level gives the same circles.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gpu/gpu.h"
#include "runtime/entry.h"

namespace {

// Exact floor(sqrt(n)).
inline uint64_t isqrt64(uint64_t n) {
  uint64_t r = 0, bit = uint64_t{1} << 62;
  while (bit > n) bit >>= 2;
  while (bit) {
    if (n >= r + bit) {
      n -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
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

// Gradients of pixels 2 or more from the border into acc as L1 magnitudes: 3 x 3 Sobel planes
// first (in the candidate and radius planes, free until the votes are in), then their 3 x 3
// sums, equal to sobel() above. Then the pixels at or above the threshold that are maxima
// along their gradient, rounded to 45 degrees; acc is cleared for the votes.
void findEdges(Circles& c) {
  const uint32_t w = c.w, h = c.h;
  const size_t cells = size_t{w} * h;
  auto* gx3 = reinterpret_cast<int32_t*>(c.cands);
  auto* gy3 = reinterpret_cast<int32_t*>(c.hist);
  for (uint32_t y = 1; y + 1 < h; ++y) {
    const uint8_t* p = c.src + size_t{y} * c.stride;
    const uint8_t *a = p - c.stride, *b = p + c.stride;
    int32_t* ox = gx3 + size_t{y} * w;
    int32_t* oy = gy3 + size_t{y} * w;
    for (uint32_t x = 1; x + 1 < w; ++x) {
      ox[x] = (a[x + 1] + 2 * p[x + 1] + b[x + 1]) - (a[x - 1] + 2 * p[x - 1] + b[x - 1]);
      oy[x] = (b[x - 1] + 2 * b[x] + b[x + 1]) - (a[x - 1] + 2 * a[x] + a[x + 1]);
    }
  }
  std::memset(c.acc, 0, sizeof(int32_t) * cells);
  auto* vx = reinterpret_cast<int32_t*>(c.edges);  // two rows of column sums
  int32_t* vy = vx + w;
  for (uint32_t y = 2; y + 2 < h; ++y) {
    const int32_t *x0 = gx3 + size_t{y - 1} * w, *x1 = x0 + w, *x2 = x1 + w;
    const int32_t *y0 = gy3 + size_t{y - 1} * w, *y1 = y0 + w, *y2 = y1 + w;
    for (uint32_t x = 1; x + 1 < w; ++x) {
      vx[x] = x0[x] + x1[x] + x2[x];
      vy[x] = y0[x] + y1[x] + y2[x];
    }
    int32_t* m = c.acc + size_t{y} * w;
    for (uint32_t x = 2; x + 2 < w; ++x) {
      const int32_t gx = vx[x - 1] + vx[x] + vx[x + 1], gy = vy[x - 1] + vy[x] + vy[x + 1];
      m[x] = (gx < 0 ? -gx : gx) + (gy < 0 ? -gy : gy);
    }
  }
  uint32_t n = 0;
  const int32_t tg22 = 13573, tg67 = 79109;  // tan(22.5) and tan(67.5) in 1/32768
  for (uint32_t y = 2; y + 2 < h; ++y)
    for (uint32_t x = 2; x + 2 < w; ++x) {
      const size_t i = size_t{y} * w + x;
      const int32_t m = c.acc[i];
      if (m == 0 || static_cast<uint32_t>(m) < c.edgeThreshold) continue;
      int32_t gx = 0, gy = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          gx += gx3[i + ptrdiff_t{dy} * w + dx];
          gy += gy3[i + ptrdiff_t{dy} * w + dx];
        }
      const int64_t ax = std::abs(gx), ay = std::abs(gy);
      ptrdiff_t off;
      if (ay * 32768 <= ax * tg22)
        off = 1;
      else if (ay * 32768 >= ax * tg67)
        off = w;
      else
        off = (gx ^ gy) < 0 ? ptrdiff_t{w} - 1 : ptrdiff_t{w} + 1;
      // Edges go to the edge plane behind the two rows of column sums, which are done.
      if (m > c.acc[i - off] && m >= c.acc[i + off]) c.edges[n++] = static_cast<uint32_t>(i);
    }
  c.edgeCount = n;
  std::memset(c.acc, 0, sizeof(int32_t) * cells);
}

// Votes of one edge pixel along both directions of its gradient, radius minR to maxR. The
// GPU kernel below repeats this arithmetic.
void voteCpu(Circles& c) {
  const int64_t w = c.w, h = c.h;
  for (uint32_t e = 0; e < c.edgeCount; ++e) {
    const int64_t x = c.edges[e] % c.w, y = c.edges[e] / c.w;
    int32_t gx, gy;
    sobel(c.src + size_t(y) * c.stride + size_t(x), c.stride, gx, gy);
    const uint64_t m = isqrt64((uint64_t(int64_t{gx} * gx + int64_t{gy} * gy)) << 28);
    const int64_t ux = (int64_t{gx} * (int64_t{1} << 28)) / int64_t(m);
    const int64_t uy = (int64_t{gy} * (int64_t{1} << 28)) / int64_t(m);
    for (int sgn = -1; sgn <= 1; sgn += 2)
      for (int64_t r = c.minR; r <= c.maxR; ++r) {
        const int64_t cx = x + sgn * ((r * ux + 8192) >> 14), cy = y + sgn * ((r * uy + 8192) >> 14);
        if (cx < 0 || cy < 0 || cx >= w || cy >= h) break;
        ++c.acc[cy * w + cx];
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
  // over its neighbours: peaks are taken on 3 x 3 sums (built in the radius plane, which is
  // free until the radii are counted).
  for (uint32_t y = 1; y + 1 < h; ++y) {
    const int32_t *a0 = c.acc + size_t{y - 1} * w, *a1 = a0 + w, *a2 = a1 + w;
    uint32_t* out = c.hist + size_t{y} * w;
    for (uint32_t x = 1; x + 1 < w; ++x)
      out[x] = static_cast<uint32_t>(a0[x - 1] + a0[x] + a0[x + 1] + a1[x - 1] + a1[x] + a1[x + 1] + a2[x - 1] +
                                     a2[x] + a2[x + 1]);
  }
  std::memset(c.acc, 0, sizeof(int32_t) * w);
  std::memset(c.acc + size_t{h - 1} * w, 0, sizeof(int32_t) * w);
  for (uint32_t y = 1; y + 1 < h; ++y) {
    int32_t* row = c.acc + size_t{y} * w;
    std::memcpy(row + 1, c.hist + size_t{y} * w + 1, sizeof(int32_t) * (w - 2));
    row[0] = row[w - 1] = 0;
  }
  uint32_t nc = 0;
  for (uint32_t y = 1; y + 1 < h; ++y)
    for (uint32_t x = 1; x + 1 < w; ++x) {
      const size_t i = size_t{y} * w + x;
      const int32_t v = c.acc[i];
      if (v > 0 && static_cast<uint32_t>(v) > c.voteThreshold && v > c.acc[i - 1] && v >= c.acc[i + 1] &&
          v > c.acc[i - w] && v >= c.acc[i + w])
        c.cands[nc++] = static_cast<uint32_t>(i);
    }
  std::sort(c.cands, c.cands + nc, [&](uint32_t a, uint32_t b) {
    return c.acc[a] != c.acc[b] ? c.acc[a] > c.acc[b] : a < b;
  });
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
    // Edges are in raster order: only the rows within maxR of the centre can count.
    const uint64_t firstRow = cy > int64_t{c.maxR} ? uint64_t(cy - c.maxR) : 0, lastRow = uint64_t(cy) + c.maxR;
    const uint32_t* const end = c.edges + c.edgeCount;
    const uint32_t* from = std::lower_bound(static_cast<const uint32_t*>(c.edges), end, uint64_t(firstRow * w),
                                            [](uint32_t e, uint64_t v) { return e < v; });
    const uint32_t* to = std::lower_bound(from, end, uint64_t((lastRow + 1) * w),
                                          [](uint32_t e, uint64_t v) { return e < v; });
    for (const uint32_t* ep = from; ep != to; ++ep) {
      const int64_t dx = int64_t{*ep % w} - cx, dy = int64_t{*ep / w} - cy;
      const uint64_t d2 = uint64_t(dx * dx + dy * dy);
      if (d2 < lo2 || d2 > hi2) continue;
      const uint64_t r = (isqrt64(4 * d2) + 1) / 2;  // sqrt rounded to the nearest
      if (r >= c.minR && r <= c.maxR) ++c.hist[r];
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
