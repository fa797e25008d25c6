// Replacement contexts: a process-wide switch and a table of eight contexts
// through which an application substitutes other drivers for the
// server-image (entry 1) and toolkit-canvas (entry 7) drivers.
#include "vek/vek_driver.h"

// Weak: portable programs link without the Windows drivers.
extern VekContextHandle vekwinContextServerImage() __attribute__((weak));
extern VekContextHandle vekwinContextKuxCanvas() __attribute__((weak));

namespace {

constexpr int kContextPlusCount = 8;
constexpr int kServerImageEntry = 1;
constexpr int kKuxCanvasEntry = 7;

int useContextPlus = 0;
VekContextHandle contextPlus[kContextPlusCount] = {};

VekContextHandle choose(int entry, VekContextHandle (*native)()) {
  if (useContextPlus && contextPlus[entry]) return contextPlus[entry];
  return native ? native() : nullptr;
}

}  // namespace

VekContextHandle vekContextServerImage() {
  return choose(kServerImageEntry, vekwinContextServerImage);
}

VekContextHandle vekContextKuxCanvas() { return choose(kKuxCanvasEntry, vekwinContextKuxCanvas); }

int vekUseContextPlus(int use) {
  int previous = useContextPlus;
  if (use != -1) useContextPlus = use ? 1 : 0;
  return previous;
}

void vekInitContextPlus(VekContextHandle contexts[8]) {
  if (!contexts) return;
  for (int i = 0; i < kContextPlusCount; ++i)
    if (contexts[i]) contextPlus[i] = contexts[i];
}

VekContextHandle vekGetContextPlus(int index) {
  return index >= 0 && index < kContextPlusCount ? contextPlus[index] : nullptr;
}
