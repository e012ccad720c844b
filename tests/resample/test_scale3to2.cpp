// Reduction by 3 to 2 at every level against the area model, with the stride rules.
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

// Output (X, Y): block (X / 2, Y / 2), axis weights (2, 1, 0) for even outputs and (0, 1, 2)
// for odd ones, rounded to nearest.
uint8_t areaModel(const std::vector<uint8_t>& s, uint32_t w, uint32_t X, uint32_t Y) {
  // Each weight row sums to 3, so a full block weighs 9. With three equal rows of 10, 20, 30 the
  // even output sums to 3 * (2 * 10 + 20) = 120 and gives 13; the odd one sums to 3 * (20 + 2 *
  // 30) = 240 and gives 27.
  static const int wt[2][3] = {{2, 1, 0}, {0, 1, 2}};
  int sum = 0;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) sum += wt[Y % 2][j] * wt[X % 2][i] * s[size_t{Y / 2 * 3 + j} * w + X / 2 * 3 + i];
  // Ninths never land on an exact half, so adding 4 is enough to round to nearest: a sum of 4
  // gives 0 and a sum of 5 gives 1.
  return static_cast<uint8_t>((sum + 4) / 9);
}

TEST(Scale3To2, MatchesTheAreaModelAtEachLevel) {
  // Several shapes leave a remainder: 1000 x 7 uses only 999 columns and 6 rows. The 2 x 5 shape
  // is narrower than one block and has no output at all.
  const struct {
    uint32_t w, h, pad, offset;
  } shapes[] = {{300, 9, 0, 0}, {1000, 7, 9, 3}, {8, 3, 0, 0}, {2, 5, 0, 0}, {100, 4, 3, 1}};
  for (const auto& sh : shapes) {
    const auto img = randomImage(sh.w, sh.h, sh.w + 11 * sh.h);
    Plane src(sh.w, sh.h, sh.pad ? sh.w + sh.pad : 0, sh.offset);
    for (uint32_t y = 0; y < sh.h; ++y) std::memcpy(src.row(y), &img[size_t{y} * sh.w], sh.w);
    // Dividing first drops incomplete blocks: width 1000 gives 2 * 333 = 666 and width 2 gives 0.
    const uint32_t dw = 2 * (sh.w / 3), dh = 2 * (sh.h / 3);
    std::vector<uint8_t> want;
    for (uint32_t y = 0; y < dh; ++y)
      for (uint32_t x = 0; x < dw; ++x) want.push_back(areaModel(img, sh.w, x, y));
    hbxtest::atEachLevel(hbx::slot::hbxScaleDown3To2u8, [&](int level) {
      SCOPED_TRACE(testing::Message() << sh.w << "x" << sh.h << " level " << level);
      Plane dst(dw, dh, sh.pad ? dw + 6 : 0, sh.offset);
      // The call must report success even when the output is empty.
      ASSERT_EQ(hbxScaleDown3To2u8(src.data(), sh.w, sh.h, sh.pad ? src.stride() : 0, dst.data(), sh.pad ? dst.stride() : 0), 0);
      // An empty output has no pixels to compare; the return value and the guards are still
      // checked.
      if (dw && dh) {
        EXPECT_TRUE(hbxtest::samePayload(dst, want));
      }
      EXPECT_TRUE(dst.guardsIntact());
    });
  }
}

TEST(Scale3To2, ChecksStridesAgainstTheRow) {
  Plane src(8, 3), dst(8, 2);
  LogCapture log;
  // Width 8 holds two whole blocks, so an output row is 4 bytes: stride 4 is the smallest accepted
  // and 3 is refused below. The source row counts in full, so a source stride of 7 is refused
  // although only 6 columns are used.
  EXPECT_EQ(hbxScaleDown3To2u8(src.data(), 8, 3, 0, dst.data(), 4), 0);
  EXPECT_EQ(hbxScaleDown3To2u8(src.data(), 8, 3, 0, dst.data(), 0), 0);
  EXPECT_EQ(hbxScaleDown3To2u8(src.data(), 8, 3, 0, dst.data(), 3), -1);
  EXPECT_EQ(hbxScaleDown3To2u8(src.data(), 8, 3, 7, dst.data(), 0), -1);
  EXPECT_EQ(hbxScaleDown3To2u8(nullptr, 8, 3, 0, dst.data(), 0), -1);
  EXPECT_EQ(hbxScaleDown3To2u8(src.data(), 0, 3, 0, dst.data(), 0), -1);
  EXPECT_EQ(log.lines.size(), 0u);
  // A zero source stride counts as 0 in the DSP size rule: always the vector level while checks are on.
  hbxtest::buildAllLevels();
  hbxtest::setLevel(hbx::slot::hbxScaleDown3To2u8, HBX_LEVEL_DSP);
  Plane big(1024, 30), out(1024, 20);
  hbxSetHWFlag(1);
  EXPECT_EQ(hbxtest::levelOf([&] { hbxScaleDown3To2u8(big.data(), 1024, 30, 0, out.data(), 0); }), hbxImplChar[HBX_LEVEL_VECTOR]);
  // The same 1024 x 30 image as before; writing the stride out instead of passing 0 is all that
  // lets it reach the DSP.
  EXPECT_EQ(hbxtest::levelOf([&] { hbxScaleDown3To2u8(big.data(), 1024, 30, 1024, out.data(), 0); }), hbxImplChar[HBX_LEVEL_DSP]);
  EXPECT_EQ(hbxtest::levelOf([&] { hbxScaleDown3To2u8(big.data(), 1024, 30, 1024, out.data(), 681); }),
            hbxImplChar[HBX_LEVEL_VECTOR]);
  // The flag stays set after the test ends, so it is put to 0 to keep the checks from carrying
  // over.
  hbxSetHWFlag(0);
}

}  // namespace
