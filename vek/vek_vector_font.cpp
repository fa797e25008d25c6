// Stroke-font records and font files. A font file is text: an optional
// name line, the metrics height, ascent, x-height and descent, then glyph
// headers (code, advance, half advance, stroke count) each followed by its
// strokes (operation character, x, y). The file is outside input: every
// number is range-checked and a damaged file leaves the record untouched.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string_view>

#include "vek/vek_text.h"

namespace {

constexpr std::size_t kNameMax = 255;
// Far above any real stroke font; bounds what a file can make us hold.
constexpr long kFileMax = 16L << 20;
// Metrics far beyond any stroke (a signed byte), so that their sums and
// negations in drawing stay within int.
constexpr int kMetricMax = 32767;

enum class Read { ok, missing, damaged };

// Formatted input over the file's text, as "%d", "%c" and "%[^\n]" read it.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  void skipSpace() {
    while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
  }
  // An int; `missing` where no number stands, `damaged` when it overflows.
  Read number(long long low, long long high, int* value) {
    skipSpace();
    std::size_t p = at_;
    bool negative = p < text_.size() && text_[p] == '-';
    if (p < text_.size() && (text_[p] == '-' || text_[p] == '+')) ++p;
    if (p >= text_.size() || !isDigit(text_[p])) return Read::missing;
    long long v = 0;
    for (; p < text_.size() && isDigit(text_[p]); ++p) {
      v = v * 10 + (text_[p] - '0');
      if (v > 1LL << 32) return Read::damaged;
    }
    at_ = p;
    if (negative) v = -v;
    if (v < low || v > high) return Read::damaged;
    *value = static_cast<int>(v);
    return Read::ok;
  }
  Read numbers(int* values, int n, long long low = INT32_MIN, long long high = INT32_MAX) {
    for (int i = 0; i < n; ++i)
      if (Read r = number(low, high, &values[i]); r != Read::ok) return r;
    return Read::ok;
  }
  bool character(char* c) {
    skipSpace();
    if (at_ >= text_.size()) return false;
    *c = text_[at_++];
    return true;
  }
  std::string_view line() {
    skipSpace();
    std::size_t end = text_.find('\n', at_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view s = text_.substr(at_, end - at_);
    at_ = end;
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    return s;
  }

 private:
  static bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  std::string_view text_;
  std::size_t at_ = 0;
};

// The strokes of one glyph: `count` triples, each coordinate a signed byte.
bool readStrokes(Scanner* in, int count, std::vector<signed char>* strokes) {
  strokes->clear();
  for (int i = 0; i < count; ++i) {
    char op = 0;
    int xy[2];
    if (!in->character(&op)) return false;
    for (int& v : xy)
      if (in->number(-128, 127, &v) != Read::ok) return false;
    strokes->insert(strokes->end(), {static_cast<signed char>(op), static_cast<signed char>(xy[0]),
                                     static_cast<signed char>(xy[1])});
  }
  return true;
}

bool readFile(const std::string& path, std::string* text) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return false;
  text->clear();
  char buffer[4096];
  std::size_t n;
  bool ok = true;
  while (ok && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text->append(buffer, n);
    ok = text->size() <= static_cast<std::size_t>(kFileMax);
  }
  ok = ok && !std::ferror(file);
  std::fclose(file);
  if (!ok) text->clear();  // an unreadable file reads as a damaged one
  return true;
}

}  // namespace

void vekVectorFontDefault(VekVectorFont* font) {
  font->ownedGlyphs.reset();
  font->name = "Simplex II";
  font->glyphs = vekSimplexGlyphs();
  font->height = 28;
  font->ascent = 28;
  font->xHeight = 14;
  font->descent = -7;
  font->scaleX = font->scaleY = 1.0;
  font->dirCos = 1.0;
  font->dirSin = 0.0;
  font->charSpacing = 1;
  font->lineSpacing = 1;
}

VekVectorFont* vekVectorFontCreate() {
  auto* font = new (std::nothrow) VekVectorFont{};
  if (font) vekVectorFontDefault(font);
  return font;
}

int vekVectorFontRead(const std::string& text, VekVectorFont* font) {
  Scanner in(text);
  std::string name = "Unknown";
  int metrics[4];
  Read r = in.numbers(metrics, 4, -kMetricMax, kMetricMax);
  if (r == Read::missing) {
    in = Scanner(text);
    std::string_view line = in.line();
    if (line.empty() || line.size() > kNameMax) return 0;
    name = line;
    r = in.numbers(metrics, 4, -kMetricMax, kMetricMax);
  }
  // The height divides every size request.
  if (r != Read::ok || metrics[0] == 0) return 0;
  auto table = std::unique_ptr<VekStrokeTable>(new (std::nothrow) VekStrokeTable{});
  if (!table) return 0;
  for (;;) {
    int header[4];  // code, advance, half advance, stroke count
    r = in.numbers(header, 4);
    if (r == Read::missing) break;
    if (r == Read::damaged || header[0] < 0 || header[0] > 255 || header[3] < 0) return 0;
    VekStrokeGlyph& glyph = table->glyphs[header[0]];
    glyph = {.advance = header[1], .halfAdvance = header[2], .strokeCount = header[3], .strokes = nullptr};
    if (!readStrokes(&in, header[3], &table->strokes[header[0]])) return 0;
  }
  for (int code = 0; code < 256; ++code)
    if (table->glyphs[code].strokeCount > 0) table->glyphs[code].strokes = table->strokes[code].data();
  font->name = std::move(name);
  font->height = metrics[0];
  font->ascent = metrics[1];
  font->xHeight = metrics[2];
  font->descent = metrics[3];
  font->glyphs = table->glyphs;
  font->ownedGlyphs = std::move(table);
  return 1;
}

const char* vekVectorFontLoad(VekVectorFont* font, const char* fileName) {
  if (fileName && font->fileName == fileName) return font->name.c_str();
  std::string text;
  if (fileName && (readFile(fileName, &text) || readFile(vekFontDir() + "/" + fileName, &text)) &&
      vekVectorFontRead(text, font)) {
    font->fileName = fileName;
    return font->name.c_str();
  }
  vekVectorFontDefault(font);
  font->fileName.clear();
  return fileName ? nullptr : font->name.c_str();
}
