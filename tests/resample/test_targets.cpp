// The vector level of every resampling kernel on every vector target this machine runs (not
// only the one Highway picks), against the reference level, on sizes with vector tails.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "hobixopt.h"
#include "tests/resample/resample_test.h"
#include "tests/support/hbxtest.h"
#include "tests/support/targets.h"

namespace {

using namespace resampletest;

// 204 divides by 2, 3, 4 and 6, and 24 by 2, 3 and 4, so the fixed-ratio reductions below come out
// whole. Keep these factors when changing the sizes.
constexpr uint32_t kW = 204, kH = 24;  // not a multiple of any vector width

// One operation under test. slot must be the slot of the function that run calls; otherwise
// switching levels has no effect on it and the comparison proves nothing.
struct Op {
  const char* name;
  hbx::SlotRef slot;
  // Runs the operation on the source image and returns every byte it wrote.
  std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> run;
};

std::vector<uint8_t> image(size_t bytes, const std::function<void(uint8_t*)>& f) {
  // The buffer is prefilled, so an output byte that one level leaves unwritten keeps 0x5A and
  // normally differs from the byte another level wrote.
  std::vector<uint8_t> out(bytes, 0x5A);
  f(out.data());
  return out;
}

using RemapRGBA = void (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t, uint32_t, uint32_t,
                          const float*, const float*, uint32_t);
std::vector<uint8_t> remapRGBA(const std::vector<uint8_t>& src, RemapRGBA f) {
  // A pixel has four bytes, so the same 204-byte rows are read as 51 pixels.
  constexpr uint32_t w = kW / 4;
  std::vector<float> mx(w * kH), my(w * kH);
  // Column positions run from -1.5 to 7.0, so the first nine columns lie left of the source and
  // test the border. The i % 7 term varies the row position along an output row, so neighbouring
  // pixels need different vertical fractions.
  for (uint32_t i = 0; i < mx.size(); ++i) mx[i] = 0.17f * (i % w) - 1.5f, my[i] = 0.9f * (i / w) + 0.031f * (i % 7);
  return image(kW * kH, [&](uint8_t* d) { f(src.data(), w, kH, 0, d, w, kH, 0, mx.data(), my.data(), 0); });
}

const std::vector<Op>& ops() {
  namespace s = hbx::slot;
  // The table is built on the first call and reused. Output sizes are evaluated from left to
  // right: kW / 3 * 2 * kH / 3 * 2 is 136 x 24 / 3 x 2 = 2176, which equals 136 x 16. Some slots
  // appear twice because one function both enlarges and reduces.
  static const std::vector<Op> all = {
      {"by2", s::hbxScaleDownBy2u8, [](const auto& src) { return image(kW / 2 * kH / 2, [&](uint8_t* d) { hbxScaleDownBy2u8(src.data(), kW, kH, d); }); }},
      {"by4", s::hbxScaleDownBy4u8, [](const auto& src) { return image(kW / 4 * kH / 4, [&](uint8_t* d) { hbxScaleDownBy4u8(src.data(), kW, kH, d); }); }},
      {"3to2", s::hbxScaleDown3To2u8, [](const auto& src) { return image(kW / 3 * 2 * kH / 3 * 2, [&](uint8_t* d) { hbxScaleDown3To2u8(src.data(), kW, kH, 0, d, 0); }); }},
      {"integer", s::hbxScaleDownu8, [](const auto& src) { return image(kW / 6 * kH / 4, [&](uint8_t* d) { hbxScaleDownu8(src.data(), kW, kH, d, kW / 6, kH / 4); }); }},
      {"nearest down", s::hbxScaleDownNNu8, [](const auto& src) { return image(kW * 2 / 3 * 13, [&](uint8_t* d) { hbxScaleDownNNu8(src.data(), kW, kH, 0, d, kW * 2 / 3, 13, 0); }); }},
      {"nearest up", s::hbxScaleDownNNu8, [](const auto& src) { return image(kW * 3 / 2 * 31, [&](uint8_t* d) { hbxScaleDownNNu8(src.data(), kW, kH, 0, d, kW * 3 / 2, 31, 0); }); }},
      {"bilinear down", s::hbxScaleDownBLu8, [](const auto& src) { return image(kW * 2 / 3 * 13, [&](uint8_t* d) { hbxScaleDownBLu8(src.data(), kW, kH, 0, d, kW * 2 / 3, 13, 0); }); }},
      {"bilinear up", s::hbxScaleDownBLu8, [](const auto& src) { return image(kW * 3 / 2 * 31, [&](uint8_t* d) { hbxScaleDownBLu8(src.data(), kW, kH, 0, d, kW * 3 / 2, 31, 0); }); }},
      {"cubic up", s::hbxScaleUpPolyu8, [](const auto& src) { return image(kW * 3 / 2 * 31, [&](uint8_t* d) { hbxScaleUpPolyu8(src.data(), kW, kH, 0, d, kW * 3 / 2, 31, 0); }); }},
      {"cubic pairs up", s::hbxScaleUpPolyInterleaveu8, [](const auto& src) { return image(kW * 2 * 37, [&](uint8_t* d) { hbxScaleUpPolyInterleaveu8(src.data(), kW / 2, kH, 0, d, kW, 37, 0); }); }},
      {"gauss5", s::hbxScaleDownBy2Gaussian5x5u8_v2, [](const auto& src) { return image(kW / 2 * kH / 2, [&](uint8_t* d) { hbxScaleDownBy2Gaussian5x5u8_v2(src.data(), kW, kH, 0, d, 0); }); }},
      {"gauss3", s::hbxScaleDownBy2Gaussian3x3u8, [](const auto& src) { return image((kW - 1) / 2 * kH / 2, [&](uint8_t* d) { hbxScaleDownBy2Gaussian3x3u8(src.data(), kW - 3, kH, kW, d, 0); }); }},
      {"gauss5 f32", s::hbxScaleDownBy2Gaussian5x5f32_v2, [](const auto& src) {
         // 204 / 8 = 25 output floats of 4 bytes in each of 12 rows, 1200 bytes in all. The source
         // row holds 51 floats, an odd count, so the last one has no partner.
         return image(kW / 8 * 4 * kH / 2, [&](uint8_t* d) {
           // The floats are the bytes of the shared source image reinterpreted, and the results
           // are compared as bytes, so even the sign of a zero counts.
           hbxScaleDownBy2Gaussian5x5f32_v2(reinterpret_cast<const float*>(src.data()), kW / 4, kH, 0, reinterpret_cast<float*>(d), 0);
         });
       }},
      {"expand", s::hbxScaleUpBy2Gaussian5x5u8, [](const auto& src) { return image(4 * kW * kH, [&](uint8_t* d) { hbxScaleUpBy2Gaussian5x5u8(src.data(), kW, kH, d); }); }},
      {"sobel i8", s::hbxPyramidSobelGradientCreatei8, [](const auto& src) {
         // The pyramids own their storage, so this entry collects its output by hand instead of
         // going through image().
         hbxPyramidLevel p[2], dx[2], dy[2];
         hbxPyramidAllocate(p, kW, kH, 1, 2, 0);
         hbxPyramidCreateu8(src.data(), kW, kH, 2, p);
         hbxPyramidAllocate(dx, kW, kH, 1, 2, 0);
         hbxPyramidAllocate(dy, kW, kH, 1, 2, 0);
         hbxPyramidSobelGradientCreatei8(p, dx, dy, 2);
         std::vector<uint8_t> out;
         // Only the width bytes of each row are gathered, dx before dy. Padding up to the stride
         // is not part of the result and could differ between runs.
         for (const auto* g : {dx, dy})
           for (int i = 0; i < 2; ++i)
             for (uint32_t y = 0; y < g[i].height; ++y)
               out.insert(out.end(), static_cast<uint8_t*>(g[i].data) + size_t{y} * g[i].stride,
                          static_cast<uint8_t*>(g[i].data) + size_t{y} * g[i].stride + g[i].width);
         for (auto* q : {p, dx, dy}) hbxPyramidDelete(q, 2, 0);
         return out;
       }},
      {"warp perspective", s::hbxWarpPerspectiveu8_v2, [](const auto& src) {
         static const float p[9] = {0.93f, 0.07f, 3.5f, -0.05f, 1.04f, -1.0f, 0.0009f, -0.002f, 1.01f};
         return image(kW * kH, [&](uint8_t* d) { hbxWarpPerspectiveu8_v2(src.data(), kW, kH, 0, d, kW, kH, 0, p); });
       }},
      {"warp affine", s::hbxTransformAffineClippedu8, [](const auto& src) {
         static const float a[6] = {0.9f, -0.3f, 4.25f, 0.31f, 0.88f, -2.0f};
         return image(kW * kH, [&](uint8_t* d) { hbxTransformAffineClippedu8(src.data(), kW, kH, 0, a, d, kW, kH, 0, 0); });
       }},
      {"remap", s::hbxRemapu8, [](const auto& src) {
         std::vector<float> mx(kW * kH), my(kW * kH);
         // The row term cancels the part of i that counts whole rows, leaving 0.37 x column - 3.
         // Positions run from -3 to about 72.1, so the first nine columns lie left of the source.
         // The row position also grows along each output row, which tilts the sampled line.
         for (uint32_t i = 0; i < kW * kH; ++i) mx[i] = 0.37f * i - 3.0f - kW * 0.37f * (i / kW), my[i] = 0.21f * (i / kW) + 0.013f * (i % kW);
         return image(kW * kH, [&](uint8_t* d) { hbxRemapu8(src.data(), kW, kH, 0, d, kW, kH, 0, mx.data(), my.data(), 0, 0); });
       }},
      {"remap RGBA BL", s::hbxRemapRGBA8888BLu8, [](const auto& src) { return remapRGBA(src, hbxRemapRGBA8888BLu8); }},
      {"remap RGBA NN", s::hbxRemapRGBA8888NNu8, [](const auto& src) { return remapRGBA(src, hbxRemapRGBA8888NNu8); }},
  };
  return all;
}

TEST(ResampleTargets, VectorLevelEqualsTheReferenceOnEveryTarget) {
  // Floats with small integer values for the float reduction; bytes for the rest.
  auto src = randomImage(kW, kH, 77);
  hbxtest::buildAllLevels();
  for (const Op& op : ops()) {
    // The reference result is computed once per operation and serves all targets.
    hbxtest::setLevel(op.slot, HBX_LEVEL_REFERENCE);
    const auto want = op.run(src);
    hbxtest::atEachVectorTarget([&](const char* target) {
      // The slot still holds the reference level from above. Without this switch, the reference
      // would be compared with itself on each target.
      hbxtest::setLevel(op.slot, HBX_LEVEL_VECTOR);
      // Equality is exact, in length and in each byte, with no tolerance for rounding differences
      // between targets.
      EXPECT_EQ(op.run(src), want) << op.name << " on " << target;
    });
  }
}

}  // namespace
