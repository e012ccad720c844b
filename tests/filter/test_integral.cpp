// Integral images at every level against direct sums, and the entry points' rules.
#include <numeric>

#include "tests/filter/sums_test.h"

namespace {

using namespace sumstest;

// Sum (or sum of squares) of the pixels in columns [x0, x1) and rows [y0, y1), modulo 2^32.
uint64_t boxSum(const Image<uint8_t>& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1, bool square) {
  // The ranges are half-open, so an empty one (x1 = x0) gives 0. The total is kept in 64 bits; the
  // wrap modulo 2^32 comes from the cast to uint32_t at the callers, and the 64-bit table of
  // squares is compared with it uncast.
  uint64_t t = 0;
  for (int64_t y = y0; y < y1; ++y)
    for (int64_t x = x0; x < x1; ++x) t += square ? uint64_t{s.at(x, y)} * s.at(x, y) : s.at(x, y);
  return t;
}

// Output tables padded and offset in whole entries when the layout pads the source.
template <class T>
Image<T> table(const Layout& l, uint32_t w, uint32_t h) {
  // Whole entries keep the table aligned for T: uint32_t gets 8 bytes of padding and an offset of
  // 4, uint64_t 16 and 8. A layout that passes stride 0 gets no padding, since its rows must then
  // be packed.
  return Image<T>(w, h, l.zeroStride ? 0 : (l.pad ? 2 * sizeof(T) : 0), l.offset ? sizeof(T) : 0);
}
// The stride to pass for such a table, with 0 when the layout asks for the default.
template <class T>
uint32_t arg(const Layout& l, const Image<T>& img) {
  return l.zeroStride ? 0 : img.stride();
}

TEST(Integral, WholeImageTablesMatchDirectSums) {
  hbxtest::atEachLevelAndLayout("exclusive", hbx::slot::hbxIntegrateImageu8, [](const Layout& l) {
    Image<uint8_t> s(l);
    randomize(s, l.width + 3 * l.height);
    // One extra row and column, because entry (x, y) excludes column x and row y: row 0 and column
    // 0 are zero and the last entry is the sum of the image.
    auto t = table<uint32_t>(l, l.width + 1, l.height + 1);
    hbxIntegrateImageu8_v2(s.data(), s.w, s.h, strideArg(l, s), t.data(), arg(l, t));
    expectImage(t, [&](uint32_t x, uint32_t y) { return static_cast<uint32_t>(boxSum(s, 0, 0, x, y, false)); }, "v2");
    // The first revision takes no strides, so it gets packed buffers of its own.
    Image<uint8_t> packed(l.width, l.height);
    randomize(packed, 9);
    Image<uint32_t> t1(l.width + 1, l.height + 1);
    hbxIntegrateImageu8(packed.data(), packed.w, packed.h, t1.data());
    expectImage(t1, [&](uint32_t x, uint32_t y) { return static_cast<uint32_t>(boxSum(packed, 0, 0, x, y, false)); },
                "first revision");
  }, false);
  hbxtest::atEachLevelAndLayout("inclusive with squares", hbx::slot::hbxIntegrateImageu8u64, [](const Layout& l) {
    Image<uint8_t> s(l);
    randomize(s, l.width * 5 + l.height);
    // These tables are as large as the image and include the pixel itself, hence x + 1 and y + 1
    // in the expected sums. Entry (0, 0) is the first pixel, not 0.
    auto sum = table<uint32_t>(l, l.width, l.height);
    auto sq = table<uint64_t>(l, l.width, l.height);
    hbxIntegrateImageu8u64(s.data(), s.w, s.h, strideArg(l, s), sum.data(), sq.data(), arg(l, sum), arg(l, sq));
    expectImage(sum, [&](uint32_t x, uint32_t y) { return static_cast<uint32_t>(boxSum(s, 0, 0, x + 1, y + 1, false)); },
                "sum");
    expectImage(sq, [&](uint32_t x, uint32_t y) { return boxSum(s, 0, 0, x + 1, y + 1, true); }, "sqSum");
  }, false);
}

// The tilted table by its definition: pixels (x, y) with y < Y and |x - X + 1| <= Y - 1 - y.
TEST(Integral, TiltedTableMatchesItsDefinition) {
  hbxtest::atEachLevelAndLayout("tilted", hbx::slot::hbxTiltedIntegralu8s32, [](const Layout& l) {
    Image<uint8_t> s(l);
    randomize(s, l.width + l.height);
    auto t = table<int32_t>(l, l.width + 1, l.height + 1);
    hbxTiltedIntegralu8s32(s.data(), s.w, s.h, strideArg(l, s), t.data(), arg(l, t));
    // The signed 64-bit parameters matter: x - X + 1 goes negative, which would wrap in uint32_t.
    // Entry (2, 2) takes x = 1 from row 1 and x = 0..2 from row 0, four pixels where the image is
    // wide enough; row Y = 0 is zero.
    expectImage(t, [&](int64_t X, int64_t Y) {
      int64_t sum = 0;
      for (int64_t y = 0; y < Y; ++y)
        for (int64_t x = 0; x < s.w; ++x)
          if (std::abs(x - X + 1) <= Y - 1 - y) sum += s.at(x, y);
      return static_cast<int32_t>(sum);
    }, "tilted");
  }, false);
}

TEST(Integral, PseudoPlanar420TablesMatchDirectSums) {
  hbxtest::atEachLevelAndLayout("4:2:0", hbx::slot::hbxIntegrateImageYCbCr420PseudoPlanaru8, [](const Layout& l) {
    const uint32_t w = l.width, h = l.height, cw = w / 2, ch = h / 2;
    // A chroma row holds cw pairs of bytes, Cb first, so it is as wide as the luma; with an odd
    // width its last byte is unused. The max keeps the image from being empty.
    Image<uint8_t> y(l), c(w, std::max(ch, 1u), l.pad, l.offset);
    randomize(y, w + h), randomize(c, w * h);
    // Default strides leave 8 entries beyond each row.
    Image<uint32_t> ty(w, h, l.zeroStride ? 32 : (l.pad ? 8 : 0)), tcb(std::max(cw, 1u), std::max(ch, 1u), l.zeroStride ? 32 : 0),
        tcr(std::max(cw, 1u), std::max(ch, 1u), l.zeroStride ? 32 : 4);
    const uint32_t zs = l.zeroStride;
    // Passing 0 selects the defaults, for which the tables were made 32 bytes wider per row.
    // Otherwise Cb is packed and Cr has one spare entry per row, so strides taken from the wrong
    // table show up.
    hbxIntegrateImageYCbCr420PseudoPlanaru8(y.data(), c.data(), w, h, zs ? 0 : y.stride(), zs ? 0 : c.stride(),
                                            ty.data(), tcb.data(), tcr.data(), zs ? 0 : ty.stride(),
                                            zs ? 0 : std::max(4 * cw, 4u), zs ? 0 : tcr.stride());
    expectImage(ty, [&](uint32_t x, uint32_t yy) { return static_cast<uint32_t>(boxSum(y, 0, 0, x + 1, yy + 1, false)); },
                "luma");
    // A width or height of 1 halves to 0 and leaves no chroma samples to compare, so only the
    // guards around the one-entry tables are checked. The luma has been compared by then.
    if (cw == 0 || ch == 0) {
      EXPECT_TRUE(tcb.plane.guardsIntact() && tcr.plane.guardsIntact());
      return;
    }
    // Column 2i + k picks Cb from even bytes for k = 0 and Cr from odd bytes for k = 1. The
    // uint32_t total wraps as the tables do.
    for (int k = 0; k < 2; ++k)
      expectImage(k ? tcr : tcb, [&](uint32_t x, uint32_t yy) {
        uint32_t t = 0;
        for (uint32_t j = 0; j <= yy; ++j)
          for (uint32_t i = 0; i <= x; ++i) t += c.at(2 * i + k, j);
        return t;
      }, k ? "Cr" : "Cb");
  }, false);
}

TEST(Integral, PatchTablesMatchDirectSums) {
  hbxtest::atEachLevelAndLayout("patch", hbx::slot::hbxIntegratePatchu8, [](const Layout& l) {
    Image<uint8_t> s(l);
    randomize(s, l.width ^ l.height);
    // The patch runs from a third across and a quarter down to the far edges, so it touches the
    // right and bottom borders. 10 x 9 gives px 3, py 2, pw 7, ph 7.
    const uint32_t px = l.width / 3, py = l.height / 4, pw = l.width - px, ph = l.height - py;
    Image<uint32_t> sum(pw + 1, ph + 1), sq(pw + 1, ph + 1);
    hbxIntegratePatchu8_v2(s.data(), s.w, s.h, strideArg(l, s), px, py, pw, ph, sum.data(), sq.data());
    for (int k = 0; k < 2; ++k)
      expectImage(k ? sq : sum, [&](uint32_t x, uint32_t y) {
        return static_cast<uint32_t>(boxSum(s, px, py, px + x, py + y, k));
      }, k ? "sqSum" : "sum");
  }, false);
  hbxtest::atEachLevelAndLayout("patch v3", hbx::slot::hbxIntegratePatchu8_v3, [](const Layout& l) {
    Image<uint8_t> s(l);
    randomize(s, l.width + 11);
    // Half the image rounded up, set in the bottom right corner: width 7 gives pw 4 and px 3, and
    // width 1 still gives a patch of 1.
    const uint32_t pw = (l.width + 1) / 2, ph = (l.height + 1) / 2, px = l.width - pw, py = l.height - ph;
    auto sum = table<uint32_t>(l, pw + 1, ph + 1), sq = table<uint32_t>(l, pw + 1, ph + 1);
    ASSERT_EQ(hbxIntegratePatchu8_v3(s.data(), s.w, s.h, strideArg(l, s), px, py, pw, ph, sum.data(), arg(l, sum),
                                     sq.data(), arg(l, sq)),
              HBX_OK);
    for (int k = 0; k < 2; ++k)
      expectImage(k ? sq : sum, [&](uint32_t x, uint32_t y) {
        return static_cast<uint32_t>(boxSum(s, px, py, px + x, py + y, k));
      }, k ? "sqSum" : "sum");
  }, false);
  for (uint32_t K : {12u, 18u}) {
    const hbx::SlotRef slot = K == 12 ? hbx::slot::hbxIntegratePatch12x12u8 : hbx::slot::hbxIntegratePatch18x18u8;
    hbxtest::atEachLevel(slot, [&](int level) {
      // The start 40 - K, 23 - K used below is the last one that fits: (28, 11) for 12 and (22, 5)
      // for 18. With 3 bytes of padding the stride is odd, so successive rows start at different
      // alignments.
      Image<uint8_t> s(40, 23, 3, 1);
      randomize(s, K + level);
      Image<uint32_t> sum(K + 1, K + 1), sq(K + 1, K + 1);
      (K == 12 ? hbxIntegratePatch12x12u8_v2 : hbxIntegratePatch18x18u8_v2)(s.data(), 40, 23, s.stride(), 40 - K,
                                                                           23 - K, sum.data(), sq.data());
      for (int k = 0; k < 2; ++k)
        expectImage(k ? sq : sum, [&](uint32_t x, uint32_t y) {
          return static_cast<uint32_t>(boxSum(s, 40 - K, 23 - K, 40 - K + x, 23 - K + y, k));
        }, "fixed patch level " + std::to_string(level));
    });
  }
}

TEST(Integral, LinesMatchRunningSums) {
  // Widths 7, 8 and 9 lie either side of a block of eight, and 0 is valid for
  // hbxIntegrateImageLineu8.
  for (uint32_t w : {0u, 1u, 7u, 8u, 9u, 100u, 1003u}) {
    hbxtest::atEachLevel(hbx::slot::hbxIntegrateImageLineu8, [&](int level) {
      Image<uint8_t> s(std::max(w, 1u), 1, 0, 1);
      randomize(s, w);
      Image<uint32_t> sum(std::max(w, 1u), 1), sq(std::max(w, 1u), 1);
      // A known fill tells an entry left alone from one written with 0.
      sum.plane.fill(0xEE), sq.plane.fill(0xEE);
      hbxIntegrateImageLineu8(s.data(), w, sum.data(), sq.data());
      if (w == 0) {
        EXPECT_TRUE(sum.plane.untouched() || sum.at(0, 0) == 0xEEEEEEEE) << "w 0 writes nothing";
        return;
      }
      uint32_t a = 0, b = 0;
      for (uint32_t x = 0; x < w; ++x) {
        a += s.at(x, 0), b += s.at(x, 0) * s.at(x, 0);
        ASSERT_EQ(sum.at(x, 0), a) << "level " << level << " w " << w << " x " << x;
        ASSERT_EQ(sq.at(x, 0), b) << "level " << level << " w " << w << " x " << x;
      }
    });
    // The 64-bit version rejects w = 0, as RejectedAndOutsideCallsTouchNothing checks, so the
    // sweep skips it.
    if (w == 0) continue;
    hbxtest::atEachLevel(hbx::slot::hbxIntegrateImageLine64u8, [&](int level) {
      Image<uint8_t> s(w, 1, 0, 1);
      randomize(s, w + 1);
      Image<uint64_t> sum(w, 1);
      hbxIntegrateImageLine64u8(s.data(), w, sum.data());
      uint64_t a = 0;
      // The assertion evaluates its arguments once, so a holds the running sum up to x.
      for (uint32_t x = 0; x < w; ++x) ASSERT_EQ(sum.at(x, 0), a += s.at(x, 0)) << "level " << level << " x " << x;
      EXPECT_TRUE(sum.plane.guardsIntact());
    });
  }
}

// Sums wrap modulo 2^32 the same way at every level (an all-255 image past 16,843,009 pixels
// is too large for a test; a squared patch sum past 66,051 pixels is not).
TEST(Integral, SquaredPatchSumsWrapAlike) {
  Image<uint8_t> s(300, 300);
  s.plane.fill(255);
  std::vector<uint32_t> first;
  hbxtest::atEachLevel(hbx::slot::hbxIntegratePatchu8_v3, [&](int level) {
    Image<uint32_t> sum(301, 301), sq(301, 301);
    ASSERT_EQ(hbxIntegratePatchu8_v3(s.data(), 300, 300, 0, 0, 0, 300, 300, sum.data(), 0, sq.data(), 0), HBX_OK);
    // 65025 x 90000 = 5,852,250,000 passes 2^32 and must leave 1,557,282,704. The plain sum,
    // 22,950,000, fits, so only the squares wrap.
    EXPECT_EQ(sq.at(300, 300), static_cast<uint32_t>(uint64_t{65025} * 90000)) << level;
    EXPECT_EQ(sum.at(300, 300), 255u * 90000) << level;
  });
}

TEST(Integral, RejectedAndOutsideCallsTouchNothing) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(16, 16);
  Image<uint32_t> t(17, 17), sq(17, 17);
  Image<uint64_t> t64(16, 16);
  // Table strides are in bytes and the bad ones are one short of a row: 67 = 4 x 17 - 1, 63 = 4 x
  // 16 - 1, 127 = 8 x 16 - 1. The patches miss by one too, as 10 + 7 and 5 + 12 make 17 in a width
  // of 16, while 18 x 18 is larger than the image itself.
  const std::vector<std::function<void()>> lineOnly = {
      [&] { hbxIntegrateImageu8(nullptr, 16, 16, t.data()); },
      [&] { hbxIntegrateImageu8(s.data(), 0, 16, t.data()); },
      [&] { hbxIntegrateImageu8_v2(s.data(), 16, 16, 0, t.data(), 4 * 16 + 3); },
      [&] { hbxIntegrateImageu8_v2(s.data(), 16, 16, 15, t.data(), 0); },
      [&] { hbxIntegrateImageu8u64(s.data(), 16, 16, 0, t.data(), t64.data(), 63, 0); },
      [&] { hbxIntegrateImageu8u64(s.data(), 16, 16, 0, t.data(), t64.data(), 0, 127); },
      [&] { hbxTiltedIntegralu8s32(s.data(), 16, 16, 0, reinterpret_cast<int32_t*>(t.data()), 67); },
      [&] { hbxIntegrateImageYCbCr420PseudoPlanaru8(s.data(), s.data(), 16, 16, 0, 0, t.data(), t.data(), nullptr, 0, 0, 0); },
      [&] { hbxIntegrateImageYCbCr420PseudoPlanaru8(s.data(), s.data(), 16, 16, 0, 0, t.data(), t.data(), sq.data(), 63, 0, 0); },
      [&] { hbxIntegratePatchu8(s.data(), 16, 2048, 0, 0, 4, 4, t.data(), sq.data()); },  // value line
      [&] { hbxIntegratePatchu8_v2(s.data(), 16, 16, 0, 10, 0, 7, 4, t.data(), sq.data()); },  // patch outside
      [&] { hbxIntegratePatchu8_v2(s.data(), 16, 16, 0, 0, 13, 4, 4, t.data(), sq.data()); },
      [&] { hbxIntegratePatch12x12u8(s.data(), 16, 16, 5, 0, t.data(), sq.data()); },
      [&] { hbxIntegratePatch18x18u8_v2(s.data(), 16, 16, 0, 0, 0, t.data(), sq.data()); },
      [&] { hbxIntegrateImageLineu8(s.data(), 16, nullptr, sq.data()); },
      [&] { hbxIntegrateImageLine64u8(s.data(), 0, t64.data()); },
  };
  for (int level : {0, 1}) {
    for (size_t i = 0; i < lineOnly.size(); ++i) {
      for (hbx::SlotRef sl : {hbx::slot::hbxIntegrateImageu8, hbx::slot::hbxIntegratePatchu8,
                              hbx::slot::hbxIntegratePatch12x12u8, hbx::slot::hbxIntegratePatch18x18u8})
        hbxtest::setLevel(sl, level);
      hbxtest::LogCapture log;
      lineOnly[i]();
      EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u) << "case " << i << " level " << level;
    }
    EXPECT_EQ(hbxIntegratePatchu8_v3(s.data(), 16, 16, 0, 0, 0, 16, 17, t.data(), 0, sq.data(), 0), HBX_BAD_ARGUMENT);
    // A patch 4 wide needs 4 x 5 = 20 bytes per table row, so 19 is too small.
    EXPECT_EQ(hbxIntegratePatchu8_v3(s.data(), 16, 16, 0, 0, 0, 4, 4, t.data(), 19, sq.data(), 0), HBX_BAD_ARGUMENT);
    // 4 patchW + 4 wraps to 0 in 32 bits; the stride test does not.
    EXPECT_EQ(hbxIntegratePatchu8_v3(s.data(), 16, 16, 0, 0, 0, 0x3FFFFFFF, 1, t.data(), 4, sq.data(), 4), HBX_BAD_ARGUMENT);
  }
  EXPECT_TRUE(t.plane.untouched() && sq.plane.untouched() && t64.plane.untouched());
}

TEST(Integral, FallBackRules) {
  static uint8_t buf[64] __attribute__((aligned(16)));
  // These pointers only supply addresses of known alignment. Nothing may read through them at the
  // sizes given below, which go far past 64 bytes.
  uint8_t* a = buf;        // 16-byte aligned
  uint8_t* m = buf + 4;    // 4-byte aligned only
  auto* t = reinterpret_cast<uint32_t*>(buf);
  const auto img = hbx::slot::hbxIntegrateImageu8;
  // The DSP size rule depends on the checks for 12x12, which keeps 25344 pixels with checks off
  // and falls back with them on. 18x18 falls back at 25343 either way, and keeps 25344 even with
  // checks off.
  const auto p12 = hbx::slot::hbxIntegratePatch12x12u8, p18 = hbx::slot::hbxIntegratePatch18x18u8;
  // The height limit belongs to hbxIntegratePatchu8: 2047 runs and 2048 calls nothing, shown by
  // -1, while the third revision takes 2048.
  const auto l64 = hbx::slot::hbxIntegrateImageLine64u8, p = hbx::slot::hbxIntegratePatchu8;
  // 255 x 16,843,009 = 2^32 - 1, so that is the most pixels whose sum surely fits 32 bits: 4096 x
  // 4112 = 16,842,752 stays on the GPU and 4096 x 4113 = 16,846,848 does not. The GPU also wants
  // strides divisible by 8: for width 64 the default table stride is 4 x 64 + 4 = 260, which
  // fails, and 264 passes.
  expectRules({
      {"GPU keeps 16843008 pixels", img, 3, true, 3, [&] { hbxIntegrateImageu8(a, 4096, 4112, t); }},
      {"GPU falls back above", img, 3, true, 1, [&] { hbxIntegrateImageu8(a, 4096, 4113, t); }},
      {"GPU falls back for w % 8", img, 3, false, 1, [&] { hbxIntegrateImageu8(a, 4100, 16, t); }},
      {"v2 GPU keeps strides % 8", img, 3, true, 3, [&] { hbxIntegrateImageu8_v2(a, 64, 16, 64, t, 264); }},
      {"v2 GPU: the default 4w + 4 is never % 8 with w % 8", img, 3, true, 1, [&] { hbxIntegrateImageu8_v2(a, 64, 16, 0, t, 0); }},
      {"DSP at most 25344", img, 2, true, 1, [&] { hbxIntegrateImageu8(a, 96, 264, t); }},
      {"DSP above", img, 2, true, 2, [&] { hbxIntegrateImageu8(a, 96, 265, t); }},
      {"DSP gated", img, 2, false, 2, [&] { hbxIntegrateImageu8(a, 8, 8, t); }},
      {"18x18 v2 keeps 25344 ungated", p18, 2, false, 2, [&] { hbxIntegratePatch18x18u8_v2(a, 96, 264, 0, 0, 0, t, t); }},
      {"18x18 v2 below, checks off", p18, 2, false, 1, [&] { hbxIntegratePatch18x18u8_v2(a, 25343, 1, 0, 0, 0, t, t); }},
      {"18x18 v2 below, checks on", p18, 2, true, 1, [&] { hbxIntegratePatch18x18u8_v2(a, 25343, 1, 0, 0, 0, t, t); }},
      {"12x12 v2 at most, checks on", p12, 2, true, 1, [&] { hbxIntegratePatch12x12u8_v2(a, 96, 264, 0, 0, 0, t, t); }},
      {"12x12 v2 at most, checks off", p12, 2, false, 2, [&] { hbxIntegratePatch12x12u8_v2(a, 96, 264, 0, 0, 0, t, t); }},
      {"Line64 checks on", l64, 2, true, 1, [&] { hbxIntegrateImageLine64u8(a, 30000, reinterpret_cast<uint64_t*>(t)); }},
      {"Line64 checks off", l64, 2, false, 2, [&] { hbxIntegrateImageLine64u8(a, 1, reinterpret_cast<uint64_t*>(t)); }},
      {"patch h 2047 proceeds", p, 0, true, 0, [&] { hbxIntegratePatchu8(a, 8, 2047, 0, 0, 1, 1, t, t); }},
      {"patch h 2048 calls nothing", p, 1, true, -1, [&] { hbxIntegratePatchu8(a, 8, 2048, 0, 0, 1, 1, t, t); }},
      {"patch GPU misaligned", p, 3, true, 1, [&] { hbxIntegratePatchu8(m, 8, 8, 0, 0, 1, 1, t, t); }},
      {"patch v3 accepts h 2048", hbx::slot::hbxIntegratePatchu8_v3, 0, true, 0,
       [&] { hbxIntegratePatchu8_v3(a, 8, 2048, 0, 0, 0, 1, 1, t, 0, t, 0); }},
      {"line w 0 accepted", hbx::slot::hbxIntegrateImageLineu8, 0, true, 0, [&] { hbxIntegrateImageLineu8(a, 0, t, t); }},
  });
}

}  // namespace
