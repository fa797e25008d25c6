// Moving lines between the caller's buffer and the file's line buffer: line
// order, planar and packed layouts, alpha, bit packing, the sign switch and
// the conversion of any data type to bytes when reading.
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#define ZM_LINE_SSSE3 1
#endif

#include "zm/linebuffer_fast.h"
#include "zm/zm_format.h"

namespace {

// Most components a pixel has: CMYK with alpha.
constexpr int maxComponents = 5;

int spaceDepth(int colorMode) { return zmColorModeDepth(colorMode & 0xFF); }

bool convertibleSpace(int space)
{
    return space == ZM_CMYK || space == ZM_YCBCR || space == ZM_LAB || space == ZM_LUV || space == ZM_XYZ;
}

unsigned char floatToByte(double f)
{
    if (!(f > 0))
        return 0;
    if (f < 1)
        return (unsigned char)(256 * f);
    return 255;
}

// Scale of a value to a byte: normalise to 0..1 then to-byte.
inline unsigned char toByte(unsigned char v) { return v; }
inline unsigned char toByte(uint16_t v) { return (unsigned char)(v >> 8); }  // (v + 0.5) / 65536 x 256
inline unsigned char toByte(int32_t v)
{
    if (v <= 0)
        return 0;
    if (v >= 16777215)
        return 255;
    return (unsigned char)(v >> 16);  // (v + 0.5) / 16777216 x 256
}
inline unsigned char toByte(float v) { return floatToByte(v); }

struct Complex {
    float re, im;
};
inline unsigned char toByte(Complex v) { return floatToByte(std::sqrt(double(v.re) * v.re + double(v.im) * v.im)); }

// Where component c of pixel x of a line lies in the caller's buffer.
struct UserLayout {
    bool packed;
    int depth;
    int64_t width, height, line;

    int64_t index(int64_t x, int c) const
    {
        if (packed)
            return (line * width + x) * depth + c;
        return c * width * height + line * width + x;
    }
};

UserLayout userLayout(const zmFile* f, int line)
{
    return {(f->userColorMode & ZM_PACKED) != 0, zmColorModeDepth(f->userColorMode), f->width, f->height, line};
}

// Same colour space and type: element copy, only alpha or packing differ.
template <typename T>
void copyRead(zmFile* f, const void* fileLine, void* data, int line, int plane)
{
    const T* src = static_cast<const T*>(fileLine);
    T* dst = static_cast<T*>(data);
    UserLayout u = userLayout(f, line);
    int fileDepth = zmColorModeDepth(f->fileColorMode);
    if (f->fileColorMode & ZM_PACKED) {
        int depth = std::min(fileDepth, u.depth);
        for (int64_t x = 0; x < u.width; ++x)
            for (int c = 0; c < depth; ++c)
                dst[u.index(x, c)] = src[x * fileDepth + c];
    } else if (plane < u.depth) {
        for (int64_t x = 0; x < u.width; ++x)
            dst[u.index(x, plane)] = src[x];
    }
}

// Different colour space or type: every value becomes a byte; packed pixels
// of a convertible space are first turned into RGB in the file's type.
template <typename T>
void convertRead(zmFile* f, const void* fileLine, void* data, int line, int plane)
{
    const T* src = static_cast<const T*>(fileLine);
    unsigned char* dst = static_cast<unsigned char*>(data);
    UserLayout u = userLayout(f, line);
    int fileDepth = zmColorModeDepth(f->fileColorMode);
    int fileSpace = f->fileColorMode & 0xFF, userSpace = f->userColorMode & 0xFF;
    if (!(f->fileColorMode & ZM_PACKED)) {
        if (plane < u.depth)
            for (int64_t x = 0; x < u.width; ++x)
                dst[u.index(x, plane)] = toByte(src[x]);
        return;
    }
    bool toRgb = fileSpace != userSpace && userSpace == ZM_RGB && convertibleSpace(fileSpace);
    if constexpr (std::is_same_v<T, Complex>)
        toRgb = false;
    if (!toRgb) {
        int depth = std::min(fileDepth, u.depth);
        for (int64_t x = 0; x < u.width; ++x)
            for (int c = 0; c < depth; ++c)
                dst[u.index(x, c)] = toByte(src[x * fileDepth + c]);
        return;
    }
    int colors = fileSpace == ZM_CMYK ? 4 : 3;
    bool alpha = (f->fileColorMode & ZM_ALPHA) && (f->userColorMode & ZM_ALPHA);
    for (int64_t x = 0; x < u.width; ++x) {
        T pixel[maxComponents];
        std::memcpy(pixel, src + x * fileDepth, sizeof(T) * size_t(colors));
        zmColorConvertToRgb(fileSpace, f->fileDataType, pixel);
        for (int c = 0; c < 3; ++c)
            dst[u.index(x, c)] = toByte(pixel[c]);
        if (alpha)
            dst[u.index(x, 3)] = toByte(src[x * fileDepth + colors]);
    }
}

template <typename T>
void copyWrite(zmFile* f, const void* data, int line, int plane)
{
    T* dst = reinterpret_cast<T*>(f->lineBuffer);
    const T* src = static_cast<const T*>(data);
    UserLayout u = userLayout(f, line);
    int fileDepth = zmColorModeDepth(f->fileColorMode);
    if (f->fileColorMode & ZM_PACKED) {
        int depth = std::min(fileDepth, u.depth);
        for (int64_t x = 0; x < u.width; ++x)
            for (int c = 0; c < depth; ++c)
                dst[x * fileDepth + c] = src[u.index(x, c)];
    } else if (plane < u.depth) {
        for (int64_t x = 0; x < u.width; ++x)
            dst[x] = src[u.index(x, plane)];
    }
}

// ---- Fast transfers ----
//
// Every transfer moves n components per pixel: component c of pixel x is
// src[c * srcStep + x * ss] and goes to dst[c * dstStep + x * ds]. A packed
// side has step 1 and stride depth, a planar one step plane size and
// stride 1. The two sides never overlap (line buffer against caller's).

struct CopyValue {
    template <typename T>
    T operator()(T v) const { return v; }
};
struct ByteValue {
    template <typename T>
    unsigned char operator()(T v) const { return toByte(v); }
};

// SS, DS, N: 0 for the run-time value, else the value, which lets the
// compiler unroll the components and vectorise the common byte layouts.
template <int SS, int DS, int N, typename S, typename D, typename Op>
void moveLine(const S* __restrict src, int64_t srcStep, int ssRun, D* __restrict dst, int64_t dstStep,
              int dsRun, int nRun, int64_t width, Op op)
{
    const int64_t ss = SS ? SS : ssRun, ds = DS ? DS : dsRun;
    if constexpr (N > 0) {
        for (int64_t x = 0; x < width; ++x)
            for (int c = 0; c < N; ++c)
                dst[c * dstStep + x * ds] = op(src[c * srcStep + x * ss]);
    } else {
        for (int c = 0; c < nRun; ++c) {
            const S* s = src + c * srcStep;
            D* d = dst + c * dstStep;
            for (int64_t x = 0; x < width; ++x)
                d[x * ds] = op(s[x * ss]);
        }
    }
}

#ifdef ZM_LINE_SSSE3
// Byte shuffles between N interleaved 16-byte blocks (16 pixels of N bytes)
// and N planes; -128 clears a byte that another block supplies. The build
// targets plain x86-64 (SSE2), so these run only where the processor has
// SSSE3 (and AVX2 for the wider split), which is checked once.
template <int N>
struct ShuffleMasks {
    alignas(16) signed char split[N][N][16];  // [plane][block]
    alignas(16) signed char join[N][N][16];   // [block][plane]
    constexpr ShuffleMasks() : split(), join()
    {
        for (int c = 0; c < N; ++c)
            for (int k = 0; k < N; ++k)
                for (int j = 0; j < 16; ++j) {
                    int from = N * j + c;  // byte of the blocks that is byte j of plane c
                    split[c][k][j] = static_cast<signed char>(from / 16 == k ? from % 16 : -128);
                    int to = 16 * k + j;  // byte j of block k comes from this pixel and plane
                    join[k][c][j] = static_cast<signed char>(to % N == c ? to / N : -128);
                }
    }
};
template <int N>
constexpr ShuffleMasks<N> shuffleMasks{};

struct CpuFeatures {
    bool ssse3, avx2;
};

const CpuFeatures& cpu()
{
    static const CpuFeatures features = [] {
        __builtin_cpu_init();
        return CpuFeatures{__builtin_cpu_supports("ssse3") != 0, __builtin_cpu_supports("avx2") != 0};
    }();
    return features;
}

// Packed pixels of N bytes to the first n planes, from pixel x on; answers
// the pixels done. Both counts are constants, so the masks stay in registers.
template <int N, int n>
__attribute__((target("ssse3"))) int64_t splitSsse3(const unsigned char* src, unsigned char* const* planes,
                                                    int64_t x, int64_t width)
{
    const ShuffleMasks<N>& m = shuffleMasks<N>;
    __m128i mask[n][N];
    for (int c = 0; c < n; ++c)
        for (int k = 0; k < N; ++k)
            mask[c][k] = _mm_load_si128(reinterpret_cast<const __m128i*>(m.split[c][k]));
    for (; x + 16 <= width; x += 16) {
        __m128i in[N];
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k)
            in[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + N * x + 16 * k));
#pragma GCC unroll 4
        for (int c = 0; c < n; ++c) {
            __m128i v = _mm_shuffle_epi8(in[0], mask[c][0]);
#pragma GCC unroll 4
            for (int k = 1; k < N; ++k)
                v = _mm_or_si128(v, _mm_shuffle_epi8(in[k], mask[c][k]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[c] + x), v);
        }
    }
    return x;
}

// The same, 32 pixels a step: the byte shuffles stay inside 128-bit lanes,
// so the low lane takes pixels 0-15 and the high lane pixels 16-31 with the
// same masks, and each plane's 32 bytes come out in order. About a third
// faster than the 16-pixel step where the processor has AVX2.
template <int N, int n>
__attribute__((target("avx2"))) int64_t splitAvx2(const unsigned char* src, unsigned char* const* planes,
                                                  int64_t width)
{
    const ShuffleMasks<N>& m = shuffleMasks<N>;
    __m256i mask[n][N];
    for (int c = 0; c < n; ++c)
        for (int k = 0; k < N; ++k)
            mask[c][k] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(m.split[c][k])));
    int64_t x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i in[N];
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k)
            in[k] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(src + N * x + 16 * N + 16 * k),
                                        reinterpret_cast<const __m128i*>(src + N * x + 16 * k));
#pragma GCC unroll 4
        for (int c = 0; c < n; ++c) {
            __m256i v = _mm256_shuffle_epi8(in[0], mask[c][0]);
#pragma GCC unroll 4
            for (int k = 1; k < N; ++k)
                v = _mm256_or_si256(v, _mm256_shuffle_epi8(in[k], mask[c][k]));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes[c] + x), v);
        }
    }
    return x;
}

// N planes to packed pixels of N bytes; answers the pixels done.
template <int N>
__attribute__((target("ssse3"))) int64_t joinSsse3(const unsigned char* const* planes, unsigned char* dst,
                                                   int64_t width)
{
    const ShuffleMasks<N>& m = shuffleMasks<N>;
    int64_t x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i in[N];
        for (int c = 0; c < N; ++c)
            in[c] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[c] + x));
        for (int k = 0; k < N; ++k) {
            __m128i v = _mm_setzero_si128();
            for (int c = 0; c < N; ++c) {
                __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(m.join[k][c]));
                v = _mm_or_si128(v, _mm_shuffle_epi8(in[c], mask));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + N * x + 16 * k), v);
        }
    }
    return x;
}
#endif

// Bytes between packed pixels of SS (or DS) bytes and planes: the bulk by
// byte shuffles where the processor has them, the rest by moveLine.
template <int SS, int DS, int N, typename Op>
void moveBytes(const unsigned char* src, int64_t srcStep, unsigned char* dst, int64_t dstStep, int64_t width, Op op)
{
    int64_t done = 0;
#ifdef ZM_LINE_SSSE3
    if (cpu().ssse3) {
        if constexpr (SS > 1 && DS == 1) {
            unsigned char* planes[N];
            for (int c = 0; c < N; ++c)
                planes[c] = dst + c * dstStep;
            // A source step of 0 is one component inside each packed pixel
            // (a planar file written from a packed buffer): stop a pixel
            // early so that no block reads past the end of the line.
            const int64_t last = srcStep == 0 ? width - 1 : width;
            done = cpu().avx2 ? splitAvx2<SS, N>(src, planes, last) : 0;
            done = splitSsse3<SS, N>(src, planes, done, last);
        } else if constexpr (SS == 1 && DS > 1 && N == DS) {
            const unsigned char* planes[N];
            for (int c = 0; c < N; ++c)
                planes[c] = src + c * srcStep;
            done = joinSsse3<DS>(planes, dst, width);
        }
    }
#endif
    moveLine<SS, DS, N>(src + done * SS, srcStep, SS, dst + done * DS, dstStep, DS, N, width - done, op);
}

template <typename S, typename D, typename Op>
void moveDispatch(const S* src, int64_t srcStep, int ss, D* dst, int64_t dstStep, int ds, int n, int64_t width,
                  Op op)
{
    if constexpr (std::is_same_v<S, D> && std::is_same_v<Op, CopyValue>) {
        if (ss == 1 && ds == 1 && n == 1) {
            std::memcpy(dst, src, size_t(width) * sizeof(S));
            return;
        }
    }
    if constexpr (sizeof(S) == 1 && sizeof(D) == 1) {
        // Packed bytes to planes and back: RGB, RGBA, RGBA without alpha,
        // grey with alpha, and one plane of a packed buffer.
        auto fixed = [&](auto ssC, auto dsC, auto nC) {
            if (ss != ssC.value || ds != dsC.value || n != nC.value)
                return false;
            moveBytes<ssC.value, dsC.value, nC.value>(src, srcStep, dst, dstStep, width, op);
            return true;
        };
        using I1 = std::integral_constant<int, 1>;
        using I2 = std::integral_constant<int, 2>;
        using I3 = std::integral_constant<int, 3>;
        using I4 = std::integral_constant<int, 4>;
        if (fixed(I3(), I1(), I3()) || fixed(I4(), I1(), I4()) || fixed(I4(), I1(), I3()) ||
            fixed(I2(), I1(), I2()) || fixed(I2(), I1(), I1()) || fixed(I1(), I3(), I3()) ||
            fixed(I1(), I4(), I4()) || fixed(I1(), I4(), I3()) || fixed(I1(), I2(), I2()) ||
            fixed(I3(), I1(), I1()) || fixed(I4(), I1(), I1()) || fixed(I1(), I3(), I1()) ||
            fixed(I1(), I4(), I1()))
            return;
    }
    moveLine<0, 0, 0>(src, srcStep, ss, dst, dstStep, ds, n, width, op);
}

// Where the caller's line y starts, in elements of its type.
int64_t userLineStart(const zmFile* f, int y)
{
    int64_t start = int64_t(y) * f->width;
    return f->userColorMode & ZM_PACKED ? start * zmColorModeDepth(f->userColorMode) : start;
}

// count file lines lying lineSize bytes apart from fileLine on; the first
// is the caller's line y, the next ones follow in the caller's line order.
template <typename S, typename D, typename Op>
bool readFast(zmFile* f, const void* fileLine, void* data, int y, int plane, int count, Op op)
{
    const int fileDepth = zmColorModeDepth(f->fileColorMode), userDepth = zmColorModeDepth(f->userColorMode);
    const bool userPacked = (f->userColorMode & ZM_PACKED) != 0;
    const int64_t planeSize = int64_t(f->width) * f->height;
    const int yStep = (f->fileColorMode ^ f->userColorMode) & ZM_TOPDOWN ? -1 : 1;
    for (int i = 0; i < count; ++i, y += yStep) {
        const S* src = reinterpret_cast<const S*>(static_cast<const unsigned char*>(fileLine) + i * f->lineSize);
        D* dst = static_cast<D*>(data) + userLineStart(f, y);
        if (f->fileColorMode & ZM_PACKED) {
            moveDispatch(src, 1, fileDepth, dst, userPacked ? 1 : planeSize, userPacked ? userDepth : 1,
                         std::min(fileDepth, userDepth), f->width, op);
        } else if (plane < userDepth) {
            dst += userPacked ? plane : plane * planeSize;
            moveDispatch(src, 0, 1, dst, 0, userPacked ? userDepth : 1, 1, f->width, op);
        }
    }
    return true;
}

template <typename T>
struct ReadCopyFast {
    static void run(zmFile* f, const void* line, void* data, int y, int plane, int count, bool* done)
    {
        *done = readFast<T, T>(f, line, data, y, plane, count, CopyValue());
    }
};
template <typename T>
struct ReadByteFast {
    static void run(zmFile* f, const void* line, void* data, int y, int plane, int count, bool* done)
    {
        *done = readFast<T, unsigned char>(f, line, data, y, plane, count, ByteValue());
    }
};

template <typename T>
struct WriteFast {
    static void run(zmFile* f, const void* data, int y, int plane, bool* done)
    {
        const T* src = static_cast<const T*>(data) + userLineStart(f, y);
        T* dst = reinterpret_cast<T*>(f->lineBuffer);
        const int fileDepth = zmColorModeDepth(f->fileColorMode), userDepth = zmColorModeDepth(f->userColorMode);
        const bool userPacked = (f->userColorMode & ZM_PACKED) != 0;
        const int64_t planeSize = int64_t(f->width) * f->height;
        if (f->fileColorMode & ZM_PACKED) {
            moveDispatch(src, userPacked ? 1 : planeSize, userPacked ? userDepth : 1, dst, 1, fileDepth,
                         std::min(fileDepth, userDepth), f->width, CopyValue());
        } else if (plane < userDepth) {
            src += userPacked ? plane : plane * planeSize;
            moveDispatch(src, 0, userPacked ? userDepth : 1, dst, 0, 1, 1, f->width, CopyValue());
        }
        *done = true;
    }
};

template <template <typename> class Op, typename... Args>
void byType(int dataType, Args... args)
{
    switch (dataType) {
    case ZM_BYTE: Op<unsigned char>::run(args...); break;
    case ZM_USHORT: Op<uint16_t>::run(args...); break;
    case ZM_INT: Op<int32_t>::run(args...); break;
    case ZM_FLOAT: Op<float>::run(args...); break;
    case ZM_CFLOAT: Op<Complex>::run(args...); break;
    default: break;
    }
}

template <typename T>
struct CopyRead {
    static void run(zmFile* f, const void* fileLine, void* data, int line, int plane)
    {
        copyRead<T>(f, fileLine, data, line, plane);
    }
};
template <typename T>
struct ConvertRead {
    static void run(zmFile* f, const void* fileLine, void* data, int line, int plane)
    {
        convertRead<T>(f, fileLine, data, line, plane);
    }
};
template <typename T>
struct CopyWrite {
    static void run(zmFile* f, const void* data, int line, int plane) { copyWrite<T>(f, data, line, plane); }
};

// Line in the caller's order, or -1 when out of range.
int userLine(const zmFile* f, int line)
{
    if (line < 0 || line >= f->height)
        return -1;
    if ((f->fileColorMode ^ f->userColorMode) & ZM_TOPDOWN)
        return f->height - 1 - line;
    return line;
}

bool planeInRange(const zmFile* f, int plane)
{
    if (f->fileColorMode & ZM_PACKED)
        return plane == 0;
    return plane >= 0 && plane < zmColorModeDepth(f->fileColorMode);
}

}  // namespace

int zmFileGrayScale(int bitConversion)
{
    switch (bitConversion) {
    case 4:
    case -4: return 17;
    case 2:
    case -2: return 85;
    default: return 1;
    }
}

void zmFileBitsUnpack(zmFile* f)
{
    unsigned char* b = f->lineBuffer;
    int64_t width = f->width;
    switch (f->bitConversion) {
    case 1:
        for (int64_t x = width - 1; x >= 0; --x)
            b[x] = (b[x >> 3] >> (7 - (x & 7))) & 1;
        break;
    case 2:
        for (int64_t x = width - 1; x >= 0; --x)
            b[x] = (b[x >> 2] >> ((3 - (x & 3)) * 2)) & 3;
        break;
    case 4:
        for (int64_t x = width - 1; x >= 0; --x)
            b[x] = x & 1 ? b[x >> 1] & 0x0F : b[x >> 1] >> 4;
        break;
    default:
        break;
    }
    if ((f->fileColorMode & 0xFF) != ZM_GRAY)
        return;
    const int scale = zmFileGrayScale(f->bitConversion);
    if (scale != 1)
        for (int64_t x = 0; x < width; ++x)
            b[x] = (unsigned char)(b[x] * scale);
}

void zmFileBitsPack(zmFile* f)
{
    unsigned char* b = f->lineBuffer;
    int64_t width = f->width;
    for (int64_t i = 0; i * 8 < width; ++i) {
        unsigned char packed = b[i];  // bits past the last pixel keep what the byte held
        for (int bit = 0; bit < 8 && i * 8 + bit < width; ++bit) {
            unsigned char mask = (unsigned char)(0x80 >> bit);
            packed = b[i * 8 + bit] ? (packed | mask) : (packed & ~mask);
        }
        b[i] = packed;
    }
}

void zmFileSignSwitchRead(zmFile* f)
{
    int64_t n = zmLineComponents(f->width, f->fileColorMode);
    unsigned char* b = f->lineBuffer;
    switch (f->fileDataType) {
    case ZM_BYTE:
        for (int64_t i = 0; i < n; ++i)
            b[i] = (unsigned char)(b[i] + 128);
        break;
    case ZM_USHORT:
        for (int64_t i = 0; i < n; ++i) {
            uint16_t v;
            std::memcpy(&v, b + 2 * i, 2);
            v = uint16_t(v + 32768);
            std::memcpy(b + 2 * i, &v, 2);
        }
        break;
    case ZM_INT:
        for (int64_t i = 0; i < n; ++i) {
            uint32_t v;
            std::memcpy(&v, b + 4 * i, 4);
            v -= 8388608u;
            std::memcpy(b + 4 * i, &v, 4);
        }
        break;
    case ZM_FLOAT:
    case ZM_CFLOAT: {
        // The file's doubles narrowed to floats, first to last.
        int64_t count = f->fileDataType == ZM_CFLOAT ? 2 * n : n;
        for (int64_t i = 0; i < count; ++i) {
            double d;
            std::memcpy(&d, b + 8 * i, 8);
            float v = float(d);
            std::memcpy(b + 4 * i, &v, 4);
        }
        break;
    }
    default:
        break;
    }
}

void zmFileSignSwitchWrite(zmFile* f)
{
    int64_t n = zmLineComponents(f->width, f->fileColorMode);
    unsigned char* b = f->lineBuffer;
    switch (f->fileDataType) {
    case ZM_BYTE:
        for (int64_t i = 0; i < n; ++i)
            b[i] = (unsigned char)(b[i] - 128);
        break;
    case ZM_USHORT:
        for (int64_t i = 0; i < n; ++i) {
            uint16_t v;
            std::memcpy(&v, b + 2 * i, 2);
            v = uint16_t(v - 32768);
            std::memcpy(b + 2 * i, &v, 2);
        }
        break;
    case ZM_INT:
        for (int64_t i = 0; i < n; ++i) {
            uint32_t v;
            std::memcpy(&v, b + 4 * i, 4);
            v += 8388608u;
            std::memcpy(b + 4 * i, &v, 4);
        }
        break;
    case ZM_FLOAT:
    case ZM_CFLOAT: {
        // Widened last to first, so no float is overwritten before it is read.
        int64_t count = f->fileDataType == ZM_CFLOAT ? 2 * n : n;
        for (int64_t i = count - 1; i >= 0; --i) {
            float v;
            std::memcpy(&v, b + 4 * i, 4);
            double d = v;
            std::memcpy(b + 8 * i, &d, 8);
        }
        break;
    }
    default:
        break;
    }
}

namespace {

bool linesReadFast(zmFile* f, const void* lines, void* data, int y, int plane, int count)
{
    bool done = false;
    int fileSpace = f->fileColorMode & 0xFF, userSpace = f->userColorMode & 0xFF;
    if (f->fileDataType == f->userDataType && fileSpace == userSpace) {
        byType<ReadCopyFast>(f->fileDataType, f, lines, data, y, plane, count, &done);
    } else if (f->userDataType == ZM_BYTE) {
        // Packed pixels of a convertible space become RGB pixel by pixel.
        bool toRgb = (f->fileColorMode & ZM_PACKED) && fileSpace != userSpace && userSpace == ZM_RGB &&
                     convertibleSpace(fileSpace) && f->fileDataType != ZM_CFLOAT;
        if (!toRgb)
            byType<ReadByteFast>(f->fileDataType, f, lines, data, y, plane, count, &done);
    }
    return done;
}

}  // namespace

bool zmLineReadFast(zmFile* f, const void* line, void* data, int y, int plane)
{
    return linesReadFast(f, line, data, y, plane, 1);
}

void zmLineReadWalk(zmFile* f, const void* line, void* data, int y, int plane)
{
    if (f->fileDataType == f->userDataType && (f->fileColorMode & 0xFF) == (f->userColorMode & 0xFF))
        byType<CopyRead>(f->fileDataType, f, line, data, y, plane);
    else if (f->userDataType == ZM_BYTE)
        byType<ConvertRead>(f->fileDataType, f, line, data, y, plane);
}

bool zmLineWriteFast(zmFile* f, const void* data, int y, int plane)
{
    bool done = false;
    byType<WriteFast>(f->fileDataType, f, data, y, plane, &done);
    return done;
}

void zmLineWriteWalk(zmFile* f, const void* data, int y, int plane)
{
    byType<CopyWrite>(f->fileDataType, f, data, y, plane);
}

namespace {

// The caller's line y from a line in the file's layout and type.
void moveToUser(zmFile* f, const unsigned char* line, void* data, int y, int plane)
{
    bool sameLayout = (f->fileColorMode & zmColorModeLayoutMask) == (f->userColorMode & zmColorModeLayoutMask);
    if (sameLayout && f->fileDataType == f->userDataType) {
        unsigned char* dst = static_cast<unsigned char*>(data) + (y + int64_t(plane) * f->height) * f->lineSize;
        std::memcpy(dst, line, size_t(f->lineSize));
    } else if (!zmLineReadFast(f, line, data, y, plane)) {
        zmLineReadWalk(f, line, data, y, plane);
    }
}

}  // namespace

void zmFileLineBufferRead(zmFile* f, void* data, int line, int plane)
{
    int y = userLine(f, line);
    if (y < 0 || !planeInRange(f, plane))
        return;
    if (f->bitConversion)
        zmFileBitsUnpack(f);
    if (f->signSwitch)
        zmFileSignSwitchRead(f);
    moveToUser(f, f->lineBuffer, data, y, plane);
}

void zmFileLineRead(zmFile* f, const unsigned char* fileLine, void* data, int line, int plane)
{
    zmFileLinesRead(f, fileLine, data, line, 1, plane);
}

void zmFileLinesRead(zmFile* f, const unsigned char* fileLines, void* data, int line, int count, int plane)
{
    if (line < 0 || count < 1 || count > f->height - line || !planeInRange(f, plane))
        return;
    // The layout is decided once for all the lines, not once a line.
    const bool sameLayout =
        (f->fileColorMode & zmColorModeLayoutMask) == (f->userColorMode & zmColorModeLayoutMask);
    if ((!sameLayout || f->fileDataType != f->userDataType) &&
        linesReadFast(f, fileLines, data, userLine(f, line), plane, count))
        return;
    for (int i = 0; i < count; ++i)
        moveToUser(f, fileLines + i * f->lineSize, data, userLine(f, line + i), plane);
}

int zmFileLinesAsStored(const zmFile* f)
{
    const int arrangement = zmColorModeLayoutMask | ZM_TOPDOWN;
    return !f->bitConversion && !f->signSwitch && f->fileDataType == f->userDataType &&
           (f->fileColorMode & arrangement) == (f->userColorMode & arrangement);
}

void zmFileLineBufferWrite(zmFile* f, const void* data, int line, int plane)
{
    int y = userLine(f, line);
    if (y < 0 || !planeInRange(f, plane))
        return;
    if ((f->fileColorMode & zmColorModeLayoutMask) == (f->userColorMode & zmColorModeLayoutMask)) {
        const unsigned char* src =
            static_cast<const unsigned char*>(data) + (y + int64_t(plane) * f->height) * f->lineSize;
        std::memcpy(f->lineBuffer, src, size_t(f->lineSize));
    } else if (!zmLineWriteFast(f, data, y, plane)) {
        zmLineWriteWalk(f, data, y, plane);
    }
    if (f->bitConversion == 1) {
        zmFileBitsPack(f);
    } else if (f->bitConversion) {
        for (int64_t x = 0; x < f->width; ++x)
            if (f->lineBuffer[x])
                f->lineBuffer[x] = 255;
    }
    if (f->signSwitch)
        zmFileSignSwitchWrite(f);
}

int zmFileLineCount(zmFile* f)
{
    if (f->fileColorMode & ZM_PACKED)
        return f->height;
    int planes = spaceDepth(f->fileColorMode);
    if (f->fileColorMode & f->userColorMode & ZM_ALPHA)
        ++planes;
    return f->height * planes;
}

void zmFileNextLine(zmFile* f, int* line, int* plane)
{
    if (!(f->fileColorMode & ZM_PACKED) && *line == f->height - 1) {
        *line = 0;
        ++*plane;
    } else {
        ++*line;
    }
}

int64_t zmFileLineSizeAligned(int width, int bitsPerPixel, int alignment)
{
    int64_t bits = int64_t(width) * bitsPerPixel;
    if (alignment == 4)
        return ((bits + 31) / 32) * 4;
    if (alignment == 2)
        return ((bits + 15) / 16) * 2;
    return (bits + 7) / 8;
}
