// Test support: a processing picture compressed to JPEG and decoded again
// in memory with libjpeg, for the blocking and ringing of broadcast frames.
#pragma once

#include <jpeglib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace pitch_test {

// rgb: width x height RGB, row 0 at the bottom; the rows are stored top
// down in the JPEG as a camera would. Returns the decoded picture.
inline std::vector<uint8_t> jpeg_round_trip(const std::vector<uint8_t>& rgb, int width, int height,
                                            int quality) {
  jpeg_error_mgr error;
  jpeg_compress_struct c;
  c.err = jpeg_std_error(&error);
  jpeg_create_compress(&c);
  unsigned char* data = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &data, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(&rgb[3 * width * (height - 1 - static_cast<int>(c.next_scanline))]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);

  jpeg_decompress_struct d;
  d.err = jpeg_std_error(&error);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, data, size);
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  std::vector<uint8_t> out(rgb.size());
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = &out[3 * width * (height - 1 - static_cast<int>(d.output_scanline))];
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  std::free(data);
  return out;
}

}  // namespace pitch_test
