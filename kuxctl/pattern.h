// The extra controls' pattern engine: a small regular-expression language
// compiled into a table of states (a "machine") and run over texts.
//
// Besides "match" and "no match" a run can answer "partial": the text ended
// while the pattern could still go on, so an edit that is merely incomplete
// can be accepted. The state-list matcher also completes the fixed characters
// that must follow (the fill) and can ignore case; machines with marked
// groups run on a backtracking matcher that reports the groups' spans.
//
// Pattern language (default special characters; each can be replaced with
// kuxPatternSetSpecialChar):
//   a|b  alternation        P*  zero or more      P+  one or more
//   P?   optional           (E) plain group       {E} marked group
//   [..] class ("[^..]" negated, "a-z" ranges)    .   any but newline
//   ^ $  start, end of line  ~P  not (parsed; no matcher gives it a meaning)
//   /    escape: /w /W /d /D /s /S /l /L classes, /b word boundary,
//        /e /n /t, /oOOO octal, /xHH hex, /DDD decimal, /c the character c
//
// One thread: the special-character table, the search cache and the result
// records are process-wide and unlocked.
#pragma once

#include <memory>
#include <string>
#include <vector>

// State kinds.
enum KuxPatternKind {
  KUX_PATTERN_BRANCH = 1,        // pass-through (next1 == next2) or branch; the final state
  KUX_PATTERN_ANY = 2,           // any character but newline
  KUX_PATTERN_CHAR = 3,          // the literal ch
  KUX_PATTERN_ESCAPE_CLASS = 4,  // escape class number ch (order of kuxPatternEscapeClasses)
  KUX_PATTERN_CLASS = 5,         // class head: next1 = its end state, next2 = 1 when negated
  KUX_PATTERN_CLASS_RANGE = 50,  // member range from ch to the character in next1
  KUX_PATTERN_CLASS_MEMBER = 51, // member ch
  KUX_PATTERN_LINE_START = 6,
  KUX_PATTERN_LINE_END = 7,
  KUX_PATTERN_GROUP_START = 71,  // marked group ch opens
  KUX_PATTERN_GROUP_END = 72,    // marked group ch closes
  KUX_PATTERN_NOT_START = 81,    // the two markers of "~"
  KUX_PATTERN_NOT_END = 82,
};

// The escape classes by number: word character, non-word, digit, non-digit,
// non-space, space, word boundary (consumes nothing), letter, non-letter.
inline constexpr char kuxPatternEscapeClasses[] = "wWdDSsblL";

struct KuxPatternState {
  unsigned char ch;  // character, class number, group number or the entry's mark
  int kind;          // KuxPatternKind
  int next1;         // the following state
  int next2;         // the other following state of a branch, or a flag
};

// State 0 is the entry: kind 1, next1 = the pattern's first state, next2 = the
// number of states, ch 'd' when the pattern has marked groups (backtracking
// matcher), else 'e'. Reaching state 0 again means acceptance.
struct KuxPatternIndex;  // what the compiler derives for the matcher
struct KuxPatternMachine {
  std::vector<KuxPatternState> states;
  std::shared_ptr<const KuxPatternIndex> index;
};

// Compiles a pattern. Returns 0 with *machine set (the caller frees it with
// kuxPatternFree), -2 when the machine cannot be allocated, -3 on a syntax
// error; *machine is NULL on failure. A decimal escape above 255 also writes
// "EE" to the standard output.
int kuxPatternCompile(const char* pattern, KuxPatternMachine** machine);
void kuxPatternFree(KuxPatternMachine* machine);

// Replaces the special character at a position 0 to 16 (the order of the
// language above: | * + ( ) [ ] - ^(negation) / . ? ^ $ { } ~); 1, or 0 for a
// position outside the table.
int kuxPatternSetSpecialChar(int position, char character);

// Called once per marked group that closed on the successful path, in the
// order the groups closed, when first <= last (positions in the text).
typedef void (*KuxPatternGroupCallback)(int group, int first, int last, const char* text,
                                        void* data);

// Result codes besides lengths.
constexpr int KUX_PATTERN_NO_MATCH = -1;
constexpr int KUX_PATTERN_PARTIAL = -4;

// The length of the match that begins at start (the longest for the
// state-list matcher, the first path found for the backtracking one), -1 for
// none, or -4 (state-list matcher only) when the text ended while the match
// could go on. When fill is not NULL it is cleared and, on -4, receives the
// fixed characters that must follow. The backtracking matcher (machines with
// marked groups) ignores fill and caseInsensitive and also answers -1 when a
// path grows past its limits.
int kuxPatternMatchLength(const char* text, const KuxPatternMachine* machine, int start,
                          KuxPatternGroupCallback groupCallback, void* callbackData,
                          std::string* fill, int caseInsensitive);

// The search driver. A pattern beginning with "%" finds all matches (after
// each match the walk goes on one character past it), "@" matches only at
// start, any other searches for the first match from start. Returns the
// (first) match's length, -1, -4 ("@" only), or the compiler's -2 or -3; the
// match position (start when nothing matched) goes to *matchStart when it is
// not NULL. The last pattern shorter than 200 characters stays compiled.
// Each search starts the result records afresh; matches of machines without
// marked groups are recorded as (0, position, length).
int kuxPatternMatch(int* matchStart, const char* text, const char* pattern, int start,
                    KuxPatternGroupCallback groupCallback, void* callbackData,
                    std::string* fill, int caseInsensitive);

// Hands out the next result record (any pointer may be NULL): 1, or 0 when
// all were handed out.
int kuxPatternNextResult(int* group, int* start, int* length);
// Appends the record (group, first, last - first + 1); a group callback.
void kuxPatternRecordResult(int group, int first, int last, const char* text, void* data);
