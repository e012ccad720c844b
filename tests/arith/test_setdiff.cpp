// Set elements, image differences, lookup, depth conversion, copy and cross product: every
// entry point at every level against a model of its documented definition, rejections and
// level rules.
#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>

#include <algorithm>
#include <climits>
#include <array>

#include "tests/arith/arith_test.h"

namespace {
using namespace arithtest;
using hbxtest::Plane;

// SetUp runs before each test, so the levels are built before a test pins a slot to one of them
// with setLevel or atEachLevel.
class SetDiff : public ::testing::Test {
 protected:
  void SetUp() override { hbxtest::buildAllLevels(); }
};

// ---- Set elements ---------------------------------------------------------------------------
template <class T, size_t C>
void sweepSet(hbx::SlotRef slot, const std::array<T, C>& v, const std::function<void(Pass&)>& call) {
  // The empty braces mean no source image; the last pair gives the bytes of one pixel and of one
  // element. The index i counts elements along the row, not pixels, so v[i % C] is the channel
  // value: with C = 3, i = 4 picks v[1], the second channel of the second pixel.
  sweep<T>({slot, {}, {uint32_t(C * sizeof(T)), uint32_t(sizeof(T))}}, call,
           [&](const Pass&, uint32_t, size_t i) { return v[i % C]; });
}

TEST_F(SetDiff, SetElementsFillEveryChannelAtEveryLevel) {
  // Both ends of the byte range and the two values on either side of the sign bit, so a value
  // sign-extended on its way into a wider register would show.
  const std::array<uint8_t, 4> u{0x00, 0xFF, 0x80, 0x7F};
  const std::array<int32_t, 4> s{INT_MIN, -1, 7, INT_MAX};
  // 1e-40f lies below the smallest normal float, about 1.18e-38, so arithmetic that flushes
  // subnormals would lose it. NaN does not equal itself and -0.0f equals 0.0f, so a fill has to
  // carry the bits through rather than compute with them.
  const std::array<float, 4> f{-0.0f, NAN, 1e-40f, -3.5f};
  auto d = [](Pass& r) -> Image& { return *r.dst; };
  // The last two arguments differ between calls, 7 and 9 here, 0 and UINT32_MAX for c4u8 and 0
  // elsewhere, while the model takes no account of them. A fill that depended on them would fail
  // the sweep.
  sweepSet<uint8_t, 1>(hbx::slot::hbxSetElementsu8, {u[1]},
                       [&](Pass& r) { hbxSetElementsu8(d(r).ptr<uint8_t>(), r.w, r.h, d(r).stride, u[1], 7, 9); });
  sweepSet<uint8_t, 3>(hbx::slot::hbxSetElementsc3u8, {u[0], u[1], u[2]}, [&](Pass& r) {
    hbxSetElementsc3u8(d(r).ptr<uint8_t>(), r.w, r.h, d(r).stride, u[0], u[1], u[2], 0, 0);
  });
  sweepSet<uint8_t, 4>(hbx::slot::hbxSetElementsc4u8, u, [&](Pass& r) {
    hbxSetElementsc4u8(d(r).ptr<uint8_t>(), r.w, r.h, d(r).stride, u[0], u[1], u[2], u[3], 0, UINT32_MAX);
  });
  sweepSet<int32_t, 1>(hbx::slot::hbxSetElementss32, {s[0]},
                       [&](Pass& r) { hbxSetElementss32(d(r).ptr<int32_t>(), r.w, r.h, d(r).stride, s[0], 0, 0); });
  // The three-channel fill skips s[2] so that INT_MIN, -1 and INT_MAX all appear in one pixel.
  sweepSet<int32_t, 3>(hbx::slot::hbxSetElementsc3s32, {s[0], s[1], s[3]}, [&](Pass& r) {
    hbxSetElementsc3s32(d(r).ptr<int32_t>(), r.w, r.h, d(r).stride, s[0], s[1], s[3], 0, 0);
  });
  sweepSet<int32_t, 4>(hbx::slot::hbxSetElementsc4s32, s, [&](Pass& r) {
    hbxSetElementsc4s32(d(r).ptr<int32_t>(), r.w, r.h, d(r).stride, s[0], s[1], s[2], s[3], 0, 0);
  });
  sweepSet<float, 1>(hbx::slot::hbxSetElementsf32, {f[3]},
                     [&](Pass& r) { hbxSetElementsf32(d(r).ptr<float>(), r.w, r.h, d(r).stride, f[3], 0, 0); });
  sweepSet<float, 3>(hbx::slot::hbxSetElementsc3f32, {f[0], f[2], f[3]}, [&](Pass& r) {
    hbxSetElementsc3f32(d(r).ptr<float>(), r.w, r.h, d(r).stride, f[0], f[2], f[3], 0, 0);
  });
  // This is the one fill that passes the NaN, f[1]; the one- and three-channel calls above leave
  // it out.
  sweepSet<float, 4>(hbx::slot::hbxSetElementsc4f32, f, [&](Pass& r) {
    hbxSetElementsc4f32(d(r).ptr<float>(), r.w, r.h, d(r).stride, f[0], f[1], f[2], f[3], 0, 0);
  });
}

TEST_F(SetDiff, SetElementsChecksAndZeroStride) {
  // dstStride 0 and w = 10: packed rows of 40 bytes, at every level.
  hbxtest::atEachLevel(hbx::slot::hbxSetElementsc4u8, [&](int level) {
    // The plane is exactly 10 x 4 = 40 bytes wide, so a row step other than 40 would misplace the
    // second and third rows or run into the guards.
    Plane p(40, 3);
    hbxSetElementsc4u8(p.data(), 10, 3, 0, 1, 2, 3, 4, 0, 0);
    // The channels were given as 1, 2, 3, 4, so byte i holds i % 4 + 1: byte 5 is 5 % 4 + 1 = 2,
    // the second channel of the second pixel.
    for (uint32_t y = 0; y < 3; ++y)
      for (uint32_t i = 0; i < 40; ++i) ASSERT_EQ(p.row(y)[i], i % 4 + 1) << "level " << level;
    EXPECT_TRUE(p.guardsIntact());
  });
  Plane p(64, 2);
  // The strides rejected here are one byte short of a row: 39 against 10 x 4 = 40, then 23 against
  // 2 x 12 = 24, 31 against 2 x 16 = 32 and 5 against 2 x 3 = 6. The number of error lines is what
  // shows the refusal.
  EXPECT_EQ(errorLines([&] { hbxSetElementss32(p.as<int32_t>(), 10, 1, 39, 5, 0, 0); }), 1u);
  // Stride 0 is valid, so the null pointer is the sole reason for this refusal; the next call does
  // the same for a width of 0.
  EXPECT_EQ(errorLines([&] { hbxSetElementsu8(nullptr, 10, 1, 0, 5, 0, 0); }), 1u);
  EXPECT_EQ(errorLines([&] { hbxSetElementsu8(p.data(), 0, 1, 0, 5, 0, 0); }), 1u);
  EXPECT_EQ(errorLines([&] { hbxSetElementsc3f32(p.as<float>(), 2, 2, 23, 1, 2, 3, 0, 0); }), 1u);
  EXPECT_EQ(errorLines([&] { hbxSetElementsc4s32(p.as<int32_t>(), 2, 2, 31, 1, 2, 3, 4, 0, 0); }), 1u);
  EXPECT_EQ(errorLines([&] { hbxSetElementsc3u8(p.data(), 2, 2, 5, 1, 2, 3, 0, 0); }), 1u);
  // All the calls on this plane were refused, so one check at the end covers them together.
  EXPECT_TRUE(p.untouched());
  // The DSP rule: 4 * w * h at the limit runs at level 1 with the checks on, at 2 without.
  Plane big(4 * 6336, 2);
  hbxtest::setLevel(hbx::slot::hbxSetElementss32, HBX_LEVEL_DSP);
  HW_constraint_checks_enable = 1;
  // 4 x 6336 x 1 = 25344 is the limit itself and still falls back; one element more gives 25348
  // and stays at the DSP level. That extra element lands past the first row, which the plane's
  // second row leaves room for.
  EXPECT_EQ(calledLevel([&] { hbxSetElementss32(big.as<int32_t>(), 6336, 1, 0, 1, 0, 0); }), HBX_LEVEL_VECTOR);
  EXPECT_EQ(calledLevel([&] { hbxSetElementss32(big.as<int32_t>(), 6337, 1, 0, 1, 0, 0); }), HBX_LEVEL_DSP);
  // With the checks off the same call at the limit is no longer moved, which shows that the
  // fallback above came from the size rule and not from the slot's level.
  HW_constraint_checks_enable = 0;
  EXPECT_EQ(calledLevel([&] { hbxSetElementss32(big.as<int32_t>(), 6336, 1, 0, 1, 0, 0); }), HBX_LEVEL_DSP);
  // The flag is shared state that outlives the test, so it is switched back on for the tests that
  // expect the rules to apply.
  HW_constraint_checks_enable = 1;
}

// ---- Image differences ----------------------------------------------------------------------
int64_t clampTo(int64_t v, int64_t lo, int64_t hi) { return std::min(std::max(v, lo), hi); }

TEST_F(SetDiff, ImageDifferencesAtEveryLevel) {
  // Picks source image k of the pass; k = 0 is the minuend and k = 1 the subtrahend.
  auto s = [](Pass& r, int k) -> Image& { return (*r.src)[k]; };
  // The spec lists one pair per source and then the destination pair, each giving bytes per pixel
  // and per element.
  sweep<uint8_t>({hbx::slot::hbxImageDiffu8, {{1, 1}, {1, 1}}, {1, 1}},
                 [&](Pass& r) {
                   // One source stride is passed for both images, so the two sources of a pass
                   // must be laid out with the same stride. The stride of image 0 stands for both.
                   hbxImageDiffu8_v2(s(r, 0).ptr<uint8_t>(), s(r, 1).ptr<uint8_t>(), r.w, r.h, s(r, 0).stride,
                                     r.dst->ptr<uint8_t>(), r.dst->stride);
                 },
                 [](const Pass& r, uint32_t y, size_t i) {
                   // The subtraction runs in int64_t, so a negative result survives until the
                   // clamp: 3 - 5 = -2 becomes 0 instead of wrapping to 254.
                   return uint8_t(clampTo(int64_t{r.in<uint8_t>(0, y, i)} - r.in<uint8_t>(1, y, i), 0, 255));
                 });
  sweep<int8_t>({hbx::slot::hbxImageDiffu8s8, {{1, 1}, {1, 1}}, {1, 1}},
                [&](Pass& r) {
                  hbxImageDiffu8s8(s(r, 0).ptr<uint8_t>(), s(r, 1).ptr<uint8_t>(), r.w, r.h, s(r, 0).stride,
                                   r.dst->ptr<int8_t>(), r.dst->stride);
                },
                [](const Pass& r, uint32_t y, size_t i) {
                  // Two bytes differ by -255 to 255, which does not fit int8_t, so both ends
                  // clamp: 200 - 10 = 190 becomes 127, and 10 - 200 = -190 becomes -128.
                  return int8_t(clampTo(int64_t{r.in<uint8_t>(0, y, i)} - r.in<uint8_t>(1, y, i), -128, 127));
                });
  sweep<float>({hbx::slot::hbxImageDiffu8f32, {{1, 1}, {1, 1}}, {4, 4}},
               [&](Pass& r) {
                 hbxImageDiffu8f32(s(r, 0).ptr<uint8_t>(), s(r, 1).ptr<uint8_t>(), r.w, r.h, s(r, 0).stride,
                                   r.dst->ptr<float>(), r.dst->stride);
               },
               [](const Pass& r, uint32_t y, size_t i) {
                 // No clamp is needed, as whole numbers from -255 to 255 are exact in a float.
                 return float(int64_t{r.in<uint8_t>(0, y, i)} - r.in<uint8_t>(1, y, i));
               });
  sweep<int16_t>({hbx::slot::hbxImageDiffs16, {{2, 2}, {2, 2}}, {2, 2}},
                 [&](Pass& r) {
                   hbxImageDiffs16(s(r, 0).ptr<int16_t>(), s(r, 1).ptr<int16_t>(), r.w, r.h, s(r, 0).stride,
                                   r.dst->ptr<int16_t>(), r.dst->stride);
                 },
                 [](const Pass& r, uint32_t y, size_t i) {
                   // In 16 bits 32767 - (-1) would overflow; in 64 bits it is 32768 and clamps to
                   // 32767.
                   return int16_t(clampTo(int64_t{r.in<int16_t>(0, y, i)} - r.in<int16_t>(1, y, i), -32768, 32767));
                 });
  sweep<float>({hbx::slot::hbxImageDifff32, {{4, 4}, {4, 4}}, {4, 4}},
               [&](Pass& r) {
                 hbxImageDifff32(s(r, 0).ptr<float>(), s(r, 1).ptr<float>(), r.w, r.h, s(r, 0).stride,
                                 r.dst->ptr<float>(), r.dst->stride);
               },
               [](const Pass& r, uint32_t y, size_t i) {
                 return float(double{r.in<float>(0, y, i)} - double{r.in<float>(1, y, i)});  // exact, then one rounding
               });
}

TEST_F(SetDiff, ImageDifferenceCornerValues) {
  // The pairs give the differences -255, 255, 0, 0, 128 and -128. The last two sit at the int8_t
  // limits: 128 is one too many and clamps to 127, while -128 just fits.
  const uint8_t a[] = {0, 255, 255, 0, 128, 127}, b[] = {255, 0, 255, 0, 0, 255};
  int8_t s8[6];
  float f[6];
  uint8_t u8[6];
  hbxImageDiffu8s8(a, b, 6, 1, 0, s8, 0);
  EXPECT_EQ(std::vector<int>(s8, s8 + 6), (std::vector<int>{-128, 127, 0, 0, 127, -128}));
  hbxImageDiffu8f32(a, b, 6, 1, 0, f, 0);
  EXPECT_EQ(std::vector<float>(f, f + 6), (std::vector<float>{-255, 255, 0, 0, 128, -128}));
  // This form takes no strides and works on packed rows. Negative differences become 0, so the
  // first and last pairs both give 0.
  hbxImageDiffu8(a, b, 6, 1, u8);
  EXPECT_EQ(std::vector<int>(u8, u8 + 6), (std::vector<int>{0, 255, 0, 0, 128, 0}));
  // -32768 - 1 and 32767 + 1 each pass the int16_t range by one and must saturate; 5 - 7 = -2 is
  // the ordinary case.
  const int16_t x[] = {-32768, 32767, 5}, yv[] = {1, -1, 7};
  int16_t d[3];
  hbxImageDiffs16(x, yv, 3, 1, 0, d, 0);
  EXPECT_EQ(std::vector<int>(d, d + 3), (std::vector<int>{-32768, 32767, -2}));
}

TEST_F(SetDiff, ImageDifferenceRejectionsAndStrides) {
  Plane a(64, 4), b(64, 4), d(256, 4);
  // Takes the source and destination strides for an 8 x 2 image, so that one of them can be too
  // short while the other stays 0, which is valid.
  const auto u8 = [&](uint32_t ss, uint32_t ds) {
    return errorLines([&] { hbxImageDiffu8_v2(a.data(), b.data(), 8, 2, ss, d.data(), ds); });
  };
  // A row is 8 bytes, so 7 is the largest stride that is too short; it is tried on the source side
  // and then on the destination side.
  EXPECT_EQ(u8(7, 0), 1u);
  EXPECT_EQ(u8(0, 7), 1u);
  EXPECT_EQ(errorLines([&] { hbxImageDiffu8(a.data(), nullptr, 8, 2, d.data()); }), 1u);
  EXPECT_EQ(errorLines([&] { hbxImageDiffu8(a.data(), b.data(), 0, 2, d.data()); }), 1u);
  // The limit follows the element size: 8 elements need 16 bytes as int16_t and 32 as float, so 15
  // here and 31 on the next line are one short.
  EXPECT_EQ(errorLines([&] { hbxImageDiffs16(a.as<int16_t>(), b.as<int16_t>(), 8, 2, 15, d.as<int16_t>(), 0); }), 1u);
  EXPECT_EQ(errorLines([&] { hbxImageDifff32(a.as<float>(), b.as<float>(), 8, 2, 31, d.as<float>(), 0); }), 1u);
  // A stride of 8 would do for the byte sources, but the destination holds floats and needs 8 x 4
  // = 32.
  EXPECT_EQ(errorLines([&] { hbxImageDiffu8f32(a.data(), b.data(), 8, 2, 0, d.as<float>(), 8); }), 1u);
  EXPECT_EQ(errorLines([&] { hbxImageDiffu8s8(a.data(), b.data(), 8, 1, 0, nullptr, 0); }), 1u);
  // This has to come before the next call, which is valid and writes to d.
  EXPECT_TRUE(d.untouched());
  // Exactly 32 is accepted, which fixes the boundary from the other side.
  EXPECT_EQ(errorLines([&] { hbxImageDiffu8f32(a.data(), b.data(), 8, 2, 0, d.as<float>(), 32); }), 0u);

  // The first revision reaches its implementation with strides of w: rows 100 bytes apart.
  Plane s1(100, 3), s2(100, 3), o(100, 3);
  s1.fillRandom(5), s2.fillRandom(6);
  hbxImageDiffu8(s1.data(), s2.data(), 100, 3, o.data());
  // The uint8_t operands are promoted to int, so the difference can go below zero and std::max(0,
  // ...) acts as the saturation.
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 100; ++x) ASSERT_EQ(o.row(y)[x], std::max(0, s1.row(y)[x] - s2.row(y)[x]));
}

TEST_F(SetDiff, ImageDifferenceLevelRules) {
  Plane a(2048 * 4, 16), b(2048 * 4, 16), d(2048 * 4, 16);
  struct Case {
    const char* what;
    hbx::SlotRef slot;
    std::function<void()> call;
    int dsp, gpu;  // level with checks on at level 2, and at level 3
  };
  // Builds the call for one table row. The offset moves the first source alone, so one misaligned
  // pointer out of three is enough to test the alignment rule; ss serves as source and destination
  // stride.
  auto s16 = [&](uint32_t w, uint32_t h, uint32_t ss, uint32_t off) {
    // The numbers are captured by value because the returned lambda outlives this call; the planes
    // are captured by reference and live until the test ends.
    return [&, w, h, ss, off] {
      hbxImageDiffs16(reinterpret_cast<int16_t*>(a.data() + off), b.as<int16_t>(), w, h, ss, d.as<int16_t>(), ss);
    };
  };
  auto u8 = [&](uint32_t w, uint32_t h) { return [&, w, h] { hbxImageDiffu8(a.data(), b.data(), w, h, d.data()); }; };
  // The two levels have different rules. A 16 x 16 image, or a width of 7, leaves the DSP but not
  // the GPU, while an 8-byte offset leaves the GPU but not the DSP. Stride 4092 = 511 x 8 + 4
  // leaves both. For u8, width 2044 = 255 x 8 + 4 moves the DSP call alone. The fallback is the
  // vector level in each case.
  const Case cases[] = {
      {"s16 large", hbx::slot::hbxImageDiffs16, s16(2048, 16, 0, 0), HBX_LEVEL_DSP, HBX_LEVEL_GPU},
      {"s16 small", hbx::slot::hbxImageDiffs16, s16(16, 16, 0, 0), HBX_LEVEL_VECTOR, HBX_LEVEL_GPU},
      {"s16 misaligned", hbx::slot::hbxImageDiffs16, s16(2048, 16, 0, 8), HBX_LEVEL_DSP, HBX_LEVEL_VECTOR},
      {"s16 stride not %8", hbx::slot::hbxImageDiffs16, s16(2046, 16, 4092, 0), HBX_LEVEL_VECTOR, HBX_LEVEL_VECTOR},
      {"s16 w 7", hbx::slot::hbxImageDiffs16, s16(7, 4000, 16, 0), HBX_LEVEL_VECTOR, HBX_LEVEL_GPU},
      {"u8 w not %8", hbx::slot::hbxImageDiffu8, u8(2044, 16), HBX_LEVEL_VECTOR, HBX_LEVEL_GPU},
      {"u8 large", hbx::slot::hbxImageDiffu8, u8(2048, 16), HBX_LEVEL_DSP, HBX_LEVEL_GPU},
  };
  // Each case is called three times: at the DSP level with the checks on, there again with them
  // off, and at the GPU level with them on.
  for (const Case& c : cases) {
    hbxtest::setLevel(c.slot, HBX_LEVEL_DSP);
    HW_constraint_checks_enable = 1;
    EXPECT_EQ(calledLevel(c.call), c.dsp) << c.what;
    HW_constraint_checks_enable = 0;
    EXPECT_EQ(calledLevel(c.call), HBX_LEVEL_DSP) << c.what << ", checks off";
    // The gpu column assumes the checks are on, so the flag goes back before the level changes.
    HW_constraint_checks_enable = 1;
    hbxtest::setLevel(c.slot, HBX_LEVEL_GPU);
    EXPECT_EQ(calledLevel(c.call), c.gpu) << c.what;
  }
}

// Whether the OpenCL loader finds any device.
bool deviceThere() {
  cl_uint n = 0;
  cl_platform_id p = nullptr;
  // Room for one platform is offered, while n receives the number available. A loader with no
  // platform can report an error or a count of 0, and both mean no device.
  if (clGetPlatformIDs(1, &p, &n) != CL_SUCCESS || n == 0) return false;
  cl_uint d = 0;
  // Zero entries and a null list ask for the count alone. OpenCL returns an error code when
  // nothing matches, which also gives false here.
  return clGetDeviceIDs(p, CL_DEVICE_TYPE_ALL, 0, nullptr, &d) == CL_SUCCESS && d > 0;
}

// The OpenCL kernel at odd widths, padded destination rows, against the reference.
TEST_F(SetDiff, GpuDifferenceMatchesTheReferenceAtOddWidths) {
  // A machine without a device skips the test instead of failing it.
  if (!deviceThere()) GTEST_SKIP() << "no OpenCL device here";
  for (uint32_t w : {1u, 7u, 33u, 1001u}) {
    // The source stride rounds 2w up to a multiple of 16, and the destination gets 8 bytes more: w
    // = 7 gives 14, then 16 and 24; w = 33 gives 66, then 80 and 88.
    const uint32_t h = 5, ss = (2 * w + 15) / 16 * 16, ds = ss + 8;  // padded rows, strides of 8
    // The result planes are ds bytes wide, not 2w, so the padding belongs to the payload compared
    // below, and a kernel that wrote past the last pixel of a row would be caught.
    Plane a(ss, h), b(ss, h), want(ds, h), got(ds, h);
    a.fillRandom(w), b.fillRandom(w + 1);
    hbxtest::setLevel(hbx::slot::hbxImageDiffs16, HBX_LEVEL_REFERENCE);
    hbxImageDiffs16(a.as<int16_t>(), b.as<int16_t>(), w, h, ss, want.as<int16_t>(), ds);
    hbxtest::setLevel(hbx::slot::hbxImageDiffs16, HBX_LEVEL_GPU);
    // The level is asserted as well as the pixels, since a call that fell back to another level
    // could give the right picture without running the kernel.
    EXPECT_EQ(calledLevel([&] { hbxImageDiffs16(a.as<int16_t>(), b.as<int16_t>(), w, h, ss, got.as<int16_t>(), ds); }),
              HBX_LEVEL_GPU);
    EXPECT_EQ(got.payload(), want.payload()) << "w " << w;
    EXPECT_TRUE(got.guardsIntact());
  }
}

// ---- Lookup and depth ---------------------------------------------------------------------
TEST_F(SetDiff, LookupAndDepthAtEveryLevel) {
  std::vector<uint8_t> lut(256);
  // 97 is odd, so i * 97 + 31 modulo 256 gives 256 different values, and a lookup at a wrong index
  // gives a wrong byte. For instance lut[0] = 31 and lut[3] = 322 - 256 = 66.
  for (int i = 0; i < 256; ++i) lut[i] = static_cast<uint8_t>(i * 97 + 31);
  auto s = [](Pass& r) -> Image& { return (*r.src)[0]; };
  sweep<uint8_t>({hbx::slot::hbxTableLookupu8, {{1, 1}}, {1, 1}},
                 [&](Pass& r) {
                   ASSERT_EQ(hbxTableLookupu8(s(r).ptr<uint8_t>(), r.w, r.h, s(r).stride, lut.data(), r.dst->ptr<uint8_t>(),
                                              r.dst->stride),
                             HBX_OK);
                 },
                 [&](const Pass& r, uint32_t y, size_t i) { return lut[r.in<uint8_t>(0, y, i)]; });
  // 8 is the largest shift accepted; the rejection test below shows 9 refused.
  for (uint32_t shift : {0u, 3u, 7u, 8u}) {
    sweep<int16_t>({hbx::slot::hbxConvertDepthu8s16, {{1, 1}}, {2, 2}},
                   [&](Pass& r) {
                     ASSERT_EQ(hbxConvertDepthu8s16(s(r).ptr<uint8_t>(), r.w, r.h, s(r).stride, shift, r.dst->ptr<int16_t>(),
                                                    r.dst->stride),
                               HBX_OK);
                   },
                   [&](const Pass& r, uint32_t y, size_t i) {
                     // Of these shifts 8 alone can saturate: 255 x 128 = 32640 still fits, but 128
                     // x 256 = 32768 clamps to 32767.
                     return int16_t(std::min<int64_t>(int64_t{r.in<uint8_t>(0, y, i)} * (1 << shift), 32767));
                   });
    for (int32_t policy : {HBX_OVERFLOW_WRAP, HBX_OVERFLOW_SATURATE})
      sweep<uint8_t>({hbx::slot::hbxConvertDepths16u8, {{2, 2}}, {1, 1}},
                     [&](Pass& r) {
                       ASSERT_EQ(hbxConvertDepths16u8(s(r).ptr<int16_t>(), r.w, r.h, s(r).stride, shift, policy,
                                                      r.dst->ptr<uint8_t>(), r.dst->stride),
                                 HBX_OK);
                     },
                     [&](const Pass& r, uint32_t y, size_t i) {
                       // floor rounds towards minus infinity, as an arithmetic right shift does:
                       // -5 at shift 3 is -0.625 and gives -1, where integer division would give
                       // 0.
                       const int64_t v = static_cast<int64_t>(std::floor(r.in<int16_t>(0, y, i) / double(1 << shift)));
                       // Wrapping keeps the low eight bits and saturation clamps: -1 becomes 255
                       // or 0, and 300 becomes 44 or 255.
                       return uint8_t(policy ? clampTo(v, 0, 255) : (v & 0xFF));
                     });
  }
}

TEST_F(SetDiff, LookupAndDepthRejections) {
  Plane s(64, 2), d(128, 2);
  const uint8_t lut[256] = {};
  EXPECT_EQ(hbxTableLookupu8(s.data(), 8, 2, 0, nullptr, d.data(), 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxTableLookupu8(s.data(), 8, 2, 7, lut, d.data(), 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxTableLookupu8(s.data(), 0, 2, 0, lut, d.data(), 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxConvertDepthu8s16(s.data(), 8, 2, 0, 9, d.as<int16_t>(), 0), HBX_BAD_ARGUMENT);
  // Eight int16_t values need 16 bytes, so a destination stride of 15 is one short; the narrowing
  // call below has the same fault on its source side.
  EXPECT_EQ(hbxConvertDepthu8s16(s.data(), 8, 2, 0, 0, d.as<int16_t>(), 15), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxConvertDepths16u8(s.as<int16_t>(), 8, 2, 15, 0, 0, d.data(), 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxConvertDepths16u8(s.as<int16_t>(), 8, 2, 0, 9, 0, d.data(), 0), HBX_BAD_ARGUMENT);
  // An unknown policy is refused by the implementation, at every level, with nothing written.
  hbxtest::atEachLevel(hbx::slot::hbxConvertDepths16u8, [&](int level) {
    for (int32_t policy : {2, -1, INT_MIN})
      EXPECT_EQ(hbxConvertDepths16u8(s.as<int16_t>(), 8, 2, 0, 1, policy, d.data(), 0), HBX_BAD_ARGUMENT) << level;
  });
  EXPECT_TRUE(d.untouched());
  // The largest valid shift is accepted. The call writes to d, so it has to follow the untouched
  // check.
  EXPECT_EQ(hbxConvertDepthu8s16(s.data(), 8, 2, 0, 8, d.as<int16_t>(), 0), HBX_OK);
}

// ---- Copy -----------------------------------------------------------------------------------
TEST_F(SetDiff, CopyMovesBytesEvenWhenTheBuffersOverlap) {
  hbxtest::atEachLevel(hbx::slot::hbxCopy, [&](int level) {
    // Lengths past 64 KiB, with shifts below and above a block, cover copies made in blocks.
    for (uint32_t n : {0u, 1u, 15u, 64u, 255u, 1000u, 150001u})
      for (int shift : {-70001, -67, -1, 0, 1, 33, 200, 3000, 65537}) {
        // The source starts at 70001 so that the largest backward shift, -70001, puts the target
        // at index 0. A negative shift is converted to size_t and wraps, which still gives the
        // right sum.
        const size_t from = 70001, to = from + shift;
        // The size covers the largest forward shift, 65537, and leaves 1000 bytes beyond its end
        // where an overrun would show.
        std::vector<uint8_t> buf(from + n + 65537 + 1000), want;
        // i * 7 alone repeats after 256 bytes, so a block copied from 256 bytes away would look
        // right; adding i / 256 makes neighbouring blocks differ.
        for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i * 7 + i / 256);
        want = buf;
        // memmove is the model because it is defined for overlapping ranges; memcpy is not.
        std::memmove(want.data() + to, want.data() + from, n);
        ASSERT_EQ(hbxCopy(buf.data() + from, buf.data() + to, n), 0);
        // The whole buffer is compared, so bytes changed outside the target range fail too.
        ASSERT_EQ(buf, want) << "level " << level << " n " << n << " shift " << shift;
      }
    uint8_t x = 1;
    // A null on either side with a length of 1 returns -1, whereas the copies above return 0, also
    // for n = 0.
    EXPECT_EQ(hbxCopy(&x, nullptr, 1), -1);
    EXPECT_EQ(hbxCopy(nullptr, &x, 1), -1);
  });
}

// ---- Cross product --------------------------------------------------------------------------
TEST_F(SetDiff, CrossProductsAtEveryLevel) {
  // 37 is odd, so vectors taken two, four or eight at a time leave a remainder for the tail code.
  const uint32_t count = 37;
  std::vector<float> a(3 * count), b(3 * count);
  // Dividing by 7 gives values that are mostly inexact in binary, so the products are rounded and
  // differences in rounding can show.
  for (size_t i = 0; i < a.size(); ++i) a[i] = float(int(i * 37 % 101) - 50) / 7.0f, b[i] = float(int(i * 53 % 97) - 48) * 1.25f;
  // The NaN is the x of vector 0 and must reach its y and z results but not its x result, which
  // does not use it. b[5] is the z of vector 1, so the infinity enters its x and y.
  a[0] = NAN, b[5] = INFINITY;
  auto model = [&](size_t v, int k) {
    const float* p = &a[3 * v];
    const float* q = &b[3 * v];
    // The two other axes in cyclic order: k = 0 gives i = 1 and j = 2, so the result is p[1] *
    // q[2] - p[2] * q[1].
    const int i = (k + 1) % 3, j = (k + 2) % 3;
    // Each product is stored as a float of its own before the subtraction. A fused multiply and
    // subtract rounds once instead and can differ in the last bit.
    const float x = p[i] * q[j], y = p[j] * q[i];
    return x - y;
  };
  // The slot belongs to another function, and the cross product is called under each of its
  // levels; the vector code is varied by the target loop inside.
  hbxtest::atEachLevel(hbx::slot::hbxCornerRefineSubPixu8, [&](int level) {
    for (int64_t t : hwy::SupportedAndGeneratedTargets()) {
      // Limits Highway's dynamic dispatch to target t, so one machine runs each of the versions it
      // supports.
      hwy::SetSupportedTargetsForTest(t);
      for (uint32_t n : {count, 1u, 0u}) {
        // The output is prefilled with -7, so the vectors from n onwards must still hold -7; with
        // n = 0 that is the whole array.
        std::vector<float> out(3 * count, -7.0f);
        ASSERT_EQ(hbxCrossProduct3x1f32(a.data(), b.data(), out.data(), n), HBX_OK);
        for (size_t v = 0; v < count; ++v)
          for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(same(out[3 * v + k], v < n ? model(v, k) : -7.0f)) << level << " " << hwy::TargetName(t) << " " << v;
      }
      // In place, the x result overwrites an input that y and z still need, so a vector has to be
      // read in full before any part is stored. The model reads a, which stays unchanged.
      std::vector<float> inPlace = a;
      ASSERT_EQ(hbxCrossProduct3x1f32(inPlace.data(), b.data(), inPlace.data(), count), HBX_OK);
      for (size_t v = 0; v < count; ++v)
        for (int k = 0; k < 3; ++k) ASSERT_TRUE(same(inPlace[3 * v + k], model(v, k)));
    }
    // 0 lifts the restriction; without it later calls would stay on the last target of the loop.
    hwy::SetSupportedTargetsForTest(0);
    // Nulls reach the implementation, which refuses them; no debug line at any level.
    EXPECT_EQ(hbxtest::levelOf([&] { EXPECT_EQ(hbxCrossProduct3x1f32(nullptr, b.data(), a.data(), 1), HBX_BAD_ARGUMENT); }), 0);
    // A null output is refused even for a count of 0, so the pointers are checked before an empty
    // job is accepted.
    EXPECT_EQ(hbxCrossProduct3x1f32(a.data(), b.data(), nullptr, 0), HBX_BAD_ARGUMENT);
  });
}

}  // namespace
