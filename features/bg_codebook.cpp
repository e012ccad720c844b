// Background code-book model and the block storage its code words live in.
#include <cstring>

#include "features/tracked_heap.h"
#include "runtime/entry.h"

namespace {

// Requests are carved in whole pointers, so chunks of code words stay pointer-aligned.
constexpr uint32_t kGranule = sizeof(void*);
constexpr uint32_t kHeader = sizeof(hbxMemBlock);
// Upper limit on one free-list refill; when a block's payload holds fewer code words than this,
// the payload decides the count instead.
constexpr uint32_t kMaxChunkWords = 1024;
// With both sizes multiples of the granule, a fresh block's payload is one too, which the checks
// in carve depend on.
static_assert(HBX_MEM_BLOCK_SIZE % kGranule == 0 && kHeader % kGranule == 0);

uint32_t payload(const hbxMemStorage* s) { return s->blockSize - kHeader; }

// Carves n bytes (1 .. payload) from the end of the current block, opening a block when the
// current one lacks room; null with the storage unchanged when that allocation fails.
void* carve(hbxMemStorage* s, uint32_t n) {
  // A new storage has zero free bytes, so its first request opens a block here. When a request
  // does not fit, the tail of the old block is abandoned, because carve looks at the current block
  // alone.
  if (s->freeBytes < n) {
    auto* b = static_cast<hbxMemBlock*>(hbx::trackedMalloc(s->blockSize));
    if (!b) {
      hbx::outOfMemory();
      return nullptr;
    }
    // Blocks form a doubly linked chain in order of allocation; freeMemStorage later follows the
    // forward links from firstBlock, so a block left out of the chain would leak.
    b->prevBlock = s->currentBlock;
    b->nextBlock = nullptr;
    if (s->currentBlock)
      s->currentBlock->nextBlock = b;
    else
      s->firstBlock = b;
    s->currentBlock = b;
    s->freeBytes = payload(s);
  }
  HBX_FATAL_CHECK(s->freeBytes % kGranule == 0);
  // The free bytes are the tail of the block, so the next piece starts blockSize - freeBytes from
  // its beginning. In a fresh block that is the first byte after the header.
  uint8_t* p = reinterpret_cast<uint8_t*>(s->currentBlock) + s->blockSize - s->freeBytes;
  HBX_FATAL_CHECK(reinterpret_cast<uintptr_t>(p) % kGranule == 0);
  // Rounding the remainder down charges the padding to this request. With 8-byte pointers, 96 free
  // bytes and n = 10 leave 86, rounded to 80, so the piece uses 16 bytes and the next one starts
  // aligned.
  s->freeBytes = (s->freeBytes - n) & ~(kGranule - 1);
  return p;
}

// Frame arithmetic wraps modulo 2^32 instead of overflowing.
int32_t wrapAdd(int32_t a, uint32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + b); }
// Gives the frame distance even across the wrap: INT32_MIN minus INT32_MAX is 1, which is right
// for two consecutive frames.
int32_t wrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

// Tests the learning range, inclusive at both ends, and needs all three channels inside it. Update
// uses this test, while difference uses wordExplains on the observed box.
bool wordLearns(const hbxBGCodeWord* w, const uint8_t* c) {
  for (int k = 0; k < 3; ++k)
    if (w->learnLow[k] > c[k] || c[k] > w->learnHigh[k]) return false;
  return true;
}

// Tests the box of values actually absorbed, widened by the model's tolerances. The sums are done
// in int so they may leave the byte range: boxMin 2 with diffMin 3 gives -1, and a channel value
// of 0 passes.
bool wordExplains(const hbxBGCodeWord* w, const uint8_t* c, const uint8_t* diffMin, const uint8_t* diffMax) {
  for (int k = 0; k < 3; ++k)
    if (int{c[k]} < int{w->boxMin[k]} - int{diffMin[k]}) return false;
  for (int k = 0; k < 3; ++k)
    if (int{c[k]} > int{w->boxMax[k]} + int{diffMax[k]}) return false;
  return true;
}

// The model's storage, table, map and record, in the order the release takes them.
void releaseParts(hbxBGCodeBookModel* m) {
  // Also serves a half-built model, since create zeroes the record first and unset parts are null.
  // Code words are not freed one by one: those in the map and those on the free list lie in the
  // storage's blocks and go with them.
  if (m->codeWordStorage) freeMemStorage(&m->codeWordStorage);
  if (m->clampTable) hbx::trackedFree(m->clampTable);
  if (m->codeWordMap) hbx::trackedFree(m->codeWordMap);
  hbx::trackedFree(m);
}

// Map bytes for width x height heads, or 0 when a size does not fit the model or memory.
size_t mapBytes(uint32_t width, uint32_t height) {
  // The model keeps width and height as int32_t, so larger values are refused before the product
  // is formed.
  if (width > INT32_MAX || height > INT32_MAX) return 0;
  size_t heads, bytes;
  // An empty image still gets room for one head, which keeps 0 free to mean failure.
  if (__builtin_mul_overflow(size_t{width}, size_t{height}, &heads) ||
      __builtin_mul_overflow(heads ? heads : 1, sizeof(hbxBGCodeWord*), &bytes))
    return 0;
  return bytes;
}

}  // namespace

// ---- Block storage --------------------------------------------------------------------

HBX_API hbxMemStorage* allocateMemStorage(void) {
  // The storage starts without blocks; the first carve allocates one, so creating a storage costs
  // just this record.
  auto* s = static_cast<hbxMemStorage*>(hbx::trackedMalloc(sizeof(hbxMemStorage)));
  if (!s) {
    hbx::outOfMemory();
    return nullptr;
  }
  *s = {};
  s->blockSize = HBX_MEM_BLOCK_SIZE;
  return s;
}

// Pieces have no release of their own; their memory returns when freeMemStorage drops the whole
// storage. A null result means a null storage, a bad size or a failed block allocation.
HBX_API void* allocateMemBlock(hbxMemStorage* storage, uint32_t n) {
  if (!storage) return nullptr;
  // A piece must lie within a single block, so a request larger than the payload could not be met
  // even by a fresh one.
  if (n == 0 || n > payload(storage)) {
    hbx::plainLine("allocateMemBlock: size outside one block's payload");
    return nullptr;
  }
  return carve(storage, n);
}

// Ends the life of every piece carved from the storage. The caller's pointer is cleared, so a
// second call through the same variable does nothing.
HBX_API void freeMemStorage(hbxMemStorage** ref) {
  if (!ref || !*ref) return;
  hbxMemStorage* s = *ref;
  for (hbxMemBlock* b = s->firstBlock; b;) {
    // The link is read before the block is freed, because it lives inside that block.
    hbxMemBlock* next = b->nextBlock;
    hbx::trackedFree(b);
    b = next;
  }
  s->freeBytes = 0;
  s->currentBlock = s->firstBlock = nullptr;
  hbx::trackedFree(s);
  *ref = nullptr;
}

// Carves one chunk and threads it into a null-terminated list whose first word is returned. Only
// the next fields are set; whoever takes a word from the list must fill in the rest, as update
// does.
HBX_API hbxBGCodeWord* ihbxBGCodeWordListAllocate(hbxMemStorage* storage) {
  if (!storage) return nullptr;
  uint32_t n = payload(storage) / sizeof(hbxBGCodeWord);
  if (n > kMaxChunkWords) n = kMaxChunkWords;
  // The code below indexes words[n - 1], so a block too small for one code word must stop here.
  HBX_FATAL_CHECK(n > 0);
  auto* words = static_cast<hbxBGCodeWord*>(carve(storage, n * sizeof(hbxBGCodeWord)));
  if (!words) return nullptr;
  for (uint32_t i = 0; i + 1 < n; ++i) words[i].next = &words[i + 1];
  words[n - 1].next = nullptr;
  return words;
}

// ---- Reference implementations --------------------------------------------------------

extern "C" hbxBGCodeWord** hbxCreateBGCodeBookModelC(uint32_t width, uint32_t height, hbxBGCodeBookModel** out) {
  // The size is checked before anything is allocated, so a refused size leaves nothing to undo. On
  // any failure *out keeps its old value.
  const size_t bytes = mapBytes(width, height);
  if (bytes == 0) {
    hbx::outOfMemory();
    return nullptr;
  }
  auto* m = static_cast<hbxBGCodeBookModel*>(hbx::trackedMalloc(sizeof(hbxBGCodeBookModel)));
  if (!m) {
    hbx::outOfMemory();
    return nullptr;
  }
  *m = {};
  m->width = static_cast<int32_t>(width);
  m->height = static_cast<int32_t>(height);
  // Starting tolerances per channel, used until hbxConfigBGCodeBookModel replaces them. The first
  // channel gets a wider difference range than the other two.
  const uint8_t learn[3] = {10, 10, 10}, dmin[3] = {3, 1, 1}, dmax[3] = {10, 1, 1};
  std::memcpy(m->learnBounds, learn, 3);
  std::memcpy(m->diffMin, dmin, 3);
  std::memcpy(m->diffMax, dmax, 3);

  m->codeWordStorage = allocateMemStorage();  // writes its own out-of-memory line
  if (!m->codeWordStorage) {
    releaseParts(m);
    return nullptr;
  }
  m->clampTable = static_cast<uint8_t*>(hbx::trackedMalloc(768));
  if (m->clampTable) {
    // Entry v + 255 holds v clamped to a byte. A pixel of 250 plus bound 10 reads entry 515 and
    // gets 255; a pixel of 4 minus 10 reads entry 249 and gets 0. Byte inputs reach indices 0 to
    // 765, inside the table.
    for (int i = 0; i < 768; ++i) m->clampTable[i] = static_cast<uint8_t>(i <= 255 ? 0 : i >= 510 ? 255 : i - 255);
    m->codeWordMap = static_cast<hbxBGCodeWord**>(hbx::trackedMalloc(bytes));
  }
  // Covers both allocations: if the table failed, the map was not attempted and is still null from
  // the zeroed record.
  if (!m->codeWordMap) {
    hbx::outOfMemory();
    releaseParts(m);
    return nullptr;
  }
  // A null head means the pixel has no code words yet, so the first update creates one and a
  // difference reports foreground.
  std::memset(m->codeWordMap, 0, bytes);
  *out = m;
  return m->codeWordMap;
}

// Each array supplies three bytes. New learning bounds affect later updates, while ranges already
// stored in code words stay as they are; the difference tolerances apply from the next difference
// call.
extern "C" void hbxConfigBGCodeBookModelC(hbxBGCodeBookModel* m, const uint8_t* learnBounds, const uint8_t* diffMin,
                                          const uint8_t* diffMax) {
  if (!m) return;
  std::memcpy(m->learnBounds, learnBounds, 3);
  std::memcpy(m->diffMin, diffMin, 3);
  std::memcpy(m->diffMax, diffMax, 3);
}

// The map returned by create belongs to the model and is freed with it, so that pointer must not
// be used afterwards.
extern "C" void hbxReleaseBGCodeBookModelC(hbxBGCodeBookModel** ref) {
  if (!ref || !*ref) return;
  releaseParts(*ref);
  *ref = nullptr;
}

// Learns one frame. Each unmasked pixel either widens the first code word whose learning range
// contains it or gets a new word, and the other words on its list have their unused time brought
// up to date.
extern "C" void hbxBGCodeBookUpdateu8C(hbxBGCodeBookModel* m, const uint8_t* src, uint32_t width, uint32_t height,
                                       uint32_t srcStride, const uint8_t* mask, uint32_t maskStride,
                                       hbxBGCodeWord** map, int32_t* frame) {
  const int32_t t = wrapAdd(m->frameCount, 1);
  // The frame counts even when the mask excludes every pixel or memory runs out partway.
  m->frameCount = t;
  // The free list is worked on through a local copy and written back at done, which both the
  // normal end and the failure path reach.
  hbxBGCodeWord* freeList = m->freeCodeWords;
  const uint8_t* clamp = m->clampTable;
  const uint8_t* bound = m->learnBounds;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* s = src + size_t{y} * srcStride;
    const uint8_t* mk = mask ? mask + size_t{y} * maskStride : nullptr;
    // Map rows are spaced by the model's width, not the width argument, so a narrower image still
    // finds the right heads.
    hbxBGCodeWord** heads = map + size_t{y} * static_cast<uint32_t>(m->width);
    for (uint32_t x = 0; x < width; ++x, s += 3) {
      // Masked-out pixels keep their words untouched, staleness included.
      if (mk && !mk[x]) continue;
      uint8_t hi[3], lo[3];
      for (int k = 0; k < 3; ++k) {
        // The offset of 255 matches the layout of the clamp table and keeps the index from going
        // negative.
        hi[k] = clamp[s[k] + bound[k] + 255];
        lo[k] = clamp[s[k] - bound[k] + 255];
      }
      bool matched = false;
      // The walk goes on after a match, because the words behind it still need their staleness
      // updated; only the first match learns.
      for (hbxBGCodeWord* w = heads[x]; w; w = w->next) {
        if (!matched && wordLearns(w, s)) {
          matched = true;
          for (int k = 0; k < 3; ++k) {
            if (s[k] > w->boxMax[k]) w->boxMax[k] = s[k];
            if (s[k] < w->boxMin[k]) w->boxMin[k] = s[k];
            // The learning range moves at most one step per frame and only outwards. With
            // learnHigh 110, a pixel of 105 and bound 10, hi is 115 and learnHigh becomes 111.
            if (w->learnHigh[k] < hi[k]) ++w->learnHigh[k];
            if (w->learnLow[k] > lo[k]) --w->learnLow[k];
          }
          w->lastUpdate = t;
        }
        // A word matched just now has a run of 0, so its staleness is kept. The field thus holds
        // the longest gap between matches since the word was created or last survived a clear, not
        // the current gap.
        const int32_t run = wrapSub(t, w->lastUpdate);
        if (run > w->staleness) w->staleness = run;
      }
      if (matched) continue;
      hbxBGCodeWord* w = freeList;
      // The free list is refilled only when empty, so words recycled by clear-stale are used
      // before new storage.
      if (!w) w = ihbxBGCodeWordListAllocate(m->codeWordStorage);  // out-of-memory line on failure
      // Stops the frame at this pixel. Changes made to earlier pixels remain, and the rest of the
      // image is not learned.
      if (!w) goto done;
      freeList = w->next;
      w->staleness = 0;
      w->lastUpdate = t;
      for (int k = 0; k < 3; ++k) {
        // A new word's box is the single colour seen, but its learning range already spans the
        // bounds around it.
        w->boxMin[k] = w->boxMax[k] = s[k];
        w->learnLow[k] = lo[k];
        w->learnHigh[k] = hi[k];
      }
      // New words go to the front, so the next frame tests the most recently created one first.
      w->next = heads[x];
      heads[x] = w;
    }
  }
done:
  m->freeCodeWords = freeList;
  *frame = t;
}

// Writes 0 for a pixel explained by one of its code words and 255 otherwise, and counts the 255s.
// The model is only read.
extern "C" void hbxBGCodeBookDiffu8C(hbxBGCodeBookModel* m, const uint8_t* src, uint32_t width, uint32_t height,
                                     uint32_t srcStride, uint8_t* fg, uint32_t fgStride, hbxBGCodeWord** map,
                                     int32_t* count) {
  uint32_t n = width * height;  // modulo 2^32, as the count's type holds it
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* s = src + size_t{y} * srcStride;
    uint8_t* f = fg + size_t{y} * fgStride;
    hbxBGCodeWord* const* heads = map + size_t{y} * static_cast<uint32_t>(m->width);
    for (uint32_t x = 0; x < width; ++x, s += 3) {
      f[x] = 255;
      for (const hbxBGCodeWord* w = heads[x]; w; w = w->next)
        if (wordExplains(w, s, m->diffMin, m->diffMax)) {
          f[x] = 0;
          // The count starts at the full area and drops once per background pixel; the break
          // prevents a second decrement for the same pixel.
          --n;
          break;
        }
    }
  }
  *count = static_cast<int32_t>(n);
}

// Drops words whose longest gap exceeds the threshold and starts a new observation period for the
// rest. Removed words go to the model's free list for later updates; no memory is returned to the
// heap.
extern "C" void hbxBGCodeBookClearStaleu8C(hbxBGCodeBookModel* m, int32_t threshold, const uint8_t* mask,
                                           uint32_t width, uint32_t height, uint32_t maskStride, hbxBGCodeWord** map) {
  const int32_t t = m->frameCount;
  hbxBGCodeWord* freeList = m->freeCodeWords;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* mk = mask ? mask + size_t{y} * maskStride : nullptr;
    hbxBGCodeWord** heads = map + size_t{y} * static_cast<uint32_t>(m->width);
    for (uint32_t x = 0; x < width; ++x) {
      if (mk && !mk[x]) continue;
      // link addresses the pointer that leads to the current word, so removing the head and
      // removing a later word are the same store. After a removal it stays put, since it already
      // leads to the next word.
      for (hbxBGCodeWord** link = &heads[x]; *link;) {
        hbxBGCodeWord* w = *link;
        if (w->staleness > threshold) {
          *link = w->next;
          w->next = freeList;
          freeList = w;
        } else {
          // Without moving lastUpdate forward, the next update would measure the gap from before
          // this clear and undo the reset of staleness.
          w->lastUpdate = t;
          w->staleness = 0;
          link = &w->next;
        }
      }
    }
  }
  m->freeCodeWords = freeList;
}

// ---- Entry points ---------------------------------------------------------------------

namespace {
// The accelerator rules of update, difference and clear-stale (levels 2 and 3 alike, whatever
// the constraint switch says): image and mask 16-byte aligned, width and strides multiples of
// 8, strides at least one row.
hbx::Route imageRules(const void* image, uint32_t imageStride, uint64_t imageRow, const void* mask,
                      uint32_t maskStride, uint32_t width) {
  // imageRow is 64-bit, so a row of three bytes per pixel that exceeds 32 bits still compares
  // correctly. Difference passes its output image in the mask's place.
  const bool broken = !hbx::aligned(image, 16) || !hbx::aligned(mask, 16) || !hbx::multipleOf(width, 8) ||
                      !hbx::multipleOf(imageStride, 8) || !hbx::multipleOf(maskStride, 8) ||
                      imageStride < imageRow || maskStride < width;
  return {.gpu = broken, .dspAlways = broken};
}
}  // namespace

HBX_API hbxBGCodeWord** hbxCreateBGCodeBookModel(uint32_t width, uint32_t height, hbxBGCodeBookModel** model) {
  // Create has no image or mask to test, so the width is its only condition.
  const bool odd = !hbx::multipleOf(width, 8);
  hbx::Call op(__func__, hbx::slot::hbxCreateBGCodeBookModel, {.gpu = odd, .dspAlways = odd});
  if (!model) return nullptr;
  return op.run<decltype(hbxCreateBGCodeBookModelC)>(width, height, model);
}

HBX_API void hbxConfigBGCodeBookModel(hbxBGCodeBookModel* model, const uint8_t* learnBounds, const uint8_t* diffMin,
                                      const uint8_t* diffMax) {
  hbx::Call op(__func__, hbx::slot::hbxConfigBGCodeBookModel);
  if (!model) return op.reject("null model");
  op.run<decltype(hbxConfigBGCodeBookModelC)>(model, learnBounds, diffMin, diffMax);
}

HBX_API void hbxReleaseBGCodeBookModel(hbxBGCodeBookModel** model) {
  hbx::Call op(__func__, hbx::slot::hbxReleaseBGCodeBookModel);
  if (!model) return op.reject("null model address");
  op.run<decltype(hbxReleaseBGCodeBookModelC)>(model);
}

HBX_API void hbxBGCodeBookUpdateu8(hbxBGCodeBookModel* model, const uint8_t* src, uint32_t width, uint32_t height,
                                   uint32_t srcStride, const uint8_t* mask, uint32_t maskStride, hbxBGCodeWord** map,
                                   int32_t* frame) {
  // Computed in 64 bits so a huge width cannot slip through: 1431655766 x 3 would wrap to 2. The
  // default stride then becomes 2, and the check against row rejects the call.
  const uint64_t row = 3ull * width;
  if (!srcStride) srcStride = static_cast<uint32_t>(row);
  if (!maskStride) maskStride = width;
  // Zero strides are replaced first, so the rules judge the strides that will really be used.
  hbx::Call op(__func__, hbx::slot::hbxBGCodeBookUpdateu8, imageRules(src, srcStride, row, mask, maskStride, width));
  // The mask is not in this check, because null means that every pixel learns.
  if (!model || !src || !map) return op.reject("null pointer");
  if (srcStride < row) return op.reject("source stride below 3 x width");
  op.run<decltype(hbxBGCodeBookUpdateu8C)>(model, src, width, height, srcStride, mask, maskStride, map, frame);
}

HBX_API void hbxBGCodeBookDiffu8(hbxBGCodeBookModel* model, const uint8_t* src, uint32_t width, uint32_t height,
                                 uint32_t srcStride, uint8_t* fg, uint32_t fgStride, hbxBGCodeWord** map,
                                 int32_t* count) {
  const uint64_t row = 3ull * width;
  if (!srcStride) srcStride = static_cast<uint32_t>(row);
  if (!fgStride) fgStride = width;
  hbx::Call op(__func__, hbx::slot::hbxBGCodeBookDiffu8, imageRules(src, srcStride, row, fg, fgStride, width));
  // The output image is required here, unlike the optional mask of update.
  if (!model || !src || !fg || !map) return op.reject("null pointer");
  if (srcStride < row) return op.reject("source stride below 3 x width");
  op.run<decltype(hbxBGCodeBookDiffu8C)>(model, src, width, height, srcStride, fg, fgStride, map, count);
}

HBX_API void hbxBGCodeBookClearStaleu8(hbxBGCodeBookModel* model, int32_t threshold, const uint8_t* mask,
                                       uint32_t width, uint32_t height, uint32_t maskStride, hbxBGCodeWord** map) {
  if (!maskStride) maskStride = width;
  hbx::Call op(__func__, hbx::slot::hbxBGCodeBookClearStaleu8,
               imageRules(mask, maskStride, width, mask, maskStride, width));
  // This entry requires a mask, though the reference implementation would treat null as every
  // pixel.
  if (!model || !mask || !map) return op.reject("null pointer");
  op.run<decltype(hbxBGCodeBookClearStaleu8C)>(model, threshold, mask, width, height, maskStride, map);
}
