// What the pattern engine's units share beyond the public interface.
#pragma once

#include <array>
#include <bitset>
#include <map>
#include <vector>

#include "kuxctl/pattern.h"

// A view of the text under a run: its characters and length.
struct KuxPatternSubject {
  const unsigned char* text;
  int length;
};

// The state-list matcher's lists met so far on one machine, each with the
// list that follows it on each character: a deterministic machine built
// while it runs.
struct KuxPatternDfa {
  static constexpr int kUnknown = -1;  // not yet computed
  static constexpr int kDead = -2;     // no way goes on
  struct State {
    std::vector<int> states;  // the list, sorted
    bool accepting;           // state 0 among them
    std::array<int, 256> next;
  };
  std::vector<State> states;
  std::map<std::vector<int>, int> byList;
};

// What the compiler derives from a machine's states for the state-list
// matcher, so that a run neither follows pass-throughs nor looks into classes.
struct KuxPatternIndex {
  // What each state does in a run.
  enum Role : unsigned char { kInert, kAccept, kConsume, kZeroWidth };
  std::vector<Role> roles;
  // For each state a run can be sent to (state 0's next1 and the next1 of
  // every consuming or zero-width state): the states it stands for once branches and
  // pass-throughs are followed (next2 first), from closureStart[s] to
  // closureStart[s + 1]. Empty when the lists would be too large; runs then
  // follow the branches themselves.
  std::vector<int> closureStart;
  std::vector<int> closureStates;
  // For each consuming state: the characters it accepts, exactly and with
  // case folded.
  std::vector<std::bitset<256>> accepted[2];
  // Machines without zero-width states run deterministically, exactly and
  // with case folded; the lists are added as runs meet them.
  bool deterministic;
  mutable KuxPatternDfa dfa[2];
};

// Builds machine->index from machine->states.
void kuxPatternBuildIndex(KuxPatternMachine* machine);

// Character tests shared by the matchers.
bool kuxPatternIsConsuming(const KuxPatternState& state);
bool kuxPatternIsZeroWidth(const KuxPatternState& state);
// Does the zero-width state hold at pos?
bool kuxPatternZeroWidthHolds(const KuxPatternState& state, const KuxPatternSubject& subject,
                              int pos);
// Does the consuming state s accept the character c? The set of all it accepts.
bool kuxPatternAccepts(const KuxPatternMachine& machine, int s, unsigned char c, bool fold);
std::bitset<256> kuxPatternAcceptedSet(const KuxPatternMachine& machine, int s, bool fold);

int kuxPatternStateListMatch(const KuxPatternMachine& machine, const KuxPatternSubject& subject,
                             int start, std::string* fill, bool fold);
int kuxPatternBacktrackMatch(const KuxPatternMachine& machine, const KuxPatternSubject& subject,
                             int start, KuxPatternGroupCallback callback, void* data);

// Empties the result records and their read position (a group report begins).
void kuxPatternResetResults();
