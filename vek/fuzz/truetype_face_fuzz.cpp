// Loads any bytes as a TrueType face into a glyph cache at two sizes and
// reads every cached bitmap back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "vek/vek_text.h"

namespace {

const std::string& facePath() {
  static const std::string path = "/tmp/vek_truetype_face_fuzz." + std::to_string(getpid()) + ".ttf";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(facePath().c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  VekGlyphCache* cache = vekTrueTypeCacheCreate();
  for (int points : {8, 12}) vekTrueTypeOpen(cache, facePath().c_str(), points, 3.78, 3.78);
  long ink = 0;
  for (const VekGlyph& g : cache->glyphs)
    if (g.hasBitmap)
      for (int i = 0; i < g.width * g.height; ++i) ink += g.bitmap[i];
  if (ink < 0) cache->noFace = 1;
  vekTrueTypeCacheKill(cache);
  return 0;
}
