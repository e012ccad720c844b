/* hobixopt: image processing and computer vision with a flat C interface.
 *
 * Every operation has four implementation levels (reference, vector unit, DSP, GPU).
 * hbxSetOperationMode picks the level of each operation; an entry point may lower it to
 * the vector level for one call when the arguments break the accelerator's rules.
 * Images are raw pointers with width, height and a stride in bytes; stride 0 means packed.
 *
 * This header compiles as C99 and as C++. */
#ifndef HOBIXOPT_H
#define HOBIXOPT_H

#include <stddef.h>
#include <stdint.h>

#if defined(HBX_BUILDING_LIBRARY) || defined(HBX_EXPORTS)
#define HBX_API __attribute__((visibility("default")))
#else
#define HBX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Levels, results, modes ------------------------------------------------------- */

typedef int32_t hbxImplLevel;
#define HBX_LEVEL_REFERENCE 0
#define HBX_LEVEL_VECTOR 1
#define HBX_LEVEL_DSP 2
#define HBX_LEVEL_GPU 3
#define HBX_NUM_LEVELS 4

typedef int32_t hbxStatus;
#define HBX_OK 0
#define HBX_BAD_ARGUMENT 3
#define HBX_RETRY_LEVEL1 0x8000

/* Problem size at or below (or below, per operation) which a DSP call moves to level 1. */
#define HBX_DSP_MIN_SIZE 25344

typedef uint32_t hbxOperationMode;
#define HBX_OP_LOW_POWER 0u
#define HBX_OP_PERFORMANCE 1u
#define HBX_OP_CPU_OFFLOAD 2u
#define HBX_OP_CPU_ONLY 3u
#define HBX_OP_EXTENDED 0x80000000u
#define HBX_OP_EXT_CPU 0x80000001u
#define HBX_OP_EXT_REFERENCE 0x80000002u
#define HBX_OP_EXT_VECTOR 0x80000004u
#define HBX_OP_EXT_DSP 0x80000008u
#define HBX_OP_EXT_GPU 0x80000020u
#define HBX_OP_EXT_DSP_ALT 0x80000400u

/* Capability word returned by hbxAvailableHardware. */
typedef uint32_t hbxHardwareCaps;
#define HBX_CAP_REFUSE 0x2u
#define HBX_CAP_VECTOR 0x4u
#define HBX_CAP_DSP 0x8u
#define HBX_CAP_UF 0x10u
#define HBX_CAP_GPU 0x20u
#define HBX_CAP_REFUSE_OVERRIDE 0x80u
#define HBX_CAP_UD 0x200u
#define HBX_CAP_MODES 0x800u

#define HBX_MODE_REFUSED 999

/* ---- Dispatch state --------------------------------------------------------------- */

#define HBX_NUM_FUNCS 485
#define HBX_NUM_INTERNAL_FUNCS 16

/* A table cell: an implementation stored untyped; each entry point calls it with the
 * operation's own signature. */
typedef void (*hbxFunc)(void);
typedef hbxFunc HBX_FUNC_TABLE[HBX_NUM_FUNCS][HBX_NUM_LEVELS];
typedef hbxFunc HBX_INTERNAL_FUNC_TABLE[HBX_NUM_INTERNAL_FUNCS][HBX_NUM_LEVELS];

/* The record through which the DSP and GPU installers reach the tables. The counts bound
 * what an installer writes. */
typedef struct HBX_FUNC_MANAGER {
  int32_t* implTable;
  uint32_t numFuncs;
  HBX_FUNC_TABLE* funcTable;
  int32_t* internalImplTable;
  uint32_t numInternalFuncs;
  HBX_INTERNAL_FUNC_TABLE* internalFuncTable;
  uint32_t numLevels;
} HBX_FUNC_MANAGER;

HBX_API extern HBX_FUNC_TABLE hbxFuncTable;
HBX_API extern HBX_INTERNAL_FUNC_TABLE hbxInternalFuncTable;
HBX_API extern int32_t hbxImplTable[HBX_NUM_FUNCS];
HBX_API extern int32_t hbxInternalImplTable[HBX_NUM_INTERNAL_FUNCS];
HBX_API extern HBX_FUNC_MANAGER hbxDefaultFuncManager;
HBX_API extern HBX_FUNC_MANAGER* hbxMasterFuncManager;
HBX_API extern uint8_t hbxTablesBuilt;
HBX_API extern uint8_t libLogPrint;                /* debug-log switch */
HBX_API extern int32_t HW_constraint_checks_enable; /* gates the DSP size and alignment rules */
HBX_API extern char hbxImplChar[HBX_NUM_LEVELS];    /* level character of the debug line */
HBX_API extern int32_t nHbxAvailableProc;

HBX_API int hbxInitializeMasterFuncManager(HBX_FUNC_MANAGER* m);

/* ---- Mode set-up ------------------------------------------------------------------- */

/* Returns 0, -1 (unrecognised extended mode) or 999 (the capability word refuses). */
HBX_API int hbxSetOperationMode(hbxOperationMode mode);
/* 0: extended DSP mode, 1: extended GPU mode. Returns 0 when that set-up returned 0, else 1. */
HBX_API int hbxSetOperationModeExt(int selector);

/* The capability word for a mode, and the processor count. The environment variable
 * HBX_CAPS (a number, e.g. 0x82c) replaces the word that this machine reports. */
HBX_API hbxHardwareCaps hbxAvailableHardware(hbxOperationMode mode);
HBX_API int32_t hbxAvailableProcessors(void);

/* Installers and level selectors. */
HBX_API int uCTable(int level);
HBX_API int uVTable(int level);
HBX_API void uVIndex(void);
HBX_API int uQTable(HBX_FUNC_MANAGER* m, uint32_t level);
HBX_API int uGTable(HBX_FUNC_MANAGER* m, uint32_t level);
HBX_API int uGIndex(HBX_FUNC_MANAGER* m);
HBX_API void uCHelper(void);
HBX_API void uVHelper(void);
HBX_API void uQ(void);
HBX_API void uG(void);
HBX_API void uF(void);
HBX_API void uD(void);
HBX_API void uHWLowPowerMode(void);
HBX_API void uHWPerformanceMode(void);
HBX_API void uQCpuOffloadMode(void);
HBX_API void uHWLowPowerModeTable(HBX_FUNC_MANAGER* m);
HBX_API void uHWPerformanceModeTable(HBX_FUNC_MANAGER* m);
HBX_API void uQCpuOffloadModeTable(HBX_FUNC_MANAGER* m);

/* ---- Tear-down, shared memory, version -------------------------------------------- */

HBX_API void hbxCleanUp(void);
HBX_API void hbxCleanUpHW(void);
HBX_API void hbxCleanupGPU(void);

/* caps: HBX_CAP_DSP selects the DSP shared-memory allocator, HBX_CAP_GPU the GPU one. */
HBX_API void hbxInitSharedMem(uint32_t caps);
HBX_API void hbxDeInitSharedMem(void);
typedef void* (*hbxSharedMemAllocFn)(size_t size);
typedef void (*hbxSharedMemFreeFn)(void* p);
HBX_API extern hbxSharedMemAllocFn hbxSharedMemAlloc_;
HBX_API extern hbxSharedMemFreeFn hbxSharedMemFree_;
HBX_API extern hbxSharedMemAllocFn hbxSharedMemAllocR_;
HBX_API extern hbxSharedMemFreeFn hbxSharedMemFreeR_;
HBX_API extern hbxSharedMemAllocFn* pphbxSharedMemAlloc;
HBX_API extern hbxSharedMemFreeFn* pphbxSharedMemFree;
HBX_API int hbxInitSharedMem_Rnx(void);
HBX_API void hbxDeInitSharedMem_Rnx(void);
HBX_API void* hbxSharedMemAllocQ(size_t size);
HBX_API void hbxSharedMemFreeQ(void* p);
HBX_API void* hbxSharedMemAllocG(size_t size);
HBX_API void hbxSharedMemFreeG(void* p);

/* Scratch-buffer pointers, for the application's use. */
HBX_API extern void* (*hbxGetScratchBufferAligned_)(size_t size, size_t alignment);
HBX_API extern void* (*hbxGetScratchBufferUnaligned_)(size_t size);
HBX_API extern void (*hbxReleaseScratchBuffer_)(void* p);

/* Copies the five-character version text into buf when len >= 6; zero-fills a shorter buffer. */
HBX_API void hbxGetVersion(char* buf, uint32_t len);

/* DSP timing probe: the DSP level's 64-bit answer (0 at the reference level). */
HBX_API uint64_t probeR7Time(uint32_t a, uint32_t b);
/* DSP clock in Hz as the DSP client reports it, or 0 when no DSP answers. */
HBX_API uint64_t hbxR7GetClk(void);

/* Heap-statistics hooks: called by the background model around its allocations. */
HBX_API void hbxHeapStatsInit(void);
HBX_API void hbxHeapStatsMalloc(void* p, uint32_t size);
HBX_API void hbxHeapStatsFree(void* p);
HBX_API void hbxHeapStats(void);

/* Memory functions. hbxMemAlign returns null on failure or when alignment is not a power of
 * two; hbxMemAlignFree releases its result. An application may interpose both. The pool
 * calls are accepted for compatibility: every allocation comes from the C heap. */
HBX_API int hbxMemInit(void);
HBX_API int hbxMemInitPreAlloc(size_t bytes);
HBX_API void hbxMemDeInit(void);
HBX_API void* hbxMemAlloc(size_t size);
HBX_API void hbxMemFree(void* p);
HBX_API void* hbxMemAlign(size_t size, size_t alignment);
HBX_API void hbxMemAlignFree(void* p);

/* Seedable minimal-standard generator: a positive seed seeds and returns 0; 0 or a negative
 * seed draws the next value. */
HBX_API int randValue(int seed);

#ifdef __cplusplus
} /* extern "C" */

/* Functions with C++ linkage. */
HBX_API int hbxSetOperationModeRemoteLib(hbxOperationMode mode);
HBX_API void hbxSetHWFlag(uint32_t flag);
HBX_API void uRNull();
HBX_API int uQIndex(HBX_FUNC_MANAGER* m);
HBX_API int hbxTableHWInit(HBX_FUNC_TABLE* table, HBX_INTERNAL_FUNC_TABLE* internalTable, bool dsp, bool gpu);
/* Fast approximations: 1/sqrt(x), and arctangents in quarter turns (hbxAtan2: y, then x,
 * result in [0, 4)). Bit-exact under IEEE single precision. */
HBX_API float hbxIsqrt(float x);
HBX_API float hbxAtan(float x);
HBX_API float hbxAtan2(float y, float x);
#endif

/* ---- Operations, by family -------------------------------------------------------- */
#include "hobixopt/color.h"
#include "hobixopt/colorconv.h"
#include "hobixopt/layout.h"
#include "hobixopt/arith.h"
#include "hobixopt/filter.h"
#include "hobixopt/resample.h"
#include "hobixopt/warp.h"
#include "hobixopt/segmentation.h"
#include "hobixopt/geometry.h"
#include "hobixopt/corners.h"
#include "hobixopt/shapes.h"
#include "hobixopt/regions.h"
#include "hobixopt/matching.h"
#include "hobixopt/tracking.h"

#endif /* HOBIXOPT_H */
