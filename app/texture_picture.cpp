/*
 * Sizes and loads texture pictures. texture_side finds the square power-of-two side.
 * load_texture_picture then reads the file into three separate colour planes, resamples each plane
 * onto the square when the size differs, and interleaves the planes into the picture. Every
 * failure, running out of memory included, returns false with the picture reset.
 */
#include "app/texture_picture.h"

#include <memory>
#include <new>

#include "zm/zm_wholeimage.h"

int texture_side(int width, int height) {
  if (width < 1 || height < 1) return 0;
  const int larger = width > height ? width : height;
  int side = 1;
  while (side < larger && side <= kMaxTextureSide / 2) side *= 2;
  return side < larger ? 0 : side;
}

bool load_texture_picture(const std::string& name, TexturePicture* picture) {
  *picture = {};
  int width = 0, height = 0, type = 0, colours = 0;
  if (zmImageInfo(name.c_str(), &width, &height, &type, &colours) != 0) return false;
  const int side = texture_side(width, height);
  if (side == 0) return false;
  try {
    const size_t count = size_t(width) * size_t(height), squareCount = size_t(side) * size_t(side);
    // One block, so the library reads straight into it; left unfilled, so
    // memory is taken only as the rows arrive.
    auto block = std::make_unique_for_overwrite<uint8_t[]>(count * 3);
    // The library fills red, green and blue as consecutive planes of count bytes each.
    if (zmLoadImageRgb(name.c_str(), block.get(), block.get() + count, block.get() + 2 * count) != 0)
      return false;
    if (width != side || height != side) {
      auto square = std::make_unique_for_overwrite<uint8_t[]>(squareCount * 3);
      for (size_t c = 0; c < 3; ++c)
        zmResizeBilinear(width, height, block.get() + c * count, side, side, square.get() + c * squareCount);
      block = std::move(square);
    }
    std::vector<uint8_t> pixels(squareCount * 3);
    // Converts the planes to interleaved RGB: colour c of pixel i moves from c * squareCount + i
    // to 3 * i + c.
    for (size_t i = 0; i < squareCount; ++i)
      for (size_t c = 0; c < 3; ++c) pixels[3 * i + c] = block[c * squareCount + i];
    picture->side = side;
    picture->pixels.swap(pixels);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}
