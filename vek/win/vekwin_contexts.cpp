// The server-image and toolkit-canvas drivers: the Windows GDI driver on the
// bitmap of a server image and on the window of a toolkit element; the
// server images of Windows canvases; the fonts folder from the registry.
#include <cstdlib>

#include "kux/kux.h"
#include "kux/win/kuxwin.h"
#include "vek/win/vekwin_private.h"

namespace {

// Capability bits reported by both the server-image and the toolkit-canvas context.
constexpr std::uint32_t kCaps = 0xfff7feb2;
// Matches the NT-family id that vekGdiPlatform returns.
constexpr int kNtPlatform = 2;

// Every routine here works on the canvas last made active through vekGdiSetActiveCanvas, so one
// must be active before they run.
VekGdiCanvas* gc() { return vekGdiActiveCanvas(); }

// ---- Server images ---------------------------------------------------------

void* createServerImage(int w, int h) {
  // The bitmap and memory context are made compatible with the active canvas's context, so later
  // copies between them need no format conversion. On any failure, whatever was already made is
  // freed and null is returned.
  VekGdiCanvas* c = gc();
  HBITMAP bitmap = CreateCompatibleBitmap(c->dc, w, h);
  if (!bitmap) return nullptr;
  HDC dc = CreateCompatibleDC(c->dc);
  // calloc leaves the struct zeroed until the full initializer below fills it.
  auto* image = static_cast<VekGdiServerImage*>(std::calloc(1, sizeof(VekGdiServerImage)));
  if (!dc || !image) {
    if (dc) DeleteDC(dc);
    DeleteObject(bitmap);
    std::free(image);
    return nullptr;
  }
  // The millimetre size is pixels divided by the record's pixels-per-millimetre. For example, with
  // xRes about 3.78 (96 dpi), 378 pixels give 100 mm. The third field keeps the context's original
  // bitmap so killServerImage can put it back.
  VekCanvasRecord* r = c->record;
  *image = {dc, bitmap, static_cast<HBITMAP>(SelectObject(dc, bitmap)), w, h, w / r->xRes,
            h / r->yRes, r->xRes, r->yRes, r->bpp};
  // A new image starts white instead of holding whatever the fresh bitmap contained.
  PatBlt(dc, 0, 0, w, h, WHITENESS);
  return image;
}

// (x, y) is the image's bottom-left corner on the y-downward canvas. The copy therefore starts
// height - 1 rows above it: a 10-row image at y = 50 reads rows 41 to 50.
void getServerImage(void* data, int x, int y) {
  auto* image = static_cast<VekGdiServerImage*>(data);
  BitBlt(image->dc, 0, 0, image->width, image->height, gc()->dc, x, y - (image->height - 1), SRCCOPY);
}

// Image rows are counted from the bottom, so sy flips them. With height 100 and ymin..ymax 10..19,
// h is 10 and sy is 80, which are device rows 80 to 89. The piece lands with its bottom row on y.
void putServerImageRect(void* data, int x, int y, int xmin, int xmax, int ymin, int ymax) {
  auto* image = static_cast<VekGdiServerImage*>(data);
  VekGdiCanvas* c = gc();
  int w = xmax - xmin + 1, h = ymax - ymin + 1;
  int dx = x, dy = y - h + 1, sx = xmin, sy = image->height - ymax - 1;
  // On NT, with IMAGEPOINTS set, PlgBlt maps the piece onto the parallelogram given by the three
  // stored corner points, masked by IMAGEMASK when one is set.
  if (vekGdiPlatform() == kNtPlatform && c->imagePointsOn) {
    const int* p = c->imagePoints;
    POINT corners[3] = {{p[0], p[1]}, {p[2], p[3]}, {p[4], p[5]}};
    PlgBlt(c->dc, corners, image->dc, sx, sy, w, h, c->imageMask, 0, 0);
  } else if (vekGdiPlatform() == kNtPlatform && c->imageMask) {
    MaskBlt(c->dc, dx, dy, w, h, image->dc, sx, sy, c->imageMask, 0, 0,
            MAKEROP4(c->blitRop, 0x00AA0029));
  } else {
    // Elsewhere, the points and mask are ignored and the piece is copied with the write mode's
    // raster operation.
    BitBlt(c->dc, dx, dy, w, h, image->dc, sx, sy, c->blitRop);
  }
}

// The original bitmap is selected back before the image's bitmap is deleted, since GDI does not
// delete a bitmap still selected in a context. This function's address also marks Windows images
// for serverImageCreateCanvas.
void killServerImage(void* data) {
  auto* image = static_cast<VekGdiServerImage*>(data);
  SelectObject(image->dc, image->oldBitmap);
  DeleteObject(image->bitmap);
  DeleteDC(image->dc);
  std::free(image);
}

// ---- Server-image driver -----------------------------------------------------

void serverImageCreateCanvas(VekCanvasRecord* record, void* data) {
  auto* server = static_cast<VekServerImage*>(data);
  // Only a Windows canvas's server image has a device context to draw on;
  // another driver's (an Image RGB one) fails the creation.
  if (!server || !server->image || server->kill != killServerImage) return;
  auto* image = static_cast<VekGdiServerImage*>(server->image);
  // Draws straight on the image's memory context, with no window and kind 1, where the toolkit
  // canvas uses kind 0.
  VekGdiCanvas* c = vekGdiCreateCanvas(record, nullptr, image->dc, 1);
  if (!c) return;
  // The record takes its size, resolution and depth from the image rather than from a window.
  record->width = image->width;
  record->height = image->height;
  record->widthMm = image->widthMm;
  record->heightMm = image->heightMm;
  record->xRes = image->xRes;
  record->yRes = image->yRes;
  record->bpp = image->bpp;
  // The initial clip polygon is the image's four corners, matching the count of 4 set by
  // vekGdiCreateCanvas. Its buffer holds 10 ints, so the 8 fit.
  const int corners[8] = {0, 0, image->width - 1, 0, image->width - 1, image->height - 1, 0,
                          image->height - 1};
  std::memcpy(c->clipPoly, corners, sizeof corners);
}

// The context belongs to the server image and is released by killServerImage. Only the canvas's
// GDI objects and the struct itself go here, since vekGdiKillCanvas does not free the struct.
void serverImageKillCanvas(void* data) {
  vekGdiKillCanvas(static_cast<VekGdiCanvas*>(data));
  std::free(data);
}

// Starts from the full GDI table and replaces only the kill entry, so activation stays the generic
// one.
void serverImageInitTable(VekCanvasRecord* record) {
  vekGdiInitTable(record);
  record->ops.killCanvas = serverImageKillCanvas;
}

VekContext serverImageContext{
    .caps = kCaps,
    .createCanvas = serverImageCreateCanvas,
    .initTable = serverImageInitTable,
    .play = nullptr,
    .registerCallback = nullptr,
};
// A context handle is the address of this pointer cell, which vekwinContextServerImage returns.
VekContext* serverImageCell = &serverImageContext;

// ---- Toolkit-canvas driver ---------------------------------------------------

// Size from the window, depth and millimetres from the screen.
void readWindowSize(VekGdiCanvas* c) {
  // The division needs xRes already set; kuxCanvasCreateCanvas sets it before the first call.
  VekCanvasRecord* r = c->record;
  RECT client = {};
  GetClientRect(c->window, &client);
  r->width = client.right - client.left;
  r->height = client.bottom - client.top;
  HDC screen = GetDC(nullptr);
  r->bpp = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  r->widthMm = r->width / r->xRes;
  r->heightMm = r->height / r->yRes;
}

void kuxCanvasCreateCanvas(VekCanvasRecord* record, void* data) {
  // The element's "WID" attribute carries the window handle as a pointer value.
  auto* element = static_cast<KuxElement*>(data);
  HWND window = element ? reinterpret_cast<HWND>(const_cast<char*>(KuxGetAttribute(element, "WID")))
                        : nullptr;
  if (!window) return;
  // This context is held for the canvas's lifetime and released in kuxCanvasKillCanvas.
  HDC dc = GetDC(window);
  if (!dc) return;
  VekGdiCanvas* c = vekGdiCreateCanvas(record, window, dc, 0);
  if (!c) {
    ReleaseDC(window, dc);
    return;
  }
  HDC screen = GetDC(nullptr);
  // Screen dots per inch become pixels per millimetre: 96 / 25.4 gives about 3.78.
  record->xRes = GetDeviceCaps(screen, LOGPIXELSX) / 25.4;
  record->yRes = GetDeviceCaps(screen, LOGPIXELSY) / 25.4;
  ReleaseDC(nullptr, screen);
  readWindowSize(c);
  // The canvas is stored on the element under "_VEK_CANVAS" as a pointer passed as attribute text.
  KuxSetAttribute(element, "_VEK_CANVAS", reinterpret_cast<const char*>(record->canvas));
}

int kuxCanvasReactivate() {
  // The window may have been resized since the last activation, so its size is read again each
  // time.
  readWindowSize(gc());
  return 0;
}

int kuxCanvasActivate(void* data) {
  vekGdiSetActiveCanvas(static_cast<VekGdiCanvas*>(data));
  return kuxCanvasReactivate();
}

void kuxCanvasKillCanvas(void* data) {
  auto* c = static_cast<VekGdiCanvas*>(data);
  // The window and context are saved before vekGdiKillCanvas, so the context is released only
  // after the driver's objects have been deselected from it.
  HWND window = c->window;
  HDC dc = c->dc;
  vekGdiKillCanvas(c);
  ReleaseDC(window, dc);
  std::free(c);
}

// Unlike the server-image table, this one also rereads the window size whenever the canvas is
// activated or reactivated.
void kuxCanvasInitTable(VekCanvasRecord* record) {
  vekGdiInitTable(record);
  record->ops.killCanvas = kuxCanvasKillCanvas;
  record->ops.activate = kuxCanvasActivate;
  record->ops.reactivate = kuxCanvasReactivate;
}

VekContext kuxCanvasContext{
    .caps = kCaps,
    .createCanvas = kuxCanvasCreateCanvas,
    .initTable = kuxCanvasInitTable,
    .play = nullptr,
    .registerCallback = nullptr,
};
VekContext* kuxCanvasCell = &kuxCanvasContext;


}  // namespace

// vekGdiInitTable calls this, so every GDI table gets these four entries.
void vekGdiInitServerImageSlots(VekCanvasOps* o) {
  o->createServerImage = createServerImage;
  o->getServerImage = getServerImage;
  o->putServerImageRect = putServerImageRect;
  o->killServerImage = killServerImage;
}

VekContextHandle vekwinContextServerImage() { return &serverImageCell; }
VekContextHandle vekwinContextKuxCanvas() { return &kuxCanvasCell; }

int vekRegistryString(int root, const char* subKey, const char* name, char buffer[512]) {
  HKEY key = nullptr;
  // Root 1 selects HKEY_LOCAL_MACHINE; any other value selects HKEY_CURRENT_USER.
  if (RegOpenKeyExA(root ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, subKey, 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return 0;
  char bytes[512];
  DWORD size = sizeof bytes, type = 0;
  LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(bytes), &size);
  // The key is closed before the result is checked, so it is released on every path.
  RegCloseKey(key);
  // The value need not end in a NUL: the buffer gets one either way.
  bool ok = status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0;
  // The length stops at the first NUL, or at the data's end capped at 511. "abc" stored with its
  // NUL (size 4) gives 3, and stored without it (size 3) also gives 3. A failed or non-string read
  // gives 0.
  std::size_t n = ok ? strnlen(bytes, std::min<std::size_t>(size, sizeof bytes - 1)) : 0;
  // On failure n is 0, so the buffer is left as an empty string and 0 is returned.
  std::memcpy(buffer, bytes, n);
  buffer[n] = '\0';
  return n > 0;
}

std::string vekWindowsFontsFolder() {
  char value[512];
  if (!vekRegistryString(0, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                         "Fonts", value))
    return {};
  // FreeType opens files through the C library, which knows only host names.
  std::string folder = vekGdiFontsFolderValue(value, std::strlen(value));
  // An empty result skips the host-name conversion.
  return folder.empty() ? folder : kuxwinHostFileName(folder);
}
