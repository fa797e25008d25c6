// The software renderer: what a driver does not draw itself, drawn with the
// canvas's pixel slot and four span writers. Every routine works on the
// active canvas in device pixels and takes time bounded by the canvas, so
// coordinates from a played metafile far outside it cost nothing extra.
// Drivers may take the slot routines into their tables and replace the span
// writers (the Image RGB driver does both).
#pragma once

#include "vek/vek_driver.h"

struct VekGlyphCache;

using VekSolidSpan = void (*)(int x1, int y, int x2, int y2);
using VekPatternSpan = void (*)(int xmin, int xmax, int y, int width, const VekColor* row);
using VekStippleSpan = void (*)(int xmin, int xmax, int y, int width, const unsigned char* row);
using VekHatchSpan = void (*)(int xmin, int xmax, int y, int bits);

struct VekSimulation {
  int clipCount = 0;  // clip polygon points, the repeated first one included
  std::vector<int> clipX, clipY;
  std::vector<int> crossX, crossY;  // 3 per clip edge + 2
  VekGlyphCache* glyphCache = nullptr;  // owned, made on first need
  int filling = 0;
  VekCanvasRecord* record = nullptr;
  VekSolidSpan solidSpan = nullptr;
  VekPatternSpan patternSpan = nullptr;
  VekStippleSpan stippleSpan = nullptr;
  VekHatchSpan hatchSpan = nullptr;
};

// Life of the record (vek_sim.cpp).
VekSimulation* vekSimCreate(VekCanvasRecord* record);
void vekSimKill(VekSimulation* sim);
void vekSimActivate(VekCanvasRecord* record);
VekSimulation* vekSimActive();
void vekSimUseLineForSpans();
VekGlyphCache* vekSimGlyphCache(VekSimulation* sim);

// Slot routines.
void vekSimMark(int x, int y);
void vekSimLine(int x1, int y1, int x2, int y2);
void vekSimRect(int xmin, int xmax, int ymin, int ymax);
void vekSimBox(int xmin, int xmax, int ymin, int ymax);
void vekSimPoly(int mode, int* points, int n);
void vekSimArc(int xc, int yc, int w, int h, double a1, double a2);
void vekSimSector(int xc, int yc, int w, int h, double a1, double a2);
void vekSimFontMetrics(int* maxWidth, int* height, int* ascent, int* descent);
void vekSimTextSize(const char* text, int* width, int* height);

// Spans and fills.
void vekSimSpan(int x1, int y, int x2, int y2);
void vekSimSpanPattern(int xmin, int xmax, int y, int width, const VekColor* row);
void vekSimSpanStipple(int xmin, int xmax, int y, int width, const unsigned char* row);
void vekSimSpanHatch(int xmin, int xmax, int y, int bits);
void vekSimClippedSpan(int x1, int y, int x2);
void vekSimFillPolygon(int n, const int* xs, const int* ys);
void vekSimSortInts(int* array, int first, int last);
void vekSimTextOrigin(int* ox, int* oy, int x, int y, int width);
// The 8 rows of a hatch style (row 0 first) and the dash word of a line style.
const unsigned char* vekSimHatchRows(int style);
unsigned vekSimDashWord(int style);

// Clipping (vek_sim_clip.cpp).
int vekSimClipPointRect(int x, int y);
int vekSimClipPointPoly(int x, int y);
int vekSimClipLine(int* x1, int* y1, int* x2, int* y2);
int vekSimClipBox(int* xmin, int* xmax, int* ymin, int* ymax);
void vekSimPolyClippedLine(int x1, int y1, int x2, int y2);
void vekSimSortPoints(int* xs, int* ys, int first, int last, int byY);
int vekSimTextClipped(int x, int y, const char* text);
