// Absolute differences: worked examples, the corner values of each element type, every entry
// point at every level against a per-element model, rejections and DSP rules.
#include <climits>

#include "tests/arith/arith_test.h"

namespace {
using namespace arithtest;
using hbxtest::Plane;

// Models: the 32-bit difference formed in 64 bits and wrapped, its absolute value wrapped.
int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
// For a = INT_MAX and b = -1 the difference 2^31 wraps to INT_MIN. Because d is 64 bits wide,
// negating it is defined and gives 2^31, which wraps back to INT_MIN, so the result can be
// negative.
int32_t modelS32(int64_t a, int64_t b) {
  const int64_t d = wrap32(a - b);
  return wrap32(d < 0 ? -d : d);
}
// v may be any int32 and the result is not saturated: a = 0 and v = 300 give 300, stored as 44.
uint8_t modelU8(int64_t a, int64_t v) { return static_cast<uint8_t>(modelS32(a, v) & 0xFF); }
float modelF32(float a, float b) {
  const float d = a - b;
  uint32_t u;
  std::memcpy(&u, &d, 4);
  // Clearing the sign bit, rather than testing d < 0, turns -0.0f into +0.0f and leaves a NaN a
  // NaN.
  u &= 0x7FFFFFFFu;
  float r;
  std::memcpy(&r, &u, 4);
  return r;
}

class AbsDiff : public ::testing::Test {
 protected:
  void SetUp() override { hbxtest::buildAllLevels(); }
};

TEST_F(AbsDiff, WorkedExamples) {
  uint8_t u8 = 0;
  const uint8_t a = 10, b = 250;
  hbxAbsDiffu8(&a, &b, 1, 1, 0, &u8, 0);
  EXPECT_EQ(u8, 240);

  // The wanted values follow the wrapped difference: INT_MIN - 1 wraps to INT_MAX and is already
  // positive, while INT_MIN - 0 and 0 - INT_MIN both end at INT_MIN, whose absolute value has no
  // positive int32.
  struct S32 {
    int32_t a, b, want;
  } s32[] = {{INT_MAX, -1, INT_MIN}, {-5, 3, 8}, {INT_MIN, 1, INT_MAX}, {INT_MIN, 0, INT_MIN}, {0, INT_MIN, INT_MIN}};
  for (const S32& c : s32) {
    int32_t r = 0;
    hbxAbsDiffs32(&c.a, &c.b, 1, 1, 0, &r, 0);
    EXPECT_EQ(r, c.want) << c.a << " " << c.b;
  }

  // Lane 0 computes -0.0f - 0.0f, which is -0.0f before the sign is dropped; lane 2 computes
  // infinity minus infinity, which is NaN although neither input is.
  const float fa[] = {-0.0f, 1.5f, INFINITY, NAN}, fb[] = {0.0f, 4.0f, INFINITY, 1.0f};
  float fr[4];
  hbxAbsDifff32(fa, fb, 4, 1, 0, fr, 0);
  EXPECT_EQ(fr[0], 0.0f);
  // The comparison above holds for -0.0f too, so the sign needs its own check.
  EXPECT_FALSE(std::signbit(fr[0]));
  EXPECT_EQ(fr[1], 2.5f);
  EXPECT_TRUE(std::isnan(fr[2]));
  EXPECT_TRUE(std::isnan(fr[3]));

  // One pixel of four channels, each with its own value: |255 - 0|, |0 - 255|, |128 - 128| and |0
  // - 1|.
  const uint8_t px[4] = {255, 0, 128, 0};
  uint8_t out[4];
  hbxAbsDiffVc4u8(px, 0, 255, 128, 1, 1, 1, 0, out, 0);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{255, 255, 0, 1}));
}

// Every u8 source value against the values at the edges of each case of the 32-bit sign, one
// channel and three, at every level: the low byte of |src - v| formed in 32 bits.
TEST_F(AbsDiff, U8ValuesOutsideTheByteRangeKeepTheLowByte) {
  // The values near INT_MIN move the point where src - v leaves int32. With INT_MIN + 128, src 127
  // gives INT_MAX, src 128 wraps to INT_MIN (low byte 0), and src 129 wraps to -(2^31 - 1), whose
  // absolute value ends in 0xFF; without the wrap its low byte would be 1.
  const int32_t values[] = {0, 1, 255, 256, 257, -1, -255, -256, 32767, -32768, INT_MAX, INT_MIN,
                            INT_MIN + 1, INT_MIN + 128, INT_MIN + 255, INT_MIN + 256, INT_MIN + 257};
  std::vector<uint8_t> src(256 * 3 + 5);
  // 7 is odd, so each run of 256 indices holds every byte value once; i / 256 shifts the next run
  // by one. The length, 773, is odd, so vector loops also have a remainder to handle.
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7 + i / 256);
  for (int32_t v : values) {
    eachLevelAndTarget(hbx::slot::hbxAbsDiffVu8, [&](const std::string& where) {
      std::vector<uint8_t> dst(src.size());
      hbxAbsDiffVu8(src.data(), v, static_cast<uint32_t>(src.size()), 1, 0, dst.data(), 0);
      // ASSERT_EQ returns from this lambda only, so a failure ends the check for this target and
      // value while the remaining ones still run.
      for (size_t i = 0; i < src.size(); ++i) ASSERT_EQ(dst[i], modelU8(src[i], v)) << where << " v " << v << " src " << +src[i];
    });
    eachLevelAndTarget(hbx::slot::hbxAbsDiffVc3u8, [&](const std::string& where) {
      // 773 bytes hold 257 whole pixels, so the destination has 771 bytes and the last two source
      // bytes stay unused.
      std::vector<uint8_t> dst(src.size() / 3 * 3);
      // Three different values show a channel mix-up, and INT_MIN + 3 makes the third channel wrap
      // for every source byte from 3 up.
      hbxAbsDiffVc3u8(src.data(), v, 7, INT_MIN + 3, static_cast<uint32_t>(src.size() / 3), 1, 0, dst.data(), 0);
      const int32_t vs[3] = {v, 7, INT_MIN + 3};
      for (size_t i = 0; i < dst.size(); ++i) ASSERT_EQ(dst[i], modelU8(src[i], vs[i % 3])) << where << " v " << v << " at " << i;
    });
  }
}

// Two-image forms against the models.
TEST_F(AbsDiff, TwoImageFormsAtEveryLevel) {
  sweep<uint8_t>({hbx::slot::hbxAbsDiffu8, {{1, 1}, {1, 1}}, {1, 1}},
                 [](Pass& r) {
                   auto& s = *r.src;
                   // The entry point takes one stride for both sources; s[0].stride fits s[1] as
                   // well because the sweep builds both from the same layout and row size.
                   hbxAbsDiffu8(s[0].ptr<uint8_t>(), s[1].ptr<uint8_t>(), r.w, r.h, s[0].stride, r.dst->ptr<uint8_t>(), r.dst->stride);
                 },
                 [](const Pass& r, uint32_t y, size_t i) { return modelU8(r.in<uint8_t>(0, y, i), r.in<uint8_t>(1, y, i)); });
  sweep<int32_t>({hbx::slot::hbxAbsDiffs32, {{4, 4}, {4, 4}}, {4, 4}},
                 [](Pass& r) {
                   auto& s = *r.src;
                   hbxAbsDiffs32(s[0].ptr<int32_t>(), s[1].ptr<int32_t>(), r.w, r.h, s[0].stride, r.dst->ptr<int32_t>(), r.dst->stride);
                 },
                 [](const Pass& r, uint32_t y, size_t i) { return modelS32(r.in<int32_t>(0, y, i), r.in<int32_t>(1, y, i)); });
  // The float sources are random bytes, so they can hold NaNs and infinities; the results must
  // match the model bit for bit except for which NaN comes out.
  sweep<float>({hbx::slot::hbxAbsDifff32, {{4, 4}, {4, 4}}, {4, 4}},
               [](Pass& r) {
                 auto& s = *r.src;
                 hbxAbsDifff32(s[0].ptr<float>(), s[1].ptr<float>(), r.w, r.h, s[0].stride, r.dst->ptr<float>(), r.dst->stride);
               },
               [](const Pass& r, uint32_t y, size_t i) { return modelF32(r.in<float>(0, y, i), r.in<float>(1, y, i)); });
}

TEST_F(AbsDiff, InPlaceOnTheFirstSource) {
  // The final true makes the sweep's destination the first source. The model still sees the
  // original pixels, since it reads the packed copies taken before the call, and the second source
  // must stay unchanged.
  sweep<uint8_t>({hbx::slot::hbxAbsDiffu8, {{1, 1}, {1, 1}}, {1, 1}, true},
                 [](Pass& r) {
                   auto& s = *r.src;
                   hbxAbsDiffu8(s[0].ptr<uint8_t>(), s[1].ptr<uint8_t>(), r.w, r.h, s[0].stride, s[0].ptr<uint8_t>(), s[0].stride);
                 },
                 [](const Pass& r, uint32_t y, size_t i) { return modelU8(r.in<uint8_t>(0, y, i), r.in<uint8_t>(1, y, i)); });
  sweep<float>({hbx::slot::hbxAbsDiffVc3f32, {{12, 4}}, {12, 4}, true},
               [](Pass& r) {
                 auto& s = (*r.src)[0];
                 hbxAbsDiffVc3f32(s.ptr<float>(), 1.5f, -2.0f, 0.0f, r.w, r.h, s.stride, s.ptr<float>(), s.stride);
               },
               [](const Pass& r, uint32_t y, size_t i) {
                 // i counts floats, not pixels, so i % 3 is the channel.
                 const float v[3] = {1.5f, -2.0f, 0.0f};
                 return modelF32(r.in<float>(0, y, i), v[i % 3]);
               });
}

TEST_F(AbsDiff, ValueFormsAtEveryLevel) {
  // The c-channel forms use the first c values. 300 lies past the byte range, INT_MIN + 9 makes
  // byte sources from 9 up wrap, and the NaN must turn its whole channel into NaN.
  const int32_t iv[4] = {-3, 300, INT_MIN + 9, 77};
  const float fv[4] = {0.25f, -1e30f, NAN, 3.0f};
  // The return type must be spelled out: plain deduction would drop the reference and yield an
  // Image separate from the one the sweep checks.
  auto src = [](Pass& r) -> Image& { return (*r.src)[0]; };
  auto intModel = [&](uint32_t c, bool u8) {
    // c and u8 are copied because this closure is called after intModel has returned; iv lives as
    // long as the test body.
    return [&, c, u8](const Pass& r, uint32_t y, size_t i) -> int32_t {
      return u8 ? modelU8(r.in<uint8_t>(0, y, i), iv[i % c]) : modelS32(r.in<int32_t>(0, y, i), iv[i % c]);
    };
  };
  auto u8Model = [&](uint32_t c) { return [=](const Pass& r, uint32_t y, size_t i) { return static_cast<uint8_t>(intModel(c, true)(r, y, i)); }; };
  auto s32Model = [&](uint32_t c) { return [=](const Pass& r, uint32_t y, size_t i) { return intModel(c, false)(r, y, i); }; };
  auto f32Model = [&](uint32_t c) {
    return [&, c](const Pass& r, uint32_t y, size_t i) { return modelF32(r.in<float>(0, y, i), fv[i % c]); };
  };

  sweep<uint8_t>({hbx::slot::hbxAbsDiffVu8, {{1, 1}}, {1, 1}},
                 [&](Pass& r) { hbxAbsDiffVu8(src(r).ptr<uint8_t>(), iv[0], r.w, r.h, src(r).stride, r.dst->ptr<uint8_t>(), r.dst->stride); },
                 u8Model(1));
  sweep<uint8_t>({hbx::slot::hbxAbsDiffVc3u8, {{3, 1}}, {3, 1}},
                 [&](Pass& r) {
                   hbxAbsDiffVc3u8(src(r).ptr<uint8_t>(), iv[0], iv[1], iv[2], r.w, r.h, src(r).stride, r.dst->ptr<uint8_t>(), r.dst->stride);
                 },
                 u8Model(3));
  sweep<uint8_t>({hbx::slot::hbxAbsDiffVc4u8, {{4, 1}}, {4, 1}},
                 [&](Pass& r) {
                   hbxAbsDiffVc4u8(src(r).ptr<uint8_t>(), iv[0], iv[1], iv[2], iv[3], r.w, r.h, src(r).stride, r.dst->ptr<uint8_t>(),
                                   r.dst->stride);
                 },
                 u8Model(4));
  sweep<int32_t>({hbx::slot::hbxAbsDiffVs32, {{4, 4}}, {4, 4}},
                 [&](Pass& r) { hbxAbsDiffVs32(src(r).ptr<int32_t>(), iv[0], r.w, r.h, src(r).stride, r.dst->ptr<int32_t>(), r.dst->stride); },
                 s32Model(1));
  sweep<int32_t>({hbx::slot::hbxAbsDiffVc3s32, {{12, 4}}, {12, 4}},
                 [&](Pass& r) {
                   hbxAbsDiffVc3s32(src(r).ptr<int32_t>(), iv[0], iv[1], iv[2], r.w, r.h, src(r).stride, r.dst->ptr<int32_t>(), r.dst->stride);
                 },
                 s32Model(3));
  sweep<int32_t>({hbx::slot::hbxAbsDiffVc4s32, {{16, 4}}, {16, 4}},
                 [&](Pass& r) {
                   hbxAbsDiffVc4s32(src(r).ptr<int32_t>(), iv[0], iv[1], iv[2], iv[3], r.w, r.h, src(r).stride, r.dst->ptr<int32_t>(),
                                    r.dst->stride);
                 },
                 s32Model(4));
  sweep<float>({hbx::slot::hbxAbsDiffVf32, {{4, 4}}, {4, 4}},
               [&](Pass& r) { hbxAbsDiffVf32(src(r).ptr<float>(), fv[0], r.w, r.h, src(r).stride, r.dst->ptr<float>(), r.dst->stride); },
               f32Model(1));
  sweep<float>({hbx::slot::hbxAbsDiffVc3f32, {{12, 4}}, {12, 4}},
               [&](Pass& r) {
                 hbxAbsDiffVc3f32(src(r).ptr<float>(), fv[0], fv[1], fv[2], r.w, r.h, src(r).stride, r.dst->ptr<float>(), r.dst->stride);
               },
               f32Model(3));
  sweep<float>({hbx::slot::hbxAbsDiffVc4f32, {{16, 4}}, {16, 4}},
               [&](Pass& r) {
                 hbxAbsDiffVc4f32(src(r).ptr<float>(), fv[0], fv[1], fv[2], fv[3], r.w, r.h, src(r).stride, r.dst->ptr<float>(),
                                  r.dst->stride);
               },
               f32Model(4));
}

// Each bad call must log exactly one error: a null pointer, a zero size, or a nonzero stride
// shorter than a row, such as 47 bytes for four pixels of 12. In the overflow case 2^28 pixels of
// 16 bytes make 2^32, which is 0 in 32 bits.
TEST_F(AbsDiff, RejectionsWriteOneErrorLineAndNothingElse) {
  const uint32_t w = 5, h = 2;
  Plane a(64, h), b(64, h), d(64, h);
  d.fill(0x11);
  const auto untouched = d.payload();
  auto u8 = [&](const uint8_t* s1, uint32_t ww, uint32_t hh, uint32_t ss, uint32_t ds) {
    return errorLines([&] { hbxAbsDiffu8(s1, b.data(), ww, hh, ss, d.data(), ds); });
  };
  EXPECT_EQ(u8(nullptr, w, h, 0, 0), 1u);
  EXPECT_EQ(u8(a.data(), 0, h, 0, 0), 1u);
  EXPECT_EQ(u8(a.data(), w, 0, 0, 0), 1u);
  EXPECT_EQ(u8(a.data(), w, h, 0, w - 1), 1u);
  EXPECT_EQ(u8(a.data(), w, h, w - 1, 0), 1u);
  EXPECT_EQ(errorLines([&] { hbxAbsDiffs32(a.as<int32_t>(), b.as<int32_t>(), 4, h, 4 * 4 - 4, d.as<int32_t>(), 0); }), 1u);
  EXPECT_EQ(errorLines([&] { hbxAbsDiffVc3s32(a.as<int32_t>(), 1, 2, 3, 4, 1, 12 * 4 - 1, d.as<int32_t>(), 0); }), 1u);
  EXPECT_EQ(errorLines([&] { hbxAbsDiffVc4f32(a.as<float>(), 1, 2, 3, 4, 1, 1, 0, nullptr, 0); }), 1u);
  // A width whose row size does not fit 32 bits: a zero stride must not turn into a short one.
  EXPECT_EQ(errorLines([&] { hbxAbsDiffVc4s32(a.as<int32_t>(), 1, 2, 3, 4, 1u << 28, 1, 0, d.as<int32_t>(), 0); }), 1u);
  EXPECT_EQ(d.payload(), untouched);
  // Accepted with packed strides: rows 12w bytes apart.
  Plane s(12 * 3, 2), o(12 * 3, 2);
  s.fillRandom(3);
  // Stride 0 means packed rows, so row 1 starts at byte 36. Only that row is compared, as a wrong
  // stride would show there.
  hbxAbsDiffVc3s32(s.as<int32_t>(), 0, 0, 0, 3, 2, 0, o.as<int32_t>(), 0);
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(get<int32_t>(o.row(1), i), modelS32(get<int32_t>(s.row(1), i), 0));
}

// The cases pin a size limit of 25344 that must be exceeded: 176 * 144 for u8, 8 * 88 * 36 for f32
// and 16 * 12 * 132 bytes for the four-channel s32 form all equal it and go to level 1. The width
// rule shows only in the two-image u8 form; the value form keeps a width of 24 on the DSP.
TEST_F(AbsDiff, DspRulesMoveSmallOrMisalignedCallsToLevelOne) {
  const uint32_t W = 64, H = 400;  // w*h = 25600
  Plane a(W * 16, H), b(W * 16, H), d(W * 16, H);
  struct Case {
    const char* what;
    std::function<void()> call;
    int want;
  };
  auto u8 = [&](uint32_t w, uint32_t h, uint32_t stride, uint32_t off) {
    // The offset moves the first source alone, so one misaligned pointer is enough to leave the
    // DSP. Sizes are captured by copy since the closure outlives this call.
    return [&, w, h, stride, off] { hbxAbsDiffu8(a.data() + off, b.data(), w, h, stride, d.data(), stride); };
  };
  auto vu8 = [&](uint32_t w, uint32_t h, uint32_t stride) {
    return [&, w, h, stride] { hbxAbsDiffVu8(a.data(), 9, w, h, stride, d.data(), stride); };
  };
  auto f32 = [&](uint32_t w, uint32_t h) { return [&, w, h] { hbxAbsDifff32(a.as<float>(), b.as<float>(), w, h, 0, d.as<float>(), 0); }; };
  const Case cases[] = {
      {"u8 large", u8(W, H, W, 0), HBX_LEVEL_DSP},
      {"u8 w below 32", u8(24, 1200, 24, 0), HBX_LEVEL_VECTOR},
      {"u8 at the limit", u8(176, 144, 176, 0), HBX_LEVEL_VECTOR},
      {"u8 stride not %8", u8(W, H, W + 4, 0), HBX_LEVEL_VECTOR},
      {"u8 pointer not %8", u8(W, H, W, 4), HBX_LEVEL_VECTOR},
      {"value u8 w below 32", vu8(24, 1200, 24), HBX_LEVEL_DSP},
      {"f32 8wh at the limit", f32(88, 36), HBX_LEVEL_VECTOR},
      {"f32 8wh one above", f32(3169, 1), HBX_LEVEL_DSP},
      {"value c4 s32 bytes", [&] { hbxAbsDiffVc4s32(a.as<int32_t>(), 0, 0, 0, 0, 12, 133, 0, d.as<int32_t>(), 0); }, HBX_LEVEL_DSP},
      {"value c4 s32 bytes at the limit",
       [&] { hbxAbsDiffVc4s32(a.as<int32_t>(), 0, 0, 0, 0, 12, 132, 0, d.as<int32_t>(), 0); }, HBX_LEVEL_VECTOR},
  };
  for (const Case& c : cases) {
    hbxtest::buildAllLevels();
    // The previous case left these slots at the GPU level, so they go back to DSP before the rules
    // are tried.
    for (auto s : {hbx::slot::hbxAbsDiffu8, hbx::slot::hbxAbsDiffVu8, hbx::slot::hbxAbsDifff32, hbx::slot::hbxAbsDiffVc4s32})
      hbxtest::setLevel(s, HBX_LEVEL_DSP);
    HW_constraint_checks_enable = 1;
    EXPECT_EQ(calledLevel(c.call), c.want) << c.what;
    HW_constraint_checks_enable = 0;
    // The same call with the checks off must stay on the DSP, which shows that the rules caused
    // the move to level 1.
    EXPECT_EQ(calledLevel(c.call), HBX_LEVEL_DSP) << c.what << ", checks off";
    hbxtest::setLevel(hbx::slot::hbxAbsDiffu8, HBX_LEVEL_GPU);
    hbxtest::setLevel(hbx::slot::hbxAbsDiffVu8, HBX_LEVEL_GPU);
    hbxtest::setLevel(hbx::slot::hbxAbsDifff32, HBX_LEVEL_GPU);
    hbxtest::setLevel(hbx::slot::hbxAbsDiffVc4s32, HBX_LEVEL_GPU);
    EXPECT_EQ(calledLevel(c.call), HBX_LEVEL_GPU) << c.what << ", level 3 has no rules";
  }
  // The loop leaves this global flag at 0, so it is switched on again for the tests that follow.
  HW_constraint_checks_enable = 1;
}

}  // namespace
