// The test-pattern driver: known frames in a chosen layout, listed only
// when TELVANO_TEST_CAPTURE asks for it (test_pattern_settings.h).
#include <memory>

#include "app/capture/capture_driver.h"
#include "app/capture/test_pattern_device.h"

namespace {

std::optional<TestPatternSettings> currentSettings() {
  char text[4096];
  const DWORD length = GetEnvironmentVariableA(kTestPatternVariable, text, sizeof text);
  // GetEnvironmentVariableA returns 0 when the variable is missing or empty, and a length at or
  // above the buffer size when the value does not fit; either way the test pattern is off.
  if (length == 0 || length >= sizeof text) return std::nullopt;
  return parse_test_pattern_settings(text);
}

TestPatternDevice& deviceOf(void* device) { return *static_cast<TestPatternDevice*>(device); }

// The settings are read again at every open, so the variable's value at connect time counts, not
// its value at listing time.
void* openDevice(int unit) {
  const auto settings = currentSettings();
  if (!settings) return nullptr;
  auto device = test_pattern_open(*settings, unit);
  return device ? new TestPatternDevice(std::move(*device)) : nullptr;
}

void closeDevice(void* device) { delete static_cast<TestPatternDevice*>(device); }

CaptureDeviceCaps caps(void* device) {
  return {.overlay = deviceOf(device).settings.overlay,
          .format_dialog = true,
          .source_dialog = true,
          .display_dialog = true};
}

std::vector<uint8_t> format(void* device) { return deviceOf(device).frame.info; }

// The dialogs are questions; a confirmed format or source question switches
// the frame size or the colours.
BOOL dialog(void* device, int which, HWND parent) {
  struct Question {
    const char* title;
    const char* text;
    bool TestPatternDevice::*toggled;
  };
  static const Question kQuestions[] = {
      {"Video Format", "Switch between the full and the half frame size?", &TestPatternDevice::half_size},
      {"Video Source", "Switch between the pattern and its inverted colours?", &TestPatternDevice::inverted},
      {"Video Display", "The test pattern is shown as it is delivered.", nullptr},
  };
  // which is 0, 1 or 2 here, as the capture window passes only the three driver dialogs.
  // Cancelling changes nothing and answers FALSE. A confirmed question with a toggle flips that
  // member and rebuilds the frame.
  const Question& q = kQuestions[which];
  if (MessageBoxA(parent, q.text, q.title, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return FALSE;
  if (q.toggled) {
    TestPatternDevice& d = deviceOf(device);
    d.*q.toggled = !(d.*q.toggled);
    test_pattern_refresh(&d);
  }
  return TRUE;
}

// Driver-reported errors are numbered from this id.
constexpr int kTestPatternErrorId = 1000;

// A pending error is reported once, then frames resume; each read copies the whole current frame.
CaptureRead read(void* device, std::vector<uint8_t>* bits, int* errorId, std::string* errorText) {
  TestPatternDevice& d = deviceOf(device);
  if (d.error_pending) {
    d.error_pending = false;
    *errorId = kTestPatternErrorId;
    *errorText = d.settings.error;
    return CaptureRead::kError;
  }
  *bits = d.frame.bits;
  return CaptureRead::kFrame;
}

const CaptureDriverOps kTestPatternOps = {
    .open = openDevice,
    .close = closeDevice,
    .caps = caps,
    .format = format,
    .dialog = dialog,
    .read = read,
};

}  // namespace

void list_test_pattern_devices(std::vector<CaptureDevice>* devices, size_t most) {
  const auto settings = currentSettings();
  if (!settings) return;
  // One device per unit, up to the configured driver count or until the list has no room,
  // whichever comes first.
  for (int unit = 0; unit < settings->drivers && devices->size() < most; ++unit)
    devices->push_back({settings->name, settings->version, &kTestPatternOps, unit});
}
