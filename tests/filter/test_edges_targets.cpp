// The vector code of the edge and gradient operations on every vector target this machine
// runs, against the reference, on sizes around one vector and odd strides.
#include "runtime/kernels.h"
#include "tests/filter/edges_test.h"
#include "tests/support/targets.h"

namespace {

using namespace edgetest;

// Output planes are kept as bytes whatever an operation writes, so one runner can compare them
// all; these casts give the typed view a call needs.
int16_t* i16(uint8_t* p) { return reinterpret_cast<int16_t*>(p); }
float* f32(uint8_t* p) { return reinterpret_cast<float*>(p); }

// One call writing `outBytes(w)` bytes a row into each of `planes` output planes of `rows(h)` rows.
struct Op {
  const char* name;
  // The slot whose level the test switches; it must belong to the function that run calls, or both
  // runs would use the same code.
  hbx::SlotRef slot;
  // out has two entries, and the second is null when planes is 1. The stride os is in bytes and is
  // shared by both planes.
  std::function<void(const uint8_t* src, uint32_t w, uint32_t h, uint32_t ss, uint8_t* const* out, uint32_t os)> run;
  // With bytesPerPixel 4 and inset 1, a 67x13 source gives rows of 65 * 4 = 260 bytes and 11 rows.
  uint32_t bytesPerPixel = 1, planes = 1, inset = 0;  // output row holds (w - 2 inset) pixels, h - 2 inset rows
  // Bytes per source pixel: 4 for the operation that reads floats, whose source plane is made w *
  // 4 bytes wide.
  uint32_t srcBytes = 1;
};

// The numbers after a lambda fill bytesPerPixel, planes, inset and srcBytes in that order; those
// left out keep the defaults 1, 1, 0 and 1.
const std::vector<Op>& ops() {
  namespace s = hbx::slot;
  // Being static, the table is built once and the returned reference stays valid, so the test may
  // hold references to its entries.
  static const std::vector<Op> all = {
      {"dilate3", s::hbxFilterDilate3x3u8, [](auto a, auto w, auto h, auto ss, auto o, auto os) { hbxFilterDilate3x3u8_v2(a, w, h, ss, o[0], os); }},
      {"erode3", s::hbxFilterErode3x3u8, [](auto a, auto w, auto h, auto ss, auto o, auto os) { hbxFilterErode3x3u8_v2(a, w, h, ss, o[0], os); }},
      {"erode3 v3", s::hbxFilterErode3x3u8_v3, [](auto a, auto w, auto h, auto ss, auto o, auto os) { hbxFilterErode3x3u8_v3(a, w, h, ss, o[0], os, 1, 40); }},
      {"dilate3 v3", s::hbxFilterDilate3x3u8_v3, [](auto a, auto w, auto h, auto ss, auto o, auto os) { hbxFilterDilate3x3u8_v3(a, w, h, ss, o[0], os, 1, 200); }},
      {"dilateN", s::hbxFilterDilateNxNu8, [](auto a, auto w, auto h, auto ss, auto o, auto os) { hbxFilterDilateNxNu8(a, w, h, ss, 6, o[0], os); }},
      {"erodeN", s::hbxFilterErodeNxNu8, [](auto a, auto w, auto h, auto ss, auto o, auto os) { hbxFilterErodeNxNu8(a, w, h, ss, 13, o[0], os); }},
      {"sobel8", s::hbxFilterSobel3x3u8, [](auto a, auto w, auto h, auto ss, auto o, auto os) { hbxFilterSobel3x3u8_v2(a, w, h, ss, o[0], os); }},
      {"sobel3 s16", s::hbxFilterSobel3x3u8s16, [](auto a, auto w, auto h, auto ss, auto o, auto os) {
         // The arguments 1, 99 select a constant border of value 99; the 5x5 entry passes 0, 0 for
         // the replicated border, so both modes are covered.
         hbxFilterSobel3x3u8s16(a, w, h, ss, i16(o[0]), i16(o[1]), os, 1, 99); }, 2, 2},
      {"sobel5 s16", s::hbxFilterSobel5x5u8s16, [](auto a, auto w, auto h, auto ss, auto o, auto os) {
         hbxFilterSobel5x5u8s16(a, w, h, ss, i16(o[0]), i16(o[1]), os, 0, 0); }, 2, 2},
      {"sobel7 s16", s::hbxFilterSobel7x7u8s16, [](auto a, auto w, auto h, auto ss, auto o, auto os) {
         hbxFilterSobel7x7u8s16(a, w, h, ss, i16(o[0]), i16(o[1]), os, 1, 255); }, 2, 2},
      {"central pairs s16", s::hbxImageGradientInterleaveds16, [](auto a, auto w, auto h, auto ss, auto o, auto os) {
         // One pixel is a pair of int16_t, so 4 bytes in a single plane, and the outermost pixels
         // have no output.
         hbxImageGradientInterleaveds16_v2(a, w, h, ss, i16(o[0]), os); }, 4, 1, 1},
      {"central pairs f32", s::hbxImageGradientInterleavedf32, [](auto a, auto w, auto h, auto ss, auto o, auto os) {
         hbxImageGradientInterleavedf32_v2(a, w, h, ss, f32(o[0]), os); }, 8, 1, 1},
      {"central planes f32", s::hbxImageGradientPlanarf32, [](auto a, auto w, auto h, auto ss, auto o, auto os) {
         hbxImageGradientPlanarf32_v2(a, w, h, ss, f32(o[0]), f32(o[1]), os); }, 4, 2},
      {"sobel pairs f32", s::hbxImageGradientSobelInterleavedf32, [](auto a, auto w, auto h, auto ss, auto o, auto os) {
         hbxImageGradientSobelInterleavedf32_v2(a, w, h, ss, f32(o[0]), os); }, 8, 1, 1},
      {"sobel planes s8", s::hbxImageGradientSobelPlanars8, [](auto a, auto w, auto h, auto ss, auto o, auto os) {
         hbxImageGradientSobelPlanars8_v2(a, w, h, ss, reinterpret_cast<int8_t*>(o[0]), reinterpret_cast<int8_t*>(o[1]), os); }, 1, 2},
      {"sobel planes s16", s::hbxImageGradientSobelPlanars16_v3, [](auto a, auto w, auto h, auto ss, auto o, auto os) {
         hbxImageGradientSobelPlanars16_v3(a, w, h, ss, i16(o[0]), i16(o[1]), os); }, 2, 2},
      {"scharr pairs", s::hbxImageGradientScharrInterleaveds16, [](auto a, auto w, auto h, auto ss, auto o, auto os) {
         hbxImageGradientScharrInterleaveds16(a, w, h, ss, i16(o[0]), os); }, 4, 1, 1},
      {"sobel float", s::hbxImageGradientSobelPlanarf32f32, [](auto a, auto w, auto h, auto ss, auto o, auto os) {
         // The source bytes are read as floats, so this entry sets srcBytes to 4 and the test
         // fills the plane with a pattern that gives finite values.
         hbxImageGradientSobelPlanarf32f32_v2(reinterpret_cast<const float*>(a), w, h, ss, f32(o[0]), f32(o[1]), os); }, 4, 2, 0, 4},
      {"canny3", s::hbxFilterCanny3x3u8, [](auto a, auto w, auto h, auto ss, auto o, auto os) { hbxFilterCanny3x3u8_v2(a, w, h, ss, o[0], os, 20, 60); }},
      {"canny planes", s::hbxFilterCanny3x3u8_v3, [](auto a, auto w, auto h, auto ss, auto o, auto os) {
         // The edge map goes to a scratch buffer and is not compared here; this entry checks the
         // two derivative planes.
         std::vector<uint8_t> e(size_t{w} * h);
         hbxFilterCanny3x3u8_v3(a, w, h, ss, e.data(), w, i16(o[0]), i16(o[1]), os, 30, 90); }, 2, 2},
      {"canny 5 L2", s::hbxFilterCannyu8, [](auto a, auto w, auto h, auto ss, auto o, auto os) {
         // Here the derivatives are scratch and the edge map is compared. The buffers are packed,
         // which the final stride of 0 stands for.
         std::vector<int16_t> dx(size_t{w} * h), dy(size_t{w} * h);
         hbxFilterCannyu8(a, w, h, ss, 5, 100, 900, 1, o[0], os, dx.data(), dy.data(), 0); }},
      {"canny 7 L2", s::hbxFilterCannyu8, [](auto a, auto w, auto h, auto ss, auto o, auto os) {
         std::vector<int16_t> dx(size_t{w} * h), dy(size_t{w} * h);
         hbxFilterCannyu8(a, w, h, ss, 7, 9000, 90000, 1, o[0], os, dx.data(), dy.data(), 0); }},
  };
  return all;
}

// Output images are created anew for each call, so bytes left by an earlier run cannot hide a
// pixel that was not written.
std::vector<std::vector<uint8_t>> runOnce(const Op& op, const Image<uint8_t>& src, uint32_t w, uint32_t h) {
  // The arithmetic is unsigned, so w and h must be at least 2 * inset; the smallest width, 3,
  // leaves one pixel at inset 1.
  const uint32_t ow = w - 2 * op.inset, oh = h - 2 * op.inset;
  std::vector<Image<uint8_t>> outs;
  for (uint32_t p = 0; p < op.planes; ++p) outs.emplace_back(ow * op.bytesPerPixel, oh, 8, 0);  // padding in whole elements
  // Pointers are taken after the vector is complete, since growing it could move the images. The
  // array limits an operation to two planes.
  uint8_t* ptrs[2] = {outs[0].data(), op.planes > 1 ? outs[1].data() : nullptr};
  op.run(src.data(), w, h, src.stride(), ptrs, outs[0].stride());
  std::vector<std::vector<uint8_t>> got;
  for (auto& o : outs) {
    // Writes outside the plane are caught here, as comparing payloads alone would miss them.
    EXPECT_TRUE(o.plane.guardsIntact()) << op.name;
    got.push_back(o.plane.payload());
  }
  return got;
}

TEST(EdgeVectorTargets, EveryTargetMatchesTheReference) {
  for (const Op& op : ops())
    for (uint32_t w : {3u, 11u, 67u, 133u}) {
      // Widths 67 and 133 are 64 + 3 and 128 + 5, so vector loops end with a tail, while 3 and 11
      // are shorter than a 16-byte vector. The 13-row height equals the window of the erodeN
      // entry.
      const uint32_t h = 13;
      Image<uint8_t> src(w * op.srcBytes, h, 4, 0);
      // Byte 3 is the top byte of a little-endian float. With 0x42 there the value lies from 32 up
      // to just under 128 whatever the other bytes are, so no NaN or infinity can upset the
      // comparison.
      if (op.srcBytes == 4)  // finite floats
        src.fill([](uint32_t x, uint32_t y) { return static_cast<uint8_t>(x % 4 == 3 ? 0x42 : x * 7 + y * 3); });
      else
        randomize(src, w);
      hbxtest::buildAllLevels();
      hbxtest::setLevel(op.slot, 0);
      uCHelper();
      // The reference result is taken once, before the loop over targets, and serves as the
      // expected value for all of them.
      const auto want = runOnce(op, src, w, h);
      hbxtest::atEachVectorTarget([&](const char* target) {
        // The levels are built again inside the loop because the target has changed, and the level
        // is chosen after that build.
        hbxtest::buildAllLevels();
        hbxtest::setLevel(op.slot, 1);
        EXPECT_EQ(runOnce(op, src, w, h), want) << op.name << " width " << w << " on " << target;
        hbxtest::setLevel(op.slot, 0);  // reference drivers over the vector kernels
        if (op.slot.index == hbx::slot::hbxFilterDilateNxNu8.index || op.slot.index == hbx::slot::hbxFilterErodeNxNu8.index)
          EXPECT_EQ(runOnce(op, src, w, h), want) << op.name << " reference with the vector row kernel";
      });
    }
}

}  // namespace
