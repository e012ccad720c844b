// Motion-history update against OpenCV on integer timestamps.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/optflow/motempl.hpp>

#include <random>

#include "tests/support/hbxtest.h"

namespace {

TEST(MotionHistoryPeer, MatchesUpdateMotionHistoryOverFrames) {
  hbxtest::buildAllLevels();
  const uint32_t w = 67, h = 23;
  std::mt19937 rng(5);
  for (int level = 0; level < HBX_NUM_LEVELS; ++level) {
    hbxtest::setLevel(hbx::slot::hbxUpdateMotionHistoryu8s32, level);
    cv::Mat sil(h, w, CV_8U), peer(h, w, CV_32F, cv::Scalar(0));
    std::vector<int32_t> mhi(size_t{w} * h, 0);
    for (int32_t t = 1; t <= 12; ++t) {
      for (uint32_t i = 0; i < w * h; ++i) sil.data[i] = rng() % 5 == 0 ? 255 : 0;
      hbxUpdateMotionHistoryu8s32(sil.data, w, h, 0, mhi.data(), 0, t, 4);
      cv::motempl::updateMotionHistory(sil, peer, t, 4);
      for (uint32_t i = 0; i < w * h; ++i)
        ASSERT_EQ(static_cast<float>(mhi[i]), peer.at<float>(i / w, i % w)) << "level " << level << " frame " << t;
    }
  }
}

}  // namespace
