// Writes the 3D scene's two texture pictures into the folder given:
// "gramado.bmp", mown grass in two shades of stripe with a fine grain, and
// "placas.bmp", an advertising board of coloured panels with white lettering.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "zm/zm_wholeimage.h"

namespace {

struct Picture {
  int width, height;
  std::vector<uint8_t> planes[3];
  Picture(int w, int h) : width(w), height(h) {
    for (auto& p : planes) p.resize(size_t(w) * size_t(h));
  }
  void set(int x, int y, int r, int g, int b) {
    const size_t i = size_t(y) * size_t(width) + size_t(x);
    planes[0][i] = uint8_t(r), planes[1][i] = uint8_t(g), planes[2][i] = uint8_t(b);
  }
  bool save(const std::string& name) const {
    return zmSaveImageRgb(width, height, ZM_FORMAT_BMP, planes[0].data(), planes[1].data(),
                          planes[2].data(), name.c_str()) == 0;
  }
};

// A fixed pseudo-random grain in -16..15, the same on every build.
int grain(int x, int y) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return int((h ^ (h >> 16)) & 31u) - 16;
}

Picture grass() {
  Picture p(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const int stripe = x < 128 ? 0 : 14;  // the picture repeats: two stripes per tile
      const int g = grain(x, y);
      p.set(x, y, 52 + stripe / 2 + g / 3, 118 + stripe + g, 44 + g / 3);
    }
  return p;
}

// Two panels, each a background with a white word of blocks on it.
Picture boards() {
  Picture p(128, 64);
  const int backgrounds[2][3] = {{20, 60, 170}, {200, 30, 40}};
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) {
      const int* bg = backgrounds[x / 64];
      const int u = x % 64;
      const bool letter = y >= 22 && y < 42 && u >= 8 && u < 56 && (u - 8) % 12 < 8 &&
                          !((u - 8) % 12 >= 3 && (u - 8) % 12 < 5 && y >= 27 && y < 37);
      const bool edge = y < 3 || y >= 61;
      if (letter)
        p.set(x, y, 255, 255, 255);
      else if (edge)
        p.set(x, y, 30, 30, 30);
      else
        p.set(x, y, bg[0], bg[1], bg[2]);
    }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  if (!grass().save(folder + "/gramado.bmp") || !boards().save(folder + "/placas.bmp")) {
    fprintf(stderr, "%s: cannot write the pictures into %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
