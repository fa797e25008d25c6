// Mouse status, scroll steps and list selection changes.
#include "kux/win/kuxw_input.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kux/win/kuxw_scroll.h"

// status[5] is 0 without a double click, so the text ends after the three button columns. A
// released button still shows as held, so the release message reports which button it was.
void kuxwMouseStatus(char status[7], KuxwMouseState s, char released, bool doubleClick) {
  status[0] = s.shift ? 'S' : ' ';
  status[1] = s.ctrl ? 'C' : ' ';
  status[2] = s.left || released == '1' ? '1' : ' ';
  status[3] = s.middle || released == '2' ? '2' : ' ';
  status[4] = s.right || released == '3' ? '3' : ' ';
  status[5] = doubleClick ? 'D' : 0;
  status[6] = 0;
}

KuxwScrollStep kuxwScrollStepOf(KuxwScrollOp op, int page, int current, int track) {
  // The line step is a tenth of the page, truncated: page 25 gives 2, and any page under 10 gives
  // 0.
  int line = static_cast<int>(page * 0.1);
  // last is the highest position at which a whole page still fits inside KUXW_SCROLL_RANGE.
  int last = KUXW_SCROLL_RANGE - page;
  auto atMost = [last](int p) { return std::min(p, last); };
  auto atLeast = [](int p) { return std::max(p, 1); };
  switch (op) {
    case KuxwScrollOp::LineBack: {
      // Backward steps stop at 1, not 0.
      int p = atLeast(current - line);
      return {true, p, p};
    }
    case KuxwScrollOp::LineForward: {
      int p = atMost(current + line);
      return {true, p, p};
    }
    case KuxwScrollOp::PageBack: {
      int p = atLeast(current - page);
      return {true, p, p};
    }
    case KuxwScrollOp::PageForward: {
      int p = atMost(current + page);
      return {true, p, p};
    }
    // A drag moves the thumb to the raw track position, while the reported position is clamped to
    // last.
    case KuxwScrollOp::Track: return {true, track, atMost(track)};
    // End leaves the thumb where it is and only reports its clamped position.
    case KuxwScrollOp::End: return {false, current, atMost(current)};
    case KuxwScrollOp::None: break;
  }
  return {false, current, current};
}

std::vector<KuxwListChange> kuxwListChanges(const char* old, const char* now, bool multiple) {
  std::vector<KuxwListChange> changes;
  if (!now) return changes;
  // The old item is switched off and the new one on; items below 1 are dropped, which covers "0"
  // and non-numeric texts, since atoi gives 0 for those. For example, old "2" and now "5" give
  // {2,0} then {5,1}.
  if (!multiple) {
    if (old) changes.push_back({atoi(old), 0});
    changes.push_back({atoi(now), 1});
    std::erase_if(changes, [](const KuxwListChange& c) { return c.item < 1; });
    return changes;
  }
  size_t oldLength = old ? strlen(old) : 0;
  // For example, old "+-" and now "-++" give {1,0}, {2,1} and {3,1}. Positions past the end of now
  // produce no change.
  for (size_t i = 0; now[i]; ++i) {
    char was = i < oldLength ? old[i] : '-';
    if (now[i] == '+' && was != '+') changes.push_back({static_cast<int>(i) + 1, 1});
    if (now[i] == '-' && was == '+') changes.push_back({static_cast<int>(i) + 1, 0});
  }
  return changes;
}
