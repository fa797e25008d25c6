// Layout passes: natural sizes bottom-up, current sizes top-down, positions.
#include <cstdio>
#include <cstring>

#include "kux/kux_private.h"

namespace {

// On only during the current-size pass of a dialog whose SHRINK is "YES".
bool shrink = false;

// Lays out a tree in three passes. kuxComputeNaturalSize works bottom-up, parsing EXPAND into
// expand bits and computing natural sizes from children and measured content;
// kuxComputeCurrentSize works top-down from the size each parent offers, handing a box's spare
// room to its expanding children; kuxComputePosition places each element from its parent's
// position, margins, gaps and ALIGNMENT. Each pass reads what the one before wrote, so
// kuxRefreshDialog runs them in that order. Class elements hand every pass to their class
// callbacks. The file-wide shrink flag changes how the size helpers treat the offered size.
constexpr int kHorizontal = KUX_EXPAND_H | KUX_EXPAND_FILL_H;
constexpr int kVertical = KUX_EXPAND_V | KUX_EXPAND_FILL_V;

// Kinds are compared by pointer, so only elements built with these constants count as boxes.
bool isBox(const char* k) { return k == kuxKindHbox || k == kuxKindVbox || k == kuxKindZbox; }

int childCount(KuxElement* box) {
  int n = 0;
  for (KuxElement* c = box->firstChild; c; c = c->brother) ++n;
  return n;
}

// The gaps between n children (none for an empty box).
int gaps(KuxElement* box) {
  int n = childCount(box);
  return n > 1 ? (n - 1) * kuxGetGap(box) : 0;
}

// A titled frame reserves one character height above its child.
int frameTitleHeight(KuxElement* frame) {
  if (!kuxTableGet(frame->env, "TITLE")) return 0;
  int ch;
  kuxCharSize(frame, nullptr, &ch);
  return ch;
}

// A NULL alignment matches nothing, so a box without ALIGNMENT uses its default offset: zero in h
// and v boxes, centred in a z box.
bool alignmentIs(const char* a, const char* x, const char* y = nullptr) {
  return a && (strcmp(a, x) == 0 || (y && strcmp(a, y) == 0));
}

int larger(int a, int b) { return a > b ? a : b; }

int countBit(KuxElement* box, int bit) {
  int n = 0;
  for (KuxElement* c = box->firstChild; c; c = c->brother)
    if (c->expand & bit) ++n;
  return n;
}

// The box's own minimum is a floor only along its stacking axis; across it the box is its largest
// child plus both margins. Example: an hbox with children 40 and 60 wide, GAP 5 and MARGIN 2x3 is
// max(109, ownW) wide and its tallest child plus 6 high.
void naturalOfBox(KuxElement* e) {
  int ownW, ownH;
  const char* k = e->kind;
  if (k == kuxKindHbox)
    kuxNaturalSizeHbox(e, &ownW, &ownH);
  else if (k == kuxKindVbox)
    kuxNaturalSizeVbox(e, &ownW, &ownH);
  else
    kuxNaturalSizeZbox(e, &ownW, &ownH);
  int sumW = 0, sumH = 0, maxW = 0, maxH = 0, flags = 0;
  for (KuxElement* c = e->firstChild; c; c = c->brother) {
    flags |= kuxComputeNaturalSize(c);
    sumW += c->naturalWidth;
    sumH += c->naturalHeight;
    maxW = larger(maxW, c->naturalWidth);
    maxH = larger(maxH, c->naturalHeight);
  }
  int mh = kuxGetMarginH(e), mv = kuxGetMarginV(e);
  if (k == kuxKindHbox) {
    e->naturalWidth = larger(sumW + gaps(e) + 2 * mh, ownW);
    e->naturalHeight = maxH + 2 * mv;
  } else if (k == kuxKindVbox) {
    e->naturalHeight = larger(sumH + gaps(e) + 2 * mv, ownH);
    e->naturalWidth = maxW + 2 * mh;
  } else {
    e->naturalWidth = larger(maxW, ownW);
    e->naturalHeight = larger(maxH, ownH);
  }
  // A box keeps only the expand bits some child has, so a box with no expanding child does not
  // expand, whatever its own EXPAND says.
  e->expand &= flags;
}

// A side given by a size attribute wins; a side not given is the larger of the child's natural
// size and the dialog's current size, so a refresh does not make it smaller than it already is.
// Unlike boxes, a dialog adds its child's expand bits.
void naturalOfDialog(KuxElement* e) {
  int w, h;
  int present = kuxDialogSizeFromAttributes(e, &w, &h);
  if (KuxElement* c = e->firstChild) {
    e->expand |= kuxComputeNaturalSize(c);
    if (!present) {
      w = c->naturalWidth;
      h = c->naturalHeight;
    } else {
      if (!(present & KUX_SIZE_WIDTH)) w = larger(c->naturalWidth, e->currentWidth);
      if (!(present & KUX_SIZE_HEIGHT)) h = larger(c->naturalHeight, e->currentHeight);
    }
  }
  e->naturalWidth = w;
  e->naturalHeight = h;
}

// With a child the frame is 4 wider and 4 plus the title height taller than it, matching the
// offset of 2 the position pass gives the child; its own natural size is a floor.
void naturalOfFrame(KuxElement* e) {
  int ownW, ownH;
  kuxNaturalSizeFrame(e, &ownW, &ownH);
  e->naturalWidth = ownW;
  e->naturalHeight = ownH;
  if (KuxElement* c = e->firstChild) {
    e->expand &= kuxComputeNaturalSize(c);
    e->naturalWidth = larger(c->naturalWidth + 4, ownW);
    e->naturalHeight = larger(c->naturalHeight + 4 + frameTitleHeight(e), ownH);
  }
}

// A fill with no natural width in an hbox, or no height in a vbox, becomes a fill-only expander
// along that axis; otherwise it does not expand, and its EXPAND attribute is ignored.
void naturalOfFill(KuxElement* e) {
  kuxNaturalSizeFill(e, &e->naturalWidth, &e->naturalHeight);
  e->expand = 0;
  KuxElement* p = e->parent;
  if (p && p->kind == kuxKindHbox && e->naturalWidth < 1) e->expand = KUX_EXPAND_FILL_H;
  if (p && p->kind == kuxKindVbox && e->naturalHeight < 1) e->expand = KUX_EXPAND_FILL_V;
}

// Hands out a box's room beyond its children's natural sizes along one axis.
int shareOf(KuxElement* box, KuxElement* child, int leftover, int expandBit, int fillBit) {
  // EXPAND bits take priority: fill children get room only when the box has no EXPAND bit on this
  // axis. Room is split by integer division, so 100 spare among 3 expanders gives 33 each and 1
  // stays unused.
  if (box->expand & expandBit) {
    int n = countBit(box, expandBit);
    return (child->expand & expandBit) && n ? leftover / n : 0;
  }
  if (box->expand & fillBit) {
    int n = countBit(box, fillBit);
    return (child->expand & fillBit) && n ? leftover / n : 0;
  }
  return 0;
}

// Without shrink a box is never smaller than its natural size; with shrink an expanding side takes
// the offered size even below natural and a fixed side stays natural.
void sizeBoxItself(KuxElement* e, int w, int h) {
  bool across = e->expand & kHorizontal, down = e->expand & kVertical;
  if (shrink) {
    e->currentWidth = across ? w : e->naturalWidth;
    e->currentHeight = down ? h : e->naturalHeight;
  } else {
    e->currentWidth = larger(across ? w : 0, e->naturalWidth);
    e->currentHeight = larger(down ? h : 0, e->naturalHeight);
  }
}

// Children get their natural size plus their share along the stacking axis and the inner size
// across it; a z box offers each child its whole size.
void currentOfBox(KuxElement* e, int w, int h) {
  sizeBoxItself(e, w, h);
  int mh = kuxGetMarginH(e), mv = kuxGetMarginV(e);
  if (e->kind == kuxKindHbox) {
    // Measured only after the box's own size is set, because leftover is taken from currentWidth.
    int leftover = kuxLeftoverWidth(e);
    for (KuxElement* c = e->firstChild; c; c = c->brother)
      kuxClassSetCurrentSize(c, c->naturalWidth + shareOf(e, c, leftover, KUX_EXPAND_H, KUX_EXPAND_FILL_H),
                             e->currentHeight - 2 * mv);
  } else if (e->kind == kuxKindVbox) {
    int leftover = kuxLeftoverHeight(e);
    for (KuxElement* c = e->firstChild; c; c = c->brother)
      kuxClassSetCurrentSize(c, e->currentWidth - 2 * mh,
                             c->naturalHeight + shareOf(e, c, leftover, KUX_EXPAND_V, KUX_EXPAND_FILL_V));
  } else {
    for (KuxElement* c = e->firstChild; c; c = c->brother)
      kuxClassSetCurrentSize(c, e->currentWidth, e->currentHeight);
  }
}

// Offers the child the frame's size less border and title, then sizes the frame around what the
// child took.
void currentOfFrame(KuxElement* e, int w, int h) {
  int title = frameTitleHeight(e);
  KuxElement* c = e->firstChild;
  if (c) kuxClassSetCurrentSize(c, w - 4, h - 4 - title);
  int childW = c ? c->currentWidth + 4 : 0;
  int childH = c ? c->currentHeight + 4 + title : 0;
  if (shrink) {
    e->currentWidth = (e->expand & kHorizontal) && c ? childW : e->naturalWidth;
    e->currentHeight = (e->expand & kVertical) && c ? childH : e->naturalHeight;
  } else {
    e->currentWidth = larger(e->naturalWidth, childW);
    e->currentHeight = larger(e->naturalHeight, childH);
  }
}

// ALIGNMENT moves children down within the inner height. Example: a box 50 high with MARGIN 0x5
// and a child 20 high leaves 20 free; ACENTER puts the child 5+10 = 15 below the box's top.
void positionInHbox(KuxElement* e, int x, int y) {
  const char* a = KuxGetAttribute(e, "ALIGNMENT");
  int mh = kuxGetMarginH(e), mv = kuxGetMarginV(e), gap = kuxGetGap(e);
  int cx = x + mh;
  for (KuxElement* c = e->firstChild; c; c = c->brother) {
    int free = e->currentHeight - c->currentHeight - 2 * mv;
    int d = alignmentIs(a, "ACENTER") ? free / 2 : alignmentIs(a, "ABOTTOM", "SOUTH") ? free : 0;
    kuxComputePosition(c, cx, y + mv + d);
    cx += c->currentWidth + gap;
  }
}

// Children stack downward from the top margin; ACENTER, ARIGHT or EAST move each one right by half
// or all of the free inner width.
void positionInVbox(KuxElement* e, int x, int y) {
  const char* a = KuxGetAttribute(e, "ALIGNMENT");
  int mh = kuxGetMarginH(e), mv = kuxGetMarginV(e), gap = kuxGetGap(e);
  int cy = y + mv;
  for (KuxElement* c = e->firstChild; c; c = c->brother) {
    int free = e->currentWidth - c->currentWidth - 2 * mh;
    int d = alignmentIs(a, "ACENTER") ? free / 2 : alignmentIs(a, "ARIGHT", "EAST") ? free : 0;
    kuxComputePosition(c, x + mh + d, cy);
    cy += c->currentHeight + gap;
  }
}

// Every child covers the same area, centred by default; an edge name fixes one axis and keeps the
// other centred, while the corner names fix both. Free space here ignores margins.
void positionInZbox(KuxElement* e, int x, int y) {
  const char* a = KuxGetAttribute(e, "ALIGNMENT");
  for (KuxElement* c = e->firstChild; c; c = c->brother) {
    int fw = e->currentWidth - c->currentWidth, fh = e->currentHeight - c->currentHeight;
    int dx = fw / 2, dy = fh / 2;
    if (alignmentIs(a, "NORTH", "ATOP")) {
      dy = 0;
    } else if (alignmentIs(a, "SOUTH", "ABOTTOM")) {
      dy = fh;
    } else if (alignmentIs(a, "WEST", "ALEFT")) {
      dx = 0;
    } else if (alignmentIs(a, "EAST", "ARIGHT")) {
      dx = fw;
    } else if (alignmentIs(a, "NE")) {
      dx = fw;
      dy = 0;
    } else if (alignmentIs(a, "SE")) {
      dx = fw;
      dy = fh;
    } else if (alignmentIs(a, "NW")) {
      dx = dy = 0;
    } else if (alignmentIs(a, "SW")) {
      dx = 0;
      dy = fh;
    }
    kuxComputePosition(c, x + dx, y + dy);
  }
}

}  // namespace

// A missing EXPAND or YES expands both ways; any value other than YES, HORIZONTAL or NO, VERTICAL
// included, expands vertically only. Comparisons are case-sensitive.
void kuxParseExpand(KuxElement* e) {
  const char* v = KuxGetAttribute(e, "EXPAND");
  if (!v || strcmp(v, "YES") == 0)
    e->expand = kHorizontal | kVertical;
  else if (strcmp(v, "HORIZONTAL") == 0)
    e->expand = kHorizontal;
  else if (strcmp(v, "NO") == 0)
    e->expand = 0;
  else
    e->expand = kVertical;
}

// Returns the expand bits so a parent can combine its children's. A class element is sized by its
// callback alone, and kinds not listed, such as item or separator, keep their natural size
// unchanged.
int kuxComputeNaturalSize(KuxElement* e) {
  kuxParseExpand(e);
  if (e->elementClass) {
    if (e->elementClass->setNaturalSize) e->elementClass->setNaturalSize(e);
    return e->expand;
  }
  const char* k = e->kind;
  int* w = &e->naturalWidth;
  int* h = &e->naturalHeight;
  const char* title = KuxGetAttribute(e, "TITLE");
  if (k == kuxKindDialog) {
    naturalOfDialog(e);
  } else if (isBox(k)) {
    naturalOfBox(e);
  } else if (k == kuxKindFrame) {
    naturalOfFrame(e);
  } else if (k == kuxKindRadio) {
    // A radio is as large as its child and expands only as far as its child does.
    if (KuxElement* c = e->firstChild) {
      e->expand &= kuxComputeNaturalSize(c);
      *w = c->naturalWidth;
      *h = c->naturalHeight;
    }
  } else if (k == kuxKindButton) {
    kuxNaturalSizeButton(e, title, w, h);
  } else if (k == kuxKindLabel) {
    kuxNaturalSizeLabel(e, title, w, h);
  } else if (k == kuxKindToggle) {
    kuxNaturalSizeToggle(e, title, w, h);
  } else if (k == kuxKindCanvas) {
    kuxNaturalSizeCanvas(e, w, h);
  } else if (k == kuxKindList) {
    kuxNaturalSizeList(e, w, h);
  } else if (k == kuxKindText) {
    kuxNaturalSizeText(e, w, h);
  } else if (k == kuxKindMultiLine) {
    kuxNaturalSizeMultiLine(e, w, h);
  } else if (k == kuxKindFill) {
    naturalOfFill(e);
  }
  return e->expand;
}

// w and h are the size the parent offers. Leaf kinds take it on an axis they expand along and keep
// their natural size on the other; kinds not listed are left unchanged.
void kuxComputeCurrentSize(KuxElement* e, int w, int h) {
  if (e->elementClass) {
    if (e->elementClass->setCurrentSize) e->elementClass->setCurrentSize(e, w, h);
    return;
  }
  const char* k = e->kind;
  if (k == kuxKindDialog) {
    // Without shrink a dialog is at least its natural size; with shrink it takes the offered size
    // exactly.
    e->currentWidth = shrink ? w : larger(e->naturalWidth, w);
    e->currentHeight = shrink ? h : larger(e->naturalHeight, h);
    if (e->firstChild) kuxClassSetCurrentSize(e->firstChild, e->currentWidth, e->currentHeight);
  } else if (isBox(k)) {
    currentOfBox(e, w, h);
  } else if (k == kuxKindFrame) {
    currentOfFrame(e, w, h);
  } else if (k == kuxKindRadio) {
    if (KuxElement* c = e->firstChild) {
      kuxClassSetCurrentSize(c, w, h);
      e->currentWidth = c->currentWidth;
      e->currentHeight = c->currentHeight;
    } else {
      e->currentWidth = e->naturalWidth;
      e->currentHeight = e->naturalHeight;
    }
  } else if (k == kuxKindButton || k == kuxKindLabel || k == kuxKindList || k == kuxKindText ||
             k == kuxKindMultiLine || k == kuxKindToggle || k == kuxKindFill ||
             k == kuxKindCanvas) {
    e->currentWidth = (e->expand & kHorizontal) ? w : e->naturalWidth;
    e->currentHeight = (e->expand & kVertical) ? h : e->naturalHeight;
  }
}

// Position is stored before recursing, so a class callback or child finds its parent's x and y
// already set; a dialog starts at 0,0.
void kuxComputePosition(KuxElement* e, int x, int y) {
  e->x = x;
  e->y = y;
  if (e->elementClass) {
    if (e->elementClass->setPosition) e->elementClass->setPosition(e, x, y);
    return;
  }
  const char* k = e->kind;
  if (k == kuxKindDialog || k == kuxKindRadio) {
    if (e->firstChild) kuxComputePosition(e->firstChild, x, y);
  } else if (k == kuxKindFrame) {
    if (e->firstChild) kuxComputePosition(e->firstChild, x + 2, y + 2 + frameTitleHeight(e));
  } else if (k == kuxKindHbox) {
    positionInHbox(e, x, y);
  } else if (k == kuxKindVbox) {
    positionInVbox(e, x, y);
  } else if (k == kuxKindZbox) {
    positionInZbox(e, x, y);
  }
}

// Returns 1 only for NULL. An element that is not a dialog reruns the passes with its current size
// as the offer and its current position, so it stays where its parent put it.
int kuxRefreshDialog(KuxElement* e) {
  if (!e) return 1;
  if (e->kind != kuxKindDialog) {
    kuxComputeNaturalSize(e);
    kuxClassSetCurrentSize(e, e->currentWidth, e->currentHeight);
    kuxComputePosition(e, e->x, e->y);
    return 0;
  }
  kuxComputeNaturalSize(e);
  // A side that no size attribute gives is offered at its natural size, so a
  // SHRINK dialog does not collapse there (without SHRINK the result is the same).
  const char* s = static_cast<const char*>(kuxTableGet(e->env, "SHRINK"));
  // shrink is file-wide, so it is reset right after the one pass that needs it.
  shrink = s && strcmp(s, "YES") == 0;
  kuxComputeCurrentSize(e, e->naturalWidth, e->naturalHeight);
  shrink = false;
  kuxComputePosition(e, 0, 0);
  return 0;
}

// Negative when the box is narrower than its content. Example: a 200-wide hbox with children 40
// and 60, GAP 5 and MARGIN 2x0 has 200-109 = 91 left.
int kuxLeftoverWidth(KuxElement* box) {
  int sum = 0;
  for (KuxElement* c = box->firstChild; c; c = c->brother) sum += c->naturalWidth;
  return box->currentWidth - (sum + gaps(box) + 2 * kuxGetMarginH(box));
}

int kuxLeftoverHeight(KuxElement* box) {
  int sum = 0;
  for (KuxElement* c = box->firstChild; c; c = c->brother) sum += c->naturalHeight;
  return box->currentHeight - (sum + gaps(box) + 2 * kuxGetMarginV(box));
}

int kuxCountExpandH(KuxElement* box) { return countBit(box, KUX_EXPAND_H); }
int kuxCountFillH(KuxElement* box) { return countBit(box, KUX_EXPAND_FILL_H); }
int kuxCountExpandV(KuxElement* box) { return countBit(box, KUX_EXPAND_V); }
int kuxCountFillV(KuxElement* box) { return countBit(box, KUX_EXPAND_FILL_V); }

// MARGIN is read as "HxV"; a missing attribute gives 0 and 0, and a value with only one number
// sets H and leaves V at 0.
static void margins(KuxElement* e, int* h, int* v) {
  *h = *v = 0;
  if (const char* m = KuxGetAttribute(e, "MARGIN")) sscanf(m, "%dx%d", h, v);
}

int kuxGetMarginH(KuxElement* e) {
  int h, v;
  margins(e, &h, &v);
  return h;
}

int kuxGetMarginV(KuxElement* e) {
  int h, v;
  margins(e, &h, &v);
  return v;
}

// A missing or unreadable GAP gives 0.
int kuxGetGap(KuxElement* e) {
  int g = 0;
  if (const char* v = KuxGetAttribute(e, "GAP")) sscanf(v, "%d", &g);
  return g;
}
