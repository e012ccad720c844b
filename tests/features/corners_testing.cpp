#include "tests/features/corners_testing.h"

namespace cornertest {
bool gFailAllocations = false;
}

extern "C" int hbxTestFailAllocation(size_t) { return cornertest::gFailAllocations ? 1 : 0; }
