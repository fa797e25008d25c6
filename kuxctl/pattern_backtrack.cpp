// The backtracking matcher, for machines with marked groups: the first path
// that reaches acceptance, trying the second way of a branch first (greedy
// repetitions, right-hand alternatives first), with the spans of the marked
// groups on that path.
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "kuxctl/pattern_private.h"

namespace {

// Past these sizes of one path, or this much work, the match fails (-1)
// instead of exhausting memory or time.
constexpr size_t kPathMarksMax = 1 << 18;
constexpr long kBacktrackStepsMax = 50'000'000;

struct Mark {  // a pass-through or branch met at a text position
  int state, pos;
  int previous;  // the index of the state's mark before this one, -1 for none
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
void reportGroups(const std::vector<Note>& notes, const KuxPatternSubject& subject,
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

// Depth-first search over the states with an explicit stack of choices.
//
// What follows a consuming state that accepted the character at p depends
// only on that state and p: the loop marks that could stop a path are those
// at the current position, and none is at p + 1 yet. So once every way on
// from such a visit has failed, the pair is remembered and never tried
// again, which keeps nested repetitions from taking exponential time.
class Backtracker {
 public:
  Backtracker(const KuxPatternMachine& m, const KuxPatternSubject& subject)
      : m_(m), subject_(subject), lastMark_(m.states.size(), -1) {}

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
      if (metHere(*s, *pos)) return false;
      if (marks_.size() >= kPathMarksMax) {
        tooLong_ = true;  // no shorter path stands in for this one
        return false;
      }
      marks_.push_back({*s, *pos, lastMark_[size_t(*s)]});
      lastMark_[size_t(*s)] = int(marks_.size()) - 1;
      if (st.next1 == st.next2) {
        *s = st.next1;
        return true;
      }
      choices_.push_back({st.next1, *pos, marks_.size(), notes_.size()});
      *s = st.next2;
      return true;
    }
    if (kuxPatternIsZeroWidth(st)) {
      *s = st.next1;
      return kuxPatternZeroWidthHolds(st, subject_, *pos);
    }
    if (kuxPatternIsConsuming(st)) {
      if (*pos >= subject_.length || failed_.count(key(*s, *pos)) ||
          !kuxPatternAccepts(m_, *s, subject_.text[*pos], false))
        return false;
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
    while (marks_.size() > c.marks) {
      lastMark_[size_t(marks_.back().state)] = marks_.back().previous;
      marks_.pop_back();
    }
    notes_.resize(c.notes);
    return true;
  }

  // Was the state met at pos on the current path? Positions never decrease
  // along a path, so only its latest mark can be at pos.
  bool metHere(int state, int pos) const {
    int i = lastMark_[size_t(state)];
    return i >= 0 && marks_[size_t(i)].pos == pos;
  }

  static uint64_t key(int state, int pos) { return uint64_t(uint32_t(state)) << 32 | uint32_t(pos); }

  const KuxPatternMachine& m_;
  const KuxPatternSubject& subject_;
  std::vector<Mark> marks_;
  std::vector<int> lastMark_;  // per state: the index of its latest mark, -1 for none
  std::vector<Note> notes_;
  std::vector<Choice> choices_;
  std::vector<Visit> visits_;
  std::unordered_set<uint64_t> failed_;
  bool tooLong_ = false;
};

}  // namespace

int kuxPatternBacktrackMatch(const KuxPatternMachine& machine, const KuxPatternSubject& subject,
                             int start, KuxPatternGroupCallback callback, void* data) {
  return Backtracker(machine, subject).run(start, callback, data);
}
