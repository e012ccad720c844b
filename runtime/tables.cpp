// The dispatch tables, their installers and level selectors, and the operation, pointer-to-
// operation and remote pointer families, all generated from runtime/slots.def.
#include <cstring>

#include "hobixopt.h"
#include "runtime/frame.h"

#define HBX_CAT_(a, b, c) a##b##c
// The extra step expands the arguments before ## joins them; pasting directly would join macro
// names instead of their values.
#define HBX_CAT(a, b, c) HBX_CAT_(a, b, c)

// ---- What a row refers to ------------------------------------------------------------------
// Implementations are declared here with one untyped signature: this file only takes their
// addresses, and each entry point calls its cell with the operation's real signature.
#define HBX_DECL_1C(f) extern "C" void f();
#define HBX_DECL_1V(f) extern "C" void f();
#define HBX_DECL_1Q(f) extern "C" void f();
#define HBX_DECL_1G(f) extern "C" void f();
#define HBX_DECL_1X(f) extern "C" void f();
#define HBX_DECL_1_(f)
// A built value of H is treated like 1 here.
#define HBX_DECL_HC HBX_DECL_1C
#define HBX_DECL_HV HBX_DECL_1V
#define HBX_DECL_HQ HBX_DECL_1Q
#define HBX_DECL_HG HBX_DECL_1G
#define HBX_DECL_HX HBX_DECL_1X
#define HBX_DECL_H_(f)
// A built value of 0 declares nothing, so the build does not need those names to exist; HBX_REF
// then yields nullptr for each column of the row.
#define HBX_DECL_0C(f)
#define HBX_DECL_0V(f)
#define HBX_DECL_0Q(f)
#define HBX_DECL_0G(f)
#define HBX_DECL_0X(f)
#define HBX_DECL_0_(f)
#define HBX_DECL(built, flag, f) HBX_CAT(HBX_DECL_, built, flag)(f)

#define HBX_REF_1C(f) &f
#define HBX_REF_1V(f) &f
#define HBX_REF_1Q(f) &f
#define HBX_REF_1G(f) &f
#define HBX_REF_1X(f) &f
#define HBX_REF_1_(f) nullptr
#define HBX_REF_HC HBX_REF_1C
#define HBX_REF_HV HBX_REF_1V
#define HBX_REF_HQ HBX_REF_1Q
#define HBX_REF_HG HBX_REF_1G
#define HBX_REF_HX HBX_REF_1X
#define HBX_REF_H_(f) nullptr
#define HBX_REF_0C(f) nullptr
#define HBX_REF_0V(f) nullptr
#define HBX_REF_0Q(f) nullptr
#define HBX_REF_0G(f) nullptr
#define HBX_REF_0X(f) nullptr
#define HBX_REF_0_(f) nullptr
#define HBX_REF(built, flag, f) HBX_CAT(HBX_REF_, built, flag)(f)

// Flag letters as bits.
#define HBX_F__ 0
#define HBX_F_V 1
#define HBX_F_Q 1
#define HBX_F_G 1
#define HBX_F_L 1
#define HBX_F_R 1
#define HBX_F_X 1
#define HBX_F_P 1
#define HBX_F(x) HBX_CAT(HBX_F_, x, )

namespace {
// kGpu means there is an implementation to copy into the GPU column, kGpuLevel that the row is
// switched to level 3. They are separate bits because a row may have L without G: it then runs at
// level 3 whatever the earlier installers left in that column.
enum : uint8_t { kVec = 1, kDsp = 2, kGpu = 4, kGpuLevel = 8, kReserved = 16 };
}

// Rows in both forms, reduced to one shape: (table, slot, ref, dsp, name, op, flags..., built).
#define HBX_SLOT(s, name, ...) HBX_ROW(main, s, name##C, name##Q, name, __VA_ARGS__)
#define HBX_SLOT_NAMED(s, ref, dsp, name, ...) HBX_ROW(main, s, ref, dsp, name, __VA_ARGS__)
#define HBX_ISLOT(s, name, ...) HBX_ROW(internal, s, name##C, name##Q, name, __VA_ARGS__)
#define HBX_ISLOT_NAMED(s, ref, dsp, name, ...) HBX_ROW(internal, s, ref, dsp, name, __VA_ARGS__)

// ---- Declarations -------------------------------------------------------------------------
// The GPU implementation's name, formed outside the row macros: there G is the row's flag.
#define HBX_GNAME(name) name##G
// V, Q, G and X are parameters here, so name##V joins the name with the flag itself: fooV when the
// flag is V, foo_ when it is _, and HBX_DECL drops the latter. An X row may have _ as its G flag,
// so its function name has to come from HBX_GNAME instead.
#define HBX_ROW(t, s, ref, dsp, name, op, V, Q, G, L, R, X, P, built) \
  HBX_DECL(built, C, ref) HBX_DECL(built, V, name##V) HBX_DECL(built, Q, dsp) HBX_DECL(built, G, name##G) \
  HBX_DECL(built, X, HBX_GNAME(name))
#define HBX_RESERVED(s)
#include "runtime/slots.def"
#undef HBX_ROW
#undef HBX_RESERVED

namespace {

// The installers test flags, not pointers, to decide whether a row takes part. A column without
// its flag holds nullptr.
struct Row {
  hbxFunc ref, vec, dsp, gpu;
  uint8_t flags;
};

// Rows are listed in slot order; the generated indexes below check it.
#define HBX_ROW_main(s, ref, dsp, name, V, Q, G, L, built)                                              \
  Row{HBX_REF(built, C, ref), HBX_REF(built, V, name##V), HBX_REF(built, Q, dsp), HBX_REF(built, G, name##G), \
      static_cast<uint8_t>(HBX_F(V) * kVec | HBX_F(Q) * kDsp | HBX_F(G) * kGpu | HBX_F(L) * kGpuLevel)},
#define HBX_ROW_internal(...)
#define HBX_ROW(t, s, ref, dsp, name, op, V, Q, G, L, R, X, P, built) HBX_ROW_##t(s, ref, dsp, name, V, Q, G, L, built)
// A reserved number still takes up a row, so that the index stays equal to the slot number;
// leaving it out would shift the rows after it.
#define HBX_RESERVED(s) Row{nullptr, nullptr, nullptr, nullptr, kReserved},
constexpr Row kMain[] = {
#include "runtime/slots.def"
};
#undef HBX_ROW_main
#undef HBX_ROW_internal
// G and L are left out of the flags because the GPU installer and selector walk kMain alone.
#define HBX_ROW_internal(s, ref, dsp, name, V, Q, G, L, built)                                          \
  Row{HBX_REF(built, C, ref), HBX_REF(built, V, name##V), HBX_REF(built, Q, dsp), HBX_REF(built, G, name##G), \
      static_cast<uint8_t>(HBX_F(V) * kVec | HBX_F(Q) * kDsp)},
#define HBX_ROW_main(...)
#undef HBX_RESERVED
// Reserved numbers belong to the main list, so they add nothing here.
#define HBX_RESERVED(s)
constexpr Row kInternal[] = {
#include "runtime/slots.def"
};
#undef HBX_ROW_main
#undef HBX_ROW_internal
#undef HBX_RESERVED
#undef HBX_ROW

// The slot numbers in file order, to check that row i of each list is slot i.
#define HBX_ROW_main(s) s,
#define HBX_ROW_internal(s)
#define HBX_ROW(t, s, ...) HBX_ROW_##t(s)
#define HBX_RESERVED(s) s,
// Built from the same list with the same filters as kMain, so entry i here is the slot number of
// kMain[i].
constexpr int kMainSlots[] = {
#include "runtime/slots.def"
};
#undef HBX_ROW_main
#undef HBX_ROW_internal
#undef HBX_RESERVED
#define HBX_ROW_main(s)
#define HBX_ROW_internal(s) s,
#define HBX_RESERVED(s)
constexpr int kInternalSlots[] = {
#include "runtime/slots.def"
};
#undef HBX_ROW_main
#undef HBX_ROW_internal
#undef HBX_RESERVED
#undef HBX_ROW

// For example, slots 0, 1, 3 fail at i = 2, because 3 is not 2.
constexpr bool inOrder(const int* s, int n) {
  for (int i = 0; i < n; ++i)
    if (s[i] != i) return false;
  return true;
}
// The length checks catch a missing or surplus row, the order check a swapped or repeated one.
// Both matter because the installers use one index for the row list and the dispatch table.
static_assert(sizeof kMain / sizeof kMain[0] == HBX_NUM_FUNCS);
static_assert(sizeof kInternal / sizeof kInternal[0] == HBX_NUM_INTERNAL_FUNCS);
static_assert(inOrder(kMainSlots, HBX_NUM_FUNCS) && inOrder(kInternalSlots, HBX_NUM_INTERNAL_FUNCS));

}  // namespace

// ---- Dispatch state ------------------------------------------------------------------------
// Start state is static: every column holds the reference implementation.
#define HBX_ROW(t, s, ref, dsp, name, op, V, Q, G, L, R, X, P, built) HBX_CELLS_##t(HBX_REF(built, C, ref))
#define HBX_CELLS_main(r) {r, r, r, r},
#define HBX_CELLS_internal(r)
#define HBX_RESERVED(s) {nullptr, nullptr, nullptr, nullptr},
// constinit guarantees that the cells are filled before any code runs, so an entry point called
// from a static constructor finds its reference implementation without any set-up.
HBX_API constinit HBX_FUNC_TABLE hbxFuncTable = {
#include "runtime/slots.def"
};
#undef HBX_CELLS_main
#undef HBX_CELLS_internal
#undef HBX_RESERVED
#define HBX_CELLS_main(r)
#define HBX_CELLS_internal(r) {r, r, r, r},
#define HBX_RESERVED(s)
HBX_API constinit HBX_INTERNAL_FUNC_TABLE hbxInternalFuncTable = {
#include "runtime/slots.def"
};
#undef HBX_CELLS_main
#undef HBX_CELLS_internal
#undef HBX_RESERVED
#undef HBX_ROW

// Zero at start, which selects column 0 for each row.
HBX_API int32_t hbxImplTable[HBX_NUM_FUNCS];
HBX_API int32_t hbxInternalImplTable[HBX_NUM_INTERNAL_FUNCS];
HBX_API HBX_FUNC_MANAGER hbxDefaultFuncManager;
HBX_API HBX_FUNC_MANAGER* hbxMasterFuncManager;
// Zero makes hbxSetOperationMode fill all the columns; afterwards it rewrites the DSP column and
// lets hbxTableHWInit add the accelerators again.
HBX_API uint8_t hbxTablesBuilt;
HBX_API uint8_t libLogPrint;
// While this is zero, Call skips the gated DSP rules; GPU rules and dspAlways rules still apply.
HBX_API int32_t HW_constraint_checks_enable;
// Indexed by level, so the order must follow the table columns.
HBX_API char hbxImplChar[HBX_NUM_LEVELS] = {'C', 'V', 'Q', 'G'};
HBX_API int32_t nHbxAvailableProc;

// ---- Operation, pointer-to-operation and remote pointers ------------------------------------
#define HBX_PTRS_P(ref, op)                    \
  HBX_API hbxFunc op##_ = ref;                 \
  HBX_API hbxFunc* pp##op = &op##_;            \
  HBX_API hbxFunc op##R_ = nullptr;
#define HBX_PTRS__(ref, op)
// Rows with P get three variables: op_ starts at the reference, ppop holds the address of op_ and
// so follows later changes to it, and opR_ stays null until uQ or uG fills it.
#define HBX_ROW(t, s, ref, dsp, name, op, V, Q, G, L, R, X, P, built) HBX_CAT(HBX_PTRS_, P, )(HBX_REF(built, C, ref), op)
#define HBX_RESERVED(s)
#include "runtime/slots.def"
#undef HBX_ROW
#undef HBX_PTRS_P
#undef HBX_PTRS__

HBX_API hbxSharedMemAllocFn* pphbxSharedMemAlloc = &hbxSharedMemAlloc_;
HBX_API hbxSharedMemFreeFn* pphbxSharedMemFree = &hbxSharedMemFree_;

namespace {
#define HBX_RPTR_P(op) &op##R_,
#define HBX_RPTR__(op)
#define HBX_ROW(t, s, ref, dsp, name, op, V, Q, G, L, R, X, P, built) HBX_CAT(HBX_RPTR_, P, )(op)
// Holds addresses, not values, so that uRNull can clear the pointers in a loop.
hbxFunc* const kRemotePointers[] = {
#include "runtime/slots.def"
};
#undef HBX_ROW
// Adding or removing a row with the P flag means changing this count too.
static_assert(sizeof kRemotePointers / sizeof kRemotePointers[0] == 405);
}  // namespace

// hbxSetOperationModeRemoteLib calls this before it selects a mode, so pointers set for an earlier
// mode do not survive.
HBX_API void uRNull() {
  for (hbxFunc* p : kRemotePointers) *p = nullptr;
}

// Fills the remote pointers of the R rows with their DSP implementations. An R row needs P as
// well, since P is what defines opR_ in this file, and one whose Q flag is _ gets nullptr.
HBX_API void uQ(void) {
#define HBX_UQ_R(op, f) op##R_ = f;
#define HBX_UQ__(op, f)
#define HBX_ROW(t, s, ref, dsp, name, op, V, Q, G, L, R, X, P, built) HBX_CAT(HBX_UQ_, R, )(op, HBX_REF(built, Q, dsp))
#include "runtime/slots.def"
#undef HBX_ROW
}

// Writes the same opR_ variables as uQ, for the X rows, so for a row with both R and X the later
// call wins.
HBX_API void uG(void) {
#define HBX_UG_X(op, f) op##R_ = f;
#define HBX_UG__(op, f)
#define HBX_ROW(t, s, ref, dsp, name, op, V, Q, G, L, R, X, P, built) HBX_CAT(HBX_UG_, X, )(op, HBX_REF(built, X, HBX_GNAME(name)))
#include "runtime/slots.def"
#undef HBX_ROW
}

// ---- Manager, installers and level selectors -------------------------------------------------

HBX_API int hbxInitializeMasterFuncManager(HBX_FUNC_MANAGER* m) {
  if (!m || !m->funcTable || !m->implTable || !m->internalFuncTable || !m->internalImplTable) return 1;
  hbxMasterFuncManager = m;
  return HBX_OK;
}

namespace {
bool validLevel(int level) { return level >= 0 && level < HBX_NUM_LEVELS; }
}  // namespace

// Resets one column to the reference code and leaves the selected levels alone. Reserved cells
// stay null.
HBX_API int uCTable(int level) {
  if (!validLevel(level)) return 1;
  for (int s = 0; s < HBX_NUM_FUNCS; ++s)
    if (!(kMain[s].flags & kReserved)) hbxFuncTable[s][level] = kMain[s].ref;
  for (int i = 0; i < HBX_NUM_INTERNAL_FUNCS; ++i) hbxInternalFuncTable[i][level] = kInternal[i].ref;
  return 0;
}

// Overwrites the flagged rows and leaves the others as they are, so uCTable must fill the column
// first. After the first set-up's calls for levels 1 to 3, a V row reads C, V, V, V and a row
// without V reads C, C, C, C. That is why Call can fall back to level 1 even for a row without
// vector code.
HBX_API int uVTable(int level) {
  if (!validLevel(level)) return 1;
  for (int s = 0; s < HBX_NUM_FUNCS; ++s)
    if (kMain[s].flags & kVec) hbxFuncTable[s][level] = kMain[s].vec;
  for (int i = 0; i < HBX_NUM_INTERNAL_FUNCS; ++i)
    if (kInternal[i].flags & kVec) hbxInternalFuncTable[i][level] = kInternal[i].vec;
  return 0;
}

// Unflagged rows keep their level, so set-up resets the levels before this call.
HBX_API void uVIndex(void) {
  for (int s = 0; s < HBX_NUM_FUNCS; ++s)
    if (kMain[s].flags & kVec) hbxImplTable[s] = HBX_LEVEL_VECTOR;
  for (int i = 0; i < HBX_NUM_INTERNAL_FUNCS; ++i)
    if (kInternal[i].flags & kVec) hbxInternalImplTable[i] = HBX_LEVEL_VECTOR;
}

// The return code tells which check failed, 1 to 4 in order. Nothing has been written when it is
// not 0.
HBX_API int uQTable(HBX_FUNC_MANAGER* m, uint32_t level) {
  if (!m) return 1;
  if (!m->funcTable) return 2;
  if (!m->internalFuncTable) return 3;
  if (level >= m->numLevels) return 4;
  // Bounded twice: kMain ends at HBX_NUM_FUNCS, and the manager may describe a shorter table.
  for (uint32_t s = 0; s < HBX_NUM_FUNCS && s < m->numFuncs; ++s)
    if (kMain[s].flags & kDsp) (*m->funcTable)[s][level] = kMain[s].dsp;
  for (uint32_t i = 0; i < HBX_NUM_INTERNAL_FUNCS && i < m->numInternalFuncs; ++i)
    if (kInternal[i].flags & kDsp) (*m->internalFuncTable)[i][level] = kInternal[i].dsp;
  return 0;
}

// Moves each DSP row to level 2 even if it was on the GPU, unlike offloadToDsp. Install the column
// with uQTable first, or level 2 still runs the CPU code.
HBX_API int uQIndex(HBX_FUNC_MANAGER* m) {
  if (!m) return 1;
  if (!m->implTable) return 2;
  if (!m->internalImplTable) return 3;
  // Level 2 exists only when there are at least three levels.
  if (m->numLevels < 3) return 4;
  for (uint32_t s = 0; s < HBX_NUM_FUNCS && s < m->numFuncs; ++s)
    if (kMain[s].flags & kDsp) m->implTable[s] = HBX_LEVEL_DSP;
  for (uint32_t i = 0; i < HBX_NUM_INTERNAL_FUNCS && i < m->numInternalFuncs; ++i)
    if (kInternal[i].flags & kDsp) m->internalImplTable[i] = HBX_LEVEL_DSP;
  return 0;
}

namespace hbx {
// The 41 GPU implementations into `level` of the manager's table, bounded by numFuncs.
void installGpuColumn(HBX_FUNC_MANAGER* m, uint32_t level) {
  // Does no checks of its own: callers must have tested the manager, its funcTable and the level.
  for (uint32_t s = 0; s < HBX_NUM_FUNCS && s < m->numFuncs; ++s)
    if (kMain[s].flags & kGpu) (*m->funcTable)[s][level] = kMain[s].gpu;
}
// Level 2 for the DSP rows that still run on the CPU (levels 0 and 1).
void offloadToDsp(HBX_FUNC_MANAGER* m) {
  if (!m || !m->implTable || !m->internalImplTable) return;
  // A row at level 0 or 1 moves to 2, while one at 3 stays. The offload mode therefore selects the
  // GPU levels before it calls this.
  for (uint32_t s = 0; s < HBX_NUM_FUNCS && s < m->numFuncs; ++s)
    if ((kMain[s].flags & kDsp) && m->implTable[s] < HBX_LEVEL_DSP) m->implTable[s] = HBX_LEVEL_DSP;
  for (uint32_t i = 0; i < HBX_NUM_INTERNAL_FUNCS && i < m->numInternalFuncs; ++i)
    if ((kInternal[i].flags & kDsp) && m->internalImplTable[i] < HBX_LEVEL_DSP) m->internalImplTable[i] = HBX_LEVEL_DSP;
}
// Level 3 for the 44 GPU-level rows, bounded by numFuncs.
void selectGpuLevels(HBX_FUNC_MANAGER* m) {
  // Callers check implTable and that level 3 exists. Rows without L keep their level.
  for (uint32_t s = 0; s < HBX_NUM_FUNCS && s < m->numFuncs; ++s)
    if (kMain[s].flags & kGpuLevel) m->implTable[s] = HBX_LEVEL_GPU;
}
}  // namespace hbx

// Code 3 is not used, because the internal table plays no part here; 4 still means a level out of
// range, as in uQTable.
HBX_API int uGTable(HBX_FUNC_MANAGER* m, uint32_t level) {
  if (!m) return 1;
  if (!m->funcTable) return 2;
  if (level >= m->numLevels) return 4;
  hbx::installGpuColumn(m, level);
  return 0;
}

HBX_API int uGIndex(HBX_FUNC_MANAGER* m) {
  if (!m) return 1;
  if (!m->implTable) return 2;
  if (m->numLevels < 4) return 4;
  hbx::selectGpuLevels(m);
  return 0;
}

// The two table arguments are just tested for null. The writes go through hbxMasterFuncManager, so
// a manager must be registered before this call.
HBX_API int hbxTableHWInit(HBX_FUNC_TABLE* table, HBX_INTERNAL_FUNC_TABLE* internalTable, bool dsp, bool gpu) {
  if (!table || !internalTable) return 1;
  int result = 0;
  if (dsp) {
    __android_log_print(hbx::kLogDebug, hbx::kLogTag, "%s", "installing the DSP implementations");
    result = uQTable(hbxMasterFuncManager, HBX_LEVEL_DSP);
  }
  if (gpu) {
    __android_log_print(hbx::kLogDebug, hbx::kLogTag, "%s", "installing the GPU implementations");
    HBX_FUNC_MANAGER* m = hbxMasterFuncManager;
    int code = 0;
    if (!m)
      code = 1;
    else if (!m->funcTable)
      code = 2;
    else if (m->numLevels < 4)
      code = 4;
    else
      hbx::installGpuColumn(m, HBX_LEVEL_GPU);
    // The codes of both steps are added up. With no master and both flags set the result is 1 + 1
    // = 2; with a valid three-level manager the DSP step gives 0 and the GPU step 4. Treat the
    // result as zero or non-zero, not as one particular code.
    result += code;
  }
  return result;
}
