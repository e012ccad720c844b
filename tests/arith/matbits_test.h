// Helpers of the matrix, rearrangement and bit tests: a level loop that also reaches the DSP
// column of rules gated only by the constraint checks, and byte buffers at a chosen offset
// that end exactly where their payload does.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "tests/arith/arith_test.h"

namespace matbits {

// Every level and vector target with the constraint checks off, so that level 2 runs the DSP
// column; the checks are on again afterwards.
inline void eachLevel(hbx::SlotRef slot, const std::function<void(const std::string&)>& body) {
  arithtest::eachLevelAndTarget(slot, [&](const std::string& where) {
    HW_constraint_checks_enable = 0;
    body(where);
    HW_constraint_checks_enable = 1;
  });
}

// n bytes starting `offset` bytes past a 64-byte boundary; the allocation ends with them.
class Bytes {
 public:
  Bytes(size_t n, size_t offset = 0, uint32_t seed = 0) : n_(n) {
    void* p = nullptr;
    if (posix_memalign(&p, 64, offset + n + (offset + n == 0)) != 0) throw std::bad_alloc();
    store_.reset(static_cast<uint8_t*>(p));
    data_ = store_.get() + offset;
    std::mt19937 rng(seed);
    for (size_t i = 0; i < n; ++i) data_[i] = static_cast<uint8_t>(rng());
  }
  uint8_t* data() { return data_; }
  uint8_t& operator[](size_t i) { return data_[i]; }
  size_t size() const { return n_; }
  std::vector<uint8_t> copy() const { return {data_, data_ + n_}; }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> store_;
  uint8_t* data_;
  size_t n_;
};

}  // namespace matbits
