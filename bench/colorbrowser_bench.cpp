// The colour browser on the headless toolkit driver and Image RGB canvases:
// one step of a ring drag (cursor moved, triangle of the new hue rendered
// and put) and a full repaint of the 181 x 181 canvas, at 24 and 8 bits per
// pixel (palette images, dithered triangle).
#include <benchmark/benchmark.h>

#include <cmath>

#include "kux_test_driver.h"
#include "kuxctl/colorbrowser.h"
#include "vek_test_contexts.h"

namespace {

struct Session {
  KuxElement* browser = nullptr;
  KuxElement* dialog = nullptr;
  explicit Session(int bits) {
    ktd::reset();
    ktd::install();
    KuxOpen();
    vtc::install(bits);
    kuxColorBrowserOpen();
    browser = KuxColorBrowser();
    dialog = KuxDialog(browser);
    KuxMap(dialog);
    vtc::resize(browser, 181, 181);
    vtc::mapped(browser);
    vtc::repaint(browser);
  }
  ~Session() {
    KuxDestroy(dialog);
    vtc::uninstall();
    KuxClose();
  }
};

void BM_RingDragStep(benchmark::State& state) {
  Session s(static_cast<int>(state.range(0)));
  vtc::button(s.browser, '1', 1, 170, 90, "  1  ");
  int step = 0;
  for (auto _ : state) {
    // Around the ring, one degree a step.
    double angle = (step++ % 360) / 57.295784;
    vtc::motion(s.browser, 90 + static_cast<int>(80 * std::cos(angle)),
                90 - static_cast<int>(80 * std::sin(angle)), "  1  ");
  }
  vtc::button(s.browser, '1', 0, 170, 90, "     ");
}
BENCHMARK(BM_RingDragStep)->Arg(24)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_Repaint(benchmark::State& state) {
  Session s(static_cast<int>(state.range(0)));
  for (auto _ : state) vtc::repaint(s.browser);
}
BENCHMARK(BM_Repaint)->Arg(24)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace
