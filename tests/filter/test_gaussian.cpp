// Gaussian smoothing at every level against a binomial model: interior rounding down, border
// as the in-image weighted mean (toward zero for signed pixels), border types of the third
// revision, and the value rule of the 3x3 width.
#include "tests/filter/filter_test.h"

namespace {

using namespace filtertest;

// Row 2r of Pascal's triangle: the binomial weight of offset d.
int64_t binom(int r, int d) {
  // C(2r, r + d), built one factor at a time. Multiplying before dividing keeps each step exact: r
  // = 2, d = 0 gives 4 / 1 = 4, then 4 x 3 / 2 = 6. At d = -r the loop does not run and the weight
  // is 1.
  int64_t c = 1;
  for (int i = 0; i < r + d; ++i) c = c * (2 * r - i) / (i + 1);
  return c;
}
// C++ division truncates toward zero, so one is taken off when there is a remainder and the signs
// differ: -640 / 256 is -2 remainder -128, which becomes -3.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The filter's result at (x, y); `keep` where the border is not written.
template <class T>
int64_t gaussModel(const Image<T>& s, int r, int64_t x, int64_t y, int borderFlag, T keep) {
  const bool inside = x >= r && y >= r && x + r < s.w && y + r < s.h;
  if (!inside && borderFlag != 1) return keep;
  int64_t sum = 0, n = 0;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int64_t xx = x + dx, yy = y + dy;
      // Neighbours outside the image drop out of the sum and of the weight n alike, so n shrinks
      // at the border: for r = 1 a corner has 4 + 2 + 2 + 1 = 9 instead of 16.
      if (xx < 0 || yy < 0 || xx >= s.w || yy >= s.h) continue;
      sum += binom(r, dx) * binom(r, dy) * s.at(xx, yy);
      n += binom(r, dx) * binom(r, dy);
    }
  // Inside, n is the full weight 16^r (16, 256, or 2^20 for r = 5) and the quotient rounds down
  // like an arithmetic shift; at the border it truncates. The two differ only for negative sums
  // that do not divide evenly.
  return inside ? floorDiv(sum, n) : sum / n;
}

// The third revision: the full 3x3 kernel over the image extended by the border type.
int64_t gauss3Model(const Image<uint8_t>& s, int64_t x, int64_t y, uint32_t type, uint8_t v) {
  const bool inside = x >= 1 && y >= 1 && x + 1 < s.w && y + 1 < s.h;
  // Interior pixels do not depend on the border type. Passing flag 1 means the keep argument is
  // never returned, so its 0 has no effect.
  if (inside || type == HBX_BORDER_IN_IMAGE) return gaussModel(s, 1, x, y, 1, uint8_t{0});
  int64_t sum = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      int64_t xx = x + dx, yy = y + dy, p;
      if (xx >= 0 && yy >= 0 && xx < s.w && yy < s.h)
        p = s.at(xx, yy);
      else if (type == HBX_BORDER_CONSTANT)
        p = v;
      else
        p = s.at(std::clamp<int64_t>(xx, 0, s.w - 1), std::clamp<int64_t>(yy, 0, s.h - 1));
      sum += binom(1, dx) * binom(1, dy) * p;
    }
  // The extended image gives each of the nine weights a pixel, so the divisor is 16 at the border
  // too, unlike the in-image mean. Replicating at a corner, for example, counts the corner pixel
  // with weight 1 + 2 + 2 + 4 = 9 of 16.
  return sum >> 4;
}

// Destinations are filled with this before a call; a pixel the filter must not write has to hold
// it afterwards.
constexpr uint8_t kKeep = 0x5A;

// Runs call(src, dst, layout, borderFlag) at each level of `slot` on every layout of at least
// minW x minH (packed only without stride arguments) and compares with the model.
template <class T, class Call>
void checkBinomial(hbx::SlotRef slot, int r, uint32_t minW, uint32_t minH, bool strides, const Call& call) {
  for (Layout l : layoutsFor(sizeof(T), minW, minH)) {
    // l is a copy, so this change stays within one pass of the loop. The offset is kept, so packed
    // images are still tried with it.
    if (!strides) l.pad = 0, l.zeroStride = false;
    Image<T> src(l);
    randomize(src, l.width * 131 + l.height);
    hbxtest::atEachLevel(slot, [&](int level) {
      // Only 1 asks for the border to be computed; 0 and 2 must both leave it alone, so a filter
      // that merely tests for non-zero fails here.
      for (int flag : {1, 0, 2}) {
        Image<T> dst(l);
        dst.fill([](uint32_t, uint32_t) { return static_cast<T>(kKeep); });
        call(src, dst, l, flag);
        expectImage(dst, [&](uint32_t x, uint32_t y) { return gaussModel(src, r, x, y, flag, static_cast<T>(kKeep)); },
                    at(l, level) + " flag " + std::to_string(flag));
      }
    });
  }
}

TEST(Gaussian, Filters3x3MatchTheModelAtEachLevel) {
  checkBinomial<uint8_t>(hbx::slot::hbxFilterGaussian3x3u8, 1, 7, 2, false, [](auto& s, auto& d, const Layout&, int f) {
    hbxFilterGaussian3x3u8(s.data(), s.w, s.h, d.data(), f);
  });
  // The strided revision is switched through the same slot as the first one. Width 7 is the least
  // that this 3x3 pair accepts.
  checkBinomial<uint8_t>(hbx::slot::hbxFilterGaussian3x3u8, 1, 7, 2, true, [](auto& s, auto& d, const Layout& l, int f) {
    hbxFilterGaussian3x3u8_v2(s.data(), s.w, s.h, strideArg(l, s), d.data(), strideArg(l, d), f);
  });
}

TEST(Gaussian, Filters5x5u8MatchTheModelAtEachLevel) {
  checkBinomial<uint8_t>(hbx::slot::hbxFilterGaussian5x5u8, 2, 5, 5, false, [](auto& s, auto& d, const Layout&, int f) {
    hbxFilterGaussian5x5u8(s.data(), s.w, s.h, d.data(), f);
  });
  checkBinomial<uint8_t>(hbx::slot::hbxFilterGaussian5x5u8, 2, 5, 5, true, [](auto& s, auto& d, const Layout& l, int f) {
    hbxFilterGaussian5x5u8_v2(s.data(), s.w, s.h, strideArg(l, s), d.data(), strideArg(l, d), f);
  });
}

TEST(Gaussian, Filters11x11MatchTheModelAtEachLevel) {
  checkBinomial<uint8_t>(hbx::slot::hbxFilterGaussian11x11u8, 5, 11, 11, false, [](auto& s, auto& d, const Layout&, int f) {
    hbxFilterGaussian11x11u8(s.data(), s.w, s.h, d.data(), f);
  });
  checkBinomial<uint8_t>(hbx::slot::hbxFilterGaussian11x11u8, 5, 11, 11, true, [](auto& s, auto& d, const Layout& l, int f) {
    hbxFilterGaussian11x11u8_v2(s.data(), s.w, s.h, strideArg(l, s), d.data(), strideArg(l, d), f);
  });
}

TEST(Gaussian, Filters5x5SignedMatchTheModelAtEachLevel) {
  // Full-range pixels: the 32-bit sums need 64 bits, the signed ones floor and truncate.
  checkBinomial<int16_t>(hbx::slot::hbxFilterGaussian5x5s16, 2, 5, 5, false, [](auto& s, auto& d, const Layout&, int f) {
    hbxFilterGaussian5x5s16(s.data(), s.w, s.h, d.data(), f);
  });
  checkBinomial<int16_t>(hbx::slot::hbxFilterGaussian5x5s16, 2, 5, 5, true, [](auto& s, auto& d, const Layout& l, int f) {
    hbxFilterGaussian5x5s16_v2(s.data(), s.w, s.h, strideArg(l, s), d.data(), strideArg(l, d), f);
  });
  // The interior sum can reach 256 x 2^31 = 2^39 in magnitude, while the 16-bit one stays within
  // 256 x 2^15 = 2^23.
  checkBinomial<int32_t>(hbx::slot::hbxFilterGaussian5x5s32, 2, 5, 5, false, [](auto& s, auto& d, const Layout&, int f) {
    hbxFilterGaussian5x5s32(s.data(), s.w, s.h, d.data(), f);
  });
  checkBinomial<int32_t>(hbx::slot::hbxFilterGaussian5x5s32, 2, 5, 5, true, [](auto& s, auto& d, const Layout& l, int f) {
    hbxFilterGaussian5x5s32_v2(s.data(), s.w, s.h, strideArg(l, s), d.data(), strideArg(l, d), f);
  });
}

TEST(Gaussian, ThirdRevisionBorderTypesMatchTheModelAtEachLevel) {
  std::vector<Layout> layouts = layoutsFor(1, 2, 2);
  // These widths are below 7, which the third revision must accept although the older 3x3 entry
  // points refuse them.
  layouts.push_back({3, 2, 0, 0, false});
  layouts.push_back({6, 4, 3, 1, false});
  for (const Layout& l : layouts) {
    Image<uint8_t> src(l);
    randomize(src, l.width + 7 * l.height);
    hbxtest::atEachLevel(hbx::slot::hbxFilterGaussian3x3u8_v3, [&](int level) {
      for (uint32_t type : {HBX_BORDER_IN_IMAGE, HBX_BORDER_CONSTANT, HBX_BORDER_REPLICATE}) {
        Image<uint8_t> dst(l);
        ASSERT_EQ(hbxFilterGaussian3x3u8_v3(src.data(), l.width, l.height, strideArg(l, src), dst.data(), strideArg(l, dst),
                                            type, 201),
                  HBX_OK);
        expectImage(dst, [&](uint32_t x, uint32_t y) { return gauss3Model(src, x, y, type, 201); },
                    at(l, level) + " type " + std::to_string(type));
      }
    });
  }
}

TEST(Gaussian, WorkedExamples) {
  hbxtest::buildAllLevels();
  // In-image border on 2 x 2: (4 x itself + 2 x each neighbour + the diagonal) / 9.
  Image<uint8_t> s(2, 2), d(2, 2);
  s.fill([](uint32_t x, uint32_t y) { return static_cast<uint8_t>(10 + 10 * x + 20 * y); });
  ASSERT_EQ(hbxFilterGaussian3x3u8_v3(s.data(), 2, 2, 0, d.data(), 0, HBX_BORDER_IN_IMAGE, 0), HBX_OK);
  // Source rows are 10 20 and 30 40. Top right: 4 x 20 + 2 x 10 + 2 x 40 + 30 = 210, and 210 / 9 =
  // 23.3 gives 23; bottom left, 240 / 9 = 26.7 gives 26.
  const uint8_t want[] = {20, 23, 26, 30};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.at(i % 2, i / 2), want[i]);

  // A flat image stays flat everywhere, except the constant border's own value.
  Image<uint8_t> flat(9, 7), out(9, 7);
  flat.fill([](uint32_t, uint32_t) { return uint8_t{100}; });
  hbxFilterGaussian5x5u8_v2(flat.data(), 9, 7, 0, out.data(), 0, 1);
  expectImage(out, [](uint32_t, uint32_t) { return 100; }, "flat 5x5");
  hbxFilterGaussian3x3u8_v3(flat.data(), 9, 7, 0, out.data(), 0, HBX_BORDER_CONSTANT, 0);
  // At the corner 9 of the 16 weights lie in the image, so 900 / 16 = 56.25 gives 56.
  EXPECT_EQ(out.at(0, 0), (7 * 0 + 9 * 100) >> 4);
  EXPECT_EQ(out.at(4, 3), 100);

  // 16-bit 5x5: a border mean of -2.5 gives -2, an interior sum of -640 gives -3.
  Image<int16_t> a(5, 5), b(5, 5), r(5, 5);
  a.fill([](uint32_t, uint32_t) { return int16_t{0}; });
  b.fill([](uint32_t, uint32_t) { return int16_t{0}; });
  a.set(2, 0, -10), a.set(2, 1, -3), a.set(1, 2, -2);  // top middle: -440 / 176
  b.set(2, 2, -10), b.set(2, 1, -10), b.set(0, 1, -10);  // centre: -640 / 256
  // Both means are -2.5, so the pair of results tells truncation at the border from flooring
  // inside. The 176 is (6 + 4 + 1) x 16, the weight of the three rows within the image.
  hbxFilterGaussian5x5s16(a.data(), 5, 5, r.data(), 1);
  EXPECT_EQ(r.at(2, 0), -2);
  hbxFilterGaussian5x5s16(b.data(), 5, 5, r.data(), 1);
  EXPECT_EQ(r.at(2, 2), -3);
}

TEST(Gaussian, Width2To6GivesOnlyTheValueLine) {
  hbxtest::buildAllLevels();
  // A global that outlives the test, hence the reset to 0 at the end.
  libLogPrint = 1;
  for (uint32_t w = 2; w <= 7; ++w) {
    Image<uint8_t> s(w, 4), d(w, 4);
    randomize(s, w);
    d.fill([](uint32_t, uint32_t) { return kKeep; });
    hbxtest::LogCapture log;
    hbxFilterGaussian3x3u8(s.data(), w, 4, d.data(), 1);
    hbxFilterGaussian3x3u8_v2(s.data(), w, 4, 0, d.data(), 0, 1);
    if (w < 7) {
      // One line from each of the two calls. Matching the total against the error count rules out
      // lines of other priorities.
      EXPECT_EQ(log.lines.size(), 2u) << w;
      EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 2u) << "value lines only, no debug line";
      expectImage(d, [](uint32_t, uint32_t) { return kKeep; }, "untouched");
    } else {
      EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 0u);
      expectImage(d, [&](uint32_t x, uint32_t y) { return gaussModel(s, 1, x, y, 1, kKeep); }, "w 7");
    }
  }
  libLogPrint = 0;
}

TEST(Gaussian, BadArgumentsTouchNothing) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(16, 16), d(16, 16);
  Image<int16_t> s16(16, 16), d16(16, 16);
  d.fill([](uint32_t, uint32_t) { return kKeep; });
  d16.fill([](uint32_t, uint32_t) { return int16_t{kKeep}; });
  // Each call breaks a size, pointer or stride rule. The strides of 15 fall one byte short of the
  // 16-byte row, and the 32-bit case has two null pointers but may still log just one line.
  const std::vector<std::function<void()>> rejected = {
      [&] { hbxFilterGaussian3x3u8(s.data(), 16, 1, d.data(), 1); },
      [&] { hbxFilterGaussian3x3u8(s.data(), 1, 16, d.data(), 1); },
      [&] { hbxFilterGaussian3x3u8_v2(nullptr, 16, 16, 0, d.data(), 0, 1); },
      [&] { hbxFilterGaussian3x3u8_v2(s.data(), 16, 16, 15, d.data(), 0, 1); },
      [&] { hbxFilterGaussian5x5u8(s.data(), 4, 16, d.data(), 1); },
      [&] { hbxFilterGaussian5x5u8_v2(s.data(), 16, 16, 0, d.data(), 15, 1); },
      [&] { hbxFilterGaussian11x11u8(s.data(), 16, 10, d.data(), 1); },
      [&] { hbxFilterGaussian11x11u8_v2(s.data(), 16, 16, 0, nullptr, 0, 1); },
      [&] { hbxFilterGaussian5x5s16_v2(s16.data(), 16, 16, 16, d16.data(), 0, 1); },  // stride w is below 2w
      [&] { hbxFilterGaussian5x5s16(s16.data(), 16, 4, d16.data(), 1); },
      [&] { hbxFilterGaussian5x5s32_v2(nullptr, 16, 16, 0, nullptr, 0, 1); },
  };
  for (size_t i = 0; i < rejected.size(); ++i) {
    hbxtest::LogCapture log;
    rejected[i]();
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u) << "case " << i;
  }
  EXPECT_EQ(hbxFilterGaussian3x3u8_v3(s.data(), 16, 16, 0, d.data(), 0, 3, 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxFilterGaussian3x3u8_v3(s.data(), 1, 16, 0, d.data(), 0, 0, 0), HBX_BAD_ARGUMENT);
  // The untouched checks come last so that they cover the third revision's rejected calls as well.
  expectImage(d, [](uint32_t, uint32_t) { return kKeep; }, "untouched");
  expectImage(d16, [](uint32_t, uint32_t) { return kKeep; }, "untouched");
}

TEST(Gaussian, ExportedWeightTables) {
  int64_t sum = 0;
  for (int i = 0; i < 121; ++i) {
    // i / 11 is the row and i % 11 the column, shifted to -5..5. The centre, i = 60, is 252 x 252
    // = 63504.
    EXPECT_EQ(knl11x11[i], binom(5, i / 11 - 5) * binom(5, i % 11 - 5));
    sum += knl11x11[i];
  }
  EXPECT_EQ(sum, 1 << 20);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(knl5x5[i], binom(2, i / 5 - 2) * binom(2, i % 5 - 2));
}

}  // namespace
