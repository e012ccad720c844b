// Copying runs of bytes that stay in the cache.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hbx {

// Copies n bytes as memmove does, in blocks of 64 KiB taken away from the overlap (forward when
// dst lies below src, backward otherwise). One large copy makes the C library stream the
// destination past the cache, which measures slower than these blocks on frame-sized buffers.
inline void moveInBlocks(void* dst, const void* src, size_t n) {
  constexpr size_t kBlock = size_t{1} << 16;
  auto* d = static_cast<uint8_t*>(dst);
  const auto* s = static_cast<const uint8_t*>(src);
  if (d == s || n == 0) return;
  if (reinterpret_cast<uintptr_t>(d) < reinterpret_cast<uintptr_t>(s))
    for (size_t at = 0; at < n; at += kBlock) std::memmove(d + at, s + at, std::min(kBlock, n - at));
  else
    for (size_t end = n; end > 0;) {
      const size_t len = std::min(kBlock, end);
      end -= len;
      std::memmove(d + end, s + end, len);
    }
}

}  // namespace hbx
