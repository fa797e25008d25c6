// Pattern compiler: recursive descent over the pattern, appending states.
//
// Every new state defaults to leading to the state made after it, so a
// sequence needs no links. Each parse step returns its "way in", the state
// where a match of it starts; when that is not its first state (a starred,
// optional or alternated part), the state before it is pointed there.
#include <cstdio>
#include <cstring>
#include <new>

#include "kuxctl/pattern.h"
#include "kuxctl/pattern_private.h"

namespace {

enum Special {
  kAlternation,
  kStar,
  kPlus,
  kGroupOpen,
  kGroupClose,
  kClassOpen,
  kClassClose,
  kRange,
  kNegation,
  kEscape,
  kAny,
  kOptional,
  kLineStart,
  kLineEnd,
  kMarkOpen,
  kMarkClose,
  kNot,
  kSpecialCount
};

char special[kSpecialCount] = {'|', '*', '+', '(', ')', '[', ']', '-', '^',
                               '/', '.', '?', '^', '$', '{', '}', '~'};

// The backtracking matcher keeps the open marked groups of a path; the
// language allows this many open at once.
constexpr int kOpenMarksMax = 29;
// A group number is one byte of its state.
constexpr int kMarkedGroupsMax = 256;
// Plain groups and "~" nest by recursion on the native stack; deeper
// nesting than this is refused rather than risking the stack.
constexpr int kNestingMax = 500;

constexpr int kError = -1;

struct Compiler {
  const char* pattern;
  size_t pos = 0;
  std::vector<KuxPatternState>& states;
  int markedGroups = 0;
  int openMarks = 0;
  int nesting = 0;

  char current() const { return pattern[pos]; }
  bool at(Special s) const { return pattern[pos] != '\0' && pattern[pos] == special[s]; }
  bool atEnd() const { return pattern[pos] == '\0'; }

  int add(unsigned char ch, int kind) {
    int n = int(states.size());
    states.push_back({ch, kind, n + 1, n + 1});
    return n;
  }

  // Points the links of state `from` that lead to `oldTarget` at `newTarget`.
  void redirect(int from, int oldTarget, int newTarget) {
    KuxPatternState& s = states[from];
    if (s.next1 == oldTarget) s.next1 = newTarget;
    if (s.next2 == oldTarget) s.next2 = newTarget;
  }

  // Characters that cannot start a primary.
  bool atPrimaryStop() const {
    return atEnd() || at(kAlternation) || at(kGroupClose) || at(kStar) || at(kClassClose) ||
           at(kMarkClose) || at(kPlus);
  }

  int expression();
  int term();
  int factor();
  int primary();
  int nested(Special close);
  int escape();
  int characterClass();
  bool escapedClassCharacter(unsigned char* out);
  bool readNumber(int digits, int base, int* value);
};

int Compiler::expression() {
  int wayIn = term();
  if (wayIn == kError || !at(kAlternation)) return wayIn;
  ++pos;
  int branch = add(0, KUX_PATTERN_BRANCH);
  int right = expression();
  if (right == kError) return kError;
  int join = add(0, KUX_PATTERN_BRANCH);
  states[branch].next1 = wayIn;
  states[branch].next2 = right;
  redirect(branch - 1, branch, join);  // the left side's last state
  return branch;
}

int Compiler::term() {
  int wayIn = factor();
  if (wayIn == kError) return kError;
  while (!atPrimaryStop()) {
    int first = int(states.size());
    int in = factor();
    if (in == kError) return kError;
    if (in != first) redirect(first - 1, first, in);
  }
  if (!(atEnd() || at(kAlternation) || at(kGroupClose) || at(kMarkClose))) return kError;
  return wayIn;
}

int Compiler::factor() {
  int wayIn = primary();
  if (wayIn == kError) return kError;
  if (at(kStar) || at(kPlus)) {
    bool star = at(kStar);
    ++pos;
    int branch = add(0, KUX_PATTERN_BRANCH);  // next1 leaves, next2 repeats
    states[branch].next2 = wayIn;
    return star ? branch : wayIn;
  }
  if (at(kOptional)) {
    ++pos;
    int branch = add(0, KUX_PATTERN_BRANCH);
    int after = add(0, KUX_PATTERN_BRANCH);
    states[branch].next1 = after;
    states[branch].next2 = wayIn;
    redirect(branch - 1, branch, after);  // the optional part's last state
    return branch;
  }
  return wayIn;
}

// The expression of a group up to its closing character.
int Compiler::nested(Special close) {
  if (++nesting > kNestingMax) return kError;
  ++pos;
  int wayIn = expression();
  if (wayIn == kError || !at(close)) return kError;
  ++pos;
  --nesting;
  return wayIn;
}

int Compiler::primary() {
  if (atPrimaryStop()) return kError;
  if (at(kGroupOpen)) return nested(kGroupClose);
  if (at(kMarkOpen)) {
    if (openMarks == kOpenMarksMax || markedGroups == kMarkedGroupsMax) return kError;
    int group = markedGroups++;
    ++openMarks;
    int open = add(group, KUX_PATTERN_GROUP_START);
    int wayIn = nested(kMarkClose);
    if (wayIn == kError) return kError;
    --openMarks;
    add(group, KUX_PATTERN_GROUP_END);
    states[open].next1 = states[open].next2 = wayIn;
    return open;
  }
  if (at(kNot)) {
    if (++nesting > kNestingMax) return kError;
    ++pos;
    int open = add(0, KUX_PATTERN_NOT_START);
    int wayIn = primary();
    if (wayIn == kError) return kError;
    --nesting;
    int close = add(0, KUX_PATTERN_NOT_END);
    states[open].next1 = wayIn;
    states[open].next2 = close;
    return open;
  }
  if (at(kClassOpen)) return characterClass();
  if (at(kEscape)) return escape();
  int kind = at(kAny)         ? KUX_PATTERN_ANY
             : at(kLineStart) ? KUX_PATTERN_LINE_START
             : at(kLineEnd)   ? KUX_PATTERN_LINE_END
                              : KUX_PATTERN_CHAR;
  unsigned char ch = kind == KUX_PATTERN_CHAR ? static_cast<unsigned char>(current()) : 0;
  ++pos;
  return add(ch, kind);
}

// Reads exactly `digits` digits of `base` after the current character.
bool Compiler::readNumber(int digits, int base, int* value) {
  int v = 0;
  for (int i = 1; i <= digits; ++i) {
    char c = pattern[pos + i];
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : base;
    if (d >= base) return false;  // also stops at the pattern's end
    v = v * base + d;
  }
  *value = v;
  return true;
}

int Compiler::escape() {
  ++pos;
  char c = current();
  if (c == '\0') return kError;
  if (const char* cls = strchr(kuxPatternEscapeClasses, c)) {
    ++pos;
    return add(static_cast<unsigned char>(cls - kuxPatternEscapeClasses), KUX_PATTERN_ESCAPE_CLASS);
  }
  int code = static_cast<unsigned char>(c);
  size_t length = 1;
  if (c == 'e') {
    code = 27;
  } else if (c == 'n') {
    code = '\n';
  } else if (c == 't') {
    code = '\t';
  } else if (c == 'o') {
    if (!readNumber(3, 8, &code) || code > 255) return kError;
    length = 4;
  } else if (c == 'x') {
    if (!readNumber(2, 16, &code)) return kError;
    length = 3;
  } else if (c >= '0' && c <= '9') {
    --pos;  // the escape's digit is the first of the three
    bool read = readNumber(3, 10, &code);
    ++pos;
    if (!read) return kError;
    if (code > 255) {
      fputs("EE", stdout);
      return kError;
    }
    length = 3;
  }
  pos += length;
  return add(static_cast<unsigned char>(code), KUX_PATTERN_CHAR);
}

// The character after an escape inside a class: /e, /n, /t, or itself.
bool Compiler::escapedClassCharacter(unsigned char* out) {
  ++pos;
  char c = current();
  if (c == '\0') return false;
  *out = c == 'e' ? 27 : c == 'n' ? '\n' : c == 't' ? '\t' : static_cast<unsigned char>(c);
  ++pos;
  return true;
}

int Compiler::characterClass() {
  ++pos;
  int head = add(0, KUX_PATTERN_CLASS);
  int negated = 0;
  if (at(kNegation)) {
    negated = 1;
    ++pos;
  }
  if (at(kRange)) return kError;
  while (!at(kClassClose)) {
    char c = current();
    if (c == '\0' || c == '\n') return kError;
    unsigned char member;
    if (at(kEscape)) {
      if (!escapedClassCharacter(&member)) return kError;
      add(member, KUX_PATTERN_CLASS_MEMBER);
    } else if (at(kRange)) {
      // Turns the single character before it into a range.
      ++pos;
      KuxPatternState& before = states.back();
      if (before.kind != KUX_PATTERN_CLASS_MEMBER || at(kClassClose)) return kError;
      unsigned char last;
      c = current();
      if (c == '\0' || c == '\n') return kError;
      if (at(kEscape)) {
        if (!escapedClassCharacter(&last)) return kError;
      } else {
        last = static_cast<unsigned char>(c);
        ++pos;
      }
      before.kind = KUX_PATTERN_CLASS_RANGE;
      before.next1 = last;
    } else if (at(kLineStart) || at(kLineEnd)) {
      // Members that never match.
      add(0, at(kLineStart) ? KUX_PATTERN_LINE_START : KUX_PATTERN_LINE_END);
      ++pos;
    } else {
      add(static_cast<unsigned char>(c), KUX_PATTERN_CLASS_MEMBER);
      ++pos;
    }
  }
  ++pos;
  int end = add(0, KUX_PATTERN_BRANCH);
  states[head].next1 = end;
  states[head].next2 = negated;
  return head;
}

}  // namespace

int kuxPatternCompile(const char* pattern, KuxPatternMachine** machine) {
  if (!machine) return -2;
  *machine = nullptr;
  if (!pattern) return -3;
  KuxPatternMachine* m = new (std::nothrow) KuxPatternMachine;
  if (!m) return -2;
  try {
    Compiler compiler{.pattern = pattern, .states = m->states};
    compiler.add('e', KUX_PATTERN_BRANCH);
    int wayIn = compiler.expression();
    if (wayIn == kError) {
      delete m;
      return -3;
    }
    int final = compiler.add(0, KUX_PATTERN_BRANCH);
    m->states[final].next1 = m->states[final].next2 = 0;
    m->states[0] = {static_cast<unsigned char>(compiler.markedGroups ? 'd' : 'e'),
                    KUX_PATTERN_BRANCH, wayIn, final + 1};
    if (!compiler.markedGroups) kuxPatternBuildIndex(m);
  } catch (const std::bad_alloc&) {
    delete m;
    return -2;
  }
  *machine = m;
  return 0;
}

void kuxPatternFree(KuxPatternMachine* machine) { delete machine; }

int kuxPatternSetSpecialChar(int position, char character) {
  if (position < 0 || position >= kSpecialCount) return 0;
  special[position] = character;
  return 1;
}
