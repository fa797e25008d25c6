// Codes, sizes, packed colours and the small text helpers drivers share.
#include <cstring>
#include <iterator>

#include "zm/zm.h"

namespace {

// One row per data-type code, at the code's index; largest and smallest are the integer range of a
// sample, both 0 for the floating types.
struct DataTypeRow {
    int size;
    int64_t largest;
    int64_t smallest;
    const char* name;
};

// Rows in data-type code order, since every lookup indexes by the code; the float and cfloat rows
// give 0 from zmDataTypeIntMax and zmDataTypeIntMin.
const DataTypeRow dataTypes[] = {
    {1, 255, 0, "byte"},
    {2, 65535, 0, "ushort"},
    {4, 2147483647, -2147483648LL, "int"},
    {4, 0, 0, "float"},
    {8, 0, 0, "cfloat"},
};
// Keeps the table as long as the code count, so a new code cannot index past the rows.
static_assert(std::size(dataTypes) == zmDataTypeCount);

// Names in colour-space code order; zmColorSpaceName indexes by the code as given.
const char* const colorSpaceNames[] = {"RGB", "Map", "Gray", "Binary", "CMYK",
                                       "Y'CbCr", "CIE L*a*b*", "CIE L*u*v*", "CIE XYZ"};

bool knownType(int dataType) { return dataType >= 0 && dataType < zmDataTypeCount; }

}  // namespace

const char* zmColorSpaceName(int colorSpace)
{
    // Any code outside the table, negative included, gives null; the value is not masked, so a
    // mode carrying flag bits above the low byte also gives null.
    if (colorSpace < 0 || colorSpace >= int(std::size(colorSpaceNames)))
        return nullptr;
    return colorSpaceNames[colorSpace];
}

int zmColorModeDepth(int colorMode)
{
    int depth;
    // Only the low byte picks the space, so flags such as ZM_ALPHA do not change the case. Map,
    // grey and binary have one component, CMYK four, every other space three; alpha adds one, so
    // CMYK with alpha gives 5.
    switch (colorMode & 0xFF) {
    case ZM_MAP:
    case ZM_GRAY:
    case ZM_BINARY:
        depth = 1;
        break;
    case ZM_CMYK:
        depth = 4;
        break;
    default:
        depth = 3;
        break;
    }
    return colorMode & ZM_ALPHA ? depth + 1 : depth;
}

int zmColorModeToBitmap(int colorMode)
{
    // Single-component spaces keep their code and every other space becomes RGB; flags are dropped
    // either way.
    int space = colorMode & 0xFF;
    return space == ZM_MAP || space == ZM_GRAY || space == ZM_BINARY ? space : ZM_RGB;
}

int zmColorModeIsBitmap(int colorSpace, int dataType)
{
    int space = colorSpace & 0xFF;
    // Map and binary are bitmaps for any data type; RGB and grey only with byte samples.
    if (space == ZM_MAP || space == ZM_BINARY)
        return 1;
    return (space == ZM_RGB || space == ZM_GRAY) && dataType == ZM_BYTE;
}

int zmColorModeDataTypeIsValid(int colorSpace, int dataType)
{
    if (!knownType(dataType))
        return 0;
    int space = colorSpace & 0xFF;
    // Map indices and binary values are stored only as bytes.
    if (space == ZM_MAP || space == ZM_BINARY)
        return dataType == ZM_BYTE;
    return 1;
}

int zmDataTypeSize(int dataType) { return knownType(dataType) ? dataTypes[dataType].size : 0; }
const char* zmDataTypeName(int dataType) { return knownType(dataType) ? dataTypes[dataType].name : nullptr; }
int64_t zmDataTypeIntMax(int dataType) { return knownType(dataType) ? dataTypes[dataType].largest : 0; }
int64_t zmDataTypeIntMin(int dataType) { return knownType(dataType) ? dataTypes[dataType].smallest : 0; }

int64_t zmLineComponents(int width, int colorMode)
{
    // A packed line interleaves every component of each pixel, and a planar line holds one plane;
    // for width 10, packed RGB with alpha gives 40 components, planar gives 10.
    return colorMode & ZM_PACKED ? int64_t(width) * zmColorModeDepth(colorMode) : width;
}

int64_t zmImageLineSize(int width, int colorMode, int dataType)
{
    return zmLineComponents(width, colorMode) * zmDataTypeSize(dataType);
}

int64_t zmImageDataSize(int width, int height, int colorMode, int dataType)
{
    // Counts every plane whatever the packing: 10 by 5 RGB ushort is 10 x 5 x 3 x 2 = 300 bytes;
    // an unknown type gives 0.
    return int64_t(width) * height * zmColorModeDepth(colorMode) * zmDataTypeSize(dataType);
}

int64_t zmImagePixelIndex(int packed, int width, int height, int depth, int x, int y, int plane)
{
    // Packed: width 4, depth 3, pixel (1, 2), plane 2 gives (2 x 4 + 1) x 3 + 2 = 29. Planar:
    // plane p starts at p x width x height.
    if (packed)
        return (int64_t(y) * width + x) * depth + plane;
    return int64_t(plane) * width * height + int64_t(y) * width + x;
}

int zmImageSizeIsValid(int64_t width, int64_t height)
{
    // Each side is bounded before the product is formed, so a huge side is refused without
    // multiplying.
    if (width < 1 || height < 1 || width > zmImageMaxPixels || height > zmImageMaxPixels)
        return 0;
    return width * height <= zmImageMaxPixels;
}

uint32_t zmColorEncode(int red, int green, int blue)
{
    // Each component keeps only its low 8 bits, so 256 wraps to 0 and -1 becomes 255; (255, 128,
    // 0) gives 0xFF8000.
    return (uint32_t(red & 0xFF) << 16) | (uint32_t(green & 0xFF) << 8) | uint32_t(blue & 0xFF);
}

void zmColorDecode(unsigned char* red, unsigned char* green, unsigned char* blue, uint32_t color)
{
    // Each output pointer is optional; null skips that component.
    if (red)
        *red = (unsigned char)(color >> 16);
    if (green)
        *green = (unsigned char)(color >> 8);
    if (blue)
        *blue = (unsigned char)color;
}

// Null on either side compares unequal, two nulls included.
int zmStrEqual(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

int zmStrLengthMax(const char* text, int max)
{
    int length = 0;
    // Stops at max, so the text need not be terminated within max bytes.
    while (length < max && text[length])
        ++length;
    return length;
}

int zmStrIsTerminated(const char* text, int width)
{
    // True only when a zero byte lies within the first width bytes; a width of 0 or less leaves no
    // room for one.
    if (width <= 0)
        return 0;
    return std::memchr(text, 0, size_t(width)) != nullptr;
}

const char* zmErrorText(int error)
{
    switch (error) {
    case ZM_ERR_NONE: return "no error";
    case ZM_ERR_OPEN: return "cannot open or create the file";
    case ZM_ERR_ACCESS: return "read or write failed";
    case ZM_ERR_FORMAT: return "unknown or unsupported format";
    case ZM_ERR_DATA: return "unsupported or damaged image data";
    case ZM_ERR_COMPRESS: return "unsupported compression";
    case ZM_ERR_MEM: return "out of memory";
    case ZM_ERR_COUNTER: return "stopped by the progress callback";
    default: return "unknown error";
    }
}
