// RGB565, RGB888 and RGBA8888 to YCbCr: every entry point against a per-pixel model at every
// level, layout and kernel set; the kernels over every colour; checks, fall-back and a peer.
#include <cmath>
#include <cstring>

#include "hobixopt.h"
#include "runtime/kernels.h"
#include "tests/color/colortest.h"
#include "tests/support/hbxtest.h"
#include "tests/support/targets.h"

namespace {

using colortest::decode;
using colortest::kToYcc;
using colortest::Ycc;
using colortest::yccOf;
using Entry = colortest::ToYcc;
using hbxtest::Layout;
using hbxtest::Operand;
using hbxtest::operand;

// The source and the planes of one call.
struct Conversion {
  // Held by reference, so the table entry must outlive the Conversion; the tests here pass
  // elements of kToYcc.
  const Entry& e;
  uint32_t w, h;
  Operand src;
  hbxtest::YccPlanes out;

  // Members are initialised in declaration order, and src and out read e, w and h through these
  // initialisers, so the fields must stay declared in this order. The layout gives the source and
  // the planes the same padding and offset rules.
  Conversion(const Entry& entry, const Layout& l)
      : e(entry), w(l.width), h(l.height), src(operand(l, w * e.bytes, h)), out(e.sub, e.planar, l) {}
  void run() { colortest::run(e, src, out, w, h); }
};

// Recomputes the expected planes from the source as it stands after run(). For an entry that is
// not planar the cb plane carries interleaved CbCr pairs, which is why its message names both.
void expectModel(Conversion& c) {
  const colortest::YccExpected want = colortest::yccModel(c.src.plane, c.e.bytes, c.e.sub, c.e.planar, c.w, c.h);
  EXPECT_TRUE(hbxtest::samePayload(c.out.y.plane, want.y)) << "luma";
  EXPECT_TRUE(hbxtest::samePayload(c.out.cb.plane, want.cb)) << "Cb or CbCr";
  EXPECT_TRUE(hbxtest::samePayload(c.out.cr.plane, want.cr)) << "Cr";
}

// ---- Results ----------------------------------------------------------------------------------

TEST(RgbToYCbCr, EveryEntryPointMatchesTheModelAtEveryLevelLayoutAndKernelSet) {
  // Advances by one per call, so each level and layout converts a source with its own seed while a
  // failing run can be repeated.
  uint32_t seed = 1;
  for (const Entry& e : kToYcc)
    hbxtest::atEachLevelAndLayout(e.name, e.slot, [&](const Layout& l) {
      // Built anew for every layout, so samples written at one level cannot satisfy the comparison
      // at the next.
      Conversion c(e, l);
      c.src.plane.fillRandom(seed++);
      c.run();
      expectModel(c);
    });
}

// Long rows, so that the vector kernels' main loops run over an odd count and a tail.
TEST(RgbToYCbCr, LongOddRowsMatchTheModel) {
  hbxtest::buildAllLevels();
  // An odd width of 301 leaves a last pixel without a partner, so half-width chroma takes 151
  // samples; the second layout has an even width but pads its rows by 3 bytes and moves the planes
  // by 1. Both heights are odd, so half-height chroma ends on an unpaired row.
  for (const Entry& e : kToYcc)
    for (const Layout& l : {Layout{301, 5, 0, 0, false}, Layout{256, 3, 3, 1, false}})
      hbxtest::withEachKernelSet([&](bool vectorKernels) {
        SCOPED_TRACE(testing::Message() << e.name << (vectorKernels ? " vector" : " reference") << " kernels, "
                                        << hbxtest::describe(l));
        Conversion c(e, l);
        // The seed is fixed so that both kernel sets convert the same pixels.
        c.src.plane.fillRandom(77);
        c.run();
        expectModel(c);
      });
}

// The worked values of the conversion, through a row long enough for the vector loop.
TEST(RgbToYCbCr, WorkedExamples) {
  // The source bytes are listed in memory order, with blue first.
  struct Example {
    uint8_t b0, b1, b2;
    Ycc want;
  };
  // Greys give 128 for both chroma values. The lumas of blue, red and green, 29 + 77 + 149, add up
  // to white's 255, and red with green gives 77 + 149 = 226, so one wrong weight upsets several
  // rows.
  const Example rgb888[] = {{255, 255, 255, {255, 128, 128}}, {0, 0, 0, {0, 128, 128}},     {128, 128, 128, {128, 128, 128}},
                            {255, 0, 0, {29, 255, 107}},      {0, 0, 255, {77, 85, 255}},   {0, 255, 0, {149, 43, 21}},
                            {0, 255, 255, {226, 1, 149}}};
  struct Word {
    uint16_t v;
    Ycc want;
  };
  // An all-ones word stops at luma 250 because the fields top out at 31 x 8 = 248 and 63 x 4 =
  // 252. Green then exceeds the other two by 4, which pulls Cb and Cr just under 128.
  const Word rgb565[] = {{0xFFFF, {250, 127, 126}}, {0x001F, {28, 252, 108}}, {0xF800, {75, 86, 252}}};
  hbxtest::buildAllLevels();
  // 150 = 9 x 16 + 6, so a loop taking 16 pixels at a time still leaves a tail, and both parts
  // must give the same value.
  constexpr uint32_t kRow = 150;
  hbxtest::withEachKernelSet([&](bool vectorKernels) {
    SCOPED_TRACE(vectorKernels ? "vector kernels" : "reference kernels");
    for (const Example& ex : rgb888)
      for (int bytes : {3, 4}) {
        std::vector<uint8_t> src(kRow * bytes), y(kRow), cb(kRow), cr(kRow);
        for (uint32_t i = 0; i < kRow; ++i) {
          uint8_t* p = &src[i * bytes];
          p[0] = ex.b0, p[1] = ex.b1, p[2] = ex.b2;
          // The byte differs from pixel to pixel, so a kernel that let it into a sum would break
          // the equal results along the row.
          if (bytes == 4) p[3] = static_cast<uint8_t>(i * 37);  // never read
        }
        (bytes == 3 ? hbxColorRGB888ToYCbCr444Planaru8 : hbxColorRGBA8888ToYCbCr444Planaru8)(
            src.data(), kRow, 1, 0, y.data(), cb.data(), cr.data(), 0, 0, 0);
        // ASSERT_EQ returns from the enclosing lambda, so the first wrong pixel ends the examples
        // for this kernel set. The bytes are streamed through int because a uint8_t would print as
        // a character.
        for (uint32_t i = 0; i < kRow; ++i) {
          ASSERT_EQ(y[i], ex.want.y) << int{ex.b0} << "," << int{ex.b1} << "," << int{ex.b2} << " pixel " << i;
          ASSERT_EQ(cb[i], ex.want.cb) << int{ex.b0} << "," << int{ex.b1} << "," << int{ex.b2} << " pixel " << i;
          ASSERT_EQ(cr[i], ex.want.cr) << int{ex.b0} << "," << int{ex.b1} << "," << int{ex.b2} << " pixel " << i;
        }
      }
    for (const Word& ex : rgb565) {
      std::vector<uint8_t> src(kRow * 2), y(kRow), c(2 * kRow);
      // The low byte goes first: 0xF800 is stored as 00 F8.
      for (uint32_t i = 0; i < kRow; ++i) src[2 * i] = ex.v & 0xFF, src[2 * i + 1] = ex.v >> 8;
      hbxColorRGB565ToYCbCr444PseudoPlanaru8(src.data(), kRow, 1, 0, y.data(), c.data(), 0, 0);
      // The interleaved plane holds Cb at even and Cr at odd offsets, so swapped chroma fails on
      // the two coloured words, whose values differ widely.
      for (uint32_t i = 0; i < kRow; ++i) {
        ASSERT_EQ(y[i], ex.want.y) << std::hex << ex.v;
        ASSERT_EQ(c[2 * i], ex.want.cb) << std::hex << ex.v;
        ASSERT_EQ(c[2 * i + 1], ex.want.cr) << std::hex << ex.v;
      }
    }
  });
}

// ---- Kernels over every colour ----------------------------------------------------------------

struct Kernels {
  // Size of one source pixel, needed to start the pair kernels one pixel later.
  int bytes;
  // The three source formats share the RGB888 function types, which lets one checker serve all of
  // them.
  rgb8882y_fn y;
  rgb8882yuvp_fn yuvp, yyuvp;
  rgb8882yuv_fn yuv, yyuv;
};
// Copies the kernel pointers as they stand at the moment of the call. A table taken before a
// switch of kernel set would go on testing the old kernels, so callers fetch a new one after each
// switch.
Kernels currentKernels(int bytes) {
  if (bytes == 2) return {2, rgb5652y_, rgb5652yuvp_, rgb5652yyuvp_, rgb5652yuv_, rgb5652yyuv_};
  if (bytes == 3) return {3, rgb8882y_, rgb8882yuvp_, rgb8882yyuvp_, rgb8882yuv_, rgb8882yyuv_};
  return {4, rgba88882y_, rgba88882yuvp_, rgba88882yyuvp_, rgba88882yuv_, rgba88882yyuv_};
}

// Every kernel of one source format over one long row holding every value of the format once;
// the pair kernels run twice, shifted by one pixel, so that every colour is a left pixel once.
void expectEveryColour(const Kernels& k, const std::vector<uint8_t>& src, const std::vector<Ycc>& want) {
  // want holds one entry per source pixel, so its size is also the row length given to the
  // kernels.
  const int32_t n = static_cast<int32_t>(want.size());
  std::vector<uint8_t> y(n), cb(n), cr(n), c(2 * size_t(n));
  // Compares one component of a plane with want. `from` is the index of the row's first pixel,
  // `step` the source pixels per sample and `planeStep` the distance between samples. For Cr of
  // yyuv (step 2, planeStep 2, plane c + 1), pixel i = 6 is read at (6 / 2) x 2 = 6, that is c[7],
  // and compared with want[from + 6].cr.
  auto same = [&](const char* kernel, int32_t from, int32_t count, int32_t step, const uint8_t* plane, int which,
                  int32_t planeStep) {
    for (int32_t i = 0; i < count; i += step) {
      const Ycc& v = want[from + i];
      const uint8_t expected = which == 0 ? v.y : which == 1 ? v.cb : v.cr;
      if (plane[(i / step) * planeStep] != expected) {
        // Reports the first mismatch and stops, as a broken kernel could otherwise log millions of
        // lines.
        ADD_FAILURE() << kernel << ": value " << from + i << " component " << which << " got "
                      << int{plane[(i / step) * planeStep]} << ", expected " << int{expected};
        return;
      }
    }
  };
  k.y(src.data(), y.data(), n);
  same("y", 0, n, 1, y.data(), 0, 1);
  k.yuvp(src.data(), y.data(), cb.data(), cr.data(), n);
  same("yuvp", 0, n, 1, cb.data(), 1, 1);
  same("yuvp", 0, n, 1, cr.data(), 2, 1);
  k.yuv(src.data(), y.data(), c.data(), n);
  same("yuv", 0, n, 1, y.data(), 0, 1);
  same("yuv", 0, n, 1, c.data(), 1, 2);
  same("yuv", 0, n, 1, c.data() + 1, 2, 2);
  // Shift 0 checks the chroma of pixels 0, 2, 4 and so on, shift 1 that of 1, 3, 5 and so on. With
  // 65536 words the shifted row has 65535 pixels, so its final sample comes from word 65535 alone.
  for (int32_t shift : {0, 1}) {
    const uint8_t* s = src.data() + shift * k.bytes;
    const int32_t m = n - shift;  // odd for the shifted run, whose last pixel has its own chroma
    k.yyuvp(s, y.data(), cb.data(), cr.data(), m);
    same("yyuvp", shift, m, 1, y.data(), 0, 1);
    same("yyuvp", shift, m, 2, cb.data(), 1, 1);
    same("yyuvp", shift, m, 2, cr.data(), 2, 1);
    k.yyuv(s, y.data(), c.data(), m);
    same("yyuv", shift, m, 1, y.data(), 0, 1);
    same("yyuv", shift, m, 2, c.data(), 1, 2);
    same("yyuv", shift, m, 2, c.data() + 1, 2, 2);
  }
}

// The order of the steps matters: uCHelper() comes before the first table is taken and uVHelper()
// before the vector runs. currentKernels() is called inside the lambda so that the table belongs
// to the target then in force.
void expectEveryColourAtEachKernelSet(int bytes, const std::vector<uint8_t>& src, const std::vector<Ycc>& want) {
  uCHelper();
  {
    SCOPED_TRACE("reference kernels");
    expectEveryColour(currentKernels(bytes), src, want);
  }
  uVHelper();
  hbxtest::atEachVectorTarget([&](const char* target) {
    SCOPED_TRACE(target);
    expectEveryColour(currentKernels(bytes), src, want);
  });
}

TEST(RgbToYCbCrKernels, EveryRgb565Word) {
  hbxtest::buildAllLevels();
  // 2 << 16 is 131072 bytes, two for each of the 65536 words.
  std::vector<uint8_t> src(2 << 16);
  std::vector<Ycc> want(1 << 16);
  for (uint32_t v = 0; v < 1 << 16; ++v) {
    // Pixel v holds the word v, so the value number in a failure message is the colour itself.
    src[2 * v] = v & 0xFF, src[2 * v + 1] = v >> 8;
    want[v] = yccOf(decode(2, &src[2 * v]));
  }
  expectEveryColourAtEachKernelSet(2, src, want);
}

TEST(RgbToYCbCrKernels, EveryRgb888AndRgba8888Colour) {
  hbxtest::buildAllLevels();
  constexpr uint32_t kColours = 1 << 24;
  std::vector<Ycc> want(kColours);
  // Computed once for both formats, since the fourth byte of RGBA8888 takes no part in the result.
  // Index v is the colour, with its first byte in the low bits.
  for (uint32_t v = 0; v < kColours; ++v) want[v] = yccOf({int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16)});
  for (int bytes : {3, 4}) {
    SCOPED_TRACE(bytes == 3 ? "RGB888" : "RGBA8888");
    std::vector<uint8_t> src(size_t{kColours} * bytes);
    for (uint32_t v = 0; v < kColours; ++v) {
      uint8_t* p = &src[size_t{v} * bytes];
      p[0] = v & 0xFF, p[1] = v >> 8 & 0xFF, p[2] = v >> 16;
      // The 32-bit product wraps and its top byte is kept, which varies the fourth byte along the
      // row; want ignores it, so a kernel that reads it into a result fails.
      if (bytes == 4) p[3] = static_cast<uint8_t>(v * 2654435761u >> 24);
    }
    expectEveryColourAtEachKernelSet(bytes, src, want);
  }
}

// ---- Checks -----------------------------------------------------------------------------------

TEST(RgbToYCbCr, RejectionsWriteOneErrorLineAndNothingElse) {
  hbxtest::buildAllLevels();
  for (const Entry& e : kToYcc) {
    // Odd: half-width chroma takes 3 samples (planar) or 6 bytes of pairs and rejects 2 or 5.
    const Layout l{5, 4, 0, 0, false};
    Conversion c(e, l);
    c.src.plane.fillRandom(3);
    const uint32_t cmin = hbxtest::chromaRowBytes(e.sub, e.planar, l.width);
    // A call that is valid as it stands, with a stride of 0 for packed rows, from which
    // expectRejections derives the bad ones.
    colortest::Args good{{c.src.plane.data(), c.out.y.plane.data(), c.out.cb.plane.data()}, l.width, l.height, {0, 0, 0}};
    // mins[i] is the smallest legal value of strides[i], so both lists must keep the order of the
    // call's arguments.
    std::vector<uint32_t> mins = {l.width * e.bytes, l.width, cmin};
    if (e.planar) {
      // Planar entries take a fourth plane; planes, strides and minima must grow together to stay
      // in step.
      good.planes.push_back(c.out.cr.plane.data());
      good.strides.push_back(0);
      mins.push_back(cmin);
    }
    colortest::expectRejections(e.name, colortest::opOf(e), good, mins, {&c.out.y.plane, &c.out.cb.plane, &c.out.cr.plane});
  }
}

// Stride minima are computed without 32-bit wrap-around: 4 x 0x40000001 is not 4.
TEST(RgbToYCbCr, StrideMinimaDoNotWrap) {
  hbxtest::buildAllLevels();
  uint8_t buf[64] = {};
  // 4 x 0x40000001 is 0x100000004, whose low 32 bits are 4. A wrapped minimum would accept the
  // stride of 8 and let the conversion run far past the 64 bytes of buf.
  const uint32_t w = 0x40000001;
  hbxtest::LogCapture log;
  hbxColorRGBA8888ToYCbCr444Planaru8(buf, w, 1, 8, buf, buf, buf, 0, 0, 0);
  hbxColorRGBA8888ToYCbCr420PseudoPlanaru8(buf, w, 1, 8, buf, buf, 0, 0);
  // Here the chroma stride is the trap: 2 x 0x80000001 wraps to 2, exactly the stride passed.
  hbxColorRGB565ToYCbCr444PseudoPlanaru8(buf, 0x80000001u, 1, 0, buf, buf, 0, 2);
  // One error line for each of the three calls.
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 3u);
}

TEST(RgbToYCbCr, ColourAlignmentRule) {
  hbxtest::buildAllLevels();
  colortest::expectAlignmentRules(kToYcc);
}

}  // namespace
