// Packed RGB and BGR repacking: every entry point against a per-pixel model at every level,
// layout and kernel set; the kernels over every colour; checks.
#include <cstring>

#include "hobixopt.h"
#include "runtime/kernels.h"
#include "tests/color/colortest.h"
#include "tests/support/hbxtest.h"
#include "tests/support/targets.h"

namespace {

using colortest::decode;
using colortest::Rgb;
using hbxtest::Layout;

// ---- Model ------------------------------------------------------------------------------------

enum Target { RGB565, RGB888, RGBA8888, BGR565, BGR888, BGRA8888 };
int bytesOf(Target t) { return t == RGB565 || t == BGR565 ? 2 : t == RGB888 || t == BGR888 ? 3 : 4; }

// RGB targets in byte order (565: c0 in bits 0-4), BGR targets reversed; 565 drops low bits.
void encode(Target t, Rgb c, int alpha, uint8_t* out) {
  // The comparison relies on the order of the enum: the RGB targets come first and the BGR ones
  // last, so a new target has to go into the matching half. The colour is passed by value, so the
  // swap stays local.
  if (t >= BGR565) std::swap(c.c0, c.c2);
  if (bytesOf(t) == 2) {
    // Divisions drop the low bits and multiplications place the fields at bits 11, 5 and 0. For
    // the colour 255, 128, 7 this gives 0 * 2048 + 32 * 32 + 31 = 1055, or 0x041F, stored low byte
    // first as 0x1F, 0x04.
    const unsigned v = unsigned(c.c2 / 8) * 2048 + unsigned(c.c1 / 4) * 32 + unsigned(c.c0 / 8);
    out[0] = v % 256, out[1] = v / 256;
    return;
  }
  out[0] = c.c0, out[1] = c.c1, out[2] = c.c2;
  if (bytesOf(t) == 4) out[3] = static_cast<uint8_t>(alpha);
}

// ---- Entry points -----------------------------------------------------------------------------

using RepackFn = void(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);
using KernelFn = void (*)(const uint8_t*, uint8_t*, int32_t);

// One row of the table that drives the tests. The kernel field holds the address of the kernel
// pointer rather than its value, so a call made after switching kernel sets reaches the kernel
// selected at that moment.
struct Entry {
  const char* name;
  hbx::SlotRef slot;
  int srcBytes;
  Target to;
  RepackFn* fn;
  KernelFn* kernel;  // its kernel pointer
};
// One token yields the printed name, the slot and the function, so the three cannot drift apart.
// The kernel name gets a trailing underscore to form its pointer variable.
#define E(n, b, t, k) Entry{#n, hbx::slot::n, b, t, &n, &k##_}
const Entry kEntries[] = {
    E(hbxColorRGB565ToRGB888u8, 2, RGB888, rgb565_to_rgb888),
    E(hbxColorRGB565ToRGBA8888u8, 2, RGBA8888, rgb565_to_rgba8888),
    E(hbxColorRGB565ToBGR565u8, 2, BGR565, rgb565_to_bgr565),
    E(hbxColorRGB565ToBGR888u8, 2, BGR888, rgb565_to_bgr888),
    E(hbxColorRGB565ToBGRA8888u8, 2, BGRA8888, rgb565_to_bgra8888),
    E(hbxColorRGB888ToRGB565u8, 3, RGB565, rgb888_to_rgb565),
    E(hbxColorRGB888ToRGBA8888u8, 3, RGBA8888, rgb888_to_rgba8888),
    E(hbxColorRGB888ToBGR565u8, 3, BGR565, rgb888_to_bgr565),
    E(hbxColorRGB888ToBGR888u8, 3, BGR888, rgb888_to_bgr888),
    E(hbxColorRGB888ToBGRA8888u8, 3, BGRA8888, rgb888_to_bgra8888),
    E(hbxColorRGBA8888ToRGB565u8, 4, RGB565, rgba8888_to_rgb565),
    E(hbxColorRGBA8888ToRGB888u8, 4, RGB888, rgba8888_to_rgb888),
    E(hbxColorRGBA8888ToBGR565u8, 4, BGR565, rgba8888_to_bgr565),
    E(hbxColorRGBA8888ToBGR888u8, 4, BGR888, rgba8888_to_bgr888),
    E(hbxColorRGBA8888ToBGRA8888u8, 4, BGRA8888, rgba8888_to_bgra8888),
};
#undef E

// Only RGBA8888 to BGRA8888 keeps the source alpha.
int alphaOf(const Entry& e, const uint8_t* px) { return e.srcBytes == 4 && e.to == BGRA8888 ? px[3] : 255; }

// Builds the expected image without padding, whatever the source stride is. With w = 5 and 3 bytes
// per pixel, pixel 2 of row 1 goes to offset (1 * 5 + 2) * 3 = 21. The size_t casts keep the
// products out of 32-bit arithmetic.
std::vector<uint8_t> expected(const Entry& e, const hbxtest::Plane& src, uint32_t w) {
  const int db = bytesOf(e.to);
  std::vector<uint8_t> out(size_t{w} * db * src.height());
  for (uint32_t r = 0; r < src.height(); ++r)
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = src.row(r) + x * e.srcBytes;
      encode(e.to, decode(e.srcBytes, p), alphaOf(e, p), &out[(size_t{r} * w + x) * db]);
    }
  return out;
}

TEST(Repack, EveryEntryPointMatchesTheModelAtEveryLevelLayoutAndKernelSet) {
  uint32_t seed = 1;
  for (const Entry& e : kEntries)
    hbxtest::atEachLevelAndLayout(e.name, e.slot, [&](const Layout& l) {
      auto src = hbxtest::operand(l, l.width * e.srcBytes, l.height);
      auto dst = hbxtest::operand(l, l.width * bytesOf(e.to), l.height);
      // The seed advances with each run, so successive levels and layouts see different pixels.
      src.plane.fillRandom(seed++);
      e.fn(src.plane.data(), l.width, l.height, src.stride, dst.plane.data(), dst.stride);
      // The model reads the source after the call, so the source must still hold the pixels that
      // were converted.
      EXPECT_TRUE(hbxtest::samePayload(dst.plane, expected(e, src.plane, l.width)));
    });
}

// The worked values of the repacking (bytes in memory order).
TEST(Repack, WorkedExamples) {
  struct Example {
    RepackFn* fn;
    std::vector<uint8_t> in, out;
  };
  // Expanding 565 leaves the dropped low bits zero, so full scale is 248 for five bits and 252 for
  // six. For 0x34, 0x12 the word is 0x1234 with fields 2, 17 and 20 from the top; exchanging the
  // outer two gives 20 * 2048 + 17 * 32 + 2 = 0xA222, stored as 0x22, 0xA2.
  const Example examples[] = {
      {hbxColorRGB565ToRGB888u8, {0x00, 0xF8}, {0, 0, 248}},    {hbxColorRGB565ToBGR888u8, {0x00, 0xF8}, {248, 0, 0}},
      {hbxColorRGB565ToRGB888u8, {0x1F, 0x00}, {248, 0, 0}},    {hbxColorRGB565ToRGB888u8, {0xE0, 0x07}, {0, 252, 0}},
      {hbxColorRGB565ToRGB888u8, {0xFF, 0xFF}, {248, 252, 248}}, {hbxColorRGB565ToBGR565u8, {0x34, 0x12}, {0x22, 0xA2}},
      {hbxColorRGB888ToRGB565u8, {0xFF, 0x80, 0x07}, {0x1F, 0x04}},
      {hbxColorRGB888ToBGR565u8, {0xFF, 0x80, 0x07}, {0x00, 0xFC}},
      {hbxColorRGBA8888ToBGRA8888u8, {1, 2, 3, 4}, {3, 2, 1, 4}}, {hbxColorRGB888ToBGRA8888u8, {1, 2, 3}, {3, 2, 1, 255}},
      {hbxColorRGB888ToRGBA8888u8, {1, 2, 3}, {1, 2, 3, 255}},
  };
  hbxtest::buildAllLevels();
  constexpr uint32_t kRow = 150;  // long enough for the vector loop and a tail
  hbxtest::withEachKernelSet([&](bool vectorKernels) {
    for (const Example& ex : examples) {
      std::vector<uint8_t> src, dst(kRow * ex.out.size()), want;
      // Repeating one pixel along the row means that every position has the same answer, whether
      // the loop or the tail produced it.
      for (uint32_t i = 0; i < kRow; ++i) {
        src.insert(src.end(), ex.in.begin(), ex.in.end());
        want.insert(want.end(), ex.out.begin(), ex.out.end());
      }
      ex.fn(src.data(), kRow, 1, 0, dst.data(), 0);
      EXPECT_EQ(dst, want) << (vectorKernels ? "vector" : "reference") << " kernels, first input byte " << int{ex.in[0]};
    }
  });
}

// Each kernel over a row holding every source value once (for RGBA8888 every colour, with
// alpha varying), with the reference kernels and under every vector target.
TEST(RepackKernels, EveryRgb565WordAndEveryRgb888Colour) {
  hbxtest::buildAllLevels();
  for (int srcBytes : {2, 3, 4}) {
    // 65536 words cover RGB565. Three and four byte sources both take 16777216 values, because
    // alpha is derived from the colour instead of being enumerated.
    const uint32_t n = srcBytes == 2 ? 1u << 16 : 1u << 24;
    std::vector<uint8_t> src(size_t{n} * srcBytes);
    for (uint32_t v = 0; v < n; ++v) {
      uint8_t* p = &src[size_t{v} * srcBytes];
      p[0] = v & 0xFF, p[1] = v >> 8 & 0xFF;
      if (srcBytes > 2) p[2] = v >> 16;
      // The product wraps modulo 2^32 and its top byte becomes alpha: v = 1 gives 0x9E and v = 2
      // gives 0x3C. Neighbouring pixels thus differ in alpha, which exposes a kernel that takes it
      // from the wrong pixel.
      if (srcBytes == 4) p[3] = static_cast<uint8_t>(v * 2654435761u >> 24);
    }
    for (const Entry& e : kEntries) {
      if (e.srcBytes != srcBytes) continue;
      SCOPED_TRACE(e.name);
      // The expected row is computed once per entry and reused for the reference run and each
      // vector target. At four bytes per pixel each of the two buffers takes 64 MiB.
      std::vector<uint8_t> want(size_t{n} * bytesOf(e.to)), got(want.size());
      for (uint32_t v = 0; v < n; ++v) {
        const uint8_t* p = &src[size_t{v} * srcBytes];
        encode(e.to, decode(srcBytes, p), alphaOf(e, p), &want[size_t{v} * bytesOf(e.to)]);
      }
      // The kernel set is chosen before the pointer is read in the next line; reading it earlier
      // could run the previous set.
      uCHelper();
      (*e.kernel)(src.data(), got.data(), static_cast<int32_t>(n));
      EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size()), 0) << "reference";
      uVHelper();
      hbxtest::atEachVectorTarget([&](const char* target) {
        // Without clearing, the correct output of the previous run would still be in the buffer
        // and could hide pixels that this target fails to write.
        std::fill(got.begin(), got.end(), 0);
        (*e.kernel)(src.data(), got.data(), static_cast<int32_t>(n));
        EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size()), 0) << target;
      });
    }
  }
}

// ---- Checks -----------------------------------------------------------------------------------

colortest::Op opOf(const Entry& e) {
  // The lambda keeps a reference to the entry, which is valid because callers pass elements of the
  // static table. A temporary Entry would dangle. Plane 0 is the source and plane 1 the
  // destination.
  return [&e](const colortest::Args& a) { e.fn(a.planes[0], a.w, a.h, a.strides[0], a.planes[1], a.strides[1]); };
}

TEST(Repack, RejectionsWriteOneErrorLineAndNothingElse) {
  hbxtest::buildAllLevels();
  const uint32_t w = 5, h = 3;
  for (const Entry& e : kEntries) {
    hbxtest::Plane src(w * e.srcBytes, h), dst(w * bytesOf(e.to), h);
    src.fillRandom(9);
    // The two products are the smallest valid strides, one per plane: RGB888 to RGBA8888 at width
    // 5 has 15 and 20. The destination is handed over as well, so that it can be checked for stray
    // writes.
    colortest::expectRejections(e.name, opOf(e), {{src.data(), dst.data()}, w, h, {0, 0}},
                                {w * e.srcBytes, w * uint32_t(bytesOf(e.to))}, {&dst});
  }
}

TEST(Repack, StrideMinimaDoNotWrap) {
  hbxtest::buildAllLevels();
  // 64 bytes suffice only because both calls must be refused before touching a pixel; the widths
  // passed would run far past the buffer.
  uint8_t buf[64] = {};
  hbxtest::LogCapture log;
  // The true minimum is 4294967300 bytes, so stride 8 is too small, yet it would pass against the
  // wrapped value 4.
  hbxColorRGB888ToRGBA8888u8(buf, 0x40000001, 1, 0, buf, 8);  // 4w wraps to 4 in 32 bits
  hbxColorRGB565ToBGR565u8(buf, 0x80000001u, 1, 4, buf, 0);    // 2w wraps to 2
  // Exactly one error per call: a total of 1 would mean that one of the strides had been accepted.
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 2u);
}

TEST(Repack, ColourAlignmentRule) {
  hbxtest::buildAllLevels();
  for (const Entry& e : kEntries) {
    SCOPED_TRACE(e.name);
    // Slot and call come from the same entry, so the rule is checked on the function that the slot
    // belongs to.
    colortest::expectAlignmentRule(e.slot, opOf(e), 2, 2);
  }
}

}  // namespace
