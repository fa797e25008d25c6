// The toolkit core's costs that must grow with what they handle: destroying n
// labels (time per label, 500 to 8000), plain and each under a handle name,
// and matching a text mask of n optional
// digits against n digits and an "x" (24, 48 and 96 items), on the default
// driver that shows nothing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kux/kux.h"
#include "kux/kux_private.h"

namespace {

// Makes n labels, each named "label <i>" when named, and times destroying them.
void destroyLabels(benchmark::State& state, bool named) {
  KuxOpen();
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<KuxElement*> labels;
    for (int i = 0; i < n; i++) {
      labels.push_back(KuxLabel("label"));
      KuxStoreAttributeF(labels.back(), "TITLE", "label %d", i);
      if (named) KuxSetHandle(("label " + std::to_string(i)).c_str(), labels.back());
    }
    state.ResumeTiming();
    for (KuxElement* label : labels) KuxDestroy(label);
  }
  KuxClose();
  // Time per label: constant when destroying costs what is freed.
  state.counters["per_label"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void BM_DestroyLabels(benchmark::State& state) { destroyLabels(state, false); }
void BM_DestroyNamedLabels(benchmark::State& state) { destroyLabels(state, true); }
BENCHMARK(BM_DestroyLabels)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DestroyNamedLabels)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_MaskRepeats(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::string pattern(n, '#'), text = std::string(n, '7') + "x";
  KuxMask* mask = kuxMaskCompile(pattern.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(kuxMaskMatch(mask, text.c_str(), nullptr));
  kuxMaskFree(mask);
}
BENCHMARK(BM_MaskRepeats)->Arg(24)->Arg(48)->Arg(96)->Unit(benchmark::kMicrosecond);

}  // namespace
