// MSER: drawn blobs are found with their polarity, level and box; every form at every level
// and with either kernel set gives the reference's regions; the forms agree with each other;
// capacities, the cases that detect nothing, rejections, level rules, handles and allocation
// failure; the six kernels against their reference on every vector target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "runtime/entry.h"
#include "runtime/kernels.h"
#include "tests/features/heap_probe.h"
#include "tests/support/hbxtest.h"
#include "tests/support/targets.h"

namespace {

struct Blob {
  int x, y, r;
  uint8_t value;
};

// Discs on a grey background with a little noise (seeded), rows `stride` bytes apart.
std::vector<uint8_t> scene(uint32_t w, uint32_t h, uint32_t stride, const std::vector<Blob>& blobs, uint32_t seed,
                           int noise = 3) {
  std::vector<uint8_t> img(size_t{stride} * h, 0);
  std::mt19937 rng(seed);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      int v = 128;
      for (const Blob& b : blobs) {
        const int dx = int(x) - b.x, dy = int(y) - b.y;
        if (dx * dx + dy * dy <= b.r * b.r) v = b.value;
      }
      if (noise) v += int(rng() % (2 * noise + 1)) - noise;
      img[size_t{y} * stride + x] = uint8_t(std::clamp(v, 0, 255));
    }
  return img;
}

const std::vector<Blob> kBlobs = {{30, 30, 12, 230}, {90, 40, 16, 20}, {60, 90, 9, 210}, {130, 100, 14, 40}};

enum Form { kMser, kExt, kV2, kNN8, kExtV2, kExtNN8, kExtV3, kSplit };
constexpr Form kForms4[] = {kMser, kExt, kV2, kExtV2, kExtV3, kSplit};
bool nn8(Form f) { return f == kNN8 || f == kExtNN8; }
hbx::SlotRef slotOf(Form f) {
  const hbx::SlotRef s[] = {hbx::slot::hbxMseru8,       hbx::slot::hbxMserExtu8,     hbx::slot::hbxMseru8_v2,
                            hbx::slot::hbxMserNN8u8,    hbx::slot::hbxMserExtu8_v2,  hbx::slot::hbxMserExtNN8u8,
                            hbx::slot::hbxMserExtu8_v3, hbx::slot::hbxMserSplitExtu8};
  return s[f];
}

constexpr uint32_t kSentinel = 0xDEADBEEF;

// The regions of one call, the Split form's two lists joined (bright first). Per-region arrays
// the form does not have stay empty; entries past what was reported must keep the sentinel.
struct Regions {
  int32_t result = -1;
  uint32_t count = 0;
  std::vector<uint32_t> pixels, sizes, box;  // box: four per region
  std::vector<uint8_t> levels, polarity;
  std::vector<float> centroids;
  bool operator==(const Regions& o) const {
    return count == o.count && pixels == o.pixels && sizes == o.sizes && box == o.box && levels == o.levels &&
           polarity == o.polarity && centroids == o.centroids;
  }
};

// Output buffers of capacity maxRegions / maxPixels (one list; Split gets two such lists).
struct Buffers {
  std::vector<uint32_t> pixels, sizes, l, t, r, b, boxes;
  std::vector<uint8_t> levels, polarity;
  std::vector<float> centroids;
  uint32_t count = kSentinel;
  Buffers(uint32_t maxRegions, uint32_t maxPixels)
      : pixels(maxPixels + 1, kSentinel),
        sizes(maxRegions + 1, kSentinel),
        l(sizes),
        t(sizes),
        r(sizes),
        b(sizes),
        boxes(4 * size_t{maxRegions} + 4, kSentinel),
        levels(maxRegions + 1, 0xA5),
        polarity(levels),
        centroids(2 * size_t{maxRegions} + 2, -7.0f) {}
  // Copies the first n regions out and checks that nothing past them was written.
  void collect(Regions& out, uint32_t n, bool hasLevels, bool hasPolarity, bool hasBoxes, bool records,
               bool hasCentroids, int polarityValue = -1) const {
    uint32_t used = 0;
    for (uint32_t i = 0; i < n; ++i) used += sizes[i];
    out.pixels.insert(out.pixels.end(), pixels.begin(), pixels.begin() + used);
    out.sizes.insert(out.sizes.end(), sizes.begin(), sizes.begin() + n);
    EXPECT_TRUE(std::all_of(pixels.begin() + used, pixels.end(), [](uint32_t v) { return v == kSentinel; }));
    EXPECT_TRUE(std::all_of(sizes.begin() + n, sizes.end(), [](uint32_t v) { return v == kSentinel; }));
    for (uint32_t i = 0; i < n; ++i) {
      if (hasLevels) out.levels.push_back(levels[i]);
      if (hasPolarity) out.polarity.push_back(polarity[i]);
      if (polarityValue >= 0) out.polarity.push_back(uint8_t(polarityValue));
      if (hasBoxes)
        for (int k = 0; k < 4; ++k)
          out.box.push_back(records ? boxes[4 * i + k] : (k == 0 ? l : k == 1 ? t : k == 2 ? r : b)[i]);
      if (hasCentroids) out.centroids.push_back(centroids[2 * i]), out.centroids.push_back(centroids[2 * i + 1]);
    }
    for (size_t i = n; i < levels.size(); ++i) EXPECT_TRUE(levels[i] == 0xA5 && polarity[i] == 0xA5);
    for (size_t i = 4 * size_t{n}; i < boxes.size(); ++i) EXPECT_EQ(boxes[i], kSentinel);
    for (size_t i = n; i < l.size(); ++i)
      EXPECT_TRUE(l[i] == kSentinel && t[i] == kSentinel && r[i] == kSentinel && b[i] == kSentinel);
    for (size_t i = 2 * size_t{n}; i < centroids.size(); ++i) EXPECT_EQ(centroids[i], -7.0f);
  }
};

Regions detect(Form f, hbxMser* h, const uint8_t* src, uint32_t w, uint32_t ht, uint32_t stride, uint32_t maxRegions,
               uint32_t maxPixels) {
  Regions out;
  Buffers o(maxRegions, maxPixels), d(maxRegions, maxPixels);
  uint32_t* px = o.pixels.data();
  uint32_t* sz = o.sizes.data();
  switch (f) {
    case kMser:
      hbxMseru8(h, src, w, ht, stride, maxRegions, px, sz, maxPixels, &o.count);
      out.count = o.count;
      o.collect(out, o.count, false, false, false, false, false);
      break;
    case kExt:
      hbxMserExtu8(h, src, w, ht, stride, maxRegions, px, sz, &o.count, maxPixels, o.l.data(), o.t.data(), o.r.data(),
                   o.b.data());
      out.count = o.count;
      o.collect(out, o.count, false, false, true, false, false);
      break;
    case kV2:
    case kNN8:
      out.result = (f == kV2 ? hbxMseru8_v2 : hbxMserNN8u8)(h, src, w, ht, stride, maxRegions, px, sz, o.levels.data(),
                                                            maxPixels, o.polarity.data());
      out.count = uint32_t(out.result);
      o.collect(out, out.count, true, true, false, false, false);
      break;
    case kExtV2:
    case kExtNN8:
      out.result = (f == kExtV2 ? hbxMserExtu8_v2 : hbxMserExtNN8u8)(h, src, w, ht, stride, maxRegions, px, sz,
                                                                     o.levels.data(), maxPixels, o.l.data(), o.t.data(),
                                                                     o.r.data(), o.b.data(), o.polarity.data());
      out.count = uint32_t(out.result);
      o.collect(out, out.count, true, true, true, false, false);
      break;
    case kExtV3:
      out.result = hbxMserExtu8_v3(h, src, w, ht, stride, maxRegions, px, sz, o.levels.data(), o.polarity.data(),
                                   maxPixels, o.l.data(), o.t.data(), o.r.data(), o.b.data(), o.centroids.data());
      out.count = uint32_t(out.result);
      o.collect(out, out.count, true, true, true, false, true);
      break;
    case kSplit:
      out.result = hbxMserSplitExtu8(h, src, w, ht, stride, maxRegions, maxPixels, maxRegions, maxPixels, &o.count, px,
                                     sz, o.levels.data(), o.boxes.data(), o.centroids.data(), &d.count, d.pixels.data(),
                                     d.sizes.data(), d.levels.data(), d.boxes.data(), d.centroids.data());
      out.count = o.count + d.count;
      EXPECT_EQ(out.result, int32_t(out.count));
      o.collect(out, o.count, true, false, true, true, true, 1);
      d.collect(out, d.count, true, false, true, true, true, 0);
      break;
  }
  return out;
}

struct Handle {
  hbxMser* h = nullptr;
  Handle(bool nn8, uint32_t w, uint32_t ht, uint32_t delta = 5, uint32_t minArea = 30, uint32_t maxArea = 4000,
         float maxVar = 0.25f, float minDiv = 0.2f) {
    EXPECT_EQ((nn8 ? hbxMserNN8Init : hbxMserInit)(w, ht, delta, minArea, maxArea, maxVar, minDiv, &h), 1);
  }
  ~Handle() {
    if (h) hbxMserRelease(h);
  }
};

class Mser : public testing::Test {
 protected:
  void SetUp() override {
    hbxtest::buildAllLevels();
    heapprobe::reset();
  }
  void TearDown() override {
    HW_constraint_checks_enable = 1;
    EXPECT_EQ(heapprobe::live(), 0u);
    EXPECT_EQ(heapprobe::unknownFrees(), 0u);
  }
};

constexpr uint32_t kW = 160, kH = 120;

TEST_F(Mser, DrawnBlobsAreFoundWithPolarityLevelAndBox) {
  const auto img = scene(kW, kH, kW, kBlobs, 1);
  for (bool eight : {false, true}) {
    Handle hd(eight, kW, kH);
    const Regions r = detect(eight ? kExtNN8 : kExtV2, hd.h, img.data(), kW, kH, 0, 100, 100000);
    ASSERT_GT(r.count, 0u);
    for (const Blob& b : kBlobs) {
      const bool bright = b.value > 128;
      bool seen = false;
      for (uint32_t i = 0; i < r.count; ++i) {
        const uint32_t* bx = &r.box[4 * i];
        if (r.polarity[i] != bright || std::abs(int(bx[0]) - (b.x - b.r)) > 1 ||
            std::abs(int(bx[2]) - (b.x + b.r)) > 1 || std::abs(int(bx[1]) - (b.y - b.r)) > 1 ||
            std::abs(int(bx[3]) - (b.y + b.r)) > 1)
          continue;
        seen = true;
        // The threshold lies between the blob's and the background's values.
        EXPECT_TRUE(bright ? r.levels[i] > 131 && r.levels[i] <= b.value + 3
                           : r.levels[i] < 125 && r.levels[i] + 3 >= b.value)
            << int(r.levels[i]);
      }
      EXPECT_TRUE(seen) << b.x << "," << b.y << (eight ? " nn8" : "");
    }
    // Each region's pixels are distinct, inside its box and of the polarity's side of its level.
    uint32_t at = 0;
    for (uint32_t i = 0; i < r.count; ++i) {
      std::vector<uint32_t> px(r.pixels.begin() + at, r.pixels.begin() + at + r.sizes[i]);
      at += r.sizes[i];
      std::sort(px.begin(), px.end());
      EXPECT_TRUE(std::adjacent_find(px.begin(), px.end()) == px.end());
      uint32_t x0 = 0xFFFF, y0 = 0xFFFF, x1 = 0, y1 = 0;
      for (uint32_t p : px) {
        const uint32_t x = p & 0xFFFF, y = p >> 16;
        ASSERT_TRUE(x < kW && y < kH);
        const uint8_t v = img[size_t{y} * kW + x];
        EXPECT_TRUE(r.polarity[i] ? v >= r.levels[i] : v <= r.levels[i]);
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
      EXPECT_EQ(std::vector<uint32_t>(r.box.begin() + 4 * i, r.box.begin() + 4 * i + 4),
                (std::vector<uint32_t>{x0, y0, x1, y1}));
    }
  }
}

// Every form at every level, with either kernel set, gives the reference's regions; the forms
// agree with each other where their outputs overlap.
TEST_F(Mser, EveryFormAndLevelGivesTheReferenceRegions) {
  const uint32_t stride = kW + 9;
  // Nested and touching blobs besides the plain ones.
  std::vector<Blob> blobs = kBlobs;
  blobs.insert(blobs.end(), {{120, 30, 22, 175}, {120, 30, 12, 250}, {140, 35, 6, 90}, {20, 95, 15, 70}});
  const auto img = scene(kW, kH, stride, blobs, 2, 6);
  Handle four(false, kW, kH, 4, 20, 5000, 0.5f, 0.1f), eight(true, kW, kH, 4, 20, 5000, 0.5f, 0.1f);
  for (Form f : {kMser, kExt, kV2, kNN8, kExtV2, kExtNN8, kExtV3, kSplit}) {
    hbxMser* h = nn8(f) ? eight.h : four.h;
    hbxtest::setLevel(slotOf(f), 0);
    uCHelper();
    const Regions want = detect(f, h, img.data(), kW, kH, stride, 200, 200000);
    ASSERT_GE(want.count, 7u) << f;
    hbxtest::withEachKernelSet([&](bool vector) {
      hbxtest::atEachLevel(slotOf(f), [&](int level) {
        EXPECT_TRUE(detect(f, h, img.data(), kW, kH, stride, 200, 200000) == want)
            << "form " << f << " level " << level << (vector ? " vector kernels" : "");
      });
    });
  }
  // Cross-form: the pixels and sizes of all 4-connected forms, boxes and levels where shared.
  const Regions a = detect(kMser, four.h, img.data(), kW, kH, stride, 200, 200000);
  const Regions b = detect(kExt, four.h, img.data(), kW, kH, stride, 200, 200000);
  const Regions c = detect(kExtV2, four.h, img.data(), kW, kH, stride, 200, 200000);
  const Regions d = detect(kExtV3, four.h, img.data(), kW, kH, stride, 200, 200000);
  const Regions s = detect(kSplit, four.h, img.data(), kW, kH, stride, 200, 200000);
  for (const Regions* r : {&b, &c, &d, &s}) {
    EXPECT_EQ(r->pixels, a.pixels);
    EXPECT_EQ(r->sizes, a.sizes);
  }
  EXPECT_EQ(b.box, c.box);
  EXPECT_EQ(d.box, c.box);
  EXPECT_EQ(s.box, c.box);
  EXPECT_EQ(s.levels, c.levels);
  EXPECT_EQ(s.polarity, c.polarity);
  EXPECT_EQ(s.centroids, d.centroids);
  // Centroids are the pixels' means.
  uint32_t at = 0;
  for (uint32_t i = 0; i < d.count; ++i) {
    double sx = 0, sy = 0;
    for (uint32_t j = 0; j < d.sizes[i]; ++j) sx += d.pixels[at + j] & 0xFFFF, sy += d.pixels[at + j] >> 16;
    at += d.sizes[i];
    EXPECT_FLOAT_EQ(d.centroids[2 * i], float(sx / d.sizes[i]));
    EXPECT_FLOAT_EQ(d.centroids[2 * i + 1], float(sy / d.sizes[i]));
  }
}

// Two squares that touch only at a corner are one region for the 8-connected detector.
TEST_F(Mser, EightConnectedJoinsDiagonalNeighbours) {
  std::vector<uint8_t> img(64 * 64, 128);
  for (int y = 10; y < 20; ++y)
    for (int x = 10; x < 20; ++x) img[y * 64 + x] = img[(y + 10) * 64 + x + 10] = 250;
  Handle four(false, 64, 64, 5, 50, 1000), eight(true, 64, 64, 5, 50, 1000);
  const Regions r4 = detect(kV2, four.h, img.data(), 64, 64, 0, 10, 10000);
  const Regions r8 = detect(kNN8, eight.h, img.data(), 64, 64, 0, 10, 10000);
  ASSERT_EQ(r4.count, 2u);
  EXPECT_EQ(r4.sizes, (std::vector<uint32_t>{100, 100}));
  ASSERT_EQ(r8.count, 1u);
  EXPECT_EQ(r8.sizes[0], 200u);
  EXPECT_EQ(r8.polarity[0], 1);
  EXPECT_EQ(r8.levels[0], 250);
}

// A flat image, down to one pixel, is one bright and one dark region covering it, at every
// level of every form.
TEST_F(Mser, FlatImagesOfAnySizeAreOneRegionPerPass) {
  for (auto [w, ht] : {std::pair{1u, 1u}, {1u, 7u}, {7u, 1u}, {3u, 2u}, {17u, 9u}}) {
    const std::vector<uint8_t> img(size_t{w} * ht, 100);
    Handle four(false, w, ht, 5, 1, 1000), eight(true, w, ht, 5, 1, 1000);
    for (Form f : {kMser, kExt, kV2, kNN8, kExtV2, kExtNN8, kExtV3, kSplit})
      hbxtest::atEachLevel(slotOf(f), [&](int level) {
        const Regions r = detect(f, nn8(f) ? eight.h : four.h, img.data(), w, ht, 0, 4, 400);
        ASSERT_EQ(r.count, 2u) << w << "x" << ht << " form " << f << " level " << level;
        EXPECT_EQ(r.sizes, (std::vector<uint32_t>{w * ht, w * ht}));
        if (!r.polarity.empty()) {
          EXPECT_EQ(r.polarity, (std::vector<uint8_t>{1, 0}));
        }
        if (!r.box.empty()) {
          EXPECT_EQ(r.box, (std::vector<uint32_t>{0, 0, w - 1, ht - 1, 0, 0, w - 1, ht - 1}));
        }
      });
  }
}

// Random small images, strides, parameters and capacities: every form stays inside its buffers
// (sentinels; the address sanitizer in CI) and level 1 agrees with level 0.
TEST_F(Mser, RandomCasesStayInsideTheirBuffers) {
  std::mt19937 rng(11);
  uint32_t found = 0;
  for (int run = 0; run < 60; ++run) {
    const uint32_t w = 1 + rng() % 40, ht = 1 + rng() % 30, stride = w + rng() % 9;
    std::vector<uint8_t> img(size_t{stride} * ht);
    const uint32_t levels = 2 + rng() % 40;  // few grey levels: plateaus and merges
    for (auto& v : img) v = uint8_t(rng() % levels * (255 / levels));
    const uint32_t delta = rng() % 8 == 0 ? 300 : rng() % 9, minArea = rng() % 6, maxArea = 1 + rng() % 900;
    const float maxVar = rng() % 5 == 0 ? NAN : float(rng() % 100) / 25.0f, minDiv = float(rng() % 60) / 50.0f - 0.1f;
    const uint32_t maxRegions = rng() % 12, maxPixels = rng() % 3000;
    Handle four(false, w, ht, delta, minArea, maxArea, maxVar, minDiv), eight(true, w, ht, delta, minArea, maxArea,
                                                                                maxVar, minDiv);
    for (Form f : {kMser, kExt, kV2, kNN8, kExtV2, kExtNN8, kExtV3, kSplit}) {
      hbxMser* h = nn8(f) ? eight.h : four.h;
      hbxtest::setLevel(slotOf(f), 0);
      const Regions want = detect(f, h, img.data(), w, ht, stride, maxRegions, maxPixels);
      hbxtest::setLevel(slotOf(f), 1);
      EXPECT_TRUE(detect(f, h, img.data(), w, ht, stride, maxRegions, maxPixels) == want) << run << " form " << f;
      EXPECT_LE(want.count, f == kSplit ? 2 * maxRegions : maxRegions);
      for (uint32_t p : want.pixels) EXPECT_TRUE((p & 0xFFFF) < w && (p >> 16) < ht);
      found += want.count;
    }
  }
  EXPECT_GT(found, 100u);  // the cases are not all empty
}

// Reported regions stop at the first that does not fit either capacity; the split lists have
// capacities of their own.
TEST_F(Mser, CapacitiesBoundEveryOutput) {
  const auto img = scene(kW, kH, kW, kBlobs, 3);
  Handle hd(false, kW, kH);
  const Regions all = detect(kExtV3, hd.h, img.data(), kW, kH, 0, 100, 100000);
  ASSERT_GE(all.count, 4u);
  for (Form f : kForms4) {
    for (uint32_t k : {0u, 1u, 3u}) {
      const Regions r = detect(f, hd.h, img.data(), kW, kH, 0, k, 100000);
      if (f == kSplit) {
        EXPECT_LE(r.count, 2 * k);
        continue;
      }
      ASSERT_EQ(r.count, k) << f;
      EXPECT_TRUE(std::equal(r.sizes.begin(), r.sizes.end(), all.sizes.begin()));
    }
    // Pixels for the first two regions and one short of the third: two regions.
    const uint32_t room = all.sizes[0] + all.sizes[1] + all.sizes[2] - 1;
    const Regions r = detect(f, hd.h, img.data(), kW, kH, 0, 100, room);
    if (f != kSplit) {
      EXPECT_EQ(r.count, 2u) << f;
    }
    const Regions none = detect(f, hd.h, img.data(), kW, kH, 0, 100, 0);
    EXPECT_EQ(none.count, 0u);
  }
}

// The other kind of handle, an image larger than the handle's, a stride below the width and a
// zero size detect nothing and leave the arrays alone (the void forms report a count of 0).
TEST_F(Mser, MismatchedCallsDetectNothing) {
  const auto img = scene(kW, kH, kW + 8, kBlobs, 4);
  Handle four(false, kW, kH), eight(true, kW, kH), small(false, kW - 1, kH), shortH(false, kW, kH - 1);
  for (Form f : {kMser, kExt, kV2, kNN8, kExtV2, kExtNN8, kExtV3, kSplit}) {
    hbxMser* right = nn8(f) ? eight.h : four.h;
    hbxMser* wrong = nn8(f) ? four.h : eight.h;
    ASSERT_GT(detect(f, right, img.data(), kW, kH, kW + 8, 100, 100000).count, 0u);
    for (auto r : {detect(f, wrong, img.data(), kW, kH, kW + 8, 100, 100000),
                   detect(f, right, img.data(), kW, kH, kW - 1, 100, 100000),
                   detect(f, right, img.data(), 0, kH, kW + 8, 100, 100000),
                   detect(f, right, img.data(), kW, 0, kW + 8, 100, 100000)}) {
      EXPECT_EQ(r.count, 0u) << f;
      if (r.result != -1) {
        EXPECT_EQ(r.result, 0);
      }
    }
    if (!nn8(f)) {
      EXPECT_EQ(detect(f, small.h, img.data(), kW, kH, kW + 8, 100, 100000).count, 0u);
      EXPECT_EQ(detect(f, shortH.h, img.data(), kW, kH, kW + 8, 100, 100000).count, 0u);
      // A smaller image than the handle's is fine.
      EXPECT_GT(detect(f, four.h, img.data(), kW - 40, kH - 30, kW + 8, 100, 100000).count, 0u);
    }
  }
}

// One call of a form whose k-th pointer argument (0: handle, 1: src, then the outputs in
// order) is replaced: by null, or moved 1 element off its 16-byte alignment. Flat 64 x 64
// image: nothing is found, so only counts are written.
enum class Change { kNull, kMisalign };
constexpr int kPointers[] = {5, 9, 6, 6, 10, 10, 11, 14};

alignas(16) uint8_t gImg[64 * 72], gBytes[2][16];
alignas(16) uint32_t gWords[8][16];
alignas(16) float gFloats[2][16];

// Every output still holds what callWith put there.
bool outputsUntouched() {
  auto all = [](const auto& a, auto v) {
    return std::all_of(&a[0][0], &a[0][0] + sizeof a / sizeof a[0][0], [&](auto x) { return x == v; });
  };
  return all(gBytes, uint8_t{0xA5}) && all(gWords, kSentinel) && all(gFloats, -7.0f);
}

int32_t callWith(Form f, hbxMser* h, int k, Change c, uint32_t stride = 0) {
  uint8_t* img = gImg;
  auto& b = gBytes;
  auto& u = gWords;
  auto& fl = gFloats;
  std::fill(std::begin(gImg), std::end(gImg), uint8_t{100});
  std::fill(&b[0][0], &b[0][0] + sizeof b, uint8_t{0xA5});
  std::fill(&u[0][0], &u[0][0] + sizeof u / sizeof u[0][0], kSentinel);
  std::fill(&fl[0][0], &fl[0][0] + sizeof fl / sizeof fl[0][0], -7.0f);
  int i = 0;
  auto arg = [&](auto* p) {
    const bool hit = i++ == k;
    return hit ? (c == Change::kNull ? nullptr : p + 1) : p;
  };
  // Arguments are evaluated in an unspecified order: take them in order first.
  hbxMser* hp = k == 0 && c == Change::kNull ? nullptr : h;
  ++i;
  const uint8_t* s = arg(img);
  uint32_t* p[8];
  for (int n = 0; n < 8; ++n) p[n] = u[n];
  switch (f) {
    case kMser: {
      uint32_t *a = arg(p[0]), *z = arg(p[1]), *n = arg(p[2]);
      hbxMseru8(hp, s, 64, 64, stride, 4, a, z, 8, n);
      return -1;
    }
    case kExt: {
      uint32_t *a = arg(p[0]), *z = arg(p[1]), *n = arg(p[2]), *l = arg(p[3]), *t = arg(p[4]), *r = arg(p[5]),
               *bt = arg(p[6]);
      hbxMserExtu8(hp, s, 64, 64, stride, 4, a, z, n, 8, l, t, r, bt);
      return -1;
    }
    case kV2:
    case kNN8: {
      uint32_t *a = arg(p[0]), *z = arg(p[1]);
      uint8_t *lv = arg(b[0]), *pol = arg(b[1]);
      return (f == kV2 ? hbxMseru8_v2 : hbxMserNN8u8)(hp, s, 64, 64, stride, 4, a, z, lv, 8, pol);
    }
    case kExtV2:
    case kExtNN8: {
      uint32_t *a = arg(p[0]), *z = arg(p[1]);
      uint8_t* lv = arg(b[0]);
      uint32_t *l = arg(p[3]), *t = arg(p[4]), *r = arg(p[5]), *bt = arg(p[6]);
      uint8_t* pol = arg(b[1]);
      return (f == kExtV2 ? hbxMserExtu8_v2 : hbxMserExtNN8u8)(hp, s, 64, 64, stride, 4, a, z, lv, 8, l, t, r, bt, pol);
    }
    case kExtV3: {
      uint32_t *a = arg(p[0]), *z = arg(p[1]);
      uint8_t *lv = arg(b[0]), *pol = arg(b[1]);
      uint32_t *l = arg(p[3]), *t = arg(p[4]), *r = arg(p[5]), *bt = arg(p[6]);
      float* ct = arg(fl[0]);
      return hbxMserExtu8_v3(hp, s, 64, 64, stride, 4, a, z, lv, pol, 8, l, t, r, bt, ct);
    }
    case kSplit: {
      uint32_t *cP = arg(p[0]), *aP = arg(p[1]), *zP = arg(p[2]);
      uint8_t* lP = arg(b[0]);
      uint32_t* bP = arg(p[3]);
      float* tP = arg(fl[0]);
      uint32_t *cM = arg(p[4]), *aM = arg(p[5]), *zM = arg(p[6]);
      uint8_t* lM = arg(b[1]);
      uint32_t* bM = arg(p[7]);
      float* tM = arg(fl[1]);
      return hbxMserSplitExtu8(hp, s, 64, 64, stride, 4, 8, 8, 8, cP, aP, zP, lP, bP, tP, cM, aM, zM, lM, bM, tM);
    }
  }
  return -2;
}

// Null pointers: the void forms write one error line, the value forms return 0 with no line,
// at every level; nothing is written.
TEST_F(Mser, NullArgumentsAreRejected) {
  Handle four(false, 64, 64), eight(true, 64, 64);
  for (int level = 0; level < 4; ++level)
    for (Form f : {kMser, kExt, kV2, kNN8, kExtV2, kExtNN8, kExtV3, kSplit}) {
      hbxtest::setLevel(slotOf(f), level);
      hbxMser* h = nn8(f) ? eight.h : four.h;
      callWith(f, h, -1, Change::kNull);  // accepted: counts of 0 written
      EXPECT_EQ(outputsUntouched(), !(f == kMser || f == kExt || f == kSplit)) << f;
      for (int k = 0; k < kPointers[f]; ++k) {
        hbxtest::LogCapture log;
        const int32_t r = callWith(f, h, k, Change::kNull);
        EXPECT_EQ(log.count(ANDROID_LOG_ERROR), r == -1 ? 1u : 0u) << "form " << f << " pointer " << k;
        EXPECT_TRUE(r == -1 || r == 0);
        EXPECT_TRUE(outputsUntouched()) << "form " << f << " pointer " << k;
      }
    }
  hbxtest::LogCapture log;
  hbxMserRelease(nullptr);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
}

// Level 2 falls back to level 1 while the checks are on and a pointer other than the handle is
// not 8-byte aligned, srcStride is not a multiple of 8, or (split form) maxPixelsPlus or
// maxRegionsMinus is not. No GPU rule; the handle entry points have no rule.
TEST_F(Mser, LevelRules) {
  Handle four(false, 72, 64), eight(true, 72, 64);
  for (Form f : {kMser, kExt, kV2, kNN8, kExtV2, kExtNN8, kExtV3, kSplit}) {
    hbxMser* h = nn8(f) ? eight.h : four.h;
    auto level = [&](int lv, int checks, int k, uint32_t stride = 0) {
      hbxtest::setLevel(slotOf(f), lv);
      HW_constraint_checks_enable = checks;
      return hbxtest::levelOf([&] { callWith(f, h, k, Change::kMisalign, stride); });
    };
    EXPECT_EQ(level(2, 1, -1), 'Q') << f;
    EXPECT_EQ(level(2, 1, -1, 72), 'Q') << f;
    EXPECT_EQ(level(2, 1, -1, 68), 'V') << f;
    EXPECT_EQ(level(2, 0, -1, 68), 'Q') << f;
    EXPECT_EQ(level(3, 1, 1, 68), 'G') << f;
    EXPECT_EQ(level(1, 1, 1, 68), 'V') << f;
    for (int k = 1; k < kPointers[f]; ++k) {
      EXPECT_EQ(level(2, 1, k), 'V') << "form " << f << " pointer " << k;
      EXPECT_EQ(level(2, 0, k), 'Q') << "form " << f << " pointer " << k;
    }
  }
  // The split form's two capacities that must be multiples of 8.
  alignas(16) static uint32_t u[64];
  alignas(16) static uint8_t b[64];
  alignas(16) static float fl[64];
  alignas(16) static uint8_t img[64 * 64];
  auto split = [&](uint32_t mpP, uint32_t mrM) {
    return [=, &four] {
      hbxMserSplitExtu8(four.h, img, 64, 64, 0, 4, mpP, mrM, 8, u, u + 2, u + 4, b, u + 8, fl, u + 16, u + 18, u + 20,
                        b + 8, u + 24, fl + 8);
    };
  };
  hbxtest::setLevel(hbx::slot::hbxMserSplitExtu8, 2);
  HW_constraint_checks_enable = 1;
  EXPECT_EQ(hbxtest::levelOf(split(8, 16)), 'Q');
  EXPECT_EQ(hbxtest::levelOf(split(12, 16)), 'V');
  EXPECT_EQ(hbxtest::levelOf(split(8, 4)), 'V');
  EXPECT_EQ(hbxtest::levelOf(split(7, 16)), 'V');
  EXPECT_EQ(hbxtest::levelOf(split(0, 0)), 'Q');
  HW_constraint_checks_enable = 0;
  EXPECT_EQ(hbxtest::levelOf(split(12, 4)), 'Q');
  // Handles: made and released at each level, whatever the switch.
  for (int lv = 0; lv < 4; ++lv) {
    hbxtest::setLevel(hbx::slot::hbxMserInit, lv);
    hbxtest::setLevel(hbx::slot::hbxMserNN8Init, lv);
    hbxtest::setLevel(hbx::slot::hbxMserRelease, lv);
    const char want = "CVQG"[lv];
    hbxMser* m = nullptr;
    EXPECT_EQ(hbxtest::levelOf([&] { EXPECT_EQ(hbxMserInit(13, 7, 2, 1, 9, 1.0f, 0.0f, &m), 1); }), want);
    EXPECT_EQ(hbxtest::levelOf([&] { hbxMserRelease(m); }), want);
    EXPECT_EQ(hbxtest::levelOf([&] { EXPECT_EQ(hbxMserNN8Init(13, 7, 2, 1, 9, 1.0f, 0.0f, &m), 1); }), want);
    hbxMserRelease(m);
  }
}

// Initialisers: 1 on success; 0 without a line for a null handle address; 0 with a null handle
// for sizes out of range and for every allocation that fails, without leaking the others.
// Detection whose history cannot grow reports nothing.
TEST_F(Mser, HandlesAndAllocationFailure) {
  hbxtest::LogCapture log;
  EXPECT_EQ(hbxMserInit(10, 10, 2, 1, 100, 0.5f, 0.2f, nullptr), 0);
  EXPECT_EQ(hbxMserNN8Init(10, 10, 2, 1, 100, 0.5f, 0.2f, nullptr), 0);
  EXPECT_EQ(log.lines.size(), 0u);
  hbxMser* m = reinterpret_cast<hbxMser*>(&log);
  for (auto [w, ht] : {std::pair{0u, 10u}, {10u, 0u}, {65536u, 2u}, {2u, 65536u}, {65535u, 65535u}}) {
    m = reinterpret_cast<hbxMser*>(&log);
    EXPECT_EQ(hbxMserInit(w, ht, 2, 1, 100, 0.5f, 0.2f, &m), 0);
    EXPECT_EQ(m, nullptr);
  }
  for (int n = 1; n <= 4; ++n) {
    heapprobe::failNth(n);
    m = reinterpret_cast<hbxMser*>(&log);
    EXPECT_EQ(hbxMserNN8Init(100, 80, 2, 1, 100, 0.5f, 0.2f, &m), 0) << n;
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(heapprobe::live(), 0u);
  }
  heapprobe::failNth(0);
  // Many cycles, both kinds, with detection in between: nothing left behind.
  std::mt19937 rng(5);
  std::vector<uint8_t> noise(120 * 90);
  for (auto& v : noise) v = uint8_t(rng());
  std::vector<uint32_t> px(50000), sz(1000);
  std::vector<uint8_t> lv(1000), pol(1000);
  for (int i = 0; i < 20; ++i) {
    const bool eight = i % 2;
    ASSERT_EQ((eight ? hbxMserNN8Init : hbxMserInit)(120, 90, 1, 1, 10000, 2.0f, 0.0f, &m), 1);
    EXPECT_GT((eight ? hbxMserNN8u8 : hbxMseru8_v2)(m, noise.data(), 120, 90, 0, 1000, px.data(), sz.data(), lv.data(),
                                                    50000, pol.data()),
              0);
    hbxMserRelease(m);
  }
  EXPECT_EQ(heapprobe::live(), 0u);
  // Noise makes more history than the first store holds: with allocation failing, nothing.
  ASSERT_EQ(hbxMserInit(120, 90, 1, 1, 10000, 2.0f, 0.0f, &m), 1);
  log.clear();
  heapprobe::failAll(true);
  EXPECT_EQ(hbxMseru8_v2(m, noise.data(), 120, 90, 0, 1000, px.data(), sz.data(), lv.data(), 50000, pol.data()), 0);
  heapprobe::failAll(false);
  EXPECT_EQ(log.count(ANDROID_LOG_ERROR), 1u);
  EXPECT_GT(hbxMseru8_v2(m, noise.data(), 120, 90, 0, 1000, px.data(), sz.data(), lv.data(), 50000, pol.data()), 0);
  hbxMserRelease(m);
}

// The kernels against their reference on every vector target, writing nothing past n.
TEST(MserKernels, VectorKernelsMatchTheReferenceOnEveryTarget) {
  std::mt19937 rng(9);
  std::vector<uint8_t> src(700);
  for (auto& v : src) v = uint8_t(rng());
  // The kernels as the installers set them: reference, then vector.
  struct Set {
    MSER_PreProcessPlus_fn pre[4];
    MSER_boundBox_fn box;
    MSER_boundBox_v3_fn box3;
  } k[2];
  for (int v = 0; v < 2; ++v) {
    v ? uVHelper() : uCHelper();
    k[v] = {{MSER_PreProcessPlus_, MSER_PreProcessMinus_, MSER_NN8_PreProcessPlus_, MSER_NN8_PreProcessMinus_},
            MSER_boundBox_,
            MSER_boundBox_v3_};
  }
  uCHelper();
  for (int i = 0; i < 4; ++i) EXPECT_NE(k[0].pre[i], k[1].pre[i]);
  // Packed pixels, long enough for the vector kernel's lane sums to be folded more than once.
  std::vector<uint32_t> px(1100000);
  for (auto& p : px) p = (rng() & 0xFFFF) << 16 | (rng() & 0xFFFF);
  hbxtest::atEachVectorTarget([&](const char* target) {
    for (int i = 0; i < 4; ++i)
      for (uint32_t n : {0u, 1u, 7u, 8u, 15u, 16u, 31u, 33u, 64u, 65u, 129u, 500u})
        for (uint32_t off : {0u, 1u, 3u}) {
          std::vector<uint16_t> a(n + 8, 0x5A5A), b(a);
          k[0].pre[i](src.data() + off, a.data() + 1, n);
          k[1].pre[i](src.data() + off, b.data() + 1, n);
          EXPECT_EQ(a, b) << target << " n " << n;
          EXPECT_TRUE(b[0] == 0x5A5A && b[n + 1] == 0x5A5A) << target;
        }
    for (uint32_t n : {0u, 1u, 5u, 16u, 17u, 100u, 1100000u})
      for (uint32_t off : {0u, 1u}) {
        uint32_t a[6] = {1, 1, 1, 1, 1, 1}, b[6] = {2, 2, 2, 2, 2, 2};
        uint64_t sa[3] = {1, 1, 1}, sb[3] = {2, 2, 2};
        const uint32_t m = n > off ? n - off : 0;
        k[0].box(px.data() + off, m, a + 1);
        k[1].box(px.data() + off, m, b + 1);
        EXPECT_TRUE(std::equal(a + 1, a + 5, b + 1) && b[0] == 2 && b[5] == 2) << target << " n " << n;
        k[0].box3(px.data() + off, m, a + 1, sa + 1);
        k[1].box3(px.data() + off, m, b + 1, sb + 1);
        EXPECT_TRUE(std::equal(a + 1, a + 5, b + 1) && sa[1] == sb[1] && sa[2] == sb[2] && sb[0] == 2) << target;
      }
  });
  // The reference kernels by their definition.
  uint16_t c[3];
  const uint8_t in[3] = {0, 7, 255};
  k[0].pre[0](in, c, 3);
  EXPECT_TRUE(c[0] == 255 && c[1] == 248 && c[2] == 0);
  k[0].pre[3](in, c, 3);
  EXPECT_TRUE(c[0] == 0 && c[1] == 7 && c[2] == 255);
  const uint32_t box[3] = {5u << 16 | 9, 2u << 16 | 11, 7u << 16 | 3};
  uint32_t bb[4];
  uint64_t sums[2];
  k[0].box3(box, 3, bb, sums);
  EXPECT_TRUE(bb[0] == 3 && bb[1] == 2 && bb[2] == 11 && bb[3] == 7 && sums[0] == 23 && sums[1] == 14);
  k[0].box(box, 0, bb);
  EXPECT_TRUE(bb[0] == 0xFFFF && bb[1] == 0xFFFF && bb[2] == 0 && bb[3] == 0);
}

// The detector reads its kernels through the pointers: a spy in a pointer sees the calls.
int gSpyRows = 0, gSpyBoxes = 0;
MSER_PreProcessPlus_fn gPlus;
MSER_boundBox_fn gBox;
void spyPlus(const uint8_t* s, uint16_t* d, uint32_t n) { ++gSpyRows, gPlus(s, d, n); }
void spyBox(const uint32_t* p, uint32_t n, uint32_t* b) { ++gSpyBoxes, gBox(p, n, b); }

TEST_F(Mser, ReferenceReadsTheKernelPointers) {
  const auto img = scene(kW, kH, kW, kBlobs, 6);
  Handle hd(false, kW, kH);
  hbxtest::setLevel(hbx::slot::hbxMserExtu8, 0);
  uCHelper();
  gPlus = MSER_PreProcessPlus_, gBox = MSER_boundBox_;
  MSER_PreProcessPlus_ = spyPlus;
  MSER_boundBox_ = spyBox;
  gSpyRows = gSpyBoxes = 0;
  const Regions r = detect(kExt, hd.h, img.data(), kW, kH, 0, 100, 100000);
  EXPECT_EQ(gSpyRows, int(kH));
  EXPECT_EQ(gSpyBoxes, int(r.count));
  hbxtest::setLevel(hbx::slot::hbxMserExtu8, 1);  // level 1 calls the vector kernels directly
  gSpyRows = gSpyBoxes = 0;
  EXPECT_TRUE(detect(kExt, hd.h, img.data(), kW, kH, 0, 100, 100000) == r);
  EXPECT_EQ(gSpyRows + gSpyBoxes, 0);
  uCHelper();
}

}  // namespace
