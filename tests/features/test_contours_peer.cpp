// All four modes of the contour finding against OpenCV's border following on random pictures.
#include <algorithm>
#include <cstring>
#include <map>
#include <opencv2/imgproc.hpp>
#include <string>

#include "tests/features/contours_test.h"
#include "tests/support/hbxtest.h"

namespace {

using namespace contourtest;

// The default branch serves Tree, so any mode without a case of its own is compared with
// RETR_TREE.
int cvMode(Mode m) {
  switch (m) {
    case Mode::External: return cv::RETR_EXTERNAL;
    case Mode::List: return cv::RETR_LIST;
    case Mode::Ccomp: return cv::RETR_CCOMP;
    default: return cv::RETR_TREE;
  }
}

// Children of `parent` in chain order (top level for -1), following next from the first.
template <class H>
std::vector<int> chain(const H& hier, int first) {
  std::vector<int> out;
  // A first of -1 gives an empty list. The size bound ends a cyclic next link after hier.size() +
  // 1 entries, so a broken hierarchy shows up as a wrong list instead of a hang.
  for (int i = first; i >= 0 && out.size() <= hier.size(); i = hier[i][0]) out.push_back(i);
  return out;
}

// Contours are paired by their points first, then the links are compared through that pairing. The
// picture comes by value because cv::Mat takes a non-const pointer.
void compareWithOpenCv(Mode m, std::vector<uint8_t> pic, uint32_t w, uint32_t h, const Result& r, const std::string& what) {
  std::vector<std::vector<cv::Point>> cvc;
  std::vector<cv::Vec4i> cvh;
  cv::findContours(cv::Mat(int(h), int(w), CV_8U, pic.data()), cvc, cvh, cvMode(m), cv::CHAIN_APPROX_NONE);
  if (labelled(m) && cvc.size() > 126) {  // ours stops at 126: each of them is one of OpenCV's
    ASSERT_EQ(r.count, 126u) << what;
    std::map<Points, int> seen;
    for (size_t i = 0; i < cvc.size(); ++i) {
      Points p;
      for (const cv::Point& q : cvc[i]) p.push_back({uint32_t(q.x), uint32_t(q.y)});
      seen[p] = int(i);
    }
    for (const Points& p : r.contours) EXPECT_TRUE(seen.count(p)) << what;
    return;
  }
  ASSERT_EQ(r.count, cvc.size()) << what;
  // The whole point list is the key, so a twin must have the same start pixel and the same walking
  // order, not merely the same set of pixels.
  std::map<Points, int> index;
  for (size_t i = 0; i < cvc.size(); ++i) {
    Points p;
    for (const cv::Point& q : cvc[i]) p.push_back({uint32_t(q.x), uint32_t(q.y)});
    index[p] = int(i);
  }
  std::vector<int> to(r.count);  // our contour -> OpenCV's
  for (uint32_t c = 0; c < r.count; ++c) {
    auto it = index.find(r.contours[c]);
    ASSERT_NE(it, index.end()) << what << " contour " << c << " has no OpenCV twin";
    to[c] = it->second;
  }
  if (!hasHierarchy(m)) return;
  // -1 means no parent and has no entry in the table, so it passes through unchanged.
  auto mapped = [&](int i) { return i < 0 ? -1 : to[i]; };
  // In both hierarchies slot 0 is the next sibling, 2 the first child and 3 the parent.
  std::vector<std::array<int, 4>> cvHier;
  for (const cv::Vec4i& v : cvh) cvHier.push_back({v[0], v[1], v[2], v[3]});
  std::vector<std::array<int, 4>> ours;
  for (const auto& h : r.hier) ours.push_back({h[0], h[1], h[2], h[3]});
  for (uint32_t c = 0; c < r.count; ++c) {
    EXPECT_EQ(cvHier[to[c]][3], mapped(r.hier[c][3])) << what << " parent of " << c;
    // Same children; OpenCV links siblings in the reverse order.
    std::vector<int> kids;
    for (int k : chain(ours, r.hier[c][2])) kids.push_back(to[k]);
    std::vector<int> cvKids = chain(cvHier, cvHier[to[c]][2]);
    std::reverse(cvKids.begin(), cvKids.end());
    EXPECT_EQ(kids, cvKids) << what << " children of " << c;
    if (m == Mode::Ccomp) {
      // With two levels only, having a parent is the same as being a hole.
      EXPECT_EQ(r.holes[c], uint32_t(r.hier[c][3] >= 0)) << what;
    }
    if (m == Mode::Tree) {
      // Borders alternate with nesting: depth 0 is an outer border, 1 a hole, 2 an outer border
      // inside that hole, so the lowest bit tells them apart.
      int depth = 0;
      for (int p = r.hier[c][3]; p >= 0; p = r.hier[p][3]) ++depth;
      EXPECT_EQ(r.holes[c], uint32_t(depth & 1)) << what;
    }
  }
  std::vector<int> top;
  // Starting at 0 requires contour 0 to be the first of the top-level siblings.
  for (int k : chain(ours, r.count ? 0 : -1)) top.push_back(to[k]);
  std::vector<int> cvTop;
  // OpenCV's top-level chain starts at the entry with neither a parent nor a previous sibling.
  for (size_t i = 0; i < cvHier.size(); ++i)
    if (cvHier[i][3] < 0 && cvHier[i][1] < 0) cvTop = chain(cvHier, int(i));
  std::reverse(cvTop.begin(), cvTop.end());
  EXPECT_EQ(top, cvTop) << what << " top level";
}

TEST(ContoursVsOpenCv, RandomPicturesInAllFourModes) {
  std::mt19937 rng(20240611);
  for (int i = 0; i < 400; ++i) {
    const uint32_t w = 3 + rng() % 60, h = 3 + rng() % 45, pad = rng() % 3 == 0 ? rng() % 9 : 0;
    const std::vector<uint8_t> pic = randomPicture(rng, w, h);
    for (Mode m : kModes) {
      hbxtest::Plane img(w, h, pad ? w + pad : 0, rng() % 4);
      for (uint32_t y = 0; y < h; ++y) std::memcpy(img.row(y), &pic[size_t{y} * w], w);
      const std::string what = std::string(name(m)) + " picture " + std::to_string(i) + " " + std::to_string(w) +
                               "x" + std::to_string(h);
      // Without padding, odd pictures pass stride 0 and even ones pass w; both must read tight
      // rows.
      Result r = find(m, img.data(), w, h, pad ? img.stride() : (i & 1) ? 0 : w, labelled(m) ? 126 : 100000);
      EXPECT_TRUE(img.guardsIntact()) << what;
      compareWithOpenCv(m, pic, w, h, r, what);
      // A failed ASSERT leaves only the helper, so the loops have to be stopped here.
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
