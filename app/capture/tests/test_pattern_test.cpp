// The test-pattern driver's settings and device, and the V4L2 side that
// runs without a camera: the listing and the YUYV conversion.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/capture/dib_record.h"
#include "app/capture/test_pattern_device.h"
#include "app/capture/v4l2_device.h"

namespace {

// Parses a text with six of the fields set and then checks each one.
TEST(TestPatternSettings, ParsesEachFieldAndRefusesMalformedText) {
  auto s = parse_test_pattern_settings("drivers=3;refuse=0,2;format=rgb565;size=320x240,160x120;overlay=1;error=gone");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->drivers, 3);
  EXPECT_TRUE(s->refuses(0) && !s->refuses(1) && s->refuses(2));
  EXPECT_EQ(s->format, FrameFormat::kRgb565);
  EXPECT_EQ(s->size_of(0).width, 320);
  EXPECT_EQ(s->size_of(1).height, 120);
  EXPECT_EQ(s->size_of(5).width, 160);  // the last size repeats
  EXPECT_TRUE(s->overlay);
  EXPECT_EQ(s->error, "gone");
  // Empty text is valid and yields the defaults, such as one driver.
  ASSERT_TRUE(parse_test_pattern_settings(""));
  EXPECT_EQ(parse_test_pattern_settings("")->drivers, 1);
  // Each string fails a different check: driver count outside 1–10 or not a number, an unknown
  // format name, a zero side, a size with no 'x', a side above 4096, overlay other than 0 or 1, an
  // unknown key, a non-numeric refuse index, and an empty string value.
  for (const char* bad : {"drivers=0", "drivers=11", "drivers=x", "format=rgb16", "size=0x5", "size=320",
                          "size=5000x10", "overlay=2", "colour=red", "refuse=a", "error="}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_test_pattern_settings(bad));
  }
}

TEST(TestPatternDevice, PlaysBarsAndItsDialogsSwitchSizeAndColours) {
  auto settings = parse_test_pattern_settings("drivers=2;refuse=1;size=64x48;format=rgb24;error=e");
  ASSERT_TRUE(settings);
  // Unit 1 is listed in refuse, so opening it gives nothing.
  EXPECT_FALSE(test_pattern_open(*settings, 1));
  auto device = test_pattern_open(*settings, 0);
  ASSERT_TRUE(device);
  EXPECT_TRUE(device->error_pending);
  // The frame stores blue, green and red, so the first three bytes are reversed into RGB.
  auto firstPixel = [&] {
    const uint8_t* b = device->frame.bits.data();
    return std::array<int, 3>{b[2], b[1], b[0]};
  };
  EXPECT_EQ(dib_read_header(device->frame.info.data()).biWidth, 64);
  EXPECT_EQ((firstPixel()), (std::array<int, 3>{255, 255, 255}));  // the white bar
  // Halving 64x48 gives 32x24, and inverting turns the white pixel into black.
  device->half_size = device->inverted = true;
  test_pattern_refresh(&*device);
  EXPECT_EQ(dib_read_header(device->frame.info.data()).biWidth, 32);
  EXPECT_EQ(dib_read_header(device->frame.info.data()).biHeight, 24);
  EXPECT_EQ((firstPixel()), (std::array<int, 3>{0, 0, 0}));
  // The same settings with an unreadable source file no longer open.
  settings->source = "/nonexistent/picture.bmp";
  EXPECT_FALSE(test_pattern_open(*settings, 0));
}

// BT.601 studio-range values of full-intensity colours (Y, U, V), the
// published colour-bar figures.
TEST(V4l2Device, YuyvConvertsPublishedColourBarValues) {
  const struct {
    uint8_t y, u, v;
    int red, green, blue;
  } kBars[] = {
      {235, 128, 128, 255, 255, 255}, {16, 128, 128, 0, 0, 0},   {81, 90, 240, 255, 0, 0},
      {145, 54, 34, 0, 255, 0},       {41, 240, 110, 0, 0, 255}, {210, 16, 146, 255, 255, 0},
  };
  for (const auto& c : kBars) {
    // One YUYV group: two luma values sharing one U and one V, which yields two identical pixels.
    // For white, 298 * (235 - 16) = 65262, and (65262 + 128) >> 8 gives 255.
    const uint8_t yuyv[] = {c.y, c.u, c.y, c.v};
    uint8_t dib[8] = {};
    yuyv_to_dib24(yuyv, 2, 1, dib);
    for (int x = 0; x < 2; ++x) {
      EXPECT_NEAR(dib[3 * x + 2], c.red, 2);
      EXPECT_NEAR(dib[3 * x + 1], c.green, 2);
      EXPECT_NEAR(dib[3 * x], c.blue, 2);
    }
  }
  // Rows come out bottom first.
  const uint8_t twoRows[] = {235, 128, 235, 128, 16, 128, 16, 128};
  uint8_t dib[16] = {};
  yuyv_to_dib24(twoRows, 2, 2, dib);
  EXPECT_EQ(dib[0], 0);
  EXPECT_EQ(dib[8], 255);
}

// A plain file named video0 opens but fails the capability query, so it is not listed. A missing
// folder gives an empty list instead of an error. The failed open resets the camera, leaving fd at
// -1.
TEST(V4l2Device, ListsOnlyVideoCaptureDevices) {
  const std::string folder = std::string(TELVANO_TEST_WORK_DIR) + "/dev";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/video0") << "not a device";
  EXPECT_TRUE(v4l2_list_devices(folder).empty());
  EXPECT_TRUE(v4l2_list_devices(folder + "/missing").empty());
  V4l2Camera camera;
  EXPECT_FALSE(v4l2_open(folder + "/video0", &camera));
  EXPECT_EQ(camera.fd, -1);
}

}  // namespace
