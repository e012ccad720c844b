// SVM decisions against a model of the formula per kernel, depth fusion against a per-voxel
// model, every level against the reference, the stride defaults and bad arguments.
#include "runtime/frame.h"
#include "tests/features/geom_testing.h"

namespace {

// ---- SVM --------------------------------------------------------------------------------------

struct SvmCase {
  // Which fields matter depends on the kernel: degree enters kernel 1 alone, gamma enters kernels
  // 1 to 3, and coef0 enters kernels 1 and 3.
  uint32_t kernel, degree;
  float gamma, coef0;
};

double modelKernel(const SvmCase& k, const float* s, const float* x, uint32_t dim) {
  double dot = 0, dist = 0;
  // One operand is widened to double before the product and the difference, so the model's own
  // rounding stays far below that of a float result.
  for (uint32_t i = 0; i < dim; ++i) dot += double(s[i]) * x[i], dist += (double(s[i]) - x[i]) * (double(s[i]) - x[i]);
  switch (k.kernel) {
    case 0:
      return dot;
    case 1:
      // degree is a whole number, so the power stays defined for a negative base, where a
      // fractional exponent would give NaN.
      return std::pow(k.gamma * dot + k.coef0, double(k.degree));
    case 2:
      return std::exp(-k.gamma * dist);
    default:
      return std::tanh(k.gamma * dot + k.coef0);
  }
}

struct SvmData {
  // Strides are in bytes: 60 for support vectors, 56 for samples. They differ, so swapping them
  // shifts the rows, and both must stay multiples of 4 for the divisions by 4 below.
  static constexpr uint32_t kDim = 13, kSv = 6, kSamples = 9, kSvStride = 4 * kDim + 8, kXStride = 4 * kDim + 4;
  SvmData() {
    // The vectors span whole strides, so the padding holds random values too and reading it as
    // data changes the sums.
    sv = geomtest::randomVector(kSv * kSvStride / 4, 1);
    x = geomtest::randomVector(kSamples * kXStride / 4, 2);
    coef = geomtest::randomVector(kSv, 3, -2.0f, 2.0f);
  }
  const float* svRow(uint32_t i) const { return sv.data() + i * kSvStride / 4; }
  const float* xRow(uint32_t j) const { return x.data() + j * kXStride / 4; }
  // f and labels are not resized here, so the caller must bring kSamples elements of each.
  hbxStatus run(const SvmCase& k, float rho, std::vector<float>& f, std::vector<int32_t>& labels,
                uint32_t svStride = kSvStride) const {
    const uint32_t counts[2] = {kSv, kSamples};
    return hbxSVMPredict2Classf32(k.kernel, k.degree, k.gamma, k.coef0, coef.data(), kDim, sv.data(), svStride, counts,
                                  rho, f.data(), x.data(), kXStride, labels.data());
  }
  std::vector<float> sv, x, coef;
};

TEST(Svm, EachKernelMatchesItsFormulaAtEveryLevel) {
  hbxtest::buildAllLevels();
  const SvmData d;
  const SvmCase cases[] = {
      {0, 0, 0.0f, 0.0f}, {1, 3, 0.5f, 1.0f}, {1, 1, 0.25f, -0.5f}, {2, 0, 0.3f, 0.0f}, {3, 0, 0.4f, -0.2f}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "kernel " << k.kernel << " degree " << k.degree);
    std::vector<float> ref(SvmData::kSamples), f(SvmData::kSamples);
    std::vector<int32_t> labels(SvmData::kSamples);
    hbxtest::atEachLevel(hbx::slot::hbxSVMPredict2Classf32, [&](int level) {
      ASSERT_EQ(d.run(k, 0.3f, f, labels), HBX_OK);
      std::vector<double> want(SvmData::kSamples, -0.3);
      double scale = 1;  // sum of |c_i K_i|, the size of the rounding
      for (uint32_t j = 0; j < SvmData::kSamples; ++j)
        for (uint32_t i = 0; i < SvmData::kSv; ++i) {
          const double kv = modelKernel(k, d.svRow(i), d.xRow(j), SvmData::kDim);
          // The largest single term times kSv bounds the sum for every sample. With a largest term
          // of 2.5, scale is 6 * 2.5 = 15 and degree 0 or 1 gets a tolerance of 1.5e-4.
          want[j] += d.coef[i] * kv, scale = std::max(scale, std::fabs(d.coef[i] * kv) * SvmData::kSv);
        }
      // A power multiplies the relative error of its base by about the exponent; max keeps the
      // tolerance above 0 for degree 0.
      const double tol = 1e-5 * scale * std::max(1u, k.degree);
      for (uint32_t j = 0; j < SvmData::kSamples; ++j) {
        EXPECT_NEAR(f[j], want[j], tol);
        // The label is held against the returned f, not the model, so rounding near 0 cannot fail
        // this check. An f of exactly 0 counts as -1.
        EXPECT_EQ(labels[j], f[j] > 0 ? 1 : -1);
      }
      // Until level 0 has run, ref is all zeros, so the comparison below relies on that level
      // coming first.
      if (level == 0) ref = f;
      EXPECT_LE(geomtest::maxDiff(f.data(), ref.data(), f.size()), tol);
    });
  }
}

TEST(Svm, DefaultsEdgesAndRejections) {
  hbxtest::buildAllLevels();
  SvmData d;
  std::vector<float> f(SvmData::kSamples), g(SvmData::kSamples);
  std::vector<int32_t> labels(SvmData::kSamples);
  // Kernel 0 ignores gamma; kernels 1-3 need it above 0.
  EXPECT_EQ(d.run({0, 0, 0.0f, 0.0f}, 0.0f, f, labels), HBX_OK);
  EXPECT_EQ(d.run({2, 0, 0.0f, 0.0f}, 0.0f, f, labels), HBX_BAD_ARGUMENT);
  EXPECT_EQ(d.run({3, 0, NAN, 0.0f}, 0.0f, f, labels), HBX_BAD_ARGUMENT);
  // Here gamma is fine and the degree of 0 is what gets rejected.
  EXPECT_EQ(d.run({1, 0, 1.0f, 0.0f}, 0.0f, f, labels), HBX_BAD_ARGUMENT);
  EXPECT_EQ(d.run({4, 0, 1.0f, 0.0f}, 0.0f, f, labels), HBX_BAD_ARGUMENT);
  // 4 * 13 - 1 = 51 bytes, one short of a packed row.
  EXPECT_EQ(d.run({0, 0, 0.0f, 0.0f}, 0.0f, f, labels, 4 * SvmData::kDim - 1), HBX_BAD_ARGUMENT);

  // A zero stride is the packed one.
  std::vector<float> packed;
  for (uint32_t i = 0; i < SvmData::kSv; ++i) packed.insert(packed.end(), d.svRow(i), d.svRow(i) + SvmData::kDim);
  const uint32_t counts[2] = {SvmData::kSv, SvmData::kSamples};
  ASSERT_EQ(d.run({2, 0, 0.5f, 0.0f}, 0.1f, f, labels), HBX_OK);
  ASSERT_EQ(hbxSVMPredict2Classf32(2, 0, 0.5f, 0.0f, d.coef.data(), SvmData::kDim, packed.data(), 0, counts, 0.1f,
                                   g.data(), d.x.data(), SvmData::kXStride, labels.data()),
            HBX_OK);
  // Exact equality is asked for, because the two calls differ in memory layout and not in values.
  EXPECT_EQ(f, g);

  // No support vectors: f = -rho. A NaN sample is reported, its label 0.
  const uint32_t none[2] = {0, 2};
  ASSERT_EQ(hbxSVMPredict2Classf32(0, 0, 0, 0, d.coef.data(), SvmData::kDim, d.sv.data(), 0, none, -0.5f, f.data(),
                                   d.x.data(), 0, labels.data()),
            HBX_OK);
  EXPECT_EQ(f[0], 0.5f);
  EXPECT_EQ(labels[1], 1);
  // Element 14 + 3 = 17 is component 3 of sample 1, so sample 0 must still get a real label
  // although the call reports a failure.
  d.x[SvmData::kXStride / 4 + 3] = NAN;
  EXPECT_EQ(d.run({0, 0, 0, 0}, 0.0f, f, labels), HBX_NO_SOLUTION);
  EXPECT_EQ(labels[1], 0);
  EXPECT_NE(labels[0], 0);

  const float* c = d.coef.data();
  const float* s = d.sv.data();
  float* o = f.data();
  int32_t* l = labels.data();
  EXPECT_EQ(hbxSVMPredict2Classf32(0, 0, 0, 0, nullptr, 13, s, 0, counts, 0, o, s, 0, l), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxSVMPredict2Classf32(0, 0, 0, 0, c, 13, s, 0, nullptr, 0, o, s, 0, l), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxSVMPredict2Classf32(0, 0, 0, 0, c, 13, s, 0, counts, 0, o, s, 0, nullptr), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxSVMPredict2Classf32(0, 0, 0, 0, c, 0, s, 0, counts, 0, o, s, 0, l), HBX_BAD_ARGUMENT);
}

// ---- Depth fusion -------------------------------------------------------------------------

struct Fusion {
  static constexpr uint32_t kW = 40, kH = 30;
  Fusion(uint32_t numBlocks, uint32_t blockStride, uint32_t depthStride, uint32_t seed)
      : n(numBlocks),
        blockStride(blockStride),
        depthStride(depthStride),
        blocks(numBlocks * blockStride / 2 + 1, int16_t(0x5a5a)),
        depth(depthStride / 2 * kH + 1) {
    // One generator feeds everything in a fixed order, so equal arguments build identical scenes.
    // The tests below rely on this when they construct a scene several times; moving a draw
    // changes all that follow.
    std::mt19937 g(seed);
    for (auto& v : depth) v = int16_t(g() % 1400 + 600);  // 0.6 .. 2 m
    // Zeros and negative values both mean no measurement. The modulo leaves out the last element,
    // which lies beyond the image.
    for (uint32_t k = 0; k < 37; ++k) depth[g() % (depth.size() - 1)] = int16_t(k % 2 ? 0 : -5);
    for (uint32_t b = 0; b < n; ++b) {
      coords.insert(coords.end(), {int32_t(g() % 6) - 3, int32_t(g() % 4) - 2, int32_t(g() % 5) + 1});
      for (int v = 0; v < 512; ++v) {
        int16_t* cell = voxel(b, v);
        cell[0] = int16_t(int32_t(g() % 65535) - 32767);
        // Stored weights run from 0 to 39, so some exceed a maximum of 20, and weight 0 sits
        // beside a random distance that must not count.
        cell[1] = int16_t(g() % 4 == 0 ? 0 : g() % 40);
      }
    }
    // Layout: focal lengths and centre in 0 to 3, a 3 x 4 pose by rows in 4 to 15, then voxel
    // size, truncation distance and metres per depth unit.
    const float cam[19] = {50,    48,     19.5f,  14.5f,  0.999f, -0.02f, 0.04f, 0.05f, 0.02f, 0.999f,
                           0.01f, -0.03f, -0.04f, -0.01f, 0.999f, 0.1f,   0.04f, 0.05f, 0.001f};
    camera.assign(cam, cam + 19);
  }
  int16_t* voxel(uint32_t b, int v) {
    // blockStride counts bytes, so the block offset is added to a char pointer; the voxel offset
    // then counts pairs of distance and weight.
    return reinterpret_cast<int16_t*>(reinterpret_cast<char*>(blocks.data()) + size_t(b) * blockStride) + 2 * v;
  }
  // The strides are passed separately from the members that laid out the buffers, so a test can
  // hand over 0 or a value that is too small.
  hbxStatus run(uint32_t maxWeight, uint32_t bs, uint32_t ds) {
    return hbxDepthFusion8x8x8xNs16(blocks.data(), n, coords.data(), bs, camera.data(), kW, depth.data(), ds, kH,
                                    maxWeight);
  }
  // The documented update, voxel by voxel.
  void model(uint32_t maxWeight) {
    const int32_t wMax = maxWeight == 0 || maxWeight > 32767 ? 32767 : int32_t(maxWeight);
    const float* P = camera.data() + 4;
    const float s = camera[16], mu = camera[17];
    for (uint32_t b = 0; b < n; ++b)
      for (int v = 0; v < 512; ++v) {
        // x runs fastest: v = 154 gives i = 2, j = 19 % 8 = 3, k = 2, and 2 + 3 * 8 + 2 * 64 =
        // 154.
        const int i = v % 8, j = v / 8 % 8, k = v / 64;
        const float px = (float(coords[3 * b] * 8) + float(i) + 0.5f) * s;
        const float py = (float(coords[3 * b + 1] * 8 + j) + 0.5f) * s;
        const float pz = (float(coords[3 * b + 2] * 8 + k) + 0.5f) * s;
        // The brackets fix the order of the float additions; the results are later compared
        // exactly, so regrouping them could change a voxel.
        const float q[3] = {((P[0] * px + P[1] * py) + P[2] * pz) + P[3], ((P[4] * px + P[5] * py) + P[6] * pz) + P[7],
                            ((P[8] * px + P[9] * py) + P[10] * pz) + P[11]};
        // Written as a negation so that NaN is skipped along with points at or behind the camera,
        // before the divisions by q[2].
        if (!(q[2] > 0)) continue;
        const float u = std::floor((camera[2] + camera[0] * (q[0] / q[2])) + 0.5f);
        const float w = std::floor((camera[3] + camera[1] * (q[1] / q[2])) + 0.5f);
        // The range is tested while u and w are still floats, since converting a negative or huge
        // float to size_t is undefined.
        if (u < 0 || w < 0 || u >= kW || w >= kH) continue;
        const int16_t d = depth[size_t(w) * depthStride / 2 + size_t(u)];
        if (d <= 0) continue;
        const float sdf = float(d) * camera[18] - q[2];
        // Voxels more than mu behind the surface stay untouched, while those far in front are
        // clamped to 1 and still update.
        if (sdf < -mu) continue;
        const float t = std::min(sdf / mu, 1.0f);
        const long tq = std::lround(std::floor(t * 32767.0f + 0.5f));
        int16_t* cell = voxel(b, v);
        // A stored weight above the maximum is lowered before averaging: with a maximum of 20, a
        // stored 35 counts as 20 and the new sample gets 1/21.
        const int32_t W = std::clamp<int32_t>(cell[1], 0, wMax);
        const double avg = (double(W ? cell[0] : 0) * W + tq) / (W + 1);
        // Halves round away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3.
        cell[0] = int16_t(avg >= 0 ? std::floor(avg + 0.5) : -std::floor(-avg + 0.5));
        cell[1] = int16_t(std::min(W + 1, wMax));
      }
  }
  uint32_t n, blockStride, depthStride;
  std::vector<int16_t> blocks, depth;
  std::vector<int32_t> coords;
  std::vector<float> camera;
};

TEST(DepthFusion, EveryLevelWritesTheModelsVoxels) {
  hbxtest::buildAllLevels();
  for (uint32_t maxWeight : {0u, 20u}) {
    Fusion want(7, 2064, 2 * Fusion::kW + 6, 5);
    want.model(maxWeight);
    int changed = 0;
    Fusion before(7, 2064, 2 * Fusion::kW + 6, 5);
    // This counts int16 values, up to two per voxel, and guards against a scene that projects
    // outside the image and passes without testing anything.
    for (size_t i = 0; i < want.blocks.size(); ++i) changed += want.blocks[i] != before.blocks[i];
    ASSERT_GT(changed, 500) << "the scene must reach many voxels";
    hbxtest::atEachLevel(hbx::slot::hbxDepthFusion8x8x8xNs16, [&](int level) {
      // Fusion updates the blocks in place, so each level needs a fresh scene.
      Fusion f(7, 2064, 2 * Fusion::kW + 6, 5);
      ASSERT_EQ(f.run(maxWeight, f.blockStride, f.depthStride), HBX_OK);
      // The comparison covers the 16 padding bytes after each block and the extra last element, so
      // stray writes show as well.
      EXPECT_EQ(f.blocks, want.blocks) << "level " << level << " max weight " << maxWeight;
    });
  }
}

TEST(DepthFusion, AWallInFrontOfTheCamera) {
  // Identity pose, a wall 1 m away; voxels 1 cm, truncation 4 cm, depth in mm.
  hbxtest::buildAllLevels();
  std::vector<int16_t> depth(Fusion::kW * Fusion::kH, 1000);
  std::vector<int16_t> block(1024, 0);
  const int32_t coords[3] = {0, 0, 12};  // z from 0.96 to 1.04 m
  const float cam[19] = {50, 50, 19.5f, 14.5f, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.01f, 0.04f, 0.001f};
  ASSERT_EQ(hbxDepthFusion8x8x8xNs16(block.data(), 1, coords, 0, cam, Fusion::kW, depth.data(), 0, Fusion::kH, 0),
            HBX_OK);
  for (int k = 0; k < 8; ++k) {
    // Centres run from 0.965 to 1.035 m, so slice 0 expects 0.035 / 0.04 = 0.875 and slice 7
    // expects -0.875; none reaches the truncation limit.
    const double z = (96 + k + 0.5) * 0.01;
    const double t = std::min(1.0, (1.0 - z) / 0.04);
    const int16_t* cell = &block[2 * (k * 64 + 3 * 8 + 2)];
    EXPECT_NEAR(cell[0], 32767 * t, 1.0) << "slice " << k;
    EXPECT_EQ(cell[1], 1);
  }
  // The same frame again keeps the distances and doubles the weights.
  const std::vector<int16_t> once = block;
  ASSERT_EQ(hbxDepthFusion8x8x8xNs16(block.data(), 1, coords, 0, cam, Fusion::kW, depth.data(), 0, Fusion::kH, 0),
            HBX_OK);
  for (int v = 0; v < 512; ++v) {
    // Averaging a value with itself at weight 1 gives (d + d) / 2 = d, so no rounding tolerance is
    // needed.
    EXPECT_EQ(block[2 * v], once[2 * v]);
    EXPECT_EQ(block[2 * v + 1], 2 * once[2 * v + 1]);
  }
}

TEST(DepthFusion, StrideDefaultsAndRejections) {
  hbxtest::buildAllLevels();
  Fusion a(2, 2048, 2 * Fusion::kW, 9), b(2, 2048, 2 * Fusion::kW, 9);
  ASSERT_EQ(a.run(0, 0, 0), HBX_OK);
  ASSERT_EQ(b.run(0, 2048, 2 * Fusion::kW), HBX_OK);
  EXPECT_EQ(a.blocks, b.blocks);
  const auto untouched = a.blocks;
  EXPECT_EQ(a.run(0, 2047, 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(a.run(0, 0, 2 * Fusion::kW - 1), HBX_BAD_ARGUMENT);
  int16_t* bl = a.blocks.data();
  const float* cam = a.camera.data();
  const int16_t* dp = a.depth.data();
  const int32_t* co = a.coords.data();
  EXPECT_EQ(hbxDepthFusion8x8x8xNs16(nullptr, 2, co, 0, cam, 40, dp, 0, 30, 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxDepthFusion8x8x8xNs16(bl, 0, co, 0, cam, 40, dp, 0, 30, 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxDepthFusion8x8x8xNs16(bl, 2, co, 0, nullptr, 40, dp, 0, 30, 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxDepthFusion8x8x8xNs16(bl, 2, co, 0, cam, 0, dp, 0, 30, 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxDepthFusion8x8x8xNs16(bl, 2, co, 0, cam, 40, nullptr, 0, 30, 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxDepthFusion8x8x8xNs16(bl, 2, nullptr, 0, cam, 40, dp, 0, 30, 0), HBX_BAD_ARGUMENT);
  a.camera[17] = 0.0f;
  EXPECT_EQ(a.run(0, 0, 0), HBX_BAD_ARGUMENT);
  // The truncation distance is restored first, so the NaN in the pose is the one fault left.
  a.camera[17] = 0.05f, a.camera[6] = NAN;
  EXPECT_EQ(a.run(0, 0, 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(a.blocks, untouched);
}

}  // namespace
