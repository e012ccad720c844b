// Erosion and dilation at every level against the window's minimum and maximum.
#include <cstring>
#include <random>

#include "runtime/kernels.h"
#include "tests/filter/edges_test.h"

namespace {

using namespace edgetest;

// The extreme over [x - N/2, x + N - 1 - N/2] x [y - ...] inside the image, with borderValue
// joining when a constant border is asked for and the window reaches outside.
int extreme(const Image<uint8_t>& s, int64_t x, int64_t y, uint64_t N, bool isMax, uint32_t type = HBX_BORDER_IN_IMAGE,
            uint8_t v = 0) {
  // Even windows lean towards the start: N = 4 reaches 2 back and 1 forward. N = 0xFFFFFFFF gives
  // 2147483647 both ways, which needs 64-bit sums once a coordinate is added.
  const int64_t a = static_cast<int64_t>(N / 2), b = static_cast<int64_t>(N - 1 - N / 2);
  // The start value is the neutral one, 0 for a maximum and 255 for a minimum, so the first pixel
  // taken replaces or equals it.
  int best = isMax ? 0 : 255;
  auto take = [&](int t) { best = isMax ? std::max(best, t) : std::min(best, t); };
  // Clipping the loops to the image keeps a huge N cheap, since the work is bounded by the image
  // and not by the window.
  for (int64_t yy = std::max<int64_t>(0, y - a); yy <= std::min<int64_t>(s.h - 1, y + b); ++yy)
    for (int64_t xx = std::max<int64_t>(0, x - a); xx <= std::min<int64_t>(s.w - 1, x + b); ++xx) take(s.at(xx, yy));
  // Taking the border value once is enough, as repeats cannot change an extreme. Replication needs
  // no case of its own: the edge pixel it repeats already lies inside the window, so the result
  // equals that of HBX_BORDER_IN_IMAGE.
  if (type == HBX_BORDER_CONSTANT && (x - a < 0 || y - a < 0 || x + b >= s.w || y + b >= s.h)) take(v);
  return best;
}

TEST(Morphology, ThreeByThreeMatchesTheWindowExtremeAtEachLevel) {
  using Fn1 = void (*)(const uint8_t*, uint32_t, uint32_t, uint8_t*);
  using Fn2 = void (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);
  const struct {
    hbx::SlotRef slot;
    Fn1 v1;
    Fn2 v2;
    bool isMax;
  } cases[] = {{hbx::slot::hbxFilterDilate3x3u8, hbxFilterDilate3x3u8, hbxFilterDilate3x3u8_v2, true},
               {hbx::slot::hbxFilterErode3x3u8, hbxFilterErode3x3u8, hbxFilterErode3x3u8_v2, false}};
  for (const auto& c : cases) {
    auto model = [&](const Image<uint8_t>& s, uint32_t x, uint32_t y) { return extreme(s, x, y, 3, c.isMax); };
    // The first revision has no stride parameters, so it runs on packed layouts. The second shares
    // its slot and is run with strides.
    eachLevelU8(c.slot, 1, 1, false, [&](auto& s, auto& d, const Layout&) { c.v1(s.data(), s.w, s.h, d.data()); }, model);
    eachLevelU8(
        c.slot, 1, 1, true,
        [&](auto& s, auto& d, const Layout& l) { c.v2(s.data(), s.w, s.h, strideArg(l, s), d.data(), strideArg(l, d)); },
        model);
  }
}

TEST(Morphology, ThirdRevisionFollowsTheBorderTypeAtEachLevel) {
  using Fn = hbxStatus (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t, hbxBorderType, uint8_t);
  const struct {
    hbx::SlotRef slot;
    Fn f;
    bool isMax;
  } cases[] = {{hbx::slot::hbxFilterDilate3x3u8_v3, hbxFilterDilate3x3u8_v3, true},
               {hbx::slot::hbxFilterErode3x3u8_v3, hbxFilterErode3x3u8_v3, false}};
  for (const auto& c : cases)
    for (uint32_t type : {HBX_BORDER_IN_IMAGE, HBX_BORDER_CONSTANT, HBX_BORDER_REPLICATE})
      for (uint8_t v : {uint8_t{0}, uint8_t{128}, uint8_t{255}})
        eachLevelU8(
            c.slot, 1, 1, true,
            [&](auto& s, auto& d, const Layout& l) {
              ASSERT_EQ(c.f(s.data(), s.w, s.h, strideArg(l, s), d.data(), strideArg(l, d), type, v), HBX_OK);
            },
            [&](const Image<uint8_t>& s, uint32_t x, uint32_t y) { return extreme(s, x, y, 3, c.isMax, type, v); });
}

TEST(Morphology, NxNMatchesTheWindowExtremeForAnyN) {
  using Fn = hbxStatus (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);
  const struct {
    hbx::SlotRef slot;
    Fn f;
    bool isMax;
  } cases[] = {{hbx::slot::hbxFilterDilateNxNu8, hbxFilterDilateNxNu8, true},
               {hbx::slot::hbxFilterErodeNxNu8, hbxFilterErodeNxNu8, false}};
  for (const auto& c : cases)
    for (uint32_t N : {1u, 2u, 3u, 4u, 7u, 15u, 16u, 33u, 130u, 0x80000001u, 0xFFFFFFFFu})
      eachLevelU8(
          c.slot, 1, 1, true,
          [&](auto& s, auto& d, const Layout& l) {
            ASSERT_EQ(c.f(s.data(), s.w, s.h, strideArg(l, s), N, d.data(), strideArg(l, d)), HBX_OK);
          },
          [&](const Image<uint8_t>& s, uint32_t x, uint32_t y) { return extreme(s, x, y, N, c.isMax); });
}

// The row kernel of dilation, both kernels, against the brute-force running maximum.
TEST(Morphology, InflateKernelsGiveTheRunningMaximum) {
  std::mt19937 rng(5);
  for (uint32_t n : {1u, 2u, 3u, 17u, 64u, 65u, 200u, 1000u})
    for (uint32_t N : {1u, 2u, 3u, 5u, 8u, 31u, 64u, 99u, 2001u, 0xFFFFFFFFu}) {
      // The kernel is handed 3 * n bytes of scratch whatever N is, so its need for space must not
      // grow with the window.
      std::vector<uint8_t> src(n), want(n), work(3 * n);
      // About one value in seven may be any byte and the rest stay below 50, which leaves isolated
      // peaks whose spread across the window is easy to get wrong.
      for (auto& v : src) v = static_cast<uint8_t>(rng() % 7 == 0 ? rng() : rng() % 50);
      const int64_t a = N / 2, b = int64_t{N} - 1 - a;
      for (int64_t i = 0; i < n; ++i) {
        uint8_t m = 0;
        for (int64_t j = std::max<int64_t>(0, i - a); j <= std::min<int64_t>(n - 1, i + b); ++j) m = std::max(m, src[j]);
        want[i] = m;
      }
      hbxtest::withEachKernelSet([&](bool vector) {
        // The output starts as the marker, so an element the kernel skips does not pass as a
        // leftover from the other kernel set.
        std::vector<uint8_t> got(n, kKeep);
        inflateKernel_(src.data(), got.data(), n, N, work.data());
        EXPECT_EQ(got, want) << "n " << n << " N " << N << (vector ? " vector" : " reference");
      });
    }
}

TEST(Morphology, RejectionsTouchNothing) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(16, 8), d(16, 8);
  d.fill([](uint32_t, uint32_t) { return kKeep; });
  // Border type 3 is refused here, and the next call fails on a stride of 15 for 16 pixels.
  EXPECT_EQ(hbxFilterErode3x3u8_v3(s.data(), 16, 8, 0, d.data(), 0, 3, 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxFilterDilate3x3u8_v3(s.data(), 16, 8, 15, d.data(), 0, 0, 0), HBX_BAD_ARGUMENT);
  // A window of 0 must be refused whichever level is selected for erosion, so the argument check
  // may not depend on the implementation chosen.
  for (int level = 0; level < 4; ++level) {
    hbxtest::setLevel(hbx::slot::hbxFilterErodeNxNu8, level);
    EXPECT_EQ(hbxFilterErodeNxNu8(s.data(), 16, 8, 0, 0, d.data(), 0), HBX_BAD_ARGUMENT) << level;
    EXPECT_EQ(hbxFilterDilateNxNu8(nullptr, 16, 8, 0, 3, d.data(), 0), HBX_BAD_ARGUMENT);
  }
  // These revisions return nothing, so rejections are counted in the log: a zero width, a null
  // source, a source stride of 8 and a destination stride of 15.
  hbxtest::LogCapture log;
  hbxFilterDilate3x3u8(s.data(), 0, 8, d.data());
  hbxFilterErode3x3u8(nullptr, 16, 8, d.data());
  hbxFilterDilate3x3u8_v2(s.data(), 16, 8, 8, d.data(), 16);
  hbxFilterErode3x3u8_v2(s.data(), 16, 8, 16, d.data(), 15);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 4u);
  // All the calls above share d, so this one comparison shows that none of them wrote a pixel.
  EXPECT_TRUE(d.plane.payload() == std::vector<uint8_t>(16 * 8, kKeep));
}

TEST(Morphology, LevelRules) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(64, 400), d(64, 400);
  hbxtest::setLevel(hbx::slot::hbxFilterDilate3x3u8, 3);
  EXPECT_EQ(hbxtest::levelOf([&] { hbxFilterDilate3x3u8(s.data(), 64, 400, d.data()); }), 'G');
  // Going from 64 to 63 pixels per row is enough to move the call from the GPU to the vector
  // level.
  EXPECT_EQ(hbxtest::levelOf([&] { hbxFilterDilate3x3u8(s.data(), 63, 400, d.data()); }), 'V');
  hbxtest::setLevel(hbx::slot::hbxFilterErode3x3u8, 3);
  EXPECT_EQ(hbxtest::levelOf([&] { hbxFilterErode3x3u8(s.data(), 64, 400, d.data()); }), 'G');
  EXPECT_EQ(hbxtest::levelOf([&] { hbxFilterErode3x3u8(s.data() + 8, 56, 400, d.data()); }), 'V');
  hbxtest::setLevel(hbx::slot::hbxFilterErode3x3u8_v3, 2);
  // h * srcStride = 25600 stays, 64 * 396 = 25344 falls back (at most).
  EXPECT_EQ(hbxtest::levelOf([&] { hbxFilterErode3x3u8_v3(s.data(), 64, 400, 0, d.data(), 0, 0, 0); }), 'Q');
  // Equality falls back here, unlike hbxImageMomentsu8, which stays on the DSP at exactly 25344.
  // The two limits cannot share one comparison.
  EXPECT_EQ(hbxtest::levelOf([&] { hbxFilterErode3x3u8_v3(s.data(), 64, 396, 0, d.data(), 0, 0, 0); }), 'V');
}

}  // namespace
