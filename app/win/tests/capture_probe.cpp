/*
 * Test helpers for the capture dialog. A 20 ms thread timer finds visible standard dialog boxes on
 * the test thread, records each as "title|text" and answers it with OK, or with Cancel when its
 * title was listed. Timer callbacks run only while the thread pumps messages, such as inside the
 * dialog's modal loop. The other helpers reset and read the capture module's globals, query the
 * capture window's status, and read native menus, sizes and visibility or post closes and
 * keystrokes.
 */
#include "capture_probe.h"

#include <algorithm>
#include <set>

#include "app/capture/capture_box.h"

namespace capture_probe {
namespace {

// Each box once, in the order found.
std::vector<std::string> seen;
std::vector<std::string> cancelledTitles;
// Handles already answered, so a box still visible before it handles the posted command is not
// recorded twice.
std::set<HWND> answered;
UINT_PTR watchTimer = 0;

BOOL CALLBACK answerBox(HWND w, LPARAM) {
  char className[32] = "", title[256] = "", text[1024] = "";
  GetClassNameA(w, className, sizeof className);
  // Returning TRUE keeps the enumeration going past skipped windows.
  if (std::string(className) != "#32770" || !IsWindowVisible(w) || answered.count(w)) return TRUE;
  answered.insert(w);
  GetWindowTextA(w, title, sizeof title);
  GetDlgItemTextA(w, 0xFFFF, text, sizeof text);  // a message box's text
  seen.push_back(std::string(title) + "|" + text);
  // An exact title match chooses Cancel; with an empty list, every box gets OK.
  const bool cancel = std::count(cancelledTitles.begin(), cancelledTitles.end(), title) > 0;
  // Posted rather than sent, so the box closes from its own loop after this callback returns.
  PostMessageA(w, WM_COMMAND, cancel ? IDCANCEL : IDOK, 0);
  return TRUE;
}

void CALLBACK watch(HWND, UINT, UINT_PTR, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), answerBox, 0);
}

}  // namespace

void setPatternSetting(const char* value) { SetEnvironmentVariableA("TELVANO_TEST_CAPTURE", value); }

void watchBoxes() {
  seen.clear();
  answered.clear();
  cancelledTitles.clear();
  // Only the first call makes the timer; later calls just clear the records.
  if (!watchTimer) watchTimer = SetTimer(nullptr, 0, 20, watch);
}
// The list holds until the next watchBoxes or cancelBoxesTitled.
void cancelBoxesTitled(std::vector<std::string> titles) { cancelledTitles = std::move(titles); }
std::vector<std::string>& boxes() { return seen; }
void stopWatchingBoxes() {
  if (watchTimer) KillTimer(nullptr, watchTimer);
  watchTimer = 0;
}

void resetCaptureState() {
  capture_box = nullptr;
  capture_driver_count = 0;
  next_capture_window_id = 0;
}
int driverCount() { return capture_driver_count; }
std::string driverText(int i) { return capture_drivers[i]; }

// All fields stay false and zero when no capture box exists. Otherwise the capture window reports
// size, preview and overlay through WM_CAP_GET_STATUS.
CaptureStatus captureStatus() {
  CaptureStatus s{};
  if (!capture_box) return s;
  const CaptureState* state = *capture_box;
  s.exists = true;
  s.connected = state->connected;
  s.decompressor = state->decompressor != nullptr;
  s.frame_handler = state->frame_handler != nullptr;
  CAPSTATUS status{};
  SendMessageA(state->capture_window, WM_CAP_GET_STATUS, sizeof status, reinterpret_cast<LPARAM>(&status));
  s.width = int(status.uiImageWidth);
  s.height = int(status.uiImageHeight);
  s.preview = status.fLiveWindow;
  s.overlay = status.fOverlayWindow;
  return s;
}

void* nativeMenuOf(void* window) { return GetMenu(static_cast<HWND>(window)); }
std::vector<std::string> menuLabels(void* menu) {
  std::vector<std::string> labels;
  // Items are read by position; a separator leaves its label empty.
  for (int i = 0; i < GetMenuItemCount(static_cast<HMENU>(menu)); ++i) {
    char label[256] = "";
    GetMenuStringA(static_cast<HMENU>(menu), UINT(i), label, sizeof label, MF_BYPOSITION);
    labels.push_back(label);
  }
  return labels;
}
void* subMenu(void* menu, int position) { return GetSubMenu(static_cast<HMENU>(menu), position); }
Size clientSize(void* window) {
  RECT r{};
  GetClientRect(static_cast<HWND>(window), &r);
  // A client rectangle starts at 0,0, so right and bottom are the width and height.
  return {int(r.right), int(r.bottom)};
}
bool isVisible(void* window) { return IsWindowVisible(static_cast<HWND>(window)); }
void postClose(void* window) { PostMessageA(static_cast<HWND>(window), WM_SYSCOMMAND, SC_CLOSE, 0); }

// A press followed by a release of one virtual key, delivered to whichever window has the keyboard
// focus.
void tapKey(int key) {
  INPUT input[2] = {};
  for (INPUT& i : input) {
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = WORD(key);
  }
  input[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, input, sizeof(INPUT));
}

}  // namespace capture_probe
