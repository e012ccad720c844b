// Harris corners: the response against a direct per-pixel model, every level against the
// reference, and the entry-point rules of the five forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/features/corners_testing.h"

namespace {
using cornertest::gSeen;
using hbxtest::Plane;

// Gives every test freshly built levels and undoes forced levels and spies afterwards. Tests that
// compare numbers run the real implementations, while the rule tests swap in spies and read gSeen
// to learn whether a call got through, at which level and with which arguments.
class Harris : public testing::Test {
 protected:
  void SetUp() override { hbxtest::buildAllLevels(); }
  void TearDown() override {
    cornertest::restoreSpies();
    hbxtest::buildAllLevels();
  }
};

// R at (x, y) straight from its definition; 0 where the block does not fit.
float modelResponse(const uint8_t* p, uint32_t w, uint32_t h, uint32_t ss, int block, float k, int x, int y) {
  const int hb = block / 2;
  // The 3 x 3 gradient reads one pixel beyond the block on each side, so x - hb - 1 must be at
  // least 0 and x + hb + 1 at most w - 1. For w = 41 and a block of 3 (hb = 1) that leaves x from
  // 2 to 38.
  if (x < 1 + hb || y < 1 + hb || x + 2 + hb > int(w) || y + 2 + hb > int(h)) return 0.0f;
  auto px = [&](int xx, int yy) { return int(p[size_t(yy) * ss + xx]); };
  // Integer sums stay exact. A gradient reaches 4 * 255 = 1020, so 49 squares can add up to
  // 50,979,600, which is above 2^24 and could no longer be summed exactly in float.
  int64_t a = 0, b = 0, c = 0;
  for (int j = y - hb; j <= y + hb; ++j)
    for (int i = x - hb; i <= x + hb; ++i) {
      const int gx = px(i + 1, j - 1) + 2 * px(i + 1, j) + px(i + 1, j + 1) - px(i - 1, j - 1) - 2 * px(i - 1, j) -
                     px(i - 1, j + 1);
      const int gy = px(i - 1, j + 1) + 2 * px(i, j + 1) + px(i + 1, j + 1) - px(i - 1, j - 1) - 2 * px(i, j - 1) -
                     px(i + 1, j - 1);
      a += gx * gx, b += gx * gy, c += gy * gy;
    }
  // Each sum is rounded to float once, here. The caller compares with ASSERT_EQ, so the conversion
  // point and the grouping of the next line are part of the expected result.
  const float fa = float(a), fb = float(b), fc = float(c), t = fa + fc;
  return (fa * fc - fb * fb) - k * (t * t);
}

struct Score {
  std::vector<float> map;
  std::vector<uint32_t> xy;
  std::vector<float> scores;
  hbxStatus status;
};
Score score(const uint8_t* p, uint32_t w, uint32_t h, uint32_t ss, uint32_t block, uint32_t quality, float k,
            uint32_t radius, uint32_t border, uint32_t cap = 1000) {
  Score s;
  // The extra last element is a guard; it is checked after the call and then removed, which leaves
  // exactly w * h responses.
  s.map.assign(size_t{w} * h + 1, -7.0f);
  s.xy.assign(2 * size_t{cap}, 0);
  s.scores.assign(cap, 0);
  uint32_t n = 0;
  // A response stride of 0 means tightly packed rows, so callers can index the map as y * w + x.
  s.status = hbxCornerHarrisScoreu8(p, w, h, ss, s.map.data(), 0, s.xy.data(), s.scores.data(), cap, quality, k, block,
                                    &n, radius, border);
  EXPECT_EQ(s.map.back(), -7.0f) << "response written past w x h";
  s.map.pop_back();
  s.xy.resize(2 * size_t{n});
  s.scores.resize(n);
  return s;
}

TEST_F(Harris, ResponseAndCornersFollowTheDefinition) {
  const uint32_t w = 41, h = 29;
  Plane img(w, h, 45);
  cornertest::fillCorners(img.data(), w, h, img.stride(), 2);
  // Only the reference is held to the model; the other levels are compared with the reference in a
  // later test.
  hbxtest::setLevel(hbx::slot::hbxCornerHarrisScoreu8, 0);
  for (uint32_t block : {3u, 5u, 7u}) {
    SCOPED_TRACE(block);
    const Score s = score(img.data(), w, h, img.stride(), block, 10, 0.05f, 2, 4);
    ASSERT_EQ(s.status, HBX_OK);
    float top = 0;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        // Also covers the pixels whose block does not fit, where the map must hold 0 and not be
        // left unwritten.
        const float want = modelResponse(img.data(), w, h, img.stride(), block, 0.05f, x, y);
        ASSERT_EQ(s.map[y * w + x], want) << x << "," << y;
        top = std::max(top, want);
      }
    // Every listed corner is a strict maximum within 2 above the quality threshold, and every
    // such pixel is listed.
    std::vector<uint32_t> want;
    // Follows the border of 4 passed to score. Writing y + 4 < h instead of y < h - 4 avoids
    // unsigned wrap for small images.
    for (uint32_t y = 4; y + 4 < h; ++y)
      for (uint32_t x = 4; x + 4 < w; ++x) {
        const float v = s.map[y * w + x];
        // Quality is in 255ths of the largest response: with a top of 255000 and quality 10, a
        // pixel must exceed 10000. The floor of 0 keeps flat images free of corners.
        bool peak = v > std::max(0.0f, top * (10.0f / 255.0f));
        for (int dy = -2; dy <= 2 && peak; ++dy)
          for (int dx = -2; dx <= 2 && peak; ++dx) {
            const int xx = int(x) + dx, yy = int(y) + dy;
            // Neighbours must be strictly smaller, so two equal pixels within the radius rule each
            // other out. The bounds always hold with border 4 and radius 2; they matter once the
            // border is smaller than the radius.
            if ((dx || dy) && xx >= 0 && yy >= 0 && xx < int(w) && yy < int(h)) peak = v > s.map[yy * w + xx];
          }
        if (peak) want.push_back(x), want.push_back(y);
      }
    // Compares order as well as content: want was filled row by row, left to right.
    EXPECT_EQ(s.xy, want);
    EXPECT_GT(want.size(), 4u);
    for (size_t i = 0; i < s.scores.size(); ++i) EXPECT_EQ(s.scores[i], s.map[s.xy[2 * i + 1] * w + s.xy[2 * i]]);
  }
}

// ---- Every level against the reference --------------------------------------------------------
using Corners = std::vector<uint32_t>;

// Runs one of the four forms and returns its result as a single vector, so that one comparison
// covers them all. The form numbers must stay in step with the slots array of the test below.
Corners harrisForm(int form, const uint8_t* p, uint32_t w, uint32_t h, uint32_t ss, const uint8_t* mask) {
  Corners xy(2 * 600 + 1, 0xABCDEF);
  uint32_t n = 0;
  std::vector<uint32_t> xs(600), ys(600);
  std::vector<float> r(600);
  switch (form) {
    case 0: hbxCornerHarrisu8(p, w, h, ss, 20, xy.data(), 600, &n, 2621); break;
    case 1: hbxCornerHarrisAdaptiveu8(p, w, h, ss, 10, xy.data(), 600, &n, 3000); break;
    case 2: hbxCornerHarrisInMasku8(p, w, h, ss, 5, xy.data(), 600, &n, 2000, mask, 7, 5); break;
    default: {
      const int32_t got = hbxLocalHarrisMaxu8(p, w, h, ss, 20, 600, xs.data(), ys.data(), r.data());
      // This form returns its count; a negative value is treated as an empty list.
      n = uint32_t(std::max(got, 0));
      for (uint32_t i = 0; i < n; ++i) {
        xy[2 * i] = xs[i], xy[2 * i + 1] = ys[i];
        uint32_t bits;
        std::memcpy(&bits, &r[i], 4);
        // Appended behind the 1201 preset elements, so the responses survive the erase below.
        // Taking the bits makes the comparison exact, even between 0 and -0.
        xy.push_back(bits);  // responses compared too
      }
    }
  }
  EXPECT_EQ(xy[2 * size_t{n}], 0xABCDEFu) << "wrote past the count";
  // Cuts from the end of the used coordinates to the end of the preset block. With n = 2 in the
  // last form, elements 4 to 1200 go, and 4 coordinates followed by 2 response words remain.
  xy.erase(xy.begin() + 2 * size_t{n}, xy.begin() + 2 * 600 + 1);
  return xy;
}

TEST_F(Harris, EveryLevelMatchesTheReference) {
  const hbx::SlotRef slots[] = {hbx::slot::hbxCornerHarrisu8, hbx::slot::hbxCornerHarrisAdaptiveu8,
                                hbx::slot::hbxCornerHarrisInMasku8, hbx::slot::hbxLocalHarrisMaxu8};
  const uint8_t mask[35] = {1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1};
  for (int form = 0; form < 4; ++form)
    hbxtest::atEachLevelAndLayout(
        "form " + std::to_string(form), slots[form],
        [&](const hbxtest::Layout& l) {
          const uint32_t w = l.width + 4, h = l.height + 4;  // down to 5 x 5
          hbxtest::Operand in = hbxtest::operand(l, w, h);
          cornertest::fillCorners(in.plane.data(), w, h, in.plane.stride(), w * 7 + h);
          // The callback receives only the layout, so the level under test is read from the table
          // before the reference run overwrites it with 0, and is put back afterwards.
          const int level = hbxImplTable[slots[form].index];
          hbxtest::setLevel(slots[form], 0);
          const Corners want = harrisForm(form, in.plane.data(), w, h, in.stride, mask);
          hbxtest::setLevel(slots[form], level);
          EXPECT_EQ(harrisForm(form, in.plane.data(), w, h, in.stride, mask), want);
          EXPECT_TRUE(in.plane.guardsIntact());
        },
        false);
}

TEST_F(Harris, EveryLevelOfTheScoreMatchesTheReference) {
  hbxtest::atEachLevelAndLayout(
      "score", hbx::slot::hbxCornerHarrisScoreu8,
      [&](const hbxtest::Layout& l) {
        // Sizes here go down to 3 x 3. A block of 7 needs at least 9 x 9 pixels, so the small
        // layouts check the case where no block fits.
        const uint32_t w = l.width + 2, h = l.height + 2;
        hbxtest::Operand in = hbxtest::operand(l, w, h);
        cornertest::fillCorners(in.plane.data(), w, h, in.plane.stride(), w + h);
        // The level of this form is saved from hbxInternalImplTable, unlike the four forms above,
        // which use hbxImplTable.
        const int level = hbxInternalImplTable[14];
        for (uint32_t block : {3u, 7u}) {
          hbxtest::setLevel(hbx::slot::hbxCornerHarrisScoreu8, 0);
          const Score want = score(in.plane.data(), w, h, in.stride, block, 3, 0.04f, 1, 0);
          hbxtest::setLevel(hbx::slot::hbxCornerHarrisScoreu8, level);
          const Score got = score(in.plane.data(), w, h, in.stride, block, 3, 0.04f, 1, 0);
          EXPECT_EQ(got.status, HBX_OK);
          // Compares bytes, so a 0 against a -0 counts as a difference, which a float comparison
          // would miss.
          EXPECT_EQ(0, std::memcmp(got.map.data(), want.map.data(), want.map.size() * 4));
          EXPECT_EQ(got.xy, want.xy);
        }
      },
      false);
}

TEST_F(Harris, WritesAtMostMaxCornersInRasterOrder) {
  const uint32_t w = 60, h = 40;
  Plane img(w, h);
  cornertest::fillCorners(img.data(), w, h, w, 5);
  const uint8_t mask[4] = {1, 0, 1, 1};
  for (int level : {0, 1, 3})
    for (bool masked : {false, true}) {
      SCOPED_TRACE(testing::Message() << "level " << level << (masked ? " masked" : ""));
      // Both slots are set, because run calls one form or the other depending on masked.
      hbxtest::setLevel(hbx::slot::hbxCornerHarrisu8, level);
      hbxtest::setLevel(hbx::slot::hbxCornerHarrisInMasku8, level);
      auto run = [&](uint32_t cap) {
        std::vector<uint32_t> xy(2 * size_t{cap} + 1, 0x5EED);
        // A count left unwritten stays at 99 and fails the check against the small capacities.
        uint32_t n = 99;
        if (masked)
          hbxCornerHarrisInMasku8(img.data(), w, h, 0, 10, xy.data(), cap, &n, 2621, mask, 2, 2);
        else
          hbxCornerHarrisu8(img.data(), w, h, 0, 10, xy.data(), cap, &n, 2621);
        EXPECT_LE(n, cap);
        EXPECT_EQ(xy[2 * size_t{n}], 0x5EEDu);
        xy.resize(2 * size_t{n});
        return xy;
      };
      const std::vector<uint32_t> all = run(1000);
      // More than 4 corners are needed: it makes a capacity of 3 really cut the list, and keeps
      // the prefix comparison inside all.
      ASSERT_GT(all.size(), 8u);
      for (uint32_t cap : {0u, 1u, 3u}) {
        const std::vector<uint32_t> some = run(cap);
        // The image has more corners than each capacity, so the list must be filled completely and
        // not merely stay below the limit.
        ASSERT_EQ(some.size(), 2 * size_t{cap});
        EXPECT_TRUE(std::equal(some.begin(), some.end(), all.begin()));
      }
    }
}

// ---- The entry-point rules --------------------------------------------------------------------
alignas(16) uint8_t gImage[64 * 64];
// Room for 64 corners as x, y pairs, the largest capacity passed with this array.
alignas(16) uint32_t gCorners[128];
alignas(16) float gMap[64 * 64];
uint32_t gCount;

TEST_F(Harris, SizesAndRejections) {
  // With spies installed no corner search runs: a call count of 1 means the arguments passed the
  // entry checks, 0 that they were turned away.
  cornertest::installSpies<decltype(hbxCornerHarrisu8C)>(hbx::slot::hbxCornerHarrisu8);
  hbxtest::setLevel(hbx::slot::hbxCornerHarrisu8, 0);
  struct Case {
    const uint8_t* src;
    uint32_t w, h, stride;
    uint32_t* corners;
    uint32_t* count;
    bool accepted;
  } cases[] = {{gImage, 5, 5, 0, gCorners, &gCount, true},       {gImage, 4, 5, 0, gCorners, &gCount, false},
               {gImage, 5, 4, 0, gCorners, &gCount, false},      {nullptr, 8, 8, 0, gCorners, &gCount, false},
               {gImage, 8, 8, 0, nullptr, &gCount, false},       {gImage, 8, 8, 0, gCorners, nullptr, false},
               {gImage, 8, 8, 7, gCorners, &gCount, false},      {gImage, 0, 8, 0, gCorners, &gCount, false}};
  for (const Case& c : cases) {
    // Cleared for each case so that the call count belongs to this case alone; the log capture is
    // renewed for the same reason.
    gSeen = {};
    hbxtest::LogCapture log;
    hbxCornerHarrisu8(c.src, c.w, c.h, c.stride, 1, c.corners, 4, c.count, 2621);
    EXPECT_EQ(gSeen.calls, c.accepted ? 1 : 0) << c.w << "x" << c.h;
    // The function returns nothing, so a single logged error is how a rejection shows to the
    // caller.
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), c.accepted ? 0u : 1u);
    if (c.accepted) {
      EXPECT_EQ(gSeen.args[3], c.w) << "zero stride replaced";
    }
  }
  // The masked form takes any size and rejects an empty mask.
  cornertest::restoreSpies();
  const uint8_t one = 1;
  // The preset 9 tells two outcomes apart: an accepted call with no corners writes 0, while a
  // rejected one leaves the count as it was.
  gCount = 9;
  hbxCornerHarrisInMasku8(gImage, 1, 1, 0, 0, gCorners, 4, &gCount, 2621, &one, 1, 1);
  EXPECT_EQ(gCount, 0u);
  for (auto [mw, mh] : {std::pair{0u, 1u}, {1u, 0u}}) {
    gCount = 9;
    hbxtest::LogCapture log;
    hbxCornerHarrisInMasku8(gImage, 8, 8, 0, 0, gCorners, 4, &gCount, 2621, &one, mw, mh);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
    EXPECT_EQ(gCount, 9u);
  }
  uint32_t xs[4], ys[4];
  float r[4];
  // This form returns the number of corners, so a short stride or a null output array reads as 0
  // corners.
  EXPECT_EQ(hbxLocalHarrisMaxu8(gImage, 8, 8, 7, 0, 4, xs, ys, r), 0);
  EXPECT_EQ(hbxLocalHarrisMaxu8(gImage, 8, 8, 0, 0, 4, xs, nullptr, r), 0);
}

TEST_F(Harris, LevelRules) {
  const hbx::SlotRef s = hbx::slot::hbxCornerHarrisu8;
  cornertest::installSpies<decltype(hbxCornerHarrisu8C)>(s);
  std::vector<uint8_t> big(200 * 200 + 16);
  // Moves up to the next 16-byte boundary; the outer % 16 keeps an already aligned address in
  // place. A remainder of 3 adds 13, a remainder of 0 adds nothing. The 16 spare bytes of the
  // buffer make room for this.
  uint8_t* a = big.data() + (16 - reinterpret_cast<uintptr_t>(big.data()) % 16) % 16;
  // Reports which level really ran. Arguments must pass the entry checks: a rejected call reaches
  // no spy, and gSeen would still hold the level of the call before.
  auto at = [&](int level, const uint8_t* p, uint32_t w, uint32_t h, uint32_t ss) {
    hbxtest::setLevel(s, level);
    hbxCornerHarrisu8(p, w, h, ss, 1, gCorners, 4, &gCount, 2621);
    return gSeen.level;
  };
  // The baseline for level 3. The next two lines each change one thing, the address and then the
  // stride, and each drops to level 1.
  EXPECT_EQ(at(3, a, 16, 16, 16), 3);
  EXPECT_EQ(at(3, a + 8, 16, 16, 16), 1);
  EXPECT_EQ(at(3, a, 16, 16, 20), 1);
  // 160 * 160 = 25600 pixels is just above the 25344 at which level 2 still falls back.
  EXPECT_EQ(at(2, a, 160, 160, 160), 2);
  EXPECT_EQ(at(2, a, 144, 176, 144), 1);  // 25344: at most
  EXPECT_EQ(at(2, a + 2, 160, 160, 160), 1);
  EXPECT_EQ(at(2, a, 164, 160, 164), 1);  // width not a multiple of 8
  EXPECT_EQ(at(2, a, 160, 160, 162), 1);  // stride not a multiple of 4
  // With the checks off, an 8 x 8 image at a misaligned address stays at level 2. The flag is
  // global and must be set again before the cases that follow.
  HW_constraint_checks_enable = 0;
  EXPECT_EQ(at(2, a + 2, 8, 8, 8), 2);
  HW_constraint_checks_enable = 1;

  // Adaptive: only the size rule at level 2; LocalHarrisMax: level 2 falls back on every call.
  cornertest::installSpies<decltype(hbxCornerHarrisAdaptiveu8C)>(hbx::slot::hbxCornerHarrisAdaptiveu8);
  hbxtest::setLevel(hbx::slot::hbxCornerHarrisAdaptiveu8, 2);
  // Address, width and stride would each fail the rules of the plain form; only 164 * 160 = 26240
  // pixels counts here.
  hbxCornerHarrisAdaptiveu8(a + 2, 164, 160, 166, 1, gCorners, 4, &gCount, 2621);
  EXPECT_EQ(gSeen.level, 2);
  cornertest::installSpies<decltype(hbxLocalHarrisMaxu8C)>(hbx::slot::hbxLocalHarrisMaxu8);
  hbxtest::setLevel(hbx::slot::hbxLocalHarrisMaxu8, 2);
  uint32_t xs[4], ys[4];
  float r[4];
  // The same image that kept level 2 in the plain form above.
  hbxLocalHarrisMaxu8(a, 160, 160, 160, 1, 4, xs, ys, r);
  EXPECT_EQ(gSeen.level, 1);
  hbxtest::setLevel(hbx::slot::hbxLocalHarrisMaxu8, 3);
  hbxLocalHarrisMaxu8(a, 16, 16, 0, 1, 4, xs, ys, r);
  EXPECT_EQ(gSeen.level, 3);
  // The zero stride becomes 12 here, against 16 in the accepted call before.
  hbxLocalHarrisMaxu8(a, 12, 16, 0, 1, 4, xs, ys, r);
  EXPECT_EQ(gSeen.level, 1);
}

TEST_F(Harris, ScoreChecksAndRetry) {
  const hbx::SlotRef s = hbx::slot::hbxCornerHarrisScoreu8;
  cornertest::installSpies<decltype(hbxCornerHarrisScoreu8C)>(s);
  float scores[8];
  // Clears gSeen first, so the call counts checked below refer to the latest call alone.
  auto call = [&](uint32_t w, uint32_t rs, uint32_t quality, uint32_t block) {
    gSeen = {};
    return hbxCornerHarrisScoreu8(gImage, w, 8, 0, gMap, rs, gCorners, scores, 8, quality, 0.04f, block, &gCount, 1, 0);
  };
  EXPECT_EQ(call(8, 0, 255, 3), HBX_OK);
  // The response stride is in bytes: 8 floats of 4 bytes. That is also why 31 is rejected further
  // down.
  EXPECT_EQ(gSeen.args[5], 32u) << "zero response stride is 4 x width";
  EXPECT_EQ(call(8, 0, 255, 5), HBX_OK);
  EXPECT_EQ(call(8, 0, 255, 7), HBX_OK);
  for (uint32_t block : {0u, 1u, 4u, 9u}) EXPECT_EQ(call(8, 0, 0, block), HBX_BAD_ARGUMENT);
  EXPECT_EQ(call(8, 0, 256, 3), HBX_BAD_ARGUMENT);
  EXPECT_EQ(call(8, 31, 0, 3), HBX_BAD_ARGUMENT);
  EXPECT_EQ(call(0, 0, 0, 3), HBX_BAD_ARGUMENT);
  EXPECT_EQ(gSeen.calls, 0);
  EXPECT_EQ(hbxCornerHarrisScoreu8(gImage, 8, 8, 0, gMap, 0, gCorners, scores, 8, 0, 0.04f, 3, nullptr, 1, 0),
            HBX_BAD_ARGUMENT);
  hbxtest::setLevel(s, 3);
  cornertest::gAnswer[3] = HBX_RETRY_LEVEL1;
  cornertest::gAnswer[1] = 42;
  // Level 3 asks for the retry, and the answer of level 1 is what the caller gets.
  EXPECT_EQ(call(8, 0, 0, 3), 42);
  EXPECT_EQ(gSeen.calls, 2);
  EXPECT_EQ(gSeen.level, 1);
}

TEST_F(Harris, FailedMemory) {
  Plane img(32, 32);
  cornertest::fillCorners(img.data(), 32, 32, 32, 1);
  for (int level : {0, 1, 3}) {
    SCOPED_TRACE(level);
    hbxtest::setLevel(hbx::slot::hbxCornerHarrisu8, level);
    hbxtest::setLevel(hbx::slot::hbxLocalHarrisMaxu8, level);
    hbxtest::setLevel(hbx::slot::hbxCornerHarrisScoreu8, level);
    // Declared after the image is filled and inside the loop, so the image has its memory and each
    // level starts with a fresh failing state.
    cornertest::FailingAllocator failing;
    hbxtest::LogCapture log;
    gCount = 9;
    hbxCornerHarrisu8(img.data(), 32, 32, 0, 0, gCorners, 64, &gCount, 2621);
    EXPECT_EQ(gCount, 0u);
    // Checked before the next two calls, so the one error belongs to hbxCornerHarrisu8.
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
    uint32_t xs[4], ys[4];
    float r[4], sc[4];
    EXPECT_EQ(hbxLocalHarrisMaxu8(img.data(), 32, 32, 0, 0, 4, xs, ys, r), 0);
    EXPECT_EQ(hbxCornerHarrisScoreu8(img.data(), 32, 32, 0, gMap, 0, gCorners, sc, 4, 0, 0.04f, 3, &gCount, 1, 0),
              HBX_BAD_ARGUMENT);
  }
}

}  // namespace
