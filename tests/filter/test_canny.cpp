// Canny edge detection: every level against the reference, the structure of its results,
// its value rule and checks, and its derivative planes.
#include "tests/filter/edges_test.h"

namespace {

using namespace edgetest;

// A few blobs and ramps with noise: edges of every direction and strength.
void scene(Image<uint8_t>& s, uint32_t seed) {
  std::mt19937 rng(seed);
  s.fill([&](uint32_t x, uint32_t y) {
    const int dx = int(x) - int(s.w / 2), dy = int(y) - int(s.h / 3);
    int v = dx * dx + dy * dy < int(s.w * s.w / 9) ? 180 : 40;
    if ((x / 7 + y / 5) % 3 == 0) v += 50;
    return static_cast<uint8_t>(std::clamp<int>(v + int(rng() % 24) + int(x), 0, 255));
  });
}

struct CannyRun {
  uint32_t K;
  int32_t norm, low, high;
};

// Calls the form at (w, h) of `l` and returns dst's payload (dx, dy appended for the forms
// that write them).
std::vector<uint8_t> runForm(int form, const Image<uint8_t>& src, const Layout& l, const CannyRun& r) {
  Image<uint8_t> dst(l);
  Image<int16_t> dx(l), dy(l);
  dst.plane.fill(kKeep);
  const uint32_t ss = l.zeroStride ? 0 : src.stride(), ds = strideArg(l, dst), xs = strideArg(l, dx);
  switch (form) {
    case 0: hbxFilterCanny3x3u8_v2(src.data(), src.w, src.h, ss, dst.data(), ds, r.low, r.high); break;
    case 1: hbxFilterCanny3x3u8_v3(src.data(), src.w, src.h, ss, dst.data(), ds, dx.data(), dy.data(), xs, r.low, r.high); break;
    default:
      EXPECT_EQ(hbxFilterCannyu8(src.data(), src.w, src.h, ss, r.K, r.low, r.high, r.norm, dst.data(), ds, dx.data(),
                                 dy.data(), xs), HBX_OK);
  }
  EXPECT_TRUE(dst.plane.guardsIntact() && dx.plane.guardsIntact() && dy.plane.guardsIntact());
  auto out = dst.plane.payload();
  if (form) {
    for (auto* p : {&dx, &dy}) {
      auto b = p->plane.payload();
      out.insert(out.end(), b.begin(), b.end());
    }
  }
  return out;
}

TEST(Canny, EveryLevelMatchesTheReference) {
  const hbx::SlotRef slots[] = {hbx::slot::hbxFilterCanny3x3u8, hbx::slot::hbxFilterCanny3x3u8_v3, hbx::slot::hbxFilterCannyu8};
  const std::vector<CannyRun> runs = {{3, 0, 0, 255}, {3, 0, 40, 120}, {3, 1, 30, 90}, {5, 0, 200, 800}, {5, 1, 300, 400},
                                 {7, 0, 2000, 5000}, {7, 1, 3000, 9000}, {3, 0, -5, 20}};
  for (int form : {0, 1, 2})
    for (const Layout& l : layoutsFor(2, 3, 3)) {  // padding in whole 16-bit elements
      Image<uint8_t> src(l);
      scene(src, l.width + l.height);
      for (const CannyRun& r : runs) {
        if (form < 2 && (r.K != 3 || r.norm || r.low < 0 || r.high > 255)) continue;
        std::vector<uint8_t> want;
        hbxtest::atEachLevel(slots[form], [&](int level) {
          const auto got = runForm(form, src, l, r);
          if (level == 0) want = got;
          EXPECT_EQ(got, want) << "form " << form << " K " << r.K << " norm " << r.norm << " " << at(l, level);
          for (size_t i = 0; i < size_t{l.width} * l.height; ++i) ASSERT_TRUE(got[i] == 0 || got[i] == 255);
        });
      }
    }
}

TEST(Canny, StepGivesOneLineAndFlatGivesNone) {
  for (int level = 0; level < 4; ++level) {
    hbxtest::buildAllLevels();
    hbxtest::setLevel(hbx::slot::hbxFilterCanny3x3u8, level);
    Image<uint8_t> step(40, 30), flat(40, 30), dst(40, 30);
    step.fill([](uint32_t x, uint32_t) { return x < 17 ? 20 : 200; });
    flat.fill([](uint32_t, uint32_t) { return 99; });
    hbxFilterCanny3x3u8(step.data(), 40, 30, dst.data(), 50, 100);
    for (uint32_t y = 0; y < 30; ++y) {
      int n = 0;
      for (uint32_t x = 0; x < 40; ++x) n += dst.at(x, y) == 255;
      EXPECT_EQ(n, 1) << "row " << y << " level " << level;
      EXPECT_TRUE(dst.at(16, y) == 255 || dst.at(17, y) == 255);
    }
    hbxFilterCanny3x3u8(flat.data(), 40, 30, dst.data(), 0, 0);
    expectImage(dst, [](uint32_t, uint32_t) { return 0; }, "flat");
  }
}

// A weak line is kept only where it joins a strong pixel; disconnected weak lines go.
TEST(Canny, HysteresisFollowsEightConnectedWeakPixels) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(60, 40), d(60, 40);
  // Two vertical steps: a strong one over the top half joined to a weak one below, and a weak one apart.
  // L1 magnitudes: 240 on the strong step, 80 on the weak ones.
  s.fill([](uint32_t x, uint32_t y) {
    const int a = x < 20 ? 0 : (y < 20 ? 60 : 20);
    const int b = x >= 45 && y >= 26 ? 20 : 0;
    return static_cast<uint8_t>(a + b);
  });
  for (int level = 0; level < 2; ++level) {
    hbxtest::setLevel(hbx::slot::hbxFilterCanny3x3u8, level);
    hbxFilterCanny3x3u8(s.data(), 60, 40, d.data(), 50, 200);
    int left = 0, right = 0;
    for (uint32_t y = 2; y < 38; ++y)
      for (uint32_t x = 0; x < 32; ++x) left += d.at(x, y) != 0;
    for (uint32_t y = 24; y < 40; ++y)
      for (uint32_t x = 40; x < 60; ++x) right += d.at(x, y) != 0;
    EXPECT_GE(left, 36) << level;
    EXPECT_EQ(right, 0) << level;
  }
}

TEST(Canny, ValueRuleComesBeforeTheLevel) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(16, 16), d(16, 16);
  d.plane.fill(kKeep);
  for (auto [lo, hi] : {std::pair{100, 50}, {50, 256}, {-1, 10}}) {
    EXPECT_EQ(hbxtest::levelOf([&] { hbxFilterCanny3x3u8(s.data(), 16, 16, d.data(), lo, hi); }), 0);
    EXPECT_EQ(hbxtest::levelOf([&] { hbxFilterCanny3x3u8_v2(s.data(), 16, 16, 0, d.data(), 0, lo, hi); }), 0);
    EXPECT_EQ(hbxtest::levelOf([&] {
                hbxFilterCanny3x3u8_v3(s.data(), 16, 16, 0, d.data(), 0, nullptr, nullptr, 0, lo, hi);
              }), 0);
    hbxtest::LogCapture log;
    hbxFilterCanny3x3u8(s.data(), 16, 16, d.data(), lo, hi);
    hbxFilterCanny3x3u8_v2(s.data(), 16, 16, 0, d.data(), 0, lo, hi);
    hbxFilterCanny3x3u8_v3(s.data(), 16, 16, 0, d.data(), 0, nullptr, nullptr, 0, lo, hi);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 3u);
  }
  EXPECT_TRUE(d.plane.payload() == std::vector<uint8_t>(256, kKeep));
  EXPECT_EQ(hbxtest::levelOf([&] { hbxFilterCanny3x3u8(s.data(), 16, 16, d.data(), 0, 255); }), 'V');
  hbxtest::LogCapture log;
  Image<uint8_t> keep(2, 16);
  hbxFilterCanny3x3u8_v2(s.data(), 2, 16, 0, keep.data(), 0, 0, 10);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
  EXPECT_TRUE(keep.plane.untouched());
}

TEST(Canny, GeneralFormChecks) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(16, 16), d(16, 16);
  Image<int16_t> dx(16, 16), dy(16, 16);
  scene(s, 2);
  d.plane.fill(kKeep);
  for (int level = 0; level < 4; ++level) {
    hbxtest::setLevel(hbx::slot::hbxFilterCannyu8, level);
    for (uint32_t K : {0u, 1u, 2u, 4u, 9u, 0xFFFFFFFFu})
      EXPECT_EQ(hbxFilterCannyu8(s.data(), 16, 16, 0, K, 1, 2, 0, d.data(), 0, dx.data(), dy.data(), 0), HBX_BAD_ARGUMENT) << K;
    EXPECT_EQ(hbxFilterCannyu8(s.data(), 16, 16, 0, 3, 1, 2, 2, d.data(), 0, dx.data(), dy.data(), 0), HBX_BAD_ARGUMENT);
    EXPECT_EQ(hbxFilterCannyu8(s.data(), 16, 16, 0, 3, 1, 2, -1, d.data(), 0, dx.data(), dy.data(), 0), HBX_BAD_ARGUMENT);
    EXPECT_EQ(hbxFilterCannyu8(s.data(), 16, 16, 0, 3, 5, 2, 0, d.data(), 0, dx.data(), dy.data(), 0), HBX_BAD_ARGUMENT);
    EXPECT_EQ(hbxFilterCannyu8(s.data(), 16, 16, 0, 3, 1, 2, 0, d.data(), 0, nullptr, dy.data(), 0), HBX_BAD_ARGUMENT);
    EXPECT_TRUE(d.plane.payload() == std::vector<uint8_t>(256, kKeep)) << level;
  }
  EXPECT_EQ(hbxFilterCannyu8(s.data(), 16, 16, 0, 3, 300, 400, 0, d.data(), 0, dx.data(), dy.data(), 0), HBX_OK);
}

// The derivative planes are the Sobel filters' (7x7 saturated), and a null plane is skipped.
TEST(Canny, DerivativePlanesAreTheSobelDerivatives) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(37, 21), d(37, 21);
  s.fill([](uint32_t x, uint32_t y) { return (x / 4 + y / 3) % 2 ? 255 : 0; });
  Image<int16_t> dx(37, 21), dy(37, 21), wx(37, 21), wy(37, 21);
  for (uint32_t K : {3u, 5u, 7u}) {
    auto sobel = K == 3 ? hbxFilterSobel3x3u8s16 : (K == 5 ? hbxFilterSobel5x5u8s16 : hbxFilterSobel7x7u8s16);
    ASSERT_EQ(sobel(s.data(), 37, 21, 0, wx.data(), wy.data(), 0, 0, 0), HBX_OK);
    ASSERT_EQ(hbxFilterCannyu8(s.data(), 37, 21, 0, K, 10, 20, 1, d.data(), 0, dx.data(), dy.data(), 0), HBX_OK);
    EXPECT_EQ(dx.plane.payload(), wx.plane.payload()) << K;
    EXPECT_EQ(dy.plane.payload(), wy.plane.payload()) << K;
  }
  Image<int16_t> keep(37, 21);
  keep.plane.fill(kKeep);
  hbxFilterCanny3x3u8_v3(s.data(), 37, 21, 0, d.data(), 0, nullptr, keep.data(), 0, 10, 20);
  hbxFilterCanny3x3u8_v3(s.data(), 37, 21, 0, d.data(), 0, dx.data(), nullptr, 0, 10, 20);
  hbxFilterSobel3x3u8s16(s.data(), 37, 21, 0, wx.data(), wy.data(), 0, 0, 0);
  EXPECT_EQ(keep.plane.payload(), wy.plane.payload());
  EXPECT_EQ(dx.plane.payload(), wx.plane.payload());
}

}  // namespace

namespace {

using namespace edgetest;

// Survivors of the suppression above t: Canny with equal thresholds has no weak pixels.
std::vector<uint8_t> survivors(const Image<uint8_t>& s, uint32_t K, int32_t t) {
  Image<uint8_t> d(s.w, s.h);
  Image<int16_t> dx(s.w, s.h), dy(s.w, s.h);
  EXPECT_EQ(hbxFilterCannyu8(s.data(), s.w, s.h, s.stride(), K, t, t, 0, d.data(), 0, dx.data(), dy.data(), 0), HBX_OK);
  return d.plane.payload();
}

// Hysteresis as a breadth-first flood over the survivors above low from those above high.
std::vector<uint8_t> flood(const std::vector<uint8_t>& weak, const std::vector<uint8_t>& strong, uint32_t w, uint32_t h) {
  std::vector<uint8_t> out(weak.size(), 0);
  std::vector<size_t> queue;
  for (size_t i = 0; i < strong.size(); ++i)
    if (strong[i]) out[i] = 255, queue.push_back(i);
  for (size_t q = 0; q < queue.size(); ++q) {
    const int64_t x = queue[q] % w, y = queue[q] / w;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int64_t nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        const size_t j = size_t(ny) * w + size_t(nx);
        if (weak[j] && !out[j]) out[j] = 255, queue.push_back(j);
      }
  }
  return out;
}

// A comb: a weak horizontal edge with a strong start and a weak tooth every third column
// above it. The depth-first search takes the spine first and leaves a tooth behind on its
// stack at every step, far more than the stack holds, so the marked pixels must be picked
// up by further scans.
TEST(Canny, HysteresisOverflowingItsStackEqualsAFlood) {
  const uint32_t w = 7000, h = 24;
  Image<uint8_t> s(w, h);
  s.fill([](uint32_t x, uint32_t y) {
    if (y >= 12) return x < 12 ? 255 : 150;
    return (x / 3) % 2 ? 110 : 100;
  });
  for (int level : {0, 1}) {
    hbxtest::buildAllLevels();
    hbxtest::setLevel(hbx::slot::hbxFilterCannyu8, level);
    Image<uint8_t> d(w, h);
    Image<int16_t> dx(w, h), dy(w, h);
    ASSERT_EQ(hbxFilterCannyu8(s.data(), w, h, 0, 3, 30, 500, 0, d.data(), 0, dx.data(), dy.data(), 0), HBX_OK);
    const auto want = flood(survivors(s, 3, 30), survivors(s, 3, 500), w, h);
    EXPECT_TRUE(d.plane.payload() == want) << level;
    size_t teeth = 0;
    for (uint32_t x = 0; x < w; ++x) teeth += d.at(x, 4) != 0;
    EXPECT_GT(teeth, 2000u) << level;  // the teeth were reached
  }
}

}  // namespace
