// Resampling on a 1920x1080 8-bit image, single-threaded: levels 0, 1 and 3 of each operation
// beside the OpenCV or libyuv call a user would pick instead.
#include <benchmark/benchmark.h>
#include <libyuv/scale.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/resample/bench_resample.h"
#include "hobixopt.h"

namespace {

using namespace benchresample;

// Times fixed-ratio scalers and pyramids beside libyuv or OpenCV, with a plain copy of the source
// as yardstick. registerAll first calls registerScalers for the free-size scalers, then adds its
// own entries through the shared registerOp. The images live for the whole process, and the
// operations write into one oversized dst, each using as much of it as its output needs.
void yuvBox(Images& im, int k) {
  // The row strides are passed explicitly, and the output is packed at its own width: k = 4 writes
  // 480x270 with a stride of 480.
  libyuv::ScalePlane(im.src.data, kW, kW, kH, im.dst.data, kW / k, kW / k, kH / k, libyuv::kFilterBox);
}

void registerAll() {
  namespace s = hbx::slot;
  registerScalers();
  // The byte-moving yardstick: one pass over the source plane.
  benchmark::RegisterBenchmark("memcpy1920x1080", [](benchmark::State& st) {
    // Fetched before the loop so that building the images is not timed.
    Images& im = images();
    for (auto _ : st) {
      std::memcpy(im.dst.data, im.src.data, size_t{kW} * kH);
      benchmark::ClobberMemory();
    }
  })->Unit(benchmark::kMillisecond);
  registerOp("ScaleDownBy2", s::hbxScaleDownBy2u8, [](Images& im) { hbxScaleDownBy2u8(im.src.data, kW, kH, im.dst.data); },
             "libyuv", [](Images& im) { yuvBox(im, 2); });
  // registerOp takes a single peer, so a second one needs a second call, which also registers the
  // level entries again under the same names.
  registerOp("ScaleDownBy2", s::hbxScaleDownBy2u8, [](Images& im) { hbxScaleDownBy2u8(im.src.data, kW, kH, im.dst.data); },
             "OpenCV", [](Images& im) { cv::Mat d = out(im, kW / 2, kH / 2); cv::resize(im.src, d, d.size(), 0, 0, cv::INTER_AREA); });
  registerOp("ScaleDownBy4", s::hbxScaleDownBy4u8, [](Images& im) { hbxScaleDownBy4u8(im.src.data, kW, kH, im.dst.data); },
             "libyuv", [](Images& im) { yuvBox(im, 4); });
  registerOp("ScaleDown3To2", s::hbxScaleDown3To2u8,
             [](Images& im) { hbxScaleDown3To2u8(im.src.data, kW, kH, 0, im.dst.data, 0); }, "OpenCV",
             [](Images& im) { cv::Mat d = out(im, kW * 2 / 3, kH * 2 / 3); cv::resize(im.src, d, d.size(), 0, 0, cv::INTER_AREA); });
  registerOp("ScaleDownBy3", s::hbxScaleDownu8,
             [](Images& im) { hbxScaleDownu8(im.src.data, kW, kH, im.dst.data, kW / 3, kH / 3); }, "OpenCV",
             [](Images& im) { cv::Mat d = out(im, kW / 3, kH / 3); cv::resize(im.src, d, d.size(), 0, 0, cv::INTER_AREA); });
  // The header has the 960x540 size that cv::pyrDown picks by default, so the result lands in dst
  // without an allocation.
  registerOp("pyrDown", s::hbxScaleDownBy2Gaussian5x5u8,
             [](Images& im) { hbxScaleDownBy2Gaussian5x5u8(im.src.data, kW, kH, im.dst.data); }, "OpenCV",
             [](Images& im) { cv::Mat d = out(im, kW / 2, kH / 2); cv::pyrDown(im.src, d); });
  // The output of 3840x2160 fills dst completely, 8,294,400 bytes; a larger factor would need a
  // larger buffer.
  registerOp("pyrUp", s::hbxScaleUpBy2Gaussian5x5u8,
             [](Images& im) { hbxScaleUpBy2Gaussian5x5u8(im.src.data, kW, kH, im.dst.data); }, "OpenCV",
             [](Images& im) { cv::Mat d = out(im, 2 * kW, 2 * kH); cv::pyrUp(im.src, d); });
  // The pyramid follows the installed kernels: level 0 runs it with the reference ones.
  registerOp("PyramidCreate4", s::hbxPyramidCreateu8, [](Images& im) {
               // The shared registration code only writes the level table, so the operation reads
               // its level back and installs the kernels itself.
               hbxImplTable[s::hbxPyramidCreateu8.index] == HBX_LEVEL_REFERENCE ? uCHelper() : uVHelper();
               hbxPyramidCreateu8(im.src.data, kW, kH, 4, im.pyr);
             },
             "OpenCV", [](Images& im) {
               std::vector<cv::Mat> p;
               // The last argument is the highest level index, so 3 yields four levels, 1920 down
               // to 240 wide, as many as the operation builds.
               cv::buildPyramid(im.src, p, 3);
             });
}

}  // namespace

int main(int argc, char** argv) { return benchMain(argc, argv, registerAll); }
