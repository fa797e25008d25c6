// Win32 side of the dialog tests.
#include "dialogs_probe.h"

#include <windows.h>
#include <GL/gl.h>

#include <strings.h>

#include <cstdio>

namespace dlgprobe {

namespace {

HWND hwnd(void* w) { return static_cast<HWND>(w); }

// Sends one mouse event. With MOUSEEVENTF_ABSOLUTE the pixel is scaled into the 0..65535 range
// plus one; for example x = 100 on a 1024-wide screen gives 6400 + 1 = 6401. Without it (leftDown,
// leftUp) no position is sent, so the button acts wherever the cursor is.
void mouse(DWORD flags, int x = 0, int y = 0) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  if (flags & MOUSEEVENTF_ABSOLUTE) {
    in.mi.dx = MulDiv(x, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
    in.mi.dy = MulDiv(y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
  }
  SendInput(1, &in, sizeof in);
}

// Names longer than 63 characters are cut off; the result is empty if the call fails.
std::string classOf(HWND w) {
  char name[64] = "";
  GetClassNameA(w, name, sizeof name);
  return name;
}

struct ChildSearch {
  const char* className;
  std::vector<void*> found;
};

// Always returns TRUE, so every descendant is visited, grandchildren included, in the order
// EnumChildWindows gives.
BOOL CALLBACK collectChild(HWND w, LPARAM data) {
  auto* search = reinterpret_cast<ChildSearch*>(data);
  if (strcasecmp(classOf(w).c_str(), search->className) == 0) search->found.push_back(w);
  return TRUE;
}

struct TopSearch {
  const char* title;
  HWND found;
};

// Stops the enumeration at the first visible window whose whole title (up to 255 characters)
// matches exactly.
BOOL CALLBACK findTop(HWND w, LPARAM data) {
  auto* search = reinterpret_cast<TopSearch*>(data);
  char title[256] = "";
  GetWindowTextA(w, title, sizeof title);
  if (IsWindowVisible(w) && strcmp(title, search->title) == 0) {
    search->found = w;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

Point toScreen(void* w, int x, int y) {
  POINT p{x, y};
  ClientToScreen(hwnd(w), &p);
  return {p.x, p.y};
}

// GetClientRect always puts left and top at 0, so right and bottom are the width and height.
Point clientSize(void* w) {
  RECT r{};
  GetClientRect(hwnd(w), &r);
  return {r.right, r.bottom};
}

namespace {

// Standard output of a shell command.
std::string commandOutput(const std::string& command) {
  // Reads until end of file and ignores the exit status; an empty string means the command failed
  // or printed nothing.
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, got);
    pclose(p);
  }
  return out;
}

// An X window dump (xwd's format: a header of big-endian 32-bit fields,
// the window name, the colour map, then the rows) of 32-bit true-colour
// pixels, as RGB; width 0 when it is not one.
struct Dump {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};
// Each header word is read big-endian by index. Pixel rows start after the header plus 12 bytes
// for each colour-map entry. kLargest keeps w, h and the offsets small enough for the size checks
// to hold. With byte order 0 (low byte first), the bytes 11 22 33 00 give v = 0x00332211, so red
// 0x33, green 0x22, blue 0x11.
Dump fromXwd(const std::string& dump) {
  auto field = [&](int index) {
    const auto* b = reinterpret_cast<const uint8_t*>(dump.data()) + 4 * index;
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  };
  constexpr int kHeaderFields = 25;
  constexpr uint32_t kLargest = 1 << 14;
  if (dump.size() < 4 * kHeaderFields) return {};
  const uint32_t headerSize = field(0), w = field(4), h = field(5), byteOrder = field(7);
  const uint32_t bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
  const size_t start = size_t(headerSize) + 12 * size_t(colours);
  if (bitsPerPixel != 32 || w > kLargest || h > kLargest || bytesPerLine < 4 * w ||
      dump.size() < start + size_t(bytesPerLine) * h)
    return {};
  Dump out{int(w), int(h), std::vector<uint8_t>(size_t(w) * h * 3)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const auto* p = reinterpret_cast<const uint8_t*>(dump.data()) + start + y * bytesPerLine + 4 * x;
      const uint32_t v = byteOrder == 0 ? uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0]
                                        : uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
      uint8_t* o = &out.rgb[3 * (size_t(y) * w + x)];
      o[0] = uint8_t(v >> 16), o[1] = uint8_t(v >> 8), o[2] = uint8_t(v);
    }
  return out;
}

// The error output of xwd is discarded; a failed dump yields empty text, which fromXwd turns into
// width 0.
Dump dumpOf(unsigned long id) {
  char command[64];
  snprintf(command, sizeof command, "xwd -silent -id 0x%lx 2>/dev/null", id);
  return fromXwd(commandOutput(command));
}

// The width x height rectangle of the dump at (left, top); parts outside it black.
std::vector<uint8_t> crop(const Dump& d, int left, int top, int width, int height) {
  std::vector<uint8_t> rgb(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int sx = left + x, sy = top + y;
      if (sx < 0 || sy < 0 || sx >= d.width || sy >= d.height) continue;
      const uint8_t* from = &d.rgb[3 * (size_t(sy) * d.width + sx)];
      std::copy(from, from + 3, &rgb[3 * (size_t(y) * width + x)]);
    }
  return rgb;
}

// ImageMagick's convert reads raw 8-bit RGB from its standard input; the path is appended in
// single quotes after the fixed-size prefix.
void savePng(const std::vector<uint8_t>& rgb, int width, int height, const std::string& path) {
  char command[64];
  snprintf(command, sizeof command, "convert -size %dx%d -depth 8 rgb:- ", width, height);
  if (FILE* p = popen((command + ("'" + path + "'")).c_str(), "w")) {
    fwrite(rgb.data(), 1, rgb.size(), p);
    pclose(p);
  }
}

}  // namespace

// Flushes pending GDI drawing, then dumps the top-level X window that Wine records in the
// "__wine_x11_whole_window" property (0 when there is none, which gives empty). The crop offset is
// the client origin minus the top-level window rectangle's corner, so the dump is taken to start
// at that corner.
std::vector<uint8_t> grabClient(void* w, const std::string& path) {
  GdiFlush();
  HWND top = GetAncestor(hwnd(w), GA_ROOT);
  auto xid = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(GetPropA(top, "__wine_x11_whole_window")));
  if (!xid) return {};
  Dump d = dumpOf(xid);
  if (!d.width) return {};
  RECT frame{};
  GetWindowRect(top, &frame);
  Point origin = toScreen(w, 0, 0), size = clientSize(w);
  std::vector<uint8_t> rgb = crop(d, origin.x - frame.left, origin.y - frame.top, size.x, size.y);
  if (!path.empty()) savePng(rgb, size.x, size.y, path);
  return rgb;
}

// ImageMagick's import grabs the root window; the pipe is opened only to run the command and wait
// for it.
void screenshot(const std::string& path) {
  GdiFlush();
  std::string command = "import -window root '" + path + "' 2>/dev/null";
  if (FILE* p = popen(command.c_str(), "r")) pclose(p);
}

void moveTo(void* w, int x, int y) {
  Point s = toScreen(w, x, y);
  mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, s.x, s.y);
}
void leftDown() { mouse(MOUSEEVENTF_LEFTDOWN); }
void leftUp() { mouse(MOUSEEVENTF_LEFTUP); }

// The move, press and release are only queued; the target sees them once its message loop runs.
void click(void* w, int x, int y) {
  moveTo(w, x, y);
  leftDown();
  leftUp();
}

// The halves are rounded down, so a 75 x 23 client is clicked at (37, 11).
void clickCentre(void* w) {
  Point size = clientSize(w);
  click(w, size.x / 2, size.y / 2);
}

// Searches only top-level windows owned by the calling thread.
void* findDialog(const char* title) {
  TopSearch search{title, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), findTop, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<void*> children(void* top, const char* className) {
  ChildSearch search{className, {}};
  EnumChildWindows(hwnd(top), collectChild, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Returns the first match in enumeration order when several buttons share a label.
void* button(void* top, const char* label) {
  for (void* b : children(top, "KUXBUTTON"))
    if (text(b) == label) return b;
  return nullptr;
}

std::string text(void* w) {
  char buffer[256] = "";
  GetWindowTextA(hwnd(w), buffer, sizeof buffer);
  return buffer;
}

void setText(void* w, const std::string& value) { SetWindowTextA(hwnd(w), value.c_str()); }
void setFocus(void* w) { SetFocus(hwnd(w)); }
void close(void* w) { PostMessageA(hwnd(w), WM_CLOSE, 0, 0); }
bool isVisible(void* w) { return w && IsWindowVisible(hwnd(w)); }

namespace {
// Only ever sets the flag, never clears it, and keeps enumerating.
BOOL CALLBACK notePaintPending(HWND w, LPARAM pending) {
  if (GetUpdateRect(w, nullptr, FALSE)) *reinterpret_cast<bool*>(pending) = true;
  return TRUE;
}
}  // namespace

// GetUpdateRect is nonzero while a region waits to be painted. Any such region on the window or on
// any descendant means not ready.
bool isReady(void* w) {
  if (!isVisible(w) || !IsWindowEnabled(hwnd(w)) || GetForegroundWindow() != hwnd(w)) return false;
  bool pending = GetUpdateRect(hwnd(w), nullptr, FALSE);
  EnumChildWindows(hwnd(w), notePaintPending, reinterpret_cast<LPARAM>(&pending));
  return !pending;
}

unsigned glError() { return glGetError(); }

std::vector<uint8_t> backPixel(int x, int y) {
  std::vector<uint8_t> rgb(3);
  glReadBuffer(GL_BACK);
  // Alignment 1 keeps the single pixel's three bytes unpadded in the 3-byte buffer. The back
  // buffer holds the frame only until it is swapped.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return rgb;
}

}  // namespace dlgprobe
