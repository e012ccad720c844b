// The transforms against OpenCV: cv::dct / cv::idct on 8x8 blocks, cv::dft with complex
// output, and box normalisation composed from cv::boxFilter of x and x^2.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/filter/transform_test.h"

namespace {

// The upper bound of a uniform fill is exclusive, so 256 allows the value 255. The fixed seed
// makes the image the same in each run.
cv::Mat randomImage(int w, int h, int seed) {
  cv::Mat m(h, w, CV_8U);
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, 0, 256);
  return m;
}

TEST(TransformsPeer, DctMatchesOpenCvBlocks) {
  const int w = 64, h = 40;
  const cv::Mat img = randomImage(w, h, 1);
  hbxtest::atEachLevel(hbx::slot::hbxDCTu8, [&](int level) {
    // atEachLevel handles only the forward slot, so the inverse is moved to the same level by
    // hand.
    hbxtest::setLevel(hbx::slot::hbxIDCTs16, level);
    cv::Mat c(h, w, CV_16S), back(h, w, CV_8U);
    hbxDCTu8(img.data, w, h, static_cast<uint32_t>(img.step), c.ptr<int16_t>(), static_cast<uint32_t>(c.step));
    for (int by = 0; by < h; by += 8)
      for (int bx = 0; bx < w; bx += 8) {
        cv::Mat block, want;
        // Pixels are centred by subtracting 128 before the transform, so a flat block of 128 has
        // only zero coefficients.
        img(cv::Rect(bx, by, 8, 8)).convertTo(block, CV_32F, 1.0, -128.0);
        cv::dct(block, want);
        // Our coefficients are rounded to integers while OpenCV's stay float, so they may differ
        // by half a unit plus a little float error.
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x)
            ASSERT_NEAR(c.at<int16_t>(by + y, bx + x), want.at<float>(y, x), 0.5 + 1e-3) << bx + x << "," << by + y << " level " << level;
        // The inverse of OpenCV's coefficients, rounded, against ours of our own coefficients.
        cv::Mat coef, inv;
        c(cv::Rect(bx, by, 8, 8)).convertTo(coef, CV_32F);
        cv::idct(coef, inv);
        // Undoes the centring; the conversion that follows rounds and clamps to 0..255.
        inv += 128.0;
        inv.convertTo(inv, CV_8U);
        // Inverts one 8 x 8 block inside the larger images: the pointers start at the block, while
        // the strides remain those of the whole images, in bytes.
        hbxIDCTs16(c.ptr<int16_t>(by) + bx, 8, 8, static_cast<uint32_t>(c.step), back.ptr(by) + bx, static_cast<uint32_t>(back.step));
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x) ASSERT_NEAR(back.at<uint8_t>(by + y, bx + x), inv.at<uint8_t>(y, x), 1);
      }
  });
}

TEST(TransformsPeer, FftMatchesOpenCvDft) {
  for (const cv::Size size : {cv::Size(64, 32), cv::Size(256, 128), cv::Size(8, 1)}) {
    const cv::Mat img = randomImage(size.width, size.height, 2);
    cv::Mat f, want;
    img.convertTo(f, CV_32F);
    // Asks for the full complex spectrum; by default a real input gives OpenCV's packed
    // half-spectrum, which could not be compared element by element.
    cv::dft(f, want, cv::DFT_COMPLEX_OUTPUT);
    double top = 0;
    // The tolerance scales with the largest component, since float error grows with the size of
    // the sums. For 256 x 128 the zero-frequency term is near 32768 * 127.5, about 4.2 million,
    // which allows a difference of about 42.
    cv::minMaxLoc(cv::abs(want), nullptr, &top);
    hbxtest::atEachLevel(hbx::slot::hbxFFTu8, [&](int level) {
      cv::Mat got(size, CV_32FC2);
      ASSERT_EQ(hbxFFTu8(img.data, size.width, size.height, 0, got.ptr<float>(), 0), HBX_OK);
      EXPECT_LE(cv::norm(got, want, cv::NORM_INF), 1e-5 * top) << size << " level " << level;
      // The inverse against OpenCV's scaled real inverse.
      hbxtest::setLevel(hbx::slot::hbxIFFTf32, level);
      cv::Mat back(size, CV_8U), ref;
      // The input width counts floats, two per complex value, hence 2 * size.width.
      ASSERT_EQ(hbxIFFTf32(want.ptr<float>(), 2 * size.width, size.height, 0, back.data, 0), HBX_OK);
      cv::dft(want, ref, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT);
      ref.convertTo(ref, CV_8U);
      EXPECT_LE(cv::norm(back, ref, cv::NORM_INF), 1.0) << size;
      // Stricter than the comparison with OpenCV above: going forward and back must restore the
      // original pixels exactly.
      EXPECT_EQ(cv::norm(back, img, cv::NORM_INF), 0.0) << size;
    });
  }
}

TEST(TransformsPeer, BoxNormalisationMatchesBoxFilters) {
  const int w = 97, h = 41;
  const cv::Mat img = randomImage(w, h, 3);
  cv::Mat f;
  img.convertTo(f, CV_32F, 1.0 / 255);
  for (const cv::Size box : {cv::Size(3, 3), cv::Size(7, 5), cv::Size(4, 4)}) {
    // OpenCV's default anchor is the box's centre (size / 2), as here; the border is left out by
    // comparing the interior only.
    cv::Mat m, q;
    cv::boxFilter(f, m, CV_32F, box, cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
    cv::boxFilter(f.mul(f), q, CV_32F, box, cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
    // The variance is the mean of the squares minus the square of the mean. Rounding can make it
    // slightly negative on flat areas, so it is clamped at 0 before the root.
    cv::Mat var = q - m.mul(m);
    cv::Mat sd;
    cv::sqrt(cv::max(var, 0.0), sd);
    // The floor of 1 / 1024 on the deviation keeps nearly flat windows from dividing by almost
    // zero.
    cv::Mat want = (f - m) / cv::max(sd, 1.0 / 1024);
    hbxtest::atEachLevel(hbx::slot::hbxNormalizeLocalBoxf32, [&](int level) {
      cv::Mat got(h, w, CV_32F);
      ASSERT_EQ(hbxNormalizeLocalBoxf32(f.ptr<float>(), w, h, 0, box.width, box.height, 0, got.ptr<float>(), 0), HBX_OK);
      // Keeps only pixels whose window lies wholly inside the image. For the 4 x 4 box the columns
      // run from 2 to 94, and a window reaching from x - 2 to x + 1 ends at 95 at most, inside the
      // width of 97.
      const cv::Rect inner(box.width / 2, box.height / 2, w - box.width, h - box.height);
      EXPECT_LE(cv::norm(got(inner), want(inner), cv::NORM_INF), 2e-3) << box << " level " << level;
    });
  }
}

}  // namespace
