/*
 * Replaces two drawing-library contexts with wrappers around its Image RGB driver so valuator
 * tests run without a display. Creation builds each Image RGB canvas over planes kept in a map
 * keyed by driver canvas; initTable saves the Image RGB slots and overrides activation, killing,
 * palette and image putting, where rows are flipped between downward window order and the driver's
 * order. On activation an element's canvas is rebuilt at the element's current size, and pixel and
 * lastPalette read the map without activating anything. The event helpers call the element's
 * callbacks by the names stored in its attributes.
 */
#include "vek_test_contexts.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "kux/kux_private.h"
#include "vek/vek_driver.h"

namespace vtc {
namespace {

// What the Image RGB driver keeps behind a server image it made (its layout
// in vek_image_rgb.cpp; the screen canvases here make every server image).
struct ImageRgbServerPlanes {
  // Must match the Image RGB driver's record field for field, since server images are cast to it
  // to read their size and planes.
  int width, height;
  unsigned char *red, *green, *blue;
};

// Backing of one Image RGB canvas: the planes it draws into (empty for server images, whose planes
// belong to the image) and the last palette sent to it.
struct Surface {
  KuxElement* element = nullptr;  // null for a server-image canvas
  std::vector<unsigned char> red, green, blue;
  std::vector<VekColor> palette;
};

// Bits per pixel reported by every canvas made here; set by install.
int bits = 24;
std::map<void*, Surface> surfaces;  // by the Image RGB driver canvas
// The Image RGB slots behind the wrapped ones.
VekCanvasOps imageRgbOps{};

VekContextHandle imageRgb() { return vekContextImageRgb(); }

// Makes the Image RGB canvas of the record over planes of its own.
bool createOver(VekCanvasRecord* record, int w, int h, Surface surface) {
  // A zero or negative size fails before any driver canvas is made.
  if (w <= 0 || h <= 0) return false;
  std::size_t n = static_cast<std::size_t>(w) * h;
  // Each plane holds w * h bytes and starts white.
  surface.red.assign(n, 255), surface.green.assign(n, 255), surface.blue.assign(n, 255);
  char data[128];
  // The Image RGB canvas is created from this text of size and plane addresses, so the planes must
  // live as long as the canvas.
  std::snprintf(data, sizeof data, "%dx%d %p %p %p", w, h, static_cast<void*>(surface.red.data()),
                static_cast<void*>(surface.green.data()), static_cast<void*>(surface.blue.data()));
  (*imageRgb())->createCanvas(record, data);
  if (!record->driverCanvas) return false;
  record->bpp = bits;
  record->invertY = 1;
  // Moving the vectors keeps their buffers, so the addresses just handed to the driver stay valid
  // inside the map.
  surfaces[record->driverCanvas] = std::move(surface);
  return true;
}

void kill(void* driverCanvas) {
  // The driver canvas goes first and its planes after, so the driver never holds freed planes.
  imageRgbOps.killCanvas(driverCanvas);
  surfaces.erase(driverCanvas);
}

// A window's canvas follows the window's size, as the Windows driver's does.
int activate(void* driverCanvas) {
  VekCanvasRecord* record = vekActiveRecord();
  auto it = surfaces.find(driverCanvas);
  // Only element canvases follow a size; server-image canvases keep theirs.
  if (record && it != surfaces.end() && it->second.element) {
    KuxElement* e = it->second.element;
    // A zero size means the element is not laid out yet, so the old canvas stays.
    if (e->currentWidth > 0 && e->currentHeight > 0 &&
        (e->currentWidth != record->width || e->currentHeight != record->height)) {
      // The palette carries over to the new canvas; its planes are new and white.
      Surface kept{e, {}, {}, {}, it->second.palette};
      if (createOver(record, e->currentWidth, e->currentHeight, std::move(kept))) {
        kill(driverCanvas);
        // The old driver canvas is gone, so the new one is activated in its place.
        driverCanvas = record->driverCanvas;
        // Millimetre sizes and the clip box are brought to the new size here.
        record->widthMm = record->width / record->xRes;
        record->heightMm = record->height / record->yRes;
        record->clipXmax = record->width - 1;
        record->clipYmax = record->height - 1;
      }
    }
  }
  return imageRgbOps.activate(driverCanvas);
}

void palette(int n, const VekColor* colours, int) {
  VekCanvasRecord* record = vekActiveRecord();
  auto it = record ? surfaces.find(record->driverCanvas) : surfaces.end();
  // Keeps a copy for lastPalette; a palette for a canvas not made here is dropped.
  if (it != surfaces.end()) it->second.palette.assign(colours, colours + n);
}

// Rows run downward, as in a window: an image put at device row y grows
// upward from it, so the Image RGB driver gets the rows the other way round.
template <typename T>
std::vector<T> flipped(const T* plane, int iw, int ih) {
  // With ih = 3, row 0 moves to row 2 and row 2 to row 0.
  std::vector<T> out(static_cast<std::size_t>(iw) * ih);
  for (int row = 0; row < ih; ++row)
    std::copy_n(plane + static_cast<std::size_t>(row) * iw, iw,
                out.begin() + static_cast<std::ptrdiff_t>(ih - 1 - row) * iw);
  return out;
}

void putImageRectRgb(int iw, int ih, const unsigned char* r, const unsigned char* g,
                     const unsigned char* b, int x, int y, int w, int h, int xmin, int xmax,
                     int ymin, int ymax) {
  auto fr = flipped(r, iw, ih), fg = flipped(g, iw, ih), fb = flipped(b, iw, ih);
  // y - h + 1 is the lowest device row the picture covers, and the source window ymin..ymax is
  // mirrored: with ih = 10, rows 2 to 4 become rows 5 to 7.
  imageRgbOps.putImageRectRgb(iw, ih, fr.data(), fg.data(), fb.data(), x, y - h + 1, w, h, xmin,
                              xmax, ih - 1 - ymax, ih - 1 - ymin);
}

void putImageRectMap(int iw, int ih, const unsigned char* index, const VekColor* colours, int x,
                     int y, int w, int h, int xmin, int xmax, int ymin, int ymax) {
  auto fi = flipped(index, iw, ih);
  imageRgbOps.putImageRectMap(iw, ih, fi.data(), colours, x, y - h + 1, w, h, xmin, xmax,
                              ih - 1 - ymax, ih - 1 - ymin);
}

// Server images are made by these canvases, so their rows run downward too.
void putServerImageRect(void* image, int x, int y, int xmin, int xmax, int ymin, int ymax) {
  // The height of the source window moves the target row as for the other images.
  int h = ymax - ymin + 1;
  auto* planes = static_cast<ImageRgbServerPlanes*>(image);
  imageRgbOps.putServerImageRect(image, x, y - h + 1, xmin, xmax, planes->height - 1 - ymax,
                                 planes->height - 1 - ymin);
}

void initTable(VekCanvasRecord* record) {
  (*imageRgb())->initTable(record);
  // All Image RGB slots are saved before any is overridden; the wrappers call through them.
  imageRgbOps = record->ops;
  record->ops.activate = activate;
  record->ops.killCanvas = kill;
  record->ops.palette = palette;
  record->ops.putImageRectRgb = putImageRectRgb;
  record->ops.putImageRectMap = putImageRectMap;
  record->ops.putServerImageRect = putServerImageRect;
  record->ops.putImageRectRgba = nullptr;
  record->ops.getImageRgb = nullptr;
}

void createKuxCanvas(VekCanvasRecord* record, void* data) {
  auto* e = static_cast<KuxElement*>(data);
  // A window not laid out yet still has a pixel.
  if (!e || !createOver(record, std::max(e->currentWidth, 1), std::max(e->currentHeight, 1),
                        Surface{e, {}, {}, {}, {}}))
    return;
  // The canvas handle is stored as a string attribute; canvasOf casts it back.
  KuxSetAttribute(e, "_VEK_CANVAS", reinterpret_cast<const char*>(record->canvas));
}

void createServerImageCanvas(VekCanvasRecord* record, void* data) {
  auto* image = static_cast<VekServerImage*>(data);
  if (!image || !image->image) return;
  auto* planes = static_cast<ImageRgbServerPlanes*>(image->image);
  char text[128];
  std::snprintf(text, sizeof text, "%dx%d %p %p %p", planes->width, planes->height,
                static_cast<void*>(planes->red), static_cast<void*>(planes->green),
                static_cast<void*>(planes->blue));
  (*imageRgb())->createCanvas(record, text);
  if (!record->driverCanvas) return;
  record->bpp = bits;
  record->invertY = 1;
  // An entry with no element and no planes, since the planes belong to the server image; it lets
  // palette, pixel and kill find the canvas.
  surfaces[record->driverCanvas] = Surface{};
}

// caps stays 0 here; install copies the Image RGB context's caps into both.
VekContext kuxCanvasContext{.caps = 0, .createCanvas = createKuxCanvas, .initTable = initTable,
                            .play = nullptr, .registerCallback = nullptr};
VekContext serverImageContext{.caps = 0, .createCanvas = createServerImageCanvas,
                              .initTable = initTable, .play = nullptr, .registerCallback = nullptr};
// Context handles point at these cells, one level above the contexts.
VekContext* kuxCanvasCell = &kuxCanvasContext;
VekContext* serverImageCell = &serverImageContext;

template <typename F, typename... Args>
int call(KuxElement* e, const char* attribute, Args... args) {
  // With no callback name or no function registered under it, the event returns KUX_DEFAULT.
  const char* name = KuxGetAttribute(e, attribute);
  KuxCallback f = name ? KuxGetFunction(name) : nullptr;
  return f ? KuxCallbackAs<F>(f)(e, args...) : KUX_DEFAULT;
}

}  // namespace

void install(int bitsPerPixel) {
  bits = bitsPerPixel;
  kuxCanvasContext.caps = serverImageContext.caps = (*imageRgb())->caps;
  // Only slots 1 and 7 are filled, with the server-image and element contexts; the rest stay null.
  VekContextHandle table[8] = {};
  table[1] = &serverImageCell;
  table[7] = &kuxCanvasCell;
  vekInitContextPlus(table);
  // The replacements stay in use until uninstall.
  vekUseContextPlus(1);
}

void uninstall() { vekUseContextPlus(0); }

VekCanvas canvasOf(KuxElement* e) {
  // Reverses the cast made when the canvas was created; null when the element has no canvas.
  return reinterpret_cast<VekCanvas>(const_cast<char*>(KuxGetAttribute(e, "_VEK_CANVAS")));
}

Rgb pixel(KuxElement* e, int x, int y) {
  VekCanvas c = canvasOf(e);
  if (!c) return {-1, -1, -1};
  auto it = surfaces.find((*c)->driverCanvas);
  VekCanvasRecord* r = *c;
  // Outside the canvas, or on a canvas without an entry, every channel is -1.
  if (it == surfaces.end() || x < 0 || y < 0 || x >= r->width || y >= r->height) return {-1, -1, -1};
  // y counts up from the bottom, so on an 18-row canvas y = 8 reads plane row 9.
  std::size_t i = static_cast<std::size_t>(r->height - 1 - y) * r->width + x;
  return {it->second.red[i], it->second.green[i], it->second.blue[i]};
}

const VekColor* lastPalette(KuxElement* e, int* count) {
  VekCanvas c = canvasOf(e);
  auto it = c ? surfaces.find((*c)->driverCanvas) : surfaces.end();
  *count = it == surfaces.end() ? 0 : static_cast<int>(it->second.palette.size());
  return *count ? it->second.palette.data() : nullptr;
}

int resize(KuxElement* e, int width, int height) {
  // The size is set first so the next activation rebuilds the canvas at this size.
  e->currentWidth = width;
  e->currentHeight = height;
  return call<int (*)(KuxElement*, int, int)>(e, "RESIZE_CB", width, height);
}

int mapped(KuxElement* e) { return call<int (*)(KuxElement*)>(e, "MAP_CB"); }

int repaint(KuxElement* e) {
  return call<int (*)(KuxElement*, double, double)>(e, "ACTION", 0.0, 0.0);
}

int button(KuxElement* e, char which, int pressed, int x, int y, const char* status) {
  // The button character is widened to int and status loses its const, as the callbacks take
  // char*.
  return call<int (*)(KuxElement*, int, int, int, int, char*)>(e, "BUTTON_CB", int{which}, pressed,
                                                                x, y, const_cast<char*>(status));
}

int motion(KuxElement* e, int x, int y, const char* status) {
  return call<int (*)(KuxElement*, int, int, char*)>(e, "MOTION_CB", x, y,
                                                      const_cast<char*>(status));
}

int key(KuxElement* e, int code) { return call<int (*)(KuxElement*, int)>(e, "K_ANY", code); }

}  // namespace vtc
