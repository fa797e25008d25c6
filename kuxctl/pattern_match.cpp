// Pattern matching: the character tests both matchers share, and the choice
// of matcher for a machine.
#include <cstring>

#include "kuxctl/pattern.h"
#include "kuxctl/pattern_private.h"

namespace {

// Escape class numbers (their place in kuxPatternEscapeClasses).
enum EscapeClass { kWord, kNonWord, kDigit, kNonDigit, kNonSpace, kSpace, kBoundary, kLetter, kNonLetter };

// ASCII-only tests: bytes above 127 are neither letters nor digits, and byte 255 counts as space
// along with tab, blank and newline.
bool isLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isWord(unsigned char c) { return isLetter(c) || isDigit(c) || c == '_'; }
bool isSpace(unsigned char c) { return c == '\t' || c == ' ' || c == '\n' || c == 255; }
unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// The boundary class and unknown numbers accept no character; a boundary consumes nothing and is
// tested by kuxPatternZeroWidthHolds.
bool escapeClassAccepts(int cls, unsigned char c) {
  switch (cls) {
    case kWord: return isWord(c);
    case kNonWord: return !isWord(c);
    case kDigit: return isDigit(c);
    case kNonDigit: return !isDigit(c);
    case kNonSpace: return !isSpace(c);
    case kSpace: return isSpace(c);
    case kLetter: return isLetter(c);
    case kNonLetter: return !isLetter(c);
    default: return false;
  }
}

bool wordAt(const KuxPatternSubject& s, int pos) { return pos < s.length && isWord(s.text[pos]); }

// A boundary lies where word and non-word characters meet; in "ab c" it holds at 0, 2, 3 and 4.
bool wordBoundary(const KuxPatternSubject& s, int pos) {
  if (pos == 0) return wordAt(s, 0);
  return wordAt(s, pos - 1) != wordAt(s, pos);
}

bool sameCharacter(unsigned char a, unsigned char b, bool fold) {
  return a == b || (fold && lower(a) == lower(b));
}

// A class is a head state followed by its members up to the head's next1; a range member keeps its
// last character in next1, and a nonzero next2 on the head negates. With folding, 'q' falls in
// range A..Z since lowercase a..z holds it.
bool classAccepts(const KuxPatternMachine& m, int head, unsigned char c, bool fold) {
  const KuxPatternState& h = m.states[head];
  bool member = false;
  for (int i = head + 1; i < h.next1 && !member; ++i) {
    const KuxPatternState& st = m.states[i];
    if (st.kind == KUX_PATTERN_CLASS_MEMBER) {
      member = sameCharacter(c, st.ch, fold);
    } else if (st.kind == KUX_PATTERN_CLASS_RANGE) {
      unsigned char first = st.ch, last = static_cast<unsigned char>(st.next1);
      member = (c >= first && c <= last) ||
               (fold && lower(c) >= lower(first) && lower(c) <= lower(last));
    }
  }
  return member != (h.next2 != 0);
}

}  // namespace

bool kuxPatternIsZeroWidth(const KuxPatternState& st) {
  return st.kind == KUX_PATTERN_LINE_START || st.kind == KUX_PATTERN_LINE_END ||
         (st.kind == KUX_PATTERN_ESCAPE_CLASS && st.ch == kBoundary);
}

bool kuxPatternIsConsuming(const KuxPatternState& st) {
  return st.kind == KUX_PATTERN_ANY || st.kind == KUX_PATTERN_CHAR ||
         (st.kind == KUX_PATTERN_ESCAPE_CLASS && st.ch != kBoundary) ||
         st.kind == KUX_PATTERN_CLASS;
}

bool kuxPatternZeroWidthHolds(const KuxPatternState& st, const KuxPatternSubject& s, int pos) {
  // The boundary is the only other zero-width kind, so it is the fallthrough.
  if (st.kind == KUX_PATTERN_LINE_START) return pos == 0 || s.text[pos - 1] == '\n';
  if (st.kind == KUX_PATTERN_LINE_END) return pos == s.length || s.text[pos] == '\n';
  return wordBoundary(s, pos);
}

bool kuxPatternAccepts(const KuxPatternMachine& m, int s, unsigned char c, bool fold) {
  const KuxPatternState& st = m.states[s];
  switch (st.kind) {
    // Any character but newline.
    case KUX_PATTERN_ANY: return c != '\n';
    case KUX_PATTERN_CHAR: return sameCharacter(c, st.ch, fold);
    case KUX_PATTERN_ESCAPE_CLASS: return escapeClassAccepts(st.ch, c);
    case KUX_PATTERN_CLASS: return classAccepts(m, s, c, fold);
    default: return false;
  }
}

// The full 256-byte answer of kuxPatternAccepts, so a run can test a character with one lookup.
std::bitset<256> kuxPatternAcceptedSet(const KuxPatternMachine& m, int s, bool fold) {
  std::bitset<256> set;
  const KuxPatternState& st = m.states[size_t(s)];
  if (st.kind != KUX_PATTERN_CLASS) {
    for (int c = 0; c < 256; ++c) {
      auto u = static_cast<unsigned char>(c);
      set[u] = st.kind == KUX_PATTERN_CHAR           ? sameCharacter(u, st.ch, fold)
               : st.kind == KUX_PATTERN_ESCAPE_CLASS ? escapeClassAccepts(st.ch, u)
                                                     : u != '\n';  // any
    }
    return set;
  }
  // A class: its members' characters, then the negation.
  for (int i = s + 1; i < st.next1; ++i) {
    const KuxPatternState& member = m.states[size_t(i)];
    bool range = member.kind == KUX_PATTERN_CLASS_RANGE;
    if (!range && member.kind != KUX_PATTERN_CLASS_MEMBER) continue;  // never-matching members
    unsigned char first = member.ch;
    unsigned char last = range ? static_cast<unsigned char>(member.next1) : first;
    // Members are added exactly first; with folding every byte whose lowercase falls in the
    // lowercased range is added too.
    for (int c = first; c <= last; ++c) set[size_t(c)] = true;
    if (!fold) continue;
    for (int c = 0; c < 256; ++c) {
      unsigned char lc = lower(static_cast<unsigned char>(c));
      if (lc >= lower(first) && lc <= lower(last)) set[size_t(c)] = true;
    }
  }
  // Negation is applied once after all members, so it covers the folded characters as well.
  if (st.next2) set.flip();
  return set;
}

int kuxPatternMatchLength(const char* text, const KuxPatternMachine* machine, int start,
                          KuxPatternGroupCallback groupCallback, void* callbackData,
                          std::string* fill, int caseInsensitive) {
  // Cleared first so every refusal leaves the fill empty.
  if (fill) fill->clear();
  if (!text || !machine || machine->states.empty()) return KUX_PATTERN_NO_MATCH;
  KuxPatternSubject subject{reinterpret_cast<const unsigned char*>(text), int(strlen(text))};
  if (start < 0 || start > subject.length) return KUX_PATTERN_NO_MATCH;
  // A machine whose state 0 holds 'd' runs on the backtracking matcher, which takes the group
  // callback but neither fill nor the case flag.
  if (machine->states[0].ch == 'd')
    return kuxPatternBacktrackMatch(*machine, subject, start, groupCallback, callbackData);
  if (!machine->index) {  // states made by hand: derive what the matcher needs
    // The index is built on a copy of the states at every call, leaving the caller's machine
    // unchanged.
    KuxPatternMachine indexed{machine->states, nullptr};
    kuxPatternBuildIndex(&indexed);
    return kuxPatternStateListMatch(indexed, subject, start, fill, caseInsensitive != 0);
  }
  return kuxPatternStateListMatch(*machine, subject, start, fill, caseInsensitive != 0);
}
