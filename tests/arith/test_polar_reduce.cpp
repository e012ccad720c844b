// Magnitude, phase, averages and min/max location: worked examples, corner values, every
// entry point at every level against a model, rejections and level rules.
#include <climits>
#include <random>

#include "tests/arith/arith_test.h"

namespace {
using namespace arithtest;
using hbxtest::Plane;

// Models, written from the formulas: the approximations themselves are the frame's.
int16_t modelMagnitude(int16_t x, int16_t y) {
  const int64_t s = int64_t{x} * x + int64_t{y} * y;  // 2^31 for (-32768, -32768)
  const float f = static_cast<float>(s);
  // Multiplying f by its approximate reciprocal root gives the approximate root. The product can
  // land just below the true value, which matters because the next line truncates.
  const float m = f * hbxIsqrt(f);
  // The clamp comes before the narrowing: the largest magnitude is about 46341, which would turn
  // negative as int16_t.
  return static_cast<int16_t>(std::min<int64_t>(static_cast<int64_t>(m), 32767));
}
uint8_t modelPhase(int16_t x, int16_t y) {
  // The angle is in quarter turns, so one unit becomes 64 steps of 256: (0, 1) gives 1 and then
  // 64.
  const float a = hbxAtan2(static_cast<float>(y), static_cast<float>(x));
  const float t = (a * 0.25f) * 256.0f;
  // Rounds halves up, adding 0.5 in double so that the addition itself does not round. The mask
  // folds the circle: -64 becomes 192, and 256 becomes 0.
  return static_cast<uint8_t>(static_cast<int64_t>(std::floor(static_cast<double>(t) + 0.5)) & 255);
}

class PolarReduce : public ::testing::Test {
 protected:
  void SetUp() override { hbxtest::buildAllLevels(); }
};

TEST_F(PolarReduce, WorkedExamples) {
  // Runs a 1 x 1 image on the addresses of the parameters. m starts at -1, which no case expects,
  // so an output left unwritten would fail.
  auto mag = [](int16_t x, int16_t y) {
    int16_t m = -1;
    EXPECT_EQ(hbxMagnitudes16(&x, 1, 1, 0, &y, 0, &m, 0), HBX_OK);
    return m;
  };
  // 25 times the approximate reciprocal root falls just short of 5 and truncates to 4. The same
  // effect turns 1 into 0 and 100 into 99 below.
  EXPECT_EQ(mag(3, 4), 4);
  EXPECT_EQ(mag(0, 0), 0);
  EXPECT_EQ(mag(1, 0), 0);
  EXPECT_EQ(mag(100, 0), 99);
  EXPECT_EQ(mag(32767, 32767), 32767);
  // The smallest pair of equal components whose true length, about 32768.7, no longer fits
  // int16_t.
  EXPECT_EQ(mag(23171, 23171), 32767);
  EXPECT_EQ(mag(-32768, -32768), 32767);  // the one sum of squares beyond 2^31 - 1
  auto phase = [](int16_t x, int16_t y) {
    uint8_t p = 7;
    EXPECT_EQ(hbxPhases16(&x, 1, 1, 0, &y, 0, &p, 0), HBX_OK);
    return p;
  };
  // Each row is x, y and the expected phase. (3, 4) lies at 53.13 degrees, and 53.13 / 360 * 256 =
  // 37.8 rounds to 38. (32767, -1) is a hair below the axis and must come out as 0, not 255.
  const int16_t dirs[][3] = {{1, 0, 0}, {0, 1, 64}, {-1, 0, 128}, {0, -1, 192}, {1, 1, 32}, {1, -1, 224},
                             {0, 0, 0}, {32767, -1, 0}, {3, 4, 38}};
  for (const auto& d : dirs) EXPECT_EQ(phase(d[0], d[1]), d[2]) << d[0] << "," << d[1];

  float avg = 0;
  const uint8_t u8[4] = {1, 2, 3, 4};
  hbxAverageu8(u8, 2, 2, 0, &avg);
  EXPECT_EQ(avg, 2.5f);
  const int32_t s32[2] = {-3, 4};
  hbxAverages32(s32, 2, 1, 0, &avg);
  EXPECT_EQ(avg, 0.5f);
  // An empty image is not an error for the averages: nothing is logged, and the zero count makes
  // the result NaN.
  EXPECT_EQ(errorLines([&] { hbxAverages32(s32, 0, 1, 0, &avg); }), 0u);
  EXPECT_TRUE(std::isnan(avg));
}

// Every level against the model on all small vectors, the axes, the extremes and random ones.
TEST_F(PolarReduce, MagnitudeAndPhaseOnCornerAndRandomVectors) {
  // x and y grow in step, so index i names one vector in both. The whole set is passed as a single
  // row of n elements.
  std::vector<int16_t> x, y;
  for (int a = -40; a <= 40; ++a)
    for (int b = -40; b <= 40; ++b) x.push_back(static_cast<int16_t>(a)), y.push_back(static_cast<int16_t>(b));
  // 23170 and 23171 straddle the point where two equal components exceed 32767 in length; the
  // extremes cover the largest sums of squares.
  const int16_t edge[] = {-32768, -32767, -23171, -1, 0, 1, 181, 23170, 23171, 32766, 32767};
  for (int16_t a : edge)
    for (int16_t b : edge) x.push_back(a), y.push_back(b);
  std::mt19937 rng(5);
  // The cast keeps the low 16 bits of each draw, so the full int16_t range turns up.
  for (int i = 0; i < 200000; ++i) x.push_back(static_cast<int16_t>(rng())), y.push_back(static_cast<int16_t>(rng()));
  const uint32_t n = static_cast<uint32_t>(x.size());
  // The models call the same hbxIsqrt and hbxAtan2 as their reference, so results are compared
  // exactly, with no tolerance for any level or target.
  eachLevelAndTarget(hbx::slot::hbxMagnitudes16, [&](const std::string& where) {
    std::vector<int16_t> m(n);
    ASSERT_EQ(hbxMagnitudes16(x.data(), n, 1, 0, y.data(), 0, m.data(), 0), HBX_OK);
    for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(m[i], modelMagnitude(x[i], y[i])) << where << " (" << x[i] << ", " << y[i] << ")";
  });
  eachLevelAndTarget(hbx::slot::hbxPhases16, [&](const std::string& where) {
    std::vector<uint8_t> p(n);
    ASSERT_EQ(hbxPhases16(x.data(), n, 1, 0, y.data(), 0, p.data(), 0), HBX_OK);
    for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(p[i], modelPhase(x[i], y[i])) << where << " (" << x[i] << ", " << y[i] << ")";
  });
}

TEST_F(PolarReduce, MagnitudeAndPhaseAtEveryLayout) {
  // Unpacks pointer and stride of both sources for the two sweeps below.
  auto xy = [](Pass& r) {
    auto& s = *r.src;
    return std::tuple(s[0].ptr<int16_t>(), s[0].stride, s[1].ptr<int16_t>(), s[1].stride);
  };
  // The first lambda makes the call, the second gives the expected value of element i in row y
  // from the same position in both sources.
  sweep<int16_t>({hbx::slot::hbxMagnitudes16, {{2, 2}, {2, 2}}, {2, 2}},
                 [&](Pass& r) {
                   auto [x, sx, y, sy] = xy(r);
                   EXPECT_EQ(hbxMagnitudes16(x, r.w, r.h, sx, y, sy, r.dst->ptr<int16_t>(), r.dst->stride), HBX_OK);
                 },
                 [](const Pass& r, uint32_t y, size_t i) { return modelMagnitude(r.in<int16_t>(0, y, i), r.in<int16_t>(1, y, i)); });
  sweep<uint8_t>({hbx::slot::hbxPhases16, {{2, 2}, {2, 2}}, {1, 1}},
                 [&](Pass& r) {
                   auto [x, sx, y, sy] = xy(r);
                   EXPECT_EQ(hbxPhases16(x, r.w, r.h, sx, y, sy, r.dst->ptr<uint8_t>(), r.dst->stride), HBX_OK);
                 },
                 [](const Pass& r, uint32_t y, size_t i) { return modelPhase(r.in<int16_t>(0, y, i), r.in<int16_t>(1, y, i)); });
}

TEST_F(PolarReduce, PolarRejections) {
  int16_t x[4] = {}, d[4] = {5, 5, 5, 5};
  uint8_t p[4] = {5, 5, 5, 5};
  // Stays active over all the refused calls: these functions report through the status alone and
  // must log nothing.
  hbxtest::LogCapture log;
  EXPECT_EQ(hbxMagnitudes16(nullptr, 2, 2, 0, x, 0, d, 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxMagnitudes16(x, 2, 0, 0, x, 0, d, 0), HBX_BAD_ARGUMENT);
  // Strides count bytes, so two int16_t need 4 and 3 is too small. The u8 destination below needs
  // only 2, and 1 is refused.
  EXPECT_EQ(hbxMagnitudes16(x, 2, 2, 3, x, 0, d, 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxPhases16(x, 2, 2, 0, x, 0, p, 1), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxPhases16(x, 2, 2, 0, x, 3, p, 0), HBX_BAD_ARGUMENT);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(std::vector<int16_t>(d, d + 4), std::vector<int16_t>(4, 5));
  EXPECT_EQ(std::vector<uint8_t>(p, p + 4), std::vector<uint8_t>(4, 5));
  // dstStride 0 writes rows w bytes apart; w is accepted as the stride of the u8 plane.
  const int16_t ax[4] = {1, 0, -1, 0}, ay[4] = {0, 1, 0, -1};
  // The four axis directions in reading order, so a row written to the wrong place would change
  // the result.
  EXPECT_EQ(hbxPhases16(ax, 2, 2, 0, ay, 0, p, 0), HBX_OK);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{0, 64, 128, 192}));
  EXPECT_EQ(hbxPhases16(ax, 2, 2, 0, ay, 0, p, 2), HBX_OK);
}

// ---- Averages ---------------------------------------------------------------------------------
TEST_F(PolarReduce, AveragesAtEveryLayout) {
  for (const Layout& l : hbxtest::standardLayouts()) {
    Image s32(l, 4 * l.width, l.height, 4), u8(l, l.width, l.height);
    s32.plane.fillRandom(11), u8.plane.fillRandom(12);
    // Random 32-bit values can leave the int32_t range after two pixels, so the expected sum is
    // kept in 64 bits.
    int64_t sum32 = 0;
    uint64_t sum8 = 0;
    for (uint32_t y = 0; y < l.height; ++y)
      for (uint32_t x = 0; x < l.width; ++x) sum32 += get<int32_t>(s32.row(y), x), sum8 += u8.row(y)[x];
    // The expected average is the integer sum, converted to float once and then divided by the
    // count. Adding up in float could round differently and fail the exact comparison.
    const float n = static_cast<float>(l.width * l.height);
    eachLevelAndTarget(hbx::slot::hbxAverages32, [&](const std::string& where) {
      float avg = 0;
      hbxAverages32(s32.ptr<int32_t>(), l.width, l.height, s32.stride, &avg);
      EXPECT_EQ(avg, static_cast<float>(sum32) / n) << hbxtest::describe(l) << " " << where;
    });
    eachLevelAndTarget(hbx::slot::hbxAverageu8, [&](const std::string& where) {
      float avg = 0;
      hbxAverageu8(u8.ptr<uint8_t>(), l.width, l.height, u8.stride, &avg);
      EXPECT_EQ(avg, static_cast<float>(sum8) / n) << hbxtest::describe(l) << " " << where;
    });
  }
}

TEST_F(PolarReduce, ByteSumWrapsAtTwoToThe32) {
  const uint32_t w = 4097, h = 4112;  // 16846864 pixels of 255
  Plane big(w, h);
  big.fill(255);
  // 255 * 16846864 = 4295950320 exceeds 2^32 by 983024, and the cast keeps just that rest. The
  // expected average is therefore about 0.058 instead of 255. The count itself is even and below
  // 2^25, so it converts to float exactly.
  const float want = static_cast<float>(static_cast<uint32_t>(uint64_t{255} * w * h)) / static_cast<float>(w * h);
  for (int level : {HBX_LEVEL_REFERENCE, HBX_LEVEL_VECTOR}) {
    hbxtest::setLevel(hbx::slot::hbxAverageu8, level);
    float avg = 0;
    hbxAverageu8(big.data(), w, h, 0, &avg);
    EXPECT_EQ(avg, want) << level;
  }
}

TEST_F(PolarReduce, AverageRejectionsAndLevelRules) {
  Plane p(64 * 600, 1);
  // Stays 9 through the three refused calls; the valid calls further down overwrite it.
  float avg = 9;
  EXPECT_EQ(errorLines([&] { hbxAverageu8(nullptr, 4, 4, 0, &avg); }), 1u);
  EXPECT_EQ(errorLines([&] { hbxAverageu8(p.data(), 4, 4, 0, nullptr); }), 1u);
  EXPECT_EQ(errorLines([&] { hbxAverages32(p.as<int32_t>(), 4, 4, 15, &avg); }), 1u);
  EXPECT_EQ(avg, 9);
  // The DSP limit is again 25344 bytes. Most DSP cases use 25600, just above it, so that another
  // rule decides: widths 64 and 16 stay, while 8 and 20 fall back. 176 x 144 is exactly 25344 and
  // falls back on size alone.
  struct Case {
    const char* what;
    int level;
    std::function<void()> call;
    int want;
  } cases[] = {
      {"u8 w 64", HBX_LEVEL_DSP, [&] { hbxAverageu8(p.data(), 64, 400, 0, &avg); }, HBX_LEVEL_DSP},
      {"u8 w 8", HBX_LEVEL_DSP, [&] { hbxAverageu8(p.data(), 8, 3200, 0, &avg); }, HBX_LEVEL_VECTOR},
      {"u8 w 20", HBX_LEVEL_DSP, [&] { hbxAverageu8(p.data(), 20, 1280, 24, &avg); }, HBX_LEVEL_VECTOR},
      {"u8 w 16", HBX_LEVEL_DSP, [&] { hbxAverageu8(p.data(), 16, 1600, 0, &avg); }, HBX_LEVEL_DSP},
      {"u8 at the limit", HBX_LEVEL_DSP, [&] { hbxAverageu8(p.data(), 176, 144, 0, &avg); }, HBX_LEVEL_VECTOR},
      {"s32 4wh", HBX_LEVEL_DSP, [&] { hbxAverages32(p.as<int32_t>(), 8, 800, 0, &avg); }, HBX_LEVEL_DSP},
      {"s32 misaligned", HBX_LEVEL_DSP, [&] { hbxAverages32(p.as<int32_t>() + 1, 8, 790, 0, &avg); }, HBX_LEVEL_VECTOR},
      {"GPU aligned", HBX_LEVEL_GPU, [&] { hbxAverages32(p.as<int32_t>(), 3, 2, 16, &avg); }, HBX_LEVEL_GPU},
      {"GPU stride not %8", HBX_LEVEL_GPU, [&] { hbxAverages32(p.as<int32_t>(), 3, 2, 0, &avg); }, HBX_LEVEL_VECTOR},
      {"GPU 8-byte src", HBX_LEVEL_GPU, [&] { hbxAverageu8(p.data() + 8, 3, 2, 8, &avg); }, HBX_LEVEL_VECTOR},
  };
  // The expected fallbacks hold only with the checks on, so the test sets the global itself.
  HW_constraint_checks_enable = 1;
  for (const Case& c : cases) {
    // A case does not say which of the two functions it calls, so both slots get its level.
    hbxtest::setLevel(hbx::slot::hbxAverageu8, c.level);
    hbxtest::setLevel(hbx::slot::hbxAverages32, c.level);
    EXPECT_EQ(calledLevel(c.call), c.want) << c.what;
  }
}

// ---- Min and max location ---------------------------------------------------------------------
struct Found {
  // A double holds every value of the 8, 16 and 32-bit types and of float exactly, so one struct
  // serves all element types.
  double lo, hi;  // values, widened
  // x and y of the minimum, then x and y of the maximum.
  uint32_t pos[4];
  // Stricter than == on zeros and looser on NaN: -0.0 and 0.0 count as different, two NaNs as
  // equal. The tests need both to pin down which of several equal elements was chosen.
  bool operator==(const Found& o) const {
    const bool nanLo = std::isnan(lo) && std::isnan(o.lo), nanHi = std::isnan(hi) && std::isnan(o.hi);
    return (nanLo || (lo == o.lo && std::signbit(lo) == std::signbit(o.lo))) &&
           (nanHi || (hi == o.hi && std::signbit(hi) == std::signbit(o.hi))) && std::equal(pos, pos + 4, o.pos);
  }
};
// Lets a failed EXPECT_EQ print values and positions.
std::ostream& operator<<(std::ostream& s, const Found& f) {
  return s << f.lo << " at (" << f.pos[0] << ", " << f.pos[1] << "), " << f.hi << " at (" << f.pos[2] << ", " << f.pos[3] << ")";
}

template <class T>
using MinMaxFn = hbxStatus (*)(const T*, uint32_t, uint32_t, uint32_t, T*, T*, uint32_t*, uint32_t*, uint32_t*, uint32_t*);

// Meant for arguments the function accepts, since lo and hi are read back without a starting
// value. The status is handed out only when the caller asks for it.
template <class T>
Found find(MinMaxFn<T> fn, const T* src, uint32_t w, uint32_t h, uint32_t stride, hbxStatus* status = nullptr) {
  T lo, hi;
  Found f{};
  const hbxStatus s = fn(src, w, h, stride, &lo, &hi, &f.pos[0], &f.pos[1], &f.pos[2], &f.pos[3]);
  if (status) *status = s;
  f.lo = lo, f.hi = hi;
  return f;
}
// A scan from the start: strict comparisons keep the first occurrence.
template <class T>
Found model(const uint8_t* src, uint32_t w, uint32_t h, uint32_t step) {
  // Both results start from element (0, 0). If that is NaN, every comparison is false and NaN at
  // (0, 0) remains; a NaN further on is skipped for the same reason.
  T lo = get<T>(src, 0), hi = lo;
  Found f{};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // step counts bytes, and the multiplication is done in size_t.
      const T v = get<T>(src + size_t{y} * step, x);
      if (v < lo) lo = v, f.pos[0] = x, f.pos[1] = y;
      if (v > hi) hi = v, f.pos[2] = x, f.pos[3] = y;
    }
  f.lo = lo, f.hi = hi;
  return f;
}

TEST_F(PolarReduce, MinMaxLocWorkedExamples) {
  const uint8_t one = 42;
  EXPECT_EQ(find<uint8_t>(hbxMinMaxLocu8, &one, 1, 1, 0), (Found{42, 42, {0, 0, 0, 0}}));
  std::vector<int16_t> grid(12 * 7, 5);
  EXPECT_EQ(find<int16_t>(hbxMinMaxLocs16, grid.data(), 12, 7, 0), (Found{5, 5, {0, 0, 0, 0}}));
  // Each extreme appears twice. -4 sits at (9, 3) and (0, 5): the earlier row wins although its
  // column is larger. 9 sits in the first and last elements, and the first one is reported.
  grid[0] = 9, grid[3 * 12 + 9] = -4, grid[5 * 12 + 0] = -4, grid[6 * 12 + 11] = 9;
  EXPECT_EQ(find<int16_t>(hbxMinMaxLocs16, grid.data(), 12, 7, 0), (Found{-4, 9, {9, 3, 0, 0}}));
  const int16_t s16[2] = {-5, 7};
  EXPECT_EQ(find<int16_t>(hbxMinMaxLocs16, s16, 2, 1, 0), (Found{-5, 7, {0, 0, 1, 0}}));
  // 65531 has the bits of -5 from the signed case above, so a signed comparison would swap minimum
  // and maximum.
  const uint16_t u16[2] = {65531, 7};
  EXPECT_EQ(find<uint16_t>(hbxMinMaxLocu16, u16, 2, 1, 0), (Found{7, 65531, {1, 0, 0, 0}}));
  // Read as signed, 0x80000000 would be the minimum and 1 the maximum.
  const uint32_t u32[3] = {0x80000000u, 1, 0xFFFFFFFFu};
  EXPECT_EQ(find<uint32_t>(hbxMinMaxLocu32, u32, 3, 1, 0), (Found{1, 4294967295.0, {1, 0, 2, 0}}));
  // f0 starts with NaN, which then stays as both results. f1 has a NaN in second place, which is
  // ignored. In f1 and f2 the zeros tie, so the one that comes first keeps its sign and position.
  const float nan = NAN, f0[3] = {nan, -1.0f, 5.0f}, f1[4] = {1.0f, nan, -0.0f, 0.0f}, f2[3] = {0.0f, -0.0f, 2.0f};
  Found f = find<float>(hbxMinMaxLocf32, f0, 3, 1, 0);
  EXPECT_TRUE(std::isnan(f.lo) && std::isnan(f.hi));
  EXPECT_EQ(std::vector<uint32_t>(f.pos, f.pos + 4), std::vector<uint32_t>(4, 0));
  EXPECT_EQ(find<float>(hbxMinMaxLocf32, f1, 4, 1, 0), (Found{-0.0, 1, {2, 0, 0, 0}}));
  EXPECT_EQ(find<float>(hbxMinMaxLocf32, f2, 3, 1, 0), (Found{0.0, 2, {0, 0, 2, 0}}));
  // A 16-bit stride of 2w + 1 reads rows every 2w bytes.
  const uint16_t rows[6] = {3, 4, 1, 9, 2, 8};
  // The odd byte is dropped, 5 / 2 * 2 = 4, giving rows {3, 4}, {1, 9} and {2, 8}: 1 at (0, 1) and
  // 9 at (1, 1).
  EXPECT_EQ(find<uint16_t>(hbxMinMaxLocu16, rows, 2, 3, 5), (Found{1, 9, {0, 1, 1, 1}}));
}

TEST_F(PolarReduce, MinMaxLocRejections) {
  Plane p(2 * 4097, 2);
  p.fill(1);
  // All six outputs start at 7, a value not present in the plane of ones, to show that a refused
  // call writes none of them.
  uint8_t lo = 7, hi = 7;
  uint32_t x0 = 7, y0 = 7, x1 = 7, y1 = 7;
  hbxtest::LogCapture log;
  auto u8 = [&](const uint8_t* s, uint32_t w, uint32_t h, uint32_t st) {
    return hbxMinMaxLocu8(s, w, h, st, &lo, &hi, &x0, &y0, &x1, &y1);
  };
  EXPECT_EQ(u8(nullptr, 4, 1, 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(u8(p.data(), 0, 1, 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(u8(p.data(), 4, 0, 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(u8(p.data(), 4, 2, 3), HBX_BAD_ARGUMENT);
  // One element over the u8 width limit; 4096 is accepted at the end of the test, and there u16
  // accepts 4097 as well.
  EXPECT_EQ(u8(p.data(), 4097, 1, 0), HBX_BAD_ARGUMENT);
  // No output is optional: leaving out a single pointer refuses the whole call.
  EXPECT_EQ(hbxMinMaxLocu8(p.data(), 4, 1, 0, &lo, &hi, &x0, &y0, nullptr, &y1), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxMinMaxLocu8(p.data(), 4, 1, 0, nullptr, &hi, &x0, &y0, &x1, &y1), HBX_BAD_ARGUMENT);
  uint16_t l16, h16;
  EXPECT_EQ(hbxMinMaxLocu16(p.as<uint16_t>(), 4, 2, 4, &l16, &h16, &x0, &y0, &x1, &y1), HBX_BAD_ARGUMENT);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(std::vector<int>({lo, hi}), std::vector<int>({7, 7}));
  EXPECT_EQ(std::vector<uint32_t>({x0, y0, x1, y1}), std::vector<uint32_t>(4, 7));
  EXPECT_EQ(u8(p.data(), 4096, 1, 0), HBX_OK);
  EXPECT_EQ(hbxMinMaxLocu16(p.as<uint16_t>(), 4097, 1, 0, &l16, &h16, &x0, &y0, &x1, &y1), HBX_OK);
}

// Random data, data with many ties and extremes placed last, at every layout and level; for
// floats also subnormals only (vector units that flush them would see ties).
template <class T>
void sweepMinMax(hbx::SlotRef slot, MinMaxFn<T> fn) {
  // Pattern 0 is plain random data, 1 makes ties, 2 puts an extreme last, and 3, for float only,
  // leaves subnormals and zeros.
  for (const Layout& l : hbxtest::standardLayouts())
    for (int pattern = 0; pattern < (std::is_floating_point_v<T> ? 4 : 3); ++pattern) {
      Image img(l, l.width * sizeof(T), l.height, sizeof(T));
      img.plane.fillRandom(21 + pattern);
      for (uint32_t y = 0; y < l.height; ++y)
        for (uint32_t x = 0; x < l.width; ++x) {
          T v = get<T>(img.row(y), x);
          if constexpr (std::is_floating_point_v<T>) {
            // A NaN in the first element would decide the whole result, so it is replaced in every
            // pattern. Pattern 2 keeps the later ones, to check that they are skipped; the others
            // replace them all with x - y.
            if (std::isnan(v) && (pattern != 2 || (x == 0 && y == 0))) v = static_cast<T>(x) - static_cast<T>(y);
            if (pattern == 3) {
              uint32_t bits;
              std::memcpy(&bits, &v, 4);
              bits &= 0x807FFFFFu;  // sign and mantissa: subnormal or zero
              std::memcpy(&v, &bits, 4);
            }
          }
          // The remainder lies between -2 and 2, so at most five distinct values are left and
          // positions depend on the first-occurrence rule.
          if (pattern == 1) v = static_cast<T>(static_cast<int>(v) % 3);
          // Checks that the very last element, often in the tail after full vectors, is looked at.
          // For unsigned types the value is 0, and an earlier 0 still wins the tie.
          if (pattern == 2 && y + 1 == l.height && x + 1 == l.width) v = std::numeric_limits<T>::lowest();
          put<T>(img.row(y), x, v);
        }
      const uint32_t step = img.plane.stride();
      // The model runs once per image, on the plane's real row distance, and each level and target
      // is compared with that one result.
      const Found want = model<T>(img.row(0), l.width, l.height, step);
      eachLevelAndTarget(slot, [&](const std::string& where) {
        hbxStatus s = -1;
        const Found got = find<T>(fn, img.ptr<T>(), l.width, l.height, img.stride, &s);
        EXPECT_EQ(s, HBX_OK);
        EXPECT_EQ(got, want) << hbxtest::describe(l) << " pattern " << pattern << " " << where;
      });
    }
}
TEST_F(PolarReduce, MinMaxLocAtEveryLayoutAndLevel) {
  sweepMinMax<uint8_t>(hbx::slot::hbxMinMaxLocu8, hbxMinMaxLocu8);
  sweepMinMax<uint16_t>(hbx::slot::hbxMinMaxLocu16, hbxMinMaxLocu16);
  sweepMinMax<int16_t>(hbx::slot::hbxMinMaxLocs16, hbxMinMaxLocs16);
  sweepMinMax<uint32_t>(hbx::slot::hbxMinMaxLocu32, hbxMinMaxLocu32);
  sweepMinMax<int32_t>(hbx::slot::hbxMinMaxLocs32, hbxMinMaxLocs32);
  sweepMinMax<float>(hbx::slot::hbxMinMaxLocf32, hbxMinMaxLocf32);
}

}  // namespace
