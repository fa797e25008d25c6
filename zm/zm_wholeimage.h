// Whole-image interface: pictures as byte planes of width x height, row by
// row, line 0 at the bottom; red, green and blue in separate planes, or one
// plane of palette indices with a palette of packed colours 0x00RRGGBB.
// Every call that opens a file closes it on every path.
#ifndef ZM_ZM_WHOLEIMAGE_H
#define ZM_ZM_WHOLEIMAGE_H

#include <cstdint>

#include "zm/zm.h"

// Old format codes: the low byte selects the format, 0x100 asks for the
// driver's default compression (else "NONE").
enum {
    ZM_FORMAT_BMP = 0,
    ZM_FORMAT_PCX = 1,
    ZM_FORMAT_GIF = 2,
    ZM_FORMAT_TIFF = 3,
    ZM_FORMAT_RAS = 4,
    ZM_FORMAT_SGI = 5,
    ZM_FORMAT_JPEG = 6,
    ZM_FORMAT_FYR = 7,
    ZM_FORMAT_TGA = 8,
    ZM_FORMAT_COMPRESSED = 0x100
};

// Callback kinds (zmRegisterImageCallback pairs): (0, -1) progress
// (fileName, percent, mode) -> non-zero stops; (1, -1) resolution
// (fileName, double* x, double* y, int* unit); (0, ZM_FORMAT_GIF)
// transparency (fileName, unsigned char* index); (0, ZM_FORMAT_TIFF)
// description (fileName, char* text; when saving, a 52-byte buffer).
// Registered as zmImageCallback and called through the matching type.
typedef void (*zmImageCallback)();
typedef int (*zmImageProgressCallback)(const char* fileName, int percent, int mode);
typedef int (*zmImageResolutionCallback)(const char* fileName, double* x, double* y, int* unit);
typedef int (*zmImageTransparencyCallback)(const char* fileName, unsigned char* index);
typedef int (*zmImageDescriptionCallback)(const char* fileName, char* text);

// type: 1 for Map, Gray and Binary pictures (paletteCount then set), else 0
// (paletteCount untouched).
int zmImageInfo(const char* fileName, int* width, int* height, int* type, int* paletteCount);
// Planes of width x height bytes each, sized from zmImageInfo.
int zmLoadImageRgb(const char* fileName, unsigned char* red, unsigned char* green,
                   unsigned char* blue);
int zmSaveImageRgb(int width, int height, int formatCode, const unsigned char* red,
                   const unsigned char* green, const unsigned char* blue, const char* fileName);
// Both sizes at least 2 x 2.
void zmResizeBilinear(int width, int height, const unsigned char* source, int newWidth,
                      int newHeight, unsigned char* destination);
void zmResizeNearest(int width, int height, const unsigned char* source, int newWidth,
                     int newHeight, unsigned char* destination);

// The palette gets the count zmImageInfo gives; pixels whose index in the
// file lies beyond it come back as index 0 (and as its colour from
// zmLoadImageRgb), so every index returned names an entry given.
int zmLoadImageMap(const char* fileName, unsigned char* index, uint32_t* palette);
int zmSaveImageMap(int width, int height, int formatCode, const unsigned char* index,
                   int paletteCount, const uint32_t* palette, const char* fileName);
int zmFileFormat(const char* fileName, int* formatCode);
int zmFormatCodeFromName(const char* formatName, const char* compression);
// index may be the red plane itself.
void zmMapToRgb(const unsigned char* index, unsigned char* red, unsigned char* green,
                unsigned char* blue, int64_t count, const uint32_t* palette, int paletteCount);
int zmIsIndexedColorSpace(int colorMode);
uint32_t zmPackColor(int red, int green, int blue);
void zmUnpackColor(unsigned char* red, unsigned char* green, unsigned char* blue, uint32_t color);

int zmRegisterImageCallback(zmImageCallback callback, int callbackId, int formatCode);
int zmImageProgressRelay(int counter, void* userData, const char* text, int progress);

#endif
