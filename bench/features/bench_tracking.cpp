// Optical flow, tracking and motion per 1920x1080 frame: level 1 beside level 0 and OpenCV
// (one thread).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/optflow/motempl.hpp>
#include <opencv2/video/tracking.hpp>
#include <random>
#include <vector>

#include "hobixopt.h"

namespace {

// Times motion history, window tracking, block matching, Lucas-Kanade flow and foreground search
// on synthetic frames, with OpenCV counterparts for motion history, window tracking and flow.
// Inputs, pyramids and integral tables are built before the timed loops. Window tracking restarts
// from the same window in each iteration, while the motion history carries its buffer and rising
// timestamp from one iteration to the next. Both Lucas-Kanade benchmarks build the same scene
// object, which owns the library's pyramids.
constexpr uint32_t kW = 1920, kH = 1080;

cv::Mat silhouette(uint32_t seed) {
  cv::Mat m(kH, kW, CV_8U);
  std::mt19937 rng(seed);
  for (size_t i = 0; i < size_t{kW} * kH; ++i) m.data[i] = rng() % 3 == 0 ? 255 : 0;
  return m;
}

void BM_MotionHistory(benchmark::State& st) {
  hbxSetOperationMode(st.range(0) ? HBX_OP_EXT_VECTOR : HBX_OP_EXT_REFERENCE);
  const cv::Mat sil = silhouette(1);
  std::vector<int32_t> mhi(size_t{kW} * kH, 0);
  int32_t t = 0;
  for (auto _ : st) {
    // The timestamp rises by 1 a call with a duration of 5, as in a running sequence. mhi is kept
    // across iterations, so each update starts from the result of the one before.
    hbxUpdateMotionHistoryu8s32(sil.data, kW, kH, 0, mhi.data(), 0, ++t, 5);
    benchmark::DoNotOptimize(mhi.data());
  }
}

void BM_MotionHistoryOpenCV(benchmark::State& st) {
  cv::setNumThreads(1);
  const cv::Mat sil = silhouette(1);
  cv::Mat mhi(kH, kW, CV_32F, cv::Scalar(0));
  double t = 0;
  for (auto _ : st) {
    cv::motempl::updateMotionHistory(sil, mhi, ++t, 5);
    benchmark::DoNotOptimize(mhi.data);
  }
}


// A probability image: a broad blob the window climbs to from 120 pixels away.
cv::Mat probability() {
  cv::Mat m(kH, kW, CV_8U);
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      // A Gaussian with sigma 150 around (1000, 500). At the start window's centre (880, 440), d =
      // (14400 + 3600) / 45000 = 0.4, which gives 250 * exp(-0.4), stored as 167.
      const double d = ((x - 1000.0) * (x - 1000.0) + (y - 500.0) * (y - 500.0)) / (2 * 150.0 * 150.0);
      m.at<uint8_t>(y, x) = static_cast<uint8_t>(250 * std::exp(-d));
    }
  return m;
}
const cv::Rect kStart(780, 340, 200, 200);

void BM_MeanShift(benchmark::State& st) {
  hbxSetOperationMode(HBX_OP_EXT_VECTOR);
  const cv::Mat p = probability();
  for (auto _ : st) {
    // The tracker gets the window by address, so a fresh copy of kStart is made each time;
    // otherwise later iterations could start at the peak and do less work.
    hbxTrackWindow w{kStart.x, kStart.y, kStart.width, kStart.height};
    benchmark::DoNotOptimize(hbxMeanShiftu8(p.data, kW, kH, 0, &w, 20, 1));
  }
}

void BM_MeanShiftOpenCV(benchmark::State& st) {
  cv::setNumThreads(1);
  const cv::Mat p = probability();
  for (auto _ : st) {
    cv::Rect w = kStart;
    benchmark::DoNotOptimize(cv::meanShift(p, w, cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 1)));
  }
}

void BM_ConAdaTrack(benchmark::State& st) {
  hbxSetOperationMode(HBX_OP_EXT_VECTOR);
  const cv::Mat p = probability();
  hbxTrackBox box;
  for (auto _ : st) {
    hbxTrackWindow w{kStart.x, kStart.y, kStart.width, kStart.height};
    benchmark::DoNotOptimize(hbxConAdaTracku8(p.data, kW, kH, 0, &w, 20, 1, &box));
  }
}

void BM_CamShiftOpenCV(benchmark::State& st) {
  cv::setNumThreads(1);
  const cv::Mat p = probability();
  for (auto _ : st) {
    cv::Rect w = kStart;
    benchmark::DoNotOptimize(cv::CamShift(p, w, cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 1)));
  }
}

// Block matching over the whole frame: blocks every 16 pixels, searched +-4 (no OpenCV peer).
void BM_BlockMatching(benchmark::State& st) {
  hbxSetOperationMode(st.range(0) ? HBX_OP_EXT_VECTOR : HBX_OP_EXT_REFERENCE);
  const cv::Mat a = probability();
  cv::Mat b;
  // Shifts the frame 2 pixels right and 1 up, which lies within the search range of 4.
  cv::warpAffine(a, b, cv::Mat_<double>({2, 3}, {1, 0, 2, 0, 1, -1}), a.size());
  // 120 * 67 = 8,040 blocks; the 8 rows left over at the bottom do not fill one. The output
  // vectors have room for all of them.
  const uint32_t n = (kW / 16) * (kH / 16);
  std::vector<int32_t> xs(n), ys(n), dxs(n), dys(n);
  std::vector<uint32_t> sads(n);
  for (auto _ : st)
    benchmark::DoNotOptimize(hbxTrackBMOpticalFlow16x16u8(a.data, b.data, kW, kH, 0, 0, 0, kW, kH, 16, 4, UINT32_MAX,
                                                          0, n, xs.data(), ys.data(), dxs.data(), dys.data(),
                                                          sads.data()));
}

// Lucas-Kanade: 1,000 features, 9x9 window, 3 levels, a smooth frame moved by (1.5, -0.5);
// pyramids built once outside the loop for both (OpenCV's buildOpticalFlowPyramid).
struct LKScene {
  cv::Mat a, b;
  std::vector<hbxPyramidLevel> pa, pb;
  std::vector<cv::Point2f> pts;
  std::vector<float> prev;
  LKScene() : pa(3), pb(3) {
    a.create(kH, kW, CV_8U), b.create(kH, kW, CV_8U);
    // The sum stays between 128 - 100 = 28 and 128 + 100 = 228, so the cast to uint8_t cannot
    // overflow.
    auto f = [](float x, float y) { return 128 + 60 * std::sin(x * 0.05f) * std::cos(y * 0.04f) + 40 * std::sin((x + y) * 0.03f); };
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x)
        a.at<uint8_t>(y, x) = uint8_t(f(x, y)), b.at<uint8_t>(y, x) = uint8_t(f(x - 1.5f, y + 0.5f));
    for (auto* p : {&pa, &pb}) hbxPyramidAllocate(p->data(), kW, kH, 1, 3, 0);
    hbxPyramidCreateu8(a.data, kW, kH, 3, pa.data());
    hbxPyramidCreateu8(b.data, kW, kH, 3, pb.data());
    for (int i = 0; i < 1000; ++i) {
      // A 40 x 25 grid spanning x 40 to 1834 and y 40 to 1000, so a 9x9 window around a starting
      // point stays inside the frame.
      pts.emplace_back(40.0f + (i % 40) * 46.0f, 40.0f + (i / 40) * 40.0f);
      prev.push_back(pts.back().x), prev.push_back(pts.back().y);
    }
  }
  ~LKScene() {
    // Runs while pa and pb still exist, since members are destroyed after the destructor body; it
    // pairs with the allocation in the constructor.
    hbxPyramidDelete(pa.data(), 3, 0);
    hbxPyramidDelete(pb.data(), 3, 0);
  }
};

// The second argument picks the features both trackers keep: 0 all of them (minimum eigenvalue
// 1e-4 grey level^2 per pixel here), 1 the strongly textured ones OpenCV keeps by default (its
// 1e-4 is in its derivative units, (32 g)^2 / 2^20, so 0.1024 here). Equal arguments are equal
// work.
constexpr float kLKMinEigen[2] = {1e-4f, 0.1024f};

void BM_LucasKanade(benchmark::State& st) {
  hbxSetOperationMode(st.range(0) ? HBX_OP_EXT_VECTOR : HBX_OP_EXT_REFERENCE);
  LKScene s;
  std::vector<float> next(2000);
  std::vector<uint8_t> status(1000);
  for (auto _ : st) {
    hbxTrackLKOpticalFlowu8(s.a.data, s.b.data, kW, kH, s.pa.data(), s.pb.data(), 3, 0, s.prev.data(), next.data(),
                            status.data(), 1000, 9, 9, 30, 0, 0.01f, kLKMinEigen[st.range(1)], 0, 0);
    benchmark::DoNotOptimize(next.data());
  }
}

void BM_LucasKanadeOpenCV(benchmark::State& st) {
  cv::setNumThreads(1);
  LKScene s;
  std::vector<cv::Mat> pyrA, pyrB;
  // OpenCV counts levels from 0, so a maximum of 2 means three levels, equal to the 3 passed to
  // the library.
  cv::buildOpticalFlowPyramid(s.a, pyrA, cv::Size(9, 9), 2);
  cv::buildOpticalFlowPyramid(s.b, pyrB, cv::Size(9, 9), 2);
  std::vector<cv::Point2f> next;
  std::vector<uint8_t> status;
  std::vector<float> err;
  for (auto _ : st) {
    // Dividing by 1024 turns the shared threshold into OpenCV's units: 0.1024 / 1024 = 1e-4, its
    // default.
    cv::calcOpticalFlowPyrLK(pyrA, pyrB, s.pts, next, status, err, cv::Size(9, 9), 2,
                             cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01), 0,
                             kLKMinEigen[st.range(0)] / 1024);
    benchmark::DoNotOptimize(next.data());
  }
}

// Foreground search over the frame's tables in 16 x 16 blocks (no OpenCV peer).
void BM_Foreground(benchmark::State& st) {
  hbxSetOperationMode(HBX_OP_EXT_VECTOR);
  const cv::Mat y = probability(), c = silhouette(2)(cv::Rect(0, 0, kW, kH / 2)).clone();
  // Strides are in bytes with 8 spare entries a row: 4 * (1920 + 8) = 7,712 for luma and 4 * (960
  // + 8) = 3,872 for each chroma table. Dividing by 4 turns them back into the entry counts used
  // for the sizes below.
  const uint32_t sy = 4 * (kW + 8), sc = 4 * (kW / 2 + 8);
  std::vector<uint32_t> ty(sy / 4 * kH), tcb(sc / 4 * kH / 2), tcr(tcb.size());
  hbxIntegrateImageYCbCr420PseudoPlanaru8(y.data, c.data, kW, kH, kW, kW, ty.data(), tcb.data(), tcr.data(), sy, sc, sc);
  std::vector<uint8_t> mask((kW / 16) * (kH / 16));
  for (auto _ : st) {
    // The same three tables are passed twice, so the two sets hold equal values.
    hbxFindForegroundIntegrateImageYCbCr420u32(ty.data(), tcb.data(), tcr.data(), ty.data(), tcb.data(), tcr.data(), kW,
                                               kH, sy, sc, sc, mask.data(), kW / 16, kH / 16, 0, 4.0f);
    benchmark::DoNotOptimize(mask.data());
  }
}

}  // namespace

BENCHMARK(BM_MotionHistory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MotionHistoryOpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeanShift)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeanShiftOpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConAdaTrack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CamShiftOpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockMatching)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LucasKanade)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LucasKanadeOpenCV)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Foreground)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
