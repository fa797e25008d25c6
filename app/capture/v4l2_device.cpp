/*
 * Lists and drives V4L2 video capture devices through the kernel's ioctl interface and turns their
 * frames into bottom-up 24-bit rows padded to 4 bytes. v4l2_list_devices probes each video* entry
 * of a folder for capture and streaming support. v4l2_open asks for YUYV, falling back to BGR24,
 * maps the driver's buffers and starts streaming. v4l2_read_frame takes one filled buffer without
 * blocking, converts it and hands the buffer back to the driver. v4l2_close stops streaming,
 * unmaps the buffers and resets the V4l2Camera, which holds the descriptor, mappings, size and
 * format between calls.
 */
#include "app/capture/v4l2_device.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/capture/dib_record.h"

namespace {

// Buffers the driver fills in turn while the application reads one.
constexpr unsigned kStreamBuffers = 3;

// Repeats the call while a signal interrupts it, so EINTR never reaches callers as a failure.
int xioctl(int fd, unsigned long request, void* arg) {
  int result;
  do result = ioctl(fd, request, arg);
  while (result == -1 && errno == EINTR);
  return result;
}

uint8_t clampByte(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// Integer BT.601 studio-range conversion scaled by 256, with +128 for rounding, writing blue,
// green, red. For Y=81, U=90, V=240, red is (19370 + 45808 + 128) >> 8 = 255, and blue comes out
// -1, clamped to 0.
void yuvToBgr(int y, int u, int v, uint8_t* out) {
  const int c = 298 * (y - 16), d = u - 128, e = v - 128;
  out[0] = clampByte((c + 516 * d + 128) >> 8);
  out[1] = clampByte((c - 100 * d - 208 * e + 128) >> 8);
  out[2] = clampByte((c + 409 * e + 128) >> 8);
}

bool setFormat(int fd, uint32_t fourcc, V4l2Camera* camera) {
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  // Starts from the current format, so the driver keeps its own frame size. The driver may
  // substitute another pixel format, which the check after S_FMT catches.
  if (xioctl(fd, VIDIOC_G_FMT, &format) == -1) return false;
  format.fmt.pix.pixelformat = fourcc;
  format.fmt.pix.field = V4L2_FIELD_NONE;
  if (xioctl(fd, VIDIOC_S_FMT, &format) == -1 || format.fmt.pix.pixelformat != fourcc) return false;
  // YUYV carries pixels in pairs, so the width is made even. A width of 641 becomes 640.
  camera->width = int(format.fmt.pix.width) & ~1;
  camera->height = int(format.fmt.pix.height);
  camera->pixel_format = fourcc;
  return camera->width > 0 && camera->height > 0;
}

bool startStreaming(V4l2Camera* camera) {
  v4l2_requestbuffers request{};
  request.count = kStreamBuffers;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  // The driver may grant a different number of buffers than requested, and zero counts as failure.
  if (xioctl(camera->fd, VIDIOC_REQBUFS, &request) == -1 || request.count == 0) return false;
  for (unsigned i = 0; i < request.count; ++i) {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = i;
    if (xioctl(camera->fd, VIDIOC_QUERYBUF, &buffer) == -1) return false;
    void* start = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, camera->fd,
                       buffer.m.offset);
    if (start == MAP_FAILED) return false;
    // The mapping is recorded before queuing, so a failure further on still lets v4l2_close unmap
    // it.
    camera->buffers.emplace_back(start, buffer.length);
    if (xioctl(camera->fd, VIDIOC_QBUF, &buffer) == -1) return false;
  }
  v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  return xioctl(camera->fd, VIDIOC_STREAMON, &type) != -1;
}

}  // namespace

std::vector<V4l2DeviceInfo> v4l2_list_devices(const std::string& folder) {
  std::vector<std::string> paths;
  std::error_code error;
  // The error_code overload turns a missing or unreadable folder into an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().filename().string().rfind("video", 0) == 0) paths.push_back(entry.path());
  // Sorting is lexical, so video10 comes before video2.
  std::sort(paths.begin(), paths.end());
  std::vector<V4l2DeviceInfo> devices;
  for (const std::string& path : paths) {
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    v4l2_capability caps{};
    if (xioctl(fd, VIDIOC_QUERYCAP, &caps) == 0) {
      // When DEVICE_CAPS is set, device_caps describes this node rather than the whole driver.
      const uint32_t what = caps.capabilities & V4L2_CAP_DEVICE_CAPS ? caps.device_caps
                                                                       : caps.capabilities;
      if ((what & V4L2_CAP_VIDEO_CAPTURE) && (what & V4L2_CAP_STREAMING)) {
        char version[64];
        // The driver name may fill its 16 bytes without a terminator, hence %.16s. The version
        // packs major, minor and patch into bytes, so 0x050F03 prints as 5.15.3.
        std::snprintf(version, sizeof version, "%.16s %u.%u.%u", reinterpret_cast<char*>(caps.driver),
                      caps.version >> 16 & 0xFF, caps.version >> 8 & 0xFF, caps.version & 0xFF);
        devices.push_back({path, std::string(reinterpret_cast<char*>(caps.card),
                                              strnlen(reinterpret_cast<char*>(caps.card), sizeof caps.card)),
                           version});
      }
    }
    close(fd);
  }
  return devices;
}

bool v4l2_open(const std::string& path, V4l2Camera* camera) {
  *camera = {};
  camera->fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (camera->fd < 0) return false;
  if ((setFormat(camera->fd, V4L2_PIX_FMT_YUYV, camera) ||
       setFormat(camera->fd, V4L2_PIX_FMT_BGR24, camera)) &&
      startStreaming(camera))
    return true;
  // Undoes any partial setup, including buffers already mapped.
  v4l2_close(camera);
  return false;
}

void v4l2_close(V4l2Camera* camera) {
  if (camera->fd >= 0) {
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    xioctl(camera->fd, VIDIOC_STREAMOFF, &type);
    for (auto [start, length] : camera->buffers) munmap(start, length);
    close(camera->fd);
  }
  *camera = {};
}

bool v4l2_read_frame(V4l2Camera* camera, std::vector<uint8_t>* bgr, bool* failed) {
  *failed = false;
  v4l2_buffer buffer{};
  buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  buffer.memory = V4L2_MEMORY_MMAP;
  // The descriptor is non-blocking, so EAGAIN only means no frame is ready yet and is not reported
  // as a failure.
  if (xioctl(camera->fd, VIDIOC_DQBUF, &buffer) == -1) {
    *failed = errno != EAGAIN;
    return false;
  }
  const auto [start, length] = camera->buffers.at(buffer.index);
  const size_t stride = dib_row_bytes_aligned(camera->width, 24);
  // The output is zero-filled at the padded size, so padding bytes and short frames read as zero.
  bgr->assign(stride * camera->height, 0);
  const auto* data = static_cast<const uint8_t*>(start);
  // bytesused is capped at the mapping length. A buffer holding less than a full frame is still
  // requeued, and the function returns false.
  const size_t used = std::min<size_t>(buffer.bytesused, length);
  bool complete = false;
  if (camera->pixel_format == V4L2_PIX_FMT_YUYV &&
      used >= size_t(camera->width) * 2 * camera->height) {
    yuyv_to_dib24(data, camera->width, camera->height, bgr->data());
    complete = true;
  } else if (camera->pixel_format == V4L2_PIX_FMT_BGR24 &&
             used >= size_t(camera->width) * 3 * camera->height) {
    // BGR24 arrives top row first, so each row is copied into the mirrored row of the bottom-up
    // output.
    for (int y = 0; y < camera->height; ++y)
      std::memcpy(&(*bgr)[(camera->height - 1 - y) * stride], data + size_t(y) * camera->width * 3,
                  size_t(camera->width) * 3);
    complete = true;
  }
  // The buffer goes back to the driver even when the frame was incomplete, so it stays in
  // rotation.
  if (xioctl(camera->fd, VIDIOC_QBUF, &buffer) == -1) *failed = true;
  return complete;
}

void yuyv_to_dib24(const uint8_t* yuyv, int width, int height, uint8_t* dib) {
  const size_t stride = dib_row_bytes_aligned(width, 24);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = yuyv + size_t(y) * width * 2;
    uint8_t* out = dib + (height - 1 - y) * stride;
    // Each 4 bytes give two pixels that share U (in[1]) and V (in[3]), so the width must be even.
    // Input row y is written to output row height-1-y.
    for (int x = 0; x < width; x += 2, in += 4, out += 6) {
      yuvToBgr(in[0], in[1], in[3], out);
      yuvToBgr(in[2], in[1], in[3], out + 3);
    }
  }
}
