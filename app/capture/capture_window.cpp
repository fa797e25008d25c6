// The capture window: a child window that connects one listed device,
// answers the WM_CAP_* messages the application sends, and while preview or
// overlay is on fetches a frame at the preview rate, shows it and hands it
// to the frame callback.
#include <cstring>
#include <algorithm>
#include <memory>

#include "app/capture/capture_driver.h"
#include "app/capture/capture_layer.h"
#include "app/capture/test_pattern_settings.h"

namespace {

constexpr const char* kWindowClass = "TelvanoCaptureWindow";
constexpr UINT_PTR kFrameTimer = 1;
// Milliseconds; create_capture_window sets 33 at once.
constexpr UINT kDefaultPreviewRate = 66;  // ms, until the application sets one

std::vector<CaptureDevice>& listedDevices() {
  static std::vector<CaptureDevice> devices;
  return devices;
}

// Test-pattern devices come first, then V4L2 cameras, sharing one capped list;
// capture_driver_description rebuilds it at index 0.
void listDevices() {
  auto& devices = listedDevices();
  devices.clear();
  list_test_pattern_devices(&devices, kMaxCaptureDrivers);
  list_v4l2_devices(&devices, kMaxCaptureDrivers);
}

// One per window, kept in GWLP_USERDATA from WM_NCCREATE until WM_NCDESTROY.
struct CaptureWindow {
  CaptureDevice device{};
  void* handle = nullptr;  // the open device, null while none is connected
  bool preview = false;
  bool overlay = false;
  UINT rate = kDefaultPreviewRate;
  CAPERRORCALLBACKA on_error = nullptr;
  CAPVIDEOCALLBACK on_frame = nullptr;
  std::vector<uint8_t> format;
  std::vector<uint8_t> frame;  // the last frame, shown on repaint
  HDRAWDIB drawdib = nullptr;
};

CaptureWindow* windowOf(HWND hwnd) {
  return reinterpret_cast<CaptureWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

// Runs the frame timer while a connected device previews.
void updateTimer(HWND hwnd, CaptureWindow& w) {
  // SetTimer with the same id replaces the running timer, so a rate change takes effect at once.
  if (w.handle && (w.preview || w.overlay))
    SetTimer(hwnd, kFrameTimer, w.rate, nullptr);
  else
    KillTimer(hwnd, kFrameTimer);
}

void disconnect(HWND hwnd, CaptureWindow& w) {
  if (w.handle) w.device.ops->close(w.handle);
  w.handle = nullptr;
  w.format.clear();
  w.frame.clear();
  updateTimer(hwnd, w);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// The current device is dropped first, so a failed connect leaves the window unconnected. The
// index is unsigned, so a huge value is rejected by the size check. The device entry is copied, so
// a later relisting does not change it.
BOOL connect(HWND hwnd, CaptureWindow& w, WPARAM index) {
  disconnect(hwnd, w);
  if (listedDevices().empty()) listDevices();
  if (index >= listedDevices().size()) return FALSE;
  const CaptureDevice& device = listedDevices()[index];
  void* handle = device.ops->open(device.unit);
  if (!handle) return FALSE;
  w.device = device;
  w.handle = handle;
  w.format = device.ops->format(handle);
  updateTimer(hwnd, w);
  return TRUE;
}

// Nothing read: no repaint, no callback. An error goes only to the error callback. A frame becomes
// the shown frame before the frame callback sees it.
void deliverFrame(HWND hwnd, CaptureWindow& w) {
  int errorId = 0;
  std::string errorText;
  std::vector<uint8_t> bits;
  switch (w.device.ops->read(w.handle, &bits, &errorId, &errorText)) {
    case CaptureRead::kNothing:
      return;
    case CaptureRead::kError:
      if (w.on_error) w.on_error(hwnd, errorId, errorText.c_str());
      return;
    case CaptureRead::kFrame:
      break;
  }
  w.frame = std::move(bits);
  InvalidateRect(hwnd, nullptr, FALSE);
  if (!w.on_frame) return;
  // The callback may disconnect or reconnect: it gets a copy of its own.
  std::vector<uint8_t> frame = w.frame;
  VIDEOHDR header{};
  header.lpData = frame.data();
  header.dwBufferLength = header.dwBytesUsed = DWORD(frame.size());
  header.dwTimeCaptured = GetTickCount();
  header.dwFlags = VHDR_DONE;
  w.on_frame(hwnd, &header);
}

void paint(HWND hwnd, CaptureWindow& w) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  bool drawn = false;
  // Drawn only with a frame and a header-sized format; otherwise, or when DrawDibDraw fails, the
  // client area is filled black.
  if (!w.frame.empty() && w.format.size() >= sizeof(BITMAPINFOHEADER)) {
    auto* info = reinterpret_cast<BITMAPINFOHEADER*>(w.format.data());
    drawn = DrawDibDraw(w.drawdib, dc, 0, 0, client.right, client.bottom, info, w.frame.data(), 0,
                        0, info->biWidth, std::abs(info->biHeight), 0);
  }
  if (!drawn) FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EndPaint(hwnd, &ps);
}

// Copies at most `size` bytes of the structure to the caller's buffer.
template <typename T>
LRESULT giveStruct(const T& value, WPARAM size, LPARAM buffer) {
  if (!buffer) return FALSE;
  // The caller's size limits the copy, so a smaller buffer gets a prefix of the structure.
  std::memcpy(reinterpret_cast<void*>(buffer), &value, std::min<size_t>(size, sizeof value));
  return TRUE;
}

LRESULT capMessage(HWND hwnd, CaptureWindow& w, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_CAP_SET_CALLBACK_ERRORA:
      w.on_error = reinterpret_cast<CAPERRORCALLBACKA>(lp);
      return TRUE;
    case WM_CAP_SET_CALLBACK_FRAME:
      w.on_frame = reinterpret_cast<CAPVIDEOCALLBACK>(lp);
      return TRUE;
    case WM_CAP_DRIVER_CONNECT:
      return connect(hwnd, w, wp);
    case WM_CAP_DRIVER_DISCONNECT:
      disconnect(hwnd, w);
      return TRUE;
    case WM_CAP_DRIVER_GET_NAMEA:
      // Only a connected window with a buffer of at least one character gets a name.
      if (!w.handle || !lp || wp == 0) return FALSE;
      lstrcpynA(reinterpret_cast<LPSTR>(lp), w.device.name.c_str(), int(wp));
      return TRUE;
    case WM_CAP_DRIVER_GET_CAPS: {
      if (!w.handle) return FALSE;
      const CaptureDeviceCaps caps = w.device.ops->caps(w.handle);
      CAPDRIVERCAPS out{};
      out.wDeviceIndex = UINT(w.device.unit);
      out.fHasOverlay = caps.overlay;
      out.fHasDlgVideoFormat = caps.format_dialog;
      out.fHasDlgVideoSource = caps.source_dialog;
      out.fHasDlgVideoDisplay = caps.display_dialog;
      out.fCaptureInitialized = TRUE;
      return giveStruct(out, wp, lp);
    }
    case WM_CAP_GET_STATUS: {
      CAPSTATUS status{};
      if (w.format.size() >= sizeof(BITMAPINFOHEADER)) {
        auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(w.format.data());
        status.uiImageWidth = UINT(info->biWidth);
        status.uiImageHeight = UINT(std::abs(info->biHeight));
      }
      status.fLiveWindow = w.preview;
      status.fOverlayWindow = w.overlay;
      return giveStruct(status, wp, lp);
    }
    case WM_CAP_GET_VIDEOFORMAT:
      // With no buffer this is a size query, which read_video_format uses first; the copy never
      // exceeds the caller's size.
      if (!w.handle) return 0;
      if (lp) std::memcpy(reinterpret_cast<void*>(lp), w.format.data(), std::min<size_t>(wp, w.format.size()));
      return LRESULT(w.format.size());
    case WM_CAP_SET_PREVIEW:
      // Preview may be switched on before a connect; updateTimer then starts the timer only once a
      // device is open.
      w.preview = wp != 0;
      updateTimer(hwnd, w);
      return TRUE;
    case WM_CAP_SET_OVERLAY:
      if (!w.handle || !w.device.ops->caps(w.handle).overlay) return FALSE;
      w.overlay = wp != 0;
      updateTimer(hwnd, w);
      return TRUE;
    case WM_CAP_SET_PREVIEWRATE:
      // A rate of 0 becomes 1 ms, so the timer never gets a zero interval.
      w.rate = wp ? UINT(wp) : 1;
      updateTimer(hwnd, w);
      return TRUE;
    case WM_CAP_DLG_VIDEOFORMAT:
    case WM_CAP_DLG_VIDEOSOURCE:
    case WM_CAP_DLG_VIDEODISPLAY: {
      if (!w.handle) return FALSE;
      // The three dialog messages are consecutive in <vfw.h>, so the offset gives 0 format, 1
      // source, 2 display. The format is read again because a confirmed dialog can change the
      // frame size.
      const BOOL confirmed = w.device.ops->dialog(w.handle, int(message - WM_CAP_DLG_VIDEOFORMAT), hwnd);
      if (w.handle) w.format = w.device.ops->format(w.handle);
      return confirmed;
    }
    case WM_CAP_DLG_VIDEOCOMPRESSION: {
      // The system's own compressor chooser, as the capture window offers it.
      COMPVARS chosen{};
      chosen.cbSize = sizeof chosen;
      const BOOL confirmed = ICCompressorChoose(hwnd, 0, nullptr, nullptr, &chosen, nullptr);
      // The choice is freed straight away: the window keeps no compressor.
      if (confirmed) ICCompressorFree(&chosen);
      return confirmed;
    }
  }
  return FALSE;
}

LRESULT CALLBACK captureWindowProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  CaptureWindow* w = windowOf(hwnd);
  // Messages before WM_NCCREATE have no window state and go to DefWindowProcA.
  if (message == WM_NCCREATE) {
    w = new CaptureWindow;
    w->drawdib = DrawDibOpen();
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
  }
  if (!w) return DefWindowProcA(hwnd, message, wp, lp);
  if (message >= WM_CAP_START && message <= WM_CAP_END) return capMessage(hwnd, *w, message, wp, lp);
  switch (message) {
    case WM_TIMER:
      if (wp == kFrameTimer && w->handle) deliverFrame(hwnd, *w);
      return 0;
    case WM_PAINT:
      paint(hwnd, *w);
      return 0;
    case WM_ERASEBKGND:
      // Painting fills the whole client area, so erasing first would only flicker.
      return 1;
    case WM_NCDESTROY:
      // The device is closed and the state freed before the user data is cleared, so later
      // messages fall through to DefWindowProcA.
      disconnect(hwnd, *w);
      DrawDibClose(w->drawdib);
      delete w;
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
      break;
  }
  return DefWindowProcA(hwnd, message, wp, lp);
}

}  // namespace

BOOL capture_driver_description(WORD index, LPSTR name, INT nameLength, LPSTR version,
                                INT versionLength) {
  // Only index 0 lists the devices again; the other indices read the list built then.
  if (index == 0) listDevices();
  if (index >= listedDevices().size()) return FALSE;
  const CaptureDevice& device = listedDevices()[index];
  if (name && nameLength > 0) lstrcpynA(name, device.name.c_str(), nameLength);
  if (version && versionLength > 0) lstrcpynA(version, device.version.c_str(), versionLength);
  return TRUE;
}

HWND capture_create_window(LPCSTR title, DWORD style, INT x, INT y, INT width, INT height,
                           HWND parent, INT id) {
  // The class is registered once per process; a failed registration is kept, so every later call
  // returns null.
  static const ATOM registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = captureWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    return RegisterClassA(&wc);
  }();
  if (!registered) return nullptr;
  // A child window takes its id in the menu parameter.
  return CreateWindowExA(0, kWindowClass, title, style, x, y, width, height, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr),
                         nullptr);
}
