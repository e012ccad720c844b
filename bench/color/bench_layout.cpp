// YCbCr layout conversions, interleaving, combination, extraction and the layout row kernels at
// level 0 and level 1 beside the peer a user would pick (libyuv, OpenCV) and a memcpy of the
// bytes written, single-threaded, at 1920x1080. After the runs a table gives level 0 / level 1,
// peer / level 1 and level 1 / memcpy.
//
//   build/bench/color/bench_layout [--benchmark_filter=...] [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <opencv2/core.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/color/timing.h"
#include "hobixopt.h"
#include "runtime/frame.h"
#include "runtime/kernels.h"

namespace {

// Each table entry holds a library call or a row kernel, an optional peer and the number of bytes
// written, and main registers up to four benchmarks from it: two levels, the peer and a memcpy of
// that many bytes. They share one global Frame, which must exist before the benchmarks run and is
// deleted after them. selectLevel sets global state before each timed loop of the library code. At
// the end the reporter looks the times up by name, so the suffixes it uses must match those
// registered in main.
constexpr uint32_t W = 1920, H = 1080;

struct Buffer {
  // The size is rounded up to a multiple of 64, which aligned_alloc needs: 130 bytes become 192.
  // The object owns the memory, so it must not be copied.
  explicit Buffer(size_t n) : p(static_cast<uint8_t*>(std::aligned_alloc(64, (n + 63) / 64 * 64))) {
    std::mt19937 rng{static_cast<uint32_t>(n)};
    // Filling writes to every requested byte, destinations included, so their pages are already in
    // place before anything is timed. Equal sizes give equal seeds and so equal contents: y, a, b
    // and c start identical.
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng());
  }
  ~Buffer() { std::free(p); }
  uint8_t* p;
};

// Planes big enough for every operation: four full planes, two quarter planes, one image of
// 4 bytes per pixel and one of 2, and destinations of the same sizes.
struct Frame {
  Buffer y{W * H}, a{W * H}, b{W * H}, c{W * H}, u{W * H / 4}, v{W * H / 4}, uv{W * H / 2}, uv444{2 * W * H},
      rgba{4 * W * H}, yuyv{2 * W * H};
  // Destinations are sized for the widest use: ou and ov take full planes when 4:2:0 is expanded
  // to 4:4:4, and ouv takes 2 bytes per pixel for full-resolution pairs. The 4:2:0 outputs fill
  // only part of them.
  Buffer oy{W * H}, oa{W * H}, ob{W * H}, ou{W * H}, ov{W * H}, ouv{2 * W * H}, orgba{4 * W * H};
};
// Set by main before any benchmark runs; the registered lambdas read it when they run, not when
// they are created.
Frame* frame;

struct Op {
  const char* name;
  int slot;  // -1: a kernel alone
  // An empty peer means that no peer benchmark is registered, and its column then prints 0.
  std::function<void(Frame&)> run, peer;
  const char* peerName;
  // Also the length of the memcpy run, so it must not exceed the 4 * W * H bytes of the two copy
  // buffers in main; the four-plane combination uses exactly that.
  size_t bytesWritten;
};

// A kernel over H rows of its operands.
template <class F>
std::function<void(Frame&)> rows(F f) {
  // The kernel is captured by value because the returned function outlives this call. One
  // benchmark iteration is a pass over all 1080 rows, so the time includes the cost of the calls
  // and compares directly with a whole-image memcpy.
  return [f](Frame& x) {
    for (uint32_t r = 0; r < H; ++r) f(x, r);
  };
}

std::vector<Op> ops() {
  // One quarter-size chroma plane, 518400 bytes. A 4:2:0 image is therefore W * H + 2 * q =
  // 3110400 bytes, or 1.5 per pixel.
  const size_t q = W * H / 4;
  return {
      {"I420 to NV12 (91)", 91,
       [](Frame& f) { hbxColorYCbCr420PlanarToYCbCr420PseudoPlanaru8(f.y.p, f.u.p, f.v.p, W, H, 0, 0, 0, f.oy.p, f.ouv.p, 0, 0); },
       [](Frame& f) { libyuv::I420ToNV12(f.y.p, W, f.u.p, W / 2, f.v.p, W / 2, f.oy.p, W, f.ouv.p, W, W, H); },
       "libyuv I420ToNV12", W * H + 2 * q},
      {"NV12 to I420 (99)", 99,
       [](Frame& f) { hbxColorYCbCr420PseudoPlanarToYCbCr420Planaru8(f.y.p, f.uv.p, W, H, 0, 0, f.oy.p, f.ou.p, f.ov.p, 0, 0, 0); },
       [](Frame& f) { libyuv::NV12ToI420(f.y.p, W, f.uv.p, W, f.oy.p, W, f.ou.p, W / 2, f.ov.p, W / 2, W, H); },
       "libyuv NV12ToI420", W * H + 2 * q},
      {"I444 to I420 (123)", 123,
       [](Frame& f) { hbxColorYCbCr444PlanarToYCbCr420Planaru8(f.y.p, f.a.p, f.b.p, W, H, 0, 0, 0, f.oy.p, f.ou.p, f.ov.p, 0, 0, 0); },
       [](Frame& f) { libyuv::I444ToI420(f.y.p, W, f.a.p, W, f.b.p, W, f.oy.p, W, f.ou.p, W / 2, f.ov.p, W / 2, W, H); },
       "libyuv I444ToI420", W * H + 2 * q},
      {"I420 to I444 (94)", 94,
       [](Frame& f) { hbxColorYCbCr420PlanarToYCbCr444Planaru8(f.y.p, f.u.p, f.v.p, W, H, 0, 0, 0, f.oy.p, f.ou.p, f.ov.p, 0, 0, 0); },
       [](Frame& f) { libyuv::I420ToI444(f.y.p, W, f.u.p, W / 2, f.v.p, W / 2, f.oy.p, W, f.ou.p, W, f.ov.p, W, W, H); },
       "libyuv I420ToI444", 3 * W * H},
      {"I444 to NV12 (124)", 124,
       [](Frame& f) { hbxColorYCbCr444PlanarToYCbCr420PseudoPlanaru8(f.y.p, f.a.p, f.b.p, W, H, 0, 0, 0, f.oy.p, f.ouv.p, 0, 0); },
       [](Frame& f) { libyuv::I444ToNV12(f.y.p, W, f.a.p, W, f.b.p, W, f.oy.p, W, f.ouv.p, W, W, H); },
       "libyuv I444ToNV12", W * H + 2 * q},
      {"NV12 to NV24 (103)", 103,
       [](Frame& f) { hbxColorYCbCr420PseudoPlanarToYCbCr444PseudoPlanaru8(f.y.p, f.uv.p, W, H, 0, 0, f.oy.p, f.ouv.p, 0, 0); },
       [](Frame& f) { libyuv::NV12ToNV24(f.y.p, W, f.uv.p, W, f.oy.p, W, f.ouv.p, 2 * W, W, H); },
       "libyuv NV12ToNV24", 3 * W * H},
      {"interleave (298)", 298,
       [](Frame& f) { hbxInterleaveu8(f.a.p, f.b.p, W, H, 0, 0, f.ouv.p, 0); },
       [](Frame& f) { libyuv::MergeUVPlane(f.a.p, W, f.b.p, W, f.ouv.p, 2 * W, W, H); }, "libyuv MergeUVPlane", 2 * W * H},
      {"deinterleave (163)", 163,
       [](Frame& f) { hbxDeinterleaveu8(f.uv444.p, W, H, 0, f.oa.p, 0, f.ob.p, 0); },
       [](Frame& f) { libyuv::SplitUVPlane(f.uv444.p, 2 * W, f.oa.p, W, f.ob.p, W, W, H); }, "libyuv SplitUVPlane", 2 * W * H},
      {"combine 2 planes (462)", 462,
       [](Frame& f) { hbxChannelCombine2Planesu8(f.a.p, W, H, 0, f.b.p, 0, f.ouv.p, 0); },
       [](Frame& f) { libyuv::MergeUVPlane(f.a.p, W, f.b.p, W, f.ouv.p, 2 * W, W, H); }, "libyuv MergeUVPlane", 2 * W * H},
      {"combine 3 planes (463)", 463,
       [](Frame& f) { hbxChannelCombine3Planesu8(f.a.p, W, H, 0, f.b.p, 0, f.c.p, 0, f.orgba.p, 0); },
       [](Frame& f) { libyuv::MergeRGBPlane(f.a.p, W, f.b.p, W, f.c.p, W, f.orgba.p, 3 * W, W, H); }, "libyuv MergeRGBPlane",
       3 * W * H},
      {"combine 4 planes (464)", 464,
       [](Frame& f) { hbxChannelCombine4Planesu8(f.a.p, W, H, 0, f.b.p, 0, f.c.p, 0, f.y.p, 0, f.orgba.p, 0); },
       [](Frame& f) { libyuv::MergeARGBPlane(f.c.p, W, f.b.p, W, f.a.p, W, f.y.p, W, f.orgba.p, 4 * W, W, H); },
       "libyuv MergeARGBPlane", 4 * W * H},
      {"extract RGBA byte 1 (465)", 465,
       [](Frame& f) { hbxChannelExtractu8(f.rgba.p, W, H, 0, nullptr, 0, nullptr, 0, 1, HBX_LAYOUT_RGBA8888, f.oa.p, W); },
       [](Frame& f) {
         // Both headers wrap existing memory, and dst already has the size and type extractChannel
         // needs, so the result goes to f.oa without an allocation.
         cv::Mat src(H, W, CV_8UC4, f.rgba.p), dst(H, W, CV_8U, f.oa.p);
         cv::extractChannel(src, dst, 1);
       },
       "OpenCV extractChannel", W * H},
      {"extract YUYV luma (465)", 465,
       [](Frame& f) { hbxChannelExtractu8(f.yuyv.p, W, H, 0, nullptr, 0, nullptr, 0, 8, HBX_LAYOUT_YUYV, f.oa.p, W); },
       [](Frame& f) { libyuv::YUY2ToY(f.yuyv.p, 2 * W, f.oa.p, W, W, H); }, "libyuv YUY2ToY", W * H},
      {"downsample_horizontal", -1, rows([](Frame& f, uint32_t r) { downsample_horizontal_(f.a.p + r * W, f.oa.p + r * W / 2, W); }),
       nullptr, "", W * H / 2},
      {"downsample_horizontal_i", -1,
       rows([](Frame& f, uint32_t r) { downsample_horizontal_i_(f.uv444.p + 2 * r * W, f.ouv.p + r * W, W); }), nullptr, "", W * H},
      {"downsample_and_interleave", -1,
       rows([](Frame& f, uint32_t r) { downsample_and_interleave_horizontal_(f.a.p + r * W, f.b.p + r * W, f.ouv.p + r * W, W); }),
       nullptr, "", W * H},
      {"downsample_and_deinterleave", -1,
       rows([](Frame& f, uint32_t r) {
         // The product is taken before the division, and W is even, so each output row is 960
         // bytes: row 3 reads from byte 11520 and writes from byte 2880 of each plane.
         downsample_and_deinterleave_horizontal_(f.uv444.p + 2 * r * W, f.oa.p + r * W / 2, f.ob.p + r * W / 2, W);
       }),
       nullptr, "", W * H},
      {"upsample_and_interleave", -1,
       rows([](Frame& f, uint32_t r) {
         // The last argument counts chroma samples in, not pixels out: 960 from each plane become
         // 1920 pairs, which fill the 3840 bytes of an output row.
         upsample_and_interleave_horizontal_(f.a.p + r * W / 2, f.b.p + r * W / 2, f.ouv.p + 2 * r * W, W / 2);
       }),
       nullptr, "", 2 * W * H},
      {"upsample_and_deinterleave", -1,
       rows([](Frame& f, uint32_t r) {
         upsample_and_deinterleave_horizontal_(f.uv.p + r * W / 2 * 0 + (r / 2) * W, f.oa.p + r * W, f.ob.p + r * W, W / 2);
       }),
       nullptr, "", 2 * W * H},
      {"ihbx_yuv_interleave_chroma", -1,
       rows([](Frame& f, uint32_t r) { ihbx_yuv_interleave_chroma_(f.ouv.p + 2 * r * W, W, f.a.p + r * W, f.b.p + r * W); }),
       nullptr, "", 2 * W * H},
      {"ihbx_yuv_deinterleave_cbcr", -1,
       rows([](Frame& f, uint32_t r) { ihbx_yuv_deinterleave_cbcr_(f.uv444.p + 2 * r * W, W, f.oa.p + r * W, f.ob.p + r * W, 0); }),
       nullptr, "", 2 * W * H},
      {"chroma_up_hori_planar", -1,
       rows([](Frame& f, uint32_t r) { chroma_up_hori_planar_(f.a.p + r * W / 2, f.oa.p + r * W, W / 2); }), nullptr, "", W * H},
      {"chroma_up_hori", -1, rows([](Frame& f, uint32_t r) { chroma_up_hori_(f.uv.p + (r / 2) * W, f.ouv.p + 2 * r * W, W); }),
       nullptr, "", 2 * W * H},
      {"chroma_up_2d_planar", -1,
       rows([](Frame& f, uint32_t r) {
         // One call writes two output rows, so odd r is skipped. At r = 4 the source offset is 2 *
         // W and rows 4 and 5 are written; H is even, so r + 1 stays inside the plane.
         if (r % 2 == 0) chroma_up_2d_planar_(f.a.p + r / 2 * W, f.oa.p + r * W, f.oa.p + (r + 1) * W, W / 2);
       }),
       nullptr, "", W * H},
      {"chroma_up_2d", -1,
       rows([](Frame& f, uint32_t r) {
         // As in the planar case one call covers two rows, but the count is W because it takes in
         // both bytes of the 960 pairs.
         if (r % 2 == 0) chroma_up_2d_(f.uv.p + r / 2 * W, f.ouv.p + 2 * r * W, f.ouv.p + 2 * (r + 1) * W, W);
       }),
       nullptr, "", 2 * W * H},
      {"interleaves16", -1,
       rows([](Frame& f, uint32_t r) {
         // Samples are two bytes wide, so a row of W takes 2 * W bytes and a plane holds only 540
         // of them. The last, r = 539, starts at byte 2069760 and ends at 2073600, exactly the end
         // of the plane; its output ends at 2 * W * H.
         if (r < H / 2)
           interleaves16_(reinterpret_cast<const int16_t*>(f.a.p + 2 * r * W), reinterpret_cast<const int16_t*>(f.b.p + 2 * r * W),
                          W, reinterpret_cast<int16_t*>(f.ouv.p + 4 * r * W));
       }),
       nullptr, "", 2 * W * H},
  };
}

// Level 0 runs the reference code with the reference kernels; level 1 the vector code, which
// for rows without a vector implementation of their own is the row driver with vector kernels.
void selectLevel(int slot, int level) {
  level == 0 ? uCHelper() : uVHelper();
  // A kernel alone has no table entry, so for slot -1 the helper call above is all that separates
  // the two levels.
  if (slot >= 0) {
    hbxImplTable[slot] = level;
    hbxImplTable[298] = level;  // two-plane combination interleaves at interleaving's level
  }
}

class RatioReporter : public benchcolor::TimingReporter {
 public:
  // Runs once after the last benchmark. The table is built again just for its names and peer
  // labels; no operation is executed here.
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-30s %10s %12s %14s %11s  %s\n", "operation", "level0/1", "peer/level1", "level1/memcpy", "level1 us", "peer");
    for (const Op& op : ops()) {
      auto t = [&](const char* what) {
        return time(std::string(op.name) + "/" + what);
      };
      const double l0 = t("level0"), l1 = t("level1"), peer = t("peer"), mem = t("memcpy");
      // Level 1 divides or is divided in every column, so an operation whose level 1 run was
      // filtered out or failed is left out of the table.
      if (l1 <= 0) continue;
      // With level 0 at 600, level 1 at 150, the peer at 300 and memcpy at 100, this prints 4.00,
      // 2.00 and 1.50. The first two favour level 1 when above 1; the third says how far it is
      // from a plain copy.
      std::printf("%-30s %10.2f %12.2f %14.2f %11.1f  %s\n", op.name, l0 / l1, peer > 0 ? peer / l1 : 0.0, mem > 0 ? l1 / mem : 0.0,
                  l1, op.peerName);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  hbxSetOperationMode(HBX_OP_CPU_ONLY);
  frame = new Frame;
  static const std::vector<Op> all = ops();
  // Static, like the table, so the lambdas can use the buffers without capturing them and still
  // find them alive when the benchmarks run.
  static Buffer from(4 * W * H), to(4 * W * H);
  for (const Op& op : all) {
    const std::string base = std::string(op.name) + "/";
    for (int level : {0, 1})
      benchmark::RegisterBenchmark((base + "level" + std::to_string(level)).c_str(), [&op, level](benchmark::State& s) {
        // The library may call this function several times while it settles on an iteration count,
        // and other benchmarks change the level in between, so it is set on each entry and outside
        // the timed loop.
        selectLevel(op.slot, level);
        for (auto _ : s) op.run(*frame);
      })->Unit(benchmark::kMicrosecond);
    if (op.peer)
      benchmark::RegisterBenchmark((base + "peer").c_str(), [&op](benchmark::State& s) {
        for (auto _ : s) op.peer(*frame);
      })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((base + "memcpy").c_str(), [&op](benchmark::State& s) {
      for (auto _ : s) {
        std::memcpy(to.p, from.p, op.bytesWritten);
        // Makes the compiler assume that the copied bytes are read, so it can't drop a memcpy
        // whose result nothing uses.
        benchmark::ClobberMemory();
      }
    })->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  hbxCleanUp();
  // Must come after the runs, since the registered lambdas use the frame through the global
  // pointer.
  delete frame;
  return 0;
}
