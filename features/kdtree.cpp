// The k-d tree over unit-scaled 36-element descriptors: median splits on the widest
// dimension down to leaves of at most eight, and best-bin-first k-nearest queries under a
// budget of leaves.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <queue>

#include "features/corners_impl.h"
#include "features/matching_impl.h"
#include "runtime/entry.h"

namespace {

constexpr uint32_t kLeaf = 8;
constexpr uint32_t kMarker = 0x6B647472;  // non-zero in every usable tree

struct Node {
  int32_t dim;  // split dimension, -1 for a leaf
  float split;
  uint32_t a, b;  // children, or the leaf's range of tree positions [a, b)
};

}  // namespace

// One allocation: this header, then nodes, then vectors, then original indices. The first
// five 32-bit words come before any pointer so that the marker is the fifth word at every
// pointer width.
struct hbxKDTree {
  uint32_t count, nodeCount, dims, leaf;
  uint32_t marker;
  uint32_t reserved;
  Node* nodes;
  float* vec;       // count x 36, in tree order
  int32_t* index;   // the create position of each tree position
};

namespace {

size_t bytesFor(uint64_t count, uint64_t nodes) {
  const uint64_t b = sizeof(hbxKDTree) + nodes * sizeof(Node) + count * (36 * sizeof(float) + sizeof(int32_t));
  return b > std::numeric_limits<size_t>::max() ? 0 : static_cast<size_t>(b);
}

// Builds the subtree of positions [b, e) as node `at`; returns the next free node.
uint32_t build(hbxKDTree* t, const float* src, int32_t* order, uint32_t at, uint32_t b, uint32_t e) {
  Node& n = t->nodes[at];
  int dim = -1;
  float spread = 0.0f;
  if (e - b > kLeaf)
    for (int k = 0; k < 36; ++k) {
      float lo = src[size_t(order[b]) * 36 + k], hi = lo;
      for (uint32_t i = b + 1; i < e; ++i) lo = std::min(lo, src[size_t(order[i]) * 36 + k]), hi = std::max(hi, src[size_t(order[i]) * 36 + k]);
      if (hi - lo > spread) spread = hi - lo, dim = k;
    }
  if (dim < 0) {  // small or without spread: a leaf
    n = {-1, 0.0f, b, e};
    return at + 1;
  }
  const uint32_t m = b + (e - b) / 2;
  std::nth_element(order + b, order + m, order + e, [&](int32_t x, int32_t y) {
    const float vx = src[size_t(x) * 36 + dim], vy = src[size_t(y) * 36 + dim];
    return vx < vy || (vx == vy && x < y);
  });
  const float split = src[size_t(order[m]) * 36 + dim];
  const uint32_t left = at + 1;
  const uint32_t right = build(t, src, order, left, b, m);
  const uint32_t next = build(t, src, order, right, m, e);
  t->nodes[at] = {dim, split, left, right};
  return next;
}

uint64_t nodeBound(uint64_t count) {
  // Every split halves a range of more than kLeaf; 2 x leaves - 1 nodes.
  return count <= kLeaf ? 1 : 2 * ((count + kLeaf - 1) / kLeaf) * 2;
}

inline float distance2(const float* a, const float* b) {
  float s = 0.0f;
  for (int k = 0; k < 36; ++k) {
    const float d = a[k] - b[k];
    s += d * d;
  }
  return s;
}

}  // namespace

extern "C" {

int32_t hbxKDTreeCreate36s8f32C(const int8_t* descriptors, const float* invLengths, int32_t count, hbxKDTree** tree) {
  const uint64_t n = static_cast<uint64_t>(count), nodes = nodeBound(n);
  const size_t bytes = bytesFor(n, nodes);
  void* mem = bytes ? hbx::trackedMalloc(bytes) : nullptr;
  // Scaled source vectors in create order while building.
  hbx::corners::Transient scratch(n * 36 * sizeof(float));
  if (!mem || (n && !scratch)) {
    if (mem) hbx::trackedFree(mem);
    *tree = nullptr;
    return -1;
  }
  auto* t = static_cast<hbxKDTree*>(mem);
  t->count = static_cast<uint32_t>(n), t->dims = 36, t->leaf = kLeaf, t->marker = kMarker, t->reserved = 0;
  t->nodes = reinterpret_cast<Node*>(t + 1);
  t->vec = reinterpret_cast<float*>(t->nodes + nodes);
  t->index = reinterpret_cast<int32_t*>(t->vec + n * 36);
  float* src = scratch.as<float>();
  for (uint64_t i = 0; i < n; ++i) {
    for (int k = 0; k < 36; ++k) src[i * 36 + k] = static_cast<float>(descriptors[i * 36 + k]) * invLengths[i];
    t->index[i] = static_cast<int32_t>(i);
  }
  t->nodeCount = n ? build(t, src, t->index, 0, 0, static_cast<uint32_t>(n)) : 0;
  for (uint64_t i = 0; i < n; ++i) std::memcpy(t->vec + i * 36, src + size_t(t->index[i]) * 36, 36 * sizeof(float));
  *tree = t;
  return 0;
}

int32_t hbxKDTreeDestroy36s8f32C(hbxKDTree* tree) {
  hbx::trackedFree(tree);
  return 0;
}

int32_t hbxKDTreeQuery36s8f32C(const hbxKDTree* t, const int8_t* query, float invLength, int32_t k,
                               float maxDistance, int32_t budget, int32_t indexBase, int32_t* indices,
                               float* distances, uint32_t* found) {
  // Pending subtrees with the lower bound of their distances: at most one per node.
  struct Pending {
    float bound;
    uint32_t node;
  };
  k = static_cast<int32_t>(std::min<int64_t>(k, t->count));  // no more results than descriptors
  hbx::corners::Transient queue(size_t{t->nodeCount} * sizeof(Pending));
  hbx::corners::Transient best(size_t(k) * (sizeof(float) + sizeof(int32_t)));
  if ((t->nodeCount && !queue) || (k && !best)) return -1;
  float q[36];
  for (int j = 0; j < 36; ++j) q[j] = static_cast<float>(query[j]) * invLength;
  float* bd = best.as<float>();
  int32_t* bi = reinterpret_cast<int32_t*>(bd + k);
  int32_t n = 0;
  auto worse = [](float d, int32_t i, float e, int32_t j) { return d > e || (d == e && i > j); };
  auto full = [&] { return n == k; };
  auto offer = [&](float d, int32_t i) {
    if (maxDistance > 0.0f && d > maxDistance) return;
    if (full() && (k == 0 || !worse(bd[n - 1], bi[n - 1], d, i))) return;
    int32_t at = full() ? n - 1 : n++;
    while (at > 0 && worse(bd[at - 1], bi[at - 1], d, i)) bd[at] = bd[at - 1], bi[at] = bi[at - 1], --at;
    bd[at] = d, bi[at] = i;
  };
  auto prune = [&](float bound) {
    return (maxDistance > 0.0f && bound > maxDistance) || (full() && (k == 0 || bound > bd[n - 1]));
  };
  Pending* heap = queue.as<Pending>();
  size_t pending = 0;
  auto cmp = [](const Pending& x, const Pending& y) { return x.bound > y.bound; };
  if (t->nodeCount) heap[pending++] = {0.0f, 0};
  int32_t leaves = 0;
  while (pending && !(budget > 0 && leaves >= budget)) {
    std::pop_heap(heap, heap + pending, cmp);
    Pending p = heap[--pending];
    if (prune(p.bound)) continue;
    uint32_t at = p.node;
    // Down to a leaf, leaving the farther side of every split for later.
    while (t->nodes[at].dim >= 0) {
      const Node& nd = t->nodes[at];
      const float diff = q[nd.dim] - nd.split;
      const float plane = std::max(p.bound, diff * diff);
      const uint32_t near = diff < 0.0f ? nd.a : nd.b, far = diff < 0.0f ? nd.b : nd.a;
      if (!prune(plane)) {
        heap[pending++] = {plane, far};
        std::push_heap(heap, heap + pending, cmp);
      }
      at = near;
    }
    const Node& leaf = t->nodes[at];
    for (uint32_t i = leaf.a; i < leaf.b; ++i) offer(distance2(q, t->vec + size_t(i) * 36), t->index[i]);
    ++leaves;
  }
  for (int32_t i = 0; i < n; ++i) indices[i] = bi[i] + indexBase, distances[i] = bd[i];
  *found = static_cast<uint32_t>(n);
  return n;
}

}  // extern "C"

// ---- Entry points ---------------------------------------------------------------------------

HBX_API int32_t hbxKDTreeCreate36s8f32(const int8_t* descriptors, const float* invLengths, int32_t count,
                                       hbxKDTree** tree) {
  hbx::Call op(__func__, hbx::slot::hbxKDTreeCreate36s8f32);
  if (!descriptors || !invLengths || !tree || count < 0) return -1;
  return op.run<decltype(hbxKDTreeCreate36s8f32C)>(descriptors, invLengths, count, tree);
}

HBX_API int32_t hbxKDTreeDestroy36s8f32(hbxKDTree* tree) {
  hbx::Call op(__func__, hbx::slot::hbxKDTreeDestroy36s8f32);
  if (!tree) return -1;
  return op.run<decltype(hbxKDTreeDestroy36s8f32C)>(tree);
}

HBX_API int32_t hbxKDTreeQuery36s8f32(const hbxKDTree* tree, const int8_t* query, float invLength, int32_t k,
                                      float maxDistance, int32_t budget, int32_t indexBase, int32_t* indices,
                                      float* distances, uint32_t* found) {
  hbx::Call op(__func__, hbx::slot::hbxKDTreeQuery36s8f32);
  if (!tree || !query) return -1;
  if (op.level() != HBX_LEVEL_DSP) {
    uint32_t fifth;
    std::memcpy(&fifth, reinterpret_cast<const unsigned char*>(tree) + 16, sizeof fifth);
    if (fifth == 0) return -1;
  }
  if (!(invLength >= 0.0f) || !(maxDistance >= 0.0f) || k < 0 || budget < 0 || !indices || !distances || !found)
    return -1;
  return op.run<decltype(hbxKDTreeQuery36s8f32C)>(tree, query, invLength, k, maxDistance, budget, indexBase, indices,
                                                  distances, found);
}
