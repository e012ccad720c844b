// Integrals, histograms, statistics and moments against OpenCV.
#include <opencv2/imgproc.hpp>

#include <cmath>

#include "tests/filter/sums_test.h"

namespace {

using namespace sumstest;

// Runs integrals, histograms, statistics, equalization and moments on generated images and
// compares them with OpenCV's results for the same pixels. view wraps an Image as a cv::Mat header
// without copying, so the image must outlive the Mat and both sides read the same memory. The
// tests compute the OpenCV reference once per input, then switch the library's level through its
// slot and repeat the call; the moments test switches between uCHelper and uVHelper instead.
// Counts and sums are compared exactly, while statistics and moments use a tolerance.
cv::Mat view(Image<uint8_t>& s) { return cv::Mat(s.h, s.w, CV_8U, s.data(), s.stride()); }

TEST(SumsPeer, IntegralsEqualOpenCV) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(97, 61, 5, 3);
  randomize(s, 1);
  cv::Mat sum, sq, tilted;
  // OpenCV's integrals have an extra zero row and column at the top and left, so a 97 x 61 source
  // gives 98 x 62 entries.
  cv::integral(view(s), sum, sq, tilted, CV_32S, CV_64F);
  for (int level : {0, 1, 3}) {
    hbxtest::setLevel(hbx::slot::hbxIntegrateImageu8, level);
    Image<uint32_t> t(98, 62);
    hbxIntegrateImageu8_v2(s.data(), 97, 61, s.stride(), t.data(), 0);
    expectImage(t, [&](int x, int y) { return static_cast<uint32_t>(sum.at<int32_t>(y, x)); }, "sum");
  }
  Image<int32_t> tt(98, 62);
  hbxTiltedIntegralu8s32(s.data(), 97, 61, s.stride(), tt.data(), 0);
  expectImage(tt, [&](int x, int y) { return tilted.at<int32_t>(y, x); }, "tilted");
  Image<uint32_t> is(97, 61);
  Image<uint64_t> iq(97, 61);
  hbxIntegrateImageu8u64(s.data(), 97, 61, s.stride(), is.data(), iq.data(), 0, 0);
  // This form has no zero border: entry (0, 0) already includes pixel (0, 0), so it matches
  // OpenCV's entry (1, 1).
  expectImage(is, [&](int x, int y) { return static_cast<uint32_t>(sum.at<int32_t>(y + 1, x + 1)); }, "inclusive sum");
  expectImage(iq, [&](int x, int y) { return static_cast<uint64_t>(sq.at<double>(y + 1, x + 1)); }, "inclusive sqsum");
  // A patch is the integral of the region of interest; squared sums in 32 bits as CV_32S.
  cv::Mat ps, pq;
  // The sums start at the corner of the rectangle, not of the image. The squared sum is at most 40
  // * 30 * 255 * 255 = 78030000, which fits in 32 bits.
  cv::integral(view(s)(cv::Rect(10, 7, 40, 30)), ps, pq, CV_32S, CV_32S);
  Image<uint32_t> a(41, 31), b(41, 31);
  hbxIntegratePatchu8_v2(s.data(), 97, 61, s.stride(), 10, 7, 40, 30, a.data(), b.data());
  expectImage(a, [&](int x, int y) { return static_cast<uint32_t>(ps.at<int32_t>(y, x)); }, "patch sum");
  expectImage(b, [&](int x, int y) { return static_cast<uint32_t>(pq.at<int32_t>(y, x)); }, "patch sqsum");
}

TEST(SumsPeer, HistogramsAndStatisticsAgreeWithOpenCV) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(640, 120, 8, 0);
  randomize(s, 2);
  const cv::Rect r(13, 9, 600, 100);
  const cv::Mat roi = view(s)(r);
  cv::Mat hist;
  const int channels = 0, size = 256;
  const float range[] = {0, 256};
  const float* ranges = range;
  cv::calcHist(&roi, 1, &channels, cv::Mat(), hist, 1, &size, &ranges);
  cv::Scalar mean, sd;
  cv::meanStdDev(roi, mean, sd);
  const double n = double(r.width) * r.height;
  for (int level : {0, 1, 3}) {
    hbxtest::setLevel(hbx::slot::hbxImageIntensityHistogram, level);
    hbxtest::setLevel(hbx::slot::hbxImageIntensityStats, level);
    Image<uint32_t> h(256, 1);
    hbxImageIntensityHistogram(s.data(), s.stride(), r.x, r.y, r.width, r.height, h.data());
    // calcHist returns float counts, which are exact here because the region has only 60000
    // pixels.
    expectImage(h, [&](int v, int) { return static_cast<uint32_t>(hist.at<float>(v)); }, "calcHist");
    float m = 0, v = 0;
    hbxImageIntensityStats(s.data(), s.stride(), r.x, r.y, r.width, r.height, &m, &v);
    EXPECT_NEAR(m, mean[0], 1e-5 * mean[0]);
    // meanStdDev divides by n, so its variance is scaled by n / (n - 1). For the values 0 and 2 it
    // gives 1, and the sample variance is 2.
    EXPECT_NEAR(v, sd[0] * sd[0] * n / (n - 1), 1e-5 * v) << "sample variance";
  }
  // Spatial cells of 256 bins are calcHist of each cell.
  Image<uint32_t> grid(256 * 6, 1);
  hbxImageSpatialHistogramu8(s.data(), 640, 120, s.stride(), 32, 3, 2, grid.data());
  for (int cy = 0; cy < 2; ++cy)
    for (int cx = 0; cx < 3; ++cx) {
      // Cell edges are rounded down separately, so 640 columns split at 213 and 426 into widths of
      // 213, 213 and 214 with no pixel lost.
      const cv::Mat cell = view(s)(cv::Rect(cx * 640 / 3, cy * 60, (cx + 1) * 640 / 3 - cx * 640 / 3, 60));
      const int bins = 32;
      cv::Mat ch;
      cv::calcHist(&cell, 1, &channels, cv::Mat(), ch, 1, &bins, &ranges);
      // Cells are stored row by row with 32 bins each: bin 5 of cell (1, 1) is at (3 + 1) * 32 + 5
      // = 133.
      for (int b = 0; b < 32; ++b) ASSERT_EQ(grid.at((cy * 3 + cx) * 32 + b, 0), ch.at<float>(b)) << cx << " " << cy;
    }
}

TEST(SumsPeer, EqualizationEqualsOpenCV) {
  hbxtest::buildAllLevels();
  for (uint32_t seed : {1u, 2u, 3u}) {
    Image<uint8_t> s(333, 77, 3, 1), d(333, 77);
    randomize(s, seed);
    // Rewrites each pixel from its own old value, giving ranges of 20..69, 40..139 and 60..209 for
    // the three seeds, so equalization has unused levels to stretch over.
    s.fill([&](uint32_t x, uint32_t y) { return static_cast<uint8_t>(seed * 20 + s.at(x, y) % (50 * seed)); });
    cv::Mat want;
    cv::equalizeHist(view(s), want);
    for (int level : {0, 1}) {
      hbxtest::setLevel(hbx::slot::hbxImageHistogramEqualizeu8, level);
      hbxImageHistogramEqualizeu8(s.data(), 333, 77, s.stride(), d.data(), 0);
      expectImage(d, [&](int x, int y) { return want.at<uint8_t>(y, x); }, "equalizeHist");
    }
  }
}

void expectMoments(const hbxMoments& m, const cv::Moments& w, const char* what) {
  // Walks the struct as an array, which relies on hbxMoments holding 24 consecutive doubles from
  // m00 on. The small absolute term covers moments whose expected value is 0.
  const double* a = &m.m00;
  const double* b = &w.m00;  // cv::Moments holds the same 24 values in the same order
  for (int k = 0; k < 24; ++k) EXPECT_NEAR(a[k], b[k], 1e-9 * std::fabs(b[k]) + 1e-12) << what << " value " << k;
}

TEST(SumsPeer, MomentsAgreeWithOpenCV) {
  hbxtest::buildAllLevels();
  Image<uint8_t> s(203, 111, 5, 0);
  randomize(s, 6);
  Image<int32_t> t(70, 50);
  // Gives values from -90000 to 165000, so negative pixels are covered too; a source value of 90
  // gives a zero, which matters in binary mode.
  t.fill([&](uint32_t x, uint32_t y) { return static_cast<int32_t>(s.at(x, y)) * 1000 - 90000; });
  cv::Mat t64;
  // cv::moments does not take CV_32S, and a double holds each int32_t exactly.
  cv::Mat(50, 70, CV_32S, t.data()).convertTo(t64, CV_64F);
  Image<float> f(70, 50);
  f.fill([&](uint32_t x, uint32_t y) { return s.at(x, y) / 7.0f - 3.0f; });
  for (bool vectorKernels : {false, true}) {
    vectorKernels ? uVHelper() : uCHelper();
    for (int binary : {0, 1}) {
      hbxMoments m;
      hbxImageMomentsu8(s.data(), 203, 111, s.stride(), &m, binary);
      expectMoments(m, cv::moments(view(s), binary), "u8");
      hbxImageMomentss32(t.data(), 70, 50, 0, &m, binary);
      expectMoments(m, cv::moments(t64, binary), "s32 as CV_64F");
      hbxImageMomentsf32(f.data(), 70, 50, 0, &m, binary);
      expectMoments(m, cv::moments(cv::Mat(50, 70, CV_32F, f.data()), binary), "f32");
    }
  }
}

}  // namespace
