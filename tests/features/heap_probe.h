// Watches the library's heap traffic in a test program: the heap-statistics hooks and the
// aligned allocator are interposed here, and chosen allocations can be made to fail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace heapprobe {

// Forgets what was seen and fails nothing.
void reset();
// Makes the n-th tracked allocation from now fail (1 = the next one); 0 fails none.
void failNth(int n);
// Makes every tracked allocation fail while on.
void failAll(bool on);

size_t live();         // reported allocations not yet reported released
size_t allocations();  // hbxHeapStatsMalloc calls since reset (null results included)
size_t nullResults();  // of which reported a failed allocation
size_t unknownFrees(); // releases of pointers never reported allocated

// hbxMemAlign / hbxMemAlignFree as the library calls them.
struct AlignCall {
  size_t size, alignment;
};
void failAlign(bool on);
size_t alignLive();
AlignCall lastAlign();

}  // namespace heapprobe
