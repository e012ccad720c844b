/*
 * Runs a Sobel filter and a Canny detector over one grey image into two tightly packed buffers,
 * then writes both as PNG files.
 */
#include "examples/edge_stage.h"

#include <vector>

#include "examples/png_write.h"
#include "hobixopt.h"

bool edgeStage(const uint8_t* grey, uint32_t w, uint32_t h, uint32_t stride, const std::string& prefix) {
  if (w < 3 || h < 3) return false;
  std::vector<uint8_t> sobel(static_cast<size_t>(w) * h), edges(sobel.size());
  hbxFilterSobel3x3u8_v2(grey, w, h, stride, sobel.data(), w);
  // Thresholds on the L1 magnitude of the 3x3 derivatives (at most 2040).
  hbxFilterCanny3x3u8_v2(grey, w, h, stride, edges.data(), w, 60, 150);
  // A failed first write skips the second.
  return writePng(prefix + "sobel.png", w, h, sobel.data(), w, true) &&
         writePng(prefix + "canny.png", w, h, edges.data(), w, true);
}
