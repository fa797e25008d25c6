/*
 * Builds capture frames from an RGB picture in the layouts listed in kLayouts. Each row of the
 * table ties a name to a FrameFormat, a bit count and a compression code. encode_frame chooses the
 * palette or masks, encodes every row into a zero-filled buffer whose rows are padded to four
 * bytes, and run-length encodes that buffer for the RLE layout. It then writes the header and
 * appends the palette or masks after it. colour_bars provides a test picture to feed it.
 */
#include "app/capture/frame_formats.h"

#include <algorithm>

#include "app/capture/dib_record.h"

namespace {

constexpr uint32_t kFourccYuy2 = 'Y' | 'U' << 8 | '2' << 16 | uint32_t('Y') << 24;

struct Layout {
  const char* name;
  FrameFormat format;
  int bits;
  uint32_t compression;
};
constexpr Layout kLayouts[] = {
    {"rgb555", FrameFormat::kRgb555, 16, kBiRgb},
    {"rgb565", FrameFormat::kRgb565, 16, kBiBitfields},
    {"rgb24", FrameFormat::kRgb24, 24, kBiRgb},
    {"rgb32", FrameFormat::kRgb32, 32, kBiRgb},
    {"topdown", FrameFormat::kTopDown24, 24, kBiRgb},
    {"pal8", FrameFormat::kPal8, 8, kBiRgb},
    {"pal4", FrameFormat::kPal4, 4, kBiRgb},
    {"pal1", FrameFormat::kPal1, 1, kBiRgb},
    {"rle8", FrameFormat::kRle8, 8, kBiRle8},
    {"yuy2", FrameFormat::kYuy2, 16, kFourccYuy2},
};

// Each FrameFormat enumerator has one row in kLayouts, so the search always finds a row to
// dereference.
const Layout& layoutOf(FrameFormat format) {
  return *std::find_if(std::begin(kLayouts), std::end(kLayouts),
                       [format](const Layout& l) { return l.format == format; });
}

// Palettes as blue, green, red, 0 entries, and the index of a colour in them.
std::vector<uint8_t> palette332() {  // 8 reds, 8 greens, 4 blues
  std::vector<uint8_t> entries;
  for (int i = 0; i < 256; ++i)
    entries.insert(entries.end(), {uint8_t((i & 3) * 255 / 3), uint8_t((i >> 2 & 7) * 255 / 7),
                                   uint8_t((i >> 5) * 255 / 7), 0});
  return entries;
}
std::vector<uint8_t> paletteCorners() {  // the eight corners of the colour cube
  std::vector<uint8_t> entries;
  for (int i = 0; i < 8; ++i)
    entries.insert(entries.end(), {uint8_t(i & 1 ? 255 : 0), uint8_t(i & 2 ? 255 : 0),
                                   uint8_t(i & 4 ? 255 : 0), 0});
  return entries;
}
unsigned index332(const uint8_t* p) { return (p[0] >> 5) << 5 | (p[1] >> 5) << 2 | p[2] >> 6; }
// Uses the top bit of each component, matching paletteCorners: blue is bit 0, green bit 1, red bit
// 2.
unsigned indexCorner(const uint8_t* p) {
  return (p[2] >> 7) | (p[1] >> 7) << 1 | (p[0] >> 7) << 2;
}
// Weighs red, green and blue 3:6:1 and chooses entry 1 (white) at 128 or above. Mid grey
// 128,128,128 gives 128, which is white.
unsigned indexMono(const uint8_t* p) { return (p[0] * 3 + p[1] * 6 + p[2]) / 10 >= 128; }

uint8_t clampByte(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// One row in memory: the picture's row y as the format stores it.
void encodeRow(const RgbPicture& pic, int y, FrameFormat format, uint8_t* row) {
  for (int x = 0; x < pic.width; ++x) {
    const uint8_t* p = pixel_at(pic, x, y);
    switch (format) {
      case FrameFormat::kRgb555: {
        const unsigned v = (p[0] >> 3) << 10 | (p[1] >> 3) << 5 | p[2] >> 3;
        row[2 * x] = uint8_t(v), row[2 * x + 1] = uint8_t(v >> 8);
        break;
      }
      case FrameFormat::kRgb565: {
        const unsigned v = (p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3;
        row[2 * x] = uint8_t(v), row[2 * x + 1] = uint8_t(v >> 8);
        break;
      }
      case FrameFormat::kRgb24:
      case FrameFormat::kTopDown24:
        row[3 * x] = p[2], row[3 * x + 1] = p[1], row[3 * x + 2] = p[0];
        break;
      case FrameFormat::kRgb32:
        row[4 * x] = p[2], row[4 * x + 1] = p[1], row[4 * x + 2] = p[0], row[4 * x + 3] = 0xA5;
        break;
      case FrameFormat::kPal8:
      case FrameFormat::kRle8:
        row[x] = uint8_t(index332(p));
        break;
      case FrameFormat::kPal4:
        // The |= relies on the row buffer being zero-filled by encode_frame. An even x takes the
        // high nibble, so the leftmost pixel lands in the high bits, as paletteIndex reads it.
        row[x / 2] |= uint8_t(indexCorner(p) << (x % 2 ? 0 : 4));
        break;
      case FrameFormat::kPal1:
        row[x / 8] |= uint8_t(indexMono(p) << (7 - x % 8));
        break;
      case FrameFormat::kYuy2: {  // BT.601 studio range; chroma of the pixel pair's first
        // White gives (220*255+128)/256+16 = 235 for luma and 128 for both chroma bytes. The bytes
        // of a pair run Y0 U Y1 V, so only the even pixel writes U at 2x+1 and V at 2x+3.
        const int y8 = (66 * p[0] + 129 * p[1] + 25 * p[2] + 128) / 256 + 16;
        row[2 * x] = clampByte(y8);
        if (x % 2 == 0) {
          row[2 * x + 1] = clampByte((-38 * p[0] - 74 * p[1] + 112 * p[2] + 128) / 256 + 128);
          row[2 * x + 3] = clampByte((112 * p[0] - 94 * p[1] - 18 * p[2] + 128) / 256 + 128);
        }
        break;
      }
    }
  }
}

// Runs of at most 255 equal indices per row, each row closed by an end of
// line and the frame by an end of bitmap. A row's trailing index 0 (black)
// is not written but in the last row: the end of line leaves those pixels
// as the decoder's picture holds them, as a camera's encoder may.
std::vector<uint8_t> runLengthEncode(const std::vector<uint8_t>& indices, int width, int height) {
  std::vector<uint8_t> out;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = &indices[size_t(y) * width];
    int end = width;
    while (y + 1 < height && end > 0 && row[end - 1] == 0) --end;
    for (int x = 0; x < end;) {
      int run = 1;
      while (x + run < end && run < 255 && row[x + run] == row[x]) ++run;
      out.insert(out.end(), {uint8_t(run), row[x]});
      x += run;
    }
    out.insert(out.end(), {0, 0});
  }
  // Turns the last 0,0 into 0,1.
  out.back() = 1;  // the last end of line becomes the end of the bitmap
  return out;
}

}  // namespace

std::optional<FrameFormat> frame_format_named(std::string_view name) {
  for (const Layout& l : kLayouts)
    if (name == l.name) return l.format;
  return std::nullopt;
}

Frame encode_frame(const RgbPicture& pic, FrameFormat format) {
  const Layout& layout = layoutOf(format);
  std::vector<uint8_t> palette;
  // The RLE layout first encodes rows exactly as Pal8 does and compresses them afterwards.
  if (format == FrameFormat::kPal8 || format == FrameFormat::kRle8) palette = palette332();
  if (format == FrameFormat::kPal4) palette = paletteCorners();
  if (format == FrameFormat::kPal1) palette = {0, 0, 0, 0, 255, 255, 255, 0};
  if (format == FrameFormat::kRgb565) palette = {0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};

  const size_t stride = dib_row_bytes_aligned(pic.width, layout.bits);
  const bool topDown = format == FrameFormat::kTopDown24;
  Frame frame;
  // Zero-filling provides both the row padding and the cleared bytes that the Pal4 and Pal1 cases
  // OR their indices into.
  frame.bits.assign(stride * pic.height, 0);
  for (int r = 0; r < pic.height; ++r)
    encodeRow(pic, topDown ? pic.height - 1 - r : r, format, &frame.bits[r * stride]);
  if (format == FrameFormat::kRle8) {
    // The indices are copied without the row padding because runLengthEncode reads rows of exactly
    // width bytes.
    std::vector<uint8_t> indices(size_t(pic.width) * pic.height);
    for (int r = 0; r < pic.height; ++r)
      std::copy_n(&frame.bits[r * stride], pic.width, &indices[size_t(r) * pic.width]);
    frame.bits = runLengthEncode(indices, pic.width, pic.height);
  }

  DibHeader h{};
  h.biSize = kDibHeaderSize;
  h.biWidth = pic.width;
  h.biHeight = topDown ? -pic.height : pic.height;
  h.biPlanes = 1;
  h.biBitCount = uint16_t(layout.bits);
  h.biCompression = layout.compression;
  h.biSizeImage = uint32_t(frame.bits.size());
  // Only Pal4 gives a count, so the reader expects 8 entries instead of 16. For Pal8, Pal1 and
  // RLE, a value of 0 means the full 256 or 2 entries, which match the palettes built above.
  h.biClrUsed = format == FrameFormat::kPal4 ? 8 : 0;
  frame.info.assign(kDibHeaderSize, 0);
  dib_write_header(h, frame.info.data());
  frame.info.insert(frame.info.end(), palette.begin(), palette.end());
  return frame;
}

RgbPicture colour_bars(int width, int height) {
  static const uint8_t kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                      {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  RgbPicture pic{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      std::copy_n(kBars[int64_t(x) * 8 / width], 3, &pic.rgb[(size_t(y) * width + x) * 3]);
  return pic;
}
