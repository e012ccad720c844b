// Matching and search over 36-element descriptors, level 0 and level 1 beside OpenCV (one
// thread): linear search, k-d tree build and query, assignment to centres, patch correlation.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/flann.hpp>
#include <opencv2/imgproc.hpp>
#include <cmath>
#include <random>
#include <vector>

#include "hobixopt.h"

namespace {

// Times the library's matching calls and their OpenCV counterparts on shared data that is built on
// first use and kept for the whole run. The helper maps the first benchmark argument to reference
// (0) or vector (1) and has to run before the timed call. Descriptors exist in two forms, signed
// bytes with inverse lengths for the library and unit-length floats for OpenCV, so both sides
// search the same directions. The tree queries also report recall against a brute-force search,
// because a budgeted query may miss the nearest neighbour.
void mode(benchmark::State& st) { hbxSetOperationMode(st.range(0) ? HBX_OP_EXT_VECTOR : HBX_OP_EXT_REFERENCE); }

struct Set {
  std::vector<int8_t> d;
  std::vector<float> inv;
  cv::Mat unit;  // n x 36 float, unit length
};
// Elements lie in -127 to 127, so a squared length is at most 36 * 127 * 127 = 580,644 and fits
// int32_t. A vector of 3, 4 and then zeros gets sq = 25, inv = 0.2 and a unit row of 0.6, 0.8 and
// zeros.
Set descriptors(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  Set s{std::vector<int8_t>(36 * size_t(n)), std::vector<float>(n), cv::Mat(n, 36, CV_32F)};
  for (int i = 0; i < n; ++i) {
    int32_t sq = 0;
    for (int k = 0; k < 36; ++k) {
      const int v = int(rng() % 255) - 127;
      s.d[36 * i + k] = int8_t(v), sq += v * v;
    }
    // An all-zero vector gets 0 here, which avoids a division by zero and leaves its unit row
    // zero.
    s.inv[i] = sq ? 1.0f / std::sqrt(float(sq)) : 0.0f;
    for (int k = 0; k < 36; ++k) s.unit.at<float>(i, k) = s.d[36 * i + k] * s.inv[i];
  }
  return s;
}
const Set& db() {
  static const Set s = descriptors(10000, 1);
  return s;
}
const Set& queries() {
  static const Set s = descriptors(1000, 2);
  return s;
}

void BM_LinearSearch(benchmark::State& st) {
  mode(st);
  const Set &d = db(), &q = queries();
  // Room for 1,250 groups of eight descriptors: 8 * 36 = 288 bytes a group, and 1,250 * 8 = 10,000
  // covers the database exactly. The packing happens once, outside the timing.
  std::vector<int8_t> prepared(288 * 1250);
  std::vector<float> pinv(8 * 1250);
  uint32_t groups = 0;
  hbxLinearSearchPrepare8x36s8(d.d.data(), 10000, d.inv.data(), prepared.data(), pinv.data(), &groups, 1250);
  std::vector<int32_t> best(1000), second(1000);
  std::vector<float> s1(1000), s2(1000);
  std::vector<uint32_t> matches(1000);
  uint16_t cand = 0;
  uint32_t count = 0;
  for (auto _ : st)
    hbxLinearSearch8x36s8(prepared.data(), groups, pinv.data(), q.d.data(), q.inv.data(), 1000, best.data(), s1.data(),
                          s2.data(), 10000, 0, 0, 0, &cand, second.data(), matches.data(), 1000, &count);
  benchmark::DoNotOptimize(best.data());
}
BENCHMARK(BM_LinearSearch)->Arg(0)->Arg(1)->ArgName("level")->Unit(benchmark::kMillisecond);

void BM_LinearSearch_BFMatcher(benchmark::State& st) {
  cv::setNumThreads(1);
  cv::BFMatcher m(cv::NORM_L2);
  std::vector<cv::DMatch> out;
  // On unit vectors the squared L2 distance is 2 - 2 cos, so the nearest row is also the one with
  // the highest cosine.
  for (auto _ : st) m.match(queries().unit, db().unit, out);
}
BENCHMARK(BM_LinearSearch_BFMatcher)->Unit(benchmark::kMillisecond);

// k-d tree: build over the 10,000 descriptors, 1,000 single-nearest queries under a budget.
constexpr int kChecks = 64;
void BM_KDTreeBuild(benchmark::State& st) {
  mode(st);
  // Creation and destruction are both inside the timed loop, which also keeps just one tree alive
  // at a time.
  for (auto _ : st) {
    hbxKDTree* t = nullptr;
    hbxKDTreeCreate36s8f32(db().d.data(), db().inv.data(), 10000, &t);
    hbxKDTreeDestroy36s8f32(t);
  }
}
BENCHMARK(BM_KDTreeBuild)->Arg(0)->Arg(1)->ArgName("level")->Unit(benchmark::kMillisecond);

double recall(const std::vector<int>& got) {
  // The exact neighbours are found once, on the first call, and serve later calls. got is indexed
  // by query, so it must not be longer than the 1,000 entries of truth.
  static const std::vector<int> truth = [] {
    cv::BFMatcher m(cv::NORM_L2);
    std::vector<cv::DMatch> out;
    m.match(queries().unit, db().unit, out);
    std::vector<int> t;
    for (auto& x : out) t.push_back(x.trainIdx);
    return t;
  }();
  int hits = 0;
  for (size_t i = 0; i < got.size(); ++i) hits += got[i] == truth[i];
  return hits / double(got.size());
}

void BM_KDTreeQuery(benchmark::State& st) {
  mode(st);
  hbxKDTree* t = nullptr;
  hbxKDTreeCreate36s8f32(db().d.data(), db().inv.data(), 10000, &t);
  std::vector<int> got(1000);
  for (auto _ : st)
    for (int i = 0; i < 1000; ++i) {
      float dist;
      uint32_t found;
      hbxKDTreeQuery36s8f32(t, &queries().d[36 * size_t(i)], queries().inv[i], 1, 0.0f, int32_t(st.range(1)), 0,
                            &got[i], &dist, &found);
    }
  // Placed after the loop, so the brute-force pass is not timed; got holds the answers of the last
  // iteration.
  st.counters["recall"] = recall(got);
  hbxKDTreeDestroy36s8f32(t);
}
BENCHMARK(BM_KDTreeQuery)->ArgsProduct({{0, 1}, {kChecks / 8, kChecks}})->ArgNames({"level", "leaves"})->Unit(benchmark::kMillisecond);

void BM_KDTreeBuild_Flann(benchmark::State& st) {
  cv::setNumThreads(1);
  for (auto _ : st) cv::flann::Index idx(db().unit, cv::flann::KDTreeIndexParams(1));
}
BENCHMARK(BM_KDTreeBuild_Flann)->Unit(benchmark::kMillisecond);

void BM_KDTreeQuery_Flann(benchmark::State& st) {
  cv::setNumThreads(1);
  // Argument 0 is the check budget and argument 1 the tree count; there is no level argument in
  // this benchmark.
  cv::flann::Index idx(db().unit, cv::flann::KDTreeIndexParams(int(st.range(1))));
  cv::Mat ind, dist;
  for (auto _ : st) idx.knnSearch(queries().unit, ind, dist, 1, cv::flann::SearchParams(int(st.range(0))));
  std::vector<int> got(ind.begin<int>(), ind.end<int>());
  st.counters["recall"] = recall(got);
}
BENCHMARK(BM_KDTreeQuery_Flann)->ArgsProduct({{kChecks, 8 * kChecks}, {1, 4}})->ArgNames({"checks", "trees"})->Unit(benchmark::kMillisecond);

// Assignment of 100,000 vectors of 36 floats to 256 centres (one iteration, no update needed
// by the peer).
const cv::Mat& points() {
  static const cv::Mat m = [] {
    cv::Mat p(100000, 36, CV_32F);
    cv::randn(p, 0, 1);
    return p;
  }();
  return m;
}
void BM_Assign(benchmark::State& st) {
  mode(st);
  const cv::Mat& x = points();
  cv::Mat centres = x.rowRange(0, 256).clone(), out(256, 36, CV_32F);
  std::vector<int32_t> labels(100000);
  std::vector<uint32_t> sizes(256);
  std::vector<float> dist(100000);
  float comp;
  for (auto _ : st)
    hbxClusterEuclideanf32(x.ptr<float>(), 0, 36, 100000, centres.ptr<float>(), 1, 256, out.ptr<float>(), 0,
                           labels.data(), sizes.data(), &comp, dist.data());
}
BENCHMARK(BM_Assign)->Arg(0)->Arg(1)->ArgName("level")->Unit(benchmark::kMillisecond);

void BM_Assign_batchDistance(benchmark::State& st) {
  cv::setNumThreads(1);
  const cv::Mat& x = points();
  cv::Mat centres = x.rowRange(0, 256).clone(), dist, nidx;
  for (auto _ : st) cv::batchDistance(x, centres, dist, CV_32F, nidx, cv::NORM_L2SQR, 1);
}
BENCHMARK(BM_Assign_batchDistance)->Unit(benchmark::kMillisecond);

// 10,000 searches of an 8x8 patch around points of a 640x480 image.
const cv::Mat& image() {
  static const cv::Mat m = [] {
    cv::Mat p(480, 640, CV_8U);
    cv::randu(p, 0, 256);
    cv::GaussianBlur(p, p, cv::Size(5, 5), 1.5);
    return p;
  }();
  return m;
}
void BM_Correlate(benchmark::State& st) {
  mode(st);
  const cv::Mat& img = image();
  const uint32_t r = uint32_t(st.range(1));
  std::mt19937 rng(3);
  std::vector<uint32_t> xs(10000), ys(10000);
  // After the -4 in the call, patch corners span 16 to 615 by 16 to 455. With radius 11 the
  // farthest 8x8 patch ends at 615 + 11 + 8 = 634 of 640 and 455 + 11 + 8 = 474 of 480, so the
  // search stays inside the image.
  for (int i = 0; i < 10000; ++i) xs[i] = 20 + rng() % 600, ys[i] = 20 + rng() % 440;
  uint8_t patch[64];
  for (int i = 0; i < 64; ++i) patch[i] = img.at<uint8_t>(100 + i / 8, 100 + i % 8);
  uint32_t bx, by;
  float s;
  for (auto _ : st)
    for (int i = 0; i < 10000; ++i)
      (st.range(2) ? hbxNCCPatchOnCircle8x8u8 : hbxNCCPatchOnSquare8x8u8)(patch, img.data, 640, 480, xs[i] - 4,
                                                                           ys[i] - 4, r, &bx, &by, &s, 0, nullptr,
                                                                           nullptr);
}
BENCHMARK(BM_Correlate)->ArgsProduct({{0, 1}, {5, 11}, {0, 1}})->ArgNames({"level", "radius", "circle"})->Unit(benchmark::kMillisecond);

void BM_Correlate_matchTemplate(benchmark::State& st) {
  cv::setNumThreads(1);
  const cv::Mat& img = image();
  const int r = int(st.range(0));
  // The seed and the drawing order match BM_Correlate, so both search around the same 10,000
  // corners.
  std::mt19937 rng(3);
  std::vector<cv::Rect> rois(10000);
  for (auto& roi : rois) {
    const int x = 20 + int(rng() % 600) - 4, y = 20 + int(rng() % 440) - 4;
    // A region of side 2r + 8 leaves 2r + 1 patch positions along an axis: radius 5 gives 18
    // pixels and 11 x 11 scores.
    roi = cv::Rect(x - r, y - r, 2 * r + 8, 2 * r + 8) & cv::Rect(0, 0, 640, 480);
  }
  const cv::Mat patch = img(cv::Rect(100, 100, 8, 8)).clone();
  cv::Mat res;
  double mx;
  cv::Point at;
  for (auto _ : st)
    for (const auto& roi : rois) {
      cv::matchTemplate(img(roi), patch, res, cv::TM_CCOEFF_NORMED);
      cv::minMaxLoc(res, nullptr, &mx, nullptr, &at);
    }
}
BENCHMARK(BM_Correlate_matchTemplate)->Arg(5)->Arg(11)->ArgName("radius")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
