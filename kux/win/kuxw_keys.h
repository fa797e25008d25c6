// The toolkit's key codes: translation from a virtual key and a snapshot of
// the modifiers, and key names in both directions. Plain logic; the driver
// takes the snapshot (GetKeyState) when the message leaves the queue.
#pragma once

struct KuxwModifiers {
  bool shift = false, ctrl = false, alt = false, capsLock = false;
};

// Pseudo virtual keys stand for typed punctuation: its character + 150.
constexpr int KUXW_PSEUDO_KEY_OFFSET = 150;

// The key code of a virtual key under the modifiers; 0 for a key without a row.
int kuxwTranslateKey(int virtualKey, KuxwModifiers modifiers);
// True for the typed punctuation the message hook reports through a pseudo key.
bool kuxwIsHookedPunctuation(int character);

// The key's name; a code without a row gives a one-character text in a
// static buffer, valid until the next such call.
const char* kuxKeyCodeToName(int code);
// The code of the first row with that exact name; any other name gives its
// first character.
int kuxKeyNameToCode(const char* name);

// The rows of both tables, for listings.
int kuxwKeyRowCount();
// Name and code of a key-name row; NULL past the last row.
const char* kuxwKeyNameAt(int index, int* code);
