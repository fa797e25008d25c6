// Image puts through the recording driver: defaults and clamping, palette
// reduction on shallow canvases, server images, descriptors and the zoom
// helpers.
#include <gtest/gtest.h>

#include <vector>

#include "vek_test_driver.h"

namespace {

// The fixture draws on the recording driver; open recreates the canvas at the given depth, makes
// it active and clears the log, so each check sees only the calls made after it. The 100-byte
// planes, all 10, fill a 10 by 10 image.
struct Images : ::testing::Test {
  VekTestDriverConfig config;
  VekCanvas canvas = nullptr;
  std::vector<unsigned char> r = std::vector<unsigned char>(100, 10), g = r, b = r, a = r;
  void open(int bpp) {
    if (canvas) vekKillCanvas(canvas);
    config.bpp = bpp;
    canvas = vekCreateCanvas(vekTestContext(), &config);
    vekActivate(canvas);
    vekTestLog().clear();
  }
  void SetUp() override { open(24); }
  void TearDown() override {
    vekKillCanvas(canvas);
    vekTestLog().clear();
  }
};

}  // namespace

TEST_F(Images, DefaultsClampingAndCorner) {
  struct Case {
    int x, y, w, h, xmin, xmax, ymin, ymax;
    const char* sent;
  };
  // The logged fields are image width and height, x, y, drawn width and height, then the column
  // and row range. Zero width and height become the image size, a 0..0 range becomes 0..9, and
  // -3..40 is clamped to 0..9.
  const Case cases[] = {
      {1, 2, 0, 0, 0, 0, 0, 0, "putImageRectRgb 10 10 1 2 10 10 0 9 0 9"},   // xmax 0: the last column
      {1, 2, 5, 6, -3, 40, 2, 4, "putImageRectRgb 10 10 1 2 5 6 0 9 2 4"},  // clamped
      {0, 0, 0, 0, 5, 5, 5, 5, "putImageRectRgb 10 10 0 0 10 10 5 5 5 5"},
  };
  for (const Case& c : cases) {
    vekTestLog().clear();
    vekPutImageRectRgb(10, 10, r.data(), g.data(), b.data(), c.x, c.y, c.w, c.h, c.xmin, c.xmax, c.ymin, c.ymax);
    EXPECT_EQ(vekTestLogText(), c.sent);
  }
}

TEST_F(Images, ShallowCanvasesGetAPalette) {
  // On a one-bit canvas an RGB put is turned into an indexed put; the logged c80a0a is the colour
  // (200, 10, 10).
  open(1);
  std::vector<unsigned char> red(100);
  for (int i = 0; i < 100; ++i) red[i] = i % 2 ? 200 : 0;
  vekPutImageRgb(10, 10, red.data(), g.data(), b.data(), 0, 0, 0, 0);
  // Two colours: (0,10,10) and (200,10,10), an exact palette in ascending order.
  EXPECT_EQ(vekTestLogText(), "putImageRectMap 10 10 0 0 10 10 0 9 0 9 c80a0a");
  open(24);
  vekPutImageRgb(10, 10, red.data(), g.data(), b.data(), 0, 0, 0, 0);
  // On a 24-bit canvas the same image is sent as RGB, with no indexed put at all.
  EXPECT_EQ(vekTestLogOf({"putImageRectMap"}).size(), 0u);
}

TEST_F(Images, MapWithoutColoursShowsGreys) {
  vekPutImageMap(10, 10, r.data(), nullptr, 0, 0, 0, 0);
  EXPECT_EQ(vekTestLogText(), "putImageRectMap 10 10 0 0 10 10 0 9 0 9 010101");
}

TEST_F(Images, RgbaFallbacks) {
  vekPutImageRgba(10, 10, r.data(), g.data(), b.data(), a.data(), 3, 4, 0, 0);
  EXPECT_EQ(vekTestLogText(), "putImageRectRgba 10 10 3 4 10 10 0 9 0 9");
  // Removing driver entries one at a time shows the fallback order: with no RGBA put the library
  // first reads the canvas area under the image and then sends an RGB put, and with no read either
  // it sends the RGB put alone.
  VekCanvasOps& ops = (*canvas)->ops;
  ops.putImageRectRgba = nullptr;
  vekTestLog().clear();
  vekPutImageRgba(10, 10, r.data(), g.data(), b.data(), a.data(), 3, 4, 0, 0);
  EXPECT_EQ(vekTestLogText(), "getImageRgb 3 4 10 10; putImageRectRgb 10 10 3 4 10 10 0 9 0 9");
  ops.getImageRgb = nullptr;
  vekTestLog().clear();
  vekPutImageRgba(10, 10, r.data(), g.data(), b.data(), a.data(), 3, 4, 0, 0);
  EXPECT_EQ(vekTestLogText(), "putImageRectRgb 10 10 3 4 10 10 0 9 0 9");
}

TEST_F(Images, ServerImagesKeepTheirCanvasSlots) {
  VekServerImage* image = vekCreateServerImage(8, 6);
  ASSERT_NE(image, nullptr);
  vekGetServerImage(image, 1, 2);
  // Zero sizes and a zero range on the put default to the whole 8 by 6 image, so 0..7 and 0..5 are
  // sent.
  vekPutServerImageRect(image, 3, 4, 0, 0, 0, 0);
  vekKillServerImage(image);
  EXPECT_EQ(vekTestLogText(),
            "createServerImage 8 6; getServerImage 1 2; putServerImageRect 3 4 0 7 0 5; killServerImage");
}

TEST_F(Images, Descriptors) {
  VekImage* rgb = vekAllocImage(4, 3, VEK_IMAGE_RGB);
  // An unrecognised type such as 17 yields an indexed image.
  VekImage* map = vekAllocImage(4, 3, 17);
  ASSERT_NE(rgb, nullptr);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->type, VEK_IMAGE_MAP);
  // An RGB image has data only in planes 0 to 2; planes 4 and 7 give null.
  EXPECT_EQ(vekImageData(rgb, 7), nullptr);
  EXPECT_NE(vekImageData(rgb, 0), nullptr);
  EXPECT_EQ(vekImageData(rgb, 4), nullptr);
  std::fill_n(static_cast<unsigned char*>(vekImageData(rgb, 0)), 12, 50);
  std::fill_n(static_cast<unsigned char*>(vekImageData(rgb, 1)), 12, 60);
  std::fill_n(static_cast<unsigned char*>(vekImageData(rgb, 2)), 12, 70);
  vekImageRgbToMap(rgb, map);
  // Fifty, sixty and seventy are 0x32, 0x3c and 0x46; with one colour only, that colour sits in
  // palette entry 0 unchanged.
  EXPECT_EQ(map->data->colors[0], 0x323c46u);  // one colour: an exact palette
  EXPECT_EQ(vekImageRect(rgb, 1, 2, 0, 1), 1);
  // The rectangle set by vekImageRect is kept on the image and reaches the driver as the range "1
  // 2 0 1" of this put.
  vekPutImage(rgb, 5, 6, 0, 0);
  EXPECT_EQ(vekTestLogText(), "putImageRectRgb 4 3 5 6 4 3 1 2 0 1");
  std::vector<unsigned char> mine(12);
  VekImage* over = vekCreateImage(4, 3, VEK_IMAGE_MAP, mine.data(), static_cast<VekColor*>(nullptr));
  // For an indexed image, plane 4 is the index buffer, here the caller's own.
  EXPECT_EQ(vekImageData(over, 4), mine.data());
  vekKillImage(over);  // the caller's buffers stay
  vekKillImage(rgb);
  vekKillImage(map);
  // Allocation fails for a zero width and for an image of 10^10 pixels.
  EXPECT_EQ(vekAllocImage(0, 3, VEK_IMAGE_RGB), nullptr);
  EXPECT_EQ(vekAllocImage(100000, 100000, VEK_IMAGE_RGB), nullptr);
}

TEST(StretchTable, Examples) {
  int t[8];
  // Entry i gives the source index for destination i: 3 sources spread over 5 destinations give
  // {0, 0, 1, 2, 2}, and the ends always map to the ends.
  vekStretchTable(5, 3, t);
  EXPECT_EQ(std::vector<int>(t, t + 5), (std::vector<int>{0, 0, 1, 2, 2}));
  vekStretchTable(3, 5, t);
  EXPECT_EQ(std::vector<int>(t, t + 3), (std::vector<int>{0, 2, 4}));
  vekStretchTable(4, 4, t);
  EXPECT_EQ(std::vector<int>(t, t + 4), (std::vector<int>{0, 1, 2, 3}));
}

// Each case clips a destination span of n pixels at pos to the range 0..size-1 and cuts the
// m-pixel source span at src in proportion; the result is 0 when nothing remains.
TEST(ZoomIndexTable, ClipsOneAxis) {
  struct Case {
    int size, pos, n, src, m, fromStart, result, pos2, n2, src2, m2;
  };
  const Case cases[] = {
      {100, 10, 50, 0, 25, 1, 1, 10, 50, 0, 25},    // inside: unchanged
      {100, 200, 50, 0, 25, 1, 0, 0, 0, 0, 0},      // beyond the end
      {100, -20, 50, 0, 25, 1, 1, 0, 30, 10, 15},   // cut at the start
      {100, 80, 40, 0, 20, 1, 1, 80, 20, 0, 10},    // cut at the end
      {100, 80, 40, 0, 20, 0, 1, 80, 20, 10, 10},   // the same, counted from the end
  };
  for (const Case& c : cases) {
    int pos2 = 0, n2 = 0, src2 = 0, m2 = 0;
    EXPECT_EQ(vekZoomIndexTable(c.size, c.pos, c.n, &pos2, &n2, c.src, c.m, &src2, &m2, c.fromStart), c.result);
    if (!c.result) continue;
    EXPECT_EQ(pos2, c.pos2) << c.pos;
    EXPECT_EQ(n2, c.n2) << c.pos;
    EXPECT_EQ(src2, c.src2) << c.pos;
    EXPECT_EQ(m2, c.m2) << c.pos;
  }
}
