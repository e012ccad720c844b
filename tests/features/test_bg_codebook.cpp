// Background code-book model and block storage: carving figures derived from the layout,
// the worked examples, a synthetic video, a random sequence against an independent model at
// every level, allocation failures and the entry-point rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "runtime/entry.h"
#include "tests/features/heap_probe.h"
#include "tests/support/hbxtest.h"

namespace {

// What a block offers after its header. These three figures come from sizeof, so the expectations
// below follow the layout when pointer size or struct members change.
constexpr uint32_t kPayload = HBX_MEM_BLOCK_SIZE - sizeof(hbxMemBlock);
// A chunk is as many code words as one payload can hold, but at most 1024. When the cap does not
// apply, a chunk takes up the payload and a block holds one chunk.
constexpr uint32_t kChunkWords = std::min<uint32_t>(kPayload / sizeof(hbxBGCodeWord), 1024);
constexpr uint32_t kChunksPerBlock = kPayload / (kChunkWords * sizeof(hbxBGCodeWord));

// Counts the blocks and checks the list on the way: each back link must name the block just
// visited, and currentBlock must be the last one. An empty storage passes with both pointers null
// and returns 0.
size_t blocks(const hbxMemStorage* s) {
  size_t n = 0;
  const hbxMemBlock* prev = nullptr;
  for (const hbxMemBlock* b = s->firstBlock; b; prev = b, b = b->nextBlock) {
    EXPECT_EQ(b->prevBlock, prev);
    ++n;
  }
  EXPECT_EQ(s->currentBlock, prev);
  return n;
}

// Works for a pixel's list and for the free list alike; null counts as 0.
size_t length(const hbxBGCodeWord* w) {
  size_t n = 0;
  for (; w; w = w->next) ++n;
  return n;
}

const uint8_t* payloadStart(const hbxMemBlock* b) { return reinterpret_cast<const uint8_t*>(b) + sizeof(hbxMemBlock); }

// Wraps each storage test in a heap balance: the counters start clean, and at the end nothing may
// be left allocated and nothing unknown may have been freed. Each test therefore has to release
// its storage itself.
class Storage : public testing::Test {
 protected:
  void SetUp() override { heapprobe::reset(); }
  void TearDown() override {
    EXPECT_EQ(heapprobe::live(), 0u) << "leaked allocations";
    EXPECT_EQ(heapprobe::unknownFrees(), 0u);
    heapprobe::reset();
  }
};

TEST_F(Storage, CarvesPointerMultiplesAndOpensBlocksWhenFull) {
  hbxMemStorage* s = allocateMemStorage();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->firstBlock, nullptr);
  EXPECT_EQ(s->currentBlock, nullptr);
  EXPECT_EQ(s->blockSize, HBX_MEM_BLOCK_SIZE);
  EXPECT_EQ(s->freeBytes, 0u);

  // Five bytes with 8-byte pointers, one byte with 4-byte pointers; either way less than one
  // pointer, so the request is rounded up to a whole one.
  auto* a = static_cast<uint8_t*>(allocateMemBlock(s, sizeof(void*) - 3));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(blocks(s), 1u);
  EXPECT_EQ(a, payloadStart(s->firstBlock));
  auto* b = static_cast<uint8_t*>(allocateMemBlock(s, 1));
  EXPECT_EQ(b, a + sizeof(void*));  // less than a pointer took one whole pointer
  EXPECT_EQ(s->freeBytes, kPayload - 2 * sizeof(void*));
  // Exactly the rest fits; one more byte opens a second block.
  auto* c = static_cast<uint8_t*>(allocateMemBlock(s, s->freeBytes));
  EXPECT_EQ(c, b + sizeof(void*));
  EXPECT_EQ(s->freeBytes, 0u);
  EXPECT_EQ(blocks(s), 1u);
  // freeBytes is 0 here, so a request for a full payload has to open a block. It is also the
  // largest request that can succeed.
  auto* d = static_cast<uint8_t*>(allocateMemBlock(s, kPayload));
  EXPECT_EQ(blocks(s), 2u);
  EXPECT_EQ(d, payloadStart(s->currentBlock));

  // Outside one block's payload: null and the storage unchanged.
  const hbxMemStorage before = *s;
  hbxtest::LogCapture log;
  EXPECT_EQ(allocateMemBlock(s, 0), nullptr);
  EXPECT_EQ(allocateMemBlock(s, kPayload + 1), nullptr);
  // Rounding this up to a multiple of 8 in 32 bits would wrap to 0 and look like a tiny request,
  // so the size has to be checked before rounding.
  EXPECT_EQ(allocateMemBlock(s, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(allocateMemBlock(nullptr, 8), nullptr);
  EXPECT_EQ(s->freeBytes, before.freeBytes);
  EXPECT_EQ(s->currentBlock, before.currentBlock);

  // Takes the address of the pointer and sets it to null, which is what makes the second call
  // below harmless.
  freeMemStorage(&s);
  EXPECT_EQ(s, nullptr);
  freeMemStorage(&s);  // nothing left to release
  freeMemStorage(nullptr);
}

TEST_F(Storage, ChunksAreLinkedInAddressOrderAndFillBlocksAsTheLayoutAllows) {
  hbxMemStorage* s = allocateMemStorage();
  std::vector<hbxBGCodeWord*> firsts;
  // Enough chunks to fill two blocks and begin a third. If a block held two chunks, i would run
  // from 0 to 4 and the expected block counts would be 1, 1, 2, 2, 3.
  for (uint32_t i = 0; i < 2 * kChunksPerBlock + 1; ++i) {
    hbxBGCodeWord* w = ihbxBGCodeWordListAllocate(s);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(length(w), kChunkWords);
    // Words are linked to their neighbour in memory. The length check above already shows that the
    // last word ends the list.
    for (uint32_t k = 0; k + 1 < kChunkWords; ++k) EXPECT_EQ(w[k].next, &w[k + 1]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % alignof(hbxBGCodeWord), 0u);
    EXPECT_EQ(blocks(s), i / kChunksPerBlock + 1) << "chunk " << i;
    firsts.push_back(w);
  }
  // The first chunk starts right behind the block header, with no gap.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(firsts[0]), payloadStart(s->firstBlock));
  // After an odd-sized request the next chunk is still aligned for its pointers.
  allocateMemBlock(s, 3);
  hbxBGCodeWord* w = ihbxBGCodeWordListAllocate(s);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % alignof(hbxBGCodeWord), 0u);
  freeMemStorage(&s);
}

TEST_F(Storage, FailedBlockLeavesTheStorageAsItWas) {
  hbxMemStorage* s = allocateMemStorage();
  // Uses up the whole payload so that the next request has to go to the heap, where the failure is
  // armed.
  allocateMemBlock(s, kPayload);
  const hbxMemStorage before = *s;
  hbxtest::LogCapture log;
  heapprobe::failNth(1);
  EXPECT_EQ(allocateMemBlock(s, 16), nullptr);
  // Armed again because the first failure has been used up by the call before.
  heapprobe::failNth(1);
  EXPECT_EQ(ihbxBGCodeWordListAllocate(s), nullptr);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 2u);
  // Proves that both calls reached the allocator and got null there, and were not refused earlier
  // by an argument check.
  EXPECT_EQ(heapprobe::nullResults(), 2u);
  EXPECT_EQ(s->firstBlock, before.firstBlock);
  EXPECT_EQ(s->currentBlock, before.currentBlock);
  EXPECT_EQ(s->freeBytes, before.freeBytes);
  // A new block may be linked in only after its allocation has succeeded. A link left behind here
  // would be followed by the next walk or release.
  EXPECT_EQ(s->currentBlock->nextBlock, nullptr);
  heapprobe::failAll(true);
  EXPECT_EQ(allocateMemStorage(), nullptr);
  heapprobe::failAll(false);
  freeMemStorage(&s);
}

// ---- The model: worked examples -----------------------------------------------------------

struct Model {
  // Owns one code-book record for the length of a scope. The map belongs to the record and goes
  // away with it, so the destructor releases only m. Pass it by reference: a copy would release
  // the same record a second time.
  hbxBGCodeBookModel* m = nullptr;
  hbxBGCodeWord** map = nullptr;
  uint32_t w, h;
  Model(uint32_t width, uint32_t height) : w(width), h(height) {
    map = hbxCreateBGCodeBookModel(width, height, &m);
    EXPECT_NE(map, nullptr);
    EXPECT_EQ(map, m->codeWordMap);
  }
  ~Model() { hbxReleaseBGCodeBookModel(&m); }
  int32_t update(const std::vector<uint8_t>& px, const uint8_t* mask = nullptr) {
    // Starts at -1, so a call that returns without writing the frame number cannot be mistaken for
    // a valid frame.
    int32_t frame = -1;
    hbxBGCodeBookUpdateu8(m, px.data(), w, h, 0, mask, 0, map, &frame);
    return frame;
  }
  std::vector<uint8_t> diff(const std::vector<uint8_t>& px, int32_t* count) {
    // 0x11 is neither background 0 nor foreground 255, so a pixel the call skips stands out in the
    // comparison.
    std::vector<uint8_t> fg(size_t{w} * h, 0x11);
    hbxBGCodeBookDiffu8(m, px.data(), w, h, 0, fg.data(), 0, map, count);
    return fg;
  }
  void clearStale(int32_t threshold, const std::vector<uint8_t>& mask) {
    hbxBGCodeBookClearStaleu8(m, threshold, mask.data(), w, h, 0, map);
  }
  // Rows of the map are m->width entries apart, whatever the width of the frame passed to a call.
  hbxBGCodeWord* head(uint32_t x, uint32_t y = 0) const { return map[size_t{y} * m->width + x]; }
};

// Flattens the triples into tightly packed bytes, three per pixel, which is the layout a source
// stride of 0 stands for.
std::vector<uint8_t> pixels(std::initializer_list<std::array<uint8_t, 3>> ps) {
  std::vector<uint8_t> out;
  for (const auto& p : ps) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(CodeBook, CreateSetsDefaultsAndAClampTable) {
  heapprobe::reset();
  {
    // The inner scope releases the model before the last line counts live allocations.
    Model md(5, 3);
    const hbxBGCodeBookModel* m = md.m;
    EXPECT_EQ(m->width, 5);
    EXPECT_EQ(m->height, 3);
    EXPECT_EQ(m->frameCount, 0);
    EXPECT_EQ(std::vector<uint8_t>(m->learnBounds, m->learnBounds + 3), (std::vector<uint8_t>{10, 10, 10}));
    EXPECT_EQ(std::vector<uint8_t>(m->diffMin, m->diffMin + 3), (std::vector<uint8_t>{3, 1, 1}));
    EXPECT_EQ(std::vector<uint8_t>(m->diffMax, m->diffMax + 3), (std::vector<uint8_t>{10, 1, 1}));
    EXPECT_EQ(m->freeCodeWords, nullptr);
    // The table is entered at value + 255, which allows for values from -255 to 512 without a
    // branch. Entry 245 stands for -10 and holds 0; entry 520 stands for 265 and holds 255.
    for (int i = 0; i < 768; ++i) EXPECT_EQ(m->clampTable[i], std::clamp(i - 255, 0, 255)) << i;
    for (uint32_t i = 0; i < 15; ++i) EXPECT_EQ(md.map[i], nullptr);
    EXPECT_EQ(heapprobe::live(), 4u);  // record, storage, table, map
    EXPECT_EQ(m->codeWordStorage->blockSize, HBX_MEM_BLOCK_SIZE);
  }
  EXPECT_EQ(heapprobe::live(), 0u);
}

TEST(CodeBook, FirstUpdateMakesOneClampedWordPerPixel) {
  Model md(4, 1);
  // Chosen to hit both ends of the clamp: 5 - 10 and 9 - 10 stop at 0, 10 - 10 lands exactly on 0,
  // and 246 + 10 = 256 stops at 255.
  const auto px = pixels({{0, 5, 9}, {10, 128, 200}, {246, 250, 255}, {100, 100, 100}});
  EXPECT_EQ(md.update(px), 1);
  for (uint32_t x = 0; x < 4; ++x) {
    const hbxBGCodeWord* w = md.head(x);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->next, nullptr);
    EXPECT_EQ(w->lastUpdate, 1);
    EXPECT_EQ(w->staleness, 0);
    for (int k = 0; k < 3; ++k) {
      const int c = px[3 * x + k];
      EXPECT_EQ(w->boxMin[k], c);
      EXPECT_EQ(w->boxMax[k], c);
      EXPECT_EQ(w->learnLow[k], std::max(c - 10, 0));
      EXPECT_EQ(w->learnHigh[k], std::min(c + 10, 255));
    }
  }
}

TEST(CodeBook, MatchingWidensTheWordOneStepAtATime) {
  Model md(1, 1);
  md.update(pixels({{100, 50, 200}}));
  const hbxBGCodeWord before = *md.head(0);
  // The same colour again has targets equal to the current limits, so only lastUpdate moves.
  EXPECT_EQ(md.update(pixels({{100, 50, 200}})), 2);
  const hbxBGCodeWord* w = md.head(0);
  EXPECT_EQ(std::vector<uint8_t>(w->learnLow, w->learnLow + 3), std::vector<uint8_t>(before.learnLow, before.learnLow + 3));
  EXPECT_EQ(std::vector<uint8_t>(w->learnHigh, w->learnHigh + 3), std::vector<uint8_t>(before.learnHigh, before.learnHigh + 3));
  EXPECT_EQ(w->lastUpdate, 2);

  // 105 aims for limits of 95 and 115. The upper one goes from 110 to 111, a single step; the
  // lower one stays at 90, because limits move outwards only. The box takes in the new value at
  // once and becomes 100..105.
  md.update(pixels({{105, 50, 200}}));
  EXPECT_EQ(md.head(0), w);
  EXPECT_EQ(w->next, nullptr);
  EXPECT_EQ(w->boxMax[0], 105);
  EXPECT_EQ(w->boxMin[0], 100);
  EXPECT_EQ(w->learnHigh[0], 111);
  EXPECT_EQ(w->learnLow[0], 90);
}

TEST(CodeBook, ValueOutsideEveryWordOpensASecondAtTheHead) {
  Model md(1, 1);
  md.update(pixels({{100, 100, 100}}));
  hbxBGCodeWord* old = md.head(0);
  md.update(pixels({{111, 100, 100}}));  // learnHigh is 110
  hbxBGCodeWord* fresh = md.head(0);
  ASSERT_NE(fresh, old);
  // New words go in front, so the search meets the most recently created word first.
  EXPECT_EQ(fresh->next, old);
  EXPECT_EQ(fresh->boxMin[0], 111);
  EXPECT_EQ(old->boxMax[0], 100);
  md.update(pixels({{111, 100, 100}}));
  md.update(pixels({{111, 100, 100}}));
  // Staleness is the current frame less the last update, 4 - 1 = 3.
  EXPECT_EQ(old->staleness, 3);  // frames 2..4 without a match
  EXPECT_EQ(old->lastUpdate, 1);
  EXPECT_EQ(fresh->staleness, 0);
}

TEST(CodeBook, DifferenceToleranceAroundTheBox) {
  Model md(1, 1);
  md.update(pixels({{100, 100, 100}}));
  md.update(pixels({{120, 100, 100}}));  // no match: a second word...
  // 110 lies in the learning range of both words, 90..110 and 110..130. The search starts at the
  // head and stops at the first match, so only the newer word grows and the old box stays at 100.
  md.update(pixels({{110, 100, 100}}));  // ...which this widens to 110..120
  // With tolerances of 3 below and 10 above, channel 0 accepts 97..110 from the first box and
  // 107..130 from the second. Channels 1 and 2 accept 99..101. The cases sit on these limits and
  // one step beyond.
  struct Case {
    std::array<uint8_t, 3> px;
    uint8_t fg;
  } cases[] = {
      {{97, 100, 100}, 0},   {{96, 100, 100}, 255}, {{130, 100, 100}, 0}, {{131, 100, 100}, 255},
      {{105, 99, 101}, 0},   {{105, 98, 100}, 255}, {{105, 100, 102}, 255}, {{115, 101, 99}, 0},
  };
  for (const Case& c : cases) {
    int32_t count = -1;
    const auto fg = md.diff(pixels({c.px}), &count);
    EXPECT_EQ(fg[0], c.fg) << int(c.px[0]) << "," << int(c.px[1]) << "," << int(c.px[2]);
    EXPECT_EQ(count, c.fg ? 1 : 0);
  }
  // A pixel without any word has nothing to match, so it counts as foreground.
  Model empty(3, 2);
  int32_t count = -1;
  const auto fg = empty.diff(std::vector<uint8_t>(18, 7), &count);
  EXPECT_EQ(fg, std::vector<uint8_t>(6, 255));
  EXPECT_EQ(count, 6);
  // A zero width leaves no pixels to visit, yet the count must still be overwritten with 0; it
  // held 6 before.
  hbxBGCodeBookDiffu8(empty.m, fg.data(), 0, 2, 0, const_cast<uint8_t*>(fg.data()), 0, empty.map, &count);
  EXPECT_EQ(count, 0);
}

TEST(CodeBook, ClearStaleThresholdIsStrictAndFreedWordsAreReused) {
  Model md(2, 1);
  md.update(pixels({{100, 100, 100}, {50, 50, 50}}));
  md.update(pixels({{200, 100, 100}, {50, 50, 50}}));
  md.update(pixels({{200, 100, 100}, {50, 50, 50}}));
  hbxBGCodeWord* stale = md.head(0)->next;
  // The word for 100 was last matched in frame 1 and frame 3 has just run, so its staleness is 2.
  ASSERT_EQ(stale->staleness, 2);
  // 2 is not greater than 2, so the word survives. Survivors start afresh, with staleness 0 and
  // lastUpdate set to the current frame, 3.
  md.clearStale(2, {1, 1});
  EXPECT_EQ(md.head(0)->next, stale);  // kept and reset
  EXPECT_EQ(stale->staleness, 0);
  EXPECT_EQ(stale->lastUpdate, 3);
  md.update(pixels({{200, 100, 100}, {50, 50, 50}}));
  md.update(pixels({{200, 100, 100}, {50, 50, 50}}));
  ASSERT_EQ(stale->staleness, 2);
  // Two more frames make 5 - 3 = 2 again, and 2 is greater than 1, so this time the word is
  // unlinked and put on the free list.
  md.clearStale(1, {1, 1});
  EXPECT_EQ(md.head(0)->next, nullptr);
  EXPECT_EQ(md.m->freeCodeWords, stale);
  // Pixel 0 still matches its word for 200. Pixel 1 jumps from 50 to 0, outside 40..60, and so
  // takes the word that pixel 0 gave up.
  md.update(pixels({{200, 100, 100}, {0, 0, 0}}));  // the next new word of any pixel
  EXPECT_EQ(md.head(1), stale);
  EXPECT_EQ(md.head(1)->boxMin[0], 0);
}

TEST(CodeBook, MaskedOutPixelsAreUntouched) {
  Model md(2, 1);
  // Any non-zero mask byte lets the pixel through; zero leaves its list alone.
  const uint8_t mask[2] = {0, 1};
  md.update(pixels({{10, 10, 10}, {20, 20, 20}}), mask);
  EXPECT_EQ(md.head(0), nullptr);
  ASSERT_NE(md.head(1), nullptr);
  md.update(pixels({{10, 10, 10}, {90, 20, 20}}));
  const hbxBGCodeWord* old = md.head(1)->next;
  md.update(pixels({{10, 10, 10}, {90, 20, 20}}));
  const hbxBGCodeWord keep = *old;
  // By now the old word of pixel 1 is two frames stale and a threshold of 0 would remove it. The
  // zero in the mask is what saves it, and its counters must not be reset either.
  md.clearStale(0, {1, 0});
  EXPECT_EQ(md.head(1)->next, old);
  EXPECT_EQ(old->staleness, keep.staleness);
  EXPECT_EQ(old->lastUpdate, keep.lastUpdate);
}

TEST(CodeBook, ReleaseClearsThePointerAndASecondReleaseDoesNothing) {
  heapprobe::reset();
  hbxBGCodeBookModel* m = nullptr;
  ASSERT_NE(hbxCreateBGCodeBookModel(8, 8, &m), nullptr);
  hbxReleaseBGCodeBookModel(&m);
  EXPECT_EQ(m, nullptr);
  hbxReleaseBGCodeBookModel(&m);
  EXPECT_EQ(heapprobe::live(), 0u);
  EXPECT_EQ(heapprobe::unknownFrees(), 0u);
}

TEST(CodeBook, NewWordsOpenChunksAndBlocksAsTheLayoutSays) {
  // One frame of n distinct pixels takes n new words.
  for (uint32_t n : {kChunkWords, kChunkWords + 1, kChunkWords * kChunksPerBlock, kChunkWords * kChunksPerBlock + 1}) {
    Model md(n, 1);
    md.update(std::vector<uint8_t>(3 * size_t{n}, 42));
    // Both divisions round up. One word more than a chunk takes two chunks and leaves kChunkWords
    // - 1 words on the free list.
    const uint32_t chunks = (n + kChunkWords - 1) / kChunkWords;
    EXPECT_EQ(blocks(md.m->codeWordStorage), (chunks + kChunksPerBlock - 1) / kChunksPerBlock) << n << " words";
    EXPECT_EQ(length(md.m->freeCodeWords), chunks * kChunkWords - n);
  }
}

TEST(CodeBook, FrameCountWrapsWithoutOverflow) {
  Model md(1, 1);
  md.update(pixels({{1, 2, 3}}));
  // Sets the counter to its last positive value, with the word last seen four frames earlier. The
  // next frame wraps to INT32_MIN, and the age must still come out as 5, which needs the
  // difference taken modulo 2^32.
  md.m->frameCount = INT32_MAX;
  md.head(0)->lastUpdate = INT32_MAX - 4;
  md.update(pixels({{200, 2, 3}}));
  EXPECT_EQ(md.m->frameCount, INT32_MIN);
  EXPECT_EQ(md.head(0)->next->staleness, 5);
  EXPECT_EQ(md.update(pixels({{200, 2, 3}})), INT32_MIN + 1);
  EXPECT_EQ(md.head(0)->next->staleness, 6);
}

// ---- Allocation failures --------------------------------------------------------------------

TEST(CodeBookFailure, CreateReleasesWhatItTookWhenAnyAllocationFails) {
  // Creation makes four allocations, the number the defaults test counts as live. Each one fails
  // in turn, so every partial state has to be unwound.
  for (int nth = 1; nth <= 4; ++nth) {
    heapprobe::reset();
    hbxtest::LogCapture log;
    // A marker address that is never dereferenced. It must come back unchanged, since a failed
    // create may not write the caller's pointer.
    hbxBGCodeBookModel* m = reinterpret_cast<hbxBGCodeBookModel*>(0x1);
    heapprobe::failNth(nth);
    EXPECT_EQ(hbxCreateBGCodeBookModel(16, 4, &m), nullptr) << "allocation " << nth;
    EXPECT_EQ(m, reinterpret_cast<hbxBGCodeBookModel*>(0x1));
    EXPECT_EQ(heapprobe::live(), 0u) << "allocation " << nth;
    EXPECT_EQ(heapprobe::unknownFrees(), 0u);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u) << "allocation " << nth;
  }
  heapprobe::reset();
}

TEST(CodeBookFailure, MapSizesThatCannotExistFail) {
  heapprobe::reset();
  hbxtest::LogCapture log;
  // 0x80000000 is one more than an int32 can hold. INT32_MAX squared is nearly 2^62 entries, and
  // at 8 bytes each their size no longer fits in 64 bits.
  const std::pair<uint32_t, uint32_t> sizes[] = {{0x80000000u, 1}, {1, 0x80000000u}, {INT32_MAX, INT32_MAX}};
  for (auto [w, h] : sizes) {
    hbxBGCodeBookModel* m = nullptr;
    EXPECT_EQ(hbxCreateBGCodeBookModel(w, h, &m), nullptr) << w << "x" << h;
    EXPECT_EQ(m, nullptr);
  }
  EXPECT_EQ(heapprobe::live(), 0u);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 3u);
}

TEST(CodeBookFailure, UpdateWithoutWordsStopsTheFrameButCountsIt) {
  heapprobe::reset();
  {
    // Four pixels more than the first block has words for, so the update needs a second block near
    // the end of the row.
    constexpr uint32_t kFirstBlockWords = kChunkWords * kChunksPerBlock;
    Model md(kFirstBlockWords + 4, 1);
    std::vector<uint8_t> frame(3 * size_t{md.w});
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i);
    hbxtest::LogCapture log;
    // Armed after the model exists, so the count starts with the update: its first allocation is
    // the first block and succeeds.
    heapprobe::failNth(2);  // the second block
    EXPECT_EQ(md.update(frame), 1);
    EXPECT_EQ(md.m->frameCount, 1);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
    EXPECT_EQ(md.m->freeCodeWords, nullptr);  // the first block was used up
    for (uint32_t x = 0; x < kFirstBlockWords; ++x) EXPECT_NE(md.head(x), nullptr);
    // Work stops at the first pixel that gets no word; those before it keep theirs.
    EXPECT_EQ(md.head(kFirstBlockWords), nullptr);
    // The model goes on once memory is back.
    EXPECT_EQ(md.update(frame), 2);
    for (uint32_t x = 0; x < md.w; ++x) EXPECT_NE(md.head(x), nullptr);
    // The repeated frame matches the words from the first try, so pixel 0 gets no duplicate. Only
    // the four pixels left out before take new words.
    EXPECT_EQ(md.head(0)->next, nullptr);
  }
  EXPECT_EQ(heapprobe::live(), 0u);
}

// ---- A synthetic video ------------------------------------------------------------------------

TEST(CodeBookVideo, BackgroundObjectLightingAndStaleWords) {
  constexpr uint32_t W = 40, H = 24;
  std::mt19937 rng(3);
  std::vector<uint8_t> bg(3 * W * H);
  // Background values lie in 60..119. The shifts of +30 and -40 and the noise therefore stay
  // within a byte, and the object value 230 is far above anything the learned words accept.
  for (uint32_t i = 0; i < W * H; ++i)
    for (int k = 0; k < 3; ++k) bg[3 * i + k] = uint8_t(60 + (i * 7 + k * 13) % 60);
  auto noisy = [&](const std::vector<uint8_t>& f) {
    std::vector<uint8_t> out(f);
    for (uint8_t& v : out) v = uint8_t(v + int(rng() % 5) - 2);
    return out;
  };
  auto shifted = [&](std::array<int, 3> d) {
    std::vector<uint8_t> out(bg);
    for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(out[i] + d[i % 3]);
    return out;
  };
  Model md(W, H);
  // Learning sees every value within 2 of the background at every pixel.
  for (int f = 1; f <= 10; ++f) {
    std::vector<uint8_t> frame(bg);
    // (f + i) % 5 runs through all five offsets in any five successive frames, so ten frames show
    // each byte every value from -2 to +2 twice. Random noise would leave some boxes short and
    // make the exact checks below fail now and then.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(frame[i] + int((f + i) % 5) - 2);
    EXPECT_EQ(md.update(frame), f);
  }
  int32_t count = -1;
  EXPECT_EQ(md.diff(noisy(bg), &count), std::vector<uint8_t>(W * H, 0));
  EXPECT_EQ(count, 0);

  // A 6x5 object moving across: exactly its pixels are foreground.
  for (uint32_t step = 0; step < 6; ++step) {
    // The last position is x = 27..32 and y = 18..22, still inside the 40 x 24 frame.
    const uint32_t ox = 2 + 5 * step, oy = 3 + 3 * step;
    std::vector<uint8_t> frame = noisy(bg), want(W * H, 0);
    for (uint32_t y = oy; y < oy + 5; ++y)
      for (uint32_t x = ox; x < ox + 6; ++x) {
        for (int k = 0; k < 3; ++k) frame[3 * (y * W + x) + k] = 230;
        want[y * W + x] = 255;
      }
    EXPECT_EQ(md.diff(frame, &count), want) << "step " << step;
    EXPECT_EQ(count, 30);
  }

  // Lighting: channel 0 may rise by up to 10 above what was seen, channels 1 and 2 by 1.
  EXPECT_EQ(md.diff(shifted({3, 0, 0}), &count), std::vector<uint8_t>(W * H, 0));
  EXPECT_EQ(md.diff(shifted({0, 4, 0}), &count), std::vector<uint8_t>(W * H, 255));
  EXPECT_EQ(count, int32_t(W * H));

  // Learn the new lighting; the old words go stale and are cleared.
  const auto lit = shifted({30, 30, 30});
  // The learned ranges end at most 12 above the background, so +30 opens new words. After eight
  // frames the old ones are 8 stale, which is more than the threshold of 5.
  for (int f = 0; f < 8; ++f) md.update(lit);
  md.clearStale(5, std::vector<uint8_t>(W * H, 1));
  for (uint32_t i = 0; i < W * H; ++i) ASSERT_EQ(length(md.map[i]), 1u) << "pixel " << i;
  EXPECT_EQ(md.diff(bg, &count), std::vector<uint8_t>(W * H, 255));
  EXPECT_EQ(md.diff(lit, &count), std::vector<uint8_t>(W * H, 0));
  // The freed words serve the next new ones: the storage does not grow.
  const size_t blocksBefore = blocks(md.m->codeWordStorage);
  // -40 is 70 below the words just learned, so each pixel needs a new word, exactly as many as the
  // clear-stale pass freed.
  md.update(shifted({-40, -40, -40}));
  EXPECT_EQ(blocks(md.m->codeWordStorage), blocksBefore);
}

// ---- Against an independent model, at every level ------------------------------------------------

struct RefWord {
  uint8_t bmin[3], bmax[3], lo[3], hi[3];
  int64_t last, stale;
};

// Recomputes the results with plain vectors and no shared code. Words are not pooled, just
// counted: freeWords and chunks predict the length of the real free list and the number of blocks.
struct RefModel {
  uint32_t w, h;
  int64_t t = 0;
  uint8_t lb[3] = {10, 10, 10}, dmin[3] = {3, 1, 1}, dmax[3] = {10, 1, 1};
  std::vector<std::vector<RefWord>> lists;  // front is the head
  size_t freeWords = 0, chunks = 0;
  RefModel(uint32_t width, uint32_t height) : w(width), h(height), lists(size_t{width} * height) {}

  // Frames are packed at cw pixels per row while the lists are w apart, so a frame smaller than
  // the model uses the left part of each row.
  void update(const uint8_t* px, uint32_t cw, uint32_t ch, const uint8_t* mask) {
    ++t;
    for (uint32_t y = 0; y < ch; ++y)
      for (uint32_t x = 0; x < cw; ++x) {
        if (mask && !mask[y * cw + x]) continue;
        const uint8_t* c = px + 3 * (y * cw + x);
        auto& list = lists[y * w + x];
        bool matched = false;
        for (RefWord& word : list) {
          // Only the first match from the head is updated. The loop still goes on to the end,
          // because the words behind it need their staleness brought up to date.
          bool in = !matched;
          for (int k = 0; k < 3 && in; ++k) in = word.lo[k] <= c[k] && c[k] <= word.hi[k];
          if (in) {
            matched = true;
            for (int k = 0; k < 3; ++k) {
              word.bmin[k] = std::min(word.bmin[k], c[k]);
              word.bmax[k] = std::max(word.bmax[k], c[k]);
              // Each limit moves by at most one per frame, and only outwards. The comparison with
              // the clamped target also keeps ++ from passing 255 and -- from passing 0.
              if (word.hi[k] < std::min(c[k] + lb[k], 255)) ++word.hi[k];
              if (word.lo[k] > std::max(c[k] - lb[k], 0)) --word.lo[k];
            }
            word.last = t;
          }
          // Staleness is the longest gap so far, not the current one. A word that was missed for 5
          // frames and then matches has a gap of 0 but keeps 5 until clearStale resets it.
          word.stale = std::max(word.stale, t - word.last);
        }
        if (matched) continue;
        // A chunk is opened only when no word is free, so words returned by clearStale are used up
        // first.
        if (freeWords == 0) ++chunks, freeWords += kChunkWords;
        --freeWords;
        RefWord n{};
        for (int k = 0; k < 3; ++k) {
          n.bmin[k] = n.bmax[k] = c[k];
          n.lo[k] = uint8_t(std::max(c[k] - lb[k], 0));
          n.hi[k] = uint8_t(std::min(c[k] + lb[k], 255));
        }
        n.last = t;
        list.insert(list.begin(), n);
      }
  }
  std::vector<uint8_t> diff(const uint8_t* px, uint32_t cw, uint32_t ch) const {
    std::vector<uint8_t> fg(size_t{cw} * ch, 255);
    for (uint32_t y = 0; y < ch; ++y)
      for (uint32_t x = 0; x < cw; ++x) {
        const uint8_t* c = px + 3 * (y * cw + x);
        for (const RefWord& word : lists[y * w + x]) {
          bool in = true;
          // The bounds are computed as int, so 1 - 3 gives -2 rather than wrapping to 254, and no
          // clamping is needed.
          for (int k = 0; k < 3; ++k) in = in && c[k] >= word.bmin[k] - dmin[k] && c[k] <= word.bmax[k] + dmax[k];
          if (in) {
            fg[y * cw + x] = 0;
            break;
          }
        }
      }
    return fg;
  }
  void clearStale(int32_t threshold, const uint8_t* mask, uint32_t cw, uint32_t ch) {
    for (uint32_t y = 0; y < ch; ++y)
      for (uint32_t x = 0; x < cw; ++x) {
        if (!mask[y * cw + x]) continue;
        auto& list = lists[y * w + x];
        const size_t before = list.size();
        list.erase(std::remove_if(list.begin(), list.end(), [&](const RefWord& v) { return v.stale > threshold; }),
                   list.end());
        // Removed words return to the pool. The survivors then count from the current frame, as if
        // they had just matched.
        freeWords += before - list.size();
        for (RefWord& v : list) v.last = t, v.stale = 0;
      }
  }
};

// Walks both lists in step, so the order of the words is compared as well as their contents.
// ASSERT leaves only this function; the calling test carries on after a mismatch.
void expectSameLists(const Model& md, const RefModel& ref, const std::string& what) {
  for (uint32_t i = 0; i < ref.w * ref.h; ++i) {
    const hbxBGCodeWord* w = md.map[i];
    for (const RefWord& r : ref.lists[i]) {
      ASSERT_NE(w, nullptr) << what << " pixel " << i;
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(w->boxMin[k], r.bmin[k]) << what << " pixel " << i;
        ASSERT_EQ(w->boxMax[k], r.bmax[k]) << what << " pixel " << i;
        ASSERT_EQ(w->learnLow[k], r.lo[k]) << what << " pixel " << i;
        ASSERT_EQ(w->learnHigh[k], r.hi[k]) << what << " pixel " << i;
      }
      ASSERT_EQ(w->lastUpdate, r.last) << what << " pixel " << i;
      ASSERT_EQ(w->staleness, r.stale) << what << " pixel " << i;
      w = w->next;
    }
    // The real list must end together with the reference, which catches words left over at the
    // tail.
    ASSERT_EQ(w, nullptr) << what << " pixel " << i;
  }
  ASSERT_EQ(length(md.m->freeCodeWords), ref.freeWords) << what;
  ASSERT_EQ(blocks(md.m->codeWordStorage), (ref.chunks + kChunksPerBlock - 1) / kChunksPerBlock) << what;
}

// The record is shared between these entry points, and the tests move them to a level together.
const hbx::SlotRef kCodeBookSlots[] = {
    hbx::slot::hbxCreateBGCodeBookModel, hbx::slot::hbxConfigBGCodeBookModel, hbx::slot::hbxReleaseBGCodeBookModel,
    hbx::slot::hbxBGCodeBookUpdateu8,    hbx::slot::hbxBGCodeBookDiffu8,      hbx::slot::hbxBGCodeBookClearStaleu8};

TEST(CodeBookModel, RandomSequenceMatchesAnIndependentModelAtEveryLevel) {
  hbxtest::buildAllLevels();
  for (int level = 0; level < HBX_NUM_LEVELS; ++level) {
    for (hbx::SlotRef s : kCodeBookSlots) hbxtest::setLevel(s, level);
    heapprobe::reset();
    {
      // Created larger than the frames: the map pitch is the model's width.
      constexpr uint32_t CW = 16, CH = 9, W = 13, H = 7;
      Model md(CW, CH);
      RefModel ref(CW, CH);
      // Different values per channel, including zero tolerances, so mixed-up channels or swapped
      // minimum and maximum show up.
      const uint8_t learn[3] = {6, 9, 12}, dmin[3] = {2, 5, 0}, dmax[3] = {4, 0, 7};
      hbxConfigBGCodeBookModel(md.m, learn, dmin, dmax);
      std::copy(learn, learn + 3, ref.lb);
      std::copy(dmin, dmin + 3, ref.dmin);
      std::copy(dmax, dmax + 3, ref.dmax);
      std::mt19937 rng(77 + level);
      std::vector<uint8_t> base(3 * W * H);
      for (uint8_t& v : base) v = uint8_t(rng());
      for (int f = 0; f < 80; ++f) {
        const std::string what = "level " + std::to_string(level) + " frame " + std::to_string(f);
        std::vector<uint8_t> frame(base);
        // Noise of up to 12 either way goes beyond the learning bound of 6 in channel 0, so pixels
        // keep opening second and third words.
        for (uint8_t& v : frame) v = uint8_t(std::clamp(int(v) + int(rng() % 25) - 12, 0, 255));
        if (rng() % 9 == 0) base[rng() % base.size()] = uint8_t(rng());
        std::vector<uint8_t> mask(W * H);
        // About a quarter of the pixels are masked out. The others get assorted non-zero bytes;
        // the | 1 keeps them from becoming 0 by chance.
        for (uint8_t& v : mask) v = rng() % 4 ? uint8_t(rng() | 1) : 0;
        const bool masked = rng() % 2;
        int32_t frameNo = 0;
        hbxBGCodeBookUpdateu8(md.m, frame.data(), W, H, 0, masked ? mask.data() : nullptr, 0, md.map, &frameNo);
        ref.update(frame.data(), W, H, masked ? mask.data() : nullptr);
        ASSERT_EQ(frameNo, ref.t) << what;
        expectSameLists(md, ref, what);
        std::vector<uint8_t> fg(W * H);
        int32_t count = -1;
        hbxBGCodeBookDiffu8(md.m, frame.data(), W, H, 0, fg.data(), 0, md.map, &count);
        const std::vector<uint8_t> want = ref.diff(frame.data(), W, H);
        ASSERT_EQ(fg, want) << what;
        ASSERT_EQ(count, std::count(want.begin(), want.end(), 255)) << what;
        if (f % 10 == 9) {
          // Small thresholds of 0 to 7 hit words on both sides of the limit. Freed words then flow
          // into later frames, so the reuse of the free list is tested too.
          const int32_t threshold = int32_t(rng() % 8);
          hbxBGCodeBookClearStaleu8(md.m, threshold, mask.data(), W, H, 0, md.map);
          ref.clearStale(threshold, mask.data(), W, H);
          expectSameLists(md, ref, what + " after clear-stale");
        }
      }
    }
    EXPECT_EQ(heapprobe::live(), 0u) << "level " << level;
  }
  hbxSetOperationMode(HBX_OP_EXT_REFERENCE);
}

TEST(CodeBookModel, ARecordMadeAtOneLevelServesTheOthers) {
  hbxtest::buildAllLevels();
  heapprobe::reset();
  hbxBGCodeBookModel* m = nullptr;
  hbxtest::setLevel(hbx::slot::hbxCreateBGCodeBookModel, HBX_LEVEL_DSP);
  hbxBGCodeWord** map = hbxCreateBGCodeBookModel(16, 2, &m);
  ASSERT_NE(map, nullptr);
  hbxtest::Plane src(48, 2, 0, 1);  // misaligned: levels 2 and 3 fall back
  src.fill(90);
  int32_t frame = 0;
  // One update per level on the same record. Four frames at the end means none was lost on the
  // way, and a single word per pixel means each level recognised what the one before had learned.
  for (int level = 0; level < HBX_NUM_LEVELS; ++level) {
    hbxtest::setLevel(hbx::slot::hbxBGCodeBookUpdateu8, level);
    hbxBGCodeBookUpdateu8(m, src.data(), 16, 2, 0, nullptr, 0, map, &frame);
  }
  EXPECT_EQ(frame, 4);
  EXPECT_EQ(length(map[0]), 1u);
  hbxtest::setLevel(hbx::slot::hbxReleaseBGCodeBookModel, HBX_LEVEL_GPU);
  hbxReleaseBGCodeBookModel(&m);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(heapprobe::live(), 0u);
  hbxSetOperationMode(HBX_OP_EXT_REFERENCE);
}

// ---- Entry points ---------------------------------------------------------------------------

TEST(CodeBookEntries, RejectionsWriteOneLineAndCallNothing) {
  Model md(8, 2);
  std::vector<uint8_t> src(48, 1), fg(16, 0x77), mask(16, 1);
  // A marker no accepted call would give: it must survive each refusal, as must the 0x77 in the
  // foreground image.
  int32_t out = -5;
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  // Eight pixels of three bytes need a stride of 24, so 23 and 16 are too short. The huge width
  // times 3 is 0x120000000, which in 32 bits would wrap to 0x20000000, so the row size has to be
  // checked in wider arithmetic.
  const Case cases[] = {
      {"update model", [&] { hbxBGCodeBookUpdateu8(nullptr, src.data(), 8, 2, 0, nullptr, 0, md.map, &out); }},
      {"update src", [&] { hbxBGCodeBookUpdateu8(md.m, nullptr, 8, 2, 0, nullptr, 0, md.map, &out); }},
      {"update map", [&] { hbxBGCodeBookUpdateu8(md.m, src.data(), 8, 2, 0, nullptr, 0, nullptr, &out); }},
      {"update stride", [&] { hbxBGCodeBookUpdateu8(md.m, src.data(), 8, 2, 23, nullptr, 0, md.map, &out); }},
      {"update huge width", [&] { hbxBGCodeBookUpdateu8(md.m, src.data(), 0x60000000u, 2, 0, nullptr, 0, md.map, &out); }},
      {"diff model", [&] { hbxBGCodeBookDiffu8(nullptr, src.data(), 8, 2, 0, fg.data(), 0, md.map, &out); }},
      {"diff src", [&] { hbxBGCodeBookDiffu8(md.m, nullptr, 8, 2, 0, fg.data(), 0, md.map, &out); }},
      {"diff fg", [&] { hbxBGCodeBookDiffu8(md.m, src.data(), 8, 2, 0, nullptr, 0, md.map, &out); }},
      {"diff map", [&] { hbxBGCodeBookDiffu8(md.m, src.data(), 8, 2, 0, fg.data(), 0, nullptr, &out); }},
      {"diff stride", [&] { hbxBGCodeBookDiffu8(md.m, src.data(), 8, 2, 16, fg.data(), 0, md.map, &out); }},
      {"clear model", [&] { hbxBGCodeBookClearStaleu8(nullptr, 0, mask.data(), 8, 2, 0, md.map); }},
      {"clear mask", [&] { hbxBGCodeBookClearStaleu8(md.m, 0, nullptr, 8, 2, 0, md.map); }},
      {"clear map", [&] { hbxBGCodeBookClearStaleu8(md.m, 0, mask.data(), 8, 2, 0, nullptr); }},
      {"config model", [&] { hbxConfigBGCodeBookModel(nullptr, src.data(), src.data(), src.data()); }},
      {"release address", [&] { hbxReleaseBGCodeBookModel(nullptr); }},
  };
  for (const Case& c : cases) {
    // A new capture per case, so that the count is for this call alone.
    hbxtest::LogCapture log;
    c.call();
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u) << c.what;
    EXPECT_EQ(out, -5) << c.what;
  }
  EXPECT_EQ(md.m->frameCount, 0);
  EXPECT_EQ(fg, std::vector<uint8_t>(16, 0x77));
  hbxtest::LogCapture log;
  // Unlike the refusals above, a null output address returns null without writing a line.
  EXPECT_EQ(hbxCreateBGCodeBookModel(8, 8, nullptr), nullptr);
  EXPECT_EQ(log.lines.size(), 0u);
}

// The level character of the debug line of one call.
char calledLevel(const std::function<void()>& call) {
  libLogPrint = 1;
  hbxtest::LogCapture log;
  call();
  libLogPrint = 0;
  return log.lines.empty() ? '?' : log.lines[0].text.back();
}

TEST(CodeBookEntries, AcceleratorRulesHoldWhateverTheChecksSwitchSays) {
  hbxtest::buildAllLevels();
  Model md(16, 2);
  // srcOff starts one byte off alignment. fgPad has a stride of 20, which is not a multiple of 8.
  hbxtest::Plane src(48, 2), srcOff(48, 2, 0, 1), fg(16, 2), fgPad(16, 2, 20), mask(16, 2);
  mask.fill(1);
  int32_t out;
  struct Case {
    const char* what;
    bool falls;
    std::function<void()> call;
  };
  // Each fitting call is set against ones that break a single rule, such as a width of 12 with a
  // good stride, or a model 20 wide where 24 is accepted.
  const Case cases[] = {
      {"update fits", false, [&] { hbxBGCodeBookUpdateu8(md.m, src.data(), 16, 2, 0, mask.data(), 0, md.map, &out); }},
      {"update misaligned", true, [&] { hbxBGCodeBookUpdateu8(md.m, srcOff.data(), 16, 2, 0, nullptr, 0, md.map, &out); }},
      {"update width", true, [&] { hbxBGCodeBookUpdateu8(md.m, src.data(), 12, 2, 48, nullptr, 0, md.map, &out); }},
      {"update mask stride", true, [&] { hbxBGCodeBookUpdateu8(md.m, src.data(), 16, 2, 0, mask.data(), 12, md.map, &out); }},
      {"diff fits", false, [&] { hbxBGCodeBookDiffu8(md.m, src.data(), 16, 2, 0, fg.data(), 0, md.map, &out); }},
      {"diff fg stride", true, [&] { hbxBGCodeBookDiffu8(md.m, src.data(), 16, 2, 0, fgPad.data(), 20, md.map, &out); }},
      {"clear fits", false, [&] { hbxBGCodeBookClearStaleu8(md.m, 9, mask.data(), 16, 2, 0, md.map); }},
      {"clear mask misaligned", true, [&] { hbxBGCodeBookClearStaleu8(md.m, 9, mask.data() + 1, 8, 1, 16, md.map); }},
      {"create", false, [&] { hbxBGCodeBookModel* m; hbxCreateBGCodeBookModel(24, 1, &m); hbxReleaseBGCodeBookModel(&m); }},
      {"create odd", true, [&] { hbxBGCodeBookModel* m; hbxCreateBGCodeBookModel(20, 1, &m); hbxReleaseBGCodeBookModel(&m); }},
  };
  // Both accelerator levels run with the checks switch off and on, and the expected letter does
  // not depend on the switch. A call that does not fit lands on the vector level; the others stay
  // on the level that was set.
  for (int level : {HBX_LEVEL_DSP, HBX_LEVEL_GPU})
    for (uint32_t checks : {0u, 1u}) {
      hbxSetHWFlag(checks);
      for (hbx::SlotRef s : kCodeBookSlots) hbxtest::setLevel(s, level);
      for (const Case& c : cases)
        EXPECT_EQ(calledLevel(c.call), hbxImplChar[c.falls ? HBX_LEVEL_VECTOR : level])
            << c.what << " level " << level << " checks " << checks;
    }
  hbxSetOperationMode(HBX_OP_EXT_REFERENCE);
}

}  // namespace
