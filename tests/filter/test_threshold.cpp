// Fixed, range, Otsu and adaptive thresholds at every level against their rules and the
// worked examples.
#include <algorithm>

#include "runtime/kernels.h"
#include "tests/filter/filter_test.h"

namespace {

using namespace filtertest;

// Marks bytes that a call must not touch. It is neither 0 nor 255, so it cannot be confused with
// the usual threshold outputs.
constexpr uint8_t kKeep = 0x5A;

// Runs call on a random image for each layout and level and compares the result with model, which
// maps one source value to the expected output value. That suits rules without a neighbourhood;
// the adaptive tests need the position as well and use their own model. min raises the smallest
// layout size for calls that reject tiny images.
template <class Call, class Model>
void checkU8(hbx::SlotRef slot, const Call& call, const Model& model, uint32_t min = 1) {
  for (const Layout& l : layoutsFor(1, min, min)) {
    Image<uint8_t> src(l);
    // The seed depends on the size alone, so a failing layout gets the same pixels when it is run
    // again.
    randomize(src, l.width * 5 + l.height);
    hbxtest::atEachLevel(slot, [&](int level) {
      Image<uint8_t> dst(l);
      dst.fill([](uint32_t, uint32_t) { return kKeep; });
      call(src, dst, l);
      expectImage(dst, [&](uint32_t x, uint32_t y) { return model(src.at(x, y)); }, at(l, level));
    });
  }
}

TEST(Threshold, FixedAtEachLevel) {
  // 254 lets only the value 255 through, while 255 and 1000 let nothing through: a threshold
  // beyond the byte range is accepted and must not be cut to 8 bits, or 1000 would act as 232.
  for (int32_t t : {0, 100, 254, 255, 1000}) {
    const auto above = [t](int p) { return p > t ? 255 : 0; };
    // This entry point takes no strides, so the padded image is first copied into a packed one,
    // and the packed result is copied back for the common comparison.
    checkU8(hbx::slot::hbxFilterThresholdu8, [&](auto& s, auto& d, const Layout&) {
      Image<uint8_t> packedS(s.w, s.h), packedD(d.w, d.h);
      std::vector<uint8_t> px = s.plane.payload();
      std::memcpy(packedS.data(), px.data(), px.size());
      hbxFilterThresholdu8(packedS.data(), s.w, s.h, packedD.data(), t);
      d.fill([&](uint32_t x, uint32_t y) { return packedD.at(x, y); });
    }, above);
    checkU8(hbx::slot::hbxFilterThresholdu8, [&](auto& s, auto& d, const Layout& l) {
      hbxFilterThresholdu8_v2(s.data(), s.w, s.h, strideArg(l, s), d.data(), strideArg(l, d), t);
    }, above);
    // The two output values keep only their low 8 bits: 0x17F is written as 0x7F.
    checkU8(hbx::slot::hbxFilterThresholdu8_v3, [&](auto& s, auto& d, const Layout& l) {
      ASSERT_EQ(hbxFilterThresholdu8_v3(s.data(), s.w, s.h, strideArg(l, s), d.data(), strideArg(l, d), t, 0x17F, 3), HBX_OK);
    }, [t](int p) { return p > t ? 0x7F : 3; });
  }
}

TEST(Threshold, RangeAtEachLevel) {
  const struct {
    // Both ends are inclusive and may lie outside the byte range. {-5, 0} selects only 0 and {255,
    // 300} only 255, whereas {200, 10} and {-10, -1} select nothing and {0, 255} selects
    // everything.
    int32_t lo, hi;
  } cases[] = {{10, 200}, {-5, 0}, {255, 300}, {200, 10}, {0, 255}, {-10, -1}};
  for (const auto& c : cases) {
    const auto in = [c](int p) { return p >= c.lo && p <= c.hi; };
    checkU8(hbx::slot::hbxFilterThresholdRangeu8, [&](auto& s, auto& d, const Layout& l) {
      ASSERT_EQ(hbxFilterThresholdRangeu8(s.data(), s.w, s.h, strideArg(l, s), d.data(), strideArg(l, d), c.lo, c.hi), HBX_OK);
    }, [&](int p) { return in(p) ? 255 : 0; });
    checkU8(hbx::slot::hbxFilterThresholdRangeu8_v2, [&](auto& s, auto& d, const Layout& l) {
      ASSERT_EQ(hbxFilterThresholdRangeu8_v2(s.data(), s.w, s.h, strideArg(l, s), d.data(), strideArg(l, d), c.lo, c.hi, 9, 250),
                HBX_OK);
    }, [&](int p) { return in(p) ? 9 : 250; });
  }
}

TEST(Threshold, ArgumentRules) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(8, 4), d(8, 4);
  d.fill([](uint32_t, uint32_t) { return kKeep; });
  hbxtest::LogCapture log;
  // This call and the next three each break one rule and log one error line: a negative threshold,
  // a source stride of 7 for 8 pixels, a source stride of 0 with zero width, and a destination
  // stride of 7 for 8 pixels.
  hbxFilterThresholdu8(s.data(), 8, 4, d.data(), -1);
  hbxFilterThresholdu8_v2(s.data(), 8, 4, 7, d.data(), 0, 1);
  hbxFilterThresholdu8_v2(s.data(), 0, 4, 0, d.data(), 8, 1);  // a stride left 0 by its default
  hbxFilterThresholdOtsuu8(s.data(), 8, 4, 0, d.data(), 7, 0);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 4u);
  // These entry points report through their return value instead: a threshold of -1, a zero width
  // with zero strides, and a null source are refused here.
  EXPECT_EQ(hbxFilterThresholdu8_v3(s.data(), 8, 4, 0, d.data(), 0, -1, 1, 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxFilterThresholdRangeu8(s.data(), 0, 4, 0, d.data(), 0, 0, 9), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxFilterThresholdRangeu8_v2(nullptr, 8, 4, 0, d.data(), 0, 0, 9, 1, 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(log.lines.size(), 4u) << "status entry points write no line";
  expectImage(d, [](uint32_t, uint32_t) { return kKeep; }, "untouched");
  // Accepted and writing nothing: a zero width with strides given, threshold 0.
  EXPECT_EQ(hbxFilterThresholdRangeu8(s.data(), 0, 4, 8, d.data(), 8, 0, 9), HBX_OK);
  hbxFilterThresholdOtsuu8(s.data(), 0, 0, 0, d.data(), 0, 0);
  expectImage(d, [](uint32_t, uint32_t) { return kKeep; }, "empty images write nothing");
  // Threshold 0 is the lowest accepted value, so the error count below must still be 4.
  hbxFilterThresholdu8(s.data(), 8, 4, d.data(), 0);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 4u);
}

// ---- Adaptive thresholds --------------------------------------------------------------------

int64_t binom(int r, int d) {
  int64_t c = 1;
  // Computes the binomial coefficient C(2r, r + d), the Gaussian's weight at distance d from the
  // centre. After each step c is itself a binomial coefficient, so the division is exact. For r =
  // 2, d = 0: 1 * 4 / 1 = 4, then 4 * 3 / 2 = 6, the middle of 1 4 6 4 1.
  for (int i = 0; i < r + d; ++i) c = c * (2 * r - i) / (i + 1);
  return c;
}
// The local means: the Gaussian with the in-image border, or the box with the replicated one.
int64_t localMean(const Image<uint8_t>& s, int64_t x, int64_t y, int r, bool gaussian) {
  int64_t sum = 0, n = 0;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      int64_t xx = x + dx, yy = y + dy;
      const bool in = xx >= 0 && yy >= 0 && xx < s.w && yy < s.h;
      // Skipped neighbours add nothing to n either, so the Gaussian is normalised by the weights
      // that remain. At a corner with r = 1 these are (2 + 1) * (2 + 1) = 9 instead of 16.
      if (gaussian && !in) continue;
      // Has an effect for the box only, where an outside neighbour takes the value of the nearest
      // edge pixel and n stays the full window size.
      xx = std::clamp<int64_t>(xx, 0, s.w - 1), yy = std::clamp<int64_t>(yy, 0, s.h - 1);
      const int64_t wt = gaussian ? binom(r, dx) * binom(r, dy) : 1;
      sum += wt * s.at(xx, yy);
      n += wt;
    }
  // The Gaussian mean truncates while the box mean rounds to nearest. A sum of 14 over 9 pixels
  // gives (14 + 4) / 9 = 2 for the box, where truncation would give 1.
  return gaussian ? sum / n : (sum + n / 2) / n;
}
int64_t adaptiveModel(const Image<uint8_t>& s, int64_t x, int64_t y, int r, bool gaussian, int32_t maxValue, int type,
                      int offset) {
  // The comparison is done in 64-bit integers, so m - offset may leave the byte range without
  // wrapping. maxValue is cut to its low byte: the 300 used by the tests comes out as 44.
  const int64_t m = localMean(s, x, y, r, gaussian), p = s.at(x, y);
  const bool on = type == 0 ? p > m - offset : p <= m - offset;
  return on ? (maxValue & 0xFF) : 0;
}

using Adaptive = void (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, int32_t, hbxThresholdType, int32_t, uint8_t*, uint32_t);
// Binds an entry point to the parameters of its model: r is the window radius, gaussian picks both
// the weights and the border rule, and min is the smallest size passed to layoutsFor.
struct AdaptiveCase {
  const char* name;
  hbx::SlotRef slot;
  Adaptive f;
  int r;
  bool gaussian;
  uint32_t min;
};
const AdaptiveCase kAdaptive[] = {
    {"gaussian 3x3", hbx::slot::hbxAdaptiveThresholdGaussian3x3u8, hbxAdaptiveThresholdGaussian3x3u8, 1, true, 2},
    {"gaussian 5x5", hbx::slot::hbxAdaptiveThresholdGaussian5x5u8, hbxAdaptiveThresholdGaussian5x5u8, 2, true, 5},
    {"gaussian 11x11", hbx::slot::hbxAdaptiveThresholdGaussian11x11u8, hbxAdaptiveThresholdGaussian11x11u8, 5, true, 11},
    {"mean 3x3", hbx::slot::hbxAdaptiveThresholdMean3x3u8, hbxAdaptiveThresholdMean3x3u8, 1, false, 3},
    {"mean 5x5", hbx::slot::hbxAdaptiveThresholdMean5x5u8, hbxAdaptiveThresholdMean5x5u8, 2, false, 5},
    {"mean 11x11", hbx::slot::hbxAdaptiveThresholdMean11x11u8, hbxAdaptiveThresholdMean11x11u8, 5, false, 11},
};

TEST(Adaptive, MatchesTheMeanRuleAtEachLevelWithEitherKernel) {
  for (const AdaptiveCase& c : kAdaptive) {
    std::vector<Layout> layouts = layoutsFor(1, c.min, c.min);
    if (c.min == 2) layouts.push_back({5, 3, 2, 1, false});  // widths the 3x3 Gaussian rejects
    for (const Layout& l : layouts) {
      Image<uint8_t> src(l);
      randomize(src, l.width + l.height);
      hbxtest::atEachLevel(c.slot, [&](int level) {
        // The row kernels are chosen through pointers independent of the level, so each level is
        // tried with both sets.
        for (bool vectorKernel : {false, true}) {
          vectorKernel ? uVHelper() : uCHelper();
          // 255 and -255 are the outermost offsets at which the mean can still matter;
          // WorkedExamples goes one step beyond them.
          for (auto [type, offset] : {std::pair{0, 0}, {1, 0}, {0, 5}, {1, -7}, {0, -255}, {1, 255}}) {
            Image<uint8_t> dst(l);
            randomize(dst, 77);  // whatever dst held must not show
            c.f(src.data(), l.width, l.height, strideArg(l, src), 300, type, offset, dst.data(), strideArg(l, dst));
            expectImage(dst, [&](uint32_t x, uint32_t y) { return adaptiveModel(src, x, y, c.r, c.gaussian, 300, type, offset); },
                        std::string(c.name) + " " + at(l, level) + " type " + std::to_string(type) + " offset " +
                            std::to_string(offset) + (vectorKernel ? " vector kernel" : ""));
          }
        }
      });
    }
  }
}

TEST(Adaptive, WorkedExamples) {
  hbxtest::buildAllLevels();
  // A flat image with one pixel raised or lowered: its local mean moves by a fraction only.
  Image<uint8_t> s(11, 11), d(11, 11);
  // On an 11 x 11 image the window around (5, 5) covers exactly the whole image, so no border
  // pixel enters the mean.
  auto run = [&](int centre, int type, int offset) {
    s.fill([](uint32_t, uint32_t) { return uint8_t{100}; });
    s.set(5, 5, static_cast<uint8_t>(centre));
    hbxAdaptiveThresholdMean11x11u8(s.data(), 11, 11, 0, 255, type, offset, d.data(), 0);
    return d.at(5, 5);  // mean: (120 * 100 + centre + 60) / 121 = 100 for these centres
  };
  EXPECT_EQ(run(100, 0, 0), 0);
  EXPECT_EQ(run(101, 0, 0), 255);
  EXPECT_EQ(run(100, 1, 0), 255);
  EXPECT_EQ(run(101, 1, 0), 0);
  // With offset 5 the limit is 100 - 5 = 95. The type 0 comparison is strict, so 96 is on and 95
  // is off; type 1 is its exact complement.
  EXPECT_EQ(run(96, 0, 5), 255);
  EXPECT_EQ(run(95, 0, 5), 0);
  EXPECT_EQ(run(95, 1, 5), 255);
  EXPECT_EQ(run(96, 1, 5), 0);

  // The fills: no blur runs, so no blur debug line.
  libLogPrint = 1;
  const struct {
    // Since pixel and mean both lie in 0..255, some offsets decide the result in advance. For type
    // 0 with offset 256, p > m - 256 always holds, giving 300 & 0xFF = 44; for type 1 with 256, p
    // <= m - 256 never does, giving 0.
    int type, offset, value;
  } fills[] = {{0, 256, 44}, {0, -255, 0}, {1, -255, 44}, {0, -256, 0}, {1, 256, 0}};
  for (const auto& f : fills) {
    hbxtest::LogCapture log;
    hbxAdaptiveThresholdGaussian5x5u8(s.data(), 11, 11, 0, 300, f.type, f.offset, d.data(), 0);
    expectImage(d, [&](uint32_t, uint32_t) { return f.value; }, "fill");
    const bool blurred = std::any_of(log.lines.begin(), log.lines.end(),
                                     [](const auto& l) { return l.text.find("hbxFilterGaussian5x5u8_v2") != std::string::npos; });
    // Type 0 with offset -255 also ends as all zeros, because p > m + 255 cannot hold, yet this is
    // the one case of the five in which the blur is expected to run.
    EXPECT_EQ(blurred, f.offset == -255 && f.type == 0) << f.type << " " << f.offset;
  }
  libLogPrint = 0;

  // An unknown type clears the whole buffer, padding included, without a line.
  std::vector<uint8_t> buf(5 * 16, kKeep);
  hbxtest::LogCapture log;
  hbxAdaptiveThresholdMean3x3u8(s.data(), 11, 5, 11, 255, 2, 0, buf.data(), 16);
  EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t v) { return v == 0; }));
  EXPECT_TRUE(log.lines.empty());
  // A width of 10 is below the 11 that this window needs, which is logged as an error, unlike the
  // unknown type above.
  hbxAdaptiveThresholdGaussian11x11u8(s.data(), 10, 11, 0, 255, 0, 0, d.data(), 0);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
}

}  // namespace
