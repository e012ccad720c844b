// The OpenCL back end of level 3: one device, context and in-order queue, created on first use
// and kept until hbxCleanupGPU; programs built once per source text and cached with their kernels.
//
// A GPU implementation uploads its inputs, runs its kernel and downloads its outputs; when any
// step fails (no device, build failure, out of device memory) it runs the row's CPU cell
// instead, so results stay defined:
//
//   constexpr char kFooSource[] = R"CL(
//   __kernel void foo(__global const uchar* src, __global uchar* dst, uint w, uint h) {
//     const uint x = get_global_id(0), y = get_global_id(1);
//     dst[y * w + x] = 255 - src[y * w + x];
//   })CL";
//
//   extern "C" void hbxFoou8G(const uint8_t* src, uint32_t w, uint32_t h, uint32_t srcStride,
//                             uint8_t* dst, uint32_t dstStride) {
//     namespace g = hbx::gpu;
//     g::Buffer in, out;
//     if (g::upload(in, src, w, h, srcStride) && out.create(size_t{w} * h) &&
//         g::run(g::kernel(kFooSource, "foo"), {w, h}, in, out, w, h) &&
//         g::download(dst, w, h, dstStride, out))
//       return;
//     g::fallBack(hbxFoou8G, hbx::slot::hbxFoou8, src, w, h, srcStride, dst, dstStride);
//   }
//
// Discovery, context creation and program builds keep the process's signal dispositions: any
// that the OpenCL stack changes (it installs crash handlers of its own) are put back.
//
// Every helper returns false on any OpenCL failure and accepts a null kernel or an empty
// image (an empty image succeeds without touching the device). Strides are in bytes, 0 means
// packed. All helpers may be called from several threads at once.
#pragma once

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <type_traits>

#include "runtime/entry.h"
#include "runtime/frame.h"

namespace hbx::gpu {

// Whether an OpenCL device is there. Discovery runs once and is kept until release().
bool available();

// Releases kernels, programs, queue and context and forgets the discovery; the next use
// starts again. Safe before any use and twice. Must not overlap running operations.
void release();

// The context and queue, created on first use; null when there is no usable device.
cl_context context();
cl_command_queue queue();

// The kernel `name` of the program built from `source` (built once per source text; kernels
// created once). Null when the program does not build (its build log goes to one plain log
// line) or has no such kernel; the failure is kept, so it is reported once. Sources are built
// with floating-point contraction off, so a * b + c rounds twice as in the reference code.
cl_kernel kernel(const char* source, const char* name);

// A device buffer, released with its owner.
class Buffer {
 public:
  Buffer() = default;
  ~Buffer() { reset(); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  Buffer(Buffer&& o) noexcept : mem_(o.mem_), size_(o.size_) { o.mem_ = nullptr, o.size_ = 0; }
  Buffer& operator=(Buffer&& o) noexcept;

  // A new buffer of `bytes` bytes (contents undefined); 0 bytes leaves it empty and succeeds.
  bool create(size_t bytes, cl_mem_flags flags = CL_MEM_READ_WRITE);
  // A new buffer holding a copy of `bytes` bytes at `src`.
  bool create(const void* src, size_t bytes, cl_mem_flags flags = CL_MEM_READ_WRITE);
  void reset();

  cl_mem get() const { return mem_; }
  size_t size() const { return size_; }

 private:
  cl_mem mem_ = nullptr;
  size_t size_ = 0;
};

// A packed device copy of a host image of `rows` rows of `rowBytes` bytes, `stride` bytes
// apart (0: packed). Reads only each row's payload.
bool upload(Buffer& dst, const void* src, size_t rowBytes, size_t rows, size_t stride);
// Copies a packed device image into a host image of `rows` rows of `rowBytes` bytes, `stride`
// bytes apart (0: packed), writing only each row's payload, never the padding.
bool download(void* dst, size_t rowBytes, size_t rows, size_t stride, const Buffer& src);

// A __local kernel argument of `bytes` bytes.
struct Local {
  size_t bytes;
};

// The work of one run: a global size of x * y work items (y = 1: one dimension) and optionally
// a work-group size; with a work-group size the global size is rounded up to its multiples, so
// the kernel must skip the items past (x, y).
struct Range {
  size_t x, y = 1;
  size_t localX = 0, localY = 0;
};

namespace detail {
inline cl_int setArg(cl_kernel k, cl_uint i, const Buffer& b) {
  cl_mem m = b.get();
  return clSetKernelArg(k, i, sizeof m, &m);
}
inline cl_int setArg(cl_kernel k, cl_uint i, cl_mem m) { return clSetKernelArg(k, i, sizeof m, &m); }
inline cl_int setArg(cl_kernel k, cl_uint i, const Local& l) { return clSetKernelArg(k, i, l.bytes, nullptr); }
template <class T>
cl_int setArg(cl_kernel k, cl_uint i, const T& v) {
  // Scalars must match the kernel's parameter types: uint32_t for uint, int32_t for int,
  // float, or a cl_ vector type. A size mismatch fails the run.
  static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T> && !std::is_same_v<T, bool>,
                "kernel arguments are Buffers, cl_mem, Locals and plain scalars");
  return clSetKernelArg(k, i, sizeof(T), &v);
}
template <class... A>
bool setAll(cl_kernel k, const A&... a) {
  cl_uint i = 0;
  return ((setArg(k, i++, a) == CL_SUCCESS) && ...);
}
// Kernel arguments live in the kernel object: setting them and enqueueing happen under this lock.
std::mutex& launchMutex();
// Enqueues k over r, releases `lock` and waits for the run to finish.
bool enqueueAndWait(cl_kernel k, const Range& r, std::unique_lock<std::mutex>& lock);
}  // namespace detail

// Sets the arguments in order, runs k over r and waits for it to finish.
template <class... A>
bool run(cl_kernel k, const Range& r, const A&... a) {
  if (!k) return false;
  if (r.x == 0 || r.y == 0) return true;
  std::unique_lock<std::mutex> lock(detail::launchMutex());
  return detail::setAll(k, a...) && detail::enqueueAndWait(k, r, lock);
}

// Runs the CPU implementation in place of a GPU implementation `self` that could not run: the
// level-1 cell of `slot` (level 0 when that cell holds `self` itself or nothing).
template <class R, class... P, class... A>
R fallBack(R (*self)(P...), SlotRef slot, A... a) {
  const hbxFunc* row = tableRow(slot);
  hbxFunc cell = row[HBX_LEVEL_VECTOR];
  if (!cell || cell == reinterpret_cast<hbxFunc>(self)) cell = row[HBX_LEVEL_REFERENCE];
  if (!cell || cell == reinterpret_cast<hbxFunc>(self)) {
    plainLine("GPU implementation failed and the row has no CPU implementation");
    if constexpr (std::is_void_v<R>) return;
    else return R{};
  }
  return reinterpret_cast<R (*)(P...)>(cell)(a...);
}

}  // namespace hbx::gpu
