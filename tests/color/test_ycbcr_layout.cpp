// YCbCr layout and sub-sampling conversions: every conversion against a per-sample model of
// pick, repeat and interleave at every level and layout, the worked cases, the row kernels
// against their reference kernels under every vector target, and the checks.
#include <cstring>

#include "hobixopt.h"
#include "runtime/kernels.h"
#include "tests/color/colortest.h"
#include "tests/support/hbxtest.h"
#include "tests/support/targets.h"

namespace {

using hbxtest::Layout;
using hbxtest::Operand;
using hbxtest::operand;

// ---- Entry points -----------------------------------------------------------------------------

using PP = void(const uint8_t*, const uint8_t*, const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint8_t*,
                uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t);
using PQ = void(const uint8_t*, const uint8_t*, const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint8_t*,
                uint8_t*, uint32_t, uint32_t);
using QQ = void(const uint8_t*, const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint8_t*, uint8_t*, uint32_t, uint32_t);
using QP = void(const uint8_t*, const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint8_t*, uint8_t*, uint8_t*, uint32_t,
                uint32_t, uint32_t);

// Describes one end of a conversion and sizes its planes. Plane 0 is luma and the others are
// chroma. For a 5 x 3 image at 4:2:0, luma is 5 bytes by 3 rows; planar chroma is two planes of 3
// bytes by 2 rows, and pseudo-planar chroma is one plane of 6 bytes by 2 rows.
struct Side {
  bool planar;
  int sub;  // 444, 422, 420
  size_t planes() const { return planar ? 3 : 2; }
  // Rounds up so that the last pixel of an odd width still has a chroma sample: width 5 gives 3,
  // width 1 gives 1.
  uint32_t samples(uint32_t w) const { return sub == 444 ? w : (w + 1) / 2; }
  // Counts bytes rather than samples: a pseudo-planar sample is a Cb, Cr pair, so it takes two.
  uint32_t chromaBytes(uint32_t w) const { return samples(w) * (planar ? 1 : 2); }
  // Only 4:2:0 halves the rows, again rounding up; 4:2:2 keeps one chroma row per luma row.
  uint32_t rows(uint32_t h) const { return sub == 420 ? (h + 1) / 2 : h; }
  uint32_t bytes(size_t plane, uint32_t w) const { return plane == 0 ? w : chromaBytes(w); }
  uint32_t planeRows(size_t plane, uint32_t h) const { return plane == 0 ? h : rows(h); }
};

// One entry point with its level slot and its two ends. The function pointer has lost its type, so
// from.planar and to.planar are what tell call() which signature to cast it back to; a wrong flag
// here would call through the wrong type.
struct Entry {
  const char* name;
  hbx::SlotRef slot;
  Side from, to;
  void* fn;
};
// Short names for the planar flag, used in the table below and again in the worked cases, which is
// why they outlive the macro E.
constexpr bool P = true, Q = false;
// Builds the string, the slot and the function address from one token, so these three can't drift
// apart. The layout flags are typed by hand and must agree with the function's signature.
#define E(n, fp, fs, tp, ts) Entry{#n, hbx::slot::n, {fp, fs}, {tp, ts}, reinterpret_cast<void*>(&n)}
// Six layouts (planar or pseudo-planar, each at 4:4:4, 4:2:2 and 4:2:0) and every ordered pair of
// two different ones, which makes 30 entries.
const Entry kEntries[] = {
    E(hbxColorYCbCr444PlanarToYCbCr422Planaru8, P, 444, P, 422),
    E(hbxColorYCbCr444PlanarToYCbCr420Planaru8, P, 444, P, 420),
    E(hbxColorYCbCr444PlanarToYCbCr444PseudoPlanaru8, P, 444, Q, 444),
    E(hbxColorYCbCr444PlanarToYCbCr422PseudoPlanaru8, P, 444, Q, 422),
    E(hbxColorYCbCr444PlanarToYCbCr420PseudoPlanaru8, P, 444, Q, 420),
    E(hbxColorYCbCr422PlanarToYCbCr444Planaru8, P, 422, P, 444),
    E(hbxColorYCbCr422PlanarToYCbCr420Planaru8, P, 422, P, 420),
    E(hbxColorYCbCr422PlanarToYCbCr444PseudoPlanaru8, P, 422, Q, 444),
    E(hbxColorYCbCr422PlanarToYCbCr422PseudoPlanaru8, P, 422, Q, 422),
    E(hbxColorYCbCr422PlanarToYCbCr420PseudoPlanaru8, P, 422, Q, 420),
    E(hbxColorYCbCr420PlanarToYCbCr444Planaru8, P, 420, P, 444),
    E(hbxColorYCbCr420PlanarToYCbCr422Planaru8, P, 420, P, 422),
    E(hbxColorYCbCr420PlanarToYCbCr444PseudoPlanaru8, P, 420, Q, 444),
    E(hbxColorYCbCr420PlanarToYCbCr422PseudoPlanaru8, P, 420, Q, 422),
    E(hbxColorYCbCr420PlanarToYCbCr420PseudoPlanaru8, P, 420, Q, 420),
    E(hbxColorYCbCr444PseudoPlanarToYCbCr444Planaru8, Q, 444, P, 444),
    E(hbxColorYCbCr444PseudoPlanarToYCbCr422Planaru8, Q, 444, P, 422),
    E(hbxColorYCbCr444PseudoPlanarToYCbCr420Planaru8, Q, 444, P, 420),
    E(hbxColorYCbCr444PseudoPlanarToYCbCr422PseudoPlanaru8, Q, 444, Q, 422),
    E(hbxColorYCbCr444PseudoPlanarToYCbCr420PseudoPlanaru8, Q, 444, Q, 420),
    E(hbxColorYCbCr422PseudoPlanarToYCbCr444Planaru8, Q, 422, P, 444),
    E(hbxColorYCbCr422PseudoPlanarToYCbCr422Planaru8, Q, 422, P, 422),
    E(hbxColorYCbCr422PseudoPlanarToYCbCr420Planaru8, Q, 422, P, 420),
    E(hbxColorYCbCr422PseudoPlanarToYCbCr444PseudoPlanaru8, Q, 422, Q, 444),
    E(hbxColorYCbCr422PseudoPlanarToYCbCr420PseudoPlanaru8, Q, 422, Q, 420),
    E(hbxColorYCbCr420PseudoPlanarToYCbCr444Planaru8, Q, 420, P, 444),
    E(hbxColorYCbCr420PseudoPlanarToYCbCr422Planaru8, Q, 420, P, 422),
    E(hbxColorYCbCr420PseudoPlanarToYCbCr420Planaru8, Q, 420, P, 420),
    E(hbxColorYCbCr420PseudoPlanarToYCbCr444PseudoPlanaru8, Q, 420, Q, 444),
    E(hbxColorYCbCr420PseudoPlanarToYCbCr422PseudoPlanaru8, Q, 420, Q, 422),
};
#undef E

// Finds a conversion by its two layouts with a linear search. The table covers all pairs that
// differ, so among valid layouts only a request for the same layout on both sides ends in the
// throw.
const Entry& entry(bool fp, int fs, bool tp, int ts) {
  for (const Entry& e : kEntries)
    if (e.from.planar == fp && e.from.sub == fs && e.to.planar == tp && e.to.sub == ts) return e;
  throw std::logic_error("no such conversion");
}

// Calls e with the planes and strides in layout order: source planes first, then destination.
void call(const Entry& e, const colortest::Args& a) {
  // The destination luma has no fixed index: it follows the source planes, at 3 after a planar
  // source and at 2 after a pseudo-planar one. The same index applies to the strides.
  const auto& p = a.planes;
  const auto& s = a.strides;
  if (e.from.planar && e.to.planar)
    reinterpret_cast<PP*>(e.fn)(p[0], p[1], p[2], a.w, a.h, s[0], s[1], s[2], p[3], p[4], p[5], s[3], s[4], s[5]);
  else if (e.from.planar)
    reinterpret_cast<PQ*>(e.fn)(p[0], p[1], p[2], a.w, a.h, s[0], s[1], s[2], p[3], p[4], s[3], s[4]);
  else if (e.to.planar)
    reinterpret_cast<QP*>(e.fn)(p[0], p[1], a.w, a.h, s[0], s[1], p[2], p[3], p[4], s[2], s[3], s[4]);
  else
    reinterpret_cast<QQ*>(e.fn)(p[0], p[1], a.w, a.h, s[0], s[1], p[2], p[3], s[2], s[3]);
}

// ---- Model ------------------------------------------------------------------------------------

// The planes of one conversion laid out as l says, filled at random.
struct Conversion {
  // Held by reference, so the entry must outlive the conversion; the tests pass elements of the
  // static table.
  const Entry& e;
  uint32_t w, h;
  // Both lists start with luma. Chroma follows as Cb then Cr, or as one interleaved plane.
  std::vector<Operand> src, dst;

  Conversion(const Entry& entry, const Layout& l, uint32_t seed) : e(entry), w(l.width), h(l.height) {
    for (size_t p = 0; p < e.from.planes(); ++p) {
      src.push_back(operand(l, e.from.bytes(p, w), e.from.planeRows(p, h)));
      // Each source plane gets its own seed, so planes that are swapped or read twice show up as
      // wrong data.
      src.back().plane.fillRandom(seed + uint32_t(p));
    }
    for (size_t p = 0; p < e.to.planes(); ++p) dst.push_back(operand(l, e.to.bytes(p, w), e.to.planeRows(p, h)));
  }
  // Returns a fresh list of pointers into the planes this object owns. A test can redirect entries
  // in its copy without changing the object, but must not use them after the object is gone.
  colortest::Args args() {
    colortest::Args a{{}, w, h, {}};
    // Source before destination is the order call() indexes by.
    for (auto* side : {&src, &dst})
      for (Operand& o : *side) a.planes.push_back(o.plane.data()), a.strides.push_back(o.stride);
    return a;
  }
  void run() { call(e, args()); }

  // Component c (0 Cb, 1 Cr) of source chroma sample (row, col).
  uint8_t source(int c, uint32_t row, uint32_t col) const {
    // Interleaved chroma keeps Cb at the even byte and Cr right after it: sample 3 has Cb at byte
    // 6 and Cr at byte 7.
    return e.from.planar ? src[1 + c].plane.row(row)[col] : src[1].plane.row(row)[2 * col + c];
  }
  // Destination plane p as the model has it: sample j of destination row r is that of image
  // pixel (x, y), x = j at 4:4:4 and 2j otherwise, y = r, or 2r at 4:2:0; the source holds that
  // pixel's chroma at column x (4:4:4) or x / 2, row y or, at 4:2:0, y / 2.
  std::vector<uint8_t> expected(size_t p) const {
    // No conversion changes luma, so the source payload is itself the expected result.
    if (p == 0) return src[0].plane.payload();
    std::vector<uint8_t> out;
    for (uint32_t r = 0; r < e.to.rows(h); ++r)
      for (uint32_t j = 0; j < e.to.samples(w); ++j) {
        // Goes through image coordinates so that one formula serves all pairs. From 4:2:0 to
        // 4:2:2, destination row 3 is y = 3 and reads source row 1; from 4:2:2 to 4:2:0,
        // destination row 1 is y = 2 and reads source row 2. At width 5 the last halved sample is
        // j = 2, x = 4, which is still inside the image.
        const uint32_t x = e.to.sub == 444 ? j : 2 * j, y = e.to.sub == 420 ? 2 * r : r;
        const uint32_t col = e.from.sub == 444 ? x : x / 2, row = e.from.sub == 420 ? y / 2 : y;
        // A pseudo-planar destination takes both components, Cb first, while a planar one takes
        // just the component whose plane is p: Cb for 1, Cr for 2.
        for (int c = 0; c < 2; ++c)
          if (!e.to.planar || size_t(1 + c) == p) out.push_back(source(c, row, col));
      }
    return out;
  }
  void expectModel() const {
    for (size_t p = 0; p < dst.size(); ++p) {
      EXPECT_TRUE(hbxtest::samePayload(dst[p].plane, expected(p))) << "plane " << p;
      EXPECT_TRUE(dst[p].plane.guardsIntact()) << "plane " << p;
    }
  }
};

TEST(YCbCrLayout, EveryConversionMatchesTheModelAtEveryLevelAndLayout) {
  uint32_t seed = 1;
  for (const Entry& e : kEntries)
    hbxtest::atEachLevelAndLayout(e.name, e.slot, [&](const Layout& l) {
      // A conversion uses at most seed to seed + 2, so steps of 5 keep the seeds of successive
      // cases from overlapping.
      Conversion c(e, l, seed += 5);
      c.run();
      c.expectModel();
    });
}

// Rows long enough for several vectors of every target, odd and even, padded and packed.
TEST(YCbCrLayout, LongRowsMatchTheModel) {
  hbxtest::buildAllLevels();
  for (const Entry& e : kEntries)
    for (const Layout& l : {Layout{1920, 3, 0, 0, true}, Layout{301, 4, 5, 1, false}, Layout{257, 3, 0, 3, true}})
      hbxtest::withEachKernelSet([&](bool vector) {
        SCOPED_TRACE(testing::Message() << e.name << (vector ? " vector" : " reference") << " kernels, "
                                        << hbxtest::describe(l));
        // The level stays at 0 for both runs, so what differs between them is the kernel set.
        hbxtest::setLevel(e.slot, 0);
        Conversion c(e, l, 77);
        c.run();
        c.expectModel();
      });
}

// Luma is neither read nor written when srcY is dstY, whatever the strides; chroma still is.
TEST(YCbCrLayout, SameLumaPlaneIsLeftAlone) {
  hbxtest::buildAllLevels();
  for (const Entry& e : kEntries)
    for (int level : {0, 1}) {
      SCOPED_TRACE(testing::Message() << e.name << " level " << level);
      hbxtest::setLevel(e.slot, level);
      Conversion c(e, Layout{9, 5, 3, 0, false}, 3);
      colortest::Args a = c.args();
      // Index from.planes() is the destination luma, which now aliases the source luma.
      a.planes[e.from.planes()] = a.planes[0];
      // Makes the two luma strides differ, so that the skip has to rest on the pointers alone.
      a.strides[e.from.planes()] = a.strides[0] + 7;
      const std::vector<uint8_t> luma = c.src[0].plane.payload();
      call(e, a);
      EXPECT_EQ(c.src[0].plane.payload(), luma);
      EXPECT_TRUE(c.src[0].plane.guardsIntact());
      // This buffer was replaced in the arguments, so nothing may have reached it.
      EXPECT_TRUE(c.dst[0].plane.untouched());
      // Starts at 1 because the destination luma was redirected; chroma must still be converted in
      // full.
      for (size_t p = 1; p < c.dst.size(); ++p) EXPECT_TRUE(hbxtest::samePayload(c.dst[p].plane, c.expected(p)));
    }
}

// The worked cases, each on rows 0..3 of a 4 x 4 image whose source chroma sample (row, col)
// of component c is 100 c + 10 row + col.
TEST(YCbCrLayout, WorkedCases) {
  // The first four fields select the entry and have to name a pair that is in the table, or
  // entry() throws.
  struct Case {
    bool fp;
    int fs;
    bool tp;
    int ts;
    size_t plane;          // destination plane checked
    uint32_t row;          // destination row checked
    std::vector<int> want;  // its bytes
  };
  const Case cases[] = {
      {P, 444, P, 422, 1, 1, {10, 12}},                   // samples 0 and 2 of row 1
      {Q, 444, Q, 422, 1, 0, {0, 100, 2, 102}},           // pairs 0 and 2
      {P, 422, Q, 422, 1, 0, {0, 100, 1, 101}},           // Cb0, Cr0, Cb1, Cr1
      {Q, 422, P, 444, 1, 0, {0, 0, 1, 1}},               // Cb0, Cb0, Cb1, Cb1
      {P, 420, P, 422, 1, 1, {0, 1}},                     // rows 0 and 1 from source row 0
      {P, 420, P, 422, 1, 3, {10, 11}},                   // rows 2 and 3 from source row 1
      {P, 422, P, 420, 1, 1, {20, 21}},                   // row 1 is source row 2
  };
  hbxtest::buildAllLevels();
  for (const Case& k : cases) {
    const Entry& e = entry(k.fp, k.fs, k.tp, k.ts);
    SCOPED_TRACE(e.name);
    Conversion c(e, Layout{4, 4, 0, 0, false}, 1);
    // Overwrites the random chroma over the source's own sample grid, which is 2 x 2 for a 4:2:0
    // source and 4 x 4 for a 4:4:4 one.
    for (uint32_t r = 0; r < e.from.rows(4); ++r)
      for (uint32_t j = 0; j < e.from.samples(4); ++j)
        for (int comp = 0; comp < 2; ++comp) {
          // The largest value is 100 + 30 + 3 = 133, so the cast loses nothing and every sample of
          // the image has a distinct value.
          const uint8_t v = uint8_t(100 * comp + 10 * r + j);
          if (e.from.planar)
            c.src[1 + comp].plane.row(r)[j] = v;
          else
            c.src[1].plane.row(r)[2 * j + comp] = v;
        }
    c.run();
    const uint8_t* row = c.dst[k.plane].plane.row(k.row);
    // The pointer range widens the bytes to int to match the type of want.
    EXPECT_EQ(std::vector<int>(row, row + k.want.size()), k.want);
  }
}

// Up by repetition and back down by even samples gives the chroma back exactly.
TEST(YCbCrLayout, RoundTripThroughRepetitionGivesTheChromaBack) {
  hbxtest::buildAllLevels();
  for (const Entry& up : kEntries) {
    // Keeps the entries that go from sub-sampled chroma up to 4:4:4. Source and destination of the
    // way back then always differ, so entry() finds it.
    if (up.from.sub == 444 || up.to.sub != 444) continue;
    const Entry& down = entry(up.to.planar, 444, up.from.planar, up.from.sub);
    SCOPED_TRACE(testing::Message() << up.name << " and back");
    const Layout l{34, 6, 0, 0, false};
    Conversion a(up, l, 9), b(down, l, 0);
    a.run();
    // Replaces the random source of b with the output of a. The sizes agree because b starts from
    // the layout a ends in and both use l. Chroma samples 7, 9 become 7, 7, 9, 9 and picking
    // columns 0 and 2 gives 7, 9 again.
    for (size_t p = 0; p < b.src.size(); ++p) std::memcpy(b.src[p].plane.data(), a.dst[p].plane.data(), a.dst[p].plane.payload().size());
    b.run();
    for (size_t p = 1; p < b.dst.size(); ++p) EXPECT_EQ(b.dst[p].plane.payload(), a.src[p].plane.payload());
  }
}

// ---- Row kernels ------------------------------------------------------------------------------

// One kernel: its operand sizes for a count n, and a call through its kernel pointer.
struct Kernel {
  const char* name;
  // Each function maps the count n to the bytes of one operand. What n counts depends on the
  // kernel: chroma_up_hori_planar reads n samples and writes 2n, while chroma_up_hori reads half
  // as many pairs, rounded up, and writes n pairs.
  std::vector<size_t (*)(uint32_t)> in, out;
  std::function<void(const std::vector<const uint8_t*>&, const std::vector<uint8_t*>&, uint32_t)> run;
};
size_t n1(uint32_t n) { return n; }
size_t n2(uint32_t n) { return 2 * size_t{n}; }
size_t n4(uint32_t n) { return 4 * size_t{n}; }
// Rounds up like Side::samples: 5 gives 3, and 0 gives 0.
size_t half(uint32_t n) { return (size_t{n} + 1) / 2; }
size_t halfPairs(uint32_t n) { return 2 * half(n); }

// For kernels with one input and one output. The lambda names the kernel pointer and captures
// nothing, so it reads the pointer on each run and follows a change of kernel set.
#define K2(k, IN, OUT) \
  Kernel{#k, {IN}, {OUT}, [](const auto& i, const auto& o, uint32_t n) { k##_(i[0], o[0], n); }}
const Kernel kKernels[] = {
    K2(downsample_horizontal, n1, half),
    K2(downsample_horizontal_i, n2, halfPairs),
    K2(chroma_up_hori_planar, n1, n2),
    K2(chroma_up_hori, halfPairs, n2),
    Kernel{"downsample_and_interleave_horizontal", {n1, n1}, {halfPairs},
           [](const auto& i, const auto& o, uint32_t n) {
             downsample_and_interleave_horizontal_(i[0], i[1], o[0], n);
           }},
    Kernel{"downsample_and_deinterleave_horizontal", {n2}, {half, half},
           [](const auto& i, const auto& o, uint32_t n) {
             downsample_and_deinterleave_horizontal_(i[0], o[0], o[1], n);
           }},
    Kernel{"upsample_and_interleave_horizontal", {n1, n1}, {n4},
           [](const auto& i, const auto& o, uint32_t n) {
             upsample_and_interleave_horizontal_(i[0], i[1], o[0], n);
           }},
    Kernel{"upsample_and_deinterleave_horizontal", {n2}, {n2, n2},
           [](const auto& i, const auto& o, uint32_t n) {
             upsample_and_deinterleave_horizontal_(i[0], o[0], o[1], n);
           }},
    Kernel{"ihbx_yuv_interleave_chroma", {n1, n1}, {n2},
           [](const auto& i, const auto& o, uint32_t n) {
             // This kernel takes its destination first and the count before the two sources,
             // unlike its neighbours.
             ihbx_yuv_interleave_chroma_(o[0], n, i[0], i[1]);
           }},
    Kernel{"ihbx_yuv_deinterleave_cbcr", {n2}, {n1, n1},
           [](const auto& i, const auto& o, uint32_t n) {
             ihbx_yuv_deinterleave_cbcr_(i[0], n, o[0], o[1], 0);
           }},
    Kernel{"chroma_up_vert", {n1}, {n1, n1},
           [](const auto& i, const auto& o, uint32_t n) { chroma_up_vert_(i[0], o[0], o[1], n); }},
    Kernel{"chroma_up_2d_planar", {n1}, {n2, n2},
           [](const auto& i, const auto& o, uint32_t n) {
             chroma_up_2d_planar_(i[0], o[0], o[1], n);
           }},
    Kernel{"chroma_up_2d", {halfPairs}, {n2, n2},
           [](const auto& i, const auto& o, uint32_t n) { chroma_up_2d_(i[0], o[0], o[1], n); }},
    Kernel{"interleaves16", {n2, n2}, {n4},
           [](const auto& i, const auto& o, uint32_t n) {
             // Here n counts 16-bit elements, hence 2n bytes for each input and 4n for the output.
             interleaves16_(reinterpret_cast<const int16_t*>(i[0]), reinterpret_cast<const int16_t*>(i[1]),
                                                   n, reinterpret_cast<int16_t*>(o[0]));
           }},
};
#undef K2

// Inputs end where their bytes end (the address sanitizer sees any read past them); outputs
// carry 32 guard bytes that the reference leaves alone, so the vector kernel must too.
void expectKernelMatches(const Kernel& k, uint32_t n, const char* target) {
  SCOPED_TRACE(testing::Message() << k.name << " n " << n << " on " << target);
  std::vector<hbxtest::Plane> in, want, got;
  std::vector<const uint8_t*> ip;
  std::vector<uint8_t*> wp, gp;
  for (size_t i = 0; i < k.in.size(); ++i) {
    in.emplace_back(uint32_t(k.in[i](n)), 1, 0, n % 2 ? 0 : 2);
    in.back().fillRandom(n * 7 + uint32_t(i));
    ip.push_back(in.back().data());
  }
  // Both sets start from identical bytes, so any difference afterwards comes from the kernels.
  for (auto* set : {&want, &got})
    for (size_t i = 0; i < k.out.size(); ++i) {
      set->emplace_back(uint32_t(k.out[i](n)) + 32, 1, 0, 2);
      set->back().fill(0x5A);
    }
  for (size_t i = 0; i < k.out.size(); ++i) wp.push_back(want[i].data()), gp.push_back(got[i].data());
  // The order matters: the reference set has to be installed for the run into want, and the vector
  // set for the run into got. The vector set is still in place on return.
  uCHelper();
  k.run(ip, wp, n);
  uVHelper();
  k.run(ip, gp, n);
  for (size_t i = 0; i < k.out.size(); ++i) {
    // The payload includes the 32 extra bytes, so a vector kernel that changes one of them fails
    // here even if its real output is right.
    EXPECT_EQ(got[i].payload(), want[i].payload()) << "output " << i;
    // Checks that the reference itself stayed within its size; without this, both kernels
    // overrunning in the same way would compare equal.
    for (size_t b = k.out[i](n); b < k.out[i](n) + 32; ++b) ASSERT_EQ(want[i].data()[b], 0x5A) << "reference wrote " << b;
  }
}

TEST(YCbCrLayout, VectorKernelsMatchTheReferenceForEveryCount) {
  hbxtest::atEachVectorTarget([](const char* target) {
    for (const Kernel& k : kKernels) {
      // Starts at 0, where the output must stay entirely as filled, and takes each count up to 130
      // so that many lengths of leftover tail are tried after the vector loops.
      for (uint32_t n = 0; n <= 130; ++n) expectKernelMatches(k, n, target);
      expectKernelMatches(k, 1920, target);
      expectKernelMatches(k, 1921, target);
    }
  });
}

// ---- Checks -----------------------------------------------------------------------------------

// Width 5: luma 5; planar chroma 5 at 4:4:4 and 3 otherwise; pseudo-planar 10 and 6.
TEST(YCbCrLayout, RejectionsWriteOneErrorLineAndNothingElse) {
  hbxtest::buildAllLevels();
  for (const Entry& e : kEntries) {
    Conversion c(e, Layout{5, 3, 0, 0, false}, 7);
    colortest::Args good = c.args();
    // Zero strides are accepted and mean packed rows, so the base call is valid before any one
    // argument is spoiled.
    std::fill(good.strides.begin(), good.strides.end(), 0);
    // The smallest explicit stride of each plane, in the same order as good.strides. From
    // pseudo-planar 4:2:0 to planar 4:2:2 at width 5 this is 5, 6, 5, 3, 3.
    std::vector<uint32_t> mins;
    for (size_t p = 0; p < e.from.planes(); ++p) mins.push_back(e.from.bytes(p, 5));
    for (size_t p = 0; p < e.to.planes(); ++p) mins.push_back(e.to.bytes(p, 5));
    std::vector<const hbxtest::Plane*> outputs;
    for (const Operand& o : c.dst) outputs.push_back(&o.plane);
    colortest::expectRejections(e.name, [&e](const colortest::Args& a) { call(e, a); }, good, mins, outputs);
  }
}

TEST(YCbCrLayout, StrideMinimaDoNotWrap) {
  hbxtest::buildAllLevels();
  // Far smaller than the widths below ask for, so both calls have to be rejected before any pixel
  // is touched.
  uint8_t buf[64] = {};
  hbxtest::LogCapture log;
  // 2w wraps to 2; 2 ((w + 1) / 2) wraps to 0.
  hbxColorYCbCr444PlanarToYCbCr444PseudoPlanaru8(buf, buf, buf, 0x80000001u, 1, 0, 0, 0, buf, buf, 0, 4);
  // The true minimum is 2 x 0x80000000, which does not fit in 32 bits, so even a stride of
  // 0xFFFFFFFE is too small. A minimum wrapped to 0 would have let it through.
  hbxColorYCbCr420PlanarToYCbCr420PseudoPlanaru8(buf, buf, buf, 0xFFFFFFFFu, 1, 0, 0, 0, buf, buf, 0, 0xFFFFFFFEu);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 2u);
}

TEST(YCbCrLayout, ColourAlignmentRule) {
  hbxtest::buildAllLevels();
  for (const Entry& e : kEntries) {
    SCOPED_TRACE(e.name);
    // Planes of both ends together: 4 when both are pseudo-planar, 5 when mixed, 6 when both are
    // planar. Each plane has its own stride, so the two argument lists are equally long.
    const size_t n = e.from.planes() + e.to.planes();
    colortest::expectAlignmentRule(e.slot, [&e](const colortest::Args& a) { call(e, a); }, n, n);
  }
}

}  // namespace
