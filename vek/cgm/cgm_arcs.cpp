// Element actions for circles, circular arcs, ellipses and elliptical arcs.
// Circular arcs walk in fixed steps of pi/16, ellipses in 64 steps, turning
// the radius vector incrementally: one sine and cosine per curve.
#include <cmath>

#include "vek/cgm/cgm_play.h"

namespace {

constexpr double kArcStep = 0.19634954084936207;  // pi / 16
// Every ellipse or elliptical arc is drawn with this many equal steps of its parametric angle,
// whatever its sweep or size.
constexpr int kEllipseSteps = 64;

CgmAttributes& at() { return cgmState().attributes; }
CgmPlayState& st() { return cgmState(); }

// Tests the square bounding the whole circle, so a partial arc is kept or dropped by its full
// circle.
bool circleVisible(double cx, double cy, double r)
{
    return cgmVisible(cx - r, cy - r, cx + r, cy + r);
}

// Close type 0 gives a pie closed through the centre; every other value gives a chord.
int modeOfClose(int closeType) { return closeType == 0 ? kCgmArcPie : kCgmArcChord; }

// The points of a circular arc from a1 towards a2, the last one computed
// directly so that the arc ends exactly at a2.
template <class Emit>
void arcPoints(double r, double a1, double a2, Emit emit)
{
    // The step's sine and cosine are fixed, so each further point is the previous radius vector
    // rotated by one step; for a1 = 0 and a2 = 0.5 the loop adds points at about 0.196 and 0.393
    // before the exact end at 0.5. If a2 is not more than a step above a1, only the two end points
    // are emitted.
    const double c = std::cos(kArcStep), s = std::sin(kArcStep);
    double vx = r * std::cos(a1), vy = r * std::sin(a1);
    emit(vx, vy);
    // Bounded: a file's angles are finite, but their sweep may be huge.
    for (double a = a1; a + kArcStep < a2 && a - a1 < 4 * kCgmFullTurn; a += kArcStep) {
        const double nx = vx * c - vy * s;
        vy = vx * s + vy * c;
        vx = nx;
        emit(vx, vy);
    }
    emit(r * std::cos(a2), r * std::sin(a2));
}

void fillArc(double cx, double cy, double r, double a1, double a2, int mode)
{
    // One polygon in the current interior style; a pie starts at the centre so the polygon closes
    // through it, a chord closes straight from end to start.
    vekBegin(cgmApplyInteriorStyle(at().interiorStyle));
    if (mode == kCgmArcPie)
        vekVertex(cgmVdcToCanvasX(cx), cgmVdcToCanvasY(cy));
    arcPoints(r, a1, a2, [&](double vx, double vy) { vekVertex(cgmVdcToCanvasX(cx + vx), cgmVdcToCanvasY(cy + vy)); });
    vekEnd();
}

void strokeArc(double cx, double cy, double r, double a1, double a2, int mode)
{
    // The centre and each point are rounded to canvas units once; px, py keep the previous point
    // and fx, fy the first, for the closing lines of a pie or chord, while an open arc gets only
    // the segments between successive points.
    const int X = cgmVdcToCanvasX(cx), Y = cgmVdcToCanvasY(cy);
    bool first = true;
    int px = 0, py = 0, fx = 0, fy = 0;
    arcPoints(r, a1, a2, [&](double vx, double vy) {
        const int x = cgmVdcToCanvasX(cx + vx), y = cgmVdcToCanvasY(cy + vy);
        if (first) {
            fx = x;
            fy = y;
            if (mode == kCgmArcPie)
                vekLine(X, Y, x, y);
        } else {
            vekLine(px, py, x, y);
        }
        first = false;
        px = x;
        py = y;
    });
    if (mode == kCgmArcPie)
        vekLine(px, py, X, Y);
    else if (mode == kCgmArcChord)
        vekLine(px, py, fx, fy);
}

void fillAttributes()
{
    // Closed shapes take the fill colour but the ordinary line type and width.
    vekForeground(cgmColourToVek(at().fillColour));
    cgmSetLineType(at().lineType);
    cgmSetLineWidth(at().lineWidth, st().lineWidthMode);
}

void edgeAttributes(bool withType)
{
    // With withType false the current line type stays in force; only colour and width come from
    // the edge attributes.
    vekForeground(cgmColourToVek(at().edgeColour));
    if (withType)
        cgmSetLineType(at().edgeType);
    cgmSetLineWidth(at().edgeWidth, st().edgeWidthMode);
}

// Start and end angle of the arc through p1, p2, p3 about c: it runs from p1
// to p3 or p3 to p1, whichever passes through p2 counter-clockwise.
void arc3ptAngles(double cx, double cy, CgmPoint p1, CgmPoint p2, CgmPoint p3, double* start, double* end)
{
    const double a1 = cgmPointAngle(cx, cy, p1.x, p1.y);
    const double a2 = cgmPointAngle(cx, cy, p2.x, p2.y);
    const double a3 = cgmPointAngle(cx, cy, p3.x, p3.y);
    // mod lifts a negative difference by one turn, giving each point's counter-clockwise distance
    // from p1. For a1 = 0, a2 = pi/2, a3 = pi the arc runs 0 to pi; with p2 at 3pi/2 it runs from
    // pi to 0, which the last step lifts by a turn so end is never below start.
    auto mod = [](double d) { return d < 0 ? d + kCgmFullTurn : d; };
    if (mod(a2 - a1) <= mod(a3 - a1)) {
        *start = a1;
        *end = a3;
    } else {
        *start = a3;
        *end = a1;
    }
    if (*end < *start)
        *end += kCgmFullTurn;
}

// A collinear 3-point arc has no centre: it is drawn as the polyline through its points.
void collinearArc(CgmPoint p1, CgmPoint p2, CgmPoint p3)
{
    CgmPoint points[] = {p1, p2, p3};
    double x0 = p1.x, x1 = p1.x, y0 = p1.y, y1 = p1.y;
    for (const CgmPoint& p : points) {
        x0 = std::fmin(x0, p.x), x1 = std::fmax(x1, p.x);
        y0 = std::fmin(y0, p.y), y1 = std::fmax(y1, p.y);
    }
    if (!cgmVisible(x0, y0, x1, y1))
        return;
    vekBegin(VEK_POLY_OPEN_LINES);
    for (const CgmPoint& p : points)
        vekVertex(cgmVdcToCanvasX(p.x), cgmVdcToCanvasY(p.y));
    vekEnd();
}

void drawEllipse(double cx, double cy, double w, double h, double theta, double t1, double t2, int mode)
{
    const double a = w / 2, b = h / 2;
    const double f1 = cgmEllipseParamAngle(t1, a, b), f2 = cgmEllipseParamAngle(t2, a, b);
    // f1 and f2 are parametric angles; when f2 is not above f1 the sweep wraps through 2 pi, so
    // equal angles draw the whole ellipse.
    const double sweep = f2 > f1 ? f2 - f1 : 2 * M_PI - (f1 - f2);
    const double d = sweep / kEllipseSteps;
    if (mode == kCgmArcOpen) {
        cgmSetLineType(at().lineType);
        cgmSetLineWidth(at().lineWidth, st().lineWidthMode);
        vekForeground(cgmColourToVek(at().lineColour));
    } else {
        vekForeground(cgmColourToVek(at().fillColour));
        vekBegin(cgmApplyInteriorStyle(at().interiorStyle));
    }
    double s = std::sin(theta), k = std::cos(theta);
    // Rotations within 1e-5 of zero are snapped to none, so an unrotated ellipse maps exactly onto
    // the axes.
    if (std::fabs(theta) <= 1e-5) {
        s = 0;
        k = 1;
    }
    auto X = [&](double u, double v) { return cgmVdcToCanvasX(cx + k * u - s * v); };
    auto Y = [&](double u, double v) { return cgmVdcToCanvasY(cy + s * u + k * v); };
    // u, v is the unrotated point a cos f, b sin f; X and Y rotate it by theta and shift it to the
    // centre.
    double u = a * std::cos(f1), v = b * std::sin(f1);
    if (mode == kCgmArcPie)
        vekVertex(cgmVdcToCanvasX(cx), cgmVdcToCanvasY(cy));
    if (mode != kCgmArcOpen)
        vekVertex(X(u, v), Y(u, v));
    const double cd = std::cos(d), sd = std::sin(d);
    // A zero axis divides by zero; such an ellipse is a line and steps along it.
    const double ab = b != 0 ? a / b : 0, ba = a != 0 ? b / a : 0;
    for (int i = 0; i < kEllipseSteps; ++i) {
        const int x0 = X(u, v), y0 = Y(u, v);
        // Advances f by d in place: with u = a cos f and v = b sin f these give a cos(f + d) and b
        // sin(f + d); for w = 4, h = 2, ab is 2 and ba 0.5. An open arc becomes 64 separate
        // segments, a closed one a polygon of the start and 64 points, led by the centre for a
        // pie.
        const double nu = u * cd - ab * sd * v;
        v = ba * sd * u + v * cd;
        u = nu;
        if (mode == kCgmArcOpen)
            vekLine(x0, y0, X(u, v), Y(u, v));
        else
            vekVertex(X(u, v), Y(u, v));
    }
    if (mode != kCgmArcOpen)
        vekEnd();
}

// r1 and r2 are the distances from the centre to cdp1 and cdp2, theta the direction of cdp1.
struct EllipseAxes {
    double r1, r2, theta;
};

EllipseAxes axesOf(CgmPoint c, CgmPoint cdp1, CgmPoint cdp2)
{
    return {std::hypot(cdp1.x - c.x, cdp1.y - c.y), std::hypot(cdp2.x - c.x, cdp2.y - c.y),
            std::atan2(cdp1.y - c.y, cdp1.x - c.x)};
}

int ellipticalArc(CgmPoint c, CgmPoint cdp1, CgmPoint cdp2, CgmPoint s, CgmPoint e, int mode)
{
    const EllipseAxes ax = axesOf(c, cdp1, cdp2);
    if (!cgmVisible(c.x - ax.r1, c.y - ax.r2, c.x + ax.r1, c.y + ax.r2))
        return 0;
    // s and e give start and end directions about the centre; subtracting theta puts them in the
    // ellipse's own frame before drawEllipse turns them into parametric angles.
    drawEllipse(c.x, c.y, 2 * ax.r1, 2 * ax.r2, ax.theta, std::atan2(s.y, s.x) - ax.theta,
                std::atan2(e.y, e.x) - ax.theta, mode);
    return 0;
}

}  // namespace

double cgmPointAngle(double cx, double cy, double px, double py)
{
    // A point within 1e-9 of the centre on both axes has no direction and gives 0; otherwise
    // negative atan2 results are moved up, so a point straight below the centre gives kCgmFullTurn
    // minus pi/2.
    if (std::fabs(py - cy) < 1e-9 && std::fabs(px - cx) < 1e-9)
        return 0;
    const double a = std::atan2(py - cy, px - cx);
    return a < 0 ? kCgmFullTurn - std::fabs(a) : a;
}

bool cgmCircleFrom3Points(CgmPoint p1, CgmPoint p2, CgmPoint p3, double* cx, double* cy)
{
    // 2 d1 . u = |d1|^2 and 2 d2 . u = |d2|^2, by Cramer's rule.
    const double d1x = p2.x - p1.x, d1y = p2.y - p1.y, d2x = p3.x - p1.x, d2y = p3.y - p1.y;
    // For p1 (0, 0), p2 (2, 0), p3 (0, 2): a = d = 4, b = c = 0, e = f = 4, det = 16, so the
    // centre is (1, 1). Collinear or repeated points make det zero and non-finite input fails the
    // checks, returning false with cx and cy untouched.
    const double a = 2 * d1x, b = 2 * d1y, c = 2 * d2x, d = 2 * d2y;
    const double e = d1x * d1x + d1y * d1y, f = d2x * d2x + d2y * d2y;
    const double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det))
        return false;
    const double ux = (e * d - b * f) / det, uy = (a * f - e * c) / det;
    if (!std::isfinite(ux) || !std::isfinite(uy))
        return false;
    *cx = p1.x + ux;
    *cy = p1.y + uy;
    return true;
}

double cgmEllipseParamAngle(double t, double a, double b)
{
    // Gives the parametric angle of the point in direction t, as tan p = (a / b) tan t; a = 2, b =
    // 1, t = pi/4 gives atan 2, about 1.107. If both atan2 arguments vanish p stays 0; t beyond
    // plus or minus pi moves p one turn to stay in t's turn.
    double p = 0;
    if (!(std::fabs(a * std::sin(t)) < 1e-99 && std::fabs(b * std::cos(t)) < 1e-99))
        p = std::atan2(a * std::sin(t), b * std::cos(t));
    if (t > M_PI)
        p += 6.283185307179586;
    else if (t < -M_PI)
        p -= 6.283185307179586;
    return p;
}

int circle_act(double cx, double cy, double r)
{
    if (!circleVisible(cx, cy, r))
        return 0;
    if (at().interiorStyle != 4) {
        fillAttributes();
        // A full turn as a chord: the polygon is the circle's points and the stroke's closing line
        // joins the last point back to the first.
        fillArc(cx, cy, r, 0, kCgmFullTurn, kCgmArcChord);
    }
    if (at().edgeVisibility == 1) {
        edgeAttributes(true);
        strokeArc(cx, cy, r, 0, kCgmFullTurn, kCgmArcChord);
    }
    return 0;
}

int arc3pt_act(CgmPoint p1, CgmPoint p2, CgmPoint p3)
{
    // Line attributes are set before the centre is sought so the collinear fallback polyline uses
    // them too.
    vekForeground(cgmColourToVek(at().lineColour));
    cgmSetLineType(at().lineType);
    cgmSetLineWidth(at().lineWidth, st().lineWidthMode);
    double cx, cy;
    if (!cgmCircleFrom3Points(p1, p2, p3, &cx, &cy)) {
        collinearArc(p1, p2, p3);
        return 0;
    }
    const double r = std::hypot(p1.x - cx, p1.y - cy);
    double start, end;
    arc3ptAngles(cx, cy, p1, p2, p3, &start, &end);
    if (circleVisible(cx, cy, r))
        strokeArc(cx, cy, r, start, end, kCgmArcOpen);
    return 0;
}

int arc3ptclose_act(CgmPoint p1, CgmPoint p2, CgmPoint p3, int closeType)
{
    fillAttributes();
    double cx, cy;
    if (!cgmCircleFrom3Points(p1, p2, p3, &cx, &cy)) {
        collinearArc(p1, p2, p3);
        return 0;
    }
    const double r = std::hypot(p1.x - cx, p1.y - cy);
    double start, end;
    arc3ptAngles(cx, cy, p1, p2, p3, &start, &end);
    if (!circleVisible(cx, cy, r))
        return 0;
    const int mode = modeOfClose(closeType);
    // The fill comes first and edgeAttributes then switches colour and width, so the edge is
    // painted over the fill.
    if (at().interiorStyle != 4) {
        vekForeground(cgmColourToVek(at().fillColour));
        cgmSetLineWidth(at().lineWidth, st().lineWidthMode);
        fillArc(cx, cy, r, start, end, mode);
    }
    if (at().edgeVisibility == 1) {
        edgeAttributes(true);
        strokeArc(cx, cy, r, start, end, mode);
    }
    return 0;
}

namespace {

// s and e are vectors from the centre, so their angles are measured about the origin; s (0, 1) and
// e (1, 0) give a1 = pi/2 and a2 = 0 lifted by a turn, a three-quarter turn counter-clockwise.
void centreArcAngles(CgmPoint s, CgmPoint e, double* a1, double* a2)
{
    *a1 = cgmPointAngle(0, 0, s.x, s.y);
    *a2 = cgmPointAngle(0, 0, e.x, e.y);
    if (*a2 < *a1)
        *a2 += kCgmFullTurn;
}

}  // namespace

int arcctr_act(CgmPoint c, CgmPoint s, CgmPoint e, double r)
{
    if (!circleVisible(c.x, c.y, r))
        return 0;
    vekForeground(cgmColourToVek(at().lineColour));
    cgmSetLineWidth(at().lineWidth, st().lineWidthMode);
    double a1, a2;
    centreArcAngles(s, e, &a1, &a2);
    strokeArc(c.x, c.y, r, a1, a2, kCgmArcOpen);
    return 0;
}

int arcctr_close_act(CgmPoint c, CgmPoint s, CgmPoint e, double r, int closeType)
{
    if (!circleVisible(c.x, c.y, r))
        return 0;
    vekForeground(cgmColourToVek(at().fillColour));
    cgmSetLineWidth(at().lineWidth, st().lineWidthMode);
    double a1, a2;
    centreArcAngles(s, e, &a1, &a2);
    const int mode = modeOfClose(closeType);
    // Interior styles 0 and 4 skip the fill here, and the edge keeps the current line type.
    if (at().interiorStyle != 0 && at().interiorStyle != 4)
        fillArc(c.x, c.y, r, a1, a2, mode);
    if (at().edgeVisibility == 1) {
        edgeAttributes(false);
        strokeArc(c.x, c.y, r, a1, a2, mode);
    }
    return 0;
}

int ellipse_act(CgmPoint c, CgmPoint cdp1, CgmPoint cdp2)
{
    const EllipseAxes ax = axesOf(c, cdp1, cdp2);
    if (!cgmVisible(c.x - ax.r1, c.y - ax.r2, c.x + ax.r1, c.y + ax.r2))
        return 0;
    // The sweep from -theta to kCgmFullTurn - theta covers the whole ellipse, drawn closed as a
    // chord.
    drawEllipse(c.x, c.y, 2 * ax.r1, 2 * ax.r2, ax.theta, 0 - ax.theta, kCgmFullTurn - ax.theta, kCgmArcChord);
    return 0;
}

int elliparc_act(CgmPoint c, CgmPoint cdp1, CgmPoint cdp2, CgmPoint s, CgmPoint e)
{
    return ellipticalArc(c, cdp1, cdp2, s, e, kCgmArcOpen);
}

int elliparcclose_act(CgmPoint c, CgmPoint cdp1, CgmPoint cdp2, CgmPoint s, CgmPoint e, int closeType)
{
    return ellipticalArc(c, cdp1, cdp2, s, e, modeOfClose(closeType));
}
