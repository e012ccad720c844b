// Helpers shared by the solver and geometry tests: random systems, the level a call ran at (read
// from its debug line), and the point sets, calibrations and scenes of the geometry tests and
// their OpenCV comparisons.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "hobixopt.h"
#include "tests/support/hbxtest.h"

namespace geomtest {

// 16-byte aligned float storage, so that level-3 rules do not move the call.
struct Floats {
  explicit Floats(size_t n, float v = 0.0f) : v_((n + 3) / 4 + 1) { std::fill_n(data(), n, v), n_ = n; }
  float* data() { return reinterpret_cast<float*>(v_.data()); }
  const float* data() const { return reinterpret_cast<const float*>(v_.data()); }
  float& operator[](size_t i) { return data()[i]; }
  float operator[](size_t i) const { return data()[i]; }
  size_t size() const { return n_; }
  std::vector<float> vec() const { return {data(), data() + n_}; }

 private:
  struct alignas(16) Quad {
    float f[4];
  };
  std::vector<Quad> v_;
  size_t n_;
};

inline Floats fromVec(const std::vector<float>& v) {
  Floats f(v.size());
  std::copy(v.begin(), v.end(), f.data());
  return f;
}

// rows x cols (cols <= rows) with orthonormal columns: Gram-Schmidt, twice, on uniform entries.
inline std::vector<double> orthonormalColumns(int rows, int cols, std::mt19937& g) {
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::vector<double> q(size_t(rows) * cols);
  for (int c = 0; c < cols; ++c) {
    for (int r = 0; r < rows; ++r) q[size_t(r) * cols + c] = d(g);
    for (int pass = 0; pass < 2; ++pass)
      for (int k = 0; k < c; ++k) {
        double dot = 0;
        for (int r = 0; r < rows; ++r) dot += q[size_t(r) * cols + c] * q[size_t(r) * cols + k];
        for (int r = 0; r < rows; ++r) q[size_t(r) * cols + c] -= dot * q[size_t(r) * cols + k];
      }
    double n = 0;
    for (int r = 0; r < rows; ++r) n += q[size_t(r) * cols + c] * q[size_t(r) * cols + c];
    for (int r = 0; r < rows; ++r) q[size_t(r) * cols + c] /= std::sqrt(n);
  }
  return q;
}

// U diag(s) V^T for U (m x k) and V (n x k), in float.
inline std::vector<float> product(const std::vector<double>& U, const std::vector<double>& s,
                                  const std::vector<double>& V, int m, int n, int k) {
  std::vector<float> a(size_t(m) * n);
  for (int r = 0; r < m; ++r)
    for (int c = 0; c < n; ++c) {
      double sum = 0;
      for (int i = 0; i < k; ++i) sum += U[size_t(r) * k + i] * s[i] * V[size_t(c) * k + i];
      a[size_t(r) * n + c] = float(sum);
    }
  return a;
}

// Singular values spread geometrically from 1 to 1/cond.
inline std::vector<double> spread(int k, double cond) {
  std::vector<double> s(k);
  for (int i = 0; i < k; ++i) s[i] = k > 1 ? std::pow(cond, -double(i) / (k - 1)) : 1.0;
  return s;
}

// m x n matrix with the given singular values spread geometrically from 1 to 1/cond.
inline std::vector<float> randomMatrix(int m, int n, double cond, uint32_t seed) {
  std::mt19937 g(seed);
  const int k = std::min(m, n);
  const auto U = orthonormalColumns(m, k, g), V = orthonormalColumns(n, k, g);
  return product(U, spread(k, cond), V, m, n, k);
}

// Symmetric positive definite N x N with condition number cond.
inline std::vector<float> randomSpd(int N, double cond, uint32_t seed) {
  std::mt19937 g(seed);
  const auto U = orthonormalColumns(N, N, g);
  auto a = product(U, spread(N, cond), U, N, N, N);
  for (int r = 0; r < N; ++r)
    for (int c = 0; c < r; ++c) a[size_t(c) * N + r] = a[size_t(r) * N + c];
  return a;
}

inline std::vector<float> randomVector(int n, uint32_t seed, float lo = -1.0f, float hi = 1.0f) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<float> d(lo, hi);
  std::vector<float> v(n);
  for (auto& x : v) x = d(g);
  return v;
}

inline double maxAbs(const std::vector<float>& v) {
  double m = 0;
  for (float x : v) m = std::max(m, double(std::fabs(x)));
  return m;
}

inline double maxDiff(const float* a, const float* b, size_t n) {
  double m = 0;
  for (size_t i = 0; i < n; ++i) m = std::max(m, std::fabs(double(a[i]) - b[i]));
  return m;
}

inline bool bitEqual(const float* a, const float* b, size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

// The level character that the debug line of `op` showed while `call` ran ('\0' when none).
inline char levelRun(const char* op, const std::function<void()>& call) {
  hbxtest::LogCapture log;
  const uint8_t saved = libLogPrint;
  libLogPrint = 1;
  call();
  libLogPrint = saved;
  char c = 0;
  const std::string prefix = std::string(op) + ": level ";
  for (const auto& l : log.lines)
    if (l.text.rfind(prefix, 0) == 0) c = l.text[prefix.size()];
  return c;
}

// A 3-vector of doubles (rotation vectors, translations).
struct Vec3 {
  double v[3];
  Vec3(double a = 0, double b = 0, double c = 0) : v{a, b, c} {}
  double& operator[](int i) { return v[i]; }
  double operator[](int i) const { return v[i]; }
  Vec3 operator-() const { return {-v[0], -v[1], -v[2]}; }
};

// The rotation matrix (row-major 3 x 3) of the rotation vector w: angle |w| about w.
inline std::array<double, 9> rotation(const Vec3& w) {
  const double t = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  std::array<double, 9> R = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (t == 0) return R;
  const double k[3] = {w[0] / t, w[1] / t, w[2] / t}, c = std::cos(t), s = std::sin(t);
  const double K[9] = {0, -k[2], k[1], k[2], 0, -k[0], -k[1], k[0], 0};
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 3; ++j) R[r * 3 + j] = (r == j ? c : 0.0) + (1 - c) * k[r] * k[j] + s * K[r * 3 + j];
  return R;
}

// A pose [R | t] (12 floats) from a rotation vector and a translation.
inline std::vector<float> makePose(const Vec3& rvec, const Vec3& tvec) {
  const auto R = rotation(rvec);
  std::vector<float> p(12);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) p[r * 4 + c] = float(R[r * 3 + c]);
    p[r * 4 + 3] = float(tvec[r]);
  }
  return p;
}

// exp of a pure rotation (w) or pure translation (v) twist, composed on the left of pose p.
inline std::vector<float> leftCompose(const float* p, const Vec3& w, const Vec3& v) {
  const auto D = rotation(w);
  std::vector<float> q(12);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += D[r * 3 + k] * p[k * 4 + c];
      q[r * 4 + c] = float(s + (c == 3 ? v[r] : 0.0));
    }
  return q;
}


// ---- Lens calibration, point arrays and affine pairs ------------------------------------------

// fx, fy, cx, cy, k1, k2, p1, p2, and the same block with 1/fx, 1/fy for the undistortion.
inline Floats calibration(bool reciprocal = false, bool distorted = true) {
  Floats c = fromVec({520.0f, 515.0f, 320.5f, 240.25f, -0.28f, 0.07f, 0.0012f, -0.0009f});
  if (!distorted) c[4] = c[5] = c[6] = c[7] = 0.0f;
  if (reciprocal) c[0] = 1.0f / c[0], c[1] = 1.0f / c[1];
  return c;
}

// n points, `stride` bytes apart (at least 8), filled with values in [lo, hi).
struct Points {
  Points(uint32_t n, uint32_t stride, uint32_t dims, float lo, float hi, uint32_t seed)
      : stride(stride), buf(std::max<size_t>(1, (size_t(n) * std::max(stride, 4u * dims) + 15) / 4), 0.0f) {
    const auto v = randomVector(n * dims, seed, lo, hi);
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t d = 0; d < dims; ++d) at(i)[d] = v[i * dims + d];
  }
  float* at(uint32_t i) { return buf.data() + size_t(i) * (stride & ~3u) / 4; }
  float* data() { return buf.data(); }
  uint32_t stride;
  Floats buf;
};

// The rotation vector and translation of the projection tests' camera, a small rotation.
const Vec3 kProjectionRvec(0.1, -0.2, 0.05), kProjectionTvec(0.3, -0.1, 2.0);

// That camera moved so that (0, 0, 2) has z = 0 exactly, and n points 16 bytes apart in front
// of it: point 3 behind it, points 4 and 40 at (0, 0, 2).
struct ProjectionScene {
  static constexpr uint32_t n = 203;
  ProjectionScene() : pose(makePose(kProjectionRvec, kProjectionTvec)), pts(n, 16, 3, -0.8f, 0.8f, 5) {
    pose[11] = -(2.0f * pose[10]);
    P = fromVec(pose);
    for (uint32_t i = 0; i < n; ++i) pts.at(i)[2] += 3.5f;
    pts.at(3)[2] = -3.0f;
    for (uint32_t i : {4u, 40u}) pts.at(i)[0] = 0.0f, pts.at(i)[1] = 0.0f, pts.at(i)[2] = 2.0f;
  }
  std::vector<float> pose;
  Floats P{12};
  Points pts;
};

struct PairSet {
  std::vector<float> from, to;
  std::vector<uint16_t> idx;
  hbxCorrespondenceSet set() const {
    return {from.data(), to.data(), fromStride, toStride, 0xdeadbeef, idx.data(), uint32_t(idx.size())};
  }
  uint32_t fromStride = 3, toStride = 2;
};

// `count` pairs of the map A (2 x 3) over points 0 .. used - 1, listed in a shuffled order.
inline PairSet affinePairs(const float* A, uint32_t points, uint32_t count, uint32_t seed, float noise = 0.0f) {
  PairSet s;
  const auto p = randomVector(2 * points, seed, -200.0f, 300.0f);
  const auto e = randomVector(2 * points, seed + 1, -noise, noise);
  s.from.assign(3 * points, 0.0f);
  s.to.assign(2 * points, 0.0f);
  for (uint32_t i = 0; i < points; ++i) {
    const float X = p[2 * i], Y = p[2 * i + 1];
    s.from[3 * i] = X, s.from[3 * i + 1] = Y, s.from[3 * i + 2] = 1e9f;  // stray third float
    s.to[2 * i] = float(double(A[0]) * X + double(A[1]) * Y + A[2]) + e[2 * i];
    s.to[2 * i + 1] = float(double(A[3]) * X + double(A[4]) * Y + A[5]) + e[2 * i + 1];
  }
  std::mt19937 g(seed);
  for (uint32_t k = 0; k < count; ++k) s.idx.push_back(uint16_t(g() % points));
  return s;
}

// The exact affine map that the affine fit tests recover.
const float kAffine[6] = {1.2f, -0.3f, 15.0f, 0.25f, 0.9f, -7.5f};

// `count` pairs of kAffine, all distinct, in a shuffled order.
inline PairSet distinctAffinePairs(uint32_t count) {
  PairSet s = affinePairs(kAffine, count, count, count);
  for (uint32_t k = 0; k < count; ++k) s.idx[k] = uint16_t((k * 7) % count);
  return s;
}

// ---- Homography pairs -----------------------------------------------------------------------------

const double kH[9] = {0.9, 0.12, 30.0, -0.08, 1.1, -12.0, 2e-4, -1.5e-4, 1.0};

struct Point2 {
  double x, y;
};
inline Point2 mapPoint(const double* H, double x, double y) {
  const double w = H[6] * x + H[7] * y + H[8];
  return {(H[0] * x + H[1] * y + H[2]) / w, (H[3] * x + H[4] * y + H[5]) / w};
}
inline double distance(Point2 a, Point2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// n pairs of kH over random points in a 640 x 480 image, with noise and a share of outliers.
struct HomographyPairs {
  HomographyPairs(uint32_t n, double noise, double outliers, uint32_t seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> ux(0.0, 640.0), uy(0.0, 480.0);
    std::normal_distribution<double> gauss(0.0, noise > 0 ? noise : 1.0);
    from.resize(2 * n), to.resize(2 * n);
    for (uint32_t i = 0; i < n; ++i) {
      const double x = ux(g), y = uy(g);
      Point2 q = mapPoint(kH, x, y);
      if (noise > 0) q.x += gauss(g), q.y += gauss(g);
      if (i < outliers * n) q = {ux(g), uy(g)};
      from[2 * i] = float(x), from[2 * i + 1] = float(y), to[2 * i] = float(q.x), to[2 * i + 1] = float(q.y);
      idx.push_back(uint16_t(i));
    }
  }
  hbxCorrespondenceSet set() const { return {from.data(), to.data(), 2, 2, 0, idx.data(), uint32_t(idx.size())}; }
  std::vector<float> from, to;
  std::vector<uint16_t> idx;
};

// Largest distance, over a grid of the image, between the images of two homographies.
inline double mapDistance(const float* H, const double* G) {
  double h[9], m = 0;
  for (int i = 0; i < 9; ++i) h[i] = H[i];
  for (double x = 0; x <= 640; x += 80)
    for (double y = 0; y <= 480; y += 80) m = std::max(m, distance(mapPoint(h, x, y), mapPoint(G, x, y)));
  return m;
}

// ---- Pose scenes ----------------------------------------------------------------------------------

// The normalised image of X under the pose p ([R | t], 12 floats), in double.
inline Point2 projectPose(const float* p, const double* X) {
  double c[3];
  for (int r = 0; r < 3; ++r) c[r] = p[r * 4] * X[0] + p[r * 4 + 1] * X[1] + p[r * 4 + 2] * X[2] + p[r * 4 + 3];
  return {c[0] / c[2], c[1] / c[2]};
}

// Object points in front of a camera at pose, with their normalised projections (plus noise).
struct Scene {
  Scene(int n, uint32_t seed, double noise = 0.0) : pose(makePose({0.2, -0.3, 0.1}, {0.1, -0.2, 5.0})) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> uxy(-1.5, 1.5), uz(-1.0, 1.0);
    std::normal_distribution<double> gauss(0.0, noise > 0 ? noise : 1.0);
    for (int i = 0; i < n; ++i) {
      const double X = uxy(g), Y = uxy(g), Z = uz(g);
      obj.push_back({X, Y, Z});
    }
    for (int i = 0; i < n; ++i) {
      Point2 q = projectPose(pose.data(), obj[i].data());
      if (noise > 0) q.x += gauss(g), q.y += gauss(g);
      img.push_back(q);
      from.insert(from.end(), {float(obj[i][0]), float(obj[i][1]), float(obj[i][2])});
      to.insert(to.end(), {float(q.x), float(q.y)});
      idx.push_back(uint16_t(i));
    }
  }
  hbxCorrespondenceSet set() const { return {from.data(), to.data(), 3, 2, 0, idx.data(), uint32_t(idx.size())}; }
  std::vector<float> pose, from, to;
  std::vector<uint16_t> idx;
  std::vector<std::array<double, 3>> obj;
  std::vector<Point2> img;
};

// The residual tests' evaluation at the true pose: nine noisy pairs, pair 8 behind the camera.
struct PoseResiduals {
  PoseResiduals() : s(9, 5, 0.01) {
    s.from[3 * 8 + 2] = -20.0f;
    const hbxCorrespondenceSet c = s.set();
    sum = hbxGeomPoseEvaluateErrorf32(&c, s.pose.data(), res.data(), jac.data(), JtJ.data(), Jte.data());
  }
  Scene s;
  std::vector<float> res = std::vector<float>(18), jac = std::vector<float>(108), JtJ = std::vector<float>(36),
                     Jte = std::vector<float>(6);
  float sum;
};

inline double poseDiff(const float* a, const float* b) { return maxDiff(a, b, 12); }

}  // namespace geomtest
