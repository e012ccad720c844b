// PNG output of the demo (libpng).
#pragma once

#include <cstdint>
#include <string>

// Writes w x h pixels, rows `stride` bytes apart: 8-bit grey when `grey`, else R, G, B bytes.
bool writePng(const std::string& path, uint32_t w, uint32_t h, const uint8_t* data, uint32_t stride, bool grey);
