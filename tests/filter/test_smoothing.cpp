// Box, median and bilateral smoothing at every level against per-pixel models.
#include <algorithm>
#include <cmath>

#include "tests/filter/filter_test.h"

namespace {

using namespace filtertest;

// Destinations are filled with this marker beforehand, so skipped pixels and writes by rejected
// calls become visible.
constexpr uint8_t kKeep = 0x5A;

// The taps of (x, y) in a window of radius r under a border type (IN_IMAGE leaves taps out).
std::vector<int64_t> taps(const Image<uint8_t>& s, int64_t x, int64_t y, int r, uint32_t type, uint8_t v) {
  // With HBX_BORDER_IN_IMAGE the list is shorter near the edges: a 3x3 window has 4 taps in a
  // corner, 6 along a side and 9 inside. The centre lies in the image, so the list is not empty
  // and the models may divide by its size.
  std::vector<int64_t> t;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int64_t xx = x + dx, yy = y + dy;
      if (xx >= 0 && yy >= 0 && xx < s.w && yy < s.h)
        t.push_back(s.at(xx, yy));
      else if (type == HBX_BORDER_CONSTANT)
        t.push_back(v);
      else if (type == HBX_BORDER_REPLICATE)
        t.push_back(s.at(std::clamp<int64_t>(xx, 0, s.w - 1), std::clamp<int64_t>(yy, 0, s.h - 1)));
    }
  return t;
}
int64_t meanModel(const Image<uint8_t>& s, int64_t x, int64_t y, int r, uint32_t type, uint8_t v) {
  const auto t = taps(s, x, y, r, type, v);
  int64_t sum = 0;
  for (int64_t p : t) sum += p;
  // Adding half the count before dividing rounds to nearest, with halves going up: taps 10, 10,
  // 11, 11 sum to 42, and (42 + 2) / 4 = 11. The divisor is the number of taps, so a shortened
  // window still gives a true mean.
  return (sum + static_cast<int64_t>(t.size()) / 2) / static_cast<int64_t>(t.size());
}
int64_t medianModel(const Image<uint8_t>& s, int64_t x, int64_t y, uint32_t type, uint8_t v) {
  auto t = taps(s, x, y, 1, type, v);
  std::sort(t.begin(), t.end());
  // For an even count this picks the lower of the two middle values: index 1 of 4 and index 2 of
  // 6. With 9 taps it is index 4, the ordinary median.
  return t[(t.size() - 1) / 2];
}

// Runs call(src, dst, layout) at each level of `slot` on every layout of at least min x min.
template <class Call, class Model>
void checkU8(hbx::SlotRef slot, uint32_t min, bool strides, const Call& call, const Model& model) {
  for (Layout l : layoutsFor(1, min, min)) {
    // Functions without stride parameters can read packed rows alone, so the padding is removed
    // and the zero-stride variant, which would add nothing, is switched off.
    if (!strides) l.pad = 0, l.zeroStride = false;
    // The source is built once per layout and shared by the levels, while each level gets its own
    // marked destination.
    Image<uint8_t> src(l);
    randomize(src, l.width * 17 + l.height);
    hbxtest::atEachLevel(slot, [&](int level) {
      Image<uint8_t> dst(l);
      dst.fill([](uint32_t, uint32_t) { return kKeep; });
      call(src, dst, l);
      expectImage(dst, [&](uint32_t x, uint32_t y) { return model(src, x, y); }, at(l, level));
    });
  }
}

TEST(Box, FiltersMatchTheRoundedMeanAtEachLevel) {
  const struct {
    hbx::SlotRef slot;
    void (*f)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);
    int r;
  } cases[] = {{hbx::slot::hbxBoxFilter3x3u8, hbxBoxFilter3x3u8, 1},
               {hbx::slot::hbxBoxFilter5x5u8, hbxBoxFilter5x5u8, 2},
               {hbx::slot::hbxBoxFilter11x11u8, hbxBoxFilter11x11u8, 5}};
  for (const auto& c : cases)
    checkU8(
        c.slot, 2 * c.r + 1, true,
        [&](auto& s, auto& d, const Layout&) { c.f(s.data(), s.w, s.h, s.stride(), d.data(), d.stride()); },
        [&](const Image<uint8_t>& s, uint32_t x, uint32_t y) { return meanModel(s, x, y, c.r, HBX_BORDER_REPLICATE, 0); });
}

TEST(Box, BorderTypesMatchTheModelAtEachLevel) {
  for (uint32_t type : {HBX_BORDER_IN_IMAGE, HBX_BORDER_CONSTANT, HBX_BORDER_REPLICATE})
    checkU8(
        hbx::slot::hbxBoxFilter3x3u8_v2, 1, true,
        [&](auto& s, auto& d, const Layout& l) {
          // The border value 250 is far from a typical mean, so a constant border that is ignored,
          // or used for the wrong type, shifts the edge results clearly.
          ASSERT_EQ(hbxBoxFilter3x3u8_v2(s.data(), s.w, s.h, strideArg(l, s), d.data(), strideArg(l, d), type, 250), HBX_OK);
        },
        [&](const Image<uint8_t>& s, uint32_t x, uint32_t y) { return meanModel(s, x, y, 1, type, 250); });
}

TEST(Box, StrideRules) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(8, 8), d(8, 8);
  d.fill([](uint32_t, uint32_t) { return kKeep; });
  hbxtest::LogCapture log;
  hbxBoxFilter3x3u8(s.data(), 8, 8, 0, d.data(), 8);  // no packed default
  // Both of these images are too small: a height of 4 for a 5x5 window, then 8x8 for an 11x11 one.
  hbxBoxFilter5x5u8(s.data(), 8, 4, 8, d.data(), 8);
  hbxBoxFilter11x11u8(s.data(), 8, 8, 8, d.data(), 8);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 3u);
  EXPECT_EQ(hbxBoxFilter3x3u8_v2(s.data(), 8, 8, 0, d.data(), 0, 3, 0), HBX_BAD_ARGUMENT);
  // This must come before the last call, which succeeds and overwrites d.
  expectImage(d, [](uint32_t, uint32_t) { return kKeep; }, "untouched");
  // The same zero strides that the first revision refuses mean packed rows here.
  EXPECT_EQ(hbxBoxFilter3x3u8_v2(s.data(), 8, 8, 0, d.data(), 0, HBX_BORDER_REPLICATE, 0), HBX_OK);
}

// Float box: a double-precision mean of the replicated window.
double boxModel(const Image<float>& s, int64_t x, int64_t y, uint32_t N) {
  // For N = 40 the window runs from 20 before to 19 after the pixel. Widening N before the
  // subtraction keeps b signed, so y - a and y + b compare correctly around zero.
  const int64_t a = N / 2, b = int64_t{N} - 1 - a;
  double sum = 0;
  for (int64_t yy = y - a; yy <= y + b; ++yy)
    for (int64_t xx = x - a; xx <= x + b; ++xx) sum += s.at(std::clamp<int64_t>(xx, 0, s.w - 1), std::clamp<int64_t>(yy, 0, s.h - 1));
  // Replication fills every tap, so the divisor is the full N * N, computed in double so that it
  // cannot wrap.
  return sum / (double(N) * N);
}

TEST(BoxFloat, MatchesTheMeanAndIsIdenticalAtEachLevel) {
  for (const Layout& l : layoutsFor(4, 5, 5))
    for (uint32_t N : {2u, 3u, 6u, 40u}) {
      // The sizes include even windows and 40, which is larger than the smallest images, so
      // replicated taps can make up most of the sum.
      Image<float> src(l);
      std::mt19937 rng(N + l.width);
      src.fill([&](uint32_t, uint32_t) { return std::uniform_real_distribution<float>(-100, 100)(rng); });
      std::vector<float> first;
      hbxtest::atEachLevel(hbx::slot::hbxBoxFilterNxNf32, [&](int level) {
        Image<float> dst(l);
        hbxBoxFilterNxNf32(src.data(), l.width, l.height, strideArg(l, src), N, dst.data(), strideArg(l, dst));
        std::vector<float> got;
        for (uint32_t y = 0; y < l.height; ++y)
          for (uint32_t x = 0; x < l.width; ++x) {
            got.push_back(dst.at(x, y));
            EXPECT_NEAR(dst.at(x, y), boxModel(src, x, y, N), 1e-4) << at(l, level) << " N " << N;
          }
        // Level 0 sets the values that later levels are held to, so it has to run first. The model
        // allows 1e-4, but the levels must agree exactly, which means that a change in the order
        // of float additions at one level can fail this test.
        if (level == 0) first = got;
        EXPECT_EQ(got, first) << "levels differ: " << at(l, level) << " N " << N;
        EXPECT_TRUE(dst.plane.guardsIntact());
      });
    }
}

TEST(BoxFloat, InPlaceNeedsEqualStrides) {
  hbxtest::buildAllLevels();
  Image<float> img(9, 7, 8), ref(9, 7, 8), out(9, 7, 8);
  std::mt19937 rng(1);
  img.fill([&](uint32_t, uint32_t) { return std::uniform_real_distribution<float>(0, 1)(rng); });
  // Six full strides plus 9 * 4 = 36 bytes copy seven rows without reading padding after the last
  // one.
  std::memcpy(ref.data(), img.data(), img.stride() * 6 + 36);
  // The result in a separate buffer is the expectation for the in-place call, which must not read
  // pixels it has already replaced.
  hbxBoxFilterNxNf32(ref.data(), 9, 7, ref.stride(), 3, out.data(), out.stride());
  hbxBoxFilterNxNf32(img.data(), 9, 7, img.stride(), 3, img.data(), img.stride());
  expectImage(img, [&](uint32_t x, uint32_t y) { return out.at(x, y); }, "in place");
  hbxtest::LogCapture log;
  // A destination stride of 0 means 36 bytes, which differs from the padded source stride, so rows
  // would overlap out of step and the call is refused.
  hbxBoxFilterNxNf32(img.data(), 9, 7, img.stride(), 3, img.data(), 0);
  // The remaining two rejections are a window of 1 and an image 4 pixels wide.
  hbxBoxFilterNxNf32(img.data(), 9, 7, 0, 1, out.data(), 0);
  hbxBoxFilterNxNf32(img.data(), 4, 7, 0, 3, out.data(), 0);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 3u);
  expectImage(img, [&](uint32_t x, uint32_t y) { return out.at(x, y); }, "untouched");
}

TEST(Median, FiltersMatchTheModelAtEachLevel) {
  const auto replicate = [](const Image<uint8_t>& s, uint32_t x, uint32_t y) {
    return medianModel(s, x, y, HBX_BORDER_REPLICATE, 0);
  };
  checkU8(
      hbx::slot::hbxFilterMedian3x3u8, 1, false,
      [](auto& s, auto& d, const Layout&) { hbxFilterMedian3x3u8(s.data(), s.w, s.h, d.data()); }, replicate);
  // The second revision runs through the same slot as the first, so that slot is stepped again,
  // this time with strides.
  checkU8(
      hbx::slot::hbxFilterMedian3x3u8, 1, true,
      [](auto& s, auto& d, const Layout& l) {
        hbxFilterMedian3x3u8_v2(s.data(), s.w, s.h, strideArg(l, s), d.data(), strideArg(l, d));
      },
      replicate);
  for (uint32_t type : {HBX_BORDER_IN_IMAGE, HBX_BORDER_CONSTANT, HBX_BORDER_REPLICATE})
    checkU8(
        hbx::slot::hbxFilterMedian3x3u8_v3, 1, true,
        [&](auto& s, auto& d, const Layout& l) {
          // A border value of 7 sits near the low end, so a corner whose 3x3 window has 5 outside
          // taps takes a median of at most 7.
          ASSERT_EQ(hbxFilterMedian3x3u8_v3(s.data(), s.w, s.h, strideArg(l, s), d.data(), strideArg(l, d), type, 7), HBX_OK);
        },
        [&](const Image<uint8_t>& s, uint32_t x, uint32_t y) { return medianModel(s, x, y, type, 7); });
}

TEST(MedianMxN, MatchesTheModelForWindowsOfAnySize) {
  // Windows may exceed the image in both directions, as 7x9 on 3x2 does. Most taps are then
  // replicated edge pixels.
  const struct {
    uint32_t w, h, m, n;
  } cases[] = {{16, 9, 3, 3}, {16, 9, 5, 3}, {7, 11, 3, 7}, {3, 2, 7, 9}, {1, 1, 3, 3}, {12, 5, 101, 5}};
  for (const auto& c : cases) {
    Image<int16_t> src(c.w, c.h, 4, 2);
    randomize(src, c.w + c.m);
    hbxtest::atEachLevel(hbx::slot::hbxFilterMedianMxNs16, [&](int level) {
      Image<int16_t> dst(c.w, c.h, 2);
      ASSERT_EQ(hbxFilterMedianMxNs16(src.data(), c.w, c.h, src.stride(), c.m, c.n, dst.data(), dst.stride()), HBX_OK);
      expectImage(
          dst,
          [&](uint32_t x, uint32_t y) {
            std::vector<int16_t> t;
            // The half size is widened before it is negated, because negating an unsigned value
            // would wrap to a large positive start and the loop would not run.
            for (int64_t dy = -int64_t{c.n / 2}; dy <= c.n / 2; ++dy)
              for (int64_t dx = -int64_t{c.m / 2}; dx <= c.m / 2; ++dx)
                t.push_back(src.at(std::clamp<int64_t>(x + dx, 0, c.w - 1), std::clamp<int64_t>(y + dy, 0, c.h - 1)));
            // m and n are odd in these cases, so the count is odd and size / 2 is the exact
            // middle. nth_element places that value without sorting the rest.
            std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
            return t[t.size() / 2];
          },
          "level " + std::to_string(level) + " " + std::to_string(c.m) + "x" + std::to_string(c.n));
    });
  }
  Image<int16_t> s(8, 8), d(8, 8);
  // An even height, a source stride of 0 and a width of 1 are each refused. The last call differs
  // from them in just those arguments and succeeds, which ties each rejection to its cause.
  EXPECT_EQ(hbxFilterMedianMxNs16(s.data(), 8, 8, 16, 3, 4, d.data(), 16), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxFilterMedianMxNs16(s.data(), 8, 8, 0, 3, 3, d.data(), 16), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxFilterMedianMxNs16(s.data(), 8, 8, 16, 1, 3, d.data(), 16), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxFilterMedianMxNs16(s.data(), 8, 8, 16, 3, 3, d.data(), 16), HBX_OK);
}

// The windowed bilateral filter from its weight formula.
int64_t bilateralModel(const Image<uint8_t>& s, int64_t x, int64_t y, int r, double sc, double sp) {
  const int64_t p = s.at(x, y);
  int64_t sw = 0, swq = 0;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int64_t q = s.at(std::clamp<int64_t>(x + dx, 0, s.w - 1), std::clamp<int64_t>(y + dy, 0, s.h - 1));
      // Both weights are rounded to 1/256 before they are multiplied, so the sums are exact
      // integers. With sp = 1.5, a direct neighbour gets 256 * exp(-1 / 4.5), about 205. Unrounded
      // weights could give a different pixel.
      const int64_t ws = std::lround(256 * std::exp(-(dx * dx + dy * dy) / (2 * sp * sp)));
      const int64_t wc = std::lround(256 * std::exp(-double((q - p) * (q - p)) / (2 * sc * sc)));
      sw += ws * wc;
      swq += ws * wc * q;
    }
  // The centre contributes 256 * 256, so sw is at least 65536 and the division cannot be by zero.
  // Adding sw / 2 rounds to nearest.
  return (swq + sw / 2) / sw;
}

TEST(Bilateral, FiltersMatchTheWeightFormulaAtEachLevel) {
  const struct {
    hbx::SlotRef slot, slot2;
    void (*v1)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);
    hbxStatus (*v2)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t, float, float);
    int r;
  } cases[] = {{hbx::slot::hbxBilateralFilter5x5u8, hbx::slot::hbxBilateralFilter5x5u8_v2, hbxBilateralFilter5x5u8,
                hbxBilateralFilter5x5u8_v2, 2},
               {hbx::slot::hbxBilateralFilter7x7u8, hbx::slot::hbxBilateralFilter7x7u8_v2, hbxBilateralFilter7x7u8,
                hbxBilateralFilter7x7u8_v2, 3},
               {hbx::slot::hbxBilateralFilter9x9u8, hbx::slot::hbxBilateralFilter9x9u8_v2, hbxBilateralFilter9x9u8,
                hbxBilateralFilter9x9u8_v2, 4}};
  for (const auto& c : cases) {
    const uint32_t k = 2 * c.r + 1;
    // The first revision takes no sigmas: its results must match a colour sigma of 50 and a
    // spatial sigma equal to the radius.
    checkU8(
        c.slot, k, true,
        [&](auto& s, auto& d, const Layout& l) { c.v1(s.data(), s.w, s.h, strideArg(l, s), d.data(), strideArg(l, d)); },
        [&](const Image<uint8_t>& s, uint32_t x, uint32_t y) { return bilateralModel(s, x, y, c.r, 50, c.r); });
    checkU8(
        c.slot2, k, true,
        [&](auto& s, auto& d, const Layout& l) {
          ASSERT_EQ(c.v2(s.data(), s.w, s.h, strideArg(l, s), d.data(), strideArg(l, d), 20.0f, 1.5f), HBX_OK);
        },
        [&](const Image<uint8_t>& s, uint32_t x, uint32_t y) { return bilateralModel(s, x, y, c.r, 20, 1.5); });
  }
}

TEST(Bilateral, RejectsSigmasNotAboveZero) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(9, 9), d(9, 9);
  // NaN compares false with everything, so a test for sigma <= 0 would let it through. The check
  // has to ask for sigma > 0 and refuse the rest.
  for (float bad : {0.0f, -1.0f, NAN}) {
    EXPECT_EQ(hbxBilateralFilter5x5u8_v2(s.data(), 9, 9, 0, d.data(), 0, bad, 1), HBX_BAD_ARGUMENT);
    EXPECT_EQ(hbxBilateralFilter9x9u8_v2(s.data(), 9, 9, 0, d.data(), 0, 1, bad), HBX_BAD_ARGUMENT);
    EXPECT_EQ(hbxBilateralFilterRecursiveu8(s.data(), 9, 9, 0, d.data(), 0, bad, 1), HBX_BAD_ARGUMENT);
  }
  // A width of 6 is one short of the 7x7 window. The 9x9 call below has a height of 8 and,
  // returning nothing, reports through the log.
  EXPECT_EQ(hbxBilateralFilter7x7u8_v2(s.data(), 6, 9, 0, d.data(), 0, 1, 1), HBX_BAD_ARGUMENT);
  hbxtest::LogCapture log;
  hbxBilateralFilter9x9u8(s.data(), 9, 8, 0, d.data(), 0);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
}

// The recursive filter's recurrences in double precision.
std::vector<double> recursiveModel(const Image<uint8_t>& s, double sc, double sp) {
  // alpha is how much of the running value survives one step over equal pixels, and inv is the
  // share of the new sample. For sp = 4 they are about 0.70 and 0.30.
  const double alpha = std::exp(-std::sqrt(2.0) / sp), inv = 1 - alpha;
  // A difference between neighbouring guide pixels lowers the carry further, so a strong edge
  // nearly cuts the recursion.
  auto range = [&](int a, int b) { return alpha * std::exp(-double((a - b) * (a - b)) / (2 * sc * sc)); };
  const uint32_t w = s.w, h = s.h;
  std::vector<double> H(size_t{w} * h), out(H.size());
  // One pass filters a line of n samples in both directions. guide supplies the pixels that set
  // the weights and in the values to smooth, kept apart because the vertical pass takes them from
  // different images.
  auto pass = [&](uint32_t n, auto guide, auto in, auto put) {
    std::vector<double> f(n), wf(n);
    for (uint32_t i = 0; i < n; ++i) {
      const double a = i ? range(guide(i), guide(i - 1)) : 0;
      f[i] = inv * in(i) + (i ? a * f[i - 1] : 0);
      // wf runs the same recurrence on an input of 1 and so records the total weight behind f.
      // Dividing by it keeps a flat line flat even where edges or the line ends cut the sum short.
      wf[i] = inv + (i ? a * wf[i - 1] : 0);
    }
    double b = 0, wb = 0;
    // The backward sweep needs no array: b and wb hold the running state, and each output is
    // emitted once the forward value for i is available.
    for (uint32_t i = n; i-- > 0;) {
      const double a = i + 1 < n ? range(guide(i), guide(i + 1)) : 0;
      b = inv * in(i) + a * b;
      wb = inv + a * wb;
      // The sample at i is in both sweeps, and so is its weight inv, so the double count appears
      // in numerator and denominator alike.
      put(i, (f[i] + b) / (wf[i] + wb));
    }
  };
  for (uint32_t y = 0; y < h; ++y)
    pass(w, [&](uint32_t i) { return int{s.at(i, y)}; }, [&](uint32_t i) { return double(s.at(i, y)); },
         [&](uint32_t i, double v) { H[size_t{y} * w + i] = v; });
  // The vertical pass smooths the horizontal result H but still takes its weights from the
  // original image. Guiding it with H would use edges that are already softened. Rows must be
  // complete before any column starts.
  for (uint32_t x = 0; x < w; ++x)
    pass(h, [&](uint32_t i) { return int{s.at(x, i)}; }, [&](uint32_t i) { return H[size_t{i} * w + x]; },
         [&](uint32_t i, double v) { out[size_t{i} * w + x] = v; });
  return out;
}

TEST(BilateralRecursive, FollowsItsRecurrencesAndIsIdenticalAtEachLevel) {
  for (const Layout& l : layoutsFor(1, 1, 1)) {
    Image<uint8_t> src(l);
    randomize(src, l.width * 3 + l.height);
    const std::vector<double> model = recursiveModel(src, 30, 4);
    std::vector<uint8_t> first;
    hbxtest::atEachLevel(hbx::slot::hbxBilateralFilterRecursiveu8, [&](int level) {
      Image<uint8_t> dst(l);
      ASSERT_EQ(hbxBilateralFilterRecursiveu8(src.data(), l.width, l.height, strideArg(l, src), dst.data(),
                                              strideArg(l, dst), 30.0f, 4.0f),
                HBX_OK);
      // Rounding to an integer accounts for up to 0.5 of the difference, which leaves 0.01 for the
      // precision of the implementation.
      for (uint32_t y = 0; y < l.height; ++y)
        for (uint32_t x = 0; x < l.width; ++x)
          EXPECT_NEAR(dst.at(x, y), model[size_t{y} * l.width + x], 0.51) << at(l, level) << " at " << x << "," << y;
      if (level == 0) first = dst.plane.payload();
      EXPECT_EQ(dst.plane.payload(), first) << at(l, level);
      EXPECT_TRUE(dst.plane.guardsIntact());
    });
  }
}

TEST(BilateralRecursive, KeepsStrongEdges) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(40, 20), d(40, 20);
  s.fill([](uint32_t x, uint32_t) { return static_cast<uint8_t>(x < 20 ? 10 : 200); });
  // Across the step of 190 the colour factor is exp(-190 * 190 / 50) = exp(-722), effectively
  // zero. The two flat halves do not mix and must come back exactly.
  ASSERT_EQ(hbxBilateralFilterRecursiveu8(s.data(), 40, 20, 0, d.data(), 0, 5.0f, 10.0f), HBX_OK);
  expectImage(d, [&](uint32_t x, uint32_t y) { return s.at(x, y); }, "edge kept");
  // At a sigma of 1000 the same step has a factor of about exp(-0.018) = 0.98, so the bright side
  // leaks into column 19, the last dark one.
  ASSERT_EQ(hbxBilateralFilterRecursiveu8(s.data(), 40, 20, 0, d.data(), 0, 1000.0f, 10.0f), HBX_OK);
  EXPECT_GT(d.at(19, 5), 10) << "a wide colour sigma smooths across the edge";
}

}  // namespace
