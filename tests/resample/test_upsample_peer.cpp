// Linear 2x up-sampling against OpenCV's linear resize (one axis) and libyuv's bilinear scale
// (both axes); the interleaved forms equal the planar ones per byte of the pair.
#include <gtest/gtest.h>
#include <libyuv/scale.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "hobixopt.h"
#include "tests/support/hbxtest.h"

namespace {

// For every image size and each of the three scale pairs, one peer image is computed first, and
// the planar and interleaved forms must then equal it byte for byte at each level that is run; a
// maximum-norm of 0.0 allows no rounding difference.
TEST(UpsamplePeer, EqualsLinearResizeAndBilinearScale) {
  for (const cv::Size size : {cv::Size(640, 360), cv::Size(7, 3), cv::Size(2, 2)}) {
    cv::Mat img(size, CV_8UC1), pairs(size, CV_8UC2);
    cv::randu(img, 0, 256);
    cv::randu(pairs, 0, 256);
    cv::Mat ch[2];
    cv::split(pairs, ch);
    // Each row ties a planar function and its slot to the interleaved pair. sx and sy size the
    // output and choose the peer, so {1, 2} on 7x3 gives 7x6.
    const struct {
      int sx, sy;
      hbx::SlotRef slot, pairSlot;
      void (*f)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);
      void (*pf)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t);
    } forms[] = {
        {1, 2, hbx::slot::hbxUpsampleVerticalu8, hbx::slot::hbxUpsampleVerticalInterleavedu8, hbxUpsampleVerticalu8,
         hbxUpsampleVerticalInterleavedu8},
        {2, 1, hbx::slot::hbxUpsampleHorizontalu8, hbx::slot::hbxUpsampleHorizontalInterleavedu8,
         hbxUpsampleHorizontalu8, hbxUpsampleHorizontalInterleavedu8},
        {2, 2, hbx::slot::hbxUpsample2Du8, hbx::slot::hbxUpsample2DInterleavedu8, hbxUpsample2Du8,
         hbxUpsample2DInterleavedu8},
    };
    for (const auto& f : forms) {
      const cv::Size out(size.width * f.sx, size.height * f.sy);
      // OpenCV judges the forms that stretch one axis and libyuv the one that stretches both.
      auto peer = [&](const cv::Mat& s) {
        cv::Mat d(out, CV_8UC1);
        if (f.sx == 2 && f.sy == 2)
          libyuv::ScalePlane(s.data, static_cast<int>(s.step), s.cols, s.rows, d.data, static_cast<int>(d.step), out.width,
                             out.height, libyuv::kFilterBilinear);
        else
          cv::resize(s, d, out, 0, 0, cv::INTER_LINEAR);
        return d;
      };
      // The interleaved forms are judged by the peer of each split channel, so a swap or mix of
      // the two bytes of a pair shows.
      const cv::Mat want = peer(img), want0 = peer(ch[0]), want1 = peer(ch[1]);
      hbxtest::atEachLevel(f.slot, [&](int level) {
        cv::Mat got(out, CV_8UC1);
        // Strides of 0 mean packed rows, which holds because these matrices are allocated whole
        // and continuous.
        f.f(img.data, size.width, size.height, 0, got.data, 0);
        EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << size << " " << f.sx << "x" << f.sy << " level " << level;
      });
      hbxtest::atEachLevel(f.pairSlot, [&](int level) {
        cv::Mat got(out, CV_8UC2), g[2];
        f.pf(pairs.data, size.width, size.height, 0, got.data, 0);
        cv::split(got, g);
        EXPECT_EQ(cv::norm(g[0], want0, cv::NORM_INF), 0.0) << size << " pairs " << f.sx << "x" << f.sy << " level " << level;
        EXPECT_EQ(cv::norm(g[1], want1, cv::NORM_INF), 0.0) << size << " pairs " << f.sx << "x" << f.sy << " level " << level;
      });
    }
  }
}

}  // namespace
