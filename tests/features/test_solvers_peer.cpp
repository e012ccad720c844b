// Dense solvers and SVD against OpenCV: solve on square systems (known solutions, in place, many
// right-hand sides), least squares against the SVD solve, and cv::SVD::compute.
#include <opencv2/core.hpp>

#include "runtime/frame.h"
#include "tests/features/geom_testing.h"

using geomtest::Floats;

namespace {

// The three square solvers at the reference level against cv::solve on random SPD systems.
TEST(SolversPeer, SquareSystemsAgreeWithOpenCv) {
  hbxtest::buildAllLevels();
  for (int N : {1, 2, 4, 5, 6, 17, 64})
    for (double cond : {10.0, 1e4}) {
      // These are the seeds of the known-solution test, so the matrices are the same. Here b is
      // random, and OpenCV's answer takes the place of a known solution.
      const auto A = geomtest::randomSpd(N, cond, 100 + N);
      const auto b = geomtest::randomVector(N, 7 + N);
      // 0 is Cholesky, 1 LDL and 2 LU. LDL is held against OpenCV's Cholesky, which works because
      // the matrices are positive definite.
      for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(testing::Message() << "N " << N << " cond " << cond << " solver " << kind);
        cv::Mat cx;
        // cv::Mat wraps the vectors without copying and takes a non-const pointer, hence the
        // casts; cv::solve only reads its inputs.
        ASSERT_TRUE(cv::solve(cv::Mat(N, N, CV_32F, (void*)A.data()), cv::Mat(N, 1, CV_32F, (void*)b.data()), cx,
                              kind == 2 ? cv::DECOMP_LU : cv::DECOMP_CHOLESKY));
        Floats a = geomtest::fromVec(A), bb = geomtest::fromVec(b), work(N), x(N);
        const bool solved = kind == 0   ? hbxSolveCholeskyf32(a.data(), bb.data(), work.data(), N, x.data()) == 1
                            : kind == 1 ? hbxSolveLDLf32(a.data(), bb.data(), work.data(), N, x.data()) == 1
                                        : hbxSolveLUf32(a.data(), 1, N, bb.data(), x.data()) == HBX_OK;
        ASSERT_TRUE(solved);
        // With a random b the solution can be large, so the bound scales with its largest element.
        // The added 1 keeps the bound from vanishing for tiny solutions: cond 10 and a maximum of
        // 1 allow 2e-5.
        EXPECT_LE(geomtest::maxDiff(x.data(), cx.ptr<float>(), N), 1e-6 * cond * (1 + geomtest::maxAbs(x.vec())));
      }
    }
}

TEST(Solvers, SolvesInPlaceAndManyRightHandSides) {
  const int N = 6, R = 3;
  const auto A = geomtest::randomMatrix(N, N, 20, 3);
  // One row per equation and one column per right-hand side, so element (i, j) is at i * 3 + j.
  // OpenCV returns the same layout, which lets all 18 values be compared in order.
  const auto B = geomtest::randomVector(N * R, 4);
  cv::Mat cx;
  cv::solve(cv::Mat(N, N, CV_32F, (void*)A.data()), cv::Mat(N, R, CV_32F, (void*)B.data()), cx, cv::DECOMP_LU);
  Floats a = geomtest::fromVec(A), xb = geomtest::fromVec(B);
  // Passing xb as both b and x is the in-place case.
  ASSERT_EQ(hbxSolveLUf32(a.data(), R, N, xb.data(), xb.data()), HBX_OK);
  EXPECT_LE(geomtest::maxDiff(xb.data(), cx.ptr<float>(), N * R), 1e-4);

  const auto S = geomtest::randomSpd(N, 20, 5);
  for (bool cholesky : {true, false}) {
    Floats s = geomtest::fromVec(S), xy = geomtest::fromVec(geomtest::randomVector(N, 6)), work(N);
    cv::Mat cy;
    // OpenCV must solve before the call below, which overwrites the right-hand side in xy with the
    // solution.
    cv::solve(cv::Mat(N, N, CV_32F, (void*)S.data()), cv::Mat(N, 1, CV_32F, xy.data()).clone(), cy,
              cv::DECOMP_CHOLESKY);
    const int r = cholesky ? hbxSolveCholeskyf32(s.data(), xy.data(), work.data(), N, xy.data())
                                      : hbxSolveLDLf32(s.data(), xy.data(), work.data(), N, xy.data());
    EXPECT_EQ(r, 1);
    EXPECT_LE(geomtest::maxDiff(xy.data(), cy.ptr<float>(), N), 1e-4);
  }
}

// Least squares against OpenCV's SVD solve: full-rank systems, square ones and rank-deficient
// ones (where the basic solution must reach the same residual).
TEST(Solvers, LeastSquaresMatchesOpenCv) {
  hbxtest::buildAllLevels();
  struct Case {
    // m is the number of equations and n of unknowns; hbxSolvef32 takes them in the opposite
    // order, n first.
    int m, n;
    double cond;
    bool dropRank;
  } cases[] = {{1, 1, 1, false}, {7, 7, 100, false}, {50, 6, 1e3, false}, {200, 9, 10, false}, {30, 5, 10, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.m << "x" << c.n);
    auto A = geomtest::randomMatrix(c.m, c.n, c.cond, c.m);
    if (c.dropRank)  // column 3 = column 0 + column 1
      for (int i = 0; i < c.m; ++i) A[i * c.n + 3] = A[i * c.n] + A[i * c.n + 1];
    const auto b = geomtest::randomVector(c.m, c.n);
    // cA shares A's storage, so the residuals below also rely on hbxSolvef32 leaving A unchanged.
    cv::Mat cA(c.m, c.n, CV_32F, A.data()), cb(c.m, 1, CV_32F, (void*)b.data()), cx;
    cv::solve(cA, cb, cx, cv::DECOMP_SVD);
    Floats x(c.n);
    hbxSolvef32(A.data(), c.n, c.m, b.data(), x.data());
    cv::Mat hx(c.n, 1, CV_32F, x.data());
    const double rHbx = cv::norm(cA * hx - cb), rCv = cv::norm(cA * cx - cb);
    // The bound is one-sided, as a smaller residual than OpenCV's is no failure. It also suits the
    // rank-deficient case, where many solutions reach the same least residual.
    EXPECT_LE(rHbx, rCv * (1 + 1e-4) + 1e-5);
    // Only a full-rank system has a unique solution to compare. Otherwise OpenCV returns the one
    // of least norm, while a basic solution sets one of the dependent columns 0, 1 and 3 to zero;
    // which one is left open.
    if (!c.dropRank) EXPECT_LE(cv::norm(hx - cx, cv::NORM_INF), 2e-6 * c.cond * (1 + cv::norm(cx, cv::NORM_INF)));
    else EXPECT_EQ((x[0] == 0.0f) + (x[1] == 0.0f) + (x[3] == 0.0f), 1);  // one dependent column
  }
  // The NaN sits in the last of three equations, and x starts at 3 to show that it gets cleared.
  Floats x(2, 3.0f);
  const std::vector<float> A = {1, 0, 0, 1, 1, std::nanf("")}, b = {1, 1, 1};
  hbxSolvef32(A.data(), 2, 3, b.data(), x.data());
  EXPECT_EQ(x[0], 0.0f);
  EXPECT_EQ(x[1], 0.0f);
}

// SVD against cv::SVD::compute: singular values, reconstruction and orthonormality at every
// level, for square, tall, wide and rank-deficient matrices.
TEST(Svd, MatchesOpenCvAtEveryLevel) {
  struct Case {
    int m, n;
    double cond;
    int rank;  // < min(m, n): rows beyond it are copies
  } cases[] = {{1, 1, 1, 1}, {3, 3, 10, 3}, {9, 9, 1e3, 9}, {100, 9, 50, 9}, {8, 9, 10, 8},
               {2, 5, 3, 2}, {20, 6, 10, 4}, {6, 6, 1, 0}};
  for (const auto& c : cases) {
    auto A = c.rank ? geomtest::randomMatrix(c.m, c.n, c.cond, c.m * 31 + c.n) : std::vector<float>(c.m * c.n, 0.0f);
    // Row i copies row i % rank: in the 20x6 case of rank 4, row 4 repeats row 0 and row 7 repeats
    // row 3. With rank 0 the loop starts at m and never runs, which avoids a modulo by zero.
    for (int i = c.rank ? c.rank : c.m; i < c.m; ++i)
      for (int j = 0; j < c.n; ++j) A[i * c.n + j] = A[(i % c.rank) * c.n + j];
    cv::Mat cA(c.m, c.n, CV_32F, A.data()), cw, cu, cvt;
    cv::SVD::compute(cA, cw, cu, cvt);
    const int k = std::min(c.m, c.n);
    Floats ref(c.n);
    hbxtest::atEachLevel(hbx::slot::hbxSVDf32, [&](int level) {
      SCOPED_TRACE(testing::Message() << c.m << "x" << c.n << " level " << level);
      // u holds only the first k = min(m, n) columns, while vt is the full n x n matrix even when
      // the input is wide.
      Floats w(c.n), u(c.m * k), vt(c.n * c.n), work(c.m * c.n);
      // -5 is neither a possible rank nor the -1 that reports failure.
      int32_t rank = -5;
      hbxSVDf32(A.data(), c.m, c.n, w.data(), u.data(), vt.data(), work.data(), &rank);
      // The tolerances scale with the largest singular value. For the zero matrix that would make
      // them zero, so 1 is used.
      const double w0 = cw.at<float>(0) > 0 ? cw.at<float>(0) : 1.0;
      for (int j = 0; j < k; ++j) EXPECT_NEAR(w[j], cw.at<float>(j), 2e-6 * w0 * std::max(c.m, c.n)) << j;
      // A wide matrix has only m singular values; the rest of w must be exactly zero, such as w[8]
      // for 8x9.
      for (int j = k; j < c.n; ++j) EXPECT_EQ(w[j], 0.0f);
      EXPECT_EQ(rank, c.rank);
      // V already holds the transpose, so the product below is U * W * V. For 2x5, W is 2x5 with
      // columns 2 to 4 zero, and the last three rows of V drop out.
      cv::Mat U(c.m, k, CV_32F, u.data()), V(c.n, c.n, CV_32F, vt.data()), W = cv::Mat::zeros(k, c.n, CV_32F);
      for (int j = 0; j < k; ++j) W.at<float>(j, j) = w[j];
      EXPECT_LE(cv::norm(U * W * V - cA, cv::NORM_INF), 4e-6 * w0 * std::max(c.m, c.n));
      // Checked for rank-deficient input too, where A does not determine the columns belonging to
      // zero singular values but they must still be orthonormal.
      EXPECT_LE(cv::norm(U.t() * U - cv::Mat::eye(k, k, CV_32F), cv::NORM_INF), 1e-5 * std::max(c.m, c.n));
      EXPECT_LE(cv::norm(V * V.t() - cv::Mat::eye(c.n, c.n, CV_32F), cv::NORM_INF), 1e-5 * c.n);
      // Levels are compared on singular values alone, because singular vectors are not unique:
      // flipping the sign of a matching pair gives an equally valid result.
      if (level == 0) ref = w;
      else EXPECT_LE(geomtest::maxDiff(w.data(), ref.data(), c.n), 1e-5 * w0);
    });
  }
}

}  // namespace
