// Grey, HSV, Lab, swap, rotations, video-range and block-ordered conversions at 1920x1080 (the
// swap: its 960x540 chroma plane), single-threaded: level 0, level 1 (Lab: the row driver with
// the vector kernel), level 3 on the OpenCL device for the GPU rows, and the peers a user would
// pick. A table at the end gives level 0 / level 1 and peer / level 1 (above 1: level 1 is
// faster).
//
//   build/bench/color/bench_colorconv [--benchmark_filter=...] [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "bench/color/timing.h"
#include "hobixopt.h"
#include "runtime/frame.h"
#include "runtime/kernels.h"

namespace {

// Each conversion is a table entry that pairs a library call with its peers, and main turns every
// entry into named benchmarks, one per level and one per peer. They all read and write the same
// static buffers. The level is global state that the previous benchmark leaves behind, so
// selectLevel runs at the start of each library benchmark, ahead of its timed loop. The reporter
// stores times by benchmark name, and Finalize rebuilds those names from the same table, so both
// places must form them alike.
constexpr uint32_t W = 1920, H = 1080;

struct Buffer {
  // aligned_alloc wants a size that is a multiple of the alignment, so n is rounded up to whole
  // 64-byte blocks: 100 becomes 128. The buffer owns p and frees it once, so a Buffer must not be
  // copied.
  explicit Buffer(size_t n) : p(static_cast<uint8_t*>(std::aligned_alloc(64, (n + 63) / 64 * 64))), size(n) {
    // The seed is the size, so runs are repeatable and buffers of equal size start with equal
    // bytes, as rgb and mcu do.
    std::mt19937 rng{uint32_t(n)};
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng());
  }
  ~Buffer() { std::free(p); }
  uint8_t* p;
  size_t size;
};

// Sources and destinations of one 1920x1080 frame; yuv is a luma plane followed by its chroma,
// mcu holds the largest MCU stream (H1V1: 192 bytes per 64 pixels).
struct Frame {
  // out and tmp take 4 bytes per pixel, the widest result here (RGBA). The u and v planes are full
  // size because the 4:4:4 peer reads them at full width; the 4:2:0 peers use only a quarter of
  // each.
  Buffer rgb{size_t{W} * H * 3}, rgba{size_t{W} * H * 4}, yuv{size_t{W} * H * 3 / 2}, mcu{size_t{W} * H * 3},
      u{size_t{W} * H}, v{size_t{W} * H}, out{size_t{W} * H * 4}, tmp{size_t{W} * H * 4};
};

struct Peer {
  const char* name;
  std::function<void(Frame&)> run;
};
struct Op {
  const char* name;
  hbx::SlotRef slot;
  // Decides whether level 3 is registered at all; where it is false the L3 column prints 0.
  bool gpu;
  std::function<void(Frame&)> run;
  std::vector<Peer> peers;
};

// Wraps memory the caller owns without copying it, with rows tightly packed, so the buffer must
// outlive the returned header.
cv::Mat mat(uint8_t* p, int rows, int cols, int type) { return cv::Mat(rows, cols, type, p); }

std::vector<Op> ops() {
  const int w = W, h = H;
  return {
      {"RGB888 to grey", hbx::slot::hbxColorRGB888ToGrayu8, true,
       [](Frame& f) { hbxColorRGB888ToGrayu8(f.rgb.p, W, H, 0, f.out.p, 0); },
       {{"libyuv RAWToJ400", [=](Frame& f) { libyuv::RAWToJ400(f.rgb.p, 3 * w, f.out.p, w, w, h); }},
        {"OpenCV RGB2GRAY", [=](Frame& f) {
           // The header already has the size and type that cvtColor produces, so OpenCV writes
           // into f.out; with any other type it would allocate a new image inside the measurement.
           cv::Mat o = mat(f.out.p, h, w, CV_8UC1);
           cv::cvtColor(mat(f.rgb.p, h, w, CV_8UC3), o, cv::COLOR_RGB2GRAY);
         }}}},
      {"RGB888 to HSV", hbx::slot::hbxColorRGB888ToHSV888u8, false,
       [](Frame& f) { hbxColorRGB888ToHSV888u8(f.rgb.p, W, H, 0, f.out.p, 0); },
       {{"OpenCV RGB2HSV_FULL", [=](Frame& f) {
         // The FULL variant spreads hue over 0 to 255, where plain RGB2HSV stops at 179 for 8-bit
         // images.
         cv::Mat o = mat(f.out.p, h, w, CV_8UC3);
         cv::cvtColor(mat(f.rgb.p, h, w, CV_8UC3), o, cv::COLOR_RGB2HSV_FULL);
       }}}},
      {"RGBA8888 to Lab", hbx::slot::hbxColorRGBA8888ToLABu8, false,
       [](Frame& f) { hbxColorRGBA8888ToLABu8(f.rgba.p, W, H, 0, f.out.p, 0); },
       {{"OpenCV BGR2Lab (8UC4 in)", [=](Frame& f) {
         cv::Mat o = mat(f.out.p, h, w, CV_8UC3);
         cv::cvtColor(mat(f.rgba.p, h, w, CV_8UC4), o, cv::COLOR_BGR2Lab);
       }}}},
      {"RGB888 to YCrCb", hbx::slot::hbxColorRGB888toYCrCbu8, true,
       [](Frame& f) { hbxColorRGB888toYCrCbu8(f.rgb.p, W, H, f.out.p); },
       {{"OpenCV RGB2YCrCb", [=](Frame& f) {
          cv::Mat o = mat(f.out.p, h, w, CV_8UC3);
          cv::cvtColor(mat(f.rgb.p, h, w, CV_8UC3), o, cv::COLOR_RGB2YCrCb);
        }},
        {"libyuv RAWToJ420", [=](Frame& f) {
           libyuv::RAWToJ420(f.rgb.p, 3 * w, f.out.p, w, f.u.p, w / 2, f.v.p, w / 2, w, h);
         }}}},
      {"CbCr swap 960x540", hbx::slot::hbxColorCbCrSwapu8, false,
       [](Frame& f) { hbxColorCbCrSwapu8(f.yuv.p, W / 2, H / 2, 0, f.out.p, 0); },
       {{"libyuv SwapUVPlane", [=](Frame& f) { libyuv::SwapUVPlane(f.yuv.p, w, f.out.p, w, w / 2, h / 2); }},
        {"memcpy", [=](Frame& f) { std::memcpy(f.out.p, f.yuv.p, size_t(w) * h / 2); }}}},
      {"YUV420 to RGB565", hbx::slot::hbxColorYUV420toRGB565u8, true,
       [](Frame& f) { hbxColorYUV420toRGB565u8(f.yuv.p, W, H, f.out.p); },
       {{"libyuv NV12ToRGB565", [=](Frame& f) {
         // Chroma starts right after the luma plane, at byte 1920 * 1080 = 2073600. Its stride is
         // w because a row holds 960 pairs of bytes, and the 565 output needs 2 * w = 3840 bytes
         // per row.
         libyuv::NV12ToRGB565(f.yuv.p, w, f.yuv.p + w * h, w, f.out.p, 2 * w, w, h);
       }}}},
      {"YUV420 to RGB565 turned", hbx::slot::hbxColorYUV420toRGB565u8Rotate180, false,
       [](Frame& f) { hbxColorYUV420toRGB565u8Rotate180(f.yuv.p, W, H, f.out.p); },
       {{"libyuv NV12ToRGB565 + cv::flip", [=](Frame& f) {
         libyuv::NV12ToRGB565(f.yuv.p, w, f.yuv.p + w * h, w, f.tmp.p, 2 * w, w, h);
         cv::Mat o = mat(f.out.p, h, w, CV_8UC2);
         // Flip code -1 mirrors both axes, which is a half turn: pixel (0, 0) lands at (1919,
         // 1079). The two-channel type moves both bytes of a 565 pixel together, so their order
         // inside the pixel survives.
         cv::flip(mat(f.tmp.p, h, w, CV_8UC2), o, -1);
       }}}},
      {"RGB888 to RGB565 turned", hbx::slot::hbxColorRGB888ToRGB565Rotate180u8, false,
       [](Frame& f) { hbxColorRGB888ToRGB565Rotate180u8(f.rgb.p, W, H, 0, f.out.p, 0); },
       {{"OpenCV BGR2BGR565 + flip", [=](Frame& f) {
         cv::Mat t = mat(f.tmp.p, h, w, CV_8UC2), o = mat(f.out.p, h, w, CV_8UC2);
         cv::cvtColor(mat(f.rgb.p, h, w, CV_8UC3), t, cv::COLOR_BGR2BGR565);
         cv::flip(t, o, -1);
       }}}},
      {"YCrCb420 to RGBA8888", hbx::slot::hbxColorYCrCb420PseudoPlanarToRGB8888u8, true,
       [](Frame& f) { hbxColorYUV420toRGB8888u8(f.yuv.p, W, H, f.out.p); },
       {{"libyuv NV21ToABGR", [=](Frame& f) { libyuv::NV21ToABGR(f.yuv.p, w, f.yuv.p + w * h, w, f.out.p, 4 * w, w, h); }}}},
      {"MCU H2V2 to RGB888", hbx::slot::hbxColorYCrCbH2V2toRGB888u8, true,
       [](Frame& f) { hbxColorYCrCbH2V2toRGB888u8(f.mcu.p, W, H, f.out.p); },
       {{"libyuv J420ToRAW (planar)", [=](Frame& f) {
         // The peer reads separate planes row by row while the library call reads a block-ordered
         // stream, so the two do the same arithmetic over different memory patterns.
         libyuv::J420ToRAW(f.yuv.p, w, f.u.p, w / 2, f.v.p, w / 2, f.out.p, 3 * w, w, h);
       }}}},
      {"MCU H1V1 to RGB888", hbx::slot::hbxColorYCrCbH1V1toRGB888u8, true,
       [](Frame& f) { hbxColorYCrCbH1V1toRGB888u8(f.mcu.p, W, H, f.out.p); },
       {{"libyuv I444ToRAW (planar)", [=](Frame& f) {
         libyuv::I444ToRAW(f.yuv.p, w, f.u.p, w, f.v.p, w, f.out.p, 3 * w, w, h);
       }}}},
  };
}

void selectLevel(hbx::SlotRef slot, int level) {
  if (level == 0) uCHelper();
  else uVHelper();
  // Internal slots are indexed in a table of their own, so the same index means a different entry
  // in each table.
  if (slot.internal) hbxInternalImplTable[slot.index] = level;
  else hbxImplTable[slot.index] = level;
}

std::string levelName(int level) { return "level" + std::to_string(level); }

class RatioReporter : public benchcolor::TimingReporter {
 public:
  // The benchmark library calls this once after the last run, when all the times are known. A
  // conversion gets one line per peer, so grey prints two lines with the same level figures; a
  // benchmark that was filtered out counts as 0.
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-26s %9s %9s %9s %9s  %-32s %s\n", "conversion", "L1 us", "L0/L1", "L3 us", "peer us", "peer", "peer/L1");
    for (const Op& op : ops()) {
      const std::string base = std::string(op.name) + "/";
      const double l0 = time(base + "level0"), l1 = time(base + "level1"), l3 = time(base + "level3");
      for (const Peer& p : op.peers) {
        const double t = time(base + p.name);
        std::printf("%-26s %9.0f %9.2f %9.0f %9.0f  %-32s %.2f\n", op.name, l1, l1 > 0 ? l0 / l1 : 0, l3, t, p.name,
                    l1 > 0 ? t / l1 : 0);
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  setenv("HBX_CAPS", "0x82c", 1);  // every back end present, so level 3 reaches the OpenCL device
  hbxSetOperationMode(HBX_OP_CPU_ONLY);
  // Removed straight after the mode call, so the override is in the environment during that call
  // only.
  unsetenv("HBX_CAPS");
  static Frame frame;
  // The registered lambdas keep references to these entries and to their peers and run much later,
  // so the table must be neither local to the loop nor changed afterwards.
  static const std::vector<Op> all = ops();
  for (const Op& op : all) {
    const std::string base = std::string(op.name) + "/";
    for (int level : {0, 1, 3}) {
      if (level == 3 && !op.gpu) continue;
      benchmark::RegisterBenchmark((base + levelName(level)).c_str(), [&op, level](benchmark::State& s) {
        selectLevel(op.slot, level);
        for (auto _ : s) op.run(frame);
      })->Unit(benchmark::kMicrosecond);
    }
    for (const Peer& p : op.peers)
      benchmark::RegisterBenchmark((base + p.name).c_str(), [&p](benchmark::State& s) {
        for (auto _ : s) p.run(frame);
      })->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  hbxCleanUp();
  return 0;
}
