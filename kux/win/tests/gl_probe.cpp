// Read-back for the OpenGL canvas, timer, system value and file dialog tests.
#include "gl_probe.h"

#include <windows.h>

#include <commctrl.h>
#include <GL/gl.h>

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "testing/wine_wait.h"

namespace probe {

// With no current device or no format set, the descriptor stays zeroed. That gives zero flags and
// zero colour bits, which the colour-index test reads as no format granted.
PixelFormat currentPixelFormat() {
  HDC dc = wglGetCurrentDC();
  PIXELFORMATDESCRIPTOR pfd{};
  int format = dc ? GetPixelFormat(dc) : 0;
  if (format) DescribePixelFormat(dc, format, sizeof pfd, &pfd);
  return {pfd.dwFlags, pfd.cColorBits, pfd.cDepthBits};
}

// glFinish lets the clear complete before the read. The read uses whichever buffer is being drawn,
// back or front, so single and double buffering both give back the cleared colour. Alpha is
// dropped.
Rgb clearAndRead(float red, float green, float blue) {
  glClearColor(red, green, blue, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  unsigned char pixel[4] = {};
  GLint drawn = GL_BACK;
  glGetIntegerv(GL_DRAW_BUFFER, &drawn);
  glReadBuffer(static_cast<GLenum>(drawn));
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  return {pixel[0], pixel[1], pixel[2]};
}

std::array<int, 4> viewport() {
  GLint v[4] = {};
  glGetIntegerv(GL_VIEWPORT, v);
  return {v[0], v[1], v[2], v[3]};
}

bool hasCurrentContext() { return wglGetCurrentContext() != nullptr; }
void releaseContext() { wglMakeCurrent(nullptr, nullptr); }

// May return fewer than count entries when the palette holds fewer from first on, so callers check
// the size.
std::vector<Rgb> currentPalette(int first, int count) {
  auto pal = static_cast<HPALETTE>(GetCurrentObject(wglGetCurrentDC(), OBJ_PAL));
  std::vector<PALETTEENTRY> entries(static_cast<size_t>(count));
  UINT got = GetPaletteEntries(pal, static_cast<UINT>(first), static_cast<UINT>(count), entries.data());
  std::vector<Rgb> out;
  for (UINT i = 0; i < got; ++i) out.push_back({entries[i].peRed, entries[i].peGreen, entries[i].peBlue});
  return out;
}

// Grabs a 1x1 crop of the root window as raw 8-bit RGB. If the command fails or gives under 3
// bytes, the result is -1 in each channel, which matches no real colour, so a wait keeps polling.
Rgb screenPixel(int x, int y) {
  char command[128];
  snprintf(command, sizeof command, "import -window root -crop 1x1+%d+%d -depth 8 rgb:- 2>/dev/null", x, y);
  Rgb out{-1, -1, -1};
  if (FILE* p = popen(command, "r")) {
    unsigned char rgb[3];
    if (fread(rgb, 1, 3, p) == 3) out = {rgb[0], rgb[1], rgb[2]};
    pclose(p);
  }
  return out;
}

Rect workArea() {
  RECT r{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0);
  return {r.left, r.top, r.right, r.bottom};
}


namespace {

constexpr int kFileNameField = 0x47c;
// The timer callbacks share this state. answered is set at most once per answerDialog, and after
// that no other dialog is answered.
DialogScript* script;
UINT_PTR timer;
HWND answered;  // the dialog the script answered

// Matches a child whose class contains "button", in any case, and whose text equals the script's
// name exactly. Returning FALSE after storing it ends the enumeration.
BOOL CALLBACK findButton(HWND w, LPARAM found) {
  char name[16] = "", text[64] = "";
  GetClassNameA(w, name, sizeof name);
  GetWindowTextA(w, text, sizeof text);
  if (strcasestr(name, "button") && script->name == text) {
    *reinterpret_cast<HWND*>(found) = w;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK clickWindow(HWND w, LPARAM) {
  // Windows are skipped once one has been answered, and so are hidden ones.
  if (answered || !IsWindowVisible(w)) return TRUE;
  HWND button = nullptr;
  EnumChildWindows(w, findButton, reinterpret_cast<LPARAM>(&button));
  // A click lands only on a shown, enabled button of the foreground window.
  if (!button || !IsWindowVisible(button) || !IsWindowEnabled(button) || GetForegroundWindow() != w) return TRUE;
  answered = w;
  char title[256] = "";
  GetWindowTextA(w, title, sizeof title);
  script->title = title;
  RECT r;
  GetClientRect(button, &r);
  // Clicks the button's middle: an 80x24 client area is clicked at (40, 12).
  leftClick(button, r.right / 2, r.bottom / 2);
  return FALSE;
}

// Looks only at visible windows of the standard dialog class. Once one is answered, a dialog owned
// by it counts as a prompt and gets Yes. Other dialogs are left alone.
BOOL CALLBACK answerWindow(HWND w, LPARAM) {
  char name[16] = "";
  GetClassNameA(w, name, sizeof name);
  if (strcmp(name, "#32770") != 0 || !IsWindowVisible(w)) return TRUE;
  if (answered && w != answered) {  // a prompt over the dialog
    if (GetWindow(w, GW_OWNER) == answered) {
      ++script->prompts;
      PostMessageA(w, WM_COMMAND, IDYES, 0);
    }
    return TRUE;
  }
  if (answered) return TRUE;
  // A file dialog fills its name field while it starts; a name set before would be lost.
  if (!script->cancel && !script->name.empty() && !GetDlgItem(w, kFileNameField)) return TRUE;
  answered = w;
  char title[256] = "";
  GetWindowTextA(w, title, sizeof title);
  script->title = title;
  if (!script->cancel && !script->name.empty()) SetDlgItemTextA(w, kFileNameField, script->name.c_str());
  // The command is posted, so this callback returns before the dialog acts on it.
  PostMessageA(w, WM_COMMAND, script->cancel ? IDCANCEL : IDOK, 0);
  return TRUE;
}

// It is told on each tick that ends with no dialog answered yet.
winewait::Awaited dialog;

// A thread timer with no window runs only while this thread dispatches messages. The script is
// done once the answered window no longer exists.
void CALLBACK answerTick(HWND, UINT, UINT_PTR, DWORD) {
  if (!script) return;
  EnumThreadWindows(GetCurrentThreadId(), script->clickButton ? clickWindow : answerWindow, 0);
  if (answered && !IsWindow(answered)) script->done = true;
  if (!answered) dialog.missing();
}

}  // namespace

// Stops any earlier timer first, so only one script is polled at a time. The script must stay
// alive until stopAnswering.
void answerDialog(DialogScript* s) {
  stopAnswering();
  script = s;
  answered = nullptr;
  dialog.start("a dialog ready for " +
               (s->clickButton ? "a click on \"" + s->name + "\"" : std::string("its answer")));
  timer = SetTimer(nullptr, 0, 150, answerTick);  // polls for the dialog's state
}

// Clearing script makes any tick still queued return at once.
void stopAnswering() {
  if (timer) KillTimer(nullptr, timer);
  timer = 0;
  script = nullptr;
}

// ---- The folder browser ------------------------------------------------------

namespace {

// Finds only a tree view that is a direct child of the browser.
HWND treeOf(HWND browser) { return FindWindowExA(browser, nullptr, WC_TREEVIEWA, nullptr); }

BOOL CALLBACK findBrowser(HWND w, LPARAM found) {
  char name[16] = "";
  GetClassNameA(w, name, sizeof name);
  // A browser is a visible standard dialog that holds a tree view.
  if (strcmp(name, "#32770") != 0 || !IsWindowVisible(w) || !treeOf(w)) return TRUE;
  *reinterpret_cast<HWND*>(found) = w;
  return FALSE;
}

std::string labelOf(HWND tree, HTREEITEM item) {
  // Labels longer than MAX_PATH come back cut short.
  char text[MAX_PATH] = "";
  TVITEMA data{};
  data.mask = TVIF_TEXT;
  data.hItem = item;
  data.pszText = text;
  data.cchTextMax = sizeof text;
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data));
  return text;
}

// Depth first over the items the tree holds now.
HTREEITEM itemLabelled(HWND tree, HTREEITEM first, const std::string& label) {
  // Each item is checked before its children and its children before its later siblings, so the
  // first match in that order wins.
  for (HTREEITEM item = first; item; item = TreeView_GetNextSibling(tree, item)) {
    if (labelOf(tree, item) == label) return item;
    if (HTREEITEM inner = itemLabelled(tree, TreeView_GetChild(tree, item), label)) return inner;
  }
  return nullptr;
}

}  // namespace

void* folderBrowser() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), findBrowser, reinterpret_cast<LPARAM>(&found));
  return found;
}

std::string selectedFolder(void* browser) {
  HWND tree = treeOf(static_cast<HWND>(browser));
  HTREEITEM selected = TreeView_GetSelection(tree);
  return selected ? labelOf(tree, selected) : "";
}

// The item rectangle is asked for only after scrolling, because the tree gives none for an item
// out of view. TRUE asks for the label's own rectangle, so the click lands on its text.
bool clickFolder(void* browser, const std::string& label) {
  HWND tree = treeOf(static_cast<HWND>(browser));
  HTREEITEM item = itemLabelled(tree, TreeView_GetRoot(tree), label);
  if (!item) return false;
  SendMessageA(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));  // the header's macro truncates it
  RECT r{};
  if (!TreeView_GetItemRect(tree, item, &r, TRUE)) return false;
  leftClick(tree, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  return true;
}

void selectTreeRoot(void* browser) {
  HWND tree = treeOf(static_cast<HWND>(browser));
  TreeView_SelectItem(tree, TreeView_GetRoot(tree));
}

// Both buttons are posted, so the call returns while the browser is still open.
void pressOk(void* browser) { PostMessageA(static_cast<HWND>(browser), WM_COMMAND, IDOK, 0); }
void pressCancel(void* browser) { PostMessageA(static_cast<HWND>(browser), WM_COMMAND, IDCANCEL, 0); }

}  // namespace probe

namespace probe {
// Sets the outer window size, so the client area comes out smaller. Callers read clientRect
// afterwards.
void resize(void* w, int width, int height) {
  SetWindowPos(static_cast<HWND>(w), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
}
}  // namespace probe

namespace probe {
OsVersion osVersion() {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  GetVersionExA(&v);
  // The service pack string is copied out of the fixed buffer into a std::string.
  return {v.dwPlatformId, v.dwMajorVersion, v.dwMinorVersion, v.szCSDVersion};
}
void setEnvironment(const char* name, const char* value) { SetEnvironmentVariableA(name, value); }
}  // namespace probe
