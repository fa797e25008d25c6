// Cameras through Linux's V4L2: the /dev/video* devices that capture, and
// frames read from one as 24-bit bottom-up DIB rows (YUYV cameras are
// converted here). POSIX code; the capture layer's V4L2 driver wraps it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct V4l2DeviceInfo {
  std::string path;     // "/dev/video0"
  std::string card;     // the device's name
  std::string version;  // "<driver> <major>.<minor>.<patch>"
};
// Every <folder>/video* that is a video capture device, in name order.
std::vector<V4l2DeviceInfo> v4l2_list_devices(const std::string& folder = "/dev");

// An open camera, streaming through mapped buffers.
struct V4l2Camera {
  int fd = -1;
  int width = 0;
  int height = 0;
  uint32_t pixel_format = 0;  // V4L2 fourcc: YUYV or BGR24
  std::vector<std::pair<void*, size_t>> buffers;
};
// Opens the device asking for YUYV or BGR24 frames and starts streaming.
bool v4l2_open(const std::string& path, V4l2Camera* camera);
void v4l2_close(V4l2Camera* camera);
// The newest frame when one is ready (never blocks): width x height 24-bit
// pixels, rows of dib_row_bytes_aligned bytes, bottom row first. false when
// none is ready or the device failed (*failed set then).
bool v4l2_read_frame(V4l2Camera* camera, std::vector<uint8_t>* bgr, bool* failed);

// YUYV (4:2:2, top row first) to 24-bit DIB rows, bottom row first, BT.601
// studio range. width is even.
void yuyv_to_dib24(const uint8_t* yuyv, int width, int height, uint8_t* dib);
