// Gaussian expansion by 2 at every level against the per-axis tap model, on widths with one
// or two column chunks, vector tails and 1-pixel axes, with the entry rules.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hobixopt.h"
#include "tests/resample/resample_test.h"
#include "tests/support/hbxtest.h"

namespace {

using hbxtest::LogCapture;
using hbxtest::Plane;
using namespace resampletest;

// Taps of output o: weights (1, 6, 1) on i - 1, i, i + 1 for o = 2i, (4, 4) on i, i + 1 for
// o = 2i + 1; -1 mirrored, n the last sample.
void taps(int64_t o, int64_t n, int64_t idx[3], int64_t wt[3]) {
  const int64_t i = o / 2;
  const bool even = o % 2 == 0;
  // The two edges differ: an index past the end repeats the last sample, while -1 mirrors to 1.
  // The end is tested first because mirrorModel would turn n into n - 2. With n = 5, output 0
  // reads samples 1, 0, 1 and output 9 reads sample 4 twice.
  auto at = [&](int64_t k) { return k >= n ? n - 1 : mirrorModel(k, n); };
  idx[0] = at(even ? i - 1 : i);
  idx[1] = at(even ? i : i + 1);
  idx[2] = at(i + 1);
  // Both weight sets add up to 8. Odd outputs have two taps, so the third gets weight 0 and its
  // index just has to be in range.
  wt[0] = even ? 1 : 4, wt[1] = even ? 6 : 4, wt[2] = even ? 1 : 0;
}

std::vector<uint8_t> expandModel(const std::vector<uint8_t>& s, int64_t w, int64_t h) {
  std::vector<uint8_t> d;
  for (int64_t y = 0; y < 2 * h; ++y)
    for (int64_t x = 0; x < 2 * w; ++x) {
      // The 2-D weights total 64, so starting from 32 makes the shift by 6 round to nearest. A
      // flat 255 gives 16352 >> 6 = 255, which still fits a byte.
      int64_t ix[3], wx[3], iy[3], wy[3], sum = 32;
      taps(x, w, ix, wx);
      taps(y, h, iy, wy);
      for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) sum += wy[k] * wx[j] * s[static_cast<size_t>(iy[k] * w + ix[j])];
      d.push_back(static_cast<uint8_t>(sum >> 6));
    }
  return d;
}

TEST(Expand, MatchesTheModelAtEachLevel) {
  const struct {
    uint32_t w, h, pad, offset;
  } shapes[] = {{1100, 3, 0, 0}, {64, 4, 0, 0}, {37, 5, 7, 3}, {1, 1, 0, 0}, {2, 7, 0, 1}, {5, 1, 2, 0}};
  for (const auto& sh : shapes) {
    const auto img = randomImage(sh.w, sh.h, sh.w * 5 + sh.h);
    Plane src(sh.w, sh.h, sh.pad ? sh.w + sh.pad : 0, sh.offset);
    for (uint32_t y = 0; y < sh.h; ++y) std::memcpy(src.row(y), &img[size_t{y} * sh.w], sh.w);
    const auto want = expandModel(img, sh.w, sh.h);
    hbxtest::atEachLevel(hbx::slot::hbxScaleUpBy2Gaussian5x5u8, [&](int level) {
      for (int first = 0; first < 2; ++first) {
        // The first revision has no stride parameters, so padded shapes go through the second
        // alone. Both calls share one slot, which is why this loop can sit inside the level
        // callback.
        if (first && sh.pad) continue;
        SCOPED_TRACE(testing::Message() << sh.w << "x" << sh.h << " level " << level << " first " << first);
        Plane dst(2 * sh.w, 2 * sh.h, sh.pad ? 2 * sh.w + 5 : 0, sh.offset);
        if (first)
          hbxScaleUpBy2Gaussian5x5u8(src.data(), sh.w, sh.h, dst.data());
        else
          hbxScaleUpBy2Gaussian5x5u8_v2(src.data(), sh.w, sh.h, sh.pad ? src.stride() : 0, dst.data(),
                                        sh.pad ? dst.stride() : 0);
        EXPECT_TRUE(hbxtest::samePayload(dst, want));
        EXPECT_TRUE(dst.guardsIntact());
      }
    });
  }
}

TEST(Expand, RejectsWithOneLineAndNoWrite) {
  // The valid calls would turn 8 x 4 into 16 x 8, so strides of 7 and 15 are each one byte short
  // of a row.
  Plane src(16, 8), dst(32, 16);
  const struct {
    const uint8_t* s;
    uint8_t* d;
    uint32_t w, h, ss, ds;
  } cases[] = {{nullptr, dst.data(), 8, 4, 0, 0}, {src.data(), nullptr, 8, 4, 0, 0}, {src.data(), dst.data(), 0, 4, 0, 0},
               {src.data(), dst.data(), 8, 0, 0, 0}, {src.data(), dst.data(), 8, 4, 7, 0}, {src.data(), dst.data(), 8, 4, 0, 15}};
  for (const auto& c : cases) {
    LogCapture log;
    hbxScaleUpBy2Gaussian5x5u8_v2(c.s, c.w, c.h, c.ss, c.d, c.ds);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u) << c.w << "x" << c.h;
  }
  EXPECT_TRUE(dst.untouched());
}

TEST(Expand, RulesPickTheLevel) {
  hbxtest::buildAllLevels();
  // Strides above the row width still fit these planes because fewer rows are used: 128 source
  // rows at 202 bytes need 25856 of the 40000.
  Plane src(200, 200), dst(400, 400);
  auto at = [&](uint32_t w, uint32_t h, uint32_t ss, uint32_t ds) {
    return hbxtest::levelOf([&] { hbxScaleUpBy2Gaussian5x5u8_v2(src.data(), w, h, ss, dst.data(), ds); });
  };
  hbxtest::setLevel(hbx::slot::hbxScaleUpBy2Gaussian5x5u8, HBX_LEVEL_GPU);
  EXPECT_EQ(at(16, 4, 0, 0), hbxImplChar[HBX_LEVEL_GPU]);
  EXPECT_EQ(at(15, 4, 0, 0), hbxImplChar[HBX_LEVEL_VECTOR]);
  hbxSetHWFlag(1);
  hbxtest::setLevel(hbx::slot::hbxScaleUpBy2Gaussian5x5u8, HBX_LEVEL_DSP);
  EXPECT_EQ(at(200, 128, 0, 0), hbxImplChar[HBX_LEVEL_DSP]);
  EXPECT_EQ(at(200, 126, 0, 0), hbxImplChar[HBX_LEVEL_VECTOR]);  // 25200 pixels
  EXPECT_EQ(at(200, 128, 202, 0), hbxImplChar[HBX_LEVEL_VECTOR]);  // srcStride not a multiple of 4
  EXPECT_EQ(at(200, 128, 0, 404), hbxImplChar[HBX_LEVEL_VECTOR]);  // dstStride not a multiple of 8
  // With the flag at 1 the DSP level took 25600 pixels and refused 25200; at 0 even 24 pixels go
  // to it.
  hbxSetHWFlag(0);
  EXPECT_EQ(at(12, 2, 0, 0), hbxImplChar[HBX_LEVEL_DSP]);
}

}  // namespace
