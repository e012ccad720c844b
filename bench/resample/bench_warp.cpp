// Warps and remaps of a 1920x1080 image into 1920x1080, single-threaded: levels 0, 1 and 3 of
// each beside OpenCV's warpAffine / warpPerspective / remap (inverse maps, transparent border).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "bench/bench_main.h"
#include "bench/resample/bench_resample.h"
#include "hobixopt.h"

namespace {

// Times warps and coordinate-map remaps on its own set of images, reusing the benchmark loop from
// bench_resample.h. registerAll pairs each operation with the OpenCV call for the same matrix or
// maps, and registerOp passes them on with this file's images function. Matrices and maps lead
// from output pixels to source positions. With the transparent border OpenCV leaves pixels that
// map outside the source as they were, so the output buffers carry content over between
// iterations.
constexpr int kW = 1920, kH = 1080;
// Output (100, 100) reads source x = 94 - 17 + 120 = 197 and y = 16 + 93 - 40 = 69. Output (0, 0)
// maps to (120, -40), above the image, so the border case is exercised too.
alignas(16) const float kAffine[6] = {0.94f, -0.17f, 120.0f, 0.16f, 0.93f, -40.0f};
// The last row gives the divisor, which stays between about 0.978 and 1.058 over this image and so
// never nears zero. Output (0, 0) maps to (60, 30).
alignas(16) const float kProjection[9] = {0.9f, 0.05f, 60.0f, -0.03f, 0.95f, 30.0f, 0.00003f, -0.00002f, 1.0f};

struct Images {
  // Parentheses: braces would pick Mat's initializer-list constructor.
  cv::Mat gray = cv::Mat(kH, kW, CV_8U), rgba = cv::Mat(kH, kW, CV_8UC4);
  cv::Mat out = cv::Mat(kH, kW, CV_8U), out4 = cv::Mat(kH, kW, CV_8UC4);
  cv::Mat mapX = cv::Mat(kH, kW, CV_32F), mapY = cv::Mat(kH, kW, CV_32F);
  Images() {
    cv::randu(gray, 0, 256);
    cv::randu(rgba, 0, 256);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // The fractional offsets make bilinear sampling interpolate instead of hitting whole
        // pixels. Some positions fall outside: the top right output pixel gets y = -0.04 * 1919 +
        // 50.7, about -26.
        mapX.at<float>(y, x) = 0.93f * x + 0.05f * y + 40.3f;
        mapY.at<float>(y, x) = -0.04f * x + 0.96f * y + 50.7f;
      }
  }
};
Images& images() {
  static Images im;
  return im;
}

// The concrete std::function parameters are what let registerAll pass lambdas: the template must
// deduce the image type from its arguments and cannot do so from a lambda.
void registerOp(const std::string& name, hbx::SlotRef slot, std::function<void(Images&)> op,
                const std::string& peerName, std::function<void(Images&)> peer) {
  benchresample::registerOpOn(images, name, slot, std::move(op), peerName, std::move(peer));
}

const float* fx(const Images& im) { return im.mapX.ptr<float>(); }
const float* fy(const Images& im) { return im.mapY.ptr<float>(); }

void registerAll() {
  namespace s = hbx::slot;
  // Without the inverse flag OpenCV would invert the matrices first and sample a different warp
  // from the operation.
  const int flags = cv::INTER_LINEAR | cv::WARP_INVERSE_MAP;
  registerOp(
      "warpAffine", s::hbxTransformAffineClippedu8_v2,
      [](Images& im) { hbxTransformAffineClippedu8_v2(im.gray.data, kW, kH, 0, kAffine, im.out.data, kW, kH, 0, 0, 0); },
      "opencv_linear", [flags](Images& im) {
        // Wraps the six constants as a 2x3 matrix without copying. The cast only satisfies the
        // constructor; the warp reads the matrix.
        cv::warpAffine(im.gray, im.out, cv::Mat(2, 3, CV_32F, const_cast<float*>(kAffine)), im.out.size(), flags,
                       cv::BORDER_TRANSPARENT);
      });
  registerOp(
      "warpPerspective", s::hbxWarpPerspectiveu8_v2,
      [](Images& im) { hbxWarpPerspectiveu8_v2(im.gray.data, kW, kH, 0, im.out.data, kW, kH, 0, kProjection); },
      "opencv_linear", [flags](Images& im) {
        cv::warpPerspective(im.gray, im.out, cv::Mat(3, 3, CV_32F, const_cast<float*>(kProjection)), im.out.size(),
                            flags, cv::BORDER_TRANSPARENT);
      });
  registerOp(
      "remap", s::hbxRemapu8,
      [](Images& im) { hbxRemapu8(im.gray.data, kW, kH, 0, im.out.data, kW, kH, 0, fx(im), fy(im), 0, 0); },
      "opencv_linear",
      [](Images& im) { cv::remap(im.gray, im.out, im.mapX, im.mapY, cv::INTER_LINEAR, cv::BORDER_TRANSPARENT); });
  registerOp(
      "remapRGBA_BL", s::hbxRemapRGBA8888BLu8,
      [](Images& im) { hbxRemapRGBA8888BLu8(im.rgba.data, kW, kH, 0, im.out4.data, kW, kH, 0, fx(im), fy(im), 0); },
      "opencv_linear",
      [](Images& im) { cv::remap(im.rgba, im.out4, im.mapX, im.mapY, cv::INTER_LINEAR, cv::BORDER_TRANSPARENT); });
  registerOp(
      "remapRGBA_NN", s::hbxRemapRGBA8888NNu8,
      [](Images& im) { hbxRemapRGBA8888NNu8(im.rgba.data, kW, kH, 0, im.out4.data, kW, kH, 0, fx(im), fy(im), 0); },
      "opencv_nearest",
      [](Images& im) { cv::remap(im.rgba, im.out4, im.mapX, im.mapY, cv::INTER_NEAREST, cv::BORDER_TRANSPARENT); });
  // The nearest remap mostly moves bytes: beside it, copies of the bytes it reads (both maps
  // and as many source bytes as it writes).
  benchmark::RegisterBenchmark("remapRGBA_NN/memcpy", [](benchmark::State& st) {
    Images& im = images();
    // Static, so the scratch planes are allocated once, ahead of the timed loop, and kept if the
    // entry is run again.
    static cv::Mat scratchX(kH, kW, CV_32F), scratchY(kH, kW, CV_32F);
    for (auto _ : st) {
      // Four bytes per float or RGBA pixel: each of the three copies moves 8,294,400 bytes,
      // 24,883,200 per iteration.
      std::memcpy(scratchX.data, im.mapX.data, size_t{kW} * kH * 4);
      std::memcpy(scratchY.data, im.mapY.data, size_t{kW} * kH * 4);
      std::memcpy(im.out4.data, im.rgba.data, size_t{kW} * kH * 4);
      benchmark::ClobberMemory();
    }
  })->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) { return benchMain(argc, argv, registerAll); }
