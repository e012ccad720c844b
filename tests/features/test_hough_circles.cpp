// Hough circles: level rules (the DSP's size rule is a "below" rule), rejections, synthetic
// discs found at every level with the reference's exact circles, the capacity, any work
// buffer alignment, the GPU's votes against the CPU's, and a plain model of the documented
// steps on noisy discs with varied parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "gpu/gpu.h"
#include "runtime/entry.h"
#include "tests/support/hbxtest.h"

namespace {

struct Disc {
  int x, y, r;
};

// Draws filled discs of 220 on a ground of 20, rim included. Parts outside the image are clipped
// by the loops, and the padding between w and stride keeps the ground value.
std::vector<uint8_t> discs(uint32_t w, uint32_t h, uint32_t stride, const std::vector<Disc>& d) {
  std::vector<uint8_t> img(size_t{stride} * h, 20);
  for (const Disc& c : d)
    for (int y = 0; y < int(h); ++y)
      for (int x = 0; x < int(w); ++x)
        if ((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) <= c.r * c.r) img[size_t(y) * stride + x] = 220;
  return img;
}

// circles holds (x, y, radius) triples; detect adds one guard triple of -7 behind the capacity.
struct Found {
  std::vector<int32_t> circles;
  uint32_t count;
};

// Uses one set of settings throughout: edge threshold 1500, votes 100, radii 8 to 60, centres at
// least 20 apart, support 30. The 16 spare work bytes leave room for workShift, which must not
// exceed them.
Found detect(const uint8_t* src, uint32_t w, uint32_t h, uint32_t stride, uint32_t capacity, size_t workShift = 0) {
  std::vector<uint8_t> work(HBX_HOUGH_CIRCLE_WORK_BYTES(w, h) + 16);
  Found f{std::vector<int32_t>(3 * size_t{capacity} + 3, -7), capacity};
  hbxHoughCircleu8(src, w, h, stride, f.circles.data(), &f.count, 1500, 100, 8, 60, 20, 30, work.data() + workShift);
  return f;
}

class HoughCircles : public testing::Test {
 protected:
  void SetUp() override { hbxtest::buildAllLevels(); }
  // LevelRules switches the global flag off for one case, so it is restored here.
  void TearDown() override { HW_constraint_checks_enable = 1; }
};

TEST_F(HoughCircles, LevelRules) {
  static std::vector<uint8_t> img(176 * 145 + 64), work(HBX_HOUGH_CIRCLE_WORK_BYTES(176, 145) + 64);
  // Moves up to the next multiple of 16: an address ending in 9 gains 7, and the outer % 16 turns
  // a gain of 16 into 0 when it is already aligned. The 64 spare bytes cover this shift and the
  // offsets used in the cases.
  uint8_t* s = img.data() + (16 - reinterpret_cast<uintptr_t>(img.data()) % 16) % 16;
  uint8_t* wk = work.data() + (16 - reinterpret_cast<uintptr_t>(work.data()) % 16) % 16;
  int32_t circles[30];
  uint32_t n;
  // Builds a call to be run later. The arguments are captured by value because they are gone once
  // this lambda returns; circles and n outlive the cases, so they are captured by reference. n is
  // set back to 10, the number of triples in circles, before each run.
  auto call = [&](const uint8_t* p, uint32_t w, uint32_t h, uint32_t st, void* wb) {
    return [=, &circles, &n] {
      n = 10;
      hbxHoughCircleu8(p, w, h, st, circles, &n, 100, 10, 5, 20, 10, 10, wb);
    };
  };
  struct Case {
    const char* what;
    int level, checks;
    std::function<void()> call;
    char want;
  };
  // 176 x 144 is the smallest size here that the DSP keeps; one row fewer moves off it unless the
  // checks are disabled. The GPU refuses a work buffer 4 bytes off alignment, while the DSP
  // accepts one at an odd address, as the last case shows.
  const Case cases[] = {
      {"gpu ok", 3, 1, call(s, 176, 100, 0, wk), 'G'},
      {"gpu src misaligned", 3, 1, call(s + 8, 168, 100, 176, wk), 'V'},
      {"gpu work misaligned", 3, 1, call(s, 176, 100, 0, wk + 4), 'V'},
      {"gpu width 172", 3, 1, call(s, 172, 100, 176, wk), 'V'},
      {"gpu stride 172", 3, 1, call(s, 168, 100, 172, wk), 'V'},
      {"dsp at the size", 2, 1, call(s, 176, 144, 0, wk), 'Q'},
      {"dsp below the size", 2, 1, call(s, 176, 143, 0, wk), 'V'},
      {"dsp below, unchecked", 2, 0, call(s, 176, 143, 0, wk), 'Q'},
      {"dsp width 174", 2, 1, call(s, 174, 145, 176, wk), 'V'},
      {"dsp stride 180", 2, 1, call(s, 176, 140, 180, wk), 'V'},
      {"dsp src 4-aligned", 2, 1, call(s + 4, 172, 145, 176, wk), 'V'},
      {"dsp src 8-aligned", 2, 1, call(s + 8, 176, 145, 176, wk + 1), 'Q'},
  };
  for (const Case& c : cases) {
    hbxtest::setLevel(hbx::slot::hbxHoughCircleu8, c.level);
    HW_constraint_checks_enable = c.checks;
    EXPECT_EQ(hbxtest::levelOf(c.call), c.want) << c.what;
  }
}

TEST_F(HoughCircles, RejectionsWriteOneLineAndNoOutput) {
  std::vector<uint8_t> img(64 * 64, 1), work(HBX_HOUGH_CIRCLE_WORK_BYTES(64, 64));
  int32_t circles[3] = {7, 7, 7};
  uint32_t n = 1;
  // The first four each pass one null pointer; the fifth has a stride of 63 for a width of 64.
  const std::function<void()> calls[] = {
      [&] { hbxHoughCircleu8(nullptr, 64, 64, 0, circles, &n, 100, 10, 5, 20, 10, 10, work.data()); },
      [&] { hbxHoughCircleu8(img.data(), 64, 64, 0, nullptr, &n, 100, 10, 5, 20, 10, 10, work.data()); },
      [&] { hbxHoughCircleu8(img.data(), 64, 64, 0, circles, nullptr, 100, 10, 5, 20, 10, 10, work.data()); },
      [&] { hbxHoughCircleu8(img.data(), 64, 64, 0, circles, &n, 100, 10, 5, 20, 10, 10, nullptr); },
      [&] { hbxHoughCircleu8(img.data(), 64, 64, 63, circles, &n, 100, 10, 5, 20, 10, 10, work.data()); },
  };
  for (int level = 0; level < 4; ++level)
    for (size_t i = 0; i < std::size(calls); ++i) {
      hbxtest::setLevel(hbx::slot::hbxHoughCircleu8, level);
      hbxtest::LogCapture log;
      calls[i]();
      EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u) << "call " << i << " level " << level;
    }
  // n keeps its input value of 1 after a rejection, so the count alone does not tell a caller that
  // the call was refused.
  EXPECT_TRUE(circles[0] == 7 && circles[1] == 7 && circles[2] == 7 && n == 1);
}

// Three discs are found within a pixel; every level, and every work alignment, gives the
// reference's circles exactly; nothing beyond the capacity is written.
TEST_F(HoughCircles, DiscsAreFoundAlikeAtEveryLevel) {
  const uint32_t w = 200, h = 160, stride = 208;
  // The discs do not touch: the closest centres are about 70 apart, against radii of 22 and 35,
  // and well beyond the minimum distance of 20.
  const std::vector<Disc> truth = {{50, 50, 30}, {140, 60, 22}, {100, 118, 35}};
  const std::vector<uint8_t> img = discs(w, h, stride, truth);
  hbxtest::setLevel(hbx::slot::hbxHoughCircleu8, 0);
  const Found ref = detect(img.data(), w, h, stride, 10);
  ASSERT_EQ(ref.count, 3u);
  for (const Disc& d : truth) {
    bool seen = false;
    // Circles come out by strength and not in the order of truth, so each disc is looked for in
    // the whole result.
    for (uint32_t i = 0; i < ref.count; ++i) {
      const int32_t* c = &ref.circles[3 * i];
      seen |= std::abs(c[0] - d.x) <= 1 && std::abs(c[1] - d.y) <= 1 && std::abs(c[2] - d.r) <= 1;
    }
    EXPECT_TRUE(seen) << d.x << " " << d.y << " " << d.r;
  }
  hbxtest::atEachLevel(hbx::slot::hbxHoughCircleu8, [&](int level) {
    for (size_t shift : {0, 1, 2, 3}) {
      const Found f = detect(img.data(), w, h, stride, 10, shift);
      EXPECT_EQ(f.count, ref.count) << level;
      // Compares all 33 values, including the unused triples and the guard, so a stray write at
      // one level shows up too.
      EXPECT_EQ(f.circles, ref.circles) << level << " shift " << shift;
    }
    // With room for one circle the result must be the first of the full list, the strongest, and
    // everything behind it must stay -7.
    const Found one = detect(img.data(), w, h, stride, 1);
    ASSERT_EQ(one.count, 1u);
    EXPECT_TRUE(std::equal(one.circles.begin(), one.circles.begin() + 3, ref.circles.begin()));
    EXPECT_TRUE(std::all_of(one.circles.begin() + 3, one.circles.end(), [](int32_t v) { return v == -7; }));
    const Found none = detect(img.data(), w, h, stride, 0);
    EXPECT_EQ(none.count, 0u);
    EXPECT_TRUE(std::all_of(none.circles.begin(), none.circles.end(), [](int32_t v) { return v == -7; }));
  });
}

// The documented steps pixel by pixel in 64-bit arithmetic, with a bisection square root.
struct Params {
  // In the model a maxR of 0 means up to w + h, and a minR or support of 0 counts as 1.
  uint32_t edge, votes, minR, maxR, minDist, support, capacity;
};

// Keeps lo * lo <= n < hi * hi while halving the gap. The middle value stays below 2^32, so its
// square fits in 64 bits. For n = 10 it ends with lo = 3 and hi = 4.
uint64_t rootFloor(uint64_t n) {
  uint64_t lo = 0, hi = uint64_t{1} << 32;
  while (hi - lo > 1) (((lo + hi) / 2) * ((lo + hi) / 2) <= n ? lo : hi) = (lo + hi) / 2;
  return lo;
}

// Works in stages: smoothed gradients, edges thinned across their direction, votes along each
// edge's gradient line, peaks of the 3 x 3 vote sums, then the peaks strongest first, each given
// the radius that most edges support. Ties at every stage decide the exact output, so their rules
// must not change.
std::vector<int32_t> model(const std::vector<uint8_t>& img, uint32_t w, uint32_t h, Params p) {
  const uint32_t maxR = p.maxR == 0 || p.maxR > w + h ? w + h : p.maxR, minR = std::max(p.minR, 1u);
  const size_t n = size_t{w} * h;
  auto at = [&](int64_t x, int64_t y) { return int64_t{img[size_t(y) * w + size_t(x)]}; };
  std::vector<int64_t> gx(n), gy(n), m(n, 0);
  // The nine summed Sobel windows reach two pixels out, hence the margin. Pixels in the margin
  // keep m = 0. The signed 64-bit comparison holds for sizes below 2, where h - 2 in unsigned
  // arithmetic would wrap.
  for (int64_t y = 2; y + 2 < h; ++y)
    for (int64_t x = 2; x + 2 < w; ++x) {
      const size_t i = size_t(y) * w + size_t(x);
      // Adding the Sobel results of the 3 x 3 neighbourhood smooths the gradient. A straight
      // vertical step of 200 gives 800 in two of the three columns over three rows, so gx = 4800.
      for (int64_t b = y - 1; b <= y + 1; ++b)
        for (int64_t a = x - 1; a <= x + 1; ++a) {
          gx[i] += at(a + 1, b - 1) + 2 * at(a + 1, b) + at(a + 1, b + 1) - at(a - 1, b - 1) - 2 * at(a - 1, b) - at(a - 1, b + 1);
          gy[i] += at(a - 1, b + 1) + 2 * at(a, b + 1) + at(a + 1, b + 1) - at(a - 1, b - 1) - 2 * at(a, b - 1) - at(a + 1, b - 1);
        }
      m[i] = std::abs(gx[i]) + std::abs(gy[i]);
    }
  std::vector<size_t> edges;
  for (size_t i = 0; i < n; ++i) {
    // Zero gradients are dropped even when the threshold is 0, since len below would be 0 and the
    // division would fail.
    if (m[i] == 0 || m[i] < int64_t{p.edge}) continue;
    const int64_t ax = std::abs(gx[i]), ay = std::abs(gy[i]), iw = w;
    // Picks the neighbour along the gradient: left and right while ay / ax is at most about 0.414,
    // above and below from about 2.414, otherwise a diagonal. For gx = gy that is iw + 1, down and
    // to the right. Edges lie inside the margin, so i - off and i + off stay in the image.
    const int64_t off = ay * 32768 <= ax * 13573 ? 1 : ay * 32768 >= ax * 79109 ? iw : (gx[i] < 0) != (gy[i] < 0) ? iw - 1 : iw + 1;
    // Strict on one side and not on the other, so a two-pixel ridge gives one edge: the step above
    // yields 4800 at both pixels beside it, and the left one is kept.
    if (m[i] > m[i - off] && m[i] >= m[i + off]) edges.push_back(i);
  }
  std::vector<int64_t> votes(n, 0), sums(n, 0);
  for (size_t e : edges) {
    // len is the gradient length times 2^14, and ux, uy the unit direction at the same scale. For
    // a gradient of (3, 4) len is 81920 and ux is 9830, which is 0.6 * 16384 rounded down.
    const int64_t x = e % w, y = e / w, len = int64_t(rootFloor(uint64_t(gx[e] * gx[e] + gy[e] * gy[e]) << 28));
    const int64_t ux = gx[e] * (int64_t{1} << 28) / len, uy = gy[e] * (int64_t{1} << 28) / len;
    for (int64_t sgn : {-1, 1})
      for (int64_t r = minR; r <= maxR; ++r) {
        // Adding 8192 before the shift rounds to the nearest pixel: with ux = 9830 and r = 10 the
        // offset is 106492 >> 14 = 6.
        const int64_t cx = x + sgn * ((r * ux + 8192) >> 14), cy = y + sgn * ((r * uy + 8192) >> 14);
        // A ray that has left the image does not come back at a larger radius, so the rest of it
        // is skipped.
        if (cx < 0 || cy < 0 || cx >= w || cy >= h) break;
        ++votes[size_t(cy) * w + size_t(cx)];
      }
  }
  for (int64_t y = 1; y + 1 < h; ++y)
    for (int64_t x = 1; x + 1 < w; ++x)
      for (int64_t b = -1; b <= 1; ++b)
        for (int64_t a = -1; a <= 1; ++a) sums[size_t(y) * w + size_t(x)] += votes[size_t(y + b) * w + size_t(x + a)];
  std::vector<size_t> cands;
  // The border of sums stays 0 and a candidate needs more than p.votes, so border cells drop out.
  // The mixed strict and non-strict comparisons let just the first of two equal neighbours
  // through.
  for (size_t i = w; i + w < n; ++i) {
    const int64_t v = sums[i];
    if (v > int64_t{p.votes} && v > sums[i - 1] && v >= sums[i + 1] && v > sums[i - w] && v >= sums[i + w]) cands.push_back(i);
  }
  // Must be stable: peaks of equal strength keep their row by row order, and that decides which
  // one suppresses the other.
  std::stable_sort(cands.begin(), cands.end(), [&](size_t a, size_t b) { return sums[a] > sums[b]; });
  std::vector<int32_t> out;
  for (size_t k : cands) {
    if (out.size() == 3 * size_t{p.capacity}) break;
    const int64_t cx = k % w, cy = k / w;
    // A centre exactly minDist away is kept. Only accepted circles are in out, so a candidate that
    // fails the support test below does not block its neighbours.
    bool near = false;
    for (size_t j = 0; j < out.size(); j += 3)
      near |= (out[j] - cx) * (out[j] - cx) + (out[j + 1] - cy) * (out[j + 1] - cy) < int64_t{p.minDist} * p.minDist;
    if (near) continue;
    std::vector<uint32_t> count(maxR + 1, 0);
    for (size_t e : edges) {
      const int64_t dx = int64_t(e % w) - cx, dy = int64_t(e / w) - cy, d2 = dx * dx + dy * dy;
      // Rounds the distance to the nearest integer by way of its double: d2 = 8 gives root 5 of
      // 32, then (5 + 1) / 2 = 3.
      const uint64_t r = (rootFloor(uint64_t(4 * d2)) + 1) / 2;
      // The unrounded distance has to be in range as well: with minR = 8, d2 = 61 rounds to 8 but
      // is below 64 and does not count.
      if (d2 >= int64_t{minR} * minR && d2 <= int64_t{maxR} * maxR && r >= minR && r <= maxR) ++count[r];
    }
    // max_element returns the first maximum, so the smaller radius wins a tie.
    const uint32_t best = uint32_t(std::max_element(count.begin() + minR, count.end()) - count.begin());
    if (count[best] >= std::max(p.support, 1u)) out.insert(out.end(), {int32_t(cx), int32_t(cy), int32_t(best)});
  }
  return out;
}

TEST_F(HoughCircles, MatchesAPlainModel) {
  std::mt19937 rng(257);
  const uint32_t w = 96, h = 72;
  // The second set opens the radii to 1..168 through its zeros, the third allows two radii and
  // three circles, and the fourth takes nearly every gradient as an edge with no minimum distance.
  const Params params[] = {{1500, 100, 8, 30, 10, 20, 20}, {800, 40, 0, 0, 4, 5, 50}, {2500, 10, 12, 13, 30, 1, 3},
                           {1, 0, 1, 6, 0, 0, 40}};
  for (int image = 0; image < 3; ++image) {
    std::vector<Disc> d;
    for (int k = 0; k < 4; ++k) d.push_back({int(rng() % w), int(rng() % h), int(6 + rng() % 20)});
    std::vector<uint8_t> img = discs(w, h, w, d);
    // The noise reaches at most 7, 27 and 47 in the three images; 220 + 47 would pass 255, hence
    // the clamp.
    for (uint8_t& v : img) v = uint8_t(std::min<uint32_t>(255, v + rng() % (8 + 20 * image)));
    for (const Params& p : params) {
      const std::vector<int32_t> want = model(img, w, h, p);
      hbxtest::atEachLevel(hbx::slot::hbxHoughCircleu8, [&](int level) {
        std::vector<uint8_t> work(HBX_HOUGH_CIRCLE_WORK_BYTES(w, h));
        std::vector<int32_t> got(3 * size_t{p.capacity});
        uint32_t count = p.capacity;
        hbxHoughCircleu8(img.data(), w, h, 0, got.data(), &count, p.edge, p.votes, p.minR, p.maxR, p.minDist,
                         p.support, work.data());
        got.resize(3 * size_t{count});
        EXPECT_EQ(got, want) << "image " << image << " edge threshold " << p.edge << " level " << level;
      });
    }
  }
}

// Tiny images and empty radius ranges find nothing and stay inside the buffers.
TEST_F(HoughCircles, DegenerateSizesFindNothing) {
  const std::vector<uint8_t> img = discs(40, 40, 40, {{20, 20, 10}});
  hbxtest::atEachLevel(hbx::slot::hbxHoughCircleu8, [&](int) {
    // A side of 2 or 0 leaves no pixel inside the gradient margin, so there are no edges. The
    // stride of 40 stays valid for each width.
    for (auto [w, h] : {std::pair{2u, 40u}, std::pair{40u, 2u}, std::pair{0u, 0u}}) {
      std::vector<uint8_t> work(HBX_HOUGH_CIRCLE_WORK_BYTES(w, h));
      int32_t circles[3];
      uint32_t n = 1;
      hbxHoughCircleu8(img.data(), w, h, 40, circles, &n, 100, 1, 1, 0, 1, 1, work.data());
      EXPECT_EQ(n, 0u);
    }
    std::vector<uint8_t> work(HBX_HOUGH_CIRCLE_WORK_BYTES(40, 40));
    int32_t circles[3];
    uint32_t n = 1;
    // The image holds a clear disc, but a minimum radius of 30 over a maximum of 20 leaves no
    // radius to test.
    hbxHoughCircleu8(img.data(), 40, 40, 40, circles, &n, 100, 1, 30, 20, 1, 1, work.data());
    EXPECT_EQ(n, 0u);
  });
}

}  // namespace
