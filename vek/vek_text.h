// Text hooks of the core: the per-canvas TrueType glyph cache, the built-in
// metrics that the default fontMetrics and textSize slots report, and the
// per-canvas stroke-font record. The core owns their life cycle; the text
// units fill in rendering and fonts.
#pragma once

#include "vek/vek_driver.h"

struct VekGlyph {
  int yOffset, xOffset, advance;
  int width, height;  // width a multiple of 4
  unsigned char* bitmap;  // width*height bytes, 1 = covered, rows bottom up
  int capacity;
  int hasBitmap;
};

struct VekGlyphCache {
  VekGlyph glyphs[256];
  int noFace;  // 1 until a face has been loaded
  int height, maxWidth, descent, ascent;
};

VekGlyphCache* vekTrueTypeCacheCreate();
void vekTrueTypeCacheKill(VekGlyphCache* cache);
// Composes a glyph bitmap with its lower-left corner at (x, y) into RGB
// planes of iw x ih in the foreground colour and write mode of the active
// canvas; the part outside the planes is skipped.
void vekTrueTypeBlendGlyph(int gw, int gh, const unsigned char* bitmap, int x, int y, int iw,
                           int ih, unsigned char* red, unsigned char* green, unsigned char* blue);

// Slots for routed text; each does nothing while the cache has no face.
void vekSimText(int x, int y, const char* text);
void vekSimFont(int* typeface, int* style, int* size);
void vekSimNativeFont(const char* text);
void vekSimTrueTypeMetrics(int* maxWidth, int* height, int* ascent, int* descent);
void vekSimTrueTypeTextSize(const char* text, int* width, int* height);

// Built-in metrics: measures from the font size alone (process-wide).
void vekBuiltinFont(int typeface, int style, int size);
void vekBuiltinFontMetrics(int* maxWidth, int* height, int* ascent, int* descent);
void vekBuiltinTextSize(const char* text, int* width, int* height);
// Width of a character in percent of the font size, or -1 when the typeface
// has no width table (then the fixed-pitch rule applies).
int vekBuiltinWidthPercent(int typeface, int style, unsigned char code);

struct VekStrokeGlyph {
  int advance, halfAdvance, strokeCount;
  const signed char* strokes;  // strokeCount triples: operation, x, y
};

constexpr int kVekFontNameMax = 255;
constexpr int kVekFontFileMax = 1023;

struct VekVectorFont {
  char name[kVekFontNameMax + 1];
  char fileName[kVekFontFileMax + 1];
  const VekStrokeGlyph* glyphs;  // 256; the built-in table or one owned
  VekStrokeGlyph* ownedGlyphs;   // a table read from a file, else null
  int height, ascent, xHeight, descent;
  double scaleX, scaleY;
  double dirCos, dirSin;
  int charSpacing, lineSpacing;
  int transformOn;
  double transform[6];
};

// Resets a record to the built-in font, unit scale, direction (1, 0).
void vekVectorFontDefault(VekVectorFont* font);
VekVectorFont* vekVectorFontCreate();
void vekVectorFontKill(VekVectorFont* font);
void vekVectorFontActivate(VekCanvasRecord* record);
