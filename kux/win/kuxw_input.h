// Pointer and control arithmetic of the window procedures: the mouse status
// text, the scroll-bar steps of canvases, and the item changes of a list
// selection. Plain logic shared by the driver and its native tests.
#pragma once

#include <vector>

// Buttons and keys of a mouse message (its MK_ flags).
struct KuxwMouseState {
  bool shift = false, ctrl = false, left = false, middle = false, right = false;
};

// The status text handed to BUTTON_CB and MOTION_CB: "S", "C", then "1",
// "2", "3" for held buttons (blanks otherwise), and "D" after a double click.
// released ('1' to '3', or 0) is set as well: a release no longer reports it.
void kuxwMouseStatus(char status[7], KuxwMouseState state, char released, bool doubleClick);

// Scroll-bar operations of a canvas (the SB_ code's meaning, one bar).
enum class KuxwScrollOp { LineBack, LineForward, PageBack, PageForward, Track, End, None };

struct KuxwScrollStep {
  bool moves;      // the thumb is set to position
  int position;    // where the thumb goes
  int reported;    // the position the callback's value and POSX stand for
};

// The step of one scroll message: current is the thumb position, track the
// position of a thumb drag. page comes from kuxwScrollPage.
KuxwScrollStep kuxwScrollStepOf(KuxwScrollOp op, int page, int current, int track);

struct KuxwListChange {
  int item;  // from 1
  int state;
  bool operator==(const KuxwListChange&) const = default;
};

// The ACTION calls of a selection change. Single choice: old and now are
// item numbers ("%d"; old NULL when there was none). Multiple choice: texts
// of '+' and '-', one per item; positions beyond the old text count as '-'.
std::vector<KuxwListChange> kuxwListChanges(const char* old, const char* now, bool multiple);
