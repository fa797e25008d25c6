// The search driver: first match, all matches or a match at the start,
// with a one-pattern cache of compiled machines and the result records.
#include <cstring>
#include <memory>

#include "kuxctl/pattern.h"
#include "kuxctl/pattern_private.h"

namespace {

struct Result {
  unsigned char group;
  int start, length;
};

struct Results {
  std::vector<Result> records;
  size_t read = 0;
};
Results& results() {
  static Results r;
  return r;
}

struct MachineDeleter {
  void operator()(KuxPatternMachine* m) const { kuxPatternFree(m); }
};
using Machine = std::unique_ptr<KuxPatternMachine, MachineDeleter>;

// Patterns at least this long are compiled for their search only.
constexpr size_t kCachedPatternMax = 199;

struct Cache {
  std::string pattern;  // the whole text, prefix included
  Machine machine;
  bool busy = false;  // a search is running (a group callback may search again)
};
Cache& cache() {
  static Cache c;
  return c;
}

bool hasMarkedGroups(const KuxPatternMachine& m) { return m.states[0].ch == 'd'; }

// Marks the cache busy for one top-level search.
struct BusyScope {
  bool outer;
  BusyScope() : outer(!cache().busy) { cache().busy = true; }
  ~BusyScope() {
    if (outer) cache().busy = false;
  }
};

}  // namespace

void kuxPatternResetResults() {
  results().records.clear();
  results().read = 0;
}

void kuxPatternRecordResult(int group, int first, int last, const char*, void*) {
  results().records.push_back({static_cast<unsigned char>(group), first, last - first + 1});
}

int kuxPatternNextResult(int* group, int* start, int* length) {
  Results& r = results();
  if (r.read >= r.records.size()) return 0;
  const Result& result = r.records[r.read++];
  if (group) *group = result.group;
  if (start) *start = result.start;
  if (length) *length = result.length;
  return 1;
}

int kuxPatternMatch(int* matchStart, const char* text, const char* pattern, int start,
                    KuxPatternGroupCallback groupCallback, void* callbackData,
                    std::string* fill, int caseInsensitive) {
  if (matchStart) *matchStart = start;
  if (!text || !pattern) return KUX_PATTERN_NO_MATCH;
  BusyScope scope;
  Cache& c = cache();
  // 1) The machine: the cached one, or compiled (and cached at top level).
  bool all = pattern[0] == '%', anchored = pattern[0] == '@';
  Machine own;
  const KuxPatternMachine* machine = c.machine && c.pattern == pattern ? c.machine.get() : nullptr;
  if (!machine) {
    KuxPatternMachine* compiled;
    int status = kuxPatternCompile(pattern + (all || anchored ? 1 : 0), &compiled);
    if (status != 0) return status;
    own.reset(compiled);
    machine = compiled;
    if (scope.outer && strlen(pattern) <= kCachedPatternMax) {
      c.pattern = pattern;
      c.machine = std::move(own);
    }
  }
  if (scope.outer) kuxPatternResetResults();

  // 2) One match at the start.
  if (anchored)
    return kuxPatternMatchLength(text, machine, start, groupCallback, callbackData, fill,
                                 caseInsensitive);

  // 3) The walk: the first match, or every match one character past the last.
  int length = int(strlen(text));
  bool record = !hasMarkedGroups(*machine);
  int first = KUX_PATTERN_NO_MATCH;
  for (int pos = start; pos < length || pos == start; ++pos) {
    int r = kuxPatternMatchLength(text, machine, pos, groupCallback, callbackData, fill,
                                  caseInsensitive);
    if (r < 0) continue;  // no match, or partial, here
    if (record) kuxPatternRecordResult(0, pos, pos + r - 1, text, nullptr);
    if (first < 0) {
      first = r;
      if (matchStart) *matchStart = pos;
      if (!all) break;
    }
    pos += r;  // with the loop's step: one character past the match
  }
  return first;
}
