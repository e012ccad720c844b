/*
 * Computes reference pixels for conversions in both directions and runs the argument and alignment
 * checks that the colour tests share. The checks see an operation only as an Op taking Args; opOf
 * makes one from a table entry by spreading planes and strides over the entry's own parameter
 * order. A check builds its Args, calls the Op and judges it by the captured log or the level
 * character from levelOf. The models return tightly packed vectors, so the padding of a plane
 * never enters the expected bytes.
 */
#include "tests/color/colortest.h"

#include <string>

namespace colortest {

void expectRejections(const char* name, const Op& op, const Args& good, const std::vector<uint32_t>& minStrides,
                      const std::vector<const hbxtest::Plane*>& outputs, const std::vector<Args>& extra) {
  std::vector<std::pair<std::string, Args>> cases;
  for (size_t i = 0; i < good.planes.size(); ++i) {
    Args a = good;
    a.planes[i] = nullptr;
    cases.emplace_back("null pointer " + std::to_string(i), a);
  }
  Args a = good;
  a.w = 0;
  cases.emplace_back("zero width", a);
  a = good;
  a.h = 0;
  cases.emplace_back("zero height", a);
  for (size_t i = 0; i < minStrides.size(); ++i) {
    a = good;
    // One below the minimum must still be above 0, because 0 is a stride the calls accept, as the
    // zero strides case of expectAlignmentRule shows.
    a.strides[i] = minStrides[i] - 1;
    cases.emplace_back("stride " + std::to_string(i) + " below " + std::to_string(minStrides[i]), a);
  }
  for (const Args& e : extra) cases.emplace_back("extra case, width " + std::to_string(e.w), e);

  for (const auto& [what, args] : cases) {
    SCOPED_TRACE(testing::Message() << name << ": " << what);
    hbxtest::LogCapture log;
    op(args);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].prio, ANDROID_LOG_ERROR);
    EXPECT_NE(log.lines[0].text.find(name), std::string::npos) << log.lines[0].text;
    for (const hbxtest::Plane* p : outputs) EXPECT_TRUE(p->untouched());
  }
  SCOPED_TRACE(testing::Message() << name << ": every stride at its minimum");
  hbxtest::LogCapture log;
  // The accepted call comes after the loop because it may write the outputs, and untouched() would
  // then fail for any later rejection.
  Args atMin = good;
  atMin.strides = minStrides;
  op(atMin);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 0u);
}

void expectAlignmentRule(hbx::SlotRef slot, const Op& op, size_t planes, size_t strides) {
  // Rows 72 bytes apart hold any payload of 16 pixels at strides 64 and 68.
  auto levelWith = [&](int level, uint32_t w, size_t misaligned, size_t unevenStride, bool zeroStrides = false) {
    hbxtest::setLevel(slot, level);
    std::vector<hbxtest::Plane> p;
    Args a{{}, w, 2, {}};
    for (size_t i = 0; i < planes; ++i) {
      p.emplace_back(64, 2, 72, i == misaligned ? 8 : 0);
      a.planes.push_back(p.back().data());
    }
    // 68 is 4 over a multiple of 8, so it alone breaks the stride rule. With none, which is
    // SIZE_MAX, no index matches and the strides are all 64.
    for (size_t i = 0; i < strides; ++i) a.strides.push_back(zeroStrides ? 0 : i == unevenStride ? 68 : 64);
    return hbxtest::levelOf([&] { op(a); });
  };
  const size_t none = SIZE_MAX;
  for (int level : {2, 3}) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    const char own = hbxImplChar[level];
    EXPECT_EQ(levelWith(level, 16, none, none), own);
    EXPECT_EQ(levelWith(level, 16, none, none, true), own) << "zero strides";
    EXPECT_EQ(levelWith(level, 12, none, none), 'V') << "width 12";
    for (size_t i = 0; i < planes; ++i) EXPECT_EQ(levelWith(level, 16, i, none), 'V') << "plane " << i << " at 8 mod 16";
    for (size_t i = 0; i < strides; ++i) EXPECT_EQ(levelWith(level, 16, none, i), 'V') << "stride " << i << " of 68";
  }
  EXPECT_EQ(levelWith(0, 12, 0, 0), 'C');
  EXPECT_EQ(levelWith(1, 12, 0, 0), 'V');
}

}  // namespace colortest

namespace colortest {

YccExpected yccModel(const hbxtest::Plane& src, int bytes, int sub, bool planar, uint32_t w, uint32_t h) {
  using namespace hbxtest;
  const uint32_t cw = chromaRowBytes(sub, planar, w), rows = chromaRows(sub, h);
  YccExpected e{std::vector<uint8_t>(size_t{w} * h), std::vector<uint8_t>(size_t{cw} * rows),
                std::vector<uint8_t>(planar ? size_t{cw} * rows : 0)};
  for (uint32_t r = 0; r < h; ++r)
    for (uint32_t x = 0; x < w; ++x) {
      const Ycc v = yccOf(decode(bytes, src.row(r) + x * bytes));
      e.y[size_t{r} * w + x] = v.y;
      // Chroma comes from even columns, and for 4:2:0 from even rows too, with no averaging. A
      // width of 5 takes its samples from x = 0, 2 and 4.
      if ((sub != 444 && x % 2) || (sub == 420 && r % 2)) continue;
      const uint32_t k = chromaIndex(sub, x);
      // Pseudo-planar rows hold Cb, Cr pairs: pixel (4, 2) of a 4:2:0 image has k = 2 in chroma
      // row 1, so Cb lands at cw + 4 and Cr one byte on.
      const size_t at = size_t{chromaRowOf(sub, r)} * cw + (planar ? k : 2 * k);
      e.cb[at] = v.cb;
      (planar ? e.cr[at] : e.cb[at + 1]) = v.cr;
    }
  return e;
}

std::vector<uint8_t> rgbModel(const hbxtest::YccPlanes& p, int bytes, uint32_t w, uint32_t h) {
  std::vector<uint8_t> out(size_t{w} * h * bytes);
  for (uint32_t r = 0; r < h; ++r)
    for (uint32_t x = 0; x < w; ++x)
      rgbOf(p.y.plane.row(r)[x], p.cbAt(x, r), p.crAt(x, r), bytes, &out[(size_t{r} * w + x) * bytes]);
  return out;
}

Op opOf(const ToYcc& e) {
  // The Op keeps a reference to the entry, so the entry must outlive it; those in the tables have
  // static storage.
  return [&e](const Args& a) {
    if (e.planar)
      e.planar(a.planes[0], a.w, a.h, a.strides[0], a.planes[1], a.planes[2], a.planes[3], a.strides[1], a.strides[2],
               a.strides[3]);
    else
      e.pseudo(a.planes[0], a.w, a.h, a.strides[0], a.planes[1], a.planes[2], a.strides[1], a.strides[2]);
  };
}

Op opOf(const FromYcc& e) {
  // The destination comes last in both forms, so its index is 3 after three planar sources and 2
  // after two pseudo-planar ones.
  return [&e](const Args& a) {
    if (e.planar)
      e.planar(a.planes[0], a.planes[1], a.planes[2], a.w, a.h, a.strides[0], a.strides[1], a.strides[2], a.planes[3],
               a.strides[3]);
    else
      e.pseudo(a.planes[0], a.planes[1], a.w, a.h, a.strides[0], a.strides[1], a.planes[2], a.strides[2]);
  };
}

}  // namespace colortest
