// Images on the active canvas: RGB, RGBA and indexed puts, reading back,
// server images, scrolling, image descriptors and the zoom helpers.
#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdlib>
#include <new>

#include "vek/vek_driver.h"

namespace {

// Returns the active canvas's record; every public routine below draws on that canvas.
VekCanvasRecord* active() { return vekActiveRecord(); }

// A byte plane of w x h, or null for a size beyond kVekMaxPlaneBytes or
// when memory is short.
unsigned char* allocPlane(long long w, long long h) {
  // The area is computed in long long after both sides are known to be positive, so it cannot
  // overflow or go negative. For example, 40000 x 40000 is 1.6e9 bytes, which exceeds
  // kVekMaxPlaneBytes (2^30), so the result is null. The nothrow new gives null when memory is
  // short.
  if (w <= 0 || h <= 0 || w * h > kVekMaxPlaneBytes) return nullptr;
  return new (std::nothrow) unsigned char[static_cast<std::size_t>(w * h)];
}

// Steps 1 to 4 of every put: defaults, box check, clamping, corner.
bool prepareRect(int iw, int ih, int* x, int* y, int* w, int* h, int* xmin, int* xmax, int* ymin,
                 int* ymax) {
  // A zero here means "the whole image": w and h become the image size, and xmax and ymax become
  // the last column and row. A real xmax or ymax of 0 therefore cannot be asked for, because it
  // always widens to iw - 1 or ih - 1.
  if (*w == 0) *w = iw;
  if (*h == 0) *h = ih;
  if (*xmax == 0) *xmax = iw - 1;
  if (*ymax == 0) *ymax = ih - 1;
  // On false the caller draws nothing; this also covers an image with no pixels.
  if (!vekCheckBox(*xmin, *xmax, *ymin, *ymax) || iw <= 0 || ih <= 0) return false;
  // Clamping keeps the source rectangle inside the iw x ih planes, so the driver only indexes real
  // pixels. The corner is converted afterwards, and only the corner: w and h stay in pixels.
  vekClampImageRect(iw, ih, xmin, xmax, ymin, ymax);
  VekCanvasRecord* r = active();
  *x = vekDeviceX(r, *x);
  *y = vekDeviceY(r, *y);
  // Switches the world mode to 0 before the driver gets device pixels.
  vekWorldModeSwitch(0);
  return true;
}

// A grey ramp that stands in for a missing palette. It is filled on first use by
// vekDefaultColorTable.
VekColor defaultTable[256];
bool defaultTableBuilt = false;

}  // namespace

void vekClampImageRect(int iw, int ih, int* xmin, int* xmax, int* ymin, int* ymax) {
  auto clamp = [](int* v, int size) { *v = *v < 0 ? 0 : *v >= size ? size - 1 : *v; };
  clamp(xmin, iw);
  clamp(xmax, iw);
  clamp(ymin, ih);
  clamp(ymax, ih);
}

const VekColor* vekDefaultColorTable() {
  if (!defaultTableBuilt) {
    // Red sits in bits 16-23, green in 8-15 and blue in 0-7, so entry 128 is 0x808080, a mid grey.
    for (VekColor i = 0; i < 256; ++i) defaultTable[i] = i << 16 | i << 8 | i;
    defaultTableBuilt = true;
  }
  return defaultTable;
}

// Drivers with more than 8 bits per pixel take RGB directly. Others get an index plane and a
// palette built here.
void vekPutImageRectRgb(int iw, int ih, const unsigned char* r, const unsigned char* g,
                        const unsigned char* b, int x, int y, int w, int h, int xmin, int xmax,
                        int ymin, int ymax) {
  if (!prepareRect(iw, ih, &x, &y, &w, &h, &xmin, &xmax, &ymin, &ymax)) return;
  VekCanvasRecord* rec = active();
  if (rec->bpp > 8) {
    rec->ops.putImageRectRgb(iw, ih, r, g, b, x, y, w, h, xmin, xmax, ymin, ymax);
    return;
  }
  // Few colours: reduce the source rows to a palette first.
  int rows = ymax - ymin + 1;
  std::size_t offset = static_cast<std::size_t>(ymin) * iw;
  unsigned char* index = allocPlane(iw, rows);
  VekColor* colours = new (std::nothrow) VekColor[256];
  // The palette size follows the depth: 4 bpp asks for 16 colours, and 8 bpp for 256. The clamp
  // keeps the shift within 0..8.
  int wanted = 1 << std::clamp(rec->bpp, 0, 8);
  // A failed reduction leaves both buffers unwritten: draw nothing then.
  if (index && colours &&
      vekRgbToMapTry(iw, rows, r + offset, g + offset, b + offset, index, wanted, colours))
    rec->ops.putImageRectMap(iw, rows, index, colours, x, y, w, h, xmin, xmax, 0, rows - 1);
  // Both buffers are freed on every path; deleting a null pointer does nothing.
  delete[] index;
  delete[] colours;
}

void vekPutImageRectMap(int iw, int ih, const unsigned char* index, const VekColor* colours, int x,
                        int y, int w, int h, int xmin, int xmax, int ymin, int ymax) {
  if (!prepareRect(iw, ih, &x, &y, &w, &h, &xmin, &xmax, &ymin, &ymax)) return;
  // An index plane given without a palette is shown as greys, since index k maps to grey level k.
  if (!colours) colours = vekDefaultColorTable();
  active()->ops.putImageRectMap(iw, ih, index, colours, x, y, w, h, xmin, xmax, ymin, ymax);
}

// There are three paths. A driver with its own RGBA slot blends by itself. Without alpha, or
// without readback, the image is put as plain RGB and alpha is ignored. Otherwise the blend is
// done here.
void vekPutImageRectRgba(int iw, int ih, const unsigned char* r, const unsigned char* g,
                         const unsigned char* b, const unsigned char* a, int x, int y, int w,
                         int h, int xmin, int xmax, int ymin, int ymax) {
  VekCanvasRecord* rec = active();
  if (rec->ops.putImageRectRgba && a) {
    if (!prepareRect(iw, ih, &x, &y, &w, &h, &xmin, &xmax, &ymin, &ymax)) return;
    rec->ops.putImageRectRgba(iw, ih, r, g, b, a, x, y, w, h, xmin, xmax, ymin, ymax);
    return;
  }
  if (!rec->ops.getImageRgb || !a) {
    vekPutImageRectRgb(iw, ih, r, g, b, x, y, w, h, xmin, xmax, ymin, ymax);
    return;
  }
  // Blend here: read the area, mix, put it back.
  if (w == 0) w = iw;
  if (h == 0) h = ih;
  if (xmax == 0) xmax = iw - 1;
  if (ymax == 0) ymax = ih - 1;
  // w and h must also be positive here, because they size the buffers allocated next.
  if (!vekCheckBox(xmin, xmax, ymin, ymax) || iw <= 0 || ih <= 0 || w <= 0 || h <= 0) return;
  vekClampImageRect(iw, ih, &xmin, &xmax, &ymin, &ymax);
  // These hold the destination area, w x h, read back from the canvas; the blended result is then
  // written back over them.
  unsigned char* area[3] = {allocPlane(w, h), allocPlane(w, h), allocPlane(w, h)};
  int* cols = new (std::nothrow) int[w];
  int* rows = new (std::nothrow) int[h];
  if (area[0] && area[1] && area[2] && cols && rows) {
    vekGetImageRgb(area[0], area[1], area[2], x, y, w, h);
    int sw = xmax - xmin + 1, sh = ymax - ymin + 1;
    // When the source rectangle has the destination's size, each pixel maps to itself. Otherwise
    // the stretch tables give each destination column or row a source offset, by nearest
    // repetition.
    if (sw == w && sh == h) {
      for (int i = 0; i < w; ++i) cols[i] = i;
      for (int j = 0; j < h; ++j) rows[j] = j;
    } else {
      vekStretchTable(w, sw, cols);
      vekStretchTable(h, sh, rows);
    }
    const unsigned char* src[3] = {r, g, b};
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) {
        std::size_t s = static_cast<std::size_t>(rows[j] + ymin) * iw + (cols[i] + xmin);
        std::size_t d = static_cast<std::size_t>(j) * w + i;
        int alpha = a[s];
        for (int c = 0; c < 3; ++c)
          area[c][d] = static_cast<unsigned char>((src[c][s] * alpha + area[c][d] * (255 - alpha)) / 255);
      }
    }
    // The blended area is put back at its own size as a plain RGB image; on displays of 8 bpp or
    // less it is reduced to a palette there.
    vekPutImageRectRgb(w, h, area[0], area[1], area[2], x, y, w, h, 0, w - 1, 0, h - 1);
  }
  for (unsigned char* p : area) delete[] p;
  delete[] cols;
  delete[] rows;
}

// With all four rectangle values at zero, the whole image is drawn; the same holds for the two
// wrappers below.
void vekPutImageRgb(int iw, int ih, const unsigned char* r, const unsigned char* g,
                    const unsigned char* b, int x, int y, int w, int h) {
  vekPutImageRectRgb(iw, ih, r, g, b, x, y, w, h, 0, 0, 0, 0);
}

void vekPutImageRgba(int iw, int ih, const unsigned char* r, const unsigned char* g,
                     const unsigned char* b, const unsigned char* a, int x, int y, int w, int h) {
  vekPutImageRectRgba(iw, ih, r, g, b, a, x, y, w, h, 0, 0, 0, 0);
}

void vekPutImageMap(int iw, int ih, const unsigned char* index, const VekColor* colours, int x,
                    int y, int w, int h) {
  vekPutImageRectMap(iw, ih, index, colours, x, y, w, h, 0, 0, 0, 0);
}

void vekGetImageRgb(unsigned char* r, unsigned char* g, unsigned char* b, int x, int y, int w,
                    int h) {
  // An empty size reads nothing. A driver without getImageRgb also writes nothing, and the buffers
  // keep their old contents.
  if (w == 0 || h == 0) return;
  VekCanvasRecord* rec = active();
  x = vekDeviceX(rec, x);
  y = vekDeviceY(rec, y);
  if (rec->ops.getImageRgb) rec->ops.getImageRgb(r, g, b, x, y, w, h);
}

// The wrapper keeps the creating driver's get, put and kill functions. Later calls on the image
// therefore reach that driver's code even after another canvas becomes active. If the wrapper
// cannot be allocated, the driver's image is released so that nothing is leaked.
VekServerImage* vekCreateServerImage(int w, int h) {
  VekCanvasRecord* rec = active();
  void* image = rec->ops.createServerImage(w, h);
  if (!image) return nullptr;
  auto* server = new (std::nothrow) VekServerImage{w, h, image, rec->ops.getServerImage,
                                                   rec->ops.putServerImageRect,
                                                   rec->ops.killServerImage};
  if (!server) rec->ops.killServerImage(image);
  return server;
}

void vekGetServerImage(VekServerImage* image, int x, int y) {
  if (!image) return;
  VekCanvasRecord* rec = active();
  image->get(image->image, vekDeviceX(rec, x), vekDeviceY(rec, y));
}

// w and h start at zero, so prepareRect widens them to the image size. Zero xmax and ymax likewise
// select the whole image.
void vekPutServerImageRect(VekServerImage* image, int x, int y, int xmin, int xmax, int ymin,
                           int ymax) {
  if (!image) return;
  int w = 0, h = 0;
  if (!prepareRect(image->width, image->height, &x, &y, &w, &h, &xmin, &xmax, &ymin, &ymax)) return;
  image->put(image->image, x, y, xmin, xmax, ymin, ymax);
}

void vekPutServerImage(VekServerImage* image, int x, int y) {
  vekPutServerImageRect(image, x, y, 0, 0, 0, 0);
}

// The driver releases its image before the wrapper is deleted.
void vekKillServerImage(VekServerImage* image) {
  if (!image) return;
  image->kill(image->image);
  delete image;
}

void vekScrollArea(int xmin, int xmax, int ymin, int ymax, int dx, int dy) {
  // A zero move or an invalid box does nothing.
  if (!vekCheckBox(xmin, xmax, ymin, ymax) || (dx == 0 && dy == 0)) return;
  VekCanvasRecord* rec = active();
  xmin = vekDeviceX(rec, xmin);
  xmax = vekDeviceX(rec, xmax);
  int y0 = vekDeviceY(rec, ymin), y1 = vekDeviceY(rec, ymax);
  // On a canvas whose device rows run the other way, the converted ymin and ymax come out
  // reversed, so they are swapped back into order and dy is negated. vekSaturate keeps -dy in
  // range; dy = INT_MIN gives INT_MAX.
  if (rec->invertY) {
    std::swap(y0, y1);
    dy = vekSaturate(-static_cast<long long>(dy));
  }
  vekWorldModeSwitch(0);
  rec->ops.scrollArea(xmin, xmax, y0, y1, dx, dy);
}

void vekScrollRect(int xmin, int xmax, int ymin, int ymax, int dx, int dy) {
  vekScrollArea(xmin, xmax, ymin, ymax, dx, dy);
}

namespace {

// Any type other than RGB, RGBA or server is treated as an indexed image.
int normalType(int type) {
  return type == VEK_IMAGE_RGB || type == VEK_IMAGE_RGBA || type == VEK_IMAGE_SERVER ? type
                                                                                      : VEK_IMAGE_MAP;
}

// The new image's rectangle ends at the last column and row, so a fresh image puts whole. Its
// buffers start out value-initialised.
VekImage* newImage(int w, int h, int type) {
  auto* image = new (std::nothrow) VekImage{w, h, normalType(type), nullptr};
  if (!image) return nullptr;
  image->data = new (std::nothrow) VekImageBuffers{};
  if (!image->data) {
    delete image;
    return nullptr;
  }
  image->data->xmax = w - 1;
  image->data->ymax = h - 1;
  return image;
}

// A server image is freed through its wrapper. For the other types, every plane pointer is
// deleted; those the type never used are null, so deleting them does nothing.
void freeBuffers(VekImage* image) {
  VekImageBuffers* d = image->data;
  if (image->type == VEK_IMAGE_SERVER) {
    vekKillServerImage(d->serverImage);
    return;
  }
  delete[] d->index;
  delete[] d->colors;
  delete[] d->red;
  delete[] d->green;
  delete[] d->blue;
  delete[] d->alpha;
}

}  // namespace

// ownsData is set before any allocation. A partial failure can then go through vekKillImage, which
// frees whatever was allocated. The palette of an indexed image starts zeroed.
VekImage* vekAllocImage(int w, int h, int type) {
  if (w <= 0 || h <= 0) return nullptr;
  VekImage* image = newImage(w, h, type);
  if (!image) return nullptr;
  VekImageBuffers* d = image->data;
  d->ownsData = 1;
  bool ok = true;
  switch (image->type) {
    case VEK_IMAGE_MAP:
      d->index = allocPlane(w, h);
      d->colors = new (std::nothrow) VekColor[256]();
      ok = d->index && d->colors;
      break;
    case VEK_IMAGE_SERVER:
      d->serverImage = vekCreateServerImage(w, h);
      ok = d->serverImage != nullptr;
      break;
    default:
      d->red = allocPlane(w, h);
      d->green = allocPlane(w, h);
      d->blue = allocPlane(w, h);
      ok = d->red && d->green && d->blue;
      if (image->type == VEK_IMAGE_RGBA) {
        d->alpha = allocPlane(w, h);
        ok = ok && d->alpha;
      }
      break;
  }
  if (!ok) {
    vekKillImage(image);
    return nullptr;
  }
  return image;
}

// The buffers come from the caller in this order: index and palette for an indexed image; the
// server image for a server image; red, green and blue, plus alpha for RGBA. The image does not
// free them. Unlike vekAllocImage, this function does not check w and h.
VekImage* vekCreateImage(int w, int h, int type, ...) {
  VekImage* image = newImage(w, h, type);
  if (!image) return nullptr;
  VekImageBuffers* d = image->data;
  va_list args;
  va_start(args, type);
  switch (image->type) {
    case VEK_IMAGE_MAP:
      d->index = va_arg(args, unsigned char*);
      d->colors = va_arg(args, VekColor*);
      break;
    case VEK_IMAGE_SERVER:
      d->serverImage = va_arg(args, VekServerImage*);
      break;
    default:
      d->red = va_arg(args, unsigned char*);
      d->green = va_arg(args, unsigned char*);
      d->blue = va_arg(args, unsigned char*);
      if (image->type == VEK_IMAGE_RGBA) d->alpha = va_arg(args, unsigned char*);
      break;
  }
  va_end(args);
  return image;
}

void vekKillImage(VekImage* image) {
  if (!image) return;
  if (image->data->ownsData) freeBuffers(image);
  delete image->data;
  delete image;
}

// A server image is drawn at its stored rectangle and ignores w and h. The other types pass their
// stored rectangle on, and zeros in it still mean the whole image.
void vekPutImage(VekImage* image, int x, int y, int w, int h) {
  VekImageBuffers* d = image->data;
  int iw = image->width, ih = image->height;
  switch (image->type) {
    case VEK_IMAGE_SERVER:
      vekPutServerImageRect(d->serverImage, x, y, d->xmin, d->xmax, d->ymin, d->ymax);
      break;
    case VEK_IMAGE_RGBA:
      vekPutImageRectRgba(iw, ih, d->red, d->green, d->blue, d->alpha, x, y, w, h, d->xmin,
                          d->xmax, d->ymin, d->ymax);
      break;
    case VEK_IMAGE_MAP:
      vekPutImageRectMap(iw, ih, d->index, d->colors, x, y, w, h, d->xmin, d->xmax, d->ymin,
                         d->ymax);
      break;
    default:
      vekPutImageRectRgb(iw, ih, d->red, d->green, d->blue, x, y, w, h, d->xmin, d->xmax,
                         d->ymin, d->ymax);
      break;
  }
}

// Indexed images are not read back. RGB and RGBA images read their full size into their red, green
// and blue planes; alpha is left as it was.
void vekGetImage(VekImage* image, int x, int y) {
  VekImageBuffers* d = image->data;
  if (image->type == VEK_IMAGE_SERVER)
    vekGetServerImage(d->serverImage, x, y);
  else if (image->type != VEK_IMAGE_MAP)
    vekGetImageRgb(d->red, d->green, d->blue, x, y, image->width, image->height);
}

void vekImageRgbToMap(VekImage* rgb, VekImage* map) {
  // Converts only from a non-indexed image into an indexed one, with up to 256 colours.
  if (rgb->type == VEK_IMAGE_MAP || map->type != VEK_IMAGE_MAP) return;
  vekRgbToMap(rgb->width, rgb->height, rgb->data->red, rgb->data->green, rgb->data->blue,
              map->data->index, 256, map->data->colors);
}

// Codes 0-6 select red, green, blue, alpha, index, palette and server image; any other code gives
// null.
void* vekImageData(VekImage* image, int code) {
  VekImageBuffers* d = image->data;
  switch (code) {
    case 0: return d->red;
    case 1: return d->green;
    case 2: return d->blue;
    case 3: return d->alpha;
    case 4: return d->index;
    case 5: return d->colors;
    case 6: return d->serverImage;
    default: return nullptr;
  }
}

// Stores the rectangle that vekPutImage uses, and returns ymax.
int vekImageRect(VekImage* image, int xmin, int xmax, int ymin, int ymax) {
  VekImageBuffers* d = image->data;
  d->xmin = xmin, d->xmax = xmax, d->ymin = ymin, d->ymax = ymax;
  return ymax;
}

// Fills n entries with source indices 0..m-1. Each index repeats q or q + 1 times, chosen by an
// error term. For n=5, m=3: q=1 and r=2, which gives 0,0,1,2,2. For n=2, m=4: q=0, which gives
// 0,2. The test k < n stops the table from being overrun.
void vekStretchTable(int n, int m, int* table) {
  if (n <= 0 || m <= 0) return;
  int q = n / m, r = n % m;
  long long e = 0;
  int k = 0;
  for (int i = 0; i < m && k < n; ++i) {
    e += 2LL * r;
    int repeat = q;
    if (e >= m) {
      e -= 2LL * m;
      ++repeat;
    }
    for (int j = 0; j < repeat && k < n; ++j) table[k++] = i;
  }
}

// Clips a destination run of n pixels starting at pos to 0..size-1, and scales the matching source
// run by f = m / n. A non-positive n walks leftwards. The result is 0 when the run misses the
// range. For size 100, pos -10, n 40, src 0, m 20 (f 0.5): the cut t is -5 source pixels, or -10
// destination pixels, so P=0, N=30, M=15 and S=5.
int vekZoomIndexTable(int size, int pos, int n, int* pos2, int* n2, int src, int m, int* src2,
                      int* m2, int fromStart) {
  float f = static_cast<float>(m) / static_cast<float>(n);
  long long p = pos, nn = n, s = src;
  long long P = p, N = nn;
  if (n > 0) {
    if (p >= size || p + nn < 0) return 0;
    if (p < 0) {
      // The cut is rounded through the source scale, so the clipped run starts on a whole source
      // pixel.
      long long t = static_cast<long long>(std::ceil(p * f));
      t = static_cast<long long>(std::ceil(t / f));
      P = p - t;
      N = nn + t;
    }
    if (P + N > size) {
      long long t = static_cast<long long>((P + N - size) * f);
      t = static_cast<long long>(t / f);
      N -= t;
    }
  } else {
    if (p + nn >= size || p < 0) return 0;
    if (p >= size) {
      P = size - 1;
      N = nn + (p - P);
    }
    if (p + nn < 0) N = -(P + 1);
  }
  // The source offset moves by the part cut at the start when fromStart is set, and by the part
  // cut at the end otherwise.
  long long M = static_cast<long long>(N * f);
  long long S = s;
  if (fromStart) {
    if (P != p) S = s + static_cast<long long>((P - p) * f);
  } else if (p + nn != P + N) {
    S = s + static_cast<long long>(((p + nn) - (P + N)) * f);
  }
  *pos2 = vekSaturate(P);
  *n2 = vekSaturate(N);
  *src2 = vekSaturate(S);
  *m2 = vekSaturate(M);
  return 1;
}
