// Correlation, integrals, histograms, statistics and moments on a 1920x1080 image,
// single-threaded: levels 0, 1 and 3 of each operation beside the OpenCV call a user would
// pick instead.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "hobixopt.h"
#include "bench/bench_main.h"
#include "runtime/frame.h"

namespace {

// Times correlation, integral, histogram and statistics kernels, with plain copies beside the
// integrals. registerAll binds each operation and its peer to static buffers as callables without
// arguments; registerOp and registerCopy wrap them in entries, and run is the timed loop they
// share. A level entry writes its slots and installs the kernels before calling run. The callables
// are kept until the benchmarks execute, after registerAll may have returned, so what they refer
// to must be static or captured by value.
constexpr int kW = 1920, kH = 1080;

struct Data {
  // Parentheses: braces would pick cv::Mat's initializer-list constructor.
  cv::Mat u8 = cv::Mat(kH, kW, CV_8U), u8out = cv::Mat(kH, kW, CV_8U), s16 = cv::Mat(kH, kW, CV_16S);
  // sum has one extra row and column, the shape cv::integral produces too. Its largest possible
  // entry is 255 * 2,073,600 = 528,768,000, which fits in 32 bits.
  cv::Mat s16out = cv::Mat(kH, kW, CV_16S), tmp = cv::Mat(kH, kW, CV_16S), sum = cv::Mat(kH + 1, kW + 1, CV_32S);
  // sq only lends its 8-byte elements, which the operation fills as uint64_t: squared sums can
  // reach 134,835,840,000, beyond 32 bits. cvSum and cvSq start empty; cv::integral allocates
  // them, and does so again when the requested size or type changes.
  cv::Mat sumIn = cv::Mat(kH, kW, CV_32S), sq = cv::Mat(kH, kW, CV_64F), cvSum, cvSq;
  Data() {
    cv::randu(u8, 0, 256);
    cv::randu(s16, -8000, 8000);
  }
};
Data& data() {
  static Data d;
  return d;
}

// The byte count is that of the source image for an operation, its peer and its copy alike, so
// their rates compare directly.
void run(benchmark::State& st, const std::function<void()>& f) {
  for (auto _ : st) {
    f();
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * kW * kH);
}

void registerOp(const std::string& name, std::vector<hbx::SlotRef> slots, std::vector<int> levels,
                std::function<void()> op, std::function<void()> peer) {
  // The level is written when the entry runs, not when it is registered; otherwise the last
  // registration would decide the level for the earlier ones.
  for (int level : levels)
    benchmark::RegisterBenchmark((name + "/level" + std::to_string(level)).c_str(), [=](benchmark::State& st) {
      for (hbx::SlotRef s : slots) (s.internal ? hbxInternalImplTable : hbxImplTable)[s.index] = level;
      level == 0 ? uCHelper() : uVHelper();
      run(st, op);
    })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((name + "/OpenCV").c_str(), [=](benchmark::State& st) { run(st, peer); })
      ->Unit(benchmark::kMillisecond);
}

// A plain copy of as many bytes as an operation writes: the floor for forms that mostly move
// bytes, in the same run as the operation.
void registerCopy(const std::string& name, size_t bytes) {
  benchmark::RegisterBenchmark((name + "/memcpy").c_str(), [bytes](benchmark::State& st) {
    // Both buffers are allocated and filled before run starts, so first-touch page costs stay out
    // of the loop. run finishes before they are destroyed, which lets the inner lambda refer to
    // them.
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    run(st, [&] { std::memcpy(to.data(), from.data(), bytes); });
  })->Unit(benchmark::kMillisecond);
}

void registerAll() {
  namespace s = hbx::slot;
  // Static, like the other buffers below, because the [&] lambdas use it later. Static variables
  // are not captured, so no reference to this function's frame is kept; an ordinary local used the
  // same way would dangle.
  static Data& d = data();
  static const int8_t k3[9] = {1, 2, 1, 0, 0, 0, -1, -2, -1};
  // The same weights as k3, in float. cv::filter2D correlates without flipping the kernel, so they
  // keep their order.
  static const cv::Mat k3f = (cv::Mat_<float>(3, 3) << 1, 2, 1, 0, 0, 0, -1, -2, -1);
  registerOp("filter2D3x3", {s::hbxFilterCorr3x3s8}, {0, 1, 3},
             [&] { hbxFilterCorr3x3s8_v2(k3, d.u8.data, kW, kH, 0, d.u8out.data, 0); },
             [&] { cv::filter2D(d.u8, d.u8out, CV_8U, k3f, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE); });
  // 49 weights of 5 with a shift of 8 stand for 5/256 each, the value of the peer kernel. They sum
  // to 245/256, so a flat 200 comes to about 191.
  static std::vector<int16_t> k7(49, 5);
  static const cv::Mat k7f(7, 7, CV_32F, cv::Scalar(5.0 / 256));
  registerOp("filter2D7x7", {s::hbxFilterCorrNxNu8}, {0, 1},
             [&] { hbxFilterCorrNxNu8(k7.data(), 7, 8, d.u8.data, kW, kH, 0, d.u8out.data, 0); },
             [&] { cv::filter2D(d.u8, d.u8out, CV_8U, k7f, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE); });
  for (int K : {9, 17}) {
    // Sigma -1 makes OpenCV derive it from the size; for 17 it is 0.3 * (8 - 1) + 0.8 = 2.9.
    const cv::Mat g = cv::getGaussianKernel(K, -1, CV_32F);
    std::vector<int16_t> q(K);
    // Converts the weights to 14 fractional bits: 0.25 becomes 4096. Adding 0.5 before the
    // truncating cast rounds to nearest, which works because Gaussian weights are positive.
    for (int i = 0; i < K; ++i) q[i] = static_cast<int16_t>(g.at<float>(i) * 16384 + 0.5f);
    // Both functions have one signature, so a single pointer can hold either. It is captured by
    // value together with q, as both are local to this loop pass.
    auto f = K == 9 ? hbxFilterCorrSep9x9s16 : hbxFilterCorrSep17x17s16;
    registerOp("sepFilter2D" + std::to_string(K) + "x" + std::to_string(K) + "s16",
               {K == 9 ? s::hbxFilterCorrSep9x9s16 : s::hbxFilterCorrSep17x17s16}, {0, 1},
               [q, f] {
                 f(q.data(), reinterpret_cast<int16_t*>(d.s16.data), kW, kH, reinterpret_cast<int16_t*>(d.tmp.data),
                   reinterpret_cast<int16_t*>(d.s16out.data));
               },
               [g] { cv::sepFilter2D(d.s16, d.s16out, CV_16S, g, g, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE); });
  }
  registerOp("integral", {s::hbxIntegrateImageu8}, {0, 1, 3},
             [&] { hbxIntegrateImageu8(d.u8.data, kW, kH, reinterpret_cast<uint32_t*>(d.sum.data)); },
             [&] { cv::integral(d.u8, d.cvSum, CV_32S); });
  // Four bytes for each of 1921 x 1081 entries, 8,306,404 in all. Starting the product with size_t
  // keeps it out of int arithmetic.
  registerCopy("integral", size_t{4} * (kW + 1) * (kH + 1));
  registerOp("integralSqsum", {s::hbxIntegrateImageu8u64}, {0, 1},
             [&] {
               hbxIntegrateImageu8u64(d.u8.data, kW, kH, 0, reinterpret_cast<uint32_t*>(d.sumIn.data),
                                      reinterpret_cast<uint64_t*>(d.sq.data), 0, 0);
             },
             [&] { cv::integral(d.u8, d.cvSum, d.cvSq, CV_32S, CV_64F); });
  // Twelve bytes per pixel: a 4-byte sum and an 8-byte squared sum.
  registerCopy("integralSqsum", size_t{12} * kW * kH);
  // A 512 x 512 patch with its squared sums, both 32-bit: OpenCV's integral of the same ROI.
  constexpr int kP = 512;
  static std::vector<uint32_t> pSum((kP + 1) * (kP + 1)), pSq((kP + 1) * (kP + 1));
  registerOp("integralPatch512", {s::hbxIntegratePatchu8_v3}, {0, 1},
             [&] {
               // The patch must stay inside the image: it ends at column 700 + 512 = 1212 and row
               // 300 + 512 = 812.
               hbxIntegratePatchu8_v3(d.u8.data, kW, kH, 0, 700, 300, kP, kP, pSum.data(), 0, pSq.data(), 0);
             },
             [&] { cv::integral(d.u8(cv::Rect(700, 300, kP, kP)), d.cvSum, d.cvSq, CV_32S, CV_32S); });
  registerCopy("integralPatch512", size_t{8} * (kP + 1) * (kP + 1));
  static uint32_t hist[256] __attribute__((aligned(16)));
  registerOp("calcHist", {s::hbxImageIntensityHistogram}, {0, 3},
             [&] { hbxImageIntensityHistogram(d.u8.data, kW, 0, 0, kW, kH, hist); },
             [&] {
               const int ch = 0, size = 256;
               // The upper bound is exclusive, so 256 is needed to count the value 255; with 256
               // bins each value gets its own.
               const float range[] = {0, 256};
               const float* ranges = range;
               cv::Mat h;
               cv::calcHist(&d.u8, 1, &ch, cv::Mat(), h, 1, &size, &ranges);
             });
  registerOp("equalizeHist", {s::hbxImageHistogramEqualizeu8}, {0, 1},
             [&] { hbxImageHistogramEqualizeu8(d.u8.data, kW, kH, 0, d.u8out.data, 0); },
             [&] { cv::equalizeHist(d.u8, d.u8out); });
  static float mv[2];
  registerOp("meanStdDev", {s::hbxImageIntensityStats}, {0, 1, 3},
             [&] { hbxImageIntensityStats(d.u8.data, kW, 0, 0, kW, kH, mv, mv + 1); },
             [&] {
               cv::Scalar m, sd;
               cv::meanStdDev(d.u8, m, sd);
             });
  static hbxMoments mom;
  // Level 1 here: the reference driver with the vector tile kernels.
  registerOp("moments", {s::hbxImageMomentsu8}, {0, 1}, [&] { hbxImageMomentsu8(d.u8.data, kW, kH, 0, &mom, 0); },
             [&] { benchmark::DoNotOptimize(cv::moments(d.u8)); });
}

}  // namespace

int main(int argc, char** argv) { return benchMain(argc, argv, registerAll); }
