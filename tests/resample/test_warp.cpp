// Warps and remaps at every level against a model of the stated sampling: float source
// points, inside test in float, 1/32-pixel bilinear or nearest samples, outside pixels kept.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

#include "hobixopt.h"
#include "tests/support/hbxtest.h"
#include "tests/support/targets.h"

namespace {

using hbxtest::Plane;
using PointFn = std::function<void(uint32_t x, uint32_t y, float& X, float& Y)>;

// Any ordered comparison with NaN is false, which the inside test in model() relies on.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The expected destination: `before` with every inside pixel resampled.
std::vector<uint8_t> model(const Plane& src, uint32_t w, uint32_t h, int C, uint32_t dw, uint32_t dh,
                           const std::vector<uint8_t>& before, const PointFn& point, bool nearest,
                           const uint8_t* border = nullptr) {
  // Starting from the old destination means that a skipped pixel is expected to keep its bytes, so
  // a stray write outside the source shows up as a difference.
  std::vector<uint8_t> out = before;
  for (uint32_t y = 0; y < dh; ++y)
    for (uint32_t x = 0; x < dw; ++x) {
      uint8_t* o = &out[(size_t{y} * dw + x) * C];
      float X, Y;
      point(x, y, X, Y);
      // The condition is a negated conjunction so that NaN counts as outside. The size checks come
      // first because w - 1 would wrap for an unsigned 0. The upper bound is inclusive: with w =
      // 37, X = 36.0 is inside and 36.01 is not.
      if (!(w > 0 && h > 0 && X >= 0 && X <= float(w - 1) && Y >= 0 && Y <= float(h - 1))) {
        if (border) std::memcpy(o, border, C);
        continue;
      }
      // The conversion must follow the inside test, since casting NaN or 1e30 to int is undefined.
      // Coordinates are not negative here, so truncation rounds down: X = 10.99 gives 351, which
      // is column 10 and fraction 31.
      const int qx = int(X * 32), qy = int(Y * 32);
      if (nearest) {
        // Adding 16 rounds halves up: X = 1.5 gives qx = 48 and column 2, while 1.49 gives 47 and
        // column 1. No clamp is needed, because qx is at most 32 * (w - 1), which still lands on
        // column w - 1.
        std::memcpy(o, src.row((qy + 16) >> 5) + ((qx + 16) >> 5) * C, C);
        continue;
      }
      const int x0 = qx >> 5, y0 = qy >> 5, fx = qx & 31, fy = qy & 31;
      // At X = w - 1 the fraction is 0, so the right neighbour has no weight, but without the
      // clamp it would still be read past the row. The last row needs the same care.
      const int x1 = std::min<int>(x0 + 1, w - 1), y1 = std::min<int>(y0 + 1, h - 1);
      for (int c = 0; c < C; ++c) {
        // The weights sum to 32 along each axis and 1024 over both, hence the final shift by 10
        // with 512 for rounding. Samples 10 and 20 with fx = 8 and fy = 0 give top = 400, then
        // (12800 + 512) >> 10 = 13 for the true 12.5.
        const int top = (32 - fx) * src.row(y0)[x0 * C + c] + fx * src.row(y0)[x1 * C + c];
        const int bottom = (32 - fx) * src.row(y1)[x0 * C + c] + fx * src.row(y1)[x1 * C + c];
        o[c] = uint8_t((top * (32 - fy) + bottom * fy + 512) >> 10);
      }
    }
  return out;
}

PointFn affinePoint(const float* a) {
  // Only the pointer is captured, so the coefficients must outlive the returned function.
  return [a](uint32_t x, uint32_t y, float& X, float& Y) {
    const float fx = float(x), fy = float(y);
    // The row part is summed first and the x term added last. Float addition is not associative,
    // so another grouping could move a point across a 1/32 step or the border and change the
    // expected byte.
    const float bx = a[1] * fy + a[2], by = a[4] * fy + a[5];
    X = a[0] * fx + bx;
    Y = a[3] * fx + by;
  };
}
// step and post let a half-size plane use the full-size transform: with 2 and 0.5, chroma column 3
// is projected as luma column 6, and a source position of 10.0 becomes 5.0. The defaults leave the
// points as they are.
PointFn perspectivePoint(const float* p, uint32_t step = 1, float post = 1.0f) {
  return [=](uint32_t x, uint32_t y, float& X, float& Y) {
    const float fx = float(x * step), fy = float(y * step);
    const float bx = p[1] * fy + p[2], by = p[4] * fy + p[5];
    const float W = p[6] * fx + (p[7] * fy + p[8]);
    // A zero W is not special-cased: the division yields an infinity or NaN, and model() treats
    // both as outside.
    X = (p[0] * fx + bx) / W * post;
    Y = (p[3] * fx + by) / W * post;
  };
}

// Transforms that shrink, rotate and shift a little past the borders; then degenerate ones.
alignas(16) const float kAffines[][6] = {
    {0.9f, -0.31f, 6.5f, 0.28f, 0.93f, -3.2f},   // rotation and scale, part outside
    {1, 0, 0, 0, 1, 0},                          // identity
    {1.7f, 0.2f, -9.0f, -0.1f, 1.4f, 2.25f},     // enlarges past every edge
    {0, 0, 1e30f, 0, 0, -1e30f},                 // huge
    {kNaN, 0, 0, 0, 1, 0},                       // NaN
    {kInf, 0, 0, 0, 1, 0},                       // infinite
};
// In the horizon row W = 0.1x - 2, so the divisor is negative left of x = 20 and positive to the
// right of it, and source points jump between far negative and far positive values.
alignas(16) const float kProjections[][9] = {
    {0.95f, 0.05f, 2.0f, -0.04f, 1.02f, 1.5f, 0.0006f, -0.0004f, 1.0f},
    {1, 0, 0, 0, 1, 0, 0, 0, 1},
    {1.1f, -0.2f, -4.0f, 0.15f, 0.9f, 3.0f, -0.002f, 0.003f, 0.9f},
    {1, 0, 0, 0, 1, 0, 0, 0, 0},       // divides by zero
    {1, 0, 0, 0, 1, 0, 0.1f, 0, -2},   // the horizon crosses the image
    {kNaN, 0, 0, 0, 1, 0, 0, 0, 1},
};

// pad counts extra bytes per row, whatever the channel count; 0 means packed rows and makes
// strideArg() pass a stride of 0. offset is handed to the Plane constructor to shift where the
// data starts.
struct Size {
  uint32_t w, h, dw, dh, pad, offset;
};
// A vector tail, padded misaligned rows, a destination wider than a chunk, single pixels.
const Size kSizes[] = {{37, 23, 41, 29, 5, 3}, {64, 48, 64, 48, 0, 0}, {40, 16, 300, 3, 8, 1}, {1, 1, 3, 2, 0, 0},
                       {2, 9, 17, 1, 1, 2}};

// The random content depends only on the dimensions, so every level starts from the same
// destination bytes and a failure can be repeated.
Plane dstPlane(uint32_t bytes, uint32_t rows, const Size& s) {
  Plane d(bytes, rows, s.pad ? bytes + s.pad : 0, s.offset);
  d.fillRandom(bytes * 3 + rows);
  return d;
}

// Runs `call` at every level of `slot` for every size and each of the n transforms of `len`
// floats (copied to 16-byte aligned storage, so the GPU keeps them); `call` writes dst.
using Call = std::function<void(const Plane& src, const Size& s, const float* t, Plane& dst)>;
// The transforms arrive as one flat array, number i starting at i * len. pointOf turns the same
// floats into the model's point function, so the call and the expectation share one source of
// coordinates.
void checkWarp(hbx::SlotRef slot, int C, const float* transforms, size_t n, size_t len,
               const std::function<PointFn(const float*)>& pointOf, const Call& call, bool packedOnly = false) {
  for (const Size& s0 : kSizes) {
    Size s = s0;
    // The copy must be changed before any plane is built, because the planes and strideArg() all
    // derive their strides from s.pad. The start offset is kept, so functions without stride
    // parameters still meet shifted data.
    if (packedOnly) s.pad = 0;
    Plane src(s.w * C, s.h, s.pad ? s.w * C + s.pad : 0, s.offset);
    src.fillRandom(s.w + 7 * s.h);
    for (size_t i = 0; i < n; ++i)
      hbxtest::atEachLevel(slot, [&](int level) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " -> " << s.dw << "x" << s.dh << " transform " << i
                                        << " level " << level);
        // Twelve floats leave room for the nine of a projection. The copy matters because rows of
        // 24 or 36 bytes do not all begin on a 16-byte boundary within their table.
        alignas(16) float t[12];
        std::memcpy(t, transforms + i * len, len * sizeof(float));
        // A new destination for each level keeps the output of one level from hiding a later level
        // that writes nothing.
        Plane dst = dstPlane(s.dw * C, s.dh, s);
        // The expectation has to be built before the call, since it starts from the payload that
        // the call is about to change.
        const std::vector<uint8_t> expected = model(src, s.w, s.h, C, s.dw, s.dh, dst.payload(), pointOf(t), false);
        call(src, s, t, dst);
        EXPECT_TRUE(hbxtest::samePayload(dst, expected));
        // The payload comparison covers only the pixels; this one catches writes that stray beyond
        // them.
        EXPECT_TRUE(dst.guardsIntact());
      });
  }
}

// Unpadded planes pass 0 rather than their real stride, so the size table also exercises the
// packed-row default.
uint32_t strideArg(const Plane& p, const Size& s) { return s.pad ? p.stride() : 0; }

TEST(WarpAffine, ClippedFormsMatchTheModel) {
  const size_t n = std::size(kAffines);
  // kAffines[0] decays to a pointer to its first float, and checkWarp() walks on from there
  // through all n rows of six.
  checkWarp(hbx::slot::hbxTransformAffineClippedu8, 1, kAffines[0], n, 6, affinePoint,
            [](const Plane& src, const Size& s, const float* a, Plane& dst) {
              hbxTransformAffineClippedu8(src.data(), s.w, s.h, strideArg(src, s), a, dst.data(), s.dw, s.dh,
                                          strideArg(dst, s), 0);
            });
  checkWarp(hbx::slot::hbxTransformAffineClippedu8_v2, 1, kAffines[0], n, 6, affinePoint,
            [](const Plane& src, const Size& s, const float* a, Plane& dst) {
              // The nonzero last two arguments must affect neither the status nor the pixels, as
              // the model knows nothing of them.
              EXPECT_EQ(hbxTransformAffineClippedu8_v2(src.data(), s.w, s.h, strideArg(src, s), a, dst.data(), s.dw,
                                                       s.dh, strideArg(dst, s), 7, 9),
                        HBX_OK);
            });
}

TEST(WarpAffine, ThreeChannelsWriteTheBorderColourOutside) {
  // The model copies just the first three bytes; the rest of the 16 are zero. Unlike in the other
  // clipped forms, outside pixels are overwritten here.
  alignas(16) static const uint8_t colour[16] = {10, 200, 30};
  for (const Size& s : kSizes) {
    Plane src(3 * s.w, s.h, s.pad ? 3 * s.w + s.pad : 0, s.offset);
    src.fillRandom(s.h);
    // The transforms are passed straight from the table without the aligned copy of checkWarp().
    // Every second row therefore starts 8 bytes off a 16-byte boundary, and the results must match
    // all the same.
    for (const auto& a : kAffines)
      hbxtest::atEachLevel(hbx::slot::hbx3ChannelTransformAffineClippedBCu8, [&](int level) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " transform " << (&a - kAffines) << " level " << level);
        Plane dst = dstPlane(3 * s.dw, s.dh, s);
        const auto expected = model(src, s.w, s.h, 3, s.dw, s.dh, dst.payload(), affinePoint(a), false, colour);
        hbx3ChannelTransformAffineClippedBCu8(src.data(), s.w, s.h, strideArg(src, s), a, dst.data(), s.dw, s.dh,
                                              strideArg(dst, s), colour);
        EXPECT_TRUE(hbxtest::samePayload(dst, expected));
        EXPECT_TRUE(dst.guardsIntact());
      });
  }
}

TEST(WarpAffine, PatchesAreCentredOnThePosition) {
  // The source is 37x23, so {36, 22} is its last pixel; the later entries centre the patch outside
  // the source or on no valid point at all.
  alignas(16) const float positions[][2] = {{20.5f, 11.25f}, {0, 0}, {36, 22}, {-3, 5}, {kNaN, 4}, {1e38f, 1e38f}};
  const Size s{37, 23, 0, 0, 0, 0};
  Plane src(s.w, s.h, s.w + 3, 1);
  src.fillRandom(5);
  for (const auto& pos : positions)
    for (const auto& a : kAffines)
      for (uint32_t pw : {8u, 5u, 19u}) {
        // The sizes become 8x8, 5x7 and 19x21, so both the square case and patches with unequal
        // sides are covered.
        const uint32_t ph = pw == 8 ? 8 : pw + 2;
        float m[6];
        const float cx = float(pw - 1) * 0.5f, cy = float(ph - 1) * 0.5f;
        m[0] = a[0], m[1] = a[1], m[3] = a[3], m[4] = a[4];
        // The translation is moved so that the patch centre, not its corner, lands on the position
        // plus the transform's own shift. For the identity, pos x = 20.5 and pw = 8, cx is 3.5 and
        // m[2] is 17, so columns 0 to 7 sample 17 to 24.
        m[2] = (pos[0] + a[2]) - (a[0] * cx + a[1] * cy);
        m[5] = (pos[1] + a[5]) - (a[3] * cx + a[4] * cy);
        hbxtest::atEachLevel(hbx::slot::hbxTransformAffineu8, [&](int level) {
          SCOPED_TRACE(testing::Message() << "patch " << pw << " level " << level << " transform " << (&a - kAffines));
          // Form 0 passes a patch stride of 0 for packed rows, form 1 a stride wider than the
          // patch.
          for (int form = 0; form < 2; ++form) {
            Plane patch(pw, ph, form ? pw + 4 : 0);
            patch.fillRandom(pw);
            const auto expected = model(src, s.w, s.h, 1, pw, ph, patch.payload(), affinePoint(m), false);
            // The result must be 0 even when the whole patch falls outside the source, as with the
            // NaN position; only the unchanged pixels tell that case apart.
            ASSERT_EQ(form ? hbxTransformAffineu8_v2(src.data(), s.w, s.h, src.stride(), pos, a, patch.data(), pw, ph,
                                                     patch.stride())
                           : hbxTransformAffineu8_v2(src.data(), s.w, s.h, src.stride(), pos, a, patch.data(), pw, ph, 0),
                      0);
            EXPECT_TRUE(hbxtest::samePayload(patch, expected));
            // For pw = 8 the height is 8 too, so the matrix m already centres an 8x8 patch and can
            // be used again for the fixed-size function.
            if (pw != 8) continue;
            Plane p8(8, 8, form ? 11 : 0);
            p8.fillRandom(1);
            const auto e8 = model(src, s.w, s.h, 1, 8, 8, p8.payload(), affinePoint(m), false);
            // The fixed-size function has a slot of its own, which the surrounding atEachLevel()
            // call was not given, so its level is set by hand.
            hbxtest::setLevel(hbx::slot::hbxTransformAffine8x8u8, level);
            ASSERT_EQ(hbxTransformAffine8x8u8_v2(src.data(), s.w, s.h, src.stride(), pos, a, p8.data(),
                                                 form ? p8.stride() : 0),
                      0);
            EXPECT_TRUE(hbxtest::samePayload(p8, e8));
          }
        });
      }
}

TEST(WarpPerspective, EveryFormMatchesTheModel) {
  const size_t n = std::size(kProjections);
  // perspectivePoint has three parameters, and default arguments do not survive conversion to
  // std::function, so a lambda supplies the one-argument form.
  const std::function<PointFn(const float*)> point = [](const float* p) { return perspectivePoint(p); };
  checkWarp(hbx::slot::hbxWarpPerspectiveu8_v2, 1, kProjections[0], n, 9, point,
            [](const Plane& src, const Size& s, const float* p, Plane& dst) {
              hbxWarpPerspectiveu8_v2(src.data(), s.w, s.h, strideArg(src, s), dst.data(), s.dw, s.dh,
                                      strideArg(dst, s), p);
            });
  checkWarp(hbx::slot::hbx3ChannelWarpPerspectiveu8_v2, 3, kProjections[0], n, 9, point,
            [](const Plane& src, const Size& s, const float* p, Plane& dst) {
              hbx3ChannelWarpPerspectiveu8_v2(src.data(), s.w, s.h, strideArg(src, s), dst.data(), s.dw, s.dh,
                                              strideArg(dst, s), p);
            });
  checkWarp(hbx::slot::hbxWarpPerspectiveu8_v3, 1, kProjections[0], n, 9, point,
            [](const Plane& src, const Size& s, const float* p, Plane& dst) {
              EXPECT_EQ(hbxWarpPerspectiveu8_v3(src.data(), s.w, s.h, strideArg(src, s), dst.data(), s.dw, s.dh,
                                                strideArg(dst, s), p, 1),
                        HBX_OK);
            });
  // These forms take no strides, so the final true forces packed planes.
  checkWarp(
      hbx::slot::hbxWarpPerspectiveu8, 1, kProjections[0], n, 9, point,
      [](const Plane& src, const Size& s, const float* p, Plane& dst) {
        hbxWarpPerspectiveu8(src.data(), s.w, s.h, dst.data(), s.dw, s.dh, p);
      },
      true);
  checkWarp(
      hbx::slot::hbx3ChannelWarpPerspectiveu8, 3, kProjections[0], n, 9, point,
      [](const Plane& src, const Size& s, const float* p, Plane& dst) {
        hbx3ChannelWarpPerspectiveu8(src.data(), s.w, s.h, dst.data(), s.dw, s.dh, p);
      },
      true);
}

TEST(WarpPerspective, TwoPlanesWarpLumaAndHalfSizeChroma) {
  for (const Size& s : kSizes) {
    // Chroma widths round up and heights round down: 37x23 luma has 19 pairs, or 38 bytes, in 11
    // rows. A 1x1 source has no chroma rows at all, so its destination chroma must stay as it was.
    const uint32_t cw = 2 * ((s.w + 1) / 2), dcw = 2 * ((s.dw + 1) / 2);
    Plane y(s.w, s.h, s.pad ? s.w + s.pad : 0, s.offset), uv(cw, s.h / 2, s.pad ? cw + 1 : 0);
    y.fillRandom(1), uv.fillRandom(2);
    for (const auto& p : kProjections)
      hbxtest::atEachLevel(hbx::slot::hbx2PlaneWarpPerspectiveu8, [&](int level) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " level " << level << " transform " << (&p - kProjections));
        Plane dy = dstPlane(s.dw, s.dh, s), duv = dstPlane(dcw, s.dh / 2, s);
        const auto ey = model(y, s.w, s.h, 1, s.dw, s.dh, dy.payload(), perspectivePoint(p), false);
        // Chroma is modelled as a two-channel image whose width is counted in pairs, with the luma
        // transform evaluated at doubled coordinates and the result halved.
        const auto euv = model(uv, cw / 2, s.h / 2, 2, dcw / 2, s.dh / 2, duv.payload(), perspectivePoint(p, 2, 0.5f), false);
        ASSERT_EQ(hbx2PlaneWarpPerspectiveu8(y.data(), uv.data(), s.w, s.h, strideArg(y, s), s.pad ? uv.stride() : 0,
                                             dy.data(), duv.data(), s.dw, s.dh, strideArg(dy, s), strideArg(duv, s), p),
                  HBX_OK);
        EXPECT_TRUE(hbxtest::samePayload(dy, ey));
        EXPECT_TRUE(hbxtest::samePayload(duv, euv));
        EXPECT_TRUE(duv.guardsIntact());
      });
  }
}

// Maps with a smooth field, exact borders, and points no conversion may meet.
Plane makeMap(uint32_t dw, uint32_t dh, uint32_t stride, bool forY, uint32_t limit) {
  Plane m(4 * dw, dh, stride);
  // limit - 1 is the last valid coordinate and limit - 0.999 lies just beyond it. -1e-40 is a
  // negative denormal: it is outside, yet code that flushes denormals to zero would accept it. 3e9
  // does not fit a signed 32-bit integer.
  const float odd[] = {kNaN, -kInf, kInf, 1e20f, -1e-40f, -0.5f, float(limit) - 1, float(limit) - 0.999f, 0, 3e9f};
  for (uint32_t y = 0; y < dh; ++y)
    for (uint32_t x = 0; x < dw; ++x) {
      float v = forY ? 0.8f * y + 0.13f * x - 1.5f : 1.1f * x - 0.07f * y + 0.6f;
      // Both maps replace entries at the same pixels, but forY shifts the index by one, so X and Y
      // get neighbouring odd values instead of the same one.
      if ((x * 7 + y * 3) % 11 == 0) v = odd[(x + y + forY) % 10];
      // The copy goes through memcpy because a stride of 4 * dw + 3 leaves rows at addresses where
      // a float may not be accessed directly.
      std::memcpy(m.row(y) + 4 * x, &v, 4);
    }
  return m;
}

TEST(Remap, EveryFormMatchesTheModel) {
  struct Form {
    hbx::SlotRef slot;
    int C;
    bool nearest;
  };
  const Form forms[] = {{hbx::slot::hbxRemapRGBA8888NNu8, 4, true},
                        {hbx::slot::hbxRemapRGBA8888BLu8, 4, false},
                        {hbx::slot::hbxRemapu8, 1, false}};
  for (const Form& f : forms)
    for (const Size& s : kSizes) {
      Plane src(f.C * s.w, s.h, s.pad ? f.C * s.w + s.pad : 0, s.offset);
      src.fillRandom(s.w);
      const uint32_t ms = s.pad ? 4 * s.dw + 3 : 0;  // map rows need not be float-aligned
      const Plane mx = makeMap(s.dw, s.dh, ms, false, s.w), my = makeMap(s.dw, s.dh, ms, true, s.h);
      // The model reads the very map values that are handed to the library, so no coordinate
      // arithmetic can differ between the two sides.
      const PointFn point = [&](uint32_t x, uint32_t y, float& X, float& Y) {
        std::memcpy(&X, mx.row(y) + 4 * x, 4);
        std::memcpy(&Y, my.row(y) + 4 * x, 4);
      };
      hbxtest::atEachLevel(f.slot, [&](int level) {
        SCOPED_TRACE(testing::Message() << "C " << f.C << (f.nearest ? " NN " : " BL ") << s.w << "x" << s.h
                                        << " level " << level);
        Plane dst = dstPlane(f.C * s.dw, s.dh, s);
        const auto expected = model(src, s.w, s.h, f.C, s.dw, s.dh, dst.payload(), point, f.nearest);
        const auto mapX = reinterpret_cast<const float*>(mx.data()), mapY = reinterpret_cast<const float*>(my.data());
        const uint32_t ss = strideArg(src, s), ds = strideArg(dst, s);
        if (f.C == 1)
          EXPECT_EQ(hbxRemapu8(src.data(), s.w, s.h, ss, dst.data(), s.dw, s.dh, ds, mapX, mapY, ms, 0), HBX_OK);
        else if (f.nearest)
          hbxRemapRGBA8888NNu8(src.data(), s.w, s.h, ss, dst.data(), s.dw, s.dh, ds, mapX, mapY, ms);
        else
          hbxRemapRGBA8888BLu8(src.data(), s.w, s.h, ss, dst.data(), s.dw, s.dh, ds, mapX, mapY, ms);
        EXPECT_TRUE(hbxtest::samePayload(dst, expected));
        EXPECT_TRUE(dst.guardsIntact());
      });
    }
}

// Sizes the entry points accept although there is nothing to sample: the source is never read.
TEST(Remap, EmptySourcesAreNeverRead) {
  Plane src(16, 1), mx(4 * 8, 4), my(4 * 8, 4);
  mx.fill(0), my.fill(0);  // (0, 0): inside any non-empty source
  for (int level = 0; level < 4; ++level) {
    hbxtest::buildAllLevels();
    for (auto slot : {hbx::slot::hbxRemapRGBA8888NNu8, hbx::slot::hbxRemapRGBA8888BLu8, hbx::slot::hbxRemapu8,
                      hbx::slot::hbxTransformAffineClippedu8})
      hbxtest::setLevel(slot, level);
    for (uint32_t w : {0u, 4u})
      for (uint32_t h : {0u, 1u}) {
        // Only sizes with at least one zero dimension remain: 0x0, 0x1 and 4x0.
        if (w && h) continue;
        Plane dst(32, 4);
        dst.fillRandom(3);
        // With no source pixel every point is outside, so success means that all destination bytes
        // are unchanged.
        const auto before = dst.payload();
        const auto X = reinterpret_cast<const float*>(mx.data()), Y = reinterpret_cast<const float*>(my.data());
        // src points one past a 16-byte plane: any read is out of bounds.
        const uint8_t* end = src.data() + 16;
        hbxRemapRGBA8888NNu8(end, w, h, 0, dst.data(), 8, 4, 0, X, Y, 0);
        hbxRemapRGBA8888BLu8(end, w, h, 0, dst.data(), 8, 4, 0, X, Y, 0);
        EXPECT_EQ(hbxRemapu8(end, w, h, 0, dst.data(), 8, 4, 0, X, Y, 0, 0), HBX_OK);
        alignas(16) const float a[6] = {1, 0, 0, 0, 1, 0};
        // Here 32 one-byte pixels span the same row that the RGBA calls fill with 8 pixels.
        hbxTransformAffineClippedu8(end, w, h, 0, a, dst.data(), 32, 4, 0, 0);
        EXPECT_TRUE(hbxtest::samePayload(dst, before)) << "level " << level << " w " << w << " h " << h;
      }
  }
}

// The vector level on every target against the model, with transforms chosen for its paths:
// whole vectors from one window of source rows, steep rotations whose halves take a window
// each, rotations and scales too wide for any window (gathers), points at the last row and
// column (clamped gathers), vectors part inside, and all outside. Tight source planes: any read
// past the last byte is out of bounds.
TEST(WarpVector, EveryPathMatchesTheModelOnEveryTarget) {
  alignas(16) const float affines[][6] = {
      {1, 0, 0.4f, 0, 1, 0.7f},                    // shifted copy: one window per vector
      {0.94f, -0.17f, 12.0f, 0.16f, 0.93f, -9.0f},  // 9 degrees
      {0.87f, -0.5f, 40.0f, 0.5f, 0.87f, -30.0f},   // 30 degrees: halves, then gathers
      {0.17f, -0.98f, 80.0f, 0.98f, 0.17f, 2.0f},   // 80 degrees
      {-1, 0, 149, 0, 1, 0},                        // mirrored, last column reached exactly
      {0.25f, 0, 100.0f, 0, 0.25f, 50.0f},          // enlarges: right and bottom edges
      {3.1f, 0, 0.5f, 0, 0.4f, 1.0f},               // shrinks past any window
      {1, 0, 60.0f, 0, 1, 30.0f},                   // lower right quarter, the rest outside
      {1, 0, -500.0f, 0, 1, 0},                     // all outside
  };
  // An odd destination width leaves a remainder for any vector of two or more pixels, so the tail
  // is run in every row as well.
  constexpr uint32_t w = 150, h = 70, dw = 203, dh = 61;
  struct Form {
    const char* name;
    hbx::SlotRef slot;
    int C;
    bool nearest, maps;
  };
  const Form forms[] = {{"affine", hbx::slot::hbxTransformAffineClippedu8_v2, 1, false, false},
                        {"remap", hbx::slot::hbxRemapu8, 1, false, true},
                        {"RGBA BL", hbx::slot::hbxRemapRGBA8888BLu8, 4, false, true},
                        {"RGBA NN", hbx::slot::hbxRemapRGBA8888NNu8, 4, true, true}};
  hbxtest::buildAllLevels();
  for (const Form& f : forms)
    for (uint32_t pad : {0u, 9u}) {
      // The padded variant also starts one byte in, so neither the first row nor the stride of 159
      // or 609 bytes is aligned.
      Plane src(f.C * w, h, pad ? f.C * w + pad : 0, pad ? 1 : 0);
      src.fillRandom(pad + f.C);
      for (const auto& a : affines) {
        // The maps are filled from the affine point function, so the remap forms visit the same
        // source points as the affine form and share one model.
        Plane mx(4 * dw, dh), my(4 * dw, dh);
        const PointFn point = affinePoint(a);
        for (uint32_t y = 0; y < dh; ++y)
          for (uint32_t x = 0; x < dw; ++x) {
            float X, Y;
            point(x, y, X, Y);
            std::memcpy(mx.row(y) + 4 * x, &X, 4), std::memcpy(my.row(y) + 4 * x, &Y, 4);
          }
        const auto mapX = reinterpret_cast<const float*>(mx.data()), mapY = reinterpret_cast<const float*>(my.data());
        hbxtest::atEachVectorTarget([&](const char* target) {
          SCOPED_TRACE(testing::Message() << f.name << " pad " << pad << " transform " << (&a - affines) << " on "
                                          << target);
          // The level is set inside the callback, after the target has been chosen, and so again
          // for each target.
          hbxtest::setLevel(f.slot, HBX_LEVEL_VECTOR);
          Plane dst(f.C * dw, dh);
          dst.fillRandom(7);
          const auto expected = model(src, w, h, f.C, dw, dh, dst.payload(), point, f.nearest);
          // The source stride is given explicitly even for packed planes, while the destination
          // relies on 0.
          const uint32_t ss = src.stride();
          if (!f.maps)
            EXPECT_EQ(hbxTransformAffineClippedu8_v2(src.data(), w, h, ss, a, dst.data(), dw, dh, 0, 0, 0), HBX_OK);
          else if (f.C == 1)
            EXPECT_EQ(hbxRemapu8(src.data(), w, h, ss, dst.data(), dw, dh, 0, mapX, mapY, 0, 0), HBX_OK);
          else if (f.nearest)
            hbxRemapRGBA8888NNu8(src.data(), w, h, ss, dst.data(), dw, dh, 0, mapX, mapY, 0);
          else
            hbxRemapRGBA8888BLu8(src.data(), w, h, ss, dst.data(), dw, dh, 0, mapX, mapY, 0);
          EXPECT_TRUE(hbxtest::samePayload(dst, expected));
        });
      }
    }
}

}  // namespace
