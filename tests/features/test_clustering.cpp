// Euclidean clustering: assignments against a brute force, every level and both kernel sets
// against the reference, the entry-point rules and failing working memory.
#include <cmath>
#include <cstring>

#include "runtime/kernels.h"
#include "tests/features/matching_testing.h"

namespace {
using cornertest::gSeen;
using matchtest::Matching;
namespace slot = hbx::slot;

struct FloatCase {
  uint32_t dims, n, k, stride;  // stride in bytes, 0: packed
};

// Whole numbers from -range to range, both ends included: range 3 takes the remainder by 7 and
// subtracts 3. Such values are exact in float, which lets the tests demand exact distances and
// real ties.
std::vector<float> integerFloats(size_t n, uint32_t seed, int range) {
  std::mt19937 rng(seed);
  std::vector<float> v(n);
  for (auto& f : v) f = static_cast<float>(static_cast<int>(rng() % (2 * range + 1)) - range);
  return v;
}

// Everything one clustering call produces. Equality compares floats exactly, with no tolerance, so
// levels and kernels must agree on rounding as well as on labels; a NaN anywhere would make a run
// unequal even to itself.
struct FloatRun {
  int32_t r;
  std::vector<float> centres, dist;
  std::vector<int32_t> labels;
  std::vector<uint32_t> sizes;
  float compactness;
  bool operator==(const FloatRun& o) const {
    return r == o.r && centres == o.centres && dist == o.dist && labels == o.labels && sizes == o.sizes &&
           compactness == o.compactness;
  }
};
using FloatForm = int32_t (*)(const float*, uint32_t, int32_t, uint32_t, const float*, int32_t, int32_t, float*,
                              uint32_t, int32_t*, uint32_t*, float*, float*);
// Adapts the fixed 36-dimension function, which has no dimension argument, to the common
// signature. The dimension passed in is ignored, so callers must use 36.
int32_t normed36(const float* data, uint32_t stride, int32_t, uint32_t n, const float* init, int32_t it, int32_t k,
                 float* c, uint32_t cs, int32_t* l, uint32_t* s, float* comp, float* d) {
  return hbxClusterEuclideanNormed36f32(data, stride, n, init, it, k, c, cs, l, s, comp, d);
}
FloatRun runF(FloatForm f, const FloatCase& c, const std::vector<float>& data, const std::vector<float>& init,
              int32_t iterations) {
  // The centres start as a copy of the initial ones. The extra element in dist and labels keeps
  // their storage non-empty when there are no vectors.
  FloatRun out{0, init, std::vector<float>(c.n + 1), std::vector<int32_t>(c.n + 1), std::vector<uint32_t>(c.k), -1};
  // Strides are in bytes, so packed centre rows of 36 floats are 144 apart.
  const uint32_t cs = c.dims * 4;
  out.r = f(data.data(), c.stride, int32_t(c.dims), c.n, init.data(), iterations, int32_t(c.k), out.centres.data(), cs,
            out.labels.data(), out.sizes.data(), &out.compactness, out.dist.data());
  return out;
}

// Ties an entry point to its own dispatch slot. A mismatched pair would set the level of one
// function while testing another.
struct Named {
  const char* name;
  FloatForm f;
  hbx::SlotRef s;
  bool normed, any;  // any: every dims, else 36
};
const Named kForms[] = {{"f32", hbxClusterEuclideanf32, slot::hbxClusterEuclideanf32, false, true},
                        {"normed", hbxClusterEuclideanNormedf32, slot::hbxClusterEuclideanNormedf32, true, true},
                        {"normed36", normed36, slot::hbxClusterEuclideanNormed36f32, true, false}};

TEST_F(Matching, ClusteringAssignsToTheNearestCentre) {
  // Small integers: every distance is exact, so equal distances must go to the lower centre.
  const FloatCase c{36, 500, 7, 40 * 4};
  const std::vector<float> data = integerFloats(size_t(c.n) * 40, 1, 3), init = integerFloats(36 * 7, 2, 3);
  std::vector<float> packedInit = init;
  for (int level : {0, 1, 2, 3}) {
    hbxtest::setLevel(slot::hbxClusterEuclideanf32, level);
    // With a single iteration the labels still refer to the initial centres, so the brute force
    // can compare against init, while the returned centres are already the updated means.
    const FloatRun got = runF(hbxClusterEuclideanf32, c, data, init, 1);
    ASSERT_EQ(got.r, 1);
    double total = 0;
    std::vector<uint32_t> sizes(c.k);
    for (uint32_t v = 0; v < c.n; ++v) {
      int best = 0;
      double bd = 1e300;
      for (uint32_t i = 0; i < c.k; ++i) {
        double s = 0;
        for (uint32_t j = 0; j < 36; ++j) s += std::pow(double(data[v * 40 + j]) - init[i * 36 + j], 2);
        // The strict comparison leaves a tie with the lower index.
        if (s < bd) bd = s, best = int(i);
      }
      ASSERT_EQ(got.labels[v], best) << "level " << level << " vector " << v;
      // The reported distance is the squared one, with no root taken.
      ASSERT_EQ(got.dist[v], float(bd));
      total += bd, ++sizes[best];
    }
    EXPECT_EQ(got.compactness, float(total));
    EXPECT_EQ(got.sizes, sizes);
    // The new centres are the means of the members.
    for (uint32_t i = 0; i < c.k; ++i)
      for (uint32_t j = 0; j < 36; ++j) {
        double s = 0;
        for (uint32_t v = 0; v < c.n; ++v) s += got.labels[v] == int(i) ? data[v * 40 + j] : 0;
        // A cluster without members keeps its initial centre. The tolerance is needed because the
        // means, unlike the distances, involve a division that rounds.
        EXPECT_NEAR(got.centres[i * 36 + j], sizes[i] ? s / sizes[i] : init[i * 36 + j], 1e-5);
      }
  }
}

TEST_F(Matching, ClusteringEveryLevelMatchesTheReference) {
  // The mix covers padded rows (28 bytes for 5 floats), one dimension with one centre, dimensions
  // and centre counts that are not round numbers, and no vectors at all.
  const FloatCase cases[] = {{36, 1000, 16, 0}, {5, 333, 3, 28}, {36, 77, 19, 0}, {1, 40, 1, 0}, {70, 200, 33, 0},
                             {36, 0, 4, 0}};
  for (const Named& form : kForms)
    for (FloatCase c : cases) {
      // The fixed form would read 36 floats per row whatever dims says, so other sizes are left
      // out.
      if (!form.any && c.dims != 36) continue;
      SCOPED_TRACE(testing::Message() << form.name << " dims " << c.dims << " n " << c.n << " k " << c.k);
      const uint32_t rowFloats = c.stride ? c.stride / 4 : c.dims;
      std::vector<float> data(size_t(c.n) * rowFloats + 1);
      std::mt19937 rng(c.n);
      std::normal_distribution<float> g(0.0f, 1.0f);
      for (auto& v : data) v = g(rng);
      // A zero vector has no direction, which makes it the awkward input for the normed forms.
      if (c.n > 3) std::fill(data.begin(), data.begin() + c.dims, 0.0f);  // a zero row
      // These values remain only when n is not above k, here the case without vectors. Being
      // non-zero, they can still be scaled to unit length.
      std::vector<float> init(size_t(c.k) * c.dims, 0.5f);
      // Starting at vector 1 skips the zero row, and n > k guarantees that row k exists.
      if (c.n > c.k)  // the first centres at vectors 1 .. k (rows packed for the centres)
        for (uint32_t i = 0; i < c.k; ++i)
          std::copy_n(data.begin() + size_t(i + 1) * rowFloats, c.dims, init.begin() + size_t(i) * c.dims);
      FloatRun want;
      hbxtest::withEachKernelSet([&](bool vectorKernels) {
        hbxtest::setLevel(form.s, 0);
        const FloatRun ref = runF(form.f, c, data, init, 20);
        // The reference pass has to come first, since it fills want for the vector pass to be
        // compared with.
        if (!vectorKernels) want = ref;
        else EXPECT_TRUE(ref == want) << "calc_accumData_ kernels differ";
      });
      EXPECT_GE(want.r, 1);
      // The normed forms must return centres of unit length, even where there was no vector to
      // average.
      if (form.normed)
        for (uint32_t i = 0; i < c.k; ++i) {
          double s = 0;
          for (uint32_t j = 0; j < c.dims; ++j) s += double(want.centres[i * c.dims + j]) * want.centres[i * c.dims + j];
          EXPECT_NEAR(s, 1.0, 1e-5) << "centre " << i;
        }
      hbxtest::atEachLevel(form.s, [&](int level) {
        // The comparison includes the return value, so a level that converges after a different
        // number of iterations fails even if its centres agree.
        hbxtest::withEachKernelSet([&](bool) { EXPECT_TRUE(runF(form.f, c, data, init, 20) == want) << level; });
      });
    }
}

TEST_F(Matching, ClusteringU8EqualsBruteForceAndEveryLevel) {
  const uint32_t dims = 20, n = 600, k = 9, stride = 23;
  // The last row carries no padding: 23 * 599 + 20 bytes, so a read of the full stride there would
  // leave the buffer.
  std::vector<uint8_t> data(size_t(stride) * (n - 1) + dims);
  std::mt19937 rng(4);
  // Values fall near 0, 60, 120 and 180 with an offset of 0 to 2, so distances often coincide and
  // the tie rule matters.
  for (auto& b : data) b = uint8_t(rng() % 4 * 60 + rng() % 3);  // clumps, with ties
  auto run = [&](uint32_t iterations, std::vector<uint8_t>& centres, std::vector<int32_t>& labels,
                 std::vector<uint32_t>& sizes, uint64_t& comp, std::vector<uint32_t>& dist) {
    // All outputs are reset on each call, so nothing from an earlier run can satisfy a comparison.
    // Unlike the float forms, this function takes no initial centres and picks them itself.
    centres.assign(size_t(k) * dims, 0);
    labels.assign(n, -5), sizes.assign(k, 0), dist.assign(n, 0);
    return hbxClusterEuclideanu8(data.data(), iterations, int32_t(dims), stride, int32_t(n), int32_t(k),
                                 centres.data(), dims, labels.data(), sizes.data(), &comp, dist.data());
  };
  std::vector<uint8_t> c0;
  std::vector<int32_t> l0;
  std::vector<uint32_t> s0, d0;
  uint64_t comp0;
  hbxtest::setLevel(slot::hbxClusterEuclideanu8, 0);
  // With 0 iterations the centres come back unchanged, which exposes the initial choice and lets
  // the brute force below check the assignment alone.
  ASSERT_EQ(run(0, c0, l0, s0, comp0, d0), 0) << "iterations 0 only assigns";
  uint64_t total = 0;
  for (uint32_t v = 0; v < n; ++v) {
    uint64_t bd = UINT64_MAX;
    int32_t best = 0;
    for (uint32_t i = 0; i < k; ++i) {
      // Centre i starts at vector i * n / k, spreading the centres over the input: for 600 vectors
      // and 9 centres, i = 1 gives 66 and i = 8 gives 533.
      EXPECT_EQ(c0[i * dims], data[size_t(i * n / k) * stride]) << "the initial centres";
      uint64_t s = 0;
      for (uint32_t j = 0; j < dims; ++j) {
        // The subtraction is done in int, because a difference of bytes can be negative.
        const int e = int(data[size_t(v) * stride + j]) - int(data[size_t(i * n / k) * stride + j]);
        s += uint64_t(e * e);
      }
      if (s < bd) bd = s, best = int32_t(i);
    }
    ASSERT_EQ(l0[v], best) << v;
    ASSERT_EQ(d0[v], bd);
    total += bd;
  }
  EXPECT_EQ(comp0, total);
  for (uint32_t iterations : {1u, 30u}) {
    std::vector<uint8_t> cw;
    std::vector<int32_t> lw;
    std::vector<uint32_t> sw, dw;
    uint64_t compw;
    hbxtest::setLevel(slot::hbxClusterEuclideanu8, 0);
    // The level 0 run, already tied to the brute force for plain assignment, is the reference for
    // the iterated results.
    const int32_t rw = run(iterations, cw, lw, sw, compw, dw);
    EXPECT_GE(rw, 1);
    EXPECT_LE(compw, comp0) << "an iteration never makes the clustering worse";
    hbxtest::atEachLevel(slot::hbxClusterEuclideanu8, [&](int level) {
      std::vector<uint8_t> c;
      std::vector<int32_t> l;
      std::vector<uint32_t> s, d;
      uint64_t comp;
      EXPECT_EQ(run(iterations, c, l, s, comp, d), rw) << level;
      EXPECT_EQ(c, cw);
      EXPECT_EQ(l, lw);
      EXPECT_EQ(s, sw);
      EXPECT_EQ(d, dw);
      EXPECT_EQ(comp, compw);
    });
  }
}

TEST_F(Matching, ClusteringRulesAndFailingMemory) {
  // The value 7 in the outputs is a marker that shows later whether a rejected call wrote
  // anything.
  alignas(16) float data[72] = {1, 2}, init[72] = {}, centres[72], comp = 7, dist[2] = {7, 7};
  int32_t labels[2] = {7, 7};
  uint32_t sizes[2] = {7, 7};
  for (const Named& form : kForms) {
    SCOPED_TRACE(form.name);
    // The pointer parameters are numbered by their position in the common signature: a5 is the
    // initial centres, a8 the output centres and a13 the distances.
    auto call = [&](const float* a1, const float* a5, float* a8, int32_t* a10, uint32_t* a11, float* a12, float* a13,
                    int32_t dims, int32_t it, int32_t k, uint32_t stride = 0, uint32_t n = 2, uint32_t cs = 0) {
      return form.f(a1, stride, dims, n, a5, it, k, a8, cs, a10, a11, a12, a13);
    };
    EXPECT_EQ(call(nullptr, init, centres, labels, sizes, &comp, dist, 36, 1, 1), -1);
    EXPECT_EQ(call(data, nullptr, centres, labels, sizes, &comp, dist, 36, 1, 1), -1);
    EXPECT_EQ(call(data, init, nullptr, labels, sizes, &comp, dist, 36, 1, 1), -1);
    EXPECT_EQ(call(data, init, centres, nullptr, sizes, &comp, dist, 36, 1, 1), -1);
    EXPECT_EQ(call(data, init, centres, labels, nullptr, &comp, dist, 36, 1, 1), -1);
    EXPECT_EQ(call(data, init, centres, labels, sizes, nullptr, dist, 36, 1, 1), -1);
    EXPECT_EQ(call(data, init, centres, labels, sizes, &comp, nullptr, 36, 1, 1), -1);
    // Dimension 0 can be rejected only by forms that receive the dimension; the 36 adapter drops
    // it.
    if (form.any) {
      EXPECT_EQ(call(data, init, centres, labels, sizes, &comp, dist, 0, 1, 1), -1);
    }
    // Here 0 iterations is an error, whereas the byte version accepts it and only assigns.
    EXPECT_EQ(call(data, init, centres, labels, sizes, &comp, dist, 36, 0, 1), -1);
    EXPECT_EQ(call(data, init, centres, labels, sizes, &comp, dist, 36, 1, 0), -1);
    EXPECT_EQ(call(data, init, centres, labels, sizes, &comp, dist, 36, 1, -1), -1);
    {
      // The arguments are valid, so the -1 comes from the failed allocation. The inner scope ends
      // the failure before the checks that follow.
      cornertest::FailingAllocator fail;
      EXPECT_EQ(call(data, init, centres, labels, sizes, &comp, dist, 36, 1, 1), -1);
    }
    // After all the failed calls the markers must be intact, including after the memory failure,
    // which comes later than the argument checks.
    EXPECT_EQ(labels[0], 7);
    EXPECT_EQ(sizes[0], 7u);
    EXPECT_EQ(comp, 7.0f);

    cornertest::installSpies<decltype(hbxClusterEuclideanf32C)>(form.s);
    // The 36 form lacks the dimension argument, so its slot needs spies of its own signature in
    // place of those just installed.
    if (!form.any) cornertest::installSpies<decltype(hbxClusterEuclideanNormed36f32C)>(form.s);
    hbxtest::setLevel(form.s, 2);
    // The sizes passed here go far beyond the small arrays, so these calls must reach the spies
    // and not a real implementation.
    auto level = [&](uint32_t stride, uint32_t n, uint32_t cs, int32_t k) {
      call(data, init, centres, labels, sizes, &comp, dist, 36, 1, k, stride, n, cs);
      return gSeen.level;
    };
    // Both products, stride x n and centre stride x k, are 144 * 176 = 25344 and the call drops to
    // level 1. The next two lines show that one product above the limit is enough to stay at level
    // 2.
    EXPECT_EQ(level(144, 176, 144, 176), 1) << "25344 and 25344";
    EXPECT_EQ(level(144, 177, 144, 176), 2);
    EXPECT_EQ(level(144, 176, 144, 177), 2);
    // 0x10000 squared is 2 to the power 32, which would be 0 in 32 bits and pass for a small
    // input.
    EXPECT_EQ(level(0x10000, 0x10000, 1, 1), 2) << "no wrap-around";
    HW_constraint_checks_enable = 0;
    EXPECT_EQ(level(1, 1, 1, 1), 2);
    // The checks go back on before the level 3 case, so that its result shows the size rule does
    // not apply there, and so that the next form starts with them enabled.
    HW_constraint_checks_enable = 1;
    hbxtest::setLevel(form.s, 3);
    EXPECT_EQ(level(1, 1, 1, 1), 3) << "no GPU rule";
    // The next form begins with rejections that need the real functions.
    cornertest::restoreSpies();
  }
}

TEST_F(Matching, ClusteringU8Rules) {
  uint8_t data[8] = {}, centres[8] = {};
  int32_t labels[2] = {7, 7};
  uint32_t sizes[2] = {7, 7}, dist[2] = {7, 7};
  uint64_t comp = 7;
  // Parameter numbers again follow the position in the call, which differs from the float forms:
  // there are no initial centres, so the output centres are a7.
  auto call = [&](const uint8_t* a1, uint8_t* a7, int32_t* a9, uint32_t* a10, uint64_t* a11, uint32_t* a12,
                  int32_t dims, int32_t n, int32_t k, uint32_t stride = 0, uint32_t cs = 0) {
    return hbxClusterEuclideanu8(a1, 1, dims, stride, n, k, a7, cs, a9, a10, a11, a12);
  };
  EXPECT_EQ(call(nullptr, centres, labels, sizes, &comp, dist, 4, 2, 1), -1);
  EXPECT_EQ(call(data, nullptr, labels, sizes, &comp, dist, 4, 2, 1), -1);
  EXPECT_EQ(call(data, centres, nullptr, sizes, &comp, dist, 4, 2, 1), -1);
  EXPECT_EQ(call(data, centres, labels, nullptr, &comp, dist, 4, 2, 1), -1);
  EXPECT_EQ(call(data, centres, labels, sizes, nullptr, dist, 4, 2, 1), -1);
  EXPECT_EQ(call(data, centres, labels, sizes, &comp, nullptr, 4, 2, 1), -1);
  EXPECT_EQ(call(data, centres, labels, sizes, &comp, dist, 0, 2, 1), -1);
  // Zero vectors are an error here, while the float forms accept an empty input.
  EXPECT_EQ(call(data, centres, labels, sizes, &comp, dist, 4, 0, 1), -1);
  EXPECT_EQ(call(data, centres, labels, sizes, &comp, dist, 4, 2, 0), -1);
  {
    cornertest::FailingAllocator fail;
    EXPECT_EQ(call(data, centres, labels, sizes, &comp, dist, 4, 2, 1), -1);
  }
  EXPECT_EQ(labels[0], 7);
  EXPECT_EQ(comp, 7u);
  // Installed only after the rejection checks, which depend on the real function's return value.
  cornertest::installSpies<decltype(hbxClusterEuclideanu8C)>(slot::hbxClusterEuclideanu8);
  hbxtest::setLevel(slot::hbxClusterEuclideanu8, 2);
  auto level = [&](int32_t n, uint32_t stride, uint32_t cs, int32_t k) {
    call(data, centres, labels, sizes, &comp, dist, 4, n, k, stride, cs);
    return gSeen.level;
  };
  // The same limit as for the float forms: 176 * 144 = 25344 in both products moves the call to
  // level 1, and one more vector or centre keeps it at 2.
  EXPECT_EQ(level(176, 144, 144, 176), 1);
  EXPECT_EQ(level(177, 144, 144, 176), 2) << "n x stride";
  EXPECT_EQ(level(176, 144, 144, 177), 2) << "centre stride x k";
}

}  // namespace
