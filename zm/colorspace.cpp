// Per-pixel conversion of CMYK, Y'CbCr, CIE L*a*b*, L*u*v* and XYZ to RGB, in
// the pixel's own data type.
#include <cmath>
#include <type_traits>
#include <cstring>

#include "zm/zm_format.h"

namespace {

// Largest value and chroma midpoint of each sample type: int32 samples use a 24-bit range, float
// samples run from 0 to 1 with the midpoint at 0.5.
template <typename T>
struct TypeRange;
template <>
struct TypeRange<unsigned char> {
    static constexpr double max = 255, offset = 128;
};
template <>
struct TypeRange<uint16_t> {
    static constexpr double max = 65535, offset = 32768;
};
template <>
struct TypeRange<int32_t> {
    static constexpr double max = 16777215, offset = 8388608;
};
template <>
struct TypeRange<float> {
    static constexpr double max = 1, offset = 0.5;
};

// Maps an integer sample to the centre of its cell: byte 1 gives 1.5 / 256, byte 127 gives about
// 0.498, while 0 and 255 give exactly 0 and 1. Float samples pass through unchanged and unclamped.
template <typename T>
double normalise(T v)
{
    constexpr double max = TypeRange<T>::max;
    if (max == 1)
        return double(v);
    if (v <= 0)
        return 0;
    if (double(v) < max)
        return (double(v) + 0.5) / (max + 1);
    return 1;
}

// Inverse of normalise: f x (max + 1), floored and clamped, so 0.5 gives byte 128 and anything at
// or above 1 gives 255; floats are cast as they are.
template <typename T>
T denormalise(double f)
{
    constexpr double max = TypeRange<T>::max;
    if (max == 1)
        return T(f);
    if (f <= 0)
        return T(0);
    if (f < 1)
        return T(std::floor((max + 1) * f));
    return T(max);
}

// The sRGB transfer function of a linear value.
double gamma(double c)
{
    // Linear segment below 0.0031308, power curve above it.
    return c >= 0.0031308 ? 1.055 * std::pow(c, 1 / 2.4) - 0.055 : 12.92 * c;
}

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Inverse of the CIE lightness function's cube root.
double finv(double t) { return t <= 0.20689 ? (t - 0.13793103) * 0.1284 : t * t * t; }

// The linear-light matrix of sRGB (D65), then gamma.
template <typename T>
void xyzToRgb(double x, double y, double z, T* pixel)
{
    // Each linear component is clamped to 0..1 before gamma, so a colour outside the gamut
    // saturates and pow never sees a negative base.
    double r = clamp01(3.2406 * x - 1.5372 * y - 0.4986 * z);
    double g = clamp01(-0.9689 * x + 1.8758 * y + 0.0415 * z);
    double b = clamp01(0.0557 * x - 0.204 * y + 1.057 * z);
    pixel[0] = denormalise<T>(gamma(r));
    pixel[1] = denormalise<T>(gamma(g));
    pixel[2] = denormalise<T>(gamma(b));
}

template <typename T>
void cmykToRgb(T* pixel)
{
    // On 0..1 values: C = 0.2 and K = 0.5 give R = 0.5 x 0.8 = 0.4.
    if constexpr (std::is_floating_point_v<T>) {
        double k = 1 - pixel[3];
        for (int c = 0; c < 3; ++c)
            pixel[c] = T(k * (1 - pixel[c]));
    } else {
        // Products in 64 bits: 24-bit integers times 24-bit integers.
        const int64_t max = int64_t(TypeRange<T>::max);
        // (max - K) x (max - C) / max, truncated: byte C = 51 and K = 128 give 127 x 204 / 255 =
        // 101.
        int64_t k = max - int64_t(pixel[3]);
        for (int c = 0; c < 3; ++c)
            pixel[c] = T(k * (max - int64_t(pixel[c])) / max);
    }
}

template <typename T>
void ycbcrToRgb(T* pixel)
{
    // The chroma offset is removed from Cb and Cr; byte Y = 100, Cb = 128, Cr = 228 gives R = 240,
    // G = 28 and B = 100.
    const float o = float(TypeRange<T>::offset), max = float(TypeRange<T>::max);
    float y = float(pixel[0]), cb = float(pixel[1]) - o, cr = float(pixel[2]) - o;
    float rgb[3] = {y + 1.402f * cr, y - 0.344f * cb - 0.714f * cr, y + 1.772f * cb};
    for (int c = 0; c < 3; ++c) {
        // Clamped to 0..max before the cast, so an out-of-range result cannot wrap in the integer
        // types.
        float v = rgb[c] < 0 ? 0 : rgb[c] > max ? max : rgb[c];
        pixel[c] = T(v);  // whole part for the integer types
    }
}

template <typename T>
void labToRgb(T* pixel)
{
    // All three are normalised to 0..1, with a and b centred on 0.5 so a mid value means no
    // chroma.
    double l = normalise(pixel[0]), a = normalise(pixel[1]) - 0.5, b = normalise(pixel[2]) - 0.5;
    double y = finv((l + 0.16) / 1.16);
    // The cube-root term is recomputed from y, using the linear segment for small y.
    double f = y <= 0.008856 ? 7.787 * y + 0.13793103 : std::cbrt(y);
    double x = 0.9505 * finv(a / 2.5 + f);
    double z = 1.089 * finv(f - b);
    xyzToRgb(x, y, z, pixel);
}

template <typename T>
void luvToRgb(T* pixel)
{
    double l = normalise(pixel[0]), u = normalise(pixel[1]) - 0.5, v = normalise(pixel[2]) - 0.5;
    double y = finv((l + 0.16) / 1.16);
    double up = 0.1978, vp = 0.4683;
    // At L = 0 nothing may be divided by L; u' and v' keep their fixed values, and y is then about
    // 0.
    if (l != 0) {
        up = u / (6.5 * l) + 0.1978;
        vp = v / (6.5 * l) + 0.4683;
    }
    // x and z follow from y and the chromaticities u' and v'.
    double x = 9 * up / (4 * vp) * y;
    double z = (12 - 3 * up - 20 * vp) / (4 * vp) * y;
    xyzToRgb(x, y, z, pixel);
}

template <typename T>
void convert(int colorSpace, T* pixel)
{
    // Spaces without a case here (RGB, grey, map, binary) are left unchanged.
    switch (colorSpace) {
    case ZM_CMYK: cmykToRgb(pixel); break;
    case ZM_YCBCR: ycbcrToRgb(pixel); break;
    case ZM_LAB: labToRgb(pixel); break;
    case ZM_LUV: luvToRgb(pixel); break;
    // XYZ samples are normalised straight to 0..1 and go through the matrix.
    case ZM_XYZ: xyzToRgb(normalise(pixel[0]), normalise(pixel[1]), normalise(pixel[2]), pixel); break;
    default: break;
    }
}

}  // namespace

// Overwrites one pixel's first three components with R, G and B in place; a CMYK pixel's fourth
// component is left as it was.
void zmColorConvertToRgb(int colorSpace, int dataType, void* pixel)
{
    switch (dataType) {
    case ZM_BYTE: convert(colorSpace, static_cast<unsigned char*>(pixel)); break;
    case ZM_USHORT: convert(colorSpace, static_cast<uint16_t*>(pixel)); break;
    case ZM_INT: convert(colorSpace, static_cast<int32_t*>(pixel)); break;
    case ZM_FLOAT: convert(colorSpace, static_cast<float*>(pixel)); break;
    default: break;  // complex samples have no colour-space conversion
    }
}
