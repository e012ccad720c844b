// The vector code of the correlation, integral, histogram and moment rows under every vector
// target this machine runs, held to the reference bit for bit (float correlation included:
// it sums in the reference's order).
#include "tests/filter/sums_test.h"
#include "tests/support/targets.h"

namespace {

using namespace sumstest;

// Runs op at level 0 (reference kernels) and at level 1 (vector kernels) of its slots and
// compares every output byte.
struct Case {
  const char* name;
  // Dispatch slots that runAt moves together, so a case calling several entry points never mixes
  // levels.
  std::vector<hbx::SlotRef> slots;
  // Receives the planes in the order of outputs, so o[n] is the buffer described by outputs[n].
  std::function<void(std::vector<Plane*>&)> op;
  // Row sizes are in bytes, not elements: a row of W 32-bit sums is {4 * W, 1}.
  std::vector<std::pair<uint32_t, uint32_t>> outputs;  // row bytes, rows
};

// Moves the case's slots to the given level, selects the matching row kernels, runs op on fresh
// planes and hands back their payloads. Slot levels and kernel pointers are separate switches, so
// both have to be set before op runs; otherwise a run could combine one set's driver with the
// other's rows.
void runAt(const Case& c, int level, std::vector<std::vector<uint8_t>>& got) {
  for (hbx::SlotRef s : c.slots) hbxtest::setLevel(s, level);
  level ? uVHelper() : uCHelper();
  std::vector<std::unique_ptr<Plane>> planes;
  std::vector<Plane*> ptrs;
  for (auto [bytes, rows] : c.outputs) {
    // The planes sit behind unique_ptr so that the raw pointers in ptrs stay valid when the vector
    // grows.
    planes.push_back(std::make_unique<Plane>(bytes, rows));
    // A byte that op leaves unwritten is then 0 in both runs and cannot cause a false difference.
    planes.back()->fill(0);
    ptrs.push_back(planes.back().get());
  }
  c.op(ptrs);
  got.clear();
  for (auto& p : planes) {
    // A write outside the payload would not show in the byte comparison, so the guards are checked
    // apart from it.
    EXPECT_TRUE(p->guardsIntact()) << c.name;
    got.push_back(p->payload());
  }
}

TEST(SumsTargets, VectorCodeEqualsTheReferenceOnEveryTarget) {
  // 203 is 3 * 64 + 11, so vectors of 16, 32 or 64 bytes all leave a tail of 11 bytes on each row.
  constexpr uint32_t W = 203, H = 37;
  Image<uint8_t> s(W, H, 5, 3);
  randomize(s, 11);
  Image<int16_t> s16(W, H);
  randomize(s16, 12);
  Image<int32_t> s32(W, H);
  randomize(s32, 13);
  Image<float> f32(W, H);
  // The values run from -11.0 to 96 * 0.37 - 11 = 24.52, so the sums meet both signs.
  f32.fill([](uint32_t x, uint32_t y) { return static_cast<float>((x * 31 + y * 17) % 97) * 0.37f - 11.0f; });
  // -128 and 120 sit at or near the ends of int8_t, which stresses widening and saturation in the
  // 3x3 kernel.
  const int8_t k8[9] = {3, -7, 11, 120, -128, 5, 0, 9, -1};
  int16_t k16[81];
  float kf[25];
  // The coefficients lie between -1500 and 2500: i = 0 gives -1500, and i = 5 gives 4885 % 4001 -
  // 1500 = -616. The cases below take their kernels from this one array at different offsets.
  for (int i = 0; i < 81; ++i) k16[i] = static_cast<int16_t>((i * 977) % 4001 - 1500);
  for (int i = 0; i < 25; ++i) kf[i] = static_cast<float>(k16[i]) / 777.0f;
  namespace sl = hbx::slot;
  const std::vector<Case> cases = {
      {"integral", {sl::hbxIntegrateImageu8}, [&](auto& o) {
         // The output has one more column and one more row than the image, hence W + 1 and H + 1
         // in its plane.
         hbxIntegrateImageu8_v2(s.data(), W, H, s.stride(), o[0]->template as<uint32_t>(), 0);
       }, {{4 * (W + 1), H + 1}}},
      {"integral sq", {sl::hbxIntegrateImageu8u64}, [&](auto& o) {
         hbxIntegrateImageu8u64(s.data(), W, H, s.stride(), o[0]->template as<uint32_t>(), o[1]->template as<uint64_t>(), 0, 0);
       }, {{4 * W, H}, {8 * W, H}}},
      {"4:2:0", {sl::hbxIntegrateImageYCbCr420PseudoPlanaru8}, [&](auto& o) {
         // The same image serves as luma and as interleaved chroma. Its 203 bytes hold 101 whole
         // chroma pairs and its 37 rows are halved to 18, so both chroma outputs are 101 x 18.
         hbxIntegrateImageYCbCr420PseudoPlanaru8(s.data(), s.data(), W, H, s.stride(), s.stride(), o[0]->template as<uint32_t>(),
                                                 o[1]->template as<uint32_t>(), o[2]->template as<uint32_t>(), 4 * W,
                                                 4 * (W / 2), 4 * (W / 2));
       }, {{4 * W, H}, {4 * (W / 2), H / 2}, {4 * (W / 2), H / 2}}},
      {"patch", {sl::hbxIntegratePatchu8_v3}, [&](auto& o) {
         // A 190 x 30 patch gives 191 x 31 sums in each of the two outputs.
         hbxIntegratePatchu8_v3(s.data(), W, H, s.stride(), 3, 2, 190, 30, o[0]->template as<uint32_t>(), 0,
                                o[1]->template as<uint32_t>(), 0);
       }, {{4 * 191, 31}, {4 * 191, 31}}},
      {"line", {sl::hbxIntegrateImageLineu8, sl::hbxIntegrateImageLine64u8}, [&](auto& o) {
         hbxIntegrateImageLineu8(s.data(), W, o[0]->template as<uint32_t>(), o[1]->template as<uint32_t>());
         hbxIntegrateImageLine64u8(s.data(), W, o[2]->template as<uint64_t>());
       }, {{4 * W, 1}, {4 * W, 1}, {8 * W, 1}}},
      {"stats and equalize", {sl::hbxImageIntensityStats, sl::hbxImageHistogramEqualizeu8}, [&](auto& o) {
         float* mv = o[0]->template as<float>();
         hbxImageIntensityStats(s.data(), s.stride(), 1, 1, W - 1, H - 1, mv, mv + 1);
         hbxImageHistogramEqualizeu8(s.data(), W, H, s.stride(), o[1]->data(), 0);
       }, {{8, 1}, {W, H}}},
      {"moments", {sl::hbxImageMomentsu8, sl::hbxImageMomentss32, sl::hbxImageMomentsf32}, [&](auto& o) {
         // Three results share one row of the plane, at indexes 0, 1 and 2, so a single comparison
         // covers them.
         hbxImageMomentsu8(s.data(), W, H, s.stride(), o[0]->template as<hbxMoments>(), 0);
         hbxImageMomentsu8(s.data(), W, H, s.stride(), o[0]->template as<hbxMoments>() + 1, 1);
         hbxImageMomentss32(s32.data(), W, H, 0, o[0]->template as<hbxMoments>() + 2, 0);
       }, {{3 * sizeof(hbxMoments), 1}}},
      {"correlation", {sl::hbxFilterCorr3x3s8, sl::hbxFilterCorrSep13x13s16, sl::hbxFilterCorrNxNu8f32,
                       sl::hbxFilterCorrNxNu8s16}, [&](auto& o) {
         hbxFilterCorr3x3s8_v2(k8, s.data(), W, H, s.stride(), o[0]->data(), 0);
         hbxFilterCorrSep13x13s16(k16, s16.data(), W, H, o[1]->template as<int16_t>(), o[2]->template as<int16_t>());
         hbxFilterCorrNxNu8f32(kf, 5, s.data(), W, H, s.stride(), o[3]->template as<float>(), 0);
         hbxFilterCorrNxNu8s16(k16, 9, 5, s.data(), W, H, s.stride(), o[4]->template as<int16_t>(), 0);
       }, {{W, H}, {2 * W, H}, {2 * W, H}, {4 * W, H}, {2 * W, H}}},
      {"convolution", {sl::hbxFilterConvolveMxNu8, sl::hbxFilterConvSepMxNs16, sl::hbxConvValids16,
                       sl::hbxFilterCorrNxNu8, sl::hbxFilterCorrSepMxNu8}, [&](auto& o) {
         hbxFilterConvolveMxNu8(k16, 7, 3, 9, s.data(), W, H, s.stride(), o[0]->data(), 0, HBX_BORDER_CONSTANT, 40);
         hbxFilterConvSepMxNs16(s.data(), W, H, s.stride(), k16, 5, 3, k16 + 9, 7, 8, o[1]->template as<int16_t>(), 0,
                                HBX_BORDER_IN_IMAGE, 0, 0);
         // The kernel is a 9 x 5 window of the same image starting at its fourth column, which is
         // why its stride is the image's 2 * W. Only full overlaps are produced: 203 - 9 + 1 = 195
         // columns and 37 - 5 + 1 = 33 rows, the W - 8 and H - 4 of the plane.
         hbxConvValids16(s16.data(), W, H, 0, s16.data() + 3, 9, 5, 2 * W, o[2]->template as<int32_t>(), 0);
         hbxFilterCorrSepMxNu8(k16, 17, k16 + 20, 6, 12, s.data(), W, H, s.stride(), o[3]->data(), 0);
       }, {{W, H}, {2 * W, H}, {4 * (W - 8), H - 4}, {W, H}}},
  };
  hbxtest::buildAllLevels();
  for (const Case& c : cases) {
    std::vector<std::vector<uint8_t>> ref, vec;
    // The reference runs once per case, and each target's output is then compared with that one
    // result.
    runAt(c, 0, ref);
    hbxtest::atEachVectorTarget([&](const char* target) {
      runAt(c, 1, vec);
      EXPECT_EQ(ref, vec) << c.name << " on " << target;
    });
  }
  // Float tiles sum in another order: within 1e-9 relative.
  hbxMoments a, b;
  uCHelper();
  hbxImageMomentsf32(f32.data(), W, H, 0, &a, 0);
  hbxtest::atEachVectorTarget([&](const char* target) {
    uVHelper();
    hbxImageMomentsf32(f32.data(), W, H, 0, &b, 0);
    // Walks the structure as a run of doubles from m00 to nu03, so the fields between them must
    // stay doubles without gaps. The bound is relative with a small floor: a moment of 1e6 may
    // differ by 1e-3, while one that is exactly 0 may still differ by 1e-12.
    for (const double *p = &a.m00, *q = &b.m00; p <= &a.nu03; ++p, ++q)
      EXPECT_NEAR(*p, *q, 1e-9 * std::fabs(*p) + 1e-12) << target;
  });
}

}  // namespace
