// Transposes and flips: worked examples, every level and vector target against a model on
// the shared layouts (plus shapes of several tiles), in place, rejections and level rules.
#include "tests/arith/matbits_test.h"

namespace {
using namespace arithtest;
using matbits::eachLevel;

// A plane of h rows of `units` units of S bytes laid out as `l` says; `arg` is the stride to
// pass (keeping the padding); rows lie at that stride rounded down to whole elements.
struct Img {
  uint32_t arg;
  Plane plane;
  // The argument can be a stride that is not a whole number of elements: 3 floats with a pad of 5
  // give 17, and the rows then lie 17 / 4 * 4 = 16 bytes apart. RGB888 is made of bytes, so with S
  // = 3 the stride is used unrounded. A zero-stride layout passes 0 and packs the rows.
  Img(const Layout& l, uint32_t units, uint32_t rows, uint32_t S, uint32_t extraOffset = 0)
      : arg(l.zeroStride ? 0 : units * S + l.pad),
        plane(units * S, rows, l.zeroStride ? 0 : (S == 3 ? arg : arg / S * S), l.offset + extraOffset) {}
  const uint8_t* unit(uint32_t y, uint32_t x, uint32_t S) const { return plane.row(y) + size_t{x} * S; }
};

// Adds two shapes to the shared ones; in each entry the order is width, height, pad, offset and
// whether to pass stride 0.
std::vector<Layout> layouts() {
  auto all = hbxtest::standardLayouts();
  all.push_back({37, 50, 3, 1, false});  // several tiles each way, with edges
  all.push_back({48, 48, 0, 0, false});  // square, whole tiles
  return all;
}

using TransposeFn = std::function<void(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t)>;
// One row of the table that drives the transpose tests; S is the size in bytes of the unit that
// moves as a whole.
struct TransposeCase {
  const char* name;
  hbx::SlotRef slot;
  uint32_t S;
  TransposeFn fn;
};
// The wrappers bring all four functions to one byte-pointer signature, so the same loops can run
// them. Just RGB888 returns a status, and its wrapper checks it because TransposeFn has no result.
const TransposeCase kTransposes[] = {
    {"u8", hbx::slot::hbxTransposeu8, 1,
     [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds) { hbxTransposeu8(s, w, h, ss, d, ds); }},
    {"u16", hbx::slot::hbxTransposeu16, 2,
     [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds) {
       hbxTransposeu16(reinterpret_cast<const uint16_t*>(s), w, h, ss, reinterpret_cast<uint16_t*>(d), ds);
     }},
    {"f32", hbx::slot::hbxTransposef32, 4,
     [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds) {
       hbxTransposef32(reinterpret_cast<const float*>(s), w, h, ss, reinterpret_cast<float*>(d), ds);
     }},
    {"RGB888", hbx::slot::hbxTransposeRGB888u8, 3,
     [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds) {
       EXPECT_EQ(hbxTransposeRGB888u8(s, w, h, ss, d, ds), HBX_OK);
     }},
};

class TransposeFlip : public ::testing::Test {
 protected:
  void SetUp() override { hbxtest::buildAllLevels(); }
};

TEST_F(TransposeFlip, WorkedExamples) {
  // The rows 1 2 3 and 4 5 6 become the three rows 1 4, 2 5 and 3 6.
  const uint8_t src[6] = {1, 2, 3, 4, 5, 6};
  uint8_t dst[6] = {};
  hbxTransposeu8(src, 3, 2, 0, dst, 0);
  EXPECT_EQ(std::vector<uint8_t>(dst, dst + 6), (std::vector<uint8_t>{1, 4, 2, 5, 3, 6}));
  const uint16_t column[3] = {7, 8, 9};  // w = 1: one column becomes one row
  uint16_t row[3] = {};
  hbxTransposeu16(column, 1, 3, 0, row, 0);
  EXPECT_EQ(std::vector<uint16_t>(row, row + 3), (std::vector<uint16_t>{7, 8, 9}));
  std::vector<uint8_t> big(640 * 100 * 3, 1), out(big.size());
  // Width and height are those of the source, so a destination row holds 100 units of 3 bytes; 299
  // is one byte short of 300.
  EXPECT_EQ(hbxTransposeRGB888u8(big.data(), 640, 100, 0, out.data(), 299), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxTransposeRGB888u8(big.data(), 640, 100, 0, out.data(), 0), HBX_OK);
  // The source is all ones and out started as zeros, so equality shows that all 192000 bytes were
  // written.
  EXPECT_EQ(out, big);
  // In place, dir 3 on 3 x 3 is a rotation by 180 degrees.
  uint8_t sq[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  hbxFlipu8(sq, 3, 3, 0, sq, 0, HBX_FLIP_BOTH_AXES);
  EXPECT_EQ(std::vector<uint8_t>(sq, sq + 9), (std::vector<uint8_t>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
  // A u16 stride of 2w + 1 steps rows by 2w.
  uint16_t two[4] = {1, 2, 3, 4}, flipped[4] = {};
  hbxFlipu16(two, 2, 2, 5, flipped, 0, HBX_FLIP_UP_DOWN);
  EXPECT_EQ(std::vector<uint16_t>(flipped, flipped + 4), (std::vector<uint16_t>{3, 4, 1, 2}));
}

TEST_F(TransposeFlip, TransposesAtEveryLevelAgainstModel) {
  uint32_t seed = 1;
  for (const TransposeCase& c : kTransposes)
    for (const Layout& l : layouts())
      eachLevel(c.slot, [&](const std::string& where) {
        const uint32_t w = l.width, h = l.height, S = c.S;
        // The destination swaps the sides: h units in each of w rows. Its extra offset gives it
        // another alignment than the source.
        Img src(l, w, h, S), dst(l, h, w, S, 1);
        src.plane.fillRandom(seed++), dst.plane.fill(0x5A);
        // Kept to show after the call that the source was read and not changed.
        const auto before = src.plane.payload();
        c.fn(src.plane.data(), w, h, src.arg, dst.plane.data(), dst.arg);
        const std::string at = std::string(c.name) + " " + hbxtest::describe(l) + " " + where;
        for (uint32_t x = 0; x < w; ++x)
          for (uint32_t y = 0; y < h; ++y)
            ASSERT_EQ(std::memcmp(dst.unit(x, y, S), src.unit(y, x, S), S), 0) << at << " at row " << x << " unit " << y;
        EXPECT_TRUE(dst.plane.guardsIntact()) << at;
        EXPECT_EQ(src.plane.payload(), before) << at;
      });
}

TEST_F(TransposeFlip, SquareTransposeInPlace) {
  uint32_t seed = 9;
  // The sizes lie below, at and just above 16, and 33 is one more than twice 16, so tile code
  // meets whole blocks, edges and sizes with no whole block.
  for (const TransposeCase& c : kTransposes)
    for (uint32_t n : {1u, 2u, 15u, 16u, 17u, 33u})
      eachLevel(c.slot, [&](const std::string& where) {
        // With a pad of 5 the u16 stride is 2n + 5, so the rows lie 2n + 4 bytes apart; both
        // passes of the image use that same stride.
        const Layout l{n, n, 5, 2, false};
        Img img(l, n, n, c.S);
        img.plane.fillRandom(seed++);
        // The original has to be saved because the call overwrites it. Only the n units of a row
        // are copied, not the padding.
        Plane copy(n * c.S, n, img.plane.stride());
        for (uint32_t y = 0; y < n; ++y) std::memcpy(copy.row(y), img.plane.row(y), n * c.S);
        c.fn(img.plane.data(), n, n, img.arg, img.plane.data(), img.arg);
        for (uint32_t x = 0; x < n; ++x)
          for (uint32_t y = 0; y < n; ++y)
            ASSERT_EQ(std::memcmp(img.unit(x, y, c.S), copy.row(y) + size_t{x} * c.S, c.S), 0)
                << c.name << " " << n << " " << where << " at " << x << "," << y;
        EXPECT_TRUE(img.plane.guardsIntact());
      });
}

// ---- Flips -------------------------------------------------------------------------------------
using FlipFn = std::function<hbxStatus(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t, hbxFlipMode)>;
// Unlike the transposes, these wrappers return a status, so a flip that can report failure is
// checked in the test itself.
struct FlipCase {
  const char* name;
  hbx::SlotRef slot;
  uint32_t S;
  FlipFn fn;
};
// The u8 and u16 wrappers return HBX_OK whatever happens, so for them failure shows in the pixels
// or the log. The RGB888 function already has the right signature.
const FlipCase kFlips[] = {
    {"u8", hbx::slot::hbxFlipu8, 1,
     [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, hbxFlipMode dir) {
       hbxFlipu8(s, w, h, ss, d, ds, dir);
       return hbxStatus{HBX_OK};
     }},
    {"u16", hbx::slot::hbxFlipu16, 2,
     [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, hbxFlipMode dir) {
       hbxFlipu16(reinterpret_cast<const uint16_t*>(s), w, h, ss, reinterpret_cast<uint16_t*>(d), ds, dir);
       return hbxStatus{HBX_OK};
     }},
    {"RGB888", hbx::slot::hbxFlipRGB888u8, 3, hbxFlipRGB888u8},
};

// The model: the unit of the source that lands at destination (y, x).
uint32_t sourceRow(uint32_t y, uint32_t h, int dir) { return dir == 2 || dir == 3 ? h - 1 - y : y; }
// Dir 1 mirrors within a row, 2 reverses the rows, 3 does both and 0 neither. With w = 5 and dir
// 1, destination unit 1 comes from source unit 3.
uint32_t sourceUnit(uint32_t x, uint32_t w, int dir) { return dir == 1 || dir == 3 ? w - 1 - x : x; }

TEST_F(TransposeFlip, FlipsAtEveryLevelAgainstModelSeparateAndInPlace) {
  uint32_t seed = 100;
  auto shapes = layouts();
  // With an odd height the middle row is its own partner when the rows are reversed, which an
  // in-place swap must handle.
  shapes.push_back({200, 3, 0, 0, false});  // rows of several vectors, odd height
  shapes.push_back({97, 2, 1, 0, false});
  for (const FlipCase& c : kFlips)
    for (int dir : {1, 2, 3, 0})
      for (bool inPlace : {false, true})
        for (const Layout& l : shapes) {
          if (dir == 0 && c.S != 3) continue;  // dir is checked by the other forms
          eachLevel(c.slot, [&](const std::string& where) {
            const uint32_t w = l.width, h = l.height, S = c.S;
            // own is the destination of the separate case, with an offset of its own; in place,
            // dst refers to src and own is not used.
            Img src(l, w, h, S), own(l, w, h, S, 2);
            src.plane.fillRandom(seed++), own.plane.fill(0x5A);
            // Taken before the call, since in place the source pixels are overwritten and this is
            // the only record of them.
            const auto before = src.plane.payload();
            Img& dst = inPlace ? src : own;
            ASSERT_EQ(c.fn(src.plane.data(), w, h, src.arg, dst.plane.data(), dst.arg, dir), HBX_OK);
            const std::string at = std::string(c.name) + " dir " + std::to_string(dir) + (inPlace ? " in place " : " ") +
                                   hbxtest::describe(l) + " " + where;
            for (uint32_t y = 0; y < h; ++y)
              for (uint32_t x = 0; x < w; ++x) {
                // The saved payload is packed, so a row is w units long whatever the stride. With
                // w = 5, h = 4 and dir 3, destination unit 1 of row 0 comes from row 3, unit 3, at
                // (3 x 5 + 3) x S.
                const size_t from = (size_t{sourceRow(y, h, dir)} * w + sourceUnit(x, w, dir)) * S;
                ASSERT_EQ(std::memcmp(dst.unit(y, x, S), before.data() + from, S), 0) << at << " at " << x << "," << y;
              }
            EXPECT_TRUE(dst.plane.guardsIntact()) << at;
            if (!inPlace) {
              EXPECT_EQ(src.plane.payload(), before) << at;
            }
          });
        }
}

// In place with unequal strides: refused by the implementation at every level, one error
// line, nothing changed. srcStride 64 against dstStride 0 on a 48-wide image is such a call.
TEST_F(TransposeFlip, InPlaceWithUnequalStridesIsRefusedAtEveryLevel) {
  for (const FlipCase& c : kFlips)
    eachLevel(c.slot, [&](const std::string& where) {
      // The image is 16 units wide in rows 64 units apart; the destination stride of 0 means
      // packed rows of 16 units, so the two strides differ.
      const uint32_t w = 16, S = c.S, stride = 64 * S;
      Plane img(stride, 4);
      img.fillRandom(3);
      const auto before = img.payload();
      hbxtest::LogCapture log;
      const hbxStatus s = c.fn(img.data(), w, 4, stride, img.data(), 0, HBX_FLIP_LEFT_RIGHT);
      // For u8 and u16 this line is the sign of the refusal, as their wrappers return HBX_OK.
      // RGB888 also logs here, though its refusals in the next test log nothing.
      EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u) << c.name << " " << where;
      if (S == 3) {
        EXPECT_EQ(s, HBX_BAD_ARGUMENT) << where;
      }
      EXPECT_EQ(img.payload(), before) << c.name << " " << where;
    });
  Plane img(64, 2);
  EXPECT_EQ(errorLines([&] { hbxFlipu8(img.data(), 48, 2, 64, img.data(), 0, HBX_FLIP_UP_DOWN); }), 1u);
}

TEST_F(TransposeFlip, RejectionsTouchNothing) {
  Plane src(64, 8), dst(64, 8);
  src.fillRandom(1), dst.fill(0x33);
  const auto keep = dst.payload();
  uint8_t* s = src.data();
  uint8_t* d = dst.data();
  auto* s16 = reinterpret_cast<const uint16_t*>(s);
  auto* d16 = reinterpret_cast<uint16_t*>(d);
  auto* sf = reinterpret_cast<const float*>(s);
  auto* df = reinterpret_cast<float*>(d);
  // The cases cover the functions that return no status. The strides are one byte short of a row,
  // and a transposed row is h units long: 5 against 6 for u8, and 15 against 4 x 4 = 16 for f32.
  const struct {
    const char* what;
    std::function<void()> call;
  } voids[] = {
      {"null src", [&] { hbxTransposeu8(nullptr, 4, 4, 0, d, 0); }},
      {"zero width", [&] { hbxTransposeu16(s16, 0, 4, 0, d16, 0); }},
      {"u8 dstStride below h", [&] { hbxTransposeu8(s, 8, 6, 0, d, 5); }},
      {"u16 srcStride below 2w", [&] { hbxTransposeu16(s16, 8, 4, 15, d16, 0); }},
      {"f32 dstStride below 4h", [&] { hbxTransposef32(sf, 4, 4, 0, df, 15); }},
      {"flip dir 0", [&] { hbxFlipu8(s, 8, 4, 0, d, 0, 0); }},
      {"flip dir 4", [&] { hbxFlipu16(s16, 8, 4, 0, d16, 0, 4); }},
      {"flip null dst", [&] { hbxFlipu8(s, 8, 4, 0, nullptr, 0, 1); }},
      {"flip zero height", [&] { hbxFlipu8(s, 8, 0, 0, d, 0, 1); }},
      {"u16 flip dstStride below 2w", [&] { hbxFlipu16(s16, 8, 4, 0, d16, 15, 1); }},
  };
  for (const auto& c : voids) EXPECT_EQ(errorLines(c.call), 1u) << c.what;
  // Opened after the loop, so it holds the lines of the RGB888 calls alone. These report by status
  // and must log nothing.
  hbxtest::LogCapture log;
  EXPECT_EQ(hbxTransposeRGB888u8(s, 4, 4, 11, d, 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxTransposeRGB888u8(nullptr, 4, 4, 0, d, 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxFlipRGB888u8(s, 4, 0, 0, d, 0, 1), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxFlipRGB888u8(s, 4, 4, 0, d, 11, 1), HBX_BAD_ARGUMENT);
  EXPECT_EQ(log.lines.size(), 0u);
  EXPECT_EQ(dst.payload(), keep);
  // dir 0 in place: no change, HBX_OK.
  const auto srcKeep = src.payload();
  // 20 units are 60 bytes, so the stride of 64 leaves 4 bytes of padding; the strides are equal,
  // as an in-place flip requires.
  EXPECT_EQ(hbxFlipRGB888u8(s, 20, 8, 64, s, 64, 0), HBX_OK);
  EXPECT_EQ(src.payload(), srcKeep);
}

TEST_F(TransposeFlip, LevelRules) {
  std::vector<uint8_t> buf(4 * 25344 + 64);
  // Moves up to the next 64-byte boundary by 1 to 64 bytes, which is why the buffer has 64 bytes
  // to spare. The tests below can then add a known misalignment to p.
  uint8_t* p = buf.data() + (64 - reinterpret_cast<uintptr_t>(buf.data()) % 64);
  // The expected levels below are plain numbers: 1 is the vector level, 2 the DSP and 3 the GPU.
  hbxtest::setLevel(hbx::slot::hbxTransposeu8, HBX_LEVEL_DSP);
  // The measure is srcStride x h: exactly HBX_DSP_MIN_SIZE falls back, one row more stays.
  EXPECT_EQ(calledLevel([&] { hbxTransposeu8(p, 8, 3168, 8, p + 25344, 3168 + 8); }), 1);
  EXPECT_EQ(calledLevel([&] { hbxTransposeu8(p, 8, 3169, 8, p + 25352, 3177); }), 1);  // dstStride not of 8
  // 16 x 1585 = 25360 is above the limit and 1592 = 199 x 8, so both the size and the stride rule
  // are met.
  EXPECT_EQ(calledLevel([&] { hbxTransposeu8(p, 16, 1585, 16, p + 25360, 1592); }), 2);
  HW_constraint_checks_enable = 0;
  // An odd address and a 3 x 3 image break the rules seen above, yet the call stays at 2 because
  // the checks are off.
  EXPECT_EQ(calledLevel([&] { hbxTransposeu8(p + 1, 3, 3, 0, p + 100, 0); }), 2);
  HW_constraint_checks_enable = 1;
  hbxtest::setLevel(hbx::slot::hbxTransposef32, HBX_LEVEL_GPU);
  // A row of 4 floats is 16 bytes, a multiple of 8, and the 64 bytes of input end where the output
  // begins.
  EXPECT_EQ(calledLevel([&] { hbxTransposef32(reinterpret_cast<float*>(p), 4, 4, 0, reinterpret_cast<float*>(p + 64), 0); }),
            3);
  EXPECT_EQ(calledLevel([&] { hbxTransposef32(reinterpret_cast<float*>(p), 3, 4, 0, reinterpret_cast<float*>(p + 64), 0); }),
            1);  // srcStride 12
  // Flips measure 2 w h.
  hbxtest::setLevel(hbx::slot::hbxFlipu8, HBX_LEVEL_DSP);
  // 2 x 96 x 132 = 25344 is the limit itself and falls back; one row more gives 25536 and stays.
  // That second call also works in place, with equal strides.
  EXPECT_EQ(calledLevel([&] { hbxFlipu8(p, 96, 132, 0, p + 25344, 0, 1); }), 1);
  EXPECT_EQ(calledLevel([&] { hbxFlipu8(p, 96, 133, 0, p, 0, 1); }), 2);
  hbxtest::setLevel(hbx::slot::hbxFlipu16, HBX_LEVEL_GPU);
  // The image is 8 units wide with a stride of 16 bytes; the source address is 8 bytes past a
  // 64-byte boundary, and the call leaves the GPU level for the vector level.
  EXPECT_EQ(calledLevel([&] { hbxFlipu16(reinterpret_cast<uint16_t*>(p + 8), 8, 2, 0, reinterpret_cast<uint16_t*>(p + 64), 0, 1); }),
            1);
}

}  // namespace
