// Byte layouts of the records that cross the interface and hold pointers: on a 32-bit target
// each has the documented size and field offsets (pointers in 32-bit fields); on a 64-bit one
// the same fields in the same order at the native pointer width.
#include <gtest/gtest.h>

#include <cstddef>

#include "hobixopt.h"

namespace {

constexpr bool k32 = sizeof(void*) == 4;
static_assert(sizeof(void*) == 4 || sizeof(void*) == 8);

// The figure for this build: the 32-bit one, or the 64-bit one.
constexpr size_t at(size_t bytes32, size_t bytes64) { return k32 ? bytes32 : bytes64; }

#define HBX_EXPECT_FIELD(type, field, o32, o64) EXPECT_EQ(offsetof(type, field), at(o32, o64)) << #type "." #field

TEST(Layouts, BlockStorage) {
  EXPECT_EQ(sizeof(hbxMemBlock), at(8, 16));  // the header before a block's payload
  HBX_EXPECT_FIELD(hbxMemBlock, prevBlock, 0, 0);
  HBX_EXPECT_FIELD(hbxMemBlock, nextBlock, 4, 8);
  EXPECT_EQ(sizeof(hbxMemStorage), at(16, 24));
  HBX_EXPECT_FIELD(hbxMemStorage, firstBlock, 0, 0);
  HBX_EXPECT_FIELD(hbxMemStorage, currentBlock, 4, 8);
  HBX_EXPECT_FIELD(hbxMemStorage, blockSize, 8, 16);
  HBX_EXPECT_FIELD(hbxMemStorage, freeBytes, 12, 20);
  // A fresh block's free bytes: 65400 on the 32-bit target.
  hbxMemStorage* s = allocateMemStorage();
  ASSERT_NE(s, nullptr);
  ASSERT_NE(allocateMemBlock(s, 1), nullptr);
  EXPECT_EQ(s->freeBytes + sizeof(void*), at(65400, 65392));
  freeMemStorage(&s);
}

TEST(Layouts, CodeBookWordsAndModel) {
  EXPECT_EQ(sizeof(hbxBGCodeWord), at(24, 32));
  HBX_EXPECT_FIELD(hbxBGCodeWord, next, 0, 0);
  HBX_EXPECT_FIELD(hbxBGCodeWord, lastUpdate, 4, 8);
  HBX_EXPECT_FIELD(hbxBGCodeWord, staleness, 8, 12);
  HBX_EXPECT_FIELD(hbxBGCodeWord, boxMin, 12, 16);
  HBX_EXPECT_FIELD(hbxBGCodeWord, boxMax, 15, 19);
  HBX_EXPECT_FIELD(hbxBGCodeWord, learnLow, 18, 22);
  HBX_EXPECT_FIELD(hbxBGCodeWord, learnHigh, 21, 25);

  EXPECT_EQ(sizeof(hbxBGCodeBookModel), at(40, 56));
  HBX_EXPECT_FIELD(hbxBGCodeBookModel, width, 0, 0);
  HBX_EXPECT_FIELD(hbxBGCodeBookModel, height, 4, 4);
  HBX_EXPECT_FIELD(hbxBGCodeBookModel, frameCount, 8, 8);
  HBX_EXPECT_FIELD(hbxBGCodeBookModel, learnBounds, 12, 12);
  HBX_EXPECT_FIELD(hbxBGCodeBookModel, diffMin, 15, 15);
  HBX_EXPECT_FIELD(hbxBGCodeBookModel, diffMax, 18, 18);
  HBX_EXPECT_FIELD(hbxBGCodeBookModel, codeWordMap, 24, 24);
  HBX_EXPECT_FIELD(hbxBGCodeBookModel, codeWordStorage, 28, 32);
  HBX_EXPECT_FIELD(hbxBGCodeBookModel, freeCodeWords, 32, 40);
  HBX_EXPECT_FIELD(hbxBGCodeBookModel, clampTable, 36, 48);

  // A chunk is 1024 words, linked in address order: 24576 bytes on the 32-bit target.
  hbxMemStorage* s = allocateMemStorage();
  ASSERT_NE(s, nullptr);
  hbxBGCodeWord* first = ihbxBGCodeWordListAllocate(s);
  ASSERT_NE(first, nullptr);
  const auto* base = reinterpret_cast<const unsigned char*>(first);
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(first->next) - base, ptrdiff_t(sizeof(hbxBGCodeWord)));
  EXPECT_EQ(s->blockSize - sizeof(hbxMemBlock) - s->freeBytes, at(24576, 32768));
  freeMemStorage(&s);
}

TEST(Layouts, ContourRecords) {
  // The handle: sixteen int32 neighbour offsets, 64 bytes on every target.
  EXPECT_EQ(sizeof(hbxContourHandle), 64u);
  HBX_EXPECT_FIELD(hbxContourHandle, offsets, 0, 0);
  hbxContourHandle* h = hbxFindContoursAllocate(100);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 16, 0u);
  EXPECT_EQ(h->offsets[8 + 2], -100);  // the repeat starts 32 bytes in
  hbxFindContoursDelete(h);
}

#undef HBX_EXPECT_FIELD

}  // namespace
