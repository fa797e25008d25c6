// zmImage: an in-memory picture of one colour mode and data type, always
// planar (one plane per component, alpha last), line 0 at the bottom unless
// the mode has ZM_TOPDOWN, with an optional palette and attribute table.
#ifndef ZM_ZM_IMAGE_H
#define ZM_ZM_IMAGE_H

#include <cstdint>

#include "zm/zm.h"

struct zmImage {
    int width;
    int height;
    int colorMode;
    int dataType;
    int depth;          // planes
    int64_t lineSize;   // bytes of one line of one plane
    int64_t planeSize;  // lineSize x height
    int64_t size;       // planeSize x depth
    int64_t count;      // width x height
    void** data;        // depth plane pointers; plane 0 owns the block
    uint32_t* palette;  // 256 entries, one-plane modes only
    int paletteCount;
    zmAttribTable* attribTable;
};

// Takes ownership of data (malloc'ed, total size) and palette (malloc'ed,
// 256 entries). Null when the colour space and data type do not go together
// or the size is invalid.
zmImage* zmImageInit(int width, int height, int colorMode, int dataType, void* data,
                     uint32_t* palette, int paletteCount);
zmImage* zmImageCreate(int width, int height, int colorMode, int dataType);
void zmImageDestroy(zmImage* image);

void zmImageReshape(zmImage* image, int width, int height);
void zmImageClear(zmImage* image);
int zmImageIsBitmap(const zmImage* image);
void zmImageCopyData(const zmImage* source, zmImage* destination);
void zmImageCopy(const zmImage* source, zmImage* destination);
void zmImageCopyAttributes(const zmImage* source, zmImage* destination);
zmImage* zmImageDuplicate(const zmImage* image);
zmImage* zmImageClone(const zmImage* image);
int zmImageMatchSize(const zmImage* a, const zmImage* b);
int zmImageMatchColor(const zmImage* a, const zmImage* b);
int zmImageMatchDataSize(const zmImage* a, const zmImage* b);
int zmImageMatchColorSpace(const zmImage* a, const zmImage* b);
int zmImageMatch(const zmImage* a, const zmImage* b);

// Takes ownership of palette (malloc'ed, 256 entries); count is capped at 256.
void zmImageSetPalette(zmImage* image, uint32_t* palette, int count);
void zmImageMakeBinary(zmImage* image);
void zmImageMakeGray(zmImage* image);
int zmImageIsBinary(const zmImage* image);
void zmImageMakeBinaryIfPossible(zmImage* image);

void zmImageSetAttribute(zmImage* image, const char* name, int dataType, int count,
                         const void* data);
const void* zmImageGetAttribute(const zmImage* image, const char* name, int* dataType, int* count);
void zmImageGetAttributeList(const zmImage* image, const char** names, int* count);

// The image is returned also when reading the data failed (error set).
zmImage* zmFileLoadImage(zmFile* file, int index, int* error);
zmImage* zmFileLoadBitmap(zmFile* file, int index, int* error);
int zmFileSaveImage(zmFile* file, zmImage* image);

#endif
