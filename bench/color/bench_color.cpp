// Colour conversions at level 0 and level 1 beside the peer a user would pick (libyuv, OpenCV),
// single-threaded, at 1920x1080 and 640x480. After the runs a table gives level 0 / level 1
// and peer / level 1 (above 1: level 1 is faster).
//
//   build/bench/color/bench_color [--benchmark_filter=...] [--benchmark_repetitions=5]
//
// HBX_BENCH_TARGET=AVX2 (or another Highway target name of this CPU) runs level 1 on that
// target instead of the best one; for SSE4 and AVX2, libyuv is held to the same instruction sets
// (OpenCV is not).
#include <benchmark/benchmark.h>
#include <hwy/targets.h>
#include <libyuv.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/color/timing.h"
#include "hobixopt.h"
#include "runtime/frame.h"

namespace {

// A block of n pseudo-random bytes aligned to 64. The allocation is rounded up because
// aligned_alloc wants a multiple of the alignment: n = 100 gives 163 / 64 * 64 = 128. The object
// owns its block and frees it on destruction, so it must not be copied; here buffers live only
// inside a Frame.
struct Buffer {
  explicit Buffer(size_t n) : p(static_cast<uint8_t*>(std::aligned_alloc(64, (n + 63) / 64 * 64))), size(n) {
    // Seeding with the size makes every run see the same bytes. It also gives buffers of equal
    // size equal content, such as u and v.
    std::mt19937 rng(n);
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng());
  }
  ~Buffer() { std::free(p); }
  uint8_t* p;
  size_t size;
};

// The planes of one image size: packed RGB in three formats, planar and pseudo-planar 4:2:0,
// planar 4:2:2 chroma.
struct Frame {
  // w and h must stay ahead of the buffers, whose sizes are computed from them in declaration
  // order.
  uint32_t w, h;
  Buffer rgb565, rgb888, rgba, y, u, v, uv, out565, out888, outRgba, u422, v422;
  // Sizes are for packed rows, widened to size_t before multiplying. At 1920x1080, u and v take
  // 960 * 540 = 518,400 bytes each, uv twice that, and u422 960 * 1080 = 1,036,800. Halving
  // truncates, so the sizes should be even.
  Frame(uint32_t w_, uint32_t h_)
      : w(w_), h(h_), rgb565(size_t{w} * h * 2), rgb888(size_t{w} * h * 3), rgba(size_t{w} * h * 4), y(size_t{w} * h),
        u(size_t{w / 2} * (h / 2)), v(size_t{w / 2} * (h / 2)), uv(size_t{w} * (h / 2)), out565(size_t{w} * h * 2),
        out888(size_t{w} * h * 3), outRgba(size_t{w} * h * 4), u422(size_t{w / 2} * h), v422(size_t{w / 2} * h) {}
};

// One conversion with its peer, both run on the same Frame. slot picks the table entry that
// selectLevel changes, and name is part of the key under which times are found again.
struct Op {
  const char* name;
  hbx::SlotRef slot;
  std::function<void(Frame&)> level, peer;
  const char* peerName;
};

// Builds the table afresh on each call: main keeps one copy for the runs and Finalize makes
// another for the report, so names must be unique. The hbx calls pass 0 for strides while the
// peers spell out packed ones. For RGBA8888 to pseudo-planar, the peer writes separate u and v
// planes instead of uv.
std::vector<Op> ops() {
  return {
      {"RGB888 to YCbCr420 planar", hbx::slot::hbxColorRGB888ToYCbCr420Planaru8,
       [](Frame& f) { hbxColorRGB888ToYCbCr420Planaru8(f.rgb888.p, f.w, f.h, 0, f.y.p, f.u.p, f.v.p, 0, 0, 0); },
       [](Frame& f) { libyuv::RGB24ToJ420(f.rgb888.p, f.w * 3, f.y.p, f.w, f.u.p, f.w / 2, f.v.p, f.w / 2, f.w, f.h); },
       "libyuv RGB24ToJ420"},
      {"RGBA8888 to YCbCr420 pseudo-planar", hbx::slot::hbxColorRGBA8888ToYCbCr420PseudoPlanaru8,
       [](Frame& f) { hbxColorRGBA8888ToYCbCr420PseudoPlanaru8(f.rgba.p, f.w, f.h, 0, f.y.p, f.uv.p, 0, 0); },
       [](Frame& f) { libyuv::ARGBToJ420(f.rgba.p, f.w * 4, f.y.p, f.w, f.u.p, f.w / 2, f.v.p, f.w / 2, f.w, f.h); },
       "libyuv ARGBToJ420"},
      {"RGBA8888 to YCbCr420 planar", hbx::slot::hbxColorRGBA8888ToYCbCr420Planaru8,
       [](Frame& f) { hbxColorRGBA8888ToYCbCr420Planaru8(f.rgba.p, f.w, f.h, 0, f.y.p, f.u.p, f.v.p, 0, 0, 0); },
       [](Frame& f) { libyuv::ARGBToJ420(f.rgba.p, f.w * 4, f.y.p, f.w, f.u.p, f.w / 2, f.v.p, f.w / 2, f.w, f.h); },
       "libyuv ARGBToJ420"},
      {"RGBA8888 to YCbCr422 planar", hbx::slot::hbxColorRGBA8888ToYCbCr422Planaru8,
       [](Frame& f) { hbxColorRGBA8888ToYCbCr422Planaru8(f.rgba.p, f.w, f.h, 0, f.y.p, f.u422.p, f.v422.p, 0, 0, 0); },
       [](Frame& f) { libyuv::ARGBToJ422(f.rgba.p, f.w * 4, f.y.p, f.w, f.u422.p, f.w / 2, f.v422.p, f.w / 2, f.w, f.h); },
       "libyuv ARGBToJ422"},
      // libyuv has no full-range RGB565 conversion: RGB565ToI420 does the same work with other weights.
      {"RGB565 to YCbCr420 planar", hbx::slot::hbxColorRGB565ToYCbCr420Planaru8,
       [](Frame& f) { hbxColorRGB565ToYCbCr420Planaru8(f.rgb565.p, f.w, f.h, 0, f.y.p, f.u.p, f.v.p, 0, 0, 0); },
       [](Frame& f) { libyuv::RGB565ToI420(f.rgb565.p, f.w * 2, f.y.p, f.w, f.u.p, f.w / 2, f.v.p, f.w / 2, f.w, f.h); },
       "libyuv RGB565ToI420"},
      {"YCbCr420 planar to RGB888", hbx::slot::hbxColorYCbCr420PlanarToRGB888u8,
       [](Frame& f) { hbxColorYCbCr420PlanarToRGB888u8(f.y.p, f.u.p, f.v.p, f.w, f.h, 0, 0, 0, f.out888.p, 0); },
       [](Frame& f) { libyuv::J420ToRGB24(f.y.p, f.w, f.u.p, f.w / 2, f.v.p, f.w / 2, f.out888.p, f.w * 3, f.w, f.h); },
       "libyuv J420ToRGB24"},
      {"YCbCr420 planar to RGBA8888", hbx::slot::hbxColorYCbCr420PlanarToRGBA8888u8,
       [](Frame& f) { hbxColorYCbCr420PlanarToRGBA8888u8(f.y.p, f.u.p, f.v.p, f.w, f.h, 0, 0, 0, f.outRgba.p, 0); },
       [](Frame& f) { libyuv::J420ToARGB(f.y.p, f.w, f.u.p, f.w / 2, f.v.p, f.w / 2, f.outRgba.p, f.w * 4, f.w, f.h); },
       "libyuv J420ToARGB"},
      {"YCbCr420 pseudo-planar to RGBA8888", hbx::slot::hbxColorYCbCr420PseudoPlanarToRGBA8888u8,
       [](Frame& f) { hbxColorYCbCr420PseudoPlanarToRGBA8888u8(f.y.p, f.uv.p, f.w, f.h, 0, 0, f.outRgba.p, 0); },
       [](Frame& f) {
         // The Matrix variant is used to pass the full-range JPEG constants, since plain
         // NV12ToARGB applies limited-range ones. The chroma stride is w because each row holds w
         // / 2 pairs of two bytes.
         libyuv::NV12ToARGBMatrix(f.y.p, f.w, f.uv.p, f.w, f.outRgba.p, f.w * 4, &libyuv::kYuvJPEGConstants, f.w, f.h);
       },
       "libyuv NV12ToARGBMatrix (JPEG)"},
      {"YCbCr420 planar to RGB565", hbx::slot::hbxColorYCbCr420PlanarToRGB565u8,
       [](Frame& f) { hbxColorYCbCr420PlanarToRGB565u8(f.y.p, f.u.p, f.v.p, f.w, f.h, 0, 0, 0, f.out565.p, 0); },
       [](Frame& f) {
         libyuv::I420ToRGB565Matrix(f.y.p, f.w, f.u.p, f.w / 2, f.v.p, f.w / 2, f.out565.p, f.w * 2,
                                    &libyuv::kYuvJPEGConstants, f.w, f.h);
       },
       "libyuv I420ToRGB565Matrix (JPEG)"},
      {"RGB565 to RGB888", hbx::slot::hbxColorRGB565ToRGB888u8,
       [](Frame& f) { hbxColorRGB565ToRGB888u8(f.rgb565.p, f.w, f.h, 0, f.out888.p, 0); },
       [](Frame& f) {
         // These Mats are only headers over the existing buffers, with rows before columns. OpenCV
         // represents RGB565 as two 8-bit channels.
         cv::Mat src(f.h, f.w, CV_8UC2, f.rgb565.p), dst(f.h, f.w, CV_8UC3, f.out888.p);
         // dst already has the size and type cvtColor produces, so the output goes into out888. A
         // mismatch would make OpenCV allocate a new buffer and leave out888 unwritten.
         cv::cvtColor(src, dst, cv::COLOR_BGR5652BGR);
       },
       "OpenCV cvtColor BGR5652BGR"},
      {"RGB888 to RGB565", hbx::slot::hbxColorRGB888ToRGB565u8,
       [](Frame& f) { hbxColorRGB888ToRGB565u8(f.rgb888.p, f.w, f.h, 0, f.out565.p, 0); },
       [](Frame& f) {
         // Again headers without a copy, now with three channels in and two out, so that cvtColor
         // fills out565 in place.
         cv::Mat src(f.h, f.w, CV_8UC3, f.rgb888.p), dst(f.h, f.w, CV_8UC2, f.out565.p);
         cv::cvtColor(src, dst, cv::COLOR_BGR2BGR565);
       },
       "OpenCV cvtColor BGR2BGR565"},
      {"RGBA8888 to BGRA8888", hbx::slot::hbxColorRGBA8888ToBGRA8888u8,
       [](Frame& f) { hbxColorRGBA8888ToBGRA8888u8(f.rgba.p, f.w, f.h, 0, f.outRgba.p, 0); },
       [](Frame& f) { libyuv::ARGBToABGR(f.rgba.p, f.w * 4, f.outRgba.p, f.w * 4, f.w, f.h); }, "libyuv ARGBToABGR"},
      {"RGB888 to RGBA8888", hbx::slot::hbxColorRGB888ToRGBA8888u8,
       [](Frame& f) { hbxColorRGB888ToRGBA8888u8(f.rgb888.p, f.w, f.h, 0, f.outRgba.p, 0); },
       [](Frame& f) { libyuv::RGB24ToARGB(f.rgb888.p, f.w * 3, f.outRgba.p, f.w * 4, f.w, f.h); }, "libyuv RGB24ToARGB"},
  };
}

// Level 0 runs the reference code with the reference kernels; level 1 the vector code, which
// for rows without a vector implementation of their own is the row driver with vector kernels.
void selectLevel(hbx::SlotRef slot, int level) {
  // Kernels and table entry have to change together: the helper call switches the kernels, while
  // the entry below selects the implementation for this one slot.
  if (level == 0)
    uCHelper();
  else
    uVHelper();
  hbxImplTable[slot.index] = level;
}

// Keeps the time per run of each benchmark and prints the ratios at the end.
class RatioReporter : public benchcolor::TimingReporter {
 public:
  // Runs after the last benchmark. The base class finishes its own output first, then the ratio
  // table follows.
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-38s %-10s %12s %12s %12s  %s\n", "conversion", "size", "level0/1", "peer/level1", "level1 us",
                "peer");
    for (const Op& op : ops())
      for (const char* size : {"1920x1080", "640x480"}) {
        // Must be spelled exactly as main builds the benchmark names, for example "RGB565 to
        // RGB888/640x480/" followed by "level1".
        const std::string base = std::string(op.name) + "/" + size + "/";
        auto t = [&](const char* what) {
          return time(base + what);
        };
        const double l0 = t("level0"), l1 = t("level1"), peer = t("peer");
        // Without a positive level 1 time there is nothing to divide by, so the row is left out.
        if (l1 <= 0) continue;
        // Both ratios have level 1 as the divisor: 900 us at level 0 against 300 us at level 1
        // prints 3.00.
        std::printf("%-38s %-10s %12.2f %12.2f %12.3f  %s\n", op.name, size, l0 / l1, peer / l1, l1, op.peerName);
      }
  }
};

// Restricts Highway to the target HBX_BENCH_TARGET names, before mode set-up fixes the choice.
void restrictTarget() {
  const char* name = std::getenv("HBX_BENCH_TARGET");
  // With the variable unset, Highway and libyuv both keep their own choice of instruction set.
  if (!name) return;
  using namespace libyuv;
  const int sse4 = kCpuHasX86 | kCpuHasSSE2 | kCpuHasSSSE3 | kCpuHasSSE41 | kCpuHasSSE42;
  // Flags are cumulative, so AVX2 includes the whole SSE4 set. Any other target name restricts
  // Highway alone and leaves libyuv as it is.
  const std::map<std::string, int> peerFlags = {{"SSE4", sse4}, {"AVX2", sse4 | kCpuHasAVX | kCpuHasAVX2 | kCpuHasFMA3 | kCpuHasF16C}};
  // Visits the set bits from the lowest up: rest & -rest isolates one target and rest & (rest - 1)
  // removes it. For binary 1100 that yields 0100, then 1000, then stops.
  for (int64_t rest = hwy::SupportedTargets(); rest; rest &= rest - 1)
    if (std::string(hwy::TargetName(rest & -rest)) == name) {
      hwy::SetSupportedTargetsForTest(rest & -rest);
      if (peerFlags.count(name)) MaskCpuFlags(peerFlags.at(name));
      return;
    }
  std::fprintf(stderr, "HBX_BENCH_TARGET: %s is not a target of this CPU\n", name);
  // An unknown name ends the program, so results are not reported for a target other than the one
  // asked for.
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  // Has to come before hbxSetOperationMode, which fixes the target choice.
  restrictTarget();
  hbxSetOperationMode(HBX_OP_CPU_ONLY);
  // The benchmarks hold raw pointers to these frames, so the map must keep them until the runs are
  // over.
  static std::map<std::string, std::unique_ptr<Frame>> frames;
  frames["1920x1080"] = std::make_unique<Frame>(1920, 1080);
  frames["640x480"] = std::make_unique<Frame>(640, 480);
  // The lambdas below refer to elements of this vector, so it must not be changed or destroyed
  // before the runs end.
  static const std::vector<Op> all = ops();
  for (const Op& op : all)
    for (const char* size : {"1920x1080", "640x480"}) {
      Frame* f = frames[size].get();
      const std::string base = std::string(op.name) + "/" + size + "/";
      for (int level : {0, 1})
        benchmark::RegisterBenchmark((base + "level" + std::to_string(level)).c_str(), [&op, f, level](benchmark::State& s) {
          // Selected on every entry and outside the timed loop, so a benchmark does not depend on
          // which others ran before it or were filtered out.
          selectLevel(op.slot, level);
          for (auto _ : s) op.level(*f);
          // Items are pixels, 2,073,600 per iteration at the larger size. Converting to int64_t
          // first keeps the product from overflowing.
          s.SetItemsProcessed(int64_t(s.iterations()) * f->w * f->h);
        })->Unit(benchmark::kMicrosecond);
      // The peer bypasses the hbx slot table, so no level is selected and one run serves as the
      // reference for both levels.
      benchmark::RegisterBenchmark((base + "peer").c_str(), [&op, f](benchmark::State& s) {
        for (auto _ : s) op.peer(*f);
        s.SetItemsProcessed(int64_t(s.iterations()) * f->w * f->h);
      })->Unit(benchmark::kMicrosecond);
    }
  benchmark::Initialize(&argc, argv);
  // Passed to the run in place of the default console reporter; its Finalize prints the ratio
  // table.
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  hbxCleanUp();
  return 0;
}
