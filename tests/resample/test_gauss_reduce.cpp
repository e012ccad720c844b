// Gaussian reductions by 2 at every level against the 5x5 model, on widths that take one or
// two column chunks, vector tails and 2-pixel images, with the entry rules.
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

// A pad of 0 means packed rows, passed as zero strides; otherwise pad is the number of bytes added
// to each source row. The float test counts w in samples but pad and offset in bytes.
struct Shape {
  uint32_t w, h, pad, offset;
};
// Widths and heights are even because the 5x5 entry points reject odd ones. In the 2 x 2 image the
// window mirrors until both samples of an axis weigh 8 of 16, so the single output is the rounded
// mean of the four pixels.
const Shape kShapes[] = {{2200, 10, 0, 0}, {64, 6, 0, 0}, {2, 2, 0, 0}, {6, 4, 5, 1}, {18, 12, 3, 3}, {40, 2, 0, 8}};

TEST(GaussReduce, MatchesTheModelAtEachLevel) {
  for (const Shape& s : kShapes) {
    const auto img = randomImage(s.w, s.h, s.w + s.h);
    Plane src(s.w, s.h, s.pad ? s.w + s.pad : 0, s.offset);
    for (uint32_t y = 0; y < s.h; ++y) std::memcpy(src.row(y), &img[size_t{y} * s.w], s.w);
    const auto want = reduceModel(img, s.w, s.h);
    const uint32_t dw = s.w / 2, dh = s.h / 2;
    for (int first = 0; first < 2; ++first) {
      if (first && s.pad) continue;
      // Each revision has its own slot here, so the slot has to follow the function being called;
      // stepping the other one would leave the tested function at a single level.
      hbxtest::atEachLevel(first ? hbx::slot::hbxScaleDownBy2Gaussian5x5u8 : hbx::slot::hbxScaleDownBy2Gaussian5x5u8_v2,
                           [&](int level) {
                             SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " level " << level << " first " << first);
                             // The destination gets a different pad from the source, so a call
                             // that mixed up the two strides would misplace rows. For 6 x 4 with
                             // pad 5, source rows are 11 bytes apart and destination rows 4.
                             Plane dst(dw, dh, s.pad ? dw + 1 : 0, s.offset);
                             if (first)
                               hbxScaleDownBy2Gaussian5x5u8(src.data(), s.w, s.h, dst.data());
                             else
                               hbxScaleDownBy2Gaussian5x5u8_v2(src.data(), s.w, s.h, s.pad ? src.stride() : 0, dst.data(),
                                                               s.pad ? dst.stride() : 0);
                             EXPECT_TRUE(hbxtest::samePayload(dst, want));
                             EXPECT_TRUE(dst.guardsIntact());
                           });
    }
  }
}

TEST(GaussReduce, RejectsWithOneLineAndNoWrite) {
  Plane src(16, 8), dst(8, 4);
  struct Case {
    bool first;
    uint32_t w, h, ss, ds;
    bool null;
  } cases[] = {{true, 7, 8, 0, 0, false},  {true, 16, 7, 0, 0, false}, {true, 16, 8, 0, 0, true},
               {false, 7, 8, 0, 0, false}, {false, 0, 8, 0, 0, false}, {false, 16, 8, 15, 0, false},
               {false, 16, 8, 0, 7, false}, {false, 16, 8, 0, 0, true}};
  // The log is captured anew for each case, so the count of 1 applies to that call alone and an
  // extra line in one case cannot hide a missing line in another.
  for (const Case& c : cases) {
    LogCapture log;
    // Just the destination goes null in this table; the source pointer stays valid throughout.
    uint8_t* d = c.null ? nullptr : dst.data();
    if (c.first)
      hbxScaleDownBy2Gaussian5x5u8(src.data(), c.w, c.h, d);
    else
      hbxScaleDownBy2Gaussian5x5u8_v2(src.data(), c.w, c.h, c.ss, d, c.ds);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u) << c.w << "x" << c.h;
  }
  EXPECT_TRUE(dst.untouched());
  // The first revision's value line comes before the level is read: no debug line.
  EXPECT_EQ(hbxtest::levelOf([&] { hbxScaleDownBy2Gaussian5x5u8(src.data(), 7, 8, dst.data()); }), 0);
  // Zero is even, so it gets past the check that stops 7 and the level is read, leaving a debug
  // line.
  EXPECT_NE(hbxtest::levelOf([&] { hbxScaleDownBy2Gaussian5x5u8(src.data(), 0, 8, dst.data()); }), 0);
}

TEST(GaussReduce, RulesPickTheLevel) {
  hbxtest::buildAllLevels();
  Plane src(256, 200), dst(128, 100);
  // The source pointer is a parameter so that the rules on its alignment can be tried. The
  // destination stays packed and at a fixed address, which keeps it out of the decision.
  auto v2 = [&](uint32_t w, uint32_t h, uint32_t ss, const uint8_t* s) {
    return hbxtest::levelOf([&] { hbxScaleDownBy2Gaussian5x5u8_v2(s, w, h, ss, dst.data(), 0); });
  };
  hbxSetHWFlag(1);
  hbxtest::setLevel(hbx::slot::hbxScaleDownBy2Gaussian5x5u8_v2, HBX_LEVEL_DSP);
  EXPECT_EQ(v2(256, 100, 0, src.data()), hbxImplChar[HBX_LEVEL_DSP]);
  EXPECT_EQ(v2(256, 98, 0, src.data()), hbxImplChar[HBX_LEVEL_VECTOR]);
  EXPECT_EQ(v2(254, 100, 256, src.data()), hbxImplChar[HBX_LEVEL_VECTOR]);  // w not a multiple of 4
  EXPECT_EQ(v2(252, 100, 254, src.data()), hbxImplChar[HBX_LEVEL_VECTOR]);  // srcStride not a multiple of 4
  // 252 x 102 is 25704 pixels, above the 25600 accepted earlier, and both width and stride are
  // multiples of 4. That leaves the address, 2 bytes further on, as the reason for the fallback.
  EXPECT_EQ(v2(252, 102, 256, src.data() + 2), hbxImplChar[HBX_LEVEL_VECTOR]);
  hbxSetHWFlag(0);
  // With the flag at 0 the pixel count no longer matters: 32 pixels still reach the DSP level.
  EXPECT_EQ(v2(16, 2, 0, src.data()), hbxImplChar[HBX_LEVEL_DSP]);
  hbxtest::setLevel(hbx::slot::hbxScaleDownBy2Gaussian5x5u8_v2, HBX_LEVEL_GPU);
  // The GPU level takes this size packed and from the start of the plane. A 4-byte row gap or a
  // start 8 bytes in, tried next, each sends the same image to the vector level.
  EXPECT_EQ(v2(64, 8, 0, src.data()), hbxImplChar[HBX_LEVEL_GPU]);
  EXPECT_EQ(v2(64, 8, 68, src.data()), hbxImplChar[HBX_LEVEL_VECTOR]);
  EXPECT_EQ(v2(64, 8, 0, src.data() + 8), hbxImplChar[HBX_LEVEL_VECTOR]);
}

// The 3x3 reduction: [1 2 1] x [1 2 1] at (2x, 2y), mirrored, (S + 8) >> 4.
std::vector<uint8_t> reduce3Model(const std::vector<uint8_t>& s, int64_t w, int64_t h) {
  static const int k[3] = {1, 2, 1};
  std::vector<uint8_t> d;
  // Sizes round up here, unlike in the 5x5 model, so an odd last row or column still gets an
  // output. With h = 9 there are 5 rows; the last is centred on row 8, and its tap at 9 mirrors to
  // 7.
  for (int64_t y = 0; y < (h + 1) / 2; ++y)
    for (int64_t x = 0; x < (w + 1) / 2; ++x) {
      // The weights total 16, so 8 is the rounding half for the shift by 4.
      int64_t sum = 8;
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
          sum += k[a] * k[b] * s[static_cast<size_t>(mirrorModel(2 * y + a - 1, h) * w + mirrorModel(2 * x + b - 1, w))];
      d.push_back(static_cast<uint8_t>(sum >> 4));
    }
  return d;
}

TEST(Gauss3Reduce, MatchesTheModelAtEachLevel) {
  // Odd sizes exercise the mirrored far edge, which even ones never reach: at w = 64 the last
  // window covers columns 61 to 63. Width 3 is the smallest tried, since 2 is rejected.
  const Shape shapes[] = {{2201, 9, 0, 0}, {7, 3, 0, 0}, {64, 6, 5, 1}, {3, 4, 0, 2}, {33, 17, 3, 3}};
  for (const Shape& s : shapes) {
    const auto img = randomImage(s.w, s.h, s.w * 3 + s.h);
    Plane src(s.w, s.h, s.pad ? s.w + s.pad : 0, s.offset);
    for (uint32_t y = 0; y < s.h; ++y) std::memcpy(src.row(y), &img[size_t{y} * s.w], s.w);
    const auto want = reduce3Model(img, s.w, s.h);
    const uint32_t dw = (s.w + 1) / 2, dh = (s.h + 1) / 2;
    hbxtest::atEachLevel(hbx::slot::hbxScaleDownBy2Gaussian3x3u8, [&](int level) {
      SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " level " << level);
      Plane dst(dw, dh, s.pad ? dw + 2 : 0, s.offset);
      // A failed ASSERT leaves just this callback, so the comparison below is skipped for a call
      // that did not succeed.
      ASSERT_EQ(hbxScaleDownBy2Gaussian3x3u8(src.data(), s.w, s.h, s.pad ? src.stride() : 0, dst.data(),
                                             s.pad ? dst.stride() : 0),
                HBX_OK);
      EXPECT_TRUE(hbxtest::samePayload(dst, want));
      EXPECT_TRUE(dst.guardsIntact());
    });
  }
}

TEST(Gauss3Reduce, RejectsWithoutALine) {
  Plane src(16, 8), dst(8, 4);
  // One capture spans all the cases, because this function reports through its return value and
  // the log must stay empty at every severity.
  LogCapture log;
  const struct {
    const uint8_t* s;
    uint8_t* d;
    uint32_t w, h, ss, ds;
  } cases[] = {{src.data(), dst.data(), 2, 8, 0, 0},  {src.data(), dst.data(), 16, 2, 0, 0},
               {nullptr, dst.data(), 16, 8, 0, 0},    {src.data(), nullptr, 16, 8, 0, 0},
               {src.data(), dst.data(), 16, 8, 15, 0}, {src.data(), dst.data(), 15, 8, 0, 7}};
  for (const auto& c : cases) EXPECT_EQ(hbxScaleDownBy2Gaussian3x3u8(c.s, c.w, c.h, c.ss, c.d, c.ds), HBX_BAD_ARGUMENT);
  EXPECT_EQ(log.lines.size(), 0u);
  EXPECT_TRUE(dst.untouched());
  // w = 7 proceeds with rows of 4 bytes.
  Plane small(4, 2);
  // 7 x 3 rounds up to 4 x 2, exactly the size of this plane, so one extra column or row would hit
  // the guards.
  EXPECT_EQ(hbxScaleDownBy2Gaussian3x3u8(src.data(), 7, 3, 16, small.data(), 0), HBX_OK);
  EXPECT_TRUE(small.guardsIntact());
}

TEST(GaussReduceF32, EveryLevelGivesTheModelsBits) {
  const Shape shapes[] = {{130, 6, 0, 0}, {64, 4, 12, 0}, {2, 2, 0, 0}, {1000, 2, 4, 4}, {6, 8, 0, 0}};
  for (const Shape& s : shapes) {
    std::vector<float> img(size_t{s.w} * s.h);
    // The data mixes in negative zeros and subnormals, where levels could differ by flushing small
    // values or by the sign of a zero. The rest runs from -300 to about 428.
    for (size_t i = 0; i < img.size(); ++i)
      img[i] = i % 11 == 0 ? -0.0f : (i % 13 == 0 ? 1e-40f : static_cast<float>((i * 7919) % 997) * 0.731f - 300.0f);
    const uint32_t rowBytes = 4 * s.w;
    Plane src(rowBytes, s.h, s.pad ? rowBytes + s.pad : 0, s.offset);
    for (uint32_t y = 0; y < s.h; ++y) std::memcpy(src.row(y), &img[size_t{y} * s.w], rowBytes);
    const auto want = reduceF32Model(img, s.w, s.h);
    // The expected floats are compared as bytes, since == on floats would accept -0 for +0.
    std::vector<uint8_t> wantBytes(want.size() * 4);
    std::memcpy(wantBytes.data(), want.data(), wantBytes.size());
    for (int first = 0; first < 2; ++first) {
      if (first && s.pad) continue;
      hbxtest::atEachLevel(first ? hbx::slot::hbxScaleDownBy2Gaussian5x5f32 : hbx::slot::hbxScaleDownBy2Gaussian5x5f32_v2,
                           [&](int level) {
                             SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " level " << level << " first " << first);
                             // Plane sizes are in bytes: half of s.w samples at 4 bytes each is 2
                             // * s.w. The pads and offsets in the table are multiples of 4, so
                             // they add no misalignment for floats.
                             Plane dst(2 * s.w, s.h / 2, s.pad ? 2 * s.w + 8 : 0, s.offset);
                             const float* in = reinterpret_cast<const float*>(src.data());
                             float* out = dst.as<float>();
                             if (first)
                               hbxScaleDownBy2Gaussian5x5f32(in, s.w, s.h, out);
                             else
                               hbxScaleDownBy2Gaussian5x5f32_v2(in, s.w, s.h, s.pad ? src.stride() : 0, out,
                                                                s.pad ? dst.stride() : 0);
                             EXPECT_TRUE(hbxtest::samePayload(dst, wantBytes));
                             EXPECT_TRUE(dst.guardsIntact());
                           });
    }
  }
}

TEST(GaussReduceF32, RejectsWithOneLineAndNoWrite) {
  // Both planes are sized in bytes: 16 x 8 floats in and 8 x 4 out. Strides are in bytes too, so
  // 63 and 31 each fall one byte short of a row.
  Plane src(64, 8), dst(32, 4);
  const float* in = reinterpret_cast<const float*>(src.data());
  float* out = dst.as<float>();
  const struct {
    bool first;
    const float* s;
    float* d;
    uint32_t w, h, ss, ds;
  } cases[] = {{true, in, nullptr, 16, 8, 0, 0}, {true, in, out, 15, 8, 0, 0},     {true, in, out, 16, 0, 0, 0},
               {false, nullptr, out, 16, 8, 0, 0}, {false, in, out, 16, 7, 0, 0},  {false, in, out, 16, 8, 63, 0},
               {false, in, out, 16, 8, 0, 31}};
  for (const auto& c : cases) {
    LogCapture log;
    if (c.first)
      hbxScaleDownBy2Gaussian5x5f32(c.s, c.w, c.h, c.d);
    else
      hbxScaleDownBy2Gaussian5x5f32_v2(c.s, c.w, c.h, c.ss, c.d, c.ds);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u) << c.w << "x" << c.h;
  }
  // This check has to come before the level calls below, which succeed and write to the same
  // plane.
  EXPECT_TRUE(dst.untouched());
  // The DSP rule holds whatever the switch says.
  hbxtest::buildAllLevels();
  hbxtest::setLevel(hbx::slot::hbxScaleDownBy2Gaussian5x5f32, HBX_LEVEL_DSP);
  // A width of 16 stays at the DSP level; a width of 12, or a source starting one float later,
  // drops to the vector level.
  EXPECT_EQ(hbxtest::levelOf([&] { hbxScaleDownBy2Gaussian5x5f32(in, 16, 8, out); }), hbxImplChar[HBX_LEVEL_DSP]);
  EXPECT_EQ(hbxtest::levelOf([&] { hbxScaleDownBy2Gaussian5x5f32(in, 12, 8, out); }), hbxImplChar[HBX_LEVEL_VECTOR]);
  EXPECT_EQ(hbxtest::levelOf([&] { hbxScaleDownBy2Gaussian5x5f32(in + 1, 8, 8, out); }), hbxImplChar[HBX_LEVEL_VECTOR]);
}

}  // namespace
