// The colour conversions against the peers where they agree exactly: the repacking against
// OpenCV's cvtColor, the luma against libyuv's full-range grey.
#include <libyuv.h>

#include <cstring>
#include <opencv2/imgproc.hpp>

#include "hobixopt.h"
#include "tests/support/hbxtest.h"
#include "tests/support/targets.h"

namespace {

using RepackFn = void(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);

struct Entry {
  const char* name;
  RepackFn* fn;
  int srcBytes, dstBytes;
  int peer;  // the cvtColor code that agrees exactly
};
#define E(n, b, d, cv) Entry{#n, &n, b, d, cv}
const Entry kEntries[] = {
    E(hbxColorRGB565ToRGB888u8, 2, 3, cv::COLOR_BGR5652BGR),
    E(hbxColorRGB565ToRGBA8888u8, 2, 4, cv::COLOR_BGR5652BGRA),
    E(hbxColorRGB565ToBGR888u8, 2, 3, cv::COLOR_BGR5652RGB),
    E(hbxColorRGB565ToBGRA8888u8, 2, 4, cv::COLOR_BGR5652RGBA),
    E(hbxColorRGB888ToRGB565u8, 3, 2, cv::COLOR_BGR2BGR565),
    E(hbxColorRGB888ToRGBA8888u8, 3, 4, cv::COLOR_BGR2BGRA),
    E(hbxColorRGB888ToBGR565u8, 3, 2, cv::COLOR_RGB2BGR565),
    E(hbxColorRGB888ToBGR888u8, 3, 3, cv::COLOR_BGR2RGB),
    E(hbxColorRGB888ToBGRA8888u8, 3, 4, cv::COLOR_BGR2RGBA),
    E(hbxColorRGBA8888ToRGB565u8, 4, 2, cv::COLOR_BGRA2BGR565),
    E(hbxColorRGBA8888ToRGB888u8, 4, 3, cv::COLOR_BGRA2BGR),
    E(hbxColorRGBA8888ToBGR565u8, 4, 2, cv::COLOR_RGBA2BGR565),
    E(hbxColorRGBA8888ToBGR888u8, 4, 3, cv::COLOR_BGRA2RGB),
    E(hbxColorRGBA8888ToBGRA8888u8, 4, 4, cv::COLOR_BGRA2RGBA),
};
#undef E

// OpenCV names the channels the other way round (its BGR is this byte order), with the same
// 565 packing: no low-bit copy when expanding, truncation when packing.
TEST(ColorPeer, RepackAgreesWithOpenCv) {
  hbxtest::buildAllLevels();
  cv::setNumThreads(1);
  const uint32_t w = 333, h = 7;
  for (const Entry& e : kEntries) {
    SCOPED_TRACE(e.name);
    cv::Mat src(h, w, e.srcBytes == 2 ? CV_8UC2 : e.srcBytes == 3 ? CV_8UC3 : CV_8UC4), peer;
    cv::randu(src, 0, 256);
    cv::cvtColor(src, peer, e.peer);
    ASSERT_EQ(peer.elemSize(), size_t(e.dstBytes));
    hbxtest::withEachKernelSet([&](bool vectorKernels) {
      cv::Mat dst(h, w, peer.type(), cv::Scalar::all(0));
      e.fn(src.data, w, h, static_cast<uint32_t>(src.step), dst.data, static_cast<uint32_t>(dst.step));
      EXPECT_EQ(cv::norm(dst, peer, cv::NORM_INF), 0) << (vectorKernels ? "vector" : "reference");
    });
  }
}

// libyuv's full-range grey from RGB24 and ARGB (byte 0 blue, as here) agrees exactly with the luma.
TEST(ColorPeer, LumaAgreesWithLibyuvJ400) {
  hbxtest::buildAllLevels();
  constexpr uint32_t w = 4096, h = 4096;  // every RGB888 colour once
  for (int bytes : {3, 4}) {
    std::vector<uint8_t> src(size_t{w} * h * bytes), peer(size_t{w} * h), y(size_t{w} * h), c(size_t{w} * h);
    for (uint32_t v = 0; v < w * h; ++v) {
      uint8_t* p = &src[size_t{v} * bytes];
      p[0] = v & 0xFF, p[1] = v >> 8 & 0xFF, p[2] = v >> 16;
      if (bytes == 4) p[3] = 255;
    }
    if (bytes == 3)
      libyuv::RGB24ToJ400(src.data(), w * 3, peer.data(), w, w, h);
    else
      libyuv::ARGBToJ400(src.data(), w * 4, peer.data(), w, w, h);
    hbxtest::withEachKernelSet([&](bool vectorKernels) {
      (bytes == 3 ? hbxColorRGB888ToYCbCr420PseudoPlanaru8 : hbxColorRGBA8888ToYCbCr420PseudoPlanaru8)(
          src.data(), w, h, 0, y.data(), c.data(), 0, 0);
      EXPECT_EQ(std::memcmp(y.data(), peer.data(), y.size()), 0)
          << (bytes == 3 ? "RGB24ToJ400" : "ARGBToJ400") << (vectorKernels ? " vector" : " reference");
    });
  }
}

}  // namespace
