// Software arcs and sectors: an integer midpoint tracer of the ellipse and a
// cross-product test of the angular range. The tracer's terms (4a²b² and
// the like) exceed 64 bits for semi-axes near the int range, so they are
// 128-bit. Arcs whose box misses the canvas are dropped; of the others only
// the rows and columns that can reach the canvas are traced, so a huge
// ellipse costs what its visible part costs.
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
};

// The offsets t >= 0 for which c + t or c - t lies in [0, size): a single
// interval, since both pieces start at 0 when c itself lies there.
struct Reach {
  long long lo, hi;
  bool has(Wide t) const { return t >= lo && t <= hi; }
};

Reach reach(long long c, long long size) {
  if (c < 0) return {-c, size - 1 - c};
  if (c >= size) return {c - size + 1, c};
  return {0, std::max(size - 1 - c, c)};
}

constexpr Reach kEverywhere{0, INT64_MAX};

// floor(sqrt(n)) for 0 <= n < 2^64 (the tracer's arguments stay below 4a²);
// the double's estimate is off by at most one there.
Wide isqrt(Wide n) {
  if (n <= 0) return 0;
  Wide r = static_cast<Wide>(std::sqrt(static_cast<double>(n)));
  while (r * r > n) --r;
  while ((r + 1) * (r + 1) <= n) ++r;
  return r;
}

Wide ceilDiv(Wide a, Wide b) {  // b > 0
  Wide q = a / b;
  return (a % b != 0 && a > 0) ? q + 1 : q;
}

// The tracer, top variant: from (0, b) to (a, 0), in offsets from the centre
// (x right, y up); the side variant is the same walk with the axes
// exchanged. With F(X, Y) = b²X² + a²Y² - a²b², each decision of the
// incremental walk is the sign of F at a midpoint, which is evaluated here
// from (x, y) itself:
//   region 1, while 2b²(x+1) < a²(2y-1): when F(x+1, y-1/2) > 0 the row y
//   is finished and y falls by 1; then x grows by 1 and (x, y) is visited;
//   region 2, while y > 1: when F(x+1/2, y-1) < 0 x grows by 1; then y falls
//   by 1 and (x, y) is visited;
//   last: when F(x+1/2, y-1) < 0 x grows by 1; (x, 0) is visited.
// A row of region 1 is walked in one step, its end in closed form. Rows that
// cannot reach the canvas are jumped over where the walk provably keeps to
// its closed form (the walk may lag by a step near the regions' meeting
// point, and is walked there row by row).
//
// The sink receives points(u1, u2, y, mirrors) for the visited points (u1..u2,
// y), rowEnd(x, y) for each finished row with its last x (and once more for
// the row at which region 1 ends), and last(x); its `rows` and `cols` say
// which y and x can reach the canvas.
class Tracer {
 public:
  Tracer(Wide a, Wide b) : b_(b), a2_(a * a), b2_(b * b) {}

  template <typename Sink>
  void run(Sink& sink) const {
    Wide x = 0, y = b_;
    while (more1(x, y)) {
      if (down1(x, y)) {
        sink.rowEnd(x, y);
        --y;
      }
      Wide end = std::max(x + 1, std::min(rowEnd1(y), lastMore1(y) + 1));
      sink.points(x + 1, end, y, 4);
      x = end;
      if (x > sink.cols.hi) return;
      if (y - 1 < sink.rows.lo && !(y == 0 && sink.rows.has(0))) {
        // Nothing further can reach the canvas: finish this row and stop.
        sink.rowEnd(x, y);
        return;
      }
      if (y - 1 > sink.rows.hi) jump1(&x, &y, sink.rows.hi);
    }
    sink.rowEnd(x, y);
    while (y > 1) {
      if (!sink.rows.has(y - 1)) {
        if (y - 1 < sink.rows.lo) return;
        jump2(&x, &y, sink.rows.hi);
      }
      if (right2(x, y)) ++x;
      --y;
      sink.points(x, x, y, x == 0 ? 2 : 4);
      sink.rowEnd(x, y);
      if (x > sink.cols.hi) return;
    }
    if (right2(x, y)) ++x;
    sink.last(x);
  }

 private:
  Wide b_, a2_, b2_;

  // 4F(X/2, Y/2): the decisions in doubled coordinates, exact in integers.
  Wide f4(Wide X, Wide Y) const { return b2_ * X * X + a2_ * Y * Y - 4 * a2_ * b2_; }
  bool more1(Wide x, Wide y) const { return 2 * b2_ * (x + 1) < a2_ * (2 * y - 1); }
  bool down1(Wide x, Wide y) const { return f4(2 * x + 2, 2 * y - 1) > 0; }
  bool right2(Wide x, Wide y) const { return f4(2 * x + 1, 2 * y - 2) < 0; }
  // The last x of row y in region 1: the largest x with F(x, y-1/2) <= 0.
  Wide rowEnd1(Wide y) const {
    Wide n = 4 * a2_ * b2_ - a2_ * (2 * y - 1) * (2 * y - 1);
    return n < 0 ? -1 : isqrt(n / (4 * b2_));
  }
  // The largest x at which region 1 goes on in row y.
  Wide lastMore1(Wide y) const { return ceilDiv(a2_ * (2 * y - 1), 2 * b2_) - 2; }
  // The x of row y in region 2: the least x >= 0 with F(x+1/2, y) >= 0.
  Wide column2(Wide y) const {
    Wide m = ceilDiv(4 * a2_ * (b2_ - y * y), b2_);
    Wide root = isqrt(m);
    if (root * root < m) ++root;
    return root / 2;
  }

  // Region 1 from the end of row y: enters row t directly, by standing at
  // the end of row t + 1, when every row between goes on in region 1
  // (more1 at its end) and is entered within its own extent, which
  // 2b²x - 2a²y <= -b² - 2a² at the end of the row above guarantees. Both
  // conditions hold from row y down to some row and fail below it, so the
  // lowest row they allow is found by bisection. Otherwise nothing moves.
  void jump1(Wide* x, Wide* y, Wide t) const {
    if (*x != rowEnd1(*y)) return;  // the walk lags its closed form here
    auto allowed = [&](Wide target) {
      Wide above = target + 1, twoAbove = target + 2;
      Wide endTwoAbove = rowEnd1(twoAbove);
      return more1(rowEnd1(above), above) &&
             2 * b2_ * endTwoAbove - 2 * a2_ * twoAbove <= -b2_ - 2 * a2_;
    };
    Wide lo = t, hi = *y - 2;  // the first rows that could be entered
    if (hi < lo || !allowed(hi)) return;
    while (lo < hi) {
      Wide mid = lo + (hi - lo) / 2;
      if (allowed(mid)) hi = mid; else lo = mid + 1;
    }
    *y = lo + 1;
    *x = rowEnd1(*y);
  }

  // Region 2 keeps to its closed form once it is on it (x is column2(y)):
  // 2b²(x+1) >= a²(2y-1) holds throughout, so x never needs two steps in
  // one row. Then the walk may stand at row t + 1 directly.
  void jump2(Wide* x, Wide* y, Wide t) const {
    bool onClosedForm = f4(2 * *x + 1, 2 * *y) >= 0 && (*x == 0 || f4(2 * *x - 1, 2 * *y) < 0);
    if (!onClosedForm || t + 1 >= *y) return;
    *y = t + 1;
    *x = column2(*y);
  }
};

// The arc's sink: plots the visited points and their mirror images; with
// the side variant the tracer's x and y are the canvas's y and x.
struct ArcPoints {
  Plotter plot;
  bool side;
  Reach rows, cols;  // in the tracer's axes
  void visit(long long u, long long v, int mirrors) const {
    long long px = side ? v : u, py = side ? u : v;
    if (mirrors == 4) {
      plot(px, py), plot(-px, -py), plot(-px, py), plot(px, -py);
    } else if (mirrors == 2 || px != 0 || py != 0) {
      plot(px, py), plot(-px, -py);
    } else {
      plot(0, 0);
    }
  }
  void points(Wide u1, Wide u2, Wide v, int mirrors) const {
    if (!rows.has(v)) return;
    Wide first = std::max<Wide>(u1, cols.lo), last = std::min<Wide>(u2, cols.hi);
    for (Wide u = first; u <= last; ++u)
      visit(static_cast<long long>(u), static_cast<long long>(v), mirrors);
  }
  void rowEnd(Wide, Wide) const {}
  void last(Wide x) const { visit(static_cast<long long>(x), 0, 0); }
};

// The spans of one sector row, drawn so that no pixel is drawn twice: spans
// that overlap are merged, and an axis pixel a span covers is left out.
class RowSpans {
 public:
  void add(long long x1, long long x2) {
    if (count_ < kMaxSpans) spans_[count_++] = {std::min(x1, x2), std::max(x1, x2)};
  }
  bool covers(long long x) const {
    for (int i = 0; i < count_; ++i)
      if (spans_[i].lo <= x && x <= spans_[i].hi) return true;
    return false;
  }
  void draw(long long xc, long long y) {
    std::sort(spans_, spans_ + count_, [](const Span& p, const Span& q) { return p.lo < q.lo; });
    for (int i = 0; i < count_;) {
      Span merged = spans_[i++];
      for (; i < count_ && spans_[i].lo <= merged.hi; ++i) merged.hi = std::max(merged.hi, spans_[i].hi);
      vekSimClippedSpan(vekSaturate(xc + merged.lo), vekSaturate(y), vekSaturate(xc + merged.hi));
    }
    count_ = 0;
  }

 private:
  // The centre row gathers the most: two row pieces and two halves.
  static constexpr int kMaxSpans = 4;
  struct Span {
    long long lo, hi;
  };
  Span spans_[kMaxSpans];
  int count_ = 0;
};

// The sector's sink: fills the rows between the traced ends and the ray
// crossings.
struct SectorRows {
  Plotter axis;
  long long b;
  Reach rows, cols;
  RowSpans centre;  // the centre row gathers every piece drawn in it
  // Crossing of a ray with the row at offset h; valid when the ray serves
  // that half and the crossing lies strictly inside the row as drawn. (Judged
  // against the row's extent when it was first reached, a crossing beyond it
  // was ignored and the whole row filled across an excluded wedge.)
  static bool crossing(double rx, double ry, long long h, long long x, long long* c) {
    if (ry == 0 || (ry > 0) != (h > 0)) return false;
    *c = static_cast<long long>(h * rx / ry);
    return -x < *c && *c < x;
  }
  void row(RowSpans* spans, long long x, long long h) const {
    const Range& range = axis.range;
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
        spans->add(-x, x);
      } else {
        spans->add(x, P);
        spans->add(-x, Q);
      }
    } else if (rightIn) {
      spans->add(x, P);
    } else if (leftIn) {
      spans->add(-x, Q);
    } else if (both) {
      spans->add(cS, cE);
    }
  }
  void axisPixel(long long h, const RowSpans& spans) const {
    if (!spans.covers(0)) axis(0, h);
  }
  void points(Wide, Wide, Wide, int) const {}
  void rowEnd(Wide xw, Wide yw) {
    long long x = static_cast<long long>(xw), y = static_cast<long long>(yw);
    if (y == 0) {  // the row of the centre: its upper and lower rows coincide
      row(&centre, x, 0);
      return;
    }
    RowSpans upper, lower;
    row(&upper, x, y);
    row(&lower, x, -y);
    if (y == b) axisPixel(b, upper), axisPixel(-b, lower);
    upper.draw(axis.xc, axis.yc + y);
    lower.draw(axis.xc, axis.yc - y);
  }
  void last(Wide xw) {
    long long x = static_cast<long long>(xw);
    if (axis.range.belongs(x, 0)) centre.add(0, x);
    if (axis.range.belongs(-x, 0)) centre.add(-x, 0);
    if (b == 0) axisPixel(0, centre);
    centre.draw(axis.xc, axis.yc);
  }
};

}  // namespace

void vekSimArc(int xc, int yc, int w, int h, double a1, double a2) {
  VekCanvasRecord* r = rec();
  long long a = std::llabs(w / 2), b = std::llabs(h / 2);
  if (!boxMeetsCanvas(r, xc, yc, a, b)) return;
  Range range = prepare(w / 2, h / 2, a1, a2, r->invertY);
  Plotter plot{r, xc, yc, range, vekForeground(VEK_QUERY)};
  Reach columns = reach(xc, r->width), rows = reach(yc, r->height);
  // The top variant when a < b, else the side variant; each begins with its
  // two start points.
  bool side = a >= b;
  ArcPoints sink{plot, side, side ? columns : rows, side ? rows : columns};
  sink.visit(0, side ? a : b, 2);
  Tracer(side ? b : a, side ? a : b).run(sink);
}

void vekSimSector(int xc, int yc, int w, int h, double a1, double a2) {
  VekCanvasRecord* r = rec();
  long long a = std::llabs(w / 2), b = std::llabs(h / 2);
  if (!boxMeetsCanvas(r, xc, yc, a, b)) return;
  Range range = prepare(w / 2, h / 2, a1, a2, r->invertY);
  VekSimulation* sim = vekSimActive();
  int style = vekLineStyle(VEK_LINE_CONTINUOUS), width = vekLineWidth(1);
  sim->filling = 1;
  SectorRows sink{{r, xc, yc, range, vekForeground(VEK_QUERY)}, b, reach(yc, r->height), kEverywhere, {}};
  Tracer(a, b).run(sink);
  vekLineStyle(style);
  vekLineWidth(width);
  sim->filling = 0;
}
