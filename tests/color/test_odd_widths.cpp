// The odd-width rule of 4:2:2 and 4:2:0, which both directions of the family share: a chroma
// row holds (w + 1) / 2 samples (pairs), the last one from pixel w - 1. Every odd width from 3
// to 33, RGB to YCbCr and back, at every level and with both kernel sets.
#include <cstdlib>

#include "tests/color/colortest.h"

namespace {

using hbxtest::Layout;

// Every payload byte set to the complement of what the model expects, so that a sample the
// conversion leaves unwritten cannot match.
void fillAgainst(hbxtest::Plane& p, const std::vector<uint8_t>& want) {
  for (uint32_t r = 0; r < p.height(); ++r)
    for (uint32_t x = 0; x < p.rowBytes(); ++x) p.row(r)[x] = static_cast<uint8_t>(~want[size_t{r} * p.rowBytes() + x]);
}

// The decoder of the same sampling and layout; the destination format cycles with the source's.
const colortest::FromYcc& decoderOf(const colortest::ToYcc& to) {
  for (const colortest::FromYcc& from : colortest::kFromYcc)
    if (from.sub == to.sub && !from.planar == !to.planar && from.bytes == to.bytes) return from;
  std::abort();
}

TEST(OddWidths, RoundTripWritesEveryChromaSampleAtEveryLevel) {
  hbxtest::buildAllLevels();
  uint32_t seed = 1;
  for (const colortest::ToYcc& to : colortest::kToYcc) {
    if (to.sub == 444) continue;
    const colortest::FromYcc& from = decoderOf(to);
    for (uint32_t w = 3; w <= 33; w += 2)
      // Padded rows put guard bytes right after each row's last sample; packed ones end the
      // plane with it. Odd and even heights.
      for (const Layout& l : {Layout{w, 3, 5, 1, false}, Layout{w, 4, 0, 0, true}})
        for (int level = 0; level < HBX_NUM_LEVELS; ++level)
          hbxtest::withEachKernelSet([&](bool vectorKernels) {
            SCOPED_TRACE(testing::Message() << to.name << " and " << from.name << " at level " << level
                                            << (vectorKernels ? " with vector kernels, " : " with reference kernels, ")
                                            << hbxtest::describe(l));
            hbxtest::setLevel(to.slot, level);
            hbxtest::setLevel(from.slot, level);
            hbxtest::Operand src = hbxtest::operand(l, w * to.bytes, l.height);
            src.plane.fillRandom(seed++);
            hbxtest::YccPlanes ycc(to.sub, to.planar, l);
            const colortest::YccExpected want = colortest::yccModel(src.plane, to.bytes, to.sub, to.planar, w, l.height);
            fillAgainst(ycc.y.plane, want.y);
            fillAgainst(ycc.cb.plane, want.cb);
            fillAgainst(ycc.cr.plane, want.cr);
            colortest::run(to, src, ycc, w, l.height);
            ASSERT_TRUE(hbxtest::samePayload(ycc.y.plane, want.y)) << "luma";
            ASSERT_TRUE(hbxtest::samePayload(ycc.cb.plane, want.cb)) << "Cb or CbCr";
            ASSERT_TRUE(hbxtest::samePayload(ycc.cr.plane, want.cr)) << "Cr";

            hbxtest::Operand dst = hbxtest::operand(l, w * from.bytes, l.height);
            const std::vector<uint8_t> rgb = colortest::rgbModel(ycc, from.bytes, w, l.height);
            fillAgainst(dst.plane, rgb);
            colortest::run(from, ycc, dst, w, l.height);
            ASSERT_TRUE(hbxtest::samePayload(dst.plane, rgb)) << "back to RGB";
          });
  }
}

}  // namespace
