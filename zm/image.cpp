// zmImage: planar in-memory pictures, and loading and saving them through
// open files.
#include <cstdlib>
#include <cstring>

#include "zm/zm_format.h"
#include "zm/zm_image.h"

namespace {

// True only for a one-component colour space without the alpha flag; only such images keep a
// palette (zmImageInit frees any other, zmImageCreate builds none).
bool onePlane(int colorMode) { return zmColorModeDepth(colorMode & 0xFF) == 1 && !(colorMode & ZM_ALPHA); }

// Needs colorMode and dataType already set. lineSize is one plane's line in bytes, planeSize one
// plane, size all planes: a 100×50 byte image of depth 3 gets lineSize 100, planeSize 5000, size
// 15000 and count 5000.
void setSizes(zmImage* image, int width, int height)
{
    image->width = width;
    image->height = height;
    image->depth = zmColorModeDepth(image->colorMode);
    image->lineSize = int64_t(width) * zmDataTypeSize(image->dataType);
    image->planeSize = image->lineSize * height;
    image->size = image->planeSize * image->depth;
    image->count = int64_t(width) * height;
}

// Planes are consecutive slices of one block, plane i at i × planeSize, so data[0] is the block
// itself; a null block leaves every plane null.
void setPlanes(zmImage* image, void* block)
{
    for (int i = 0; i < image->depth; ++i)
        image->data[i] = block ? static_cast<unsigned char*>(block) + i * image->planeSize : nullptr;
}

// Caller-owned and zmPaletteMax entries long, zeroed by calloc, so binary gets black at 0 and
// white at 1 with count 2; every other space gets a full grey ramp where entry i encodes (i, i,
// i).
uint32_t* newPalette(int space, int* count)
{
    uint32_t* palette = static_cast<uint32_t*>(std::calloc(zmPaletteMax, sizeof(uint32_t)));
    if (!palette)
        return nullptr;
    if (space == ZM_BINARY) {
        palette[1] = zmColorEncode(255, 255, 255);
        *count = 2;
    } else {
        for (int i = 0; i < zmPaletteMax; ++i)
            palette[i] = zmColorEncode(i, i, i);
        *count = zmPaletteMax;
    }
    return palette;
}

// Neutral chroma for the opponent-colour spaces, zero elsewhere.
void clearNeutral(zmImage* image)
{
    // Zeroing first covers every space; the opponent spaces then get plane 1 and 2 set to 128
    // (bytes) or 32768 (ushort), while other data types stay zero.
    zmImageClear(image);
    int space = image->colorMode & 0xFF;
    if (space != ZM_YCBCR && space != ZM_LAB && space != ZM_LUV)
        return;
    for (int p = 1; p <= 2; ++p) {
        if (image->dataType == ZM_BYTE) {
            std::memset(image->data[p], 128, size_t(image->planeSize));
        } else if (image->dataType == ZM_USHORT) {
            uint16_t* plane = static_cast<uint16_t*>(image->data[p]);
            for (int64_t i = 0; i < image->count; ++i)
                plane[i] = 32768;
        }
    }
}

void copyAttribute(zmAttribTable* to, const zmAttribTable* from) { zmAttribTableCopyFrom(to, from); }

}  // namespace

zmImage* zmImageInit(int width, int height, int colorMode, int dataType, void* data, uint32_t* palette,
                     int paletteCount)
{
    if (!zmColorModeDataTypeIsValid(colorMode & 0xFF, dataType) || !zmImageSizeIsValid(width, height))
        return nullptr;
    zmImage* image = static_cast<zmImage*>(std::calloc(1, sizeof(zmImage)));
    if (!image)
        return nullptr;
    image->colorMode = colorMode;
    image->dataType = dataType;
    setSizes(image, width, height);
    image->data = static_cast<void**>(std::calloc(size_t(image->depth), sizeof(void*)));
    image->attribTable = zmAttribTableCreate(zmAttribBucketsRead);
    // calloc left every other field null, so zmImageDestroy can take apart a half-built image.
    if (!image->data || !image->attribTable) {
        zmImageDestroy(image);
        return nullptr;
    }
    setPlanes(image, data);
    if (onePlane(colorMode)) {
        image->palette = palette;
        image->paletteCount = paletteCount < 0 ? 0 : paletteCount > zmPaletteMax ? zmPaletteMax : paletteCount;
    } else {
        std::free(palette);
    }
    return image;
}

// Allocates one block for all planes and clears it to neutral values; one-plane modes also get a
// default palette from newPalette.
zmImage* zmImageCreate(int width, int height, int colorMode, int dataType)
{
    zmImage* image = zmImageInit(width, height, colorMode, dataType, nullptr, nullptr, 0);
    if (!image)
        return nullptr;
    if (onePlane(colorMode)) {
        image->palette = newPalette(colorMode & 0xFF, &image->paletteCount);
        if (!image->palette) {
            zmImageDestroy(image);
            return nullptr;
        }
    }
    void* block = std::malloc(size_t(image->size));
    if (!block) {
        zmImageDestroy(image);
        return nullptr;
    }
    setPlanes(image, block);
    clearNeutral(image);
    return image;
}

// Frees data[0] as the single block of all planes, so a block passed to zmImageInit becomes the
// image's to free. A null image is ignored.
void zmImageDestroy(zmImage* image)
{
    if (!image)
        return;
    zmAttribTableDestroy(image->attribTable);
    if (image->data)
        std::free(image->data[0]);
    std::free(image->data);
    std::free(image->palette);
    std::free(image);
}

// Depth and data type stay; the block only ever grows. An invalid size or failed realloc leaves
// the image untouched. Otherwise planes are re-sliced and zeroed: a 10×10 three-plane byte image
// (300 bytes) reshaped to 20×5 keeps its block, planes now at 0, 100 and 200.
void zmImageReshape(zmImage* image, int width, int height)
{
    if (!zmImageSizeIsValid(width, height))
        return;
    int64_t oldSize = image->size;
    int64_t newSize = int64_t(width) * height * image->depth * zmDataTypeSize(image->dataType);
    if (newSize > oldSize) {
        void* grown = std::realloc(image->data[0], size_t(newSize));
        if (!grown)
            return;
        image->data[0] = grown;
    }
    void* block = image->data[0];
    setSizes(image, width, height);
    setPlanes(image, block);
    zmImageClear(image);
}

// One memset over data[0] works because the planes are contiguous.
void zmImageClear(zmImage* image) { std::memset(image->data[0], 0, size_t(image->size)); }
int zmImageIsBitmap(const zmImage* image) { return zmColorModeIsBitmap(image->colorMode & 0xFF, image->dataType); }

// Copies source->size bytes, so the destination must be at least as large; zmImageMatch and its
// kin check this.
void zmImageCopyData(const zmImage* source, zmImage* destination)
{
    if (source != destination)
        std::memcpy(destination->data[0], source->data[0], size_t(source->size));
}

void zmImageCopyAttributes(const zmImage* source, zmImage* destination)
{
    // The palette is copied only when both images have one and identical colour modes, always all
    // zmPaletteMax entries.
    if (source->palette && destination->palette && source->colorMode == destination->colorMode) {
        std::memcpy(destination->palette, source->palette, zmPaletteMax * sizeof(uint32_t));
        destination->paletteCount = source->paletteCount;
    }
    copyAttribute(destination->attribTable, source->attribTable);
}

void zmImageCopy(const zmImage* source, zmImage* destination)
{
    if (source == destination)
        return;
    zmImageCopyData(source, destination);
    zmImageCopyAttributes(source, destination);
}

// Same shape and a fresh neutral block, with palette and attributes copied but not pixels;
// zmImageDuplicate adds the pixels.
zmImage* zmImageClone(const zmImage* image)
{
    zmImage* clone = zmImageCreate(image->width, image->height, image->colorMode, image->dataType);
    if (clone)
        zmImageCopyAttributes(image, clone);
    return clone;
}

zmImage* zmImageDuplicate(const zmImage* image)
{
    zmImage* copy = zmImageClone(image);
    if (copy)
        zmImageCopyData(image, copy);
    return copy;
}

int zmImageMatchSize(const zmImage* a, const zmImage* b) { return a->width == b->width && a->height == b->height; }
int zmImageMatchColor(const zmImage* a, const zmImage* b)
{
    return a->colorMode == b->colorMode && a->dataType == b->dataType;
}
// Ignores the colour mode; zmImageMatchColorSpace below compares the full colour mode with its
// flags but not the data type.
int zmImageMatchDataSize(const zmImage* a, const zmImage* b)
{
    return a->dataType == b->dataType && zmImageMatchSize(a, b);
}
int zmImageMatchColorSpace(const zmImage* a, const zmImage* b)
{
    return zmImageMatchSize(a, b) && a->colorMode == b->colorMode;
}
int zmImageMatch(const zmImage* a, const zmImage* b) { return zmImageMatchSize(a, b) && zmImageMatchColor(a, b); }

// An image without a palette (not one-plane) leaves the given palette untouched; otherwise the old
// one is freed and the new one owned.
void zmImageSetPalette(zmImage* image, uint32_t* palette, int count)
{
    if (!image->palette)
        return;
    std::free(image->palette);
    image->palette = palette;
    image->paletteCount = count < 0 ? 0 : count > zmPaletteMax ? zmPaletteMax : count;
}

// Only the mode and palette entry 1 change; pixel values stay as they were.
void zmImageMakeBinary(zmImage* image)
{
    if (!image->palette)
        return;
    image->colorMode = (image->colorMode & ~0xFF) | ZM_BINARY;
    image->palette[1] = image->palette[255];
}

// Gives up unless every used entry is grey. Pixels are rewritten to the grey level of their entry,
// e.g. entry 3 = (200, 200, 200) turns pixel 3 into 200; the pass is skipped when each entry
// already equals its index. Indexes past paletteCount map to themselves.
void zmImageMakeGray(zmImage* image)
{
    if ((image->colorMode & 0xFF) != ZM_MAP || !image->palette)
        return;
    unsigned char remap[256];
    bool changed = false;
    for (int i = 0; i < 256; ++i)
        remap[i] = (unsigned char)i;
    for (int i = 0; i < image->paletteCount; ++i) {
        unsigned char r, g, b;
        zmColorDecode(&r, &g, &b, image->palette[i]);
        if (r != g || g != b)
            return;
        remap[i] = r;
        changed |= r != i;
    }
    if (changed) {
        unsigned char* plane = static_cast<unsigned char*>(image->data[0]);
        for (int64_t i = 0; i < image->count; ++i)
            plane[i] = remap[plane[i]];
    }
    image->colorMode = (image->colorMode & ~0xFF) | ZM_GRAY;
    for (int i = 0; i < zmPaletteMax; ++i)
        image->palette[i] = zmColorEncode(i, i, i);
    image->paletteCount = zmPaletteMax;
}

// A map image is judged by palette size alone; a grey byte image only when every pixel is 0, 1 or
// 255; everything else is not binary.
int zmImageIsBinary(const zmImage* image)
{
    int space = image->colorMode & 0xFF;
    if (space == ZM_MAP)
        return image->paletteCount == 2;
    if (space != ZM_GRAY || image->dataType != ZM_BYTE)
        return 0;
    const unsigned char* plane = static_cast<const unsigned char*>(image->data[0]);
    for (int64_t i = 0; i < image->count; ++i)
        if (plane[i] != 0 && plane[i] != 1 && plane[i] != 255)
            return 0;
    return 1;
}

void zmImageMakeBinaryIfPossible(zmImage* image)
{
    if (!zmImageIsBinary(image) || !image->palette)
        return;
    image->colorMode = (image->colorMode & ~0xFF) | ZM_BINARY;
    image->palette[0] = zmColorEncode(0, 0, 0);
    image->palette[1] = zmColorEncode(255, 255, 255);
    image->paletteCount = 2;
    unsigned char* plane = static_cast<unsigned char*>(image->data[0]);
    // Every non-zero pixel becomes index 1, so both 1 and 255 end up white.
    for (int64_t i = 0; i < image->count; ++i)
        if (plane[i])
            plane[i] = 1;
}

// A null data pointer removes the attribute instead of setting it.
void zmImageSetAttribute(zmImage* image, const char* name, int dataType, int count, const void* data)
{
    if (data)
        zmAttribTableSet(image->attribTable, name, dataType, count, data);
    else
        zmAttribTableUnset(image->attribTable, name);
}

const void* zmImageGetAttribute(const zmImage* image, const char* name, int* dataType, int* count)
{
    return zmAttribTableGet(image->attribTable, name, dataType, count);
}

// names must have room for zmAttribTableCount entries; a first call with null names gives that
// count. The callback stores each name at its index.
void zmImageGetAttributeList(const zmImage* image, const char** names, int* count)
{
    if (count)
        *count = zmAttribTableCount(image->attribTable);
    if (!names)
        return;
    zmAttribTableForEach(image->attribTable, names, [](void* user, int index, const char* name, int, int,
                                                       const void*) {
        static_cast<const char**>(user)[index] = name;
        return 1;
    });
}

namespace {

// A bitmap load forces bytes in the mode's bitmap form; otherwise the flags above the low byte are
// dropped. The image is returned even when the data read fails, with *error holding that read's
// result.
zmImage* loadImage(zmFile* file, int index, int* error, bool bitmap)
{
    int width, height, colorMode, dataType;
    int result = zmFileReadImageInfo(file, index, &width, &height, &colorMode, &dataType);
    if (result != ZM_ERR_NONE) {
        if (error)
            *error = result;
        return nullptr;
    }
    zmImage* image = bitmap ? zmImageCreate(width, height, zmColorModeToBitmap(colorMode), ZM_BYTE)
                            : zmImageCreate(width, height, colorMode & 0xFF, dataType);
    if (!image) {
        if (error)
            *error = ZM_ERR_MEM;
        return nullptr;
    }
    zmAttribTableCopyFrom(image->attribTable, file->attribTable);
    result = zmFileReadImageData(file, image->data[0], bitmap ? 1 : 0, 0);
    if (error)
        *error = result;
    // The palette is fetched after the data read, then a two-level image may be narrowed to
    // binary.
    if ((image->colorMode & 0xFF) == ZM_MAP && image->palette)
        zmFileGetPalette(file, image->palette, &image->paletteCount);
    zmImageMakeBinaryIfPossible(image);
    return image;
}

}  // namespace

zmImage* zmFileLoadImage(zmFile* file, int index, int* error) { return loadImage(file, index, error, false); }
zmImage* zmFileLoadBitmap(zmFile* file, int index, int* error) { return loadImage(file, index, error, true); }

// The palette and attributes are handed to the file before its info is written; when that write
// fails no data is written and its error is returned.
int zmFileSaveImage(zmFile* file, zmImage* image)
{
    if ((image->colorMode & 0xFF) == ZM_MAP && image->palette)
        zmFileSetPalette(file, image->palette, image->paletteCount);
    zmAttribTableCopyFrom(file->attribTable, image->attribTable);
    int error = zmFileWriteImageInfo(file, image->width, image->height, image->colorMode, image->dataType);
    if (error != ZM_ERR_NONE)
        return error;
    return zmFileWriteImageData(file, image->data[0]);
}
