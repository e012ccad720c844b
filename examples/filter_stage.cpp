#include "examples/filter_stage.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "hobixopt.h"

namespace {

uint32_t crc32(const uint8_t* p, size_t n, uint32_t c = 0xFFFFFFFFu) {
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c;
}

void be32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  be32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  be32(out, crc32(out.data() + start, out.size() - start) ^ 0xFFFFFFFFu);
}

// An 8-bit grey PNG with stored (uncompressed) deflate blocks.
bool writeGreyPng(const std::string& path, const uint8_t* px, uint32_t w, uint32_t h, uint32_t stride) {
  std::vector<uint8_t> raw;
  for (uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);  // no row filter
    raw.insert(raw.end(), px + static_cast<size_t>(y) * stride, px + static_cast<size_t>(y) * stride + w);
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  for (size_t i = 0; i < raw.size() || i == 0; i += 65535) {
    const size_t n = std::min<size_t>(65535, raw.size() - i);
    z.push_back(i + n == raw.size() ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n)), z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n)), z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + i, raw.begin() + i + n);
    if (n == 0) break;
  }
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
  be32(z, (b << 16) | a);

  std::vector<uint8_t> ihdr;
  be32(ihdr, w), be32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});  // 8-bit grey
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", {});
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

bool filterStage(const uint8_t* grey, uint32_t w, uint32_t h, uint32_t stride, const std::string& prefix) {
  if (w < 5 || h < 5) return false;
  std::vector<uint8_t> smooth(static_cast<size_t>(w) * h), binary(smooth.size());
  hbxFilterGaussian5x5u8_v2(grey, w, h, stride, smooth.data(), w, 1);
  hbxAdaptiveThresholdGaussian5x5u8(grey, w, h, stride, 255, HBX_THRESHOLD_ABOVE, 4, binary.data(), w);
  return writeGreyPng(prefix + "smoothed.png", smooth.data(), w, h, w) &&
         writeGreyPng(prefix + "threshold.png", binary.data(), w, h, w);
}
