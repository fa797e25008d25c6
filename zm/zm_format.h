// Writing a format driver.
//
// A driver is a struct derived from zmFormat (its private fields after the
// framework's), an operation table zmFormatOps filled with designated
// initializers in slot order, and a factory that returns a new object. The
// built-in drivers are listed once, in registry order, in
// "zm/formats/zm_drivers.h".
//
//   struct zmFormatXYZ : zmFormat { zmBinFile* handle = nullptr; };
//   static const zmFormatOps xyzOps = {.Open = xyzOpen, ..., .CanWrite = xyzCanWrite};
//   zmFormat* zmFormatXYZFactory() { return new zmFormatXYZ(...); }
//
// Reading: Open checks the signature and sets compression and imageCount;
// ReadImageInfo sets width, height, fileColorMode, fileDataType, palette and
// paletteCount, attributes, bitConversion, signSwitch and extraSize;
// ReadImageData sets the counter total, fills lineBuffer with each line in
// file order and calls zmFileLineBufferRead(file, data, line, plane), then
// zmCounterInc (0 gives ZM_ERR_COUNTER).
// Writing: New creates the file; WriteImageInfo chooses fileColorMode and
// fileDataType from userColorMode/userDataType and writes the header;
// WriteImageData calls zmFileLineBufferWrite and writes lineBuffer.
// The framework checks conversions, sizes the line buffer (lineSize +
// extraSize), resets the palette to the grey ramp before each
// ReadImageInfo, caps paletteCount at 256 and rejects header sizes beyond
// zmImageMaxPixels before the caller sees them. A driver that allocates
// from header values itself checks them first (zmImageSizeIsValid, 64-bit
// arithmetic) and never writes more than zmPaletteMax palette entries.
// Errors: ZM_ERR_ACCESS for failed or short transfers (test zmBinFileError),
// ZM_ERR_FORMAT for a wrong signature, ZM_ERR_DATA for damaged values or
// unsupported modes, ZM_ERR_COMPRESS for an unknown compression.
#ifndef ZM_ZM_FORMAT_H
#define ZM_ZM_FORMAT_H

#include <cstdint>

#include "zm/binfile/zmbinfile.h"
#include "zm/zm.h"

// Room for the longest compression name of any driver and its zero.
constexpr int zmCompressionNameSize = 13;
// Text slots of zmFormatList and zmFormatCompressions: 49 characters and zero.
constexpr int zmFormatNameSize = 50;

// The open-file record, the first part of every driver object.
struct zmFile {
    int newFile = 0;  // 1 when created for writing
    zmAttribTable* attribTable = nullptr;
    unsigned char* lineBuffer = nullptr;
    int64_t lineSize = 0;    // bytes of one line in the file's mode and type
    int64_t extraSize = 0;   // set by the driver: room it needs beyond lineSize
    int64_t bufferSize = 0;  // allocated bytes of lineBuffer
    int counter = -1;        // progress counter id, -1 when none
    // 0 none; 1, 2, 4: bits per pixel expanded on read (1 also packed on
    // write); -1, -2, -4: whole bytes whose grey values are scaled as 1, 2, 4 bits
    int bitConversion = 0;
    // The file stores signed bytes/shorts, offset integers, or doubles for floats.
    int signSwitch = 0;
    uint32_t palette[zmPaletteMax] = {};
    int paletteCount = 0;
    // Grey level of each index of a grey file, taken from its palette when
    // the header is read; the palette then becomes the full ramp.
    unsigned char grayLevels[zmPaletteMax] = {};
    int userColorMode = 0;
    int userDataType = 0;
    int fileColorMode = 0;
    int fileDataType = 0;
    char compression[zmCompressionNameSize] = {};
    int imageCount = 0;
    int width = 0;
    int height = 0;
};

struct zmFormat;

// The nine operations, in slot order. Drivers fill all nine.
struct zmFormatOps {
    // Opens fileName for reading and checks the signature: ZM_ERR_OPEN when it
    // cannot be opened, ZM_ERR_FORMAT when not of the format. On any non-zero
    // answer the driver has closed what it opened (it is deleted without Close).
    int (*Open)(zmFormat* format, const char* fileName);
    // Creates fileName and writes what comes before the first image.
    int (*New)(zmFormat* format, const char* fileName);
    // Finishes the file (counts, trailer) and closes it.
    void (*Close)(zmFormat* format);
    // The driver's native handle: its zmBinFile, or an outside library's object.
    void* (*Handle)(zmFormat* format);
    int (*ReadImageInfo)(zmFormat* format, int index);
    int (*ReadImageData)(zmFormat* format, void* data);
    int (*WriteImageInfo)(zmFormat* format);
    int (*WriteImageData)(zmFormat* format, void* data);
    // compression null or empty means the driver's default (its first name).
    // Answers 0, ZM_ERR_DATA or ZM_ERR_COMPRESS.
    int (*CanWrite)(zmFormat* format, const char* compression, int colorMode, int dataType);
};

// Driver description, given by each driver's constructor.
struct zmFormatDescription {
    const char* formatName;
    const char* description;
    const char* extensions;  // "*.bmp;*.dib;"; the first compression is the default
    const char* const* compressions;
    int compressionCount;
    int canSequence;  // 1 when a file may hold several images
};

// A driver object. Released with delete (virtual destructor), without Close
// when Open failed.
struct zmFormat : zmFile {
    const zmFormatOps* ops;
    const char* formatName;
    const char* description;
    const char* extensions;
    const char* const* compressions;
    int compressionCount;
    int canSequence;

    zmFormat(const zmFormatOps* operations, const zmFormatDescription& desc)
        : ops(operations), formatName(desc.formatName), description(desc.description),
          extensions(desc.extensions), compressions(desc.compressions),
          compressionCount(desc.compressionCount), canSequence(desc.canSequence) {}
    virtual ~zmFormat() = default;
    zmFormat(const zmFormat&) = delete;
    zmFormat& operator=(const zmFormat&) = delete;
};

// 1 when compression is null or empty (the driver's default) or one of the
// driver's own compression names, else 0: CanWrite checks names with it, so
// each driver lists them once, in its description.
int zmFormatCompressionIsKnown(const zmFormat* format, const char* compression);

typedef zmFormat* (*zmFormatFactory)();

// Factories of the built-in drivers, declared from their list.
#define ZM_DRIVER(NAME)                  \
    zmFormat* zmFormat##NAME##Factory(); \
    void zmFormat##NAME##Register();
#include "zm/formats/zm_drivers.h"
#undef ZM_DRIVER

// The driver object of a file handle, and back.
inline zmFormat* zmFileFormat(zmFile* file) { return static_cast<zmFormat*>(file); }
zmAttribTable* zmFormatAttribTable(zmFormat* format);

// Registry. zmFormatRegister appends (at most zmFormatMax); a driver registered
// before the first registry use precedes the built-in ones.
void zmFormatRegister(zmFormatFactory factory);
void zmFormatRegisterInternal();
zmFormat* zmFormatFind(const char* formatName);  // new object or null
zmFormat* zmFormatOpenAny(const char* fileName, int* error);
zmFormat* zmFormatNewByName(const char* fileName, const char* formatName, int* error);

// Read-path helpers of the framework.
int zmFileIsGrayPalette(zmFile* file);
int zmFileIsBinaryPalette(zmFile* file);
// Replaces the indices of a grey byte image read with their grey levels.
void zmFileFixGrayData(zmFile* file, void* data);
void zmFileFixBinaryData(zmFile* file, void* data);
// Replaces the indices a Map image read names beyond its palette with 0:
// such pixels show the first palette entry, and a caller that indexes the
// palette with what it read stays within the entries it was given.
void zmFileFixMapData(zmFile* file, void* data);
int zmFileCanConvert(zmFile* file);
// Sizes lineBuffer for lineSize + extraSize (never shrinks). ZM_ERR_MEM on failure.
int zmFileLineBufferResize(zmFile* file);

// Line conversion between the caller's buffer and lineBuffer. Lines are
// counted in file order from 0; plane is 0 for packed files.
void zmFileLineBufferRead(zmFile* file, void* data, int line, int plane);
// The same from lineSize bytes the driver holds elsewhere, which are only
// read: for files without bit conversion or sign switch.
void zmFileLineRead(zmFile* file, const unsigned char* fileLine, void* data, int line, int plane);
// The same for count lines of one plane lying lineSize bytes apart from
// fileLines on, line the first of them.
void zmFileLinesRead(zmFile* file, const unsigned char* fileLines, void* data, int line, int count, int plane);
void zmFileLineBufferWrite(zmFile* file, const void* data, int line, int plane);
// 1 when the caller's buffer takes the file's lines unchanged, one after the
// other from its start in file order (same layout, line order and type,
// nothing to undo): a driver may then read runs of lines straight into it.
int zmFileLinesAsStored(const zmFile* file);
int zmFileLineCount(zmFile* file);  // line steps of the image, for zmCounterTotal
void zmFileNextLine(zmFile* file, int* line, int* plane);
// Bytes of a line of width pixels of bitsPerPixel, padded to 4, 2 or 1 bytes.
int64_t zmFileLineSizeAligned(int width, int bitsPerPixel, int alignment);
// Factor by which grey values of 2 or 4 bits are scaled up to bytes on read.
int zmFileGrayScale(int bitConversion);
void zmFileBitsUnpack(zmFile* file);
void zmFileBitsPack(zmFile* file);
void zmFileSignSwitchRead(zmFile* file);
void zmFileSignSwitchWrite(zmFile* file);

// Per-pixel colour-space conversion to RGB, in place on the first components
// of one pixel of the given data type (ZM_BYTE..ZM_FLOAT).
void zmColorConvertToRgb(int colorSpace, int dataType, void* pixel);

#endif
