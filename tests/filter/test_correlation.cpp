// Correlation and convolution at every level against per-pixel sums, and the entry points'
// rules, retries and rejections.
#include <random>

#include "tests/filter/sums_test.h"

namespace {

using namespace sumstest;

// A tap under a border type; false when IN_IMAGE leaves it out.
template <class T>
bool fetch(const Image<T>& s, int64_t x, int64_t y, uint32_t border, uint8_t value, int64_t& v) {
  // The coordinates are signed 64-bit, so a tap left of or above the image arrives as a negative
  // number and fails the range test. The comma expression stores the pixel in v and then returns
  // true.
  if (x >= 0 && y >= 0 && x < s.w && y < s.h) return v = s.at(x, y), true;
  // v stays unset here, so a caller that passes HBX_BORDER_IN_IMAGE must look at the result before
  // it reads v.
  if (border == HBX_BORDER_IN_IMAGE) return false;
  if (border == HBX_BORDER_CONSTANT) return v = value, true;
  // Any other border type replicates, clamping each coordinate on its own: on a 40 x 13 image the
  // tap (-2, 15) reads pixel (0, 12).
  return v = s.at(std::clamp<int64_t>(x, 0, s.w - 1), std::clamp<int64_t>(y, 0, s.h - 1)), true;
}
// The window sum modulo 2^32 with taps k (M wide, N high, row-major), anchor (M/2, N/2).
template <class T>
uint32_t windowSum(const Image<T>& s, const std::vector<int32_t>& k, uint32_t M, uint32_t N, int64_t x, int64_t y,
                   uint32_t border = HBX_BORDER_REPLICATE, uint8_t value = 0) {
  // The sum is unsigned because it may wrap: signed overflow would be undefined, while uint32_t
  // keeps the low 32 bits, which rounded() then reads as a signed number.
  uint32_t t = 0;
  for (uint32_t j = 0; j < N; ++j)
    for (uint32_t i = 0; i < M; ++i) {
      int64_t v;
      // M / 2 and N / 2 are integer divisions, so three taps cover the offsets -1 to 1 and four
      // cover -2 to 1. Negative taps and pixels convert modulo 2^32, which leaves the low 32 bits
      // of the product right.
      if (fetch(s, x + i - M / 2, y + j - N / 2, border, value, v)) t += uint32_t(k[j * M + i]) * uint32_t(v);
    }
  return t;
}
int32_t rounded(uint32_t s, int shift, int32_t lo, int32_t hi) {
  // Half the divisor is added while the value is still unsigned, so this addition wraps too; the
  // arithmetic shift then rounds down, which sends ties up. With shift 1, 5 gives (5 + 1) >> 1 = 3
  // and -5 gives (-5 + 1) >> 1 = -2. Shift 0 needs its own case because 1u << -1 is undefined.
  const int64_t v = int64_t{static_cast<int32_t>(s + (shift ? 1u << (shift - 1) : 0u))} >> shift;
  return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi));
}
std::vector<int32_t> randomTaps(size_t n, int lo, int hi, uint32_t seed) {
  std::mt19937 g(seed);
  std::vector<int32_t> t(n);
  // Both bounds are inclusive, so -128 and 127 span the whole of int8_t.
  for (auto& v : t) v = std::uniform_int_distribution<int>(lo, hi)(g);
  return t;
}
template <class T>
std::vector<T> narrow(const std::vector<int32_t>& v) {
  // Elements are converted without a range check, so the taps must fit T; otherwise the reference
  // and the tested call would work with different kernels.
  return std::vector<T>(v.begin(), v.end());
}
// Reversing a row-major list turns the kernel by 180 degrees: the tap at column i, row j moves to
// column M - 1 - i, row N - 1 - j. With it windowSum, a correlation, yields the convolution with
// the original taps.
std::vector<int32_t> flipped(std::vector<int32_t> k) { return {k.rbegin(), k.rend()}; }

TEST(Correlation, Corr3x3AtEachLevel) {
  const auto k = randomTaps(9, -128, 127, 1);
  const auto k8 = narrow<int8_t>(k);
  hbxtest::atEachLevelAndLayout("corr3x3", hbx::slot::hbxFilterCorr3x3s8, [&](const Layout& l) {
    Image<uint8_t> s(l), d(l);
    randomize(s, l.width + l.height);
    hbxFilterCorr3x3s8_v2(k8.data(), s.data(), s.w, s.h, strideArg(l, s), d.data(), strideArg(l, d));
    expectImage(d, [&](uint32_t x, uint32_t y) { return rounded(windowSum(s, k, 3, 3, x, y), 0, 0, 255); }, "v2");
    // The form without stride parameters can't be told about padding, so it gets images of its own
    // instead of the layout's.
    Image<uint8_t> p(l.width, l.height), q(l.width, l.height);
    randomize(p, 3);
    hbxFilterCorr3x3s8(k8.data(), p.data(), p.w, p.h, q.data());
    expectImage(q, [&](uint32_t x, uint32_t y) { return rounded(windowSum(p, k, 3, 3, x, y), 0, 0, 255); }, "v1");
  }, false);
}

// Separable s16: the row pass into tmp (w x h, stride 2w), then the column pass, Q14 each.
void checkSeparable(uint32_t K, const std::function<void(const int16_t*, Image<int16_t>&, Image<int16_t>&,
                                                         Image<int16_t>&, const Layout&)>& call,
                    hbx::SlotRef slot, int lo, int hi) {
  const auto k = randomTaps(K, lo, hi, K);
  const auto k16 = narrow<int16_t>(k);
  for (Layout l : layoutsFor(2, 8, 1)) {
    Image<int16_t> s(l), d(l), tmp(l.width, l.height);
    randomize(s, l.width * K);
    hbxtest::atEachLevel(slot, [&](int level) {
      call(k16.data(), s, tmp, d, l);
      // The expected row pass is computed from the source, not taken from tmp, so an error in tmp
      // can't leak into the expected column pass.
      Image<int16_t> rowPass(l.width, l.height);
      rowPass.fill([&](uint32_t x, uint32_t y) {
        // Row results are rounded and saturated to 16 bits before the columns use them, so a
        // single sum over the outer product of the taps would not give the same pixels. With shift
        // 14 a sum of 8191 becomes 0 and 8192 becomes 1.
        return static_cast<int16_t>(rounded(windowSum(s, k, K, 1, x, y), 14, -32768, 32767));
      });
      // Checking tmp before d tells a faulty row pass from a faulty column pass.
      expectImage(tmp, [&](uint32_t x, uint32_t y) { return rowPass.at(x, y); }, "row pass " + at(l, level));
      expectImage(d, [&](uint32_t x, uint32_t y) { return rounded(windowSum(rowPass, k, 1, K, x, y), 14, -32768, 32767); },
                  "K " + std::to_string(K) + " " + at(l, level));
    });
  }
}

TEST(Correlation, SeparableS16AtEachLevel) {
  const struct {
    uint32_t K;
    hbx::SlotRef slot;
    // The 9x9 signatures stand for all five sizes; the table compiles only while the other sizes
    // take the same parameters.
    decltype(&hbxFilterCorrSep9x9s16_v2) v2;
    decltype(&hbxFilterCorrSep9x9s16) v1;
  } fixed[] = {{9, hbx::slot::hbxFilterCorrSep9x9s16, hbxFilterCorrSep9x9s16_v2, hbxFilterCorrSep9x9s16},
               {11, hbx::slot::hbxFilterCorrSep11x11s16, hbxFilterCorrSep11x11s16_v2, hbxFilterCorrSep11x11s16},
               {13, hbx::slot::hbxFilterCorrSep13x13s16, hbxFilterCorrSep13x13s16_v2, hbxFilterCorrSep13x13s16},
               {15, hbx::slot::hbxFilterCorrSep15x15s16, hbxFilterCorrSep15x15s16_v2, hbxFilterCorrSep15x15s16},
               {17, hbx::slot::hbxFilterCorrSep17x17s16, hbxFilterCorrSep17x17s16_v2, hbxFilterCorrSep17x17s16}};
  for (const auto& c : fixed)
    checkSeparable(c.K, [&](const int16_t* k, auto& s, auto& tmp, auto& d, const Layout& l) {
      // The form without strides can serve only the unpadded layouts that pass a real stride; the
      // padded and the zero-stride ones go to v2.
      if (l.pad == 0 && !l.zeroStride) return c.v1(k, s.data(), s.w, s.h, tmp.data(), d.data());
      c.v2(k, s.data(), s.w, s.h, strideArg(l, s), tmp.data(), d.data(), strideArg(l, d));
    }, c.slot, -3000, 5000);
  // Even tap counts, one tap, and taps large enough to saturate both passes.
  for (uint32_t N : {1u, 4u, 7u, 30u})
    checkSeparable(N, [&](const int16_t* k, auto& s, auto& tmp, auto& d, const Layout& l) {
      // With N = 30 a sum can reach 30 * 2^30, far beyond 32 bits, so the expected values depend
      // on windowSum's wrapping, and saturation acts on what the wrap leaves.
      hbxFilterCorrSepNxNs16(k, static_cast<int32_t>(N), s.data(), s.w, s.h, strideArg(l, s), tmp.data(), d.data(),
                             strideArg(l, d));
    }, hbx::slot::hbxFilterCorrSepNxNs16, N == 30 ? -32768 : -2000, N == 30 ? 32767 : 9000);
}

// An output pixel exists only where the second image lies wholly inside the first, so no border
// rule is needed: 40 x 13 with 3 x 5 gives 38 x 9, and two 10 x 10 images give a single pixel.
TEST(Correlation, ValidConvolutionSaturatesAtEachLevel) {
  for (auto [w1, h1, w2, h2] : {std::array<uint32_t, 4>{40, 13, 3, 5}, {10, 10, 10, 10}, {33, 9, 1, 1}, {70, 6, 31, 4}}) {
    Image<int16_t> a(w1, h1, 6, 2), b(w2, h2, 2, 2);
    randomize(a, w1), randomize(b, w2);
    // The comma keeps both fills under the one if. Each product is then 2^30, and a hundred of
    // them make 107,374,182,400, so the only output pixel must be INT32_MAX.
    if (w2 == 10) a.fill([](uint32_t, uint32_t) { return int16_t{-32768}; }), b.fill([](uint32_t, uint32_t) { return int16_t{-32768}; });
    hbxtest::atEachLevel(hbx::slot::hbxConvValids16, [&](int level) {
      Image<int32_t> d(w1 - w2 + 1, h1 - h2 + 1);
      hbxConvValids16(a.data(), w1, h1, a.stride(), b.data(), w2, h2, b.stride(), d.data(), 0);
      expectImage(d, [&](uint32_t x, uint32_t y) {
        // Unlike windowSum, this reference is exact in 64 bits and clamps once at the end, so a
        // partial sum that leaves the int32 range and comes back must not saturate.
        int64_t s = 0;
        // Reading b backwards makes this a convolution: for the output pixel (0, 0), a(0, 0) meets
        // b(w2 - 1, h2 - 1).
        for (uint32_t j = 0; j < h2; ++j)
          for (uint32_t i = 0; i < w2; ++i) s += int64_t{a.at(x + i, y + j)} * b.at(w2 - 1 - i, h2 - 1 - j);
        return std::clamp<int64_t>(s, INT32_MIN, INT32_MAX);
      }, "level " + std::to_string(level));
    });
  }
}

TEST(Correlation, NxNFormsAtEachLevel) {
  for (uint32_t N : {1u, 2u, 3u, 5u, 8u}) {
    const auto k = randomTaps(N * N, -400, 900, N);
    const auto k16 = narrow<int16_t>(k);
    std::vector<float> kf(N * N);
    // The added 0.001 * i moves the taps after the first off the multiples of 1/1024, so the float
    // sums are not all exact.
    for (uint32_t i = 0; i < N * N; ++i) kf[i] = static_cast<float>(k[i]) / 1024.0f + 0.001f * i;
    for (uint32_t param : {0u, 3u, 9u}) {
      hbxtest::atEachLevelAndLayout("nxn", hbx::slot::hbxFilterCorrNxNu8, [&](const Layout& l) {
        // These forms need an image larger than the kernel: for N = 8 a layout 8 pixels wide is
        // skipped, one of 9 x 9 is run.
        if (l.width <= N || l.height <= N) return;
        Image<uint8_t> s(l), d8(l);
        // The wider destinations take from the layout only whether it pads, not by how much, so
        // their strides are passed by hand below, or 0 where the layout asks for it.
        Image<int16_t> d16(l.width, l.height, l.pad ? 4 : 0);
        Image<float> df(l.width, l.height, l.pad ? 8 : 0);
        randomize(s, l.width + N);
        // The helper steps only the u8 slot through its levels. Copying its level to the other two
        // keeps the three forms together; without it they would stay at whatever level was set
        // before.
        hbxtest::setLevel(hbx::slot::hbxFilterCorrNxNu8s16, hbx::selectedLevel(hbx::slot::hbxFilterCorrNxNu8));
        hbxtest::setLevel(hbx::slot::hbxFilterCorrNxNu8f32, hbx::selectedLevel(hbx::slot::hbxFilterCorrNxNu8));
        const uint32_t z = l.zeroStride;
        ASSERT_EQ(hbxFilterCorrNxNu8(k16.data(), N, param, s.data(), s.w, s.h, strideArg(l, s), d8.data(), strideArg(l, d8)), HBX_OK);
        ASSERT_EQ(hbxFilterCorrNxNu8s16(k16.data(), N, param, s.data(), s.w, s.h, strideArg(l, s), d16.data(), z ? 0 : d16.stride()), HBX_OK);
        ASSERT_EQ(hbxFilterCorrNxNu8f32(kf.data(), N, s.data(), s.w, s.h, strideArg(l, s), df.data(), z ? 0 : df.stride()), HBX_OK);
        expectImage(d8, [&](uint32_t x, uint32_t y) { return rounded(windowSum(s, k, N, N, x, y), param, 0, 255); }, "u8");
        // The largest possible sum, for N = 8, is 64 * 900 * 255 = 14,688,000. That is far outside
        // int16 at shift 0, but shift 9 brings it to 28,688, so both saturated and plain results
        // can occur.
        expectImage(d16, [&](uint32_t x, uint32_t y) { return rounded(windowSum(s, k, N, N, x, y), param, -32768, 32767); }, "s16");
        expectImage(df, [&](int64_t x, int64_t y) {
          // The float form has neither shift nor clamp. Replication finds a pixel for every tap,
          // so fetch's result can be ignored here.
          float t = 0;
          for (uint32_t j = 0; j < N; ++j)
            for (uint32_t i = 0; i < N; ++i) {
              int64_t v;
              fetch(s, x + i - N / 2, y + j - N / 2, HBX_BORDER_REPLICATE, 0, v);
              t += kf[j * N + i] * static_cast<float>(v);
            }
          return t;
        }, "f32");
      }, false);
    }
  }
}

TEST(Correlation, SeparableMxNu8AtEachLevel) {
  for (auto [M, N] : {std::array<uint32_t, 2>{1, 1}, {32, 3}, {4, 9}, {5, 40}}) {
    // The offset in the second seed keeps the column taps from repeating the row taps when M
    // equals N.
    const auto kx = randomTaps(M, -300, 900, M), ky = randomTaps(N, -300, 900, N + 100);
    const auto kx16 = narrow<int16_t>(kx), ky16 = narrow<int16_t>(ky);
    // This form rounds once, after both passes, so the outer product of the taps describes it
    // exactly, modulo 2^32. checkSeparable can't use this shortcut because it rounds between the
    // passes.
    std::vector<int32_t> outer(M * N);
    for (uint32_t j = 0; j < N; ++j)
      for (uint32_t i = 0; i < M; ++i) outer[j * M + i] = kx[i] * ky[j];
    // The slot is the NxN form's on purpose: the separable form takes its level from there, as the
    // last row of FallBackRules shows.
    hbxtest::atEachLevelAndLayout("sep MxN", hbx::slot::hbxFilterCorrNxNu8, [&](const Layout& l) {
      Image<uint8_t> s(l), d(l);
      randomize(s, l.width + M);
      ASSERT_EQ(hbxFilterCorrSepMxNu8(kx16.data(), M, ky16.data(), N, 16, s.data(), s.w, s.h, strideArg(l, s), d.data(),
                                      strideArg(l, d)),
                HBX_OK);
      expectImage(d, [&](uint32_t x, uint32_t y) { return rounded(windowSum(s, outer, M, N, x, y), 16, 0, 255); }, "sep");
    }, false);
  }
}

TEST(Correlation, ConvolutionsWithBorderTypesAtEachLevel) {
  for (auto [M, N] : {std::array<uint32_t, 2>{3, 3}, {5, 2}, {1, 7}, {70, 3}}) {
    const auto k = randomTaps(M * N, -200, 600, M * 7 + N);
    const auto k16 = narrow<int16_t>(k);
    // Only the reference gets the flipped taps; the calls receive k16 as drawn and must flip by
    // themselves. With N = 2 the flipped kernel puts the last row of k on row y - 1 and its first
    // row on row y.
    const auto kf = flipped(k);
    for (uint32_t border : {HBX_BORDER_IN_IMAGE, HBX_BORDER_CONSTANT, HBX_BORDER_REPLICATE}) {
      hbxtest::atEachLevelAndLayout("convolve", hbx::slot::hbxFilterConvolveMxNu8, [&](const Layout& l) {
        Image<uint8_t> s(l), d8(l);
        Image<int16_t> d16(l.width, l.height);
        randomize(s, l.width * 3 + border);
        // The helper selects levels for the u8 slot alone, so the s16 form has to be moved along
        // with it.
        hbxtest::setLevel(hbx::slot::hbxFilterConvolveMxNu8s16, hbx::selectedLevel(hbx::slot::hbxFilterConvolveMxNu8));
        ASSERT_EQ(hbxFilterConvolveMxNu8(k16.data(), M, N, 7, s.data(), s.w, s.h, strideArg(l, s), d8.data(),
                                         strideArg(l, d8), border, 201),
                  HBX_OK);
        ASSERT_EQ(hbxFilterConvolveMxNu8s16(k16.data(), M, N, 2, s.data(), s.w, s.h, strideArg(l, s), d16.data(), 0,
                                            border, 201),
                  HBX_OK);
        expectImage(d8, [&](uint32_t x, uint32_t y) { return rounded(windowSum(s, kf, M, N, x, y, border, 201), 7, 0, 255); },
                    "u8");
        expectImage(d16, [&](uint32_t x, uint32_t y) {
          return rounded(windowSum(s, kf, M, N, x, y, border, 201), 2, -32768, 32767);
        }, "s16");
      }, false);
    }
  }
}

TEST(Correlation, SeparableConvolutionWithBorderTypesAtEachLevel) {
  for (auto [M, N] : {std::array<uint32_t, 2>{3, 5}, {1, 1}, {9, 3}, {41, 41}}) {
    const auto kx = randomTaps(M, -2000, 6000, M), ky = randomTaps(N, -2000, 6000, N + 9);
    const auto kx16 = narrow<int16_t>(kx), ky16 = narrow<int16_t>(ky);
    for (uint32_t border : {HBX_BORDER_IN_IMAGE, HBX_BORDER_CONSTANT, HBX_BORDER_REPLICATE}) {
      hbxtest::atEachLevelAndLayout("conv sep", hbx::slot::hbxFilterConvSepMxNs16, [&](const Layout& l) {
        Image<uint8_t> s(l);
        Image<int16_t> d(l.width, l.height, l.pad ? 2 : 0);
        randomize(s, l.width + border);
        ASSERT_EQ(hbxFilterConvSepMxNs16(s.data(), s.w, s.h, strideArg(l, s), kx16.data(), M, 6, ky16.data(), N, 10,
                                         d.data(), l.zeroStride ? 0 : d.stride(), border, 99, 0),
                  HBX_OK);
        // The row pass of every row, and of a row of borderValue for the rows outside.
        Image<int16_t> rows(l.width, l.height + 1);
        // A row outside the image consists of borderValue alone, so its row pass is the same at
        // each column. Replicating a flat row of 99 gives that value without any edge effect, and
        // rows keeps it at index l.height, one past the last image row.
        Image<uint8_t> flat(l.width, 1);
        flat.fill([](uint32_t, uint32_t) { return uint8_t{99}; });
        rows.fill([&](uint32_t x, uint32_t y) {
          const int64_t t = y < l.height ? windowSum(s, flipped(kx), M, 1, x, y, border, 99)
                                         : windowSum(flat, flipped(kx), M, 1, x, 0, HBX_BORDER_REPLICATE, 0);
          return static_cast<int16_t>(rounded(static_cast<uint32_t>(t), 6, -32768, 32767));
        });
        // Both tap lists are reversed separately, which together equals turning the whole kernel
        // by 180 degrees.
        const auto kyf = flipped(ky);
        expectImage(d, [&](uint32_t x, uint32_t y) {
          uint32_t t = 0;
          for (uint32_t j = 0; j < N; ++j) {
            int64_t r = int64_t{y} + j - N / 2;
            // Vertical borders act on finished row results: IN_IMAGE drops the tap, CONSTANT takes
            // the extra row at l.height, and REPLICATE takes the nearest image row. For N = 5 and
            // y = 0, j = 0 gives r = -2, which REPLICATE turns into row 0.
            if (r < 0 || r >= l.height) {
              if (border == HBX_BORDER_IN_IMAGE) continue;
              r = border == HBX_BORDER_CONSTANT ? l.height : std::clamp<int64_t>(r, 0, l.height - 1);
            }
            // The row result is sign-extended to 32 bits before it becomes unsigned, so -1 times a
            // tap of 2 gives 0xFFFFFFFE, which is -2 again in rounded().
            t += uint32_t(kyf[j]) * uint32_t(int32_t{rows.at(x, r)});
          }
          return rounded(t, 10, -32768, 32767);
        }, "conv sep");
      }, false);
    }
  }
}

TEST(Correlation, DeclinedSeparableConvolutionIsNotRetried) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(16, 4);
  Image<int16_t> d(16, 4);
  const int16_t k[3] = {1, 2, 1};
  for (int level : {0, 1, 2}) {
    SpyRow spies(hbx::slot::hbxFilterConvSepMxNs16);
    hbxtest::setLevel(hbx::slot::hbxFilterConvSepMxNs16, level);
    // Each level answers with a retry request, so a second attempt would show as a second call.
    // The test wants one call, at the selected level, and the request handed back to the caller.
    gSpyAnswer.fill(HBX_RETRY_LEVEL1);
    EXPECT_EQ(hbxFilterConvSepMxNs16(s.data(), 16, 4, 0, k, 3, 0, k, 3, 0, d.data(), 0, 0, 0, 0), HBX_RETRY_LEVEL1);
    EXPECT_EQ(gSpyCalls, 1);
    EXPECT_EQ(gSpyLevel, level);
    SpyRow::reset();
    // The count of 4 must be refused before a level is called; k holds only three taps, so nothing
    // may read them by that count.
    EXPECT_EQ(hbxFilterConvSepMxNs16(s.data(), 16, 4, 0, k, 4, 0, k, 3, 0, d.data(), 0, 0, 0, 0), HBX_BAD_ARGUMENT);
    EXPECT_EQ(gSpyCalls, 0);
  }
  // The other status forms retry once on level 1.
  SpyRow spies(hbx::slot::hbxFilterCorrSepMxNu8);
  // The spies sit on the separable form's own slot, but the level is set on the NxN slot, from
  // which that form takes it.
  hbxtest::setLevel(hbx::slot::hbxFilterCorrNxNu8, 2);
  gSpyAnswer[2] = HBX_RETRY_LEVEL1;
  // Level 2 asks for the retry and level 1 answers 7, so a result of 7 after two calls shows that
  // the status of the second attempt reaches the caller.
  gSpyAnswer[1] = 7;
  uint8_t d8[64];
  EXPECT_EQ(hbxFilterCorrSepMxNu8(k, 3, k, 3, 0, s.data(), 16, 4, 0, d8, 0), 7);
  EXPECT_EQ(gSpyCalls, 2);
  // The NxN slot serves other forms too, so its level is put back for the tests that follow.
  hbxtest::setLevel(hbx::slot::hbxFilterCorrNxNu8, 0);
}

TEST(Correlation, RejectedCallsTouchNothing) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(16, 16), d(16, 16);
  Image<int16_t> s16(16, 16), t16(16, 16), d16(16, 16);
  Image<int32_t> d32(16, 16);
  Image<float> df(16, 16);
  const int8_t k8[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  const int16_t k[64] = {1, 2, 3};
  const float kf[9] = {1};
  // These forms return no status, so the single error line is the only sign of a refusal. The
  // strides are one byte short: 15 for 16 bytes, 31 for 16 int16 values, and 31 for the 10 - 3 + 1
  // = 8 int32 results of the last case.
  const std::vector<std::function<void()>> oneLine = {
      [&] { hbxFilterCorr3x3s8(nullptr, s.data(), 16, 16, d.data()); },
      [&] { hbxFilterCorr3x3s8_v2(k8, s.data(), 16, 16, 15, d.data(), 0); },
      [&] { hbxFilterCorrSep9x9s16(k, s16.data(), 7, 16, t16.data(), d16.data()); },  // value line
      [&] { hbxFilterCorrSep17x17s16_v2(k, s16.data(), 16, 16, 31, t16.data(), d16.data(), 0); },
      [&] { hbxFilterCorrSep11x11s16(k, s16.data(), 16, 16, nullptr, d16.data()); },
      [&] { hbxFilterCorrSepNxNs16(k, 0, s16.data(), 16, 16, 0, t16.data(), d16.data(), 0); },
      [&] { hbxFilterCorrSepNxNs16(k, -3, s16.data(), 16, 16, 0, t16.data(), d16.data(), 0); },  // plain line
      [&] { hbxConvValids16(s16.data(), 10, 16, 0, s16.data(), 11, 3, 0, d32.data(), 0); },
      [&] { hbxConvValids16(s16.data(), 10, 16, 0, s16.data(), 3, 3, 0, d32.data(), 31); },
  };
  for (int level : {0, 1}) {
    for (hbx::SlotRef sl : {hbx::slot::hbxFilterCorr3x3s8, hbx::slot::hbxFilterCorrSepNxNs16, hbx::slot::hbxConvValids16})
      hbxtest::setLevel(sl, level);
    for (size_t i = 0; i < oneLine.size(); ++i) {
      hbxtest::LogCapture log;
      oneLine[i]();
      EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u) << "case " << i << " level " << level;
    }
    // The forms with a status report through it alone: the loop below expects HBX_BAD_ARGUMENT and
    // no log line of any priority.
    const std::vector<std::function<hbxStatus()>> bad = {
        [&] { return hbxFilterCorrNxNu8f32(kf, 3, s.data(), 3, 16, 0, df.data(), 0); },  // w == N
        [&] { return hbxFilterCorrNxNu8s16(k, 3, 0, s.data(), 16, 16, 0, d16.data(), 31); },
        [&] { return hbxFilterCorrNxNu8(k, 3, 32, s.data(), 16, 16, 0, d.data(), 0); },  // shift above 31
        [&] { return hbxFilterCorrSepMxNu8(k, 33, k, 1, 0, s.data(), 16, 16, 0, d.data(), 0); },
        [&] { return hbxFilterCorrSepMxNu8(k, 3, nullptr, 3, 0, s.data(), 16, 16, 0, d.data(), 0); },
        [&] { return hbxFilterConvolveMxNu8(k, 3, 3, 0, s.data(), 16, 16, 0, d.data(), 0, 3, 0); },  // border 3
        [&] { return hbxFilterConvolveMxNu8s16(k, 0, 3, 0, s.data(), 16, 16, 0, d16.data(), 0, 0, 0); },
        [&] { return hbxFilterConvSepMxNs16(s.data(), 16, 16, 0, nullptr, 3, 0, k, 3, 0, d16.data(), 0, 0, 0, 0); },
        [&] { return hbxFilterConvSepMxNs16(s.data(), 16, 16, 0, k, 3, 0, k, 3, 0, d16.data(), 0, 3, 0, 0); },
        [&] { return hbxFilterConvSepMxNs16(s.data(), 16, 16, 0, k, 3, 0, k, 3, 0, d16.data(), 31, 0, 0, 0); },
    };
    for (hbx::SlotRef sl : {hbx::slot::hbxFilterCorrNxNu8f32, hbx::slot::hbxFilterCorrNxNu8s16, hbx::slot::hbxFilterCorrNxNu8,
                            hbx::slot::hbxFilterConvolveMxNu8, hbx::slot::hbxFilterConvolveMxNu8s16,
                            hbx::slot::hbxFilterConvSepMxNs16})
      hbxtest::setLevel(sl, level);
    for (size_t i = 0; i < bad.size(); ++i) {
      hbxtest::LogCapture log;
      EXPECT_EQ(bad[i](), HBX_BAD_ARGUMENT) << "case " << i << " level " << level;
      EXPECT_EQ(log.lines.size(), 0u) << "case " << i;
    }
  }
  // This check has to come before the two accepted calls below, which write to df and d.
  EXPECT_TRUE(d.plane.untouched() && d16.plane.untouched() && t16.plane.untouched() && d32.plane.untouched() &&
              df.plane.untouched());
  // Together with the rejected w = 3 above, this pins the limit: three taps need a width of at
  // least 4.
  EXPECT_EQ(hbxFilterCorrNxNu8f32(kf, 3, s.data(), 4, 16, 0, df.data(), 0), HBX_OK) << "N = w - 1";
  // Here 32 row taps pass where 33 were refused, while the 50 column taps may exceed both 32 and
  // the image height. k has 64 elements, enough for either count.
  EXPECT_EQ(hbxFilterCorrSepMxNu8(k, 32, k, 50, 0, s.data(), 16, 16, 0, d.data(), 0), HBX_OK);
}

TEST(Correlation, FallBackRules) {
  // The buffer supplies addresses and a known alignment, not image data: some rows describe 8 x
  // 4000 pixels, far more than its 256 elements, so the filters must not really run on it. Because
  // it is 16-byte aligned, b8 + 1 is sure to be misaligned.
  static int16_t buf[256] __attribute__((aligned(16)));
  auto* b8 = reinterpret_cast<uint8_t*>(buf);
  int16_t* a = buf;
  const int8_t k8[9] = {};
  const auto c3 = hbx::slot::hbxFilterCorr3x3s8, s9 = hbx::slot::hbxFilterCorrSep9x9s16;
  const auto s11 = hbx::slot::hbxFilterCorrSep11x11s16, sn = hbx::slot::hbxFilterCorrSepNxNs16;
  const auto cv = hbx::slot::hbxConvValids16;
  int32_t* d32 = reinterpret_cast<int32_t*>(buf);
  // A row gives the slot, the selected level and, just before the call, the level expected to run,
  // where -1 means none. Pairs of rows close in on a limit: at width 96 and level 2, height 132
  // (12,672 pixels) drops to level 1 and height 133 (12,768 pixels) stays.
  expectRules({
      {"corr3x3 GPU odd w", c3, 3, false, 1, [&] { hbxFilterCorr3x3s8(k8, b8, 7, 8, b8); }},
      {"corr3x3 GPU odd h", c3, 3, false, 1, [&] { hbxFilterCorr3x3s8(k8, b8, 8, 7, b8); }},
      {"corr3x3 GPU keeps", c3, 3, false, 3, [&] { hbxFilterCorr3x3s8(k8, b8, 8, 8, b8); }},
      {"sep9 w 7 calls nothing", s9, 1, true, -1, [&] { hbxFilterCorrSep9x9s16(a, a, 7, 40, a, a); }},
      {"sep9 w 8 falls back at level 2 (w < 9)", s9, 2, true, 1, [&] { hbxFilterCorrSep9x9s16(a, a, 8, 4000, a, a); }},
      {"sep11 v2 96 x 132 falls back", s11, 2, true, 1, [&] { hbxFilterCorrSep11x11s16_v2(a, a, 96, 132, 192, a, a, 0); }},
      {"sep11 v2 96 x 133 stays", s11, 2, true, 2, [&] { hbxFilterCorrSep11x11s16_v2(a, a, 96, 133, 192, a, a, 0); }},
      {"sepN N 5 falls back", sn, 2, true, 1, [&] { hbxFilterCorrSepNxNs16(a, 5, a, 96, 200, 0, a, a, 0); }},
      {"sepN N 8 falls back", sn, 2, true, 1, [&] { hbxFilterCorrSepNxNs16(a, 8, a, 96, 200, 0, a, a, 0); }},
      {"sepN N 9 w 8 falls back", sn, 2, true, 1, [&] { hbxFilterCorrSepNxNs16(a, 9, a, 8, 4000, 0, a, a, 0); }},
      {"sepN N 9 stays", sn, 2, true, 2, [&] { hbxFilterCorrSepNxNs16(a, 9, a, 96, 200, 0, a, a, 0); }},
      {"sepN negative N reaches the call", sn, 2, true, 1, [&] { hbxFilterCorrSepNxNs16(a, -1, a, 96, 200, 0, a, a, 0); }},
      {"conv valid both small", cv, 2, true, 1, [&] { hbxConvValids16(a, 10, 10, 0, a, 3, 3, 0, d32, 0); }},
      {"conv valid one large", cv, 2, true, 2, [&] { hbxConvValids16(a, 200, 200, 0, a, 3, 3, 0, d32, 0); }},
      {"conv sep GPU misaligned", hbx::slot::hbxFilterConvSepMxNs16, 3, true, 1,
       [&] { hbxFilterConvSepMxNs16(b8 + 1, 8, 8, 0, a, 3, 0, a, 3, 0, a, 0, 0, 0, 0); }},
      {"sep MxN reads slot 405", hbx::slot::hbxFilterCorrSepMxNu8, 3, true, 2, [&] {
         // The form's own slot is at level 3 and the NxN slot at 2, so reaching level 2 proves
         // which of them is read.
         hbxtest::setLevel(hbx::slot::hbxFilterCorrNxNu8, 2);
         hbxFilterCorrSepMxNu8(a, 3, a, 3, 0, b8, 8, 8, 0, b8, 0);
         hbxtest::setLevel(hbx::slot::hbxFilterCorrNxNu8, 0);
       }},
  });
}

}  // namespace
