// Software arcs and sectors: an integer midpoint tracer of the ellipse and a
// cross-product test of the angular range. The tracer's terms (4a²b² and
// the like) exceed 64 bits for semi-axes near the int range, so they are
// 128-bit; arcs whose box misses the canvas are dropped before tracing.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "vek/vek_sim.h"

namespace {

using Wide = __int128;

VekCanvasRecord* rec() { return vekSimActive()->record; }

// The angular range: S and E are the boundary vectors of the (possibly
// complementary) range of at most 180 degrees.
struct Range {
  double Sx, Sy, Ex, Ey;
  bool reversed;
  bool belongs(long long px, long long py) const {
    double A = Sx * py - Sy * px, Z = Ex * py - Ey * px;
    return ((A > 0 && Z < 0) != reversed) || (A == 0 && Z == 0);
  }
};

double reduce(double angle) {
  double v = std::fmod(angle, 360.0);
  return v < 0 ? v + 360.0 : v;
}

Range prepare(int a, int b, double a1, double a2, bool invertY) {
  a1 = reduce(a1);
  a2 = reduce(a2);
  Range range{};
  double d = reduce(a2 - a1);
  if (d > 180 || a1 == a2) {
    std::swap(a1, a2);
    range.reversed = true;
  }
  constexpr double kDegreesPerRadian = 57.296;
  double r1 = a1 / kDegreesPerRadian, r2 = a2 / kDegreesPerRadian;
  if (!invertY) {
    range.Sx = a * std::cos(r1), range.Sy = b * std::sin(r1);
    range.Ex = a * std::cos(r2), range.Ey = b * std::sin(r2);
  } else {
    range.Sx = a * std::cos(r2), range.Sy = -b * std::sin(r2);
    range.Ex = a * std::cos(r1), range.Ey = -b * std::sin(r1);
  }
  return range;
}

// Whether the ellipse's box [xc ± a] x [yc ± b] meets the canvas.
bool boxMeetsCanvas(const VekCanvasRecord* r, long long xc, long long yc, long long a, long long b) {
  return xc + a >= 0 && xc - a <= r->width - 1LL && yc + b >= 0 && yc - b <= r->height - 1LL;
}

bool pixelPasses(const VekCanvasRecord* r, int x, int y) {
  if (r->clipMode == VEK_CLIP_AREA) return vekSimClipPointRect(x, y);
  if (r->clipMode == VEK_CLIP_POLYGON) return vekSimClipPointPoly(x, y);
  return true;
}

struct Plotter {
  const VekCanvasRecord* r;
  long long xc, yc;
  const Range& range;
  VekColor colour;
  void operator()(long long px, long long py) const {
    if (!range.belongs(px, py)) return;
    int x = vekSaturate(xc + px), y = vekSaturate(yc + py);
    if (pixelPasses(r, x, y)) r->ops.pixel(x, y, colour);
  }
  void four(long long x, long long y) const {
    (*this)(x, y), (*this)(-x, -y), (*this)(-x, y), (*this)(x, -y);
  }
};

// Visits the tracer's points from (0, b) (top variant) as the arc plots them.
template <typename Visit>
void traceTop(Wide a, Wide b, Visit visit) {
  Wide a2 = a * a, b2 = b * b;
  Wide x = 0, y = b;
  Wide d = 4 * b2 - 4 * a2 * b + a2, p = 2 * b2, q = a2 * (2 * b - 1), u = -8 * a2 * b, v = 0;
  while (p < q) {
    if (d > 0) y -= 1, q -= 2 * a2, u += 8 * a2, d += u;
    x += 1, p += 2 * b2, v += 8 * b2, d += v + 4 * b2;
    visit(x, y, 4);
  }
  d = b2 * (2 * x + 1) * (2 * x + 1) + 4 * a2 * (y - 1) * (y - 1) - 4 * a2 * b2;
  v = 8 * b2 * x;
  u = 4 * a2 - 8 * a2 * y;
  while (y > 1) {
    if (d < 0) x += 1, v += 8 * b2, d += v;
    y -= 1, u += 8 * a2, d += u;
    visit(x, y, x == 0 ? 2 : 4);
  }
  if (d < 0) x += 1;
  visit(x, Wide(0), 0);
}

// The side variant from (a, 0): the mirror image with x and y exchanged.
template <typename Visit>
void traceSide(Wide a, Wide b, Visit visit) {
  Wide a2 = a * a, b2 = b * b;
  Wide x = a, y = 0;
  Wide d = 4 * a2 - 4 * a * b2 + b2, p = 2 * a2, q = b2 * (2 * a - 1);
  while (p < q) {
    if (d > 0) x -= 1, q -= 2 * b2, d += -8 * b2 * x;
    y += 1, p += 2 * a2, d += 8 * a2 * y + 4 * a2;
    visit(x, y, 4);
  }
  d = a2 * (2 * y + 1) * (2 * y + 1) + 4 * b2 * (x - 1) * (x - 1) - 4 * a2 * b2;
  while (x > 1) {
    if (d < 0) y += 1, d += 8 * a2 * y;
    x -= 1, d += 4 * b2 - 8 * b2 * x;
    visit(x, y, y == 0 ? 2 : 4);
  }
  if (d < 0) y += 1;
  visit(Wide(0), y, 0);
}

// Fills the rows of a sector between the traced ends and the ray crossings.
struct SectorRows {
  long long xc, yc;
  const Range& range;
  // Crossing of a ray with the row at offset h; valid when the ray serves
  // that half and the crossing lies strictly inside the row as drawn. (Judged
  // against the row's extent when it was first reached, a crossing beyond it
  // was ignored and the whole row filled across an excluded wedge.)
  static bool crossing(double rx, double ry, long long h, long long x, long long* c) {
    if (ry == 0 || (ry > 0) != (h > 0)) return false;
    *c = static_cast<long long>(h * rx / ry);
    return -x < *c && *c < x;
  }
  void span(long long x1, long long y, long long x2) const {
    vekSimClippedSpan(vekSaturate(xc + x1), vekSaturate(yc + y), vekSaturate(xc + x2));
  }
  void row(long long x, long long h) const {
    long long cS = 0, cE = 0;
    bool sCross = crossing(range.Sx, range.Sy, h, x, &cS);
    bool eCross = crossing(range.Ex, range.Ey, h, x, &cE);
    if (range.reversed) std::swap(cS, cE), std::swap(sCross, eCross);
    bool upper = h > 0;
    long long P = upper ? cE : cS, Q = upper ? cS : cE;
    bool rightIn = range.belongs(x, h), leftIn = range.belongs(-x, h);
    bool both = sCross && eCross;
    if (rightIn && leftIn) {
      if (!both) {
        span(-x, h, x);
      } else {
        span(x, h, P);
        span(-x, h, Q);
      }
    } else if (rightIn) {
      span(x, h, P);
    } else if (leftIn) {
      span(-x, h, Q);
    } else if (both) {
      span(cS, h, cE);
    }
  }
  void pair(long long x, long long y) const {
    row(x, y);
    row(x, -y);
  }
};

}  // namespace

void vekSimArc(int xc, int yc, int w, int h, double a1, double a2) {
  VekCanvasRecord* r = rec();
  long long a = w / 2, b = h / 2;
  if (!boxMeetsCanvas(r, xc, yc, std::llabs(a), std::llabs(b))) return;
  Range range = prepare(static_cast<int>(a), static_cast<int>(b), a1, a2, r->invertY);
  VekColor colour = vekForeground(VEK_QUERY);
  Plotter plot{r, xc, yc, range, colour};
  Wide A = std::llabs(a), B = std::llabs(b);
  auto visit = [&](Wide x, Wide y, int points) {
    long long px = static_cast<long long>(x), py = static_cast<long long>(y);
    if (points == 4) {
      plot.four(px, py);
    } else if (points == 2) {
      plot(px, py), plot(-px, -py);
    } else if (px == 0 && py == 0) {
      plot(0, 0);
    } else {
      plot(px, py), plot(-px, -py);
    }
  };
  if (A < B) {
    plot(0, static_cast<long long>(B)), plot(0, -static_cast<long long>(B));
    traceTop(A, B, visit);
  } else {
    plot(static_cast<long long>(A), 0), plot(-static_cast<long long>(A), 0);
    traceSide(A, B, visit);
  }
}

void vekSimSector(int xc, int yc, int w, int h, double a1, double a2) {
  VekCanvasRecord* r = rec();
  long long a = w / 2, b = h / 2;
  if (!boxMeetsCanvas(r, xc, yc, std::llabs(a), std::llabs(b))) return;
  Range range = prepare(static_cast<int>(a), static_cast<int>(b), a1, a2, r->invertY);
  VekSimulation* sim = vekSimActive();
  int style = vekLineStyle(VEK_LINE_CONTINUOUS), width = vekLineWidth(1);
  sim->filling = 1;
  VekColor colour = vekForeground(VEK_QUERY);
  Plotter axis{r, xc, yc, range, colour};
  Wide A = std::llabs(a), B = std::llabs(b);
  axis(0, static_cast<long long>(B));
  axis(0, -static_cast<long long>(B));
  SectorRows rows{xc, yc, range};
  // The top variant, drawing a row pair whenever a row is finished.
  Wide a2w = A * A, b2w = B * B;
  Wide x = 0, y = B;
  Wide d = 4 * b2w - 4 * a2w * B + a2w, p = 2 * b2w, q = a2w * (2 * B - 1), u = -8 * a2w * B, v = 0;
  auto pair = [&]() { rows.pair(static_cast<long long>(x), static_cast<long long>(y)); };
  while (p < q) {
    if (d > 0) {
      pair();
      y -= 1, q -= 2 * a2w, u += 8 * a2w, d += u;
    }
    x += 1, p += 2 * b2w, v += 8 * b2w, d += v + 4 * b2w;
  }
  pair();
  d = b2w * (2 * x + 1) * (2 * x + 1) + 4 * a2w * (y - 1) * (y - 1) - 4 * a2w * b2w;
  v = 8 * b2w * x;
  u = 4 * a2w - 8 * a2w * y;
  while (y > 1) {
    if (d < 0) x += 1, v += 8 * b2w, d += v;
    y -= 1, u += 8 * a2w, d += u;
    pair();
  }
  if (d < 0) x += 1;
  long long cx = static_cast<long long>(x);
  if (range.belongs(cx, 0)) rows.span(0, 0, cx);
  if (range.belongs(-cx, 0)) rows.span(-cx, 0, 0);
  vekLineStyle(style);
  vekLineWidth(width);
  sim->filling = 0;
}
