// The state-list matcher, for machines without marked groups: all the ways
// through the machine advance together, one text character at a time, so the
// longest match is found in one pass, and a text that ends while some way is
// still open is a partial match (-4), with the fixed characters that must
// follow as its fill.
#include <algorithm>

#include "kuxctl/pattern_private.h"

namespace {

bool isBranch(const KuxPatternMachine& m, int s) {
  return s != 0 && m.states[s].kind == KUX_PATTERN_BRANCH;
}

// Closure lists of more entries than this (a pattern of thousands of
// alternatives inside a repetition) are not kept; runs then follow the
// branches themselves.
constexpr size_t kClosureStatesMax = 1 << 20;

// A list of state numbers that holds each state at most once: a state is on
// the list when its stamp equals the list's stamp. The arrays are kept
// between runs and stamps never repeat, so a run clears nothing. Branch
// states are stamped but not listed.
struct StateList {
  int* states;
  size_t count;
  unsigned* stamps;
  unsigned stamp;

  void add(int s) {
    if (stamps[s] == stamp) return;
    stamps[s] = stamp;
    states[count++] = s;
  }
};

struct ListStorage {
  std::vector<int> states[2];
  std::vector<unsigned> stamps[2];
  std::vector<int> stack;  // branches still to follow
  unsigned lastStamp = 0;
};

ListStorage& listStorage() {
  static thread_local ListStorage storage;
  return storage;
}

// Empties the list under a fresh stamp.
void restart(StateList* list) {
  ListStorage& storage = listStorage();
  if (++storage.lastStamp == 0) {  // wrapped: old stamps could repeat
    for (auto& stamps : storage.stamps) std::fill(stamps.begin(), stamps.end(), 0u);
    storage.lastStamp = 1;
  }
  list->count = 0;
  list->stamp = storage.lastStamp;
}

// The two lists of a run, each with room for every state of the machine.
void prepareLists(size_t states, StateList* a, StateList* b) {
  ListStorage& storage = listStorage();
  StateList* lists[2] = {a, b};
  for (int i = 0; i < 2; ++i) {
    if (storage.states[i].size() < states) {
      storage.states[i].resize(states);
      storage.stamps[i].resize(states, 0u);
    }
    lists[i]->states = storage.states[i].data();
    lists[i]->stamps = storage.stamps[i].data();
    restart(lists[i]);
  }
  if (storage.stack.size() < 2 * states + 1) storage.stack.resize(2 * states + 1);
}

// Adds s to the list, or for a branch or pass-through the states it leads
// to (next2 first). Each state is stamped once, so the stack holds at most
// two entries per state.
void followBranches(const KuxPatternMachine& m, StateList* list, int s) {
  int* stack = listStorage().stack.data();
  size_t depth = 0;
  stack[depth++] = s;
  while (depth > 0) {
    s = stack[--depth];
    if (list->stamps[s] == list->stamp) continue;
    if (!isBranch(m, s)) {
      list->add(s);
      continue;
    }
    list->stamps[s] = list->stamp;
    stack[depth++] = m.states[s].next1;
    stack[depth++] = m.states[s].next2;
  }
}

inline void addClosure(const KuxPatternMachine& m, const KuxPatternIndex& index, StateList* list,
                       int s) {
  if (index.closureStart.empty()) return followBranches(m, list, s);
  const int* states = index.closureStates.data();
  for (int i = index.closureStart[size_t(s)], end = index.closureStart[size_t(s) + 1]; i < end; ++i)
    list->add(states[i]);
}

// The fixed characters that must follow, from the states alive at the end of
// the text: exactly one literal among them, then the chain of single-way
// states after it.
void computeFill(const KuxPatternMachine& m, const int* alive, size_t count, std::string* fill) {
  int literal = -1;
  for (size_t i = 0; i < count; ++i) {
    int s = alive[i];
    if (m.states[s].kind != KUX_PATTERN_CHAR) return;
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

}  // namespace

void kuxPatternBuildIndex(KuxPatternMachine* m) {
  auto index = std::make_shared<KuxPatternIndex>();
  const size_t n = m->states.size();
  index->roles.assign(n, KuxPatternIndex::kInert);
  index->roles[0] = KuxPatternIndex::kAccept;
  for (auto& accepted : index->accepted) accepted.resize(n);
  for (size_t s = 1; s < n; ++s) {
    if (kuxPatternIsZeroWidth(m->states[s])) index->roles[s] = KuxPatternIndex::kZeroWidth;
    if (!kuxPatternIsConsuming(m->states[s])) continue;
    index->roles[s] = KuxPatternIndex::kConsume;
    for (bool fold : {false, true}) index->accepted[fold][s] = kuxPatternAcceptedSet(*m, int(s), fold);
  }
  // Closures of the states a run can be sent to.
  std::vector<bool> target(n, false);
  target[size_t(m->states[0].next1)] = true;
  for (size_t s = 1; s < n; ++s)
    if (index->roles[s] == KuxPatternIndex::kConsume || index->roles[s] == KuxPatternIndex::kZeroWidth)
      target[size_t(m->states[s].next1)] = true;
  StateList list;
  prepareLists(n, &list, &list);
  index->closureStart.assign(n + 1, 0);
  for (size_t s = 0; s < n; ++s) {
    index->closureStart[s] = int(index->closureStates.size());
    if (!target[s]) continue;
    restart(&list);
    followBranches(*m, &list, int(s));
    if (index->closureStates.size() + list.count > kClosureStatesMax) {
      index->closureStart.clear();
      index->closureStates.clear();
      break;
    }
    index->closureStates.insert(index->closureStates.end(), list.states, list.states + list.count);
  }
  if (!index->closureStart.empty()) index->closureStart[n] = int(index->closureStates.size());
  index->deterministic = std::find(index->roles.begin(), index->roles.end(),
                                   KuxPatternIndex::kZeroWidth) == index->roles.end();
  m->index = std::move(index);
}

namespace {

// Lists met by deterministic runs of one machine beyond this many are not
// kept (each takes about 1 KB); runs then walk the lists themselves.
constexpr size_t kDfaStatesMax = 2000;

// The deterministic state of a list; kDead for an empty one; kUnknown when
// there is no room for another.
int dfaStateOf(KuxPatternDfa* dfa, const StateList& list) {
  if (list.count == 0) return KuxPatternDfa::kDead;
  std::vector<int> key(list.states, list.states + list.count);
  std::sort(key.begin(), key.end());
  if (auto found = dfa->byList.find(key); found != dfa->byList.end()) return found->second;
  if (dfa->states.size() >= kDfaStatesMax) return KuxPatternDfa::kUnknown;
  KuxPatternDfa::State state{key, key.front() == 0, {}};
  state.next.fill(KuxPatternDfa::kUnknown);
  dfa->states.push_back(std::move(state));
  int number = int(dfa->states.size()) - 1;
  dfa->byList.emplace(std::move(key), number);
  return number;
}

// The state after d on c, computed and kept on first use; kUnknown when the
// machine has no room left.
int dfaStep(const KuxPatternMachine& m, const KuxPatternIndex& index, KuxPatternDfa* dfa, int d,
            unsigned char c, bool fold) {
  int known = dfa->states[size_t(d)].next[c];
  if (known != KuxPatternDfa::kUnknown) return known;
  StateList next, unused;
  prepareLists(m.states.size(), &next, &unused);
  for (int s : dfa->states[size_t(d)].states)
    if (index.roles[size_t(s)] == KuxPatternIndex::kConsume && index.accepted[fold][size_t(s)][c])
      addClosure(m, index, &next, m.states[size_t(s)].next1);
  int after = dfaStateOf(dfa, next);
  if (after != KuxPatternDfa::kUnknown) dfa->states[size_t(d)].next[c] = after;
  return after;
}

// dfaMatch's answer when the machine ran out of room for its lists.
constexpr int kNoRoom = -1000;

// The deterministic run; kNoRoom when the machine ran out of room for its
// lists (the caller then walks them).
int dfaMatch(const KuxPatternMachine& m, const KuxPatternIndex& index,
             const KuxPatternSubject& subject, int start, std::string* fill, bool fold) {
  KuxPatternDfa* dfa = &index.dfa[fold];
  if (dfa->states.empty()) {
    StateList first, unused;
    prepareLists(m.states.size(), &first, &unused);
    addClosure(m, index, &first, m.states[0].next1);
    if (dfaStateOf(dfa, first) != 0) return kNoRoom;
  }
  int d = 0;
  int result = KUX_PATTERN_NO_MATCH;
  for (int pos = start;; ++pos) {
    if (dfa->states[size_t(d)].accepting) result = pos - start;
    if (pos >= subject.length) {
      if (result == pos - start) return result;
      const std::vector<int>& alive = dfa->states[size_t(d)].states;
      if (fill) computeFill(m, alive.data(), alive.size(), fill);
      return KUX_PATTERN_PARTIAL;
    }
    d = dfaStep(m, index, dfa, d, subject.text[pos], fold);
    if (d == KuxPatternDfa::kDead) return result;
    if (d == KuxPatternDfa::kUnknown) return kNoRoom;
  }
}

// Walks the lists of a run one position at a time.
int walkLists(const KuxPatternMachine& m, const KuxPatternSubject& subject, int start,
              std::string* fill, bool fold) {
  const KuxPatternIndex& index = *m.index;
  const KuxPatternIndex::Role* roles = index.roles.data();
  const std::bitset<256>* accepted = index.accepted[fold].data();
  StateList current, next;
  prepareLists(m.states.size(), &current, &next);
  int pos = start;
  addClosure(m, index, &current, m.states[0].next1);
  int result = KUX_PATTERN_NO_MATCH;
  for (;;) {
    restart(&next);
    bool more = pos < subject.length;
    unsigned char c = more ? subject.text[pos] : 0;
    // Zero-width states that hold add to the list while it is walked.
    for (size_t i = 0; i < current.count; ++i) {
      int s = current.states[i];
      switch (roles[s]) {
        case KuxPatternIndex::kAccept: result = pos - start; break;
        case KuxPatternIndex::kConsume:
          if (more && accepted[s][c]) addClosure(m, index, &next, m.states[size_t(s)].next1);
          break;
        case KuxPatternIndex::kZeroWidth:
          if (kuxPatternZeroWidthHolds(m.states[size_t(s)], subject, pos))
            addClosure(m, index, &current, m.states[size_t(s)].next1);
          break;
        case KuxPatternIndex::kInert: break;
      }
    }
    if (!more) {
      if (result == pos - start) return result;
      if (fill) computeFill(m, current.states, current.count, fill);
      return KUX_PATTERN_PARTIAL;
    }
    ++pos;
    if (next.count == 0) return result;
    std::swap(current, next);
  }
}

}  // namespace

int kuxPatternStateListMatch(const KuxPatternMachine& m, const KuxPatternSubject& subject,
                             int start, std::string* fill, bool fold) {
  if (m.index->deterministic) {
    int r = dfaMatch(m, *m.index, subject, start, fill, fold);
    if (r != kNoRoom) return r;
    if (fill) fill->clear();
  }
  return walkLists(m, subject, start, fill, fold);
}
