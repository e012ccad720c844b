// Demo stage of the smoothing and threshold filters: a grey image smoothed with the 5x5
// Gaussian, and the same image made two-level by the adaptive 5x5 Gaussian threshold (each
// pixel against its local mean less 4), both written as 8-bit grey PNG files.
#pragma once

#include <cstdint>
#include <string>

// Writes <prefix>smoothed.png and <prefix>threshold.png from a grey image of w x h pixels
// (at least 5 x 5), rows `stride` bytes apart. Returns false when a file cannot be written.
bool filterStage(const uint8_t* grey, uint32_t w, uint32_t h, uint32_t stride, const std::string& prefix);
