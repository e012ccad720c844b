/* Background code-book model, block storage and contour finding. Included by hobixopt.h. */
#ifndef HOBIXOPT_SEGMENTATION_H
#define HOBIXOPT_SEGMENTATION_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Block storage ------------------------------------------------------------------

   A storage is a chain of blocks of blockSize bytes (header included). Requests are carved
   from the end of the current block in whole multiples of a pointer's size, so every
   result is pointer-aligned; a request that does not fit opens a new block and the rest of
   the old one stays unused. Blocks are released only with the whole storage. Every
   allocation and release is reported to hbxHeapStatsMalloc / hbxHeapStatsFree. */

typedef struct hbxMemBlock {
  struct hbxMemBlock* prevBlock; /* null for the first block */
  struct hbxMemBlock* nextBlock; /* null for the last block */
  /* the payload follows the header */
} hbxMemBlock;

typedef struct hbxMemStorage {
  hbxMemBlock* firstBlock;   /* null while the storage is empty */
  hbxMemBlock* currentBlock; /* the block requests are carved from (the last one) */
  uint32_t blockSize;        /* HBX_MEM_BLOCK_SIZE, header included; never changed */
  uint32_t freeBytes;        /* bytes still free at the end of currentBlock; 0 while empty */
} hbxMemStorage;

#define HBX_MEM_BLOCK_SIZE 65408u

/* A new empty storage, or null (out-of-memory line) when the record cannot be allocated. */
HBX_API hbxMemStorage* allocateMemStorage(void);
/* n bytes (1 .. blockSize - sizeof(hbxMemBlock)) from the storage, or null when n is 0, n is
   larger than a block's payload, storage is null, or a new block cannot be allocated (the
   storage is then unchanged). */
HBX_API void* allocateMemBlock(hbxMemStorage* storage, uint32_t n);
/* Releases every block and the record and sets *storage to null; nothing for a null
   address or a null storage. */
HBX_API void freeMemStorage(hbxMemStorage** storage);

/* ---- Background code-book model -----------------------------------------------------

   A per-pixel background model of 3-channel 8-bit video. Each pixel owns a list of code
   words (learned colour boxes). Code words are carved from the model's storage in chunks
   of min((blockSize - sizeof(hbxMemBlock)) / sizeof(hbxBGCodeWord), 1024) words; cleared
   words go to a free list and are reused before a new chunk is taken. */

typedef struct hbxBGCodeWord {
  struct hbxBGCodeWord* next; /* next word of the pixel list or of the free list */
  int32_t lastUpdate;         /* frame count when the word last matched or was kept */
  int32_t staleness;          /* longest run of frames without a match */
  uint8_t boxMin[3];          /* smallest value matched, per channel */
  uint8_t boxMax[3];          /* largest value matched, per channel */
  uint8_t learnLow[3];        /* lower matching bound while learning */
  uint8_t learnHigh[3];       /* upper matching bound while learning */
} hbxBGCodeWord;

typedef struct hbxBGCodeBookModel {
  int32_t width;      /* width at creation; also the row pitch of the map, in list heads */
  int32_t height;     /* height at creation */
  int32_t frameCount; /* updates so far (wraps modulo 2^32) */
  uint8_t learnBounds[3]; /* half-width of the learning interval; default 10, 10, 10 */
  uint8_t diffMin[3];     /* tolerance below boxMin in the difference; default 3, 1, 1 */
  uint8_t diffMax[3];     /* tolerance above boxMax in the difference; default 10, 1, 1 */
  hbxBGCodeWord** codeWordMap;    /* width x height list heads, row-major */
  hbxMemStorage* codeWordStorage; /* where the code words live */
  hbxBGCodeWord* freeCodeWords;   /* head of the free list */
  uint8_t* clampTable;            /* 768 entries: entry i = clamp(i - 255, 0, 255) */
} hbxBGCodeBookModel;

/* The first word of a new chunk of linked code words carved from storage (other fields
   unset), or null when the chunk cannot be allocated (out-of-memory line). */
HBX_API hbxBGCodeWord* ihbxBGCodeWordListAllocate(hbxMemStorage* storage);

/* Creates a model of width x height pixels with the default bounds and an empty map.
   Returns the code-word map and stores the model through *model; null (and *model not
   written) when model is null, on allocation failure (out-of-memory line, nothing leaked)
   and when width or height exceeds INT32_MAX or the map size does not fit in memory.
   Levels 2 and 3 fall back to level 1 when width is not a multiple of 8. */
HBX_API hbxBGCodeWord** hbxCreateBGCodeBookModel(uint32_t width, uint32_t height, hbxBGCodeBookModel** model);

/* Copies three bytes of each array into learnBounds, diffMin and diffMax. The arrays are
   not checked: pass valid ones. */
HBX_API void hbxConfigBGCodeBookModel(hbxBGCodeBookModel* model, const uint8_t* learnBounds, const uint8_t* diffMin,
                                      const uint8_t* diffMax);

/* Releases the model and everything it owns and sets *model to null; nothing when *model is
   already null. */
HBX_API void hbxReleaseBGCodeBookModel(hbxBGCodeBookModel** model);

/* Preconditions shared by update, difference and clear-stale: map is the model's map;
   width and height do not exceed those given at creation (the map is addressed with the
   model's width as pitch and is not bounds-checked); the frame-out and count-out addresses
   are not checked. Pixels are 3 bytes (channel 0, 1, 2); masks and foreground images are
   one byte per pixel. Levels 2 and 3 fall back to level 1, whatever the constraint switch
   says, when an image or mask is not 16-byte aligned, the width or a stride is not a
   multiple of 8, srcStride < 3 x width, or a mask or foreground stride is below width. */

/* Learns one frame: adds 1 to frameCount and, for every pixel whose mask byte is non-zero
   (every pixel when mask is null), widens the first code word whose learning bounds hold
   the pixel, or puts a new word at the head of the pixel's list. Writes the frame count
   through frame. srcStride 0 means 3 x width, maskStride 0 means width. When no chunk of
   code words can be allocated the call writes the out-of-memory line, skips the rest of
   the frame and still stores the free list and reports the frame. */
HBX_API void hbxBGCodeBookUpdateu8(hbxBGCodeBookModel* model, const uint8_t* src, uint32_t width, uint32_t height,
                                   uint32_t srcStride, const uint8_t* mask, uint32_t maskStride, hbxBGCodeWord** map,
                                   int32_t* frame);

/* Foreground: fg byte 0 where a code word's box, widened by diffMin below and diffMax above,
   holds the pixel, else 255; writes the number of 255 bytes through count. srcStride 0
   means 3 x width, fgStride 0 means width. A non-zero fgStride below width is not rejected
   at levels 0 and 1: rows then overlap and the caller gets what the last row wrote. */
HBX_API void hbxBGCodeBookDiffu8(hbxBGCodeBookModel* model, const uint8_t* src, uint32_t width, uint32_t height,
                                 uint32_t srcStride, uint8_t* fg, uint32_t fgStride, hbxBGCodeWord** map,
                                 int32_t* count);

/* For every pixel whose mask byte is non-zero, moves the code words whose staleness is above
   threshold to the free list and resets the others (lastUpdate = frameCount, staleness 0).
   maskStride 0 means width. */
HBX_API void hbxBGCodeBookClearStaleu8(hbxBGCodeBookModel* model, int32_t threshold, const uint8_t* mask,
                                       uint32_t width, uint32_t height, uint32_t maskStride, hbxBGCodeWord** map);

/* Cleans a foreground mask in place. Non-zero bytes are foreground; on return every byte is
   255 (foreground) or 0 (background), by this rule:
   1. every 8-connected foreground blob of fewer than minBlobArea pixels becomes background;
   2. then every hole (a 4-connected background region that does not touch the image's
      outer rows or columns) of at most maxHoleArea pixels becomes foreground.
   minBlobArea 0 or 1 keeps every blob; maxHoleArea 0 fills nothing. The stride has no
   default. When the working memory (4 bytes per pixel) cannot be allocated the mask is left
   unchanged and the out-of-memory line is written. */
HBX_API void hbxSegmentFGMasku8(uint8_t* mask, uint32_t width, uint32_t height, uint32_t stride, uint32_t minBlobArea,
                                uint32_t maxHoleArea);

/* ---- Contour finding ----------------------------------------------------------------

   Border following on 8-connected objects. Each find first binarises the image in place
   (non-zero becomes 1, the outer one-pixel frame becomes 0) and leaves border labels in it:
   0 background, 1 object, a positive label for a border pixel and its negative (two's
   complement byte) for a border pixel whose right neighbour is background. External and
   List label every border 2 / -2; Ccomp and Tree give contour c the label c + 2.

   Outputs, indexed by contour number in the order found: the contour count; point counts;
   contour starts (pointers into the point buffer); the point buffer (x, y pairs of uint32;
   the points of a contour are its border pixels in following order, counter-clockwise on
   screen around an outer border and clockwise around a hole, a pixel repeated each time the
   border passes it); hole flags (Ccomp, Tree: 1 hole, 0 outer); the hierarchy (External,
   Ccomp, Tree: four int32 per contour: next, previous, first child, parent; -1 for none).

   Limits: at most maxContours contours, and at most (pointCapacity - 1) / 2 points in all.
   When either runs out the scan ends; the count is the number of completed contours, and
   the links of completed contours never name the unfinished one (the unfinished contour's
   own entries may have been written). The handle must have been made for the effective
   stride (srcStride, or width when srcStride is 0): its offsets address the neighbours. */

typedef struct hbxContourHandle {
  int32_t offsets[16]; /* neighbour offsets of directions 0..7, then the same again */
} hbxContourHandle;

/* A handle for images of the given stride (64 bytes from hbxMemAlign, 16-byte aligned), or
   null when the allocation fails or the stride exceeds INT32_MAX - 1. Direction d's offset:
   0: 1, 1: 1 - s, 2: -s, 3: -s - 1, 4: -1, 5: s - 1, 6: s, 7: s + 1 (counter-clockwise on
   screen from the right neighbour). */
HBX_API hbxContourHandle* hbxFindContoursAllocate(uint32_t stride);
/* Releases a handle through hbxMemAlignFree. */
HBX_API void hbxFindContoursDelete(hbxContourHandle* handle);

/* Outer borders of the outermost objects. Level 2 falls back to level 1 while the
   constraint checks are on and width x height < HBX_DSP_MIN_SIZE. */
HBX_API void hbxFindContoursExternalu8(uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                       uint32_t maxContours, uint32_t* contourCount, uint32_t* pointCounts,
                                       uint32_t** contourStarts, uint32_t* points, uint32_t pointCapacity,
                                       int32_t* hierarchy, const hbxContourHandle* handle);
/* Every outer and hole border, no hierarchy. Level 2 falls back to level 1 while the
   constraint checks are on and width x height <= HBX_DSP_MIN_SIZE (also Ccomp and Tree). */
HBX_API void hbxFindContoursListu8(uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                   uint32_t maxContours, uint32_t* contourCount, uint32_t* pointCounts,
                                   uint32_t** contourStarts, uint32_t* points, uint32_t pointCapacity,
                                   const hbxContourHandle* handle);
/* Two levels: outer borders on the top level (parent -1), each hole a child of the outer
   border around it. maxContours must be below 127. */
HBX_API void hbxFindContoursCcompu8(uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                    uint32_t maxContours, uint32_t* contourCount, uint32_t* holeFlags,
                                    uint32_t* pointCounts, uint32_t** contourStarts, uint32_t* points,
                                    uint32_t pointCapacity, int32_t* hierarchy, const hbxContourHandle* handle);
/* The full nesting tree: every border a child of the border directly around it. maxContours
   must be below 127. */
HBX_API void hbxFindContoursTreeu8(uint8_t* src, uint32_t width, uint32_t height, uint32_t srcStride,
                                   uint32_t maxContours, uint32_t* contourCount, uint32_t* holeFlags,
                                   uint32_t* pointCounts, uint32_t** contourStarts, uint32_t* points,
                                   uint32_t pointCapacity, int32_t* hierarchy, const hbxContourHandle* handle);

#ifdef __cplusplus
}
#endif
#endif
