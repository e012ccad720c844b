// Foreground-mask clean-up at every layout and level against a model built from OpenCV's connected
// components.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <random>

#include "runtime/entry.h"
#include "tests/features/heap_probe.h"
#include "tests/support/hbxtest.h"

namespace {

// Blobs (8-connected) below minBlob pixels go; then holes (4-connected background away from
// the outer rows and columns) of at most maxHole pixels are filled.
cv::Mat model(const cv::Mat& in, uint32_t minBlob, uint32_t maxHole) {
  cv::Mat fg = in != 0, labels, stats, centroids;
  const int blobs = cv::connectedComponentsWithStats(fg, labels, stats, centroids, 8);
  for (int y = 0; y < fg.rows; ++y)
    for (int x = 0; x < fg.cols; ++x) {
      const int l = labels.at<int>(y, x);
      // Label 0 is the background, whose area must not be tested against minBlob.
      if (l > 0 && l < blobs && uint32_t(stats.at<int>(l, cv::CC_STAT_AREA)) < minBlob) fg.at<uint8_t>(y, x) = 0;
    }
  // Taken after the small blobs are gone, so a removed speck counts as background: a hole of 8
  // pixels around a 1-pixel speck has area 9 by now, and a maxHole of 8 no longer fills it.
  cv::Mat bg = fg == 0;
  const int regions = cv::connectedComponentsWithStats(bg, labels, stats, centroids, 4);
  for (int l = 1; l < regions; ++l) {
    const int left = stats.at<int>(l, cv::CC_STAT_LEFT), top = stats.at<int>(l, cv::CC_STAT_TOP);
    // The bounding box touches an outer row or column exactly when the region does. Such a region
    // is open to the outside and is no hole, whatever its size.
    const bool frame = left == 0 || top == 0 || left + stats.at<int>(l, cv::CC_STAT_WIDTH) == fg.cols ||
                       top + stats.at<int>(l, cv::CC_STAT_HEIGHT) == fg.rows;
    if (frame || uint32_t(stats.at<int>(l, cv::CC_STAT_AREA)) > maxHole) continue;
    // labels is not recomputed, so filling one hole does not change the numbers of the others.
    fg.setTo(255, labels == l);
  }
  return fg;
}

cv::Mat randomMask(std::mt19937& rng, uint32_t w, uint32_t h) {
  cv::Mat m(int(h), int(w), CV_8U, cv::Scalar(0));
  const double p = (rng() % 60) / 100.0;
  std::uniform_real_distribution<double> u(0, 1);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      if (u(rng) < p) m.at<uint8_t>(int(y), int(x)) = uint8_t(1 + rng() % 255);
  for (int i = 0, n = int(rng() % 4); i < n; ++i) {
    const cv::Point a(int(rng() % w), int(rng() % h)), b(a.x + int(rng() % (w / 2 + 1)), a.y + int(rng() % (h / 2 + 1)));
    cv::rectangle(m, a, b, cv::Scalar(200), cv::FILLED);
    // Clearing the inside leaves a frame 2 pixels thick around a hole: a rectangle from x = 3 to 9
    // is cleared from 5 to 7. OpenCV clips the parts outside the image.
    cv::rectangle(m, a + cv::Point(2, 2), b - cv::Point(2, 2), cv::Scalar(0), cv::FILLED);
  }
  return m;
}

// Copies the whole buffer at once, so m must be continuous, as the result of model is.
std::vector<uint8_t> bytes(const cv::Mat& m) { return std::vector<uint8_t>(m.datastart, m.dataend); }

TEST(SegmentFGMask, MatchesTheComponentModelOnEveryLayoutAndLevel) {
  std::mt19937 rng(8);
  const std::pair<uint32_t, uint32_t> params[] = {{0, 0}, {1, 1}, {3, 4}, {6, 0}, {0, 20}, {40, 0xFFFFFFFFu}};
  hbxtest::atEachLevel(hbx::slot::hbxSegmentFGMasku8, [&](int level) {
    heapprobe::reset();
    for (const hbxtest::Layout& l : hbxtest::standardLayouts())
      for (auto [minBlob, maxHole] : params) {
        const cv::Mat in = randomMask(rng, l.width, l.height);
        hbxtest::Plane p(l.width, l.height, l.width + l.pad, l.offset);
        for (uint32_t y = 0; y < l.height; ++y) std::memcpy(p.row(y), in.ptr(int(y)), l.width);
        hbxSegmentFGMasku8(p.data(), l.width, l.height, p.stride(), minBlob, maxHole);
        EXPECT_EQ(p.payload(), bytes(model(in, minBlob, maxHole)))
            << hbxtest::describe(l) << " blob " << minBlob << " hole " << maxHole << " level " << level;
        EXPECT_TRUE(p.guardsIntact());
      }
    // Checked once per level, after the whole set of layouts: each block taken through the hooks
    // must have been given back.
    EXPECT_EQ(heapprobe::live(), 0u);
    EXPECT_GT(heapprobe::allocations(), 0u);  // working memory goes through the hooks
  });
  hbxSetOperationMode(HBX_OP_EXT_REFERENCE);
}

}  // namespace
