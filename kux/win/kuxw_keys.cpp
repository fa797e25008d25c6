// Key translation and key names.
#include "kux/win/kuxw_keys.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// These are the codes of one virtual key under each modifier; 0 means the key gives no code.
struct KeyRow {
  int virtualKey, plain, shifted, ctrl, alt;
};

// Alt codes of the letters A to Z (the PC scan code plus 256).
constexpr int kLetterAlt[26] = {286, 304, 302, 288, 274, 289, 290, 291, 279, 292, 293, 294, 306,
                                305, 280, 281, 272, 275, 287, 276, 278, 303, 273, 301, 277, 300};

// Each pseudo key is its character plus KUXW_PSEUDO_KEY_OFFSET, so 242 - 150 = 92 is the plain
// character in the same column and 274 - 150 = 124 the shifted one.
constexpr int kPseudoKeys[] = {242, 195, 211, 241, 243, 209, 189, 246, 194, 196, 197};
constexpr int kPseudoShiftedKeys[] = {274, 245, 193, 273, 275, 208, 184, 276, 210, 212, 213};
constexpr int kPseudoPlain[] = {92, 45, 61, 91, 93, 59, 39, 96, 44, 46, 47};
constexpr int kPseudoShifted[] = {124, 95, 43, 123, 125, 58, 34, 126, 60, 62, 63};
constexpr int kDigitShifted[] = {33, 64, 35, 36, 37, 94, 38, 42, 40, 41};  // keys 1..9, 0

// The 100 rows, in lookup order (the first row of a virtual key wins).
std::vector<KeyRow> buildKeyTable() {
  // These rows give codes for editing and navigation keys; a 0 column means no code for that
  // modifier.
  std::vector<KeyRow> rows = {
      {27, 27, 0, 0, 0},         {9, 9, 271, 404, 421},     {46, 339, 0, 403, 419},
      {8, 8, 0, 0, 0},           {13, 13, 270, 0, 0},       {32, 32, 464, 465, 0},
      {36, 327, 456, 375, 407},  {38, 328, 457, 397, 408},  {33, 329, 458, 388, 409},
      {37, 331, 459, 371, 411},  {39, 333, 460, 372, 413},  {35, 335, 461, 373, 415},
      {40, 336, 462, 401, 416},  {34, 337, 463, 374, 417},  {45, 338, 0, 402, 418},
  };
  for (int i = 0; i < 11; ++i) rows.push_back({kPseudoKeys[i], kPseudoPlain[i], kPseudoShifted[i], 0, 0});
  // Pseudo keys of shifted characters have plain 0, so without Shift or CapsLock they translate to
  // 0.
  for (int i = 0; i < 11; ++i) rows.push_back({kPseudoShiftedKeys[i], 0, kPseudoShifted[i], 0, 0});
  for (int i = 0; i < 10; ++i) {  // digit keys 1..9 then 0
    // The '0' key comes after '9', so the Alt codes 376..385 run over 1..9 and then 0.
    int digit = i == 9 ? '0' : '1' + i;
    rows.push_back({digit, digit, kDigitShifted[i], 0, 376 + i});
  }
  // F1 to F10 are virtual keys 112..121, each with four consecutive ranges of codes.
  for (int i = 0; i < 10; ++i) rows.push_back({112 + i, 315 + i, 340 + i, 350 + i, 360 + i});
  rows.push_back({122, 389, 391, 393, 395});
  rows.push_back({123, 390, 392, 394, 396});
  // The virtual key of a letter is its capital. Plain gives the lower case, and Ctrl gives 1..26,
  // so Ctrl+C gives 3.
  for (int i = 0; i < 26; ++i) rows.push_back({'A' + i, 'a' + i, 'A' + i, 1 + i, kLetterAlt[i]});
  constexpr int kPadKeys[] = {109, 110, 111, 107, 106}, kPadCodes[] = {45, 46, 47, 43, 42};
  for (int i = 0; i < 5; ++i) rows.push_back({kPadKeys[i], kPadCodes[i], 0, 0, 0});
  for (int i = 0; i < 10; ++i) {  // keypad 1..9 then 0
    int code = i == 9 ? '0' : '1' + i;
    // Keypad 0 is virtual key 96 and 1..9 are 97..105; plain and shifted give the same digit.
    rows.push_back({i == 9 ? 96 : 97 + i, code, code, 0, 376 + i});
  }
  return rows;
}

const std::vector<KeyRow>& keyTable() {
  static const std::vector<KeyRow> rows = buildKeyTable();
  return rows;
}

struct NameRow {
  std::string name;
  int code;
};

// The four codes belong to plain, Shift, Ctrl and Alt, in that order.
void addQuad(std::vector<NameRow>& rows, const std::string& key, std::array<int, 4> codes) {
  const char* prefixes[] = {"K_", "K_s", "K_c", "K_m"};
  for (int i = 0; i < 4; ++i) rows.push_back({prefixes[i] + key, codes[static_cast<size_t>(i)]});
}

// The 255 rows, in the order that decides the code-to-name direction.
std::vector<NameRow> buildNameTable() {
  // kuxKeyCodeToName takes the first row with a code, so the order of these rows decides which
  // name wins when codes repeat.
  std::vector<NameRow> rows = {
      {"K_exclam", 33},      {"K_quotedbl", 34},     {"K_numbersign", 35},  {"K_dollar", 36},
      {"K_percent", 37},     {"K_ampersand", 38},    {"K_quoteright", 39},  {"K_parenleft", 40},
      {"K_parentright", 41}, {"K_asterisk", 42},     {"K_plus", 43},        {"K_comma", 44},
      {"K_minus", 45},       {"K_period", 46},       {"K_slash", 47},       {"K_colon", 58},
      {"K_semicolon ", 59},  {"K_less", 60},         {"K_equal", 61},       {"K_greater", 62},
      {"K_question", 63},    {"K_bracketleft", 91},  {"K_backslash", 92},   {"K_bracketright", 93},
      {"K_circum", 94},      {"K_underscore", 95},   {"K_quoteleft", 96},   {"K_at", 64},
      {"K_braceleft", 123},  {"K_bar", 124},         {"K_braceright", 125}, {"K_tilde", 126},
  };
  for (int d = 0; d <= 9; ++d) {
    rows.push_back({"K_" + std::to_string(d), '0' + d});
    // Alt digits reuse the translation's codes: 376..384 for 1..9 and 385 for 0.
    rows.push_back({"K_m" + std::to_string(d), d == 0 ? 385 : 375 + d});
  }
  for (int i = 0; i < 26; ++i) {
    std::string upper(1, static_cast<char>('A' + i)), lower(1, static_cast<char>('a' + i));
    rows.push_back({"K_" + upper, 'A' + i});
    rows.push_back({"K_" + lower, 'a' + i});
    rows.push_back({"K_c" + upper, 1 + i});
    rows.push_back({"K_m" + upper, kLetterAlt[i]});
  }
  rows.insert(rows.end(), {{"K_ESC", 27}, {"K_BS", 8}, {"K_CR", 13}, {"K_sCR", 270}, {"K_SP", 32},
                           {"K_sSP", 464}, {"K_cSP", 465}, {"K_TAB", 9}, {"K_sTAB", 271},
                           {"K_cTAB", 404}, {"K_mTAB", 421}});
  addQuad(rows, "HOME", {327, 456, 375, 407});
  addQuad(rows, "UP", {328, 457, 397, 408});
  addQuad(rows, "PGUP", {329, 458, 388, 409});
  addQuad(rows, "LEFT", {331, 459, 371, 411});
  addQuad(rows, "RIGHT", {333, 460, 372, 413});
  addQuad(rows, "END", {335, 461, 373, 415});
  addQuad(rows, "DOWN", {336, 462, 401, 416});
  addQuad(rows, "PGDN", {337, 463, 374, 417});
  rows.insert(rows.end(), {{"K_INS", 338}, {"K_cINS", 402}, {"K_mINS", 418}, {"K_DEL", 339},
                           {"K_cDEL", 403}, {"K_mDEL", 419}, {"K_MIDDLE", 332}, {"K_cMIDDLE", 399}});
  for (int f = 1; f <= 10; ++f)
    addQuad(rows, "F" + std::to_string(f), {314 + f, 339 + f, 349 + f, 359 + f});
  addQuad(rows, "F11", {389, 391, 393, 395});
  addQuad(rows, "F12", {390, 392, 394, 396});
  return rows;
}

const std::vector<NameRow>& nameTable() {
  static const std::vector<NameRow> rows = buildNameTable();
  return rows;
}

}  // namespace

// The first row with the virtual key decides. Alt beats Ctrl, and Ctrl beats Shift. CapsLock with
// Shift cancels out, so 'A' with CapsLock alone gives 65 and with Shift as well gives 97; CapsLock
// also shifts digit and punctuation rows.
int kuxwTranslateKey(int virtualKey, KuxwModifiers m) {
  for (const KeyRow& row : keyTable()) {
    if (row.virtualKey != virtualKey) continue;
    if (m.alt) return row.alt;
    if (m.ctrl) return row.ctrl;
    return m.capsLock != m.shift ? row.shifted : row.plain;
  }
  return 0;
}

// The ranges cover the ASCII punctuation from '"' to '/', ':' to '?', '[' to '_' and '{' to '~';
// '!' and '@' fall outside them.
bool kuxwIsHookedPunctuation(int c) {
  return (c >= 34 && c <= 47) || (c >= 58 && c <= 63) || (c >= 91 && c <= 95) || (c >= 123 && c <= 126);
}

const char* kuxKeyCodeToName(int code) {
  // Codes 8, 9 and 13 are also the Ctrl letters K_cH, K_cI and K_cM, which come earlier in the
  // table, so they are answered here first.
  switch (code) {
    case 8: return "K_BS";
    case 9: return "K_TAB";
    case 13: return "K_CR";
    default: break;
  }
  for (const NameRow& row : nameTable())
    if (row.code == code) return row.name.c_str();
  // The code is cut to a char, so code 0 gives an empty text; every call that reaches here
  // overwrites the same buffer.
  static char single[2];
  single[0] = static_cast<char>(code);
  single[1] = 0;
  return single;
}

int kuxKeyNameToCode(const char* name) {
  if (!name) return 0;
  for (const NameRow& row : nameTable())
    if (row.name == name) return row.code;
  // An empty name gives 0.
  return static_cast<unsigned char>(name[0]);
}

// Only the virtual-key table is counted here, not the name table.
int kuxwKeyRowCount() { return static_cast<int>(keyTable().size()); }

// code is written only for a valid index.
const char* kuxwKeyNameAt(int index, int* code) {
  const std::vector<NameRow>& rows = nameTable();
  if (index < 0 || index >= static_cast<int>(rows.size())) return nullptr;
  *code = rows[static_cast<size_t>(index)].code;
  return rows[static_cast<size_t>(index)].name.c_str();
}
