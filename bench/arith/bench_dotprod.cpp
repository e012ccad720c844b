// Set elements, image differences, lookup, depth, copy, dot products, sums of differences at
// 1920x1080, and the descriptor forms over 10,000 descriptors, single-threaded: level 0 and
// level 1 beside the OpenCV and libyuv calls a user would pick, and a memcpy of the bytes written
// beside the byte movers.
//   build/bench/arith/bench_dotprod --benchmark_min_time=0.2
#include <benchmark/benchmark.h>
#include <libyuv/compare.h>
#include <libyuv/planar_functions.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hobixopt.h"
#include "bench/arith/arith_bench.h"
#include "runtime/frame.h"

namespace {

// Times whole-frame operations and descriptor kernels against OpenCV, libyuv and memcpy. The local
// group forwards to hbxbench::group with this program's planes, which are built on first use and
// shared by the benchmarks. Frame operations count pixels as items; descriptor operations count
// vectors, and perDesc, four and batch build their bodies from a length and a kernel or norm. main
// has to select the operation mode before anything runs, because the level entries choose among
// what that call set up.
constexpr int W = 1920, H = 1080, kVectors = 10000;

using hbxbench::make;
// Members are initialised in declaration order and make draws from one generator, so moving a
// filled member changes the values of those after it.
struct Planes {
  cv::Mat a8 = make(H, W, CV_8U, 0, 256), b8 = make(H, W, CV_8U, 0, 256);
  cv::Mat s8a = make(H, W, CV_8S, -128, 128), s8b = make(H, W, CV_8S, -128, 128);
  cv::Mat a16 = make(H, W, CV_16S, -32768, 32768), b16 = make(H, W, CV_16S, -32768, 32768);
  // lut has 256 entries, one for each value a u8 pixel can take.
  cv::Mat af = make(H, W, CV_32F, -1, 1), bf = make(H, W, CV_32F, -1, 1), lut = make(1, 256, CV_8U, 0, 256);
  cv::Mat d8 = cv::Mat(H, W, CV_8U), d16 = cv::Mat(H, W, CV_16S), df = cv::Mat(H, W, CV_32F);
  // d32 holds 8,294,400 bytes, the same as af. That is the upper limit for memcpyOf.
  cv::Mat d32 = cv::Mat(H, W, CV_8UC4), patch = make(16, 16, CV_8U, 0, 256);
  // A row of desc holds 10,000 descriptors of up to 128 bytes. Shorter ones are packed from the
  // row's start, so length 36 uses the first 360,000 bytes. Row 0 supplies queries and row 1 the
  // vectors compared with them.
  cv::Mat desc = make(5, 128 * kVectors, CV_8S, -128, 128), inv = make(1, kVectors, CV_32F, 0.01, 0.1);
};
Planes& planes() {
  static Planes p;
  return p;
}
using hbxbench::st;
using Body = std::function<void(Planes&)>;
// Levels 0 and 1 are the default; an operation with a different set passes its own list.
void group(const std::string& name, hbx::SlotRef slot, int64_t items, Body ours,
           std::vector<std::pair<std::string, Body>> peers, std::vector<int> levels = {0, 1}) {
  hbxbench::group(planes, name, slot, items, std::move(ours), std::move(peers), std::move(levels));
}
// A memcpy of the bytes an operation writes (up to a frame of 4-byte pixels).
Body memcpyOf(size_t bytes) {
  // bytes must not exceed 8,294,400, the size of both buffers. They are separate allocations, so
  // the copy never overlaps.
  return [=](Planes& p) { std::memcpy(p.d32.data, p.af.data, bytes); };
}

void registerAll() {
  namespace sl = hbx::slot;
  // 2,073,600. Being a const integer with a constant initialiser, px can be read inside the
  // lambdas that capture nothing; a runtime value would have to be captured.
  const int64_t px = int64_t{W} * H;
  // Set elements.
  group("set_u8", sl::hbxSetElementsu8, px, [](Planes& p) { hbxSetElementsu8(p.d8.data, W, H, st(p.d8), 7, 0, 0); },
        {{"opencv_setTo", [](Planes& p) { p.d8.setTo(cv::Scalar(7)); }},
         {"libyuv_SetPlane", [](Planes& p) { libyuv::SetPlane(p.d8.data, st(p.d8), W, H, 7); }},
         {"memcpy", memcpyOf(size_t(px))}});
  // On a little-endian machine 0x04030201 is stored as bytes 1, 2, 3, 4, the same pixel the other
  // two bodies write.
  group("set_c4u8", sl::hbxSetElementsc4u8, px,
        [](Planes& p) { hbxSetElementsc4u8(p.d32.data, W, H, st(p.d32), 1, 2, 3, 4, 0, 0); },
        {{"opencv_setTo", [](Planes& p) { p.d32.setTo(cv::Scalar(1, 2, 3, 4)); }},
         {"libyuv_ARGBRect", [](Planes& p) { libyuv::ARGBRect(p.d32.data, st(p.d32), 0, 0, W, H, 0x04030201u); }},
         {"memcpy", memcpyOf(4 * size_t(px))}});
  group("set_f32", sl::hbxSetElementsf32, px, [](Planes& p) { hbxSetElementsf32(p.df.ptr<float>(), W, H, st(p.df), 0.5f, 0, 0); },
        {{"opencv_setTo", [](Planes& p) { p.df.setTo(cv::Scalar(0.5)); }}, {"memcpy", memcpyOf(4 * size_t(px))}});
  // Image differences.
  group("diff_u8", sl::hbxImageDiffu8, px,
        [](Planes& p) { hbxImageDiffu8_v2(p.a8.data, p.b8.data, W, H, st(p.a8), p.d8.data, st(p.d8)); },
        {{"opencv_subtract", [](Planes& p) { cv::subtract(p.a8, p.b8, p.d8); }},
         {"opencv_absdiff", [](Planes& p) { cv::absdiff(p.a8, p.b8, p.d8); }},
         {"memcpy", memcpyOf(size_t(px))}});
  // Registers level 3 as well, and no level 2.
  group("diff_s16", sl::hbxImageDiffs16, px,
        [](Planes& p) {
          hbxImageDiffs16(p.a16.ptr<int16_t>(), p.b16.ptr<int16_t>(), W, H, st(p.a16), p.d16.ptr<int16_t>(), st(p.d16));
        },
        {{"opencv_subtract", [](Planes& p) { cv::subtract(p.a16, p.b16, p.d16); }}, {"memcpy", memcpyOf(2 * size_t(px))}},
        {0, 1, 3});
  group("diff_f32", sl::hbxImageDifff32, px,
        [](Planes& p) { hbxImageDifff32(p.af.ptr<float>(), p.bf.ptr<float>(), W, H, st(p.af), p.df.ptr<float>(), st(p.df)); },
        {{"opencv_subtract", [](Planes& p) { cv::subtract(p.af, p.bf, p.df); }}, {"memcpy", memcpyOf(4 * size_t(px))}});
  group("diff_u8s8", sl::hbxImageDiffu8s8, px,
        [](Planes& p) { hbxImageDiffu8s8(p.a8.data, p.b8.data, W, H, st(p.a8), p.d8.ptr<int8_t>(), st(p.d8)); },
        {{"opencv_subtract", [](Planes& p) {
           // A signed view of d8's buffer. Passing p.d8 itself with CV_8S would make OpenCV
           // recreate it as a signed plane and change the type other benchmarks rely on.
           cv::Mat d(H, W, CV_8S, p.d8.data);
           cv::subtract(p.a8, p.b8, d, cv::noArray(), CV_8S);
         }}});
  group("diff_u8f32", sl::hbxImageDiffu8f32, px,
        [](Planes& p) { hbxImageDiffu8f32(p.a8.data, p.b8.data, W, H, st(p.a8), p.df.ptr<float>(), st(p.df)); },
        {{"opencv_subtract", [](Planes& p) { cv::subtract(p.a8, p.b8, p.df, cv::noArray(), CV_32F); }}});
  // Lookup, depth, copy.
  group("lookup_u8", sl::hbxTableLookupu8, px,
        [](Planes& p) { hbxTableLookupu8(p.a8.data, W, H, st(p.a8), p.lut.data, p.d8.data, st(p.d8)); },
        {{"opencv_LUT", [](Planes& p) { cv::LUT(p.a8, p.lut, p.d8); }}, {"memcpy", memcpyOf(size_t(px))}});
  // Shift 4 equals the peer's factor 16: 255 becomes 4080. libyuv's 4096 scales to the 12-bit
  // range instead, a close but not identical result. Its 16-bit strides count elements, hence W
  // and not st(), which gives bytes.
  group("depth_u8s16", sl::hbxConvertDepthu8s16, px,
        [](Planes& p) { hbxConvertDepthu8s16(p.a8.data, W, H, st(p.a8), 4, p.d16.ptr<int16_t>(), st(p.d16)); },
        {{"opencv_convertTo", [](Planes& p) { p.a8.convertTo(p.d16, CV_16S, 16.0); }},
         {"libyuv_Convert8To16Plane",
          [](Planes& p) { libyuv::Convert8To16Plane(p.a8.data, st(p.a8), p.d16.ptr<uint16_t>(), W, 4096, W, H); }},
         {"memcpy", memcpyOf(2 * size_t(px))}});
  // convertTo saturates, so 300 becomes 255 and -5 becomes 0. libyuv reads the same bits as
  // unsigned and, with 16384, divides by 4 before clamping: 1000 becomes 250. The stride of its
  // 16-bit source is again in elements.
  group("depth_s16u8", sl::hbxConvertDepths16u8, px,
        [](Planes& p) {
          hbxConvertDepths16u8(p.a16.ptr<int16_t>(), W, H, st(p.a16), 0, HBX_OVERFLOW_SATURATE, p.d8.data, st(p.d8));
        },
        {{"opencv_convertTo", [](Planes& p) { p.a16.convertTo(p.d8, CV_8U); }},
         {"libyuv_Convert16To8Plane",
          [](Planes& p) { libyuv::Convert16To8Plane(p.a16.ptr<uint16_t>(), W, p.d8.data, st(p.d8), 16384, W, H); }},
         {"memcpy", memcpyOf(size_t(px))}});
  // Takes one byte count for the whole frame, which works because the planes have no padding
  // between rows.
  group("copy", sl::hbxCopy, px, [](Planes& p) { hbxCopy(p.a8.data, p.d8.data, uint32_t(px)); },
        {{"libyuv_CopyPlane", [](Planes& p) { libyuv::CopyPlane(p.a8.data, st(p.a8), p.d8.data, st(p.d8), W, H); }},
         {"memcpy", [](Planes& p) { std::memcpy(p.d8.data, p.a8.data, size_t(W) * H); }}});
  // Any-length dots and SSD over a whole frame.
  group("dot_u8", sl::hbxDotProductu8, px, [](Planes& p) { benchmark::DoNotOptimize(hbxDotProductu8(p.a8.data, p.b8.data, uint32_t(px))); },
        {{"opencv_dot", [](Planes& p) { benchmark::DoNotOptimize(p.a8.dot(p.b8)); }}});
  group("dot_s8", sl::hbxDotProducts8, px,
        [](Planes& p) { benchmark::DoNotOptimize(hbxDotProducts8(p.s8a.ptr<int8_t>(), p.s8b.ptr<int8_t>(), uint32_t(px))); },
        {{"opencv_dot", [](Planes& p) { benchmark::DoNotOptimize(p.s8a.dot(p.s8b)); }}});
  group("dot_f32", sl::hbxDotProductf32, px,
        [](Planes& p) { benchmark::DoNotOptimize(hbxDotProductf32(p.af.ptr<float>(), p.bf.ptr<float>(), uint32_t(px))); },
        {{"opencv_dot", [](Planes& p) { benchmark::DoNotOptimize(p.af.dot(p.bf)); }}});
  // Treats the frame as a single vector of px elements compared with one other.
  group("ssd_u8", sl::hbxSumOfSquaredDiffsu8, px,
        [](Planes& p) {
          // Needs 64 bits: the sum can reach 65025 * 2,073,600, about 1.35e11, far beyond
          // uint32_t.
          uint64_t o;
          uint32_t n;
          hbxSumOfSquaredDiffsu8(p.a8.data, uint32_t(px), 1, p.b8.data, &n, 0, &o);
          benchmark::DoNotOptimize(o);
        },
        {{"libyuv_ComputeSumSquareError",
          [](Planes& p) { benchmark::DoNotOptimize(libyuv::ComputeSumSquareError(p.a8.data, p.b8.data, int(px))); }},
         {"opencv_norm_L2SQR", [](Planes& p) { benchmark::DoNotOptimize(cv::norm(p.a8, p.b8, cv::NORM_L2SQR)); }}});
  // A sum over 8x8 pixels is at most 64 * 255 = 16320, so uint16_t results suffice. matchTemplate
  // has no absolute-difference mode, so squared difference stands in as the nearest peer.
  group("sad8x8_per_position", sl::hbxSumOfAbsoluteDiffs8x8u8, px,
        [](Planes& p) {
          hbxSumOfAbsoluteDiffs8x8u8_v2(p.patch.data, st(p.patch), p.a8.data, W, H, st(p.a8), p.d16.ptr<uint16_t>(), st(p.d16));
        },
        {{"opencv_matchTemplate_SQDIFF", [](Planes& p) {
           // The result is a float map of 1913 x 1073 positions, which matches none of the shared
           // planes. The 8x8 view keeps the patch's 16-byte stride.
           cv::Mat r;
           cv::matchTemplate(p.a8, p.patch(cv::Rect(0, 0, 8, 8)), r, cv::TM_SQDIFF);
         }}});
  // Descriptor forms: 10,000 calls.
  auto perDesc = [](int len, auto fn) {
    // len and fn are copied into the body, which outlives this call.
    return [=](Planes& p) {
      int64_t sum = 0;
      // Pairs vector i of row 0 with vector i of row 1. For length 128 the last one starts at
      // 1,279,872 and ends exactly at the row's 1,280,000 bytes. Adding up the results keeps every
      // call needed.
      for (int i = 0; i < kVectors; ++i) sum += fn(p.desc.ptr<int8_t>(0) + size_t(i) * len, p.desc.ptr<int8_t>(1) + size_t(i) * len);
      benchmark::DoNotOptimize(sum);
    };
  };
  // Compares one query with 10,000 training rows, so the number of pairs matches kVectors.
  auto batch = [](int len, int norm) {
    return [=](Planes& p) {
      // batchDistance takes CV_8U or CV_32F but not CV_8S, so the signed bytes are viewed as
      // unsigned: -1 reads as 255. The amount of work is comparable, the distances are not.
      cv::Mat q(1, len, CV_8U, p.desc.ptr(0)), train(kVectors, len, CV_8U, p.desc.ptr(1)), dist;
      cv::batchDistance(q, train, dist, CV_32F, cv::noArray(), norm);
      benchmark::DoNotOptimize(dist.data);
    };
  };
  // Only level 1 is registered for this one.
  group("dot_36x1s8", sl::hbxDotProduct36x1s8, kVectors, perDesc(36, hbxDotProduct36x1s8),
        {{"opencv_batchDistance_L2SQR", batch(36, cv::NORM_L2SQR)}}, {1});
  group("dot_128x1s8", sl::hbxDotProduct128x1s8, kVectors, perDesc(128, hbxDotProduct128x1s8),
        {{"opencv_batchDistance_L2SQR", batch(128, cv::NORM_L2SQR)}});
  // Compares one query with four consecutive vectors per call. 2,500 calls cover the 10,000
  // vectors, so items per iteration match the single-vector forms; kVectors must stay a multiple
  // of 4 for that.
  auto four = [](int len, auto fn) {
    return [=](Planes& p) {
      alignas(16) int32_t out[4];
      int64_t sum = 0;
      for (int i = 0; i < kVectors / 4; ++i) {
        // Start of the group of four: for length 36 and i = 2 it is 2 * 4 * 36 = 288.
        const size_t o = size_t(i) * 4 * len;
        const int8_t* b = p.desc.ptr<int8_t>(1) + o;
        fn(p.desc.ptr<int8_t>(0), b, b + len, b + 2 * len, b + 3 * len, out);
        sum += out[0] + out[3];
      }
      benchmark::DoNotOptimize(sum);
    };
  };
  group("dot_36x4s8", sl::hbxDotProduct36x4s8, kVectors, four(36, hbxDotProduct36x4s8),
        {{"opencv_batchDistance_L2SQR", batch(36, cv::NORM_L2SQR)}});
  group("dot_128x4s8", sl::hbxDotProduct128x4s8, kVectors, four(128, hbxDotProduct128x4s8),
        {{"opencv_batchDistance_L2SQR", batch(128, cv::NORM_L2SQR)}});
  // A single call handles all 10,000 vectors, so no loop is needed here.
  group("ssd_36xN", sl::hbxSumOfSquaredDiffs36xNs8, kVectors,
        [](Planes& p) {
          // Static, so that only the first call pays for the allocation.
          static std::vector<float> out(kVectors);
          hbxSumOfSquaredDiffs36xNs8(p.desc.ptr<int8_t>(0), 0.05f, p.desc.ptr<int8_t>(1), p.inv.ptr<float>(), kVectors, out.data());
        },
        {{"opencv_batchDistance_L2SQR", batch(36, cv::NORM_L2SQR)}});
  group("normalize_36", sl::hbxVecNormalize36s8f32, kVectors,
        [](Planes& p) {
          static std::vector<float> inv(kVectors), out(36 * kVectors);
          hbxVecNormalize36s8f32(p.desc.ptr<int8_t>(0), 36, inv.data(), kVectors, 1.0f, out.data(), 0);
        },
        {{"opencv_normalize_rows", [](Planes& p) {
           // f is local, so allocating and converting it are part of the measured time.
           cv::Mat f, src(kVectors, 36, CV_8S, p.desc.ptr(0));
           // Unit-length components lie within -1..1 and would round away in an integer matrix: 3,
           // 4, 0, ... must become 0.6, 0.8, 0, ...
           src.convertTo(f, CV_32F);
           for (int i = 0; i < kVectors; ++i) cv::normalize(f.row(i), f.row(i));
         }}});
}

}  // namespace

int main(int argc, char** argv) {
  // Keeps OpenCV from spreading the peers over several cores.
  cv::setNumThreads(1);
  // Every level's cells installed (the GPU ones included), as the tests do.
  setenv("HBX_CAPS", "0x82c", 1);
  // Must stay between setenv and unsetenv: the variable is present in the environment just for
  // this call.
  hbxSetOperationMode(HBX_OP_CPU_ONLY);
  unsetenv("HBX_CAPS");
  uCHelper();  // level 0 of hbxDotProducts8 runs its reference kernel
  // Registration has to come before RunSpecifiedBenchmarks, which runs what is registered by then.
  // Initialize takes the benchmark flags, such as a filter, from argv first.
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
