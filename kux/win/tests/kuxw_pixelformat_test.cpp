// Pixel format descriptors from glcanvas attributes.
#include "kux/win/kuxw_pixelformat.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Serves attribute lookups from the map and answers null for any name not in it, which is how an
// unset attribute reaches kuxwPixelFormat.
KuxwPixelFormat formatOf(const std::map<std::string, std::string>& attributes) {
  return kuxwPixelFormat([&](const char* name) -> const char* {
    auto it = attributes.find(name);
    return it == attributes.end() ? nullptr : it->second.c_str();
  });
}

TEST(KuxwPixelFormat, UnsetAttributesGiveSingleBufferedRgbaWithSixteenDepthBits) {
  KuxwPixelFormat f = formatOf({});
  // Window drawing and OpenGL support are set even with nothing given; later tests mask them off
  // to compare the rest.
  EXPECT_EQ(f.flags, KUXW_PFD_DRAW_TO_WINDOW | KUXW_PFD_SUPPORT_OPENGL);
  EXPECT_EQ(f.pixelType, KUXW_PFD_TYPE_RGBA);
  EXPECT_EQ(f.colorBits, 24);
  EXPECT_EQ(f.depthBits, 16);
  EXPECT_EQ(f.stencilBits + f.accumBits + f.redBits + f.alphaBits, 0);
}

TEST(KuxwPixelFormat, DoubleBufferWithDepth) {
  KuxwPixelFormat f = formatOf({{"BUFFER", "DOUBLE"}, {"DEPTH_SIZE", "24"}});
  EXPECT_EQ(f.flags, KUXW_PFD_DRAW_TO_WINDOW | KUXW_PFD_SUPPORT_OPENGL | KUXW_PFD_DOUBLEBUFFER);
  EXPECT_EQ(f.colorBits, 24);
  EXPECT_EQ(f.depthBits, 24);
}

TEST(KuxwPixelFormat, ValuesAreExactAndSizesCountAboveZero) {
  const struct {
    const char* name;
    const char* value;
    unsigned long flags;
    unsigned char depth;
  } cases[] = {
      {"BUFFER", "double", 0, 16},        {"BUFFER", "SINGLE", 0, 16},
      {"STEREO", "YES", KUXW_PFD_STEREO, 16}, {"STEREO", "yes", 0, 16},
      {"DEPTH_SIZE", "0", 0, 16},         {"DEPTH_SIZE", "-8", 0, 16},
      {"DEPTH_SIZE", "x", 0, 16},         {"DEPTH_SIZE", "32", 0, 32},
  };
  // Values are compared exactly, so lower-case double or yes changes nothing. A DEPTH_SIZE of
  // zero, a negative one or a non-numeric one keeps the default of 16.
  for (const auto& c : cases) {
    KuxwPixelFormat f = formatOf({{c.name, c.value}});
    EXPECT_EQ(f.flags & ~(KUXW_PFD_DRAW_TO_WINDOW | KUXW_PFD_SUPPORT_OPENGL), c.flags) << c.name << "=" << c.value;
    EXPECT_EQ(f.depthBits, c.depth) << c.name << "=" << c.value;
  }
}

TEST(KuxwPixelFormat, ColourIndexTakesBufferSize) {
  EXPECT_EQ(formatOf({{"COLOR", "INDEX"}}).pixelType, KUXW_PFD_TYPE_COLORINDEX);
  EXPECT_EQ(formatOf({{"COLOR", "INDEX"}}).colorBits, 8);
  // Index mode has 8 colour bits by default, and BUFFER_SIZE replaces that, here with 4.
  EXPECT_EQ(formatOf({{"COLOR", "INDEX"}, {"BUFFER_SIZE", "4"}}).colorBits, 4);
  // BUFFER_SIZE speaks only for colour-index canvases.
  EXPECT_EQ(formatOf({{"BUFFER_SIZE", "4"}}).colorBits, 24);
}

TEST(KuxwPixelFormat, ChannelShiftsStackAndAccumulationBitsAddUp) {
  KuxwPixelFormat f = formatOf({{"RED_SIZE", "5"}, {"GREEN_SIZE", "6"}, {"BLUE_SIZE", "5"}, {"ALPHA_SIZE", "8"},
                                {"STENCIL_SIZE", "8"}, {"ACCUM_RED_SIZE", "16"}, {"ACCUM_GREEN_SIZE", "16"},
                                {"ACCUM_BLUE_SIZE", "16"}, {"ACCUM_ALPHA_SIZE", "8"}});
  // Each shift is the sum of the channel sizes before it: green 5, blue 5 + 6 = 11, alpha 5 + 6 +
  // 5 = 16.
  EXPECT_EQ(f.redShift, 0);
  EXPECT_EQ(f.greenShift, 5);
  EXPECT_EQ(f.blueShift, 11);
  EXPECT_EQ(f.alphaShift, 16);
  EXPECT_EQ(f.stencilBits, 8);
  // Accumulation bits are the four accumulation sizes added: 16 + 16 + 16 + 8 = 56.
  EXPECT_EQ(f.accumBits, 56);
}

TEST(KuxwPixelFormat, PaletteSizes) {
  // The size is 1 shifted left by the bit count, giving 256 both for 8 and for 255 bits, and 1 for
  // 0 bits.
  EXPECT_EQ(kuxwPaletteSize(1), 2);
  EXPECT_EQ(kuxwPaletteSize(4), 16);
  EXPECT_EQ(kuxwPaletteSize(8), 256);
  EXPECT_EQ(kuxwPaletteSize(255), 256);  // no shift past the int
  EXPECT_EQ(kuxwPaletteSize(0), 1);
}

}  // namespace
