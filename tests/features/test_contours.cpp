// Contour finding: the handle, the binarising kernel, worked cases of every mode, limits, and
// every level against the reference on random images.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>

#include "runtime/entry.h"
#include "runtime/kernels.h"
#include "tests/features/contours_test.h"
#include "tests/features/heap_probe.h"
#include "tests/support/hbxtest.h"

namespace {

using namespace contourtest;

// An image as rows of characters: '.' is 0, anything else is its byte value.
struct Picture {
  uint32_t w, h;
  std::vector<uint8_t> px;
  // The first row sets the width, so every later row must be at least as long; a shorter one would
  // be read past its end.
  explicit Picture(std::initializer_list<const char*> rows) : w(uint32_t(strlen(*rows.begin()))), h(uint32_t(rows.size())) {
    for (const char* r : rows)
      for (uint32_t x = 0; x < w; ++x) px.push_back(r[x] == '.' ? 0 : uint8_t(r[x]));
  }
  uint8_t at(uint32_t x, uint32_t y) const { return px[y * w + x]; }
};

TEST(ContourHandle, HoldsNeighbourOffsetsTwiceFromTheAlignedAllocator) {
  heapprobe::reset();
  for (uint32_t s : {1u, 7u, 640u, 65536u}) {
    hbxContourHandle* h = hbxFindContoursAllocate(s);
    ASSERT_NE(h, nullptr);
    // 64 bytes are 16 offsets of 4 bytes, the eight neighbours stored twice.
    EXPECT_EQ(heapprobe::lastAlign().size, 64u);
    EXPECT_EQ(heapprobe::lastAlign().alignment, 16u);
    EXPECT_TRUE(hbx::aligned(h, 16));
    const int32_t si = int32_t(s);
    // Starts at the right neighbour and turns counter-clockwise on screen. For stride 640: 1,
    // -639, -640, -641, -1, 639, 640, 641. Stored twice, eight successive entries can be read from
    // any start 0 to 7 without wrapping the index.
    const int32_t want[8] = {1, 1 - si, -si, -si - 1, -1, si - 1, si, si + 1};
    for (int d = 0; d < 16; ++d) EXPECT_EQ(h->offsets[d], want[d % 8]) << "stride " << s << " entry " << d;
    EXPECT_EQ(heapprobe::alignLive(), 1u);
    hbxFindContoursDelete(h);
    EXPECT_EQ(heapprobe::alignLive(), 0u);
  }
  heapprobe::failAlign(true);
  EXPECT_EQ(hbxFindContoursAllocate(64), nullptr);
  // Must be off again before the next call, or that null would come from the forced failure and
  // not from the stride.
  heapprobe::failAlign(false);
  EXPECT_EQ(hbxFindContoursAllocate(0x80000000u), nullptr);  // offsets would not fit
  EXPECT_EQ(heapprobe::alignLive(), 0u);

  hbxtest::LogCapture log;
  hbxFindContoursDelete(nullptr);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);

  hbxtest::atEachLevel(hbx::slot::hbxFindContoursAllocate, [](int level) {
    // Allocation and release have separate slots; the loop moves the first, so the second is set
    // by hand to the same level.
    hbxtest::setLevel(hbx::slot::hbxFindContoursDelete, level);
    hbxContourHandle* h = hbxFindContoursAllocate(32);
    ASSERT_NE(h, nullptr) << "level " << level;
    // Entry 14 repeats entry 6, the neighbour below, which is plus one stride.
    EXPECT_EQ(h->offsets[14], 32);
    hbxFindContoursDelete(h);
    EXPECT_EQ(heapprobe::alignLive(), 0u) << "level " << level;
  });
  // The loop leaves global level choices behind; selecting the reference mode keeps them out of
  // later tests.
  hbxSetOperationMode(HBX_OP_EXT_REFERENCE);
}

// Independent model of the binarising step.
std::vector<uint8_t> preprocessed(const hbxtest::Plane& p, uint32_t w, uint32_t h) {
  std::vector<uint8_t> out = p.payload();
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t& v = out[y * w + x];
      // Frame pixels become 0 whatever they held, the others 0 or 1. With a width or height of 1
      // or 2 the whole image is frame, so all of it becomes 0.
      v = (y == 0 || y == h - 1 || x == 0 || x == w - 1) ? 0 : v != 0;
    }
  return out;
}

TEST(ContourPreProcess, ReferenceAndVectorKernelsMatchTheModel) {
  for (const hbxtest::Layout& l : hbxtest::standardLayouts()) {
    for (int kernel = 0; kernel < 2; ++kernel) {
      // The two helpers choose which kernel hbxPreProcessu8_ runs; that choice outlasts the loop,
      // hence the uCHelper() at the end.
      if (kernel == 0) uCHelper(); else uVHelper();
      hbxtest::Plane p(l.width, l.height, l.pad ? l.width + l.pad : 0, l.offset);
      p.fillRandom(l.width * 31 + l.height);
      // Every third column becomes 0 or 1: x = 0 gives 0, 3 gives 1, 6 gives 0. Random bytes alone
      // would hit each of these values about once in 256.
      for (uint32_t y = 0; y < l.height; ++y)  // plenty of zeros and ones too
        for (uint32_t x = 0; x < l.width; x += 3) p.row(y)[x] = uint8_t(x % 2);
      const std::vector<uint8_t> want = preprocessed(p, l.width, l.height);
      hbxPreProcessu8_(p.data(), l.width, l.height, p.stride());
      EXPECT_EQ(p.payload(), want) << hbxtest::describe(l) << (kernel ? " vector" : " reference");
      EXPECT_TRUE(p.guardsIntact()) << hbxtest::describe(l);
    }
  }
  uCHelper();
}

TEST(ContourPreProcessDeathTest, RejectsAnImageItCannotAddress) {
  uint8_t px[4] = {};
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run. The
  // second case has a stride of 1 for a width of 2.
  EXPECT_EXIT(hbxPreProcessu8_(nullptr, 2, 2, 2), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(hbxPreProcessu8_(px, 2, 2, 1), testing::ExitedWithCode(1), "");
}

TEST(Contours, ThinImagesAreBinarisedButNotScanned) {
  for (Mode m : kModes)
    for (uint32_t h : {1u, 2u}) {
      hbxtest::Plane p(9, h);
      // 7 is neither 0 nor 1, so zeros afterwards show that the image was processed even though no
      // contour is reported.
      p.fill(7);
      Result r = find(m, p.data(), 9, h, 0);
      EXPECT_EQ(r.count, 0u) << name(m);
      for (uint8_t v : p.payload()) EXPECT_EQ(v, 0) << name(m);
    }
}

TEST(Contours, SinglePixelAndTwoPixelObjects) {
  for (Mode m : kModes) {
    Picture one({"....", ".x..", "...."});
    Result r = find(m, one.px.data(), one.w, one.h, 0);
    ASSERT_EQ(r.count, 1u) << name(m);
    EXPECT_EQ(r.contours[0], (Points{{1, 1}}));
    // Labels are c + 2, so contour 0 writes 2; a border pixel with background on its right gets
    // the negative, here byte 254. In the pair below, (1, 1) has an object pixel to its right and
    // keeps 2.
    EXPECT_EQ(one.at(1, 1), uint8_t(-2)) << name(m);

    Picture two({".....", ".xx..", "....."});
    r = find(m, two.px.data(), two.w, two.h, 0);
    ASSERT_EQ(r.count, 1u) << name(m);
    EXPECT_EQ(r.contours[0], (Points{{1, 1}, {2, 1}})) << name(m);
    EXPECT_EQ(two.at(1, 1), 2) << name(m);
    EXPECT_EQ(two.at(2, 1), uint8_t(-2)) << name(m);
  }
}

TEST(Contours, ObjectsOnTheOuterFrameAreCleared) {
  // The outer ring lies on the frame and is zeroed before the scan, which leaves the middle pixel
  // as the one object.
  Picture p({"xxxxx", "x...x", "x.x.x", "x...x", "xxxxx"});
  for (Mode m : kModes) {
    Picture q = p;
    Result r = find(m, q.px.data(), q.w, q.h, 0);
    ASSERT_EQ(r.count, 1u) << name(m);
    EXPECT_EQ(r.contours[0], (Points{{2, 2}})) << name(m);
  }
}

// Contours by their start pixel, for the worked examples below.
int byStart(const Result& r, uint32_t x, uint32_t y) {
  for (size_t i = 0; i < r.contours.size(); ++i)
    if (r.contours[i][0] == std::array<uint32_t, 2>{x, y}) return int(i);
  // -1 is a real link value meaning none, so a missing contour returns -2, which cannot match it
  // by accident.
  return -2;
}

TEST(Contours, RingInEveryMode) {
  const Picture ring({".......", ".xxxxx.", ".x...x.", ".x...x.", ".xxxxx.", "......."});
  Picture p = ring;
  EXPECT_EQ(find(Mode::External, p.px.data(), p.w, p.h, 0).count, 1u);
  p = ring;
  EXPECT_EQ(find(Mode::List, p.px.data(), p.w, p.h, 0).count, 2u);
  for (Mode m : {Mode::Ccomp, Mode::Tree}) {
    p = ring;
    Result r = find(m, p.px.data(), p.w, p.h, 0);
    ASSERT_EQ(r.count, 2u);
    EXPECT_EQ(r.holes, (std::vector<uint32_t>{0, 1}));
    // Links read next, previous, child, parent: the border has contour 1 as child, and the hole
    // has contour 0 as parent.
    EXPECT_EQ(r.hier[0], (std::array<int32_t, 4>{-1, -1, 1, -1})) << name(m);
    EXPECT_EQ(r.hier[1], (std::array<int32_t, 4>{-1, -1, -1, 0})) << name(m);
    // The outer border runs counter-clockwise on screen (down the left side first) through
    // each of its 14 pixels; the hole starts left of the first background pixel of row 2
    // and runs clockwise, cutting the corner to (2, 1).
    EXPECT_EQ(r.contours[0].size(), 14u);
    EXPECT_EQ(r.contours[0][1], (std::array<uint32_t, 2>{1, 2}));
    EXPECT_EQ(r.contours[0].back(), (std::array<uint32_t, 2>{2, 1}));
    EXPECT_EQ(r.contours[1][0], (std::array<uint32_t, 2>{1, 2}));
    EXPECT_EQ(r.contours[1][1], (std::array<uint32_t, 2>{2, 1}));
    // Labels c + 2; the top-right pixel has background to its right.
    EXPECT_EQ(p.at(1, 1), 2);
    EXPECT_EQ(p.at(5, 1), uint8_t(-2));
  }
}

TEST(Contours, ObjectInsideAHole) {
  const Picture pic({".........", ".xxxxxxx.", ".x.....x.", ".x..x..x.", ".x.....x.", ".xxxxxxx.", "........."});
  Picture p = pic;
  Result ext = find(Mode::External, p.px.data(), p.w, p.h, 0);
  ASSERT_EQ(ext.count, 1u);
  EXPECT_EQ(ext.contours[0][0], (std::array<uint32_t, 2>{1, 1}));

  p = pic;
  Result tree = find(Mode::Tree, p.px.data(), p.w, p.h, 0);
  ASSERT_EQ(tree.count, 3u);
  // A hole starts at the object pixel left of its first background pixel: background begins at (2,
  // 2), so the hole is looked up at (1, 2).
  const int hole = byStart(tree, 1, 2), inner = byStart(tree, 4, 3);
  EXPECT_EQ(tree.hier[inner][3], hole);
  EXPECT_EQ(tree.hier[hole][2], inner);

  p = pic;
  Result cc = find(Mode::Ccomp, p.px.data(), p.w, p.h, 0);
  ASSERT_EQ(cc.count, 3u);
  const int ccInner = byStart(cc, 4, 3);
  // Two levels are all this mode keeps: holes hang below borders, and an object inside a hole
  // returns to the top level without a parent.
  EXPECT_EQ(cc.hier[ccInner][3], -1);
  EXPECT_EQ(cc.hier[0][0], ccInner);  // after the ring in the chain of contour 0
  EXPECT_EQ(cc.hier[ccInner][1], 0);
}

TEST(Contours, TwoHolesSideBySideAreSiblingChildren) {
  const Picture pic({".........", ".xxxxxxx.", ".x.x..xx.", ".xxxxxxx.", "........."});
  for (Mode m : {Mode::Ccomp, Mode::Tree}) {
    Picture p = pic;
    Result r = find(m, p.px.data(), p.w, p.h, 0);
    ASSERT_EQ(r.count, 3u) << name(m);
    // Holes are numbered as the scan meets them, left to right: the one at x = 2 is contour 1 and
    // the one at x = 4 contour 2. The parent links to the first, and the siblings link to each
    // other.
    EXPECT_EQ(r.hier[0][2], 1);
    EXPECT_EQ(r.hier[1], (std::array<int32_t, 4>{2, -1, -1, 0})) << name(m);
    EXPECT_EQ(r.hier[2], (std::array<int32_t, 4>{-1, 1, -1, 0})) << name(m);
  }
}

TEST(Contours, TreeObjectBelowAndRightOfAnotherIsTopLevel) {
  Picture p({"........", ".xx.....", ".xx.....", ".....xx.", ".....xx.", "........"});
  Result r = find(Mode::Tree, p.px.data(), p.w, p.h, 0);
  ASSERT_EQ(r.count, 2u);
  EXPECT_EQ(r.hier[0], (std::array<int32_t, 4>{1, -1, -1, -1}));
  EXPECT_EQ(r.hier[1], (std::array<int32_t, 4>{-1, 0, -1, -1}));
}

// ---- Limits -----------------------------------------------------------------------------

TEST(Contours, PointCapacityStopsTheScanWithoutDanglingLinks) {
  // A 4-point contour, then a 12-point one.
  const Picture pic({"..........", ".xx.......", ".xx..xxxx.", ".....xxxx.", ".....xxxx.", ".........."});
  for (Mode m : kModes) {
    Picture p = pic;
    Result full = find(m, p.px.data(), p.w, p.h, 0);
    ASSERT_EQ(full.count, 2u) << name(m);
    // Capacity c stores at most (c - 1) / 2 points; the second contour does not fit in 10.
    for (uint32_t cap : {0u, 1u, 2u, 9u, 10u, 11u, 30u, 31u}) {
      p = pic;
      Result r = find(m, p.px.data(), p.w, p.h, 0, 126, cap);
      // For capacity 0, cap - 1 wraps to 0xFFFFFFFF and fits becomes huge, so the next line tests
      // cap == 0 first. Capacity 9 gives 4 points, just enough for the first contour; 2 gives 0.
      const uint32_t fits = (cap - 1) / 2, need0 = 4, need1 = uint32_t(full.contours[1].size());
      const uint32_t want = cap == 0 || fits < need0 ? 0 : fits < need0 + need1 ? 1 : 2;
      ASSERT_EQ(r.count, want) << name(m) << " capacity " << cap;
      for (uint32_t c = 0; c < r.count; ++c) {
        EXPECT_EQ(r.contours[c], full.contours[c]);
        if (hasHierarchy(m)) {
          // A link to a contour that was dropped would be count or higher; -1 passes.
          for (int32_t link : r.hier[c]) EXPECT_LT(link, int32_t(r.count)) << name(m) << " capacity " << cap;
        }
      }
    }
  }
}

TEST(Contours, MaxContoursKeepsThePrefix) {
  std::mt19937 rng(5);
  for (Mode m : kModes) {
    hbxtest::Plane img(40, 30);
    for (uint32_t y = 0; y < 30; ++y)
      for (uint32_t x = 0; x < 40; ++x) img.row(y)[x] = rng() % 3 == 0;
    std::vector<uint8_t> copy = img.payload();
    Result full = find(m, copy.data(), 40, 30, 0);
    ASSERT_GT(full.count, 6u) << name(m);
    for (uint32_t k : {0u, 1u, 5u}) {
      copy = img.payload();
      Result r = find(m, copy.data(), 40, 30, 0, k);
      ASSERT_EQ(r.count, k) << name(m);
      for (uint32_t c = 0; c < k; ++c) {
        EXPECT_EQ(r.contours[c], full.contours[c]);
        if (labelled(m)) {
          EXPECT_EQ(r.holes[c], full.holes[c]);
        }
        if (hasHierarchy(m)) {
          // A limited run cannot name contours it did not keep: with k = 5, a next link of 7 in
          // the full run must read -1.
          for (int f = 0; f < 4; ++f)
            EXPECT_EQ(r.hier[c][f], full.hier[c][f] < int32_t(k) ? full.hier[c][f] : -1) << name(m) << " " << c;
        }
      }
    }
  }
}

// ---- Entry points -----------------------------------------------------------------------

TEST(ContourEntries, RejectBadArgumentsWithOneLineAndLeaveTheImage) {
  hbxtest::buildAllLevels();
  hbxContourHandle* hd = hbxFindContoursAllocate(8);
  uint8_t img[8 * 4];
  std::fill(std::begin(img), std::end(img), 9);
  // The count starts as a sentinel and the image as 9s, so a rejected call that stores a count or
  // binarises the image is caught.
  uint32_t n = kSentinel, counts[4], holes[4], pts[16];
  uint32_t* starts[4];
  int32_t hier[16];
  struct Case {
    const char* what;
    uint8_t* src;
    uint32_t w, h, stride, max;
    uint32_t* count;
    uint32_t* holes;
    uint32_t* counts;
    uint32_t** starts;
    uint32_t* pts;
    int32_t* hier;
    hbxContourHandle* handle;
  };
  // Each row breaks one argument of an otherwise valid call. Stride 7 is below the width of 8, and
  // 0xFFFFFFFF must not be taken as no limit.
  const Case cases[] = {
      {"src", nullptr, 8, 4, 0, 4, &n, holes, counts, starts, pts, hier, hd},
      {"count", img, 8, 4, 0, 4, nullptr, holes, counts, starts, pts, hier, hd},
      {"holes", img, 8, 4, 0, 4, &n, nullptr, counts, starts, pts, hier, hd},
      {"counts", img, 8, 4, 0, 4, &n, holes, nullptr, starts, pts, hier, hd},
      {"starts", img, 8, 4, 0, 4, &n, holes, counts, nullptr, pts, hier, hd},
      {"points", img, 8, 4, 0, 4, &n, holes, counts, starts, nullptr, hier, hd},
      {"hierarchy", img, 8, 4, 0, 4, &n, holes, counts, starts, pts, nullptr, hd},
      {"handle", img, 8, 4, 0, 4, &n, holes, counts, starts, pts, hier, nullptr},
      {"width", img, 0, 4, 0, 4, &n, holes, counts, starts, pts, hier, hd},
      {"height", img, 8, 0, 0, 4, &n, holes, counts, starts, pts, hier, hd},
      {"stride", img, 8, 4, 7, 4, &n, holes, counts, starts, pts, hier, hd},
      {"max 127", img, 8, 4, 0, 127, &n, holes, counts, starts, pts, hier, hd},
      {"max -1", img, 8, 4, 0, 0xFFFFFFFFu, &n, holes, counts, starts, pts, hier, hd},
  };
  for (int level = 0; level < HBX_NUM_LEVELS; ++level)
    for (const Case& c : cases)
      for (Mode m : kModes) {
        const std::string what = c.what;
        // Rows are skipped where the function lacks that parameter or does not cap it; rfind with
        // position 0 is a prefix test that catches both max rows.
        const bool applies = (what != "holes" || labelled(m)) && (what != "hierarchy" || hasHierarchy(m)) &&
                             (what.rfind("max", 0) != 0 || labelled(m));
        if (!applies) continue;
        hbxtest::setLevel(hbx::slot::hbxFindContoursExternalu8, level);
        hbxtest::setLevel(hbx::slot::hbxFindContoursListu8, level);
        hbxtest::setLevel(hbx::slot::hbxFindContoursCcompu8, level);
        hbxtest::setLevel(hbx::slot::hbxFindContoursTreeu8, level);
        hbxtest::LogCapture log;
        switch (m) {
          case Mode::External:
            hbxFindContoursExternalu8(c.src, c.w, c.h, c.stride, c.max, c.count, c.counts, c.starts, c.pts, 16, c.hier, c.handle);
            break;
          case Mode::List:
            hbxFindContoursListu8(c.src, c.w, c.h, c.stride, c.max, c.count, c.counts, c.starts, c.pts, 16, c.handle);
            break;
          case Mode::Ccomp:
            hbxFindContoursCcompu8(c.src, c.w, c.h, c.stride, c.max, c.count, c.holes, c.counts, c.starts, c.pts, 16, c.hier, c.handle);
            break;
          case Mode::Tree:
            hbxFindContoursTreeu8(c.src, c.w, c.h, c.stride, c.max, c.count, c.holes, c.counts, c.starts, c.pts, 16, c.hier, c.handle);
            break;
        }
        EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u) << name(m) << " " << c.what;
        EXPECT_EQ(n, kSentinel) << name(m) << " " << c.what;
        EXPECT_TRUE(std::all_of(std::begin(img), std::end(img), [](uint8_t v) { return v == 9; }));
      }
  // 126 is accepted.
  Picture p({"....", ".x..", "...."});
  // With labels c + 2 and their negatives in one byte, 126 contours go up to 127. A contour 126
  // would need 128, the same byte as -128.
  EXPECT_EQ(find(Mode::Tree, p.px.data(), 4, 3, 0, 126).count, 1u);
  hbxFindContoursDelete(hd);
  hbxSetOperationMode(HBX_OP_EXT_REFERENCE);
}

TEST(ContourEntries, DspRuleBelowForExternalAtMostForTheOthers) {
  hbxtest::buildAllLevels();
  for (Mode m : kModes) {
    // One row of 176 pixels below, at and above the threshold. The division for h is exact only if
    // the threshold is a multiple of 176.
    for (uint32_t area : {HBX_DSP_MIN_SIZE - 176u, uint32_t{HBX_DSP_MIN_SIZE}, HBX_DSP_MIN_SIZE + 176u}) {
      for (int checks = 0; checks < 2; ++checks) {
        hbxSetHWFlag(checks);
        const uint32_t w = 176, h = area / 176;
        std::vector<uint8_t> img(size_t{w} * h, 0);
        for (hbx::SlotRef s : {hbx::slot::hbxFindContoursExternalu8, hbx::slot::hbxFindContoursListu8,
                               hbx::slot::hbxFindContoursCcompu8, hbx::slot::hbxFindContoursTreeu8})
          hbxtest::setLevel(s, HBX_LEVEL_DSP);
        // Log output is switched on for this call alone, since the level that ran is read from the
        // last character of its log line.
        libLogPrint = 1;
        hbxtest::LogCapture log;
        find(m, img.data(), w, h, 0);
        libLogPrint = 0;
        // At exactly the threshold External stays on the DSP level and the other modes fall to the
        // vector level; without checks nothing falls.
        const bool falls = checks && (m == Mode::External ? area < HBX_DSP_MIN_SIZE : area <= HBX_DSP_MIN_SIZE);
        const char want = hbxImplChar[falls ? HBX_LEVEL_VECTOR : HBX_LEVEL_DSP];
        // Guards against a pass with no matching line, since the lines for allocating and deleting
        // the handle are filtered out.
        bool seen = false;
        for (const auto& l : log.lines)
          if (l.text.find("hbxFindContours") != std::string::npos && l.text.find("Allocate") == std::string::npos &&
              l.text.find("Delete") == std::string::npos) {
            seen = true;
            EXPECT_EQ(l.text.back(), want) << name(m) << " area " << area << " checks " << checks;
          }
        EXPECT_TRUE(seen);
      }
    }
  }
  hbxSetOperationMode(HBX_OP_EXT_REFERENCE);
}

TEST(Contours, EveryLevelAnswersLikeTheReference) {
  std::mt19937 rng(99);
  std::vector<std::vector<uint8_t>> pics;
  for (int i = 0; i < 20; ++i) pics.push_back(randomPicture(rng, 180, 150));  // above the DSP limit
  for (Mode m : kModes) {
    // Indexed by int(m), so the order must be that of the Mode enumerators.
    const hbx::SlotRef slots[] = {hbx::slot::hbxFindContoursExternalu8, hbx::slot::hbxFindContoursListu8,
                                  hbx::slot::hbxFindContoursCcompu8, hbx::slot::hbxFindContoursTreeu8};
    std::vector<std::vector<uint8_t>> refImages;
    std::vector<Result> ref;
    // Level 0 has to come first, as its results fill ref and refImages; later levels index them by
    // picture.
    hbxtest::atEachLevel(slots[int(m)], [&](int level) {
      for (size_t i = 0; i < pics.size(); ++i) {
        std::vector<uint8_t> img = pics[i];
        Result r = find(m, img.data(), 180, 150, 0, labelled(m) ? 126 : 100000);
        if (level == 0) {
          ref.push_back(r);
          refImages.push_back(img);
          continue;
        }
        EXPECT_EQ(r.count, ref[i].count) << name(m) << " level " << level;
        EXPECT_EQ(r.contours, ref[i].contours) << name(m) << " level " << level;
        EXPECT_EQ(r.hier, ref[i].hier) << name(m) << " level " << level;
        EXPECT_EQ(r.holes, ref[i].holes) << name(m) << " level " << level;
        EXPECT_EQ(img, refImages[i]) << name(m) << " level " << level << ": labels differ";
      }
    });
  }
  hbxSetOperationMode(HBX_OP_EXT_REFERENCE);
}

}  // namespace
