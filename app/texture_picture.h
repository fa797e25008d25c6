// The pictures laid on the 3D scene as textures: read through the image
// library and made square, a power of two on each side, as OpenGL wants.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The largest side a texture picture is made at; larger pictures are refused.
constexpr int kMaxTextureSide = 8192;

// The smallest power of two not below the larger of width and height (1 for
// a 1 x 1 picture); 0 when that exceeds kMaxTextureSide or a side is below 1.
int texture_side(int width, int height);

struct TexturePicture {
  int side = 0;
  // side x side pixels, red, green, blue each, bottom row first.
  std::vector<uint8_t> pixels;
};

// Reads the picture file and resamples it to side x side (a picture already
// of that size is taken as it is). false, with `picture` left empty, when
// the file cannot be read, its size is unusable or memory runs out.
bool load_texture_picture(const std::string& name, TexturePicture* picture);
