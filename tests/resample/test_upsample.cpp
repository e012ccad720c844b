// Linear 2x up-sampling at every level against a half-pixel model, planar and interleaved,
// with the entry rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "hobixopt.h"
#include "tests/resample/resample_test.h"
#include "tests/support/hbxtest.h"

namespace {

using hbxtest::LogCapture;
using hbxtest::Plane;
using namespace resampletest;

using Upsample = void (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);
// One up-sampling entry: ch is the number of bytes per pixel, sx and sy are the factors along each
// axis. slot must belong to f, because the tests choose the level through slot and then call f.
struct Form {
  const char* name;
  hbx::SlotRef slot;
  Upsample f;
  uint32_t ch, sx, sy;
};
const Form kForms[] = {
    {"vertical", hbx::slot::hbxUpsampleVerticalu8, hbxUpsampleVerticalu8, 1, 1, 2},
    {"horizontal", hbx::slot::hbxUpsampleHorizontalu8, hbxUpsampleHorizontalu8, 1, 2, 1},
    {"2-D", hbx::slot::hbxUpsample2Du8, hbxUpsample2Du8, 1, 2, 2},
    {"vertical pairs", hbx::slot::hbxUpsampleVerticalInterleavedu8, hbxUpsampleVerticalInterleavedu8, 2, 1, 2},
    {"horizontal pairs", hbx::slot::hbxUpsampleHorizontalInterleavedu8, hbxUpsampleHorizontalInterleavedu8, 2, 2, 1},
    {"2-D pairs", hbx::slot::hbxUpsample2DInterleavedu8, hbxUpsample2DInterleavedu8, 2, 2, 2},
};

// Weights in quarters of the samples at output o of an axis of n samples scaled by s: the
// source position (o + 0.5) / s - 0.5 between two samples, clamped to the edges.
void axisWeights(uint32_t o, uint32_t n, uint32_t s, int64_t idx[2], int64_t wt[2]) {
  // For s = 2, output 0 lies at -0.25 and output 1 at 0.25. For s = 1 the position is o itself, so
  // an axis that is not scaled is copied with weights 4 and 0.
  const double pos = (o + 0.5) / s - 0.5;
  const double f = std::floor(pos);
  // The fraction can only be 0, 0.25 or 0.75, all exact in a double, so the cast loses nothing. At
  // -0.25 the floor is -1 and q is 3.
  const int64_t q = static_cast<int64_t>((pos - f) * 4);
  // Only the indices are clamped; the weights keep the unclamped fraction. At output 0 both
  // indices become 0 with weights 1 and 3, so the edge sample is repeated unchanged.
  idx[0] = std::clamp<int64_t>(static_cast<int64_t>(f), 0, n - 1);
  idx[1] = std::clamp<int64_t>(static_cast<int64_t>(f) + 1, 0, n - 1);
  wt[0] = 4 - q, wt[1] = q;
}

uint8_t model(const std::vector<uint8_t>& s, uint32_t w, uint32_t h, const Form& f, uint32_t x, uint32_t y, uint32_t c) {
  int64_t ix[2], wx[2], iy[2], wy[2];
  axisWeights(x, w, f.sx, ix, wx);
  axisWeights(y, h, f.sy, iy, wy);
  int64_t sum = 0;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) sum += wy[j] * wx[i] * s[static_cast<size_t>((iy[j] * w + ix[i]) * f.ch + c)];
  // The weights of the two axes multiply to a total of 16, so adding 8 rounds to nearest. The
  // largest sum is 16 x 255 + 8 = 4088, which gives 255, so no clamp is needed.
  return static_cast<uint8_t>((sum + 8) >> 4);
}

TEST(Upsample, MatchesTheModelAtEachLevel) {
  // pad = 0 passes both strides as 0, for packed rows. The last shape combines padding with a
  // start offset of 1, and 1 x 1 makes both samples of each axis the same pixel.
  const struct {
    uint32_t w, h, pad, offset;
  } shapes[] = {{37, 5, 0, 0}, {16, 8, 8, 0}, {1, 1, 0, 0}, {3, 2, 5, 1}};
  for (const Form& f : kForms)
    for (const auto& sh : shapes) {
      const auto img = randomImage(sh.w * f.ch, sh.h, sh.w + 3 * sh.h);
      Plane src(sh.w * f.ch, sh.h, sh.pad ? sh.w * f.ch + sh.pad : 0, sh.offset);
      for (uint32_t y = 0; y < sh.h; ++y) std::memcpy(src.row(y), &img[size_t{y} * sh.w * f.ch], sh.w * f.ch);
      const uint32_t dw = sh.w * f.sx, dh = sh.h * f.sy;
      std::vector<uint8_t> want;
      for (uint32_t y = 0; y < dh; ++y)
        for (uint32_t x = 0; x < dw; ++x)
          for (uint32_t c = 0; c < f.ch; ++c) want.push_back(model(img, sh.w, sh.h, f, x, y, c));
      hbxtest::atEachLevel(f.slot, [&](int level) {
        SCOPED_TRACE(testing::Message() << f.name << " " << sh.w << "x" << sh.h << " level " << level);
        // The destination padding is 3 bytes whatever the source padding is, so a kernel that
        // confuses the two strides fails.
        Plane dst(dw * f.ch, dh, sh.pad ? dw * f.ch + 3 : 0, sh.offset);
        f.f(src.data(), sh.w, sh.h, sh.pad ? src.stride() : 0, dst.data(), sh.pad ? dst.stride() : 0);
        EXPECT_TRUE(hbxtest::samePayload(dst, want));
        EXPECT_TRUE(dst.guardsIntact());
      });
    }
}

TEST(Upsample, RejectsWithOneLineAndNoWrite) {
  Plane src(64, 8), dst(128, 16);
  for (const Form& f : kForms) {
    // These are the smallest valid strides. For the 2-D pairs they are 16 and 32, so the last two
    // cases pass 15 and 31, one byte too short.
    const uint32_t w = 8, inRow = w * f.ch, outRow = inRow * f.sx;
    const struct {
      const uint8_t* s;
      uint8_t* d;
      uint32_t w, h, ss, ds;
    } cases[] = {{nullptr, dst.data(), w, 4, 0, 0},     {src.data(), nullptr, w, 4, 0, 0},
                 {src.data(), dst.data(), 0, 4, 0, 0},  {src.data(), dst.data(), w, 0, 0, 0},
                 {src.data(), dst.data(), w, 4, inRow - 1, 0}, {src.data(), dst.data(), w, 4, 0, outRow - 1}};
    for (const auto& c : cases) {
      LogCapture log;
      f.f(c.s, c.w, c.h, c.ss, c.d, c.ds);
      EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u) << f.name;
    }
  }
  // All forms and cases share one destination, so a single check at the end covers each rejected
  // call.
  EXPECT_TRUE(dst.untouched());
}

TEST(Upsample, AcceleratorRulesHoldWhateverTheSwitch) {
  hbxtest::buildAllLevels();
  Plane src(64, 8), dst(128, 16);
  // The expected levels are the same with the switch at 0 and at 1.
  for (uint32_t flag : {0u, 1u}) {
    hbxSetHWFlag(flag);
    for (int level : {HBX_LEVEL_DSP, HBX_LEVEL_GPU}) {
      hbxtest::setLevel(hbx::slot::hbxUpsample2Du8, level);
      auto at = [&](const uint8_t* s, uint32_t ss) {
        return hbxtest::levelOf([&] { hbxUpsample2Du8(s, 32, 4, ss, dst.data(), 0); });
      };
      EXPECT_EQ(at(src.data(), 0), hbxImplChar[level]);
      // Starting from a call that stays on the accelerator, only one thing changes at a time: a
      // stride of 36 for rows of 32 bytes, then a start moved by 8 bytes. Either one alone sends
      // the call to the vector level.
      EXPECT_EQ(at(src.data(), 36), hbxImplChar[HBX_LEVEL_VECTOR]);
      EXPECT_EQ(at(src.data() + 8, 0), hbxImplChar[HBX_LEVEL_VECTOR]);
    }
  }
  hbxSetHWFlag(0);
}

}  // namespace
