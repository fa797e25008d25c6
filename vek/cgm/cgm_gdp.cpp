// Generalised drawing primitives -4 (parameter record) and -5 (one trace of
// samples): series displays whose traces run along VDC y, deflected along x.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "vek/cgm/cgm_play.h"

namespace {

struct GdpState {
    CgmPoint origin;
    double sampleStep = 0, amplitude = 0, traceStep = 0;
    double sampleFactor = 0, gain = 0, traceFactor = 0, unused4 = 0;
    double clipHigh = 0, clipLow = 0;
    int mode = 0, format = 0, count = 0;
    double barStart = 0, barEnd = 0;
    int unused13 = 0, unused14 = 0, unused15 = 0;
    int traceCount = 0;
};

GdpState gdp;

double fullScale(int format)
{
    switch (format) {
    case 0:
    case 4: return 32767.0;
    case 1: return 2147483647.0;
    case 2: return 3.4028234663852886e+38;
    case 3:
    case 5: return 127.0;
    default: return 1.0;
    }
}

struct Trace {
    std::vector<double> a;     // drawn amplitudes
    std::vector<int> colour;   // colour index per sample (coloured modes)
    double x0 = 0;             // base line
    double y(int i) const { return gdp.origin.y + i * gdp.sampleStep * gdp.sampleFactor; }
    double crossing(int i, double level) const
    {
        return ((a[i] - level) * y(i + 1) + (level - a[i + 1]) * y(i)) / (a[i] - a[i + 1]);
    }
};

void vertex(const Trace& t, double d, double y) { vekVertex(cgmVdcToCanvasX(t.x0 + d), cgmVdcToCanvasY(y)); }

void useColour(int index)
{
    // A negative index is as far outside the table as one beyond it.
    const CgmColour c = cgmTableColour(index < 0 ? 1u : static_cast<uint32_t>(index));
    vekForeground(vekEncodeColor(cgmScaleComponent(c.red, 0), cgmScaleComponent(c.green, 1), cgmScaleComponent(c.blue, 2)));
}

// Where a value lies against a band: 0 beyond the low level, 1 strictly
// inside, 2 beyond the high level, -1 on a level. `sign` -1 mirrors the band.
int zoneOf(double v, double low, double high, int sign)
{
    const double s = sign * v, l = sign * low, h = sign * high;
    return s < l ? 0 : s > h ? 2 : s > l && s < h ? 1 : -1;
}

// Style 1: the trace clipped to the band D..U.
void wiggle(const Trace& t)
{
    const double lo = gdp.clipLow * gdp.gain, hi = gdp.clipHigh * gdp.gain;
    const int n = static_cast<int>(t.a.size());
    vekBegin(VEK_POLY_OPEN_LINES);
    for (int i = 0; i + 1 < n; ++i) {
        const int za = zoneOf(t.a[i], lo, hi, 1), zb = zoneOf(t.a[i + 1], lo, hi, 1);
        if (za < 0 || zb < 0)
            continue;
        if (za == 1)
            vertex(t, t.a[i], t.y(i));
        if (za != 1 && za != zb) {
            const double level = za == 0 ? lo : hi;
            vertex(t, level, t.crossing(i, level));
        }
        if (zb != 1 && zb != za) {
            const double level = zb == 0 ? lo : hi;
            vertex(t, level, t.crossing(i, level));
        }
    }
    if (n > 0 && zoneOf(t.a[n - 1], lo, hi, 1) == 1)
        vertex(t, t.a[n - 1], t.y(n - 1));
    vekEnd();
}

// Styles 2, 4, 32 (positive, sign 1) and 64 (negative, sign -1): the area
// between the base b and the trace beyond it, clipped at the limit t.
void fillArea(const Trace& tr, double b, double t, int sign, bool coloured)
{
    const int n = static_cast<int>(tr.a.size());
    for (int i = 0; i + 1 < n; ++i) {
        const double a0 = tr.a[i], a1 = tr.a[i + 1], y0 = tr.y(i), y1 = tr.y(i + 1);
        const int z0 = zoneOf(a0, b, t, sign), z1 = zoneOf(a1, b, t, sign);
        std::vector<CgmPoint> poly;
        if (z0 == 0 && z1 == 1)
            poly = {{b, tr.crossing(i, b)}, {a1, y1}, {b, y1}};
        else if (z0 == 0 && z1 == 2)
            poly = {{b, tr.crossing(i, b)}, {t, tr.crossing(i, t)}, {t, y1}, {b, y1}};
        else if (z0 == 1 && z1 == 1)
            poly = {{b, y0}, {a0, y0}, {a1, y1}, {b, y1}};
        else if (z0 == 1 && z1 == 2)
            poly = {{b, y0}, {a0, y0}, {t, tr.crossing(i, t)}, {t, y1}, {b, y1}};
        else if (z0 == 2 && z1 == 2)
            poly = {{b, y0}, {t, y0}, {t, y1}, {b, y1}};
        else if (z0 == 2 && z1 == 1)
            poly = {{b, y0}, {t, y0}, {t, tr.crossing(i, t)}, {a1, y1}, {b, y1}};
        else if (z0 == 1 && z1 == 0)
            poly = {{b, y0}, {a0, y0}, {b, tr.crossing(i, b)}};
        else
            continue;
        if (coloured)
            useColour(tr.colour[i]);
        vekBegin(VEK_POLY_FILL);
        for (const CgmPoint& p : poly)
            vertex(tr, p.x, p.y);
        vekEnd();
    }
}

// Styles 8 and 16: one bar of the sample's colour per sample.
void density(const Trace& t)
{
    const double e1 = gdp.barStart * gdp.gain * gdp.amplitude, e2 = gdp.barEnd * gdp.gain * gdp.amplitude;
    vekInteriorStyle(VEK_INTERIOR_SOLID);
    for (int i = 0; i < static_cast<int>(t.a.size()); ++i) {
        useColour(t.colour[i]);
        vekBegin(VEK_POLY_FILL);
        vertex(t, e1, t.y(i));
        vertex(t, e1, t.y(i + 1));
        vertex(t, e2, t.y(i + 1));
        vertex(t, e2, t.y(i));
        vekEnd();
    }
}

}  // namespace

void cgmGdpParams(const CgmPoint* points, int n, const std::string& data)
{
    GdpState& g = gdp;
    std::sscanf(data.c_str(), "%lg %lg %lg %lg %lg %lg %d %d %d %lg %lg %*d %d %d %d", &g.sampleFactor, &g.gain,
                &g.traceFactor, &g.unused4, &g.clipHigh, &g.clipLow, &g.mode, &g.format, &g.count, &g.barStart,
                &g.barEnd, &g.unused13, &g.unused14, &g.unused15);
    if (n >= 4) {
        g.origin = points[0];
        g.sampleStep = points[1].y;
        g.amplitude = points[2].x;
        g.traceStep = points[3].x;
    }
    g.traceCount = 0;
}

void cgmGdpData(const std::string& data)
{
    GdpState& g = gdp;
    // A count beyond the limit is refused whole: the record cannot hold it.
    if (g.count < 1 || g.count > kCgmMaxGdpSamples)
        return;
    Trace t;
    t.a.resize(g.count);
    const bool coloured = g.mode >= 8;
    if (coloured)
        t.colour.resize(g.count);
    const char* p = data.c_str();
    for (int i = 0; i < g.count; ++i) {
        char* end;
        if (coloured) {
            t.a[i] = static_cast<double>(std::strtol(p, &end, 10));
            p = end;
            const long k = std::strtol(p, &end, 10);
            t.colour[i] = static_cast<int>(std::clamp<long>(k, -1, kCgmMaxColourIndex + 1));
            p = end;
        } else {
            t.a[i] = std::strtod(p, &end);
            p = end;
        }
    }
    g.traceCount += 1;
    // The amplitude's sign is dropped from the values; a zero amplitude draws flat.
    const double sign = g.amplitude < 0 ? -1.0 : 1.0;
    for (double& v : t.a)
        v = v * sign / fullScale(g.format) * g.gain * g.amplitude;
    t.x0 = g.origin.x + (g.traceCount - 1) * g.traceStep * g.traceFactor;
    const int mode = g.mode;
    if (mode & 64)
        fillArea(t, std::min(g.clipHigh, 0.0) * g.gain, g.clipLow * g.gain, -1, true);
    if (mode & 32)
        fillArea(t, std::max(g.clipLow, 0.0) * g.gain, g.clipHigh * g.gain, 1, true);
    if (mode & 16)
        density(t);
    if (mode & 8)
        density(t);
    if (mode & 4)
        fillArea(t, std::max(g.clipLow, 0.0) * g.gain, g.clipHigh * g.gain, 1, false);
    if (mode & 2)
        fillArea(t, std::max(g.clipLow, 0.0) * g.gain, g.clipHigh * g.gain, 1, false);
    if (mode & 1)
        wiggle(t);
}
