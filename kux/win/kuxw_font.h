// Font descriptions: the WINFONT text "face:STYLE,STYLE:size" and the
// toolkit's font names (HELVETICA_BOLD_12 and the like).
#pragma once

#include <optional>
#include <string>

struct KuxwFont {
  std::string face;
  int size;  // points
  bool bold, italic, underline, strikeout;
};

enum : int {
  KUXW_FONT_FACE_MAX = 33,  // characters of a face
  KUXW_FONT_REST_MAX = 35,  // "BOLD,ITALIC,UNDERLINE,STRIKEOUT:999"
  KUXW_FONT_DEFAULT_SIZE = 9,
};

// Empty for NULL, a face over KUXW_FONT_FACE_MAX characters or a style and
// size part over KUXW_FONT_REST_MAX. Unknown style words are ignored; a
// missing or unreadable size gives KUXW_FONT_DEFAULT_SIZE.
std::optional<KuxwFont> kuxwParseWinFont(const char* description);

// The description of a toolkit font name ("COURIER_ITALIC_10" gives
// "Courier:ITALIC:10"), or NULL; and the reverse.
const char* kuxwFontNameDescription(const char* name);
const char* kuxwFontDescriptionName(const char* description);
