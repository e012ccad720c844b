// The k-d tree, the k-means tree descent and the linear search: brute-force answers, every
// level against the reference, the entry-point rules and failing working memory.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "tests/features/matching_testing.h"

namespace {
using cornertest::gSeen;
using matchtest::Descriptors;
using matchtest::Matching;
using matchtest::randomDescriptors;
namespace slot = hbx::slot;

// ---- k-d tree -----------------------------------------------------------------------------

struct Hit {
  float d;
  int32_t i;
};
// All descriptors by squared distance of the unit-scaled vectors, computed as the tree does.
std::vector<Hit> bruteForce(const Descriptors& db, const int8_t* q, float qi) {
  std::vector<Hit> all;
  for (size_t i = 0; i < db.size(); ++i) {
    float s = 0.0f;
    for (int k = 0; k < 36; ++k) {
      // The same float operations in the same order as the tree are what allow exact comparison of
      // distances later. Summing in double would make equal answers look different.
      const float e = static_cast<float>(q[k]) * qi - static_cast<float>(db.at(i)[k]) * db.inv[i];
      s += e * e;
    }
    all.push_back({s, static_cast<int32_t>(i)});
  }
  // Equal distances are ordered by index. Without that rule the expected ranking would be
  // ambiguous for the coarse data used below.
  std::sort(all.begin(), all.end(), [](const Hit& a, const Hit& b) { return a.d < b.d || (a.d == b.d && a.i < b.i); });
  return all;
}

TEST_F(Matching, KDTreeExhaustiveQueriesEqualBruteForceAtEveryLevel) {
  // Coarse values give many equal distances; every 17th descriptor is all zero.
  for (const auto& [n, range] : std::vector<std::pair<size_t, int>>{{1, 127}, {9, 3}, {700, 127}, {1500, 2}}) {
    const Descriptors db = randomDescriptors(n, 7 + uint32_t(n), range, true);
    const Descriptors qs = randomDescriptors(40, 99, range, true);
    hbxtest::atEachLevel(slot::hbxKDTreeQuery36s8f32, [&](int level) {
      // Only the query slot is moved by atEachLevel, so create and destroy are brought to the same
      // level by hand.
      for (auto s : {slot::hbxKDTreeCreate36s8f32, slot::hbxKDTreeDestroy36s8f32})
        hbxtest::setLevel(s, level);
      hbxKDTree* t = nullptr;
      ASSERT_EQ(hbxKDTreeCreate36s8f32(db.d.data(), db.inv.data(), int32_t(n), &t), 0);
      for (size_t q = 0; q < qs.size(); ++q) {
        const auto want = bruteForce(db, qs.at(q), qs.inv[q]);
        // Asking for 5 also covers the tree with a single descriptor, where just one result can
        // come back.
        for (int32_t k : {1, 5}) {
          int32_t idx[5];
          float dist[5];
          uint32_t found = 99;
          // A distance of 0.0f and a budget of 0 both mean no limit, which makes the search
          // exhaustive. The base of 1000 is added to the reported indices, so descriptor 7 comes
          // back as 1007.
          ASSERT_EQ(hbxKDTreeQuery36s8f32(t, qs.at(q), qs.inv[q], k, 0.0f, 0, 1000, idx, dist, &found),
                    std::min<int32_t>(k, int32_t(n)));
          ASSERT_EQ(found, uint32_t(std::min<int32_t>(k, int32_t(n))));
          for (uint32_t i = 0; i < found; ++i) {
            ASSERT_EQ(idx[i], want[i].i + 1000) << "n " << n << " level " << level << " query " << q << " rank " << i;
            ASSERT_EQ(dist[i], want[i].d);
          }
        }
        // A distance limit keeps the ones within it.
        const float limit = want[std::min<size_t>(2, n - 1)].d;
        int32_t idx[8];
        float dist[8];
        uint32_t found;
        const int32_t got = hbxKDTreeQuery36s8f32(t, qs.at(q), qs.inv[q], 8, limit, 0, 0, idx, dist, &found);
        // Ties can put more than three descriptors within the limit, but no more than the eight
        // requested can be returned, so only the first eight are counted.
        const auto within = std::count_if(want.begin(), want.begin() + std::min<size_t>(8, n),
                                          [&](const Hit& h) { return h.d <= limit; });
        // The limit itself can be 0, for example when an all-zero query meets several all-zero
        // descriptors. A limit of 0 switches limiting off, so the full eight, or n if smaller, are
        // expected.
        ASSERT_EQ(got, limit > 0 ? within : std::min<int32_t>(8, int32_t(n)));
      }
      EXPECT_EQ(hbxKDTreeDestroy36s8f32(t), 0);
    });
  }
}

TEST_F(Matching, KDTreeRecallUnderABudget) {
  const Descriptors db = randomDescriptors(5000, 3), qs = randomDescriptors(200, 4);
  hbxKDTree* t = nullptr;
  ASSERT_EQ(hbxKDTreeCreate36s8f32(db.d.data(), db.inv.data(), 5000, &t), 0);
  // A small budget stops the search early, so the answer may be wrong but one result must still be
  // returned.
  for (int32_t budget : {1, 8, 64}) {
    int hits = 0;
    for (size_t q = 0; q < qs.size(); ++q) {
      int32_t idx;
      float dist;
      uint32_t found;
      ASSERT_EQ(hbxKDTreeQuery36s8f32(t, qs.at(q), qs.inv[q], 1, 0.0f, budget, 0, &idx, &dist, &found), 1);
      // Counts a hit when the approximate answer has the same index as the exact nearest
      // descriptor.
      hits += idx == bruteForce(db, qs.at(q), qs.inv[q])[0].i;
    }
    std::printf("k-d tree recall at a budget of %d leaves: %.3f\n", budget, hits / double(qs.size()));
    // Recall is printed for reading, not held to a figure; the only demand is at least one hit in
    // 200 queries at the largest budget.
    if (budget == 64) {
      EXPECT_GT(hits, 0);
    }
  }
  hbxKDTreeDestroy36s8f32(t);
}

TEST_F(Matching, KDTreeEmptyTreeAndFailingMemory) {
  const Descriptors db = randomDescriptors(100, 5);
  // Only the first element is set, so the vector has length 1 and the inverse length of 1.0f
  // passed below is exact.
  int8_t q[36] = {1};
  int32_t idx = -7;
  float dist = -7;
  uint32_t found = 7;
  hbxKDTree* t = nullptr;
  for (int level : {0, 1, 2, 3}) {
    for (auto s : {slot::hbxKDTreeCreate36s8f32, slot::hbxKDTreeDestroy36s8f32, slot::hbxKDTreeQuery36s8f32})
      hbxtest::setLevel(s, level);
    ASSERT_EQ(hbxKDTreeCreate36s8f32(db.d.data(), db.inv.data(), 0, &t), 0) << "an empty tree is a tree";
    uint32_t fifth;
    // The 32-bit word at byte 16 marks a usable tree, and except at level 2 a query refuses a
    // handle where it is 0. An empty tree needs the mark too, or the next query would give -1
    // instead of 0. Copying the bytes avoids reading the opaque type through a wrong pointer type.
    std::memcpy(&fifth, reinterpret_cast<const char*>(t) + 16, 4);
    EXPECT_NE(fifth, 0u);
    EXPECT_EQ(hbxKDTreeQuery36s8f32(t, q, 1.0f, 3, 0.0f, 0, 0, &idx, &dist, &found), 0);
    EXPECT_EQ(found, 0u);
    EXPECT_EQ(hbxKDTreeDestroy36s8f32(t), 0);
    {
      cornertest::FailingAllocator fail;
      // The handle starts out non-null, so a null afterwards can only have been written by the
      // failed create.
      t = reinterpret_cast<hbxKDTree*>(&idx);
      EXPECT_EQ(hbxKDTreeCreate36s8f32(db.d.data(), db.inv.data(), 100, &t), -1);
      EXPECT_EQ(t, nullptr) << "a failed create leaves a null tree";
    }
    ASSERT_EQ(hbxKDTreeCreate36s8f32(db.d.data(), db.inv.data(), 100, &t), 0);
    // Room for 100 results is enough although INT32_MAX are requested, because the number is cut
    // to the tree's size before anything is written.
    std::vector<int32_t> all(100);
    std::vector<float> allDist(100);
    EXPECT_EQ(hbxKDTreeQuery36s8f32(t, q, 1.0f, INT32_MAX, 0.0f, 0, 0, all.data(), allDist.data(), &found), 100)
        << "a count above the tree's size gives every descriptor";
    EXPECT_TRUE(std::is_sorted(allDist.begin(), allDist.end()));
    {
      // The tree is built before allocation starts to fail, so the -1 comes from the query's own
      // working memory. The count output must keep its 7.
      cornertest::FailingAllocator fail;
      found = 7;
      EXPECT_EQ(hbxKDTreeQuery36s8f32(t, q, 1.0f, 3, 0.0f, 0, 0, &idx, &dist, &found), -1);
      EXPECT_EQ(found, 7u);
    }
    EXPECT_EQ(hbxKDTreeDestroy36s8f32(t), 0);
  }
}

TEST_F(Matching, KDTreeRules) {
  const Descriptors db = randomDescriptors(4, 5);
  // The value is only a marker and is not dereferenced; it shows whether a rejected create touched
  // the output.
  hbxKDTree* t = reinterpret_cast<hbxKDTree*>(0x10);
  EXPECT_EQ(hbxKDTreeCreate36s8f32(nullptr, db.inv.data(), 4, &t), -1);
  EXPECT_EQ(hbxKDTreeCreate36s8f32(db.d.data(), nullptr, 4, &t), -1);
  EXPECT_EQ(hbxKDTreeCreate36s8f32(db.d.data(), db.inv.data(), 4, nullptr), -1);
  // A negative count is refused, while 0 is valid and gives an empty tree.
  EXPECT_EQ(hbxKDTreeCreate36s8f32(db.d.data(), db.inv.data(), -1, &t), -1);
  EXPECT_EQ(t, reinterpret_cast<hbxKDTree*>(0x10)) << "a rejected create leaves the handle output alone";
  EXPECT_EQ(hbxKDTreeDestroy36s8f32(nullptr), -1);

  // A record whose fifth 32-bit word is 0, another whose word is not.
  alignas(8) uint32_t dead[16] = {1, 1, 1, 1, 0, 1}, live[16] = {0, 0, 0, 0, 1, 0};
  auto* deadTree = reinterpret_cast<const hbxKDTree*>(dead);
  auto* liveTree = reinterpret_cast<const hbxKDTree*>(live);
  // The spies replace the kernels and record level, call count and arguments. They must be in
  // place before the queries below, as these handles are plain arrays with no tree for a real
  // kernel to walk.
  cornertest::installSpies<decltype(hbxKDTreeQuery36s8f32C)>(slot::hbxKDTreeQuery36s8f32);
  int8_t q[36] = {};
  int32_t idx;
  float dist;
  uint32_t found;
  const float nan = std::nanf("");
  for (int level : {0, 1, 2, 3}) {
    SCOPED_TRACE(level);
    hbxtest::setLevel(slot::hbxKDTreeQuery36s8f32, level);
    gSeen = {};
    const int32_t r = hbxKDTreeQuery36s8f32(deadTree, q, 1.0f, 1, 0.0f, 0, 0, &idx, &dist, &found);
    if (level == 2) {
      EXPECT_EQ(gSeen.level, 2) << "the DSP level does not look inside the handle";
    } else {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(gSeen.calls, 0);
    }
    gSeen = {};
    // Each entry spoils one value: a negative or NaN inverse length, a negative or NaN distance
    // limit, a negative result count or a negative budget.
    for (auto [inv, maxd, k, budget] : std::vector<std::tuple<float, float, int32_t, int32_t>>{
             {-1.0f, 0.0f, 1, 0}, {nan, 0.0f, 1, 0}, {1.0f, -0.5f, 1, 0}, {1.0f, nan, 1, 0},
             {1.0f, 0.0f, -1, 0}, {1.0f, 0.0f, 1, -1}})
      EXPECT_EQ(hbxKDTreeQuery36s8f32(liveTree, q, inv, k, maxd, budget, 0, &idx, &dist, &found), -1);
    EXPECT_EQ(hbxKDTreeQuery36s8f32(nullptr, q, 1.0f, 1, 0.0f, 0, 0, &idx, &dist, &found), -1);
    EXPECT_EQ(hbxKDTreeQuery36s8f32(liveTree, nullptr, 1.0f, 1, 0.0f, 0, 0, &idx, &dist, &found), -1);
    EXPECT_EQ(hbxKDTreeQuery36s8f32(liveTree, q, 1.0f, 1, 0.0f, 0, 0, nullptr, &dist, &found), -1);
    EXPECT_EQ(hbxKDTreeQuery36s8f32(liveTree, q, 1.0f, 1, 0.0f, 0, 0, &idx, nullptr, &found), -1);
    EXPECT_EQ(hbxKDTreeQuery36s8f32(liveTree, q, 1.0f, 1, 0.0f, 0, 0, &idx, &dist, nullptr), -1);
    // The record was cleared before the list above, so 0 covers all the rejected calls since then.
    EXPECT_EQ(gSeen.calls, 0);
    // Zero is the lowest valid value for the inverse length, the result count, the distance and
    // the budget, so this call must reach the kernel.
    EXPECT_EQ(hbxKDTreeQuery36s8f32(liveTree, q, 0.0f, 0, 0.0f, 0, 77, &idx, &dist, &found), 0);
    EXPECT_EQ(gSeen.level, level) << "no rule moves the query";
    EXPECT_EQ(int32_t(gSeen.args[6]), 77) << "the index base is passed on";
  }
}

// ---- k-means tree -------------------------------------------------------------------------

TEST_F(Matching, KMeansTreeDescentEqualsPerNodeArgmax) {
  // Ternary branching in breadth-first order: node n's centre c leads to node 3n + c + 1 for
  // c < 3 (where it exists); the other centres are leaves.
  for (int32_t nodes : {1, 13, 121}) {
    const Descriptors c = randomDescriptors(size_t(nodes) * 10, uint32_t(nodes), 4);
    std::vector<int32_t> children(size_t(nodes) * 10, -1);
    // In the last level the computed child lies outside the tree and becomes 0. Both 0 and the
    // initial -1 end the descent, so the two forms of leaf are covered.
    for (int32_t n = 0; n < nodes; ++n)
      for (int32_t k = 0; k < 3; ++k) children[n * 10 + k] = 3 * n + k + 1 < nodes ? 3 * n + k + 1 : 0;
    const Descriptors qs = randomDescriptors(50, 1, 4);
    hbxtest::atEachLevel(slot::hbxKMeansTreeSearch36x10s8, [&](int level) {
      for (size_t q = 0; q < qs.size(); ++q) {
        // One entry per node is enough because links only lead forward, so no node is visited
        // twice. The fill exposes entries written past the end of the path.
        std::vector<uint32_t> path(nodes, 0xEEEEEEEE), want;
        int32_t node = 0, wantScore = 0;
        for (;;) {
          // The strict comparison keeps the first centre among equal scores, which the coarse data
          // makes likely.
          int32_t pick = 0, top = INT32_MIN;
          for (int k = 0; k < 10; ++k) {
            const int32_t d = hbx::matching::dot36(c.at(size_t(node) * 10 + k), qs.at(q));
            if (d > top) top = d, pick = k;
          }
          // A step is recorded as the centre's position in the whole table: node 4 with centre 7
          // gives 47.
          want.push_back(uint32_t(node * 10 + pick));
          wantScore = top;
          const int32_t next = children[node * 10 + pick];
          // Only a link to a higher node continues the descent. This guarantees that the loop
          // ends, whatever the table holds.
          if (next <= node) break;
          node = next;
        }
        int32_t score = 0;
        ASSERT_EQ(hbxKMeansTreeSearch36x10s8(c.d.data(), children.data(), qs.at(q), path.data(), nodes, &score),
                  int32_t(want.size()))
            << "level " << level;
        EXPECT_TRUE(std::equal(want.begin(), want.end(), path.begin()));
        EXPECT_EQ(score, wantScore);
        if (want.size() < path.size()) {
          EXPECT_EQ(path[want.size()], 0xEEEEEEEE);
        }
      }
    });
  }
}

TEST_F(Matching, KMeansTreeStopsOnLinksThatGoBackOrOut) {
  // Twenty vectors make two nodes of ten centres, so from node 0 the only valid link is 1.
  const Descriptors c = randomDescriptors(20, 2);
  int8_t q[36];
  std::memcpy(q, c.at(3), 36);  // node 0 picks centre 3 (its own vector is the most similar)
  // The first two links lead nowhere forward and the last two lie outside the two nodes; 2 is the
  // first such number. The descent must stop after one step without following them.
  for (int32_t link : {0, -5, 2, 1000}) {
    std::vector<int32_t> children(20, link);
    uint32_t path[2] = {9, 9};
    int32_t score = 0;
    const int32_t r = hbxKMeansTreeSearch36x10s8(c.d.data(), children.data(), q, path, 2, &score);
    EXPECT_EQ(r, link == 1 ? 2 : 1) << link;
  }
  // Node 0 leads to node 1, whose link is not higher than itself, so two steps are reported
  // instead of an endless loop.
  std::vector<int32_t> loop(20, 1);  // node 1 links to itself
  uint32_t path[2];
  int32_t score;
  EXPECT_EQ(hbxKMeansTreeSearch36x10s8(c.d.data(), loop.data(), q, path, 2, &score), 2);
  // With a node count of 0 not even the root may be read.
  EXPECT_EQ(hbxKMeansTreeSearch36x10s8(c.d.data(), loop.data(), q, path, 0, &score), 0);
}

TEST_F(Matching, KMeansTreeRules) {
  int8_t n[360] = {}, q[36] = {};
  int32_t ch[10] = {}, score = 5;
  uint32_t path[1] = {5};
  EXPECT_EQ(hbxKMeansTreeSearch36x10s8(nullptr, ch, q, path, 1, &score), 0) << "0, not -1";
  EXPECT_EQ(hbxKMeansTreeSearch36x10s8(n, nullptr, q, path, 1, &score), 0);
  EXPECT_EQ(hbxKMeansTreeSearch36x10s8(n, ch, nullptr, path, 1, &score), 0);
  EXPECT_EQ(hbxKMeansTreeSearch36x10s8(n, ch, q, nullptr, 1, &score), 0);
  EXPECT_EQ(hbxKMeansTreeSearch36x10s8(n, ch, q, path, 1, nullptr), 0);
  EXPECT_EQ(path[0], 5u);
  EXPECT_EQ(score, 5);
  cornertest::installSpies<decltype(hbxKMeansTreeSearch36x10s8C)>(slot::hbxKMeansTreeSearch36x10s8);
  hbxtest::setLevel(slot::hbxKMeansTreeSearch36x10s8, 2);
  auto level = [&](int32_t nodes) {
    hbxKMeansTreeSearch36x10s8(n, ch, q, path, nodes, &score);
    return gSeen.level;
  };
  // A node has 10 x 36 = 360 bytes. At 70 nodes the table is small enough for the call to leave
  // level 2, and at 71 it stays.
  EXPECT_EQ(level(70), 1) << "25200 bytes";
  EXPECT_EQ(level(71), 2) << "25560 bytes";
  EXPECT_EQ(level(-1), 1);
  // A 32-bit product of INT32_MAX and 360 would wrap to -360 and look like a small table.
  EXPECT_EQ(level(INT32_MAX), 2) << "no wrap-around";
  // With the checks off, a single node of 360 bytes stays at level 2 as well.
  HW_constraint_checks_enable = 0;
  EXPECT_EQ(level(1), 2);
}

// ---- Linear search ------------------------------------------------------------------------

struct Prepared {
  // Descriptors are held in groups of eight, 8 x 36 = 288 bytes, with eight inverse lengths to a
  // group. Both vectors carry one spare element at the end.
  std::vector<int8_t> db;
  std::vector<float> inv;
  uint32_t groups = 0;
};
Prepared prepare(const Descriptors& d) {
  Prepared p;
  // Rounds up to whole groups: 203 descriptors need 26 groups and 13 need 2.
  const uint32_t g = uint32_t((d.size() + 7) / 8);
  p.db.resize(288 * size_t(g) + 1);
  p.inv.resize(8 * size_t(g) + 1);
  EXPECT_EQ(hbxLinearSearchPrepare8x36s8(d.d.data(), uint32_t(d.size()), d.inv.data(), p.db.data(), p.inv.data(),
                                         &p.groups, g),
            int32_t(g));
  EXPECT_EQ(p.groups, g);
  return p;
}

TEST_F(Matching, LinearSearchPrepareLaysOutGroupsOfEight) {
  const Descriptors d = randomDescriptors(13, 8);
  hbxtest::atEachLevel(slot::hbxLinearSearchPrepare8x36s8, [&](int level) {
    std::vector<int8_t> out(2 * 288, 0x55);
    std::vector<float> inv(16, 5.0f);
    uint32_t groups = 9;
    // Capacity has to be checked before any writing, since the group count and the output must
    // still hold their fills after the refusal.
    EXPECT_EQ(hbxLinearSearchPrepare8x36s8(d.d.data(), 13, d.inv.data(), out.data(), inv.data(), &groups, 1), -1)
        << "two groups do not fit in one";
    EXPECT_EQ(groups, 9u);
    EXPECT_EQ(out[0], 0x55);
    ASSERT_EQ(hbxLinearSearchPrepare8x36s8(d.d.data(), 13, d.inv.data(), out.data(), inv.data(), &groups, 2), 2);
    // Within a group the bytes are interleaved, with element k of all eight descriptors side by
    // side. Descriptor 10, element 3 is at 288 + 24 + 2 = 314. Places 13 to 15 have no descriptor
    // and must be zero.
    for (size_t i = 0; i < 16; ++i)
      for (int k = 0; k < 36; ++k)
        ASSERT_EQ(out[288 * (i / 8) + 8 * k + i % 8], i < 13 ? d.at(i)[k] : 0) << level;
    // Empty places also get an inverse length of 0, which overwrites the 5.0 fill.
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(inv[i], i < 13 ? d.inv[i] : 0.0f);
  });
}

TEST_F(Matching, LinearSearchEqualsBruteForceAtEveryLevel) {
  // The small value range produces many equal scores, so the order among ties is tested as well.
  const Descriptors d = randomDescriptors(203, 9, 2, true), qs = randomDescriptors(31, 10, 2, true);
  const Prepared p = prepare(d);
  std::vector<uint16_t> cand = {200, 3, 3, 999, 150, 202, 201, 7};  // repeats and one out of range
  for (uint32_t useCand : {0u, 1u}) {
    const uint32_t nc = useCand ? uint32_t(cand.size()) : 0;
    // The count may match the 203 descriptors, cut them to the first 100 or exceed them; at 5000
    // the answers must still come from the 203 real ones.
    for (uint32_t dbCount : {203u, 100u, 5000u}) {
      std::vector<int32_t> wantBest, wantSecond;
      std::vector<float> wantS1, wantS2;
      for (size_t q = 0; q < qs.size(); ++q) {
        std::vector<std::pair<float, int32_t>> all;
        const uint32_t limit = std::min(dbCount, 203u);
        // The cosine is stored negated so that an ascending sort puts the best first and, among
        // equal scores, the lower index. Candidates at or above the limit, such as 999, are
        // dropped.
        auto add = [&](uint32_t i) {
          if (i < limit)
            all.push_back({-hbx::matching::cosine(hbx::matching::dot36(qs.at(q), d.at(i)), qs.inv[q], d.inv[i]),
                           int32_t(i)});
        };
        if (useCand) for (uint16_t i : cand) add(i);
        else for (uint32_t i = 0; i < limit; ++i) add(i);
        std::sort(all.begin(), all.end());
        wantBest.push_back(all.size() > 0 ? all[0].second : -1);
        // The marker -2 lies below the range of a cosine, so it cannot be mistaken for a score.
        wantS1.push_back(all.size() > 0 ? -all[0].first : -2.0f);
        // With repeated candidates the runner-up may be the best again.
        wantSecond.push_back(all.size() > 1 ? all[1].second : -1);
        wantS2.push_back(all.size() > 1 ? -all[1].first : -2.0f);
      }
      hbxtest::atEachLevel(slot::hbxLinearSearch8x36s8, [&](int level) {
        SCOPED_TRACE(testing::Message() << "level " << level << " candidates " << useCand << " dbCount " << dbCount);
        const size_t n = qs.size();
        // The extra element gives room for the one-byte shift of the result array below.
        std::vector<int32_t> best(n + 1), second(n + 1);
        std::vector<float> s1(n + 1), s2(n);
        std::vector<uint32_t> matches(n, 0xEEEEEEEE);
        uint32_t matchCount = 0;
        // Misaligned result and inverse-length arrays are accepted.
        int32_t* bestAt = reinterpret_cast<int32_t*>(reinterpret_cast<char*>(best.data()) + 1);
        const float* invAt = p.inv.data();
        std::vector<float> inv1(p.inv.size() + 1);
        // Copies all but the spare last float, moved by one byte, so the values are the same and
        // only the alignment differs.
        std::memcpy(reinterpret_cast<char*>(inv1.data()) + 1, p.inv.data(), p.inv.size() * 4 - 4);
        if (level == 2) invAt = reinterpret_cast<const float*>(reinterpret_cast<char*>(inv1.data()) + 1);
        hbxLinearSearch8x36s8(p.db.data(), p.groups, invAt, qs.d.data(), qs.inv.data(), uint32_t(n), bestAt,
                              s1.data(), s2.data(), dbCount, useCand, nc, 22000, cand.data(), second.data(),
                              matches.data(), 5, &matchCount);
        std::vector<uint32_t> wantMatches;
        for (size_t q = 0; q < n; ++q) {
          int32_t b;
          // The results sit at odd addresses, so they are copied out instead of being read through
          // the pointer.
          std::memcpy(&b, bestAt + q, 4);
          ASSERT_EQ(b, wantBest[q]) << q;
          ASSERT_EQ(s1[q], wantS1[q]);
          ASSERT_EQ(second[q], wantSecond[q]);
          ASSERT_EQ(s2[q], wantS2[q]);
          // The threshold is in units of 1/65536: 22000 stands for a cosine of about 0.336,
          // inclusive. Queries are listed in order and the list stops at its capacity of 5, so
          // later matches are not counted either.
          if (wantBest[q] >= 0 && double(wantS1[q]) * 65536 >= 22000 && wantMatches.size() < 5)
            wantMatches.push_back(uint32_t(q));
        }
        ASSERT_EQ(matchCount, wantMatches.size());
        EXPECT_TRUE(std::equal(wantMatches.begin(), wantMatches.end(), matches.begin()));
        EXPECT_EQ(matches[matchCount], 0xEEEEEEEE) << "nothing past the listed matches";
      });
    }
  }
}

TEST_F(Matching, LinearSearchRules) {
  alignas(16) int8_t db[288] = {}, qs[36] = {};
  alignas(16) float dbInv[8] = {}, qInv[1] = {}, s1[1] = {7}, s2[1] = {7};
  alignas(16) int32_t best[2] = {7, 7}, second[1] = {7};
  alignas(16) uint16_t cand[1] = {0};
  alignas(16) uint32_t matches[1] = {7}, count = 7;
  // Holding the pointers in one array lets the loop below null them one at a time by index.
  void* args[11] = {db, dbInv, qs, qInv, best, s1, s2, cand, second, matches, &count};
  // Runs one query against a count of 8. The last two parameters replace the inverse lengths and
  // the best array when a misaligned pointer is wanted.
  auto call = [&](void* const* a, uint32_t useCand, uint32_t nCand, uint32_t groups = 1, const float* inv = nullptr,
                  int32_t* b = nullptr) {
    hbxLinearSearch8x36s8(static_cast<int8_t*>(a[0]), groups, inv ? inv : static_cast<float*>(a[1]),
                          static_cast<int8_t*>(a[2]), static_cast<float*>(a[3]), 1, b ? b : static_cast<int32_t*>(a[4]),
                          static_cast<float*>(a[5]), static_cast<float*>(a[6]), 8, useCand, nCand, 0,
                          static_cast<uint16_t*>(a[7]), static_cast<int32_t*>(a[8]), static_cast<uint32_t*>(a[9]), 1,
                          static_cast<uint32_t*>(a[10]));
  };
  {
    hbxtest::LogCapture log;
    // The candidate array has to be non-null even here, where the candidate flag is off.
    for (int i = 0; i < 11; ++i) {
      void* a[11];
      std::copy(args, args + 11, a);
      a[i] = nullptr;
      call(a, 0, 0);
    }
    // Candidates counted without the flag are refused as well, which brings the errors from 11 to
    // 12.
    call(args, 0, 1);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 12u);
  }
  EXPECT_EQ(best[0], 7);
  EXPECT_EQ(s1[0], 7.0f);
  EXPECT_EQ(count, 7u);
  call(args, 1, 0);  // the flag without candidates compares nothing
  EXPECT_EQ(best[0], -1);
  EXPECT_EQ(count, 0u);
  // The only candidate is all zero and scores 0, which still beats having no result, so index 0 is
  // reported.
  call(args, 1, 1);
  EXPECT_EQ(best[0], 0);

  cornertest::installSpies<decltype(hbxLinearSearch8x36s8C)>(slot::hbxLinearSearch8x36s8);
  hbxtest::setLevel(slot::hbxLinearSearch8x36s8, 2);
  // The misaligned pointers are used only after the spies are installed, so no kernel reads or
  // writes through them.
  const float* inv1 = reinterpret_cast<const float*>(reinterpret_cast<char*>(dbInv) + 1);
  int32_t* best1 = reinterpret_cast<int32_t*>(reinterpret_cast<char*>(best) + 1);
  auto level = [&](uint32_t groups, const float* inv, int32_t* b) {
    call(args, 0, 0, groups, inv, b);
    return gSeen.level;
  };
  // The call leaves level 2 only when both arrays are misaligned and the size is at most 25344;
  // aligning either array keeps it there.
  EXPECT_EQ(level(1, inv1, best1), 1) << "small and both misaligned";
  EXPECT_EQ(level(1, dbInv, best1), 2);
  EXPECT_EQ(level(1, inv1, best), 2);
  EXPECT_EQ(level(3168, inv1, best1), 1) << "8 x 3168 = 25344";
  EXPECT_EQ(level(3169, inv1, best1), 2);
  // Eight times 0x80000000 is 0 in 32 bits, which would pass for a tiny search.
  EXPECT_EQ(level(0x80000000u, inv1, best1), 2) << "no wrap-around";
  // Argument 11, counted from 0, is the number of candidates.
  EXPECT_EQ(gSeen.args[11], 0u);
  HW_constraint_checks_enable = 0;
  EXPECT_EQ(level(1, inv1, best1), 2);
}

TEST_F(Matching, LinearSearchPrepareRules) {
  int8_t d[36] = {}, out[288] = {};
  float inv[1] = {}, pinv[8] = {};
  uint32_t groups = 7;
  EXPECT_EQ(hbxLinearSearchPrepare8x36s8(nullptr, 1, inv, out, pinv, &groups, 1), -1);
  EXPECT_EQ(hbxLinearSearchPrepare8x36s8(d, 1, nullptr, out, pinv, &groups, 1), -1);
  EXPECT_EQ(hbxLinearSearchPrepare8x36s8(d, 1, inv, nullptr, pinv, &groups, 1), -1);
  EXPECT_EQ(hbxLinearSearchPrepare8x36s8(d, 1, inv, out, nullptr, &groups, 1), -1);
  EXPECT_EQ(hbxLinearSearchPrepare8x36s8(d, 1, inv, out, pinv, nullptr, 1), -1);
  EXPECT_EQ(groups, 7u);
  // No descriptors and no capacity is a valid request: it succeeds and sets the group count to 0.
  EXPECT_EQ(hbxLinearSearchPrepare8x36s8(d, 0, inv, out, pinv, &groups, 0), 0);
  EXPECT_EQ(groups, 0u);
  cornertest::installSpies<decltype(hbxLinearSearchPrepare8x36s8C)>(slot::hbxLinearSearchPrepare8x36s8);
  hbxtest::setLevel(slot::hbxLinearSearchPrepare8x36s8, 2);
  // The counts here are far beyond the one descriptor in the buffers, so the spies have to be
  // installed first.
  auto level = [&](uint32_t count, uint32_t cap) {
    hbxLinearSearchPrepare8x36s8(d, count, inv, out, pinv, &groups, cap);
    return gSeen.level;
  };
  // Both sizes sit exactly on the limit, 8 x 3168 and 36 x 704. One more in either of them keeps
  // the call at level 2, as the next two checks show.
  EXPECT_EQ(level(3168, 704), 1) << "25344 and 25344";
  EXPECT_EQ(level(3169, 704), 2);
  EXPECT_EQ(level(3168, 705), 2);
  EXPECT_EQ(level(0x80000000u, 1), 2) << "no wrap-around";
}

}  // namespace
