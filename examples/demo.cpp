// The library's first run on a machine: each operation mode, the capability word it saw, the
// version and which levels are usable here; then its first real job, an RGB image to YCbCr
// 4:2:0 and back at every usable level, timed, with the results written as PNG files.
//
//   hbx_demo [input.png [output prefix]]
//
// Without an input the demo draws a synthetic scene. Files written: <prefix>_input.png,
// <prefix>_luma.png (the Y plane), <prefix>_level<L>.png for each level, and <prefix>_smoothed.png and
// <prefix>_threshold.png (the luma plane smoothed and thresholded) (prefix: hbx_demo).
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "examples/edge_stage.h"
#include "examples/filter_stage.h"
#include "examples/png_write.h"
#include "hobixopt.h"

namespace {

struct Mode {
  hbxOperationMode value;
  const char* name;
};
const Mode kModes[] = {
    {HBX_OP_LOW_POWER, "low power"},      {HBX_OP_PERFORMANCE, "performance"}, {HBX_OP_CPU_OFFLOAD, "CPU offload"},
    {HBX_OP_CPU_ONLY, "CPU only"},        {HBX_OP_EXT_REFERENCE, "reference"}, {HBX_OP_EXT_VECTOR, "vector"},
    {HBX_OP_EXT_DSP, "DSP"},              {HBX_OP_EXT_GPU, "GPU"},
};

void countLevels(int counts[HBX_NUM_LEVELS]) {
  for (int l = 0; l < HBX_NUM_LEVELS; ++l) counts[l] = 0;
  for (int s = 0; s < HBX_NUM_FUNCS; ++s) ++counts[hbxImplTable[s] & 3];
  for (int i = 0; i < HBX_NUM_INTERNAL_FUNCS; ++i) ++counts[hbxInternalImplTable[i] & 3];
}

// ---- Images ---------------------------------------------------------------------------------

// A plane with 16-byte aligned rows whose stride is a multiple of 16, so that the DSP and GPU
// levels take it as it is.
struct Plane {
  Plane(uint32_t rowBytes, uint32_t rows, uint8_t fill = 0)
      : stride((rowBytes + 15) / 16 * 16), bytes(std::vector<uint8_t>(size_t{stride} * rows + 16, fill)) {}
  uint8_t* data() { return bytes.data() + (16 - reinterpret_cast<uintptr_t>(bytes.data()) % 16) % 16; }
  uint8_t* row(uint32_t r) { return data() + size_t{r} * stride; }
  uint32_t stride;
  std::vector<uint8_t> bytes;
};

struct Image {
  uint32_t w = 0, h = 0;
  Plane rgb{0, 0};  // R, G, B bytes
};

bool readPng(const char* path, Image& img) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path)) {
    std::fprintf(stderr, "%s: %s\n", path, png.message);
    return false;
  }
  png.format = PNG_FORMAT_RGB;
  img.w = png.width, img.h = png.height;
  img.rgb = Plane(3 * img.w, img.h);
  if (!png_image_finish_read(&png, nullptr, img.rgb.data(), static_cast<png_int_32>(img.rgb.stride), nullptr)) {
    std::fprintf(stderr, "%s: %s\n", path, png.message);
    return false;
  }
  return true;
}


// Colour bars over a grey ramp, a smooth hue wheel and fine stripes that show chroma
// sub-sampling at their edges.
Image syntheticScene(uint32_t w, uint32_t h) {
  Image img;
  img.w = w, img.h = h;
  img.rgb = Plane(3 * w, h);
  const uint8_t bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                              {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = img.rgb.row(y) + 3 * x;
      if (y < h / 3) {
        std::memcpy(p, bars[x * 8 / w], 3);
      } else if (y < 2 * h / 3) {
        const double dx = x - w / 2.0, dy = y - h / 2.0, a = std::atan2(dy, dx), r = std::hypot(dx, dy) / (h / 6.0);
        const double k = std::min(1.0, r);
        for (int c = 0; c < 3; ++c)
          p[c] = static_cast<uint8_t>(255 * ((1 - k) + k * (0.5 + 0.5 * std::cos(a - c * 2.0943951))));
      } else {
        const uint8_t ramp = static_cast<uint8_t>(x * 255 / std::max(1u, w - 1));
        const bool stripe = (x / 3 + y / 3) % 2;
        p[0] = stripe ? 255 : ramp, p[1] = ramp, p[2] = stripe ? ramp : 255;
      }
    }
  return img;
}

// ---- Levels ---------------------------------------------------------------------------------

// Selects one level for every operation that has an implementation there, with the reference
// kernels at level 0 and the vector kernels above it (when the vector unit is usable).
void selectLevel(int level, bool vector) {
  for (int s = 0; s < HBX_NUM_FUNCS; ++s)
    if (hbxFuncTable[s][level]) hbxImplTable[s] = level;
  if (level == 0 || !vector)
    uCHelper();
  else
    uVHelper();
}

double millisecondsOf(void (*step)(void*), void* arg) {
  double best = 1e30;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    step(arg);
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// The job: RGB to this library's RGB888 byte order (byte 0 blue for the YCbCr conversion), to
// YCbCr 4:2:0 planar, and back to RGB (R first).
struct Job {
  Image* img;
  Plane bgr, y, cb, cr, out;
  explicit Job(Image& i)
      : img(&i), bgr(3 * i.w, i.h), y(i.w, i.h), cb((i.w + 1) / 2, (i.h + 1) / 2, 128), cr((i.w + 1) / 2, (i.h + 1) / 2, 128),
        out(3 * i.w, i.h) {}
  static void toYCbCr(void* p) {
    Job& j = *static_cast<Job*>(p);
    hbxColorRGB888ToBGR888u8(j.img->rgb.data(), j.img->w, j.img->h, j.img->rgb.stride, j.bgr.data(), j.bgr.stride);
    hbxColorRGB888ToYCbCr420Planaru8(j.bgr.data(), j.img->w, j.img->h, j.bgr.stride, j.y.data(), j.cb.data(), j.cr.data(),
                                     j.y.stride, j.cb.stride, j.cr.stride);
  }
  static void toRgb(void* p) {
    Job& j = *static_cast<Job*>(p);
    hbxColorYCbCr420PlanarToRGB888u8(j.y.data(), j.cb.data(), j.cr.data(), j.img->w, j.img->h, j.y.stride, j.cb.stride,
                                     j.cr.stride, j.out.data(), j.out.stride);
  }
};

// Mean absolute difference per channel between the input and a result.
double meanError(Image& img, Plane& out) {
  double sum = 0;
  for (uint32_t y = 0; y < img.h; ++y)
    for (uint32_t x = 0; x < 3 * img.w; ++x) sum += std::abs(int{img.rgb.row(y)[x]} - int{out.row(y)[x]});
  return sum / (3.0 * img.w * img.h);
}

}  // namespace

int main(int argc, char** argv) {
  char version[6];
  hbxGetVersion(version, sizeof version);
  std::printf("hobixopt %s, %d processors\n", version, hbxAvailableProcessors());

  const hbxHardwareCaps caps = hbxAvailableHardware(HBX_OP_CPU_ONLY);
  const bool vector = caps & HBX_CAP_VECTOR, dsp = caps & HBX_CAP_DSP, gpu = caps & HBX_CAP_GPU;
  std::printf("capability word 0x%x:%s%s%s%s\n", caps, vector ? " vector" : "", dsp ? " DSP" : "", gpu ? " GPU" : "",
              (caps & HBX_CAP_MODES) ? " modes" : "");
  std::printf("usable levels: reference%s%s%s\n\n", vector ? ", vector" : "", dsp ? ", DSP" : "", gpu ? ", GPU" : "");

  std::printf("%-12s %6s  %9s %6s %4s %4s\n", "mode", "result", "reference", "vector", "DSP", "GPU");
  for (const Mode& m : kModes) {
    const int result = hbxSetOperationMode(m.value);
    int counts[HBX_NUM_LEVELS];
    countLevels(counts);
    std::printf("%-12s %6d  %9d %6d %4d %4d\n", m.name, result, counts[0], counts[1], counts[2], counts[3]);
  }

  // The job, at every usable level.
  const std::string prefix = argc > 2 ? argv[2] : "hbx_demo";
  Image img;
  if (argc > 1) {
    if (!readPng(argv[1], img)) return 1;
  } else {
    img = syntheticScene(1280, 720);
    writePng(prefix + "_input.png", img.w, img.h, img.rgb.data(), img.rgb.stride, false);
  }
  std::printf("\n%s: %ux%u, RGB to YCbCr 4:2:0 and back\n", argc > 1 ? argv[1] : "synthetic scene", img.w, img.h);
  std::printf("%-10s %14s %14s %12s  %s\n", "level", "to YCbCr ms", "to RGB ms", "mean error", "file");

  hbxSetOperationMode(HBX_OP_CPU_ONLY);
  const char* names[HBX_NUM_LEVELS] = {"reference", "vector", "DSP", "GPU"};
  const bool usable[HBX_NUM_LEVELS] = {true, vector, dsp, gpu};
  Job job(img);
  int status = 0;
  for (int level = 0; level < HBX_NUM_LEVELS; ++level) {
    if (!usable[level]) continue;
    selectLevel(level, vector);
    const double forward = millisecondsOf(&Job::toYCbCr, &job), back = millisecondsOf(&Job::toRgb, &job);
    const std::string file = prefix + "_level" + std::to_string(level) + ".png";
    if (!writePng(file, img.w, img.h, job.out.data(), job.out.stride, false)) status = 1;
    std::printf("%-10s %14.3f %14.3f %12.2f  %s\n", names[level], forward, back, meanError(img, job.out), file.c_str());
  }
  if (!writePng(prefix + "_luma.png", img.w, img.h, job.y.data(), job.y.stride, true)) status = 1;

  // Smoothing and a two-level image of the luma plane.
  if (filterStage(job.y.data(), img.w, img.h, job.y.stride, prefix + "_"))
    std::printf("\nluma smoothed (Gaussian 5x5) and thresholded (adaptive Gaussian 5x5): %s_smoothed.png, %s_threshold.png\n",
                prefix.c_str(), prefix.c_str());
  else
    status = 1;
  // Edges of the luma plane.
  if (edgeStage(job.y.data(), img.w, img.h, job.y.stride, prefix + "_"))
    std::printf("luma edges (Sobel 3x3, Canny 3x3): %s_sobel.png, %s_canny.png\n", prefix.c_str(), prefix.c_str());
  else
    status = 1;
  hbxCleanUp();
  return status;
}
