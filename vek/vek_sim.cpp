// The software renderer's record, marks, rectangles, lines, boxes and
// polygons, and the span writers that fill them in the interior styles.
#include "vek/vek_sim.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "field/linalg.h"
#include "vek/vek_text.h"

namespace {

VekSimulation* activeSim = nullptr;
VekCanvasRecord* rec() { return activeSim->record; }

const unsigned short kDashWords[] = {0xFFFF, 0x0707, 0x1111, 0x0C3F, 0x111F};
const unsigned char kHatchRows[6][8] = {
    {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00},
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10},
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},
    {0x10, 0x10, 0x10, 0xFF, 0x10, 0x10, 0x10, 0x10},
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
};
const unsigned char kNoHatch[8] = {};

int mod(long long r, int m) {
  int v = static_cast<int>(r % m);
  return v < 0 ? v + m : v;
}

__int128 floorDiv(__int128 a, __int128 b) {  // b > 0
  __int128 q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// ---- Thin lines ----

// Step index range [lo, hi] of 0..n for which first + i*step lies in [a, b].
bool majorRange(long long first, int step, long long n, long long a, long long b, long long* lo,
                long long* hi) {
  if (step > 0) {
    *lo = std::max(0LL, a - first);
    *hi = std::min(n, b - first);
  } else {
    *lo = std::max(0LL, first - b);
    *hi = std::min(n, first - a);
  }
  return *lo <= *hi;
}

// The midpoint walk of a thin line, restricted to the canvas but with the
// pixels and dash phase of the whole walk: the minor-axis steps after i
// major steps have the closed form q(i) = max(0, ceil((e0 + i d - D) / D)).
struct ThinLine {
  long long major1, minor1;
  int majorStep, minorStep;
  long long D, d, e0;
  long long q(long long i) const {
    __int128 t = static_cast<__int128>(e0) + static_cast<__int128>(i) * d - D;
    if (t <= 0) return 0;
    return static_cast<long long>((t + D - 1) / D);
  }
  long long minorAt(long long i) const { return minor1 + minorStep * q(i); }
};

void plotDashed(int x, int y, unsigned word, long long i, VekColor fg, VekColor bg, bool opaque) {
  int bit = static_cast<int>((16 - i % 16) % 16);
  if (word >> bit & 1)
    rec()->ops.pixel(x, y, fg);
  else if (opaque)
    rec()->ops.pixel(x, y, bg);
}

void thinLine(int x1, int y1, int x2, int y2) {
  VekCanvasRecord* r = rec();
  unsigned word = vekSimDashWord(r->lineStyle);
  VekColor fg = r->foreground, bg = r->background;
  bool opaque = r->backOpacity == VEK_OPAQUE;
  long long dx = std::llabs(static_cast<long long>(x2) - x1);
  long long dy = std::llabs(static_cast<long long>(y2) - y1);
  int sx = x2 > x1 ? 1 : x2 < x1 ? -1 : 0, sy = y2 > y1 ? 1 : y2 < y1 ? -1 : 0;
  bool xMajor = dx > dy;
  ThinLine l = xMajor ? ThinLine{x1, y1, sx, sy, dx, dy, dx / 2}
                      : ThinLine{y1, x1, sy, sx, dy, dx, dy / 2 + dy % 2};
  long long majorMax = (xMajor ? r->width : r->height) - 1LL;
  long long minorMax = (xMajor ? r->height : r->width) - 1LL;
  long long lo, hi;
  if (!majorRange(l.major1, l.majorStep, l.D, 0, majorMax, &lo, &hi)) return;
  // q(i) grows with i, so the minor coordinate is monotone: binary search
  // the first and last steps whose minor coordinate is on the canvas.
  auto onOrPast = [&](long long i, bool first) {
    long long c = l.minorAt(i);
    bool below = l.minorStep >= 0 ? c < 0 : c > minorMax;
    bool above = l.minorStep >= 0 ? c > minorMax : c < 0;
    return first ? !below : above;
  };
  long long a = lo, b = hi + 1;
  while (a < b) {
    long long m = a + (b - a) / 2;
    if (onOrPast(m, true)) b = m; else a = m + 1;
  }
  long long first = a;
  a = first, b = hi + 1;
  while (a < b) {
    long long m = a + (b - a) / 2;
    if (onOrPast(m, false)) b = m; else a = m + 1;
  }
  long long last = a - 1;
  if (first > last) return;
  long long major = l.major1 + l.majorStep * first, minor = l.minorAt(first);
  long long err = l.D == 0 ? 0
                           : static_cast<long long>(static_cast<__int128>(l.e0) +
                                                    static_cast<__int128>(first) * l.d -
                                                    static_cast<__int128>(l.q(first)) * l.D);
  for (long long i = first;; ++i) {
    int px = static_cast<int>(xMajor ? major : minor), py = static_cast<int>(xMajor ? minor : major);
    plotDashed(px, py, word, i, fg, bg, opaque);
    if (i == last) break;
    major += l.majorStep;
    err += l.d;
    if (err > l.D) {
      minor += l.minorStep;
      err -= l.D;
    }
  }
}

// A wide line: a quadrilateral with square ends flush with the end points,
// filled solid without telling the driver about the attribute changes.
void wideLine(int x1, int y1, int x2, int y2) {
  VekCanvasRecord* r = rec();
  double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
  double length = vec2_length(dx, dy);
  if (length == 0) {
    r->ops.pixel(x1, y1, r->foreground);
    return;
  }
  double ux = dx / length, uy = dy / length;
  int w = r->lineWidth, h1 = w / 2, h2 = w - h1;
  auto round = [](double v) { return static_cast<long long>(std::floor(v + 0.5)); };
  long long a = round(h1 * uy), b = round(-h1 * ux), c = round(-h2 * uy), d = round(h2 * ux);
  int xs[5] = {vekSaturate(x1 + a), vekSaturate(x1 + c), vekSaturate(x2 + c), vekSaturate(x2 + a)};
  int ys[5] = {vekSaturate(y1 + b), vekSaturate(y1 + d), vekSaturate(y2 + d), vekSaturate(y2 + b)};
  int interior = r->interiorStyle, width = r->lineWidth, style = r->lineStyle;
  r->lineWidth = 1;
  r->interiorStyle = VEK_INTERIOR_SOLID;
  r->lineStyle = VEK_LINE_CONTINUOUS;
  vekSimFillPolygon(4, xs, ys);
  r->interiorStyle = interior;
  r->lineWidth = width;
  r->lineStyle = style;
}

// ---- Polygon fill ----

// One non-horizontal edge; its crossing k rows below the upper end is
// floor((A + k B) / C), stepped as quotient q and remainder r (0 <= r < C).
struct Edge {
  long long ymax, ymin, xTop, xBottom;
  long long q, r, C, stepQ, stepR;
  void start(long long k) {
    long long dy = ymax - ymin;
    C = 2 * dy;
    __int128 A = static_cast<__int128>(2) * xTop * dy + dy;
    __int128 B = static_cast<__int128>(2) * (xBottom - xTop);
    __int128 num = A + B * k;
    __int128 qq = floorDiv(num, C);
    q = static_cast<long long>(qq);
    r = static_cast<long long>(num - qq * C);
    __int128 sq = floorDiv(B, C);
    stepQ = static_cast<long long>(sq);
    stepR = static_cast<long long>(B - sq * C);
  }
  // Branch-free: the carry is as likely as not, so a branch mispredicts.
  void step() {
    r += stepR;
    long long carry = r >= C;
    q += stepQ + carry;
    r -= C & -carry;
  }
  int crossing() const { return static_cast<int>(std::clamp<long long>(q, INT32_MIN, INT32_MAX)); }
};

// Fill buffers shared by every canvas; they only grow. The edges are kept
// sorted by upper end, the active ones (pointers into the edges) by crossing.
std::vector<Edge> fillEdges;
std::vector<Edge*> fillActive;
std::vector<int> fillCrossings;

// Insertion sort: from one row to the next the order barely changes.
template <typename T, typename Less>
void insertionSort(T* first, T* last, Less less) {
  for (T* i = first + 1; i < last; ++i) {
    T v = *i;
    T* j = i;
    for (; j > first && less(v, *(j - 1)); --j) *j = *(j - 1);
    *j = v;
  }
}

void fillSpan(int x1, int x2, int y, bool solidUnclipped, int width) {
  if (!solidUnclipped) {
    vekSimClippedSpan(x1, y, x2);
    return;
  }
  // The common case without clipping, as vekSimClippedSpan and vekSimSpan
  // would draw it, minus the calls.
  if (x2 < 0 || x1 >= width) return;
  activeSim->solidSpan(std::max(x1, 0), y, std::min(x2, width - 1), y);
}

// The spans between crossing pairs (0, 1), (2, 3), ... of row y; an odd last
// crossing is ignored and a pair whose ends meet draws nothing. Pairs that
// share an end column (edges crossing on a pixel, or running along each
// other) are drawn as one span, so no pixel is drawn twice.
void fillRow(const int* cross, int c, int y, bool solidUnclipped, int width) {
  bool pending = false;
  int from = 0, to = 0;
  for (int i = 0; i + 1 < c; i += 2) {
    int x1 = cross[i], x2 = cross[i + 1];
    if (x1 >= x2) continue;
    if (pending && x1 <= to) {
      to = x2;
      continue;
    }
    if (pending) fillSpan(from, to, y, solidUnclipped, width);
    pending = true, from = x1, to = x2;
  }
  if (pending) fillSpan(from, to, y, solidUnclipped, width);
}

void spanSolid(int xmin, int xmax, int y, VekColor colour) {
  if (xmin == xmax)
    rec()->ops.pixel(xmin, y, colour);
  else
    activeSim->solidSpan(xmin, y, xmax, y);
}

// Draws the runs of a row where set(x) is `want`, in the foreground.
template <typename Set>
void runs(int xmin, int xmax, int y, bool want, Set set) {
  VekColor fg = rec()->foreground;
  for (int x = xmin; x <= xmax;) {
    if (set(x) != want) {
      ++x;
      continue;
    }
    int start = x;
    while (x < xmax && set(x + 1) == want) ++x;
    spanSolid(start, x, y, fg);
    ++x;
  }
}

void setLineDefaults(int* style, int* width) {
  *style = vekLineStyle(VEK_LINE_CONTINUOUS);
  *width = vekLineWidth(1);
}

void restoreLine(int style, int width) {
  vekLineStyle(style);
  vekLineWidth(width);
}

void segment(int x1, int y1, int x2, int y2) {
  VekCanvasRecord* r = rec();
  if (r->clipMode == VEK_CLIP_AREA) {
    if (!vekSimClipLine(&x1, &y1, &x2, &y2)) return;
  } else if (r->clipMode == VEK_CLIP_POLYGON) {
    vekSimPolyClippedLine(x1, y1, x2, y2);
    return;
  }
  r->ops.line(x1, y1, x2, y2);
}

}  // namespace

VekSimulation* vekSimCreate(VekCanvasRecord* record) {
  auto* sim = new (std::nothrow) VekSimulation;
  if (!sim) return nullptr;
  sim->record = record;
  sim->solidSpan = vekSimLine;
  sim->patternSpan = vekSimSpanPattern;
  sim->stippleSpan = vekSimSpanStipple;
  sim->hatchSpan = vekSimSpanHatch;
  return sim;
}

void vekSimKill(VekSimulation* sim) {
  if (!sim) return;
  if (activeSim == sim) activeSim = nullptr;
  vekTrueTypeCacheKill(sim->glyphCache);
  delete sim;
}

void vekSimActivate(VekCanvasRecord* record) { activeSim = record ? record->simulation : nullptr; }
VekSimulation* vekSimActive() { return activeSim; }
void vekSimUseLineForSpans() { activeSim->solidSpan = rec()->ops.line; }

VekGlyphCache* vekSimGlyphCache(VekSimulation* sim) {
  if (!sim->glyphCache) sim->glyphCache = vekTrueTypeCacheCreate();
  return sim->glyphCache;
}

unsigned vekSimDashWord(int style) {
  return style >= 0 && style < 5 ? kDashWords[style] : 0xFFFF;
}

const unsigned char* vekSimHatchRows(int style) {
  return style >= 0 && style < 6 ? kHatchRows[style] : kNoHatch;
}

void vekSimMark(int x, int y) {
  VekCanvasRecord* r = rec();
  const VekCanvasOps& ops = r->ops;
  int type = r->markType;
  long long h = r->markSize / 2;
  auto X = [&](long long d) { return vekSaturate(x + d); };
  auto Y = [&](long long d) { return vekSaturate(y + d); };
  int interior = r->interiorStyle, style = r->lineStyle, width = r->lineWidth;
  bool filled = type == VEK_MARK_CIRCLE || type == VEK_MARK_BOX || type == VEK_MARK_DIAMOND;
  if (filled) {
    if (interior != VEK_INTERIOR_SOLID) vekInteriorStyle(VEK_INTERIOR_SOLID);
  } else {
    if (style != VEK_LINE_CONTINUOUS) vekLineStyle(VEK_LINE_CONTINUOUS);
    if (width != 1) vekLineWidth(1);
  }
  switch (type) {
    case VEK_MARK_STAR:
      ops.line(X(-h), Y(-h), X(h), Y(h));
      ops.line(X(-h), Y(h), X(h), Y(-h));
      [[fallthrough]];
    case VEK_MARK_PLUS:
      ops.line(X(-h), y, X(h), y);
      ops.line(x, Y(-h), x, Y(h));
      break;
    case VEK_MARK_CIRCLE:
      ops.sector(x, y, r->markSize, r->markSize, 0.0, 360.0);
      break;
    case VEK_MARK_X:
      ops.line(X(-h), Y(-h), X(h), Y(h));
      ops.line(X(-h), Y(h), X(h), Y(-h));
      break;
    case VEK_MARK_BOX:
      ops.box(X(-h), X(h), Y(-h), Y(h));
      break;
    case VEK_MARK_DIAMOND: {
      int points[10] = {X(-h), y, x, Y(h), X(h), y, x, Y(-h)};
      ops.poly(VEK_POLY_FILL, points, 4);
      break;
    }
    case VEK_MARK_HOLLOW_CIRCLE:
      ops.arc(x, y, r->markSize, r->markSize, 0.0, 360.0);
      break;
    case VEK_MARK_HOLLOW_BOX:
      ops.rect(X(-h), X(h), Y(-h), Y(h));
      break;
    case VEK_MARK_HOLLOW_DIAMOND:
      ops.line(X(-h), y, x, Y(h));
      ops.line(x, Y(h), X(h), y);
      ops.line(X(h), y, x, Y(-h));
      ops.line(x, Y(-h), X(-h), y);
      break;
    default:
      break;
  }
  if (filled) {
    if (r->interiorStyle != interior) vekInteriorStyle(interior);
  } else {
    if (r->lineStyle != style) vekLineStyle(style);
    if (r->lineWidth != width) vekLineWidth(width);
  }
}

void vekSimRect(int xmin, int xmax, int ymin, int ymax) {
  const VekCanvasOps& ops = rec()->ops;
  ops.line(xmin, ymin, xmin, ymax);
  ops.line(xmin, ymax, xmax, ymax);
  ops.line(xmax, ymax, xmax, ymin);
  ops.line(xmax, ymin, xmin, ymin);
}

void vekSimLine(int x1, int y1, int x2, int y2) {
  VekCanvasRecord* r = rec();
  if (r->lineWidth >= 2) {
    wideLine(x1, y1, x2, y2);
    return;
  }
  if (r->clipMode == VEK_CLIP_AREA) {
    if (!vekSimClipLine(&x1, &y1, &x2, &y2)) return;
  } else if ((r->simulateMode & VEK_SIM_CLIP_POLYGON) && r->clipMode == VEK_CLIP_POLYGON) {
    vekSimPolyClippedLine(x1, y1, x2, y2);
    return;
  }
  thinLine(x1, y1, x2, y2);
}

void vekSimFillPolygon(int n, const int* xs, const int* ys) {
  if (n < 1) return;
  VekSimulation* sim = activeSim;
  sim->filling = 1;
  int width = 0, height = 0;
  vekGetCanvasSize(&width, &height, nullptr, nullptr);
  const VekCanvasRecord* r = sim->record;
  bool solidUnclipped = r->clipMode == VEK_CLIP_OFF && r->interiorStyle == VEK_INTERIOR_SOLID;
  std::size_t room = static_cast<std::size_t>(n) + 1;
  if (room > fillEdges.size()) {
    fillEdges.resize(room);
    fillActive.resize(room);
    fillCrossings.resize(room);
  }
  // 1. The edges, horizontal ones left out, sorted by upper end (highest first).
  int count = 0;
  long long top = ys[0], bottom = ys[0];
  for (int i = 0; i < n; ++i) {
    int j = (i + 1) % n;
    top = std::max<long long>(top, ys[i]);
    bottom = std::min<long long>(bottom, ys[i]);
    if (ys[i] == ys[j]) continue;
    bool iTop = ys[i] > ys[j];
    Edge& e = fillEdges[count++];
    e.ymax = iTop ? ys[i] : ys[j];
    e.ymin = iTop ? ys[j] : ys[i];
    e.xTop = iTop ? xs[i] : xs[j];
    e.xBottom = iTop ? xs[j] : xs[i];
  }
  Edge* edges = fillEdges.data();
  auto higher = [](const Edge& a, const Edge& b) { return a.ymax > b.ymax; };
  if (count > 16)
    std::sort(edges, edges + count, higher);
  else
    insertionSort(edges, edges + count, higher);
  int* cross = fillCrossings.data();
  // 2. The top row: every edge reaching it gives its exact upper x.
  if (top >= 0 && top < height) {
    int c = 0;
    for (int k = 0; k < count && edges[k].ymax == top; ++k) cross[c++] = static_cast<int>(edges[k].xTop);
    vekSimSortInts(cross, 0, c - 1);
    fillRow(cross, c, static_cast<int>(top), solidUnclipped, width);
  }
  // 3. The rows below, from the highest one on the canvas down to row 0: an
  // edge is active from its lower end up to, not including, its upper end.
  Edge** active = fillActive.data();
  auto leftOf = [](const Edge* a, const Edge* b) { return a->q < b->q; };
  int next = 0, live = 0;
  long long y = std::min(top - 1, height - 1LL);
  bottom = std::max(bottom, 0LL);
  while (y >= bottom) {
    // Edges whose upper end is above this row join, stepped to it; those
    // wholly above it never do.
    for (; next < count && edges[next].ymax > y; ++next) {
      Edge& e = edges[next];
      if (e.ymin > y) continue;
      e.start(e.ymax - y);
      active[live++] = &e;
    }
    if (live == 0) {
      if (next == count) break;
      y = edges[next].ymax - 1;  // a gap between the edges' rows: skip it
      continue;
    }
    insertionSort(active, active + live, leftOf);
    int c = 0;
    for (int k = 0; k < live; ++k) cross[c++] = active[k]->crossing();
    fillRow(cross, c, static_cast<int>(y), solidUnclipped, width);
    // Step the edges to the next row, dropping those that end here.
    int kept = 0;
    for (int k = 0; k < live; ++k) {
      Edge* e = active[k];
      if (e->ymin > y - 1) continue;
      e->step();
      active[kept++] = e;
    }
    live = kept;
    --y;
  }
  sim->filling = 0;
}

void vekSimSortInts(int* array, int first, int last) {
  // Scan rows hold a handful of crossings: insertion sort beats the
  // general sort there.
  constexpr int kInsertionMax = 16;
  if (last - first >= kInsertionMax) {
    std::sort(array + first, array + last + 1);
    return;
  }
  for (int i = first + 1; i <= last; ++i) {
    int v = array[i], j = i - 1;
    while (j >= first && array[j] > v) array[j + 1] = array[j], --j;
    array[j + 1] = v;
  }
}

void vekSimSpan(int x1, int y, int x2, int) {
  VekSimulation* sim = activeSim;
  VekCanvasRecord* r = rec();
  if (x1 > x2) std::swap(x1, x2);
  // Spans are cut to the canvas so that the writers' walks stay bounded.
  if (y < 0 || y >= r->height || x2 < 0 || x1 >= r->width) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, r->width - 1);
  switch (r->interiorStyle) {
    case VEK_INTERIOR_SOLID:
      sim->solidSpan(x1, y, x2, y);
      break;
    case VEK_INTERIOR_HATCH: {
      int row = r->invertY ? 7 - mod(y, 8) : mod(y, 8);
      sim->hatchSpan(x1, x2, y, vekSimHatchRows(r->hatchStyle)[row]);
      break;
    }
    case VEK_INTERIOR_STIPPLE: {
      int h = r->stippleHeight, row = r->invertY ? h - 1 - mod(y, h) : mod(y, h);
      sim->stippleSpan(x1, x2, y, r->stippleWidth,
                       r->stipple.data() + static_cast<std::size_t>(row) * r->stippleWidth);
      break;
    }
    case VEK_INTERIOR_PATTERN: {
      int h = r->patternHeight, row = r->invertY ? h - 1 - mod(y, h) : mod(y, h);
      sim->patternSpan(x1, x2, y, r->patternWidth,
                       r->pattern.data() + static_cast<std::size_t>(row) * r->patternWidth);
      break;
    }
    default:
      break;
  }
}

void vekSimSpanPattern(int xmin, int xmax, int y, int width, const VekColor* row) {
  VekColor previous = rec()->foreground;
  for (int x = xmin; x <= xmax;) {
    VekColor colour = row[mod(x, width)];
    int start = x;
    while (x < xmax && row[mod(x + 1, width)] == colour) ++x;
    if (start == x) {
      rec()->ops.pixel(x, y, colour);
    } else {
      vekForeground(colour);
      activeSim->solidSpan(start, y, x, y);
    }
    ++x;
  }
  vekForeground(previous);
}

void vekSimSpanStipple(int xmin, int xmax, int y, int width, const unsigned char* row) {
  auto set = [&](int x) { return row[mod(x, width)] != 0; };
  runs(xmin, xmax, y, true, set);
  if (rec()->backOpacity != VEK_OPAQUE) return;
  VekColor previous = vekForeground(rec()->background);
  runs(xmin, xmax, y, false, set);
  vekForeground(previous);
}

void vekSimSpanHatch(int xmin, int xmax, int y, int bits) {
  auto set = [&](int x) { return (bits >> (7 - mod(x, 8)) & 1) != 0; };
  runs(xmin, xmax, y, true, set);
  if (rec()->backOpacity != VEK_OPAQUE) return;
  VekColor previous = vekForeground(rec()->background);
  runs(xmin, xmax, y, false, set);
  vekForeground(previous);
}

void vekSimClippedSpan(int x1, int y, int x2) {
  VekCanvasRecord* r = rec();
  int xmin = std::min(x1, x2), xmax = std::max(x1, x2);
  if (r->clipMode == VEK_CLIP_AREA) {
    if (xmin > r->clipXmax || xmax < r->clipXmin || y < r->clipYmin || y > r->clipYmax) return;
    xmin = std::max(xmin, r->clipXmin);
    xmax = std::min(xmax, r->clipXmax);
  } else if (r->clipMode == VEK_CLIP_POLYGON) {
    vekSimPolyClippedLine(xmin, y, xmax, y);
    return;
  }
  if (r->clipMode == VEK_CLIP_OFF) {
    vekSimSpan(xmin, y, xmax, y);
    return;
  }
  // The span writer must see clipping off: the span is cut already.
  int mode = vekClip(VEK_CLIP_OFF);
  vekSimSpan(xmin, y, xmax, y);
  vekClip(mode);
}

void vekSimBox(int xmin, int xmax, int ymin, int ymax) {
  VekCanvasRecord* r = rec();
  activeSim->filling = 1;
  int style, width;
  setLineDefaults(&style, &width);
  if (ymin > ymax) std::swap(ymin, ymax);
  // Rows off the canvas draw nothing.
  int y0 = std::max(ymin, 0), y1 = std::min(ymax, r->height - 1);
  for (int y = y0; y <= y1; ++y) vekSimClippedSpan(xmin, y, xmax);
  restoreLine(style, width);
  activeSim->filling = 0;
}

void vekSimPoly(int mode, int* points, int n) {
  if (n < 1) return;
  std::vector<int> xs(static_cast<std::size_t>(n) + 1), ys(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i < n; ++i) xs[i] = points[2 * i], ys[i] = points[2 * i + 1];
  xs[n] = xs[0];
  ys[n] = ys[0];
  switch (mode) {
    case VEK_POLY_FILL: {
      int style, width;
      setLineDefaults(&style, &width);
      vekSimFillPolygon(n, xs.data(), ys.data());
      restoreLine(style, width);
      break;
    }
    case VEK_POLY_OPEN_LINES:
    case VEK_POLY_CLOSED_LINES: {
      int segments = mode == VEK_POLY_OPEN_LINES ? n - 1 : n;
      for (int i = 0; i < segments; ++i) segment(xs[i], ys[i], xs[i + 1], ys[i + 1]);
      break;
    }
    case VEK_POLY_CLIP: {
      VekSimulation* sim = activeSim;
      sim->clipX = std::move(xs);
      sim->clipY = std::move(ys);
      sim->crossX.assign(3 * static_cast<std::size_t>(n) + 2, 0);
      sim->crossY.assign(3 * static_cast<std::size_t>(n) + 2, 0);
      sim->clipCount = n + 1;
      break;
    }
    default:
      break;
  }
}

void vekSimFontMetrics(int* maxWidth, int* height, int* ascent, int* descent) {
  VekCanvasRecord* r = rec();
  vekBuiltinFont(r->fontTypeface, r->fontStyle, r->fontSize);
  vekBuiltinFontMetrics(maxWidth, height, ascent, descent);
}

void vekSimTextSize(const char* text, int* width, int* height) {
  VekCanvasRecord* r = rec();
  vekBuiltinFont(r->fontTypeface, r->fontStyle, r->fontSize);
  vekBuiltinTextSize(text, width, height);
}

void vekSimTextOrigin(int* ox, int* oy, int x, int y, int w) {
  VekCanvasRecord* r = rec();
  const VekGlyphCache* cache = vekSimGlyphCache(activeSim);
  int H = cache ? cache->height : 0, A = cache ? cache->ascent : 0;
  int sign = r->invertY ? 1 : -1;
  long long dx = 0, dy = 0;
  switch (r->textAlignment) {
    case VEK_ALIGN_NORTH: dx = -w / 2, dy = sign * H; break;
    case VEK_ALIGN_SOUTH: dx = -w / 2; break;
    case VEK_ALIGN_EAST: dx = -w, dy = sign * (H / 2); break;
    case VEK_ALIGN_WEST: dy = sign * (H / 2); break;
    case VEK_ALIGN_NORTH_EAST: dx = -w, dy = sign * H; break;
    case VEK_ALIGN_NORTH_WEST: dy = sign * H; break;
    case VEK_ALIGN_SOUTH_EAST: dx = -w; break;
    case VEK_ALIGN_SOUTH_WEST: break;
    case VEK_ALIGN_CENTER: dx = -w / 2, dy = sign * (H / 2); break;
    case VEK_ALIGN_BASE_LEFT: dy = sign * (H - A); break;
    case VEK_ALIGN_BASE_CENTER: dx = -w / 2, dy = sign * (H - A); break;
    case VEK_ALIGN_BASE_RIGHT: dx = -w, dy = sign * (H - A); break;
    default: break;
  }
  *ox = vekSaturate(x + dx);
  *oy = vekSaturate(y + dy);
}
