// Texture pictures: the power-of-two side and the square pixels read
// through the image library.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/texture_picture.h"
#include "app/tests/gradient_bmp.h"

namespace {

// Builds each path inside the folder named by TELVANO_TEST_WORK_DIR, which the build must define;
// every picture these tests write or read lives there.
std::string workFile(const std::string& name) { return std::string(TELVANO_TEST_WORK_DIR) + "/" + name; }

// The gradient picture of that size, in the work folder.
std::string writeGradient(int width, int height) {
  // The size is part of the name, for example 320x240.bmp, so each size gets its own file.
  const std::string name = workFile(std::to_string(width) + "x" + std::to_string(height) + ".bmp");
  EXPECT_TRUE(apptest::writeGradientBmp(name, width, height));
  return name;
}

// Each row gives a size and the expected side. For 320x240 the larger side, 320, lies between 256
// and 512, so the side is 512. For 8193x1 the side would pass the 8192 limit, so the result is 0.
// A side of zero or less also gives 0.
TEST(TextureSide, SmallestPowerOfTwoNotBelowTheLargerSide) {
  const struct {
    int width, height, side;
  } cases[] = {{1, 1, 1},     {2, 2, 2},       {1, 2, 2},        {3, 1, 4},     {256, 256, 256},
               {257, 10, 512}, {320, 240, 512}, {512, 100, 512},  {100, 513, 1024},
               {8192, 8192, 8192}, {8193, 1, 0}, {0, 5, 0},       {5, -1, 0},    {2147483647, 1, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(texture_side(c.width, c.height), c.side) << c.width << "x" << c.height;
}

TEST(TexturePicture, SquarePowerOfTwoPictureIsTakenAsItIs) {
  TexturePicture picture;
  ASSERT_TRUE(load_texture_picture(writeGradient(256, 256), &picture));
  ASSERT_EQ(picture.side, 256);
  ASSERT_EQ(picture.pixels.size(), 256u * 256u * 3u);
  // Bottom row first: pixel (x, y) at row y.
  for (int y : {0, 1, 200, 255})
    for (int x : {0, 7, 255}) {
      // Pixels are interleaved, three bytes each, row by row from y = 0; for example, pixel (7, 1)
      // starts at 3 * (256 + 7) = 789. The expected values (red x, green y, blue x + y wrapped to
      // a byte) are the gradient writer's pattern.
      const size_t i = 3 * (size_t(y) * 256 + size_t(x));
      EXPECT_EQ(picture.pixels[i], x);
      EXPECT_EQ(picture.pixels[i + 1], y);
      EXPECT_EQ(picture.pixels[i + 2], uint8_t(x + y));
    }
}

TEST(TexturePicture, OtherSizesAreResampledOntoTheSquare) {
  // Each tuple holds width, height and expected side; 1x1 and 2x2 are already square, so the same
  // corner checks also cover pictures taken as they are.
  for (auto [width, height, side] : {std::tuple{320, 240, 512}, {512, 100, 512}, {1, 1, 1}, {2, 2, 2}, {3, 1, 4}}) {
    TexturePicture picture;
    ASSERT_TRUE(load_texture_picture(writeGradient(width, height), &picture)) << width;
    EXPECT_EQ(picture.side, side);
    ASSERT_EQ(picture.pixels.size(), size_t(side) * size_t(side) * 3);
    // First pixel maps to the first, last to the last.
    const size_t last = picture.pixels.size() - 3;
    EXPECT_EQ(picture.pixels[0], 0);
    // The last pixel is expected to keep the source's last red and green, width - 1 and height -
    // 1, cast to a byte; for a width of 320 that is 319, stored as 63.
    EXPECT_EQ(picture.pixels[last], uint8_t(width - 1));
    EXPECT_EQ(picture.pixels[last + 1], uint8_t(height - 1));
  }
}

TEST(TexturePicture, UnreadablePicturesGiveNothing) {
  const std::string bad = workFile("bad.bmp");
  // A short text file under a .bmp name, which the image library must refuse.
  std::ofstream(bad, std::ios::binary) << "BM not a picture";
  std::string truncated = workFile("truncated.bmp");
  {
    std::ifstream in(writeGradient(64, 64), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Keeps only the first half of a valid 64x64 picture, so the file starts normally but its
    // pixel rows run short.
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  for (const std::string& name : {workFile("missing.bmp"), bad, truncated}) {
    TexturePicture picture;
    // A nonzero side is set first, so the checks below show that a failed load clears the picture
    // rather than leaving it as it was.
    picture.side = 9;
    EXPECT_FALSE(load_texture_picture(name, &picture)) << name;
    EXPECT_EQ(picture.side, 0);
    EXPECT_TRUE(picture.pixels.empty());
  }
}

}  // namespace
