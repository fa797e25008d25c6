// Attribute setters, stipple and pattern, fonts and text measures, colour
// words and the palette of the active canvas.
#include <cmath>
#include <cstring>
#include <new>

#include "vek/vek_driver.h"

namespace {

// Every entry point in this file works on the canvas that vekActiveRecord names, so a canvas must
// be active before any of them is called.
VekCanvasRecord* active() { return vekActiveRecord(); }

// Holds the name that vekNativeFont returns. Each call overwrites it, so callers must copy the
// text before calling again.
char previousNativeFont[kVekNativeFontMax + 1];

// The common setter protocol: a query or an unchanged value returns at once;
// otherwise the slot decides what is kept.
template <typename T>
T setWith(T* field, T value, T (*slot)(T)) {
  T previous = *field;
  // The query value is cast to T, so colours compare against its VekColor form. The driver slot's
  // result is what gets stored, not the requested value, and the old value is returned either way.
  if (value == static_cast<T>(VEK_QUERY) || value == previous) return previous;
  *field = slot(value);
  return previous;
}

// Copies a w x h array into a stored buffer that only grows; false (and no
// buffer) when the memory cannot be had.
template <typename T>
bool storeArray(std::vector<T>* buffer, int* capacity, int w, int h, const T* source) {
  // The count is formed in 64 bits so w * h cannot overflow int.
  long long n = static_cast<long long>(w) * h;
  // The buffer is rebuilt once the count reaches the recorded capacity, including when the two are
  // equal. Capacity is zeroed first, so a failed resize leaves the buffer reading as empty.
  if (n >= *capacity) {
    buffer->clear();
    *capacity = 0;
    if (n > static_cast<long long>(buffer->max_size())) return false;
    try {
      buffer->resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
      return false;
    }
    *capacity = static_cast<int>(n > INT32_MAX ? INT32_MAX : n);
  }
  // Only n elements are copied. A smaller array reuses the buffer, and any tail left from a larger
  // earlier array stays in place.
  std::memcpy(buffer->data(), source, static_cast<std::size_t>(n) * sizeof(T));
  return true;
}

}  // namespace

// These setters follow setWith: VEK_QUERY, or a value equal to the current one, returns at once
// without calling the driver.
int vekBackOpacity(int v) { return setWith(&active()->backOpacity, v, active()->ops.backOpacity); }
int vekWriteMode(int v) { return setWith(&active()->writeMode, v, active()->ops.writeMode); }
int vekLineStyle(int v) { return setWith(&active()->lineStyle, v, active()->ops.lineStyle); }
int vekLineWidth(int v) { return setWith(&active()->lineWidth, v, active()->ops.lineWidth); }
int vekMarkType(int v) { return setWith(&active()->markType, v, active()->ops.markType); }
int vekMarkSize(int v) { return setWith(&active()->markSize, v, active()->ops.markSize); }
int vekTextAlignment(int v) {
  return setWith(&active()->textAlignment, v, active()->ops.textAlignment);
}
VekColor vekBackground(VekColor c) {
  return setWith(&active()->background, c, active()->ops.background);
}
VekColor vekForeground(VekColor c) {
  return setWith(&active()->foreground, c, active()->ops.foreground);
}

int vekInteriorStyle(int style) {
  VekCanvasRecord* r = active();
  int previous = r->interiorStyle;
  if (style == VEK_QUERY || style == previous) return previous;
  // Pattern and stipple styles are refused until vekPattern or vekStipple has stored an array,
  // because the capacity stays 0 until then.
  if (style == VEK_INTERIOR_PATTERN && r->patternCapacity == 0) return previous;
  if (style == VEK_INTERIOR_STIPPLE && r->stippleCapacity == 0) return previous;
  // Hollow is the library's own: boxes become rectangles, fills outlines.
  r->interiorStyle = style == VEK_INTERIOR_HOLLOW ? style : r->ops.interiorStyle(style);
  return previous;
}

// There is no unchanged-value shortcut here. The driver slot runs every time, and the interior
// style switches to hatching.
int vekHatch(int style) {
  VekCanvasRecord* r = active();
  int previous = r->hatchStyle;
  if (style == VEK_QUERY) return previous;
  r->hatchStyle = r->ops.hatch(style);
  r->interiorStyle = VEK_INTERIOR_HATCH;
  return previous;
}

double vekTextOrientation(double degrees) {
  VekCanvasRecord* r = active();
  double previous = r->textOrientation;
  // Here -1.0 is the query value.
  if (degrees == -1.0 || degrees == previous) return previous;
  r->textOrientation = r->ops.textOrientation(degrees);
  return previous;
}

// The driver gets the mask before it is copied. The stored size and the stipple interior style
// change only if the copy succeeds.
void vekStipple(int w, int h, const unsigned char* mask) {
  if (w < 1 || h < 1 || !mask) return;
  VekCanvasRecord* r = active();
  r->ops.stipple(w, h, mask);
  if (!storeArray(&r->stipple, &r->stippleCapacity, w, h, mask)) return;
  r->stippleWidth = w;
  r->stippleHeight = h;
  r->interiorStyle = VEK_INTERIOR_STIPPLE;
}

// Returns the canvas's own buffer, not a copy, or null before any stipple is stored. A vekStipple
// call that grows the buffer reallocates it.
unsigned char* vekGetStipple(int* w, int* h) {
  VekCanvasRecord* r = active();
  if (r->stippleCapacity == 0) return nullptr;
  if (w) *w = r->stippleWidth;
  if (h) *h = r->stippleHeight;
  return r->stipple.data();
}

void vekPattern(int w, int h, const VekColor* colours) {
  if (w < 1 || h < 1 || !colours) return;
  VekCanvasRecord* r = active();
  r->ops.pattern(w, h, colours);
  if (!storeArray(&r->pattern, &r->patternCapacity, w, h, colours)) return;
  r->patternWidth = w;
  r->patternHeight = h;
  r->interiorStyle = VEK_INTERIOR_PATTERN;
}

VekColor* vekGetPattern(int* w, int* h) {
  VekCanvasRecord* r = active();
  if (r->patternCapacity == 0) return nullptr;
  if (w) *w = r->patternWidth;
  if (h) *h = r->patternHeight;
  return r->pattern.data();
}

// The driver slot may rewrite all three values through the pointers, and those rewritten values
// are stored. Setting a font clears the native font name.
void vekFont(int typeface, int style, int size) {
  VekCanvasRecord* r = active();
  if (typeface == r->fontTypeface && style == r->fontStyle && size == r->fontSize) return;
  r->ops.font(&typeface, &style, &size);
  r->fontTypeface = typeface;
  r->fontStyle = style;
  r->fontSize = size;
  r->nativeFont[0] = '\0';
}

void vekGetFont(int* typeface, int* style, int* size) {
  VekCanvasRecord* r = active();
  if (typeface) *typeface = r->fontTypeface;
  if (style) *style = r->fontStyle;
  if (size) *size = r->fontSize;
}

// A null or empty text only queries. Longer names are cut to kVekNativeFontMax characters.
const char* vekNativeFont(const char* text) {
  VekCanvasRecord* r = active();
  std::memcpy(previousNativeFont, r->nativeFont, sizeof previousNativeFont);
  if (!text || !*text) return previousNativeFont;
  std::size_t n = strnlen(text, kVekNativeFontMax);
  std::memcpy(r->nativeFont, text, n);
  r->nativeFont[n] = '\0';
  r->ops.nativeFont(r->nativeFont);
  return previousNativeFont;
}

void vekFontMetrics(int* maxWidth, int* height, int* ascent, int* descent) {
  active()->ops.fontMetrics(maxWidth, height, ascent, descent);
}

void vekTextSize(const char* text, int* width, int* height) {
  active()->ops.textSize(text, width, height);
}

void vekTextBox(int x, int y, const char* text, int* xmin, int* xmax, int* ymin, int* ymax) {
  VekCanvasRecord* r = active();
  int w = 0, h = 0, fontHeight = 0, ascent = 0;
  vekTextSize(text, &w, &h);
  vekFontMetrics(nullptr, &fontHeight, &ascent, nullptr);
  // Each kOffsets row gives multipliers for half the width and half the height, and a 2 in the y
  // column selects d instead. Example: w 40, h 12, fontHeight 14 and ascent 11 give hw 20, hh 6
  // and d 3. Row {1, 2} then puts the centre at x+20, y+3, so xmin is x and xmax is x+39.
  int hw = w / 2, hh = h / 2, d = hh - (fontHeight - ascent);
  static const int kOffsets[12][2] = {{0, -1}, {0, 1},  {-1, 0}, {1, 0},  {-1, -1}, {1, -1},
                                      {-1, 1}, {1, 1},  {0, 0},  {1, 2},  {0, 2},   {-1, 2}};
  // Alignments outside 0..11 use the row of VEK_ALIGN_BASE_LEFT.
  int a = r->textAlignment >= 0 && r->textAlignment < 12 ? r->textAlignment : VEK_ALIGN_BASE_LEFT;
  int dx = kOffsets[a][0] * hw;
  int dy = kOffsets[a][1] == 2 ? d : kOffsets[a][1] * hh;
  long long cx = x + static_cast<long long>(dx), cy = y + static_cast<long long>(dy);
  long long W = w, H = h;
  if (r->textOrientation != 0.0) {
    // Dividing by 57.296, about 180/pi, turns degrees into radians. At 90 degrees W becomes about
    // h and H about w.
    double c = std::cos(r->textOrientation / 57.296), s = std::sin(r->textOrientation / 57.296);
    cx = x + static_cast<long long>(vekSaturate(dx * c - dy * s));
    cy = y + static_cast<long long>(vekSaturate(dx * s + dy * c));
    W = vekSaturate(w * c + h * s);
    H = vekSaturate(h * c + w * s);
  }
  long long x0 = cx - W / 2, y0 = cy - H / 2;
  if (xmin) *xmin = vekSaturate(x0);
  if (ymin) *ymin = vekSaturate(y0);
  if (xmax) *xmax = vekSaturate(x0 + W - 1);
  if (ymax) *ymax = vekSaturate(y0 + H - 1);
}

// Packs red into bits 16..23, green into 8..15 and blue into 0..7. For example, (255, 128, 0)
// gives 0xff8000.
VekColor vekEncodeColor(unsigned char red, unsigned char green, unsigned char blue) {
  return static_cast<VekColor>(red) << 16 | static_cast<VekColor>(green) << 8 | blue;
}

void vekDecodeColor(VekColor colour, unsigned char* red, unsigned char* green,
                    unsigned char* blue) {
  if (red) *red = static_cast<unsigned char>(colour >> 16);
  if (green) *green = static_cast<unsigned char>(colour >> 8);
  if (blue) *blue = static_cast<unsigned char>(colour);
}

// The top byte holds 255 minus alpha, so a colour from vekEncodeColor reads as alpha 255.
unsigned char vekDecodeAlpha(VekColor colour) {
  return static_cast<unsigned char>(255 - (colour >> 24));
}

// Example: alpha 64 puts 191 in the top byte and keeps the low 24 bits.
VekColor vekEncodeAlpha(VekColor colour, unsigned char alpha) {
  return (colour & 0xffffff) | static_cast<VekColor>(255 - alpha) << 24;
}

int vekGetColorPlanes() { return active()->bpp; }

void vekPalette(int n, const VekColor* colours, int mode) {
  VekCanvasRecord* r = active();
  // The palette reaches the driver only when the count is positive and the canvas has 8 bits per
  // pixel or fewer.
  if (n > 0 && r->bpp <= 8) r->ops.palette(n, colours, mode);
}
