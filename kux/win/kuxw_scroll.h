// Scroll-bar arithmetic of canvases: a value range XMIN..XMAX shown on a bar
// whose positions run from 1 to KUXW_SCROLL_RANGE.
#pragma once

constexpr int KUXW_SCROLL_RANGE = 30000;

struct KuxwScrollBar {
  int page;
  int position;
};

// The thumb's page for a bar over min..max scrolled by delta (DX or DY): at
// least 1, at most the whole bar. The setter and the scroll messages share it.
int kuxwScrollPage(double min, double max, double delta);
// The page and thumb position for a bar set up from min, max, delta (DX or
// DY) and the value pos. A range max - min that is not positive counts as 1,
// and pos is held inside min..min + range.
KuxwScrollBar kuxwScrollBarSetup(double min, double max, double delta, double pos);
// The value a thumb position stands for.
double kuxwScrollValue(double min, double max, int position);
