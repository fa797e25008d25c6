// Canvas scroll-bar arithmetic.
#include "kux/win/kuxw_scroll.h"

#include <algorithm>

KuxwScrollBar kuxwScrollBarSetup(double min, double max, double delta, double pos) {
  double range = max - min;
  if (!(range > 0)) range = 1;
  pos = std::clamp(pos, min, min + range);
  int position = static_cast<int>(KUXW_SCROLL_RANGE * ((pos - min) / range));
  if (position < 1) position = 1;
  if (delta == 0) delta = 1.0;
  double page = delta / range * KUXW_SCROLL_RANGE;
  KuxwScrollBar bar{page < 1 ? 1 : static_cast<int>(std::min<double>(page, KUXW_SCROLL_RANGE + 1)),
                    position};
  if (bar.page > KUXW_SCROLL_RANGE) {
    bar.page = KUXW_SCROLL_RANGE;
    bar.position = 1;
  }
  return bar;
}

double kuxwScrollValue(double min, double max, int position) {
  return min + (max - min) * position / KUXW_SCROLL_RANGE;
}
