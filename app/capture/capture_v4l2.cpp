// The V4L2 driver: each /dev/video* camera, delivering 24-bit frames.
#include "app/capture/capture_driver.h"
#include "app/capture/dib_record.h"
#include "app/capture/v4l2_device.h"

namespace {

// The listed cameras' paths, by unit, as of the last listing.
std::vector<std::string>& cameraPaths() {
  // The index into this list is the unit. It is rebuilt at every listing, so a unit refers to the
  // latest listing.
  static std::vector<std::string> paths;
  return paths;
}

struct Camera {
  V4l2Camera device;
  bool failed = false;
};

void* openDevice(int unit) {
  if (unit < 0 || size_t(unit) >= cameraPaths().size()) return nullptr;
  auto* camera = new Camera;
  if (v4l2_open(cameraPaths()[unit], &camera->device)) return camera;
  delete camera;
  return nullptr;
}

void closeDevice(void* device) {
  auto* camera = static_cast<Camera*>(device);
  v4l2_close(&camera->device);
  delete camera;
}

// All capabilities false: no overlay, and the format, source and display dialogs are skipped by
// the capture box.
CaptureDeviceCaps caps(void*) { return {}; }

std::vector<uint8_t> format(void* device) {
  const V4l2Camera& camera = static_cast<Camera*>(device)->device;
  std::vector<uint8_t> info(kDibHeaderSize);
  DibHeader h{};
  h.biSize = kDibHeaderSize;
  h.biWidth = camera.width;
  h.biHeight = camera.height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = kBiRgb;
  // biHeight is positive, so the DIB is bottom-up; biSizeImage is the padded row length times the
  // rows.
  h.biSizeImage = uint32_t(dib_row_bytes_aligned(camera.width, 24) * camera.height);
  dib_write_header(h, info.data());
  return info;
}

BOOL dialog(void*, int, HWND) { return FALSE; }

// The id a failing camera is reported with.
constexpr int kCameraFailedId = 1;

CaptureRead read(void* device, std::vector<uint8_t>* bits, int* errorId, std::string* errorText) {
  auto* camera = static_cast<Camera*>(device);
  // After a failure the camera is silent for good: the error is raised once, and later reads
  // deliver nothing.
  if (camera->failed) return CaptureRead::kNothing;  // reported once
  bool failed = false;
  if (v4l2_read_frame(&camera->device, bits, &failed)) return CaptureRead::kFrame;
  if (!failed) return CaptureRead::kNothing;
  camera->failed = true;
  *errorId = kCameraFailedId;
  *errorText = "The camera stopped delivering frames.";
  return CaptureRead::kError;
}

const CaptureDriverOps kV4l2Ops = {
    .open = openDevice,
    .close = closeDevice,
    .caps = caps,
    .format = format,
    .dialog = dialog,
    .read = read,
};

}  // namespace

void list_v4l2_devices(std::vector<CaptureDevice>* devices, size_t most) {
  cameraPaths().clear();
  for (const V4l2DeviceInfo& info : v4l2_list_devices()) {
    if (devices->size() >= most) return;
    // The version text joins the driver version and the device path, so two identical cameras stay
    // distinguishable in the list.
    devices->push_back({info.card, info.version + " " + info.path, &kV4l2Ops, int(cameraPaths().size())});
    cameraPaths().push_back(info.path);
  }
}
