// Text and fonts of the Windows GDI driver: fonts from the library's
// typeface, native fonts from a text or the font dialog, alignment,
// orientation, metrics and text drawing, XOR text through a bitmap.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "vek/win/vekwin_private.h"

namespace {

// Converts degrees to radians for std::cos and std::sin.
constexpr double kDegree = 0.01745329251994;
constexpr double kMmPerPoint = 2.84;  // points to millimetres, as the library's sizes go

// Every slot acts on the active canvas, so the caller must make its canvas active first.
VekGdiCanvas* gc() { return vekGdiActiveCanvas(); }
VekCanvasRecord* rec() { return gc()->record; }

struct Typeface {
  const char* face;
  BYTE pitchFamily;
};

// Unknown typeface codes fall back to the "System" face with FF_DONTCARE.
Typeface typefaceOf(int typeface) {
  switch (typeface) {
    case VEK_FACE_COURIER: return {"Courier New", FF_MODERN};
    case VEK_FACE_TIMES: return {"Times New Roman", FF_ROMAN};
    case VEK_FACE_HELVETICA: return {"Arial", FF_SWISS};
    default: return {"System", FF_DONTCARE};
  }
}

// A size in points becomes a negative pixel height; a negative size is one.
int heightOf(int size) {
  if (size < 0) return size;
  // Example: size 12 with xRes 4 gives 12 / 2.84 * 4 = 16.9, truncated to 16 and returned as -16,
  // a character height for GDI.
  return -static_cast<int>(size / kMmPerPoint * rec()->xRes);
}

// Puts the font in place of the canvas's one and reads its metrics.
void useFont(HFONT font, const char* face) {
  VekGdiCanvas* c = gc();
  // Putting oldFont back first deselects the font, since GDI must not delete an object still
  // selected into a DC.
  if (c->font) {
    SelectObject(c->dc, c->oldFont);
    DeleteObject(c->font);
    c->font = nullptr;
  }
  // A null font leaves the DC on its original font with c->font null.
  if (!font) return;
  c->font = font;
  HGDIOBJ old = SelectObject(c->dc, font);
  // oldFont is kept only from the first selection, so it stays the DC's own font however often
  // fonts are swapped.
  if (!c->oldFont) c->oldFont = static_cast<HFONT>(old);
  std::snprintf(c->fontName, sizeof c->fontName, "%s", face);
  TEXTMETRICA tm = {};
  GetTextMetricsA(c->dc, &tm);
  c->maxWidth = tm.tmMaxCharWidth;
  c->lineHeight = tm.tmHeight + tm.tmExternalLeading;
  c->ascent = tm.tmAscent;
  c->descent = tm.tmDescent;
}

HFONT makeFont(int height, int weight, int italic, int underline, int strikeout, BYTE pitchFamily,
               const char* face) {
  // A face longer than a logical font holds is cut, never overruns it.
  char cut[LF_FACESIZE];
  std::snprintf(cut, sizeof cut, "%s", face);
  // The escapement, in tenths of a degree, sets both escapement and orientation, so rotation
  // applies only to fonts made after textOrientation stores it.
  int e = gc()->escapement;
  return CreateFontA(height, 0, e, e, weight, static_cast<DWORD>(italic),
                     static_cast<DWORD>(underline), static_cast<DWORD>(strikeout), DEFAULT_CHARSET,
                     OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, pitchFamily, cut);
}

void font(int* typeface, int* style, int* size) {
  // The pixel height is written back into *size; heightOf passes negatives through, so rebuilding
  // from the record's size keeps the height.
  int height = heightOf(*size);
  *size = height;
  // Only the bold styles give FW_BOLD and only the italic ones set italic; any other style value
  // gives a plain font.
  bool bold = *style == VEK_STYLE_BOLD || *style == VEK_STYLE_BOLD_ITALIC;
  bool italic = *style == VEK_STYLE_ITALIC || *style == VEK_STYLE_BOLD_ITALIC;
  Typeface t = typefaceOf(*typeface);
  useFont(nullptr, "");
  useFont(makeFont(height, bold ? FW_BOLD : FW_NORMAL, italic, 0, 0, t.pitchFamily, t.face), t.face);
}

// The font dialog: false when cancelled.
bool chooseFont(VekGdiFontSpec* spec) {
  LOGFONTA chosen = {};
  CHOOSEFONTA cf = {};
  cf.lStructSize = sizeof cf;
  cf.hwndOwner = GetForegroundWindow();
  cf.lpLogFont = &chosen;
  cf.Flags = CF_SCREENFONTS | CF_EFFECTS;
  if (!ChooseFontA(&cf)) return false;
  std::snprintf(spec->face, sizeof spec->face, "%s", chosen.lfFaceName);
  spec->size = chosen.lfHeight;
  spec->weight = chosen.lfWeight;
  spec->italic = chosen.lfItalic != 0;
  spec->underline = chosen.lfUnderline != 0;
  spec->strikeout = chosen.lfStrikeOut != 0;
  std::string text = vekGdiFontText(spec->face, spec->size, spec->weight, spec->italic,
                                    spec->underline, spec->strikeout);
  std::snprintf(rec()->nativeFont, sizeof rec()->nativeFont, "%s", text.c_str());
  // Made from the dialog's LOGFONT directly, this font ignores the canvas escapement until a
  // rebuild through font().
  useFont(CreateFontIndirectA(&chosen), spec->face);
  return true;
}

void nativeFont(const char* text) {
  VekGdiFontSpec spec;
  // A text starting with "-d" opens the dialog; cancelling returns before the record changes.
  if (!std::strncmp(text, "-d", 2)) {
    if (!chooseFont(&spec)) return;
  } else {
    spec = vekGdiReadFontText(text);
    useFont(makeFont(heightOf(spec.size), spec.weight, spec.italic, spec.underline, spec.strikeout,
                     48, spec.face),
            spec.face);
  }
  VekCanvasRecord* r = rec();
  // The record follows the new font, so a later rebuild through font(), as from textOrientation,
  // starts from these values.
  r->fontStyle = vekGdiStyleOf(spec.weight, spec.italic);
  r->fontSize = spec.size;
  r->fontTypeface = vekGdiTypefaceOf(spec.face, r->fontTypeface);
}

int textAlignment(int alignment) {
  SetTextAlign(gc()->dc, static_cast<UINT>(vekGdiAlignFlags(alignment)));
  return alignment;
}

double textOrientation(double angle) {
  VekGdiCanvas* c = gc();
  // Truncation to tenths makes 45.55 and 45.5 both 455, so the second call returns without
  // rebuilding.
  int tenths = static_cast<int>(angle * 10);
  if (c->escapement == tenths) return angle;
  c->escapement = tenths;
  VekCanvasRecord* r = rec();
  // The rebuild goes through typefaceOf, so a native font chosen earlier gives way to the library
  // face recorded for it.
  font(&r->fontTypeface, &r->fontStyle, &r->fontSize);
  return angle;
}

void fontMetrics(int* maxWidth, int* height, int* ascent, int* descent) {
  VekGdiCanvas* c = gc();
  if (maxWidth) *maxWidth = c->maxWidth;
  if (height) *height = c->lineHeight;
  if (ascent) *ascent = c->ascent;
  if (descent) *descent = c->descent;
}

void textSize(const char* text, int* width, int* height) {
  SIZE s = {};
  GetTextExtentPoint32A(gc()->dc, text, static_cast<int>(std::strlen(text)), &s);
  if (width) *width = s.cx;
  if (height) *height = s.cy;
}

bool isEast(int a) {
  return a == VEK_ALIGN_EAST || a == VEK_ALIGN_NORTH_EAST || a == VEK_ALIGN_SOUTH_EAST ||
         a == VEK_ALIGN_BASE_RIGHT;
}
bool isWest(int a) {
  return a == VEK_ALIGN_WEST || a == VEK_ALIGN_NORTH_WEST || a == VEK_ALIGN_SOUTH_WEST ||
         a == VEK_ALIGN_BASE_LEFT;
}
bool isNorth(int a) {
  return a == VEK_ALIGN_NORTH || a == VEK_ALIGN_NORTH_EAST || a == VEK_ALIGN_NORTH_WEST;
}
bool isSouth(int a) {
  return a == VEK_ALIGN_SOUTH || a == VEK_ALIGN_SOUTH_EAST || a == VEK_ALIGN_SOUTH_WEST;
}
bool isBase(int a) {
  return a == VEK_ALIGN_BASE_LEFT || a == VEK_ALIGN_BASE_CENTER || a == VEK_ALIGN_BASE_RIGHT;
}

// XOR-mode text: drawn centred in a bitmap that holds it rotated, then
// combined with the screen by the transfer raster operation.
void xorText(int x, int y, const char* text) {
  VekGdiCanvas* c = gc();
  VekCanvasRecord* r = rec();
  int w = 0, h = 0;
  textSize(text, &w, &h);
  double a = r->textOrientation * kDegree, cs = std::cos(a), sn = std::sin(a);
  // d runs from the text's middle down to its baseline: height 20 with descent 4 gives 10 - 4 = 6.
  int d = h / 2 - c->descent;
  int W = w, H = h;
  if (r->textOrientation != 0) {
    // Bounding box of the rotated text: w 100 and h 20 at 30 degrees give W = ceil(86.6 + 10) = 97
    // and H = ceil(50 + 17.32) = 68.
    W = static_cast<int>(std::ceil(std::fabs(w * cs) + std::fabs(h * sn)));
    H = static_cast<int>(std::ceil(std::fabs(w * sn) + std::fabs(h * cs)));
  }
  // Carry the aligned point to the middle of the text: along the text by
  // half the width, across it by half the height or to the baseline.
  int al = r->textAlignment;
  // along follows the text and across is at right angles to it; device y grows downward, so the
  // along part subtracts its sine term.
  auto move = [&](double along, double across) {
    x += static_cast<int>(along * cs) + static_cast<int>(across * sn);
    y += -static_cast<int>(along * sn) + static_cast<int>(across * cs);
  };
  // Centre alignment matches none of these tests and stays put; north-east matches two and moves
  // both along and across.
  if (isEast(al)) move(-w / 2, 0);
  if (isWest(al)) move(w / 2, 0);
  if (isNorth(al)) move(0, h / 2);
  if (isSouth(al)) move(0, -(h / 2));
  if (isBase(al)) move(0, -d);
  if (W <= 0 || H <= 0) return;
  // The box is centred on the moved point; for H = 7, top is y + 3 - 7 = y - 4.
  int left = x - W / 2, top = y + H / 2 - H;
  HDC memory = CreateCompatibleDC(c->dc);
  HBITMAP bitmap = CreateCompatibleBitmap(c->dc, W, H);
  if (memory && bitmap) {
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    // The bitmap starts as a copy of the screen; when transparent it is then combined with the
    // screen by the canvas operation, so for XOR it becomes zero and the final transfer changes
    // only the pixels the text sets.
    BitBlt(memory, 0, 0, W, H, c->dc, left, top, SRCCOPY);
    bool transparent = r->backOpacity == VEK_TRANSPARENT;
    if (transparent) BitBlt(memory, 0, 0, W, H, c->dc, left, top, c->blitRop);
    SetBkMode(memory, transparent ? TRANSPARENT : OPAQUE);
    SetBkColor(memory, c->backColor);
    SetTextColor(memory, c->textColor);
    SetTextAlign(memory, TA_CENTER | TA_BASELINE);
    HGDIOBJ oldFont = c->font ? SelectObject(memory, c->font) : nullptr;
    // The reference point is the box centre moved by d through the angle, so with centre-baseline
    // alignment the text's middle lands mid-box.
    TextOutA(memory, W / 2 + static_cast<int>(d * sn), H / 2 + static_cast<int>(d * cs), text,
             static_cast<int>(std::strlen(text)));
    BitBlt(c->dc, left, top, W, H, memory, 0, 0, c->blitRop);
    if (oldFont) SelectObject(memory, oldFont);
    SelectObject(memory, oldBitmap);
  }
  if (bitmap) DeleteObject(bitmap);
  if (memory) DeleteDC(memory);
}

void text(int x, int y, const char* text) {
  VekGdiCanvas* c = gc();
  VekCanvasRecord* r = rec();
  // Write modes other than replace take the bitmap path unless the switch's first character is
  // '0'.
  if (r->writeMode != VEK_WRITE_REPLACE && c->xorTextSwitch[0] != '0') {
    xorText(x, y + 1, text);
    return;
  }
  int al = r->textAlignment;
  // For these alignments the point is moved by d, the gap from the text's middle to its baseline,
  // turned through the orientation; SetTextAlign has no vertical-centre flag.
  if (al == VEK_ALIGN_CENTER || al == VEK_ALIGN_EAST || al == VEK_ALIGN_WEST) {
    int h = 0;
    vekTextSize(text, nullptr, &h);
    int d = h / 2 - c->descent;
    if (r->textOrientation == 0) {
      y += d;
    } else {
      double a = r->textOrientation * kDegree;
      x += static_cast<int>(std::sin(a) * d);
      y += static_cast<int>(std::cos(a) * d);
    }
  }
  // Both paths draw one pixel below the requested y.
  TextOutA(c->dc, x, y + 1, text, static_cast<int>(std::strlen(text)));
}

}  // namespace

void vekGdiInitTextSlots(VekCanvasOps* o) {
  o->text = text;
  o->fontMetrics = fontMetrics;
  o->textSize = textSize;
  o->font = font;
  o->nativeFont = nativeFont;
  o->textAlignment = textAlignment;
  o->textOrientation = textOrientation;
}
