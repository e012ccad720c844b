// GPU implementation of the rotated 17x17 copy: one work item per output pixel, the same
// fixed-point arithmetic and rotation table as the CPU levels, so results are equal.
#include "features/corners_impl.h"
#include "gpu/gpu.h"

namespace {

constexpr char kSource[] = R"CL(
__kernel void rotate17(__global const uchar* src, __global uchar* dst, int c, int s) {
  const int u = (int)get_global_id(0) - 8, v = (int)get_global_id(1) - 8;
  const int X = 12 * 16384 + c * u - s * v, Y = 12 * 16384 + s * u + c * v;
  const int fx = (X >> 7) & 127, fy = (Y >> 7) & 127;
  __global const uchar* p = src + (Y >> 14) * 25 + (X >> 14);
  const int top = p[0] * (128 - fx) + p[1] * fx, bottom = p[25] * (128 - fx) + p[26] * fx;
  dst[(v + 8) * 17 + u + 8] = (uchar)((top * (128 - fy) + bottom * fy + 8192) >> 14);
}
)CL";

}  // namespace

extern "C" void hbxCopyRotated17x17u8G(const uint8_t* src, uint8_t* patch, int32_t degrees) {
  namespace g = hbx::gpu;
  int32_t c, s;
  hbx::corners::rotationOf(degrees, c, s);
  g::Buffer in, out;
  if (in.create(src, 625, CL_MEM_READ_ONLY) && out.create(289) &&
      g::run(g::kernel(kSource, "rotate17"), {17, 17}, in, out, c, s) && g::download(patch, 289, 1, 289, out))
    return;
  g::fallBack(hbxCopyRotated17x17u8G, hbx::slot::hbxCopyRotated17x17u8, src, patch, degrees);
}
