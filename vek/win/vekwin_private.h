// The Windows GDI driver's per-canvas record and what its units share.
// Winelib code: includes <windows.h>.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "vek/vek_driver.h"
#include "vek/win/vekw_dib.h"
#include "vek/win/vekw_gdi_logic.h"
#include "vek/win/vekwin.h"

struct VekGdiCanvas {
  VekCanvasRecord* record;
  HWND window;
  HDC dc;
  COLORREF textColor;
  COLORREF backColor;
  LOGPEN penSpec;
  HPEN pen;
  HPEN nullPen;
  HPEN oldPen;
  LOGBRUSH brushSpec;
  HBRUSH brush;
  HBRUSH oldBrush;
  HBRUSH backBrush;
  HDC patternDc;
  HBITMAP patternOldBitmap, patternBitmap;
  HDC stippleDc;
  HBITMAP stippleOldBitmap, stippleBitmap;
  HFONT font, oldFont;
  int escapement;
  int maxWidth, lineHeight, ascent, descent;
  int* clipPoly;
  int clipPolyCount;
  HRGN clipRegion;
  HPALETTE palette, oldPalette;
  char fontName[kVekGdiFaceMax + 1];
  int kind;
  DWORD blitRop;
  unsigned char* dibCache;
  int dibCacheSize;
  HBITMAP imageMask;
  int imagePoints[6];
  int imagePointsOn;
  char penFillPolySwitch[2], pattern8x8Switch[2], xorTextSwitch[2];
};

VekGdiCanvas* vekGdiActiveCanvas();
void vekGdiSetActiveCanvas(VekGdiCanvas* canvas);
VekGdiCanvas* vekGdiCreateCanvas(VekCanvasRecord* record, HWND window, HDC dc, int kind);
void vekGdiInitTable(VekCanvasRecord* record);
void vekGdiKillCanvas(VekGdiCanvas* canvas);
void vekGdiRestoreState(VekGdiCanvas* canvas);
COLORREF vekGdiColorRef(VekColor colour);  // for the active canvas's depth

// Text and font slots (vekwin_text.cpp) and image slots (vekwin_image.cpp).
void vekGdiInitTextSlots(VekCanvasOps* ops);
void vekGdiInitImageSlots(VekCanvasOps* ops);
// Server-image slots (vekwin_contexts.cpp).
void vekGdiInitServerImageSlots(VekCanvasOps* ops);

// Packed DIB in movable, zero-initialised global memory; palette of a DIB's
// 256-entry colour table.
HGLOBAL vekDibToGlobal(const BITMAPINFOHEADER* info, const void* bits);
HPALETTE vekDibPalette(const VekDib* dib);

// The driver image of a server image made by a Windows canvas.
struct VekGdiServerImage {
  HDC dc;
  HBITMAP bitmap;
  HBITMAP oldBitmap;
  int width, height;
  double widthMm, heightMm;
  double xRes, yRes;
  int bpp;
};
