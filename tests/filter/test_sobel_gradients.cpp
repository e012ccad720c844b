// Sobel filters and image gradients at every level against a direct evaluation of their
// kernels, with the stride arithmetic and level rules of the entry points.
#include <cmath>
#include <cstring>

#include "tests/filter/edges_test.h"

namespace {

using namespace edgetest;

// Checks the Sobel filters and image gradients by recomputing expected pixels from small integer
// kernels and comparing them with the library's output. deriv is the reference model: it applies a
// Kernel as the product of its smoothing and derivative rows, once for gx and once transposed for
// gy. The gradient tests walk the table in forms(), where checkForm allocates guarded result
// planes, calls the entry point through Form::call and compares elements with modelAt. Further
// tests cover rejected arguments, stride units and which level runs for a given size. Tests that
// call setLevel themselves call buildAllLevels first, since the chosen level outlives the call
// that set it.
struct Kernel {
  int K;
  std::vector<int> smooth, deriv;
};
const Kernel kSobel3{3, {1, 2, 1}, {-1, 0, 1}}, kSobel5{5, {1, 4, 6, 4, 1}, {-1, -2, 0, 2, 1}},
    kSobel7{7, {1, 6, 15, 20, 15, 6, 1}, {-1, -4, -5, 0, 5, 4, 1}}, kCentral{3, {0, 1, 0}, {-1, 0, 1}},
    kScharr{3, {3, 10, 3}, {-1, 0, 1}};

// (gx, gy) at (x, y); constant >= 0 gives taps outside the image that value.
std::pair<int, int> deriv(const Image<uint8_t>& s, int64_t x, int64_t y, const Kernel& k, int constant = -1) {
  // Plain int is wide enough: the largest kernel sum is the 7x7 one, 64 * 10 * 255 = 163200, so
  // saturation can be left to the caller.
  int gx = 0, gy = 0;
  const int r = k.K / 2;
  for (int i = 0; i < k.K; ++i)
    for (int j = 0; j < k.K; ++j) {
      // Tap (i, j) is row i, column j, centred on (x, y). The coordinates are signed 64-bit so
      // that x = 0 with r = 3 gives -3 instead of wrapping to a huge unsigned value.
      const int64_t xx = x + j - r, yy = y + i - r;
      const bool out = xx < 0 || yy < 0 || xx >= s.w || yy >= s.h;
      // With the default constant of -1, taps outside the image still go to px, so the border rule
      // is the one px applies.
      const int p = out && constant >= 0 ? constant : px(s, xx, yy);
      gx += k.smooth[i] * k.deriv[j] * p;
      gy += k.deriv[i] * k.smooth[j] * p;
    }
  return {gx, gy};
}
// Among the kernels here only the 7x7 can reach these limits: the 3x3 peaks at 4 * 255 = 1020 and
// the 5x5 at 16 * 3 * 255 = 12240 in magnitude.
int sat16(int v) { return std::clamp(v, -32768, 32767); }

TEST(Sobel, EightBitFilterIsTheSaturatedL1NormAtEachLevel) {
  auto model = [](const Image<uint8_t>& s, uint32_t x, uint32_t y) {
    auto [gx, gy] = deriv(s, x, y, kSobel3);
    // The norm is the sum of magnitudes, not the Euclidean length: gx = 200 and gy = -100 give
    // 300, which is stored as 255.
    return std::min(std::abs(gx) + std::abs(gy), 255);
  };
  // This entry point has no stride parameters. The v2 call below does, and both are held to the
  // same model.
  eachLevelU8(hbx::slot::hbxFilterSobel3x3u8, 1, 1, false,
              [](auto& s, auto& d, const Layout&) { hbxFilterSobel3x3u8(s.data(), s.w, s.h, d.data()); }, model);
  eachLevelU8(
      hbx::slot::hbxFilterSobel3x3u8, 1, 1, true,
      [](auto& s, auto& d, const Layout& l) {
        hbxFilterSobel3x3u8_v2(s.data(), s.w, s.h, strideArg(l, s), d.data(), strideArg(l, d));
      },
      model);
}

using Sobel16 = hbxStatus (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, int16_t*, int16_t*, uint32_t, int32_t, int32_t);

TEST(Sobel, DerivativePlanesAtEachLevelWithEitherBorderAndOnePlaneLeftOut) {
  const struct {
    hbx::SlotRef slot;
    Sobel16 f;
    const Kernel& k;
  } cases[] = {{hbx::slot::hbxFilterSobel3x3u8s16, hbxFilterSobel3x3u8s16, kSobel3},
               {hbx::slot::hbxFilterSobel5x5u8s16, hbxFilterSobel5x5u8s16, kSobel5},
               {hbx::slot::hbxFilterSobel7x7u8s16, hbxFilterSobel7x7u8s16, kSobel7}};
  for (const auto& c : cases)
    for (Layout l : layoutsFor(2, 1, 1)) {
      Image<uint8_t> src(l.width, l.height, l.pad / 2);
      // Steps of 0 and 255 drive the 7x7 derivatives past 16 bits.
      src.fill([&](uint32_t x, uint32_t y) { return (x / 3 + y / 4) % 2 ? 255 : (x * 7 + y * 13) % 3; });
      // A constant of -1 calls with border option 0 and value 0, while 0 and 200 call with option
      // 1 and that value. 200 differs from the pixel values in the source, so a border that
      // ignores the constant shows up.
      for (int constant : {-1, 0, 200})
        for (int which : {0, 1, 2}) {  // both planes, dx only, dy only
          hbxtest::atEachLevel(c.slot, [&](int level) {
            Image<int16_t> dx(l), dy(l);
            // Both planes are refilled for each level, so output left by one level cannot satisfy
            // the check of the next, and a plane passed as null can be shown to keep 0x1234.
            dx.fill([](uint32_t, uint32_t) { return int16_t{0x1234}; });
            dy.fill([](uint32_t, uint32_t) { return int16_t{0x1234}; });
            // One stride serves both result planes, which is why dx and dy are built from the same
            // layout.
            const uint32_t ds = strideArg(l, dx);
            ASSERT_EQ(c.f(src.data(), src.w, src.h, src.stride(), which == 2 ? nullptr : dx.data(),
                          which == 1 ? nullptr : dy.data(), ds, constant >= 0 ? 1 : 0, constant >= 0 ? constant : 0),
                      HBX_OK);
            const std::string what = at(l, level) + " K " + std::to_string(c.k.K) + " border " + std::to_string(constant);
            for (int plane : {0, 1}) {
              // which - 1 is the index of the single requested plane: which = 2 selects plane 1,
              // dy, and expects plane 0 to be unchanged.
              const bool wanted = which == 0 || which == plane + 1;
              expectImage(
                  plane ? dy : dx,
                  [&](uint32_t x, uint32_t y) {
                    // Both returns of this lambda must be int for its return type to be deduced,
                    // so the literal is left without an int16_t cast.
                    if (!wanted) return 0x1234;
                    auto g = deriv(src, x, y, c.k, constant);
                    return sat16(plane ? g.second : g.first);
                  },
                  what + (plane ? " dy" : " dx"));
            }
          });
        }
    }
}

TEST(Sobel, RejectionsAndOptionValues) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(16, 8);
  Image<int16_t> dx(16, 8), dy(16, 8);
  // The fill comes before the loop and is never renewed, so the payload check also catches a write
  // made by a rejected call at an earlier level.
  dx.plane.fill(kKeep);
  for (int level = 0; level < 4; ++level) {
    hbxtest::setLevel(hbx::slot::hbxFilterSobel5x5u8s16, level);
    EXPECT_EQ(hbxFilterSobel5x5u8s16(s.data(), 16, 8, 0, nullptr, nullptr, 0, 0, 0), HBX_BAD_ARGUMENT);
    // A packed row is 16 * 2 = 32 bytes, so a stride of 31 is one byte short.
    EXPECT_EQ(hbxFilterSobel5x5u8s16(s.data(), 16, 8, 0, dx.data(), nullptr, 31, 0, 0), HBX_BAD_ARGUMENT);
    // Option 0 accepts no value other than 0, option 1 takes a value in 0..255, and options 2 and
    // -1 do not exist. Only the first element names std::pair, because that is enough to fix the
    // type of the whole list.
    for (auto [o1, o2] : {std::pair{0, 1}, {1, 256}, {1, -1}, {2, 0}, {-1, 0}})
      EXPECT_EQ(hbxFilterSobel5x5u8s16(s.data(), 16, 8, 0, dx.data(), nullptr, 0, o1, o2), HBX_BAD_ARGUMENT) << o1 << " " << o2;
    EXPECT_EQ(dx.plane.payload(), std::vector<uint8_t>(32 * 8, kKeep)) << level;
  }
  // A single null plane is allowed; only leaving out both is an error.
  EXPECT_EQ(hbxFilterSobel3x3u8s16(s.data(), 16, 8, 0, nullptr, dy.data(), 0, 0, 0), HBX_OK);
  hbxtest::LogCapture log;
  Image<uint8_t> d(16, 8);
  // No status is read from these two calls, so the error log is the evidence: one line for the
  // null source and one for a source stride of 15 under a width of 16. The capture is created
  // after the rejected calls above to keep them out of the count.
  hbxFilterSobel3x3u8(nullptr, 16, 8, d.data());
  hbxFilterSobel3x3u8_v2(s.data(), 16, 8, 15, d.data(), 0);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 2u);
}

// ---- Gradients --------------------------------------------------------------------------------

enum class Out { S16, S8, F32 };
// One row of the gradient table. pairs means dx and dy alternate in the first buffer and the
// second buffer is ignored; otherwise each has its own plane. Several rows may share a slot, since
// the v1 and v2 revisions are switched together.
struct Form {
  const char* name;
  hbx::SlotRef slot;
  const Kernel& k;
  bool pairs;
  Out out;
  // Calls the entry point with the source, result buffers and result stride (0 allowed).
  std::function<void(const uint8_t*, uint32_t, uint32_t, uint32_t, void*, void*, uint32_t)> call;
};

template <class T>
T* as(void* p) {
  return static_cast<T*>(p);
}

// Builds the table once, on first use, and returns a reference that stays valid for the rest of
// the run. The names carry meaning: checkForm expects packed rows when a name contains "v1", so a
// new row should contain it only if its entry point takes no result stride. The lambdas of those
// rows drop the stride argument.
const std::vector<Form>& forms() {
  namespace sl = hbx::slot;
  static const std::vector<Form> all = {
      {"central pairs s16 v1", sl::hbxImageGradientInterleaveds16, kCentral, true, Out::S16,
       [](auto s, auto w, auto h, auto ss, void* a, void*, uint32_t) { hbxImageGradientInterleaveds16(s, w, h, ss, as<int16_t>(a)); }},
      {"central pairs s16 v2", sl::hbxImageGradientInterleaveds16, kCentral, true, Out::S16,
       [](auto s, auto w, auto h, auto ss, void* a, void*, uint32_t gs) { hbxImageGradientInterleaveds16_v2(s, w, h, ss, as<int16_t>(a), gs); }},
      {"central pairs f32 v1", sl::hbxImageGradientInterleavedf32, kCentral, true, Out::F32,
       [](auto s, auto w, auto h, auto ss, void* a, void*, uint32_t) { hbxImageGradientInterleavedf32(s, w, h, ss, as<float>(a)); }},
      {"central pairs f32 v2", sl::hbxImageGradientInterleavedf32, kCentral, true, Out::F32,
       [](auto s, auto w, auto h, auto ss, void* a, void*, uint32_t gs) { hbxImageGradientInterleavedf32_v2(s, w, h, ss, as<float>(a), gs); }},
      {"central planes s16 v1", sl::hbxImageGradientPlanars16, kCentral, false, Out::S16,
       [](auto s, auto w, auto h, auto ss, void* a, void* b, uint32_t) { hbxImageGradientPlanars16(s, w, h, ss, as<int16_t>(a), as<int16_t>(b)); }},
      {"central planes s16 v2", sl::hbxImageGradientPlanars16, kCentral, false, Out::S16,
       [](auto s, auto w, auto h, auto ss, void* a, void* b, uint32_t ds) { hbxImageGradientPlanars16_v2(s, w, h, ss, as<int16_t>(a), as<int16_t>(b), ds); }},
      {"central planes f32 v1", sl::hbxImageGradientPlanarf32, kCentral, false, Out::F32,
       [](auto s, auto w, auto h, auto ss, void* a, void* b, uint32_t) { hbxImageGradientPlanarf32(s, w, h, ss, as<float>(a), as<float>(b)); }},
      {"central planes f32 v2", sl::hbxImageGradientPlanarf32, kCentral, false, Out::F32,
       [](auto s, auto w, auto h, auto ss, void* a, void* b, uint32_t ds) { hbxImageGradientPlanarf32_v2(s, w, h, ss, as<float>(a), as<float>(b), ds); }},
      {"sobel pairs s16 v1", sl::hbxImageGradientSobelInterleaveds16, kSobel3, true, Out::S16,
       [](auto s, auto w, auto h, auto ss, void* a, void*, uint32_t) { hbxImageGradientSobelInterleaveds16(s, w, h, ss, as<int16_t>(a)); }},
      {"sobel pairs s16 v2", sl::hbxImageGradientSobelInterleaveds16, kSobel3, true, Out::S16,
       [](auto s, auto w, auto h, auto ss, void* a, void*, uint32_t gs) { hbxImageGradientSobelInterleaveds16_v2(s, w, h, ss, as<int16_t>(a), gs); }},
      {"sobel pairs s16 v3", sl::hbxImageGradientSobelInterleaveds16_v3, kSobel3, true, Out::S16,
       [](auto s, auto w, auto h, auto ss, void* a, void*, uint32_t gs) { hbxImageGradientSobelInterleaveds16_v3(s, w, h, ss, as<int16_t>(a), gs); }},
      {"sobel pairs f32 v1", sl::hbxImageGradientSobelInterleavedf32, kSobel3, true, Out::F32,
       [](auto s, auto w, auto h, auto ss, void* a, void*, uint32_t) { hbxImageGradientSobelInterleavedf32(s, w, h, ss, as<float>(a)); }},
      {"sobel pairs f32 v2", sl::hbxImageGradientSobelInterleavedf32, kSobel3, true, Out::F32,
       [](auto s, auto w, auto h, auto ss, void* a, void*, uint32_t gs) { hbxImageGradientSobelInterleavedf32_v2(s, w, h, ss, as<float>(a), gs); }},
      {"sobel planes s16 v1", sl::hbxImageGradientSobelPlanars16, kSobel3, false, Out::S16,
       [](auto s, auto w, auto h, auto ss, void* a, void* b, uint32_t) { hbxImageGradientSobelPlanars16(s, w, h, ss, as<int16_t>(a), as<int16_t>(b)); }},
      {"sobel planes s16 v2", sl::hbxImageGradientSobelPlanars16, kSobel3, false, Out::S16,
       [](auto s, auto w, auto h, auto ss, void* a, void* b, uint32_t ds) { hbxImageGradientSobelPlanars16_v2(s, w, h, ss, as<int16_t>(a), as<int16_t>(b), ds); }},
      {"sobel planes s16 v3", sl::hbxImageGradientSobelPlanars16_v3, kSobel3, false, Out::S16,
       [](auto s, auto w, auto h, auto ss, void* a, void* b, uint32_t ds) { hbxImageGradientSobelPlanars16_v3(s, w, h, ss, as<int16_t>(a), as<int16_t>(b), ds); }},
      {"sobel planes s8 v1", sl::hbxImageGradientSobelPlanars8, kSobel3, false, Out::S8,
       [](auto s, auto w, auto h, auto ss, void* a, void* b, uint32_t) { hbxImageGradientSobelPlanars8(s, w, h, ss, as<int8_t>(a), as<int8_t>(b)); }},
      {"sobel planes s8 v2", sl::hbxImageGradientSobelPlanars8, kSobel3, false, Out::S8,
       [](auto s, auto w, auto h, auto ss, void* a, void* b, uint32_t ds) { hbxImageGradientSobelPlanars8_v2(s, w, h, ss, as<int8_t>(a), as<int8_t>(b), ds); }},
      {"sobel planes f32 v1", sl::hbxImageGradientSobelPlanarf32, kSobel3, false, Out::F32,
       [](auto s, auto w, auto h, auto ss, void* a, void* b, uint32_t) { hbxImageGradientSobelPlanarf32(s, w, h, ss, as<float>(a), as<float>(b)); }},
      {"sobel planes f32 v2", sl::hbxImageGradientSobelPlanarf32, kSobel3, false, Out::F32,
       [](auto s, auto w, auto h, auto ss, void* a, void* b, uint32_t ds) { hbxImageGradientSobelPlanarf32_v2(s, w, h, ss, as<float>(a), as<float>(b), ds); }},
      {"scharr pairs s16", sl::hbxImageGradientScharrInterleaveds16, kScharr, true, Out::S16,
       [](auto s, auto w, auto h, auto ss, void* a, void*, uint32_t gs) { hbxImageGradientScharrInterleaveds16(s, w, h, ss, as<int16_t>(a), gs); }},
  };
  return all;
}

size_t elemSize(Out o) { return o == Out::S16 ? 2 : (o == Out::S8 ? 1 : 4); }

// The element of plane `plane` (pairs: 0 dx, 1 dy) at output (c, r), from the model.
double modelAt(const Form& f, const Image<uint8_t>& s, uint32_t c, uint32_t r, int plane) {
  // Interleaved output holds only interior pixels, so pair (0, 0) belongs to source pixel (1, 1).
  // Planar output covers the whole image and needs no shift.
  const uint32_t e = f.pairs ? 1 : 0;
  auto g = deriv(s, c + e, r + e, f.k);
  const int v = plane ? g.second : g.first;
  // The shift brings the 3x3 range of -1020..1020 into int8_t and rounds towards minus infinity:
  // 1020 becomes 127, -1020 becomes -128 and -1 stays -1. A division by 8 would give -127 and 0
  // for the last two.
  return f.out == Out::S8 ? (v >> 3) : v;
}
// Returns a double because it represents int8_t, int16_t and float values exactly, which lets
// checkForm compare with != for all three types. memcpy avoids reading the byte buffer through a
// pointer of another type.
double read(const Plane& p, Out o, uint32_t x, uint32_t y) {
  const uint8_t* b = p.row(y) + x * elemSize(o);
  if (o == Out::S8) return static_cast<int8_t>(*b);
  if (o == Out::S16) {
    int16_t v;
    std::memcpy(&v, b, 2);
    return v;
  }
  float v;
  std::memcpy(&v, b, 4);
  return v;
}

// Runs one form at a size and layout; interleaved outputs are exactly h - 2 rows.
void checkForm(const Form& f, const Layout& l, int level) {
  Image<uint8_t> src(l);
  randomize(src, l.width * 7 + l.height);
  const size_t es = elemSize(f.out);
  // A 3x3 kernel has no interior pixel when either side is below 3. The pair forms must then write
  // nothing, so a one-element plane is enough to notice a stray write, and the subtraction of 2 is
  // not reached with values that would wrap.
  const bool empty = f.pairs && (l.width < 3 || l.height < 3);
  const uint32_t ow = f.pairs ? (empty ? 1 : 2 * (l.width - 2)) : l.width, oh = f.pairs ? (empty ? 1 : l.height - 2) : l.height;
  // First revisions write packed rows.
  const bool packed = l.zeroStride || std::string(f.name).find("v1") != std::string::npos;
  const uint32_t rowBytes = static_cast<uint32_t>(ow * es);
  // Padding is counted in elements here, so the stride remains a multiple of the element size.
  const uint32_t stride = packed ? rowBytes : rowBytes + static_cast<uint32_t>(l.pad * es);
  // The offset is rounded down to a whole element: an offset of 3 becomes 2 for int16_t and 0 for
  // float. This keeps the result pointer aligned relative to the start of the buffer.
  Plane p0(rowBytes, oh, stride, static_cast<uint32_t>(l.offset - l.offset % es)), p1(rowBytes, oh, stride, 0);
  // The source stride and the result stride become 0 together, while the planes keep their real
  // packed stride for the comparison.
  f.call(src.data(), src.w, src.h, l.zeroStride ? 0 : src.stride(), p0.data(), f.pairs ? nullptr : p1.data(),
         l.zeroStride ? 0 : stride);
  const std::string what = std::string(f.name) + " " + at(l, level);
  if (empty) {
    EXPECT_TRUE(p0.untouched()) << what;
    return;
  }
  // Reporting stops early so that a wholly wrong image does not flood the log. The inner plane
  // loop does not test the limit, so a form can report four mismatches when the last pair fails
  // twice.
  int bad = 0;
  for (uint32_t r = 0; r < oh && bad < 3; ++r)
    for (uint32_t c = 0; c < (f.pairs ? ow / 2 : ow) && bad < 3; ++c)
      for (int plane : {0, 1}) {
        const double got = f.pairs ? read(p0, f.out, 2 * c + plane, r) : read(plane ? p1 : p0, f.out, c, r);
        const double want = modelAt(f, src, c, r, plane);
        if (got != want) ADD_FAILURE() << what << " at (" << c << ", " << r << ") plane " << plane << ": " << got << " != " << want, ++bad;
      }
  EXPECT_TRUE(p0.guardsIntact() && p1.guardsIntact()) << what;
}

TEST(Gradients, EveryFormAtEachLevelMatchesItsKernel) {
  // The level loop is innermost, so a layout is run through the slot's levels before the next
  // layout starts.
  for (const Form& f : forms())
    for (const Layout& l : layoutsFor(1, 1, 1))
      hbxtest::atEachLevel(f.slot, [&](int level) { checkForm(f, l, level); });
}

TEST(Gradients, FloatSourceSobelAtEachLevel) {
  for (const Layout& l : layoutsFor(4, 1, 1)) {
    Image<float> src(l);
    src.fill([](uint32_t x, uint32_t y) { return std::sin(0.7f * x) * 100.0f + 0.37f * y * y; });
    // Coordinates are clamped on both axes, which repeats the edge pixels outside the image.
    auto s = [&](int64_t x, int64_t y) { return src.at(clampTo(x, src.w), clampTo(y, src.h)); };
    // Smooths vertically with weights 1, 2, 1. The brackets fix the order of the float additions;
    // regrouping them can change the last bit of the result.
    auto col = [&](int64_t x, int64_t y) { return (s(x, y - 1) + (s(x, y) + s(x, y))) + s(x, y + 1); };
    auto dif = [&](int64_t x, int64_t y) { return s(x, y + 1) - s(x, y - 1); };
    auto wantX = [&](uint32_t x, uint32_t y) { return col(clampTo(int64_t{x} + 1, src.w), y) - col(clampTo(int64_t{x} - 1, src.w), y); };
    auto wantY = [&](uint32_t x, uint32_t y) {
      const float m = dif(x, y);
      // Smooths the vertical differences horizontally with 1, 2, 1, again in a fixed order. wantX
      // works the other way round and subtracts two smoothed columns.
      return (dif(clampTo(int64_t{x} - 1, src.w), y) + (m + m)) + dif(clampTo(int64_t{x} + 1, src.w), y);
    };
    hbxtest::atEachLevel(hbx::slot::hbxImageGradientSobelPlanarf32f32, [&](int level) {
      Image<float> dx(l), dy(l), px(l.width, l.height), py(l.width, l.height);  // the first revision writes packed planes
      // The first revision takes its source stride in floats, hence the division by 4; v2 below
      // takes bytes. The local px hides the helper function of that name inside this lambda.
      hbxImageGradientSobelPlanarf32f32(src.data(), src.w, src.h, l.zeroStride ? 0 : src.stride() / 4, px.data(), py.data());
      hbxImageGradientSobelPlanarf32f32_v2(src.data(), src.w, src.h, strideArg(l, src), dx.data(), dy.data(), strideArg(l, dx));
      expectImage(px, wantX, at(l, level) + " dx v1");
      expectImage(py, wantY, at(l, level) + " dy v1");
      expectImage(dx, wantX, at(l, level) + " dx v2");
      expectImage(dy, wantY, at(l, level) + " dy v2");
    });
  }
}

TEST(Gradients, StrideArithmetic) {
  hbxtest::buildAllLevels();
  Image<uint8_t> src(40, 6, 24);  // srcStride 64
  randomize(src, 1);
  // The first revisions pass the packed pair rows: 32 and 64 bytes for w = 10, here exactly h - 2 rows.
  Plane g16(32, 4), g32(64, 4);
  hbxImageGradientInterleaveds16(src.data(), 10, 6, 64, g16.as<int16_t>());
  hbxImageGradientInterleavedf32(src.data(), 10, 6, 64, g32.as<float>());
  EXPECT_FALSE(g16.untouched());
  for (uint32_t r = 0; r < 4; ++r)
    for (uint32_t c = 0; c < 8; ++c) {
      // The central difference spelled out without the model: pair (c, r) is centred on source (c
      // + 1, r + 1), so dx spans columns c and c + 2 and dy spans rows r and r + 2.
      const int dx = int{src.at(c + 2, r + 1)} - src.at(c, r + 1), dy = int{src.at(c + 1, r + 2)} - src.at(c + 1, r);
      EXPECT_EQ(read(g16, Out::S16, 2 * c, r), dx);
      EXPECT_EQ(read(g32, Out::F32, 2 * c + 1, r), dy);
    }
  hbxtest::LogCapture log;
  Plane keep(4 * 40, 4);
  // A packed pair row for w = 40 is 38 * 4 = 152 bytes, so 4 * 40 - 9 = 151 is the largest stride
  // that is too small.
  hbxImageGradientInterleaveds16_v2(src.data(), 40, 6, 64, keep.as<int16_t>(), 4 * 40 - 9);
  // The stride is in floats here, so 15 falls one short of the width of 16.
  hbxImageGradientSobelPlanarf32f32(reinterpret_cast<const float*>(src.data()), 16, 6, 15, keep.as<float>(), keep.as<float>());
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 2u);
  EXPECT_TRUE(keep.untouched());
  // Planarf32_v2: srcStride 64 and dxyStride 0 give 256-byte rows.
  Plane dx(160, 6, 256), dy(160, 6, 256);
  hbxImageGradientPlanarf32_v2(src.data(), 40, 6, 64, dx.as<float>(), dy.as<float>(), 0);
  EXPECT_TRUE(dx.guardsIntact() && dy.guardsIntact());
  EXPECT_EQ(read(dx, Out::F32, 5, 5), int{src.at(6, 5)} - src.at(4, 5));
  // f32f32 with srcStride 0 and w = 16 reads 64-byte rows.
  Image<float> fs(16, 3), fx(16, 3), fy(16, 3);
  fs.fill([](uint32_t x, uint32_t y) { return float(x * x + 3 * y); });
  hbxImageGradientSobelPlanarf32f32(fs.data(), 16, 3, 0, fx.data(), fy.data());
  // The 3 * y term cancels between columns, leaving the smoothing weights' sum of 4 times 6 * 6 -
  // 4 * 4, which is 80.
  EXPECT_EQ(fx.at(5, 1), 4 * (36.0f - 16.0f));
}

TEST(Gradients, LevelRules) {
  hbxtest::buildAllLevels();
  // The buffers must hold the largest call below, 176 x 146 packed, or 25696 elements; 184 * 145 =
  // 26680 covers it although 146 exceeds the image height.
  Image<uint8_t> src(184, 145);
  Image<int16_t> dx(184, 145), dy(184, 145);
  auto planes2 = [&](uint32_t w, uint32_t h) {
    return hbxtest::levelOf([&] { hbxImageGradientPlanars16_v2(src.data(), w, h, 176, dx.data(), dy.data(), 352); });
  };
  auto planes1 = [&](uint32_t w, uint32_t h) {
    return hbxtest::levelOf([&] { hbxImageGradientPlanars16(src.data(), w, h, w, dx.data(), dy.data()); });
  };
  hbxtest::setLevel(hbx::slot::hbxImageGradientPlanars16, 2);
  // Running with the switch on and off shows that the size rule of v2 does not depend on it. 172 *
  // 144 = 24768 lies below the limit and falls back both times.
  for (int32_t checks : {1, 0}) {
    HW_constraint_checks_enable = checks;
    EXPECT_EQ(planes2(176, 144), 'Q') << checks;  // 25344 stays: a below rule
    EXPECT_EQ(planes2(172, 144), 'V') << checks;  // ungated
  }
  HW_constraint_checks_enable = 1;
  EXPECT_EQ(planes1(176, 144), 'V');  // at most, gated
  // 176 * 146 = 25696 is the first even height above the limit. Height 145 is also above it, at
  // 25520, yet still falls back because it is odd.
  EXPECT_EQ(planes1(176, 146), 'Q');
  EXPECT_EQ(planes1(176, 3), 'V');
  EXPECT_EQ(planes1(176, 145), 'V');  // odd h
  HW_constraint_checks_enable = 0;
  EXPECT_EQ(planes1(176, 144), 'Q');
  EXPECT_EQ(planes1(176, 3), 'Q');
  HW_constraint_checks_enable = 1;
  // Scharr: one rule for both accelerators, ungated; GPU-2 without the w term on Interleaveds16_v2.
  hbxtest::setLevel(hbx::slot::hbxImageGradientScharrInterleaveds16, 2);
  HW_constraint_checks_enable = 0;
  // The result has 178 - 2 = 176 pairs of 4 bytes in 144 - 2 = 142 rows.
  Plane pairs(4 * 176, 142);
  EXPECT_EQ(hbxtest::levelOf([&] { hbxImageGradientScharrInterleaveds16(src.data(), 178, 144, 184, pairs.as<int16_t>(), 0); }), 'Q');
  // Only the source address changes from the call above, so the fallback comes from its alignment
  // and applies even with the checks switched off.
  EXPECT_EQ(hbxtest::levelOf([&] { hbxImageGradientScharrInterleaveds16(src.data() + 1, 178, 144, 184, pairs.as<int16_t>(), 0); }), 'V');
  // The switch is global and is left at 1 for the tests that follow. EXPECT lets the test reach
  // this line after a mismatch, where ASSERT would return early.
  HW_constraint_checks_enable = 1;
  hbxtest::setLevel(hbx::slot::hbxImageGradientInterleavedf32, 3);
  Plane g(8 * 174, 142);
  EXPECT_EQ(hbxtest::levelOf([&] { hbxImageGradientInterleavedf32(src.data(), 176, 144, 176, g.as<float>()); }), 'G');
  EXPECT_EQ(hbxtest::levelOf([&] { hbxImageGradientInterleavedf32(src.data(), 172, 144, 176, g.as<float>()); }), 'V');
}

}  // namespace

namespace {

// The GPU programs build and run (with no OpenCL device the rows run their CPU cells, also
// without a line); their results are held to the models above at level 3.
TEST(EdgeGpu, ProgramsBuildWithoutErrorLines) {
  hbxtest::buildAllLevels();
  for (hbx::SlotRef s : {hbx::slot::hbxFilterDilate3x3u8, hbx::slot::hbxFilterErode3x3u8, hbx::slot::hbxFilterSobel3x3u8,
                         hbx::slot::hbxImageGradientInterleavedf32})
    hbxtest::setLevel(s, 3);
  Image<uint8_t> src(64, 16), dst(64, 16);
  // 64 x 16 pixels leave 62 x 14 interior ones, each with two floats.
  Image<float> grad(2 * 62, 14);
  randomize(src, 4);
  // The capture starts after the setup, so the count covers only the four filter calls. Pixel
  // results are not compared here.
  hbxtest::LogCapture log;
  hbxFilterDilate3x3u8(src.data(), 64, 16, dst.data());
  hbxFilterErode3x3u8(src.data(), 64, 16, dst.data());
  hbxFilterSobel3x3u8(src.data(), 64, 16, dst.data());
  hbxImageGradientInterleavedf32(src.data(), 64, 16, 64, grad.data());
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 0u) << (log.lines.empty() ? "" : log.lines[0].text);
}

}  // namespace
