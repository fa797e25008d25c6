// A captured frame becomes the picture exactly as loading the same frame
// as a BMP file does; a frame that cannot be read changes nothing.
#include <fstream>
#include <random>

#include "app/capture/captured_frame.h"
#include "app/capture/frame_formats.h"
#include "app/picture_input.h"
#include "app/tests/app_test_support.h"
#include "field/field_model.h"

namespace {

// The fixed seed gives each test the same picture on every run.
RgbPicture randomPicture(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  RgbPicture p{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
  for (auto& v : p.rgb) v = uint8_t(rng() % 64 + (v % 4) * 60);
  return p;
}

// Prepends the 14-byte BMP file header: "BM", the file size, four zero bytes and the pixel offset,
// each stored little-endian. With a 40-byte info block the offset is 54.
std::string bmpFile(const Frame& frame) {
  const uint32_t offset = 14 + uint32_t(frame.info.size()), size = offset + uint32_t(frame.bits.size());
  std::string bmp = "BM";
  for (uint32_t v : {size, 0u, offset})
    for (int i = 0; i < 4; ++i) bmp += char(v >> (8 * i));
  bmp.append(frame.info.begin(), frame.info.end());
  bmp.append(frame.bits.begin(), frame.bits.end());
  return bmp;
}

// Builds a record over the frame's info and bits, makes it the current picture and frees the
// record. Returns the problem text, or nullptr on success.
const char* makeCurrent(const Frame& frame) {
  DibRecord* record = dib_from_bitmapinfo(frame.info.data(), frame.info.size(), frame.bits.data(), frame.bits.size());
  const char* problem = make_frame_current(*record);
  dib_free(record);
  return problem;
}

// The width 203 gives 609-byte rows padded to 612, so row padding is exercised. The three formats
// must each give exactly the picture that loading the BMP file gives.
TEST_F(AppTest, CapturedFrameIsThePictureOfTheSameBmpFile) {
  const RgbPicture picture = randomPicture(203, 151, 4);
  const std::string path = apptest::freshFolder("capture") + "/frame.bmp";
  const Frame bottomUp = encode_frame(picture, FrameFormat::kRgb24);
  apptest::writeFile(path, bmpFile(bottomUp));
  LoadedPicture loaded;
  std::string problem;
  ASSERT_TRUE(load_image_file(path, &loaded, &problem)) << problem;
  for (FrameFormat format : {FrameFormat::kRgb24, FrameFormat::kTopDown24, FrameFormat::kRgb32}) {
    SCOPED_TRACE(int(format));
    // Puts state that making a frame current must reset into a known non-default value, so the
    // expectations below show that each field was reset.
    ref_count = 2;
    ObjectPoints.team_b_count = 1;
    scene_ready = show_field_lines = 1;
    image_loaded = 0;
    apptest::drawLog().clear();
    ASSERT_EQ(makeCurrent(encode_frame(picture, format)), nullptr);
    EXPECT_EQ(image_width, 203);
    EXPECT_EQ(image_height, 151);
    EXPECT_TRUE(display_image == loaded.display);
    EXPECT_TRUE(std::equal(loaded.processing.begin(), loaded.processing.end(), processing_image));
    EXPECT_EQ(image_path, "ImageCaptured");
    EXPECT_EQ(scene_file_name, "ImageCaptured.cen");
    EXPECT_EQ(vrml_file_name, "ImageCaptured.wrl");
    EXPECT_STREQ(KuxGetAttribute(main_dialog, "TITLE"), "Telvano (Telvano) - ImageCaptured.cen");
    EXPECT_STREQ(KuxGetAttribute(main_canvas, "RASTERSIZE"), "203x151");
    EXPECT_EQ(ref_count, 0);
    EXPECT_EQ(ObjectPoints.team_b_count, 0);
    EXPECT_EQ(image_loaded, 1);
    EXPECT_EQ(scene_ready, 0);
    EXPECT_EQ(show_field_lines, 0);
    EXPECT_STREQ(KuxGetAttribute(find_refpoints_item, "ACTIVE"), "ON");
    EXPECT_EQ(apptest::drawLog().back(), "main_view");
  }
}

// A valid frame is made current first, so the digest captures a loaded picture that each refused
// frame must leave untouched.
TEST_F(AppTest, UnreadableFrameChangesNothing) {
  ASSERT_EQ(makeCurrent(encode_frame(randomPicture(40, 30, 1), FrameFormat::kRgb24)), nullptr);
  ref_count = 1;
  const std::string before = apptest::stateDigest();
  Frame zeroMask = encode_frame(randomPicture(8, 8, 2), FrameFormat::kRgb565);
  // After the 40-byte header the masks sit at offsets 40, 44 and 48, so this clears the second
  // mask.
  std::fill_n(&zeroMask.info[44], 4, 0);
  Frame shortFrame = encode_frame(randomPicture(8, 8, 2), FrameFormat::kPal8);
  // An 8x8 one-byte-per-pixel frame needs 64 bytes, so 63 is one byte short.
  shortFrame.bits.resize(63);
  Frame huge = encode_frame(randomPicture(8, 8, 2), FrameFormat::kPal1);
  DibHeader h = dib_read_header(huge.info.data());
  h.biWidth = 20000, h.biHeight = 1;  // 20000 one-bit pixels fit the bytes, not a picture
  dib_write_header(h, huge.info.data());
  // 20000 one-bit pixels take 2500 bytes, which is exactly one row aligned to 4 bytes, so the data
  // is not short.
  huge.bits.resize(2500);
  for (const Frame* frame : {&zeroMask, &shortFrame, &huge}) {
    EXPECT_NE(makeCurrent(*frame), nullptr);
    EXPECT_EQ(apptest::stateDigest(), before);
  }
}

}  // namespace
