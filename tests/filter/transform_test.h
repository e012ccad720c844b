// Shared pieces of the transform tests: every level and kernel set against level 0 with the
// reference kernels, on operands laid out by hbxtest::operand.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hobixopt.h"
#include "runtime/kernels.h"
#include "tests/support/hbxtest.h"
#include "tests/support/targets.h"

namespace transformtest {

using hbxtest::Layout;
using hbxtest::Operand;

// run(layout) makes a fresh output from fixed input and returns its payload; every level
// with both kernel sets, under every vector target here, must give the bytes of level 0 with
// the reference kernels.
inline void sameAtEveryLevel(hbx::SlotRef slot, const std::vector<Layout>& layouts,
                             const std::function<std::vector<uint8_t>(const Layout&)>& run) {
  for (const Layout& l : layouts) {
    hbxtest::buildAllLevels();
    hbxtest::setLevel(slot, 0);
    uCHelper();
    const std::vector<uint8_t> want = run(l);
    hbxtest::atEachVectorTarget([&](const char* target) {
    hbxtest::atEachLevel(slot, [&](int level) {
      hbxtest::withEachKernelSet([&](bool vector) {
        SCOPED_TRACE(testing::Message() << hbxtest::describe(l) << " level " << level << (vector ? " vector" : " reference")
                                        << " kernels on " << target);
        const std::vector<uint8_t> got = run(l);
        ASSERT_EQ(got.size(), want.size());
        size_t i = 0;
        while (i < got.size() && got[i] == want[i]) ++i;
        EXPECT_EQ(i, got.size()) << "first difference at byte " << i << " of " << got.size();
      });
    });
    });
  }
}

// Operand payload as raw bytes with the guards checked.
inline std::vector<uint8_t> payloadOf(const Operand& o) {
  EXPECT_TRUE(o.plane.guardsIntact()) << "write outside the operand";
  return o.plane.payload();
}

}  // namespace transformtest
