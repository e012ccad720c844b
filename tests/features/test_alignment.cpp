// SE(2) steepest-descent images against finite differences of a warped analytic image, ICP
// normal equations against a model and against finite differences of their error, every level
// against the reference, the level rules and bad arguments.
#include "runtime/frame.h"
#include "tests/features/geom_testing.h"

using geomtest::Floats;

namespace {

// ---- SE(2) ---------------------------------------------------------------------------------

double image(double x, double y) { return std::sin(0.21 * x + 0.05 * y) + 0.4 * std::cos(0.13 * y - 0.02 * x * y); }
void imageGrad(double x, double y, double& gx, double& gy) {
  const double a = std::cos(0.21 * x + 0.05 * y), b = -0.4 * std::sin(0.13 * y - 0.02 * x * y);
  gx = 0.21 * a + b * (-0.02 * y), gy = 0.05 * a + b * (0.13 - 0.02 * x);
}
// Turns (x, y) by p[0] radians about (cx, cy), then shifts by p[1] and p[2]. With p all zero it
// returns the input point, and the centre itself moves only by the shift.
void warp(const double* p, double cx, double cy, double x, double y, double& u, double& v) {
  const double c = std::cos(p[0]), s = std::sin(p[0]), dx = x - cx, dy = y - cy;
  u = c * dx - s * dy + cx + p[1], v = s * dx + c * dy + cy + p[2];
}

// Holds the inputs and outputs of one Jacobian call. The output image starts at -7 throughout,
// including the row padding and four floats behind the last row, so a stray write shows up as a
// changed marker.
struct Se2Frame {
  Se2Frame(uint32_t w, uint32_t h, uint32_t stride, const double* p, float cx, float cy)
      : w(w), h(h), stride(stride), gx(stride * h), gy(stride * h), err(stride * h), sd(3 * stride * h + 4, -7.0f) {
    centre[0] = cx, centre[1] = cy;
    for (int k = 0; k < 3; ++k) params[k] = float(p[k]);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        double u, v, a, b;
        warp(p, cx, cy, x, y, u, v);
        // The gradient has to be taken at the warped point (u, v). Sampled at (x, y), its product
        // with the warp derivative would not be the derivative of image(warp(x, y)), and the
        // finite differences would disagree.
        imageGrad(u, v, a, b);
        gx[y * stride + x] = float(a), gy[y * stride + x] = float(b);
        err[y * stride + x] = float(image(u, v) - image(x + 0.3, y - 0.2));  // against a shifted template
      }
  }
  // strideArg is separate from the stride the buffers were laid out with, so a test can pass 0 or
  // a stride that breaks a level rule without building other data.
  void run(uint32_t strideArg) {
    hbxJacobianSE2f32(gx.data(), gy.data(), err.data(), centre.data(), params.data(), w, h, strideArg, sd.data(),
                      H.data(), b.data(), sum.data());
  }
  uint32_t w, h, stride;
  Floats gx, gy, err, sd, centre{2}, params{3}, H{9}, b{3}, sum{1};
};

// Level 0 is checked against finite differences and double sums first; only then does it serve as
// the reference for the other levels.
TEST(JacobianSE2, SteepestDescentIsTheDerivativeOfTheWarpedImage) {
  hbxtest::buildAllLevels();
  const double p[3] = {0.15, 1.5, -0.75};
  const uint32_t w = 37, h = 9, stride = 40;
  Se2Frame ref(w, h, stride, p, 17.5f, 4.0f);
  hbxtest::setLevel(hbx::slot::hbxJacobianSE2f32, 0);
  ref.run(stride);
  double H[9] = {}, b[3] = {}, ee = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const float* s = ref.sd.data() + 3 * (y * stride + x);
      for (int k = 0; k < 3; ++k) {
        // q and r are the pose with parameter k moved up and down by the step. Their central
        // difference cancels the first-order error of a one-sided difference.
        double q[3] = {p[0], p[1], p[2]}, r[3] = {p[0], p[1], p[2]}, u, v;
        const double step = 1e-5;
        q[k] += step, r[k] -= step;
        warp(q, 17.5, 4.0, x, y, u, v);
        const double plus = image(u, v);
        warp(r, 17.5, 4.0, x, y, u, v);
        // A rotation moves a pixel in proportion to its distance from the centre, so the
        // derivative and its error grow with that distance. The tolerance grows along with it,
        // from 1e-4 at the centre to about 23e-4 at the corner (0, 0): 1 + 17.5 + 4 = 22.5.
        EXPECT_NEAR(s[k], (plus - image(u, v)) / (2 * step), 1e-4 * (1 + std::fabs(x - 17.5) + std::fabs(y - 4.0)))
            << x << "," << y << " parameter " << k;
      }
      const double e = ref.err[y * stride + x];
      for (int i = 0; i < 3; ++i) {
        // Gauss-Newton sums in double: b gathers s times e and H gathers the outer product of s
        // with itself. The error is warped image minus template, so b has the sign of the
        // gradient, not of the step.
        b[i] += double(s[i]) * e;
        for (int j = 0; j < 3; ++j) H[i * 3 + j] += double(s[i]) * s[j];
      }
      ee += e * e;
    }
  // The relative part covers float rounding of large sums, the absolute part keeps entries near
  // zero from demanding an exact match.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(ref.H[i], H[i], 1e-6 * std::fabs(H[i]) + 1e-6);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(ref.b[i], b[i], 1e-6 * std::fabs(b[i]) + 1e-6);
  EXPECT_NEAR(ref.sum[0], ee, 1e-6 * ee);
  // Index 3 * 39 = 117 is pixel 39 of row 0. The image is 37 wide, so it lies in the padding.
  EXPECT_EQ(ref.sd[3 * (stride - 1)], -7.0f) << "row padding of the output is left alone";

  // The steepest-descent images must match level 0 bit for bit, padding and tail included. The
  // sums may differ by one part in a million.
  hbxtest::atEachLevel(hbx::slot::hbxJacobianSE2f32, [&](int level) {
    Se2Frame f(w, h, stride, p, 17.5f, 4.0f);
    f.run(stride);
    EXPECT_TRUE(geomtest::bitEqual(f.sd.data(), ref.sd.data(), f.sd.size())) << "level " << level;
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(f.H[i], ref.H[i], 1e-6 * std::fabs(ref.H[i]) + 1e-9);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(f.b[i], ref.b[i], 1e-6 * std::fabs(ref.b[i]) + 1e-9);
  });
}

TEST(JacobianSE2, ZeroStrideIsTheWidthAndEmptyImagesGiveZeroSums) {
  hbxtest::buildAllLevels();
  const double p[3] = {-0.3, 0, 0};
  Se2Frame a(16, 5, 16, p, 3, 2), b(16, 5, 16, p, 3, 2);
  a.run(0), b.run(16);
  EXPECT_TRUE(geomtest::bitEqual(a.sd.data(), b.sd.data(), a.sd.size()));
  Se2Frame e(0, 0, 8, p, 0, 0);
  // Seeding the sums with 5 shows that an empty image still writes its zeros and does not just
  // return early.
  e.H[0] = e.b[0] = e.sum[0] = 5.0f;
  e.run(0);
  EXPECT_EQ(e.H[0], 0.0f);
  EXPECT_EQ(e.b[0], 0.0f);
  EXPECT_EQ(e.sum[0], 0.0f);
}

// The table wants the requested level's own letter, 'Q' or 'G', where the call fits, and 'V' where
// it falls back. Only the level matters here; the sums are not looked at.
TEST(JacobianSE2, LevelRulesAndRejection) {
  hbxtest::buildAllLevels();
  const double p[3] = {0.1, 0, 0};
  // Strides of 184 are 23 * 8, while the 180 passed later is 22 * 8 + 4. The strides passed for
  // the 184 layout are no larger than 184, so reads stay inside the buffers.
  Se2Frame big(176, 144, 176, p, 80, 70), wider(178, 144, 184, p, 80, 70), odd(177, 144, 184, p, 80, 70);
  struct Case {
    const char* what;
    int level;
    std::function<void()> call;
    char want;
  } cases[] = {
      {"176 x 144 is at most the DSP minimum", 2, [&] { big.run(0); }, 'V'},
      {"178 x 144 runs on the DSP", 2, [&] { wider.run(184); }, 'Q'},
      {"odd width on the DSP", 2, [&] { odd.run(184); }, 'V'},
      {"stride 184 on the GPU", 3, [&] { wider.run(184); }, 'G'},
      {"stride below the width on the GPU", 3, [&] { wider.run(176); }, 'V'},
      {"stride not a multiple of 8 on the GPU", 3, [&] { odd.run(180); }, 'V'},
  };
  HW_constraint_checks_enable = 1;
  for (const auto& k : cases) {
    hbxtest::setLevel(hbx::slot::hbxJacobianSE2f32, k.level);
    EXPECT_EQ(geomtest::levelRun("hbxJacobianSE2f32", k.call), k.want) << k.what;
  }
  hbxtest::setLevel(hbx::slot::hbxJacobianSE2f32, 2);
  // Two floats longer than a 184 x 144 image, so that starting one float in still leaves room for
  // the full image. The one-float offset is what breaks 8-byte alignment.
  Floats shifted(184 * 144 + 2);
  EXPECT_EQ(geomtest::levelRun("hbxJacobianSE2f32",
                               [&] {
                                 hbxJacobianSE2f32(wider.gx.data(), wider.gy.data(), shifted.data() + 1,
                                                   wider.centre.data(), wider.params.data(), 178, 144, 184,
                                                   wider.sd.data(), wider.H.data(), wider.b.data(), wider.sum.data());
                               }),
            'Q')
      << "4-byte aligned error image";
  // The same four-byte offset that is accepted for the error image sends the call to 'V' when it
  // is on the centre.
  EXPECT_EQ(geomtest::levelRun("hbxJacobianSE2f32",
                               [&] {
                                 hbxJacobianSE2f32(wider.gx.data(), wider.gy.data(), wider.err.data(),
                                                   shifted.data() + 1, wider.params.data(), 178, 144, 184,
                                                   wider.sd.data(), wider.H.data(), wider.b.data(), wider.sum.data());
                               }),
            'V')
      << "centre not 8-byte aligned";

  hbxtest::buildAllLevels();
  hbxtest::LogCapture log;
  float* f = big.gx.data();
  // The same pointer serves for the remaining arguments, as both calls must be refused: one for
  // its last pointer, one for its first. Two lines in the log means one line per refusal.
  hbxJacobianSE2f32(f, f, f, f, f, 4, 4, 0, f, f, f, nullptr);
  hbxJacobianSE2f32(nullptr, f, f, f, f, 4, 4, 0, f, f, f, f);
  EXPECT_EQ(log.lines.size(), 2u);
}

// ---- ICP -----------------------------------------------------------------------------------

constexpr uint32_t kW = 32, kH = 24;
// Used as focal lengths, principal point and depth scale: a raw depth d stands for d * 0.001, so
// 1500 means 1.5. The principal point is the middle of the pixel grid, (32 - 1) / 2 = 15.5 and (24
// - 1) / 2 = 11.5.
const float kK[5] = {60, 60, 15.5f, 11.5f, 0.001f};

// The plane n.X = c seen from the reference camera (model maps) and from a camera at pose T
// (current to reference): its depth frame.
struct PlaneScene {
  // The stride is in bytes while depth holds 16-bit values, hence the halving: the default 64
  // bytes give 32 samples per row. A larger stride leaves zero padding behind each row.
  explicit PlaneScene(const std::vector<float>& T, uint32_t stride = 2 * kW)
      : stride(stride), depth(stride / 2 * kH, 0), model(3 * kW * kH), normals(3 * kW * kH) {
    const double l = std::sqrt(0.1 * 0.1 + 0.2 * 0.2 + 1.0);
    n[0] = 0.1 / l, n[1] = -0.2 / l, n[2] = 1.0 / l;
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        const double r[3] = {(x - kK[2]) / kK[0], (y - kK[3]) / kK[1], 1.0};
        // The ray r has z = 1, so the factor that brings it onto the plane, c / (n . r), is also
        // the depth of the point.
        const double s = c / (n[0] * r[0] + n[1] * r[1] + n[2] * r[2]);
        for (int k = 0; k < 3; ++k)
          model[3 * (y * kW + x) + k] = float(r[k] * s), normals[3 * (y * kW + x) + k] = float(n[k]);
        // Current camera: (R^T n) . X' = c - n . t
        double rn[3], nt = 0;
        // T holds rows of four with the translation in elements 3, 7 and 11. Dotting n with column
        // k of the rotation gives component k of R^T n.
        for (int k = 0; k < 3; ++k) rn[k] = T[k] * n[0] + T[4 + k] * n[1] + T[8 + k] * n[2], nt += n[k] * T[4 * k + 3];
        const double z = (c - nt) / (rn[0] * r[0] + rn[1] * r[1] + rn[2] * r[2]);
        // Rounding to whole depth units leaves an error of up to half a unit, 0.0005, so residuals
        // at the true pose are small but not zero.
        depth[y * stride / 2 + x] = int16_t(std::lround(z / kK[4]));
      }
  }
  hbxStatus run(const std::vector<float>& pose, float maxDistance, std::vector<float>& JtJ, std::vector<float>& Jtr,
                std::vector<float>& stats, uint32_t strideArg) const {
    return hbxICPJacobianErrorSE3f32(depth.data(), kW, kH, strideArg, kK, pose.data(), model.data(), normals.data(),
                                     maxDistance, JtJ.data(), Jtr.data(), stats.data());
  }
  // The documented sums in double.
  void model_(const std::vector<float>& P, double maxDistance, double* A, double* g, double* st) const {
    // Independent version of the sums: back-project each depth, move it by P, project it, take the
    // nearest model pixel and gate the pair. The tests compare pair counts exactly, so the order
    // and strictness of these gates matter.
    std::fill_n(A, 36, 0.0), std::fill_n(g, 6, 0.0), st[0] = st[1] = 0;
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        const int16_t d = depth[y * stride / 2 + x];
        if (d <= 0) continue;
        const double z = d * double(kK[4]), p[3] = {(x - kK[2]) * z / kK[0], (y - kK[3]) * z / kK[1], z};
        double q[3];
        for (int k = 0; k < 3; ++k) q[k] = P[4 * k] * p[0] + P[4 * k + 1] * p[1] + P[4 * k + 2] * p[2] + P[4 * k + 3];
        // Has to come before the division by q[2]; a point behind the camera could otherwise
        // project into the frame.
        if (q[2] <= 0) continue;
        const double u = std::floor(kK[0] * q[0] / q[2] + kK[2] + 0.5),
                     v = std::floor(kK[1] * q[1] / q[2] + kK[3] + 0.5);
        // The range test is done on the doubles, before the cast to size_t, because a negative
        // value has no valid unsigned index.
        if (u < 0 || v < 0 || u >= kW || v >= kH) continue;
        const float* m = &model[3 * (size_t(v) * kW + size_t(u))];
        const float* nn = &normals[3 * (size_t(v) * kW + size_t(u))];
        if (!std::isfinite(nn[0])) continue;
        const double diff[3] = {q[0] - m[0], q[1] - m[1], q[2] - m[2]};
        // A pair exactly at maxDistance is kept. The gate uses the distance between the points,
        // not the point-to-plane residual below.
        if (std::sqrt(diff[0] * diff[0] + diff[1] * diff[1] + diff[2] * diff[2]) > maxDistance) continue;
        const double r = nn[0] * diff[0] + nn[1] * diff[1] + nn[2] * diff[2];
        // Derivative of r for a small motion applied on the left of the pose: q x n for the
        // rotation, n for the translation. Rotation comes first, the order the gradient test also
        // uses.
        const double J[6] = {
            q[1] * nn[2] - q[2] * nn[1], q[2] * nn[0] - q[0] * nn[2], q[0] * nn[1] - q[1] * nn[0], nn[0], nn[1], nn[2]};
        for (int a = 0; a < 6; ++a) {
          g[a] += J[a] * r;
          for (int b = 0; b < 6; ++b) A[a * 6 + b] += J[a] * J[b];
        }
        st[0] += r * r, st[1] += 1;
      }
  }
  double n[3], c = 1.5;
  uint32_t stride;
  std::vector<int16_t> depth;
  std::vector<float> model, normals;
};

using geomtest::Vec3;
std::vector<float> poseOf(Vec3 w, Vec3 t) { return geomtest::makePose(w, t); }
std::vector<float> compose(const std::vector<float>& p, Vec3 w, Vec3 v) {
  return geomtest::leftCompose(p.data(), w, v);
}

TEST(IcpSE3, SumsMatchTheModelAtEveryLevel) {
  hbxtest::buildAllLevels();
  const auto truth = poseOf({0.01, -0.02, 0.005}, {0.02, -0.01, 0.03});
  PlaneScene s(truth, 2 * kW + 8);
  // The buffer has 36 * 24 = 864 samples and 97 shares no factor with 864, so the 40 indices are
  // distinct. Some of them fall in the padding.
  for (uint32_t k = 0; k < 40; ++k) s.depth[(k * 97) % s.depth.size()] = 0;  // missing measurements
  for (uint32_t k = 0; k < 3 * kW; ++k) s.normals[3 * kW * 10 + k] = NAN;    // a hole row in the model
  const auto start = compose(truth, {0.0, 0.01, 0.0}, {0.0, 0.0, 0.0});
  std::vector<float> JtJ(36), Jtr(6), st(2), refJ(36), refG(6), refS(2);
  double A[36], g[6], m[2];
  s.model_(start, 0.05, A, g, m);
  // Guards against a hollow pass: with hardly any pairs the sums would agree whatever the code
  // did.
  ASSERT_GT(m[1], 300);
  hbxtest::atEachLevel(hbx::slot::hbxICPJacobianErrorSE3f32, [&](int level) {
    ASSERT_EQ(s.run(start, 0.05f, JtJ, Jtr, st, s.stride), HBX_OK);
    EXPECT_EQ(st[1], m[1]);
    EXPECT_NEAR(st[0], m[0], 1e-4 * m[0]);
    for (int i = 0; i < 36; ++i) EXPECT_NEAR(JtJ[i], A[i], 1e-4 * (std::fabs(A[i]) + 1));
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(Jtr[i], g[i], 1e-4 * (std::fabs(g[i]) + 1e-3));
    // Level 0 fills the references, so it must run before the levels compared with them. Here the
    // float sums have to be equal, not merely close.
    if (level == 0) refJ = JtJ, refG = Jtr, refS = st;
    EXPECT_EQ(JtJ, refJ) << "level " << level;
    EXPECT_EQ(Jtr, refG);
    EXPECT_EQ(st, refS);
  });
  // A tight distance gate leaves out the far pairs.
  ASSERT_EQ(s.run(start, 0.01f, JtJ, Jtr, st, s.stride), HBX_OK);
  // Half a pixel at a depth near 1.5 is 0.5 / 60 * 1.5 = 0.0125, already more than 0.01, so
  // rounding to the nearest pixel alone puts some pairs outside this gate.
  s.model_(start, 0.01, A, g, m);
  EXPECT_EQ(st[1], m[1]);
  EXPECT_LT(st[1], refS[1]);
}

TEST(IcpSE3, GradientIsHalfTheDerivativeOfTheError) {
  hbxtest::buildAllLevels();
  const auto truth = poseOf({0.0, 0.0, 0.0}, {0.0, 0.0, 0.0});
  PlaneScene s(truth);
  for (uint32_t y = 0; y < kH; ++y)  // only interior pixels, so that no pair leaves the frame
    for (uint32_t x = 0; x < kW; ++x)
      if (x < 4 || y < 4 || x >= kW - 4 || y >= kH - 4) s.depth[y * kW + x] = 0;
  const auto start = compose(truth, {0.01, -0.01, 0.0}, {0.0, 0.0, 0.02});
  std::vector<float> JtJ(36), Jtr(6), st(2), plus(2), minus(2);
  ASSERT_EQ(s.run(start, 1.0f, JtJ, Jtr, st, 0), HBX_OK);
  for (int a = 0; a < 6; ++a) {
    const double h = 1e-3;
    Vec3 w, v;
    (a < 3 ? w : v)[a % 3] = h;
    std::vector<float> j2(36), g2(6);
    s.run(compose(start, w, v), 1.0f, j2, g2, plus, 0);
    s.run(compose(start, -w, -v), 1.0f, j2, g2, minus, 0);
    // Pairing picks the nearest pixel, so the error jumps when a pair changes. The difference
    // quotient means something only while the count stays put.
    ASSERT_EQ(plus[1], st[1]) << "the pairs must stay the same";
    ASSERT_EQ(minus[1], st[1]);
    // The error is the sum of r * r and its derivative is twice the sum of J * r, hence the factor
    // 2 on Jtr.
    EXPECT_NEAR(2 * Jtr[a], (double(plus[0]) - minus[0]) / (2 * h), 2e-3 * std::fabs(Jtr[a]) + 1e-4) << a;
  }
}

TEST(IcpSE3, ReportsTooFewPairsAndRejectsBadInput) {
  hbxtest::buildAllLevels();
  const auto id = poseOf({0, 0, 0}, {0, 0, 0});
  PlaneScene s(id);
  std::vector<float> JtJ(36), Jtr(6), st(2);
  ASSERT_EQ(s.run(id, 0.01f, JtJ, Jtr, st, 0), HBX_OK);
  // Leaves five valid depths in row 0, fewer than the six pose parameters. The status says so, yet
  // the count of 5 is still written.
  std::fill(s.depth.begin() + 5, s.depth.end(), int16_t(0));
  EXPECT_EQ(s.run(id, 0.01f, JtJ, Jtr, st, 0), HBX_NO_SOLUTION);
  EXPECT_EQ(st[1], 5.0f);
  EXPECT_EQ(s.run(id, 0.01f, JtJ, Jtr, st, kW), HBX_NO_SOLUTION) << "a stride below 2 x width is taken as given";
  auto bad = id;
  bad[3] = NAN;
  EXPECT_EQ(s.run(bad, 0.01f, JtJ, Jtr, st, 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(s.run(id, 0.0f, JtJ, Jtr, st, 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(s.run(id, NAN, JtJ, Jtr, st, 0), HBX_BAD_ARGUMENT);
  const int16_t* d = s.depth.data();
  const float *m = s.model.data(), *n = s.normals.data(), *p = id.data();
  float *A = JtJ.data(), *g = Jtr.data(), *o = st.data();
  EXPECT_EQ(hbxICPJacobianErrorSE3f32(nullptr, kW, kH, 0, kK, p, m, n, 1, A, g, o), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxICPJacobianErrorSE3f32(d, 0, kH, 0, kK, p, m, n, 1, A, g, o), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxICPJacobianErrorSE3f32(d, kW, 0, 0, kK, p, m, n, 1, A, g, o), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxICPJacobianErrorSE3f32(d, kW, kH, 0, kK, p, nullptr, n, 1, A, g, o), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxICPJacobianErrorSE3f32(d, kW, kH, 0, kK, p, m, n, 1, A, g, nullptr), HBX_BAD_ARGUMENT);
  // The first focal length divides during back-projection, so zero has to be refused.
  const float zeroF[5] = {0, 60, 15.5f, 11.5f, 0.001f};
  EXPECT_EQ(hbxICPJacobianErrorSE3f32(d, kW, kH, 0, zeroF, p, m, n, 1, A, g, o), HBX_BAD_ARGUMENT);
}

}  // namespace
