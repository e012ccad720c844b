// Block-matching flow: a brute-force zero-mean SAD model at every level with both kernel sets,
// the kernels against each other, step 0, the level rules and the rejections.
#include <gtest/gtest.h>

#include <random>

#include "tests/features/flow_testing.h"

namespace {
using cornertest::gSeen;
// Names the dispatch slot of the function under test. Every setLevel and installSpies call here
// has to use this slot, or the level chosen would not be the one that runs.
constexpr hbx::SlotRef kSlot = hbx::slot::hbxTrackBMOpticalFlow16x16u8;

using BlockFlow = flowtest::Fixture;

// One reported match: the block's top-left corner in the first image, its displacement into the
// second, and the SAD there. Equality covers all five fields, so comparing two vectors of these
// also checks the order of the blocks.
struct Vec {
  int32_t x, y, dx, dy;
  uint32_t sad;
  bool operator==(const Vec& o) const { return x == o.x && y == o.y && dx == o.dx && dy == o.dy && sad == o.sad; }
};

// The arguments that vary between cases. They are filled by position in brace lists, so reordering
// the fields would silently change the meaning of every case table below.
struct Args {
  uint32_t left, top, right, bottom, step;
  int32_t radius;
  uint32_t maxSad, goodSad, capacity;
};

// The zero-mean SAD from its definition, in 1/256 units.
uint32_t zeroMeanSad2(const uint8_t* a, uint32_t strideA, const uint8_t* b, uint32_t strideB) {
  int64_t sa = 0, sb = 0;
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) sa += a[y * strideA + x], sb += b[y * strideB + x];
  // Scaling each difference by 256, the pixel count of a block, replaces the division by which a
  // mean is taken, so the result stays an exact integer. If a is 20 brighter everywhere, sa - sb
  // is 5120 and 256 * 20 is 5120, so every term is 0.
  int64_t s = 0;
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) s += std::llabs(256 * (a[y * strideA + x] - b[y * strideB + x]) - (sa - sb));
  // The cast cannot lose bits: a term is at most 2 * 65280 = 130560, and 256 of them give about 33
  // million.
  return static_cast<uint32_t>(s);
}
uint32_t zeroMeanSad(const uint8_t* a, const uint8_t* b, uint32_t stride) { return zeroMeanSad2(a, stride, b, stride); }

std::vector<Vec> model(const uint8_t* s1, const uint8_t* s2, int64_t w, int64_t h, uint32_t stride, const Args& a) {
  std::vector<Vec> out;
  // The grid starts at the region's corner rounded down to a multiple of the step, so top 3 with
  // step 7 starts at row 0. The 64-bit counter keeps a step of 0x80000000 from wrapping round. A
  // step of 0 must not get here, because it is a divisor.
  for (int64_t y = a.top / a.step * a.step; y < a.bottom && y + 16 <= h; y += a.step)
    for (int64_t x = a.left / a.step * a.step; x < a.right && x + 16 <= w; x += a.step) {
      if (out.size() == a.capacity) return out;
      const uint8_t* blk = s1 + y * stride + x;
      // Zero displacement is scored first and replaced only by a strictly smaller SAD. Ties
      // therefore keep zero displacement, and otherwise the earliest candidate in row order.
      Vec best{int32_t(x), int32_t(y), 0, 0, zeroMeanSad(blk, s2 + y * stride + x, stride)};
      const int64_t r = std::max(a.radius, 0);
      // The window is clamped so that the candidate block stays inside the second image. With w =
      // 77 the last allowed cx is 61.
      for (int64_t cy = std::max<int64_t>(y - r, 0); cy <= std::min(y + r, h - 16); ++cy)
        for (int64_t cx = std::max<int64_t>(x - r, 0); cx <= std::min(x + r, w - 16); ++cx) {
          // This leaves only the inner loop, but best no longer changes, so each later row stops
          // at its first candidate as well.
          if (best.sad <= a.goodSad) break;
          const uint32_t s = zeroMeanSad(blk, s2 + cy * stride + cx, stride);
          if (s < best.sad) best = {int32_t(x), int32_t(y), int32_t(cx - x), int32_t(cy - y), s};
        }
      if (best.sad <= a.maxSad) out.push_back(best);
    }
  return out;
}

std::vector<Vec> run(const uint8_t* s1, const uint8_t* s2, uint32_t w, uint32_t h, uint32_t stride, const Args& a,
                     int32_t* result = nullptr) {
  // One element more than the capacity, filled with -7, serves as a guard. A block position is
  // never negative, so -7 cannot be mistaken for a result.
  std::vector<int32_t> xs(a.capacity + 1, -7), ys(xs), dxs(xs), dys(xs);
  std::vector<uint32_t> sads(a.capacity + 1, 7);
  const int32_t n = hbxTrackBMOpticalFlow16x16u8(s1, s2, w, h, stride, a.left, a.top, a.right, a.bottom, a.step,
                                                 a.radius, a.maxSad, a.goodSad, a.capacity, xs.data(), ys.data(),
                                                 dxs.data(), dys.data(), sads.data());
  if (result) *result = n;
  std::vector<Vec> out;
  for (int32_t i = 0; i < n; ++i) out.push_back({xs[i], ys[i], dxs[i], dys[i], sads[i]});
  // The entry just after the last result must still hold the guard. For a return of -1 this checks
  // entry 0, so a rejected call must leave xs[0] alone.
  EXPECT_EQ(xs[std::max(n, 0)], -7) << "written past the result";
  return out;
}

TEST_F(BlockFlow, EveryLevelMatchesTheModel) {
  // A smooth texture shifted by (3, -2) with brightness +20 and noise.
  const uint32_t w = 77, h = 61, stride = 83;
  std::vector<uint8_t> s1(size_t{stride} * h), s2(s1.size());
  std::mt19937 rng(9);
  auto tex = [](int x, int y) { return 100 + 60 * std::sin(x * 0.37) * std::cos(y * 0.29) + 30 * std::sin((x + y) * 0.9); };
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      s1[y * stride + x] = static_cast<uint8_t>(tex(x, y));
      // Reading the texture at (x - 3, y + 2) makes a detail at (x, y) in s1 appear at (x + 3, y -
      // 2) in s2, hence the expected displacement (3, -2). The brightness offset cancels in the
      // zero-mean SAD.
      s2[y * stride + x] = static_cast<uint8_t>(std::min(255.0, tex(int(x) - 3, int(y) + 2) + 20 + rng() % 3));
    }
  // Beyond the plain first case, these cover an unaligned region with a SAD limit, radius 0, an
  // early stop at 60000, a capacity of 5 that cuts the list short, a huge step with a negative
  // radius, and an empty region whose left exceeds its right.
  const Args cases[] = {{0, 0, 77, 61, 8, 4, UINT32_MAX, 0, 100},   {5, 3, 60, 50, 7, 3, 200000, 0, 100},
                        {0, 0, 77, 61, 16, 0, UINT32_MAX, 0, 100},  {0, 0, 77, 61, 8, 6, UINT32_MAX, 60000, 100},
                        {0, 0, 77, 61, 4, 2, UINT32_MAX, 0, 5},     {0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0x80000000u, -3, UINT32_MAX, 0, 9},
                        {40, 40, 20, 20, 4, 2, UINT32_MAX, 0, 9}};
  for (int level = 0; level < HBX_NUM_LEVELS; ++level) {
    hbxtest::setLevel(kSlot, level);
    hbxtest::withEachKernelSet([&](bool vec) {
      for (const Args& a : cases) {
        const auto want = model(s1.data(), s2.data(), w, h, stride, a);
        EXPECT_EQ(run(s1.data(), s2.data(), w, h, stride, a), want)
            << "level " << level << (vec ? " vector" : " reference") << " kernels, step " << a.step;
      }
    });
  }
  // The shift is found where the texture allows.
  const auto found = run(s1.data(), s2.data(), w, h, stride, cases[0]);
  int hits = 0;
  for (const Vec& v : found) hits += v.dx == 3 && v.dy == -2;
  // Only a majority is asked for, since blocks in the top row cannot move up by 2. Case 0 has 8 x
  // 6 = 48 blocks, and 8 of them lie in that row.
  EXPECT_GT(hits, static_cast<int>(found.size()) / 2);
}

TEST_F(BlockFlow, KernelsAgree) {
  // Extreme and random blocks at odd strides, through the pointers with each kernel set.
  std::vector<uint8_t> a(16 * 40), b(16 * 40);
  std::vector<uint32_t> got[2];
  hbxtest::withEachKernelSet([&](bool vec) {
    // Reseeding inside the callback gives both kernel sets the same blocks; otherwise the
    // comparison at the end would be meaningless.
    std::mt19937 rng(4);
    for (int t = 0; t < 200; ++t) {
      for (auto& v : a) v = t % 3 == 0 ? 255 * (rng() & 1) : rng() % 256;
      for (auto& v : b) v = t % 5 == 0 ? 0 : rng() % 256;
      // The strides run in opposite directions, 16 to 39 and 40 to 17. The furthest byte read is
      // 615 in b and 601 in a, counting its offset of 1, so both stay within 640.
      const uint32_t sa = 16 + t % 24, sb = 40 - t % 24;
      const uint32_t sumA = calculateBlockSum16x16_(a.data() + 1, sa), sumB = calculateBlockSum16x16_(b.data(), sb);
      // The difference must be signed and taken as a minus b, matching the definition, since it is
      // negative whenever b is brighter.
      const int32_t md = static_cast<int32_t>(sumA) - static_cast<int32_t>(sumB);
      got[vec].push_back(sumA);
      got[vec].push_back(calculateBlockSAD_ZeroMean16x16_(a.data() + 1, sa, b.data(), sb, md));
      if (!vec) EXPECT_EQ(got[0].back(), zeroMeanSad2(a.data() + 1, sa, b.data(), sb));
    }
  });
  EXPECT_EQ(got[1], got[0]);
}

TEST_F(BlockFlow, StepZeroWritesNothingAtAnyLevel) {
  alignas(16) static uint8_t img[256 * 200];
  for (int level = 0; level < HBX_NUM_LEVELS; ++level)
    for (int checks : {0, 1}) {
      hbxtest::setLevel(kSlot, level);
      HW_constraint_checks_enable = checks;
      // Starting from 0 means the -1 checked below can only come from the call. An empty list
      // alone would not tell a rejection from a search without results.
      int32_t n = 0;
      EXPECT_TRUE(run(img, img, 256, 200, 0, {0, 0, 256, 200, 0, 2, UINT32_MAX, 0, 10}, &n).empty());
      EXPECT_EQ(n, -1) << "level " << level << " checks " << checks;
    }
  // With the checks on, step 0 moves a level-2 call to level 1 whatever the size.
  cornertest::installSpies<decltype(hbxTrackBMOpticalFlow16x16u8)>(kSlot);
  hbxtest::setLevel(kSlot, 2);
  HW_constraint_checks_enable = 1;
  run(img, img, 256, 200, 0, {0, 0, 256, 200, 0, 2, UINT32_MAX, 0, 10});
  EXPECT_EQ(gSeen.level, 1);
}

TEST_F(BlockFlow, LevelRulesAndRejections) {
  // The 16 spare bytes leave room for the case that starts 8 bytes in, which breaks the 16-byte
  // alignment and is expected to drop level 3 to level 1.
  alignas(16) static uint8_t img[200 * 200 + 16];
  cornertest::installSpies<decltype(hbxTrackBMOpticalFlow16x16u8)>(kSlot);
  struct Case {
    int level;
    bool checks;
    uint32_t w, h, offset;
    Args a;
    int want;
  } cases[] = {
      {2, true, 200, 200, 0, {0, 0, 200, 200, 8, 2, 0, 0, 4}, 2},         // a large image stays
      {2, true, 144, 176, 0, {0, 0, 10, 10, 8, 2, 0, 0, 4}, 1},           // 25344 pixels and a small region
      {2, true, 144, 176, 0, {0, 0, 144, 176, 8, 2, 0, 0, 4}, 1},         // region widened: 144 x 176
      {2, true, 144, 176, 0, {0, 0, 145, 176, 8, 2, 0, 0, 4}, 2},         // widened to 152 x 176
      {2, true, 144, 176, 0, {5, 3, 0xFFFFFFFF, 9, 7, 2, 0, 0, 4}, 2},    // no 32-bit wrap-around
      {2, false, 16, 16, 0, {0, 0, 16, 16, 8, 2, 0, 0, 4}, 2},
      {3, false, 16, 16, 0, {0, 0, 16, 16, 8, 2, 0, 0, 4}, 3},
      {3, false, 16, 16, 8, {0, 0, 16, 16, 8, 2, 0, 0, 4}, 1},
  };
  for (const Case& c : cases) {
    hbxtest::setLevel(kSlot, c.level);
    HW_constraint_checks_enable = c.checks;
    // Clearing the record keeps a case that reaches no spy from passing on the level of the case
    // before.
    gSeen = {};
    run(img + c.offset, img, c.w, c.h, 0, c.a);
    EXPECT_EQ(gSeen.level, c.want) << c.w << "x" << c.h << " region to " << c.a.right << "," << c.a.bottom;
    EXPECT_EQ(gSeen.args.at(4), c.w) << "the zero stride is replaced";
  }
  // The checks below need the real functions, not the spies.
  cornertest::restoreSpies();
  // One array can stand for all four integer outputs, because no call below is expected to list a
  // block.
  int32_t o[4];
  uint32_t s[4];
  for (int level = 0; level < HBX_NUM_LEVELS; ++level) {
    hbxtest::setLevel(kSlot, level);
    hbxtest::LogCapture log;
    const uint8_t* p = img;
    EXPECT_EQ(hbxTrackBMOpticalFlow16x16u8(nullptr, p, 16, 16, 0, 0, 0, 16, 16, 8, 1, 0, 0, 4, o, o, o, o, s), -1);
    EXPECT_EQ(hbxTrackBMOpticalFlow16x16u8(p, nullptr, 16, 16, 0, 0, 0, 16, 16, 8, 1, 0, 0, 4, o, o, o, o, s), -1);
    EXPECT_EQ(hbxTrackBMOpticalFlow16x16u8(p, p, 16, 16, 0, 0, 0, 16, 16, 8, 1, 0, 0, 4, o, nullptr, o, o, s), -1);
    EXPECT_EQ(hbxTrackBMOpticalFlow16x16u8(p, p, 16, 16, 0, 0, 0, 16, 16, 8, 1, 0, 0, 4, o, o, o, o, nullptr), -1);
    // Rejections are expected to be silent at every level.
    EXPECT_EQ(log.lines.size(), 0u);
    // Too small an image lists nothing.
    EXPECT_EQ(hbxTrackBMOpticalFlow16x16u8(p, p, 15, 40, 0, 0, 0, 40, 40, 8, 1, UINT32_MAX, 0, 4, o, o, o, o, s), 0);
  }
}

}  // namespace
