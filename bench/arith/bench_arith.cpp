// Element-wise arithmetic at 1920x1080, single-threaded: each operation at level 0 and level 1
// beside the OpenCV call a user would pick for the same element types.
//   build/bench/arith/bench_arith --benchmark_min_time=0.2
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <functional>
#include <string>

#include "hobixopt.h"
#include "bench/bench_main.h"
#include "runtime/frame.h"

namespace {

// Times element-wise operations on one shared set of random planes. For an operation, registerAll
// hands trio a slot and two bodies, one calling hobixopt and one calling OpenCV, and trio
// registers them as separate benchmarks. A level run writes its level into the global hbxImplTable
// before its timed loop, so the bodies themselves carry no level. The planes are built on first
// use, and destinations are reused from one benchmark to the next, so a body must not count on
// what an earlier one left there.
constexpr int W = 1920, H = 1080;

// Names starting with a, b or u are filled sources; those starting with d are destinations. Bodies
// write only to destinations, which keeps the input the same whatever subset of benchmarks runs.
struct Planes {
  cv::Mat a8, b8, a16, b16, u16, af, bf, d8, d16, du16, df, a32;
  Planes() {
    // One generator feeds the fills in sequence, so a8 and b8 differ. Adding or reordering a fill
    // changes the values of the planes filled after it.
    cv::RNG rng(7);
    // The upper bound is exclusive for integer types: 0, 256 gives 0..255 and -32768, 32768 covers
    // the whole int16_t range.
    auto make = [&](int type, double lo, double hi) {
      cv::Mat m(H, W, type);
      rng.fill(m, cv::RNG::UNIFORM, lo, hi);
      return m;
    };
    a8 = make(CV_8U, 0, 256), b8 = make(CV_8U, 0, 256);
    a16 = make(CV_16S, -32768, 32768), b16 = make(CV_16S, -32768, 32768), u16 = make(CV_16U, 0, 65536);
    af = make(CV_32F, -1000, 1000), bf = make(CV_32F, -1000, 1000), a32 = make(CV_32S, -100000, 100000);
    // Allocated but not filled. Size and type match what the peers produce, so OpenCV's create()
    // on the output keeps the buffer instead of reallocating it.
    d8.create(H, W, CV_8U), d16.create(H, W, CV_16S), du16.create(H, W, CV_16U), df.create(H, W, CV_32F);
  }
};
// Built on the first call and kept until exit. Benchmark bodies call it before their timed loop,
// so the random fill isn't measured.
Planes& planes() {
  static Planes p;
  return p;
}
// Row stride in bytes, not elements: 1920 for the 8-bit planes, 3840 for 16-bit and 7680 for
// float.
uint32_t st(const cv::Mat& m) { return static_cast<uint32_t>(m.step); }

// Registers name/level0, name/level1 and name/opencv.
void trio(const std::string& name, hbx::SlotRef slot, std::function<void(Planes&)> ours, std::function<void(Planes&)> peer) {
  // The lambda runs long after trio has returned, so level, slot and body are captured by value.
  for (int level : {0, 1})
    benchmark::RegisterBenchmark((name + "/level" + std::to_string(level)).c_str(), [=](benchmark::State& s) {
      Planes& p = planes();
      // Set on entry to the run because the table is global and the previous benchmark may have
      // left another level there. slot.internal is not consulted, so the slot must be one that
      // indexes hbxImplTable.
      hbxImplTable[slot.index] = level;
      for (auto _ : s) ours(p);
      // Counts elements, 2,073,600 per iteration. iterations() is 64-bit and comes first, so the
      // product is computed in 64 bits.
      s.SetItemsProcessed(s.iterations() * W * H);
    })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark((name + "/opencv").c_str(), [=](benchmark::State& s) {
    Planes& p = planes();
    for (auto _ : s) peer(p);
    s.SetItemsProcessed(s.iterations() * W * H);
  })->Unit(benchmark::kMicrosecond);
}

// T is deduced from fn, which lets one wrapper serve u8, s16 and f32. The plane's element type
// must be T, as ptr<T>() just reinterprets the row.
template <class T>
void ourMinMax(hbxStatus (*fn)(const T*, uint32_t, uint32_t, uint32_t, T*, T*, uint32_t*, uint32_t*, uint32_t*, uint32_t*),
               const cv::Mat& m) {
  T lo, hi;
  uint32_t pos[4];
  fn(m.ptr<T>(), W, H, st(m), &lo, &hi, &pos[0], &pos[1], &pos[2], &pos[3]);
  benchmark::DoNotOptimize(pos);
}
// Asks for values and positions, as ourMinMax does, so both sides do the same search. minMaxLoc
// reports the values as double whatever the element type.
void cvMinMax(const cv::Mat& m) {
  double lo, hi;
  cv::Point a, b;
  cv::minMaxLoc(m, &lo, &hi, &a, &b);
  benchmark::DoNotOptimize(b);
}

void registerAll() {
  namespace sl = hbx::slot;
  trio("absdiff_u8", sl::hbxAbsDiffu8,
       [](Planes& p) { hbxAbsDiffu8(p.a8.data, p.b8.data, W, H, st(p.a8), p.d8.data, st(p.d8)); },
       [](Planes& p) { cv::absdiff(p.a8, p.b8, p.d8); });
  trio("absdiff_f32", sl::hbxAbsDifff32,
       [](Planes& p) { hbxAbsDifff32(p.af.ptr<float>(), p.bf.ptr<float>(), W, H, st(p.af), p.df.ptr<float>(), st(p.df)); },
       [](Planes& p) { cv::absdiff(p.af, p.bf, p.df); });
  // Views a row of 1920 bytes as 480 four-channel pixels. The bytes handled are still W * H, so
  // trio's item count holds.
  trio("absdiff_value_c4u8", sl::hbxAbsDiffVc4u8,
       [](Planes& p) { hbxAbsDiffVc4u8(p.a8.data, 10, 20, 30, 40, W / 4, H, st(p.a8), p.d8.data, st(p.d8)); },
       [](Planes& p) {
         // Headers over the existing buffers, with no copy. The default step is 480 * 4 = 1920
         // bytes, equal to the planes' own, and d already has the result's type, so absdiff writes
         // straight into d8.
         cv::Mat a(H, W / 4, CV_8UC4, p.a8.data), d(H, W / 4, CV_8UC4, p.d8.data);
         cv::absdiff(a, cv::Scalar(10, 20, 30, 40), d);
       });
  trio("add_u8_saturate", sl::hbxAddu8,
       [](Planes& p) { hbxAddu8(p.a8.data, W, H, st(p.a8), p.b8.data, st(p.b8), 1, p.d8.data, st(p.d8)); },
       [](Planes& p) { cv::add(p.a8, p.b8, p.d8); });
  // Sums reach 510, hence the 16-bit output. Without CV_16U, cv::add would keep the 8-bit source
  // depth and recreate du16 with that type.
  trio("add_u8u16", sl::hbxAddu8u16,
       [](Planes& p) { hbxAddu8u16(p.a8.data, W, H, st(p.a8), p.b8.data, st(p.b8), p.du16.ptr<uint16_t>(), st(p.du16)); },
       [](Planes& p) { cv::add(p.a8, p.b8, p.du16, cv::noArray(), CV_16U); });
  trio("add_s16_saturate", sl::hbxAdds16,  // hbxAdds16_v2 reads the level of the first form
       [](Planes& p) {
         hbxAdds16_v2(p.a16.ptr<int16_t>(), W, H, st(p.a16), p.b16.ptr<int16_t>(), st(p.b16), 1, p.d16.ptr<int16_t>(), st(p.d16));
       },
       [](Planes& p) { cv::add(p.a16, p.b16, p.d16); });
  // cv::add insists on an explicit output depth when its two inputs differ in type, as they do
  // here.
  trio("add_u16u8_saturate", sl::hbxAddu8u16,
       [](Planes& p) {
         hbxAddu16u8u16(p.u16.ptr<uint16_t>(), W, H, st(p.u16), p.a8.data, st(p.a8), 1, p.du16.ptr<uint16_t>(), st(p.du16));
       },
       [](Planes& p) { cv::add(p.u16, p.a8, p.du16, cv::noArray(), CV_16U); });
  trio("subtract_u8_saturate", sl::hbxSubtractu8,
       [](Planes& p) { hbxSubtractu8(p.a8.data, W, H, st(p.a8), p.b8.data, st(p.b8), 1, p.d8.data, st(p.d8)); },
       [](Planes& p) { cv::subtract(p.a8, p.b8, p.d8); });
  trio("subtract_s16_saturate", sl::hbxSubtracts16,
       [](Planes& p) {
         hbxSubtracts16(p.a16.ptr<int16_t>(), W, H, st(p.a16), p.b16.ptr<int16_t>(), st(p.b16), 1, p.d16.ptr<int16_t>(), st(p.d16));
       },
       [](Planes& p) { cv::subtract(p.a16, p.b16, p.d16); });
  // Differences span -255..255, for example 10 - 20 = -10, which the 8-bit source type can't hold.
  trio("subtract_u8s16", sl::hbxSubtractu8s16,
       [](Planes& p) { hbxSubtractu8s16(p.a8.data, W, H, st(p.a8), p.b8.data, st(p.b8), p.d16.ptr<int16_t>(), st(p.d16)); },
       [](Planes& p) { cv::subtract(p.a8, p.b8, p.d16, cv::noArray(), CV_16S); });
  // The largest product, 255 * 255 = 65025, still fits in uint16_t, so no scaling is needed.
  trio("multiply_u8u16", sl::hbxElementMultiplyu8u16,
       [](Planes& p) {
         hbxElementMultiplyu8u16(p.a8.data, W, H, st(p.a8), p.b8.data, st(p.b8), p.du16.ptr<uint16_t>(), st(p.du16));
       },
       [](Planes& p) { cv::multiply(p.a8, p.b8, p.du16, 1, CV_16U); });
  // The peer's factor is 1 / 2^2 = 0.25: 20 * 10 = 200 becomes 50, while 100 * 40 = 4000 becomes
  // 1000 and saturates to 255.
  trio("multiply_u8_scale2", sl::hbxElementMultiplyu8,
       [](Planes& p) { hbxElementMultiplyu8(p.a8.data, W, H, st(p.a8), p.b8.data, st(p.b8), 2, 1, p.d8.data, st(p.d8)); },
       [](Planes& p) { cv::multiply(p.a8, p.b8, p.d8, 0.25); });
  // Halving keeps the largest product, 65025, at about 32512, inside int16_t's limit of 32767.
  trio("multiply_u8s16_scale1", sl::hbxElementMultiplyu8s16,
       [](Planes& p) {
         hbxElementMultiplyu8s16(p.a8.data, W, H, st(p.a8), p.b8.data, st(p.b8), 1, 1, p.d16.ptr<int16_t>(), st(p.d16));
       },
       [](Planes& p) { cv::multiply(p.a8, p.b8, p.d16, 0.5, CV_16S); });
  // The peer's factors are 1/2, 1/8 and 1/256. scale is captured by value because the loop
  // variable is gone when the bodies run.
  for (int scale : {1, 3, 8})
    trio("multiply_s16_scale" + std::to_string(scale), sl::hbxElementMultiplys16,
         [=](Planes& p) {
           hbxElementMultiplys16(p.a16.ptr<int16_t>(), W, H, st(p.a16), p.b16.ptr<int16_t>(), st(p.b16), scale, 1,
                                 p.d16.ptr<int16_t>(), st(p.d16));
         },
         [=](Planes& p) { cv::multiply(p.a16, p.b16, p.d16, 1.0 / (1 << scale)); });
  trio("multiply_f32", sl::hbxElementMultiplyf32,
       [](Planes& p) {
         hbxElementMultiplyf32(p.af.ptr<float>(), W, H, st(p.af), p.bf.ptr<float>(), st(p.bf), p.df.ptr<float>(), st(p.df));
       },
       [](Planes& p) { cv::multiply(p.af, p.bf, p.df); });
  // The weights add up to 1, so results stay within the input range: 100 and 200 give 30 + 140 =
  // 170.
  trio("add_weighted_u8", sl::hbxAddWeightedu8,
       [](Planes& p) { hbxAddWeightedu8(p.a8.data, W, H, st(p.a8), p.b8.data, st(p.b8), 0.3f, 0.7f, p.d8.data, st(p.d8)); },
       [](Planes& p) { cv::addWeighted(p.a8, 0.3, p.b8, 0.7, 0, p.d8); });
  // accumulateSquare needs a floating-point accumulator, so the peer uses df where ours writes
  // du16.
  trio("add_squared_u8u16", sl::hbxAddSquaredu8u16,
       [](Planes& p) {
         hbxAddSquaredu8u16(p.a8.data, W, H, st(p.a8), p.u16.ptr<uint16_t>(), st(p.u16), 2, p.du16.ptr<uint16_t>(), st(p.du16));
       },
       [](Planes& p) { cv::accumulateSquare(p.a8, p.df); });
  trio("add_scalar_s16", sl::hbxAddScalars16,
       [](Planes& p) { hbxAddScalars16(p.a16.ptr<int16_t>(), W, H, st(p.a16), 1000, p.d16.ptr<int16_t>(), st(p.d16)); },
       [](Planes& p) { cv::add(p.a16, cv::Scalar(1000), p.d16); });
  // The peer multiplies by 0.75, which is 3 / 2^2: 100 becomes 75.
  trio("multiply_scalar_s16_scale2", sl::hbxMultiplyScalars16,
       [](Planes& p) { hbxMultiplyScalars16(p.a16.ptr<int16_t>(), W, H, st(p.a16), 3, 2, p.d16.ptr<int16_t>(), st(p.d16)); },
       [](Planes& p) { cv::multiply(p.a16, cv::Scalar(0.75), p.d16); });
  // cv::magnitude accepts floating-point input only, so the peer reads af and bf instead of the
  // int16_t planes.
  trio("magnitude_s16", sl::hbxMagnitudes16,
       [](Planes& p) {
         hbxMagnitudes16(p.a16.ptr<int16_t>(), W, H, st(p.a16), p.b16.ptr<int16_t>(), st(p.b16), p.d16.ptr<int16_t>(), st(p.d16));
       },
       [](Planes& p) { cv::magnitude(p.af, p.bf, p.df); });
  // Ours writes one byte per element to d8; cv::phase takes float input and writes float radians
  // to df.
  trio("phase_s16", sl::hbxPhases16,
       [](Planes& p) {
         hbxPhases16(p.a16.ptr<int16_t>(), W, H, st(p.a16), p.b16.ptr<int16_t>(), st(p.b16), p.d8.data, st(p.d8));
       },
       [](Planes& p) { cv::phase(p.af, p.bf, p.df); });
  // Nothing is written to a plane here, so the scalar result goes to DoNotOptimize to keep the
  // computation alive.
  trio("average_u8", sl::hbxAverageu8,
       [](Planes& p) {
         float avg;
         hbxAverageu8(p.a8.data, W, H, st(p.a8), &avg);
         benchmark::DoNotOptimize(avg);
       },
       [](Planes& p) { benchmark::DoNotOptimize(cv::mean(p.a8)); });
  trio("minmaxloc_u8", sl::hbxMinMaxLocu8, [](Planes& p) { ourMinMax(hbxMinMaxLocu8, p.a8); },
       [](Planes& p) { cvMinMax(p.a8); });
  trio("minmaxloc_s16", sl::hbxMinMaxLocs16, [](Planes& p) { ourMinMax(hbxMinMaxLocs16, p.a16); },
       [](Planes& p) { cvMinMax(p.a16); });
  trio("minmaxloc_f32", sl::hbxMinMaxLocf32, [](Planes& p) { ourMinMax(hbxMinMaxLocf32, p.af); },
       [](Planes& p) { cvMinMax(p.af); });
}

}  // namespace

int main(int argc, char** argv) { return benchMain(argc, argv, registerAll); }
