// Capture drivers: a table of operations per kind of device, and the
// devices listed. Private to the capture layer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct CaptureDeviceCaps {
  bool overlay;
  bool format_dialog;
  bool source_dialog;
  bool display_dialog;
};

enum class CaptureRead { kNothing, kFrame, kError };

// Every slot must be filled.
struct CaptureDriverOps {
  // The device of the driver's unit, or null when it refuses to connect.
  void* (*open)(int unit);
  void (*close)(void* device);
  CaptureDeviceCaps (*caps)(void* device);
  // The video format: a BITMAPINFO, as long as it is.
  std::vector<uint8_t> (*format)(void* device);
  // Driver dialog 0 format, 1 source, 2 display; TRUE when the user confirmed.
  BOOL (*dialog)(void* device, int which, HWND parent);
  // The newest frame into *bits, or an error to report (id and text).
  CaptureRead (*read)(void* device, std::vector<uint8_t>* bits, int* error_id, std::string* error_text);
};

struct CaptureDevice {
  std::string name;
  std::string version;
  const CaptureDriverOps* ops;
  int unit;
};

// Appends the drivers' devices, as far as the list has room.
void list_test_pattern_devices(std::vector<CaptureDevice>* devices, size_t most);
void list_v4l2_devices(std::vector<CaptureDevice>* devices, size_t most);
