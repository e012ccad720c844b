// The block cosine transform: levels against the reference, a direct formula, round trips,
// the DSP size rule and rejections.
#include <cmath>

#include "tests/filter/transform_test.h"

namespace {

using namespace transformtest;

// The sizes mix whole 8x8 blocks with cut ones: 65x17 leaves a last block column one pixel wide
// and a last block row one pixel high, 16x31 leaves a row of blocks 7 high, and 1x1 is a single
// cut block.
std::vector<Layout> dctLayouts() {
  return {{64, 16, 0, 0, false}, {64, 16, 0, 0, true}, {65, 17, 0, 0, false}, {33, 9, 6, 2, false},
          {1, 1, 0, 0, false},   {7, 3, 0, 0, true},  {136, 8, 16, 0, false}, {16, 31, 2, 2, false}};
}

TEST(DCT, EveryLevelGivesTheReference) {
  sameAtEveryLevel(hbx::slot::hbxDCTu8, dctLayouts(), [](const Layout& l) {
    Operand s = hbxtest::operand(l, l.width, l.height);
    // The seed comes from the layout alone, so repeated calls for one layout work on the same
    // pixels and their payloads can be compared.
    s.plane.fillRandom(l.width * 3 + l.height);
    // Operand widths are in bytes, and a coefficient takes two, hence 2 * l.width.
    Operand d = hbxtest::operand(l, 2 * l.width, l.height);
    hbxDCTu8(s.plane.data(), l.width, l.height, s.stride, d.plane.as<int16_t>(), d.stride);
    return payloadOf(d);
  });
  sameAtEveryLevel(hbx::slot::hbxIDCTs16, dctLayouts(), [](const Layout& l) {
    // Coefficients of every size, so that rounding and both saturations happen.
    Operand s = hbxtest::operand(l, 2 * l.width, l.height);
    s.plane.fillRandom(l.width + l.height);
    // One coefficient in three keeps its full 16-bit size; the others are shifted right by 5 to
    // 12. At x % 8 == 7 the shift is 12, which leaves values from -8 to 7.
    for (uint32_t y = 0; y < l.height; ++y)
      for (uint32_t x = 0; x < l.width; ++x)
        if ((x + y) % 3) reinterpret_cast<int16_t*>(s.plane.row(y))[x] >>= 5 + (x % 8);
    Operand d = hbxtest::operand(l, l.width, l.height);
    hbxIDCTs16(s.plane.as<int16_t>(), l.width, l.height, s.stride, d.plane.data(), d.stride);
    return payloadOf(d);
  });
}

// The coefficients of the block at (bx, by) of size bw x bh straight from the formula.
double directDct(const hbxtest::Plane& p, uint32_t bx, uint32_t by, uint32_t bw, uint32_t bh, uint32_t u, uint32_t v) {
  // The orthonormal scale is sqrt(1/n) for frequency 0 and sqrt(2/n) otherwise. For a full 8x8
  // block the first coefficient is therefore the sum of the 64 shifted pixels divided by 8.
  const auto a = [](uint32_t k, uint32_t n) { return std::sqrt((k ? 2.0 : 1.0) / n); };
  double sum = 0;
  for (uint32_t i = 0; i < bh; ++i)
    for (uint32_t j = 0; j < bw; ++j)
      sum += (p.row(by + i)[bx + j] - 128.0) * std::cos((2 * i + 1) * u * M_PI / (2 * bh)) *
             std::cos((2 * j + 1) * v * M_PI / (2 * bw));
  // u is the vertical frequency and pairs with bh, v the horizontal one and pairs with bw, so
  // callers pass the row offset first.
  return a(u, bh) * a(v, bw) * sum;
}

TEST(DCT, MatchesTheFormulaAndRoundTrips) {
  for (const Layout& l : dctLayouts()) {
    hbxtest::atEachLevel(hbx::slot::hbxDCTu8, [&](int level) {
      // The loop steps the forward slot, so the inverse is moved to the same level by hand.
      hbxtest::setLevel(hbx::slot::hbxIDCTs16, level);
      Operand s = hbxtest::operand(l, l.width, l.height);
      s.plane.fillRandom(l.height * 11 + l.width);
      std::vector<int16_t> c(size_t{l.width} * l.height);
      hbxDCTu8(s.plane.data(), l.width, l.height, s.stride, c.data(), 0);
      for (uint32_t y = 0; y < l.height; ++y)
        for (uint32_t x = 0; x < l.width; ++x) {
          // A cut block is transformed at its real size, without padding: in a 65-pixel row, x =
          // 64 gives bx = 64 and a block width of min(8, 1) = 1.
          const uint32_t bx = x / 8 * 8, by = y / 8 * 8;
          const double want = directDct(s.plane, bx, by, std::min(8u, l.width - bx), std::min(8u, l.height - by), y - by, x - bx);
          // Rounding to an integer costs up to 0.5; the remaining 0.01 leaves room for arithmetic
          // differences.
          ASSERT_NEAR(c[size_t{y} * l.width + x], want, 0.51) << hbxtest::describe(l) << " level " << level << " at " << x << "," << y;
        }
      Operand back = hbxtest::operand(l, l.width, l.height);
      hbxIDCTs16(c.data(), l.width, l.height, 0, back.plane.data(), back.stride);
      // The coefficients were rounded to integers, so a pixel may come back off by one.
      for (uint32_t y = 0; y < l.height; ++y)
        for (uint32_t x = 0; x < l.width; ++x)
          ASSERT_LE(std::abs(back.plane.row(y)[x] - s.plane.row(y)[x]), 1) << hbxtest::describe(l) << " at " << x << "," << y;
    });
  }
}

TEST(DCT, DspKeepsTheCallFromFullSizeOn) {
  hbxtest::buildAllLevels();
  hbxtest::setLevel(hbx::slot::hbxDCTu8, HBX_LEVEL_DSP);
  // The flag is global, so its value is saved here and put back at the end. The loop uses EXPECT,
  // not ASSERT, so a failed check still reaches the restoring line.
  const int32_t checks = HW_constraint_checks_enable;
  HW_constraint_checks_enable = 1;
  // 176 x 144 = 25344 stays; 40 x 632 = 25280 is below it (both multiples of 8).
  const struct {
    uint32_t w, h;
    char level;
  } cases[] = {{176, 144, hbxImplChar[HBX_LEVEL_DSP]}, {40, 632, hbxImplChar[HBX_LEVEL_VECTOR]},
               {176, 152, hbxImplChar[HBX_LEVEL_DSP]}, {180, 144, hbxImplChar[HBX_LEVEL_VECTOR]}};
  // 180x144 = 25920 is above the size limit, but 180 is not a multiple of 8, so the vector level
  // is expected.
  for (const auto& c : cases) {
    std::vector<uint8_t> src(size_t{c.w} * c.h, 7);
    std::vector<int16_t> dst(size_t{c.w} * c.h);
    EXPECT_EQ(hbxtest::levelOf([&] { hbxDCTu8(src.data(), c.w, c.h, 0, dst.data(), 0); }), c.level) << c.w << "x" << c.h;
    // With 7 in all 64 pixels, the first coefficient is 64 * (7 - 128) / 8 = -968.
    EXPECT_EQ(dst[0], (7 - 128) * 8);
  }
  HW_constraint_checks_enable = checks;
}

}  // namespace
