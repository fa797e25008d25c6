// Text hooks of the core: the per-canvas TrueType glyph cache, the built-in
// metrics that the default fontMetrics and textSize slots report, and the
// per-canvas stroke-font record. The core owns their life cycle; the text
// units fill in rendering and fonts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vek/vek_driver.h"

struct VekGlyph {
  int yOffset, xOffset, advance;
  int width, height;  // width a multiple of 4
  unsigned char* bitmap;  // width*height bytes, 1 = covered, rows bottom up
  int capacity;
  int hasBitmap;
};

struct VekGlyphCache;
struct VekGlyphCacheKill {
  void operator()(VekGlyphCache* cache) const;
};
using VekGlyphCachePtr = std::unique_ptr<VekGlyphCache, VekGlyphCacheKill>;

// One rendered face: its glyphs, its metrics and what it was rendered for.
struct VekFace {
  VekGlyph glyphs[256];
  int noFace;  // 1 until a face has been loaded
  int height, maxWidth, descent, ascent;
  std::string key;  // the font file, size and resolution
};

// The face in use, and the last few faces rendered before, most recent
// first: text that changes size back and forth renders each size once.
struct VekGlyphCache : VekFace {
  std::vector<VekGlyphCachePtr> recent;
};

VekGlyphCache* vekTrueTypeCacheCreate();
void vekTrueTypeCacheKill(VekGlyphCache* cache);
// Composes a glyph bitmap with its lower-left corner at (x, y) into RGB
// planes of iw x ih in the foreground colour and write mode of the active
// canvas; the part outside the planes is skipped.
void vekTrueTypeBlendGlyph(int gw, int gh, const unsigned char* bitmap, int x, int y, int iw,
                           int ih, unsigned char* red, unsigned char* green, unsigned char* blue);

// The paths a font file is looked for under, in order.
std::vector<std::string> vekTrueTypeCandidates(const std::string& name);
// Loads the face of a font file (tried as named, in the library directory,
// then in the system fonts folder) at `size` points for xRes, yRes pixels per
// mm into the cache; a file that cannot be found or loaded leaves the cache
// as it was.
void vekTrueTypeOpen(VekGlyphCache* cache, const char* file, int size, double xRes, double yRes);
// Faces rendered by FreeType so far in this process: the font changes that
// neither the face in use nor a kept one could serve.
long vekTrueTypeFacesRendered();
// Renders codes 0..255 of a face at its size into the cache; 0 (cache
// untouched) when the face lacks the header tables.
int vekTrueTypeFillCache(VekGlyphCache* cache, struct FT_FaceRec_* face, struct FT_SizeRec_* size);
// One bit a pixel (rows top down, most significant bit first) to one byte a
// pixel, 0 or 1, rows bottom up.
void vekTrueTypeUnpackBitmap(const unsigned char* bits, int pitch, int width, int height,
                             unsigned char* bytes);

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

// The 256 glyphs of the built-in stroke font "Simplex II".
const VekStrokeGlyph* vekSimplexGlyphs();

// A stroke table read from a file: its glyphs point into its stroke lists.
struct VekStrokeTable {
  VekStrokeGlyph glyphs[256];
  std::vector<signed char> strokes[256];
};

struct VekVectorFont {
  std::string name;
  std::string fileName;  // empty for the built-in font
  const VekStrokeGlyph* glyphs;  // 256; the built-in table or the owned one
  std::unique_ptr<VekStrokeTable> ownedGlyphs;  // a table read from a file
  int height, ascent, xHeight, descent;
  double scaleX, scaleY;
  double dirCos, dirSin;
  int charSpacing, lineSpacing;
  int transformOn;
  double transform[6];
};

// Resets a record to the built-in font, unit scale, direction (1, 0); the
// transform is kept.
void vekVectorFontDefault(VekVectorFont* font);
VekVectorFont* vekVectorFontCreate();
void vekVectorFontKill(VekVectorFont* font);
void vekVectorFontActivate(VekCanvasRecord* record);
// Reads a stroke font from its text; 0 for a damaged text, leaving the font
// as it was.
int vekVectorFontRead(const std::string& text, VekVectorFont* font);
// Loads a font file into the record, as vekVectorFont does: the font's name,
// or null with the built-in font restored.
const char* vekVectorFontLoad(VekVectorFont* font, const char* fileName);

// The library directory: VEKDIR, read once, or "." when unset.
const std::string& vekFontDir();
// The system fonts folder with slashes; empty where there is none.
std::string vekWindowsFontsFolder();
