// RGB to palette: the exact palette, the defaults of the palette size, and
// the median cut with error diffusion against libjpeg's two-pass quantizer
// (Floyd-Steinberg) on broadcast frames decoded by libjpeg itself.
#include <gtest/gtest.h>

#include <jpeglib.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vek/vek.h"

namespace {

// Keeps the three colour channels in separate row-major planes, pixel (x, y) at index y * width +
// x, because vekRgbToMap takes one pointer per channel.
struct Planes {
  int width = 0, height = 0;
  std::vector<unsigned char> r, g, b;
  // The size is multiplied in std::size_t; g and b are copied from the zeroed r so all three
  // planes always have the same length.
  void resize(int w, int h) {
    width = w, height = h;
    r.assign(static_cast<std::size_t>(w) * h, 0);
    g = r;
    b = r;
  }
};

// Decodes a JPEG file with libjpeg; with `colours` above 0, through its
// two-pass quantizer with Floyd-Steinberg dithering into `index` and `map`.
bool decode(const std::string& path, Planes* rgb, int colours, std::vector<unsigned char>* index,
            std::vector<VekColor>* map) {
  // The only false return is a file that cannot be opened; libjpeg reports its own errors through
  // the standard error manager, whose default error exit ends the process.
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  // Output parameters are set between jpeg_read_header and jpeg_start_decompress, which is when
  // libjpeg reads them.
  info.out_color_space = JCS_RGB;
  // When quantizing, each output row holds one colormap index per pixel instead of three RGB
  // bytes.
  if (colours > 0) {
    info.quantize_colors = TRUE;
    info.two_pass_quantize = TRUE;
    info.dither_mode = JDITHER_FS;
    info.desired_number_of_colors = colours;
  }
  jpeg_start_decompress(&info);
  int w = static_cast<int>(info.output_width), h = static_cast<int>(info.output_height);
  // output_components is 3 for RGB and 1 for quantized output, so one buffer serves both modes.
  std::vector<unsigned char> row(static_cast<std::size_t>(w) * info.output_components);
  // Only the output of the chosen mode is written, so callers pass nullptr for the other one.
  if (colours > 0) index->assign(static_cast<std::size_t>(w) * h, 0);
  else rgb->resize(w, h);
  for (int y = 0; y < h; ++y) {
    JSAMPROW rows[1] = {row.data()};
    // Scanlines arrive top to bottom, so libjpeg's first row lands in row 0.
    jpeg_read_scanlines(&info, rows, 1);
    for (int x = 0; x < w; ++x) {
      std::size_t at = static_cast<std::size_t>(y) * w + x;
      if (colours > 0) {
        (*index)[at] = row[x];
      } else {
        rgb->r[at] = row[3 * x], rgb->g[at] = row[3 * x + 1], rgb->b[at] = row[3 * x + 2];
      }
    }
  }
  if (colours > 0) {
    // The map is sized to the requested count; entries past actual_number_of_colors stay 0.
    // libjpeg's colormap must be read before the decompressor is destroyed.
    map->assign(colours, 0);
    for (int i = 0; i < info.actual_number_of_colors; ++i)
      (*map)[i] = vekEncodeColor(info.colormap[0][i], info.colormap[1][i], info.colormap[2][i]);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  // The file is closed only after libjpeg is finished with it, because the stdio source reads from
  // it until then.
  std::fclose(file);
  return true;
}

}  // namespace

// With no more distinct colours than wanted, the expected palette holds those colours in ascending
// order and zeros after them. For example, green and blue give {0x0000ff, 0x00ff00, 0, ...}, so
// green pixels get index 1.
TEST(RgbToMap, ExactPalettes) {
  struct Case {
    std::vector<VekColor> pixels;
    int wanted;
    std::vector<VekColor> palette;
    std::vector<unsigned char> index;
  };
  std::vector<VekColor> black14(14, 0);
  const Case cases[] = {
      {{0x00ff00, 0x0000ff, 0x00ff00, 0x0000ff}, 16,
       {0x0000ff, 0x00ff00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 1, 0}},
      {{0x123456, 0x123456}, 4, {0x123456, 0, 0, 0}, {0, 0}},
      {{}, 3, {0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    int n = static_cast<int>(c.pixels.size());
    std::vector<unsigned char> r, g, b;
    for (VekColor p : c.pixels) {
      unsigned char pr, pg, pb;
      vekDecodeColor(p, &pr, &pg, &pb);
      r.push_back(pr), g.push_back(pg), b.push_back(pb);
    }
    // Filler values of 99 and 0xabcdef show any slot the call leaves unwritten.
    std::vector<unsigned char> index(n, 99);
    std::vector<VekColor> palette(c.wanted, 0xabcdef);
    // The pixels form one row of n, or a height of 0 when there are no pixels.
    vekRgbToMap(n, n ? 1 : 0, r.data(), g.data(), b.data(), index.data(), c.wanted, palette.data());
    EXPECT_EQ(palette, c.palette);
    EXPECT_EQ(index, c.index);
  }
}

TEST(RgbToMap, PaletteSizeDefaultsTo256) {
  for (int wanted : {0, 1000, -3}) {
    std::vector<unsigned char> r(300), g(300, 0), b(300, 0);
    // The cast wraps r to i mod 256 and g is i / 256, so pixels 256..299 repeat r values 0..43
    // with g = 1. That makes 300 distinct colours, too many for an exact palette.
    for (int i = 0; i < 300; ++i) r[i] = static_cast<unsigned char>(i), g[i] = static_cast<unsigned char>(i / 256);
    std::vector<unsigned char> index(300);
    std::vector<VekColor> palette(257, 0xabcdef);
    vekRgbToMap(300, 1, r.data(), g.data(), b.data(), index.data(), wanted, palette.data());
    EXPECT_EQ(palette[256], 0xabcdefu) << wanted;  // 256 written, no more
    std::set<int> used(index.begin(), index.end());
    EXPECT_EQ(used.size(), 32u) << wanted;  // 300 colours in 32 histogram cells: median cut
  }
}

// Each frame is decoded once to RGB and then again through libjpeg's quantizer for each size. The
// palette and every pixel index must match.
TEST(RgbToMap, SameAsLibjpegsTwoPassQuantizer) {
  // The data directory comes from a compile-time macro.
  const std::string dir = std::string(TELVANO_SHARED_DIR) + "/data/broadcast/";
  for (const char* frame : {"frame01.jpg", "frame07.jpg", "frame13.jpg"}) {
    Planes rgb;
    ASSERT_TRUE(decode(dir + frame, &rgb, 0, nullptr, nullptr)) << frame;
    for (int n : {8, 16, 256}) {
      std::vector<unsigned char> expectedIndex;
      std::vector<VekColor> expectedMap;
      ASSERT_TRUE(decode(dir + frame, nullptr, n, &expectedIndex, &expectedMap));
      std::vector<unsigned char> index(rgb.r.size());
      std::vector<VekColor> palette(n);
      // Rows in libjpeg's order: our row 0 is its first row.
      vekRgbToMap(rgb.width, rgb.height, rgb.r.data(), rgb.g.data(), rgb.b.data(), index.data(), n,
                  palette.data());
      EXPECT_EQ(palette, expectedMap) << frame << " " << n;
      std::size_t differ = 0;
      // Differing pixels are counted so that a failure reports how many pixels differ, not just
      // the first one.
      for (std::size_t i = 0; i < index.size(); ++i) differ += index[i] != expectedIndex[i];
      EXPECT_EQ(differ, 0u) << frame << " " << n;
    }
  }
}
