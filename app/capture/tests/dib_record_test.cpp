// Frame conversion: every layout converts as PIL and netpbm's bmptopnm read
// the same frame wrapped as a BMP file; the 16-bit values worked out by
// hand; record sizes; frames that cannot be read are refused whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "app/capture/dib_record.h"
#include "app/capture/frame_formats.h"

namespace {

// Output folder for the BMP files and the readers' results.
const std::string kWork = TELVANO_TEST_WORK_DIR;

// Uses the full byte range, so every palette index and 16-bit field gets exercised.
RgbPicture randomPicture(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  RgbPicture p{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
  for (auto& v : p.rgb) v = uint8_t(rng());
  return p;
}

// The frame as a BMP file: file header, then the BITMAPINFO and the bits.
void writeBmp(const Frame& frame, const std::string& path) {
  const uint32_t offset = 14 + uint32_t(frame.info.size());
  const uint32_t size = offset + uint32_t(frame.bits.size());
  uint8_t header[14] = {'B', 'M'};
  // Bytes 2–5 hold the file size and bytes 10–13 the pixel offset, both little-endian. The
  // reserved bytes 6–9 stay zero from the initializer.
  for (int i = 0; i < 4; ++i) header[2 + i] = uint8_t(size >> (8 * i)), header[10 + i] = uint8_t(offset >> (8 * i));
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header), 14);
  out.write(reinterpret_cast<const char*>(frame.info.data()), std::streamsize(frame.info.size()));
  out.write(reinterpret_cast<const char*>(frame.bits.data()), std::streamsize(frame.bits.size()));
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

int run(const std::string& command) { return std::system(command.c_str()); }

// RGB bottom row first as PIL reads the file.
std::string pilPixels(const std::string& bmp) {
  // Runs the PIL reader script on the file and checks that it exits with status 0. The script
  // writes the pixels to the .pil file that is read back here.
  EXPECT_EQ(run(std::string(TELVANO_PYTHON) + " " + TELVANO_TEST_SOURCE_DIR + "/../../tests/pil_read.py " + bmp +
                " " + bmp + ".pil"),
            0);
  return readFile(bmp + ".pil");
}

// The frame's masks inside a 108-byte header, where bmptopnm looks for
// them (it ignores masks after a 40-byte header).
Frame withMasksInHeader(Frame frame) {
  // Frames without bit fields pass through unchanged.
  if (dib_read_header(frame.info.data()).biCompression != kBiBitfields) return frame;
  // Growing the block to 108 bytes keeps the three masks at offsets 40–51 and zero-fills the rest.
  // Setting byte 0 to 108 is enough because the header size 40 already has zero upper bytes.
  // writeBmp then places the bits after the larger header.
  frame.info.resize(108);
  frame.info[0] = 108;
  return frame;
}

// RGB bottom row first as bmptopnm reads the file (its PPM is top row first).
std::string netpbmPixels(const Frame& frame, const std::string& bmp, int width, int height) {
  writeBmp(withMasksInHeader(frame), bmp);
  // Errors are discarded. If bmptopnm fails, the PPM comes out short, the function returns "" and
  // the comparison fails.
  run("bmptopnm " + bmp + " 2>/dev/null | ppmtoppm > " + bmp + ".ppm 2>/dev/null");
  const std::string ppm = readFile(bmp + ".ppm");
  const size_t bytes = size_t(width) * height * 3;
  if (ppm.size() < bytes) return "";
  // The last width*height*3 bytes are the samples, which skips the PPM's text header; this holds
  // because these PPMs carry one byte per sample.
  const std::string top = ppm.substr(ppm.size() - bytes);
  std::string bottom;
  // Reverses bmptopnm's top-first rows to bottom first, the order the converter produces.
  for (int y = height - 1; y >= 0; --y) bottom += top.substr(size_t(y) * width * 3, size_t(width) * 3);
  return bottom;
}

// The planes are prefilled with 0x5A, so pixels the converter never wrote are visible. The result
// interleaves the three planes per pixel, in the order they were passed.
std::string converted(const Frame& frame, DibProblem* problem = nullptr) {
  DibRecord* record = dib_from_bitmapinfo(frame.info.data(), frame.info.size(), frame.bits.data(),
                                          frame.bits.size());
  const size_t pixels = size_t(dib_width(*record)) * size_t(dib_rows(*record));
  std::vector<uint8_t> planes[3];
  for (auto& plane : planes) plane.assign(pixels, 0x5A);
  const DibProblem result = convert_frame_to_rgb(*record, planes[0].data(), planes[1].data(), planes[2].data());
  dib_free(record);
  if (problem) *problem = result;
  std::string rgb;
  for (size_t k = 0; k < pixels; ++k)
    for (auto& plane : planes) rgb += char(plane[k]);
  return rgb;
}

// A width of 37 forces row padding at every depth: 111 bytes become 112 at 24 bits, 19 become 20
// at 4 bits, and 5 become 8 at 1 bit. A width of 3 gives 9 bytes padded to 12.
TEST(DibRecord, EveryLayoutConvertsAsPilAndNetpbmReadTheBmp) {
  const struct {
    const char* name;
    FrameFormat format;
    int width;
  } kCases[] = {
      {"palette 8", FrameFormat::kPal8, 37},     {"palette 4 of 8 entries", FrameFormat::kPal4, 37},
      {"palette 1", FrameFormat::kPal1, 37},     {"555", FrameFormat::kRgb555, 37},
      {"565", FrameFormat::kRgb565, 37},         {"24-bit", FrameFormat::kRgb24, 37},
      {"24-bit width 3", FrameFormat::kRgb24, 3}, {"32-bit", FrameFormat::kRgb32, 37},
      {"top-down", FrameFormat::kTopDown24, 37},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own seed, built from its width and format.
    const RgbPicture picture = randomPicture(c.width, 23, unsigned(c.width) * 7 + unsigned(c.format));
    const Frame frame = encode_frame(picture, c.format);
    const std::string bmp = kWork + "/" + std::to_string(&c - kCases) + ".bmp";
    writeBmp(frame, bmp);
    DibProblem problem;
    const std::string ours = converted(frame, &problem);
    ASSERT_EQ(problem, DibProblem::kNone);
    EXPECT_TRUE(ours == pilPixels(bmp)) << "differs from PIL";
    EXPECT_TRUE(ours == netpbmPixels(frame, bmp + ".v4.bmp", c.width, 23)) << "differs from bmptopnm";
    // Only the 24-bit and 32-bit layouts carry every byte of the picture. The palette and 16-bit
    // frames are checked against the two readers alone.
    const bool exact = c.format == FrameFormat::kRgb24 || c.format == FrameFormat::kRgb32 ||
                       c.format == FrameFormat::kTopDown24;
    if (exact) {
      EXPECT_TRUE(ours == std::string(picture.rgb.begin(), picture.rgb.end()));
    }
  }
}

// One-row 16-bit frames of the given pixels, default layout or masks.
Frame sixteenBit(std::initializer_list<uint16_t> pixels, std::initializer_list<uint32_t> masks = {}) {
  // Builds a 40-byte header, appends the masks right after it when any are given (switching to bit
  // fields), stores the pixels little-endian and pads the row to 4 bytes. Three pixels take 6
  // bytes, padded to 8.
  Frame frame;
  DibHeader h{};
  h.biSize = 40, h.biWidth = int32_t(pixels.size()), h.biHeight = 1, h.biPlanes = 1, h.biBitCount = 16;
  h.biCompression = masks.size() ? kBiBitfields : kBiRgb;
  frame.info.resize(40);
  dib_write_header(h, frame.info.data());
  for (uint32_t m : masks)
    for (int i = 0; i < 4; ++i) frame.info.push_back(uint8_t(m >> (8 * i)));
  for (uint16_t p : pixels) frame.bits.insert(frame.bits.end(), {uint8_t(p), uint8_t(p >> 8)});
  frame.bits.resize(dib_row_bytes_aligned(h.biWidth, 16));
  return frame;
}

std::string rgb(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += char(v);
  return s;
}

TEST(DibRecord, SixteenBitPixelsScaleEachFieldToFullRange) {
  // The default layout is 5-5-5. 0x4210 holds 16 in each field, and 16 * 255 / 31 rounds down to
  // 131.
  EXPECT_EQ(converted(sixteenBit({0x7FFF, 0x4210, 0x0000})),
            rgb({255, 255, 255, 131, 131, 131, 0, 0, 0}));
  // 5, 6 and 5 bits: shifts 11, 5 and 0.
  EXPECT_EQ(converted(sixteenBit({0xFFFF, 0x07E0, 0x0820, 0xF800}, {0xF800, 0x07E0, 0x001F})),
            rgb({255, 255, 255, 0, 255, 0, 8, 4, 0, 255, 0, 0}));
}

// A 3x5 24-bit frame has 9-byte rows, a 12-byte stride and 3 bytes of padding per row. That makes
// 60 bytes of image and 100 bytes in all with the 40-byte header.
TEST(DibRecord, RecordSizes) {
  const Frame frame = encode_frame(randomPicture(3, 5, 1), FrameFormat::kRgb24);
  DibRecord* record = dib_from_bitmapinfo(frame.info.data(), frame.info.size(), frame.bits.data(), frame.bits.size());
  EXPECT_EQ(record->stride, 12u);
  EXPECT_EQ(record->row_padding, 3u);
  EXPECT_EQ(record->image_size, 60u);
  EXPECT_EQ(record->palette_count, 0);
  EXPECT_EQ(record->total_size, 100u);
  EXPECT_EQ(record->not_owned, 1);
  dib_free(record);
  // Palette frames: biClrUsed entries, else all the pixels address, never more.
  const Frame pal4 = encode_frame(randomPicture(3, 5, 1), FrameFormat::kPal4);
  // The 4-bit frame carries 8 palette entries, so the pixel rows start after the header plus 8
  // four-byte entries.
  record = dib_from_bitmapinfo(pal4.info.data(), pal4.info.size(), nullptr, 0);
  EXPECT_EQ(record->palette_count, 8);
  EXPECT_EQ(record->pixel_rows, pal4.info.data() + 40 + 32);
  dib_free(record);
  // A 7-wide 8-bit header that claims 0xFFFFFFFF palette entries has its count capped at 256. Its
  // 7-byte row pads to 8.
  std::vector<uint8_t> info(40 + 1024 + 4);
  DibHeader h{40, 7, 1, 1, 8, kBiRgb, 0, 0, 0, 0xFFFFFFFFu, 0};
  dib_write_header(h, info.data());
  record = dib_from_bitmapinfo(info.data(), info.size(), nullptr, 0);
  EXPECT_EQ(record->palette_count, 256);
  EXPECT_EQ(record->pixel_bytes, 4u);
  EXPECT_EQ(record->stride, 8u);
  dib_free(record);
  // dib_row_bytes leaves rows unpadded, so 3 pixels at 24 bits take 9 bytes. The aligned form
  // rounds even a single one-bit pixel up to 4 bytes.
  EXPECT_EQ(dib_row_bytes(3, 24), 9u);
  EXPECT_EQ(dib_row_bytes_aligned(1, 1), 4u);
  // An info block shorter than the 40-byte header gives no record at all.
  EXPECT_EQ(dib_from_bitmapinfo(info.data(), 39, nullptr, 0), nullptr);
}

TEST(DibRecord, IndicesPastAShortPaletteGiveBlack) {
  Frame frame = encode_frame(randomPicture(4, 1, 2), FrameFormat::kPal4);
  frame.bits[0] = 0x7F;  // entry 7 (white), then 15, past the 8 entries
  EXPECT_EQ(converted(frame).substr(0, 6), rgb({255, 255, 255, 0, 0, 0}));
}

// Each case must make dib_check and convert_frame_to_rgb report the same problem, and the
// conversion must leave every plane byte at 0x5A. A 6x4 frame needs 24 bytes per plane, which the
// 32-byte planes hold.
TEST(DibRecord, UnreadableFramesAreRefusedAndNothingIsWritten) {
  const RgbPicture picture = randomPicture(6, 4, 3);
  auto edited = [&](FrameFormat format, auto change) {
    Frame frame = encode_frame(picture, format);
    change(frame);
    return frame;
  };
  auto header = [](Frame& f, auto change) {
    DibHeader h = dib_read_header(f.info.data());
    change(h);
    dib_write_header(h, f.info.data());
  };
  const struct {
    const char* name;
    Frame frame;
    DibProblem problem;
  } kCases[] = {
      {"zero red mask", edited(FrameFormat::kRgb565, [](Frame& f) { std::fill_n(&f.info[40], 4, 0); }),
       DibProblem::kZeroMask},
      {"zero blue mask", edited(FrameFormat::kRgb565, [](Frame& f) { std::fill_n(&f.info[48], 4, 0); }),
       DibProblem::kZeroMask},
      {"run-length encoded", encode_frame(picture, FrameFormat::kRle8), DibProblem::kCompressed},
      {"YUY2", encode_frame(picture, FrameFormat::kYuy2), DibProblem::kCompressed},
      {"24-bit bit fields", edited(FrameFormat::kRgb24, [&](Frame& f) { header(f, [](DibHeader& h) { h.biCompression = kBiBitfields; }); }),
       DibProblem::kCompressed},
      {"one byte short", edited(FrameFormat::kRgb24, [](Frame& f) { f.bits.pop_back(); }), DibProblem::kShortData},
      {"negative height, one row short", edited(FrameFormat::kTopDown24, [](Frame& f) { f.bits.resize(f.bits.size() - 20); }),
       DibProblem::kShortData},
      {"huge height", edited(FrameFormat::kRgb24, [&](Frame& f) { header(f, [](DibHeader& h) { h.biHeight = INT32_MIN; }); }),
       DibProblem::kShortData},
      {"palette cut", edited(FrameFormat::kPal8, [](Frame& f) { f.info.resize(40 + 1020); }), DibProblem::kShortPalette},
      {"masks cut", edited(FrameFormat::kRgb565, [](Frame& f) { f.info.resize(48); }), DibProblem::kShortPalette},
      {"2 bits", edited(FrameFormat::kPal4, [&](Frame& f) { header(f, [](DibHeader& h) { h.biBitCount = 2; }); }),
       DibProblem::kBadDepth},
      {"0 bits", edited(FrameFormat::kRgb24, [&](Frame& f) { header(f, [](DibHeader& h) { h.biBitCount = 0; }); }),
       DibProblem::kBadDepth},
      {"negative width", edited(FrameFormat::kRgb24, [&](Frame& f) { header(f, [](DibHeader& h) { h.biWidth = -6; }); }),
       DibProblem::kBadSize},
      {"no rows", edited(FrameFormat::kRgb24, [&](Frame& f) { header(f, [](DibHeader& h) { h.biHeight = 0; }); }),
       DibProblem::kBadSize},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    DibRecord* record = dib_from_bitmapinfo(c.frame.info.data(), c.frame.info.size(), c.frame.bits.data(), c.frame.bits.size());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(dib_check(*record), c.problem);
    uint8_t planes[3][32];
    std::memset(planes, 0x5A, sizeof planes);
    EXPECT_EQ(convert_frame_to_rgb(*record, planes[0], planes[1], planes[2]), c.problem);
    for (auto& plane : planes)
      for (uint8_t v : plane) ASSERT_EQ(v, 0x5A);
    dib_free(record);
  }
}

}  // namespace
