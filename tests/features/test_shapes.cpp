// Shapes on point sets: level rules and rejections, every level against the reference, models
// of the hull and the fill, exact sides on extreme coordinates, clipping and allocation failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "runtime/entry.h"
#include "tests/features/heap_probe.h"
#include "tests/support/hbxtest.h"

namespace {

using Points = std::vector<int32_t>;  // x, y pairs

// Points in 16-byte aligned storage: `pad` extra pairs keep a slack for misaligned views.
struct PointBuf {
  // first counts int32 elements from the start of store to the next 16-byte boundary. With base %
  // 16 == 8 that is (16 - 8) / 4 = 2, and the outer % 16 turns an aligned base into 0 instead of
  // 4. shift is in elements too, so 1 moves the data 4 bytes off the boundary. The 8 spare
  // elements cover the largest offset used, 3 + 1.
  explicit PointBuf(const Points& p, size_t shift = 0) : store(p.size() + 8, 0) {
    auto base = reinterpret_cast<uintptr_t>(store.data());
    first = (16 - base % 16) % 16 / 4 + shift;
    std::copy(p.begin(), p.end(), store.begin() + first);
  }
  int32_t* data() { return store.data() + first; }
  std::vector<int32_t> store;
  // Valid only for the address store had in the constructor. A copied PointBuf gets another buffer
  // with the same first, so its alignment is not assured.
  size_t first;
};

// Both bounds are included, and n = 0 gives an empty list. The fixed seed repeats the same points
// from run to run, so a failure can be reproduced.
Points randomPoints(uint32_t n, int32_t lo, int32_t hi, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> d(lo, hi);
  Points p(2 * size_t{n});
  for (auto& v : p) v = d(rng);
  return p;
}

class Shapes : public testing::Test {
 protected:
  void SetUp() override {
    hbxtest::buildAllLevels();
    heapprobe::reset();
  }
  void TearDown() override {
    // LevelRules switches this global off for some cases, and the tests that follow must not
    // inherit that.
    HW_constraint_checks_enable = 1;
    heapprobe::reset();
  }
};

// ---- Level rules ---------------------------------------------------------------------------

TEST_F(Shapes, LevelRules) {
  PointBuf pts(randomPoints(1000, -50, 50, 1));
  int32_t* p = pts.data();
  int32_t l, t;
  uint32_t w, h, hc;
  alignas(16) int32_t hull[2008];
  alignas(16) uint32_t idx[1004];
  alignas(16) uint8_t img[64 * 8];
  const uint8_t v = 9;
  float r;
  // want is the letter levelOf reports for the level that really ran. A level 2 case whose rules
  // hold gives 'Q' and a level 3 case gives 'G'; when a rule fails, the call falls back and gives
  // 'V'.
  struct Case {
    const char* what;
    hbx::SlotRef slot;
    // checks is the value given to HW_constraint_checks_enable. It decides some rules only: a
    // rectangle over 999 points falls back with 1 but stays on level 2 with 0, while a misaligned
    // hull or a fill width of 60 falls back even with 0.
    int level, checks;
    std::function<void()> call;
    char want;
  };
  // The buffers are 16-byte aligned, so p + 1 is off by 4 bytes and p + 2, one whole point, by 8.
  // The default stride case passes 0 and stands for 8 * 3 = 24 bytes, which level 3 accepts, while
  // it refuses a stride of 60.
  const Case cases[] = {
      {"rect 1000 aligned", hbx::slot::hbxBoundingRectangle, 2, 1, [&] { hbxBoundingRectangle(p, 1000, &l, &t, &w, &h); }, 'Q'},
      {"rect 999", hbx::slot::hbxBoundingRectangle, 2, 1, [&] { hbxBoundingRectangle(p, 999, &l, &t, &w, &h); }, 'V'},
      {"rect 999 unchecked", hbx::slot::hbxBoundingRectangle, 2, 0, [&] { hbxBoundingRectangle(p, 999, &l, &t, &w, &h); }, 'Q'},
      {"rect misaligned", hbx::slot::hbxBoundingRectangle, 2, 1, [&] { hbxBoundingRectangle(p + 1, 999, &l, &t, &w, &h); }, 'V'},
      {"rect gpu has no rule", hbx::slot::hbxBoundingRectangle, 3, 1, [&] { hbxBoundingRectangle(p + 1, 5, &l, &t, &w, &h); }, 'G'},
      {"hull 0 points dsp", hbx::slot::hbxFindConvexHull, 2, 0, [&] { hbxFindConvexHull(p, 0, hull, &hc, idx); }, 'V'},
      {"hull 0 points gpu", hbx::slot::hbxFindConvexHull, 3, 1, [&] { hbxFindConvexHull(p, 0, hull, &hc, idx); }, 'V'},
      {"hull 1 point gpu", hbx::slot::hbxFindConvexHull, 3, 1, [&] { hbxFindConvexHull(p, 1, hull, &hc, idx); }, 'G'},
      {"hull hull misaligned", hbx::slot::hbxFindConvexHull, 2, 0, [&] { hbxFindConvexHull(p, 9, hull + 1, &hc, idx); }, 'V'},
      {"hull indices misaligned", hbx::slot::hbxFindConvexHull, 3, 1, [&] { hbxFindConvexHull(p, 9, hull, &hc, idx + 1); }, 'V'},
      {"hull points misaligned", hbx::slot::hbxFindConvexHull, 3, 1, [&] { hbxFindConvexHull(p + 2, 9, hull, &hc, idx); }, 'V'},
      {"fill ok dsp", hbx::slot::hbxFillConvexPolyu8, 2, 0, [&] { hbxFillConvexPolyu8(3, p, 1, &v, img, 64, 8, 64); }, 'Q'},
      {"fill width 60", hbx::slot::hbxFillConvexPolyu8, 2, 0, [&] { hbxFillConvexPolyu8(3, p, 1, &v, img, 60, 8, 64); }, 'V'},
      {"fill stride 60", hbx::slot::hbxFillConvexPolyu8, 3, 1, [&] { hbxFillConvexPolyu8(3, p, 1, &v, img, 8, 7, 60); }, 'V'},
      {"fill default stride 8x3", hbx::slot::hbxFillConvexPolyu8, 3, 1, [&] { hbxFillConvexPolyu8(3, p, 3, &v, img, 8, 4, 0); }, 'G'},
      {"fill dst misaligned", hbx::slot::hbxFillConvexPolyu8, 3, 1, [&] { hbxFillConvexPolyu8(3, p, 1, &v, img + 8, 8, 7, 64); }, 'V'},
      {"test ok", hbx::slot::hbxPointPolygonTest, 2, 0, [&] { hbxPointPolygonTest(2, p, 0, 0, 0, &r); }, 'Q'},
      {"test 1 point", hbx::slot::hbxPointPolygonTest, 3, 1, [&] { hbxPointPolygonTest(1, p, 0, 0, 0, &r); }, 'V'},
      {"test misaligned", hbx::slot::hbxPointPolygonTest, 2, 0, [&] { hbxPointPolygonTest(5, p + 2, 0, 0, 0, &r); }, 'V'},
  };
  for (const Case& c : cases) {
    // The level and the checks flag must both be set before the call, because the previous case
    // has left its own values in them.
    hbxtest::setLevel(c.slot, c.level);
    HW_constraint_checks_enable = c.checks;
    EXPECT_EQ(hbxtest::levelOf(c.call), c.want) << c.what;
  }
}

TEST_F(Shapes, RejectionsWriteOneLineAndNoOutput) {
  alignas(16) int32_t p[8] = {0, 0, 5, 0, 5, 5, 0, 5};
  // The outputs are loaded with 7 so that a write by a rejected call can be seen at the end.
  int32_t l = 7, t = 7;
  uint32_t w = 7, h = 7, hc = 7;
  alignas(16) int32_t hull[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  alignas(16) uint32_t idx[4] = {7, 7, 7, 7};
  hbxtest::Plane img(24, 4);
  const uint8_t v[3] = {1, 2, 3};
  float r = 7;
  // Each call has one bad argument. Stride 23 is one byte short of 8 * 3 = 24. With 0x40000001
  // channels the row needs 8 * 0x40000001 = 0x200000008 bytes, which cut to 32 bits is 8, so a
  // stride of 24 would look large enough if the product wrapped.
  const std::function<void()> calls[] = {
      [&] { hbxBoundingRectangle(nullptr, 4, &l, &t, &w, &h); },
      [&] { hbxBoundingRectangle(p, 4, &l, nullptr, &w, &h); },
      [&] { hbxBoundingRectangle(p, 4, &l, &t, &w, nullptr); },
      [&] { hbxFindConvexHull(nullptr, 4, hull, &hc, idx); },
      [&] { hbxFindConvexHull(p, 4, nullptr, &hc, idx); },
      [&] { hbxFindConvexHull(p, 4, hull, nullptr, idx); },
      [&] { hbxFindConvexHull(p, 4, hull, &hc, nullptr); },
      [&] { hbxFillConvexPolyu8(4, nullptr, 3, v, img.data(), 8, 4, 0); },
      [&] { hbxFillConvexPolyu8(4, p, 3, nullptr, img.data(), 8, 4, 0); },
      [&] { hbxFillConvexPolyu8(4, p, 3, v, nullptr, 8, 4, 0); },
      [&] { hbxFillConvexPolyu8(4, p, 3, v, img.data(), 0, 4, 0); },
      [&] { hbxFillConvexPolyu8(4, p, 3, v, img.data(), 8, 0, 0); },
      [&] { hbxFillConvexPolyu8(4, p, 3, v, img.data(), 8, 4, 23); },
      // width x channels beyond 32 bits: no default stride, and no wrapped one passes
      [&] { hbxFillConvexPolyu8(4, p, 0x40000001u, v, img.data(), 8, 4, 0); },
      [&] { hbxFillConvexPolyu8(4, p, 0x40000001u, v, img.data(), 8, 4, 24); },
      [&] { hbxPointPolygonTest(4, nullptr, 1, 1, 0, &r); },
      [&] { hbxPointPolygonTest(4, p, 1, 1, 0, nullptr); },
  };
  for (int level = 0; level < 4; ++level) {
    for (size_t i = 0; i < std::size(calls); ++i) {
      // The list does not say which function a call uses, so the four slots are moved to the level
      // together.
      for (hbx::SlotRef s : {hbx::slot::hbxBoundingRectangle, hbx::slot::hbxFindConvexHull,
                             hbx::slot::hbxFillConvexPolyu8, hbx::slot::hbxPointPolygonTest})
        hbxtest::setLevel(s, level);
      // A new capture for each call ties the single error line to that call.
      hbxtest::LogCapture log;
      calls[i]();
      EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u) << "call " << i << " level " << level;
    }
  }
  // One check after the loops is enough, since nothing resets the outputs between calls.
  EXPECT_TRUE(l == 7 && t == 7 && w == 7 && h == 7 && hc == 7 && r == 7);
  EXPECT_TRUE(std::all_of(hull, hull + 8, [](int32_t x) { return x == 7; }));
  EXPECT_TRUE(std::all_of(idx, idx + 4, [](uint32_t x) { return x == 7; }));
  EXPECT_TRUE(img.untouched());
}

// ---- Bounding rectangle --------------------------------------------------------------------

TEST_F(Shapes, BoundingRectangleAtEveryLevel) {
  // Counts around every vector width and its 4x unrolling, and the int32 extremes.
  for (uint32_t n : {0u, 1u, 2u, 3u, 7u, 8u, 31u, 64u, 65u, 1000u, 4099u}) {
    Points pts = randomPoints(n, -1000, 1000, n);
    // For n = 3 this puts INT32_MIN in the x of point 1 and INT32_MAX in the y of point 2, so the
    // extremes are not in the first point, and one of them is in the very last.
    if (n > 2) pts[2 * (n / 2)] = INT32_MIN, pts[2 * (n - 1) + 1] = INT32_MAX;
    // No points means a rectangle of four zeros, so these stay as they are for n = 0.
    int32_t wl = 0, wt = 0;
    uint32_t ww = 0, wh = 0;
    if (n) {
      int32_t x0 = pts[0], x1 = pts[0], y0 = pts[1], y1 = pts[1];
      for (uint32_t i = 0; i < n; ++i)
        x0 = std::min(x0, pts[2 * i]), x1 = std::max(x1, pts[2 * i]), y0 = std::min(y0, pts[2 * i + 1]),
        y1 = std::max(y1, pts[2 * i + 1]);
      // Both ends count, hence the + 1. The subtraction needs 64 bits: from INT32_MIN to 1000 the
      // width is 2147484649, which is too large for int32 but fits uint32.
      wl = x0, wt = y0, ww = uint32_t(int64_t{x1} - x0 + 1), wh = uint32_t(int64_t{y1} - y0 + 1);
    }
    // Shift 0 gives aligned points and shift 1 misaligned ones; the result must be the same
    // whether or not a level's alignment rule sends the call elsewhere.
    for (size_t shift : {0, 1}) {
      PointBuf buf(pts, shift);
      hbxtest::atEachLevel(hbx::slot::hbxBoundingRectangle, [&](int level) {
        // Starting from 1 shows that the zeros for n = 0 are really written.
        int32_t l = 1, t = 1;
        uint32_t w = 1, h = 1;
        hbxBoundingRectangle(buf.data(), n, &l, &t, &w, &h);
        EXPECT_TRUE(l == wl && t == wt && w == ww && h == wh) << "n " << n << " level " << level;
      });
    }
  }
}

// ---- Convex hull ---------------------------------------------------------------------------

int64_t cross(const int32_t* a, const int32_t* b, const int32_t* c) {
  // Positive when a, b, c turn from +x towards +y: (0,0), (1,0), (0,1) gives 1 * 1 - 0 * 0 = 1.
  // Zero means collinear. 64 bits are enough for the random points, whose differences reach 200000
  // and products 4e10, but not for the int32 extremes, so that case compares indices instead.
  return (int64_t{b[0]} - a[0]) * (int64_t{c[1]} - a[1]) - (int64_t{b[1]} - a[1]) * (int64_t{c[0]} - a[0]);
}

struct Hull {
  std::vector<int32_t> pts;
  std::vector<uint32_t> idx;
  uint32_t count;
};

// Runs the hull and trims both outputs to the reported count. A hull has at most n vertices, so
// the elements after the first n points and n indices must keep the fill pattern; a changed one
// means a write past the end. The odd starting count makes a call that never sets it stand out.
Hull hullOf(const Points& p) {
  const uint32_t n = uint32_t(p.size() / 2);
  PointBuf buf(p);
  std::vector<int32_t> hull(2 * n + 8, 0x5A5A5A5A);
  std::vector<uint32_t> idx(n + 4, 0x5A5A5A5A);
  uint32_t c = 12345;
  hbxFindConvexHull(buf.data(), n, hull.data(), &c, idx.data());
  EXPECT_TRUE(std::all_of(hull.begin() + 2 * n, hull.end(), [](int32_t v) { return v == 0x5A5A5A5A; }));
  EXPECT_TRUE(std::all_of(idx.begin() + n, idx.end(), [](uint32_t v) { return v == 0x5A5A5A5A; }));
  hull.resize(2 * size_t{c});
  idx.resize(c);
  return {hull, idx, c};
}

TEST_F(Shapes, ConvexHullIsStrictlyConvexAndHoldsEveryPoint) {
  for (uint32_t seed = 0; seed < 6; ++seed) {
    // Small ranges give many duplicates and collinear runs.
    const Points p = randomPoints(seed < 3 ? 300 : 40, seed < 3 ? -6 : -100000, seed < 3 ? 6 : 100000, seed);
    hbxtest::atEachLevel(hbx::slot::hbxFindConvexHull, [&](int level) {
      const Hull h = hullOf(p);
      // The turn check needs three different vertices: with two, (i + 2) % 2 is i again and cross
      // gives 0. On failure ASSERT leaves only the lambda, so the other levels still run.
      ASSERT_GE(h.count, 3u);
      // Starts at the smallest (x, y); every vertex is the point it names.
      for (uint32_t i = 0; i < h.count; ++i) {
        // Comparing coordinates through the index works with duplicates too, as it does not demand
        // a particular one of several equal points.
        EXPECT_EQ(h.pts[2 * i], p[2 * h.idx[i]]);
        EXPECT_EQ(h.pts[2 * i + 1], p[2 * h.idx[i] + 1]);
        EXPECT_LE(std::make_pair(h.pts[0], h.pts[1]), std::make_pair(h.pts[2 * i], h.pts[2 * i + 1]));
      }
      for (uint32_t i = 0; i < h.count; ++i) {
        const int32_t* a = &h.pts[2 * i];
        const int32_t* b = &h.pts[2 * ((i + 1) % h.count)];
        // A strict turn at each vertex rules out collinear and repeated vertices and fixes the
        // direction. The loop below then asks that no input point lies on the outer side of an
        // edge; points on the edge give 0 and are allowed.
        EXPECT_GT(cross(a, b, &h.pts[2 * ((i + 2) % h.count)]), 0) << "level " << level;
        for (size_t k = 0; k < p.size(); k += 2) EXPECT_GE(cross(a, b, &p[k]), 0);
      }
    });
  }
}

// These cases pin the exact indices. Three equal points give the first one, index 0. In the
// collinear case point 4 at (0,0) is the smallest and point 0 at (3,3) the other end, so the
// answer is 4, 0 and the points between are dropped. In the last case differences reach 2^32 - 1,
// so a product comes close to 2^64.
TEST_F(Shapes, ConvexHullDegenerateSets) {
  struct Case {
    Points in;
    std::vector<uint32_t> idx;
  };
  const Case cases[] = {
      {{}, {}},
      {{4, 4}, {0}},
      {{4, 4, 4, 4, 4, 4}, {0}},
      {{3, 3, 1, 1, 2, 2, 1, 1, 0, 0}, {4, 0}},                 // collinear, with a duplicate
      {{0, 0, 10, 0, 10, 10, 0, 10, 5, 0, 5, 5}, {0, 1, 2, 3}},  // a point on an edge is no vertex
      // extremes of int32: orientations need more than 64 bits
      {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX - 1,
        INT32_MAX - 1},
       {0, 1, 2, 3}},
  };
  for (const Case& c : cases)
    hbxtest::atEachLevel(hbx::slot::hbxFindConvexHull, [&](int) { EXPECT_EQ(hullOf(c.in).idx, c.idx); });
}

// ---- Polygon fill --------------------------------------------------------------------------

// Model: a pixel is set when it lies inside or on the polygon's boundary widened by half a
// pixel along each row (the rounding of the crossings), i.e. between the row's crossings.
std::vector<uint8_t> fillModel(const Points& p, uint32_t ch, const uint8_t* v, uint32_t w, uint32_t h,
                               uint8_t bg) {
  // The model image has no row padding and starts from bg, which must equal the byte the caller
  // puts in the destination, because pixels outside the polygon are compared as well.
  std::vector<uint8_t> img(size_t{w} * h * ch, bg);
  const size_t n = p.size() / 2;
  for (uint32_t y = 0; y < h; ++y) {
    // A row that no edge touches keeps this reversed range, so the pixel loop below does not run
    // for it.
    double lo = INFINITY, hi = -INFINITY;
    for (size_t i = 0; i < n; ++i) {
      double xa = p[2 * i], ya = p[2 * i + 1], xb = p[2 * ((i + 1) % n)], yb = p[2 * ((i + 1) % n) + 1];
      // A horizontal edge has no single crossing and would divide by zero below, so it adds its
      // two ends to its own row.
      if (ya == yb) {
        if (ya == y) lo = std::min({lo, xa, xb}), hi = std::max({hi, xa, xb});
      } else if (y >= std::min(ya, yb) && y <= std::max(ya, yb)) {
        // Going from the smaller y makes the result independent of the direction in which the edge
        // is listed.
        if (ya > yb) std::swap(xa, xb), std::swap(ya, yb);
        // Rounds to the nearest column, with halves going up. Edge (5,1)-(60,8) at row 2 gives 5 +
        // 1 * 55 / 7 + 0.5 = 13.36, so column 13.
        const double x = std::floor(xa + (y - ya) * (xb - xa) / (yb - ya) + 0.5);
        lo = std::min(lo, x), hi = std::max(hi, x);
      }
    }
    // The range is clipped while still in double, so crossings far outside the image never reach
    // the conversion to size_t.
    for (double x = std::max(lo, 0.0); x <= std::min(hi, double(w) - 1); ++x)
      for (uint32_t c = 0; c < ch; ++c) img[(size_t{y} * w + size_t(x)) * ch + c] = v[c];
  }
  return img;
}

TEST_F(Shapes, FillConvexPolyMatchesTheModelAtEveryLevelAndLayout) {
  // One value per channel, enough for the largest channel count tried, 5.
  const uint8_t v[5] = {200, 17, 99, 3, 250};
  const Points polys[] = {
      {5, 1, 60, 8, 40, 30, 2, 20},           // inside
      {-30, -10, 90, 4, 20, 80},              // clipped on three sides
      {10, 5, 10, 5, 10, 5},                  // one pixel
      {3, 7, 50, 7},                          // a horizontal line
      {-5, 2, 12, 2, 12, 9, -5, 9},           // a rectangle crossing the left edge
      {INT32_MIN, INT32_MIN, INT32_MAX, 0, 0, INT32_MAX},  // extreme coordinates
      {100, 100, 200, 100, 150, 300},         // entirely outside
  };
  const uint32_t w = 67, h = 37;
  for (uint32_t ch : {1u, 2u, 3u, 4u, 5u})
    for (const Points& poly : polys) {
      PointBuf pts(poly);
      const auto want = fillModel(poly, ch, v, w, h, 0x11);
      hbxtest::atEachLevelAndLayout(
          "fill ch " + std::to_string(ch), hbx::slot::hbxFillConvexPolyu8,
          [&](const hbxtest::Layout& l) {
            // The payload row is w * ch bytes wide, and the pad, offset and zero stride come from
            // the layout under test. The guard check after the fill catches writes that the
            // payload comparison cannot see.
            hbxtest::Operand dst = hbxtest::operand({w, h, l.pad, l.offset, l.zeroStride}, w * ch, h);
            dst.plane.fill(0x11);
            hbxFillConvexPolyu8(int32_t(poly.size() / 2), pts.data(), ch, v, dst.plane.data(), w, h, dst.stride);
            EXPECT_TRUE(hbxtest::samePayload(dst.plane, want));
            EXPECT_TRUE(dst.plane.guardsIntact());
          },
          false);
    }
}

TEST_F(Shapes, FillConvexPolyWritesNothingForNoPointsOrChannels) {
  alignas(16) int32_t p[6] = {0, 0, 7, 0, 3, 3};
  const uint8_t v = 1;
  // Zero or negative point counts and zero channels are valid calls with nothing to draw: unlike
  // the rejections they must log nothing.
  hbxtest::atEachLevel(hbx::slot::hbxFillConvexPolyu8, [&](int) {
    hbxtest::Plane img(8, 4);
    hbxtest::LogCapture log;
    hbxFillConvexPolyu8(0, p, 1, &v, img.data(), 8, 4, 0);
    hbxFillConvexPolyu8(-3, p, 1, &v, img.data(), 8, 4, 0);
    hbxFillConvexPolyu8(3, p, 0, &v, img.data(), 8, 4, 0);
    EXPECT_TRUE(img.untouched());
    EXPECT_TRUE(log.lines.empty());
  });
}

// ---- Point in polygon ----------------------------------------------------------------------

TEST_F(Shapes, PointPolygonTestSidesAndDistances) {
  // A concave polygon (a square with a notch from the top), and extreme coordinates.
  const Points notch = {0, 0, 4, 0, 5, 3, 6, 0, 10, 0, 10, 10, 0, 10};
  // The bottom edge rises by 1 over the whole int32 range, so at x = 0 it is about half a unit
  // above INT32_MIN: (0, INT32_MIN) is outside and (0, INT32_MIN + 1) inside. Rounding in the side
  // test would lose that difference.
  const Points huge = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN + 1, INT32_MAX, INT32_MAX};
  struct Case {
    const Points* poly;
    int32_t x, y;
    // side is the expected sign, 1 inside, 0 on the boundary and -1 outside; dist is the signed
    // distance. NAN in dist means its size is not compared.
    float side, dist;
  };
  const Case cases[] = {
      {&notch, 2, 5, 1, 2},    {&notch, 5, 1, -1, -0.6324555f}, {&notch, 5, 3, 0, 0},
      {&notch, 0, 0, 0, 0},    {&notch, 10, 4, 0, 0},           {&notch, 12, 4, -1, -2},
      {&notch, 5, 5, 1, 2},    {&notch, -1, 0, -1, -1},         {&notch, 4, 11, -1, -1},
      // either side of the nearly flat bottom edge and of the diagonal, and on the diagonal
      {&huge, 0, INT32_MIN, -1, NAN}, {&huge, 0, INT32_MIN + 1, 1, NAN}, {&huge, 1, 0, 1, NAN},
      {&huge, 0, 1, -1, NAN},         {&huge, -7, -7, 0, 0},
  };
  for (const Case& c : cases) {
    PointBuf pts(*c.poly);
    hbxtest::atEachLevel(hbx::slot::hbxPointPolygonTest, [&](int level) {
      const uint32_t n = uint32_t(c.poly->size() / 2);
      float side = 9, dist = 9;
      hbxPointPolygonTest(n, pts.data(), c.x, c.y, 0, &side);
      hbxPointPolygonTest(n, pts.data(), c.x, c.y, 1, &dist);
      EXPECT_EQ(side, c.side) << c.x << "," << c.y << " level " << level;
      if (!std::isnan(c.dist)) {
        EXPECT_NEAR(dist, c.dist, 1e-6) << c.x << "," << c.y;
      }
      // The two modes must agree on the side. This also covers the cases with NAN, where only the
      // sign of the distance is checked.
      EXPECT_EQ(dist > 0, side > 0);
      EXPECT_EQ(dist == 0, side == 0);
    });
  }
  // One point acts as a polygon without an inside: the origin is 5 away from (3,4), giving -5, and
  // the point itself gives 0. No points at all counts as outside, with -1 or the lowest float.
  // Each expected value differs from the one before it in r, so a call that writes nothing fails.
  alignas(16) int32_t one[2] = {3, 4};
  float r = 0;
  hbxPointPolygonTest(1, one, 0, 0, 1, &r);
  EXPECT_FLOAT_EQ(r, -5);
  hbxPointPolygonTest(1, one, 3, 4, 0, &r);
  EXPECT_EQ(r, 0);
  hbxPointPolygonTest(0, one, 3, 4, 0, &r);
  EXPECT_EQ(r, -1);
  hbxPointPolygonTest(0, one, 3, 4, 1, &r);
  EXPECT_EQ(r, -FLT_MAX);
}

// ---- Allocation failure ----------------------------------------------------------------------

TEST_F(Shapes, AllocationFailureWritesAPlainLineAndAnEmptyResult) {
  const Points p = randomPoints(50, 0, 30, 3);
  PointBuf pts(p);
  hbxtest::atEachLevel(hbx::slot::hbxFindConvexHull, [&](int) {
    alignas(16) int32_t hull[100];
    alignas(16) uint32_t idx[50];
    // Not 0 beforehand, so the test shows that the failing call itself reports an empty hull.
    uint32_t c = 77;
    hbxtest::LogCapture log;
    // Failures are switched on after the capture is built and off before the checks, so they are
    // limited to the tested call.
    heapprobe::failAll(true);
    hbxFindConvexHull(pts.data(), 50, hull, &c, idx);
    heapprobe::failAll(false);
    EXPECT_EQ(c, 0u);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
  });
  // The fill has no count to clear, so its failure shows as an untouched image and one error line.
  hbxtest::atEachLevel(hbx::slot::hbxFillConvexPolyu8, [&](int) {
    hbxtest::Plane img(32, 32);
    const uint8_t v = 1;
    hbxtest::LogCapture log;
    heapprobe::failAll(true);
    hbxFillConvexPolyu8(50, pts.data(), 1, &v, img.data(), 32, 32, 0);
    heapprobe::failAll(false);
    EXPECT_TRUE(img.untouched());
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
  });
  EXPECT_EQ(heapprobe::live(), 0u);
}

}  // namespace
