// Foreground search: against a model of block means taken from the pixels, the tables at the
// tightest stride, the stride defaults, the level rules and the rejections.
#include <gtest/gtest.h>

#include <random>

#include "tests/features/flow_testing.h"

namespace {
using cornertest::gSeen;
using Foreground = flowtest::Fixture;
constexpr hbx::SlotRef kSlot = hbx::slot::hbxFindForegroundIntegrateImageYCbCr420u32;

// A frame: luma w x h, chroma (w/2) x (h/2) pairs, and its three tables at the given strides.
struct Frame {
  uint32_t w, h, cs;  // cs: chroma row bytes, at least w
  std::vector<uint8_t> y, c;
  hbxtest::Plane ty, tcb, tcr;
  // With like set, the pixels are copied from that frame and rng is not advanced; otherwise they
  // are random. The change is added modulo 256, so with 40 a luma of 230 becomes 14. For h = 1
  // there is no chroma row, yet the planes keep one row and c keeps its two spare bytes.
  Frame(uint32_t w_, uint32_t h_, uint32_t sy, uint32_t sc, std::mt19937& rng, const Frame* like, int change)
      : w(w_), h(h_), y(size_t{w_} * h_), cs((w_ + 1) / 2 * 2), c(size_t{cs} * (h_ / 2) + 2),
        ty(4 * w_, h_, sy), tcb(4 * (w_ / 2), h_ / 2 ? h_ / 2 : 1, sc), tcr(4 * (w_ / 2), h_ / 2 ? h_ / 2 : 1, sc) {
    for (size_t i = 0; i < y.size(); ++i) y[i] = like ? like->y[i] : uint8_t(rng() % 256);
    for (size_t i = 0; i < c.size(); ++i) c[i] = like ? like->c[i] : uint8_t(rng() % 256);
    // A changed rectangle in the lower right quarter.
    if (change)
      for (uint32_t yy = h / 2; yy < h; ++yy)
        for (uint32_t x = w / 2; x < w; ++x) y[yy * w + x] = uint8_t(y[yy * w + x] + change);
    // The tables must be built last, since they have to reflect the changed rectangle.
    hbxIntegrateImageYCbCr420PseudoPlanaru8(y.data(), c.data(), w, h, w, cs, ty.as<uint32_t>(),
                                            tcb.as<uint32_t>(), tcr.as<uint32_t>(), ty.stride(), tcb.stride(),
                                            tcr.stride());
  }
};

// Chroma bytes are interleaved, so plane 1 reads the first byte of each pair and plane 2 the
// second. The block must not be empty, or the division is by zero; model checks this before
// calling.
double blockMean(const Frame& f, int plane, uint64_t x0, uint64_t y0, uint64_t x1, uint64_t y1) {
  double s = 0;
  for (uint64_t y = y0; y < y1; ++y)
    for (uint64_t x = x0; x < x1; ++x) s += plane == 0 ? f.y[y * f.w + x] : f.c[y * f.cs + 2 * x + plane - 1];
  return s / double((x1 - x0) * (y1 - y0));
}

std::vector<uint8_t> model(const Frame& a, const Frame& b, uint32_t cols, uint32_t rows, float t) {
  std::vector<uint8_t> m;
  for (uint64_t j = 0; j < rows; ++j)
    for (uint64_t i = 0; i < cols; ++i) {
      // Integer division spreads the remainder over the blocks: w = 37 in 5 columns gives edges 0,
      // 7, 14, 22, 29, 37. With more columns than pixels some blocks are empty, as 0 to 0 for the
      // first of 40 columns over w = 33; these keep d = 0.
      const uint64_t x0 = i * a.w / cols, x1 = (i + 1) * a.w / cols, y0 = j * a.h / rows, y1 = (j + 1) * a.h / rows;
      double d = 0;
      if (x1 > x0 && y1 > y0) {
        d = std::fabs(blockMean(a, 0, x0, y0, x1, y1) - blockMean(b, 0, x0, y0, x1, y1));
        // Halving the edges can leave no chroma: luma columns 0 to 1 become 0 to 0, and the block
        // is then judged by luma alone.
        const uint64_t u1 = std::min<uint64_t>(x1 / 2, a.w / 2), v1 = std::min<uint64_t>(y1 / 2, a.h / 2);
        if (u1 > x0 / 2 && v1 > y0 / 2)
          for (int p : {1, 2}) d += std::fabs(blockMean(a, p, x0 / 2, y0 / 2, u1, v1) - blockMean(b, p, x0 / 2, y0 / 2, u1, v1));
      }
      // The comparison is strict, so an empty block stays 0 even at t = 0.
      m.push_back(d > t ? 255 : 0);
    }
  return m;
}

TEST_F(Foreground, EveryLevelMatchesTheBlockModel) {
  struct Case {
    uint32_t w, h, cols, rows;
    bool tight;  // tables at 4 x width, no padding
    float t;
  } cases[] = {{64, 48, 8, 6, false, 3.0f}, {37, 29, 5, 4, true, 2.0f}, {33, 17, 40, 20, true, 1.0f},
               {1, 1, 1, 1, true, 0.0f},    {96, 64, 3, 7, false, 0.5f}};
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    // The padded strides equal the defaults, 4 (w + 8) and 4 (w/2 + 8). That is why the call below
    // can pass 0 for them; tables of any other width would be misread.
    const uint32_t sy = c.tight ? 4 * c.w : 4 * (c.w + 8), sc = c.tight ? 4 * (c.w / 2) : 4 * (c.w / 2 + 8);
    Frame bg(c.w, c.h, sy, sc, rng, nullptr, 0);
    Frame cur(c.w, c.h, sy, sc, rng, &bg, 40);
    const auto want = model(cur, bg, c.cols, c.rows, c.t);
    for (int level = 0; level < HBX_NUM_LEVELS; ++level) {
      hbxtest::setLevel(kSlot, level);
      // Three spare bytes per mask row show up a kernel that ignores the mask stride.
      hbxtest::Plane mask(c.cols, c.rows, c.cols + 3);
      hbxFindForegroundIntegrateImageYCbCr420u32(cur.ty.as<uint32_t>(), cur.tcb.as<uint32_t>(), cur.tcr.as<uint32_t>(),
                                                 bg.ty.as<uint32_t>(), bg.tcb.as<uint32_t>(), bg.tcr.as<uint32_t>(), c.w,
                                                 c.h, c.tight ? sy : 0, c.tight ? sc : 0, c.tight ? sc : 0,
                                                 mask.data(), c.cols, c.rows, mask.stride(), c.t);
      EXPECT_TRUE(hbxtest::samePayload(mask, want)) << c.w << "x" << c.h << " in " << c.cols << "x" << c.rows;
      EXPECT_TRUE(mask.guardsIntact());
    }
  }
}

TEST_F(Foreground, DefaultsRulesAndRejections) {
  alignas(16) static uint32_t t[8 * 1024];
  alignas(16) static uint8_t m[1024];
  using F = decltype(hbxFindForegroundIntegrateImageYCbCr420u32);
  cornertest::installSpies<F>(kSlot);
  // Zero strides: 4 (w + 8) and 4 (w/2 + 8); an odd width halves like the even one below it.
  hbxtest::setLevel(kSlot, 0);
  for (uint32_t w : {20u, 21u}) {
    hbxFindForegroundIntegrateImageYCbCr420u32(t, t, t, t, t, t, w, 10, 0, 0, 0, m, 4, 3, 0, 1.0f);
    // Arguments 8 to 10 are the table strides and 14 is the mask stride, whose zero becomes the
    // column count, 4. For w = 21 the chroma stride is 4 x (10 + 8) = 72, as for w = 20.
    EXPECT_EQ(gSeen.args.at(8), 4 * (w + 8));
    EXPECT_EQ(gSeen.args.at(9), 4u * (10 + 8));
    EXPECT_EQ(gSeen.args.at(10), 4u * (10 + 8));
    EXPECT_EQ(gSeen.args.at(14), 4u);
  }
  // want is the level that should run when level is requested. The offset counts uint32_t entries,
  // so 1 moves the first table 4 bytes off its 16 byte alignment.
  struct Case {
    int level;
    bool checks;
    uint32_t w, h, cols, rows, offset;
    int want;
  } cases[] = {{2, true, 158, 158, 8, 8, 0, 1},   // (w + 1)(h + 1) = 25281 and a small mask
               {2, true, 159, 159, 8, 8, 0, 2},   // 25600
               {2, true, 16, 16, 160, 160, 0, 2}, // a large mask
               {2, false, 16, 16, 1, 1, 0, 2},    {3, false, 32, 4, 8, 2, 0, 3},
               {3, false, 24, 4, 8, 2, 0, 1},     {3, false, 32, 4, 8, 2, 1, 1}};
  for (const Case& c : cases) {
    hbxtest::setLevel(kSlot, c.level);
    HW_constraint_checks_enable = c.checks;
    // Cleared so that a level recorded by the previous case cannot pass for this one.
    gSeen = {};
    hbxFindForegroundIntegrateImageYCbCr420u32(t + c.offset, t, t, t, t, t, c.w, c.h, 0, 0, 0, m, c.cols, c.rows, 0, 1.0f);
    EXPECT_EQ(gSeen.level, c.want) << c.w << "x" << c.h << " mask " << c.cols << "x" << c.rows;
  }
  // The spies are removed first, so that the calls below meet the real argument checks at each
  // level.
  cornertest::restoreSpies();
  HW_constraint_checks_enable = 0;
  for (int level = 0; level < HBX_NUM_LEVELS; ++level) {
    hbxtest::setLevel(kSlot, level);
    // The value 7 is neither 0 nor 255, so any mask write would be noticed.
    std::fill(m, m + sizeof m, 7);
    hbxtest::LogCapture log;
    auto call = [&](const uint32_t* a, uint8_t* out, uint32_t w, uint32_t h, uint32_t sy, uint32_t sc, uint32_t cols,
                    uint32_t rows, uint32_t ms) {
      hbxFindForegroundIntegrateImageYCbCr420u32(a, t, t, t, t, t, w, h, sy, sc, sc, out, cols, rows, ms, 1.0f);
    };
    call(nullptr, m, 8, 8, 0, 0, 2, 2, 0);
    call(t, nullptr, 8, 8, 0, 0, 2, 2, 0);
    call(t, m, 0, 8, 0, 0, 2, 2, 0);
    call(t, m, 8, 0, 0, 0, 2, 2, 0);
    call(t, m, 8, 8, 0, 0, 0, 2, 0);
    call(t, m, 8, 8, 0, 0, 2, 0, 0);
    // The last three calls have strides that are too short: 28 against 4 x 8 = 32 for luma, 12
    // against 4 x 4 = 16 for chroma, and 1 against 2 mask columns.
    call(t, m, 8, 8, 28, 0, 2, 2, 0);
    call(t, m, 8, 8, 0, 12, 2, 2, 0);
    call(t, m, 8, 8, 0, 0, 2, 2, 1);
    // Each of the nine calls has one bad argument and must log one error.
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 9u);
    EXPECT_EQ(std::count(m, m + sizeof m, 7), static_cast<long>(sizeof m));
  }
}

}  // namespace
