// Contour drawing against OpenCV: found contours, thickness 1, 8-connected lines, exact, on
// grey and interleaved images, all at once and one by one, with an offset.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <climits>
#include <random>

#include "tests/support/hbxtest.h"

namespace {

// The contours found here are handed to OpenCV point for point, so a mismatch comes from drawing
// and not from two ways of finding.
TEST(ContourDrawingPeer, FoundContoursMatchDrawContoursExactly) {
  hbxtest::buildAllLevels();
  const uint32_t w = 160, h = 120;
  std::mt19937 rng(11);
  for (int round = 0; round < 6; ++round) {
    cv::Mat blobs(h, w, CV_8U, cv::Scalar(0));
    for (int b = 0; b < 20; ++b)
      cv::circle(blobs, {int(rng() % w), int(rng() % h)}, 3 + rng() % 20, cv::Scalar(b % 3 == 2 ? 0 : 255), -1);
    cv::Mat work = blobs.clone();
    const uint32_t maxContours = 126;
    uint32_t count = 0;
    std::vector<uint32_t> holes(maxContours), counts(maxContours), words(8 * w * h);
    std::vector<uint32_t*> starts(maxContours);
    std::vector<int32_t> hier(4 * maxContours);
    hbxContourHandle* handle = hbxFindContoursAllocate(w);
    // A freshly made Mat has no row padding, so w is its stride. The search overwrites its input,
    // hence the clone.
    hbxFindContoursTreeu8(work.data, w, h, w, maxContours, &count, holes.data(), counts.data(), starts.data(),
                          words.data(), uint32_t(words.size()), hier.data(), handle);
    hbxFindContoursDelete(handle);
    ASSERT_GT(count, 2u);
    std::vector<std::vector<cv::Point>> cvContours(count);
    std::vector<cv::Vec4i> cvHier(count);
    for (uint32_t c = 0; c < count; ++c) {
      for (uint32_t i = 0; i < counts[c]; ++i) cvContours[c].push_back({int(starts[c][2 * i]), int(starts[c][2 * i + 1])});
      // ours: next, previous, child, parent; OpenCV's the same order
      cvHier[c] = {hier[4 * c], hier[4 * c + 1], hier[4 * c + 2], hier[4 * c + 3]};
    }
    // Runs from (-3, 2) in round 0 to (2, -3) in round 5, so over the rounds the contours move
    // towards each of the four edges.
    const cv::Point off(round - 3, 2 - round);
    for (int level = 0; level < 4; ++level) {
      hbxtest::setLevel(hbx::slot::hbxDrawContouru8, level);
      hbxtest::setLevel(hbx::slot::hbxDrawContourInterleavedu8, level);
      cv::Mat want(h, w, CV_8U, cv::Scalar(0)), got(h, w, CV_8U, cv::Scalar(0));
      // INT_MAX with no hierarchy makes OpenCV draw all contours, which matches index -1 and depth
      // 0 below.
      cv::drawContours(want, cvContours, -1, cv::Scalar(77), 1, cv::LINE_8, cv::noArray(), INT_MAX, off);
      hbxDrawContouru8(got.data, w, h, w, -1, 0, &count, counts.data(), holes.data(), starts.data(), hier.data(),
                       off.x, off.y, 77, 1);
      EXPECT_EQ(cv::countNonZero(want != got), 0) << "round " << round << " level " << level;
      // Every third contour is drawn alone on a black image, so a wrong index or a relative drawn
      // along with it shows.
      for (uint32_t c = 0; c < count; c += 3) {
        cv::Mat want3(h, w, CV_8UC3, cv::Scalar::all(0)), got3(h, w, CV_8UC3, cv::Scalar::all(0));
        cv::drawContours(want3, cvContours, int(c), cv::Scalar(10, 20, 30), 1, cv::LINE_8, cvHier, 0, off);
        // Stride 0 stands for 3 * 160 = 480 bytes, the row size of got3. The colours 10, 20, 30
        // are split over three arguments in the order of the Scalar.
        hbxDrawContourInterleavedu8(got3.data, w, h, 0, int32_t(c), 0, &count, counts.data(), nullptr,
                                    starts.data(), hier.data(), off.x, off.y, 10, 1, nullptr, 20, nullptr, 30);
        EXPECT_EQ(cv::norm(want3, got3, cv::NORM_INF), 0) << "round " << round << " contour " << c;
      }
    }
  }
}

}  // namespace
