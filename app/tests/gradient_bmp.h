// A test picture both the portable and the Windows texture tests write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zm/zm_wholeimage.h"

namespace apptest {

// Saves path as a BMP of width x height whose pixel (x, y) is
// (x, y, x + y) mod 256; false when the save fails.
inline bool writeGradientBmp(const std::string& path, int width, int height) {
  std::vector<unsigned char> planes[3];
  for (auto& p : planes) p.resize(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t i = size_t(y) * size_t(width) + size_t(x);
      planes[0][i] = uint8_t(x), planes[1][i] = uint8_t(y), planes[2][i] = uint8_t(x + y);
    }
  return zmSaveImageRgb(width, height, ZM_FORMAT_BMP, planes[0].data(), planes[1].data(), planes[2].data(),
                        path.c_str()) == 0;
}

}  // namespace apptest
