// Reads any text as a stroke-font file; a font that loads has every stroke
// walked, so a glyph pointing outside its table shows.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vek/vek_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VekVectorFont* font = vekVectorFontCreate();
  if (!font) return 0;
  if (vekVectorFontRead(std::string(reinterpret_cast<const char*>(data), size), font)) {
    long sum = font->height + font->ascent + font->descent;
    for (int code = 0; code < 256; ++code) {
      const VekStrokeGlyph& g = font->glyphs[code];
      for (int i = 0; i < 3 * g.strokeCount; ++i) sum += g.strokes[i];
    }
    if (sum == 0x7fffffff) font->xHeight = 0;  // keeps the walk
  }
  vekVectorFontKill(font);
  return 0;
}
