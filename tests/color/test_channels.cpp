// Interleaving, deinterleaving, channel combination and extraction: every entry point against a
// per-sample model at every level and layout, the worked cases, the level rules, the checks, and
// the extraction helpers' vector kernels against their reference kernels.
#include <cstring>

#include "hobixopt.h"
#include "runtime/kernels.h"
#include "tests/support/hbxtest.h"
#include "tests/support/targets.h"

namespace {

using hbxtest::Layout;
using hbxtest::Operand;
using hbxtest::operand;
using hbxtest::Plane;

// ---- Interleaving and combination -------------------------------------------------------------

// n planes of w x h into one image of n-byte pixels: byte k of pixel j is sample j of plane k.
struct Combination {
  size_t n;
  // The size run() passes. The operands are sized once in the constructor, so a test may change
  // these afterwards to make a bad call.
  uint32_t w, h;
  std::vector<Operand> src;
  Operand dst;
  // Each plane is filled from its own seed, seed + k, so swapped or repeated planes show up in the
  // output.
  Combination(size_t planes, const Layout& l, uint32_t seed)
      : n(planes), w(l.width), h(l.height), dst(operand(l, uint32_t(planes) * l.width, l.height)) {
    for (size_t k = 0; k < n; ++k) {
      src.push_back(operand(l, w, h));
      src.back().plane.fillRandom(seed + uint32_t(k));
    }
  }
  // Rows are read through row(r), so stride, padding and start offset don't enter: the result is n
  // * w * h bytes without gaps.
  std::vector<uint8_t> expected() const {
    std::vector<uint8_t> out;
    for (uint32_t r = 0; r < h; ++r)
      for (uint32_t j = 0; j < w; ++j)
        for (size_t k = 0; k < n; ++k) out.push_back(src[k].plane.row(r)[j]);
    return out;
  }
  // Strides go in as the operands hold them, so a 0 reaches the call. The first plane's stride
  // comes after the size, while each later plane is followed directly by its own.
  hbxStatus run() {
    auto p = [&](size_t k) { return src[k].plane.data(); };
    auto s = [&](size_t k) { return src[k].stride; };
    uint8_t* d = dst.plane.data();
    switch (n) {
      case 2: return hbxChannelCombine2Planesu8(p(0), w, h, s(0), p(1), s(1), d, dst.stride);
      case 3: return hbxChannelCombine3Planesu8(p(0), w, h, s(0), p(1), s(1), p(2), s(2), d, dst.stride);
      default: return hbxChannelCombine4Planesu8(p(0), w, h, s(0), p(1), s(1), p(2), s(2), p(3), s(3), d, dst.stride);
    }
  }
};

hbx::SlotRef combineSlot(size_t n) {
  return n == 2 ? hbx::slot::hbxChannelCombine2Planesu8 : n == 3 ? hbx::slot::hbxChannelCombine3Planesu8
                                                                 : hbx::slot::hbxChannelCombine4Planesu8;
}

TEST(Channels, InterleaveAndDeinterleaveMatchTheModelAtEveryLevelAndLayout) {
  uint32_t seed = 1;
  hbxtest::atEachLevelAndLayout("hbxInterleaveu8", hbx::slot::hbxInterleaveu8, [&](const Layout& l) {
    // seed lives outside the callback and moves on by 2, one per plane, so every layout and level
    // gets fresh data.
    Combination c(2, l, seed += 2);
    hbxInterleaveu8(c.src[0].plane.data(), c.src[1].plane.data(), c.w, c.h, c.src[0].stride, c.src[1].stride,
                    c.dst.plane.data(), c.dst.stride);
    EXPECT_TRUE(hbxtest::samePayload(c.dst.plane, c.expected()));
    EXPECT_TRUE(c.dst.plane.guardsIntact());
  });
  hbxtest::atEachLevelAndLayout("hbxDeinterleaveu8", hbx::slot::hbxDeinterleaveu8, [&](const Layout& l) {
    // The width argument counts pairs, so the source row has 2 * l.width bytes and each
    // destination row l.width.
    Operand src = operand(l, 2 * l.width, l.height), d0 = operand(l, l.width, l.height), d1 = operand(l, l.width, l.height);
    src.plane.fillRandom(seed += 2);
    hbxDeinterleaveu8(src.plane.data(), l.width, l.height, src.stride, d0.plane.data(), d0.stride, d1.plane.data(), d1.stride);
    std::vector<uint8_t> want0, want1;
    for (uint32_t r = 0; r < l.height; ++r)
      for (uint32_t j = 0; j < l.width; ++j) want0.push_back(src.plane.row(r)[2 * j]), want1.push_back(src.plane.row(r)[2 * j + 1]);
    EXPECT_TRUE(hbxtest::samePayload(d0.plane, want0));
    EXPECT_TRUE(hbxtest::samePayload(d1.plane, want1));
    EXPECT_TRUE(d0.plane.guardsIntact() && d1.plane.guardsIntact());
  });
}

TEST(Channels, CombinationsMatchTheModelAtEveryLevelAndLayout) {
  uint32_t seed = 1;
  for (size_t n : {2, 3, 4})
    hbxtest::atEachLevelAndLayout("combination of " + std::to_string(n), combineSlot(n), [&](const Layout& l) {
      Combination c(n, l, seed += 4);
      EXPECT_EQ(c.run(), HBX_OK);
      EXPECT_TRUE(hbxtest::samePayload(c.dst.plane, c.expected()));
      EXPECT_TRUE(c.dst.plane.guardsIntact());
    });
}

// The vector implementations of three and four planes, for every width up to 130 and a long row.
TEST(Channels, VectorCombinationsForEveryWidth) {
  hbxtest::buildAllLevels();
  for (size_t n : {3, 4}) {
    hbxtest::setLevel(combineSlot(n), 1);
    hbxtest::atEachVectorTarget([&](const char* target) {
      // 131 is not a width of its own: it stands for the long row of 1920. The 130 widths before
      // it take in every remainder that a vector loop of up to 64 pixels can leave.
      for (uint32_t w = 1; w <= 131; ++w) {
        SCOPED_TRACE(testing::Message() << n << " planes, width " << (w == 131 ? 1920 : w) << " on " << target);
        Combination c(n, Layout{w == 131 ? 1920 : w, 2, 0, w % 3, false}, w);
        EXPECT_EQ(c.run(), HBX_OK);
        // ASSERT returns from the callback alone, so a mismatch ends the widths of this target and
        // the next target still runs.
        ASSERT_TRUE(hbxtest::samePayload(c.dst.plane, c.expected()));
      }
    });
  }
}

TEST(Channels, WorkedCombinations) {
  hbxtest::buildAllLevels();
  const uint8_t a[] = {1, 2}, b[] = {3, 4}, c[] = {5, 6};
  uint8_t out[6] = {};
  // Pixel 0 takes the first byte of a, b and c, which gives 1, 3, 5, and pixel 1 takes the second,
  // 2, 4, 6.
  EXPECT_EQ(hbxChannelCombine3Planesu8(a, 2, 1, 0, b, 0, c, 0, out, 0), HBX_OK);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), std::vector<uint8_t>({1, 3, 5, 2, 4, 6}));
  EXPECT_EQ(hbxChannelCombine2Planesu8(a, 2, 1, 0, b, 0, out, 0), HBX_OK);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>({1, 3, 2, 4}));
}

// Two-plane combination goes through hbxInterleaveu8, which picks its own level.
TEST(Channels, TwoPlaneCombinationRunsAtTheLevelOfInterleaving) {
  hbxtest::buildAllLevels();
  // The outer slot is held at 0 so that levels 1 to 3 in the second log line can only come from
  // the slot of hbxInterleaveu8.
  hbxtest::setLevel(hbx::slot::hbxChannelCombine2Planesu8, 0);
  for (int level : {0, 1, 2, 3}) {
    hbxtest::setLevel(hbx::slot::hbxInterleaveu8, level);
    // Width 16 gives strides of 16 and 32, which levels 2 and 3 accept; default strides from a
    // width of 12 would drop the call to level 1.
    Combination c(2, Layout{16, 2, 0, 0, false}, 5);
    hbxtest::LogCapture log;
    const uint8_t saved = libLogPrint;
    // Logging is on for this one call and put back before the first ASSERT, which could leave the
    // test early.
    libLogPrint = 1;
    EXPECT_EQ(c.run(), HBX_OK);
    libLogPrint = saved;
    // One line for the combination, then one for the interleaving inside it; the last character of
    // that second line is the level it ran at.
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[1].text.find("hbxInterleaveu8"), std::string::npos);
    EXPECT_EQ(log.lines[1].text.back(), hbxImplChar[level]) << log.lines[1].text;
    EXPECT_TRUE(hbxtest::samePayload(c.dst.plane, c.expected()));
  }
}

// Interleaving tests its strides after defaults, deinterleaving as passed; neither tests the width.
TEST(Channels, InterleavingLevelRules) {
  hbxtest::buildAllLevels();
  Plane a(64, 2, 64), b(64, 2, 64), d(128, 2, 128), odd(64, 2, 64, 8);
  for (int level : {2, 3}) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    const char own = hbxImplChar[level];
    hbxtest::setLevel(hbx::slot::hbxInterleaveu8, level);
    hbxtest::setLevel(hbx::slot::hbxDeinterleaveu8, level);
    EXPECT_EQ(hbxtest::levelOf([&] { hbxInterleaveu8(a.data(), b.data(), 12, 2, 64, 64, d.data(), 128); }), own);
    // Default strides of 16, 16 and 32 fit both levels; the next case changes only the width and
    // falls back.
    EXPECT_EQ(hbxtest::levelOf([&] { hbxInterleaveu8(a.data(), b.data(), 16, 2, 0, 0, d.data(), 0); }), own);
    EXPECT_EQ(hbxtest::levelOf([&] { hbxInterleaveu8(a.data(), b.data(), 12, 2, 0, 0, d.data(), 0); }), 'V')
        << "default strides 12 and 24";
    EXPECT_EQ(hbxtest::levelOf([&] { hbxInterleaveu8(odd.data(), b.data(), 16, 2, 64, 64, d.data(), 128); }), 'V');
    EXPECT_EQ(hbxtest::levelOf([&] { hbxDeinterleaveu8(d.data(), 12, 2, 0, a.data(), 64, b.data(), 64); }), own);
    // 124 is above the 24 bytes a row of 12 pairs needs, so this is a fall-back and not a
    // rejection.
    EXPECT_EQ(hbxtest::levelOf([&] { hbxDeinterleaveu8(d.data(), 12, 2, 124, a.data(), 64, b.data(), 64); }), 'V');
    EXPECT_EQ(hbxtest::levelOf([&] { hbxDeinterleaveu8(d.data(), 16, 2, 0, a.data(), 64, odd.data(), 64); }), 'V');
  }
}

TEST(Channels, InterleavingRejectionsWriteOneErrorLine) {
  hbxtest::buildAllLevels();
  Plane a(5, 2), b(5, 2), d(10, 2);
  a.fillRandom(1), b.fillRandom(2);
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  // The lambdas hold a, b and d by reference. The planes are 5 x 2 with interleaved rows of 10
  // bytes, so strides of 4 and 9 are one short, while the zeros beside them ask for defaults.
  const Case cases[] = {
      {"null source", [&] { hbxInterleaveu8(nullptr, b.data(), 5, 2, 0, 0, d.data(), 0); }},
      {"null destination", [&] { hbxInterleaveu8(a.data(), b.data(), 5, 2, 0, 0, nullptr, 0); }},
      {"zero width", [&] { hbxInterleaveu8(a.data(), b.data(), 0, 2, 0, 0, d.data(), 0); }},
      {"zero height", [&] { hbxInterleaveu8(a.data(), b.data(), 5, 0, 0, 0, d.data(), 0); }},
      {"source stride 4", [&] { hbxInterleaveu8(a.data(), b.data(), 5, 2, 0, 4, d.data(), 0); }},
      {"destination stride 9", [&] { hbxInterleaveu8(a.data(), b.data(), 5, 2, 0, 0, d.data(), 9); }},
      {"null plane", [&] { hbxDeinterleaveu8(d.data(), 5, 2, 0, nullptr, 0, b.data(), 0); }},
      {"zero height", [&] { hbxDeinterleaveu8(d.data(), 5, 0, 0, a.data(), 0, b.data(), 0); }},
      {"source stride 9", [&] { hbxDeinterleaveu8(d.data(), 5, 2, 9, a.data(), 0, b.data(), 0); }},
      {"destination stride 4", [&] { hbxDeinterleaveu8(d.data(), 5, 2, 0, a.data(), 0, b.data(), 4); }},
  };
  Plane a0(5, 2), b0(5, 2), d0(10, 2);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // a, b and d hold random bytes and act as source in one case and destination in another, so
    // they are compared with copies. Copying again for each case keeps a stray write in one from
    // failing the rest.
    std::memcpy(a0.data(), a.data(), 10), std::memcpy(b0.data(), b.data(), 10), std::memcpy(d0.data(), d.data(), 20);
    hbxtest::LogCapture log;
    k.call();
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].prio, ANDROID_LOG_ERROR);
    EXPECT_EQ(a.payload(), a0.payload());
    EXPECT_EQ(b.payload(), b0.payload());
    EXPECT_EQ(d.payload(), d0.payload());
  }
}

// A combination reports through its status alone. With two planes that means bad arguments are
// refused before hbxInterleaveu8 sees them, since that call writes an error line for them.
TEST(Channels, CombinationRejectionsReturnBadArgumentSilently) {
  hbxtest::buildAllLevels();
  for (size_t n : {2, 3, 4}) {
    auto expectRejected = [&](const char* what, const std::function<void(Combination&)>& change) {
      SCOPED_TRACE(testing::Message() << n << " planes: " << what);
      Combination c(n, Layout{5, 2, 0, 0, false}, 3);
      // The change comes after construction, so the buffers keep their 5 x 2 size and only the
      // arguments of the call go bad.
      change(c);
      hbxtest::LogCapture log;
      EXPECT_EQ(c.run(), HBX_BAD_ARGUMENT);
      EXPECT_TRUE(log.lines.empty());
      EXPECT_TRUE(c.dst.plane.untouched());
    };
    expectRejected("zero width", [](Combination& c) { c.w = 0; });
    expectRejected("zero height", [](Combination& c) { c.h = 0; });
    // The last plane gets the short stride, one below the width of 5, so the check has to reach
    // past the first plane.
    expectRejected("source stride 4", [&](Combination& c) { c.src[n - 1].stride = 4; });
    expectRejected("destination stride", [&](Combination& c) { c.dst.stride = uint32_t(5 * n - 1); });
    // A null can't go through run(), which takes its pointers from the operands, so the calls are
    // written out here.
    for (size_t k = 0; k < n; ++k) {
      Combination c(n, Layout{5, 2, 0, 0, false}, 3);
      const uint8_t* p[4] = {c.src[0].plane.data(), c.src[1].plane.data(), n > 2 ? c.src[2].plane.data() : nullptr,
                             n > 3 ? c.src[3].plane.data() : nullptr};
      p[k] = nullptr;
      const hbxStatus s = n == 2   ? hbxChannelCombine2Planesu8(p[0], 5, 2, 0, p[1], 0, c.dst.plane.data(), 0)
                          : n == 3 ? hbxChannelCombine3Planesu8(p[0], 5, 2, 0, p[1], 0, p[2], 0, c.dst.plane.data(), 0)
                                   : hbxChannelCombine4Planesu8(p[0], 5, 2, 0, p[1], 0, p[2], 0, p[3], 0, c.dst.plane.data(), 0);
      EXPECT_EQ(s, HBX_BAD_ARGUMENT) << n << " planes, null plane " << k;
      EXPECT_TRUE(c.dst.plane.untouched());
    }
  }
}

// ---- Extraction -------------------------------------------------------------------------------

// The planes of one extraction from `layout`, with w x h pixels laid out as l says.
struct Extraction {
  // layout sets how many planes src holds: 1 for RGB888, RGBA8888, UYVY and YUYV, 2 for NV12 and
  // NV21, 3 for the rest. The rejection test may change layout, w and h after the buffers are
  // made.
  uint32_t layout, channel, w, h;
  std::vector<Operand> src;
  Operand dst;
  uint32_t nvPairs;  // s2 of an NV12/NV21 source (chroma pairs per row), 0 for the default

  // Rests on the order of the layout numbers: RGB888 and RGBA8888 come below NV12, and the YUV
  // layouts from it up.
  static bool yuv(uint32_t layout) { return layout >= HBX_LAYOUT_NV12; }
  // Samples per row and rows of the extracted plane.
  static uint32_t outW(uint32_t layout, uint32_t channel, uint32_t w) {
    // Channels 0 and 8 both mean Y in a YUV layout, and the remainder by 8 folds them together; 1,
    // 2, 9 and 10 are chroma. Channel 9 of a UYVY image 6 pixels wide has 3 samples a row, and of
    // a YUV4 image it has 6.
    const bool chroma = yuv(layout) && layout != HBX_LAYOUT_YUV4 && channel % 8 != 0;
    return chroma ? w / 2 : w;
  }
  static uint32_t outH(uint32_t layout, uint32_t channel, uint32_t h) {
    // UYVY and YUYV carry chroma on every row, so only NV12, NV21 and IYUV halve the height.
    const bool half = (layout == HBX_LAYOUT_NV12 || layout == HBX_LAYOUT_NV21 || layout == HBX_LAYOUT_IYUV) && channel % 8 != 0;
    return half ? h / 2 : h;
  }

  Extraction(uint32_t layout_, uint32_t channel_, const Layout& l, uint32_t seed)
      : layout(layout_), channel(channel_), w(l.width), h(l.height),
        dst(operand(l, outW(layout_, channel_, l.width), outH(layout_, channel_, l.height))), nvPairs(0) {
    auto add = [&](uint32_t bytes, uint32_t rows) {
      src.push_back(operand(l, bytes, rows));
      src.back().plane.fillRandom(seed + uint32_t(src.size()));
    };
    switch (layout) {
      case HBX_LAYOUT_RGB888: add(3 * w, h); break;
      case HBX_LAYOUT_RGBA8888: add(4 * w, h); break;
      case HBX_LAYOUT_UYVY:
      case HBX_LAYOUT_YUYV: add(2 * w, h); break;
      case HBX_LAYOUT_NV12:
      case HBX_LAYOUT_NV21:
        add(w, h);
        // Chroma rows hold whole pairs: a padded plane gets a stride of pairs.
        src.push_back({Plane(w, h / 2, l.zeroStride ? 0 : w + 2 * l.pad, l.offset), 0});
        src.back().plane.fillRandom(seed + 9);
        // The chroma stride argument counts pairs, half the bytes: w = 6 and pad = 3 make rows 12
        // bytes apart and nvPairs 6.
        nvPairs = l.zeroStride ? 0 : w / 2 + l.pad;
        break;
      case HBX_LAYOUT_IYUV: add(w, h), add(w / 2, h / 2), add(w / 2, h / 2); break;
      default: add(w, h), add(w, h), add(w, h); break;
    }
  }
  // A plane the layout lacks goes in as null, so the accepted RGB calls also show that unused
  // pointers are not refused.
  const uint8_t* plane(size_t k) const { return k < src.size() ? src[k].plane.data() : nullptr; }
  uint32_t stride(size_t k) const {
    // The operand of this chroma plane holds 0 and not its stride, so the pair count has to come
    // from nvPairs.
    if ((layout == HBX_LAYOUT_NV12 || layout == HBX_LAYOUT_NV21) && k == 1) return nvPairs;
    return k < src.size() ? src[k].stride : 0;
  }
  hbxStatus run(uint32_t dstStride) {
    return hbxChannelExtractu8(plane(0), w, h, stride(0), plane(1), stride(1), plane(2), stride(2), channel, layout,
                               dst.plane.data(), dstStride);
  }
  // A destination stride of 0 is no default here: RGB888 refuses it and IYUV writes every row to
  // the first. A tight plane therefore passes its row length.
  hbxStatus run() { return run(dst.stride ? dst.stride : dst.plane.rowBytes()); }

  std::vector<uint8_t> expected() const {
    std::vector<uint8_t> out;
    // Three numberings reach one index: 0 to 3 as they are, 4 to 7 less 4, and 8 to 10 less 8, so
    // channels 2, 6 and 10 all become 2.
    const uint32_t c = channel >= 8 ? channel - 8 : channel >= 4 ? channel - 4 : channel;
    for (uint32_t r = 0; r < outH(layout, channel, h); ++r)
      for (uint32_t j = 0; j < outW(layout, channel, w); ++j) {
        const uint8_t* s0 = src[0].plane.row(r);
        switch (layout) {
          case HBX_LAYOUT_RGB888: out.push_back(s0[3 * j + c]); break;
          case HBX_LAYOUT_RGBA8888: out.push_back(s0[4 * j + c]); break;
          // Four bytes hold two pixels as U Y V Y. For j = 1, Y is byte 3, U is byte 4 and V is
          // byte 6.
          case HBX_LAYOUT_UYVY: out.push_back(c == 0 ? s0[2 * j + 1] : s0[4 * j + 2 * (c - 1)]); break;
          case HBX_LAYOUT_YUYV: out.push_back(c == 0 ? s0[2 * j] : s0[4 * j + 1 + 2 * (c - 1)]); break;
          case HBX_LAYOUT_NV12:
          case HBX_LAYOUT_NV21: {
            // NV12 has Cb first in the pair and NV21 has Cr, so the other one is at 1 - cb: V of
            // NV21 at j = 1 is byte 2.
            const uint32_t cb = layout == HBX_LAYOUT_NV12 ? 0 : 1;
            out.push_back(c == 0 ? s0[j] : src[1].plane.row(r)[2 * j + (c == 1 ? cb : 1 - cb)]);
            break;
          }
          default: out.push_back(src[c].plane.row(r)[j]); break;
        }
      }
    return out;
  }
};

// Every layout with every channel it takes.
std::vector<std::pair<uint32_t, uint32_t>> validChoices() {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (uint32_t layout = 0; layout <= 7; ++layout)
    for (uint32_t c = 0; c <= 10; ++c) {
      // RGB888 has no fourth component, so 3 and its alias 7 are out. YUV layouts take 0 to 2 or 8
      // to 10, and 4 to 7 belong to the RGB layouts. That makes 6 + 8 + 6 * 6 = 50 pairs.
      const bool ok = layout == HBX_LAYOUT_RGB888     ? c <= 6 && c != 3
                      : layout == HBX_LAYOUT_RGBA8888 ? c <= 7
                                                      : c <= 2 || c >= 8;
      if (ok) out.emplace_back(layout, c);
    }
  return out;
}

TEST(Channels, ExtractionMatchesTheModelAtEveryLevelAndLayout) {
  uint32_t seed = 1;
  hbxtest::atEachLevelAndLayout("hbxChannelExtractu8", hbx::slot::hbxChannelExtractu8, [&](const Layout& l) {
    for (auto [layout, channel] : validChoices()) {
      SCOPED_TRACE(testing::Message() << "layout " << layout << " channel " << channel);
      const bool evenW = l.width % 2 == 0, evenH = l.height % 2 == 0;
      if (layout >= HBX_LAYOUT_NV12 && !evenW) continue;  // rejected, below
      // UYVY and YUYV still run at odd heights, since their chroma isn't halved down the image.
      if ((layout == HBX_LAYOUT_NV12 || layout == HBX_LAYOUT_NV21 || layout >= HBX_LAYOUT_IYUV) && !evenH) continue;
      Extraction e(layout, channel, l, seed += 3);
      ASSERT_EQ(e.run(), HBX_OK);
      EXPECT_TRUE(hbxtest::samePayload(e.dst.plane, e.expected()));
      EXPECT_TRUE(e.dst.plane.guardsIntact());
    }
  });
}

TEST(Channels, WorkedExtractions) {
  hbxtest::buildAllLevels();
  const Layout l{4, 2, 0, 0, false};
  // Equal seeds make equal sources, so two spellings of one channel can be compared by their
  // outputs.
  Extraction c5(HBX_LAYOUT_RGB888, HBX_CHANNEL_G, l, 1), c1(HBX_LAYOUT_RGB888, HBX_CHANNEL_C1, l, 1);
  ASSERT_EQ(c5.run(), HBX_OK);
  ASSERT_EQ(c1.run(), HBX_OK);
  EXPECT_EQ(c5.dst.plane.payload(), c1.dst.plane.payload());
  EXPECT_EQ(c1.dst.plane.payload()[1], c1.src[0].plane.data()[4]);  // byte 1 of pixel 1
  Extraction a3(HBX_LAYOUT_RGBA8888, HBX_CHANNEL_C3, l, 2);
  ASSERT_EQ(a3.run(), HBX_OK);
  EXPECT_EQ(a3.dst.plane.payload()[2], a3.src[0].plane.data()[11]);
  Extraction u(HBX_LAYOUT_UYVY, HBX_CHANNEL_U, l, 3);
  ASSERT_EQ(u.run(), HBX_OK);
  EXPECT_EQ(u.dst.plane.rowBytes(), 2u);
  EXPECT_EQ(u.dst.plane.height(), 2u);
  Extraction n(HBX_LAYOUT_NV12, HBX_CHANNEL_U, l, 4);
  EXPECT_EQ(n.dst.plane.rowBytes(), 2u);
  EXPECT_EQ(n.dst.plane.height(), 1u);
  ASSERT_EQ(n.run(), HBX_OK);
  // Y of NV21 is Y of NV12; V of NV21 is the first byte of each pair.
  Extraction y21(HBX_LAYOUT_NV21, HBX_CHANNEL_Y, l, 4), v21(HBX_LAYOUT_NV21, HBX_CHANNEL_V, l, 4),
      y12(HBX_LAYOUT_NV12, HBX_CHANNEL_Y, l, 4);
  ASSERT_EQ(y21.run(), HBX_OK);
  ASSERT_EQ(y12.run(), HBX_OK);
  ASSERT_EQ(v21.run(), HBX_OK);
  EXPECT_EQ(y21.dst.plane.payload(), y12.dst.plane.payload());
  // Sample 1 comes from the pair at bytes 2 and 3 of the chroma row, and V is the first of the two
  // in NV21.
  EXPECT_EQ(v21.dst.plane.payload()[1], v21.src[1].plane.data()[2]);
}

// A zero dstStride of a YUV layout writes every row to the first one, the last row winning.
TEST(Channels, ZeroDestinationStrideOfIyuvLandsOnTheFirstRow) {
  hbxtest::buildAllLevels();
  Extraction e(HBX_LAYOUT_IYUV, HBX_CHANNEL_Y, Layout{6, 4, 0, 0, false}, 3);
  // run(0) passes the zero on, where run() would put the row length in its place. Row 3 wins only
  // if the rows are written from top to bottom.
  ASSERT_EQ(e.run(0), HBX_OK);
  const uint8_t* last = e.src[0].plane.row(3);
  EXPECT_EQ(std::vector<uint8_t>(e.dst.plane.row(0), e.dst.plane.row(0) + 6), std::vector<uint8_t>(last, last + 6));
}

TEST(Channels, ExtractionRejectionsReturnBadArgumentSilently) {
  hbxtest::buildAllLevels();
  struct Case {
    const char* what;
    uint32_t layout, channel;
    Layout l;
    std::function<void(Extraction&, uint32_t& dstStride)> change;
  };
  const Layout four{4, 2, 0, 0, false}, five{5, 2, 0, 0, false};
  auto none = [](Extraction&, uint32_t&) {};
  // The short strides are one under what a row of 4 pixels needs: 11 of 12 bytes for RGB888, 3 of
  // 4 for RGBA8888 output and YUV4, 1 of 2 for IYUV chroma and NV12 pairs. A value of 2^32 - 1
  // would slip past an upper bound compared as a signed number.
  const Case cases[] = {
      {"layout 8", 8, 0, four, none},
      {"channel 11", HBX_LAYOUT_NV12, 11, four, none},
      {"channel 2^32 - 1", HBX_LAYOUT_RGBA8888, 0xFFFFFFFFu, four, none},
      {"layout 2^32 - 1", 0xFFFFFFFFu, 0, four, none},
      {"channel 3 of RGB888", HBX_LAYOUT_RGB888, 3, four, none},
      {"channel 7 of RGB888", HBX_LAYOUT_RGB888, 7, four, none},
      {"channel 4 of a YUV layout", HBX_LAYOUT_YUYV, 4, four, none},
      {"IYUV width 5", HBX_LAYOUT_IYUV, 0, five, none},
      {"YUV4 width 5", HBX_LAYOUT_YUV4, 0, five, none},
      {"NV12 width 5", HBX_LAYOUT_NV12, 0, five, none},
      {"UYVY width 5", HBX_LAYOUT_UYVY, 0, five, none},
      {"NV12 height 3", HBX_LAYOUT_NV12, 0, Layout{4, 3, 0, 0, false}, none},
      {"RGB888 dstStride 0", HBX_LAYOUT_RGB888, 0, four, [](Extraction&, uint32_t& d) { d = 0; }},
      {"RGBA8888 dstStride 3", HBX_LAYOUT_RGBA8888, 0, four, [](Extraction&, uint32_t& d) { d = 3; }},
      {"RGB888 stride 11", HBX_LAYOUT_RGB888, 0, four, [](Extraction& e, uint32_t&) { e.src[0].stride = 11; }},
      {"NV12 chroma pairs 1", HBX_LAYOUT_NV12, 9, four, [](Extraction& e, uint32_t&) { e.nvPairs = 1; }},
      {"IYUV chroma stride 1", HBX_LAYOUT_IYUV, 9, four, [](Extraction& e, uint32_t&) { e.src[1].stride = 1; }},
      {"YUV4 stride 3", HBX_LAYOUT_YUV4, 10, four, [](Extraction& e, uint32_t&) { e.src[2].stride = 3; }},
      {"zero width", HBX_LAYOUT_RGB888, 0, four, [](Extraction& e, uint32_t&) { e.w = 0; }},
      {"zero height", HBX_LAYOUT_RGB888, 0, four, [](Extraction& e, uint32_t&) { e.h = 0; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A layout past 7 has no planes of its own, so the buffers are made for layout 0 and the bad
    // number is put in afterwards.
    Extraction e(k.layout <= 7 ? k.layout : 0, k.channel, k.l, 1);
    e.layout = k.layout;
    uint32_t dstStride = e.dst.plane.rowBytes();
    k.change(e, dstStride);
    hbxtest::LogCapture log;
    EXPECT_EQ(e.run(dstStride), HBX_BAD_ARGUMENT);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(e.dst.plane.untouched());
  }
  // Missing planes of the YUV layouts, and the null pointers every layout checks.
  Plane p(16, 4), out(16, 4);
  EXPECT_EQ(hbxChannelExtractu8(p.data(), 4, 2, 0, nullptr, 0, nullptr, 0, 9, HBX_LAYOUT_NV12, out.data(), 4), HBX_BAD_ARGUMENT);
  // Channel 9 takes only the second plane, yet a missing third one is refused as well.
  EXPECT_EQ(hbxChannelExtractu8(p.data(), 4, 2, 0, p.data(), 0, nullptr, 0, 9, HBX_LAYOUT_IYUV, out.data(), 4), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxChannelExtractu8(nullptr, 4, 2, 0, p.data(), 0, p.data(), 0, 0, HBX_LAYOUT_YUV4, out.data(), 4), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxChannelExtractu8(p.data(), 4, 2, 0, p.data(), 0, p.data(), 0, 0, HBX_LAYOUT_YUV4, nullptr, 4), HBX_BAD_ARGUMENT);
  EXPECT_TRUE(out.untouched());
}

// Each helper's vector kernel against its reference kernel, over whole images of every width up
// to 130 and a long row, with source planes that end where their bytes end.
TEST(Channels, ExtractionHelpersMatchTheReferenceForEveryWidth) {
  hbxtest::atEachVectorTarget([](const char* target) {
    for (auto [layout, channel] : validChoices()) {
      if (layout >= HBX_LAYOUT_IYUV) continue;  // no kernel pointer
      // hbxChannelExtractu8 refuses width 0, but the helpers are called directly here, so their
      // kernels must cope with it. 131 again stands for 1920.
      for (uint32_t w = 0; w <= 131; ++w) {
        const uint32_t width = w == 131 ? 1920 : w;
        if (layout >= HBX_LAYOUT_NV12 && width % 2) continue;
        SCOPED_TRACE(testing::Message() << "layout " << layout << " channel " << channel << " width " << width << " on "
                                        << target);
        Extraction e(layout, channel, Layout{width, 2, 0, width % 5, false}, width);
        std::vector<uint8_t> got[2];
        // The reference kernels run first and the vector ones second, so e.dst holds the vector
        // result when the model is compared below.
        for (int vector : {0, 1}) {
          vector ? uVHelper() : uCHelper();
          // Wipes the output of the reference run, which would otherwise hide bytes the vector
          // kernel never writes.
          e.dst.plane.fill(0x5A);
          const uint32_t ds = e.dst.plane.rowBytes();
          switch (layout) {
            case HBX_LAYOUT_RGB888: ihbxChannelExtractFromRGB_(e.plane(0), width, 2, 0, channel, e.dst.plane.data(), ds); break;
            case HBX_LAYOUT_RGBA8888: ihbxChannelExtractFromRGBA_(e.plane(0), width, 2, 0, channel, e.dst.plane.data(), ds); break;
            case HBX_LAYOUT_NV12:
              ihbxChannelExtractFromNV12_(e.plane(0), width, 2, 0, e.plane(1), 0, channel, e.dst.plane.data(), ds);
              break;
            case HBX_LAYOUT_NV21:
              ihbxChannelExtractFromNV21_(e.plane(0), width, 2, 0, e.plane(1), 0, channel, e.dst.plane.data(), ds);
              break;
            case HBX_LAYOUT_UYVY: ihbxChannelExtractFromUYVY_(e.plane(0), width, 2, 0, channel, e.dst.plane.data(), ds); break;
            default: ihbxChannelExtractFromYUYV_(e.plane(0), width, 2, 0, channel, e.dst.plane.data(), ds); break;
          }
          got[vector] = e.dst.plane.payload();
          ASSERT_TRUE(e.dst.plane.guardsIntact());
        }
        ASSERT_EQ(got[1], got[0]);
        // Width 0 has no samples for the model; there the two payloads and the guards are all that
        // is checked.
        if (width) {
          ASSERT_TRUE(hbxtest::samePayload(e.dst.plane, e.expected()));
        }
      }
    }
  });
}

}  // namespace
