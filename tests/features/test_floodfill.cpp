// Flood fill: a breadth-first model of both ranges at every level and layout, the seed and mask
// cases that fill nothing, rejections, level rules, the retry, allocation failure, and level 1
// on every vector target.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

#include "runtime/entry.h"
#include "tests/features/heap_probe.h"
#include "tests/support/hbxtest.h"
#include "tests/support/targets.h"

namespace {

// Pixel (x, y) is at y * w + x in both vectors. A nonzero mask byte is a barrier that a fill
// neither enters nor overwrites.
struct Grid {
  uint32_t w, h;
  std::vector<uint8_t> src, mask;  // packed
};

// Blobs of a few grey levels with noise, so that regions have ragged borders and holes;
// a sprinkle of mask barriers.
Grid randomGrid(uint32_t w, uint32_t h, uint32_t seed) {
  std::mt19937 rng(seed);
  Grid g{w, h, std::vector<uint8_t>(size_t{w} * h), std::vector<uint8_t>(size_t{w} * h, 0)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // Cells of 7 x 5 pixels at 60, 100 or 140, with noise of -4 to 4. A tolerance of 12 thus
      // stays on one level: from 64 it reaches 76, and the next level starts at 96.
      const int base = ((x / 7 + y / 5) % 3) * 40 + 60;
      g.src[size_t{y} * w + x] = uint8_t(base + int(rng() % 9) - 4);
      if (rng() % 23 == 0) g.mask[size_t{y} * w + x] = 200;
    }
  return g;
}

// Model: breadth-first reachability with the same joining rule.
std::vector<uint8_t> model(const Grid& g, uint32_t sx, uint32_t sy, uint8_t value, bool floating, int lo, int up,
                           hbxConnectedComponent* comp = nullptr) {
  std::vector<uint8_t> m = g.mask;
  hbxConnectedComponent c{};
  // The cases in which nothing is filled: the mask comes back as it went in and the component is
  // zeroed. Value 0 is one of them, because the fill marks visited pixels by a nonzero mask byte.
  if (!value || sx >= g.w || sy >= g.h || m[size_t{sy} * g.w + sx]) {
    if (comp) *comp = c;
    return m;
  }
  const int seedV = g.src[size_t{sy} * g.w + sx];
  uint32_t x0 = sx, x1 = sx, y0 = sy, y1 = sy;
  std::deque<std::pair<uint32_t, uint32_t>> q{{sx, sy}};
  // Marked when queued, not when taken out, so a pixel is queued once and area counts it once.
  m[size_t{sy} * g.w + sx] = value;
  while (!q.empty()) {
    auto [x, y] = q.front();
    q.pop_front();
    ++c.area;
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    // The floating range compares with the pixel the step comes from, the fixed one with the seed.
    // In a row 10, 14, 18 with lo and up of 4, a floating fill from 10 takes all three and a fixed
    // one stops after 14.
    const int ref = floating ? g.src[size_t{y} * g.w + x] : seedV;
    const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
    for (int k = 0; k < 4; ++k) {
      const int64_t nx = int64_t{x} + dx[k], ny = int64_t{y} + dy[k];
      if (nx < 0 || ny < 0 || nx >= g.w || ny >= g.h) continue;
      const size_t i = size_t(ny) * g.w + size_t(nx);
      const int v = g.src[i];
      // m[i] stops the walk at barriers and at pixels already taken, even when a barrier holds the
      // fill value itself.
      if (m[i] || v < ref - lo || v > ref + up) continue;
      m[i] = value;
      q.push_back({uint32_t(nx), uint32_t(ny)});
    }
  }
  // The component reports the grey level of the seed, not the value written to the mask. Both ends
  // of the box count: columns 2 to 5 give width 4.
  c.value = uint32_t(seedV);
  c.left = x0, c.top = y0, c.width = x1 - x0 + 1, c.height = y1 - y0 + 1;
  if (comp) *comp = c;
  return m;
}

bool operator==(const hbxConnectedComponent& a, const hbxConnectedComponent& b) {
  return a.area == b.area && a.value == b.value && a.left == b.left && a.top == b.top && a.width == b.width &&
         a.height == b.height;
}

class Floodfill : public testing::Test {
 protected:
  void SetUp() override {
    hbxtest::buildAllLevels();
    heapprobe::reset();
  }
  // RejectionsAndLevelRules sets this switch for each of its rules; putting it back here keeps
  // later tests independent of the last one.
  void TearDown() override { HW_constraint_checks_enable = 1; }
};

TEST_F(Floodfill, BothRangesMatchTheModelAtEveryLevelAndLayout) {
  struct Case {
    uint32_t sx, sy;
    uint8_t tol;
  };
  const Case cases[] = {{0, 0, 6}, {40, 13, 12}, {17, 30, 0}, {70, 2, 255}};
  for (const Case& c : cases)
    hbxtest::atEachLevelAndLayout("simple", hbx::slot::hbxFloodfillSimpleu8, [&](const hbxtest::Layout& l) {
      const Grid g = randomGrid(l.width, l.height, l.width * 31 + l.height + c.tol);
      const uint32_t sx = c.sx % l.width, sy = c.sy % l.height;
      hbxtest::Operand src = hbxtest::operand(l, l.width, l.height), mask = hbxtest::operand(l, l.width, l.height);
      for (uint32_t y = 0; y < l.height; ++y) {
        std::copy_n(&g.src[size_t{y} * l.width], l.width, src.plane.row(y));
        std::copy_n(&g.mask[size_t{y} * l.width], l.width, mask.plane.row(y));
      }
      hbxConnectedComponent want, got;
      const int v = g.src[size_t{sy} * l.width + sx];
      // The simple form takes one tolerance, and its range is cut to 0 to 255. For v = 250 and
      // tolerance 12 the model gets lo = 12 and up = 255 - 250 = 5.
      const auto expected = model(g, sx, sy, 9, false, v - std::max(0, v - c.tol), std::min(255, v + c.tol) - v, &want);
      // One byte more than the form asks for, so that the work buffer can start one byte in: an
      // unaligned buffer must give the same result.
      std::vector<uint8_t> work(HBX_FLOODFILL_WORK_BYTES(l.width, l.height) + 1);
      hbxFloodfillSimpleu8(src.plane.data(), l.width, l.height, src.stride, mask.plane.data(), mask.stride, sx, sy, 9,
                           &got, c.tol, work.data() + 1);
      EXPECT_TRUE(hbxtest::samePayload(mask.plane, expected));
      EXPECT_TRUE(got == want);
      EXPECT_TRUE(mask.plane.guardsIntact() && src.plane.guardsIntact());
      // The floating range from the same seed.
      const auto floating = model(g, sx, sy, 3, true, c.tol, c.tol / 2);
      // The first fill has written 9 into the mask, which would now act as a barrier, so the
      // starting mask is copied in again.
      for (uint32_t y = 0; y < l.height; ++y) std::copy_n(&g.mask[size_t{y} * l.width], l.width, mask.plane.row(y));
      // The fill value is passed as 32 bits, and of 0x103 just the low byte reaches the mask,
      // hence the 3 in the model.
      EXPECT_EQ(hbxFloodfillMergedu8(src.plane.data(), l.width, l.height, src.stride, mask.plane.data(), mask.stride,
                                     sx, sy, c.tol, c.tol / 2, 0x103),
                HBX_OK);
      EXPECT_TRUE(hbxtest::samePayload(mask.plane, floating));
    });
}

// A 300 x 200 spiral corridor: long runs left and right, many runs per row, deep stacks.
TEST_F(Floodfill, SpiralAtEveryLevel) {
  const uint32_t w = 300, h = 200;
  Grid g{w, h, std::vector<uint8_t>(size_t{w} * h, 0), std::vector<uint8_t>(size_t{w} * h, 0)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // ring is the distance to the nearest image edge. Rings 2, 6, 10 and so on are walls; 2, 10,
      // 18 open at the middle column and 6, 14, 22 at the middle row, so a fill has to go round
      // from one gap to the next.
      const uint32_t ring = std::min({x, y, w - 1 - x, h - 1 - y});
      const bool wall = ring % 4 == 2 && !(ring % 8 == 2 ? x == w / 2 : y == h / 2);
      g.src[size_t{y} * w + x] = wall ? 250 : uint8_t((x * 3 + y) % 20);
    }
  // The seed (150, 100) has the value (450 + 100) % 20 = 10, so a fixed range of 10 covers the
  // corridor values 0 to 19. Neighbours in the corridor differ by at most 19, which the floating
  // 20 covers; the walls at 250 stay out of both.
  const auto want = model(g, 150, 100, 1, false, 10, 10);
  const auto wantFloating = model(g, 150, 100, 1, true, 20, 20);
  hbxtest::atEachLevel(hbx::slot::hbxFloodfillSimpleu8, [&](int level) {
    std::vector<uint8_t> mask = g.mask, work(HBX_FLOODFILL_WORK_BYTES(w, h));
    hbxConnectedComponent c;
    hbxFloodfillSimpleu8(g.src.data(), w, h, 0, mask.data(), 0, 150, 100, 1, &c, 10, work.data());
    EXPECT_EQ(mask, want) << level;
    // atEachLevel sets the level of the simple slot; the merged form has its own slot and is set
    // to match.
    hbxtest::setLevel(hbx::slot::hbxFloodfillMergedu8, level);
    mask = g.mask;
    EXPECT_EQ(hbxFloodfillMergedu8(g.src.data(), w, h, 0, mask.data(), 0, 150, 100, 20, 20, 1), HBX_OK);
    EXPECT_EQ(mask, wantFloating) << level;
  });
}

TEST_F(Floodfill, CasesThatFillNothing) {
  const Grid g = randomGrid(16, 8, 4);
  std::vector<uint8_t> work(HBX_FLOODFILL_WORK_BYTES(16, 8));
  struct Case {
    const char* what;
    uint32_t sx, sy, maskStride;
    uint8_t value;
  };
  std::vector<uint8_t> barrierMask = g.mask;
  const Case cases[] = {
      {"seed right of the image", 16, 0, 0, 5}, {"seed below", 0, 8, 0, 5},       {"seed far out", UINT32_MAX, 3, 0, 5},
      {"mask stride below width", 3, 3, 15, 5}, {"fill value 0", 3, 3, 0, 0},
  };
  hbxtest::atEachLevel(hbx::slot::hbxFloodfillSimpleu8, [&](int level) {
    hbxtest::setLevel(hbx::slot::hbxFloodfillMergedu8, level);
    for (const Case& c : cases) {
      std::vector<uint8_t> mask = g.mask;
      hbxConnectedComponent comp{1, 1, 1, 1, 1, 1};
      hbxFloodfillSimpleu8(g.src.data(), 16, 8, 0, mask.data(), c.maskStride, c.sx, c.sy, c.value, &comp, 50,
                           work.data());
      EXPECT_EQ(mask, g.mask) << c.what;
      EXPECT_TRUE(comp == hbxConnectedComponent{}) << c.what;
      // The merged form rejects a mask stride below the width with an error instead of filling
      // nothing, so that case gets a stride of 16. It then does fill, which is why the mask is
      // compared just for the other cases.
      EXPECT_EQ(hbxFloodfillMergedu8(g.src.data(), 16, 8, 0, mask.data(), c.maskStride ? 16 : 0, c.sx, c.sy, 50, 50,
                                     c.value),
                HBX_OK);
      if (c.maskStride == 0) {
        EXPECT_EQ(mask, g.mask) << c.what;
      }
    }
    // A seed on a barrier; a null component is simply not written.
    std::vector<uint8_t> mask(16 * 8, 0);
    mask[3 * 16 + 3] = 1;
    hbxConnectedComponent comp{1, 1, 1, 1, 1, 1};
    hbxFloodfillSimpleu8(g.src.data(), 16, 8, 0, mask.data(), 0, 3, 3, 7, &comp, 255, work.data());
    EXPECT_TRUE(comp == hbxConnectedComponent{});
    // The call before left the mask alone, so with tolerance 255 this one takes the whole image
    // except the one barrier: 16 * 8 - 1 = 127 pixels.
    hbxFloodfillSimpleu8(g.src.data(), 16, 8, 0, mask.data(), 0, 0, 0, 7, nullptr, 255, work.data());
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 7), 16 * 8 - 1) << level;
  });
}

TEST_F(Floodfill, RejectionsAndLevelRules) {
  alignas(16) uint8_t src[64 * 32] = {}, mask[64 * 32] = {}, work[12 * 32 * 33];
  hbxConnectedComponent comp{7, 7, 7, 7, 7, 7};
  const std::function<void()> rejected[] = {
      [&] { hbxFloodfillSimpleu8(nullptr, 64, 32, 0, mask, 0, 0, 0, 1, &comp, 0, work); },
      [&] { hbxFloodfillSimpleu8(src, 64, 32, 0, nullptr, 0, 0, 0, 1, &comp, 0, work); },
      [&] { hbxFloodfillSimpleu8(src, 64, 32, 0, mask, 0, 0, 0, 1, &comp, 0, nullptr); },
      [&] { hbxFloodfillSimpleu8(src, 0, 32, 0, mask, 0, 0, 0, 1, &comp, 0, work); },
      [&] { hbxFloodfillSimpleu8(src, 64, 0, 0, mask, 0, 0, 0, 1, &comp, 0, work); },
      [&] { hbxFloodfillSimpleu8(src, 64, 32, 63, mask, 0, 0, 0, 1, &comp, 0, work); },
  };
  for (int level = 0; level < 4; ++level)
    for (const auto& call : rejected) {
      hbxtest::setLevel(hbx::slot::hbxFloodfillSimpleu8, level);
      hbxtest::LogCapture log;
      call();
      EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
    }
  // A rejected call leaves the component as it was, unlike a fill of nothing, which sets it to 0.
  EXPECT_TRUE(comp == (hbxConnectedComponent{7, 7, 7, 7, 7, 7}));
  EXPECT_TRUE(std::all_of(mask, mask + sizeof mask, [](uint8_t v) { return v == 0; }));
  EXPECT_EQ(hbxFloodfillMergedu8(src, 64, 32, 63, mask, 0, 0, 0, 0, 0, 1), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxFloodfillMergedu8(src, 64, 32, 0, mask, 63, 0, 0, 0, 0, 1), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxFloodfillMergedu8(nullptr, 64, 32, 0, mask, 0, 0, 0, 0, 0, 1), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxFloodfillMergedu8(src, 64, 32, 0, nullptr, 0, 0, 0, 0, 0, 1), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxFloodfillMergedu8(src, 0, 32, 0, mask, 0, 0, 0, 0, 0, 1), HBX_BAD_ARGUMENT);
  EXPECT_TRUE(std::all_of(mask, mask + sizeof mask, [](uint8_t v) { return v == 0; }));

  // Level rules: 200 x 200 passes the DSP size rule; 64 x 32 does not.
  static uint8_t big[208 * 200], bigMask[208 * 200], bigWork[HBX_FLOODFILL_WORK_BYTES(200, 200) + 16];
  // Rounds up to 16 bytes before adding the offset: 0x1003 becomes 0x1010, so an offset of 4 is
  // sure to give a misaligned address.
  auto at = [](uint8_t* p, size_t off) { return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 15) / 16 * 16) + off; };
  struct Rule {
    const char* what;
    int level, checks;
    uint32_t w, h, ss, ms;
    size_t srcOff, maskOff, workOff;
    char want;
  };
  // want is the letter levelOf returns: G where level 3 runs, Q where level 2 runs, and V where a
  // failed rule sends the call to level 1. In the 8s row the stride of 24 is a multiple of 8 but
  // not of 16.
  const Rule rules[] = {
      {"gpu ok", 3, 1, 64, 32, 64, 64, 0, 0, 0, 'G'},
      {"gpu src misaligned", 3, 1, 64, 32, 64, 64, 8, 0, 0, 'V'},
      {"gpu work misaligned", 3, 1, 64, 32, 64, 64, 0, 0, 4, 'V'},
      {"gpu mask stride 8s", 3, 1, 24, 32, 24, 24, 0, 0, 0, 'V'},
      {"gpu default strides", 3, 1, 64, 32, 0, 0, 0, 0, 0, 'G'},
      {"gpu mask stride below width", 3, 1, 64, 32, 64, 48, 0, 0, 0, 'V'},
      {"dsp small", 2, 1, 64, 32, 64, 64, 0, 0, 0, 'V'},
      {"dsp small unchecked", 2, 0, 64, 32, 64, 64, 0, 0, 0, 'Q'},
      {"dsp big", 2, 1, 200, 200, 200, 200, 0, 0, 0, 'Q'},
      {"dsp big stride 204", 2, 1, 200, 200, 204, 200, 0, 0, 0, 'V'},
      {"dsp big mask misaligned", 2, 1, 200, 200, 200, 200, 0, 4, 0, 'V'},
  };
  for (const Rule& r : rules) {
    hbxtest::setLevel(hbx::slot::hbxFloodfillSimpleu8, r.level);
    HW_constraint_checks_enable = r.checks;
    // The fill of the previous rule would otherwise leave the seed (0, 0) on a barrier.
    std::fill(std::begin(bigMask), std::end(bigMask), 0);
    EXPECT_EQ(hbxtest::levelOf([&] {
                hbxFloodfillSimpleu8(at(big, r.srcOff), r.w, r.h, r.ss, at(bigMask, r.maskOff), r.ms, 0, 0, 1,
                                     nullptr, 0, at(bigWork, r.workOff));
              }),
              r.want)
        << r.what;
  }
}

// Acts as a DSP level function that gives up before touching the mask. It must keep the exact
// signature of the merged form, since the table stores it through a cast and the compiler cannot
// check it.
hbxStatus decline(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t,
                  uint32_t, uint32_t) {
  return HBX_RETRY_LEVEL1;
}

TEST_F(Floodfill, MergedRetriesOnLevelOneAndReportsAllocationFailure) {
  const Grid g = randomGrid(40, 30, 8);
  const auto want = model(g, 5, 5, 4, true, 10, 10);
  hbxFuncTable[hbx::slot::hbxFloodfillMergedu8.index][HBX_LEVEL_DSP] = reinterpret_cast<hbxFunc>(&decline);
  hbxtest::setLevel(hbx::slot::hbxFloodfillMergedu8, HBX_LEVEL_DSP);
  std::vector<uint8_t> mask = g.mask;
  EXPECT_EQ(hbxFloodfillMergedu8(g.src.data(), 40, 30, 0, mask.data(), 0, 5, 5, 10, 10, 4), HBX_OK);
  EXPECT_EQ(mask, want);
  // Puts the real function back in the table; with decline still there, the loop below would go
  // through the retry again instead of testing that level.
  hbxtest::buildAllLevels();
  hbxtest::atEachLevel(hbx::slot::hbxFloodfillMergedu8, [&](int) {
    std::vector<uint8_t> m = g.mask;
    hbxtest::LogCapture log;
    heapprobe::failAll(true);
    EXPECT_EQ(hbxFloodfillMergedu8(g.src.data(), 40, 30, 0, m.data(), 0, 5, 5, 10, 10, 4), HBX_BAD_ARGUMENT);
    heapprobe::failAll(false);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
  });
  EXPECT_EQ(heapprobe::live(), 0u);
}

}  // namespace

namespace {

// Corridors one pixel wide between walls, joined at alternate ends: along the columns
// (vertical) or the rows.
Grid serpentine(uint32_t w, uint32_t h, bool vertical) {
  Grid g{w, h, std::vector<uint8_t>(size_t{w} * h), std::vector<uint8_t>(size_t{w} * h, 0)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t across = vertical ? x : y, along = vertical ? y : x, length = vertical ? h : w;
      const bool wall = across % 2 == 1 && along != ((across / 2) % 2 == 0 ? length - 1 : 0);
      g.src[size_t{y} * w + x] = wall ? 200 : 10;
    }
  return g;
}

// One wide region of slight noise that most fills cross, broken by walls (small blocks in the
// image) and barriers (in the mask).
Grid field(uint32_t w, uint32_t h, uint32_t seed) {
  std::mt19937 rng(seed);
  Grid g{w, h, std::vector<uint8_t>(size_t{w} * h), std::vector<uint8_t>(size_t{w} * h, 0)};
  for (size_t i = 0; i < g.src.size(); ++i) {
    // Values 100 to 104, so a fixed tolerance of 4 covers the whole noise from a seed anywhere in
    // it, even from 100 or 104.
    g.src[i] = uint8_t(100 + rng() % 5);
    if (rng() % 29 == 0) g.mask[i] = 200;
  }
  // One block per 100 pixels, up to 9 x 4 and cut at the image edges, so 65 x 40 gets 26. Blocks
  // may overlap, and an image below 100 pixels gets none.
  for (uint32_t n = w * h / 100; n-- > 0;) {
    const uint32_t x0 = rng() % w, y0 = rng() % h, bw = 1 + rng() % 9, bh = 1 + rng() % 4;
    for (uint32_t y = y0; y < std::min(h, y0 + bh); ++y)
      for (uint32_t x = x0; x < std::min(w, x0 + bw); ++x) g.src[size_t{y} * w + x] = 250;
  }
  return g;
}

}  // namespace

// Level 1 on each vector target: widths on both sides of one word of 64 pixels and of 64 words
// (4096 pixels), runs that cross words both ways, corridors that wake rows many times, barriers
// that hold the fill value, fills that start on runs and go on on bits or stay on runs. The
// simple form needs no heap; the merged one reports a failed allocation.
TEST_F(Floodfill, VectorLevelMatchesTheModelOnEveryTarget) {
  struct Case {
    const char* what;
    Grid g;
    uint32_t sx, sy;
    uint8_t tol;
  };
  std::vector<Case> cases = {
      {"field 65", field(65, 40, 11), 64, 39, 4},      {"field 127", field(127, 30, 2), 3, 5, 4},
      {"field 128", field(128, 33, 3), 120, 16, 4},    {"field 200", field(200, 50, 4), 100, 25, 4},
      {"field 4200", field(4200, 6, 5), 4199, 5, 4},  {"field 40", field(40, 20, 6), 20, 10, 4},
      {"field 17", field(17, 9, 7), 0, 8, 4},         {"ragged 150", randomGrid(150, 40, 8), 75, 20, 12},
      {"rows 130", serpentine(130, 41, false), 129, 40, 0}, {"columns 131", serpentine(131, 20, true), 130, 19, 0},
      {"rows 4100", serpentine(4100, 5, false), 4099, 4, 0}, {"one row", field(300, 1, 10), 150, 0, 4},
      {"two rows", field(90, 2, 11), 89, 1, 4},
      // Fills of more than 64 runs: long runs hand over from runs to bits (with runs of the
      // last look still waiting), thin ones stay on runs.
      {"tall rows 130", serpentine(130, 161, false), 0, 0, 0},
      {"tall rows 4100", serpentine(4100, 131, false), 0, 130, 0},
      {"open 300", field(300, 80, 12), 150, 40, 4},
      {"tall columns 200", serpentine(200, 90, true), 0, 0, 0},
  };
  // The index counts back from the end of the list, so a case added after this one would make it
  // clear the wrong mask.
  for (auto& m : cases[cases.size() - 2].g.mask) m = 0;  // "open 300": walls only
  Case barriers{"barriers of the fill value", field(150, 30, 9), 75, 15, 4};
  // Turns the barriers from 200 into 9, the value filled below, so level 1 must not mistake them
  // for pixels it has filled itself.
  for (auto& m : barriers.g.mask) m = m ? 9 : 0;
  cases.push_back(barriers);
  // Clears a barrier that may have landed on a seed; such a case would fill nothing and compare
  // two unchanged masks.
  for (Case& c : cases) c.g.mask[size_t{c.sy} * c.g.w + c.sx] = 0;
  hbxtest::setLevel(hbx::slot::hbxFloodfillSimpleu8, 1);
  hbxtest::setLevel(hbx::slot::hbxFloodfillMergedu8, 1);
  hbxtest::atEachVectorTarget([&](const char* target) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << target << ", " << c.what);
      const Grid& g = c.g;
      const int v = g.src[size_t{c.sy} * g.w + c.sx];
      hbxConnectedComponent want, got;
      const auto expected =
          model(g, c.sx, c.sy, 9, false, v - std::max(0, v - c.tol), std::min(255, v + c.tol) - v, &want);
      std::vector<uint8_t> mask = g.mask, work(HBX_FLOODFILL_WORK_BYTES(g.w, g.h) + 3);
      heapprobe::reset();
      hbxFloodfillSimpleu8(g.src.data(), g.w, g.h, 0, mask.data(), 0, c.sx, c.sy, 9, &got, c.tol, work.data() + 3);
      EXPECT_EQ(heapprobe::allocations(), 0u);
      EXPECT_EQ(mask, expected);
      EXPECT_TRUE(got == want);
      mask = g.mask;
      EXPECT_EQ(hbxFloodfillMergedu8(g.src.data(), g.w, g.h, 0, mask.data(), 0, c.sx, c.sy, c.tol, c.tol / 2, 9),
                HBX_OK);
      EXPECT_EQ(mask, model(g, c.sx, c.sy, 9, true, c.tol, c.tol / 2));

    }
  });
  const Case& c = cases[3];
  std::vector<uint8_t> mask = c.g.mask;
  hbxtest::LogCapture log;
  heapprobe::failAll(true);
  EXPECT_EQ(hbxFloodfillMergedu8(c.g.src.data(), c.g.w, c.g.h, 0, mask.data(), 0, c.sx, c.sy, 4, 4, 4),
            HBX_BAD_ARGUMENT);
  heapprobe::failAll(false);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
  EXPECT_EQ(heapprobe::live(), 0u);
}
