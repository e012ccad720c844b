// The wavelet transforms: levels against the reference, exact round trips, the transposed
// forms against the plain ones, the level rules of the two spellings, strides passed on, h = 1
// and a failed allocation.
#include <cstring>

#include "tests/features/heap_probe.h"
#include "tests/filter/transform_test.h"

namespace {

using namespace transformtest;

using Fn = void (*)(const void*, uint32_t, uint32_t, uint32_t, void*, uint32_t);
// One row per public entry point. `transposed` means the result has h elements per row and w rows,
// `inverse` that the input is coefficients, and `minH` is the smallest height the entry point
// accepts, which is 2 for the 5/3 transposes alone.
struct Op {
  const char* name;
  Fn fn;
  hbx::SlotRef slot;
  uint32_t in, out;  // bytes per source and result element
  bool transposed, inverse;
  uint32_t minH;
};
template <class F>
Fn fn(F* f) {
  // The cast lets entry points with differently typed pointers share one table, so an entry added
  // there must take its arguments in the order of `Fn`: source, w, h, source stride, destination,
  // destination stride.
  return reinterpret_cast<Fn>(f);
}
const std::vector<Op>& ops() {
  namespace s = hbx::slot;
  // The order is part of the contract: InverseUndoesForward and
  // TransposedFormsTransposeThePlainOnes pick rows by index, so a new row belongs at the end. The
  // Harr names share the slot of their Haar twins, so setting a level for one sets it for both.
  static const std::vector<Op> all = {
      {"DWTHaar", fn(hbxDWTHaaru8), s::hbxDWTHaaru8, 1, 2, false, false, 1},
      {"DWTHaarTranspose", fn(hbxDWTHaarTransposeu8), s::hbxDWTHaarTransposeu8, 1, 2, true, false, 1},
      {"DWTHarrTranspose", fn(hbxDWTHarrTransposeu8), s::hbxDWTHaarTransposeu8, 1, 2, true, false, 1},
      {"IDWTHaar", fn(hbxIDWTHaars16), s::hbxIDWTHaars16, 2, 1, false, true, 1},
      {"IDWTHaarTranspose", fn(hbxIDWTHaarTransposes16), s::hbxIDWTHaarTransposes16, 2, 1, true, true, 1},
      {"IDWTHarrTranspose", fn(hbxIDWTHarrTransposes16), s::hbxIDWTHaarTransposes16, 2, 1, true, true, 1},
      {"DWT53", fn(hbxDWT53Tabs16), s::hbxDWT53Tabs16, 2, 2, false, false, 1},
      {"DWT53Transpose", fn(hbxDWT53TabTransposes16), s::hbxDWT53TabTransposes16, 2, 2, true, false, 2},
      {"IDWT53", fn(hbxIDWT53Tabs16), s::hbxIDWT53Tabs16, 2, 2, false, true, 1},
      {"IDWT53Transpose", fn(hbxIDWT53TabTransposes16), s::hbxIDWT53TabTransposes16, 2, 2, true, true, 2},
  };
  return all;
}

// The wavelets and the two cosine transforms: the entry points whose strides are passed on.
std::vector<Op> passedOn() {
  std::vector<Op> all = ops();
  all.push_back({"DCT", fn(hbxDCTu8), hbx::slot::hbxDCTu8, 1, 2, false, false, 1});
  all.push_back({"IDCT", fn(hbxIDCTs16), hbx::slot::hbxIDCTs16, 2, 1, false, true, 1});
  return all;
}

// Even pads and offsets suit operands whose rows are accessed as int16_t; a pad of 3 becomes 2.
// Layouts lower than `minH` are dropped, because the entry point would reject them.
std::vector<Layout> waveletLayouts(uint32_t minH) {
  std::vector<Layout> out;
  for (Layout l : hbxtest::standardLayouts()) {
    l.pad -= l.pad % 2, l.offset -= l.offset % 2;
    if (l.height >= minH) out.push_back(l);
  }
  // Added by hand so that the lowest accepted height and a single column are covered whatever the
  // standard layouts hold.
  out.push_back({3, minH, 0, 0, false});
  out.push_back({1, 7, 2, 2, false});
  return out;
}

// Source values: pixels for 8-bit input, anything for 16-bit input of the inverses (so that
// saturation shows), 13-bit values for the 5/3 forward.
Operand source(const Op& op, const Layout& l) {
  Operand s = hbxtest::operand(l, op.in * l.width, l.height);
  // The seed depends on the size only, so repeated calls with one layout give the same input.
  // sameAtEveryLevel needs that, since each run builds its source anew.
  s.plane.fillRandom(l.width * 7 + l.height);
  // The arithmetic shift keeps the sign and maps the 16-bit range to -4096..4095. In `ops()` only
  // the two 5/3 forwards meet this condition.
  if (op.in == 2 && !op.inverse)
    for (uint32_t y = 0; y < l.height; ++y)
      for (uint32_t x = 0; x < l.width; ++x) reinterpret_cast<int16_t*>(s.plane.row(y))[x] >>= 3;
  return s;
}
Operand result(const Op& op, const Layout& l) {
  // For 13 x 6 pixels, DWTHaar gets 6 rows of 26 bytes and DWTHaarTranspose 13 rows of 12 bytes.
  return op.transposed ? hbxtest::operand(l, op.out * l.height, l.width) : hbxtest::operand(l, op.out * l.width, l.height);
}

TEST(Wavelet, EveryLevelGivesTheReference) {
  for (const Op& op : ops()) {
    SCOPED_TRACE(op.name);
    // Source and destination are made inside the callback, so no run sees the output of an earlier
    // one.
    sameAtEveryLevel(op.slot, waveletLayouts(op.minH), [&](const Layout& l) {
      Operand s = source(op, l), d = result(op, l);
      op.fn(s.plane.data(), l.width, l.height, s.stride, d.plane.data(), d.stride);
      return payloadOf(d);
    });
  }
}

// Each forward with the inverse named like it: x back exactly, at every level.
TEST(Wavelet, InverseUndoesForward) {
  // Indices into `ops()`: plain Haar, both transposed Haar spellings, plain 5/3 and transposed
  // 5/3.
  const struct {
    size_t fwd, inv;
  } pairs[] = {{0, 3}, {1, 4}, {2, 5}, {6, 8}, {7, 9}};
  for (const auto& p : pairs) {
    const Op &f = ops()[p.fwd], &i = ops()[p.inv];
    for (const Layout& l : waveletLayouts(f.minH)) {
      // Bites only for the transposed 5/3 pair, where it drops one-column layouts such as 1 x 7;
      // the Haar transposes accept a height of 1 and still run them.
      if (f.transposed && l.width < i.minH) continue;  // the inverse takes w as its height
      hbxtest::atEachLevel(f.slot, [&](int level) {
        // atEachLevel moves the forward's slot only. The inverse has a slot of its own and must be
        // set to the same level by hand.
        hbxtest::setLevel(i.slot, level);
        Operand s = source(f, l), c = result(f, l);
        f.fn(s.plane.data(), l.width, l.height, s.stride, c.plane.data(), c.stride);
        // Size of the coefficient plane as the inverse sees it: a transposed forward of 13 x 6
        // hands over 6 columns and 13 rows, and the transposed inverse turns them back into 13 x
        // 6.
        const uint32_t cw = f.transposed ? l.height : l.width, ch = f.transposed ? l.width : l.height;
        // Both arms give the source's shape, h rows of `f.in` * w bytes; `f.in` equals the
        // inverse's `out` in each pair.
        Operand back = f.transposed ? hbxtest::operand(l, f.in * l.width, l.height) : hbxtest::operand(l, f.in * cw, ch);
        i.fn(c.plane.data(), cw, ch, c.stride, back.plane.data(), back.stride);
        EXPECT_TRUE(hbxtest::samePayload(back.plane, s.plane.payload()))
            << f.name << " / " << i.name << " " << hbxtest::describe(l) << " level " << level;
      });
    }
  }
}

// DWT...Transpose(x) = DWT(x)^T and IDWT...Transpose(C) = IDWT(C^T).
TEST(Wavelet, TransposedFormsTransposeThePlainOnes) {
  const struct {
    size_t plain, transposed;
  } pairs[] = {{0, 1}, {3, 4}, {6, 7}, {8, 9}};
  hbxtest::buildAllLevels();
  for (const auto& p : pairs) {
    const Op &a = ops()[p.plain], &b = ops()[p.transposed];
    // Unequal sides make a mix-up of w and h show in the comparison.
    const uint32_t w = 13, h = 6;
    Operand s = source(a, {w, h, 0, 0, false});
    if (!a.inverse) {
      std::vector<uint8_t> plain(a.out * w * h), trans(a.out * w * h);
      a.fn(s.plane.data(), w, h, 0, plain.data(), 0);
      b.fn(s.plane.data(), w, h, 0, trans.data(), 0);
      // Element (x, y) is number y * 13 + x in the plain result and x * 6 + y in the transposed
      // one, so (2, 1) is compared at 15 and 13. memcmp takes `out` bytes because the element size
      // comes from the table.
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
          ASSERT_EQ(std::memcmp(&plain[a.out * (y * w + x)], &trans[a.out * (x * h + y)], a.out), 0) << b.name << " " << x << "," << y;
    } else {
      // C has w columns and h rows; C^T fed to the plain inverse as an h x w image.
      std::vector<int16_t> ct(w * h);
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) ct[x * h + y] = reinterpret_cast<const int16_t*>(s.plane.row(y))[x];
      std::vector<uint8_t> plain(a.out * w * h), trans(a.out * w * h);
      // Width and height are swapped because `ct` has 13 rows of 6. Both calls then write the same
      // layout, so the buffers compare whole, without index swapping.
      a.fn(ct.data(), h, w, 0, plain.data(), 0);
      b.fn(s.plane.data(), w, h, 0, trans.data(), 0);
      EXPECT_EQ(plain, trans) << b.name;
    }
  }
}

// A recorder in the level-1 cell: what reaches the implementation.
struct Seen {
  int calls = 0;
  // Starting at 1 keeps a recorder that was never called from passing the checks for zero strides.
  uint32_t ss = 1, ds = 1;
} seen;
void recorder(const void*, uint32_t, uint32_t, uint32_t ss, void*, uint32_t ds) { ++seen.calls, seen.ss = ss, seen.ds = ds; }

TEST(Wavelet, LevelRulesAndStrides) {
  hbxtest::buildAllLevels();
  alignas(16) static uint8_t src[100 * 8 * 2], dst[100 * 8 * 2 * 2];
  // At level 3 a source stride of 100 (not a multiple of 8) moves only the Haar spelling off.
  for (const Op& op : ops()) {
    // Leaves the two Haar transposes in both spellings, forward and inverse.
    if (!op.transposed || op.in != (op.inverse ? 2u : 1u) || std::strstr(op.name, "53")) continue;
    hbxtest::setLevel(op.slot, HBX_LEVEL_GPU);
    const bool harr = std::strstr(op.name, "Harr") != nullptr;
    // A stride of 100 is long enough for all of them: 50 pixels need 50 bytes, 50 coefficients
    // exactly 100. As 100 = 12 * 8 + 4, the Haar names drop to the vector level while the Harr
    // names stay on the GPU, although both use the same slot.
    EXPECT_EQ(hbxtest::levelOf([&] { op.fn(src, 50, 8, 100, dst, 0); }),
              hbxImplChar[harr ? HBX_LEVEL_GPU : HBX_LEVEL_VECTOR]) << op.name;
  }
  // Zero strides reach the implementation as zeros, at every level.
  for (const Op& op : passedOn()) {
    hbxFunc* row = hbxFuncTable[op.slot.index];
    for (int level = 0; level < HBX_NUM_LEVELS; ++level) {
      hbxtest::setLevel(op.slot, level);
      const hbxFunc keep = row[level];
      row[level] = reinterpret_cast<hbxFunc>(&recorder);
      seen = {};
      const int32_t checks = HW_constraint_checks_enable;
      // With the checks on, a DSP rule could send this small 16 x 8 call to another level's cell,
      // and the recorder would not be reached.
      HW_constraint_checks_enable = 0;
      op.fn(src, 16, 8, 0, dst, 0);
      HW_constraint_checks_enable = checks;
      // The real implementation goes back before the expectations, so later calls through this
      // slot do not land in the recorder.
      row[level] = keep;
      EXPECT_EQ(seen.calls, 1) << op.name << " level " << level;
      EXPECT_EQ(seen.ss, 0u) << op.name;
      EXPECT_EQ(seen.ds, 0u) << op.name;
    }
  }
}

TEST(Wavelet, RejectionsWriteTheErrorLineOnly) {
  hbxtest::buildAllLevels();
  std::vector<uint8_t> src(4 * 64 * 2, 1);
  for (const Op& op : ops()) {
    hbxtest::setLevel(op.slot, HBX_LEVEL_VECTOR);
    const uint32_t w = 8, h = 4;
    // Shortest valid strides in bytes. DWTHaarTranspose of 8 x 4 needs 8 for the source and 2 * 4
    // = 8 for the destination, so 7 must be refused for either.
    const uint32_t minSs = op.in * w, minDs = op.out * (op.transposed ? h : w);
    const struct {
      const void* s;
      uint32_t w, h, ss, ds;
    } bad[] = {{nullptr, w, h, 0, 0}, {src.data(), 0, h, 0, 0}, {src.data(), w, 0, 0, 0},
               {src.data(), w, h, minSs - 1, 0}, {src.data(), w, h, 0, minDs - 1}};
    for (const auto& b : bad) {
      // A fresh plane and log for each bad call, so one line and an untouched plane are judged per
      // call.
      hbxtest::Plane d(64, 8);
      hbxtest::LogCapture log;
      op.fn(b.s, b.w, b.h, b.ss, d.data(), b.ds);
      EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u) << op.name << " " << b.w << "x" << b.h << " " << b.ss << " " << b.ds;
      EXPECT_TRUE(d.untouched()) << op.name;
    }
    // h = 1: the 5/3 transposes reject it, the others transform the row.
    hbxtest::Plane d(op.out * 8, 8);
    hbxtest::LogCapture log;
    op.fn(src.data(), 8, 1, 0, d.data(), 0);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), op.minH == 2 ? 1u : 0u) << op.name;
  }
}

TEST(Wavelet, FailedAllocationWritesNothing) {
  std::vector<uint8_t> src(32 * 16 * 2, 5);
  for (const Op& op : ops())
    hbxtest::atEachLevel(op.slot, [&](int level) {
      // One long row of 32 * 16 elements holds the result in either orientation.
      hbxtest::Plane d(op.out * 32 * 16, 1);
      hbxtest::LogCapture log;
      // Source, plane and log capture exist before allocations start to fail, and the switch is
      // off again before the expectations, which may allocate themselves.
      heapprobe::failAll(true);
      op.fn(src.data(), 32, 16, 0, d.data(), 0);
      heapprobe::failAll(false);
      EXPECT_TRUE(d.untouched()) << op.name << " level " << level;
      EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u) << op.name << " level " << level;
    });
}

}  // namespace

namespace {

// Level 3 runs column 3 unless a GPU rule is broken: alignment for every name, and the strides
// (multiples of 8; 0 counts as one) for every name but the two spelled Harr.
TEST(Wavelet, GpuRulesByLevelTable) {
  hbxtest::buildAllLevels();
  alignas(16) static uint8_t src[208 * 8 * 2], dst[208 * 8 * 4];
  for (const Op& op : passedOn()) {
    hbxtest::setLevel(op.slot, HBX_LEVEL_GPU);
    const bool harr = std::strstr(op.name, "Harr") != nullptr;
    const uint32_t w = 52, h = 8, minS = op.in * w;
    // `minS` is 52 or 104 bytes. Rounding up to a multiple of 8 gives 56 or 104, which keeps the
    // stride rule; `minS` + 2 gives 54 or 106, which breaks it. The buffers are 16-byte aligned,
    // so moving a pointer by 8 is enough to break alignment.
    const struct {
      const uint8_t* s;
      uint8_t* d;
      uint32_t ss, ds;
      bool strideBroken, alignBroken;
    } cases[] = {{src, dst, 0, 0, false, false}, {src, dst, (minS + 7) / 8 * 8, 0, false, false},
                 {src, dst, minS + 2, 0, true, false},
                 {src, dst + 8, 0, 0, false, true}, {src + 8, dst, 0, 0, false, true}};
    for (const auto& c : cases) {
      // Misalignment sends every name to the vector level; a bad stride does so only for names not
      // spelled Harr.
      const bool falls = c.alignBroken || (c.strideBroken && !harr);
      EXPECT_EQ(hbxtest::levelOf([&] { op.fn(c.s, w, h, c.ss, c.d, c.ds); }), hbxImplChar[falls ? HBX_LEVEL_VECTOR : HBX_LEVEL_GPU])
          << op.name << " stride " << c.ss << (c.alignBroken ? " misaligned" : "");
    }
  }
}

// Gated DSP rules of the wavelets and cosine transforms: the size measure and the shape terms.
TEST(Wavelet, DspRulesWhileChecksAreOn) {
  hbxtest::buildAllLevels();
  const int32_t checks = HW_constraint_checks_enable;
  alignas(16) static uint8_t src[184 * 160 * 2 + 16], dst[184 * 160 * 2];
  // Each row that falls breaks a single rule. 176 x 144 = 25344 pixels is still too small, while
  // 176 x 148 = 26048 is enough; 150 is no multiple of 4, 180 none of 8, and a stride of 356
  // leaves 4 over where 360 divides evenly.
  const struct {
    const char* name;
    Fn f;
    hbx::SlotRef slot;
    uint32_t w, h, ss;
    size_t offset;
    bool stays;
  } cases[] = {
      {"Haar at the size", fn(hbxDWTHaaru8), hbx::slot::hbxDWTHaaru8, 176, 144, 0, 0, false},
      {"Haar above it", fn(hbxDWTHaaru8), hbx::slot::hbxDWTHaaru8, 176, 148, 0, 0, true},
      {"Haar h not a multiple of 4", fn(hbxDWTHaaru8), hbx::slot::hbxDWTHaaru8, 176, 150, 0, 0, false},
      {"Haar src not 4-byte aligned", fn(hbxDWTHaaru8), hbx::slot::hbxDWTHaaru8, 176, 148, 0, 2, false},
      {"IDWT53", fn(hbxIDWT53Tabs16), hbx::slot::hbxIDWT53Tabs16, 184, 148, 0, 0, true},
      {"IDWT53 w not a multiple of 8", fn(hbxIDWT53Tabs16), hbx::slot::hbxIDWT53Tabs16, 180, 148, 0, 0, false},
      {"IDWT53 stride not a multiple of 8", fn(hbxIDWT53Tabs16), hbx::slot::hbxIDWT53Tabs16, 176, 148, 356, 0, false},
      {"IDWT53 src not 8-byte aligned", fn(hbxIDWT53Tabs16), hbx::slot::hbxIDWT53Tabs16, 176, 148, 0, 4, false},
      {"DWT53 stride not a multiple of 8", fn(hbxDWT53Tabs16), hbx::slot::hbxDWT53Tabs16, 176, 148, 356, 0, false},
      {"DWT53", fn(hbxDWT53Tabs16), hbx::slot::hbxDWT53Tabs16, 176, 148, 360, 0, true},
      {"IDCT src not 4-byte aligned", fn(hbxIDCTs16), hbx::slot::hbxIDCTs16, 176, 148, 0, 2, false},
      {"IDCT", fn(hbxIDCTs16), hbx::slot::hbxIDCTs16, 176, 148, 0, 0, true},
  };
  for (const auto& c : cases) {
    hbxtest::setLevel(c.slot, HBX_LEVEL_DSP);
    HW_constraint_checks_enable = 1;
    EXPECT_EQ(hbxtest::levelOf([&] { c.f(src + c.offset, c.w, c.h, c.ss, dst, 0); }),
              hbxImplChar[c.stays ? HBX_LEVEL_DSP : HBX_LEVEL_VECTOR]) << c.name;
    // The same call again, with the table unchanged: the flag is read at call time, and with it
    // off even the rows that break a rule run at the DSP level.
    HW_constraint_checks_enable = 0;
    EXPECT_EQ(hbxtest::levelOf([&] { c.f(src + c.offset, c.w, c.h, c.ss, dst, 0); }), hbxImplChar[HBX_LEVEL_DSP])
        << c.name << " with the checks off";
  }
  // The flag is global, so the value found at the start is put back for the tests that follow.
  HW_constraint_checks_enable = checks;
}

}  // namespace
