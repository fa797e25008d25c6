// The core's side of text: glyph cache life, glyph composition and the
// built-in metrics of the default measuring slots. Loading TrueType faces
// and the stroke fonts live in the text units; until a face is loaded the
// routed text slots draw and measure nothing, as they must when no font
// file is found.
#include <algorithm>
#include <cmath>
#include <new>

#include "vek/vek_sim.h"
#include "vek/vek_text.h"

namespace {

VekCanvasRecord* rec() { return vekSimActive()->record; }

// Built-in metrics, process-wide: they describe the font of the last call of
// vekBuiltinFont.
struct BuiltinMetrics {
  int typeface = VEK_FACE_SYSTEM, style = VEK_STYLE_PLAIN;
  double xSize = 0;
  int height = 0, ascent = 0, descent = 0, maxWidth = 0;
  int widthTypeface = VEK_FACE_SYSTEM;  // whose width rule applies
} builtin;

constexpr double kMmPerPoint = 0.35277777777777775;
constexpr double kPointsPerMm = 2.84;

int roundHalf(double v) { return vekSaturate(std::floor(v + 0.5)); }

int charWidth(unsigned char code) {
  int percent = vekBuiltinWidthPercent(builtin.widthTypeface, builtin.style, code);
  if (percent < 0) return roundHalf(0.6 * builtin.xSize);
  return roundHalf(percent * builtin.xSize / 100);
}

VekGlyphCache* activeCache() { return vekSimActive()->glyphCache; }

}  // namespace

VekGlyphCache* vekTrueTypeCacheCreate() {
  auto* cache = new (std::nothrow) VekGlyphCache{};
  if (cache) cache->noFace = 1;
  return cache;
}

void vekTrueTypeCacheKill(VekGlyphCache* cache) {
  if (!cache) return;
  for (VekGlyph& glyph : cache->glyphs) delete[] glyph.bitmap;
  delete cache;
}

void VekGlyphCacheKill::operator()(VekGlyphCache* cache) const { vekTrueTypeCacheKill(cache); }

namespace {

// Sets the covered pixels of the part of a glyph inside the image, with the
// write mode chosen once for the whole glyph.
template <typename Write>
void blendPart(int gw, int gh, const unsigned char* bitmap, int x, int y, int iw, int ih,
               unsigned char* const planes[3], const unsigned char colour[3], Write write) {
  long long i0 = std::max(0, -x), i1 = std::min<long long>(gw, static_cast<long long>(iw) - x);
  long long j0 = std::max(0, -y), j1 = std::min<long long>(gh, static_cast<long long>(ih) - y);
  // Offsets from the clipped start: a glyph left of the image has no row
  // start of its own inside the planes.
  for (long long j = j0; j < j1; ++j) {
    const unsigned char* covered = bitmap + j * gw + i0;
    std::size_t start = static_cast<std::size_t>((y + j) * iw + x + i0);
    unsigned char *r = planes[0] + start, *g = planes[1] + start, *b = planes[2] + start;
    for (long long i = 0; i < i1 - i0; ++i) {
      if (!covered[i]) continue;
      r[i] = write(colour[0], r[i]);
      g[i] = write(colour[1], g[i]);
      b[i] = write(colour[2], b[i]);
    }
  }
}

}  // namespace

void vekTrueTypeBlendGlyph(int gw, int gh, const unsigned char* bitmap, int x, int y, int iw,
                           int ih, unsigned char* red, unsigned char* green, unsigned char* blue) {
  VekCanvasRecord* r = rec();
  unsigned char* const planes[3] = {red, green, blue};
  const unsigned char colour[3] = {static_cast<unsigned char>(r->foreground >> 16),
                                   static_cast<unsigned char>(r->foreground >> 8),
                                   static_cast<unsigned char>(r->foreground)};
  using Byte = unsigned char;
  switch (r->writeMode) {
    case VEK_WRITE_REPLACE:
      blendPart(gw, gh, bitmap, x, y, iw, ih, planes, colour, [](Byte v, Byte) { return v; });
      break;
    case VEK_WRITE_XOR:
      blendPart(gw, gh, bitmap, x, y, iw, ih, planes, colour, [](Byte v, Byte old) { return Byte(v ^ old); });
      break;
    case VEK_WRITE_NOT_XOR:
      blendPart(gw, gh, bitmap, x, y, iw, ih, planes, colour, [](Byte v, Byte old) { return Byte(~(v ^ old)); });
      break;
    default: break;
  }
}

void vekSimTrueTypeMetrics(int* maxWidth, int* height, int* ascent, int* descent) {
  VekGlyphCache* cache = activeCache();
  if (!cache || cache->noFace) return;
  if (maxWidth) *maxWidth = cache->maxWidth;
  if (height) *height = cache->height;
  if (ascent) *ascent = cache->ascent;
  if (descent) *descent = -cache->descent;
}

void vekSimTrueTypeTextSize(const char* text, int* width, int* height) {
  VekGlyphCache* cache = activeCache();
  if (!cache || cache->noFace || !text) return;
  long long w = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
    w += cache->glyphs[*c].advance;
  if (width) *width = vekSaturate(w);
  if (height) *height = cache->height;
}

void vekBuiltinFont(int typeface, int style, int size) {
  VekCanvasRecord* r = rec();
  double points = size;
  if (size < 0) {
    double mm = -static_cast<double>(size) / r->xRes;
    points = std::trunc(mm * kPointsPerMm + 0.5);
  }
  double mm = points * kMmPerPoint;
  double xSize = mm * r->xRes, ySize = mm * r->yRes;
  builtin.typeface = typeface;
  builtin.style = style;
  builtin.xSize = xSize;
  builtin.height = roundHalf(1.2 * ySize);
  builtin.ascent = roundHalf(0.75 * builtin.height);
  builtin.descent = roundHalf(0.2 * builtin.height);
  bool bold = style == VEK_STYLE_BOLD || style == VEK_STYLE_BOLD_ITALIC;
  bool italic = style == VEK_STYLE_ITALIC || style == VEK_STYLE_BOLD_ITALIC;
  if (typeface == VEK_FACE_SYSTEM || typeface == VEK_FACE_COURIER) {
    builtin.maxWidth = roundHalf((bold ? 0.8 : 0.65) * xSize);
    builtin.widthTypeface = typeface;
  } else if (typeface == VEK_FACE_TIMES || typeface == VEK_FACE_HELVETICA) {
    builtin.maxWidth = roundHalf((italic ? 1.15 : 1.05) * xSize);
    builtin.widthTypeface = typeface;
  }
}

void vekBuiltinFontMetrics(int* maxWidth, int* height, int* ascent, int* descent) {
  if (maxWidth) *maxWidth = builtin.maxWidth;
  if (height) *height = builtin.height;
  if (ascent) *ascent = builtin.ascent;
  if (descent) *descent = builtin.descent;
}

void vekBuiltinTextSize(const char* text, int* width, int* height) {
  if (!text) return;
  long long widest = 0, line = 0, lines = 1;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
    if (*c == '\n') {
      widest = std::max(widest, line);
      line = 0;
      ++lines;
    } else {
      line += charWidth(*c);
    }
  }
  widest = std::max(widest, line);
  if (width) *width = vekSaturate(widest);
  if (height) *height = vekSaturate(lines * builtin.height);
}
