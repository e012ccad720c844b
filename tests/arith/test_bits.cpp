// Bitwise logic, bit counts and Hamming distances: worked examples, every level and vector
// target against a model built on the compiler's popcount, rejections and level rules.
#include <array>

#include "tests/arith/matbits_test.h"

namespace {
using namespace arithtest;
using matbits::Bytes;
using matbits::eachLevel;

// With a null b this counts the set bits of a; otherwise it counts the bits in which a and b
// differ. Bytes 0x0F and 0xFF differ in four bits, so they add 4.
uint32_t popcount(const uint8_t* a, const uint8_t* b, size_t n) {
  uint32_t s = 0;
  for (size_t i = 0; i < n; ++i) s += static_cast<uint32_t>(__builtin_popcount(b ? a[i] ^ b[i] : a[i]));
  return s;
}

// The fixture prepares the levels before each test. Tests then choose a level per slot, and those
// that clear HW_constraint_checks_enable set it back to 1 themselves, because the flag outlives
// the test.
class Bits : public ::testing::Test {
 protected:
  void SetUp() override { hbxtest::buildAllLevels(); }
};

TEST_F(Bits, TableAndWorkedExamples) {
  // The table is indexed by byte value and must hold that byte's bit count, for instance 8 at
  // index 255.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(precomputed[i], __builtin_popcount(i)) << i;
  const uint8_t three[] = {0x00, 0xFF, 0x0F};
  // The three bytes hold 0, 8 and 4 set bits, which makes 12. A length of 0 with a valid pointer
  // must give 0.
  EXPECT_EQ(hbxBitCountu8(three, 3), 12u);
  EXPECT_EQ(hbxBitCountu8(three, 0), 0u);
  // Only the highest and the lowest bit are set, so losing either end of the word would show as 1.
  const uint32_t word = 0x80000001u;
  EXPECT_EQ(hbxBitCountu32(&word, 1), 2u);
  std::array<uint8_t, 64> zeros{}, ones;
  ones.fill(0xFF);
  EXPECT_EQ(hbxHammingDistanceu8(ones.data(), ones.data(), 64), 0u);
  // Just 32 of the 64 bytes are compared, and each differs in its 8 bits, giving 256. Reading the
  // full arrays would give 512.
  EXPECT_EQ(hbxHammingDistanceu8(zeros.data(), ones.data(), 32), 256u);
  alignas(16) uint32_t out[4];
  Bytes a(32, 0, 3);
  std::array<uint8_t, 32> inv;
  for (int i = 0; i < 32; ++i) inv[i] = static_cast<uint8_t>(~a[i]);
  // The first vector is compared with each of the next four. Against itself the distance is 0;
  // against its complement every bit of 32 bytes differs, so it is 256.
  hbxHammingDistance32x4u8a4(a.data(), a.data(), inv.data(), inv.data(), inv.data(), out);
  EXPECT_EQ(std::vector<uint32_t>(out, out + 4), (std::vector<uint32_t>{0, 256, 256, 256}));
}

// Lengths around every vector width, at every offset of a 64-byte line; the buffers end with
// their payload, so a read past it trips the address sanitizer.
TEST_F(Bits, StringCountsAtEveryLevelAgainstModel) {
  std::vector<size_t> lengths;
  // Each length up to 130 is taken, so for block sizes up to 64 bytes every possible remainder
  // occurs, with and without whole blocks before it.
  for (size_t n = 0; n <= 130; ++n) lengths.push_back(n);
  for (size_t n : {255, 256, 257, 1000, 4099}) lengths.push_back(n);
  eachLevel(hbx::slot::hbxBitCountu8, [&](const std::string& where) {
    // eachLevel drives only the slot of hbxBitCountu8. Copying its current table entry to the
    // other two slots makes all three functions run at the same level in a single sweep.
    hbxtest::setLevel(hbx::slot::hbxBitCountu32, hbxImplTable[hbx::slot::hbxBitCountu8.index]);
    hbxtest::setLevel(hbx::slot::hbxHammingDistanceu8, hbxImplTable[hbx::slot::hbxBitCountu8.index]);
    // The seed restarts for each level, so the levels are compared on identical data.
    uint32_t seed = 0;
    for (size_t n : lengths)
      for (size_t off : {0, 1, 3, 7}) {
        // The offset of b is derived from that of a so that the two differ: 0, 1, 3 and 7 pair
        // with 5, 5, 4 and 2. Equal misalignment would hide code that aligns one pointer and
        // assumes the other follows.
        Bytes a(n, off, ++seed), b(n, 5 - off / 2, ++seed), w(4 * n, off, ++seed);
        ASSERT_EQ(hbxBitCountu8(a.data(), static_cast<uint32_t>(n)), popcount(a.data(), nullptr, n)) << where << " n " << n;
        ASSERT_EQ(hbxHammingDistanceu8(a.data(), b.data(), static_cast<uint32_t>(n)), popcount(a.data(), b.data(), n))
            << where << " n " << n;
        // The length counts words here while the model counts bytes, hence 4 * n. Byte order
        // within a word has no effect on the number of set bits.
        ASSERT_EQ(hbxBitCountu32(reinterpret_cast<const uint32_t*>(w.data()), static_cast<uint32_t>(n)),
                  popcount(w.data(), nullptr, 4 * n))
            << where << " n " << n << " offset " << off;
      }
  });
}

// The fixed-length forms on random, all-zero and all-one vectors at aligned and odd addresses.
TEST_F(Bits, FixedLengthFormsAtEveryLevelAgainstModel) {
  using X1 = uint32_t (*)(const uint8_t*, const uint8_t*);
  // The slot selects the level and fn is what gets called, so both must belong to the same
  // function. n is the vector length in bytes and tells the model how far to count.
  struct Pair {
    hbx::SlotRef slot;
    X1 fn;
    size_t n;
  };
  const Pair pairs[] = {{hbx::slot::hbxHammingDistance32x1u8, hbxHammingDistance32x1u8, 32},
                        {hbx::slot::hbxHammingDistance32x1u8a4, hbxHammingDistance32x1u8a4, 32},
                        {hbx::slot::hbxHammingDistance64x1u8, hbxHammingDistance64x1u8, 64},
                        {hbx::slot::hbxHammingDistance64x1u8a4, hbxHammingDistance64x1u8a4, 64}};
  using F4 = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint32_t*);
  // These forms compare the first vector with the four that follow and write four distances.
  struct Four {
    hbx::SlotRef slot;
    F4 fn;
    size_t n;
  };
  const Four fours[] = {{hbx::slot::hbxHammingDistance32x4u8a4, hbxHammingDistance32x4u8a4, 32},
                        {hbx::slot::hbxHammingDistance64x4u8a4, hbxHammingDistance64x4u8a4, 64},
                        {hbx::slot::hbxHammingDistance64x4u8, hbxHammingDistance64x4u8, 64}};
  // Kind 0 clears the vector and kind 1 sets each bit. Kind 2 leaves the contents the constructor
  // gave it.
  auto fill = [](Bytes& v, int kind) {
    if (kind < 2) std::memset(v.data(), kind ? 0xFF : 0, v.size());
  };
  for (int kind = 0; kind < 3; ++kind)
    for (size_t off : {0, 1, 4, 6}) {
      std::vector<Bytes> v;
      // The five vectors sit at five different offsets, for example 0 to 4 when off is 0. Only
      // vector 0 takes the special kind; the rest stay as constructed, so a distance is taken
      // between a constant and a varied vector.
      for (int k = 0; k < 5; ++k) v.emplace_back(64, (off + k) % 8, 40u + k), fill(v.back(), k == 0 ? kind : 2);
      // The pointers are taken after the last emplace_back, since growing the vector can move its
      // elements.
      const uint8_t* p[5] = {v[0].data(), v[1].data(), v[2].data(), v[3].data(), v[4].data()};
      alignas(16) uint32_t out[4];
      for (const Pair& c : pairs)
        eachLevel(c.slot, [&](const std::string& where) {
          ASSERT_EQ(c.fn(p[0], p[1]), popcount(p[0], p[1], c.n)) << where;
        });
      for (const Four& c : fours)
        eachLevel(c.slot, [&](const std::string& where) {
          c.fn(p[0], p[1], p[2], p[3], p[4], out);
          // Output k belongs to the pair of p[0] and p[k + 1].
          for (int k = 0; k < 4; ++k) ASSERT_EQ(out[k], popcount(p[0], p[k + 1], c.n)) << where << " out " << k;
        });
      eachLevel(hbx::slot::hbxBitCount32x1u8, [&](const std::string& where) {
        ASSERT_EQ(hbxBitCount32x1u8(p[0]), popcount(p[0], nullptr, 32)) << where;
      });
      // The 64-byte count starts from p[1], whose offset is one further than that of p[0] modulo
      // 8.
      eachLevel(hbx::slot::hbxBitCount64x1u8, [&](const std::string& where) {
        ASSERT_EQ(hbxBitCount64x1u8(p[1]), popcount(p[1], nullptr, 64)) << where;
      });
      eachLevel(hbx::slot::hbxBitCount32x4u8, [&](const std::string& where) {
        hbxBitCount32x4u8(p[0], p[1], p[2], p[3], out);
        for (int k = 0; k < 4; ++k) ASSERT_EQ(out[k], popcount(p[k], nullptr, 32)) << where;
      });
      eachLevel(hbx::slot::hbxBitCount64x4u8, [&](const std::string& where) {
        hbxBitCount64x4u8(p[1], p[2], p[3], p[4], out);
        for (int k = 0; k < 4; ++k) ASSERT_EQ(out[k], popcount(p[k + 1], nullptr, 64)) << where;
      });
    }
}

TEST_F(Bits, CountRejectionsAndLevelRules) {
  // With 72 bytes, a 64-byte vector still fits when it starts at v + 8, as the alignment calls
  // below need.
  alignas(16) uint8_t v[72] = {1, 2, 3};
  alignas(16) uint32_t out[4] = {7, 7, 7, 7};
  // The forms that return a value answer 0 for a null pointer and log nothing, so a caller cannot
  // tell a rejection from a true count of 0.
  EXPECT_EQ(errorLines([&] {
              EXPECT_EQ(hbxBitCountu8(nullptr, 4), 0u);
              EXPECT_EQ(hbxBitCountu32(nullptr, 4), 0u);
              EXPECT_EQ(hbxBitCount32x1u8(nullptr), 0u);
              EXPECT_EQ(hbxBitCount64x1u8(nullptr), 0u);
              EXPECT_EQ(hbxHammingDistanceu8(v, nullptr, 4), 0u);
              EXPECT_EQ(hbxHammingDistance32x1u8a4(nullptr, v), 0u);
              EXPECT_EQ(hbxHammingDistance64x1u8(v, nullptr), 0u);
            }),
            0u);
  // The four-way forms return nothing, so they report a null pointer with one error line and leave
  // out as it was. The sevens are compared once after the whole group.
  EXPECT_EQ(errorLines([&] { hbxBitCount32x4u8(v, v, nullptr, v, out); }), 1u);
  EXPECT_EQ(errorLines([&] { hbxBitCount64x4u8(v, v, v, v, nullptr); }), 1u);
  EXPECT_EQ(errorLines([&] { hbxHammingDistance32x4u8a4(v, v, v, v, nullptr, out); }), 1u);
  EXPECT_EQ(errorLines([&] { hbxHammingDistance64x4u8(nullptr, v, v, v, v, out); }), 1u);
  EXPECT_EQ(errorLines([&] { hbxHammingDistance64x4u8a4(v, v, v, v, v, nullptr); }), 1u);
  EXPECT_EQ(std::vector<uint32_t>(out, out + 4), std::vector<uint32_t>(4, 7));

  // The size rule is an at-most rule; the fixed forms leave level 2 whenever the checks are on.
  std::vector<uint8_t> big(25345);
  hbxtest::setLevel(hbx::slot::hbxBitCountu8, HBX_LEVEL_DSP);
  // 25344 bytes is still within the limit and drops to level 1, while 25345 a few lines down stays
  // at level 2. The buffer has one byte more so that the shifted start fits.
  EXPECT_EQ(calledLevel([&] { hbxBitCountu8(big.data() + 1, 25344); }), 1);
  hbxtest::setLevel(hbx::slot::hbxHammingDistanceu8, HBX_LEVEL_DSP);
  EXPECT_EQ(calledLevel([&] { hbxHammingDistanceu8(big.data(), big.data(), 25344); }), 1);
  EXPECT_EQ(calledLevel([&] { hbxBitCountu8(big.data(), 25345); }), 2);
  hbxtest::setLevel(hbx::slot::hbxBitCountu32, HBX_LEVEL_DSP);
  // 6336 words are 25344 bytes, the same boundary length as for the byte form.
  EXPECT_EQ(calledLevel([&] { hbxBitCountu32(reinterpret_cast<const uint32_t*>(big.data()), 6336); }), 1);
  hbxtest::setLevel(hbx::slot::hbxBitCount32x1u8, HBX_LEVEL_DSP);
  EXPECT_EQ(calledLevel([&] { hbxBitCount32x1u8(v); }), 1);
  // The flag is global, so it has to go back to 1 before the next calls. With it at 0 the same
  // call stays at level 2.
  HW_constraint_checks_enable = 0;
  EXPECT_EQ(calledLevel([&] { hbxBitCount32x1u8(v); }), 2);
  HW_constraint_checks_enable = 1;
  hbxtest::setLevel(hbx::slot::hbxBitCount64x1u8, HBX_LEVEL_GPU);
  // v is 16-byte aligned. An address 4 bytes past that falls back to level 1, while one 8 bytes
  // past stays at level 3.
  EXPECT_EQ(calledLevel([&] { hbxBitCount64x1u8(v + 4); }), 1);
  EXPECT_EQ(calledLevel([&] { hbxBitCount64x1u8(v + 8); }), 3);
  hbxtest::setLevel(hbx::slot::hbxHammingDistance64x4u8a4, HBX_LEVEL_GPU);
  EXPECT_EQ(calledLevel([&] { hbxHammingDistance64x4u8a4(v, v, v, v, v, out); }), 3);
  // One misaligned vector among the five is enough to fall back. The next call shows that 8-byte
  // alignment does not suffice for out.
  EXPECT_EQ(calledLevel([&] { hbxHammingDistance64x4u8a4(v, v, v, v, v + 4, out); }), 1);
  EXPECT_EQ(calledLevel([&] { hbxHammingDistance64x4u8a4(v, v, v, v, v, reinterpret_cast<uint32_t*>(v + 8)); }), 1);
}

// ---- Bitwise logic ----------------------------------------------------------------------------
template <class T>
void maskedOrAtEveryLevel(hbx::SlotRef slot,
                          void (*fn)(const T*, const T*, uint32_t, uint32_t, uint32_t, T*, uint32_t, const uint8_t*,
                                     uint32_t)) {
  uint32_t seed = 1;
  for (const Layout& l : hbxtest::standardLayouts())
    for (bool masked : {false, true})
      eachLevel(slot, [&](const std::string& where) {
        // The stride argument keeps the padding; rows lie at whole elements (u32 rows step by it
        // with its low two bits cleared).
        const uint32_t rowBytes = l.width * sizeof(T), stride = rowBytes + l.pad, rows = stride / sizeof(T) * sizeof(T);
        // For 4-byte elements, a width of 3 with 3 bytes of padding gives a stride of 15 but rows
        // 12 bytes apart, so the sources are laid out with 12. Destination and mask get other
        // strides and offsets, so mixing up two strides would misplace rows.
        Plane a(rowBytes, l.height, rows, l.offset), b(rowBytes, l.height, rows, l.offset),
            d(rowBytes, l.height, rows + sizeof(T), l.offset + 1), m(l.width, l.height, l.width + 3, 2);
        a.fillRandom(seed++), b.fillRandom(seed++), m.fillRandom(seed++), d.fill(0x5A);
        // Values below 100 become 0 and the rest keep their value, so the mask holds many
        // different nonzero bytes and any of them must count as set.
        for (uint32_t y = 0; y < l.height; ++y)
          for (uint32_t x = 0; x < l.width; ++x) m.row(y)[x] = m.row(y)[x] < 100 ? 0 : m.row(y)[x];
        fn(a.as<T>(), b.as<T>(), l.width, l.height, stride, d.as<T>(), d.stride(), masked ? m.data() : nullptr,
           m.stride());
        for (uint32_t y = 0; y < l.height; ++y)
          for (uint32_t x = 0; x < l.width; ++x) {
            // Where the mask is 0 the result is 0; the old destination value is not kept. The mask
            // has one byte per element, also for 32-bit elements.
            const T want = masked && !m.row(y)[x] ? T{0} : static_cast<T>(get<T>(a.row(y), x) | get<T>(b.row(y), x));
            ASSERT_EQ(get<T>(d.row(y), x), want) << hbxtest::describe(l) << " " << where << " at " << x << "," << y;
          }
        EXPECT_TRUE(d.guardsIntact()) << where;
      });
}
TEST_F(Bits, MaskedOrAtEveryLevelAgainstModel) {
  maskedOrAtEveryLevel<uint8_t>(hbx::slot::hbxBitwiseOru8, hbxBitwiseOru8);
  maskedOrAtEveryLevel<int32_t>(hbx::slot::hbxBitwiseOrs32, hbxBitwiseOrs32);
}

TEST_F(Bits, MaskedOrRejections) {
  alignas(16) uint8_t a[64] = {}, d[64];
  alignas(16) int32_t s[16] = {}, ds[16];
  std::memset(d, 0x77, sizeof d), std::memset(ds, 0x77, sizeof ds);
  // Each case breaks one argument of an otherwise valid call. Four 32-bit columns need 16 bytes,
  // so a stride of 15 is one short.
  const struct {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"zero source stride", [&] { hbxBitwiseOru8(a, a, 8, 2, 0, d, 8, nullptr, 0); }},
      {"zero destination stride", [&] { hbxBitwiseOru8(a, a, 8, 2, 8, d, 0, nullptr, 0); }},
      {"null src2", [&] { hbxBitwiseOru8(a, nullptr, 8, 2, 8, d, 8, nullptr, 0); }},
      {"null dst", [&] { hbxBitwiseOru8(a, a, 8, 2, 8, nullptr, 8, nullptr, 0); }},
      {"zero height", [&] { hbxBitwiseOru8(a, a, 8, 0, 8, d, 8, nullptr, 0); }},
      {"s32 stride 4w - 1", [&] { hbxBitwiseOrs32(s, s, 4, 2, 15, ds, 16, nullptr, 0); }},
      {"s32 destination stride 4w - 1", [&] { hbxBitwiseOrs32(s, s, 4, 2, 16, ds, 15, nullptr, 0); }},
  };
  for (const auto& c : cases) EXPECT_EQ(errorLines(c.call), 1u) << c.what;
  for (uint8_t v : d) ASSERT_EQ(v, 0x77);
  for (int32_t v : ds) ASSERT_EQ(v, 0x77777777);
  // A mask that is 0 in every other column clears those columns whatever the sources hold.
  uint8_t one[8] = {1, 2, 3, 4, 5, 6, 7, 8}, mask[8] = {1, 0, 1, 0, 1, 0, 1, 0}, res[8];
  // A row ORed with itself is unchanged, so what differs from the source is the work of the mask
  // alone.
  hbxBitwiseOru8(one, one, 8, 1, 8, res, 8, mask, 0);
  EXPECT_EQ(std::vector<uint8_t>(res, res + 8), (std::vector<uint8_t>{1, 0, 3, 0, 5, 0, 7, 0}));
}

using LogicFn = hbxStatus (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, const uint8_t*, uint32_t, uint8_t*,
                              uint32_t);
// Gives the one-source NOT the signature of the two-source functions so that it fits the same
// table. The second source and its stride are dropped.
hbxStatus notAsPair(const uint8_t* a, uint32_t w, uint32_t h, uint32_t sa, const uint8_t*, uint32_t, uint8_t* d,
                    uint32_t sd) {
  return hbxBitwiseNotu8(a, w, h, sa, d, sd);
}
// Ties a function to the slot that selects its level and to a per-byte model. The model for not
// ignores its second argument.
struct LogicCase {
  const char* name;
  hbx::SlotRef slot;
  LogicFn fn;
  uint8_t (*model)(uint8_t, uint8_t);
};
const LogicCase kLogic[] = {
    {"and", hbx::slot::hbxBitwiseAndu8, hbxBitwiseAndu8, [](uint8_t a, uint8_t b) { return uint8_t(a & b); }},
    {"xor", hbx::slot::hbxBitwiseXoru8, hbxBitwiseXoru8, [](uint8_t a, uint8_t b) { return uint8_t(a ^ b); }},
    {"not", hbx::slot::hbxBitwiseNotu8, notAsPair, [](uint8_t a, uint8_t) { return uint8_t(~a); }},
};

TEST_F(Bits, AndXorNotAtEveryLevelAgainstModel) {
  for (const LogicCase& c : kLogic)
    for (bool inPlace : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (inPlace ? " in place" : ""));
      sweep<uint8_t>(
          {c.slot, {{1, 1}, {1, 1}}, {1, 1}, inPlace},
          [&](Pass& r) {
            // Each image brings its own stride, so the two sources and the destination need not
            // agree in layout.
            Image& a = (*r.src)[0];
            Image& b = (*r.src)[1];
            ASSERT_EQ(c.fn(a.ptr<uint8_t>(), r.w, r.h, a.stride, b.ptr<uint8_t>(), b.stride, r.dst->ptr<uint8_t>(),
                           r.dst->stride),
                      HBX_OK);
          },
          [&](const Pass& r, uint32_t y, size_t i) { return c.model(r.in<uint8_t>(0, y, i), r.in<uint8_t>(1, y, i)); });
    }
}

TEST_F(Bits, AndXorNotRejectionsAndInPlaceStrides) {
  std::vector<uint8_t> img(80 * 4, 3), other(80 * 4, 5), keep = img;
  for (const LogicCase& c : kLogic) {
    SCOPED_TRACE(c.name);
    hbxtest::LogCapture log;
    // The calls fail in turn on a null source, a zero height, a source stride below the width, a
    // destination stride below the width, and an in-place call whose strides are 80 and 64. They
    // answer by status alone and log nothing.
    EXPECT_EQ(c.fn(nullptr, 8, 2, 0, other.data(), 0, img.data(), 0), HBX_BAD_ARGUMENT);
    EXPECT_EQ(c.fn(other.data(), 8, 0, 0, other.data(), 0, img.data(), 0), HBX_BAD_ARGUMENT);
    EXPECT_EQ(c.fn(other.data(), 8, 2, 7, other.data(), 0, img.data(), 0), HBX_BAD_ARGUMENT);
    EXPECT_EQ(c.fn(other.data(), 8, 2, 0, other.data(), 0, img.data(), 7), HBX_BAD_ARGUMENT);
    EXPECT_EQ(c.fn(img.data(), 64, 4, 80, other.data(), 0, img.data(), 64), HBX_BAD_ARGUMENT);
    EXPECT_EQ(log.lines.size(), 0u);
    EXPECT_EQ(img, keep);
    // dst == src1 with stride 64 and dstStride 0 on a 64-wide image: the strides agree.
    EXPECT_EQ(c.fn(img.data(), 64, 4, 64, other.data(), 80, img.data(), 0), HBX_OK);
    // img is packed at 64 while other has rows 80 apart, so index 70, which is row 1, column 6,
    // reads other[86].
    for (size_t i = 0; i < 64 * 4; ++i) ASSERT_EQ(img[i], c.model(keep[i], other[i / 64 * 80 + i % 64])) << i;
    // The next operation starts from the same image, since this one has overwritten it.
    img = keep;
  }
  // NOT undoes itself, so two in-place passes must restore the image. Stride 0 means packed rows
  // here, and 80 x 4 covers the whole buffer.
  hbxBitwiseNotu8(img.data(), 80, 4, 0, img.data(), 0);
  hbxBitwiseNotu8(img.data(), 80, 4, 0, img.data(), 0);
  EXPECT_EQ(img, keep);
}

}  // namespace
