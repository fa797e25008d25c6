// Stroke-font text: alignment, moves along the baseline, the optional
// matrix, and one polyline per stroke run through the library's primitives.
// The pixel forms truncate every move to whole pixels; the world forms keep
// doubles. A driver may take each operation over through its slot.
#include <cmath>
#include <cstring>
#include <string>

#include "vek/vek.h"
#include "vek/vek_text.h"
#include "vek/vek_vector_text.h"

namespace {

// The canvas whose font and ops every call here uses. It is set by vekVectorFontActivate and
// cleared by vekVectorFontKill when that canvas's font is deleted; while it is null, font()
// returns null and each public call returns early.
VekCanvasRecord* active = nullptr;
// The buffer that vekVectorTextTransform returns. Each call overwrites it, so a caller must copy
// the matrix before calling again.
double previousMatrix[6];

// Windows Latin-1 to code page 850, the order of the glyph tables.
constexpr unsigned char kToCodePage850[256] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,
    16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,
    32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,
    48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,
    64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,
    80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,
    96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127,
    63,  63,  39,  159, 34,  46,  197, 206, 94,  37,  83,  60,  79,  63,  90,  63,
    63,  39,  39,  34,  34,  7,   45,  45,  126, 84,  115, 62,  111, 63,  122, 89,
    255, 173, 189, 156, 207, 190, 221, 245, 249, 184, 166, 174, 170, 240, 169, 238,
    248, 241, 253, 252, 239, 230, 244, 250, 247, 251, 167, 175, 172, 171, 243, 168,
    183, 181, 182, 199, 142, 143, 146, 128, 212, 144, 210, 211, 222, 214, 215, 216,
    209, 165, 227, 224, 226, 229, 153, 158, 157, 235, 233, 234, 154, 237, 232, 225,
    133, 160, 131, 198, 132, 134, 145, 135, 138, 130, 136, 137, 141, 161, 140, 139,
    208, 164, 149, 162, 147, 228, 148, 246, 155, 151, 163, 150, 129, 236, 231, 152,
};

// Null both without an active canvas and when the canvas holds no font; the public calls test this
// before they reach ops().
VekVectorFont* font() { return active ? active->vectorFont : nullptr; }
// Dereferences active without a check, so it is only reached after font() has returned non-null.
const VekCanvasOps& ops() { return active->ops; }

// The char is cast to unsigned first so that bytes above 127 index the table rather than going
// negative; the table's entry then picks the glyph.
const VekStrokeGlyph& glyphOf(const VekVectorFont& f, char c) {
  return f.glyphs[kToCodePage850[static_cast<unsigned char>(c)]];
}

// Text width in font units.
double unitsWide(const VekVectorFont& f, const char* text) {
  double w = 0;
  // Every character adds its advance plus charSpacing, so spacing is counted after the last
  // character too. With advances 10 and 12 and spacing 2 the width is 26; an empty text is 0 wide.
  for (const char* c = text; *c; ++c) w += static_cast<double>(glyphOf(f, *c).advance) + f.charSpacing;
  return w;
}

// A point moving along the text; `whole` truncates moves and transformed
// points to pixels.
struct Pen {
  // Held by reference, so a Pen must not outlive the font it was made from.
  const VekVectorFont& f;
  bool whole;
  double x, y;

  // trunc rounds toward zero, so 2.7 becomes 2 and -2.7 becomes -2.
  double cut(double v) const { return whole ? std::trunc(v) : v; }
  // u runs along the baseline and v across it, rotated by the direction. With dirCos 0 and dirSin
  // 1, move(10, 0) adds 0 to x and 10 to y. Each component is truncated separately, so in pixel
  // mode truncation errors build up over many moves.
  void move(double u, double v) {
    x += cut(u * f.dirCos - v * f.dirSin);
    y += cut(u * f.dirSin + v * f.dirCos);
  }
  // A copy lets strokes and box corners be offset from the pen without moving the pen itself.
  Pen moved(double u, double v) const {
    Pen p = *this;
    p.move(u, v);
    return p;
  }
  // x' takes m3..m5 and y' takes m0..m2. Without a matrix the pen point is returned as it is; in
  // pixel mode it is already whole, because the start is whole and every move is truncated.
  void transformed(double* tx, double* ty) const {
    *tx = x, *ty = y;
    if (!f.transformOn) return;
    const double* m = f.transform;
    *tx = cut(m[3] * x + m[4] * y + m[5]);
    *ty = cut(m[0] * x + m[1] * y + m[2]);
  }
  // Pixel mode saturates to int and goes through vekVertex. World mode passes the doubles to
  // vekWorldVertex, which may convert them to pixels itself.
  void vertex() const {
    double tx, ty;
    transformed(&tx, &ty);
    if (whole) vekVertex(vekSaturate(tx), vekSaturate(ty));
    else vekWorldVertex(tx, ty);
  }
};

// Alignments in none of these three groups leave the pen on the baseline vertically.
bool isNorth(int a) { return a == VEK_ALIGN_NORTH || a == VEK_ALIGN_NORTH_EAST || a == VEK_ALIGN_NORTH_WEST; }
bool isSouth(int a) { return a == VEK_ALIGN_SOUTH || a == VEK_ALIGN_SOUTH_EAST || a == VEK_ALIGN_SOUTH_WEST; }
bool isMiddle(int a) { return a == VEK_ALIGN_EAST || a == VEK_ALIGN_WEST || a == VEK_ALIGN_CENTER; }

void align(Pen* p, const char* text) {
  const VekVectorFont& f = p->f;
  int a = active->textAlignment;
  // Shifts the pen across the baseline by the full height, by the descent, or by the mean of
  // ascent and descent, each scaled by scaleY.
  if (isNorth(a)) p->move(0, -f.height * f.scaleY);
  else if (isSouth(a)) p->move(0, -f.descent * f.scaleY);
  else if (isMiddle(a)) p->move(0, -(f.ascent + f.descent) / 2.0 * f.scaleY);
  double w = unitsWide(f, text) * f.scaleX;
  // The east group moves back by the whole width so the text ends at the point, and the west group
  // stays where it is. Every other value moves back by half the width: with w 40 the shift is -20.
  if (a == VEK_ALIGN_EAST || a == VEK_ALIGN_NORTH_EAST || a == VEK_ALIGN_SOUTH_EAST || a == VEK_ALIGN_BASE_RIGHT)
    p->move(-w, 0);
  else if (a != VEK_ALIGN_WEST && a != VEK_ALIGN_NORTH_WEST && a != VEK_ALIGN_SOUTH_WEST &&
           a != VEK_ALIGN_BASE_LEFT)
    p->move(-w / 2, 0);
}

void drawGlyph(const Pen& p, const VekStrokeGlyph& g) {
  const VekVectorFont& f = p.f;
  for (int i = 0; i < g.strokeCount; ++i) {
    // Each stroke is three signed bytes, a command and an x, y offset. The offsets are taken from
    // the glyph origin, not from the previous point.
    const signed char* s = g.strokes + 3 * i;
    if (s[0] == 'm') {
      // An 'm' command closes the running polyline and opens a new one, so each 'm' starts a
      // separate open line.
      if (i > 0) vekEnd();
      vekBegin(VEK_POLY_OPEN_LINES);
    }
    p.moved(s[1] * f.scaleX, s[2] * f.scaleY).vertex();
  }
  // Closes the last run. A glyph with no strokes draws nothing and only advances the pen.
  if (g.strokeCount > 0) vekEnd();
}

// The pen is taken by value, so alignment and advances never move the caller's pen.
void drawLine(Pen p, const char* text) {
  align(&p, text);
  for (const char* c = text; *c; ++c) {
    const VekStrokeGlyph& g = glyphOf(p.f, *c);
    drawGlyph(p, g);
    // The advance uses the same per-character width as unitsWide, so the width used for alignment
    // matches the drawn width apart from truncation.
    p.move((static_cast<double>(g.advance) + p.f.charSpacing) * p.f.scaleX, 0);
  }
}

void drawLines(Pen p, const char* text) {
  constexpr std::size_t kMultiLineMax = 500;
  if (std::strlen(text) >= kMultiLineMax) return;
  // The text is copied so that its newlines can be replaced with terminators, splitting it in
  // place; n counts the lines, one more than the newlines.
  std::string copy = text;
  int n = 1;
  for (char& c : copy)
    if (c == '\n') c = '\0', ++n;
  const VekVectorFont& f = p.f;
  // Baseline-to-baseline distance in font units, times scaleY.
  double step = (static_cast<double>(f.height) - f.descent + f.lineSpacing) * f.scaleY;
  int a = active->textAlignment;
  // For south alignment the first line is lifted by n-1 steps so the last line sits at the point;
  // for middle alignment by half that. With 3 lines and a step of 20 that is 40 and 20; north
  // alignment stays.
  if (isSouth(a)) p.move(0, (n - 1) * step);
  else if (!isNorth(a)) p.move(0, (n - 1) / 2.0 * step);
  const char* line = copy.c_str();
  for (int i = 0; i < n; ++i) {
    drawLine(p, line);
    p.move(0, -step);
    // Skips past the inserted terminator to the next line; after n lines the loop stops at the
    // copy's own terminator.
    line += std::strlen(line) + 1;
  }
}

// Corners beyond int saturate, as every pixel extent does.
void store(int* corner, double v) { *corner = vekSaturate(v); }
// The overloads let bounds() store corners as ints (saturated) or as doubles, depending on T.
void store(double* corner, double v) { *corner = v; }

template <typename T>
void bounds(const char* text, double x, double y, bool whole, T corners[8]) {
  const VekVectorFont& f = *font();
  Pen p{f, whole, x, y};
  // In pixel mode the width and height are truncated before the corners are built.
  double w = p.cut(unitsWide(f, text) * f.scaleX), h = p.cut(f.height * f.scaleY);
  align(&p, text);
  // After alignment the pen moves across the baseline by the descent; the box then spans h from
  // that line.
  p.move(0, f.descent * f.scaleY);
  // The corners in order: origin, along the baseline, then up, then back.
  const double box[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  for (int i = 0; i < 4; ++i) {
    double tx, ty;
    p.moved(box[i][0], box[i][1]).transformed(&tx, &ty);
    store(&corners[2 * i], tx);
    store(&corners[2 * i + 1], ty);
  }
}

bool setDirection(double dx, double dy) {
  double length = std::sqrt(dx * dx + dy * dy);
  // NaN fails length > 0. A rejected pair leaves the previous direction in force and skips the
  // driver slot.
  if (!(length > 0) || !std::isfinite(length)) return false;  // no direction between equal points
  font()->dirCos = dx / length;
  font()->dirSin = dy / length;
  return true;
}

bool setTextSize(double w, double h, const char* text) {
  VekVectorFont* f = font();
  double units = text ? unitsWide(*f, text) : 0;
  // Null or zero-width text is rejected before the division.
  if (units == 0) return false;  // a text of no width has no scale
  // The two scales are set independently, so the aspect ratio can change. With w 100 and a 50-unit
  // text, scaleX is 2.
  f->scaleX = w / units;
  f->scaleY = h / f->height;
  return true;
}

double charSize(double size) {
  VekVectorFont* f = font();
  double previous = f->height * f->scaleY;
  // Both scales are set equal. With a height of 21 units and a size of 42, each scale becomes 2;
  // the return value is the height before the change.
  if (size != -1) f->scaleX = f->scaleY = size / f->height;
  return previous;
}

}  // namespace

void vekVectorFontKill(VekVectorFont* f) {
  // Clears active when it holds the killed font, so later calls see no font instead of freed
  // memory.
  if (active && active->vectorFont == f) active = nullptr;
  delete f;
}

void vekVectorFontActivate(VekCanvasRecord* record) { active = record; }

const char* vekVectorFont(const char* fileName) {
  if (!font()) return nullptr;
  // A driver slot takes over loading entirely; otherwise the library loader fills the font.
  if (ops().vectorFont) return ops().vectorFont(fileName);
  return vekVectorFontLoad(font(), fileName);
}

const char* vekWorldVectorFont(const char* fileName) { return vekVectorFont(fileName); }

void vekVectorTextDirection(int x1, int y1, int x2, int y2) {
  // The ints are widened to double before subtracting, so the difference cannot overflow int. The
  // direction is stored here even when the driver has a slot; the slot is told afterwards.
  if (!font() || !setDirection(static_cast<double>(x2) - x1, static_cast<double>(y2) - y1)) return;
  if (ops().vectorTextDirection) ops().vectorTextDirection(x1, y1, x2, y2);
}

void vekWorldVectorTextDirection(double x1, double y1, double x2, double y2) {
  if (!font() || !setDirection(x2 - x1, y2 - y1)) return;
  if (ops().worldVectorTextDirection) ops().worldVectorTextDirection(x1, y1, x2, y2);
}

const double* vekVectorTextTransform(const double* matrix) {
  static const double kNone[6] = {1, 0, 0, 0, 1, 0};
  VekVectorFont* f = font();
  if (!f) return nullptr;
  // The old matrix is saved before being overwritten; when no matrix was in force the identity
  // order 1 0 0 0 1 0 is saved.
  std::memcpy(previousMatrix, f->transformOn ? f->transform : kNone, sizeof previousMatrix);
  // A null matrix switches the transform off and leaves the stored array as it was.
  f->transformOn = matrix != nullptr;
  if (matrix) std::memcpy(f->transform, matrix, sizeof f->transform);
  if (ops().vectorTextTransform) ops().vectorTextTransform(matrix);
  return previousMatrix;
}

const double* vekWorldVectorTextTransform(const double* matrix) { return vekVectorTextTransform(matrix); }

void vekVectorTextSize(int w, int h, const char* text) {
  if (!font() || !setTextSize(w, h, text)) return;
  if (ops().vectorTextSize) ops().vectorTextSize(w, h, text);
}

void vekWorldVectorTextSize(double w, double h, const char* text) {
  if (!font() || !setTextSize(w, h, text)) return;
  if (ops().worldVectorTextSize) ops().worldVectorTextSize(w, h, text);
}

int vekVectorCharSize(int size) {
  if (!font()) return 0;
  // The previous height is truncated and then saturated to int.
  int previous = vekSaturate(std::trunc(charSize(size)));
  if (ops().vectorCharSize) ops().vectorCharSize(size);
  return previous;
}

double vekWorldVectorCharSize(double size) {
  if (!font()) return 0;
  double previous = charSize(size);
  if (ops().worldVectorCharSize) ops().worldVectorCharSize(size);
  return previous;
}

void vekGetVectorTextSize(const char* text, int* w, int* h) {
  VekVectorFont* f = font();
  if (!f || !text) return;
  // The pixel width is truncated only after multiplying by scaleX, so fractional units are kept
  // until the end.
  if (w) *w = vekSaturate(std::trunc(unitsWide(*f, text) * f->scaleX));
  if (h) *h = vekSaturate(std::trunc(f->height * f->scaleY));
}

void vekGetWorldVectorTextSize(const char* text, double* w, double* h) {
  VekVectorFont* f = font();
  if (!f || !text) return;
  if (w) *w = unitsWide(*f, text) * f->scaleX;
  if (h) *h = f->height * f->scaleY;
}

void vekVectorTextBounds(const char* text, int x, int y, int corners[8]) {
  // Nothing is written unless the text and the corner array are both non-null.
  if (font() && text && corners) bounds(text, x, y, true, corners);
}

void vekWorldVectorTextBounds(const char* text, double x, double y, double corners[8]) {
  if (font() && text && corners) bounds(text, x, y, false, corners);
}

void vekVectorText(int x, int y, const char* text) {
  if (!font() || !text) return;
  // A driver slot replaces the drawing entirely; the stroke path runs only without one.
  if (ops().vectorText) return ops().vectorText(x, y, text);
  // The pixel form starts a whole-pixel pen at the integer point.
  drawLine(Pen{*font(), true, static_cast<double>(x), static_cast<double>(y)}, text);
}

void vekWorldVectorText(double x, double y, const char* text) {
  if (!font() || !text) return;
  if (ops().worldVectorText) return ops().worldVectorText(x, y, text);
  drawLine(Pen{*font(), false, x, y}, text);
}

void vekMultiLineVectorText(int x, int y, const char* text) {
  if (!font() || !text) return;
  if (ops().multiLineVectorText) return ops().multiLineVectorText(x, y, text);
  drawLines(Pen{*font(), true, static_cast<double>(x), static_cast<double>(y)}, text);
}

void vekWorldMultiLineVectorText(double x, double y, const char* text) {
  if (!font() || !text) return;
  if (ops().worldMultiLineVectorText) return ops().worldMultiLineVectorText(x, y, text);
  drawLines(Pen{*font(), false, x, y}, text);
}
