// Mean shift and adaptive tracking: worked windows, every level against the reference, the
// level rules with their below size rule, and the rejections.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/features/flow_testing.h"

namespace {
using cornertest::gSeen;

using MeanShift = flowtest::Fixture;

// A Gaussian blob of weights centred at (cx, cy), stretched along the diagonal.
template <class T>
std::vector<T> blob(uint32_t w, uint32_t h, double cx, double cy, double scale) {
  std::vector<T> v(size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const double u = (x - cx + y - cy) / 14.0, s = (x - cx - (y - cy)) / 6.0;
      v[size_t{y} * w + x] = static_cast<T>(scale * std::exp(-(u * u + s * s) / 2));
    }
  return v;
}

TEST_F(MeanShift, WindowsClimbToTheBlobAtEveryLevel) {
  const uint32_t w = 90, h = 70;
  const auto u8 = blob<uint8_t>(w, h, 60, 40, 255);
  const auto s32 = blob<int32_t>(w, h, 60, 40, 1e6);
  const auto f32 = blob<float>(w, h, 60, 40, 1.0);
  for (int level = 0; level < HBX_NUM_LEVELS; ++level) {
    for (hbx::SlotRef s : {hbx::slot::hbxMeanShiftu8, hbx::slot::hbxMeanShifts32, hbx::slot::hbxMeanShiftf32,
                           hbx::slot::hbxConAdaTracku8, hbx::slot::hbxConAdaTracks32, hbx::slot::hbxConAdaTrackf32})
      hbxtest::setLevel(s, level);
    hbxTrackWindow a{20, 20, 30, 30}, b = a, c = a;
    EXPECT_GT(hbxMeanShiftu8(u8.data(), w, h, 0, &a, 50, 1), 0);
    hbxMeanShifts32(s32.data(), w, h, 0, &b, 50, 1);
    hbxMeanShiftf32(f32.data(), w, h, 0, &c, 50, 1);
    for (const hbxTrackWindow& r : {a, b, c}) {
      EXPECT_NEAR(r.x + r.width / 2.0, 60, 1.5) << "level " << level;
      EXPECT_NEAR(r.y + r.height / 2.0, 40, 1.5);
      EXPECT_EQ(r.width, 30);
    }
    hbxTrackBox box;
    hbxTrackWindow d{20, 20, 30, 30};
    hbxConAdaTrackf32(f32.data(), w, h, 0, &d, 50, 1, &box);
    EXPECT_NEAR(box.centerX, 60, 0.5);
    EXPECT_NEAR(box.centerY, 40, 0.5);
    EXPECT_NEAR(box.angle, 135, 3) << "the long axis runs along the diagonal x = y, y pointing down";
    EXPECT_GT(box.height, 2 * box.width);
  }
}

TEST_F(MeanShift, UnusableWindowsAndEmptyImages) {
  const uint32_t w = 16, h = 8;
  std::vector<uint8_t> zero(w * h, 0);
  // No weight: no move, window kept (clipped); a non-positive size: window as it was.
  hbxTrackWindow r{3, 2, 4, 4};
  EXPECT_EQ(hbxMeanShiftu8(zero.data(), w, h, 0, &r, 10, 1), 0);
  EXPECT_EQ(r.x, 3);
  hbxTrackWindow bad{3, 2, 0, -4};
  hbxTrackBox box{1, 1, 1, 1, 1};
  EXPECT_EQ(hbxConAdaTracku8(zero.data(), w, h, 0, &bad, 10, 1, &box), 0);
  EXPECT_EQ(bad.width, 0);
  EXPECT_EQ(box.width, 0.0f);
  // A window wholly outside goes to the centre; one hanging over the edge is clipped.
  std::vector<uint8_t> one(w * h, 1);
  hbxTrackWindow out{100, 100, 5, 5};
  hbxMeanShiftu8(one.data(), w, h, 0, &out, 1, 0);
  EXPECT_EQ(out.width, 1);
  EXPECT_EQ(out.height, 1);
  hbxTrackWindow over{-3, 5, 40, 9};
  hbxMeanShiftu8(one.data(), w, h, 0, &over, 3, 0);
  EXPECT_EQ(over.x, 0);
  EXPECT_EQ(over.width, 16);
  EXPECT_EQ(over.height, 3);
  // A zero-size image tracks nothing.
  hbxTrackWindow any{0, 0, 2, 2};
  EXPECT_EQ(hbxMeanShiftf32(reinterpret_cast<const float*>(one.data()), 0, 4, 4, &any, 5, 1), 0);
}

TEST_F(MeanShift, LevelRulesAndRejections) {
  alignas(16) static uint8_t img[4 * 26000];
  using Ms8 = decltype(hbxMeanShiftu8);
  using Ms32 = decltype(hbxMeanShifts32);
  using Ada8 = decltype(hbxConAdaTracku8);
  hbxTrackWindow win{0, 0, 1, 1};
  hbxTrackBox box;
  const auto* s32 = reinterpret_cast<const int32_t*>(img);
  struct Case {
    int level;
    bool checks;
    uint32_t w, h, stride, offset;
    int want8, want32;  // call level of the 8-bit and of the 32-bit form
  } cases[] = {
      {2, true, 144, 176, 0, 0, 2, 2},    // exactly 25344 pixels stays on the DSP
      {2, true, 25343, 1, 0, 0, 1, 1},    // one fewer falls back
      {2, false, 8, 8, 0, 0, 2, 2},       // the size rule is gated
      {2, true, 145, 176, 0, 0, 1, 2},    // 8-bit stride 145 is not a multiple of 4
      {2, true, 144, 176, 148, 0, 2, 2},
      {3, false, 8, 8, 0, 0, 3, 3},
      {2, true, 144, 176, 0, 8, 2, 2},    // 8-byte alignment is no DSP rule here
      {3, false, 8, 8, 0, 4, 1, 1},       // misaligned
      {3, false, 12, 2, 0, 0, 1, 3},      // 8-bit stride 12 is not a multiple of 8; 32-bit 48 is
  };
  for (const Case& c : cases) {
    HW_constraint_checks_enable = c.checks;
    for (hbx::SlotRef s : {hbx::slot::hbxMeanShiftu8, hbx::slot::hbxMeanShifts32, hbx::slot::hbxConAdaTracku8})
      hbxtest::setLevel(s, c.level);
    cornertest::installSpies<Ms8>(hbx::slot::hbxMeanShiftu8);
    cornertest::installSpies<Ms32>(hbx::slot::hbxMeanShifts32);
    cornertest::installSpies<Ada8>(hbx::slot::hbxConAdaTracku8);
    gSeen = {};
    hbxMeanShiftu8(img + c.offset, c.w, c.h, c.stride, &win, 1, 1);
    EXPECT_EQ(gSeen.level, c.want8) << c.w << "x" << c.h << " stride " << c.stride;
    EXPECT_EQ(gSeen.args.at(3), c.stride ? c.stride : c.w);
    gSeen = {};
    hbxConAdaTracku8(img + c.offset, c.w, c.h, c.stride, &win, 1, 1, &box);
    EXPECT_EQ(gSeen.level, c.want8);
    gSeen = {};
    if (c.w * c.h * 4 <= sizeof img) {
      hbxMeanShifts32(reinterpret_cast<const int32_t*>(img + c.offset), c.w, c.h, c.stride ? 4 * c.stride : 0, &win, 1, 1);
      EXPECT_EQ(gSeen.level, c.want32) << "32-bit " << c.w << "x" << c.h;
      EXPECT_EQ(gSeen.args.at(3), c.stride ? 4 * c.stride : 4 * c.w);
    }
    cornertest::restoreSpies();
  }
  // Rejections return 0 and leave the window.
  hbxTrackWindow keep{1, 2, 3, 4};
  for (int level = 0; level < HBX_NUM_LEVELS; ++level) {
    hbxtest::setLevel(hbx::slot::hbxMeanShiftu8, level);
    hbxtest::setLevel(hbx::slot::hbxMeanShifts32, level);
    hbxtest::setLevel(hbx::slot::hbxConAdaTracku8, level);
    hbxtest::LogCapture log;
    EXPECT_EQ(hbxMeanShiftu8(nullptr, 8, 8, 0, &keep, 5, 1), 0);
    EXPECT_EQ(hbxMeanShiftu8(img, 8, 8, 0, nullptr, 5, 1), 0);
    EXPECT_EQ(hbxMeanShiftu8(img, 8, 8, 7, &keep, 5, 1), 0);
    EXPECT_EQ(hbxMeanShifts32(s32, 8, 8, 31, &keep, 5, 1), 0);
    EXPECT_EQ(hbxMeanShifts32(s32, 0x40000000u, 1, 0, &keep, 5, 1), 0) << "4 x width beyond 32 bits";
    EXPECT_EQ(hbxConAdaTracku8(img, 8, 8, 0, &keep, 5, 1, nullptr), 0);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 0u) << "value forms write no line";
    EXPECT_EQ(keep.x, 1);
    EXPECT_EQ(keep.height, 4);
  }
}

}  // namespace
