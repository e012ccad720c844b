/*
 * Records heap traffic and fails chosen requests by defining the hooks and the aligned allocator
 * itself. hbxTestFailAllocation answers whether a tracked allocation should fail, while the two
 * statistics hooks update the live map and counters under one mutex. The aligned pair keeps its
 * own count and forwards to the next definition in the process.
 */
#include "tests/features/heap_probe.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace {
std::mutex gLock;
// The map is never deleted, so releases reported during static destruction still find it alive.
std::unordered_map<void*, uint32_t>& liveMap() {
  static auto* m = new std::unordered_map<void*, uint32_t>;
  return *m;
}
size_t gAllocs = 0, gNulls = 0, gUnknown = 0, gAlignLive = 0;
int gFailIn = 0;
bool gFailAll = false, gFailAlign = false;
heapprobe::AlignCall gLastAlign{0, 0};
}  // namespace

namespace heapprobe {
void reset() {
  std::lock_guard<std::mutex> g(gLock);
  liveMap().clear();
  gAllocs = gNulls = gUnknown = 0;
  gFailIn = 0;
  gFailAll = gFailAlign = false;
}
void failNth(int n) { gFailIn = n; }
void failAll(bool on) { gFailAll = on; }
size_t live() { return liveMap().size(); }
size_t allocations() { return gAllocs; }
size_t nullResults() { return gNulls; }
size_t unknownFrees() { return gUnknown; }
void failAlign(bool on) { gFailAlign = on; }
size_t alignLive() { return gAlignLive; }
AlignCall lastAlign() { return gLastAlign; }
}  // namespace heapprobe

extern "C" {

int hbxTestFailAllocation(size_t) {
  if (gFailAll) return 1;
  // With gFailIn at 2, the first call leaves 1 and returns 0, the second reaches 0 and returns 1,
  // and later calls pass.
  return gFailIn > 0 && --gFailIn == 0;
}

void hbxHeapStatsMalloc(void* p, uint32_t size) {
  std::lock_guard<std::mutex> g(gLock);
  ++gAllocs;
  if (!p) {
    ++gNulls;
    return;
  }
  liveMap()[p] = size;
}

void hbxHeapStatsFree(void* p) {
  std::lock_guard<std::mutex> g(gLock);
  if (!liveMap().erase(p)) ++gUnknown;
}

void* hbxMemAlign(size_t size, size_t alignment) {
  // RTLD_NEXT skips this definition; calling hbxMemAlign by name would recurse.
  static auto real = reinterpret_cast<void* (*)(size_t, size_t)>(dlsym(RTLD_NEXT, "hbxMemAlign"));
  gLastAlign = {size, alignment};
  if (gFailAlign) return nullptr;
  void* p = real(size, alignment);
  if (p) ++gAlignLive;
  return p;
}

void hbxMemAlignFree(void* p) {
  static auto real = reinterpret_cast<void (*)(void*)>(dlsym(RTLD_NEXT, "hbxMemAlignFree"));
  if (p) --gAlignLive;
  real(p);
}
}
