// Matrix products, block dots, transposes, flips, bitwise logic, bit counts and Hamming
// distances, single-threaded: level 0 and level 1 beside the OpenCV and libyuv calls a user
// would pick, and a memcpy of the same bytes for the operations that only move bytes.
//   build/bench/arith/bench_matbits --benchmark_min_time=0.2
#include <benchmark/benchmark.h>
#include <libyuv/compare.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate.h>

#include <opencv2/core.hpp>
#include <opencv2/core/hal/hal.hpp>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hobixopt.h"
#include "bench/bench_main.h"
#include "bench/arith/arith_bench.h"
#include "runtime/frame.h"

namespace {

// W and H are the source size of the plane benchmarks: 1920 * 1080 = 2,073,600 pixels, a multiple
// of 4, which the 32-bit bit count needs. kVectors is the number of calls each fixed-length body
// makes per iteration.
constexpr int W = 1920, H = 1080, kVectors = 10000;

using hbxbench::make;
// Operands and destinations shared by the plane and vector benchmarks. make() draws from one
// generator in declaration order, so inserting or reordering a filled member changes the values of
// those after it. The upper bound is exclusive: 0 to 256 gives 0 to 255, and the mask holds only 0
// and 1.
struct Planes {
  cv::Mat a8 = make(H, W, CV_8U, 0, 256), b8 = make(H, W, CV_8U, 0, 256), mask = make(H, W, CV_8U, 0, 2);
  cv::Mat a16 = make(H, W, CV_16U, 0, 65536), af = make(H, W, CV_32F, -1, 1), a24 = make(H, W, CV_8UC3, 0, 256);
  cv::Mat a32 = make(H, W, CV_32S, -1e9, 1e9), b32 = make(H, W, CV_32S, -1e9, 1e9);
  // Destinations are allocated here but not filled. The t planes have W rows of H columns, the
  // shape a transpose produces. Because size and type already match, the OpenCV calls write into
  // these buffers instead of allocating new ones inside the timed body.
  cv::Mat d8 = cv::Mat(H, W, CV_8U), t8 = cv::Mat(W, H, CV_8U), d16 = cv::Mat(H, W, CV_16U), t16 = cv::Mat(W, H, CV_16U);
  cv::Mat tf = cv::Mat(W, H, CV_32F), d24 = cv::Mat(H, W, CV_8UC3), t24 = cv::Mat(W, H, CV_8UC3), d32 = cv::Mat(H, W, CV_32S);
  // Row 0 is the query and rows 1 to 4 are the candidates. Each row has 640,000 bytes, room for
  // 10,000 vectors of 64 bytes; the 32-byte forms use only the first half.
  cv::Mat vecs = make(5, 64 * kVectors, CV_8U, 0, 256);  // descriptors, one row per operand
};
// Builds the planes on the first call and returns the same object from then on, so what one
// benchmark writes to a destination is still there for the next.
Planes& planes() {
  static Planes p;
  return p;
}
using hbxbench::st;
using Body = std::function<void(Planes&)>;
// Registers name/level0, name/level1 and name/<peer> for each peer.
void group(const std::string& name, hbx::SlotRef slot, int64_t items, Body ours,
           std::vector<std::pair<std::string, Body>> peers) {
  // The list {0, 1} limits registration to the reference and vector levels. items is the work of
  // one body call: pixels for planes, vectors for the fixed-length forms, multiply-adds for matrix
  // products.
  hbxbench::group(planes, name, slot, items, std::move(ours), std::move(peers), {0, 1});
}
// Makes the memcpy peer from two member pointers, which are resolved only when the body runs. One
// memcpy covers the plane because both Mats were allocated whole, without gaps between rows. A
// transposed destination has another shape but the same byte count, such as 1920 * 1080 * 3 =
// 6,220,800 for RGB888.
Body copyOf(cv::Mat Planes::*src, cv::Mat Planes::*dst) {
  return [=](Planes& p) { std::memcpy((p.*dst).data, (p.*src).data, (p.*src).total() * (p.*src).elemSize()); };
}

// Square n x n operands with one destination for each product type. n is declared first because
// the other members are initialised from it. With n = 256 the largest signed 8-bit sum is 256 *
// 128 * 128 = 4,194,304, well inside the int32 elements of d32.
struct Matrices {
  int n;
  cv::Mat a8, b8, af, bf, d32, df;
  explicit Matrices(int size)
      : n(size), a8(make(n, n, CV_8S, -128, 128)), b8(make(n, n, CV_8S, -128, 128)), af(make(n, n, CV_32F, -1, 1)),
        bf(make(n, n, CV_32F, -1, 1)), d32(n, n, CV_32S), df(n, n, CV_32F) {}
};

// benchMain calls this after setting the mode and before benchmark::Initialize. The bodies run
// after it returns, so whatever they capture must be held by value or through a shared_ptr.
void registerAll() {
  namespace sl = hbx::slot;
  const int64_t px = int64_t{W} * H;
  // W and H describe the source here and in the libyuv call; the destination has W rows of H
  // pixels.
  group("transpose_u8", sl::hbxTransposeu8, px,
        [](Planes& p) { hbxTransposeu8(p.a8.data, W, H, st(p.a8), p.t8.data, st(p.t8)); },
        {{"opencv", [](Planes& p) { cv::transpose(p.a8, p.t8); }},
         {"libyuv", [](Planes& p) { libyuv::TransposePlane(p.a8.data, p.a8.step, p.t8.data, p.t8.step, W, H); }},
         {"memcpy", copyOf(&Planes::a8, &Planes::t8)}});
  group("transpose_u16", sl::hbxTransposeu16, px,
        [](Planes& p) { hbxTransposeu16(p.a16.ptr<uint16_t>(), W, H, st(p.a16), p.t16.ptr<uint16_t>(), st(p.t16)); },
        {{"opencv", [](Planes& p) { cv::transpose(p.a16, p.t16); }}, {"memcpy", copyOf(&Planes::a16, &Planes::t16)}});
  group("transpose_f32", sl::hbxTransposef32, px,
        [](Planes& p) { hbxTransposef32(p.af.ptr<float>(), W, H, st(p.af), p.tf.ptr<float>(), st(p.tf)); },
        {{"opencv", [](Planes& p) { cv::transpose(p.af, p.tf); }}, {"memcpy", copyOf(&Planes::af, &Planes::tf)}});
  group("transpose_rgb888", sl::hbxTransposeRGB888u8, px,
        [](Planes& p) { hbxTransposeRGB888u8(p.a24.data, W, H, st(p.a24), p.t24.data, st(p.t24)); },
        {{"opencv", [](Planes& p) { cv::transpose(p.a24, p.t24); }}, {"memcpy", copyOf(&Planes::a24, &Planes::t24)}});

  // OpenCV's flip code 1 reverses the columns, 0 reverses the rows and -1 does both; the three u8
  // groups pair these with the matching HBX_FLIP constants.
  group("flip_u8_left_right", sl::hbxFlipu8, px,
        [](Planes& p) { hbxFlipu8(p.a8.data, W, H, st(p.a8), p.d8.data, st(p.d8), HBX_FLIP_LEFT_RIGHT); },
        {{"opencv", [](Planes& p) { cv::flip(p.a8, p.d8, 1); }},
         {"libyuv", [](Planes& p) { libyuv::MirrorPlane(p.a8.data, p.a8.step, p.d8.data, p.d8.step, W, H); }},
         {"memcpy", copyOf(&Planes::a8, &Planes::d8)}});
  group("flip_u8_up_down", sl::hbxFlipu8, px,
        [](Planes& p) { hbxFlipu8(p.a8.data, W, H, st(p.a8), p.d8.data, st(p.d8), HBX_FLIP_UP_DOWN); },
        {{"opencv", [](Planes& p) { cv::flip(p.a8, p.d8, 0); }}, {"memcpy", copyOf(&Planes::a8, &Planes::d8)}});
  // Reversing both axes equals a 180-degree turn, which is why RotatePlane180 is the peer: pixel
  // (0, 0) lands at (1919, 1079).
  group("flip_u8_both", sl::hbxFlipu8, px,
        [](Planes& p) { hbxFlipu8(p.a8.data, W, H, st(p.a8), p.d8.data, st(p.d8), HBX_FLIP_BOTH_AXES); },
        {{"opencv", [](Planes& p) { cv::flip(p.a8, p.d8, -1); }},
         {"libyuv", [](Planes& p) { libyuv::RotatePlane180(p.a8.data, p.a8.step, p.d8.data, p.d8.step, W, H); }},
         {"memcpy", copyOf(&Planes::a8, &Planes::d8)}});
  // Source and destination are both d8, so each call turns the result of the previous one and two
  // calls restore it. There is no memcpy row, since memcpy does not allow overlapping ranges.
  group("flip_u8_both_in_place", sl::hbxFlipu8, px,
        [](Planes& p) { hbxFlipu8(p.d8.data, W, H, st(p.d8), p.d8.data, st(p.d8), HBX_FLIP_BOTH_AXES); },
        {{"opencv", [](Planes& p) { cv::flip(p.d8, p.d8, -1); }}});
  group("flip_u16_left_right", sl::hbxFlipu16, px,
        [](Planes& p) {
          hbxFlipu16(p.a16.ptr<uint16_t>(), W, H, st(p.a16), p.d16.ptr<uint16_t>(), st(p.d16), HBX_FLIP_LEFT_RIGHT);
        },
        {{"opencv", [](Planes& p) { cv::flip(p.a16, p.d16, 1); }}, {"memcpy", copyOf(&Planes::a16, &Planes::d16)}});
  // Pixels reverse but the three bytes within each keep their order, so a bytewise mirror of the
  // 5,760-byte row would give a different result.
  group("flip_rgb888_left_right", sl::hbxFlipRGB888u8, px,
        [](Planes& p) { hbxFlipRGB888u8(p.a24.data, W, H, st(p.a24), p.d24.data, st(p.d24), HBX_FLIP_LEFT_RIGHT); },
        {{"opencv", [](Planes& p) { cv::flip(p.a24, p.d24, 1); }},
         {"libyuv", [](Planes& p) { libyuv::RGB24Mirror(p.a24.data, p.a24.step, p.d24.data, p.d24.step, W, H); }},
         {"memcpy", copyOf(&Planes::a24, &Planes::d24)}});

  group("and_u8", sl::hbxBitwiseAndu8, px,
        [](Planes& p) { hbxBitwiseAndu8(p.a8.data, W, H, st(p.a8), p.b8.data, st(p.b8), p.d8.data, st(p.d8)); },
        {{"opencv", [](Planes& p) { cv::bitwise_and(p.a8, p.b8, p.d8); }}});
  group("xor_u8", sl::hbxBitwiseXoru8, px,
        [](Planes& p) { hbxBitwiseXoru8(p.a8.data, W, H, st(p.a8), p.b8.data, st(p.b8), p.d8.data, st(p.d8)); },
        {{"opencv", [](Planes& p) { cv::bitwise_xor(p.a8, p.b8, p.d8); }}});
  group("not_u8", sl::hbxBitwiseNotu8, px,
        [](Planes& p) { hbxBitwiseNotu8(p.a8.data, W, H, st(p.a8), p.d8.data, st(p.d8)); },
        {{"opencv", [](Planes& p) { cv::bitwise_not(p.a8, p.d8); }}});
  // Unlike the and/xor calls, this one takes both sources first and a single stride for them, so
  // a8 and b8 must share a layout. The null mask and zero stride select the unmasked form.
  group("or_u8", sl::hbxBitwiseOru8, px,
        [](Planes& p) { hbxBitwiseOru8(p.a8.data, p.b8.data, W, H, st(p.a8), p.d8.data, st(p.d8), nullptr, 0); },
        {{"opencv", [](Planes& p) { cv::bitwise_or(p.a8, p.b8, p.d8); }}});
  group("or_u8_masked", sl::hbxBitwiseOru8, px,
        [](Planes& p) {
          hbxBitwiseOru8(p.a8.data, p.b8.data, W, H, st(p.a8), p.d8.data, st(p.d8), p.mask.data, st(p.mask));
        },
        {{"opencv", [](Planes& p) {
            // cv::bitwise_or leaves pixels with a zero mask untouched, so the plane is cleared
            // first to put zeros there. The clearing counts towards the peer's time.
            p.d8.setTo(0);
            cv::bitwise_or(p.a8, p.b8, p.d8, p.mask);
          }}});
  group("or_s32_masked", sl::hbxBitwiseOrs32, px,
        [](Planes& p) {
          // The mask stays one byte per element although the operands are 32 bits wide, hence its
          // own stride. a32 and b32 share the one source stride.
          hbxBitwiseOrs32(p.a32.ptr<int32_t>(), p.b32.ptr<int32_t>(), W, H, st(p.a32), p.d32.ptr<int32_t>(), st(p.d32),
                          p.mask.data, st(p.mask));
        },
        {{"opencv", [](Planes& p) {
            p.d32.setTo(0);
            cv::bitwise_or(p.a32, p.b32, p.d32, p.mask);
          }}});

  // The plane is passed as one run of W * H bytes, which holds only while its rows have no
  // padding. The count can reach 2,073,600 * 8 = 16,588,800. DoNotOptimize keeps the otherwise
  // unused result alive.
  group("bitcount_u8", sl::hbxBitCountu8, px, [](Planes& p) { benchmark::DoNotOptimize(hbxBitCountu8(p.a8.data, W * H)); },
        {{"opencv", [](Planes& p) { benchmark::DoNotOptimize(cv::norm(p.a8, cv::NORM_HAMMING)); }}});
  // Reads the same bytes as 518,400 words. items stays at px, so the rate is still per byte and
  // compares directly with bitcount_u8.
  group("bitcount_u32", sl::hbxBitCountu32, px,
        [](Planes& p) { benchmark::DoNotOptimize(hbxBitCountu32(reinterpret_cast<uint32_t*>(p.a8.data), W * H / 4)); },
        {{"opencv", [](Planes& p) { benchmark::DoNotOptimize(cv::norm(p.a8, cv::NORM_HAMMING)); }}});
  group("hamming_u8", sl::hbxHammingDistanceu8, px,
        [](Planes& p) { benchmark::DoNotOptimize(hbxHammingDistanceu8(p.a8.data, p.b8.data, W * H)); },
        {{"opencv", [](Planes& p) { benchmark::DoNotOptimize(cv::norm(p.a8, p.b8, cv::NORM_HAMMING)); }},
         {"libyuv", [](Planes& p) { benchmark::DoNotOptimize(libyuv::ComputeHammingDistance(p.a8.data, p.b8.data, W * H)); }}});

  // Fixed-length forms: one call per vector over 10,000 vectors, beside cv::hal::normHamming.
  auto perVector = [](int len, std::function<uint32_t(const uint8_t*, const uint8_t*)> one) {
    // Our function and the peer are both called through the std::function, so each pays the same
    // indirect call per vector. The body copies len and one because it outlives this scope.
    return [=](Planes& p) {
      uint32_t sum = 0;
      const uint8_t *a = p.vecs.ptr(0), *b = p.vecs.ptr(1);
      // Vector i starts at i * len. For len = 64 the last one ends at 9,999 * 64 + 64 = 640,000,
      // exactly the end of the row.
      for (int i = 0; i < kVectors; ++i) sum += one(a + i * len, b + i * len);
      benchmark::DoNotOptimize(sum);
    };
  };
  // Capturing by reference works because cvOne is called only within registerAll; the body it
  // returns holds its own copies.
  auto cvOne = [&](int len) {
    return perVector(len, [len](const uint8_t* a, const uint8_t* b) { return cv::hal::normHamming(a, b, len); });
  };
  group("hamming_32x1", sl::hbxHammingDistance32x1u8, kVectors, perVector(32, hbxHammingDistance32x1u8),
        {{"opencv_hal", cvOne(32)}});
  group("hamming_32x1_a4", sl::hbxHammingDistance32x1u8a4, kVectors, perVector(32, hbxHammingDistance32x1u8a4),
        {{"opencv_hal", cvOne(32)}});
  group("hamming_64x1", sl::hbxHammingDistance64x1u8, kVectors, perVector(64, hbxHammingDistance64x1u8),
        {{"opencv_hal", cvOne(64)}});
  group("hamming_64x1_a4", sl::hbxHammingDistance64x1u8a4, kVectors, perVector(64, hbxHammingDistance64x1u8a4),
        {{"opencv_hal", cvOne(64)}});
  // A bit count has one operand, so the lambdas accept the second pointer that perVector passes
  // and ignore it.
  group("bitcount_32x1", sl::hbxBitCount32x1u8, kVectors,
        perVector(32, [](const uint8_t* a, const uint8_t*) { return hbxBitCount32x1u8(a); }),
        {{"opencv_hal", perVector(32, [](const uint8_t* a, const uint8_t*) { return uint32_t(cv::hal::normHamming(a, 32)); })}});
  group("bitcount_64x1", sl::hbxBitCount64x1u8, kVectors,
        perVector(64, [](const uint8_t* a, const uint8_t*) { return hbxBitCount64x1u8(a); }),
        {{"opencv_hal", perVector(64, [](const uint8_t* a, const uint8_t*) { return uint32_t(cv::hal::normHamming(a, 64)); })}});
  // Four-way forms: a query against four vectors per call (four normHamming calls).
  auto fourWay = [](int len, auto fn) {
    return [=](Planes& p) {
      alignas(16) uint32_t out[4];
      uint32_t sum = 0;
      for (int i = 0; i < kVectors; ++i) {
        const size_t o = size_t(i) * len;
        // Passes five input pointers, the query from row 0 and then rows 1 to 4, all at the same
        // offset. Adapters for functions with fewer inputs drop the last one.
        fn(p.vecs.ptr(0) + o, p.vecs.ptr(1) + o, p.vecs.ptr(2) + o, p.vecs.ptr(3) + o, p.vecs.ptr(4) + o, out);
        // Folding in the first and last results only gives DoNotOptimize something to hold. The
        // sum is not the total of the four distances and will not equal cvFour's.
        sum += out[0] + out[3];
      }
      benchmark::DoNotOptimize(sum);
    };
  };
  auto cvFour = [](int len) {
    return [=](Planes& p) {
      uint32_t sum = 0;
      for (int i = 0; i < kVectors; ++i) {
        const size_t o = size_t(i) * len;
        // k starts at 1 because row 0 is the query, giving the same four pairs that fourWay
        // passes.
        for (int k = 1; k <= 4; ++k) sum += cv::hal::normHamming(p.vecs.ptr(0) + o, p.vecs.ptr(k) + o, len);
      }
      benchmark::DoNotOptimize(sum);
    };
  };
  // Counts rows 0 to 3, the four inputs that the bitcount adapters below forward. Row 4 is not
  // read.
  auto cvCount4 = [](int len) {
    return [=](Planes& p) {
      uint32_t sum = 0;
      for (int i = 0; i < kVectors; ++i)
        for (int k = 0; k < 4; ++k) sum += cv::hal::normHamming(p.vecs.ptr(k) + size_t(i) * len, len);
      benchmark::DoNotOptimize(sum);
    };
  };
  // An item is one four-way call, so 10,000 items are 40,000 distances; multiply the rate by four
  // before comparing it with the x1 groups.
  group("hamming_32x4_a4", sl::hbxHammingDistance32x4u8a4, kVectors, fourWay(32, hbxHammingDistance32x4u8a4),
        {{"opencv_hal", cvFour(32)}});
  group("hamming_64x4", sl::hbxHammingDistance64x4u8, kVectors, fourWay(64, hbxHammingDistance64x4u8),
        {{"opencv_hal", cvFour(64)}});
  group("hamming_64x4_a4", sl::hbxHammingDistance64x4u8a4, kVectors, fourWay(64, hbxHammingDistance64x4u8a4),
        {{"opencv_hal", cvFour(64)}});
  group("bitcount_32x4", sl::hbxBitCount32x4u8, kVectors,
        fourWay(32, [](const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, const uint8_t*, uint32_t* o) {
          hbxBitCount32x4u8(a, b, c, d, o);
        }),
        {{"opencv_hal", cvCount4(32)}});
  group("bitcount_64x4", sl::hbxBitCount64x4u8, kVectors,
        fourWay(64, [](const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, const uint8_t*, uint32_t* o) {
          hbxBitCount64x4u8(a, b, c, d, o);
        }),
        {{"opencv_hal", cvCount4(64)}});

  for (int n : {64, 256}) {
    // The bodies share ownership of the matrices, which must outlive this loop iteration.
    // std::function needs a copyable callable, which rules out capturing a unique_ptr.
    auto m = std::make_shared<Matrices>(n);
    const std::string size = std::to_string(n) + "x" + std::to_string(n);
    // An n x n product takes n multiply-adds per output element: 262,144 for n = 64 and 16,777,216
    // for n = 256.
    const int64_t macs = int64_t{n} * n * n;
    group("matmul_f32_" + size, sl::hbxMatrixMultiplyf32, macs,
          [m](Planes&) {
            hbxMatrixMultiplyf32(m->af.ptr<float>(), m->n, m->n, st(m->af), m->bf.ptr<float>(), m->n, st(m->bf),
                                 m->df.ptr<float>(), st(m->df));
          },
          {{"opencv_gemm", [m](Planes&) { cv::gemm(m->af, m->bf, 1, cv::noArray(), 0, m->df); }}});
    // The peer list is empty because cv::gemm accepts only floating-point matrices, so only the
    // two levels are registered.
    group("matmul_s8s32_" + size, sl::hbxMatrixMultiplys8s32, macs,
          [m](Planes&) {
            hbxMatrixMultiplys8s32(m->a8.ptr<int8_t>(), m->n, m->n, st(m->a8), m->b8.ptr<int8_t>(), m->n, st(m->b8),
                                   m->d32.ptr<int32_t>(), st(m->d32));
          },
          {});
  }
  auto dots = std::make_shared<Matrices>(256);
  // Matrices holds signed bytes, so the unsigned dot product has its own pair. Its largest
  // possible sum is 65,536 * 255 * 255 = 4,261,478,400, beyond int32 but within uint32.
  auto u8 = std::make_shared<std::pair<cv::Mat, cv::Mat>>(make(256, 256, CV_8U, 0, 256), make(256, 256, CV_8U, 0, 256));
  group("blockdot_u8_256x256", sl::hbxBlockDotProductu8, 65536,
        [u8](Planes&) {
          benchmark::DoNotOptimize(hbxBlockDotProductu8(u8->first.data, 256, 256, st(u8->first), u8->second.data, st(u8->second)));
        },
        {{"opencv_dot", [u8](Planes&) { benchmark::DoNotOptimize(u8->first.dot(u8->second)); }}});
  group("blockdot_f32_256x256", sl::hbxBlockDotProductf32, 65536,
        [dots](Planes&) {
          benchmark::DoNotOptimize(
              hbxBlockDotProductf32(dots->af.ptr<float>(), 256, 256, st(dots->af), dots->bf.ptr<float>(), st(dots->bf)));
        },
        {{"opencv_dot", [dots](Planes&) { benchmark::DoNotOptimize(dots->af.dot(dots->bf)); }}});
}

}  // namespace

int main(int argc, char** argv) { return benchMain(argc, argv, registerAll); }
