// TrueType text of the software renderer: a face is opened with FreeType
// only while a font is chosen, its 256 glyphs are rendered once into the
// canvas's glyph cache as one-byte bitmaps, and drawing composes cached
// bitmaps into an RGB image put on the canvas.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SIZES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "vek/vek.h"
#include "vek/vek_sim.h"
#include "vek/vek_text.h"

namespace {

// A malformed face may claim any size: no glyph bitmap may pass the first
// bound, and the bitmaps of one face together not the second (256 glyphs of
// 16 MB would be 4 GB).
constexpr long long kGlyphBytesMax = 16LL << 20;
constexpr long long kCacheBytesMax = 256LL << 20;
// Faces kept besides the one in use, and the bitmap bytes they may hold.
constexpr std::size_t kRecentMax = 8;
constexpr long long kRecentBytesMax = 32LL << 20;

const char* const kFaceNames[] = {"cour", "cour", "times", "arial"};
const char* const kStyleSuffixes[] = {"", "bd", "i", "bi"};

long facesRendered = 0;  // see vekTrueTypeFacesRendered

VekCanvasRecord* rec() { return vekSimActive()->record; }
VekGlyphCache* activeCache() { return vekSimGlyphCache(vekSimActive()); }

// Owners of the FreeType objects of one font change, freed in reverse order.
struct Engine {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FT_Size size = nullptr;
  ~Engine() {
    if (size) FT_Done_Size(size);
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

bool canOpen(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file) std::fclose(file);
  return file != nullptr;
}

std::string findFontFile(const std::string& name) {
  for (const std::string& path : vekTrueTypeCandidates(name))
    if (canOpen(path)) return path;
  return {};
}

FT_UInt glyphIndex(FT_Face face, bool mapped, int code) {
  if (mapped) return FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
  if (code < 31 || code - 31 >= face->num_glyphs) return 0;
  return static_cast<FT_UInt>(code - 31);
}

// The pixel box of a monochrome rendering: the pixels whose centres the
// outline's box holds, at least one pixel each way. FreeType's own
// rendering uses the same box, and drop-outs are decided within it.
void monochromeBox(FT_BBox* box) {
  auto fit = [](FT_Pos* low, FT_Pos* high) {
    FT_Pos l = (*low + 31) & ~63, h = (*high + 32) & ~63;
    if (l == h) h += 64;
    *low = l, *high = h;
  };
  fit(&box->xMin, &box->xMax);
  fit(&box->yMin, &box->yMax);
}

bool chooseCharMap(FT_Face face) {
  for (int i = 0; i < face->num_charmaps; ++i) {
    FT_CharMap map = face->charmaps[i];
    if ((map->platform_id == 3 && map->encoding_id == 1) || (map->platform_id == 0 && map->encoding_id == 0))
      return FT_Set_Charmap(face, map) == 0;
  }
  return false;
}

// Renders the loaded glyph's outline into the entry; false leaves it with
// only its advance.
bool renderGlyph(FT_Library library, FT_GlyphSlot slot, const FT_BBox& box, int baseRow,
                 std::vector<unsigned char>* bits, long long* budget, VekGlyph* g) {
  long long inked = (box.xMax - box.xMin) / 64, height = (box.yMax - box.yMin) / 64;
  long long width = (inked + 3) / 4 * 4;
  if (width <= 0 || height <= 0 || width * height > kGlyphBytesMax) return false;
  long long cost = std::max<long long>(width * height, g->capacity);
  if (cost > *budget) return false;
  *budget -= cost;
  int pitch = static_cast<int>((width + 7) / 8);
  std::size_t bytes = static_cast<std::size_t>(pitch) * height;
  if (bits->size() < bytes) bits->resize(bytes);
  std::fill(bits->begin(), bits->begin() + bytes, 0);
  FT_Bitmap target{};
  target.rows = static_cast<unsigned>(height);
  // Rendered at the ink's own width: drop-outs at the right edge fall as
  // FreeType's rendering puts them; the padding stays blank.
  target.width = static_cast<unsigned>(inked);
  target.pitch = pitch;
  target.buffer = bits->data();
  target.num_grays = 2;
  target.pixel_mode = FT_PIXEL_MODE_MONO;
  FT_Outline_Translate(&slot->outline, -box.xMin, -box.yMin);
  if (FT_Outline_Get_Bitmap(library, &slot->outline, &target)) return false;
  std::size_t pixels = static_cast<std::size_t>(width * height);
  if (g->capacity < static_cast<long long>(pixels)) {
    delete[] g->bitmap;
    g->bitmap = new (std::nothrow) unsigned char[pixels];
    g->capacity = g->bitmap ? static_cast<int>(pixels) : 0;
    if (!g->bitmap) return false;
  }
  vekTrueTypeUnpackBitmap(bits->data(), pitch, static_cast<int>(width), static_cast<int>(height), g->bitmap);
  g->width = static_cast<int>(width);
  g->height = static_cast<int>(height);
  g->xOffset = static_cast<int>(box.xMin / 64);
  g->yOffset = static_cast<int>(box.yMin / 64) + baseRow;
  g->hasBitmap = 1;
  return true;
}

// Loads and renders one glyph; a glyph that cannot be loaded keeps nothing,
// one that cannot be rendered only its advance.
void fillGlyph(FT_Face face, FT_UInt index, int baseRow, std::vector<unsigned char>* bits, long long* budget,
               VekGlyph* g) {
  if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO)) return;
  FT_GlyphSlot slot = face->glyph;
  g->advance = static_cast<int>(slot->advance.x / 64);
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) return;
  FT_BBox box;
  FT_Outline_Get_CBox(&slot->outline, &box);
  monochromeBox(&box);
  renderGlyph(slot->library, slot, box, baseRow, bits, budget, g);
}

}  // namespace

void vekTrueTypeUnpackBitmap(const unsigned char* bits, int pitch, int width, int height,
                             unsigned char* bytes) {
  // Eight pixels a step: each bit pattern's bytes, most significant bit first.
  static const auto kSpread = [] {
    std::array<std::array<unsigned char, 8>, 256> table{};
    for (int v = 0; v < 256; ++v)
      for (int i = 0; i < 8; ++i) table[v][i] = (v >> (7 - i)) & 1;
    return table;
  }();
  // FreeType's rows run top down; the cache's bottom up.
  for (int row = 0; row < height; ++row) {
    const unsigned char* in = bits + static_cast<std::size_t>(height - 1 - row) * pitch;
    unsigned char* out = bytes + static_cast<std::size_t>(row) * width;
    int whole = width / 8;
    for (int k = 0; k < whole; ++k) std::memcpy(out + 8 * k, kSpread[in[k]].data(), 8);
    for (int i = 8 * whole; i < width; ++i) out[i] = kSpread[in[whole]][i & 7];
  }
}

std::vector<std::string> vekTrueTypeCandidates(const std::string& name) {
  std::vector<std::string> paths = {name, vekFontDir() + "/" + name};
  // Without a system fonts folder there is no third place: not the root.
  if (std::string folder = vekWindowsFontsFolder(); !folder.empty()) paths.push_back(folder + "/" + name);
  return paths;
}

const std::string& vekFontDir() {
  static const std::string dir = [] {
    const char* value = std::getenv("VEKDIR");
    return std::string(value ? value : ".");
  }();
  return dir;
}

int vekTrueTypeFillCache(VekGlyphCache* cache, FT_Face face, FT_Size size) {
  auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
  auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  if (!head || !hhea || head->Units_Per_EM == 0) return 0;
  long long em = head->Units_Per_EM;
  long long xppem = size->metrics.x_ppem, yppem = size->metrics.y_ppem;
  // A face may claim sizes beyond int: they saturate.
  cache->ascent = vekSaturate(std::trunc(static_cast<double>(yppem) * hhea->Ascender / em + 0.5));
  cache->descent = vekSaturate(std::trunc(static_cast<double>(yppem) * hhea->Descender / em + 0.5));
  cache->height = vekSaturate((static_cast<long long>(hhea->Ascender) - hhea->Descender + hhea->Line_Gap) * yppem / em);
  cache->maxWidth = vekSaturate(static_cast<long long>(hhea->advance_Width_Max) * xppem / em);
  int baseRow = vekSaturate(static_cast<long long>(cache->height) - cache->ascent);
  bool mapped = chooseCharMap(face);
  std::vector<unsigned char> bits(2000);
  long long budget = kCacheBytesMax;
  for (int code = 0; code < 256; ++code) {
    VekGlyph& g = cache->glyphs[code];
    g = {.yOffset = 0, .xOffset = 0, .advance = 0, .width = 0, .height = 0, .bitmap = g.bitmap,
         .capacity = g.capacity, .hasBitmap = 0};
    fillGlyph(face, glyphIndex(face, mapped, code), baseRow, &bits, &budget, &g);
    if (g.hasBitmap) {
      cache->maxWidth = std::max(cache->maxWidth, g.width);
    } else {  // an earlier face's bitmap would escape the budget
      delete[] g.bitmap;
      g.bitmap = nullptr;
      g.capacity = 0;
    }
  }
  return 1;
}

namespace {

long long bitmapBytes(const VekFace& face) {
  long long bytes = 0;
  for (const VekGlyph& g : face.glyphs) bytes += g.capacity;
  return bytes;
}

// Puts a face that was in use at the front of the recent ones, dropping the
// oldest beyond the count or the bytes kept.
void keepRecent(VekGlyphCache* cache, VekGlyphCachePtr face) {
  std::vector<VekGlyphCachePtr>& recent = cache->recent;
  recent.insert(recent.begin(), std::move(face));
  long long bytes = 0;
  for (std::size_t i = 0; i < recent.size(); ++i) {
    bytes += bitmapBytes(*recent[i]);
    if (i >= kRecentMax || bytes > kRecentBytesMax) {
      recent.resize(i);
      break;
    }
  }
}

// Renders the face at `path` into a new cache; null when FreeType cannot.
VekGlyphCachePtr renderFace(const std::string& path, int size, double xDpi, double yDpi) {
  Engine engine;
  FT_F26Dot6 charSize = static_cast<FT_F26Dot6>(size) * 64;
  if (FT_Init_FreeType(&engine.library) || FT_New_Face(engine.library, path.c_str(), 0, &engine.face) ||
      FT_New_Size(engine.face, &engine.size) || FT_Activate_Size(engine.size) ||
      FT_Set_Char_Size(engine.face, charSize, charSize, static_cast<FT_UInt>(xDpi),
                       static_cast<FT_UInt>(yDpi)))
    return nullptr;
  VekGlyphCachePtr face(vekTrueTypeCacheCreate());
  if (!face || !vekTrueTypeFillCache(face.get(), engine.face, engine.size)) return nullptr;
  face->noFace = 0;
  ++facesRendered;
  return face;
}

}  // namespace

long vekTrueTypeFacesRendered() { return facesRendered; }

void vekTrueTypeOpen(VekGlyphCache* cache, const char* file, int size, double xRes, double yRes) {
  if (!cache || !file) return;
  std::string path = findFontFile(file);
  if (path.empty()) return;
  double xDpi = std::trunc(xRes * 25.4), yDpi = std::trunc(yRes * 25.4);
  if (!(xDpi >= 1 && xDpi <= 65535 && yDpi >= 1 && yDpi <= 65535)) return;
  std::string key = path + "\n" + std::to_string(size) + " " + std::to_string(static_cast<int>(xDpi)) + " " +
                    std::to_string(static_cast<int>(yDpi));
  if (!cache->noFace && cache->key == key) return;
  std::vector<VekGlyphCachePtr>& recent = cache->recent;
  auto kept = std::find_if(recent.begin(), recent.end(), [&](const VekGlyphCachePtr& f) { return f->key == key; });
  VekGlyphCachePtr face;
  if (kept != recent.end()) {
    face = std::move(*kept);
    recent.erase(kept);
  } else {
    face = renderFace(path, size, xDpi, yDpi);
    if (!face) return;
    face->key = std::move(key);
  }
  std::swap<VekFace>(*cache, *face);
  if (!face->noFace) keepRecent(cache, std::move(face));
}

void vekSimFont(int* typeface, int* style, int* size) {
  VekCanvasRecord* r = rec();
  if (*typeface >= 0 && *typeface < 4 && *style >= 0 && *style < 4) {
    std::string file = std::string(kFaceNames[*typeface]) + kStyleSuffixes[*style] + ".ttf";
    if (*size < 0) {
      double mm = 0, unused = 0;
      vekPixelToMm(-*size, 0, &mm, &unused);
      *size = vekSaturate(std::trunc(mm * 2.84));
    }
    vekTrueTypeOpen(activeCache(), file.c_str(), *size, r->xRes, r->yRes);
  }
  VekGlyphCache* cache = activeCache();
  if (cache && !cache->noFace) return;
  // No face: keep the canvas's font.
  *typeface = r->fontTypeface;
  *style = r->fontStyle;
  *size = r->fontSize;
}

void vekSimNativeFont(const char* text) {
  // "file, size": the file name up to the first comma, then the points.
  if (!text) return;
  std::string spec = text;
  std::size_t comma = spec.find(',');
  if (comma == std::string::npos || comma == 0) return;
  const char* digits = text + comma + 1;
  while (*digits == ' ' || *digits == '\t') ++digits;
  char* end = nullptr;
  long points = std::strtol(digits, &end, 10);
  if (end == digits || points == 0 || points != static_cast<int>(points)) return;
  VekCanvasRecord* r = rec();
  vekTrueTypeOpen(activeCache(), spec.substr(0, comma).c_str(), static_cast<int>(points), r->xRes, r->yRes);
}

void vekSimText(int x, int y, const char* text) {
  VekCanvasRecord* r = rec();
  VekGlyphCache* cache = activeCache();
  if (!cache || cache->noFace || !text) return;
  int w = 0, h = 0, x0 = 0, y0 = 0;
  vekSimTrueTypeTextSize(text, &w, &h);
  if (w <= 0 || h <= 0) return;
  vekSimTextOrigin(&x0, &y0, x, y, w);
  std::size_t n = static_cast<std::size_t>(w) * h;
  std::vector<unsigned char> red, green, blue;
  try {
    red.resize(n), green.resize(n), blue.resize(n);
  } catch (const std::bad_alloc&) {
    return;  // no room for the image: nothing is drawn
  }
  if (r->backOpacity == VEK_TRANSPARENT && r->ops.getImageRgb) {
    r->ops.getImageRgb(red.data(), green.data(), blue.data(), x0, y0, w, h);
  } else {
    std::fill(red.begin(), red.end(), static_cast<unsigned char>(r->background >> 16));
    std::fill(green.begin(), green.end(), static_cast<unsigned char>(r->background >> 8));
    std::fill(blue.begin(), blue.end(), static_cast<unsigned char>(r->background));
  }
  int mode = vekWriteMode(VEK_WRITE_REPLACE);
  long long pen = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
    const VekGlyph& g = cache->glyphs[*c];
    long long gx = pen + g.xOffset;
    if (g.hasBitmap && gx > -g.width && gx < w)
      vekTrueTypeBlendGlyph(g.width, g.height, g.bitmap, static_cast<int>(gx), g.yOffset, w, h, red.data(),
                            green.data(), blue.data());
    pen += g.advance;
  }
  vekWriteMode(mode);
  r->ops.putImageRectRgb(w, h, red.data(), green.data(), blue.data(), x0, y0, w, h, 0, w - 1, 0, h - 1);
}
