/*
 * Describes the caller's pixels in a png_image, has libpng's simplified API write them uncopied,
 * and on failure prints libpng's message and returns false.
 */
#include "examples/png_write.h"

#include <png.h>

#include <cstdio>

bool writePng(const std::string& path, uint32_t w, uint32_t h, const uint8_t* data, uint32_t stride, bool grey) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = w, png.height = h;
  png.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&png, path.c_str(), 0, data, static_cast<png_int_32>(stride), nullptr)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), png.message);
    return false;
  }
  return true;
}
