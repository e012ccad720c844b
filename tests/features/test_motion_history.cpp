// Motion-history update: every level against the reference, the window without wrap-around,
// the level rules and the rejections.
#include <gtest/gtest.h>

#include <random>

#include "tests/features/flow_testing.h"

namespace {
using cornertest::gSeen;
constexpr hbx::SlotRef kSlot = hbx::slot::hbxUpdateMotionHistoryu8s32;
using Fn = decltype(hbxUpdateMotionHistoryu8s32);

using MotionHistory = flowtest::Fixture;

// Sparse silhouettes and histories spread around the window's edge.
void fill(hbxtest::Plane& sil, hbxtest::Plane& mhi, uint32_t w, uint32_t h, int32_t stamp, uint32_t seed) {
  std::mt19937 rng(seed);
  for (uint32_t y = 0; y < h; ++y) {
    int32_t* m = reinterpret_cast<int32_t*>(mhi.row(y));
    for (uint32_t x = 0; x < w; ++x) {
      sil.row(y)[x] = rng() % 4 == 0 ? static_cast<uint8_t>(1 + rng() % 255) : 0;
      m[x] = static_cast<int32_t>(static_cast<uint32_t>(stamp) - 40u + rng() % 50);
    }
  }
}

TEST_F(MotionHistory, EveryLevelMatchesTheReference) {
  struct Case {
    int32_t stamp, duration;
  } cases[] = {{100, 20}, {7, 0}, {INT32_MIN + 5, 100}, {INT32_MAX - 3, -100}, {0, INT32_MIN}};
  hbxtest::atEachLevelAndLayout(
      "motion history", kSlot,
      [&](const hbxtest::Layout& l) {
        const int level = hbxImplTable[kSlot.index];
        for (const Case& c : cases) {
          hbxtest::Operand sil = hbxtest::operand(l, l.width, l.height);
          // History rows step by whole elements: a stride of 4 x (width + pad), 4-byte aligned.
          const uint32_t ds = l.zeroStride ? 0 : 4 * (l.width + l.pad);
          hbxtest::Operand got{hbxtest::Plane(4 * l.width, l.height, ds, l.offset & ~3u), ds};
          hbxtest::Plane want(4 * l.width, l.height);
          fill(sil.plane, got.plane, l.width, l.height, c.stamp, l.width * 31 + l.height);
          for (uint32_t y = 0; y < l.height; ++y) std::memcpy(want.row(y), got.plane.row(y), 4 * size_t{l.width});
          hbxtest::setLevel(kSlot, 0);
          hbxUpdateMotionHistoryu8s32(sil.plane.data(), l.width, l.height, sil.stride, want.as<int32_t>(), 0, c.stamp,
                                      c.duration);
          hbxtest::setLevel(kSlot, level);
          hbxUpdateMotionHistoryu8s32(sil.plane.data(), l.width, l.height, sil.stride, got.plane.as<int32_t>(),
                                      got.stride, c.stamp, c.duration);
          EXPECT_TRUE(hbxtest::samePayload(got.plane, want.payload())) << c.stamp << " - " << c.duration;
          EXPECT_TRUE(got.plane.guardsIntact());
        }
      },
      false);
}

TEST_F(MotionHistory, TheWindowDoesNotWrap) {
  // Silhouette, recent, at the edge, old; with stamp - duration below INT32_MIN nothing is old
  // and above INT32_MAX everything is.
  const uint8_t sil[4] = {1, 0, 0, 0};
  struct Case {
    int32_t stamp, duration;
    int32_t before[4], after[4];
  } cases[] = {{50, 10, {0, 45, 40, 39}, {50, 45, 40, 0}},
               {INT32_MIN + 1, 10, {5, INT32_MIN, -7, 0}, {INT32_MIN + 1, INT32_MIN, -7, 0}},
               {INT32_MAX, -1, {0, INT32_MAX, 3, -3}, {INT32_MAX, 0, 0, 0}}};
  for (int level : {0, 1}) {
    hbxtest::setLevel(kSlot, level);
    for (const Case& c : cases) {
      int32_t m[4];
      std::memcpy(m, c.before, sizeof m);
      hbxUpdateMotionHistoryu8s32(sil, 4, 1, 0, m, 0, c.stamp, c.duration);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(m[i], c.after[i]) << "level " << level << " pixel " << i;
    }
  }
}

TEST_F(MotionHistory, LevelRules) {
  alignas(16) static uint8_t src[8 * 1000 + 8];
  alignas(16) static int32_t dst[32 * 1000 + 8];
  cornertest::installSpies<Fn>(kSlot);
  struct Case {
    int level;
    bool checks;
    const uint8_t* s;
    int32_t* d;
    uint32_t w, h, ss, ds;
    int want;
  } cases[] = {
      // 4 x h x srcStride = 25344 falls back, one row more stays; dstStride 4 x width stays.
      {2, true, src, dst, 8, 792, 8, 0, 1},
      {2, true, src, dst, 8, 793, 8, 32, 2},
      {2, false, src, dst, 8, 8, 8, 0, 2},
      {2, true, src, dst, 8, 800, 12, 0, 1},
      {2, true, src + 4, dst, 8, 800, 0, 0, 1},
      {2, true, src, dst + 1, 8, 800, 0, 0, 1},
      {2, true, src, dst, 8, 800, 0, 36, 1},
      {3, false, src, dst, 16, 2, 0, 0, 3},
      {3, false, src + 8, dst, 16, 2, 0, 0, 1},
      {3, false, src, dst + 2, 16, 2, 0, 0, 1},
      {3, false, src, dst, 12, 2, 0, 0, 1},
      {3, false, src, dst, 16, 2, 0, 68, 1},
  };
  for (const Case& c : cases) {
    hbxtest::setLevel(kSlot, c.level);
    HW_constraint_checks_enable = c.checks;
    gSeen = {};
    hbxUpdateMotionHistoryu8s32(c.s, c.w, c.h, c.ss, c.d, c.ds, 9, 3);
    EXPECT_EQ(gSeen.level, c.want) << c.w << "x" << c.h << " strides " << c.ss << " " << c.ds;
    ASSERT_EQ(gSeen.args.size(), 8u);
    EXPECT_EQ(gSeen.args[3], c.ss ? c.ss : c.w) << "the zero stride is replaced";
    EXPECT_EQ(gSeen.args[5], c.ds ? c.ds : 4 * c.w);
  }
  HW_constraint_checks_enable = 0;
}

TEST_F(MotionHistory, RejectionsTouchNothing) {
  uint8_t src[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  int32_t dst[8] = {};
  struct Case {
    const uint8_t* s;
    int32_t* d;
    uint32_t ss, ds;
  } cases[] = {{nullptr, dst, 0, 0}, {src, nullptr, 0, 0}, {src, dst, 3, 0}, {src, dst, 0, 15}};
  for (int level = 0; level < HBX_NUM_LEVELS; ++level)
    for (const Case& c : cases) {
      hbxtest::setLevel(kSlot, level);
      hbxtest::LogCapture log;
      hbxUpdateMotionHistoryu8s32(c.s, 4, 2, c.ss, c.d, c.ds, 5, 1);
      EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
      for (int32_t v : dst) EXPECT_EQ(v, 0);
    }
}

}  // namespace
