// Pyramid records: allocation and release (leaks, failing allocator, double release), the
// creators at every level against an independent per-pixel model, and the entry rules.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "hobixopt.h"
#include "tests/features/heap_probe.h"
#include "tests/resample/resample_test.h"
#include "tests/support/hbxtest.h"

namespace {

using hbxtest::LogCapture;
using namespace resampletest;

// Callers fill and read these records directly, so the layout is part of the interface. Five
// 4-byte fields end at 20; a 32-bit pointer follows at once, while a 64-bit one moves up to 24 for
// its alignment and brings the size to 32.
TEST(PyramidLevel, LayoutIsFixed) {
#if UINTPTR_MAX == 0xffffffff
  EXPECT_EQ(sizeof(hbxPyramidLevel), 24u);
  EXPECT_EQ(offsetof(hbxPyramidLevel, data), 20u);
#else
  EXPECT_EQ(sizeof(hbxPyramidLevel), 32u);
  EXPECT_EQ(offsetof(hbxPyramidLevel, data), 24u);
#endif
  EXPECT_EQ(offsetof(hbxPyramidLevel, flags), 0u);
  EXPECT_EQ(offsetof(hbxPyramidLevel, width), 4u);
  EXPECT_EQ(offsetof(hbxPyramidLevel, height), 8u);
  EXPECT_EQ(offsetof(hbxPyramidLevel, stride), 12u);
  EXPECT_EQ(offsetof(hbxPyramidLevel, elemSize), 16u);
}

// The payload of one level, row by row.
std::vector<uint8_t> levelPixels(const hbxPyramidLevel& l) {
  // The copy drops the stride padding, so the result can be compared directly with the packed
  // images the models return. Sizes come from the record as it stands, so a record whose width was
  // changed yields a different payload.
  std::vector<uint8_t> out(size_t{l.width} * l.height * l.elemSize);
  for (uint32_t y = 0; y < l.height; ++y)
    std::memcpy(out.data() + size_t{y} * l.width * l.elemSize, static_cast<const uint8_t*>(l.data) + size_t{y} * l.stride,
                size_t{l.width} * l.elemSize);
  return out;
}

// The heap counters are shared by all the tests, so they are reset on both sides of each one. The
// checks on live blocks and allocation counts depend on starting from zero.
class Pyramid : public testing::Test {
 protected:
  void SetUp() override { heapprobe::reset(); }
  void TearDown() override { heapprobe::reset(); }
};

TEST_F(Pyramid, CreatorsMatchTheModelAtEachLevel) {
  struct Case {
    uint32_t w, h, n, pad;
  };
  // Sizes divide evenly down to the last level, as the first two revisions require: 104 x 64 goes
  // through 52 x 32 and 26 x 16 to 13 x 8. The 1 x 1 case has one level and so tests the plain
  // copy.
  const Case cases[] = {{104, 64, 4, 0}, {64, 48, 4, 13}, {16, 8, 4, 0}, {1, 1, 1, 3}, {2, 6, 2, 0}};
  // Which creator: 0 first revision, 1 second, 2 third.
  for (int form = 0; form < 3; ++form) {
    const hbx::SlotRef slot = form == 0   ? hbx::slot::hbxPyramidCreateu8
                              : form == 1 ? hbx::slot::hbxPyramidCreateu8_v2
                                          : hbx::slot::hbxPyramidCreateu8_v3;
    for (const Case& c : cases) {
      // The first revision takes no stride, so it runs the same cases with packed rows.
      const uint32_t pad = form == 0 ? 0 : c.pad, ss = c.w + pad;
      const auto img = randomImage(c.w, c.h, c.w * 31 + c.h);
      // Padding is filled with 0xEE rather than zero, so a creator that read beyond the row width
      // would change the pixels it computes.
      std::vector<uint8_t> src(size_t{ss} * c.h, 0xEE);
      for (uint32_t y = 0; y < c.h; ++y) std::memcpy(&src[size_t{y} * ss], &img[size_t{y} * c.w], c.w);
      hbxtest::withEachKernelSet([&](bool vectorKernels) {
        hbxtest::atEachLevel(slot, [&](int level) {
          SCOPED_TRACE(testing::Message() << "form " << form << " " << c.w << "x" << c.h << " level " << level
                                          << (vectorKernels ? " vector kernels" : " reference kernels"));
          hbxPyramidLevel pyr[8];
          ASSERT_EQ(hbxPyramidAllocate(pyr, c.w, c.h, 1, c.n, 0), 0);
          const int32_t r = form == 0   ? hbxPyramidCreateu8(src.data(), c.w, c.h, c.n, pyr)
                            : form == 1 ? hbxPyramidCreateu8_v2(src.data(), c.w, c.h, pad ? ss : 0, c.n, pyr)
                                        : hbxPyramidCreateu8_v3(src.data(), c.w, c.h, pad ? ss : 0, c.n, 0, pyr);
          ASSERT_EQ(r, 0);
          // Level 0 must be a copy of the source. Each later level is modelled from the previous
          // expected image, not from the creator's output, so an error in one level cannot carry
          // over into what the next is checked against.
          std::vector<uint8_t> want = img;
          uint32_t lw = c.w, lh = c.h;
          for (uint32_t i = 0; i < c.n; ++i) {
            EXPECT_EQ(pyr[i].width, lw);
            EXPECT_EQ(pyr[i].height, lh);
            EXPECT_EQ(levelPixels(pyr[i]), want) << "level " << i;
            // This also runs after the last level, where the result goes unused. A side that
            // reaches 0 is harmless: from 2 x 1 the model returns an empty image.
            want = reduceModel(want, lw, lh);
            lw /= 2, lh /= 2;
          }
          hbxPyramidDelete(pyr, c.n, 0);
          EXPECT_EQ(heapprobe::live(), 0u);
        });
      });
    }
  }
}

TEST_F(Pyramid, ThirdRevisionHalvesOddSizesDownAndRefusesEmptyLevels) {
  const uint32_t w = 13, h = 7;
  const auto img = randomImage(w, h, 5);
  hbxPyramidLevel pyr[4];
  // Halving rounds down, so the levels are 13 x 7, 6 x 3 and 3 x 1.
  ASSERT_EQ(hbxPyramidAllocate_v3(pyr, 13, 7, 0, 1, 8, 3, 0, 0), HBX_OK);
  ASSERT_EQ(hbxPyramidCreateu8_v3(img.data(), w, h, 0, 3, 0, pyr), HBX_OK);
  EXPECT_EQ(pyr[1].width, 6u);
  EXPECT_EQ(pyr[2].height, 1u);
  EXPECT_EQ(levelPixels(pyr[1]), reduceModel(img, w, h));
  // The second reduction is given 6 x 3, the rounded-down size, because mirroring and row steps
  // depend on the actual size of the level it reads.
  EXPECT_EQ(levelPixels(pyr[2]), reduceModel(reduceModel(img, w, h), 6, 3));
  // A fourth level of 7 rows would be empty: refused before anything is written.
  std::vector<uint8_t> before = levelPixels(pyr[0]);
  hbxPyramidLevel more[4];
  // The copied records point at the same buffers as pyr. A write through them would therefore show
  // in pyr[0], and they must not be deleted separately.
  std::memcpy(more, pyr, sizeof(hbxPyramidLevel) * 3);
  // The fourth record gets a real buffer, so the refusal cannot be put down to a null pointer.
  more[3] = pyr[2];
  const auto zero = randomImage(w, h, 9);
  EXPECT_EQ(hbxPyramidCreateu8_v3(zero.data(), w, h, 0, 4, 0, more), HBX_BAD_ARGUMENT);
  // 40 levels is far more than the four records in this array, so the call must be refused before
  // the records are walked.
  EXPECT_EQ(hbxPyramidCreateu8_v3(zero.data(), w, h, 0, 40, 0, more), HBX_BAD_ARGUMENT);
  EXPECT_EQ(levelPixels(pyr[0]), before);
  // These blocks must be released before pyr is filled again, or their pointers would be lost and
  // the final live count would not be 0.
  hbxPyramidDelete_v2(pyr, 3, 0);
  // Odd rows wide enough for the vector reduction's body.
  const uint32_t wide = 203, tall = 29;
  const auto big = randomImage(wide, tall, 6);
  ASSERT_EQ(hbxPyramidAllocate_v3(pyr, wide, tall, 0, 1, 8, 3, 0, 0), HBX_OK);
  ASSERT_EQ(hbxPyramidCreateu8_v3(big.data(), wide, tall, 0, 3, 0, pyr), HBX_OK);
  const auto first = reduceModel(big, wide, tall);
  EXPECT_EQ(levelPixels(pyr[1]), first);
  EXPECT_EQ(levelPixels(pyr[2]), reduceModel(first, wide / 2, tall / 2));
  hbxPyramidDelete_v2(pyr, 3, 0);
  EXPECT_EQ(heapprobe::live(), 0u);
}

TEST_F(Pyramid, FloatCreatorsReduceRowsThenColumns) {
  const uint32_t w = 24, h = 16, n = 3;
  std::vector<float> img(size_t{w} * h);
  // Values stay between -9 and 28, with no NaN, so comparing whole vectors with == is meaningful.
  for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<float>((i * 37) % 101) * 0.37f - 9.0f;
  auto reduce = reduceF32Model;
  for (int form = 0; form < 2; ++form)
    hbxtest::withEachKernelSet([&](bool vectorKernels) {
      hbxtest::atEachLevel(form ? hbx::slot::hbxPyramidCreatef32_v2 : hbx::slot::hbxPyramidCreatef32, [&](int level) {
        SCOPED_TRACE(testing::Message() << "form " << form << " level " << level
                                        << (vectorKernels ? " vector kernels" : " reference kernels"));
        hbxPyramidLevel pyr[n];
        ASSERT_EQ(hbxPyramidAllocate_v2(pyr, w, h, 0, 4, n, 32), 0);
        ASSERT_EQ(form ? hbxPyramidCreatef32_v2(img.data(), w, h, 0, n, pyr) : hbxPyramidCreatef32(img.data(), w, h, n, pyr),
                  0);
        std::vector<float> want = img;
        int64_t lw = w, lh = h;
        for (uint32_t i = 0; i < n; ++i) {
          std::vector<float> got(static_cast<size_t>(lw * lh));
          const auto bytes = levelPixels(pyr[i]);
          // The sizes are asserted first because the copy below trusts them: a record with wrong
          // dimensions would otherwise overrun or underfill the float buffer.
          ASSERT_EQ(bytes.size(), got.size() * 4);
          std::memcpy(got.data(), bytes.data(), bytes.size());
          // The match is exact, with no tolerance, so a creator has to add in the model's order:
          // the taps of a row first, then the rows, each sum scaled by 1/16.
          EXPECT_EQ(got, want) << "level " << i;
          want = reduce(want, lw, lh);
          lw /= 2, lh /= 2;
        }
        hbxPyramidDelete(pyr, n, 0);
      });
    });
}

TEST_F(Pyramid, AllocationAlignsAndStridesEachLevel) {
  // 24 is in the list because an alignment need not be a power of two. A 0 selects the default,
  // which the checks below take as 16.
  for (uint32_t alignment : {0u, 8u, 24u, 64u, 4096u}) {
    hbxPyramidLevel pyr[3];
    ASSERT_EQ(hbxPyramidAllocate_v3(pyr, 30, 20, 100, 2, alignment, 3, 7, 9), HBX_OK);
    const uint32_t a = alignment ? alignment : 16;
    for (uint32_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(testing::Message() << "alignment " << alignment << " level " << i);
      EXPECT_EQ(pyr[i].flags, HBX_PYRAMID_OWNED);
      EXPECT_EQ(pyr[i].elemSize, 2u);
      EXPECT_EQ(pyr[i].width, 30u >> i);
      EXPECT_EQ(pyr[i].height, 20u >> i);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(pyr[i].data) % a, 0u);
      // The caller's stride of 100 applies to level 0 and is kept as given, even where it is not a
      // multiple of the alignment. Later rows are rounded up: with alignment 24, level 1 has 15 *
      // 2 = 30 bytes and gets 48, and level 2 has 14 and gets 24.
      EXPECT_EQ(pyr[i].stride, i == 0 ? 100u : (2 * (30u >> i) + a - 1) / a * a);
      // Every byte of the level is writable (the address sanitizer checks the block ends).
      std::memset(pyr[i].data, i, size_t{pyr[i].stride} * pyr[i].height);
    }
    hbxPyramidDelete(pyr, 3, 0);
  }
  EXPECT_EQ(heapprobe::live(), 0u);
}

TEST_F(Pyramid, BadAllocationsLeaveNothingBehind) {
  hbxPyramidLevel pyr[4];
  // A non-zero pattern makes even a write of zeros or null pointers visible, so untouched() proves
  // that a refused call left the records alone.
  std::memset(pyr, 0x3C, sizeof pyr);
  std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(pyr), reinterpret_cast<uint8_t*>(pyr) + sizeof pyr);
  auto untouched = [&] { return std::memcmp(before.data(), pyr, sizeof pyr) == 0; };
  // Rejected by the entry point.
  EXPECT_EQ(hbxPyramidAllocate(nullptr, 8, 8, 1, 1, 0), -1);
  EXPECT_EQ(hbxPyramidAllocate(pyr, 8, 8, 1, 0, 0), -1);
  EXPECT_EQ(hbxPyramidAllocate_v3(pyr, 8, 8, 7, 1, 8, 1, 0, 0), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxPyramidAllocate_v3(pyr, 8, 8, 0, 1, 12, 1, 0, 0), HBX_BAD_ARGUMENT);
  // 2^30 pixels of 8 bytes are 2^33 bytes, which is 0 in 32 bits, so the product has to be checked
  // in a wider type or by division.
  EXPECT_EQ(hbxPyramidAllocate_v3(pyr, 0x40000000, 8, 0, 8, 8, 1, 0, 0), HBX_BAD_ARGUMENT);  // row wraps 32 bits
  // Refused by the implementation: zero sizes, empty levels, short strides.
  EXPECT_EQ(hbxPyramidAllocate(pyr, 0, 8, 1, 1, 0), -1);
  EXPECT_EQ(hbxPyramidAllocate(pyr, 8, 8, 0, 1, 0), -1);
  // 8 x 8 has room for four levels, 8, 4, 2 and 1; the fifth would be 8 >> 4 = 0.
  EXPECT_EQ(hbxPyramidAllocate(pyr, 8, 8, 1, 5, 0), -1);
  // 33 levels would need a shift by 32, which is undefined for a 32-bit size, so the count has to
  // be limited before any shift.
  EXPECT_EQ(hbxPyramidAllocate(pyr, 8, 8, 1, 33, 0), -1);
  EXPECT_EQ(hbxPyramidAllocate_v2(pyr, 8, 8, 7, 1, 1, 0), -1);
  EXPECT_TRUE(untouched());
  // No refusal so far may have reached the allocator, not even for a block freed again at once.
  EXPECT_EQ(heapprobe::allocations(), 0u);
  // The allocator failing at each level in turn frees the levels made before it.
  for (int nth = 1; nth <= 4; ++nth) {
    // The counters start again for each position, so the failure hits level nth - 1 of the first
    // call below. With nth = 4, three blocks already exist and have to be freed.
    heapprobe::reset();
    heapprobe::failNth(nth);
    LogCapture log;
    EXPECT_EQ(hbxPyramidAllocate(pyr, 64, 64, 1, 4, 0), -1) << nth;
    // The same records are used straight after the failure, which shows that a failed call leaves
    // them fit for a new allocation.
    EXPECT_EQ(hbxPyramidAllocate_v3(pyr, 64, 64, 0, 1, 0, 4, 0, 0), HBX_OK) << "only the first call fails";
    hbxPyramidDelete(pyr, 4, 0);
    std::memcpy(pyr, before.data(), sizeof pyr);
    EXPECT_EQ(heapprobe::live(), 0u) << nth;
    // The single line belongs to the failed allocation; the successful call and the release add
    // none.
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u) << nth;
  }
  EXPECT_TRUE(untouched());
}

TEST_F(Pyramid, DeleteFromAStartLevelClearsTheRecords) {
  hbxPyramidLevel pyr[3];
  ASSERT_EQ(hbxPyramidAllocate(pyr, 16, 16, 1, 3, 0), 0);
  LogCapture log;
  hbxPyramidDelete(pyr, 3, 3);  // startLevel = nLevels: nothing to release
  hbxPyramidDelete(pyr, 3, 4);
  hbxPyramidDelete(pyr, 3, -1);
  hbxPyramidDelete_v2(nullptr, 3, 0);
  hbxPyramidDelete(pyr, 0x80000000u, 0);  // nLevels negative as a signed value
  // The four lines come from the start level above nLevels, the negative start, the null records
  // and the count with its top bit set. A start equal to nLevels is a valid empty range and logs
  // nothing.
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 4u);
  EXPECT_EQ(heapprobe::live(), 3u);
  // Release runs from the start level to the end, so levels 1 and 2 go and level 0 stays. The
  // cleared records let the full release below pass over them again.
  hbxPyramidDelete(pyr, 3, 1);
  EXPECT_EQ(heapprobe::live(), 1u);
  EXPECT_EQ(pyr[1].data, nullptr);
  EXPECT_EQ(pyr[2].width, 0u);
  EXPECT_NE(pyr[0].data, nullptr);
  hbxPyramidDelete(pyr, 3, 0);
  hbxPyramidDelete(pyr, 3, 0);  // a second release finds cleared records
  EXPECT_EQ(heapprobe::live(), 0u);
  // This counts frees of blocks the probe does not know, so a pointer released twice would show
  // here even with the live count at 0.
  EXPECT_EQ(heapprobe::unknownFrees(), 0u);
  // Records of the caller's own buffers are cleared, never freed.
  uint8_t own[64];
  // The flags are 0, whereas allocated records carry HBX_PYRAMID_OWNED. The buffer is on the
  // stack, so freeing it would be an error.
  hbxPyramidLevel mine[1] = {{0, 8, 8, 8, 1, own}};
  hbxPyramidDelete(mine, 1, 0);
  EXPECT_EQ(mine[0].data, nullptr);
  EXPECT_EQ(heapprobe::unknownFrees(), 0u);
}

TEST_F(Pyramid, CreatorsCheckSizesAndRecords) {
  const auto img = randomImage(104, 64, 1);
  hbxPyramidLevel pyr[4];
  ASSERT_EQ(hbxPyramidAllocate(pyr, 104, 64, 1, 4, 0), 0);
  struct Case {
    uint32_t w, h, n;
    // With n levels both sides must be multiples of 2^(n-1): for 4 levels that is 8, which 100 and
    // 60 are not. With one level nothing is halved, so 13 x 7 is accepted.
    int32_t want;
  } cases[] = {{100, 64, 4, -1}, {104, 64, 4, 0}, {104, 60, 4, -1}, {104, 64, 0, -1},
               {104, 64, 33, -1}, {0, 64, 1, -1}, {13, 7, 1, 0},  {104, 64, 1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(hbxPyramidCreateu8(img.data(), c.w, c.h, c.n, pyr), c.want) << c.w << "x" << c.h << " n " << c.n;
    EXPECT_EQ(hbxPyramidCreateu8_v2(img.data(), c.w, c.h, 104, c.n, pyr), c.want) << c.w << "x" << c.h << " n " << c.n;
    // Width and height describe level 0 again for the next case.
    hbxPyramidLevel fresh[4];
    // A fresh allocation supplies the original sizes, and pyr keeps its own buffers and strides.
    // Without this, the 13 x 7 case could leave level 0 too small for the 104 x 64 case after it.
    ASSERT_EQ(hbxPyramidAllocate(fresh, 104, 64, 1, 4, 0), 0);
    for (int i = 0; i < 4; ++i) pyr[i].width = fresh[i].width, pyr[i].height = fresh[i].height;
    hbxPyramidDelete(fresh, 4, 0);
  }
  EXPECT_EQ(hbxPyramidCreateu8_v2(img.data(), 104, 64, 103, 4, pyr), -1);
  EXPECT_EQ(hbxPyramidCreateu8(nullptr, 104, 64, 4, pyr), -1);
  // The third revision reports HBX_BAD_ARGUMENT where the earlier ones return -1.
  EXPECT_EQ(hbxPyramidCreateu8_v3(img.data(), 104, 64, 0, 0, 0, pyr), HBX_BAD_ARGUMENT);
  EXPECT_EQ(hbxPyramidCreatef32(reinterpret_cast<const float*>(img.data()), 26, 16, 33, pyr), -1);
  // Records that cannot hold their level: nothing is written.
  const std::vector<uint8_t> level0 = levelPixels(pyr[0]);
  const auto other = randomImage(104, 64, 2);
  for (int bad = 0; bad < 4; ++bad) {
    hbxPyramidLevel r[4];
    // Each round spoils one field of a copy that still points at the real buffers: a null pointer
    // at level 3, 15 rows where level 2 needs 16, a stride of 51 where level 1 needs 52, and
    // 4-byte elements at level 0. Even a fault in the last record must be found before level 0 is
    // written.
    std::memcpy(r, pyr, sizeof r);
    if (bad == 0) r[3].data = nullptr;
    if (bad == 1) r[2].height = 15;
    if (bad == 2) r[1].stride = 51;
    if (bad == 3) r[0].elemSize = 4;
    EXPECT_EQ(hbxPyramidCreateu8(other.data(), 104, 64, 4, r), -1) << bad;
    EXPECT_EQ(levelPixels(pyr[0]), level0) << bad;
  }
  // A u8 pyramid is not a float one.
  EXPECT_EQ(hbxPyramidCreatef32(reinterpret_cast<const float*>(other.data()), 26, 16, 1, pyr), -1);
  hbxPyramidDelete(pyr, 4, 0);
  EXPECT_EQ(heapprobe::live(), 0u);
}

TEST_F(Pyramid, RulesPickTheLevel) {
  const auto img = randomImage(256, 256, 3);
  // The level character of one creation into freshly allocated records.
  auto levelOfCreate = [&](auto create) {
    hbxPyramidLevel pyr[2];
    EXPECT_EQ(hbxPyramidAllocate(pyr, 256, 256, 1, 2, 0), 0);
    // Creation has to run inside levelOf, which reports the level of the call made within it;
    // allocation and release stay outside.
    const char c = hbxtest::levelOf([&] { create(pyr); });
    hbxPyramidDelete(pyr, 2, 0);
    return c;
  };
  auto u8 = [&](uint32_t w, uint32_t h) {
    return levelOfCreate([&](hbxPyramidLevel* p) { EXPECT_EQ(hbxPyramidCreateu8(img.data(), w, h, 2, p), 0); });
  };
  // The expected result is a parameter because one of the calls is refused and still has its level
  // checked.
  auto v2 = [&](uint32_t stride, uint32_t n, int32_t want) {
    return levelOfCreate([&](hbxPyramidLevel* p) { EXPECT_EQ(hbxPyramidCreateu8_v2(img.data(), 64, 64, stride, n, p), want); });
  };
  hbxtest::buildAllLevels();
  hbxSetHWFlag(1);
  hbxtest::setLevel(hbx::slot::hbxPyramidCreateu8, HBX_LEVEL_DSP);
  EXPECT_EQ(u8(256, 100), hbxImplChar[HBX_LEVEL_DSP]);     // 25600 pixels
  EXPECT_EQ(u8(198, 128), hbxImplChar[HBX_LEVEL_VECTOR]);  // width not a multiple of 4
  // The width is a multiple of 4 here, so the pixel count alone, just under the 25600 accepted
  // above, causes the fallback.
  EXPECT_EQ(u8(192, 132), hbxImplChar[HBX_LEVEL_VECTOR]);  // 25344 pixels
  EXPECT_EQ(u8(256, 4), hbxImplChar[HBX_LEVEL_VECTOR]);    // fewer than 5 rows
  hbxSetHWFlag(0);
  // With the flag at 0, 64 pixels in 4 rows still go to the DSP level.
  EXPECT_EQ(u8(16, 4), hbxImplChar[HBX_LEVEL_DSP]);
  // The second revision's GPU rule on the stride; nLevels 0 makes no shift out of range.
  hbxtest::setLevel(hbx::slot::hbxPyramidCreateu8_v2, HBX_LEVEL_GPU);
  // Two levels ask for an even stride, so 66 stays on the GPU and 65 falls back. With 0 levels the
  // stride of 65 does not turn the GPU down, and the call then fails with -1 after its level has
  // been logged.
  EXPECT_EQ(v2(66, 2, 0), hbxImplChar[HBX_LEVEL_GPU]);
  EXPECT_EQ(v2(65, 2, 0), hbxImplChar[HBX_LEVEL_VECTOR]);
  EXPECT_EQ(v2(65, 0, -1), hbxImplChar[HBX_LEVEL_GPU]);
}

}  // namespace
