// Key translation under every modifier combination, and the key names.
#include "kux/win/kuxw_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

constexpr KuxwModifiers kNone{}, kShift{.shift = true}, kCtrl{.ctrl = true}, kAlt{.alt = true},
    kCaps{.capsLock = true}, kCapsShift{.shift = true, .capsLock = true},
    kCtrlAltShift{.shift = true, .ctrl = true, .alt = true};

TEST(KuxwKeys, TranslationByModifiers) {
  const struct {
    int virtualKey;
    KuxwModifiers modifiers;
    int code;
  } cases[] = {
      {'A', kNone, 'a'},          {'A', kShift, 'A'},          {'A', kCaps, 'A'},
      {'A', kCapsShift, 'a'},     {'S', kCtrl, 19},            {'S', kAlt, 287},
      {'Z', kCtrl, 26},           {'Z', kAlt, 300},            {'A', kCtrlAltShift, 286},  // Alt first
      {'1', kNone, '1'},          {'1', kShift, '!'},          {'1', kCaps, '!'},  // Caps shifts digits too
      {'0', kShift, ')'},         {'0', kAlt, 385},            {'9', kAlt, 384},
      {13, kNone, 13},            {13, kShift, 270},           {13, kCtrl, 0},
      {9, kShift, 271},           {9, kCtrl, 404},             {9, kAlt, 421},
      {46, kNone, 339},           {46, kShift, 0},             {27, kAlt, 0},
      {112, kNone, 315},          {121, kCtrl, 359},           {122, kShift, 391},
      {123, kAlt, 396},           {38, kNone, 328},            {40, kShift, 462},
      {36, kCtrl, 375},           {32, kShift, 464},           {32, kCtrl, 465},
      {209 /* ';' + 150 */, kNone, ';'},                       {209, kShift, ':'},
      {208 /* ':' + 150 */, kNone, 0},                         {208, kShift, ':'},
      {189 /* '\'' + 150, also the minus key */, kNone, '\''}, {242, kNone, '\\'},
      {109, kNone, '-'},          {109, kShift, 0},            {97, kShift, '1'},
      {96, kNone, '0'},           {96, kAlt, 385},             {200, kNone, 0},
      {0, kNone, 0},              {91, kNone, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kuxwTranslateKey(c.virtualKey, c.modifiers), c.code)
        << "vk " << c.virtualKey << " shift " << c.modifiers.shift << " ctrl " << c.modifiers.ctrl
        << " alt " << c.modifiers.alt << " caps " << c.modifiers.capsLock;
}

TEST(KuxwKeys, EveryRowTranslatesIntoANamedCode) {
  EXPECT_EQ(kuxwKeyRowCount(), 100);
  // Every code the translation can give has a name that maps back to it
  // (8, 9 and 13 through their key names), so a key callback can bind it.
  for (int vk = 0; vk < 300; ++vk)
    for (KuxwModifiers m : {kNone, kShift, kCtrl, kAlt}) {
      int code = kuxwTranslateKey(vk, m);
      if (code == 0) continue;
      const char* name = kuxKeyCodeToName(code);
      EXPECT_EQ(kuxKeyNameToCode(name), code) << "vk " << vk << " name " << name;
      EXPECT_GT(strlen(name), 1u) << "code " << code << " has no row";
    }
}

TEST(KuxwKeys, NamesBothWays) {
  int count = 0, code = 0;
  std::set<std::string> names;
  while (const char* name = kuxwKeyNameAt(count, &code)) {
    names.insert(name);
    ++count;
  }
  EXPECT_EQ(count, 255);
  EXPECT_EQ(names.size(), 255u);  // no name twice
  const struct {
    const char* name;
    int code;
  } cases[] = {
      {"K_semicolon ", 59}, {"K_cS", 19},     {"K_mA", 286},     {"K_m0", 385},   {"K_m1", 376},
      {"K_m9", 384},        {"K_F1", 315},    {"K_sF10", 349},   {"K_mF12", 396}, {"K_cMIDDLE", 399},
      {"K_sTAB", 271},      {"K_parentright", 41}, {"K_at", 64}, {"K_z", 122},    {"K_DEL", 339},
      {"K_PGDN", 337},      {"K_cPGUP", 388},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kuxKeyNameToCode(c.name), c.code) << c.name;
    EXPECT_STREQ(kuxKeyCodeToName(c.code), c.name) << c.code;
  }
  // Codes in two rows give the key's own name; Ctrl+H, I, M give it too.
  EXPECT_STREQ(kuxKeyCodeToName(8), "K_BS");
  EXPECT_STREQ(kuxKeyCodeToName(9), "K_TAB");
  EXPECT_STREQ(kuxKeyCodeToName(13), "K_CR");
  EXPECT_EQ(kuxKeyNameToCode("K_cH"), 8);
  EXPECT_EQ(kuxKeyNameToCode("K_cM"), 13);
  // The semicolon's name carries its blank: the bare name is no row.
  EXPECT_EQ(kuxKeyNameToCode("K_semicolon"), 'K');
  EXPECT_EQ(kuxKeyNameToCode("k_cs"), 'k');  // names are case-sensitive
  EXPECT_EQ(kuxKeyNameToCode(""), 0);
  // A code without a row: its character.
  EXPECT_STREQ(kuxKeyCodeToName(200), "\xC8");
  EXPECT_STREQ(kuxKeyCodeToName('!'), "K_exclam");
}

TEST(KuxwKeys, HookedPunctuation) {
  std::string hooked;
  for (int c = 32; c < 127; ++c)
    if (kuxwIsHookedPunctuation(c)) hooked += static_cast<char>(c);
  EXPECT_EQ(hooked, "\"#$%&'()*+,-./:;<=>?[\\]^_{|}~");
}

}  // namespace
