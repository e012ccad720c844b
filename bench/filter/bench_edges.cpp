// Morphology, Sobel, gradients and Canny on a 1920x1080 8-bit image, single-threaded:
// levels 0, 1 and 3 of each operation beside the OpenCV call a user would pick instead.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "hobixopt.h"
#include "bench/bench_main.h"
#include "runtime/frame.h"

namespace {

// Times edge and morphology kernels through Google Benchmark entries that share one set of images.
// main hands registerAll to benchMain; registerAll describes each operation to registerOp, which
// adds an entry per level and, when a peer is given, an OpenCV entry. The level lives in global
// tables, so a level entry writes its slot and installs the matching kernels itself, before its
// timed loop. Outputs are overwritten from entry to entry, while src stays the common input.
constexpr uint32_t kW = 1920, kH = 1080;

// A smoothed random image, so that Canny sees edges of every strength, not only noise.
struct Images {
  // The braces reach the rows, columns, type constructor only because kH and kW are unsigned and
  // the type is an int: an initializer list cannot be deduced from mixed types. With int sizes the
  // same text would build a matrix of three elements.
  cv::Mat src{kH, kW, CV_8U}, dst{kH, kW, CV_8U}, dx{kH, kW, CV_16S}, dy{kH, kW, CV_16S};
  // Two floats for each interior pixel: 1078 rows of 3836. That is 16,540,832 bytes, so 16-bit
  // pairs for a full frame, 8,294,400 bytes, fit as well.
  cv::Mat grad{kH - 2, 2 * (kW - 2), CV_32F};
  Images() {
    cv::randu(src, 0, 256);
    cv::GaussianBlur(src, src, cv::Size(7, 7), 2.0);
  }
};
Images& images() {
  // Built on the first call, so the fill and blur happen once and are shared by the entries that
  // follow.
  static Images im;
  return im;
}

using Op = std::function<void(Images&)>;

// The lambdas run after this function has returned, so they capture by value; a reference to name,
// slot or op would dangle. The image is fetched before the loop to keep its construction out of
// the timing.
void registerOp(const std::string& name, hbx::SlotRef slot, const std::vector<int>& levels, Op op, Op peer) {
  for (int level : levels)
    benchmark::RegisterBenchmark((name + "/level" + std::to_string(level)).c_str(), [=](benchmark::State& st) {
      (slot.internal ? hbxInternalImplTable : hbxImplTable)[slot.index] = level;
      level == 0 ? uCHelper() : uVHelper();
      Images& im = images();
      for (auto _ : st) {
        op(im);
        benchmark::ClobberMemory();
      }
    })->Unit(benchmark::kMillisecond);
  // A nullptr peer becomes an empty std::function, which tests false here; calling it would throw.
  // The operation then has level entries only.
  if (peer)
    benchmark::RegisterBenchmark((name + "/OpenCV").c_str(), [=](benchmark::State& st) {
      Images& im = images();
      for (auto _ : st) {
        peer(im);
        benchmark::ClobberMemory();
      }
    })->Unit(benchmark::kMillisecond);
}

int16_t* s16(cv::Mat& m) { return m.ptr<int16_t>(); }

void registerAll() {
  namespace sl = hbx::slot;
  // The peers copy these headers, and the copies share the reference-counted elements, so the
  // kernels outlive registerAll.
  const cv::Mat k3 = cv::getStructuringElement(cv::MORPH_RECT, {3, 3}), k15 = cv::getStructuringElement(cv::MORPH_RECT, {15, 15});
  registerOp("erode3x3", sl::hbxFilterErode3x3u8, {0, 1, 3},
             [](Images& im) { hbxFilterErode3x3u8(im.src.data, kW, kH, im.dst.data); },
             [=](Images& im) { cv::erode(im.src, im.dst, k3); });
  registerOp("dilate3x3", sl::hbxFilterDilate3x3u8, {0, 1, 3},
             [](Images& im) { hbxFilterDilate3x3u8(im.src.data, kW, kH, im.dst.data); },
             [=](Images& im) { cv::dilate(im.src, im.dst, k3); });
  registerOp("erode15x15", sl::hbxFilterErodeNxNu8, {0, 1},
             [](Images& im) { hbxFilterErodeNxNu8(im.src.data, kW, kH, 0, 15, im.dst.data, 0); },
             [=](Images& im) { cv::erode(im.src, im.dst, k15); });
  registerOp("dilate15x15", sl::hbxFilterDilateNxNu8, {0, 1},
             [](Images& im) { hbxFilterDilateNxNu8(im.src.data, kW, kH, 0, 15, im.dst.data, 0); },
             [=](Images& im) { cv::dilate(im.src, im.dst, k15); });
  registerOp("sobel3x3u8", sl::hbxFilterSobel3x3u8, {0, 1, 3},
             [](Images& im) { hbxFilterSobel3x3u8(im.src.data, kW, kH, im.dst.data); }, nullptr);
  registerOp("sobel3x3s16", sl::hbxFilterSobel3x3u8s16, {0, 1},
             [](Images& im) { hbxFilterSobel3x3u8s16(im.src.data, kW, kH, 0, s16(im.dx), s16(im.dy), 0, 0, 0); },
             [](Images& im) {
               // OpenCV needs one call per direction where the operation fills both planes at
               // once, so the peer times the pair. A 3x3 Sobel response is at most 4 * 255 = 1020
               // in magnitude, which 16 bits hold.
               cv::Sobel(im.src, im.dx, CV_16S, 1, 0, 3);
               cv::Sobel(im.src, im.dy, CV_16S, 0, 1, 3);
             });
  registerOp("sobel5x5s16", sl::hbxFilterSobel5x5u8s16, {0, 1},
             [](Images& im) { hbxFilterSobel5x5u8s16(im.src.data, kW, kH, 0, s16(im.dx), s16(im.dy), 0, 0, 0); },
             [](Images& im) {
               // The 5x5 weights reach 3 * 16 * 255 = 12240, still within 16 bits.
               cv::Sobel(im.src, im.dx, CV_16S, 1, 0, 5);
               cv::Sobel(im.src, im.dy, CV_16S, 0, 1, 5);
             });
  registerOp("sobelGradientPlanars16", sl::hbxImageGradientSobelPlanars16, {0, 1},
             [](Images& im) { hbxImageGradientSobelPlanars16(im.src.data, kW, kH, 0, s16(im.dx), s16(im.dy)); },
             [](Images& im) { cv::spatialGradient(im.src, im.dx, im.dy, 3, cv::BORDER_REPLICATE); });
  registerOp("scharrInterleaveds16", sl::hbxImageGradientScharrInterleaveds16, {0, 1},
             [](Images& im) {
               hbxImageGradientScharrInterleaveds16(im.src.data, kW, kH, 0, reinterpret_cast<int16_t*>(im.grad.data), 0);
             },
             [](Images& im) {
               cv::Scharr(im.src, im.dx, CV_16S, 1, 0);
               cv::Scharr(im.src, im.dy, CV_16S, 0, 1);
             });
  registerOp("gradientInterleavedf32", sl::hbxImageGradientInterleavedf32, {0, 1, 3},
             [](Images& im) { hbxImageGradientInterleavedf32(im.src.data, kW, kH, 0, im.grad.ptr<float>()); }, nullptr);
  // Both sides get the thresholds 20 and 60. The final false makes OpenCV compare them with |dx| +
  // |dy| instead of the Euclidean length, so changing it would change what the thresholds mean.
  registerOp("canny3x3_v2", sl::hbxFilterCanny3x3u8, {0, 1},
             [](Images& im) { hbxFilterCanny3x3u8_v2(im.src.data, kW, kH, 0, im.dst.data, 0, 20, 60); },
             [](Images& im) { cv::Canny(im.src, im.dst, 20, 60, 3, false); });
  registerOp("canny", sl::hbxFilterCannyu8, {0, 1},
             [](Images& im) {
               hbxFilterCannyu8(im.src.data, kW, kH, 0, 3, 20, 60, 0, im.dst.data, 0, s16(im.dx), s16(im.dy), 0);
             },
             [](Images& im) { cv::Canny(im.src, im.dst, 20, 60, 3, false); });
}

}  // namespace

int main(int argc, char** argv) { return benchMain(argc, argv, registerAll); }
