// Dense solvers and SVD: known solutions at every level against the reference, singular
// systems and bad arguments (OpenCV's solve and SVD: test_solvers_peer.cpp).
#include "runtime/frame.h"
#include "tests/features/geom_testing.h"

using geomtest::Floats;

namespace {

enum class Kind { Cholesky, Ldl, Lu };

// Runs one solver at the slot's current level; returns whether it reported success.
bool solve(Kind k, std::vector<float> A, const std::vector<float>& b, int N, Floats& x) {
  // The buffers are copied afresh on each call because the Cholesky solver writes its factor into
  // A. Reusing them would hand the next level a half-factored matrix.
  Floats a = geomtest::fromVec(A), bb = geomtest::fromVec(b), work(N);
  // The solvers signal success differently: Cholesky and LDL return 1, LU returns HBX_OK. LU also
  // takes the number of right-hand sides, here 1, ahead of N and needs no work buffer.
  switch (k) {
    case Kind::Cholesky: return hbxSolveCholeskyf32(a.data(), bb.data(), work.data(), N, x.data()) == 1;
    case Kind::Ldl: return hbxSolveLDLf32(a.data(), bb.data(), work.data(), N, x.data()) == 1;
    case Kind::Lu: return hbxSolveLUf32(a.data(), 1, N, bb.data(), x.data()) == HBX_OK;
  }
  return false;
}

// Must name the same solver that solve() calls for this kind. Otherwise the loop over levels would
// switch one table row while the test exercised another.
hbx::SlotRef slotOf(Kind k) {
  return k == Kind::Cholesky ? hbx::slot::hbxSolveCholeskyf32
         : k == Kind::Ldl    ? hbx::slot::hbxSolveLDLf32
                             : hbx::slot::hbxSolveLUf32;
}

class SquareSolvers : public ::testing::TestWithParam<Kind> {};

// Random SPD systems with a known solution, against the solution at every level; LU keeps the
// reference order and must match it bit for bit.
TEST_P(SquareSolvers, KnownSolutionsAtEveryLevel) {
  const Kind kind = GetParam();
  // 4 and 5 sit on either side of the size at which LU leaves the reference for the vector code.
  for (int N : {1, 2, 4, 5, 6, 17, 64}) {
    for (double cond : {10.0, 1e4}) {
      const auto A = geomtest::randomSpd(N, cond, 100 + N);
      const auto xTrue = geomtest::randomVector(N, 7 + N);
      std::vector<float> b(N);
      for (int i = 0; i < N; ++i) {
        // The sum is kept in double, where a product of two floats is exact, so b carries little
        // more than its final rounding to float. The solver can magnify that rounding by up to
        // cond, which is why the tolerance grows with cond: 1e-5 for 10 and 1e-2 for 1e4.
        double s = 0;
        for (int j = 0; j < N; ++j) s += double(A[i * N + j]) * xTrue[j];
        b[i] = float(s);
      }
      const double tol = 1e-6 * cond;
      Floats ref(N);
      hbxtest::atEachLevel(slotOf(kind), [&](int level) {
        SCOPED_TRACE(testing::Message() << "N " << N << " cond " << cond << " level " << level);
        Floats x(N);
        // A failed ASSERT leaves only this lambda, so the remaining levels still run.
        ASSERT_TRUE(solve(kind, A, b, N, x));
        EXPECT_LE(geomtest::maxDiff(x.data(), xTrue.data(), N), tol);
        // Level 0 has to run first, since it fills the reference that the later levels are
        // compared with.
        if (level == 0) ref = x;
        else if (kind == Kind::Lu) EXPECT_TRUE(geomtest::bitEqual(x.data(), ref.data(), N));
        else EXPECT_LE(geomtest::maxDiff(x.data(), ref.data(), N), 2e-6 * cond * geomtest::maxAbs(ref.vec()));
      });
    }
  }
}

// Singular, indefinite and non-finite systems report failure and leave x all zeros.
TEST_P(SquareSolvers, SingularSystemsReportFailureWithZeros) {
  const Kind kind = GetParam();
  const float nan = std::nanf("");
  // Each case gives the expected outcome per solver. For {1, 2, 2, 1} elimination gives pivots 1
  // and 1 - 2 * 2 = -3: LDL and LU can divide by -3, but Cholesky would need its square root. For
  // {1, 2, 2, 4} the second pivot is 4 - 2 * 2 = 0, so all three must fail.
  struct Case {
    const char* what;
    std::vector<float> A;
    bool ldlSolves;  // LDL^T takes symmetric indefinite matrices with non-singular minors
    bool luSolves;
  } cases[] = {
      {"rank 1", {1, 2, 2, 4}, false, false},
      {"zero", {0, 0, 0, 0}, false, false},
      {"indefinite", {1, 2, 2, 1}, true, true},
      {"negative definite", {-2, 0, 0, -3}, true, true},
      {"NaN", {1, 0, 0, nan}, false, false},
      {"infinite", {1, 0, 0, INFINITY}, false, false},
      {"rank 2 of 3", {1, 2, 3, 2, 4, 6.0000001f, 3, 6.0000001f, 9}, false, false},
  };
  hbxtest::atEachLevel(slotOf(kind), [&](int level) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << " level " << level);
      // The order follows from the element count: 4 values make a 2x2 system, 9 a 3x3 one.
      const int N = c.A.size() == 4 ? 2 : 3;
      // Prefilled with 99 so that zeros after a failure prove the solver wrote them.
      Floats x(N, 99.0f);
      // Cholesky has no column in the table because none of these matrices is positive definite
      // and finite, so it must fail on each.
      const bool expect = kind == Kind::Ldl ? c.ldlSolves : kind == Kind::Lu ? c.luSolves : false;
      EXPECT_EQ(solve(kind, c.A, std::vector<float>(N, 1.0f), N, x), expect);
      for (int i = 0; i < N; ++i) {
        EXPECT_TRUE(std::isfinite(x[i]));
        EXPECT_TRUE(expect || x[i] == 0.0f);
      }
    }
    // The identity matrix factors without trouble, so the failure has to come from checking the
    // right-hand side or the solution.
    Floats x(2, 5.0f);
    EXPECT_FALSE(solve(kind, {1, 0, 0, 1}, {1.0f, nan}, 2, x)) << "NaN right-hand side";
    EXPECT_EQ(x[1], 0.0f);
  });
}

INSTANTIATE_TEST_SUITE_P(Solvers, SquareSolvers, ::testing::Values(Kind::Cholesky, Kind::Ldl, Kind::Lu),
                         [](const auto& i) {
                           // These become test name suffixes, as in
                           // SquareSolvers.KnownSolutionsAtEveryLevel/Ldl. GoogleTest requires
                           // them to be unique and free of spaces and dashes.
                           return std::string(i.param == Kind::Cholesky ? "Cholesky" : i.param == Kind::Ldl ? "Ldl" : "Lu");
                         });

TEST(Solvers, CholeskyWritesItsFactorWhereItSays) {
  // A = L L^T with L = [[2, 0], [1, 3]]: A = [[4, 2], [2, 10]].
  Floats A = geomtest::fromVec({4, 2, 2, 10}), b = geomtest::fromVec({2, 11}), work(2), x(2);
  hbxtest::buildAllLevels();
  // Forward substitution gives y = (1, 10/3), back substitution x = (-1/18, 10/9).
  ASSERT_EQ(hbxSolveCholeskyf32(A.data(), b.data(), work.data(), 2, x.data()), 1);
  // The 2 stored here is replaced by L[1][0] = 2 / 2 = 1.
  EXPECT_EQ(A[2], 1.0f);  // L below the diagonal, upper triangle and diagonal kept
  EXPECT_EQ(A[0], 4.0f);
  EXPECT_EQ(A[1], 2.0f);
  // The diagonal of L goes to work, as the roots themselves and not their reciprocals: sqrt(4) =
  // 2, then sqrt(10 - 1 * 1) = 3.
  EXPECT_EQ(work[0], 2.0f);
  EXPECT_EQ(work[1], 3.0f);
  // The original coefficients are spelled out because A no longer holds them all.
  EXPECT_FLOAT_EQ(4 * x[0] + 2 * x[1], 2.0f);
  EXPECT_FLOAT_EQ(2 * x[0] + 10 * x[1], 11.0f);
}

TEST(Solvers, LuRunsTheReferenceForSmallSystemsAtTheVectorLevel) {
  hbxtest::buildAllLevels();
  hbxtest::setLevel(hbx::slot::hbxSolveLUf32, HBX_LEVEL_VECTOR);
  for (uint32_t N : {1u, 4u, 5u, 9u}) {
    Floats A = geomtest::fromVec(geomtest::randomMatrix(N, N, 5, N)), b(N, 1.0f), x(N);
    const char c = geomtest::levelRun("hbxSolveLUf32", [&] { hbxSolveLUf32(A.data(), 1, N, b.data(), x.data()); });
    // levelRun reports the level that really ran, not the selected one: N = 1 and 4 must give 'C',
    // 5 and 9 'V'.
    EXPECT_EQ(c, N < 5 ? 'C' : 'V') << N;
  }
  hbxtest::setLevel(hbx::slot::hbxSolveLUf32, HBX_LEVEL_DSP);  // the rule is the vector level's only
  Floats A = geomtest::fromVec({2, 0, 0, 2}), b(2, 1.0f), x(2);
  EXPECT_EQ(geomtest::levelRun("hbxSolveLUf32", [&] { hbxSolveLUf32(A.data(), 1, 2, b.data(), x.data()); }), 'Q');
  EXPECT_EQ(x[0], 0.5f);
}

TEST(Solvers, BadArgumentsAreRejected) {
  hbxtest::buildAllLevels();
  Floats A = geomtest::fromVec({2, 0, 0, 2}), b(2, 1.0f), w(2), x(2);
  // The rejection codes differ by solver: -1 from Cholesky, 0 from LDL, HBX_BAD_ARGUMENT from LU.
  // An empty system differs too: LU rejects N = 0, while Cholesky reports success.
  EXPECT_EQ(hbxSolveCholeskyf32(nullptr, b.data(), w.data(), 2, x.data()), -1);
  EXPECT_EQ(hbxSolveCholeskyf32(A.data(), b.data(), nullptr, 2, x.data()), -1);
  EXPECT_EQ(hbxSolveLDLf32(A.data(), nullptr, w.data(), 2, x.data()), 0);
  EXPECT_EQ(hbxSolveLDLf32(A.data(), b.data(), w.data(), 2, nullptr), 0);
  EXPECT_EQ(hbxSolveLUf32(A.data(), 0, 2, b.data(), x.data()), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxSolveLUf32(A.data(), 1, 0, b.data(), x.data()), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxSolveLUf32(A.data(), 1, 2, nullptr, x.data()), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxSolveCholeskyf32(A.data(), b.data(), w.data(), 0, x.data()), 1);  // N = 0: nothing to solve

  hbxtest::LogCapture log;
  struct Bad {
    // n counts unknowns and m equations, so {3, 2} is rejected for having fewer equations than
    // unknowns.
    int n, m;
    bool null;
  } bad[] = {{0, 3, false}, {3, 0, false}, {3, 2, false}, {-1, -1, false}, {-2, 3, false}, {2, 2, true}};
  for (const auto& c : bad) {
    log.clear();
    // A rejected call must leave x alone, unlike a singular system, which zeroes it. The 7 tells
    // the two apart.
    x[0] = 7;
    hbxSolvef32(A.data(), c.n, c.m, c.null ? nullptr : b.data(), x.data());
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u) << c.n << " " << c.m;
    EXPECT_EQ(x[0], 7.0f);
  }
  log.clear();
  hbxSolvef32(A.data(), 2, 2, b.data(), x.data());  // m = n is a square solve
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 0u);
  EXPECT_EQ(x[0], 0.5f);
  EXPECT_EQ(x[1], 0.5f);
}

TEST(Svd, NonFiniteInputAndBadArguments) {
  hbxtest::buildAllLevels();
  // The outputs start at 9, so zeros can only come from the call.
  Floats A = geomtest::fromVec({1, 2, 3, std::nanf("")}), w(2, 9), u(4, 9), vt(4, 9), work(4);
  int32_t rank = 5;
  hbxSVDf32(A.data(), 2, 2, w.data(), u.data(), vt.data(), work.data(), &rank);
  EXPECT_EQ(rank, -1);
  // w has two elements against four in u and vt, hence the guard on i.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(u[i] + vt[i] + (i < 2 ? w[i] : 0.0f), 0.0f);

  hbxtest::LogCapture log;
  // Bad arguments are logged and leave rank at 5, whereas the non-finite matrix above set it to
  // -1.
  rank = 5;
  hbxSVDf32(A.data(), 0, 2, w.data(), u.data(), vt.data(), work.data(), &rank);
  hbxSVDf32(A.data(), 2, 0, w.data(), u.data(), vt.data(), work.data(), &rank);
  hbxSVDf32(A.data(), 2, 2, w.data(), u.data(), nullptr, work.data(), &rank);
  hbxSVDf32(A.data(), 2, 2, w.data(), u.data(), vt.data(), work.data(), nullptr);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 4u);
  EXPECT_EQ(rank, 5);
}

// The DSP size rule: 4 x m x n bytes at most HBX_DSP_MIN_SIZE falls back while checks are on.
TEST(Svd, DspSizeRule) {
  hbxtest::buildAllLevels();
  hbxtest::setLevel(hbx::slot::hbxSVDf32, HBX_LEVEL_DSP);
  // 704 x 9 and 6336 x 1 both take 25344 bytes and fall back to the vector level. One more
  // element, 25348 bytes, stays on the DSP, and so does 704 x 9 once the checks are off.
  struct Case {
    uint32_t m, n;
    int checks;
    char level;
  } cases[] = {{704, 9, 1, 'V'}, {6336, 1, 1, 'V'}, {6337, 1, 1, 'Q'}, {704, 9, 0, 'Q'}};
  for (const auto& c : cases) {
    HW_constraint_checks_enable = c.checks;
    // A matrix of ones has rank 1 and a single non-zero singular value, sqrt(m * n), about 79.6
    // for 704 x 9. The result can thus be checked whichever level ran.
    Floats A(c.m * c.n, 1.0f), w(c.n), u(c.m * c.n), vt(c.n * c.n), work(c.m * c.n);
    int32_t rank = 0;
    EXPECT_EQ(geomtest::levelRun("hbxSVDf32",
                                 [&] { hbxSVDf32(A.data(), c.m, c.n, w.data(), u.data(), vt.data(), work.data(), &rank); }),
              c.level)
        << c.m << "x" << c.n;
    EXPECT_EQ(rank, 1);
    EXPECT_NEAR(w[0], std::sqrt(double(c.m) * c.n), 1e-3 * std::sqrt(double(c.m) * c.n));
  }
  // The switch is global and the last case leaves it at 0, which would change level selection in
  // later tests.
  HW_constraint_checks_enable = 1;
}

}  // namespace
