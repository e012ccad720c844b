// Demo stage of the edge operations: the 8-bit Sobel edge strength and the Canny edge map of
// a grey image, both written as 8-bit grey PNG files.
#pragma once

#include <cstdint>
#include <string>

// Writes <prefix>sobel.png and <prefix>canny.png from a grey image of w x h pixels (at least
// 3 x 3), rows `stride` bytes apart. Returns false when a file cannot be written.
bool edgeStage(const uint8_t* grey, uint32_t w, uint32_t h, uint32_t stride, const std::string& prefix);
