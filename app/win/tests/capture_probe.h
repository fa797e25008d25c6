// Win32 side of the capture dialog's tests: the test-pattern setting,
// message boxes read and answered as they appear, the capture window's
// state, real keys. Window handles travel as void*.
#pragma once

#include <string>
#include <vector>

namespace capture_probe {

// Sets (or with null clears) the test-pattern driver's setting.
void setPatternSetting(const char* value);

// From now on every dialog box of this thread is recorded as "title|text"
// and answered: OK, or Cancel for the titles listed in `cancelled`.
void watchBoxes();
void cancelBoxesTitled(std::vector<std::string> titles);
std::vector<std::string>& boxes();
void stopWatchingBoxes();

// Forgets the driver list and the capture window, as at start-up.
void resetCaptureState();
int driverCount();
std::string driverText(int i);

struct CaptureStatus {
  bool exists;       // a capture window record
  bool connected;
  int width, height;
  bool preview, overlay;
  bool decompressor;  // the compression manager found a decoder
  bool frame_handler;
};
CaptureStatus captureStatus();

void* nativeMenuOf(void* window);
std::vector<std::string> menuLabels(void* menu);
void* subMenu(void* menu, int position);
struct Size {
  int width, height;
};
Size clientSize(void* window);
bool isVisible(void* window);
void postClose(void* window);  // as the close box does
void tapKey(int virtualKey);
enum Key : int { kF10 = 0x79, kReturn = 0x0D, kRight = 0x27, kDown = 0x28 };

}  // namespace capture_probe
