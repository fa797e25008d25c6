// Matches per second of the pattern engine beside glibc regexec and PCRE2
// (interpreted) on the same patterns: the get-colour dialog's field patterns
// on field-length texts, and the float mask's pattern on 1 KB texts. Each
// matcher answers the length of the match anchored at the text's start.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>
#include <regex.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kuxctl/pattern.h"

namespace {

struct Workload {
  const char* name;
  const char* engine;  // the engine's syntax
  const char* posix;   // the same in POSIX ERE and PCRE2 syntax
  std::vector<std::string> texts;
};

std::string floatText() {
  std::string t = "-";
  for (int i = 0; t.size() < 700; ++i) t += char('0' + i % 10);
  t += ".";
  while (t.size() < 1024) t += char('0' + t.size() % 10);
  return t;
}

const Workload& workload(int index) {
  static const std::vector<Workload> all = {
      {"rgb", "/d|/d/d|1/d/d|2(0|1|2|3|4)/d|25(0|1|2|3|4|5)",
       "[0-9]|[0-9][0-9]|1[0-9][0-9]|2(0|1|2|3|4)[0-9]|25(0|1|2|3|4|5)",
       {"0", "7", "25", "99", "128", "199", "240", "255", "256", "300"}},
      {"hue", "/d|/d/d|(1|2)/d/d|3(0|1|2|3|4|5)/d", "[0-9]|[0-9][0-9]|(1|2)[0-9][0-9]|3(0|1|2|3|4|5)[0-9]",
       {"0", "9", "45", "120", "180", "240", "299", "330", "359", "360"}},
      {"lum", "0|(0./d)|(0./d/d)|1", "0|(0.[0-9])|(0.[0-9][0-9])|1",
       {"0", "0.", "0.5", "0.25", "0.99", "1", "0.1", "0.75", "0.05", "2"}},
      {"float1k", "[+/-]?(/d+/.?/d*|/./d+)", "[-+]?([0-9]+\\.?[0-9]*|\\.[0-9]+)", {floatText()}},
  };
  return all[size_t(index)];
}

void BM_Engine(benchmark::State& state) {
  const Workload& w = workload(int(state.range(0)));
  KuxPatternMachine* m;
  if (kuxPatternCompile(w.engine, &m) != 0) std::abort();
  for (auto _ : state)
    for (const std::string& t : w.texts)
      benchmark::DoNotOptimize(kuxPatternMatchLength(t.c_str(), m, 0, nullptr, nullptr, nullptr, 0));
  state.SetItemsProcessed(int64_t(state.iterations() * w.texts.size()));
  state.SetLabel(w.name);
  kuxPatternFree(m);
}

void BM_Regexec(benchmark::State& state) {
  const Workload& w = workload(int(state.range(0)));
  regex_t re;
  if (regcomp(&re, ("^(" + std::string(w.posix) + ")").c_str(), REG_EXTENDED) != 0) std::abort();
  regmatch_t match[1];
  for (auto _ : state)
    for (const std::string& t : w.texts) benchmark::DoNotOptimize(regexec(&re, t.c_str(), 1, match, 0));
  state.SetItemsProcessed(int64_t(state.iterations() * w.texts.size()));
  state.SetLabel(w.name);
  regfree(&re);
}

void BM_Pcre2(benchmark::State& state) {
  const Workload& w = workload(int(state.range(0)));
  int error;
  PCRE2_SIZE offset;
  std::string p = "^(?:" + std::string(w.posix) + ")";
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.c_str()), p.size(), 0, &error,
                                   &offset, nullptr);
  if (!code) std::abort();
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  for (auto _ : state)
    for (const std::string& t : w.texts)
      benchmark::DoNotOptimize(pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(t.c_str()), t.size(), 0,
                                           0, data, nullptr));
  state.SetItemsProcessed(int64_t(state.iterations() * w.texts.size()));
  state.SetLabel(w.name);
  pcre2_match_data_free(data);
  pcre2_code_free(code);
}

// Arguments: the workload index (rgb, hue, lum, float1k).
BENCHMARK(BM_Engine)->DenseRange(0, 3);
BENCHMARK(BM_Regexec)->DenseRange(0, 3);
BENCHMARK(BM_Pcre2)->DenseRange(0, 3);

}  // namespace
