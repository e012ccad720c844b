// The Fourier transform and its inverse: levels and kernel sets against the reference, a
// direct DFT, round trips, row geometry, rejections and a failed allocation.
#include <cmath>
#include <complex>
#include <cstring>

#include "tests/features/heap_probe.h"
#include "tests/filter/transform_test.h"

namespace {

using namespace transformtest;

// All widths and heights are powers of two, as the transform requires. 1x1, 2x1 and 1x16 cover
// directions with a length of one, where there is nothing to combine.
std::vector<Layout> fftLayouts() {
  return {{64, 32, 0, 0, false}, {64, 32, 0, 0, true}, {1, 1, 0, 0, false}, {2, 1, 8, 4, false},
          {1, 16, 0, 0, true},   {16, 8, 12, 4, false}, {128, 2, 4, 0, false}, {4, 64, 0, 4, false}};
}

Operand pixels(const Layout& l, uint32_t seed) {
  Operand s = hbxtest::operand(l, l.width, l.height);
  s.plane.fillRandom(seed);
  return s;
}

TEST(FFT, EveryLevelGivesTheReferenceFloats) {
  sameAtEveryLevel(hbx::slot::hbxFFTu8, fftLayouts(), [](const Layout& l) {
    Operand s = pixels(l, l.width + 7 * l.height);
    // Each pixel yields a complex value of two floats, so a row takes 8 bytes per pixel.
    Operand d = hbxtest::operand(l, 8 * l.width, l.height);
    EXPECT_EQ(hbxFFTu8(s.plane.data(), l.width, l.height, s.stride, d.plane.as<float>(), d.stride), HBX_OK);
    return payloadOf(d);
  });
}

TEST(FFT, InverseGivesTheReferenceBytes) {
  sameAtEveryLevel(hbx::slot::hbxIFFTf32, fftLayouts(), [](const Layout& l) {
    // Spectra of random pixels plus noise, so that rounding and saturation both matter.
    Operand src = hbxtest::operand(l, 4 * l.width, l.height);
    // In this test a layout's width counts floats, not pixels: 64 floats are 32 complex values and
    // give 32 output bytes.
    uint32_t seed = 12345 + l.width;
    for (uint32_t y = 0; y < l.height; ++y)
      for (uint32_t x = 0; x < l.width; ++x) {
        // A linear congruential step gives repeatable input. The top 24 bits divided by 65536 lie
        // in [0, 256), so v lies in [-128, 128).
        seed = seed * 1103515245u + 12345u;
        float v = static_cast<float>(seed >> 8) / 65536.0f - 128.0f;
        std::memcpy(src.plane.row(y) + 4 * x, &v, 4);
      }
    Operand d = hbxtest::operand(l, l.width / 2, l.height);
    // The source is const to the caller, so the inverse must do its work elsewhere; the copy shows
    // that no byte of it changed.
    const auto before = src.plane.payload();
    EXPECT_EQ(hbxIFFTf32(src.plane.as<float>(), l.width, l.height, src.stride, d.plane.data(), d.stride), HBX_OK);
    EXPECT_EQ(src.plane.payload(), before) << "source written";
    // At width 1 the output row is 1 / 2 = 0 bytes wide, so there is no payload to compare and an
    // empty one stands in.
    return l.width >= 2 ? payloadOf(d) : std::vector<uint8_t>{};
  });
}

TEST(FFT, MatchesADirectTransform) {
  hbxtest::buildAllLevels();
  // The direct sum visits all w * h pixels for each output value, so the size is kept small.
  const uint32_t w = 8, h = 4;
  Operand s = pixels({w, h, 0, 0, false}, 3);
  std::vector<float> out(2 * w * h);
  for (int level : {0, 1}) {
    hbxtest::setLevel(hbx::slot::hbxFFTu8, level);
    ASSERT_EQ(hbxFFTu8(s.plane.data(), w, h, 0, out.data(), 0), HBX_OK);
    for (uint32_t v = 0; v < h; ++v)
      for (uint32_t u = 0; u < w; ++u) {
        // The forward transform is unscaled: the value at u = v = 0 is the plain sum of the
        // pixels, at most 32 * 255 = 8160 here.
        std::complex<double> sum = 0;
        for (uint32_t y = 0; y < h; ++y)
          for (uint32_t x = 0; x < w; ++x)
            sum += double(s.plane.row(y)[x]) * std::polar(1.0, -2 * M_PI * (double(u * x) / w + double(v * y) / h));
        // Real and imaginary parts alternate: u = 3, v = 1 is read from out[22] and out[23].
        EXPECT_NEAR(out[2 * (v * w + u)], sum.real(), 1e-3) << u << "," << v;
        EXPECT_NEAR(out[2 * (v * w + u) + 1], sum.imag(), 1e-3) << u << "," << v;
      }
  }
}

TEST(FFT, InverseOfForwardIsTheImage) {
  for (const Layout& l : fftLayouts()) {
    hbxtest::atEachLevel(hbx::slot::hbxFFTu8, [&](int level) {
      // Forward and inverse run at the same level, though the loop steps the forward slot alone.
      hbxtest::setLevel(hbx::slot::hbxIFFTf32, level);
      Operand s = pixels(l, l.height);
      std::vector<float> spectrum(2 * size_t{l.width} * l.height);
      ASSERT_EQ(hbxFFTu8(s.plane.data(), l.width, l.height, s.stride, spectrum.data(), 0), HBX_OK);
      Operand back = hbxtest::operand(l, l.width, l.height);
      // The inverse takes its width in floats, hence 2 * l.width for an image of l.width pixels.
      ASSERT_EQ(hbxIFFTf32(spectrum.data(), 2 * l.width, l.height, 0, back.plane.data(), back.stride), HBX_OK);
      // The match must be exact: the float error has to stay below half a grey level, so that
      // rounding restores the byte.
      EXPECT_TRUE(hbxtest::samePayload(back.plane, s.plane.payload())) << hbxtest::describe(l) << " level " << level;
    });
  }
}

TEST(FFT, RowGeometryAndRejections) {
  hbxtest::buildAllLevels();
  std::vector<uint8_t> px(64 * 32, 9);
  // 64x32 packs the destination at 512 bytes a row: the last row ends the plane.
  hbxtest::Plane d(512, 32);
  EXPECT_EQ(hbxFFTu8(px.data(), 64, 32, 0, d.as<float>(), 0), HBX_OK);
  EXPECT_TRUE(d.guardsIntact());
  // One plane serves all the refused calls, so a write by any of them shows up in the check that
  // follows it.
  hbxtest::Plane untouched(512, 32);
  const struct {
    const uint8_t* src;
    uint32_t w, h, ss, ds;
  } bad[] = {{px.data(), 48, 32, 0, 0}, {px.data(), 64, 24, 0, 0}, {nullptr, 64, 32, 0, 0}, {px.data(), 0, 32, 0, 0},
             {px.data(), 64, 0, 0, 0},  {px.data(), 64, 32, 63, 0}, {px.data(), 64, 32, 0, 511},
             {px.data(), 0x20000000, 1, 0x20000000, 0}};  // 8w wraps in 32 bits
  // The cases are sizes that are not powers of two, a null source, zero sizes, and strides one
  // byte short: 63 for 64 pixels and 511 for 512 bytes. In the last, 8 * 0x20000000 is 2^32, which
  // would be 0 in 32 bits and make a stride of 0 look wide enough.
  for (const auto& b : bad) {
    EXPECT_EQ(hbxFFTu8(b.src, b.w, b.h, b.ss, untouched.as<float>(), b.ds), HBX_BAD_ARGUMENT) << b.w << "x" << b.h;
    EXPECT_TRUE(untouched.untouched());
  }
  EXPECT_EQ(hbxFFTu8(px.data(), 64, 32, 0, nullptr, 0), HBX_BAD_ARGUMENT);

  // The inverse of w = 64 floats writes rows 32 bytes apart; 31 is too narrow.
  std::vector<float> spectrum(64 * 4, 0.0f);
  hbxtest::Plane out(32, 4), keep(32, 4);
  EXPECT_EQ(hbxIFFTf32(spectrum.data(), 64, 4, 0, out.data(), 0), HBX_OK);
  EXPECT_TRUE(out.guardsIntact());
  EXPECT_EQ(hbxIFFTf32(spectrum.data(), 64, 4, 0, keep.data(), 31), HBX_BAD_ARGUMENT);
  // A source row of 64 floats takes 256 bytes, so 255 is one too few.
  EXPECT_EQ(hbxIFFTf32(spectrum.data(), 64, 4, 255, keep.data(), 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxIFFTf32(spectrum.data(), 48, 4, 0, keep.data(), 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxIFFTf32(spectrum.data(), 64, 3, 0, keep.data(), 0), HBX_BAD_ARGUMENT);
  // w = 1 holds half a complex value: nothing is written.
  EXPECT_EQ(hbxIFFTf32(spectrum.data(), 1, 4, 0, keep.data(), 0), HBX_OK);
  // This covers the four refused inverse calls as well as the accepted one of width 1, since they
  // share keep.
  EXPECT_TRUE(keep.untouched());
}

TEST(FFT, FailedAllocationWritesNothing) {
  std::vector<uint8_t> px(16 * 8, 3);
  std::vector<float> spectrum(2 * 16 * 8, 1.0f);
  hbxtest::atEachLevel(hbx::slot::hbxIFFTf32, [&](int level) {
    hbxtest::setLevel(hbx::slot::hbxFFTu8, level);
    // The planes, like the log capture after them, are made before allocations start to fail, so
    // the failure hits the transforms and not the test's own setup.
    hbxtest::Plane f(16 * 8, 8), b(16, 8);
    hbxtest::LogCapture log;
    heapprobe::failAll(true);
    const hbxStatus inv = hbxIFFTf32(spectrum.data(), 32, 8, 0, b.data(), 0);
    const hbxStatus fwd = hbxFFTu8(px.data(), 16, 8, 0, f.as<float>(), 0);
    // Allocation is restored before the first EXPECT, because a failing check needs memory to
    // build its message.
    heapprobe::failAll(false);
    EXPECT_EQ(inv, HBX_BAD_ARGUMENT) << level;
    EXPECT_EQ(fwd, HBX_BAD_ARGUMENT) << level;
    EXPECT_TRUE(b.untouched());
    EXPECT_TRUE(f.untouched());
    // Two calls failed, and each must log one error.
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 2u) << level;
  });
}

}  // namespace
