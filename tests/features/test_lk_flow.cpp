// Lucas-Kanade tracking: the shift found, 8-bit and float trackers on one scene, every level
// against the reference with both kernel sets, sizes that cannot be tracked, the level rules,
// the rejections and a failed allocation.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "runtime/kernels.h"
#include "tests/features/flow_testing.h"
#include "tests/features/heap_probe.h"
#include "tests/features/lk_testing.h"
#include "tests/support/targets.h"

namespace {
using cornertest::gSeen;
using LKFlow = flowtest::Fixture;
// Tracks grids of features between two images with a known shift and takes the level 0 result as
// the reference for the other levels. A slot's level is set before the call, and that call then
// runs at the level under test. Within one element type the levels have to agree exactly, while
// 8-bit against float gets 0.02 of a pixel. Other tests pass bad sizes, bad arguments or a failing
// heap and look at the status, the coordinates and the error log. The last one puts spies in the
// slots to see which level a call ends up at.
constexpr hbx::SlotRef k8 = hbx::slot::hbxTrackLKOpticalFlowu8, kF = hbx::slot::hbxTrackLKOpticalFlowf32,
                       kV2 = hbx::slot::hbxTrackLKOpticalFlowu8_v2;

TEST_F(LKFlow, TracksAShiftAtEveryLevelAndAgreesAcrossTypes) {
  const lktest::Pair s(96, 80, 3, 2.6f, -1.4f);
  const auto prev = lktest::grid(96, 80, 12, 9);
  hbxtest::setLevel(k8, 0);
  // Checked against the true shift first and used as the expected result afterwards, so agreement
  // between levels also means agreement with the shift.
  const lktest::Tracked want = lktest::track(s, prev, 9, 3, false);
  for (size_t i = 0; i < prev.size() / 2; ++i) {
    ASSERT_EQ(want.status[i], 1) << "feature " << i;
    // Bilinear samples of a 9x9 window leave a few tenths (OpenCV's tracker alike).
    EXPECT_NEAR(want.next[2 * i] - prev[2 * i], 2.6f, 0.35f);
    EXPECT_NEAR(want.next[2 * i + 1] - prev[2 * i + 1], -1.4f, 0.35f);
  }
  // The status array is longer than the feature list; its last entry must still hold the 7 it was
  // filled with.
  EXPECT_EQ(want.status.back(), 7) << "written past count";
  for (int level = 0; level < HBX_NUM_LEVELS; ++level) {
    hbxtest::setLevel(k8, level);
    hbxtest::setLevel(kF, level);
    hbxtest::withEachKernelSet([&](bool vec) {
      const lktest::Tracked u = lktest::track(s, prev, 9, 3, false);
      EXPECT_EQ(u.status, want.status) << "level " << level << " vector kernels " << vec;
      // Exact equality of floats: a level or kernel set that rounds differently in any step of the
      // 8-bit tracker fails here, even if its position is just as good.
      EXPECT_EQ(u.next, want.next);
      const lktest::Tracked f = lktest::track(s, prev, 9, 3, true);
      EXPECT_EQ(f.status, want.status);
      for (size_t i = 0; i < prev.size(); ++i) EXPECT_NEAR(f.next[i], want.next[i], 0.02f) << "8-bit against float";
    });
  }
}

TEST_F(LKFlow, WindowShapesAndBordersAgreeAcrossTypesAndLevels) {
  // Square 7 and 9 windows, other shapes and rows wider than 16 bytes; features up to the
  // border, whose windows reach outside (the border repeated).
  const lktest::Pair s(96, 80, 3, 2.6f, -1.4f);
  const auto prev = lktest::grid(96, 80, 2, 7);
  const size_t n = prev.size() / 2;
  const struct {
    int32_t w, h;
  } windows[] = {{9, 9}, {7, 7}, {5, 11}, {13, 13}, {15, 7}};
  for (const auto& win : windows) {
    SCOPED_TRACE(testing::Message() << "window " << win.w << "x" << win.h);
    auto run = [&](bool f32) {
      // Status starts at 7, so a feature the tracker skips without writing cannot pass the check
      // for 1 further down.
      lktest::Tracked t{std::vector<float>(prev.size(), -1.0f), std::vector<uint8_t>(n, 7)};
      // The 0 after the 30 iterations leaves the residual unlimited and the one after 1e-4 leaves
      // the motion unlimited, so a feature is not lost here to either limit.
      if (f32)
        hbxTrackLKOpticalFlowf32(s.f1.data(), s.f2.data(), s.w, s.h, s.pf1.data(), s.pf2.data(), 3, 0, prev.data(),
                                 t.next.data(), t.status.data(), int32_t(n), win.w, win.h, 30, 0, 0.01f, 1e-4f, 0, 0);
      else
        hbxTrackLKOpticalFlowu8(s.u1.data(), s.u2.data(), s.w, s.h, s.pu1.data(), s.pu2.data(), 3, 0, prev.data(),
                                t.next.data(), t.status.data(), int32_t(n), win.w, win.h, 30, 0, 0.01f, 1e-4f, 0, 0);
      return t;
    };
    hbxtest::setLevel(k8, 0);
    hbxtest::setLevel(kF, 0);
    // Two references, one for each element type: the types are compared with a tolerance here, but
    // each level further down must match its own type exactly.
    const lktest::Tracked want = run(false), wantF = run(true);
    EXPECT_EQ(wantF.status, want.status) << "8-bit and float";
    size_t inside = 0;
    for (size_t i = 0; i < n; ++i) {
      // The position of a lost feature is not compared; the equal status above is all that is
      // asked of it.
      if (want.status[i]) {
        EXPECT_NEAR(want.next[2 * i], wantF.next[2 * i], 0.02f) << "feature " << i;
        EXPECT_NEAR(want.next[2 * i + 1], wantF.next[2 * i + 1], 0.02f) << "feature " << i;
      }
      // Windows clear of the border at level 0 find the shift.
      if (prev[2 * i] < 12 || prev[2 * i] > 84 || prev[2 * i + 1] < 12 || prev[2 * i + 1] > 68) continue;
      // Counted so that the border filter cannot quietly skip the whole grid and leave the shift
      // unchecked.
      ++inside;
      ASSERT_EQ(want.status[i], 1) << "feature " << i;
      EXPECT_NEAR(want.next[2 * i] - prev[2 * i], 2.6f, 0.35f);
      EXPECT_NEAR(want.next[2 * i + 1] - prev[2 * i + 1], -1.4f, 0.35f);
    }
    EXPECT_GT(inside, 20u);
    hbxtest::setLevel(k8, 1);
    hbxtest::setLevel(kF, 1);
    hbxtest::withEachKernelSet([&](bool vec) {
      const lktest::Tracked u = run(false), f = run(true);
      EXPECT_EQ(u.status, want.status) << "vector kernels " << vec;
      EXPECT_EQ(u.next, want.next);
      EXPECT_EQ(f.status, wantF.status);
      EXPECT_EQ(f.next, wantF.next);
    });
  }
}

TEST_F(LKFlow, InitialGuessAndLimits) {
  const lktest::Pair s(96, 80, 3, 2.6f, -1.4f);
  const auto prev = lktest::grid(96, 80, 14, 9);
  const int32_t n = int32_t(prev.size() / 2);
  // One outcome holds for the whole grid: kept means that all n features end with status 1,
  // otherwise all of them must be lost. The shift of 2.6 and -1.4 is about 2.95 pixels long, so a
  // limit of 1 rejects it and a limit of 5 lets it through.
  struct Case {
    const char* what;
    int32_t levels, useInitial;
    float guess, maxMotion;
    bool kept;
  } cases[] = {
      {"the true shift as the guess, one level", 1, 1, 0, 0, true},
      {"a guess far off", 3, 1, 1e8f, 0, false},
      {"moves longer than the limit", 3, 0, 0, 1.0f, false},
      {"moves within the limit", 3, 0, 0, 5.0f, true},
  };
  for (int level : {0, 1})
    for (const Case& c : cases) {
      hbxtest::setLevel(k8, level);
      std::vector<float> next(prev.size());
      // A guess of 0 stands for the true position, prev plus the shift; any other value is written
      // to both coordinates as it is.
      for (size_t i = 0; i < prev.size(); i += 2)
        next[i] = c.guess ? c.guess : prev[i] + 2.6f, next[i + 1] = c.guess ? c.guess : prev[i + 1] - 1.4f;
      // Kept because next is both input and output: the call overwrites the guess of each feature
      // it tracks.
      const std::vector<float> before = next;
      std::vector<uint8_t> st(n, 7);
      hbxTrackLKOpticalFlowu8(s.u1.data(), s.u2.data(), 96, 80, s.pu1.data(), s.pu2.data(), c.levels, c.useInitial,
                              prev.data(), next.data(), st.data(), n, 9, 9, 30, 0, 0.01f, 1e-4f, c.maxMotion, 0);
      EXPECT_EQ(std::count(st.begin(), st.end(), 1), c.kept ? n : 0) << c.what << " at level " << level;
      for (int32_t i = 0; i < n; ++i) {
        // This covers the motion limit case too, where useInitial is 0: the values in next are not
        // used as a guess there, yet they must survive for a lost feature.
        if (!st[i]) {
          EXPECT_EQ(next[2 * i], before[2 * i]) << "a lost feature keeps its guess: " << c.what;
          continue;
        }
        EXPECT_NEAR(next[2 * i] - prev[2 * i], 2.6f, 0.35f) << c.what;
        EXPECT_NEAR(next[2 * i + 1] - prev[2 * i + 1], -1.4f, 0.35f) << c.what;
      }
    }
  // The residual limit against a model of the mean absolute residual, on a second image with
  // noise of +-30 grey levels in it.
  std::vector<uint8_t> noisy(s.u2);
  std::mt19937 rng(5);
  for (uint8_t& v : noisy) v = uint8_t(std::clamp(int(v) + int(rng() % 61) - 30, 0, 255));
  std::vector<hbxPyramidLevel> pn(3);
  // The tracker takes the second image's pyramid from the caller, so the noisy image needs one of
  // its own; the first image keeps s.pu1. The storage is held until hbxPyramidDelete at the end of
  // the test.
  hbxPyramidAllocate(pn.data(), 96, 80, 1, 3, 0);
  hbxPyramidCreateu8(noisy.data(), 96, 80, 3, pn.data());
  // Bilinear sample of a 96 pixel wide image. At x = 10.25 column 10 weighs 0.75 and column 11
  // weighs 0.25, and rows are mixed the same way. There is no bounds check, so the position must
  // leave room for one more column and row.
  auto sample = [](const std::vector<uint8_t>& im, double x, double y) {
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const double ax = x - ix, ay = y - iy;
    auto at = [&](int u, int v) { return double(im[size_t(v) * 96 + u]); };
    return (at(ix, iy) * (1 - ax) + at(ix + 1, iy) * ax) * (1 - ay) + (at(ix, iy + 1) * (1 - ax) + at(ix + 1, iy + 1) * ax) * ay;
  };
  std::vector<float> unlimited(prev.size()), limited(prev.size());
  std::vector<uint8_t> stUnlimited(n), stLimited(n);
  // The run without a residual limit supplies the final positions, from which the model works out
  // the residual that the limited run should have judged.
  hbxTrackLKOpticalFlowu8(s.u1.data(), noisy.data(), 96, 80, s.pu1.data(), pn.data(), 3, 0, prev.data(), unlimited.data(),
                          stUnlimited.data(), n, 9, 9, 30, 0, 0.01f, 1e-4f, 0, 0);
  std::vector<double> residual(n);
  for (int32_t i = 0; i < n; ++i) {
    ASSERT_EQ(stUnlimited[i], 1);
    // Offsets from -4 to 4 span the 9x9 window, and dividing each term by its 81 samples leaves a
    // mean in grey levels, the unit of the limit.
    for (int dy = -4; dy <= 4; ++dy)
      for (int dx = -4; dx <= 4; ++dx)
        residual[i] += std::fabs(sample(s.u1, prev[2 * i] + dx, prev[2 * i + 1] + dy) -
                                 sample(noisy, unlimited[2 * i] + dx, unlimited[2 * i + 1] + dy)) / 81;
  }
  // A whole limit near the middle of the residuals, so that both sides are seen.
  std::vector<double> sorted = residual;
  std::sort(sorted.begin(), sorted.end());
  const uint32_t limit = uint32_t(std::lround(sorted[sorted.size() / 2]));
  hbxTrackLKOpticalFlowu8(s.u1.data(), noisy.data(), 96, 80, s.pu1.data(), pn.data(), 3, 0, prev.data(),
                          limited.data(), stLimited.data(), n, 9, 9, 30, limit, 0.01f, 1e-4f, 0, 0);
  int over = 0, under = 0;
  for (int32_t i = 0; i < n; ++i) {
    // So close to the limit, rounding in the tracker and in this double precision model may fall
    // on different sides, so the feature is not judged.
    if (std::fabs(residual[i] - limit) < 0.05) continue;
    const bool above = residual[i] > limit;
    (above ? over : under) += 1;
    EXPECT_EQ(stLimited[i], above ? 0 : 1) << "feature " << i << " residual " << residual[i] << " limit " << limit;
    // The limit may only drop features. One that stays under it must end at exactly the x it
    // reached without a limit.
    if (!above) {
      EXPECT_EQ(limited[2 * i], unlimited[2 * i]);
    }
  }
  // Without features on both sides the loop would have tested just one outcome of the limit.
  EXPECT_GT(over, 0);
  EXPECT_GT(under, 0);
  hbxPyramidDelete(pn.data(), 3, 0);
}

TEST_F(LKFlow, GradientKernelsAgreeBitForBitOnEveryTarget) {
  // Every width up to 40 and long rows: ordinary values; zeros of both signs, subnormals, tiny
  // and huge values among them; and patches of tiny values only, whose gradients are
  // subnormal (32-bit ARM's lanes flush those). The source holds exactly what the rows reach;
  // the outputs lie between guards.
  std::mt19937 rng(20);
  // Both zeros, subnormals, values just above the smallest normal float and values near 1e30; one
  // in four source values of the wild kind comes from here.
  const float specials[] = {0.0f, -0.0f, 1e-40f, -3e-39f, 1.5e-38f, 2e-37f, 1e30f, -7e29f};
  std::vector<uint32_t> widths = {105, 333};
  for (uint32_t w = 1; w <= 40; ++w) widths.push_back(w);
  constexpr size_t kGuard = 16;
  const float guard = -12345.678f;
  for (uint32_t w : widths)
    for (uint32_t h : {1u, 3u})
      for (const char* kind : {"ordinary", "wild", "tiny"}) {
        // Up to two spare floats a row, so that stride and row length differ for most widths: w =
        // 5 gives 9. With h = 3 the source is then 4 * 9 + 7 = 43 floats, four full rows and a
        // last one without its spare floats.
        const uint32_t stride = w + 2 + w % 3;
        std::vector<float> src(size_t{h + 1} * stride + w + 2);
        for (float& v : src) {
          const float ordinary = float(rng() % 2001) * 0.137f - 137.0f;
          // The first letter of kind picks the values. Ordinary ones run from -137 to 137, so the
          // tiny ones reach at most about 1.37e-38, close to the smallest normal float of
          // 1.18e-38.
          v = kind[0] == 'o' ? ordinary : kind[0] == 'w' ? (rng() % 4 ? ordinary : specials[rng() % 8]) : ordinary * 1e-40f;
        }
        auto run = [&](std::vector<float>& ix, std::vector<float>& iy) {
          // Refilled on each run, so that values left by an earlier run cannot pass for output.
          ix.assign(size_t{w} * h + 2 * kGuard, guard), iy.assign(ix.size(), guard);
          calcIxIy_32f_(src.data(), stride, w, h, ix.data() + kGuard, iy.data() + kGuard);
        };
        std::vector<float> wantX, wantY;
        // Has to come before run: the expected output is the one computed with the uCHelper
        // kernels.
        uCHelper();
        run(wantX, wantY);
        // The guards are checked directly in the expected output only. The later memcmp covers
        // whole buffers, so a vector kernel that writes outside its w * h values shows up there as
        // a difference.
        for (size_t k = 0; k < kGuard; ++k)
          ASSERT_TRUE(wantX[k] == guard && wantX[wantX.size() - 1 - k] == guard && wantY[k] == guard &&
                      wantY[wantY.size() - 1 - k] == guard);
        hbxtest::atEachVectorTarget([&](const char* target) {
          // Called inside the callback, so that the kernels are chosen anew for each target.
          uVHelper();
          std::vector<float> gotX, gotY;
          run(gotX, gotY);
          // Compares bytes because == would accept 0.0 for -0.0.
          EXPECT_EQ(std::memcmp(gotX.data(), wantX.data(), wantX.size() * sizeof(float)), 0)
              << target << " width " << w << " height " << h << " " << kind;
          EXPECT_EQ(std::memcmp(gotY.data(), wantY.data(), wantY.size() * sizeof(float)), 0)
              << target << " width " << w << " height " << h << " " << kind;
        });
      }
  // Puts the uCHelper kernels back, so the choice made for the last target does not outlive the
  // test.
  uCHelper();
}

TEST_F(LKFlow, TheSecondRevisionTracksAStridedImage) {
  const lktest::Pair s(64, 48, 2, 1.2f, 0.8f);
  // Eight zero bytes follow each row of 64. A tracker that took the width for the stride would
  // drift 8 pixels further off with each row.
  const uint32_t stride = 72;
  std::vector<uint8_t> a(stride * 48, 0), b(stride * 48, 0);
  for (uint32_t y = 0; y < 48; ++y)
    for (uint32_t x = 0; x < 64; ++x) a[y * stride + x] = s.u1[y * 64 + x], b[y * stride + x] = s.u2[y * 64 + x];
  const auto prev = lktest::grid(64, 48, 10, 8);
  const int32_t n = int32_t(prev.size() / 2);
  for (int level = 0; level < HBX_NUM_LEVELS; ++level) {
    hbxtest::setLevel(kV2, level);
    std::vector<float> next(prev.size());
    std::vector<uint8_t> st(n);
    // Here the stride follows the height, and the level count and iterations come last, after the
    // window. This entry point has no argument for a guess or for the limits.
    hbxTrackLKOpticalFlowu8_v2(a.data(), b.data(), 64, 48, stride, s.pu1.data(), s.pu2.data(), prev.data(), next.data(),
                               st.data(), n, 7, 7, 2, 30);
    for (int32_t i = 0; i < n; ++i) {
      ASSERT_EQ(st[i], 1);
      EXPECT_NEAR(next[2 * i] - prev[2 * i], 1.2f, 0.35f);
      EXPECT_NEAR(next[2 * i + 1] - prev[2 * i + 1], 0.8f, 0.35f);
    }
    // A stride below the width tracks nothing.
    hbxTrackLKOpticalFlowu8_v2(a.data(), b.data(), 64, 48, 63, s.pu1.data(), s.pu2.data(), prev.data(), next.data(),
                               st.data(), n, 7, 7, 2, 30);
    // st still held the 1s of the call before, so these zeros were written by this one.
    EXPECT_EQ(std::count(st.begin(), st.end(), 0), n);
  }
}

TEST_F(LKFlow, UntrackableSizesLoseEveryFeature) {
  lktest::Pair s(32, 24, 2, 1, 1);
  const auto prev = lktest::grid(32, 24, 8, 8);
  const int32_t n = int32_t(prev.size() / 2);
  // The case with 40 levels has just three records behind it, so the count must be refused before
  // the records are walked, or the read would run past the vector.
  struct Case {
    uint32_t w, h;
    int32_t levels, win;
    const char* what;
  } cases[] = {{0, 24, 2, 5, "zero width"},       {32, 0, 2, 5, "zero height"}, {32, 24, 0, 5, "no level"},
               {32, 24, 3, 5, "beyond the records"}, {32, 24, 2, 33, "window beyond the image"},
               {32, 24, 2, -1, "negative window"},   {32, 24, 40, 5, "levels beyond 32"}};
  s.pu1.push_back(hbxPyramidLevel{});  // a third record without data
  s.pu2.push_back(hbxPyramidLevel{});
  for (int level : {0, 1})
    for (const Case& c : cases) {
      hbxtest::setLevel(k8, level);
      // The prefilled values tell the two outputs apart: each status must change from 9 to 0,
      // while the coordinates must stay at 5.
      std::vector<float> next(prev.size(), 5.0f);
      std::vector<uint8_t> st(n, 9);
      hbxTrackLKOpticalFlowu8(s.u1.data(), s.u2.data(), c.w, c.h, s.pu1.data(), s.pu2.data(), c.levels, 0, prev.data(),
                              next.data(), st.data(), n, c.win, c.win, 10, 0, 0.01f, 1e-4f, 0, 0);
      EXPECT_EQ(std::count(st.begin(), st.end(), 0), n) << c.what;
      EXPECT_EQ(next, std::vector<float>(prev.size(), 5.0f)) << c.what;
    }
  // The records decide the element size: 8-bit and float records mixed lose everything.
  std::vector<float> next(prev.size());
  std::vector<uint8_t> st(n, 9);
  // Runs at level 1, the last one the loop set.
  hbxTrackLKOpticalFlowu8(s.u1.data(), s.u2.data(), 32, 24, s.pu1.data(), s.pf2.data(), 2, 0, prev.data(), next.data(),
                          st.data(), n, 5, 5, 10, 0, 0.01f, 1e-4f, 0, 0);
  EXPECT_EQ(std::count(st.begin(), st.end(), 0), n);
}

TEST_F(LKFlow, AFailedAllocationLosesEveryFeatureWithAPlainLine) {
  const lktest::Pair s(32, 24, 2, 1, 1);
  const auto prev = lktest::grid(32, 24, 8, 8);
  const int32_t n = int32_t(prev.size() / 2);
  std::vector<float> next(prev.size());
  std::vector<uint8_t> st(n, 9);
  heapprobe::reset();
  // Switched on after the images, pyramids and outputs have been allocated, so the tracker call is
  // what meets the failure.
  heapprobe::failAll(true);
  hbxtest::LogCapture log;
  hbxTrackLKOpticalFlowf32(s.f1.data(), s.f2.data(), 32, 24, s.pf1.data(), s.pf2.data(), 2, 0, prev.data(), next.data(),
                           st.data(), n, 5, 5, 10, 0, 0.01f, 1e-4f, 0, 0);
  heapprobe::failAll(false);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
  EXPECT_EQ(std::count(st.begin(), st.end(), 0), n);
  // Whatever the call obtained since the reset must have been given back on the failure path too.
  EXPECT_EQ(heapprobe::live(), 0u);
}

TEST_F(LKFlow, LevelRulesAndRejections) {
  // Aligned to 16, so an address is off only by a case's offset: 4 moves a call from level 2 to 1,
  // and 8 moves one from level 3 to 1.
  alignas(16) static uint8_t img[200 * 200];
  alignas(16) static float pts[8];
  alignas(16) static uint8_t st[16];
  hbxPyramidLevel pyr[1] = {};
  using F = decltype(hbxTrackLKOpticalFlowu8);
  using V2 = decltype(hbxTrackLKOpticalFlowu8_v2);
  // level is the one asked for and want the one that must run. With checks on, 200x200 stays at
  // level 2 while 144x176 drops to 1. With checks off, even an 8x8 image with a 7x9 window stays
  // at 2, but level 3 still minds the offset.
  struct Case {
    int level;
    bool checks;
    uint32_t w, h, offset, stride;
    int32_t winW, winH;
    int want;
  } cases[] = {
      {2, true, 200, 200, 0, 200, 9, 9, 2},   {2, true, 200, 200, 0, 200, 7, 7, 2},
      {2, true, 200, 200, 0, 200, 7, 9, 1},   // accepted, but not a DSP window
      {2, true, 144, 176, 0, 144, 9, 9, 1},   // 25344 pixels
      {2, true, 200, 200, 4, 200, 9, 9, 1},   {2, false, 8, 8, 0, 8, 7, 9, 2},
      {3, false, 8, 8, 0, 8, 7, 9, 3},        {3, false, 8, 8, 8, 8, 7, 9, 1},
  };
  for (const Case& c : cases) {
    // A global that outlives the test, hence the reset to 0 after the stride checks.
    HW_constraint_checks_enable = c.checks;
    for (hbx::SlotRef s : {k8, kV2}) hbxtest::setLevel(s, c.level);
    cornertest::installSpies<F>(k8);
    cornertest::installSpies<V2>(kV2);
    // Cleared before each call, so the level read afterwards cannot come from the previous one.
    gSeen = {};
    hbxTrackLKOpticalFlowu8(img + c.offset, img, c.w, c.h, pyr, pyr, 1, 0, pts, pts, st, 1, c.winW, c.winH, 5, 0, 0, 0,
                            0, 0);
    EXPECT_EQ(gSeen.level, c.want) << c.w << "x" << c.h << " window " << c.winW << "x" << c.winH;
    gSeen = {};
    hbxTrackLKOpticalFlowu8_v2(img + c.offset, img, c.w, c.h, c.stride, pyr, pyr, pts, pts, st, 1, c.winW, c.winH, 1, 5);
    EXPECT_EQ(gSeen.level, c.want) << "second revision";
    cornertest::restoreSpies();
  }
  // The second revision's stride: zero replaced, not a multiple of 8 off the DSP.
  HW_constraint_checks_enable = 1;
  hbxtest::setLevel(kV2, 2);
  cornertest::installSpies<V2>(kV2);
  hbxTrackLKOpticalFlowu8_v2(img, img, 196, 200, 0, pyr, pyr, pts, pts, st, 1, 9, 9, 1, 5);
  // Argument 4, counted from 0, is the stride: the 0 passed in must arrive as the width. 196 is 24
  // * 8 + 4, which rules out level 2.
  EXPECT_EQ(gSeen.args.at(4), 196u);
  EXPECT_EQ(gSeen.level, 1) << "stride 196 is not a multiple of 8";
  cornertest::restoreSpies();
  HW_constraint_checks_enable = 0;
  // Rejections: one error line, no output touched.
  for (int level = 0; level < HBX_NUM_LEVELS; ++level) {
    hbxtest::setLevel(k8, level);
    hbxtest::setLevel(kF, level);
    hbxtest::setLevel(kV2, level);
    float next[2] = {3, 3};
    uint8_t status[1] = {9};
    const float prev[2] = {4, 4};
    // Each use below breaks one argument and leaves the rest valid, so the single error line
    // belongs to that argument. The last use passes an even window width of 4. The capture is new
    // for each call, so the counts do not add up.
    auto one8 = [&](const uint8_t* a, const hbxPyramidLevel* p, const float* pv, float* nx, uint8_t* s, int32_t ww) {
      hbxtest::LogCapture log;
      hbxTrackLKOpticalFlowu8(a, img, 16, 16, p, pyr, 1, 0, pv, nx, s, 1, ww, 3, 5, 0, 0, 0, 0, 0);
      EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
    };
    one8(nullptr, pyr, prev, next, status, 3);
    one8(img, nullptr, prev, next, status, 3);
    one8(img, pyr, nullptr, next, status, 3);
    one8(img, pyr, prev, nullptr, status, 3);
    one8(img, pyr, prev, next, nullptr, 3);
    one8(img, pyr, prev, next, status, 4);
    // One capture for three calls, hence the count of 3: a null second image, an even window
    // height and a null second pyramid.
    hbxtest::LogCapture log;
    hbxTrackLKOpticalFlowf32(reinterpret_cast<const float*>(img), nullptr, 4, 4, pyr, pyr, 1, 0, prev, next, status, 1, 3,
                             3, 5, 0, 0, 0, 0, 0);
    hbxTrackLKOpticalFlowu8_v2(img, img, 16, 16, 0, pyr, pyr, prev, next, status, 1, 3, 2, 1, 5);
    hbxTrackLKOpticalFlowu8_v2(img, img, 16, 16, 0, pyr, nullptr, prev, next, status, 1, 3, 3, 1, 5);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 3u);
    // Read after all the rejected calls of this level, so a write by any of them would show.
    EXPECT_EQ(next[0], 3.0f);
    EXPECT_EQ(status[0], 9);
  }
}

}  // namespace
