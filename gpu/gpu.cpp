// OpenCL back end: discovery, context and queue, the program and kernel cache, buffers and runs.
#include "gpu/gpu.h"

#include <signal.h>

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace hbx::gpu {
namespace {

// Transparent hash: together with std::equal_to<> it lets find() take a string_view, so looking up
// a cached program does not copy its whole source into a std::string.
struct SourceHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// A built program and its kernels; a null program or kernel records a failure, reported once.
struct Program {
  cl_program program = nullptr;
  std::unordered_map<std::string, cl_kernel, SourceHash, std::equal_to<>> kernels;
};

// The queue is created last, so a non-null queue means that context, device and build options are
// set too.
struct State {
  // Not recursive: discover, ensureContext and build run with it held, so they must not call
  // available(), context(), queue() or kernel(), which lock it again.
  std::mutex mutex;  // guards everything below
  enum class Probe { Unknown, Present, Absent } probe = Probe::Unknown;
  cl_platform_id platform = nullptr;
  cl_device_id device = nullptr;
  cl_context context = nullptr;
  cl_command_queue queue = nullptr;
  // Stays set until release(), so a failed set-up is neither retried nor reported on each call.
  bool setupFailed = false;
  std::string buildOptions;
  // Keyed by the full source text, so equal sources at different addresses share one build.
  std::unordered_map<std::string, Program, SourceHash, std::equal_to<>> programs;
};

// Never destroyed: OpenCL objects are released by release(), not by exit-time destructors.
State& state() {
  static State* s = new State;
  return *s;
}

// Keeps the application's signal dispositions across OpenCL set-up: the OpenCL stack installs
// crash handlers of its own while it finds its devices (and may while it builds programs),
// which would take crash reporting away from the host application. Saves every signal's
// disposition and puts back those that changed.
class KeepSignalHandlers {
 public:
  KeepSignalHandlers() {
    // Signal numbers start at 1. A number whose disposition cannot be read stays unknown, and the
    // destructor leaves it alone.
    for (int sig = 1; sig < kSignals; ++sig) known_[sig] = read(sig, saved_[sig]);
  }
  ~KeepSignalHandlers() {
    for (int sig = 1; sig < kSignals; ++sig) {
      struct sigaction now;
      if (known_[sig] && read(sig, now) && !same(now, saved_[sig])) sigaction(sig, &saved_[sig], nullptr);
    }
  }
  KeepSignalHandlers(const KeepSignalHandlers&) = delete;
  KeepSignalHandlers& operator=(const KeepSignalHandlers&) = delete;

 private:
  static constexpr int kSignals = NSIG;
  static bool read(int sig, struct sigaction& a) {
    std::memset(&a, 0, sizeof a);
    return sigaction(sig, nullptr, &a) == 0;
  }
  // The flags a caller sets; the kernel also reports the C library's own (its return
  // trampoline), which every handler set through sigaction carries.
  static constexpr int kFlags = SA_NOCLDSTOP | SA_NOCLDWAIT | SA_SIGINFO | SA_ONSTACK | SA_RESTART | SA_NODEFER | SA_RESETHAND;
  static bool same(const struct sigaction& a, const struct sigaction& b) {
    // Bits outside kFlags are ignored; otherwise a flag added by the C library could make an
    // unchanged handler look different.
    if ((a.sa_flags & kFlags) != (b.sa_flags & kFlags)) return false;
    // The handler is one of two union members, chosen by SA_SIGINFO.
    if ((a.sa_flags & SA_SIGINFO) ? a.sa_sigaction != b.sa_sigaction : a.sa_handler != b.sa_handler) return false;
    for (int sig = 1; sig < kSignals; ++sig)
      if (sigismember(&a.sa_mask, sig) != sigismember(&b.sa_mask, sig)) return false;
    return true;
  }
  struct sigaction saved_[kSignals];
  bool known_[kSignals] = {};
};

// A device that is there and can build programs.
bool usable(cl_device_id d) {
  cl_bool there = CL_FALSE, compiler = CL_FALSE;
  return clGetDeviceInfo(d, CL_DEVICE_AVAILABLE, sizeof there, &there, nullptr) == CL_SUCCESS && there &&
         clGetDeviceInfo(d, CL_DEVICE_COMPILER_AVAILABLE, sizeof compiler, &compiler, nullptr) == CL_SUCCESS &&
         compiler;
}

// The first platform with a usable device; on it a GPU device if there is one, else any.
void discover(State& s) {
  const KeepSignalHandlers keep;
  // Set before the search, so every early return leaves a settled answer and later calls do not
  // search again until release().
  s.probe = State::Probe::Absent;
  cl_uint n = 0;
  if (clGetPlatformIDs(0, nullptr, &n) != CL_SUCCESS || n == 0) return;
  std::vector<cl_platform_id> platforms(n);
  if (clGetPlatformIDs(n, platforms.data(), nullptr) != CL_SUCCESS) return;
  for (cl_platform_id p : platforms) {
    // The casts give both list elements one type, which the braced list needs. Platform order
    // outranks device type: if platform 0 has just a usable CPU and platform 1 a GPU, the CPU is
    // taken.
    for (cl_device_type type : {cl_device_type{CL_DEVICE_TYPE_GPU}, cl_device_type{CL_DEVICE_TYPE_ALL}}) {
      cl_uint count = 0;
      // Having no device of a type is reported as an error code, so go on to the next type or
      // platform instead of giving up.
      if (clGetDeviceIDs(p, type, 0, nullptr, &count) != CL_SUCCESS || count == 0) continue;
      std::vector<cl_device_id> devices(count);
      if (clGetDeviceIDs(p, type, count, devices.data(), nullptr) != CL_SUCCESS) continue;
      for (cl_device_id d : devices) {
        if (!usable(d)) continue;
        s.platform = p;
        s.device = d;
        s.probe = State::Probe::Present;
        return;
      }
    }
  }
}

// The caller holds the state mutex. Builds the context and queue on first use and returns true at
// once afterwards.
bool ensureContext(State& s) {
  if (s.queue) return true;
  if (s.setupFailed) return false;
  if (s.probe == State::Probe::Unknown) discover(s);
  if (s.probe != State::Probe::Present) return false;
  const KeepSignalHandlers keep;
  const cl_context_properties props[] = {CL_CONTEXT_PLATFORM, reinterpret_cast<cl_context_properties>(s.platform), 0};
  cl_int err = CL_SUCCESS;
  s.context = clCreateContext(props, 1, &s.device, nullptr, nullptr, &err);
  // Properties 0 make an in-order queue: a blocking read enqueued after a kernel run sees that
  // run's results.
  if (s.context) s.queue = clCreateCommandQueue(s.context, s.device, 0, &err);
  // Covers a failure of either call, since the queue stays null when there is no context. The
  // context is dropped, so no half-built state remains.
  if (!s.queue) {
    if (s.context) clReleaseContext(s.context);
    s.context = nullptr;
    s.setupFailed = true;
    plainLine("OpenCL context or queue could not be created; GPU implementations run on the CPU");
    return false;
  }
  // Divisions and square roots round correctly where the device can, as on the CPU.
  cl_device_fp_config fp = 0;
  // release() keeps the old string, and the device found next may not support the option.
  s.buildOptions.clear();
  if (clGetDeviceInfo(s.device, CL_DEVICE_SINGLE_FP_CONFIG, sizeof fp, &fp, nullptr) == CL_SUCCESS &&
      (fp & CL_FP_CORRECTLY_ROUNDED_DIVIDE_SQRT))
    s.buildOptions = "-cl-fp32-correctly-rounded-divide-sqrt";
  return true;
}

// The build log on one line: newlines become " | ", long logs are cut.
std::string oneLine(std::string log) {
  constexpr size_t kMax = 2000;
  while (!log.empty() && (log.back() == '\n' || log.back() == ' ' || log.back() == '\0')) log.pop_back();
  std::string out;
  for (char c : log) {
    // Tested before each character, so the cut is approximate: at 1999 characters a newline still
    // adds three, giving 2002, and the next character is replaced by " ...".
    if (out.size() >= kMax) {
      out += " ...";
      break;
    }
    if (c == '\n') out += " | ";
    else if (c != '\0') out += c;
  }
  return out;
}

// Needs a context and the state mutex held. The caller owns the program returned; firstKernel
// serves just to identify the program in the failure message.
cl_program build(State& s, const char* source, const char* firstKernel) {
  const KeepSignalHandlers keep;
  // OpenCL C contracts a * b + c by default; the reference code rounds every operation.
  const char* parts[] = {"#pragma OPENCL FP_CONTRACT OFF\n#line 1\n", source};
  cl_int err = CL_SUCCESS;
  // Null lengths mean both strings end in a NUL. The #line in the first part makes line numbers in
  // the build log match the caller's source despite the added prefix.
  cl_program p = clCreateProgramWithSource(s.context, 2, parts, nullptr, &err);
  if (!p) {
    plainLine("OpenCL program could not be created");
    return nullptr;
  }
  // Without a callback the call returns when the build is over, so the result can be used
  // directly.
  if (clBuildProgram(p, 1, &s.device, s.buildOptions.c_str(), nullptr, nullptr) == CL_SUCCESS) return p;
  std::string log;
  size_t size = 0;
  if (clGetProgramBuildInfo(p, s.device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size) == CL_SUCCESS && size > 0) {
    log.resize(size);
    if (clGetProgramBuildInfo(p, s.device, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr) != CL_SUCCESS) log.clear();
  }
  plainLine(("OpenCL build of the program of kernel " + std::string(firstKernel) + " failed: " + oneLine(log)).c_str());
  clReleaseProgram(p);
  return nullptr;
}

}  // namespace

// Creates no context, so true means a device was found and set-up has not failed so far; a later
// context() can still return null.
bool available() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.probe == State::Probe::Unknown) discover(s);
  return s.probe == State::Probe::Present && !s.setupFailed;
}

// Releases kernels, then programs, queue and context, and returns to the unprobed state, so the
// next use discovers devices afresh. Handles obtained earlier from context(), queue() or kernel()
// must not be used afterwards.
void release() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (auto& [source, program] : s.programs) {
    for (auto& [name, k] : program.kernels)
      if (k) clReleaseKernel(k);
    if (program.program) clReleaseProgram(program.program);
  }
  s.programs.clear();
  if (s.queue) {
    // Waits for commands still queued before the queue and context go.
    clFinish(s.queue);
    clReleaseCommandQueue(s.queue);
  }
  if (s.context) clReleaseContext(s.context);
  s.queue = nullptr;
  s.context = nullptr;
  s.device = nullptr;
  s.platform = nullptr;
  s.setupFailed = false;
  s.probe = State::Probe::Unknown;
}

cl_context context() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return ensureContext(s) ? s.context : nullptr;
}

cl_command_queue queue() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return ensureContext(s) ? s.queue : nullptr;
}

// The cache owns the kernel, so callers do not release it. Equal source and name give the same
// cl_kernel, whose argument slots are therefore shared between callers.
cl_kernel kernel(const char* source, const char* name) {
  if (!source || !name) return nullptr;
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!ensureContext(s)) return nullptr;
  auto it = s.programs.find(std::string_view(source));
  // A failed build is stored as a null program, so later requests return null without building
  // again. The mutex is held meanwhile, so other threads wait for the build.
  if (it == s.programs.end()) it = s.programs.emplace(source, Program{build(s, source, name), {}}).first;
  Program& p = it->second;
  if (!p.program) return nullptr;
  auto k = p.kernels.find(std::string_view(name));
  if (k == p.kernels.end()) {
    const KeepSignalHandlers keep;
    cl_int err = CL_SUCCESS;
    cl_kernel created = clCreateKernel(p.program, name, &err);
    if (!created) plainLine(("OpenCL kernel " + std::string(name) + " could not be created: " + std::to_string(err)).c_str());
    // A null kernel is stored as well, which keeps the failure message to one per name until
    // release().
    k = p.kernels.emplace(name, created).first;
  }
  return k->second;
}

Buffer& Buffer::operator=(Buffer&& o) noexcept {
  if (this != &o) {
    // Empties this buffer first, so the swaps leave the source empty and owning nothing. Without
    // the self check, a self-move would release its own memory.
    reset();
    std::swap(mem_, o.mem_);
    std::swap(size_, o.size_);
  }
  return *this;
}

void Buffer::reset() {
  if (mem_) clReleaseMemObject(mem_);
  mem_ = nullptr;
  size_ = 0;
}

bool Buffer::create(size_t bytes, cl_mem_flags flags) {
  reset();
  // OpenCL refuses buffers of size zero, so an empty request succeeds with a null handle and size
  // 0.
  if (bytes == 0) return true;
  cl_context ctx = context();
  if (!ctx) return false;
  cl_int err = CL_SUCCESS;
  mem_ = clCreateBuffer(ctx, flags, bytes, nullptr, &err);
  if (!mem_) return false;
  size_ = bytes;
  return true;
}

bool Buffer::create(const void* src, size_t bytes, cl_mem_flags flags) {
  reset();
  if (bytes == 0) return true;
  if (!src) return false;
  cl_context ctx = context();
  if (!ctx) return false;
  cl_int err = CL_SUCCESS;
  // The bytes are copied during creation, so src need not outlive the call. The const_cast is
  // there for the C signature; this flag just reads from the pointer.
  mem_ = clCreateBuffer(ctx, flags | CL_MEM_COPY_HOST_PTR, bytes, const_cast<void*>(src), &err);
  if (!mem_) return false;
  size_ = bytes;
  return true;
}

// Rows are packed on the device whatever the host stride: 3 rows of 6 bytes at stride 8 fill 18
// bytes, with row 1 read from host offset 8 and stored at 6. Stride 0 means packed.
bool upload(Buffer& dst, const void* src, size_t rowBytes, size_t rows, size_t stride) {
  if (stride == 0) stride = rowBytes;
  if (rowBytes == 0 || rows == 0) {
    dst.reset();
    return true;
  }
  if (!src || stride < rowBytes) return false;
  // With a single row the stride does not matter, so one plain copy does.
  if (stride == rowBytes || rows == 1) return dst.create(src, rowBytes * rows);
  if (!dst.create(rowBytes * rows)) return false;
  cl_command_queue q = queue();
  const size_t origin[3] = {0, 0, 0}, region[3] = {rowBytes, rows, 1};
  return q && clEnqueueWriteBufferRect(q, dst.get(), CL_TRUE, origin, origin, region, rowBytes, 0, stride, 0, src, 0,
                                       nullptr, nullptr) == CL_SUCCESS;
}

// The reverse of upload: packed device rows go out at the host stride, and the bytes between rows
// stay untouched. Blocking reads mean dst is filled on a true return.
bool download(void* dst, size_t rowBytes, size_t rows, size_t stride, const Buffer& src) {
  if (stride == 0) stride = rowBytes;
  if (rowBytes == 0 || rows == 0) return true;
  if (!dst || stride < rowBytes || !src.get() || src.size() < rowBytes * rows) return false;
  cl_command_queue q = queue();
  if (!q) return false;
  if (stride == rowBytes || rows == 1)
    return clEnqueueReadBuffer(q, src.get(), CL_TRUE, 0, rowBytes * rows, dst, 0, nullptr, nullptr) == CL_SUCCESS;
  const size_t origin[3] = {0, 0, 0}, region[3] = {rowBytes, rows, 1};
  return clEnqueueReadBufferRect(q, src.get(), CL_TRUE, origin, origin, region, rowBytes, 0, stride, 0, dst, 0,
                                 nullptr, nullptr) == CL_SUCCESS;
}

namespace detail {

std::mutex& launchMutex() {
  // Left allocated on purpose, so a launch during program exit still finds a live mutex.
  static std::mutex* m = new std::mutex;
  return *m;
}

// Enters with the lock held. It is released once the run is enqueued, because OpenCL fixes the
// argument values at that point and another thread may then set its own. Without a queue it
// returns with the lock still held.
bool enqueueAndWait(cl_kernel k, const Range& r, std::unique_lock<std::mutex>& lock) {
  cl_command_queue q = queue();
  if (!q) return false;
  const auto roundUp = [](size_t v, size_t m) { return m ? (v + m - 1) / m * m : v; };
  // Global sizes must be multiples of the group size: x = 100 with localX = 16 runs 112 items, so
  // the kernel has to cope with indices past the range. A local size of 0 leaves the value as it
  // is.
  const size_t global[2] = {roundUp(r.x, r.localX), roundUp(r.y, r.localY)};
  const size_t local[2] = {r.localX ? r.localX : 1, r.localY ? r.localY : 1};
  const cl_uint dims = (r.y > 1 || r.localY) ? 2 : 1;
  cl_event done = nullptr;
  // Without localX the runtime chooses the group size.
  const cl_int err = clEnqueueNDRangeKernel(q, k, dims, nullptr, global, r.localX ? local : nullptr, 0, nullptr, &done);
  lock.unlock();
  if (err != CL_SUCCESS) return false;
  cl_int status = CL_SUCCESS;
  // A run that ends abnormally leaves a negative status, so both the wait and the event's final
  // status are checked.
  const bool ok = clWaitForEvents(1, &done) == CL_SUCCESS &&
                  clGetEventInfo(done, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof status, &status, nullptr) == CL_SUCCESS &&
                  status == CL_COMPLETE;
  clReleaseEvent(done);
  return ok;
}

}  // namespace detail
}  // namespace hbx::gpu
