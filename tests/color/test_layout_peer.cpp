// Layout conversions, interleaving, combination and extraction against libyuv and OpenCV, which
// move the same bytes: exact equality at levels 0 and 1, with the vector kernels selected.
#include <libyuv.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "hobixopt.h"
#include "tests/support/hbxtest.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The generator is seeded, so a failing comparison repeats with the same bytes on the next run.
// Each plane in a test takes its own seed, which makes swapped planes show up as a mismatch. The
// cast keeps the low 8 bits of each 32-bit draw.
Bytes randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& v : b) v = static_cast<uint8_t>(rng());
  return b;
}

// Both must stay even, because the tests size chroma as W / 2 * H / 2. That evaluates left to
// right: 198 / 2 = 99, 99 * 66 = 6534, 6534 / 2 = 3267, which is 99 * 33.
constexpr uint32_t W = 198, H = 66;  // 99 x 33 chroma, odd both ways

// Runs body at levels 0 and 1 of every slot named, with the vector kernels selected.
void atCpuLevels(std::initializer_list<hbx::SlotRef> slots, const std::function<void()>& body) {
  hbxtest::buildAllLevels();
  uVHelper();
  for (int level : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    // Every listed slot moves to the same level before body runs, so a body that calls two or
    // three entry points has them all at that level.
    for (hbx::SlotRef s : slots) hbxtest::setLevel(s, level);
    body();
  }
}

TEST(LayoutPeer, I420ToNV12AndBack) {
  const Bytes y = randomBytes(W * H, 1), u = randomBytes(W / 2 * H / 2, 2), v = randomBytes(W / 2 * H / 2, 3);
  atCpuLevels({hbx::slot::hbxColorYCbCr420PlanarToYCbCr420PseudoPlanaru8, hbx::slot::hbxColorYCbCr420PseudoPlanarToYCbCr420Planaru8}, [&] {
    Bytes y1(W * H), uv1(W * H / 2), y2(W * H), uv2(W * H / 2);
    // The 0 strides stand for tightly packed rows, and the buffers are sized for exactly that.
    // libyuv has to be given the same distances explicitly.
    hbxColorYCbCr420PlanarToYCbCr420PseudoPlanaru8(y.data(), u.data(), v.data(), W, H, 0, 0, 0, y1.data(), uv1.data(), 0, 0);
    // The interleaved plane has stride W: 99 Cb/Cr pairs of two bytes each make 198 bytes.
    libyuv::I420ToNV12(y.data(), W, u.data(), W / 2, v.data(), W / 2, y2.data(), W, uv2.data(), W, W, H);
    EXPECT_EQ(y1, y2);
    EXPECT_EQ(uv1, uv2);
    Bytes yb(W * H), ub(u.size()), vb(v.size()), yc(W * H), uc(u.size()), vc(v.size());
    // Both libraries read back the same y1 and uv1, so this comparison still means something when
    // the forward one has failed, as EXPECT_EQ does not stop the test.
    hbxColorYCbCr420PseudoPlanarToYCbCr420Planaru8(y1.data(), uv1.data(), W, H, 0, 0, yb.data(), ub.data(), vb.data(), 0, 0, 0);
    libyuv::NV12ToI420(y1.data(), W, uv1.data(), W, yc.data(), W, uc.data(), W / 2, vc.data(), W / 2, W, H);
    EXPECT_EQ(yb, yc);
    EXPECT_EQ(ub, uc);
    EXPECT_EQ(vb, vc);
  });
}

TEST(LayoutPeer, InterleavingMatchesMergeAndSplit) {
  const Bytes a = randomBytes(W * H, 4), b = randomBytes(W * H, 5);
  atCpuLevels({hbx::slot::hbxInterleaveu8, hbx::slot::hbxDeinterleaveu8, hbx::slot::hbxChannelCombine2Planesu8}, [&] {
    Bytes ours(2 * W * H), theirs(2 * W * H), combined(2 * W * H);
    // Bytes of a land at even offsets and bytes of b at odd ones, the order in which MergeUVPlane
    // places its first and second plane.
    hbxInterleaveu8(a.data(), b.data(), W, H, 0, 0, ours.data(), 0);
    libyuv::MergeUVPlane(a.data(), W, b.data(), W, theirs.data(), 2 * W, W, H);
    EXPECT_EQ(ours, theirs);
    // Combining two full-size planes must give the same bytes as interleaving them, so one libyuv
    // result serves as reference for both entry points.
    EXPECT_EQ(hbxChannelCombine2Planesu8(a.data(), W, H, 0, b.data(), 0, combined.data(), 0), HBX_OK);
    EXPECT_EQ(combined, theirs);
    cv::Mat merged;
    // These headers wrap the vectors without copying. The const_cast is there because the cv::Mat
    // constructor takes a non-const pointer; merge only reads its inputs.
    cv::merge(std::vector<cv::Mat>{cv::Mat(H, W, CV_8U, const_cast<uint8_t*>(a.data())),
                                   cv::Mat(H, W, CV_8U, const_cast<uint8_t*>(b.data()))},
              merged);
    // total() counts pixels, not bytes: 198 * 66 = 13068 pixels of two channels give 26136 bytes.
    // Reading them as one block relies on merge having allocated a continuous matrix.
    EXPECT_EQ(Bytes(merged.data, merged.data + merged.total() * 2), ours);
    Bytes p0(W * H), p1(W * H), q0(W * H), q1(W * H);
    // The width counts pairs, so a source row is 2 * W = 396 bytes long and each output row W
    // bytes.
    hbxDeinterleaveu8(ours.data(), W, H, 0, p0.data(), 0, p1.data(), 0);
    libyuv::SplitUVPlane(ours.data(), 2 * W, q0.data(), W, q1.data(), W, W, H);
    EXPECT_EQ(p0, q0);
    EXPECT_EQ(p1, q1);
    // Closes the round trip: the first plane must equal the original input, not just libyuv's
    // split.
    EXPECT_EQ(p0, a);
  });
}

TEST(LayoutPeer, CombinationsMatchMergePlanes) {
  const Bytes a = randomBytes(W * H, 6), b = randomBytes(W * H, 7), c = randomBytes(W * H, 8), d = randomBytes(W * H, 9);
  atCpuLevels({hbx::slot::hbxChannelCombine3Planesu8, hbx::slot::hbxChannelCombine4Planesu8}, [&] {
    Bytes three(3 * W * H), rgb(3 * W * H), four(4 * W * H), argb(4 * W * H);
    EXPECT_EQ(hbxChannelCombine3Planesu8(a.data(), W, H, 0, b.data(), 0, c.data(), 0, three.data(), 0), HBX_OK);
    libyuv::MergeRGBPlane(a.data(), W, b.data(), W, c.data(), W, rgb.data(), 3 * W, W, H);
    EXPECT_EQ(three, rgb);
    EXPECT_EQ(hbxChannelCombine4Planesu8(a.data(), W, H, 0, b.data(), 0, c.data(), 0, d.data(), 0, four.data(), 0), HBX_OK);
    // libyuv names ARGB after a little-endian word, so its bytes in memory run B, G, R, A. Passing
    // c as red and a as blue therefore gives a, b, c, d in memory, the order the four-plane
    // combination writes.
    libyuv::MergeARGBPlane(c.data(), W, b.data(), W, a.data(), W, d.data(), W, argb.data(), 4 * W, W, H);
    EXPECT_EQ(four, argb);
    cv::Mat merged;
    cv::merge(std::vector<cv::Mat>{cv::Mat(H, W, CV_8U, const_cast<uint8_t*>(a.data())),
                                   cv::Mat(H, W, CV_8U, const_cast<uint8_t*>(b.data())),
                                   cv::Mat(H, W, CV_8U, const_cast<uint8_t*>(c.data()))},
              merged);
    EXPECT_EQ(Bytes(merged.data, merged.data + merged.total() * 3), three);
  });
}

TEST(LayoutPeer, ExtractionMatchesSplitAndExtractChannel) {
  const Bytes rgba = randomBytes(4 * W * H, 10), yuyv = randomBytes(2 * W * H, 11);
  atCpuLevels({hbx::slot::hbxChannelExtractu8}, [&] {
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(testing::Message() << "byte " << k);
      Bytes ours(W * H);
      // A packed layout has a single plane, hence the null pointers for the second and third.
      // Channels 0 to 3 pick bytes 0 to 3 of the pixel, and ASSERT stops before a comparison with
      // unfilled output.
      ASSERT_EQ(hbxChannelExtractu8(rgba.data(), W, H, 0, nullptr, 0, nullptr, 0, k, HBX_LAYOUT_RGBA8888, ours.data(), W), HBX_OK);
      cv::Mat theirs;
      cv::extractChannel(cv::Mat(H, W, CV_8UC4, const_cast<uint8_t*>(rgba.data())), theirs, k);
      EXPECT_EQ(ours, Bytes(theirs.data, theirs.data + theirs.total()));
      // An RGB888 pixel has no fourth byte, and planes[3] below would be out of range.
      if (k == 3) continue;
      // The same random bytes are now read as three-byte pixels, with channels 4 to 6 picking
      // bytes 0 to 2. Half the height needs 3 * 198 * 33 = 19602 bytes, well inside the 52272 of
      // the buffer.
      ASSERT_EQ(hbxChannelExtractu8(rgba.data(), W, H / 2, 0, nullptr, 0, nullptr, 0, 4 + k, HBX_LAYOUT_RGB888, ours.data(), W),
                HBX_OK);
      std::vector<cv::Mat> planes;
      cv::split(cv::Mat(H / 2, W, CV_8UC3, const_cast<uint8_t*>(rgba.data())), planes);
      // Only the first W * H / 2 bytes are compared, since the rest of ours still holds the result
      // of the RGBA extraction.
      EXPECT_EQ(Bytes(ours.begin(), ours.begin() + W * H / 2), Bytes(planes[k].data, planes[k].data + W * H / 2));
    }
    // Packed 4:2:2 against libyuv's 4:2:2 split.
    for (uint32_t layout : {HBX_LAYOUT_YUYV, HBX_LAYOUT_UYVY}) {
      // 4:2:2 halves chroma across but not down, so each chroma plane has 99 samples in all 66
      // rows.
      Bytes y(W * H), u(W / 2 * H), v(W / 2 * H);
      if (layout == HBX_LAYOUT_YUYV)
        libyuv::YUY2ToI422(yuyv.data(), 2 * W, y.data(), W, u.data(), W / 2, v.data(), W / 2, W, H);
      else
        libyuv::UYVYToI422(yuyv.data(), 2 * W, y.data(), W, u.data(), W / 2, v.data(), W / 2, W, H);
      // The order matters: index c pairs with channel 8 + c in the call below, so 8 is luma, 9 is
      // U and 10 is V.
      const Bytes* want[] = {&y, &u, &v};
      for (uint32_t c = 0; c < 3; ++c) {
        SCOPED_TRACE(testing::Message() << "layout " << layout << " channel " << c);
        Bytes ours(want[c]->size());
        // The width stays W for chroma too, as it describes the source image. Only the destination
        // stride shrinks, to 99.
        ASSERT_EQ(hbxChannelExtractu8(yuyv.data(), W, H, 0, nullptr, 0, nullptr, 0, 8 + c, layout, ours.data(), c ? W / 2 : W),
                  HBX_OK);
        EXPECT_EQ(ours, *want[c]);
      }
    }
  });
}

// Down-sampling keeps the even samples and rows, up-sampling repeats: nearest-neighbour resizing
// by 1:2 and 2:1 of each chroma plane.
TEST(LayoutPeer, ResamplingIsNearestNeighbourResizing) {
  const Bytes u = randomBytes(W * H, 12), v = randomBytes(W * H, 13), y = randomBytes(W * H, 14);
  atCpuLevels({hbx::slot::hbxColorYCbCr444PlanarToYCbCr420Planaru8, hbx::slot::hbxColorYCbCr420PlanarToYCbCr444Planaru8}, [&] {
    Bytes y1(W * H), u1(W / 2 * H / 2), v1(W / 2 * H / 2);
    hbxColorYCbCr444PlanarToYCbCr420Planaru8(y.data(), u.data(), v.data(), W, H, 0, 0, 0, y1.data(), u1.data(), v1.data(), 0, 0, 0);
    cv::Mat half;
    // At 2:1 nearest-neighbour maps output x to source 2x, so output sample 5 comes from column
    // 10, and rows work alike.
    cv::resize(cv::Mat(H, W, CV_8U, const_cast<uint8_t*>(u.data())), half, cv::Size(W / 2, H / 2), 0, 0, cv::INTER_NEAREST);
    EXPECT_EQ(u1, Bytes(half.data, half.data + half.total()));
    Bytes y2(W * H), u2(W * H), v2(W * H);
    // Up-sampling starts from the planes just produced, which the resize below reads as well, so
    // both sides share their input.
    hbxColorYCbCr420PlanarToYCbCr444Planaru8(y1.data(), u1.data(), v1.data(), W, H, 0, 0, 0, y2.data(), u2.data(), v2.data(), 0, 0, 0);
    cv::Mat full;
    // At 1:2 output x reads source x / 2 rounded down: columns 10 and 11 both repeat sample 5.
    cv::resize(cv::Mat(H / 2, W / 2, CV_8U, v1.data()), full, cv::Size(W, H), 0, 0, cv::INTER_NEAREST);
    EXPECT_EQ(v2, Bytes(full.data, full.data + full.total()));
  });
}

}  // namespace
