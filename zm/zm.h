// Zm, the image-file library: codes, open files over a registry of format
// drivers, progress counters. Driver writers also include "zm/zm_format.h".
//
// Every operation that can fail returns a ZM_ERR_ code (0 is success) or a
// pointer that is null on failure. Records and buffers the library allocates
// are its own; buffers passed in stay the caller's.
#ifndef ZM_ZM_H
#define ZM_ZM_H

#include <cstdint>

#include "zm/zm_attrib.h"

// Colour spaces: the low byte of a colour mode.
constexpr int ZM_RGB = 0;
constexpr int ZM_MAP = 1;     // palette indices
constexpr int ZM_GRAY = 2;
constexpr int ZM_BINARY = 3;  // values 0 (black) and 1 (white)
constexpr int ZM_CMYK = 4;
constexpr int ZM_YCBCR = 5;
constexpr int ZM_LAB = 6;
constexpr int ZM_LUV = 7;
constexpr int ZM_XYZ = 8;

// Colour-mode flags above the colour space.
constexpr int ZM_ALPHA = 0x100;    // one more plane (or component) after the colour ones
constexpr int ZM_PACKED = 0x200;   // components interleaved per pixel
constexpr int ZM_TOPDOWN = 0x400;  // line 0 is the top line (else the bottom line)

// Layout bits that must match for a plain copy: colour space, alpha, packed.
constexpr int zmColorModeLayoutMask = 0x3FF;

// Data types.
constexpr int ZM_BYTE = 0;
constexpr int ZM_USHORT = 1;
constexpr int ZM_INT = 2;     // values span 24 bits
constexpr int ZM_FLOAT = 3;   // values span 0 to 1
constexpr int ZM_CFLOAT = 4;  // two floats, real then imaginary
constexpr int zmDataTypeCount = 5;

// Error codes.
constexpr int ZM_ERR_NONE = 0;
constexpr int ZM_ERR_OPEN = 1;      // the file cannot be opened or created
constexpr int ZM_ERR_ACCESS = 2;    // a read or a write failed (file truncated or damaged)
constexpr int ZM_ERR_FORMAT = 3;    // not of the format, or no driver has the format name
// Unsupported colour mode, data type, image index or conversion; also
// damaged header values (sizes, counts).
constexpr int ZM_ERR_DATA = 4;
constexpr int ZM_ERR_COMPRESS = 5;  // unsupported compression
constexpr int ZM_ERR_MEM = 6;       // not enough memory
constexpr int ZM_ERR_COUNTER = 7;  // the progress callback asked to stop

// Palettes hold at most this many packed colours 0x00RRGGBB.
constexpr int zmPaletteMax = 256;
// Largest image the library accepts (pixels); larger header sizes are damage.
constexpr int64_t zmImageMaxPixels = int64_t(1) << 28;

// Codes and sizes.
const char* zmColorSpaceName(int colorSpace);  // null for an unknown space
int zmColorModeDepth(int colorMode);
int zmColorModeToBitmap(int colorMode);
int zmColorModeIsBitmap(int colorSpace, int dataType);
int zmColorModeDataTypeIsValid(int colorSpace, int dataType);
int zmDataTypeSize(int dataType);  // 0 for an unknown type
const char* zmDataTypeName(int dataType);
int64_t zmDataTypeIntMax(int dataType);
int64_t zmDataTypeIntMin(int dataType);
int64_t zmLineComponents(int width, int colorMode);
int64_t zmImageLineSize(int width, int colorMode, int dataType);
int64_t zmImageDataSize(int width, int height, int colorMode, int dataType);
int64_t zmImagePixelIndex(int packed, int width, int height, int depth, int x, int y, int plane);
// 1 when width and height are positive and width x height is at most
// zmImageMaxPixels (computed without overflow).
int zmImageSizeIsValid(int64_t width, int64_t height);

uint32_t zmColorEncode(int red, int green, int blue);
void zmColorDecode(unsigned char* red, unsigned char* green, unsigned char* blue, uint32_t color);

int zmStrEqual(const char* a, const char* b);
int zmStrLengthMax(const char* text, int max);
int zmStrIsTerminated(const char* text, int width);

// Short lower-case text of an error code.
const char* zmErrorText(int error);

// Open files. The handle is the file part of a driver object.
struct zmFile;

zmFile* zmFileOpen(const char* fileName, int* error);
zmFile* zmFileNew(const char* fileName, const char* formatName, int* error);
// Opens with one named driver, without the search (used by the fuzz harness
// to put an input through every driver).
zmFile* zmFileOpenAs(const char* fileName, const char* formatName, int* error);
void zmFileClose(zmFile* file);
void* zmFileHandle(zmFile* file);
// Buffers: format name up to 50 bytes, compression up to 13 bytes.
void zmFileGetInfo(zmFile* file, char* formatName, char* compression, int* imageCount);
void zmFileSetCompression(zmFile* file, const char* compression);
void zmFileSetAttribute(zmFile* file, const char* name, int dataType, int count, const void* data);
const void* zmFileGetAttribute(zmFile* file, const char* name, int* dataType, int* count);
void zmFileGetAttributeList(zmFile* file, const char** names, int* count);
int zmFileReadImageInfo(zmFile* file, int index, int* width, int* height, int* colorMode,
                        int* dataType);
void zmFileGetPalette(zmFile* file, uint32_t* colors, int* count);
// toBitmap non-zero reads bytes in zmColorModeToBitmap(file mode), planar,
// bottom-up. flags -1 keeps the user mode whole; 0 keeps the colour space only.
// Map pixels whose index lies beyond the palette read as index 0.
int zmFileReadImageData(zmFile* file, void* data, int toBitmap, int flags);
void zmFileSetPalette(zmFile* file, const uint32_t* colors, int count);  // at most 256 kept
int zmFileWriteImageInfo(zmFile* file, int width, int height, int colorMode, int dataType);
int zmFileWriteImageData(zmFile* file, void* data);

// Registry queries. Names handed out stay valid until the next call.
constexpr int zmFormatMax = 50;
void zmFormatList(const char** names, int* count);  // names: room for zmFormatMax
int zmFormatInfo(const char* formatName, char* description, char* extensions, int* canSequence);
int zmFormatCompressions(const char* formatName, const char** names, int* count, int colorMode,
                         int dataType);
int zmFormatCanWriteImage(const char* formatName, const char* compression, int colorMode,
                          int dataType);
// The text after the last '.' (not counting a leading one), new[]-allocated
// (free with delete[]), or null.
char* zmFileExtension(const char* fileName);

// Progress counters. The callback gets -1 at begin, 0..1000 while counting
// and 1001 at the end; it answers 0 to ask for a stop.
typedef int (*zmCounterCallback)(int counter, void* userData, const char* text, int progress);
constexpr int zmCounterMax = 10;
zmCounterCallback zmCounterSetCallback(void* userData, zmCounterCallback callback);
int zmCounterBegin(const char* text);  // id, or -1 (no callback, no free slot)
void zmCounterEnd(int counter);
void zmCounterTotal(int counter, int total, const char* message);
int zmCounterInc(int counter);  // the callback's answer, or 1 (go on)

#endif
