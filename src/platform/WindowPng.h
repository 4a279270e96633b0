// PNG files of window frames: the headless backend dumps frames with it and
// the tests read them back. Pixels are 32-bit B, G, R, A, straight alpha.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

int WriteFramePng(const std::string& path, const uint8_t* bgra, int32_t width, int32_t height,
                  int32_t stride);
// 1 with the pixels (stride width x 4); 0 for a missing or damaged file.
int ReadFramePng(const std::string& path, std::vector<uint8_t>& bgra, int32_t& width,
                 int32_t& height);

}  // namespace platform
