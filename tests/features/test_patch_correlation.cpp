// Normalised cross-correlation of 8x8 patches around a point and of patches over
// rectangles: planted patches, every level against the reference, the entry-point rules.
#include <cmath>
#include <cstring>

#include "tests/features/matching_testing.h"
#include "tests/support/targets.h"

namespace {
using cornertest::gSeen;
using matchtest::Matching;
namespace slot = hbx::slot;

// The standard fixes the output sequence of mt19937, so a size, seed and level count give the same
// bytes on every platform and in every run. Values lie in 0 to levels - 1; a small level count
// keeps the contrast low, which the minimum-variance cases rely on.
std::vector<uint8_t> noise(size_t n, uint32_t seed, int levels = 256) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng() % levels);
  return v;
}

using Form = int32_t (*)(const uint8_t*, const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                         uint32_t*, uint32_t*, float*, uint32_t, float*, uint32_t*);
// One search shape under test. The slot is what the level setters act on, so it must belong to f;
// circle selects the expected set of windows and, in the rules test, the matching first-revision
// entry point and GPU radius.
struct Named {
  const char* name;
  Form f;
  hbx::SlotRef slot;
  bool circle;
};
const Named kForms[] = {{"circle", hbxNCCPatchOnCircle8x8u8_v2, slot::hbxNCCPatchOnCircle8x8u8, true},
                        {"square", hbxNCCPatchOnSquare8x8u8_v2, slot::hbxNCCPatchOnSquare8x8u8, false}};

// Everything one search returns. Equality is exact, floats included, because the levels must agree
// on each score and map entry and not merely come close.
struct Result {
  int32_t r;
  uint32_t x, y, count;
  float score;
  std::vector<float> map;
  bool operator==(const Result& o) const {
    return r == o.r && x == o.x && y == o.y && count == o.count && score == o.score && map == o.map;
  }
};
// Runs a search with the map flag set, so both the map and the count are requested. The map needs
// a full square of (2r + 1) * (2r + 1) entries even for the circle form: radius 3 takes 49 floats,
// though only 29 offsets lie in the circle.
Result run(Form f, const uint8_t* patch, const uint8_t* img, uint32_t w, uint32_t h, uint32_t x, uint32_t y,
           uint32_t r, uint32_t minVar) {
  Result out{0, 0, 0, 0, 0, std::vector<float>((2 * r + 1) * (2 * r + 1))};
  out.r = f(patch, img, w, h, x, y, r, minVar, &out.x, &out.y, &out.score, 1, out.map.data(), &out.count);
  return out;
}

// The patch is cut at (17, 13), which is offset (2, -2) from the centre (15, 15). Its squared
// distance 8 is within 3 * 3 = 9, so the circle form reaches it as well. Image values stop at 99
// to leave room for the affine change: 2 * 99 + 10 = 208 still fits a byte, whereas wrapping would
// destroy the linear relation.
TEST_F(Matching, PlantedPatchIsFoundWithScoreOne) {
  const uint32_t w = 40, h = 30;
  for (const Named& form : kForms)
    for (int level : {0, 1, 2, 3}) {
      hbxtest::setLevel(form.slot, level);
      std::vector<uint8_t> img = noise(w * h, 3, 100);
      uint8_t patch[64];
      for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) patch[8 * r + c] = img[(13 + r) * w + 17 + c];
      // An affine change of the patch correlates perfectly too.
      for (auto& p : patch) p = static_cast<uint8_t>(2 * p + 10);
      // Windows start at 12 to 18 in both directions and end by 26, inside the 40x30 image. No
      // offset is lost at a border, so the counts are purely the lattice points of the circle or
      // square.
      const Result res = run(form.f, patch, img.data(), w, h, 15, 15, 3, 0);
      EXPECT_EQ(res.x, 17u) << form.name << level;
      EXPECT_EQ(res.y, 13u);
      EXPECT_NEAR(res.score, 1.0f, 1e-6f);
      EXPECT_EQ(uint32_t(res.r), res.count);
      EXPECT_EQ(res.count, form.circle ? 29u : 49u) << "positions within radius 3";
    }
}

// Level 0 serves as the reference: the other levels must equal it exactly, and its map is then
// checked against the formula in doubles. An error shared by all levels is therefore still caught
// by the second step.
TEST_F(Matching, CorrelationEveryLevelMatchesTheReference) {
  struct Case {
    uint32_t w, h, x, y, r, minVar;
  };
  // Centres near every edge, windows partly outside, images too small for any window, and
  // radii around the vector width.
  const Case cases[] = {{40, 30, 15, 12, 5, 0},   {40, 30, 0, 0, 11, 0},    {33, 9, 25, 1, 6, 0},
                        {64, 64, 60, 60, 11, 0},  {7, 20, 0, 5, 3, 0},      {50, 40, 20, 16, 17, 5000},
                        {96, 20, 44, 6, 40, 0},   {21, 21, 4000000000u, 7, 2, 0}};
  for (const Named& form : kForms)
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << form.name << " " << c.w << "x" << c.h << " at " << c.x << "," << c.y << " r "
                                      << c.r);
      // Tight allocations: reads past the image or the patch are caught by the sanitizer.
      std::vector<uint8_t> img = noise(size_t(c.w) * c.h, c.w + c.r, c.minVar ? 4 : 256);
      // For the case with a floor of 5000 both inputs hold only 0 to 3. The scaled variance of
      // such a window averages 64 * 63 * 1.25 = 5040, so the floor falls amid the image's windows
      // and exercises both outcomes.
      std::vector<uint8_t> patch = noise(64, c.h, 4);
      hbxtest::setLevel(form.slot, 0);
      const Result want = run(form.f, patch.data(), img.data(), c.w, c.h, c.x, c.y, c.r, c.minVar);
      hbxtest::atEachLevel(form.slot, [&](int level) {
        EXPECT_TRUE(run(form.f, patch.data(), img.data(), c.w, c.h, c.x, c.y, c.r, c.minVar) == want) << level;
      });
      // Two cases have no valid window: the image 7 wide, and the centre at x = 4000000000, which
      // also exceeds the signed 32-bit range. The search then returns 0, reports the centre's x as
      // the position and leaves the score at -2, below any real coefficient.
      if (c.w < 8 || c.x > c.w) {
        EXPECT_EQ(want.r, 0);
        EXPECT_EQ(want.x, c.x);
        EXPECT_EQ(want.score, -2.0f) << "nothing fits";
      } else {
        EXPECT_GT(want.r, 0);
      }
      // The map's compared entries against a direct evaluation of the coefficient.
      for (int64_t dy = -int64_t(c.r); dy <= int64_t(c.r); ++dy)
        for (int64_t dx = -int64_t(c.r); dx <= int64_t(c.r); ++dx) {
          // The map is row-major with the centre in the middle: for r = 5, offset (0, 0) is entry
          // 5 * 11 + 5 = 60. The offsets are 64-bit so that negative values survive being mixed
          // with the unsigned radius.
          const float s = want.map[(dy + c.r) * (2 * c.r + 1) + dx + c.r];
          const int64_t px = int64_t(c.x) + dx, py = int64_t(c.y) + dy;
          // The position is the window's top-left corner, not its middle, so in an image 40 wide
          // the last valid px is 32. The circle includes its rim: at r = 5 the offset (3, 4)
          // counts, since 9 + 16 = 25.
          const bool inside = px >= 0 && py >= 0 && px + 8 <= c.w && py + 8 <= c.h &&
                              (!form.circle || dx * dx + dy * dy <= int64_t(c.r) * c.r);
          if (!inside) {
            ASSERT_EQ(s, -2.0f);
            continue;
          }
          // These sums are integers far below 2^53, so the doubles hold them exactly; rounding
          // enters only with the square root and the division.
          double sp = 0, spp = 0, si = 0, sii = 0, spi = 0;
          for (int r = 0; r < 8; ++r)
            for (int k = 0; k < 8; ++k) {
              const double p = patch[8 * r + k], v = img[(py + r) * c.w + px + k];
              sp += p, spp += p * p, si += v, sii += v * v, spi += p * v;
            }
          // Both variances are scaled by 64 * 64, which avoids dividing by the pixel count. The
          // minimum variance is compared on this same scale, and a window exactly at the floor is
          // kept.
          const double vi = 64 * sii - si * si, vp = 64 * spp - sp * sp;
          if (vi < c.minVar) {
            ASSERT_EQ(s, -2.0f);
            continue;
          }
          // A flat window or patch has no defined coefficient and scores 0. That differs from -2,
          // which marks an offset that was not compared at all. This want hides the outer one,
          // whose map entry is already in s.
          const double want = vi == 0 || vp == 0 ? 0 : (64 * spi - sp * si) / std::sqrt(vi * vp);
          ASSERT_NEAR(s, want, 1e-6) << dx << "," << dy;
        }
    }
}

TEST_F(Matching, CorrelationTiesGoToTheFirstWindowInRowOrder) {
  // A periodic image: equal windows every 5 columns and 3 rows score bitwise equal, so the
  // best must be the first of them in row order at every level, with and without a map, and a
  // minimum variance above every window's leaves none.
  const uint32_t w = 60, h = 50;
  // One 5x3 tile repeated over the image supplies the exact ties.
  const std::vector<uint8_t> tile = noise(15, 9);
  std::vector<uint8_t> img(w * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) img[y * w + x] = tile[(y % 3) * 5 + x % 5];
  // Cut at (22, 20), three columns left of the centre (25, 20), so it lies on the rim of the
  // smallest circle and is reachable at every radius. At r = 3 the square form also sees equal
  // windows at column 27 and at rows 17 and 23, and has to pick (22, 17).
  uint8_t patch[64];
  for (int r = 0; r < 8; ++r)
    for (int k = 0; k < 8; ++k) patch[8 * r + k] = img[(20 + r) * w + 22 + k];
  for (const Named& form : kForms)
    for (uint32_t minVar : {0u, 4000000000u})
      for (uint32_t r : {3u, 5u, 11u, 20u}) {
        hbxtest::setLevel(form.slot, 0);
        // The larger minVar exceeds any possible window variance: 32 pixels of 0 and 32 of 255
        // give the maximum, 66585600. It also needs an unsigned comparison, as it would be
        // negative in a signed 32-bit value.
        const Result want = run(form.f, patch, img.data(), w, h, 25, 20, r, minVar);
        if (minVar == 0) EXPECT_EQ(want.score, 1.0f);
        hbxtest::atEachLevel(form.slot, [&](int level) {
          EXPECT_TRUE(run(form.f, patch, img.data(), w, h, 25, 20, r, minVar) == want) << form.name << r << level;
          uint32_t bx = 0, by = 0;
          float bs = 0;
          // Without the map flag the map and count may be null. The search may take another route
          // then, so its return value, position and score are compared again.
          EXPECT_EQ(form.f(patch, img.data(), w, h, 25, 20, r, minVar, &bx, &by, &bs, 0, nullptr, nullptr), want.r);
          EXPECT_EQ(bx, want.x) << form.name << r << level;
          EXPECT_EQ(by, want.y);
          EXPECT_EQ(bs, want.score);
        });
      }
}

TEST_F(Matching, CorrelationVectorSearchEqualsTheReferenceOnEveryTarget) {
  // The vector searches on every vector target: pair products of the taps, blocks at the right
  // edge of the image, scores gathered over many rows (r 20), a minimum variance, and searches
  // wider than the one-pass search takes.
  struct Case {
    uint32_t w, h, x, y, r, minVar;
  };
  // The 9x9 image is the smallest here: only corners 0 and 1 fit in each direction, which leaves
  // four windows. The 96-wide one spans 81 columns of offsets.
  const Case cases[] = {{40, 30, 15, 12, 5, 0},   {24, 40, 14, 20, 11, 0}, {64, 64, 30, 30, 20, 0},
                        {50, 40, 20, 16, 17, 5000}, {96, 20, 44, 6, 40, 0}, {9, 9, 0, 0, 3, 0}};
  for (const Named& form : kForms)
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << form.name << " " << c.w << "x" << c.h << " r " << c.r);
      const std::vector<uint8_t> img = noise(size_t(c.w) * c.h, c.w * c.r, c.minVar ? 4 : 256);
      const std::vector<uint8_t> patch = noise(64, c.r, 64);
      hbxtest::setLevel(form.slot, 0);
      const Result want = run(form.f, patch.data(), img.data(), c.w, c.h, c.x, c.y, c.r, c.minVar);
      // Without this a case with no valid window would pass while comparing nothing but defaults.
      ASSERT_GT(want.count, 0u);
      // The reference was taken at level 0, so the switch to level 1 must come after it; the loop
      // then varies the vector target under that level.
      hbxtest::setLevel(form.slot, 1);
      hbxtest::atEachVectorTarget([&](const char* target) {
        EXPECT_TRUE(run(form.f, patch.data(), img.data(), c.w, c.h, c.x, c.y, c.r, c.minVar) == want) << target;
        uint32_t bx = 0, by = 0;
        float bs = 0;
        EXPECT_EQ(form.f(patch.data(), img.data(), c.w, c.h, c.x, c.y, c.r, c.minVar, &bx, &by, &bs, 0, nullptr,
                         nullptr),
                  want.r)
            << target;
        EXPECT_EQ(bx, want.x) << target;
        EXPECT_EQ(by, want.y) << target;
        EXPECT_EQ(bs, want.score) << target;
      });
    }
}

// First the real entry points must reject bad arguments without touching the outputs. Then spies
// replace the implementations to show which level the dispatcher picks and what it passes on.
TEST_F(Matching, CorrelationRules) {
  // The 16-byte alignment makes the offsets used below meaningful: img + 8 is misaligned for 16,
  // patch + 4 for 8. The 8 spare patch bytes keep 64 available behind those offsets, and map has
  // the 9 entries that radius 1 needs.
  alignas(16) uint8_t patch[72] = {}, img[64 * 64] = {};
  uint32_t bx = 7, by = 7, count = 7;
  float score = 7, map[9];
  for (auto f : {hbxNCCPatchOnCircle8x8u8, hbxNCCPatchOnSquare8x8u8}) {
    bx = 7, score = 7;
    EXPECT_EQ(f(nullptr, img, 8, 8, 0, 0, 1, &bx, &by, &score, 0, nullptr, nullptr), -1);
    EXPECT_EQ(f(patch, nullptr, 8, 8, 0, 0, 1, &bx, &by, &score, 0, nullptr, nullptr), -1);
    EXPECT_EQ(f(patch, img, 0, 8, 0, 0, 1, &bx, &by, &score, 0, nullptr, nullptr), -1);
    EXPECT_EQ(f(patch, img, 8, 0, 0, 0, 1, &bx, &by, &score, 0, nullptr, nullptr), -1);
    EXPECT_EQ(f(patch, img, 8, 8, 0, 0, 0, &bx, &by, &score, 0, nullptr, nullptr), -1);
    EXPECT_EQ(f(patch, img, 8, 8, 0, 0, 1, nullptr, &by, &score, 0, nullptr, nullptr), -1);
    EXPECT_EQ(f(patch, img, 8, 8, 0, 0, 1, &bx, nullptr, &score, 0, nullptr, nullptr), -1);
    EXPECT_EQ(f(patch, img, 8, 8, 0, 0, 1, &bx, &by, nullptr, 0, nullptr, nullptr), -1);
    EXPECT_EQ(f(patch, img, 8, 8, 0, 0, 1, &bx, &by, &score, 1, nullptr, &count), -1);
    EXPECT_EQ(f(patch, img, 8, 8, 0, 0, 1, &bx, &by, &score, 1, map, nullptr), -1);
    EXPECT_EQ(bx, 7u);
    EXPECT_EQ(score, 7.0f);
    // Only the window at (0, 0) fits an 8x8 image. It is flat, but still counts as a compared
    // position.
    EXPECT_EQ(f(patch, img, 8, 8, 0, 0, 1, &bx, &by, &score, 0, nullptr, nullptr), 1) << "no flag, no map";
  }

  struct Edge {
    Form f;  // nullptr: the first revision of `form`
    hbx::SlotRef s;
    uint32_t gpuRadius;
  };
  for (const Named& form : kForms) {
    SCOPED_TRACE(form.name);
    // The spies record the level and the arguments, which is why the calls below can claim images
    // much larger than the 4096 bytes of img.
    cornertest::installSpies<decltype(hbxNCCPatchOnCircle8x8u8C)>(form.slot);
    const auto first = form.circle ? hbxNCCPatchOnCircle8x8u8 : hbxNCCPatchOnSquare8x8u8;
    // Clearing gSeen first keeps a previous call's record from passing for this one. Both
    // revisions must arrive with the same 14 arguments: patch, image, width, height, x and y fill
    // 0 to 5, the radius is 6 and the minimum variance 7.
    auto level = [&](bool v2, const uint8_t* p, const uint8_t* src, uint32_t w, uint32_t h, uint32_t r) {
      gSeen = {};
      if (v2) form.f(p, src, w, h, 3, 4, r, 99, &bx, &by, &score, 0, nullptr, nullptr);
      else first(p, src, w, h, 3, 4, r, &bx, &by, &score, 0, nullptr, nullptr);
      EXPECT_EQ(gSeen.args.size(), 14u);
      EXPECT_EQ(gSeen.args[7], v2 ? 99u : 0u) << "the first revision inserts 0 after the radius";
      EXPECT_EQ(gSeen.args[6], r);
      return gSeen.level;
    };
    // The largest radius that stays on level 3; one more falls back to level 1.
    const uint32_t g = form.circle ? 5 : 11;
    for (bool v2 : {false, true}) {
      hbxtest::setLevel(form.slot, 3);
      EXPECT_EQ(level(v2, patch, img, 64, 64, g), 3);
      EXPECT_EQ(level(v2, patch, img, 64, 64, g + 1), 1);
      // The width drops to 56, still a multiple of 8, so the address is the only rule broken.
      EXPECT_EQ(level(v2, patch, img + 8, 56, 64, g), 1) << "src not 16-byte aligned";
      EXPECT_EQ(level(v2, patch, img, 60, 64, g), 1) << "width not a multiple of 8";
      EXPECT_EQ(level(v2, patch + 1, img, 60 + 4, 64, g), 3) << "the patch's alignment is no GPU rule";
      hbxtest::setLevel(form.slot, 2);
      EXPECT_EQ(level(v2, patch, img, 64, 396, 1), 1) << "64 x 396 = 25344";
      // 64 x 397 = 25408 is the first height at this width above the limit; level 2 needs strictly
      // more than 25344 pixels.
      EXPECT_EQ(level(v2, patch, img, 64, 397, 1), 2);
      EXPECT_EQ(level(v2, patch + 4, img, 64, 397, 1), 1) << "patch not 8-byte aligned";
      // The product is 2^32, which would become 0 in 32 bits and wrongly look too small for level
      // 2.
      EXPECT_EQ(level(v2, patch, img, 65536, 65536, 1), 2) << "no wrap-around";
      // With the checks off, a 1x1 image and a misaligned patch still go to the requested level.
      // The switch is global, so it has to be set back before the next pass.
      HW_constraint_checks_enable = 0;
      EXPECT_EQ(level(v2, patch + 4, img, 1, 1, 1), 2);
      HW_constraint_checks_enable = 1;
    }
    // The real implementations must be back before the next form installs its own spies.
    cornertest::restoreSpies();
  }
}

// The padding between rows stays zero in img, while packed has no padding, so a search that
// ignored the stride would read different pixels from the reference.
TEST_F(Matching, PatchesOnRectanglesEqualTheSquareSearch) {
  const uint32_t w = 70, h = 50, stride = 77;
  std::vector<uint8_t> img(size_t(stride) * h), packed(size_t(w) * h);
  const std::vector<uint8_t> px = noise(img.size(), 5);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) img[y * stride + x] = packed[y * w + x] = px[y * stride + x];
  // Square search of radius r around (cx, cy) = rectangle (cx - r, cy - r, 2r + 1, 2r + 1).
  const int32_t centres[][3] = {{30, 20, 5}, {2, 3, 11}, {60, 40, 4}, {69, 49, 3}};
  const uint32_t n = 4;
  std::vector<uint8_t> patches = noise(64 * n, 6);
  std::vector<int32_t> rects;
  // A rectangle lists top-left positions, not covered pixels. Centre (2, 3) with radius 11 becomes
  // (-9, -8, 23, 23), which starts outside the image and must be clipped as the square search
  // clips.
  for (auto& c : centres)
    for (int32_t v : {c[0] - c[2], c[1] - c[2], 2 * c[2] + 1, 2 * c[2] + 1}) rects.push_back(v);
  hbxtest::atEachLevel(slot::hbxNCCPatchesOnRectu8, [&](int level) {
    std::vector<hbxNCCMatch> out(n);
    ASSERT_EQ(hbxNCCPatchesOnRectu8(patches.data(), rects.data(), n, img.data(), w, h, stride, 8, 8, 1, 1, 0, 0, 0,
                                    0, 0, 0, 0, out.data()),
              HBX_OK);
    for (uint32_t i = 0; i < n; ++i) {
      // The reference runs on a slot of its own, so fixing it at level 0 leaves the level under
      // test alone.
      hbxtest::setLevel(slot::hbxNCCPatchOnSquare8x8u8, 0);
      uint32_t bx, by;
      float s;
      const int32_t m = hbxNCCPatchOnSquare8x8u8(&patches[64 * i], packed.data(), w, h, centres[i][0], centres[i][1],
                                                 centres[i][2], &bx, &by, &s, 0, nullptr, nullptr);
      EXPECT_EQ(out[i].positions, uint32_t(m)) << level << " " << i;
      EXPECT_EQ(out[i].score, s);
      // The centre (69, 49) with radius 3 starts at (66, 46), past the last valid corner (62, 42).
      // With no position found, only the count and the score are compared.
      if (m) {
        EXPECT_EQ(out[i].x, int32_t(bx));
        EXPECT_EQ(out[i].y, int32_t(by));
      }
    }
  });
  // Steps, a larger patch with its own stride and a zero image stride.
  std::vector<uint8_t> big = noise(12 * 20, 8);
  // Steps of 3 and 2 visit columns 0, 3, ... 18 and rows 0, 2, ... 14 of the 20x15 rectangle: 7 *
  // 8 = 56 positions. They count from the rectangle's corner, hence the subtraction of 10 and 5
  // before the remainders below.
  const int32_t rect[4] = {10, 5, 20, 15};
  hbxNCCMatch m, m2;
  ASSERT_EQ(hbxNCCPatchesOnRectu8(big.data(), rect, 1, packed.data(), w, h, 0, 10, 12, 3, 2, 20, 0, 0, 0, 0, 0, 0, &m),
            HBX_OK);
  EXPECT_EQ(m.positions, 7u * 8u);
  EXPECT_EQ((m.x - 10) % 3, 0);
  EXPECT_EQ((m.y - 5) % 2, 0);
  // The same search with the image stride spelled out and a very high variance floor. Rejected
  // windows do not count as positions, and x falls back to the rectangle's left edge.
  ASSERT_EQ(hbxNCCPatchesOnRectu8(big.data(), rect, 1, packed.data(), w, h, w, 10, 12, 3, 2, 20, 1u << 30, 0, 0, 0, 0,
                                  0, &m2),
            HBX_OK);
  EXPECT_EQ(m2.positions, 0u) << "every window is below the variance floor";
  EXPECT_EQ(m2.score, -2.0f);
  EXPECT_EQ(m2.x, 10);
}

TEST_F(Matching, PatchesOnRectanglesRules) {
  uint8_t p[64] = {}, img[64] = {};
  int32_t rect[4] = {};
  hbxNCCMatch out = {7, 7, 7, 7};
  // The trailing values 1 to 7 are all different, so an argument passed on in the wrong place
  // shows up in the spy's record.
  auto call = [&](const uint8_t* a, const int32_t* b, uint32_t count, const uint8_t* im, uint32_t w, uint32_t h,
                  uint32_t stride, uint32_t n1, uint32_t n2, uint32_t n3, uint32_t n4, hbxNCCMatch* o) {
    return hbxNCCPatchesOnRectu8(a, b, count, im, w, h, stride, n1, n2, n3, n4, 1, 2, 3, 4, 5, 6, 7, o);
  };
  EXPECT_EQ(call(nullptr, rect, 1, img, 8, 8, 8, 8, 8, 1, 1, &out), HBX_BAD_ARGUMENT);
  EXPECT_EQ(call(p, nullptr, 1, img, 8, 8, 8, 8, 8, 1, 1, &out), HBX_BAD_ARGUMENT);
  EXPECT_EQ(call(p, rect, 0, img, 8, 8, 8, 8, 8, 1, 1, &out), HBX_BAD_ARGUMENT);
  EXPECT_EQ(call(p, rect, 1, nullptr, 8, 8, 8, 8, 8, 1, 1, &out), HBX_BAD_ARGUMENT);
  EXPECT_EQ(call(p, rect, 1, img, 0, 8, 8, 8, 8, 1, 1, &out), HBX_BAD_ARGUMENT);
  EXPECT_EQ(call(p, rect, 1, img, 8, 0, 8, 8, 8, 1, 1, &out), HBX_BAD_ARGUMENT);
  // A nonzero stride must be at least the width; zero is accepted and means tightly packed rows.
  EXPECT_EQ(call(p, rect, 1, img, 8, 8, 7, 8, 8, 1, 1, &out), HBX_BAD_ARGUMENT);
  // Zeroes the patch width, patch height and the two steps in turn, with the others valid, so each
  // is shown to be rejected alone.
  for (int i = 0; i < 4; ++i) {
    uint32_t n[4] = {8, 8, 1, 1};
    n[i] = 0;
    EXPECT_EQ(call(p, rect, 1, img, 8, 8, 8, n[0], n[1], n[2], n[3], &out), HBX_BAD_ARGUMENT);
  }
  EXPECT_EQ(call(p, rect, 1, img, 8, 8, 8, 8, 8, 1, 1, nullptr), HBX_BAD_ARGUMENT);
  EXPECT_EQ(out.x, 7);

  cornertest::installSpies<decltype(hbxNCCPatchesOnRectu8C)>(slot::hbxNCCPatchesOnRectu8);
  for (int level : {2, 3}) {
    hbxtest::setLevel(slot::hbxNCCPatchesOnRectu8, level);
    // A 3x3 image with a 1x1 patch is as small as it gets and still stays on the level set, unlike
    // the single-patch searches with their size and alignment rules.
    call(p, rect, 1, img, 3, 3, 0, 1, 1, 1, 1, &out);
    EXPECT_EQ(gSeen.level, level) << "no level rule";
    EXPECT_EQ(gSeen.args[6], 3u) << "a zero stride is passed on as the width";
    EXPECT_EQ(gSeen.args[17], 7u);
  }
  // Answers are indexed by level: level 2 declines, level 1 returns 5. Getting 5 back shows that
  // the retry happened and that its result reaches the caller unchanged.
  cornertest::gAnswer[2] = HBX_RETRY_LEVEL1;
  cornertest::gAnswer[1] = 5;
  hbxtest::setLevel(slot::hbxNCCPatchesOnRectu8, 2);
  EXPECT_EQ(call(p, rect, 1, img, 8, 8, 8, 8, 8, 1, 1, &out), 5) << "a declined call is repeated on level 1";
  EXPECT_EQ(gSeen.level, 1);
}

}  // namespace
