// Canvas scroll-bar arithmetic.
#include "kux/win/kuxw_scroll.h"

#include <algorithm>
#include <cmath>

namespace {
double rangeOf(double min, double max) { return max - min > 0 ? max - min : 1; }
double rawPage(double min, double max, double delta) {
  return (delta == 0 ? 1.0 : delta) / rangeOf(min, max) * KUXW_SCROLL_RANGE;
}
}  // namespace

int kuxwScrollPage(double min, double max, double delta) {
  double page = rawPage(min, max, delta);
  if (!(page >= 1)) return 1;
  return static_cast<int>(std::min<double>(page, KUXW_SCROLL_RANGE));
}

KuxwScrollBar kuxwScrollBarSetup(double min, double max, double delta, double pos) {
  double range = rangeOf(min, max);
  pos = std::clamp(pos, min, min + range);
  // Rounded: POSX written from a thumb position ("%f") must give the same position back.
  int position = static_cast<int>(std::lround(KUXW_SCROLL_RANGE * ((pos - min) / range)));
  if (position < 1) position = 1;
  int page = kuxwScrollPage(min, max, delta);
  // A page wider than the bar leaves the thumb nowhere to go.
  if (rawPage(min, max, delta) > KUXW_SCROLL_RANGE) position = 1;
  return {page, position};
}

double kuxwScrollValue(double min, double max, int position) {
  return min + (max - min) * position / KUXW_SCROLL_RANGE;
}
