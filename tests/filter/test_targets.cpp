// The vector implementations on every vector target this machine has (not only the one it
// picks), against the reference, on an odd size and a size just past one vector.
#include <hwy/targets.h>

#include "tests/filter/filter_test.h"
#include "tests/support/targets.h"

namespace {

using namespace filtertest;

// One filter with its extra parameters fixed, so that the test can drive different entry points
// through a single signature: source, width, height, source stride, destination, destination
// stride.
struct Op {
  const char* name;
  // The slot whose level the test switches; it has to be the one that the call in run goes
  // through, or both runs would use the same code.
  hbx::SlotRef slot;
  std::function<void(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t)> run;
  // Scales the width of the byte images only. run still gets the width in pixels and the strides
  // in bytes, so a 67 pixel row of a 4-byte type is allocated as 268 bytes.
  uint32_t elem = 1;  // bytes per pixel
};

// The table is a function-local static, built on the first call and shared by later ones, so the
// references handed out stay valid.
const std::vector<Op>& ops() {
  namespace s = hbx::slot;
  static const std::vector<Op> all = {
      {"gauss3", s::hbxFilterGaussian3x3u8, [](auto a, auto w, auto h, auto ss, auto b, auto ds) { hbxFilterGaussian3x3u8_v2(a, w, h, ss, b, ds, 1); }},
      {"gauss3 v3", s::hbxFilterGaussian3x3u8_v3, [](auto a, auto w, auto h, auto ss, auto b, auto ds) { hbxFilterGaussian3x3u8_v3(a, w, h, ss, b, ds, 1, 9); }},
      {"gauss5", s::hbxFilterGaussian5x5u8, [](auto a, auto w, auto h, auto ss, auto b, auto ds) { hbxFilterGaussian5x5u8_v2(a, w, h, ss, b, ds, 1); }},
      {"gauss11", s::hbxFilterGaussian11x11u8, [](auto a, auto w, auto h, auto ss, auto b, auto ds) { hbxFilterGaussian11x11u8_v2(a, w, h, ss, b, ds, 1); }},
      {"gauss5 s16", s::hbxFilterGaussian5x5s16, [](auto a, auto w, auto h, auto ss, auto b, auto ds) {
         // The byte buffer is reinterpreted as int16_t while ss and ds pass through unchanged,
         // since they already count bytes.
         hbxFilterGaussian5x5s16_v2(reinterpret_cast<const int16_t*>(a), w, h, ss, reinterpret_cast<int16_t*>(b), ds, 1); }, 2},
      {"gauss5 s32", s::hbxFilterGaussian5x5s32, [](auto a, auto w, auto h, auto ss, auto b, auto ds) {
         hbxFilterGaussian5x5s32_v2(reinterpret_cast<const int32_t*>(a), w, h, ss, reinterpret_cast<int32_t*>(b), ds, 1); }, 4},
      {"box3", s::hbxBoxFilter3x3u8, [](auto a, auto w, auto h, auto ss, auto b, auto ds) { hbxBoxFilter3x3u8(a, w, h, ss, b, ds); }},
      {"box5", s::hbxBoxFilter5x5u8, [](auto a, auto w, auto h, auto ss, auto b, auto ds) { hbxBoxFilter5x5u8(a, w, h, ss, b, ds); }},
      {"box11", s::hbxBoxFilter11x11u8, [](auto a, auto w, auto h, auto ss, auto b, auto ds) { hbxBoxFilter11x11u8(a, w, h, ss, b, ds); }},
      {"box3 v2", s::hbxBoxFilter3x3u8_v2, [](auto a, auto w, auto h, auto ss, auto b, auto ds) { hbxBoxFilter3x3u8_v2(a, w, h, ss, b, ds, 1, 3); }},
      {"box float", s::hbxBoxFilterNxNf32, [](auto a, auto w, auto h, auto ss, auto b, auto ds) {
         hbxBoxFilterNxNf32(reinterpret_cast<const float*>(a), w, h, ss, 4, reinterpret_cast<float*>(b), ds); }, 4},
      {"median3", s::hbxFilterMedian3x3u8, [](auto a, auto w, auto h, auto ss, auto b, auto ds) { hbxFilterMedian3x3u8_v2(a, w, h, ss, b, ds); }},
      {"median3 v3", s::hbxFilterMedian3x3u8_v3, [](auto a, auto w, auto h, auto ss, auto b, auto ds) { hbxFilterMedian3x3u8_v3(a, w, h, ss, b, ds, 0, 0); }},
      {"bilateral5", s::hbxBilateralFilter5x5u8_v2, [](auto a, auto w, auto h, auto ss, auto b, auto ds) { hbxBilateralFilter5x5u8_v2(a, w, h, ss, b, ds, 30, 2); }},
      {"bilateral9", s::hbxBilateralFilter9x9u8, [](auto a, auto w, auto h, auto ss, auto b, auto ds) { hbxBilateralFilter9x9u8(a, w, h, ss, b, ds); }},
      {"recursive", s::hbxBilateralFilterRecursiveu8, [](auto a, auto w, auto h, auto ss, auto b, auto ds) { hbxBilateralFilterRecursiveu8(a, w, h, ss, b, ds, 20, 3); }},
      {"threshold", s::hbxFilterThresholdu8_v3, [](auto a, auto w, auto h, auto ss, auto b, auto ds) { hbxFilterThresholdu8_v3(a, w, h, ss, b, ds, 77, 200, 1); }},
      {"range", s::hbxFilterThresholdRangeu8_v2, [](auto a, auto w, auto h, auto ss, auto b, auto ds) { hbxFilterThresholdRangeu8_v2(a, w, h, ss, b, ds, 40, 90, 5, 6); }},
      // Reference driver, compared through the kernel pointer's two kernels.
      {"adaptive", s::hbxAdaptiveThresholdMean3x3u8, [](auto a, auto w, auto h, auto ss, auto b, auto ds) { hbxAdaptiveThresholdMean3x3u8(a, w, h, ss, 255, 1, -3, b, ds); }},
  };
  return all;
}

TEST(VectorTargets, EveryTargetMatchesTheReference) {
  const int64_t targets = hbxtest::vectorTargetsHere();
  // Visits the set bits of the target mask from the lowest up: t & -t isolates the lowest bit and
  // t & (t - 1) clears it. A mask of 20 (binary 10100) gives 4, then 16, then ends.
  for (int64_t t = targets; t; t &= t - 1) {
    const int64_t target = t & -t;
    for (const Op& op : ops())
      for (uint32_t w : {11u, 67u, 133u}) {
        // 13 rows are enough for the tallest windows in the table, the 11x11 ones, to fit with
        // rows to spare. The narrowest width, 11, just holds such a window, while 67 and 133 are 3
        // past 64 and 5 past 128.
        const uint32_t h = 13;
        Image<uint8_t> src(w * op.elem, h, 4, 0), want(w * op.elem, h, 4, 0), got(w * op.elem, h, 4, 0);
        // Random bytes could form NaN or infinity, which would make a comparison of float results
        // meaningless. Setting the fourth byte of each float, its top byte on a little-endian
        // machine, to 0x42 keeps the values from 32 up to just below 128.
        if (op.elem == 4 && op.slot.index == hbx::slot::hbxBoxFilterNxNf32.index)
          src.fill([](uint32_t x, uint32_t y) { return static_cast<uint8_t>(x % 4 == 3 ? 0x42 : x * 7 + y); });  // finite floats
        else
          randomize(src, w);
        // Zero lifts the restriction left by the previous pass, so that the reference is not
        // computed under the last target.
        hwy::SetSupportedTargetsForTest(0);
        hbxtest::buildAllLevels();
        hbxtest::setLevel(op.slot, 0);
        // The row kernel pointers are not part of the slot's level, so they are put on the
        // reference separately.
        uCHelper();
        op.run(src.data(), w, h, src.stride(), want.data(), want.stride());
        // The order matters: the target is restricted first, the levels are rebuilt under that
        // restriction, and only then is level 1 selected. Selecting the level before the rebuild
        // could leave code for another target in place.
        hwy::SetSupportedTargetsForTest(target);
        hbxtest::buildAllLevels();
        hbxtest::setLevel(op.slot, 1);
        op.run(src.data(), w, h, src.stride(), got.data(), got.stride());
        // Only the payload is compared, so padding bytes, which were never given a common value,
        // do not count.
        EXPECT_EQ(got.plane.payload(), want.plane.payload()) << op.name << " width " << w << " on " << hwy::TargetName(target);
      }
  }
  // The restriction is global to the process; left in place it would narrow the targets of tests
  // that run later.
  hwy::SetSupportedTargetsForTest(0);
}

}  // namespace
