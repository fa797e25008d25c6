// WINFONT parsing and the toolkit's font-name table.
#include "kux/win/kuxw_font.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct FontName {
  std::string name, description;
};

// Three families, four sizes, three styles, in that nesting.
const std::vector<FontName>& fontNames() {
  // The table is built once, on the first call, and lives for the program, so the pointers handed
  // out below stay valid.
  static const std::vector<FontName> table = [] {
    struct Family {
      const char *name, *face;
    };
    static const Family families[] = {
        {"HELVETICA", "Helvetica"}, {"COURIER", "Courier"}, {"TIMES", "Times New Roman"}};
    static const char* const styles[] = {"NORMAL", "ITALIC", "BOLD"};
    std::vector<FontName> rows;
    for (const Family& f : families)
      for (int size : {8, 10, 12, 14})
        for (const char* style : styles) {
          // NORMAL leaves the style part empty: HELVETICA_NORMAL_8 gives "Helvetica::8".
          std::string word = std::strcmp(style, "NORMAL") == 0 ? "" : style;
          // The name runs family, style, size, the description face, style, size. For example,
          // TIMES_BOLD_14 gives "Times New Roman:BOLD:14"; the table holds 3 x 4 x 3 = 36 rows.
          rows.push_back({std::string(f.name) + "_" + style + "_" + std::to_string(size),
                          std::string(f.face) + ":" + word + ":" + std::to_string(size)});
        }
    return rows;
  }();
  return table;
}

// Matching is exact and case-sensitive, so "bold" sets nothing.
void applyStyle(KuxwFont& font, const std::string& word) {
  if (word == "BOLD") font.bold = true;
  if (word == "ITALIC") font.italic = true;
  if (word == "UNDERLINE") font.underline = true;
  if (word == "STRIKEOUT") font.strikeout = true;
}

}  // namespace

std::optional<KuxwFont> kuxwParseWinFont(const char* description) {
  if (!description) return std::nullopt;
  const char* colon = std::strchr(description, ':');
  // Without a colon the whole text is the face and the size stays the default.
  size_t faceLength = colon ? static_cast<size_t>(colon - description) : std::strlen(description);
  if (faceLength > KUXW_FONT_FACE_MAX) return std::nullopt;
  KuxwFont font{std::string(description, faceLength), KUXW_FONT_DEFAULT_SIZE, false, false,
                false, false};
  if (!colon) return font;
  std::string rest = colon + 1;
  if (rest.size() > KUXW_FONT_REST_MAX) return std::nullopt;
  // Style words up to the one that ends with ':'; the size follows it.
  size_t at = 0;
  bool sizeFollows = false;
  // Words end at ',' or ':'; the first ':' ends the style list. For "Arial:BOLD,ITALIC:12", rest
  // is "BOLD,ITALIC:12": BOLD ends at ',' and ITALIC at ':', so the size is read from "12". For
  // "Arial::10" the first word is empty and ends at ':', so the size is 10.
  while (at < rest.size() && !sizeFollows) {
    size_t end = rest.find_first_of(",:", at);
    if (end == std::string::npos) end = rest.size();
    applyStyle(font, rest.substr(at, end - at));
    sizeFollows = end < rest.size() && rest[end] == ':';
    at = end + 1;
  }
  int size;
  // at can equal rest.size() when ':' is the last character; sscanf then reads an empty text,
  // fails, and the default size stays.
  if (sizeFollows && at <= rest.size() && std::sscanf(rest.c_str() + at, "%d", &size) == 1)
    font.size = size;
  return font;
}

// This is a linear search for the exact, case-sensitive name; the result points into the static
// table.
const char* kuxwFontNameDescription(const char* name) {
  if (!name) return nullptr;
  for (const FontName& row : fontNames())
    if (row.name == name) return row.description.c_str();
  return nullptr;
}

const char* kuxwFontDescriptionName(const char* description) {
  if (!description) return nullptr;
  for (const FontName& row : fontNames())
    if (row.description == description) return row.name.c_str();
  return nullptr;
}
