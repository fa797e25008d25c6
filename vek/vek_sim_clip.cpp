// Software clipping: point tests, the Nicholl-Lee-Nicholl line clipper for
// the clip rectangle, the box clipper, the line clipper for the clip polygon
// and the text clipper.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "vek/vek_sim.h"

namespace {

VekCanvasRecord* rec() { return vekSimActive()->record; }

// Rounds halves upward and passes the result through vekSaturate, so 2.5 gives 3 and -2.5 gives
// -2.
int roundHalf(double v) { return vekSaturate(std::floor(v + 0.5)); }

// kKeep tells finish to leave the second end where it is, because that end already lies inside the
// rectangle.
enum Side { kLeft, kRight, kBottom, kTop, kKeep };

// One line against the clip rectangle; the C_K values say on which side of
// the line's direction each corner lies.
struct LineClip {
  // dx and dy are left at zero by the constructor in vekSimClipLine and filled in only after its
  // possible swap of ends, so they always run from the outside first end towards the second.
  double x1, y1, x2, y2, dx, dy;
  int xmin, xmax, ymin, ymax;
  // The sign of C says on which side of the line's direction the corner (xk, yk) lies, and zero
  // means the line passes through it; decide compares these signs to choose the entry and exit
  // edges.
  double C(int xk, int yk) const { return (xk - x1) * dy - (yk - y1) * dx; }
  double BL() const { return C(xmin, ymin); }
  double TL() const { return C(xmin, ymax); }
  double TR() const { return C(xmax, ymax); }
  double BR() const { return C(xmax, ymin); }

  // Enters through `enter`, leaves through `leave`; writes the ends back.
  int finish(Side enter, Side leave, int* px1, int* py1, int* px2, int* py2) const {
    // sx gives the y change per unit of x, used for crossings of the vertical edges; sy gives the
    // x change per unit of y, used for crossings of the horizontal edges.
    double sx = dy / dx, sy = dx / dy;
    int ex = 0, ey = 0;
    switch (enter) {
      case kLeft: ex = xmin, ey = roundHalf(y1 + (xmin - x1) * sx); break;
      case kRight: ex = xmax, ey = roundHalf(y1 + (xmax - x1) * sx); break;
      case kBottom: ex = roundHalf(x1 + (ymin - y1) * sy), ey = ymin; break;
      default: ex = roundHalf(x1 + (ymax - y1) * sy), ey = ymax; break;
    }
    *px1 = ex;
    *py1 = ey;
    // The exit is computed from the line's own first end, not from the
    // rounded entry point: the entry's rounding error, multiplied by the
    // slope, would carry the exit more than a pixel off the line.
    switch (leave) {
      case kRight: *px2 = xmax, *py2 = roundHalf(y1 + (xmax - x1) * sx); break;
      case kLeft: *px2 = xmin, *py2 = roundHalf(y1 + (xmin - x1) * sx); break;
      case kTop: *px2 = roundHalf(x1 + (ymax - y1) * sy), *py2 = ymax; break;
      case kBottom: *px2 = roundHalf(x1 + (ymin - y1) * sy), *py2 = ymin; break;
      default: break;
    }
    return 1;
  }
};

// Only the first end is classified. For example, with x1 < xmin and y1 inside the rows, col is 0
// and row is 1, so kRegions[0][1] gives 4, the left side region.
int region(const LineClip& c) {
  int col = c.x1 < c.xmin ? 0 : c.x1 > c.xmax ? 2 : 1;
  int row = c.y1 < c.ymin ? 0 : c.y1 > c.ymax ? 2 : 1;
  // Corner regions 0 below-left, 1 above-left, 2 above-right, 3 below-right;
  // sides 4 left, 5 right, 6 above, 7 below; 8 inside.
  static const int kRegions[3][3] = {{0, 4, 1}, {7, 8, 6}, {3, 5, 2}};
  return kRegions[col][row];
}

// The decisions of the clipper by region of the first end; 0 drops the line.
int decide(const LineClip& c, int reg, int* x1, int* y1, int* x2, int* y2) {
  double X2 = c.x2, Y2 = c.y2;
  auto go = [&](Side enter, Side leave) { return c.finish(enter, leave, x1, y1, x2, y2); };
  switch (reg) {
    case 4:  // left
      if (X2 < c.xmin) return 0;
      // From the left with the second end above the top, the line enters only if it passes at or
      // below the top-left corner. It leaves through the right edge if it also passes at or below
      // the top-right corner, and through the top otherwise.
      if (Y2 > c.ymax) return c.TL() <= 0 ? go(kLeft, X2 >= c.xmax && c.TR() <= 0 ? kRight : kTop) : 0;
      if (Y2 < c.ymin) return c.BL() >= 0 ? go(kLeft, X2 > c.xmax && c.BR() >= 0 ? kRight : kBottom) : 0;
      return go(kLeft, X2 > c.xmax ? kRight : kKeep);
    case 5:  // right
      if (X2 > c.xmax) return 0;
      if (Y2 < c.ymin) return c.BR() < 0 ? go(kRight, X2 <= c.xmin && c.BL() < 0 ? kLeft : kBottom) : 0;
      if (Y2 > c.ymax) return c.TR() > 0 ? go(kRight, X2 < c.xmin && c.TL() > 0 ? kLeft : kTop) : 0;
      return go(kRight, X2 < c.xmin ? kLeft : kKeep);
    case 6:  // above
      if (Y2 > c.ymax) return 0;
      if (X2 > c.xmax) return c.TR() < 0 ? go(kTop, Y2 <= c.ymin && c.BR() < 0 ? kBottom : kRight) : 0;
      if (X2 < c.xmin) return c.TL() >= 0 ? go(kTop, Y2 < c.ymin && c.BL() >= 0 ? kBottom : kLeft) : 0;
      return go(kTop, Y2 < c.ymin ? kBottom : kKeep);
    case 7:  // below
      if (Y2 < c.ymin) return 0;
      if (X2 < c.xmin) return c.BL() <= 0 ? go(kBottom, Y2 >= c.ymax && c.TL() <= 0 ? kTop : kLeft) : 0;
      if (X2 > c.xmax) return c.BR() > 0 ? go(kBottom, Y2 > c.ymax && c.TR() > 0 ? kTop : kRight) : 0;
      return go(kBottom, Y2 > c.ymax ? kTop : kKeep);
    case 0:  // below-left
      if (Y2 < c.ymin || X2 < c.xmin) return 0;
      // From a corner region, the sign at the nearest corner decides whether the line meets the
      // bottom or the left edge first; the other corners then settle the exit as for the side
      // regions.
      if (c.BL() <= 0) {
        if (X2 > c.xmax) return c.BR() > 0 ? go(kBottom, Y2 >= c.ymax && c.TR() > 0 ? kTop : kRight) : 0;
        return go(kBottom, Y2 > c.ymax ? kTop : kKeep);
      }
      if (Y2 > c.ymax) return c.TL() <= 0 ? go(kLeft, X2 >= c.xmax && c.TR() <= 0 ? kRight : kTop) : 0;
      return go(kLeft, X2 > c.xmax ? kRight : kKeep);
    case 1:  // above-left
      if (Y2 > c.ymax || X2 < c.xmin) return 0;
      if (c.TL() < 0) {
        if (Y2 < c.ymin) return c.BL() >= 0 ? go(kLeft, X2 >= c.xmax && c.BR() >= 0 ? kRight : kBottom) : 0;
        return go(kLeft, X2 > c.xmax ? kRight : kKeep);
      }
      if (X2 > c.xmax) return c.TR() < 0 ? go(kTop, Y2 <= c.ymin && c.BR() < 0 ? kBottom : kRight) : 0;
      return go(kTop, Y2 < c.ymin ? kBottom : kKeep);
    case 2:  // above-right
      if (Y2 > c.ymax || X2 > c.xmax) return 0;
      if (c.TR() >= 0) {
        if (Y2 < c.ymin) return c.BR() < 0 ? go(kRight, X2 <= c.xmin && c.BL() < 0 ? kLeft : kBottom) : 0;
        return go(kRight, X2 < c.xmin ? kLeft : kKeep);
      }
      if (X2 < c.xmin) return c.TL() >= 0 ? go(kTop, Y2 <= c.ymin && c.BL() >= 0 ? kBottom : kLeft) : 0;
      return go(kTop, Y2 < c.ymin ? kBottom : kKeep);
    default:  // 3, below-right
      if (Y2 < c.ymin || X2 > c.xmax) return 0;
      if (c.BR() > 0) {
        if (X2 < c.xmin) return c.BL() <= 0 ? go(kBottom, Y2 >= c.ymax && c.TL() <= 0 ? kTop : kLeft) : 0;
        return go(kBottom, Y2 > c.ymax ? kTop : kKeep);
      }
      if (Y2 > c.ymax) return c.TR() > 0 ? go(kRight, X2 <= c.xmin && c.TL() > 0 ? kLeft : kTop) : 0;
      return go(kRight, X2 < c.xmin ? kLeft : kKeep);
  }
}

// Edge classes of the crossing rules, by the signs of the two ends.
enum EdgeType { kCross, kApart, kFirstOn, kSecondOn, kAlong };

template <typename T>
EdgeType classify(T s1, T s2) {
  // Zero means that end lies on the line or row being tested; the remaining cases compare signs
  // only, so the magnitudes never matter.
  if (s1 == 0) return s2 == 0 ? kAlong : kFirstOn;
  if (s2 == 0) return kSecondOn;
  return (s1 < 0) != (s2 < 0) ? kCross : kApart;
}

struct Polygon {
  const int* x;
  const int* y;
  int count;  // points, the repeated first included
  // Vertex before point i and after point i (the polygon is closed).
  int before(int i) const { return i == 0 ? count - 2 : i - 1; }
  int after(int i) const { return i == count - 1 ? 1 : i + 1; }
};

// The pointers refer to the active simulation's clip vectors and take their count from clipCount.
Polygon clipPolygon() {
  VekSimulation* sim = vekSimActive();
  return {sim->clipX.data(), sim->clipY.data(), sim->clipCount};
}

void swapPoints(int* xs, int* ys, int i, int j) {
  std::swap(xs[i], xs[j]);
  std::swap(ys[i], ys[j]);
}

int textWidth(const char* text) {
  int w = 0, h = 0;
  vekTextSize(text, &w, &h);
  return w;
}

}  // namespace

int vekSimClipPointRect(int x, int y) {
  VekCanvasRecord* r = rec();
  return x >= r->clipXmin && x <= r->clipXmax && y >= r->clipYmin && y <= r->clipYmax;
}

// Counts how often the polygon's boundary crosses row py to the left of the point; an odd count
// means inside. With fewer than two points the point is outside.
int vekSimClipPointPoly(int px, int py) {
  Polygon p = clipPolygon();
  if (p.count < 2) return 0;
  int count = 0;
  bool previousAlong = false;
  for (int i = 0; i + 1 < p.count; ++i) {
    long long x1 = p.x[i], y1 = p.y[i], x2 = p.x[i + 1], y2 = p.y[i + 1];
    // These are the y values of the vertex before the edge and the vertex after it, used to tell a
    // real crossing of the row from a touch.
    long long yp = p.y[p.before(i)], yn = p.y[p.after(i + 1)];
    EdgeType type = classify(py - y1, py - y2);
    // The neighbours are split at the row itself: a value on row py counts as the upper side.
    auto side = [&](long long v) { return v >= py; };
    switch (type) {
      case kCross: {
        // The product of two 33-bit differences needs 128 bits.
        __int128 product = static_cast<__int128>(x2 - x1) * (py - y1);
        // The crossing is rounded half up and counted only when it lies strictly left of px.
        double xi = std::floor(x1 + static_cast<double>(product) / (y2 - y1) + 0.5);
        if (xi < px) ++count;
        break;
      }
      // A vertex on the row is judged only by the edge that starts at it, since kSecondOn is
      // ignored. It counts when its neighbours straddle the row and it lies left of the point,
      // unless the previous edge ran along the row.
      case kFirstOn:
        if (!previousAlong && px > x1 && side(yp) != side(y2)) ++count;
        break;
      // An edge lying along the row is judged by the neighbours beyond both its ends. A point to
      // its right counts it when they lie on different sides; a point strictly within its x range
      // counts it when they lie on the same side.
      case kAlong: {
        bool differ = side(yp) != side(yn);
        long long hi = std::max(x1, x2), lo = std::min(x1, x2);
        if (px > hi) {
          if (differ) ++count;
        } else if (lo < px && px < hi) {
          if (!differ) ++count;
        }
        break;
      }
      default:
        break;
    }
    previousAlong = type == kAlong;
  }
  return count & 1;
}

int vekSimClipLine(int* x1, int* y1, int* x2, int* y2) {
  VekCanvasRecord* r = rec();
  LineClip c{static_cast<double>(*x1), static_cast<double>(*y1), static_cast<double>(*x2),
             static_cast<double>(*y2), 0, 0, r->clipXmin, r->clipXmax, r->clipYmin, r->clipYmax};
  int reg = region(c);
  // When the first end is inside and the second outside, the ends are swapped, so the caller gets
  // the clipped line back with its ends in reverse order.
  if (reg == 8) {
    if (c.x2 >= c.xmin && c.x2 <= c.xmax && c.y2 >= c.ymin && c.y2 <= c.ymax) return 1;
    // Enter from the outside end towards the inside one, which stays.
    std::swap(c.x1, c.x2);
    std::swap(c.y1, c.y2);
    std::swap(*x1, *x2);
    std::swap(*y1, *y2);
    reg = region(c);
  }
  c.dx = c.x2 - c.x1;
  c.dy = c.y2 - c.y1;
  return decide(c, reg, x1, y1, x2, y2);
}

// A box that only touches a clip edge is rejected as well, because of the >= and <= tests.
// Otherwise the box is intersected with the clip rectangle; with clip x 0..100, a box from -10 to
// 50 becomes 0..50.
int vekSimClipBox(int* xmin, int* xmax, int* ymin, int* ymax) {
  VekCanvasRecord* r = rec();
  if (r->clipXmin >= *xmax || r->clipYmin >= *ymax || r->clipXmax <= *xmin ||
      r->clipYmax <= *ymin)
    return 0;
  *xmin = std::max(*xmin, r->clipXmin);
  *xmax = std::min(*xmax, r->clipXmax);
  *ymin = std::max(*ymin, r->clipYmin);
  *ymax = std::min(*ymax, r->clipYmax);
  return 1;
}

// A quicksort on an inclusive range that moves each x with its y, keyed by y or x. Points with
// equal keys end up in no fixed order.
void vekSimSortPoints(int* xs, int* ys, int first, int last, int byY) {
  int* key = byY ? ys : xs;
  while (first < last) {
    int pivot = key[first + (last - first) / 2];
    int i = first, j = last;
    while (i <= j) {
      while (key[i] < pivot) ++i;
      while (key[j] > pivot) --j;
      if (i <= j) swapPoints(xs, ys, i++, j--);
    }
    // Recurse into the smaller part, loop over the larger.
    if (j - first < last - i) {
      vekSimSortPoints(xs, ys, first, j, byY);
      first = i;
    } else {
      vekSimSortPoints(xs, ys, i, last, byY);
      last = j;
    }
  }
}

// Gathers the points where the line meets polygon edges, adds the line's own ends, sorts them
// along the major axis and draws every second piece. Clip mode is switched off while drawing and
// VEK_CLIP_POLYGON is set again on both exits.
void vekSimPolyClippedLine(int x1, int y1, int x2, int y2) {
  VekSimulation* sim = vekSimActive();
  // Without a clip polygon every point is outside: nothing to draw.
  if (sim->clipCount < 2) return;
  vekClip(VEK_CLIP_OFF);
  bool byX = std::llabs(static_cast<long long>(x2) - x1) > std::llabs(static_cast<long long>(y2) - y1);
  // The ends are ordered so that lo..hi is the segment's extent along the major axis.
  if (byX ? x1 > x2 : y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  long long lo = byX ? x1 : y1, hi = byX ? x2 : y2;
  Polygon p = clipPolygon();
  int* cx = sim->crossX.data();
  int* cy = sim->crossY.data();
  int n = 0;
  double ldx = static_cast<double>(x2) - x1, ldy = static_cast<double>(y2) - y1;
  // A cross product of the line's direction with the vertex offset: its sign gives the vertex's
  // side of the infinite line, and zero puts it on the line.
  auto d = [&](int i) { return ldx * (p.y[i] - static_cast<double>(y1)) - ldy * (p.x[i] - static_cast<double>(x1)); };
  auto side = [&](int i) { return d(i) > 0; };
  auto key = [&](long long x, long long y) { return byX ? x : y; };
  auto inSpan = [&](long long x, long long y) { return key(x, y) >= lo && key(x, y) <= hi; };
  auto append = [&](int x, int y) { cx[n] = x, cy[n] = y, ++n; };
  bool previousAlong = false;
  for (int i = 0; i + 1 < p.count; ++i) {
    int q1 = i, q2 = i + 1;
    long long qx1 = p.x[q1], qy1 = p.y[q1], qx2 = p.x[q2], qy2 = p.y[q2];
    EdgeType type = classify(d(q1), d(q2));
    switch (type) {
      case kCross: {
        int X, Y;
        // A horizontal line crosses the edge at row y1, found by interpolating along the edge;
        // otherwise t is the crossing's fraction along the line, from the two edges' cross
        // products.
        if (y1 == y2) {
          X = roundHalf(qx1 + static_cast<double>(qx2 - qx1) * (y1 - qy1) / static_cast<double>(qy2 - qy1));
          Y = y1;
        } else {
          double t = ((qx1 - x1) * static_cast<double>(qy2 - qy1) - (qy1 - y1) * static_cast<double>(qx2 - qx1)) /
                     (ldx * static_cast<double>(qy2 - qy1) - static_cast<double>(qx2 - qx1) * ldy);
          X = roundHalf(x1 + ldx * t);
          Y = roundHalf(y1 + ldy * t);
        }
        if (inSpan(X, Y)) append(X, Y);
        break;
      }
      // A vertex on the line is appended twice when both neighbours lie on the same side, so that
      // a touch opens and closes its own piece and does not upset the pairing of later points.
      case kFirstOn:
        if (!previousAlong && inSpan(qx1, qy1)) {
          append(p.x[q1], p.y[q1]);
          if (side(p.before(q1)) == side(q2)) append(p.x[q1], p.y[q1]);
        }
        break;
      // For an edge along the line, a and b give its extent by key and A and B its lower- and
      // higher-key vertices. An edge reaching past both ends of the segment covers it entirely, so
      // the whole line is drawn at once.
      case kAlong: {
        long long k1 = key(qx1, qy1), k2 = key(qx2, qy2);
        long long a = std::min(k1, k2), b = std::max(k1, k2);
        int A = k1 <= k2 ? q1 : q2, B = k1 <= k2 ? q2 : q1;
        if (hi < a || lo > b) break;
        if (a < lo && b > hi) {
          rec()->ops.line(x1, y1, x2, y2);
          vekClip(VEK_CLIP_POLYGON);
          return;
        }
        // With a partial overlap only the edge end inside the segment is added; an edge within the
        // segment adds both ends, and its second end once more when the neighbours lie on
        // different sides.
        if (a >= lo && a <= hi && b > hi) {
          append(p.x[A], p.y[A]);
        } else if (a < lo && b >= lo && b <= hi) {
          append(p.x[B], p.y[B]);
        } else {
          append(p.x[q1], p.y[q1]);
          append(p.x[q2], p.y[q2]);
          if (side(p.before(q1)) != side(p.after(q2))) append(p.x[q2], p.y[q2]);
        }
        break;
      }
      default:
        break;
    }
    previousAlong = type == kAlong;
  }
  append(x1, y1);
  append(x2, y2);
  vekSimSortPoints(cx, cy, 0, n - 1, byX ? 0 : 1);
  // After sorting, the point with the smallest key decides the pairing: (0,1), (2,3) and so on
  // when it is inside the polygon, otherwise the pairs start at 1. Pieces become spans while a
  // sector is being filled.
  int start = vekSimClipPointPoly(cx[0], cy[0]) ? 0 : 1;
  for (int i = start; i + 1 < n; i += 2) {
    if (sim->filling)
      vekSimSpan(cx[i], cy[i], cx[i + 1], cy[i + 1]);
    else
      rec()->ops.line(cx[i], cy[i], cx[i + 1], cy[i + 1]);
  }
  vekClip(VEK_CLIP_POLYGON);
}

// Returns 1 when the caller should draw the text unchanged, and 0 when it is dropped or when the
// visible part has been drawn here.
int vekSimTextClipped(int x, int y, const char* text) {
  VekCanvasRecord* r = rec();
  int alignment = r->textAlignment;
  int width = 0, height = 0, fontHeight = 0, ascent = 0, descent = 0;
  vekTextSize(text, &width, &height);
  vekFontMetrics(nullptr, &fontHeight, &ascent, &descent);
  // w and h are inclusive extents. For VEK_ALIGN_CENTER, with a width of 21 at x = 100, the box
  // spans x 90..110.
  long long w = width - 1LL, h = height - 1LL;
  long long e = fontHeight - ascent;
  if (r->invertY) e = -e;
  // These defaults place the box as for VEK_ALIGN_SOUTH_WEST, which unknown alignments also get.
  long long xmin = x, ymin = y, xmax = x + w, ymax = y + h;
  switch (alignment) {
    case VEK_ALIGN_NORTH: xmin = x - w / 2, ymin = y - h, xmax = xmin + w, ymax = y; break;
    case VEK_ALIGN_SOUTH: xmin = x - w / 2, xmax = xmin + w; break;
    case VEK_ALIGN_EAST: xmin = x - w, ymin = y - h / 2, xmax = x, ymax = ymin + h; break;
    case VEK_ALIGN_WEST: ymin = y - h / 2, ymax = ymin + h; break;
    case VEK_ALIGN_NORTH_EAST: xmin = x - w, ymin = y - h, xmax = x, ymax = y; break;
    case VEK_ALIGN_NORTH_WEST: ymin = y - h, ymax = y; break;
    case VEK_ALIGN_SOUTH_EAST: xmin = x - w, xmax = x; break;
    case VEK_ALIGN_SOUTH_WEST: break;
    case VEK_ALIGN_CENTER: xmin = x - w / 2, ymin = y - h / 2, xmax = xmin + w, ymax = ymin + h; break;
    case VEK_ALIGN_BASE_LEFT: ymin = y - descent, ymax = ymin + h; break;
    case VEK_ALIGN_BASE_CENTER: xmin = x - w / 2, ymin = y - e, xmax = xmin + w, ymax = ymin + h; break;
    case VEK_ALIGN_BASE_RIGHT: xmin = x - w, ymin = y - e, xmax = x, ymax = ymin + h; break;
    default: break;
  }
  // Horizontally the box only has to meet the clip columns, but vertically it must lie wholly
  // within the clip rows, or nothing is drawn.
  if (r->clipXmin > xmax || r->clipXmax < xmin || r->clipYmin > ymin || r->clipYmax < ymax) return 0;
  if (r->clipXmin <= xmin && xmax <= r->clipXmax) return 1;
  if (xmax <= xmin) return 0;
  long long n = static_cast<long long>(std::strlen(text));
  // s(k) is the x at which the suffix starting at character k begins when the text ends at xmax;
  // with xmax 109 and a suffix width of 30, s is 80.
  auto s = [&](long long k) { return xmax - textWidth(text + k) + 1; };
  // Clipping is switched off so the driver's text routine draws the chosen part as given; the mode
  // returned here is restored at the end.
  int mode = vekClip(VEK_CLIP_OFF);
  if (r->clipXmin > xmin) {
    // A proportional first guess: with n = 10, a cut of 25 and a box width of 100, k starts at 2.
    // The loops then settle on the smallest k whose suffix starts at or right of clipXmin.
    long long k = std::clamp<long long>(n * (r->clipXmin - xmin) / (xmax - xmin), 0, n);
    while (k < n && s(k) < r->clipXmin) ++k;
    while (k > 0 && s(k) > r->clipXmin) {
      if (s(k - 1) < r->clipXmin) break;
      --k;
    }
    vekTextAlignment(VEK_ALIGN_SOUTH_WEST);
    std::string rest(text + k);
    int sx = vekSaturate(s(k)), sy = vekSaturate(ymin);
    if (xmax <= r->clipXmax) {
      if (!rest.empty()) r->ops.text(sx, sy, rest.c_str());
    } else if (!rest.empty()) {
      // When the text also sticks out on the right, the suffix is clipped again with the caller's
      // mode, which then cuts its right side.
      vekClip(mode);
      if (vekSimTextClipped(sx, sy, rest.c_str())) r->ops.text(sx, sy, rest.c_str());
      vekClip(VEK_CLIP_OFF);
    }
  } else {
    // Settles on the largest k with s(k) at or left of clipXmax, and the prefix before it is drawn
    // with its south-east alignment point at s(k).
    long long k = std::clamp<long long>(n * (r->clipXmax - xmin) / (xmax - xmin), 0, n);
    while (k > 0 && s(k) > r->clipXmax) --k;
    while (k < n && s(k) < r->clipXmax) {
      if (s(k + 1) > r->clipXmax) break;
      ++k;
    }
    vekTextAlignment(VEK_ALIGN_SOUTH_EAST);
    std::string first(text, static_cast<std::size_t>(k));
    if (!first.empty()) r->ops.text(vekSaturate(s(k)), vekSaturate(ymin), first.c_str());
  }
  // The clip mode and alignment changed while drawing the part are set back, and 0 keeps the
  // caller from drawing the text again.
  vekClip(mode);
  vekTextAlignment(alignment);
  return 0;
}
