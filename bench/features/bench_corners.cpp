// Corners and descriptors on a 1920x1080 grey scene, level 0 and level 1 beside OpenCV
// (one thread).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "hobixopt.h"

namespace {

// All the corner benchmarks share one scene, built on first use and then only read, so levels and
// peers see identical pixels. Library benchmarks first set the global operation mode from their
// argument, then allocate outputs, and only then enter the timed loop. The refinement pair starts
// from a common set of OpenCV corners, and the descriptor and rotation benchmarks use random
// patches instead of the scene. Corner counts are reported as counters, so a difference in speed
// can be read beside a difference in output.
constexpr int kW = 1920, kH = 1080;

// Blocks of random grey on noise, blurred: corners at block corners, texture elsewhere.
const cv::Mat& scene() {
  static const cv::Mat m = [] {
    cv::Mat p(kH, kW, CV_8U);
    cv::randu(p, 90, 110);
    std::mt19937 rng(1);
    for (int i = 0; i < 20000; ++i) {
      const cv::Rect r(int(rng() % kW), int(rng() % kH), 3 + int(rng() % 30), 3 + int(rng() % 30));
      // Blocks may start close to the right or bottom edge; the intersection trims them, since a
      // region outside the image makes OpenCV throw. A block at x = 1910 that is 30 wide keeps 10
      // columns.
      p(r & cv::Rect(0, 0, kW, kH)).setTo(int(rng() % 256));
    }
    cv::GaussianBlur(p, p, cv::Size(3, 3), 0.8);
    return p;
  }();
  return m;
}

// Any non-zero argument selects the vector code, so benchmarks with a level 3 must go through
// levelOrGpu instead. The mode is global and lasts until the next call.
void mode(benchmark::State& st) { hbxSetOperationMode(st.range(0) ? HBX_OP_EXT_VECTOR : HBX_OP_EXT_REFERENCE); }

void BM_Fast9(benchmark::State& st) {
  mode(st);
  const cv::Mat& img = scene();
  // Each corner takes two values, x and y, so 2 << 20 entries hold the 1 << 20 corners that the
  // call is allowed to return.
  std::vector<uint32_t> xy(2 << 20);
  uint32_t n = 0;
  for (auto _ : st) hbxCornerFast9u8(img.data, kW, kH, kW, 20, 3, xy.data(), 1 << 20, &n);
  st.counters["corners"] = n;
}
BENCHMARK(BM_Fast9)->Arg(0)->Arg(1)->ArgName("level")->Unit(benchmark::kMillisecond);

void BM_Fast9_OpenCV(benchmark::State& st) {
  cv::setNumThreads(1);
  const cv::Mat& img = scene();
  std::vector<cv::KeyPoint> kp;
  // The same threshold of 20 as the library run; true turns on non-maximum suppression.
  for (auto _ : st) cv::FAST(img, kp, 20, true, cv::FastFeatureDetector::TYPE_9_16);
  st.counters["corners"] = double(kp.size());
}
BENCHMARK(BM_Fast9_OpenCV)->Unit(benchmark::kMillisecond);

void levelOrGpu(benchmark::State& st) {
  if (st.range(0) == 3)
    hbxSetOperationMode(HBX_OP_EXT_GPU);
  else
    mode(st);
}

void BM_Harris(benchmark::State& st) {
  levelOrGpu(st);
  const cv::Mat& img = scene();
  std::vector<uint32_t> xy(2 << 20);
  uint32_t n = 0;
  for (auto _ : st) hbxCornerHarrisu8(img.data, kW, kH, kW, 1000, xy.data(), 1 << 20, &n, 2621);
  st.counters["corners"] = n;
}
BENCHMARK(BM_Harris)->Arg(0)->Arg(1)->Arg(3)->ArgName("level")->Unit(benchmark::kMillisecond);

void BM_HarrisScore(benchmark::State& st) {
  mode(st);
  const cv::Mat& img = scene();
  // One float per pixel for the response. OpenCV allocates it as one continuous block of 7680
  // bytes per row, to go with the stride of 0 in the call.
  cv::Mat map(kH, kW, CV_32F);
  std::vector<uint32_t> xy(2 << 20);
  std::vector<float> sc(1 << 20);
  uint32_t n = 0;
  for (auto _ : st)
    hbxCornerHarrisScoreu8(img.data, kW, kH, kW, map.ptr<float>(), 0, xy.data(), sc.data(), 1 << 20, 2, 0.04f, 3, &n,
                           1, 0);
  st.counters["corners"] = n;
}
BENCHMARK(BM_HarrisScore)->Arg(0)->Arg(1)->ArgName("level")->Unit(benchmark::kMillisecond);

void BM_Harris_OpenCVCornerHarris(benchmark::State& st) {
  cv::setNumThreads(1);
  const cv::Mat& img = scene();
  cv::Mat r;
  // Computes the response map alone, with no threshold and no corner list, so it does less than
  // the library calls beside it.
  for (auto _ : st) cv::cornerHarris(img, r, 3, 3, 0.04);
}
BENCHMARK(BM_Harris_OpenCVCornerHarris)->Unit(benchmark::kMillisecond);

void BM_MultipleMaxima(benchmark::State& st) {
  mode(st);
  const cv::Mat& img = scene();
  std::vector<uint32_t> xy(2 << 20);
  uint32_t n = 0;
  for (auto _ : st) hbxFindMultipleMaximau8(img.data, kW, kH, kW, 3, 3, 1 << 20, 1, 128, 0, xy.data(), &n);
  st.counters["maxima"] = n;
}
BENCHMARK(BM_MultipleMaxima)->Arg(0)->Arg(1)->ArgName("level")->Unit(benchmark::kMillisecond);

void BM_MultipleMaxima_OpenCVDilateCompare(benchmark::State& st) {
  cv::setNumThreads(1);
  const cv::Mat& img = scene();
  cv::Mat dil, eq, mask;
  for (auto _ : st) {
    // An empty kernel means 3 x 3, so dil holds the largest value around each pixel, itself
    // included. A pixel equal to it has no larger neighbour: 200 among values up to 180 passes,
    // and so does every pixel of a flat area.
    cv::dilate(img, dil, cv::Mat());
    cv::compare(img, dil, eq, cv::CMP_EQ);
    // Keeps the maxima of at least 128. The result is a mask, not a list of coordinates.
    cv::bitwise_and(eq, img >= 128, mask);
  }
}
BENCHMARK(BM_MultipleMaxima_OpenCVDilateCompare)->Unit(benchmark::kMillisecond);

void BM_GoodFeatures(benchmark::State& st) {
  hbxSetOperationMode(st.range(0) ? HBX_OP_EXT_VECTOR : HBX_OP_EXT_REFERENCE);
  const cv::Mat& img = scene();
  std::vector<float> xy(2000), sc(1000);
  uint32_t n = 0;
  for (auto _ : st) hbxGoodFeatureToTracku8(img.data, kW, kH, kW, 0.01f, 1000, 10.0f, xy.data(), sc.data(), &n);
  st.counters["corners"] = n;
}
BENCHMARK(BM_GoodFeatures)->Arg(0)->Arg(1)->ArgName("level")->Unit(benchmark::kMillisecond);

void BM_GoodFeatures_OpenCV(benchmark::State& st) {
  cv::setNumThreads(1);
  const cv::Mat& img = scene();
  std::vector<cv::Point2f> pts;
  for (auto _ : st) cv::goodFeaturesToTrack(img, pts, 1000, 0.01, 10.0);
  st.counters["corners"] = double(pts.size());
}
BENCHMARK(BM_GoodFeatures_OpenCV)->Unit(benchmark::kMillisecond);

// 500 corners of the scene, refined in 11 x 11 windows.
const std::vector<cv::Point2f>& startPoints() {
  static const std::vector<cv::Point2f> p = [] {
    std::vector<cv::Point2f> q;
    // The search may return fewer than 500 points, so users size their arrays from the returned
    // vector.
    cv::goodFeaturesToTrack(scene(), q, 500, 0.01, 10.0);
    return q;
  }();
  return p;
}

void BM_RefineSubPix(benchmark::State& st) {
  hbxSetOperationMode(st.range(0) ? HBX_OP_EXT_VECTOR : HBX_OP_EXT_REFERENCE);
  const cv::Mat& img = scene();
  const std::vector<cv::Point2f>& p = startPoints();
  std::vector<float> in(2 * p.size()), out(2 * p.size());
  for (size_t i = 0; i < p.size(); ++i) in[2 * i] = p[i].x, in[2 * i + 1] = p[i].y;
  std::vector<uint32_t> it(p.size());
  for (auto _ : st) {
    // Reset in every iteration because the call takes the count by pointer and could change it.
    uint32_t n = static_cast<uint32_t>(p.size());
    hbxCornerRefineSubPixu8(img.data, kW, kH, kW, 11, 11, in.data(), 0.01f, out.data(), it.data(), &n);
  }
  st.counters["corners"] = double(p.size());
}
BENCHMARK(BM_RefineSubPix)->Arg(0)->Arg(1)->ArgName("level")->Unit(benchmark::kMillisecond);

void BM_RefineSubPix_OpenCV(benchmark::State& st) {
  cv::setNumThreads(1);
  const std::vector<cv::Point2f>& p = startPoints();
  for (auto _ : st) {
    // cornerSubPix refines in place, so each iteration needs a fresh copy of the starts; otherwise
    // later iterations would begin at points already refined. The copy is part of the measured
    // time.
    std::vector<cv::Point2f> q = p;
    // OpenCV takes half the window: 5 on each side plus the centre gives 11 x 11. Criteria type 3
    // stops at 40 iterations or a step below 0.01, whichever comes first.
    cv::cornerSubPix(scene(), q, cv::Size(5, 5), cv::Size(-1, -1), cv::TermCriteria(3, 40, 0.01));
  }
}
BENCHMARK(BM_RefineSubPix_OpenCV)->Unit(benchmark::kMillisecond);

// ---- Descriptors and rotated copies, 10,000 patches per iteration -----------------------------
constexpr int kPatches = 10000;

const std::vector<uint8_t>& patches(int side) {
  static std::vector<uint8_t> p17, p25;
  // Only sides 17 and 25 may be asked for: any other value would share the second buffer and get
  // whatever size was filled first.
  std::vector<uint8_t>& p = side == 17 ? p17 : p25;
  if (p.empty()) {
    p.resize(size_t{kPatches} * side * side);
    std::mt19937 rng(2);
    for (uint8_t& b : p) b = static_cast<uint8_t>(rng());
  }
  return p;
}

void BM_Descriptor(benchmark::State& st) {
  mode(st);
  const std::vector<uint8_t>& p = patches(17);
  std::vector<int8_t> d(36 * size_t{kPatches});
  std::vector<float> inv(kPatches);
  for (auto _ : st)
    for (int i = 0; i < kPatches; ++i) hbxDescriptor17x17u8To36s8(&p[289 * size_t(i)], &d[36 * size_t(i)], &inv[i]);
}
BENCHMARK(BM_Descriptor)->Arg(0)->Arg(1)->ArgName("level")->Unit(benchmark::kMillisecond);

void BM_CopyRotated(benchmark::State& st) {
  levelOrGpu(st);
  const std::vector<uint8_t>& p = patches(25);
  std::vector<uint8_t> out(289 * size_t{kPatches});
  // Level 3 runs 100 patches instead of 10000, so its time has to be multiplied by 100 to compare
  // it with the other levels.
  const int n = st.range(0) == 3 ? kPatches / 100 : kPatches;  // PoCL: 100 patches, scaled below
  for (auto _ : st)
    for (int i = 0; i < n; ++i) hbxCopyRotated17x17u8(&p[625 * size_t(i)], &out[289 * size_t(i)], i % 360);
  if (st.range(0) == 3) st.counters["x100 for 10k"] = 1;
}
BENCHMARK(BM_CopyRotated)->Arg(0)->Arg(1)->Arg(3)->ArgName("level")->Unit(benchmark::kMillisecond);

void BM_CopyRotated_OpenCVWarpAffine(benchmark::State& st) {
  cv::setNumThreads(1);
  const std::vector<uint8_t>& p = patches(25);
  cv::Mat out(17, 17, CV_8U);
  for (auto _ : st)
    for (int i = 0; i < kPatches; ++i) {
      const cv::Mat src(25, 25, CV_8U, const_cast<uint8_t*>(&p[625 * size_t(i)]));
      const double a = (i % 360) * CV_PI / 180, c = std::cos(a), s = std::sin(a);
      // With WARP_INVERSE_MAP this maps output to source and pins output centre (8, 8) to source
      // centre (12, 12). At 90 degrees c = 0 and s = 1, so output (0, 0) reads source (20, 4). An
      // output corner is at most 8 * sqrt(2), about 11.3, from the centre, so every angle stays
      // inside the 25 x 25 patch.
      const cv::Matx23d m(c, -s, 12 - 8 * c + 8 * s, s, c, 12 - 8 * s - 8 * c);
      cv::warpAffine(src, out, m, cv::Size(17, 17), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
    }
}
BENCHMARK(BM_CopyRotated_OpenCVWarpAffine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
