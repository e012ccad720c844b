// FAST corners: the entry-point road (spies), every level against the reference, the
// reference against a brute-force segment test, masks, capacities and failing memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

#include "tests/features/corners_testing.h"

namespace {
using cornertest::gSeen;
using hbxtest::Plane;

// ---- A brute-force model ----------------------------------------------------------------
// Corner at threshold t: some run of `arc` contiguous circle pixels all > c + t or all < c - t.
constexpr int kCx[16] = {0, 1, 2, 3, 3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1};
// Entry k of both tables is one circle pixel, and neighbouring indices are neighbours on the
// circle: 0 is (0, -3), 4 is (3, 0), 8 is (0, 3). isCorner finds contiguous runs by index, so
// reordering either table would break it.
constexpr int kCy[16] = {-3, -3, -2, -1, 0, 1, 2, 3, 3, 3, 2, 1, 0, -1, -2, -3};

// Tries the 16 starting points of the run, wrapping past index 15. The caller must leave 3
// readable pixels on each side of p. Both comparisons are strict, and a corner at t + 1 is also
// one at t, which model relies on.
bool isCorner(const uint8_t* p, uint32_t stride, int arc, int t) {
  const int c = p[0];
  for (int start = 0; start < 16; ++start) {
    bool bright = true, dark = true;
    for (int i = 0; i < arc; ++i) {
      const int k = (start + i) % 16;
      // kCy is widened before the product because int times uint32_t is unsigned: on a 64-bit
      // target -3 * 70 would become 4294967086 instead of three rows back.
      const int q = p[static_cast<ptrdiff_t>(kCy[k]) * stride + kCx[k]];
      bright = bright && q > c + t;
      dark = dark && q < c - t;
    }
    if (bright || dark) return true;
  }
  return false;
}

// xy holds x, y pairs. Equality depends on order, so it checks the order of the corners too.
struct Found {
  std::vector<uint32_t> xy, score;
  bool operator==(const Found& o) const { return xy == o.xy && score == o.score; }
};

// Scores the pixels inside the border first, then keeps the strict 3 x 3 maxima in raster order.
// The score map must be complete before suppression, since a pixel is also judged against
// neighbours to its right and below. A null selected means no mask; border must be at least 3 for
// the reads in isCorner.
Found model(const uint8_t* src, uint32_t w, uint32_t h, uint32_t stride, int arc, uint32_t t, uint32_t border,
            const std::function<bool(uint32_t, uint32_t)>& selected = nullptr) {
  // -1: not a corner; else the largest threshold at which it still is one.
  std::vector<int> s(static_cast<size_t>(w) * h, -1);
  for (uint32_t y = border; y + border < h; ++y)
    for (uint32_t x = border; x + border < w; ++x) {
      // An unselected pixel stays at -1 and so cannot suppress a selected neighbour either.
      if (selected && !selected(x, y)) continue;
      const uint8_t* p = src + static_cast<size_t>(y) * stride + x;
      // Two 8-bit pixels differ by at most 255 and the comparison is strict, so from threshold 255
      // on there is no corner. The test also keeps the cast to int in range.
      if (t >= 255 || !isCorner(p, stride, arc, static_cast<int>(t))) continue;
      // Climbs one step at a time. With a centre of 100 and a run of pixels at 150, 150 > 100 + t
      // holds up to t = 49, so the score is 49.
      int best = static_cast<int>(t);
      while (best < 254 && isCorner(p, stride, arc, best + 1)) ++best;
      s[static_cast<size_t>(y) * w + x] = best;
    }
  Found f;
  for (uint32_t y = 1; y + 1 < h; ++y)
    for (uint32_t x = 1; x + 1 < w; ++x) {
      const int v = s[static_cast<size_t>(y) * w + x];
      bool keep = v >= 0;
      // The >= makes equal neighbours suppress each other: two adjacent pixels that both score 49
      // are both dropped. Non-corners at -1 suppress nothing, as v is at least 0 here.
      for (int dy = -1; dy <= 1 && keep; ++dy)
        for (int dx = -1; dx <= 1 && keep; ++dx)
          if ((dx || dy) && s[static_cast<size_t>(y + dy) * w + x + dx] >= v) keep = false;
      if (!keep) continue;
      f.xy.push_back(x), f.xy.push_back(y), f.score.push_back(static_cast<uint32_t>(v));
    }
  return f;
}

// ---- Running the ten forms alike ----------------------------------------------------------
struct Form {
  const char* name;
  hbx::SlotRef slot;
  int arc;
  // These tell which Args fields the form takes: masked for mask, mw and mh; scored for scores;
  // scratch for flag and scratch.
  bool masked, scored, scratch;
  void (*spies)(hbx::SlotRef);
};
// call picks the function by comparing name, and a name it does not know ends in its last branch,
// hbxCornerFast10InMaskScoreu8. A new row therefore needs a branch there as well.
const Form kForms[] = {
    {"hbxCornerFast9u8", hbx::slot::hbxCornerFast9u8, 9, false, false, false, cornertest::installSpies<decltype(hbxCornerFast9u8C)>},
    {"hbxCornerFast10u8", hbx::slot::hbxCornerFast10u8, 10, false, false, false, cornertest::installSpies<decltype(hbxCornerFast10u8C)>},
    {"hbxCornerFast9InMasku8", hbx::slot::hbxCornerFast9InMasku8, 9, true, false, false, cornertest::installSpies<decltype(hbxCornerFast9InMasku8C)>},
    {"hbxCornerFast10InMasku8", hbx::slot::hbxCornerFast10InMasku8, 10, true, false, false, cornertest::installSpies<decltype(hbxCornerFast10InMasku8C)>},
    {"hbxCornerFast9Scoreu8", hbx::slot::hbxCornerFast9Scoreu8, 9, false, true, false, cornertest::installSpies<decltype(hbxCornerFast9Scoreu8C)>},
    {"hbxCornerFast9InMaskScoreu8", hbx::slot::hbxCornerFast9InMaskScoreu8, 9, true, true, false, cornertest::installSpies<decltype(hbxCornerFast9InMaskScoreu8C)>},
    {"hbxCornerFast9Scoreu8_v2", hbx::slot::hbxCornerFast9Scoreu8_v2, 9, false, true, true, cornertest::installSpies<decltype(hbxCornerFast9Scoreu8_v2C)>},
    {"hbxCornerFast10Scoreu8", hbx::slot::hbxCornerFast10Scoreu8, 10, false, true, true, cornertest::installSpies<decltype(hbxCornerFast10Scoreu8C)>},
    {"hbxCornerFast9InMaskScoreu8_v2", hbx::slot::hbxCornerFast9InMaskScoreu8_v2, 9, true, true, true, cornertest::installSpies<decltype(hbxCornerFast9InMaskScoreu8_v2C)>},
    {"hbxCornerFast10InMaskScoreu8", hbx::slot::hbxCornerFast10InMaskScoreu8, 10, true, true, true, cornertest::installSpies<decltype(hbxCornerFast10InMaskScoreu8C)>},
};

// The parameters of the ten forms together. Tests fill it by position, so the field order matters
// to them. run overwrites the four fields from corners to count, which is why its callers leave
// them null or 0.
struct Args {
  const uint8_t* src;
  uint32_t w, h, stride, threshold, border;
  uint32_t* corners;
  uint32_t* scores;
  uint32_t maxCorners;
  uint32_t* count;
  const uint8_t* mask = nullptr;
  uint32_t mw = 0, mh = 0, flag = 0;
  uint8_t* scratch = nullptr;
};

void call(const Form& f, const Args& a) {
  const std::string n = f.name;
  if (n == "hbxCornerFast9u8")
    hbxCornerFast9u8(a.src, a.w, a.h, a.stride, a.threshold, a.border, a.corners, a.maxCorners, a.count);
  else if (n == "hbxCornerFast10u8")
    hbxCornerFast10u8(a.src, a.w, a.h, a.stride, a.threshold, a.border, a.corners, a.maxCorners, a.count);
  else if (n == "hbxCornerFast9InMasku8")
    hbxCornerFast9InMasku8(a.src, a.w, a.h, a.stride, a.threshold, a.border, a.corners, a.maxCorners, a.count, a.mask,
                           a.mw, a.mh);
  else if (n == "hbxCornerFast10InMasku8")
    hbxCornerFast10InMasku8(a.src, a.w, a.h, a.stride, a.threshold, a.border, a.corners, a.maxCorners, a.count,
                            a.mask, a.mw, a.mh);
  else if (n == "hbxCornerFast9Scoreu8")
    hbxCornerFast9Scoreu8(a.src, a.w, a.h, a.stride, a.threshold, a.border, a.corners, a.scores, a.maxCorners,
                          a.count);
  else if (n == "hbxCornerFast9InMaskScoreu8")
    hbxCornerFast9InMaskScoreu8(a.src, a.w, a.h, a.stride, a.threshold, a.border, a.corners, a.scores, a.maxCorners,
                                a.count, a.mask, a.mw, a.mh);
  else if (n == "hbxCornerFast9Scoreu8_v2")
    hbxCornerFast9Scoreu8_v2(a.src, a.w, a.h, a.stride, a.threshold, a.border, a.corners, a.scores, a.maxCorners,
                             a.count, a.flag, a.scratch);
  else if (n == "hbxCornerFast10Scoreu8")
    hbxCornerFast10Scoreu8(a.src, a.w, a.h, a.stride, a.threshold, a.border, a.corners, a.scores, a.maxCorners,
                           a.count, a.flag, a.scratch);
  else if (n == "hbxCornerFast9InMaskScoreu8_v2")
    hbxCornerFast9InMaskScoreu8_v2(a.src, a.w, a.h, a.stride, a.threshold, a.border, a.corners, a.scores,
                                   a.maxCorners, a.count, a.mask, a.mw, a.mh, a.flag, a.scratch);
  else
    hbxCornerFast10InMaskScoreu8(a.src, a.w, a.h, a.stride, a.threshold, a.border, a.corners, a.scores, a.maxCorners,
                                 a.count, a.mask, a.mw, a.mh, a.flag, a.scratch);
}

// Runs form f and collects what it wrote (scores only for score forms).
Found run(const Form& f, Args a, uint32_t capacity = 4096) {
  // One pair and one score more than the capacity, so that the pair just past the count can be
  // read even when the count equals the capacity.
  std::vector<uint32_t> xy(2 * size_t{capacity} + 2, 0xDEADBEEF), sc(capacity + 1, 0xDEADBEEF);
  // Starts above the capacity, so a call that leaves the count unwritten fails the check below.
  uint32_t n = 0xFFFFFFFF;
  a.corners = xy.data(), a.scores = sc.data(), a.maxCorners = capacity, a.count = &n;
  call(f, a);
  EXPECT_LE(n, capacity);
  // EXPECT_LE does not stop the test, so the count is clamped to keep the indexing below inside
  // the vectors.
  n = std::min(n, capacity);
  EXPECT_EQ(xy[2 * size_t{n}], 0xDEADBEEF) << "wrote past the count";
  Found out;
  out.xy.assign(xy.begin(), xy.begin() + 2 * size_t{n});
  if (f.scored) out.score.assign(sc.begin(), sc.begin() + n);
  return out;
}

class Fast : public testing::Test {
 protected:
  void SetUp() override { hbxtest::buildAllLevels(); }
  // The tests change function slots and levels, which outlive a single test, so both are put back
  // for the next one.
  void TearDown() override {
    cornertest::restoreSpies();
    hbxtest::buildAllLevels();
  }
};

// ---- The reference against the model ------------------------------------------------------
TEST_F(Fast, ReferenceIsTheSegmentTestWithSuppression) {
  const uint32_t w = 61, h = 47;
  Plane img(w, h, 70);
  cornertest::fillCorners(img.data(), w, h, img.stride(), 7);
  std::vector<uint8_t> mask(31 * 24);
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = (i * 7 % 5) != 0;
  // Scales the pixel down to the coarser 31 x 24 mask by integer division. Pixel (60, 46) gives
  // column 60 * 31 / 61 = 30 and row 46 * 24 / 47 = 23, the last cell, so the index stays inside
  // the mask.
  auto selected = [&](uint32_t x, uint32_t y) { return mask[(y * 24 / h) * 31 + x * 31 / w] != 0; };
  uint8_t scratch[3 * w];
  for (const Form& f : kForms)
    for (uint32_t t : {0u, 10u, 40u})
      for (uint32_t border : {3u, 5u}) {
        SCOPED_TRACE(testing::Message() << f.name << " threshold " << t << " border " << border);
        hbxtest::setLevel(f.slot, HBX_LEVEL_REFERENCE);
        uCHelper();
        Args a{img.data(), w, h, img.stride(), t, border, nullptr, nullptr, 0, nullptr};
        if (f.masked) a.mask = mask.data(), a.mw = 31, a.mh = 24;
        if (f.scratch) a.flag = 1, a.scratch = scratch;
        Found want = model(img.data(), w, h, img.stride(), f.arc, t, border, f.masked ? std::function<bool(uint32_t, uint32_t)>(selected) : nullptr);
        if (!f.scored) want.score.clear();
        const Found got = run(f, a);
        EXPECT_EQ(got, want);
        EXPECT_GT(got.xy.size(), 0u);
      }
}

// ---- Every level against the reference ------------------------------------------------------
TEST_F(Fast, EveryLevelMatchesTheReference) {
  for (const Form& f : kForms)
    hbxtest::atEachLevelAndLayout(f.name, f.slot, [&](const hbxtest::Layout& l) {
      const uint32_t w = l.width + 8, h = l.height + 8;  // every layout, grown past the border
      hbxtest::Operand in = hbxtest::operand(l, w, h);
      cornertest::fillCorners(in.plane.data(), w, h, in.plane.stride(), w * 31 + h);
      std::vector<uint8_t> mask(static_cast<size_t>(w) * h);
      for (size_t i = 0; i < mask.size(); ++i) mask[i] = (i % 3) != 0;
      for (uint32_t t : {0u, 20u}) {
        Args a{in.plane.data(), w, h, in.stride, t, 0, nullptr, nullptr, 0, nullptr};
        if (f.masked) a.mask = mask.data(), a.mw = w, a.mh = h;
        // The helper has already put the level under test in the table. It is saved, replaced by
        // the reference for want, and set again before the second run; without that last step the
        // reference would be compared with itself.
        const int level = hbxImplTable[f.slot.index];
        hbxtest::setLevel(f.slot, HBX_LEVEL_REFERENCE);
        const Found want = run(f, a);
        hbxtest::setLevel(f.slot, level);
        EXPECT_EQ(run(f, a), want) << "threshold " << t;
        EXPECT_TRUE(in.plane.guardsIntact());
      }
    });
}

TEST_F(Fast, VectorKernelsMatchTheReferenceKernels) {
  // Every lane position, overlapping tails and single pixels, through both pointers.
  Plane img(200, 9);
  cornertest::fillCorners(img.data(), 200, 9, img.stride(), 3);
  // The loop goes over the addresses of the two kernel pointers, not their values, because
  // uCHelper and uVHelper set them: each call through *kernel must pick up the function installed
  // last.
  for (fast9_corner_score_fn* kernel : {&fast9_corner_score_, &fast10_corner_score_})
    for (int32_t n = 1; n <= 194; n += (n < 70 ? 1 : 31))
      for (int32_t t : {0, 1, 15, 100, 254}) {
        // Different fillers, so a byte that both kernels leave unwritten still makes the vectors
        // differ.
        std::vector<uint8_t> a(n, 0x5A), b(n, 0xA5);
        uCHelper();
        (*kernel)(img.row(4) + 3, static_cast<int32_t>(img.stride()), n, t, a.data());
        uVHelper();
        (*kernel)(img.row(4) + 3, static_cast<int32_t>(img.stride()), n, t, b.data());
        ASSERT_EQ(a, b) << "n " << n << " threshold " << t;
      }
}

// ---- Capacities, masks, scratch and memory -------------------------------------------------
TEST_F(Fast, WritesAtMostMaxCornersInRasterOrder) {
  const uint32_t w = 64, h = 40;
  Plane img(w, h);
  cornertest::fillCorners(img.data(), w, h, w, 11);
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    std::vector<uint8_t> mask(size_t{w} * h, 1);
    Args a{img.data(), w, h, 0, 10, 3, nullptr, nullptr, 0, nullptr, mask.data(), w, h};
    const Found all = run(f, a);
    // More than 8 coordinates means at least 5 corners, so the largest capacity below, 3, does cut
    // the list.
    ASSERT_GT(all.xy.size(), 8u);
    for (uint32_t cap : {0u, 1u, 3u}) {
      const Found some = run(f, a, cap);
      ASSERT_EQ(some.xy.size(), 2 * size_t{cap});
      // The short list must be the head of the full one: a form may stop early but not pick other
      // corners, such as the strongest.
      EXPECT_TRUE(std::equal(some.xy.begin(), some.xy.end(), all.xy.begin()));
    }
    if (f.masked) {
      // A mask of width or height 0 selects nothing; one byte of 0 neither.
      a.mw = 0;
      EXPECT_TRUE(run(f, a).xy.empty());
      const uint8_t off = 0;
      a.mask = &off, a.mw = 1, a.mh = 1;
      EXPECT_TRUE(run(f, a).xy.empty());
    }
  }
}

TEST_F(Fast, ScratchIsOptionalAndUsedWhenGiven) {
  const uint32_t w = 50, h = 30;
  Plane img(w, h);
  cornertest::fillCorners(img.data(), w, h, w, 5);
  std::vector<uint8_t> mask(size_t{w} * h, 1);
  for (const Form& f : kForms) {
    if (!f.scratch) continue;
    SCOPED_TRACE(f.name);
    Args a{img.data(), w, h, w, 5, 3, nullptr, nullptr, 0, nullptr, mask.data(), w, h};
    const Found plain = run(f, a);
    // The forms may use three rows of the width; byte 3 * 50 = 150 is the first past them and must
    // keep its filler.
    std::vector<uint8_t> scratch(3 * w + 16, 0x77);
    a.flag = 1, a.scratch = scratch.data();
    EXPECT_EQ(run(f, a), plain);
    EXPECT_EQ(scratch[3 * w], 0x77) << "scratch written past 3 x w";
    a.scratch = nullptr;  // a flag with no buffer runs without scratch
    EXPECT_EQ(run(f, a), plain);
    cornertest::FailingAllocator failing;
    a.scratch = scratch.data();
    EXPECT_EQ(run(f, a), plain) << "a given scratch needs no heap";
  }
}

// Runs with flag 0 and no scratch, so the scratch forms have to allocate as well. The empty result
// also shows that the count was written as 0, since run starts it at 0xFFFFFFFF.
TEST_F(Fast, FailedMemoryGivesAPlainLineAndNoCorners) {
  const uint32_t w = 40, h = 40;
  Plane img(w, h);
  cornertest::fillCorners(img.data(), w, h, w, 9);
  std::vector<uint8_t> mask(size_t{w} * h, 1);
  for (const Form& f : kForms)
    for (int level : {0, 1}) {
      SCOPED_TRACE(testing::Message() << f.name << " level " << level);
      hbxtest::setLevel(f.slot, level);
      hbxtest::LogCapture log;
      cornertest::FailingAllocator failing;
      EXPECT_TRUE(run(f, {img.data(), w, h, w, 5, 3, nullptr, nullptr, 0, nullptr, mask.data(), w, h}).xy.empty());
      EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
    }
}

// ---- The entry-point road -----------------------------------------------------------------
using Fast9Fn = decltype(hbxCornerFast9u8C);
using MaskFn = decltype(hbxCornerFast10InMasku8C);
using ScratchFn = decltype(hbxCornerFast9Scoreu8_v2C);
using MaskScratchFn = decltype(hbxCornerFast10InMaskScoreu8C);

// These buffers are aligned to 16 bytes so that LevelRules can misalign one argument at a time by
// a known offset, such as gScores + 1 for 4 bytes.
alignas(16) uint8_t gImage[64 * 64];
alignas(16) uint32_t gCorners[64];
alignas(16) uint32_t gScores[64];
alignas(16) uint8_t gMask[64];
alignas(16) uint8_t gScratch[3 * 64];
uint32_t gCount;

TEST_F(Fast, BorderIsRaisedToThreeAndPassedRaised) {
  cornertest::installSpies<Fast9Fn>(hbx::slot::hbxCornerFast9u8);
  hbxtest::setLevel(hbx::slot::hbxCornerFast9u8, 0);
  for (uint32_t border : {0u, 1u, 2u, 3u}) {
    // 7 x 7 is the smallest accepted size, as 7 > 2 * 3. The recorded arguments follow the
    // parameter order: index 3 is the stride and index 5 the border.
    hbxCornerFast9u8(gImage, 7, 7, 0, 20, border, gCorners, 64, &gCount);
    ASSERT_EQ(gSeen.args.size(), 9u);
    EXPECT_EQ(gSeen.args[5], 3u) << border;
    EXPECT_EQ(gSeen.args[3], 7u) << "zero stride replaced by the width";
  }
  // 6 is not above 2 x 3; a border whose double wraps 32 bits is rejected too.
  for (auto [w, h, border] : {std::array<uint32_t, 3>{6, 7, 0}, {7, 6, 2}, {64, 64, 0x80000000u}, {64, 64, 32}}) {
    // Cleared for each case, as the accepted calls above have already been counted. Doubling
    // 0x80000000 in 32 bits gives 0, which would let that border through; border 32 fails because
    // 64 is not above 64.
    gSeen = {};
    // A rejected call must leave this value in place, unlike a failed allocation, after which the
    // count is 0.
    gCount = 77;
    hbxtest::LogCapture log;
    hbxCornerFast9u8(gImage, w, h, 0, 20, border, gCorners, 64, &gCount);
    EXPECT_EQ(gSeen.calls, 0) << w << "x" << h << " border " << border;
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
    EXPECT_EQ(gCount, 77u);
  }
}

TEST_F(Fast, RejectionsWriteOneErrorLineAndCallNothing) {
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    // The checks for 0 calls need the count to start afresh for each form, after the accepted call
    // that ended the round before.
    f.spies(f.slot);
    Args good{gImage, 16, 16, 16, 20, 3, gCorners, gScores, 64, &gCount, gMask, 8, 8};
    std::vector<Args> bad(5, good);
    bad[0].src = nullptr, bad[1].corners = nullptr, bad[2].count = nullptr, bad[3].stride = 15;
    // Entry 4 loses both scores and mask, so it is bad for a form that takes either one; the plain
    // forms take neither and skip it.
    bad[4].scores = nullptr, bad[4].mask = nullptr;
    for (const Args& a : bad) {
      if (a.scores == nullptr && !f.scored && !f.masked) continue;
      hbxtest::LogCapture log;
      call(f, a);
      EXPECT_EQ(gSeen.calls, 0);
      EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
    }
    call(f, good);
    EXPECT_EQ(gSeen.calls, 1);
  }
}

TEST_F(Fast, WidthRuleOfFast10InMaskComesFirst) {
  cornertest::installSpies<MaskFn>(hbx::slot::hbxCornerFast10InMasku8);
  std::vector<uint8_t> big(2049 * 8);
  const char level = hbxtest::levelOf([&] {
    hbxCornerFast10InMasku8(big.data(), 2049, 8, 0, 20, 3, gCorners, 64, &gCount, gMask, 1, 1);
  });
  EXPECT_EQ(level, 0) << "no debug line";
  EXPECT_EQ(gSeen.calls, 0);
  hbxtest::LogCapture log;
  hbxCornerFast10InMasku8(big.data(), 2049, 8, 0, 20, 3, gCorners, 64, &gCount, gMask, 1, 1);
  ASSERT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
  // Tested before the others: a null source still gets the value line alone.
  log.clear();
  hbxCornerFast10InMasku8(nullptr, 2049, 8, 0, 20, 3, gCorners, 64, &gCount, gMask, 1, 1);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
  // 2048 is the widest image accepted. The count of 1 covers the whole test, so it also shows that
  // none of the refused calls above reached a spy.
  hbxCornerFast10InMasku8(big.data(), 2048, 8, 0, 20, 3, gCorners, 64, &gCount, gMask, 1, 1);
  EXPECT_EQ(gSeen.calls, 1);
}

TEST_F(Fast, LevelRules) {
  // DSP: gated size, 8-byte source and stride rules.
  const hbx::SlotRef s9 = hbx::slot::hbxCornerFast9u8;
  cornertest::installSpies<Fast9Fn>(s9);
  std::vector<uint8_t> big(160 * 160 + 16);
  // Rounds up to a multiple of 8: an address 3 past one moves on by 5, an aligned one by 0. The 16
  // spare bytes cover this shift and the extra byte of a8 + 1.
  uint8_t* a8 = big.data() + (8 - reinterpret_cast<uintptr_t>(big.data()) % 8) % 8;
  auto at = [&](int level, const uint8_t* p, uint32_t w, uint32_t h, uint32_t stride) {
    hbxtest::setLevel(s9, level);
    hbxCornerFast9u8(p, w, h, stride, 20, 3, gCorners, 64, &gCount);
    // The level whose spy ran, which can be lower than the level asked for: a level rule that
    // fails sends the call to level 1 instead of rejecting it.
    return gSeen.level;
  };
  EXPECT_EQ(at(2, a8, 160, 159, 160), 2);                      // 25440 > 25344
  EXPECT_EQ(at(2, a8, 144, 176, 144), 1);                      // exactly 25344: at most
  EXPECT_EQ(at(2, a8 + 1, 160, 159, 160), 1);                  // source not 8-byte aligned
  EXPECT_EQ(at(2, a8, 156, 159, 156), 1);                      // stride not a multiple of 8
  HW_constraint_checks_enable = 0;
  EXPECT_EQ(at(2, a8, 8, 8, 8), 2) << "gated";
  HW_constraint_checks_enable = 1;
  EXPECT_EQ(at(3, gImage, 16, 16, 16), 3);
  EXPECT_EQ(at(3, gImage + 1, 16, 16, 16), 1);
  EXPECT_EQ(at(0, gImage + 1, 16, 16, 16), 0);
  EXPECT_EQ(at(1, gImage, 16, 16, 16), 1);

  // Score forms: the score buffer too. Scratch forms: stride and scratch. Masked scratch: mask.
  const hbx::SlotRef s3 = hbx::slot::hbxCornerFast10InMaskScoreu8;
  cornertest::installSpies<MaskScratchFn>(s3);
  hbxtest::setLevel(s3, 3);
  auto level3 = [&](uint32_t stride, uint32_t* scores, const uint8_t* mask, uint32_t flag, uint8_t* scratch) {
    gSeen = {};
    hbxCornerFast10InMaskScoreu8(gImage, 16, 16, stride, 20, 3, gCorners, scores, 64, &gCount, mask, 4, 4, flag,
                                 scratch);
    return gSeen.level;
  };
  EXPECT_EQ(level3(16, gScores, gMask, 1, gScratch), 3);
  EXPECT_EQ(level3(16, gScores + 1, gMask, 1, gScratch), 1);
  EXPECT_EQ(level3(20, gScores, gMask, 1, gScratch), 1);
  EXPECT_EQ(level3(16, gScores, gMask + 1, 1, gScratch), 1);
  EXPECT_EQ(level3(16, gScores, gMask, 1, gScratch + 4), 1);
  EXPECT_EQ(level3(16, gScores, gMask, 1, nullptr), 1);
  EXPECT_EQ(level3(16, gScores, gMask, 0, nullptr), 3) << "no scratch needed without the flag";
  hbxtest::setLevel(s3, 0);
  EXPECT_EQ(level3(16, gScores, gMask, 1, nullptr), 0) << "accepted below level 3";
  // The plain score form has no scratch or stride rule.
  const hbx::SlotRef s1 = hbx::slot::hbxCornerFast9Scoreu8;
  cornertest::installSpies<decltype(hbxCornerFast9Scoreu8C)>(s1);
  hbxtest::setLevel(s1, 3);
  hbxCornerFast9Scoreu8(gImage, 16, 16, 20, 20, 3, gCorners, gScores, 64, &gCount);
  EXPECT_EQ(gSeen.level, 3);
  // Two scores are 8 bytes, so a buffer aligned to 8 but not to 16 still falls to level 1.
  hbxCornerFast9Scoreu8(gImage, 16, 16, 20, 20, 3, gCorners, gScores + 2, 64, &gCount);
  EXPECT_EQ(gSeen.level, 1);
}

}  // namespace
