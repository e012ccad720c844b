// Line segments: the region growing on fields of its own (members, count cap after each join,
// sums, untouched bytes), the detector on synthetic edges at every level, its argument checks,
// the retry and allocation failure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "features/line_segments.h"
#include "runtime/entry.h"
#include "tests/features/heap_probe.h"
#include "tests/support/hbxtest.h"

namespace {

// Input for followEdge: direction (1, 0), value 5 and status 2 at every pixel, which a test then
// alters. Status 2 is a pixel free to join, and 1 one that has joined. w and h must stay declared
// before the vectors, whose initialisers use them.
struct Field {
  uint32_t w, h;
  std::vector<float> dx, dy;
  std::vector<int32_t> value;
  std::vector<uint16_t> status;
  Field(uint32_t w_, uint32_t h_)
      : w(w_), h(h_), dx(size_t{w} * h, 1.0f), dy(size_t{w} * h, 0.0f), value(size_t{w} * h, 5),
        status(size_t{w} * h, 2) {}
};

struct Grown {
  hbxLineSegment seg;
  std::set<std::pair<uint16_t, uint16_t>> members;
  uint32_t marker;  // bytes 28 to 31 after the growing
};

// Grows one segment from (sx, sy) and checks the parallel lists: idx[i] must be the pixel index of
// (mx[i], my[i]), and that pixel must be marked used. mx and my have one entry more than the cap
// as a guard. Filling seg with 0x77 shows which bytes the growing leaves alone. f.status is
// changed, so a second growth needs a new Field.
Grown grow(Field& f, uint16_t sx, uint16_t sy, float threshold = 0.5f) {
  std::vector<uint32_t> idx(f.w + f.h, 0xFFFFFFFF);
  std::vector<uint16_t> mx(f.w + f.h + 1, 0xFFFF), my(f.w + f.h + 1, 0xFFFF);
  hbxLineSegment seg;
  std::memset(&seg, 0x77, sizeof seg);
  hbx::followEdge(f.w, f.h, uint32_t{sy} * f.w + sx, sx, sy, &seg, f.value.data(), idx.data(), mx.data(), my.data(),
                  f.dx.data(), f.dy.data(), f.status.data(), threshold);
  Grown g{seg, {}, 0};
  std::memcpy(&g.marker, reinterpret_cast<const uint8_t*>(&seg) + 28, 4);
  for (int32_t i = 0; i < seg.count; ++i) {
    g.members.insert({mx[i], my[i]});
    EXPECT_EQ(idx[i], uint32_t{my[i]} * f.w + mx[i]);
    EXPECT_EQ(f.status[idx[i]], 1);
  }
  EXPECT_EQ(mx[f.w + f.h], 0xFFFF);  // room for width + height members is enough
  return g;
}

TEST(FollowEdge, GrowsTheInnerBlockOnAUniformField) {
  Field f(10, 10);
  const Grown g = grow(f, 5, 5);
  std::set<std::pair<uint16_t, uint16_t>> want;
  // Pixels within three of the border do not join, so a 10 x 10 field leaves columns and rows 3 to
  // 6: 16 members, and a sum of 16 * 5 = 80. The cap of 20 is not reached.
  for (uint16_t y = 3; y <= 6; ++y)
    for (uint16_t x = 3; x <= 6; ++x) want.insert({x, y});
  EXPECT_EQ(g.members, want);
  EXPECT_EQ(g.seg.count, 16);
  EXPECT_EQ(g.seg.sum, 80);
  EXPECT_EQ(g.seg.dirX, 1.0f);
  EXPECT_EQ(g.seg.dirY, 0.0f);
  // The end points are cleared by the growing itself, since seg came in filled with 0x77.
  EXPECT_EQ(g.seg.x0, 0.0f);
  EXPECT_EQ(g.seg.y0, 0.0f);
  EXPECT_EQ(g.seg.x1, 0.0f);
  EXPECT_EQ(g.seg.y1, 0.0f);
  EXPECT_EQ(g.marker, 0x77777777u);
  // No pixel may be marked used without being listed as a member.
  size_t used = 0;
  for (uint16_t s : f.status) used += s == 1;
  EXPECT_EQ(used, 16u);
}

TEST(FollowEdge, PerpendicularNeighboursNeverJoin) {
  Field f(10, 10);
  // The turned column has a dot product of 0 with the seed's direction, so it stays out and keeps
  // its status of 2.
  for (uint32_t y = 0; y < 10; ++y) f.dx[y * 10 + 4] = 0, f.dy[y * 10 + 4] = 1;  // column 4 turned 90 degrees
  const Grown g = grow(f, 5, 5);
  for (const auto& m : g.members) EXPECT_NE(m.first, 4);
  EXPECT_EQ(f.status[5 * 10 + 4], 2);
}

TEST(FollowEdge, CountStopsAfterTheJoinThatPassesTheCap) {
  Field a(12, 12);
  // The cap is width + height. The inner 6 x 6 block offers 36 pixels but the count stops at 24;
  // the 10 x 12 field offers 4 x 6 = 24 and stops at 22.
  EXPECT_EQ(grow(a, 5, 5).seg.count, 24);
  Field b(10, 12);
  EXPECT_EQ(grow(b, 5, 6).seg.count, 22);
}

TEST(FollowEdge, DirectionIsTheNormalisedSumAndSumsWrap) {
  Field f(12, 12);
  // Two directions 60 degrees apart: the mean turns to 30 degrees.
  for (size_t i = 0; i < f.dx.size(); ++i)
    if (i % 2) f.dx[i] = 0.5f, f.dy[i] = std::sqrt(0.75f);
  std::fill(f.value.begin(), f.value.end(), INT32_MAX);
  const Grown g = grow(f, 5, 5);
  ASSERT_GT(g.seg.count, 2);
  // The two directions need not join in equal numbers, so the mean is only near 30 degrees.
  EXPECT_NEAR(std::atan2(g.seg.dirY, g.seg.dirX), M_PI / 6, 0.1);
  EXPECT_NEAR(std::hypot(g.seg.dirX, g.seg.dirY), 1.0, 1e-6);
  // The expected sum is formed in 64 bits and cut to 32: three members would give 6442450941,
  // which becomes 2147483645. Comparing as unsigned keeps signed overflow out of the test.
  EXPECT_EQ(uint32_t(g.seg.sum), uint32_t(uint64_t{INT32_MAX} * uint32_t(g.seg.count)));
}

class LineSegments : public testing::Test {
 protected:
  void SetUp() override {
    hbxtest::buildAllLevels();
    heapprobe::reset();
  }
};

// A bright rectangle on a dark ground, with gentle noise.
std::vector<uint8_t> rectangleImage(uint32_t w, uint32_t h) {
  std::vector<uint8_t> img(size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // The rectangle covers x 20..69 and y 15..44. The added pattern of 0 to 4 is computed from
      // the position, so every run sees the same image.
      const bool in = x >= 20 && x < 70 && y >= 15 && y < 45;
      img[size_t{y} * w + x] = uint8_t((in ? 190 : 40) + (x * 7 + y * 13) % 5);
    }
  return img;
}

// Allocates one segment beyond the capacity, filled with 0x5A, and checks that it is untouched.
// The capacity goes in through n and the number found comes back, to which the result is cut.
std::vector<hbxLineSegment> detect(const std::vector<uint8_t>& img, uint32_t w, uint32_t h, uint32_t mode,
                                   uint32_t capacity = 64) {
  std::vector<hbxLineSegment> segs(capacity + 1);
  std::memset(segs.data(), 0x5A, segs.size() * sizeof(hbxLineSegment));
  uint32_t n = capacity;
  EXPECT_EQ(hbxImageDetectLineSegmentsu8(img.data(), w, mode, 0.9f, w, h, 40, 8, segs.data(), &n), HBX_OK);
  EXPECT_LE(n, capacity);
  const uint8_t* past = reinterpret_cast<const uint8_t*>(&segs[capacity]);
  for (size_t i = 0; i < sizeof(hbxLineSegment); ++i) EXPECT_EQ(past[i], 0x5A);
  segs.resize(n);
  return segs;
}

// Compares bytes, which is stricter than comparing floats: 0.0 and -0.0 differ here. Sizes are
// compared first so that memcmp stays within both vectors.
bool sameSegments(const std::vector<hbxLineSegment>& a, const std::vector<hbxLineSegment>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(hbxLineSegment)) == 0;
}

TEST_F(LineSegments, FindsTheRectangleSidesAtEveryLevel) {
  const uint32_t w = 93, h = 61;  // odd width: vector tails
  const auto img = rectangleImage(w, h);
  for (uint32_t mode : {0u, 1u}) {
    hbxtest::setLevel(hbx::slot::hbxImageDetectLineSegmentsu8, HBX_LEVEL_REFERENCE);
    const auto want = detect(img, w, h, mode);
    // Each side of the rectangle is one of the long segments.
    const float sides[4][2] = {{20, 30}, {70, 30}, {45, 15}, {45, 45}};  // midpoints
    for (const auto& s : sides) {
      bool found = false;
      for (const auto& g : want) {
        const float mx = (g.x0 + g.x1) / 2, my = (g.y0 + g.y1) / 2;
        // The sides are 50 and 30 long. A match must be over 15 long with its midpoint within 2.5
        // pixels in x and y, so a short fragment near a corner does not pass.
        found |= std::hypot(g.x1 - g.x0, g.y1 - g.y0) > 15 && std::fabs(mx - s[0]) < 2.5f && std::fabs(my - s[1]) < 2.5f;
      }
      EXPECT_TRUE(found) << "mode " << mode << " side at " << s[0] << "," << s[1];
    }
    hbxtest::atEachLevel(hbx::slot::hbxImageDetectLineSegmentsu8, [&](int level) {
      EXPECT_TRUE(sameSegments(detect(img, w, h, mode), want)) << "mode " << mode << " level " << level;
    });
    // A capacity of 2 gives the first two.
    const auto two = detect(img, w, h, mode, 2);
    EXPECT_TRUE(sameSegments(two, std::vector<hbxLineSegment>(want.begin(), want.begin() + 2)));
  }
}

TEST_F(LineSegments, ArgumentChecks) {
  const auto img = rectangleImage(93, 61);
  hbxLineSegment segs[4];
  uint32_t n = 4;
  auto run = [&](const uint8_t* src, uint32_t stride, uint32_t mode, float t, uint32_t w, uint32_t h,
                 hbxLineSegment* out, uint32_t* count) {
    return hbxImageDetectLineSegmentsu8(src, stride, mode, t, w, h, 40, 8, out, count);
  };
  // The threshold range includes 0.5 and excludes 1: this call and the next take the two ends, and
  // the table below has 0.49 and 1.0. n is reset after each call because it is overwritten with
  // the result.
  EXPECT_EQ(run(img.data(), 93, 0, 0.5f, 93, 61, segs, &n), HBX_OK);
  n = 4;
  EXPECT_EQ(run(img.data(), 93, 1, std::nextafter(1.0f, 0.0f), 93, 61, segs, &n), HBX_OK);
  n = 4;
  // Each entry has one wrong argument and is otherwise valid.
  const struct {
    const uint8_t* src;
    uint32_t stride, mode;
    float t;
    uint32_t w, h;
    hbxLineSegment* out;
    uint32_t* count;
  } bad[] = {
      {nullptr, 93, 0, 0.7f, 93, 61, segs, &n}, {img.data(), 93, 0, 0.7f, 93, 61, nullptr, &n},
      {img.data(), 93, 0, 0.7f, 93, 61, segs, nullptr}, {img.data(), 0, 0, 0.7f, 93, 61, segs, &n},
      {img.data(), 93, 2, 0.7f, 93, 61, segs, &n}, {img.data(), 93, 0, 1.0f, 93, 61, segs, &n},
      {img.data(), 93, 0, 0.49f, 93, 61, segs, &n}, {img.data(), 93, 0, NAN, 93, 61, segs, &n},
      {img.data(), 93, 0, 0.7f, 1, 61, segs, &n}, {img.data(), 93, 0, 0.7f, 93, 1, segs, &n},
  };
  for (int level = 0; level < 4; ++level) {
    hbxtest::setLevel(hbx::slot::hbxImageDetectLineSegmentsu8, level);
    for (const auto& b : bad) EXPECT_EQ(run(b.src, b.stride, b.mode, b.t, b.w, b.h, b.out, b.count), HBX_BAD_ARGUMENT);
    // These refusals leave the count alone, whereas the two below set it to 0, so n has to be
    // restored after each of those.
    EXPECT_EQ(n, 4u);
    // Beyond 16-bit coordinates, or a stride below the width: refused before any work.
    EXPECT_EQ(run(img.data(), 70000, 0, 0.7f, 65536, 2, segs, &n), HBX_BAD_ARGUMENT);
    EXPECT_EQ(n, 0u);
    n = 4;
    EXPECT_EQ(run(img.data(), 92, 0, 0.7f, 93, 61, segs, &n), HBX_BAD_ARGUMENT);
    EXPECT_EQ(n, 0u);
    n = 4;
  }
}

// Put in the DSP's table entry to force a retry. It is called through a cast pointer, so its
// signature must match the real entry exactly.
hbxStatus decline(const uint8_t*, uint32_t, uint32_t, float, uint32_t, uint32_t, uint32_t, uint32_t, hbxLineSegment*,
                  uint32_t*) {
  return HBX_RETRY_LEVEL1;
}

TEST_F(LineSegments, RetryAndAllocationFailure) {
  const auto img = rectangleImage(93, 61);
  hbxtest::setLevel(hbx::slot::hbxImageDetectLineSegmentsu8, HBX_LEVEL_REFERENCE);
  const auto want = detect(img, 93, 61, 0);
  hbxFuncTable[hbx::slot::hbxImageDetectLineSegmentsu8.index][HBX_LEVEL_DSP] = reinterpret_cast<hbxFunc>(&decline);
  hbxtest::setLevel(hbx::slot::hbxImageDetectLineSegmentsu8, HBX_LEVEL_DSP);
  // The caller must see HBX_OK and the reference's segments, with no trace of the retry.
  EXPECT_TRUE(sameSegments(detect(img, 93, 61, 0), want));
  // Rebuilding the tables removes decline before the loop visits the DSP level.
  hbxtest::buildAllLevels();
  hbxtest::atEachLevel(hbx::slot::hbxImageDetectLineSegmentsu8, [&](int) {
    hbxLineSegment segs[4];
    uint32_t n = 4;
    hbxtest::LogCapture log;
    // Failure is switched on just around the call, so the test's own allocations are not affected.
    heapprobe::failAll(true);
    // An allocation failure is reported with the same status as a bad argument; the count of 0 and
    // the one logged error go with it.
    EXPECT_EQ(hbxImageDetectLineSegmentsu8(img.data(), 93, 0, 0.9f, 93, 61, 40, 8, segs, &n), HBX_BAD_ARGUMENT);
    heapprobe::failAll(false);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
  });
  // Checked after all levels, so a buffer kept on any failure path would show.
  EXPECT_EQ(heapprobe::live(), 0u);
}

}  // namespace
