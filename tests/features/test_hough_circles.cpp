// Hough circles: level rules (the DSP's size rule is a "below" rule), rejections, synthetic
// discs found at every level with the reference's exact circles, the capacity, any work
// buffer alignment, and the GPU's votes against the CPU's.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "gpu/gpu.h"
#include "runtime/entry.h"
#include "tests/support/hbxtest.h"

namespace {

struct Disc {
  int x, y, r;
};

std::vector<uint8_t> discs(uint32_t w, uint32_t h, uint32_t stride, const std::vector<Disc>& d) {
  std::vector<uint8_t> img(size_t{stride} * h, 20);
  for (const Disc& c : d)
    for (int y = 0; y < int(h); ++y)
      for (int x = 0; x < int(w); ++x)
        if ((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) <= c.r * c.r) img[size_t(y) * stride + x] = 220;
  return img;
}

struct Found {
  std::vector<int32_t> circles;
  uint32_t count;
};

Found detect(const uint8_t* src, uint32_t w, uint32_t h, uint32_t stride, uint32_t capacity, size_t workShift = 0) {
  std::vector<uint8_t> work(HBX_HOUGH_CIRCLE_WORK_BYTES(w, h) + 16);
  Found f{std::vector<int32_t>(3 * size_t{capacity} + 3, -7), capacity};
  hbxHoughCircleu8(src, w, h, stride, f.circles.data(), &f.count, 1500, 100, 8, 60, 20, 30, work.data() + workShift);
  return f;
}

class HoughCircles : public testing::Test {
 protected:
  void SetUp() override { hbxtest::buildAllLevels(); }
  void TearDown() override { HW_constraint_checks_enable = 1; }
};

TEST_F(HoughCircles, LevelRules) {
  static std::vector<uint8_t> img(176 * 145 + 64), work(HBX_HOUGH_CIRCLE_WORK_BYTES(176, 145) + 64);
  uint8_t* s = img.data() + (16 - reinterpret_cast<uintptr_t>(img.data()) % 16) % 16;
  uint8_t* wk = work.data() + (16 - reinterpret_cast<uintptr_t>(work.data()) % 16) % 16;
  int32_t circles[30];
  uint32_t n;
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
  EXPECT_TRUE(circles[0] == 7 && circles[1] == 7 && circles[2] == 7 && n == 1);
}

// Three discs are found within a pixel; every level, and every work alignment, gives the
// reference's circles exactly; nothing beyond the capacity is written.
TEST_F(HoughCircles, DiscsAreFoundAlikeAtEveryLevel) {
  const uint32_t w = 200, h = 160, stride = 208;
  const std::vector<Disc> truth = {{50, 50, 30}, {140, 60, 22}, {100, 118, 35}};
  const std::vector<uint8_t> img = discs(w, h, stride, truth);
  hbxtest::setLevel(hbx::slot::hbxHoughCircleu8, 0);
  const Found ref = detect(img.data(), w, h, stride, 10);
  ASSERT_EQ(ref.count, 3u);
  for (const Disc& d : truth) {
    bool seen = false;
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
      EXPECT_EQ(f.circles, ref.circles) << level << " shift " << shift;
    }
    const Found one = detect(img.data(), w, h, stride, 1);
    ASSERT_EQ(one.count, 1u);
    EXPECT_TRUE(std::equal(one.circles.begin(), one.circles.begin() + 3, ref.circles.begin()));
    EXPECT_TRUE(std::all_of(one.circles.begin() + 3, one.circles.end(), [](int32_t v) { return v == -7; }));
    const Found none = detect(img.data(), w, h, stride, 0);
    EXPECT_EQ(none.count, 0u);
    EXPECT_TRUE(std::all_of(none.circles.begin(), none.circles.end(), [](int32_t v) { return v == -7; }));
  });
}

// Tiny images and empty radius ranges find nothing and stay inside the buffers.
TEST_F(HoughCircles, DegenerateSizesFindNothing) {
  const std::vector<uint8_t> img = discs(40, 40, 40, {{20, 20, 10}});
  hbxtest::atEachLevel(hbx::slot::hbxHoughCircleu8, [&](int) {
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
    hbxHoughCircleu8(img.data(), 40, 40, 40, circles, &n, 100, 1, 30, 20, 1, 1, work.data());
    EXPECT_EQ(n, 0u);
  });
}

}  // namespace
