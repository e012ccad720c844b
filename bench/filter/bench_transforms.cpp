// Frequency transforms and local operators, single-threaded: level 0 beside level 1, and the
// OpenCV composition a user would pick where there is one (cv::dct on the 8x8 blocks of a
// 1920x1080 image, cv::dft at 1024x1024, two cv::boxFilter calls for box normalisation).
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

// Times wavelet, DCT, FFT and local normalisation kernels, with levels adding the entries for an
// operation and peer adding an OpenCV entry where registerAll has one. Images prepares the inputs
// once, including coefficients and a spectrum, so that the inverse transforms have real input even
// when they are the only entries run. The level entries set the global table and kernels before
// they fetch the images, because building these calls hbxDCTu8.
constexpr int kW = 1920, kH = 1080, kF = 1024;

struct Images {
  // Parentheses: braces would pick the initializer-list constructor.
  cv::Mat u8 = cv::Mat(kH, kW, CV_8U), s16 = cv::Mat(kH, kW, CV_16S), c16 = cv::Mat(kH, kW, CV_16S),
          f32 = cv::Mat(kH, kW, CV_32F), out8 = cv::Mat(kH, kW, CV_8U), out16 = cv::Mat(kH, kW, CV_16S),
          outF = cv::Mat(kH, kW, CV_32F), fu8 = cv::Mat(kF, kF, CV_8U), spectrum = cv::Mat(kF, kF, CV_32FC2),
          fout = cv::Mat(kF, kF, CV_8U);
  Images() {
    cv::randu(u8, 0, 256);
    cv::randu(s16, -2000, 2000);
    // Scales bytes to the range 0 to 1 for the float normalisation.
    u8.convertTo(f32, CV_32F, 1.0 / 255);
    cv::randu(fu8, 0, 256);
    cv::Mat f;
    fu8.convertTo(f, CV_32F);
    // The complex output flag asks for the full 1024x1024 two-channel spectrum instead of OpenCV's
    // packed form, so the result matches the buffer allocated above. cv::dft takes floating-point
    // input, hence the conversion first.
    cv::dft(f, spectrum, cv::DFT_COMPLEX_OUTPUT);
    hbxDCTu8(u8.data, kW, kH, 0, c16.ptr<int16_t>(), 0);
  }
};
Images& images() {
  static Images im;
  return im;
}

void levels(const std::string& name, hbx::SlotRef slot, std::function<void(Images&)> op) {
  for (int level : {0, 1})
    benchmark::RegisterBenchmark((name + "/level" + std::to_string(level)).c_str(), [=](benchmark::State& st) {
      // Writes hbxImplTable without checking the internal flag, so only slots of that table may be
      // passed.
      hbxImplTable[slot.index] = level;
      level == 0 ? uCHelper() : uVHelper();
      Images& im = images();
      for (auto _ : st) {
        op(im);
        benchmark::ClobberMemory();
      }
    })->Unit(benchmark::kMillisecond);
}
// Kept apart from levels because several operations here have no peer. Using the same name places
// the two side by side in the results.
void peer(const std::string& name, std::function<void(Images&)> op) {
  benchmark::RegisterBenchmark((name + "/OpenCV").c_str(), [=](benchmark::State& st) {
    Images& im = images();
    for (auto _ : st) {
      op(im);
      benchmark::ClobberMemory();
    }
  })->Unit(benchmark::kMillisecond);
}

void registerAll() {
  namespace s = hbx::slot;
  levels("DWTHaar", s::hbxDWTHaaru8, [](Images& im) { hbxDWTHaaru8(im.u8.data, kW, kH, 0, im.out16.ptr<int16_t>(), 0); });
  levels("IDWTHaar", s::hbxIDWTHaars16, [](Images& im) { hbxIDWTHaars16(im.s16.ptr<int16_t>(), kW, kH, 0, im.out8.data, 0); });
  levels("DWTHaarTranspose", s::hbxDWTHaarTransposeu8,
         [](Images& im) { hbxDWTHaarTransposeu8(im.u8.data, kW, kH, 0, im.out16.ptr<int16_t>(), 0); });
  levels("DWT53", s::hbxDWT53Tabs16, [](Images& im) { hbxDWT53Tabs16(im.s16.ptr<int16_t>(), kW, kH, 0, im.out16.ptr<int16_t>(), 0); });
  levels("IDWT53", s::hbxIDWT53Tabs16, [](Images& im) { hbxIDWT53Tabs16(im.s16.ptr<int16_t>(), kW, kH, 0, im.out16.ptr<int16_t>(), 0); });

  levels("DCT8x8", s::hbxDCTu8, [](Images& im) { hbxDCTu8(im.u8.data, kW, kH, 0, im.out16.ptr<int16_t>(), 0); });
  peer("DCT8x8", [](Images& im) {
    // Declared outside the loops so that the 32,400 blocks reuse one allocation.
    cv::Mat f, c;
    for (int y = 0; y < kH; y += 8)
      for (int x = 0; x < kW; x += 8) {
        // Centres the samples on zero before the transform: 0 becomes -128 and 255 becomes 127. A
        // flat block of 255 then gives a first coefficient of 8 * 127 = 1016. Both image sides are
        // multiples of 8, so no block crosses the border.
        im.u8(cv::Rect(x, y, 8, 8)).convertTo(f, CV_32F, 1.0, -128.0);
        cv::dct(f, c);
        // A header onto one block of out16. Its size and type already fit, so convertTo writes
        // into the parent image.
        cv::Mat o = im.out16(cv::Rect(x, y, 8, 8));
        c.convertTo(o, CV_16S);
      }
  });
  levels("IDCT8x8", s::hbxIDCTs16, [](Images& im) { hbxIDCTs16(im.c16.ptr<int16_t>(), kW, kH, 0, im.out8.data, 0); });
  peer("IDCT8x8", [](Images& im) {
    cv::Mat f, p;
    for (int y = 0; y < kH; y += 8)
      for (int x = 0; x < kW; x += 8) {
        im.c16(cv::Rect(x, y, 8, 8)).convertTo(f, CV_32F);
        cv::idct(f, p);
        cv::Mat o = im.out8(cv::Rect(x, y, 8, 8));
        // Undoes the shift by 128; the conversion rounds and saturates to 0..255.
        p.convertTo(o, CV_8U, 1.0, 128.0);
      }
  });

  // The FFT entries overwrite the spectrum that the IFFT entries read. It comes from fu8 in either
  // case, so the inverse still gets a spectrum of that image.
  levels("FFT1024", s::hbxFFTu8, [](Images& im) { hbxFFTu8(im.fu8.data, kF, kF, 0, im.spectrum.ptr<float>(), 0); });
  peer("FFT1024", [](Images& im) {
    cv::Mat f;
    im.fu8.convertTo(f, CV_32F);
    cv::dft(f, im.spectrum, cv::DFT_COMPLEX_OUTPUT);
  });
  // The width counts floats, 2048 per row for 1024 complex values.
  levels("IFFT1024", s::hbxIFFTf32, [](Images& im) { hbxIFFTf32(im.spectrum.ptr<float>(), 2 * kF, kF, 0, im.fout.data, 0); });
  peer("IFFT1024", [](Images& im) {
    cv::Mat r;
    // OpenCV's inverse is unscaled by default; the scale flag divides by 1024 * 1024 and brings
    // the values back to pixel range.
    cv::dft(im.spectrum, r, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT);
    r.convertTo(im.fout, CV_8U);
  });

  levels("LBP8r1", s::hbxGLBPu8, [](Images& im) { hbxGLBPu8(im.u8.data, kW, kH, 0, 1, 8, im.out8.data, 0); });
  levels("NormalizeBoxu8_15", s::hbxNormalizeLocalBoxu8,
         [](Images& im) { hbxNormalizeLocalBoxu8(im.u8.data, kW, kH, 0, 15, 15, 0, im.out8.data, 0); });
  levels("NormalizeBoxf32_15", s::hbxNormalizeLocalBoxf32,
         [](Images& im) { hbxNormalizeLocalBoxf32(im.f32.ptr<float>(), kW, kH, 0, 15, 15, 0, im.outF.ptr<float>(), 0); });
  peer("NormalizeBoxf32_15", [](Images& im) {
    cv::Mat m, q, sd;
    cv::boxFilter(im.f32, m, CV_32F, cv::Size(15, 15));
    cv::boxFilter(im.f32.mul(im.f32), q, CV_32F, cv::Size(15, 15));
    // The variance is the mean of squares minus the squared mean. Rounding can push it slightly
    // below zero in flat areas, so it is clamped before the root.
    cv::sqrt(cv::max(q - m.mul(m), 0.0), sd);
    // The floor of 1/1024 prevents a division by zero: where the window is flat the numerator is
    // about 0, and so is the result. With a mean of 0.5 and a deviation of 0.25, a pixel of 1.0
    // gives 2.
    im.outF = (im.f32 - m) / cv::max(sd, 1.0 / 1024);
  });
  // No separate output plane is passed here. s16 is also the input of IDWTHaar, DWT53 and IDWT53,
  // which are registered earlier.
  levels("EdgeWeighting", s::hbxEdgeWeightings16, [](Images& im) {
    hbxEdgeWeightings16(im.s16.ptr<int16_t>(), kW, kH, 0, 100, 1000, 512, 256, 0);
  });
}

}  // namespace

int main(int argc, char** argv) { return benchMain(argc, argv, registerAll); }
