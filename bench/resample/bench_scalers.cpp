// Scaling to any size, 1920x1080 to 1280x720 (and 2x up for the polyphase forms), beside
// OpenCV's resize and libyuv's ScalePlane.
#include <libyuv/scale.h>

#include <opencv2/imgproc.hpp>

#include "bench/resample/bench_resample.h"

namespace benchresample {
namespace {
// Adds the free-size scaling entries that bench_resample.cpp requests by calling registerScalers.
// Each operation is held in an Op so that the same callable can be registered against both OpenCV
// and libyuv, with yuvScale and cvResize adapting those libraries to the shared images. Sources
// and results use the common src and dst buffers, so an entry leaves its output to be overwritten
// by the next.
constexpr uint32_t kDw = 1280, kDh = 720;

void yuvScale(Images& im, uint32_t dw, uint32_t dh, libyuv::FilterMode mode) {
  libyuv::ScalePlane(im.src.data, kW, kW, kH, im.dst.data, dw, dw, dh, mode);
}
void cvResize(Images& im, uint32_t dw, uint32_t dh, int mode) {
  // A header over dst with the target size, so cv::resize finds a fitting output and does not
  // allocate. The zero scale factors make it derive them from that size.
  cv::Mat d = out(im, dw, dh);
  cv::resize(im.src, d, d.size(), 0, 0, mode);
}
}  // namespace

void registerScalers() {
  namespace s = hbx::slot;
  const Op nn = [](Images& im) { hbxScaleDownNNu8(im.src.data, kW, kH, 0, im.dst.data, kDw, kDh, 0); };
  registerOp("ScaleNN", s::hbxScaleDownNNu8, nn, "OpenCV", [](Images& im) { cvResize(im, kDw, kDh, cv::INTER_NEAREST); });
  registerOp("ScaleNN", s::hbxScaleDownNNu8, nn, "libyuv", [](Images& im) { yuvScale(im, kDw, kDh, libyuv::kFilterNone); });
  const Op bl = [](Images& im) { hbxScaleDownBLu8(im.src.data, kW, kH, 0, im.dst.data, kDw, kDh, 0); };
  registerOp("ScaleBL", s::hbxScaleDownBLu8, bl, "OpenCV", [](Images& im) { cvResize(im, kDw, kDh, cv::INTER_LINEAR); });
  registerOp("ScaleBL", s::hbxScaleDownBLu8, bl, "libyuv", [](Images& im) { yuvScale(im, kDw, kDh, libyuv::kFilterBilinear); });
  // The area scaler's levels share one driver: level 0 runs it with the reference kernels.
  const Op mn = [](Images& im) {
    // Registration sets the level in the table but installs no kernels, so the operation does that
    // on each call, before scaling.
    hbxImplTable[s::hbxScaleDownMNu8.index] == HBX_LEVEL_REFERENCE ? uCHelper() : uVHelper();
    hbxScaleDownMNu8(im.src.data, kW, kH, 0, im.dst.data, kDw, kDh, 0);
  };
  registerOp("ScaleMN", s::hbxScaleDownMNu8, mn, "OpenCV", [](Images& im) { cvResize(im, kDw, kDh, cv::INTER_AREA); });
  registerOp("ScaleMN", s::hbxScaleDownMNu8, mn, "libyuv", [](Images& im) { yuvScale(im, kDw, kDh, libyuv::kFilterBox); });
  // Doubling both sides uses the whole of dst, which is 3840x2160.
  const Op cubic = [](Images& im) { hbxScaleUpPolyu8(im.src.data, kW, kH, 0, im.dst.data, 2 * kW, 2 * kH, 0); };
  registerOp("ScaleCubic2x", s::hbxScaleUpPolyu8, cubic, "OpenCV", [](Images& im) { cvResize(im, 2 * kW, 2 * kH, cv::INTER_CUBIC); });
  // The same slot as ScaleBL, here enlarging to 2880x1620. The product comes before the division,
  // because 3 / 2 in integers is 1.
  const Op blUp = [](Images& im) { hbxScaleDownBLu8(im.src.data, kW, kH, 0, im.dst.data, kW * 3 / 2, kH * 3 / 2, 0); };
  registerOp("ScaleBLUp3To2", s::hbxScaleDownBLu8, blUp, "OpenCV", [](Images& im) { cvResize(im, kW * 3 / 2, kH * 3 / 2, cv::INTER_LINEAR); });
}

}  // namespace benchresample
