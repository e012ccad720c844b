// Contour drawing: level rules and rejections, found contours redrawn pixel for pixel at every
// level and layout, hierarchy selection, clipping against a larger canvas, far points.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "runtime/entry.h"
#include "tests/support/hbxtest.h"

namespace {

// Contour records as contour finding leaves them, kept together.
struct Records {
  uint32_t count = 0;
  std::vector<uint32_t> pointCounts, holes, words;
  // Four links per contour c, stored from 4 * c: next, previous, first child, parent, with -1 for
  // none.
  std::vector<int32_t> hierarchy;
  // Pointers into the heap buffer of words. Returning a Records by value keeps them good, since a
  // moved vector hands over its buffer, but a copy would still point into the source's words.
  std::vector<uint32_t*> starts;
  const uint32_t* const* startPtr() const { return starts.data(); }
};

// Tree-mode contours of a random blob image (pre-processed in a copy).
Records findTree(uint32_t w, uint32_t h, uint32_t seed, uint32_t maxContours = 126) {
  std::vector<uint8_t> img(size_t{w} * h, 0);
  std::mt19937 rng(seed);
  for (int b = 0; b < 12; ++b) {
    const int cx = rng() % w, cy = rng() % h, r = 2 + rng() % 8;
    // Later discs overwrite earlier ones, so the order of b matters: b = 2, 5, 8 and 11 write 0
    // and punch holes or cut blobs apart.
    const uint8_t v = b % 3 == 2 ? 0 : 1;
    for (int y = cy - r; y <= cy + r; ++y)
      for (int x = cx - r; x <= cx + r; ++x)
        if (x >= 0 && y >= 0 && x < int(w) && y < int(h) && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
          img[size_t(y) * w + x] = v;
  }
  // Nested squares: an outer border, its hole and an island inside, so the tree has depth.
  for (uint32_t y = 1; y < 14 && y < h; ++y)
    for (uint32_t x = 1; x < 14 && x < w; ++x) {
      // Distance from the edge of the 13 x 13 square, from 0 to 6. At (2, 7) it is 1 and set, at
      // (3, 7) it is 2 and clear, at (7, 7) it is 6 and set. The loop bounds keep the unsigned
      // differences from wrapping.
      const uint32_t ring = std::min(std::min(x - 1, y - 1), std::min(13 - x, 13 - y));
      img[size_t(y) * w + x] = ring < 2 || ring >= 4 ? 1 : 0;
    }
  Records r;
  r.pointCounts.resize(maxContours);
  r.holes.resize(maxContours);
  r.starts.resize(maxContours);
  r.hierarchy.resize(4 * size_t{maxContours});
  // A capacity of c words holds (c - 1) / 2 points, so 8 * w * h + 1 words leave room for four
  // points per pixel.
  r.words.resize(2 * size_t{w} * h * 4 + 1);
  hbxContourHandle* handle = hbxFindContoursAllocate(w);
  hbxFindContoursTreeu8(img.data(), w, h, w, maxContours, &r.count, r.holes.data(), r.pointCounts.data(),
                        r.starts.data(), r.words.data(), static_cast<uint32_t>(r.words.size()), r.hierarchy.data(),
                        handle);
  hbxFindContoursDelete(handle);
  return r;
}

// Set of pixels the selected contours' points cover, moved and clipped.
std::vector<uint8_t> pointModel(const Records& r, const std::vector<bool>& pick, uint32_t w, uint32_t h, int dx,
                                int dy, uint8_t v) {
  // No lines are drawn here, just the points themselves. This equals a closed outline because
  // successive points of a found contour touch; it would not hold for contours with gaps.
  std::vector<uint8_t> out(size_t{w} * h, 0);
  for (uint32_t c = 0; c < r.count; ++c) {
    if (!pick[c]) continue;
    for (uint32_t i = 0; i < r.pointCounts[c]; ++i) {
      // Widened to 64 bits because an unsigned coordinate plus a negative offset would wrap: x = 2
      // with dx = -3 must give -1 and be clipped.
      const int64_t x = int64_t{r.starts[c][2 * i]} + dx, y = int64_t{r.starts[c][2 * i + 1]} + dy;
      if (x >= 0 && y >= 0 && x < w && y < h) out[size_t(y) * w + size_t(x)] = v;
    }
  }
  return out;
}

class ContourDrawing : public testing::Test {
 protected:
  void SetUp() override { hbxtest::buildAllLevels(); }
  // LevelRules switches this global off in some rows, so it is set to 1 again for the tests that
  // follow.
  void TearDown() override { HW_constraint_checks_enable = 1; }
};

// Each row sets a slot's level and the check flag, makes the call and compares the letter of the
// level that really ran: 'Q' for level 2, 'G' for level 3, 'V' where the arguments make the call
// fall back.
TEST_F(ContourDrawing, LevelRules) {
  Records r = findTree(32, 16, 1);
  // Four copies of contour 0's start keep starts + 1 a valid list to read while moving it off the
  // 16-byte boundary.
  alignas(16) uint32_t* starts[4] = {r.starts[0], r.starts[0], r.starts[0], r.starts[0]};
  alignas(16) uint8_t img[64 * 16 * 3];
  auto grey = [&](uint8_t* d, uint32_t w, uint32_t s, uint32_t* const* st) {
    return [=, &r] { hbxDrawContouru8(d, w, 4, s, 0, 0, &r.count, r.pointCounts.data(), nullptr, st, nullptr, 0, 0, 1, 1); };
  };
  auto planar = [&](uint8_t* d, uint32_t w, uint32_t s) {
    return [=, &r, &starts] {
      hbxDrawContourPlanaru8(d, w, 4, s, 0, 0, &r.count, r.pointCounts.data(), nullptr, starts, nullptr, 0, 0, 1, 1,
                             nullptr, 2, nullptr, 3);
    };
  };
  auto inter = [&](uint8_t* d, uint32_t w, uint32_t s) {
    return [=, &r, &starts] {
      hbxDrawContourInterleavedu8(d, w, 4, s, 0, 0, &r.count, r.pointCounts.data(), nullptr, starts, nullptr, 0, 0,
                                  1, 1, nullptr, 2, nullptr, 3);
    };
  };
  struct Case {
    const char* what;
    hbx::SlotRef slot;
    int level, checks;
    std::function<void()> call;
    char want;
  };
  // A stride of 0 stands for the packed row: 30 bytes for a grey width of 30, 3 x 6 = 18 and 3 x 8
  // = 24 for interleaved. Of these 24 passes, 18 and 30 do not, and neither does a stride of 20. A
  // destination 8 bytes off falls back even with the checks off.
  const Case cases[] = {
      {"grey ok dsp unchecked", hbx::slot::hbxDrawContouru8, 2, 0, grey(img, 32, 32, starts), 'Q'},
      {"grey ok gpu", hbx::slot::hbxDrawContouru8, 3, 1, grey(img, 32, 0, starts), 'G'},
      {"grey default stride 30", hbx::slot::hbxDrawContouru8, 2, 0, grey(img, 30, 0, starts), 'V'},
      {"grey dst misaligned", hbx::slot::hbxDrawContouru8, 2, 0, grey(img + 8, 16, 16, starts), 'V'},
      {"grey starts misaligned", hbx::slot::hbxDrawContouru8, 3, 1, grey(img, 16, 16, starts + 1), 'V'},
      {"planar ok", hbx::slot::hbxDrawContourPlanaru8, 2, 1, planar(img, 16, 16), 'Q'},
      {"planar stride 20", hbx::slot::hbxDrawContourPlanaru8, 3, 1, planar(img, 16, 20), 'V'},
      {"interleaved ok", hbx::slot::hbxDrawContourInterleavedu8, 3, 1, inter(img, 16, 48), 'G'},
      {"interleaved default 3 x 6", hbx::slot::hbxDrawContourInterleavedu8, 2, 0, inter(img, 6, 0), 'V'},
      {"interleaved default 3 x 8", hbx::slot::hbxDrawContourInterleavedu8, 2, 0, inter(img, 8, 0), 'Q'},
  };
  for (const Case& c : cases) {
    hbxtest::setLevel(c.slot, c.level);
    HW_constraint_checks_enable = c.checks;
    EXPECT_EQ(hbxtest::levelOf(c.call), c.want) << c.what;
  }
}

TEST_F(ContourDrawing, RejectionsWriteOneLineAndNoOutput) {
  Records r = findTree(24, 8, 2);
  // 72 bytes per row is 3 x 24, enough for one interleaved row or three grey planes side by side.
  // It is not filled, so untouched() at the end can detect a write by any of the calls.
  hbxtest::Plane img(72, 8);
  uint8_t* d = img.data();
  const uint32_t* pc = r.pointCounts.data();
  const uint32_t* const* st = r.startPtr();
  const std::function<void()> calls[] = {
      [&] { hbxDrawContouru8(nullptr, 24, 8, 0, -1, 0, &r.count, pc, nullptr, st, nullptr, 0, 0, 9, 1); },
      [&] { hbxDrawContouru8(d, 24, 8, 0, -1, 0, nullptr, pc, nullptr, st, nullptr, 0, 0, 9, 1); },
      [&] { hbxDrawContouru8(d, 24, 8, 0, -1, 0, &r.count, nullptr, nullptr, st, nullptr, 0, 0, 9, 1); },
      [&] { hbxDrawContouru8(d, 24, 8, 0, -1, 0, &r.count, pc, nullptr, nullptr, nullptr, 0, 0, 9, 1); },
      [&] { hbxDrawContouru8(d, 24, 8, 23, -1, 0, &r.count, pc, nullptr, st, nullptr, 0, 0, 9, 1); },
      [&] {
        hbxDrawContourPlanaru8(d, 24, 2, 23, -1, 0, &r.count, pc, nullptr, st, nullptr, 0, 0, 9, 1, d + 24, 1, d + 48,
                               2);
      },
      [&] {
        hbxDrawContourPlanaru8(d, 24, 2, 0, -1, 0, &r.count, pc, nullptr, nullptr, nullptr, 0, 0, 9, 1, d, 1, d, 2);
      },
      [&] {
        hbxDrawContourInterleavedu8(d, 24, 8, 71, -1, 0, &r.count, pc, nullptr, st, nullptr, 0, 0, 9, 1, nullptr, 1,
                                    nullptr, 2);
      },
      [&] {
        hbxDrawContourInterleavedu8(nullptr, 24, 8, 0, -1, 0, &r.count, pc, nullptr, st, nullptr, 0, 0, 9, 1,
                                    nullptr, 1, nullptr, 2);
      },
      // 3 x width beyond 32 bits: no default stride exists
      [&] {
        // 3 x 0x60000000 is 0x120000000; cut to 32 bits it would become 0x20000000 and look like a
        // real stride, so the call has to refuse it.
        hbxDrawContourInterleavedu8(d, 0x60000000u, 1, 0, -1, 0, &r.count, pc, nullptr, st, nullptr, 0, 0, 9, 1,
                                    nullptr, 1, nullptr, 2);
      },
  };
  for (int level = 0; level < 4; ++level) {
    for (size_t i = 0; i < std::size(calls); ++i) {
      for (hbx::SlotRef s : {hbx::slot::hbxDrawContouru8, hbx::slot::hbxDrawContourPlanaru8,
                             hbx::slot::hbxDrawContourInterleavedu8})
        hbxtest::setLevel(s, level);
      hbxtest::LogCapture log;
      calls[i]();
      EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u) << "call " << i << " level " << level;
    }
  }
  EXPECT_TRUE(img.untouched());
}

// Found contours are chains of neighbouring pixels: drawn closed, they cover exactly their
// points, in every layout, moved by the offset and clipped.
TEST_F(ContourDrawing, FoundContoursRedrawExactlyAtEveryLevelAndLayout) {
  hbxtest::atEachLevelAndLayout("grey", hbx::slot::hbxDrawContouru8, [&](const hbxtest::Layout& l) {
    if (l.width < 8 || l.height < 8) return;
    const Records r = findTree(l.width, l.height, l.width * 31 + l.height);
    const std::vector<bool> all(r.count, true);
    for (const auto& off : {std::pair{0, 0}, std::pair{-3, 2}}) {
      auto op = hbxtest::operand(l, l.width, l.height);
      op.plane.fill(0);
      // Index -1 with depth 0 selects all contours; the final 1 closes each one from its last
      // point to its first.
      hbxDrawContouru8(op.plane.data(), l.width, l.height, op.stride, -1, 0, &r.count, r.pointCounts.data(),
                       r.holes.data(), r.startPtr(), r.hierarchy.data(), off.first, off.second, 200, 1);
      EXPECT_TRUE(hbxtest::samePayload(op.plane, pointModel(r, all, l.width, l.height, off.first, off.second, 200)));
      EXPECT_TRUE(op.plane.guardsIntact());
    }
  }, false);
  hbxtest::atEachLevelAndLayout("planar and interleaved", hbx::slot::hbxDrawContourPlanaru8,
                                [&](const hbxtest::Layout& l) {
    if (l.width < 8 || l.height < 8) return;
    // The loop sets the level of the planar slot alone; the interleaved one is made to follow it.
    hbxtest::setLevel(hbx::slot::hbxDrawContourInterleavedu8, hbx::selectedLevel(hbx::slot::hbxDrawContourPlanaru8));
    const Records r = findTree(l.width, l.height, l.width + l.height);
    const std::vector<bool> all(r.count, true);
    const std::vector<uint8_t> want = pointModel(r, all, l.width, l.height, 1, -1, 1);
    // No operand for the middle plane: it is passed as null, and its colour 8 must go nowhere.
    auto p1 = hbxtest::operand(l, l.width, l.height), p3 = hbxtest::operand(l, l.width, l.height);
    p1.plane.fill(0);
    p3.plane.fill(0);
    hbxDrawContourPlanaru8(p1.plane.data(), l.width, l.height, p1.stride, -1, 0, &r.count, r.pointCounts.data(),
                           nullptr, r.startPtr(), nullptr, 1, -1, 7, 1, nullptr, 8, p3.plane.data(), 9);
    std::vector<uint8_t> w7(want), w9(want);
    for (size_t i = 0; i < want.size(); ++i) w7[i] *= 7, w9[i] *= 9;
    EXPECT_TRUE(hbxtest::samePayload(p1.plane, w7));
    EXPECT_TRUE(hbxtest::samePayload(p3.plane, w9));
    auto rgb = hbxtest::operand(l, 3 * l.width, l.height);
    rgb.plane.fill(0);
    hbxDrawContourInterleavedu8(rgb.plane.data(), l.width, l.height, rgb.stride, -1, 0, &r.count,
                                r.pointCounts.data(), nullptr, r.startPtr(), nullptr, 1, -1, 7, 1, nullptr, 8, nullptr,
                                9);
    std::vector<uint8_t> w3(3 * want.size());
    for (size_t i = 0; i < want.size(); ++i) w3[3 * i] = 7 * want[i], w3[3 * i + 1] = 8 * want[i], w3[3 * i + 2] = w9[i];
    EXPECT_TRUE(hbxtest::samePayload(rgb.plane, w3));
    EXPECT_TRUE(p1.plane.guardsIntact() && p3.plane.guardsIntact() && rgb.plane.guardsIntact());
  }, false);
}

// Index and depth selection against a model walk of the tree's parent links.
TEST_F(ContourDrawing, HierarchySelectsContoursByIndexAndDepth) {
  const uint32_t w = 64, h = 48;
  const Records r = findTree(w, h, 7);
  ASSERT_GE(r.count, 4u);
  // Counts the parent links above c: 0 for a top-level contour, 1 for its hole.
  auto depthOf = [&](uint32_t c) {
    int d = 0;
    for (int32_t p = r.hierarchy[4 * c + 3]; p >= 0; p = r.hierarchy[4 * size_t(p) + 3]) ++d;
    return d;
  };
  auto within = [&](uint32_t c, uint32_t root, int maxLevel) {  // c is root or below it within maxLevel
    int d = 0;
    // Climbs from c towards the top. A child of root reaches it with d = 1, so it needs maxLevel 1
    // or more; reaching -1 first means c lies elsewhere in the tree.
    for (int64_t p = c; p >= 0; p = r.hierarchy[4 * size_t(p) + 3], ++d)
      if (p == root) return d <= maxLevel;
    return false;
  };
  int maxDepth = 0;
  for (uint32_t c = 0; c < r.count; ++c) maxDepth = std::max(maxDepth, depthOf(c));
  ASSERT_GE(maxDepth, 1);
  hbxtest::atEachLevel(hbx::slot::hbxDrawContouru8, [&](int) {
    // -1 names no single contour, and count is one past the last one, which must draw nothing.
    for (int idx : {-1, 0, 1, int(r.count) - 1, int(r.count)}) {
      for (int maxLevel : {0, 1, 2, 9}) {
        std::vector<bool> pick(r.count);
        for (uint32_t c = 0; c < r.count; ++c) {
          if (idx >= int(r.count)) continue;
          // Depth 0 ignores the links: the named contour alone, or all of them for a negative
          // index. With depth 1 and index -1 the top level and its direct children are drawn.
          if (maxLevel <= 0)
            pick[c] = idx < 0 || int(c) == idx;
          else if (idx >= 0)
            pick[c] = within(c, idx, maxLevel);
          else
            pick[c] = depthOf(c) <= maxLevel;
        }
        hbxtest::Plane img(w, h);
        img.fill(0);
        hbxDrawContouru8(img.data(), w, h, w, idx, maxLevel, &r.count, r.pointCounts.data(), r.holes.data(),
                         r.startPtr(), r.hierarchy.data(), 0, 0, 5, 1);
        EXPECT_TRUE(hbxtest::samePayload(img, pointModel(r, pick, w, h, 0, 0, 5))) << idx << " " << maxLevel;
      }
    }
  });
}

// Links that loop or leave the table end the walk; nothing outside the image is written.
TEST_F(ContourDrawing, MalformedLinksEndTheWalk) {
  Records r = findTree(32, 32, 3);
  ASSERT_GE(r.count, 2u);
  for (uint32_t c = 0; c < r.count; ++c) {
    r.hierarchy[4 * c + 0] = int32_t((c + 1) % r.count);  // a ring of siblings
    // Contour 0 points down to contour 1, and the others to 1001 and up, past a table of at most
    // 126.
    r.hierarchy[4 * c + 2] = c == 0 ? 1 : int32_t(1000 + c);
    r.hierarchy[4 * c + 3] = c == 0 ? -1 : 0;
  }
  hbxtest::atEachLevel(hbx::slot::hbxDrawContouru8, [&](int) {
    hbxtest::Plane img(32, 32);
    img.fill(0);
    // A depth of 50 leaves the child links open to be followed. Returning at all is part of the
    // test, as a walk round the ring must end; which pixels get drawn is not compared.
    hbxDrawContouru8(img.data(), 32, 32, 32, -1, 50, &r.count, r.pointCounts.data(), nullptr, r.startPtr(),
                     r.hierarchy.data(), 0, 0, 5, 1);
    EXPECT_TRUE(img.guardsIntact());
  });
}

// Long lines: drawing into a window equals drawing into a large canvas and cutting the window
// out; each line is 8-connected, holds both ends and one pixel per step of its longer axis.
TEST_F(ContourDrawing, LongLinesClipLikeACanvasCut) {
  const uint32_t big = 400, w = 37, h = 29;
  const int ox = 150, oy = 170;
  std::mt19937 rng(5);
  hbxtest::atEachLevel(hbx::slot::hbxDrawContouru8, [&](int) {
    for (int t = 0; t < 60; ++t) {
      uint32_t pts[4] = {uint32_t(rng() % big), uint32_t(rng() % big), uint32_t(rng() % big), uint32_t(rng() % big)};
      if (t % 4 == 0) pts[2] = pts[0];  // vertical and horizontal cases
      if (t % 4 == 1) pts[3] = pts[1];
      uint32_t* start = pts;
      const uint32_t one = 1, two = 2;
      std::vector<uint8_t> canvas(big * big, 0);
      // The final 0 leaves the path open. The count below relies on the segment being drawn once,
      // not there and back.
      hbxDrawContouru8(canvas.data(), big, big, big, -1, 0, &one, &two, nullptr, &start, nullptr, 0, 0, 1, 0);
      uint32_t set = 0;
      for (uint32_t y = 0; y < big; ++y)
        for (uint32_t x = 0; x < big; ++x) {
          if (!canvas[y * big + x]) continue;
          ++set;
          bool linked = (x == pts[0] && y == pts[1]);
          // At x = 0, x - 1 wraps to a huge unsigned value, which the test against big rejects
          // just like a step past the right edge.
          for (int dy = -1; dy <= 1 && !linked; ++dy)
            for (int dx = -1; dx <= 1 && !linked; ++dx)
              if ((dx || dy) && x + dx < big && y + dy < big && canvas[(y + dy) * big + x + dx]) linked = true;
          ASSERT_TRUE(linked);
        }
      // From (10, 10) to (14, 12) the longer axis takes 4 steps, so 5 pixels are expected. The
      // casts keep the differences from wrapping.
      const uint32_t steps = std::max(std::abs(int(pts[2]) - int(pts[0])), std::abs(int(pts[3]) - int(pts[1])));
      ASSERT_EQ(set, steps + 1);
      ASSERT_TRUE(canvas[pts[1] * big + pts[0]] && canvas[pts[3] * big + pts[2]]);
      hbxtest::Plane win(w, h);
      win.fill(0);
      hbxDrawContouru8(win.data(), w, h, w, -1, 0, &one, &two, nullptr, &start, nullptr, -ox, -oy, 1, 0);
      std::vector<uint8_t> cut(size_t{w} * h);
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) cut[y * w + x] = canvas[(y + oy) * big + x + ox];
      // Equality means the pixels follow from the full line: stepping afresh from the point where
      // it enters the window could round to different ones.
      ASSERT_TRUE(hbxtest::samePayload(win, cut)) << t;
    }
  });
}

// Ends near the 32-bit range: lines beyond the reach are skipped quickly, the rest clip.
TEST_F(ContourDrawing, FarPointsStayInside) {
  // Points (0xFFFFFFF0, 5), (3, 5), (3, 3) and (0x3FFFFFFF, 3). Read as signed, the first x would
  // be -16 and the line to (3, 5) would paint row 5 from 0 to 3; just x = 3 is expected.
  uint32_t pts[8] = {0xFFFFFFF0u, 5, 3, 5, 3, 3, 0x3FFFFFFFu, 3};
  uint32_t* start = pts;
  const uint32_t one = 1, four = 4;
  hbxtest::atEachLevel(hbx::slot::hbxDrawContouru8, [&](int) {
    hbxtest::Plane img(8, 8);
    img.fill(0);
    // Closing adds a line from the last point to the first, which is also out of reach and must
    // leave no pixel.
    hbxDrawContouru8(img.data(), 8, 8, 8, -1, 0, &one, &four, nullptr, &start, nullptr, 0, 0, 1, 1);
    std::vector<uint8_t> want(64, 0);
    want[5 * 8 + 3] = 1;                         // the point (3, 5), its far neighbours skipped
    for (int x = 3; x < 8; ++x) want[3 * 8 + x] = 1;  // (3, 3) towards (2^30 - 1, 3)
    want[4 * 8 + 3] = 1;                         // (3, 3) to (3, 5)
    EXPECT_TRUE(hbxtest::samePayload(img, want));
    EXPECT_TRUE(img.guardsIntact());
  });
}

}  // namespace
