// Frames in the layouts capture drivers deliver, made from an RGB picture:
// what the test-pattern driver plays and what the conversion is tested on.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// An interleaved RGB picture, bottom row first (the display picture's order).
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

enum class FrameFormat {
  kRgb555,    // 16 bits, no masks: 5 bits per colour
  kRgb565,    // 16 bits with the masks 0xF800, 0x07E0, 0x001F
  kRgb24,
  kRgb32,     // the fourth byte is not a colour
  kTopDown24, // 24 bits, first row in memory at the top
  kPal8,
  kPal4,      // 8 palette entries of the 16 the pixels could address
  kPal1,
  kRle8,      // run-length encoded 8-bit palette pixels; black at a row's end left unwritten
  kYuy2,      // 4:2:2 luma and chroma, no decoder on the system
};

std::optional<FrameFormat> frame_format_named(std::string_view name);

// A BITMAPINFO (header and palette or masks) and the pixel bytes.
struct Frame {
  std::vector<uint8_t> info;
  std::vector<uint8_t> bits;
};
Frame encode_frame(const RgbPicture& picture, FrameFormat format);

// Eight vertical bars of full-intensity colours: white, yellow, cyan,
// green, magenta, red, blue, black from left to right.
RgbPicture colour_bars(int width, int height);
// The pixel at column x of row y (0 = bottom).
inline const uint8_t* pixel_at(const RgbPicture& p, int x, int y) {
  return &p.rgb[(size_t(y) * p.width + x) * 3];
}
