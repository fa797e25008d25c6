// Pattern matchers: the state-list matcher (longest match, partial results,
// fill, case folding) and the backtracking matcher (marked groups).
#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "kuxctl/pattern.h"
#include "kuxctl/pattern_private.h"

namespace {

// Escape class numbers (their place in kuxPatternEscapeClasses).
enum EscapeClass { kWord, kNonWord, kDigit, kNonDigit, kNonSpace, kSpace, kBoundary, kLetter, kNonLetter };

bool isLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isWord(unsigned char c) { return isLetter(c) || isDigit(c) || c == '_'; }
bool isSpace(unsigned char c) { return c == '\t' || c == ' ' || c == '\n' || c == 255; }
unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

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

// A view of the text under a run: its characters and length.
struct Subject {
  const unsigned char* text;
  int length;
  bool wordAt(int pos) const { return pos < length && isWord(text[pos]); }
};

bool wordBoundary(const Subject& s, int pos) {
  if (pos == 0) return s.wordAt(0);
  return s.wordAt(pos - 1) != s.wordAt(pos);
}

bool lineStart(const Subject& s, int pos) { return pos == 0 || s.text[pos - 1] == '\n'; }
bool lineEnd(const Subject& s, int pos) { return pos == s.length || s.text[pos] == '\n'; }

// Does the state that matches without consuming hold at pos? Only called for
// line starts, line ends and the word boundary.
bool zeroWidthHolds(const KuxPatternState& st, const Subject& s, int pos) {
  if (st.kind == KUX_PATTERN_LINE_START) return lineStart(s, pos);
  if (st.kind == KUX_PATTERN_LINE_END) return lineEnd(s, pos);
  return wordBoundary(s, pos);
}

bool isZeroWidth(const KuxPatternState& st) {
  return st.kind == KUX_PATTERN_LINE_START || st.kind == KUX_PATTERN_LINE_END ||
         (st.kind == KUX_PATTERN_ESCAPE_CLASS && st.ch == kBoundary);
}

bool isConsuming(const KuxPatternState& st) {
  return st.kind == KUX_PATTERN_ANY || st.kind == KUX_PATTERN_CHAR ||
         st.kind == KUX_PATTERN_ESCAPE_CLASS || st.kind == KUX_PATTERN_CLASS;
}

bool sameCharacter(unsigned char a, unsigned char b, bool fold) {
  return a == b || (fold && lower(a) == lower(b));
}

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

// Does the consuming state s accept the character at pos?
bool accepts(const KuxPatternMachine& m, int s, const Subject& subject, int pos, bool fold) {
  if (pos >= subject.length) return false;
  unsigned char c = subject.text[pos];
  const KuxPatternState& st = m.states[s];
  switch (st.kind) {
    case KUX_PATTERN_ANY: return c != '\n';
    case KUX_PATTERN_CHAR: return sameCharacter(c, st.ch, fold);
    case KUX_PATTERN_ESCAPE_CLASS: return escapeClassAccepts(st.ch, c);
    case KUX_PATTERN_CLASS: return classAccepts(m, s, c, fold);
    default: return false;
  }
}

// ---- State-list matcher ---------------------------------------------------------

// A list of state numbers that holds each state at most once: a state is on
// the list when its stamp equals the list's current stamp.
struct StateList {
  std::vector<int> states;
  std::vector<int> stamps;
  int stamp = 0;

  explicit StateList(size_t machineSize) : stamps(machineSize, -1) { states.reserve(machineSize); }
  void restart(int newStamp) {
    states.clear();
    stamp = newStamp;
  }
  void add(int s) {
    if (stamps[s] == stamp) return;
    stamps[s] = stamp;
    states.push_back(s);
  }
};

// The fixed characters that must follow, from the states alive at the end of
// the text: exactly one literal among them, then the chain of single-way
// states after it.
void computeFill(const KuxPatternMachine& m, const StateList& alive, std::string* fill) {
  int literal = -1;
  for (int s : alive.states) {
    const KuxPatternState& st = m.states[s];
    if (st.kind == KUX_PATTERN_BRANCH && s != 0) continue;
    if (st.kind != KUX_PATTERN_CHAR) return;
    if (literal >= 0) return;  // two ways to go on
    literal = s;
  }
  if (literal < 0) return;
  // Single-way chains cannot loop (every loop passes a branch); the bound is
  // a guard only.
  int s = literal;
  for (size_t steps = 0; steps < m.states.size(); ++steps) {
    const KuxPatternState& st = m.states[s];
    if (st.next1 != st.next2) break;
    if (st.kind == KUX_PATTERN_CHAR)
      fill->push_back(static_cast<char>(st.ch));
    else if (st.kind != KUX_PATTERN_BRANCH)
      break;
    s = st.next1;
  }
}

int stateListMatch(const KuxPatternMachine& m, const Subject& subject, int start,
                   std::string* fill, bool fold) {
  const size_t n = m.states.size();
  StateList current(n), next(n);
  int pos = start;
  current.restart(pos);
  current.add(m.states[0].next1);
  int result = KUX_PATTERN_NO_MATCH;
  for (;;) {
    next.restart(pos + 1);
    for (size_t i = 0; i < current.states.size(); ++i) {
      int s = current.states[i];
      const KuxPatternState& st = m.states[s];
      if (s == 0) {
        result = pos - start;
      } else if (st.kind == KUX_PATTERN_BRANCH) {
        current.add(st.next2);
        current.add(st.next1);
      } else if (isZeroWidth(st)) {
        if (zeroWidthHolds(st, subject, pos)) current.add(st.next1);
      } else if (isConsuming(st) && accepts(m, s, subject, pos, fold)) {
        next.add(st.next1);
      }
    }
    if (pos >= subject.length) {
      if (result == pos - start) return result;
      if (fill) computeFill(m, current, fill);
      return KUX_PATTERN_PARTIAL;
    }
    ++pos;
    if (next.states.empty()) return result;
    std::swap(current, next);
  }
}

// ---- Backtracking matcher --------------------------------------------------------

// Past these sizes of one path, or this much work, the match fails (-1)
// instead of exhausting memory or time.
constexpr size_t kPathMarksMax = 1 << 18;
constexpr long kBacktrackStepsMax = 50'000'000;

struct Mark {  // a pass-through or branch met at a text position
  int state, pos;
};
struct Note {  // a marked group opened (start) or closed (end) at pos
  int group, pos;
  bool start;
};
struct Choice {  // the way not yet tried at a branch
  int state, pos;
  size_t marks, notes;
};
struct Visit {  // a consuming state that accepted, while its way on is tried
  int state, pos;
  size_t choices;  // choices made before it
};

// Each end pairs with the latest unpaired start of its group.
void reportGroups(const std::vector<Note>& notes, const Subject& subject,
                  KuxPatternGroupCallback callback, void* data) {
  std::vector<bool> paired(notes.size(), false);
  for (size_t i = 0; i < notes.size(); ++i) {
    if (notes[i].start) continue;
    for (size_t j = i; j-- > 0;) {
      if (notes[j].start && !paired[j] && notes[j].group == notes[i].group) {
        paired[j] = true;
        if (notes[j].pos <= notes[i].pos)
          callback(notes[i].group, notes[j].pos, notes[i].pos,
                   reinterpret_cast<const char*>(subject.text), data);
        break;
      }
    }
  }
}

// Was the state met at pos on the current path? Positions never decrease
// along a path, so only the marks at the end of it can be at pos.
bool metHere(const std::vector<Mark>& marks, int state, int pos) {
  for (size_t i = marks.size(); i-- > 0 && marks[i].pos == pos;)
    if (marks[i].state == state) return true;
  return false;
}

// Depth-first search over the states with an explicit stack of choices.
//
// What follows a consuming state that accepted the character at p depends
// only on that state and p: the loop marks that could stop a path are those
// at the current position, and none is at p + 1 yet. So once every way on
// from such a visit has failed, the pair is remembered and never tried
// again, which keeps nested repetitions from taking exponential time.
class Backtracker {
 public:
  Backtracker(const KuxPatternMachine& m, const Subject& subject) : m_(m), subject_(subject) {}

  int run(int start, KuxPatternGroupCallback callback, void* data) {
    int s = m_.states[0].next1;
    int pos = start;
    for (long steps = 0; steps < kBacktrackStepsMax; ++steps) {
      if (s == 0) {
        if (callback) {
          kuxPatternResetResults();
          reportGroups(notes_, subject_, callback, data);
        }
        return pos - start;
      }
      if (step(&s, &pos)) continue;
      if (tooLong_ || !backtrack(&s, &pos)) return KUX_PATTERN_NO_MATCH;
    }
    return KUX_PATTERN_NO_MATCH;
  }

 private:
  // One state: false when the path fails here.
  bool step(int* s, int* pos) {
    const KuxPatternState& st = m_.states[*s];
    if (st.kind == KUX_PATTERN_BRANCH) {
      if (metHere(marks_, *s, *pos)) return false;
      if (marks_.size() >= kPathMarksMax) {
        tooLong_ = true;  // no shorter path stands in for this one
        return false;
      }
      marks_.push_back({*s, *pos});
      if (st.next1 == st.next2) {
        *s = st.next1;
        return true;
      }
      choices_.push_back({st.next1, *pos, marks_.size(), notes_.size()});
      *s = st.next2;
      return true;
    }
    if (isZeroWidth(st)) {
      *s = st.next1;
      return zeroWidthHolds(st, subject_, *pos);
    }
    if (isConsuming(st)) {
      if (failed_.count(key(*s, *pos)) || !accepts(m_, *s, subject_, *pos, false)) return false;
      visits_.push_back({*s, *pos, choices_.size()});
      ++*pos;
      *s = st.next1;
      return true;
    }
    if (st.kind == KUX_PATTERN_GROUP_START) notes_.push_back({st.ch, *pos, true});
    if (st.kind == KUX_PATTERN_GROUP_END) notes_.push_back({st.ch, *pos - 1, false});
    *s = st.next1;
    return true;
  }

  // Resumes at the latest choice; false when none is left.
  bool backtrack(int* s, int* pos) {
    if (choices_.empty()) return false;
    Choice c = choices_.back();
    choices_.pop_back();
    // Visits made after this choice was taken have failed on every way on.
    while (!visits_.empty() && visits_.back().choices > choices_.size()) {
      failed_.insert(key(visits_.back().state, visits_.back().pos));
      visits_.pop_back();
    }
    *s = c.state;
    *pos = c.pos;
    marks_.resize(c.marks);
    notes_.resize(c.notes);
    return true;
  }

  static uint64_t key(int state, int pos) { return uint64_t(uint32_t(state)) << 32 | uint32_t(pos); }

  const KuxPatternMachine& m_;
  const Subject& subject_;
  std::vector<Mark> marks_;
  std::vector<Note> notes_;
  std::vector<Choice> choices_;
  std::vector<Visit> visits_;
  std::unordered_set<uint64_t> failed_;
  bool tooLong_ = false;
};

}  // namespace

int kuxPatternMatchLength(const char* text, const KuxPatternMachine* machine, int start,
                          KuxPatternGroupCallback groupCallback, void* callbackData,
                          std::string* fill, int caseInsensitive) {
  if (fill) fill->clear();
  if (!text || !machine || machine->states.empty()) return KUX_PATTERN_NO_MATCH;
  Subject subject{reinterpret_cast<const unsigned char*>(text), int(strlen(text))};
  if (start < 0 || start > subject.length) return KUX_PATTERN_NO_MATCH;
  if (machine->states[0].ch == 'd')
    return Backtracker(*machine, subject).run(start, groupCallback, callbackData);
  return stateListMatch(*machine, subject, start, fill, caseInsensitive != 0);
}
