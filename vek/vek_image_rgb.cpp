// The Image RGB driver: a canvas over three byte planes in memory (row 0 at
// the bottom, like the image library's pictures). It writes pixels, spans,
// images and glyphs itself and lets the software renderer draw every line,
// polygon, box, arc and sector through its span writers.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "vek/vek_sim.h"
#include "vek/vek_text.h"

namespace {

// Sets the millimetre size; for example, a width of 800 pixels gives 800 / 3.78 = 211.6 mm.
constexpr double kDefaultResolution = 3.78;  // pixels per millimetre (96 dpi)

// The box is the clip rectangle, always inside the canvas and ordered. callerPlanes is 1 when the
// three planes belong to the caller, so that killCanvas leaves them alone. record points back to
// the library's record for size, colours and modes.
struct VekImageRgbCanvas {
  VekCanvasRecord* record;
  int boxXmin, boxYmin, boxXmax, boxYmax;  // clip box, inclusive
  int callerPlanes;
  unsigned char *red, *green, *blue;
};

// Three row-major planes of width x height bytes each.
struct VekImageRgbServerImage {
  int width, height;
  unsigned char *red, *green, *blue;
};

// Set by activate and cleared by deactivate, or by killCanvas for the canvas it kills. The span
// writers and slots read it without a null test, so they run only while a canvas is active.
VekImageRgbCanvas* canvas = nullptr;  // the active driver canvas

// The offset is y * width + x, computed in long long; for example, (10, 2) on a canvas 640 wide
// gives 1290.
std::size_t at(const VekImageRgbCanvas* c, long long x, long long y) {
  return static_cast<std::size_t>(y * c->record->width + x);
}

// Applies the write mode to one pixel's three bytes.
inline void writeRgb(unsigned char* r, unsigned char* g, unsigned char* b, unsigned char vr,
                     unsigned char vg, unsigned char vb, int mode) {
  // NOT_XOR stores the complement of old ^ new; for example, old 0x0F and new 0x0F give 0xFF. Any
  // other mode leaves the pixel as it was.
  switch (mode) {
    case VEK_WRITE_REPLACE: *r = vr, *g = vg, *b = vb; break;
    case VEK_WRITE_XOR: *r ^= vr, *g ^= vg, *b ^= vb; break;
    case VEK_WRITE_NOT_XOR:
      *r = static_cast<unsigned char>(~(*r ^ vr));
      *g = static_cast<unsigned char>(~(*g ^ vg));
      *b = static_cast<unsigned char>(~(*b ^ vb));
      break;
    default: break;
  }
}

void writeColour(std::size_t i, VekColor colour, int mode) {
  writeRgb(canvas->red + i, canvas->green + i, canvas->blue + i,
           static_cast<unsigned char>(colour >> 16), static_cast<unsigned char>(colour >> 8),
           static_cast<unsigned char>(colour), mode);
}

bool inBox(long long x, long long y) {
  return x >= canvas->boxXmin && x <= canvas->boxXmax && y >= canvas->boxYmin && y <= canvas->boxYmax;
}

// Cuts a span of row y to the clip box; false when nothing remains.
bool cutSpan(int* x1, int* x2, int y) {
  // A reversed span is put in order first. A row outside the box, or a span cut away entirely,
  // returns false.
  if (*x1 > *x2) std::swap(*x1, *x2);
  if (y < canvas->boxYmin || y > canvas->boxYmax) return false;
  *x1 = std::max(*x1, canvas->boxXmin);
  *x2 = std::min(*x2, canvas->boxXmax);
  return *x1 <= *x2;
}

// The built-in % is negative for negative v, so m is added; for example, -3 mod 8 gives 5.
// Patterns therefore tile across negative x as well.
int mod(long long v, int m) {
  int r = static_cast<int>(v % m);
  return r < 0 ? r + m : r;
}

// ---- Span writers ----

// Sets n bytes to v. Spans of polygons and wide lines are mostly short,
// where a call of memset costs more than the bytes: those are written as
// two overlapping words.
inline void fillBytes(unsigned char* p, unsigned char v, std::size_t n) {
  // For 8 to 64 bytes, the byte is repeated across a word. Full words are stored while a whole
  // word still fits before the end, and the last word is stored at n - 8, overlapping the previous
  // one. For example, with n = 13 the writes cover 0..7 and then 5..12.
  constexpr std::size_t kShortSpan = 64;
  if (n > kShortSpan) {
    std::memset(p, v, n);
  } else if (n >= 8) {
    std::uint64_t word = 0x0101010101010101ULL * v;
    for (std::size_t k = 0; k + 8 < n; k += 8) std::memcpy(p + k, &word, 8);
    std::memcpy(p + n - 8, &word, 8);
  } else if (n >= 4) {
    std::uint32_t word = 0x01010101U * v;
    std::memcpy(p, &word, 4);
    std::memcpy(p + n - 4, &word, 4);
  } else {
    for (std::size_t k = 0; k < n; ++k) p[k] = v;
  }
}

// The fourth parameter is unused and only matches the renderer's span signature. Replace mode
// fills each plane in one pass; other modes go pixel by pixel through writeColour.
void solidSpan(int x1, int y, int x2, int) {
  if (!cutSpan(&x1, &x2, y)) return;
  VekCanvasRecord* r = canvas->record;
  VekColor fg = r->foreground;
  std::size_t i = at(canvas, x1, y), n = static_cast<std::size_t>(x2 - x1 + 1);
  if (r->writeMode == VEK_WRITE_REPLACE) {
    fillBytes(canvas->red + i, static_cast<unsigned char>(fg >> 16), n);
    fillBytes(canvas->green + i, static_cast<unsigned char>(fg >> 8), n);
    fillBytes(canvas->blue + i, static_cast<unsigned char>(fg), n);
    return;
  }
  for (std::size_t k = 0; k < n; ++k) writeColour(i + k, fg, r->writeMode);
}

// The colour is chosen by x mod n, so the pattern lines up with canvas columns rather than with
// the start of the span.
void patternSpan(int x1, int x2, int y, int n, const VekColor* colours) {
  if (!cutSpan(&x1, &x2, y)) return;
  int mode = canvas->record->writeMode;
  std::size_t i = at(canvas, x1, y);
  for (int x = x1; x <= x2; ++x, ++i) writeColour(i, colours[mod(x, n)], mode);
}

template <typename Set>
void maskSpan(int x1, int x2, int y, Set set) {
  if (!cutSpan(&x1, &x2, y)) return;
  VekCanvasRecord* r = canvas->record;
  bool opaque = r->backOpacity == VEK_OPAQUE;
  std::size_t i = at(canvas, x1, y);
  for (int x = x1; x <= x2; ++x, ++i) {
    if (set(x))
      writeColour(i, r->foreground, r->writeMode);
    else if (opaque)
      writeColour(i, r->background, r->writeMode);
  }
}

void stippleSpan(int x1, int x2, int y, int n, const unsigned char* mask) {
  maskSpan(x1, x2, y, [&](int x) { return mask[mod(x, n)] != 0; });
}

void hatchSpan(int x1, int x2, int y, int row) {
  // Bit 7 of row is the leftmost column of each 8-column cell; for example, row 0x80 sets every x
  // with x mod 8 == 0.
  maskSpan(x1, x2, y, [&](int x) { return (row >> (7 - mod(x, 8)) & 1) != 0; });
}

// ---- Slots ----

void clearCanvas() {
  // Fills the whole canvas with the background, whatever the clip box.
  VekCanvasRecord* r = canvas->record;
  std::size_t n = static_cast<std::size_t>(r->width) * r->height;
  std::memset(canvas->red, static_cast<unsigned char>(r->background >> 16), n);
  std::memset(canvas->green, static_cast<unsigned char>(r->background >> 8), n);
  std::memset(canvas->blue, static_cast<unsigned char>(r->background), n);
}

void pixel(int x, int y, VekColor colour) {
  if (inBox(x, y)) writeColour(at(canvas, x, y), colour, canvas->record->writeMode);
}

// Each value is clamped to 0..size-1 on its own; the order of min and max is not changed.
void clampToCanvas(int* xmin, int* xmax, int* ymin, int* ymax) {
  VekCanvasRecord* r = canvas->record;
  auto clamp = [](int* v, int size) { *v = *v < 0 ? 0 : *v >= size ? size - 1 : *v; };
  clamp(xmin, r->width);
  clamp(xmax, r->width);
  clamp(ymin, r->height);
  clamp(ymax, r->height);
}

// After clamping, the ends are ordered, so a reversed rectangle gives the same box.
void setBox(int xmin, int xmax, int ymin, int ymax) {
  clampToCanvas(&xmin, &xmax, &ymin, &ymax);
  canvas->boxXmin = std::min(xmin, xmax);
  canvas->boxXmax = std::max(xmin, xmax);
  canvas->boxYmin = std::min(ymin, ymax);
  canvas->boxYmax = std::max(ymin, ymax);
}

// Area mode uses the record's stored clip rectangle. Every other mode resets the box to the whole
// canvas. The mode is returned unchanged.
int clip(int mode) {
  VekCanvasRecord* r = canvas->record;
  if (mode == VEK_CLIP_AREA)
    setBox(r->clipXmin, r->clipXmax, r->clipYmin, r->clipYmax);
  else
    setBox(0, r->width - 1, 0, r->height - 1);
  return mode;
}

// The caller's values are clamped in place, so it sees the clamped rectangle. The box changes only
// while area clipping is in force; otherwise a later clip(VEK_CLIP_AREA) applies it.
void clipArea(int* xmin, int* xmax, int* ymin, int* ymax) {
  clampToCanvas(xmin, xmax, ymin, ymax);
  if (canvas->record->clipMode == VEK_CLIP_AREA) setBox(*xmin, *xmax, *ymin, *ymax);
}

// Composes a glyph whose lower-left corner is (gx, gy), cut to the clip
// box: each bitmap row goes into the box's part of its canvas row.
void blendGlyphInBox(const VekGlyph& g, long long gx, long long gy) {
  // bw is the box width. A glyph that lies wholly left or right of the box is skipped.
  long long bx = canvas->boxXmin, bw = static_cast<long long>(canvas->boxXmax) - bx + 1;
  if (gx + g.width <= bx || gx >= bx + bw) return;
  // A glyph wholly inside the box is blended in one call over the full canvas planes.
  if (gx >= bx && gx + g.width <= bx + bw && gy >= canvas->boxYmin && gy + g.height <= canvas->boxYmax + 1LL) {
    VekCanvasRecord* r = canvas->record;  // wholly inside: one composition
    vekTrueTypeBlendGlyph(g.width, g.height, g.bitmap, static_cast<int>(gx), static_cast<int>(gy), r->width,
                          r->height, canvas->red, canvas->green, canvas->blue);
    return;
  }
  // Otherwise each visible row is passed as a one-row image that starts at the box's left edge and
  // is bw pixels wide. The glyph's column then becomes gx - bx, and rows outside the box are
  // skipped.
  for (int j = 0; j < g.height; ++j) {
    long long row = gy + j;
    if (row < canvas->boxYmin || row > canvas->boxYmax) continue;
    std::size_t i = at(canvas, bx, row);
    vekTrueTypeBlendGlyph(g.width, 1, g.bitmap + static_cast<std::size_t>(j) * g.width,
                          static_cast<int>(gx - bx), 0, static_cast<int>(bw), 1, canvas->red + i,
                          canvas->green + i, canvas->blue + i);
  }
}

void text(int x, int y, const char* s) {
  VekCanvasRecord* r = canvas->record;
  VekGlyphCache* cache = vekSimGlyphCache(r->simulation);
  // Without a glyph cache or a loaded face, nothing is drawn.
  if (!cache || cache->noFace) return;
  int w = 0, h = 0, x0 = 0, y0 = 0;
  vekSimTrueTypeTextSize(s, &w, &h);
  vekSimTextOrigin(&x0, &y0, x, y, w);
  // An opaque background is painted first, row by row from y0 to y0 + h - 1. solidSpan always
  // paints the foreground, so the foreground is swapped for the background around the loop and
  // restored after it.
  if (r->backOpacity == VEK_OPAQUE) {
    VekColor fg = r->foreground;
    r->foreground = r->background;
    for (long long row = y0; row < static_cast<long long>(y0) + h; ++row)
      solidSpan(x0, static_cast<int>(row), vekSaturate(static_cast<long long>(x0) + w), 0);
    r->foreground = fg;
  }
  long long pen = x0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(s); *c; ++c) {
    // Glyphs are looked up by byte value. Each one sits at the pen plus its offsets, and the pen
    // moves on by its advance even when the glyph has no bitmap.
    const VekGlyph& g = cache->glyphs[*c];
    if (g.hasBitmap) blendGlyphInBox(g, pen + g.xOffset, static_cast<long long>(y0) + g.yOffset);
    pen += g.advance;
  }
}

// The visible destination of an image put: columns cx..ex, rows cy..ey.
struct Destination {
  long long cx, cy, ex, ey;
};

// Gives the visible part of the destination, with inclusive ends, or false when the put misses the
// box. For a box of 0..99 with x -10 and w 30, the visible columns are 0..19.
bool destination(int x, int y, int w, int h, Destination* d) {
  if (w <= 0 || h <= 0) return false;
  long long X = x, Y = y;
  if (X > canvas->boxXmax || Y > canvas->boxYmax || X + w < canvas->boxXmin || Y + h < canvas->boxYmin)
    return false;
  d->cx = std::max<long long>(X, canvas->boxXmin);
  d->cy = std::max<long long>(Y, canvas->boxYmin);
  d->ex = std::min<long long>(X + w, canvas->boxXmax + 1LL) - 1;
  d->ey = std::min<long long>(Y + h, canvas->boxYmax + 1LL) - 1;
  return d->cx <= d->ex && d->cy <= d->ey;
}

// Source index along one axis for destination offset i: one to one, or the
// nearest neighbour of the scaled rectangle, held at its last pixel.
std::vector<int> sourceTable(long long from, long long to, long long origin, int extent, int smin,
                             int smax) {
  // Each destination position k lies i = k - origin into the rectangle. At equal sizes, the source
  // is smin + i. Otherwise it is the nearest pixel, round(i * sw / extent); for example, sw 10,
  // extent 20 and i 5 give smin + 3. The result is capped at smax.
  std::vector<int> table(static_cast<std::size_t>(to - from + 1));
  long long sw = static_cast<long long>(smax) - smin + 1;
  for (long long k = from; k <= to; ++k) {
    long long i = k - origin;
    long long s = sw == extent ? smin + i
                               : smin + static_cast<long long>(std::trunc(static_cast<double>(i) * sw / extent + 0.5));
    table[static_cast<std::size_t>(k - from)] = static_cast<int>(std::min<long long>(s, smax));
  }
  return table;
}

// Writes an image rectangle through `pixelAt(source index, canvas index)`.
template <typename PixelAt>
void putImage(int iw, int x, int y, int w, int h, int xmin, int xmax, int ymin, int ymax,
              PixelAt pixelAt) {
  Destination d;
  if (!destination(x, y, w, h, &d)) return;
  // The tables are built once per put, so the pixel loop only looks values up.
  std::vector<int> cols = sourceTable(d.cx, d.ex, x, w, xmin, xmax);
  std::vector<int> rows = sourceTable(d.cy, d.ey, y, h, ymin, ymax);
  for (long long Y = d.cy; Y <= d.ey; ++Y) {
    std::size_t srow = static_cast<std::size_t>(rows[static_cast<std::size_t>(Y - d.cy)]) * iw;
    std::size_t drow = at(canvas, 0, Y);
    for (long long X = d.cx; X <= d.ex; ++X)
      pixelAt(srow + cols[static_cast<std::size_t>(X - d.cx)], drow + static_cast<std::size_t>(X));
  }
}

// The image height is not needed here, because rows are located through the row table.
void putImageRectRgb(int iw, int, const unsigned char* r, const unsigned char* g,
                     const unsigned char* b, int x, int y, int w, int h, int xmin, int xmax,
                     int ymin, int ymax) {
  int mode = canvas->record->writeMode;
  putImage(iw, x, y, w, h, xmin, xmax, ymin, ymax, [&](std::size_t s, std::size_t i) {
    writeRgb(canvas->red + i, canvas->green + i, canvas->blue + i, r[s], g[s], b[s], mode);
  });
}

// Each pixel is blended with the current canvas value, and the write mode is then applied to the
// blended colour. Alpha 255 gives the source, and alpha 0 keeps the old pixel.
void putImageRectRgba(int iw, int, const unsigned char* r, const unsigned char* g,
                      const unsigned char* b, const unsigned char* a, int x, int y, int w, int h,
                      int xmin, int xmax, int ymin, int ymax) {
  int mode = canvas->record->writeMode;
  putImage(iw, x, y, w, h, xmin, xmax, ymin, ymax, [&](std::size_t s, std::size_t i) {
    int alpha = a[s];
    auto blend = [&](unsigned char src, unsigned char old) {
      return static_cast<unsigned char>((src * alpha + old * (255 - alpha)) / 255);
    };
    writeRgb(canvas->red + i, canvas->green + i, canvas->blue + i, blend(r[s], canvas->red[i]),
             blend(g[s], canvas->green[i]), blend(b[s], canvas->blue[i]), mode);
  });
}

void putImageRectMap(int iw, int ih, const unsigned char* index, const VekColor* colours, int x,
                     int y, int w, int h, int xmin, int xmax, int ymin, int ymax) {
  std::size_t n = static_cast<std::size_t>(iw) * ih;
  // Only palette entries up to the largest index used are split into bytes. The whole iw x ih
  // index plane is scanned to find that index, so the palette must have at least largest + 1
  // entries.
  unsigned char largest = n ? *std::max_element(index, index + n) : 0;
  unsigned char rgb[3][256];
  for (int k = 0; k <= largest; ++k) {
    rgb[0][k] = static_cast<unsigned char>(colours[k] >> 16);
    rgb[1][k] = static_cast<unsigned char>(colours[k] >> 8);
    rgb[2][k] = static_cast<unsigned char>(colours[k]);
  }
  int mode = canvas->record->writeMode;
  putImage(iw, x, y, w, h, xmin, xmax, ymin, ymax, [&](std::size_t s, std::size_t i) {
    int k = index[s];
    writeRgb(canvas->red + i, canvas->green + i, canvas->blue + i, rgb[0][k], rgb[1][k], rgb[2][k], mode);
  });
}

// Copies the canvas area of w x h at (x, y) that lies on the canvas.
void copyFromCanvas(unsigned char* r, unsigned char* g, unsigned char* b, int x, int y, int w, int h) {
  // Only the part that lies on the canvas is copied; parts of the buffer that fall off the canvas
  // keep their contents. The buffer is w wide. For x = -5 and w = 20, row data starts at buffer
  // column 5.
  VekCanvasRecord* rec = canvas->record;
  long long X = x, Y = y;
  if (w <= 0 || h <= 0 || X >= rec->width || Y >= rec->height || X + w < 0 || Y + h < 0) return;
  long long x0 = std::max(X, 0LL), x1 = std::min<long long>(X + w, rec->width);
  long long y0 = std::max(Y, 0LL), y1 = std::min<long long>(Y + h, rec->height);
  if (x0 >= x1) return;
  for (long long row = y0; row < y1; ++row) {
    std::size_t src = at(canvas, x0, row);
    std::size_t dst = static_cast<std::size_t>((row - Y) * w + (x0 - X));
    std::size_t n = static_cast<std::size_t>(x1 - x0);
    std::memcpy(r + dst, canvas->red + src, n);
    std::memcpy(g + dst, canvas->green + src, n);
    std::memcpy(b + dst, canvas->blue + src, n);
  }
}

// The image starts white, at 255 in all three planes.
void* createServerImage(int w, int h) {
  if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kVekMaxPlaneBytes) return nullptr;
  std::size_t n = static_cast<std::size_t>(w) * h;
  auto* image = new (std::nothrow) VekImageRgbServerImage{w, h, nullptr, nullptr, nullptr};
  if (!image) return nullptr;
  image->red = new (std::nothrow) unsigned char[n];
  image->green = new (std::nothrow) unsigned char[n];
  image->blue = new (std::nothrow) unsigned char[n];
  if (!image->red || !image->green || !image->blue) {
    delete[] image->red;
    delete[] image->green;
    delete[] image->blue;
    delete image;
    return nullptr;
  }
  std::memset(image->red, 255, n);
  std::memset(image->green, 255, n);
  std::memset(image->blue, 255, n);
  return image;
}

// Copies the canvas area under (x, y), at the image's full size. The area is limited only by the
// canvas bounds, not by the clip box.
void getServerImage(void* p, int x, int y) {
  auto* image = static_cast<VekImageRgbServerImage*>(p);
  copyFromCanvas(image->red, image->green, image->blue, x, y, image->width, image->height);
}

// The rectangle xmin..xmax by ymin..ymax is put with its corner at (x, y), cut to the clip box.
// Each visible pixel is read at the same offset from the rectangle's corner.
void putServerImageRect(void* p, int x, int y, int xmin, int xmax, int ymin, int ymax) {
  auto* image = static_cast<VekImageRgbServerImage*>(p);
  int w = xmax - xmin + 1, h = ymax - ymin + 1;
  Destination d;
  if (!destination(x, y, w, h, &d)) return;
  int mode = canvas->record->writeMode;
  for (long long Y = d.cy; Y <= d.ey; ++Y) {
    for (long long X = d.cx; X <= d.ex; ++X) {
      std::size_t s = static_cast<std::size_t>((ymin + (Y - y)) * image->width + (xmin + (X - x)));
      std::size_t i = at(canvas, X, Y);
      writeRgb(canvas->red + i, canvas->green + i, canvas->blue + i, image->red[s],
               image->green[s], image->blue[s], mode);
    }
  }
}

void killServerImage(void* p) {
  auto* image = static_cast<VekImageRgbServerImage*>(p);
  delete[] image->red;
  delete[] image->green;
  delete[] image->blue;
  delete image;
}

void scrollArea(int xmin, int xmax, int ymin, int ymax, int dx, int dy) {
  // The source rectangle is clamped and ordered. The destination is that rectangle moved by (dx,
  // dy) and cut to the box, so every source pixel read lies on the canvas.
  clampToCanvas(&xmin, &xmax, &ymin, &ymax);
  if (xmin > xmax) std::swap(xmin, xmax);
  if (ymin > ymax) std::swap(ymin, ymax);
  long long x0 = static_cast<long long>(xmin) + dx, x1 = static_cast<long long>(xmax) + dx;
  long long y0 = static_cast<long long>(ymin) + dy, y1 = static_cast<long long>(ymax) + dy;
  if (x0 > canvas->boxXmax || x1 < canvas->boxXmin || y0 > canvas->boxYmax || y1 < canvas->boxYmin)
    return;
  x0 = std::max<long long>(x0, canvas->boxXmin), x1 = std::min<long long>(x1, canvas->boxXmax);
  y0 = std::max<long long>(y0, canvas->boxYmin), y1 = std::min<long long>(y1, canvas->boxYmax);
  int mode = canvas->record->writeMode;
  // Copy away from the overlap: right to left for dx >= 0, top down for dy >= 0.
  int stepX = dx >= 0 ? -1 : 1, stepY = dy >= 0 ? -1 : 1;
  // For dx = 3, the right-hand end x1 is written first, reading x1 - 3, which is not yet
  // overwritten.
  long long firstY = dy >= 0 ? y1 : y0, lastY = dy >= 0 ? y0 : y1;
  long long firstX = dx >= 0 ? x1 : x0, lastX = dx >= 0 ? x0 : x1;
  // Both loops stop on a break at their last value, so one loop body serves either direction.
  // After the cut, each range holds at least one value.
  for (long long Y = firstY;; Y += stepY) {
    for (long long X = firstX;; X += stepX) {
      std::size_t s = at(canvas, X - dx, Y - dy), i = at(canvas, X, Y);
      writeRgb(canvas->red + i, canvas->green + i, canvas->blue + i, canvas->red[s],
               canvas->green[s], canvas->blue[s], mode);
      if (X == lastX) break;
    }
    if (Y == lastY) break;
  }
}

// Clears the active pointer when that canvas is the one killed. Planes owned by the caller are
// left alone. createCanvas also calls this with planes only partly allocated; deleting the null
// ones does nothing.
void killCanvas(void* p) {
  auto* c = static_cast<VekImageRgbCanvas*>(p);
  if (canvas == c) canvas = nullptr;
  if (!c->callerPlanes) {
    delete[] c->red;
    delete[] c->green;
    delete[] c->blue;
  }
  delete c;
}

int activate(void* p) {
  canvas = static_cast<VekImageRgbCanvas*>(p);
  return 0;
}

void deactivate() { canvas = nullptr; }

// These return the active canvas's planes, or null when no canvas is active.
void* redPlane() { return canvas ? canvas->red : nullptr; }
void* greenPlane() { return canvas ? canvas->green : nullptr; }
void* bluePlane() { return canvas ? canvas->blue : nullptr; }

// The three plane attributes can be read but have no setters.
const VekAttribute kAttributes[] = {
    {.name = "REDIMAGE", .set = nullptr, .get = redPlane},
    {.name = "GREENIMAGE", .set = nullptr, .get = greenPlane},
    {.name = "BLUEIMAGE", .set = nullptr, .get = bluePlane},
};

// Reads "WxH": both must be whole numbers from 1 to INT_MAX.
bool readSize(const char* text, int* width, int* height, const char** rest) {
  // For example, "640x480 -r 4" gives 640, 480 and a rest of " -r 4". errno is cleared first so
  // that an out-of-range number fails. The x must follow the width directly.
  char* end = nullptr;
  errno = 0;
  long long w = std::strtoll(text, &end, 10);
  if (end == text || *end != 'x' || errno) return false;
  const char* p = end + 1;
  long long h = std::strtoll(p, &end, 10);
  if (end == p || errno) return false;
  // The area limit also bounds the canvas's own allocations in createCanvas.
  if (w < 1 || h < 1 || w > INT32_MAX || h > INT32_MAX || w * h > kVekMaxPlaneBytes) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  *rest = end;
  return true;
}

double readResolution(const char* text) {
  // The whole text is searched for "-r", and the number after it is read. No number, a
  // non-positive value or a value that is not finite falls back to the default.
  const char* option = std::strstr(text, "-r");
  if (!option) return kDefaultResolution;
  float value = std::strtof(option + 2, nullptr);
  return std::isfinite(value) && value > 0 ? value : kDefaultResolution;
}

// On any early return, driverCanvas stays null, so the library fails the creation. Planes passed
// as three %p values must each hold width x height bytes. If any of the three is missing, the
// driver allocates its own planes and starts them white. The clip box starts as the whole canvas.
void createCanvas(VekCanvasRecord* record, void* data) {
  const char* text = static_cast<const char*>(data);
  int width = 0, height = 0;
  const char* rest = nullptr;
  if (!text || !readSize(text, &width, &height, &rest)) return;
  void* planes[3] = {nullptr, nullptr, nullptr};
  std::sscanf(rest, "%p %p %p", &planes[0], &planes[1], &planes[2]);
  double resolution = readResolution(text);
  auto* c = new (std::nothrow) VekImageRgbCanvas{record, 0, 0, width - 1, height - 1, 0,
                                                 nullptr, nullptr, nullptr};
  if (!c) return;
  if (planes[0] && planes[1] && planes[2]) {
    c->callerPlanes = 1;
    c->red = static_cast<unsigned char*>(planes[0]);
    c->green = static_cast<unsigned char*>(planes[1]);
    c->blue = static_cast<unsigned char*>(planes[2]);
  } else {
    std::size_t n = static_cast<std::size_t>(width) * height;
    c->red = new (std::nothrow) unsigned char[n];
    c->green = new (std::nothrow) unsigned char[n];
    c->blue = new (std::nothrow) unsigned char[n];
    if (!c->red || !c->green || !c->blue) {
      killCanvas(c);
      return;
    }
    std::memset(c->red, 255, n);
    std::memset(c->green, 255, n);
    std::memset(c->blue, 255, n);
  }
  record->width = width;
  record->height = height;
  record->xRes = record->yRes = resolution;
  record->widthMm = width / resolution;
  record->heightMm = height / resolution;
  record->bpp = 24;
  record->driverCanvas = c;
  // The cache returned here is not kept; text fetches it again on each call.
  vekSimGlyphCache(record->simulation);
  for (const VekAttribute& attribute : kAttributes) vekRegisterAttribute(record, &attribute);
}

// Slots left unset keep the library defaults. Lines, polygons, boxes, arcs and sectors go to the
// software renderer, which draws through the four span writers installed on the simulation.
void initTable(VekCanvasRecord* record) {
  VekCanvasOps& ops = record->ops;
  ops.clear = clearCanvas;
  ops.pixel = pixel;
  ops.line = vekSimLine;
  ops.poly = vekSimPoly;
  ops.box = vekSimBox;
  ops.arc = vekSimArc;
  ops.sector = vekSimSector;
  ops.text = text;
  ops.fontMetrics = vekSimTrueTypeMetrics;
  ops.textSize = vekSimTrueTypeTextSize;
  ops.putImageRectRgb = putImageRectRgb;
  ops.putImageRectMap = putImageRectMap;
  ops.scrollArea = scrollArea;
  ops.clip = clip;
  ops.clipArea = clipArea;
  ops.font = vekSimFont;
  ops.nativeFont = vekSimNativeFont;
  ops.putImageRectRgba = putImageRectRgba;
  ops.getImageRgb = copyFromCanvas;
  ops.createServerImage = createServerImage;
  ops.getServerImage = getServerImage;
  ops.putServerImageRect = putServerImageRect;
  ops.killServerImage = killServerImage;
  ops.killCanvas = killCanvas;
  ops.activate = activate;
  ops.deactivate = deactivate;
  VekSimulation* sim = record->simulation;
  sim->solidSpan = solidSpan;
  sim->patternSpan = patternSpan;
  sim->stippleSpan = stippleSpan;
  sim->hatchSpan = hatchSpan;
}

// No play and no callbacks.
VekContext context{
    .caps = 0xf3fffffa,
    .createCanvas = createCanvas,
    .initTable = initTable,
    .play = nullptr,
    .registerCallback = nullptr,
};
// The public handle is the address of this cell, which holds the context's address.
VekContext* contextCell = &context;

// Gives null for a null canvas or one made by another driver, recognised by comparing its context
// with this driver's handle. which 0 gives red, 1 gives green and any other value gives blue.
unsigned char* plane(VekCanvas c, int which) {
  if (!c || (*c)->context != vekContextImageRgb()) return nullptr;
  auto* driver = static_cast<VekImageRgbCanvas*>((*c)->driverCanvas);
  return which == 0 ? driver->red : which == 1 ? driver->green : driver->blue;
}

}  // namespace

VekContextHandle vekContextImageRgb() { return &contextCell; }
unsigned char* vekRedImage(VekCanvas c) { return plane(c, 0); }
unsigned char* vekGreenImage(VekCanvas c) { return plane(c, 1); }
unsigned char* vekBlueImage(VekCanvas c) { return plane(c, 2); }
