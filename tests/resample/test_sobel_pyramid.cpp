// Sobel-gradient pyramids at every level against a per-pixel model, on sizes that leave the
// vector kernel whole vectors, a lane-by-lane tail, or no inner column at all.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hobixopt.h"
#include "tests/resample/resample_test.h"
#include "tests/support/hbxtest.h"

namespace {

using resampletest::mirrorModel;

// The derivatives of pixel (x, y) of a w x h image.
void sobelModel(const std::vector<uint8_t>& s, int64_t w, int64_t h, int64_t x, int64_t y, int32_t& gx, int32_t& gy) {
  // The horizontal derivative kernel. The vertical one is its transpose, which is why the loop
  // below reads kx[i][j] for gy.
  static const int kx[3][3] = {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}};
  gx = gy = 0;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      // Neighbours outside the image are mapped back inside by mirrorModel, separately for each
      // axis, so border pixels need no special case.
      const int32_t p = s[static_cast<size_t>(mirrorModel(y + j - 1, h) * w + mirrorModel(x + i - 1, w))];
      gx += kx[j][i] * p;
      gy += kx[i][j] * p;
    }
}

template <class T>
T stored(int32_t g) {
  // The 8-bit form keeps the gradient divided by 8, rounded down. The extremes are 4 x 255 = 1020
  // and -1020, which give 127 and -128, exactly the range of int8_t. Wider types keep the full
  // value.
  return sizeof(T) == 1 ? static_cast<T>(g >> 3) : static_cast<T>(g);
}

// A base image size and its number of pyramid levels. n must not exceed 3, the length of the
// record arrays in checkGradients.
struct Size {
  uint32_t w, h, n;
};
// 136 x 40 and 75 x 9 give rows long enough for vectors and tails. The widths 2 and 1 have no
// inner column, and a single row or column makes the mirroring work on an axis of length one.
const Size kSizes[] = {{136, 40, 3}, {75, 9, 2}, {2, 2, 1}, {1, 5, 1}, {3, 1, 1}};

template <class T>
void checkGradients(hbx::SlotRef slot, int32_t (*create)(const hbxPyramidLevel*, hbxPyramidLevel*, hbxPyramidLevel*, uint32_t)) {
  for (const Size& sz : kSizes) {
    std::vector<uint8_t> img(size_t{sz.w} * sz.h);
    // A fixed multiplicative pattern gives varied bytes that are the same on each run, so a
    // failure can be repeated.
    for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    // Extremes in the first rows so that the full range reaches every kernel.
    for (uint32_t x = 0; x < sz.w && sz.h > 1; ++x) img[x] = (x / 3) % 2 ? 255 : 0;
    hbxPyramidLevel pyr[3], dx[3], dy[3];
    ASSERT_EQ(hbxPyramidAllocate_v3(pyr, sz.w, sz.h, sz.w + 7, 1, 0, sz.n, 0, 0), HBX_OK);
    // The source pyramid is built once, outside the level loop, so each level reads identical
    // input.
    ASSERT_EQ(hbxPyramidCreateu8_v3(img.data(), sz.w, sz.h, 0, sz.n, 0, pyr), HBX_OK);
    hbxtest::atEachLevel(slot, [&](int level) {
      SCOPED_TRACE(testing::Message() << sz.w << "x" << sz.h << " level " << level << " elem " << sizeof(T));
      // The gradient pyramids are allocated anew for each level and deleted at its end, so the
      // results of one level cannot be mistaken for those of the next.
      ASSERT_EQ(hbxPyramidAllocate_v3(dx, sz.w, sz.h, 0, sizeof(T), 0, sz.n, 0, 0), HBX_OK);
      ASSERT_EQ(hbxPyramidAllocate_v3(dy, sz.w, sz.h, 0, sizeof(T), 64, sz.n, 0, 0), HBX_OK);
      ASSERT_EQ(create(pyr, dx, dy, sz.n), 0);
      for (uint32_t i = 0; i < sz.n; ++i) {
        const uint32_t w = pyr[i].width, h = pyr[i].height;
        std::vector<uint8_t> lv(size_t{w} * h);
        // The level is copied row by row into a packed buffer because the model indexes by y * w,
        // while the record may have a longer stride. The model starts from this level as built, so
        // errors in the pyramid itself are not detected here.
        for (uint32_t y = 0; y < h; ++y) std::memcpy(&lv[size_t{y} * w], static_cast<uint8_t*>(pyr[i].data) + size_t{y} * pyr[i].stride, w);
        int bad = 0;
        // Reporting stops after five wrong pixels in a pyramid level, which keeps the log readable
        // when a whole kernel is wrong.
        for (uint32_t y = 0; y < h && bad < 5; ++y)
          for (uint32_t x = 0; x < w && bad < 5; ++x) {
            int32_t gx, gy;
            sobelModel(lv, w, h, x, y, gx, gy);
            T got[2];
            // memcpy reads an element of type T from a byte address without depending on alignment
            // or aliasing rules.
            std::memcpy(&got[0], static_cast<uint8_t*>(dx[i].data) + size_t{y} * dx[i].stride + x * sizeof(T), sizeof(T));
            std::memcpy(&got[1], static_cast<uint8_t*>(dy[i].data) + size_t{y} * dy[i].stride + x * sizeof(T), sizeof(T));
            if (got[0] != stored<T>(gx) || got[1] != stored<T>(gy)) {
              // The unary plus promotes int8_t to int, which prints as a number and not as a
              // character. The wanted values are printed as full gradients, before the division by
              // 8 of the 8-bit form.
              ADD_FAILURE() << "level " << i << " (" << x << ", " << y << "): " << +got[0] << ", " << +got[1] << " want "
                            << gx << ", " << gy;
              ++bad;
            }
          }
        EXPECT_EQ(dx[i].width, w);
        EXPECT_EQ(dy[i].height, h);
      }
      hbxPyramidDelete(dx, sz.n, 0);
      hbxPyramidDelete(dy, sz.n, 0);
    });
    hbxPyramidDelete(pyr, sz.n, 0);
  }
}

TEST(SobelPyramid, GradientsMatchTheModelAtEachLevel) {
  checkGradients<int16_t>(hbx::slot::hbxPyramidSobelGradientCreatei16, hbxPyramidSobelGradientCreatei16);
  checkGradients<int8_t>(hbx::slot::hbxPyramidSobelGradientCreatei8, hbxPyramidSobelGradientCreatei8);
  checkGradients<float>(hbx::slot::hbxPyramidSobelGradientCreatef32, hbxPyramidSobelGradientCreatef32);
}

TEST(SobelPyramid, RejectsNullsAndUnfitRecordsWithoutWriting) {
  hbxPyramidLevel pyr[2], dx[2], dy[2];
  std::vector<uint8_t> img(64 * 32, 9);
  ASSERT_EQ(hbxPyramidAllocate(pyr, 64, 32, 1, 2, 0), 0);
  ASSERT_EQ(hbxPyramidCreateu8(img.data(), 64, 32, 2, pyr), 0);
  ASSERT_EQ(hbxPyramidAllocate(dx, 64, 32, 2, 2, 0), 0);
  ASSERT_EQ(hbxPyramidAllocate(dy, 64, 32, 2, 2, 0), 0);
  // A known fill in level 0 of dx shows whether a rejected call wrote anything.
  std::memset(dx[0].data, 0x77, size_t{dx[0].stride} * dx[0].height);
  EXPECT_EQ(hbxPyramidSobelGradientCreatei16(nullptr, dx, dy, 2), -1);
  EXPECT_EQ(hbxPyramidSobelGradientCreatei16(pyr, nullptr, dy, 2), -1);
  EXPECT_EQ(hbxPyramidSobelGradientCreatei16(pyr, dx, nullptr, 2), -1);
  EXPECT_EQ(hbxPyramidSobelGradientCreatei8(pyr, dx, dy, 2), -1);  // records of 2-byte elements
  // Level 1 of a 64 x 32 pyramid is 32 x 16, so 15 no longer fits. The fault is in the last level,
  // yet level 0 must stay unwritten, so all records have to be checked before the first write.
  dy[1].height = 15;
  EXPECT_EQ(hbxPyramidSobelGradientCreatei16(pyr, dx, dy, 2), -1);
  EXPECT_EQ(static_cast<uint8_t*>(dx[0].data)[0], 0x77);
  dy[1].height = 16;
  EXPECT_EQ(hbxPyramidSobelGradientCreatei16(pyr, dx, dy, 2), 0);
  // The image is constant, so its gradient is 0. Reading 0 where 0x77 stood also proves that the
  // accepted call did write.
  EXPECT_EQ(static_cast<int16_t*>(dx[0].data)[0], 0);
  for (auto* p : {pyr, dx, dy}) hbxPyramidDelete(p, 2, 0);
}

TEST(SobelPyramid, DspRuleReadsLevelZero) {
  hbxPyramidLevel pyr[1], dx[1], dy[1];
  std::vector<uint8_t> img(160 * 160, 1);
  hbxtest::buildAllLevels();
  hbxSetHWFlag(1);
  hbxtest::setLevel(hbx::slot::hbxPyramidSobelGradientCreatef32, HBX_LEVEL_DSP);
  // 160 x 120 is 19200 pixels and falls back to the vector level; 160 x 160 is 25600 and stays on
  // the DSP.
  for (uint32_t h : {120u, 160u}) {
    ASSERT_EQ(hbxPyramidAllocate(pyr, 160, h, 1, 1, 0), 0);
    ASSERT_EQ(hbxPyramidCreateu8(img.data(), 160, h, 1, pyr), 0);
    ASSERT_EQ(hbxPyramidAllocate(dx, 160, h, 4, 1, 0), 0);
    ASSERT_EQ(hbxPyramidAllocate(dy, 160, h, 4, 1, 0), 0);
    const char c = hbxtest::levelOf([&] { EXPECT_EQ(hbxPyramidSobelGradientCreatef32(pyr, dx, dy, 1), 0); });
    EXPECT_EQ(c, hbxImplChar[h == 120 ? HBX_LEVEL_VECTOR : HBX_LEVEL_DSP]) << h;
    for (auto* p : {pyr, dx, dy}) hbxPyramidDelete(p, 1, 0);
  }
  // With a null source there is no level 0 to measure, so the call is reported at the selected DSP
  // level and still returns -1.
  EXPECT_EQ(hbxtest::levelOf([&] { EXPECT_EQ(hbxPyramidSobelGradientCreatef32(nullptr, dx, dy, 1), -1); }),
            hbxImplChar[HBX_LEVEL_DSP]);
  // The switch is global, so it is turned off again for the tests that follow.
  hbxSetHWFlag(0);
}

}  // namespace
