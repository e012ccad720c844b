/*
 * Smooths and thresholds one grey image with the library, each into its own unpadded w-byte-row
 * buffer, then writes both as PNG; a failed first write skips the second.
 */
#include "examples/filter_stage.h"

#include <vector>

#include "examples/png_write.h"
#include "hobixopt.h"

bool filterStage(const uint8_t* grey, uint32_t w, uint32_t h, uint32_t stride, const std::string& prefix) {
  // Both filters use a 5x5 window.
  if (w < 5 || h < 5) return false;
  std::vector<uint8_t> smooth(static_cast<size_t>(w) * h), binary(smooth.size());
  hbxFilterGaussian5x5u8_v2(grey, w, h, stride, smooth.data(), w, 1);
  hbxAdaptiveThresholdGaussian5x5u8(grey, w, h, stride, 255, HBX_THRESHOLD_ABOVE, 4, binary.data(), w);
  return writePng(prefix + "smoothed.png", w, h, smooth.data(), w, true) &&
         writePng(prefix + "threshold.png", w, h, binary.data(), w, true);
}
