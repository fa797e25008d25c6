// Moving lines between the caller's buffer and the file's line buffer: line
// order, planar and packed layouts, alpha, bit packing, the sign switch and
// the conversion of any data type to bytes when reading.
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <cstring>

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
void copyRead(zmFile* f, void* data, int line, int plane)
{
    const T* src = reinterpret_cast<const T*>(f->lineBuffer);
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
void convertRead(zmFile* f, void* data, int line, int plane)
{
    const T* src = reinterpret_cast<const T*>(f->lineBuffer);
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
    static void run(zmFile* f, void* data, int line, int plane) { copyRead<T>(f, data, line, plane); }
};
template <typename T>
struct ConvertRead {
    static void run(zmFile* f, void* data, int line, int plane) { convertRead<T>(f, data, line, plane); }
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
    int scale = f->bitConversion == 4 || f->bitConversion == -4 ? 17
                : f->bitConversion == 2 || f->bitConversion == -2 ? 85
                                                                  : 1;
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

void zmFileLineBufferRead(zmFile* f, void* data, int line, int plane)
{
    int y = userLine(f, line);
    if (y < 0 || !planeInRange(f, plane))
        return;
    if (f->bitConversion)
        zmFileBitsUnpack(f);
    if (f->signSwitch)
        zmFileSignSwitchRead(f);
    bool sameLayout = (f->fileColorMode & zmColorModeLayoutMask) == (f->userColorMode & zmColorModeLayoutMask);
    bool sameType = f->fileDataType == f->userDataType;
    if (sameLayout && sameType) {
        unsigned char* dst = static_cast<unsigned char*>(data) + (y + int64_t(plane) * f->height) * f->lineSize;
        std::memcpy(dst, f->lineBuffer, size_t(f->lineSize));
    } else if (sameType && (f->fileColorMode & 0xFF) == (f->userColorMode & 0xFF)) {
        byType<CopyRead>(f->fileDataType, f, data, y, plane);
    } else if (f->userDataType == ZM_BYTE) {
        byType<ConvertRead>(f->fileDataType, f, data, y, plane);
    }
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
    } else {
        byType<CopyWrite>(f->fileDataType, f, data, y, plane);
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
