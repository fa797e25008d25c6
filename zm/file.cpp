// File-level operations: open and create through the registry, then read and
// write images through the driver's operations with the framework's checks.
#include <cstdlib>
#include <cstring>

#include "zm/zm_format.h"

namespace {

// Counter text for a file: memory and sub-file names are not texts.
const char* counterText(const char* fileName) { return zmBinFileNameIsText() ? fileName : "memory"; }

// Entry i is grey level i across the whole palette.
void setGrayRamp(zmFile* file)
{
    for (int i = 0; i < zmPaletteMax; ++i)
        file->palette[i] = zmColorEncode(i, i, i);
    file->paletteCount = zmPaletteMax;
}

void setBlackWhite(zmFile* file)
{
    file->palette[0] = zmColorEncode(0, 0, 0);
    file->palette[1] = zmColorEncode(255, 255, 255);
    file->paletteCount = 2;
}

// Fills the record around what the driver's Open set (compression, image count).
zmFile* initRecord(zmFormat* format, const char* fileName, int buckets)
{
    // The format object itself is the file record, so deleting the format releases the record too.
    zmFile* file = format;
    file->newFile = 0;
    file->attribTable = zmAttribTableCreate(buckets);
    file->lineBuffer = nullptr;
    file->lineSize = file->extraSize = file->bufferSize = 0;
    file->bitConversion = file->signSwitch = 0;
    file->width = file->height = 0;
    file->userColorMode = file->userDataType = file->fileColorMode = file->fileDataType = 0;
    setGrayRamp(file);
    // The id is -1 when no callback is set; the counter calls ignore it.
    file->counter = zmCounterBegin(counterText(fileName));
    return file;
}

// A grey file's values stand for the levels its palette gives; reading
// turns them into those levels, so from here on the file's palette is the
// full ramp: every level read has its entry. Entry i describes the value
// i x valueScale (the line transfer scales 2- and 4-bit grey up to bytes).
void takeGrayLevels(zmFile* file, int valueScale)
{
    // The levels start as identity; then each palette entry's red component replaces the level at
    // i x valueScale, so with scale 1 an entry 3 of 0x202020 makes level 3 read as 0x20. Entries
    // whose scaled index reaches zmPaletteMax are skipped.
    for (int i = 0; i < zmPaletteMax; ++i)
        file->grayLevels[i] = (unsigned char)i;
    for (int i = 0; i < file->paletteCount && i * valueScale < zmPaletteMax; ++i)
        zmColorDecode(&file->grayLevels[i * valueScale], nullptr, nullptr, file->palette[i]);
    setGrayRamp(file);
}

void clampPalette(zmFile* file)
{
    // A driver may leave the count outside 0..zmPaletteMax; clamping keeps later copies within the
    // palette.
    if (file->paletteCount < 0)
        file->paletteCount = 0;
    if (file->paletteCount > zmPaletteMax)
        file->paletteCount = zmPaletteMax;
}

// Flags such as ZM_ALPHA are masked off, so only colour components count.
int depthOfSpace(int colorMode) { return zmColorModeDepth(colorMode & 0xFF); }

}  // namespace

zmFile* zmFileOpen(const char* fileName, int* error)
{
    zmFormat* format = zmFormatOpenAny(fileName, error);
    if (!format)
        return nullptr;
    return initRecord(format, fileName, zmAttribBucketsRead);
}

zmFile* zmFileOpenAs(const char* fileName, const char* formatName, int* error)
{
    zmFormat* format = zmFormatFind(formatName);
    if (!format) {
        if (error)
            *error = ZM_ERR_FORMAT;
        return nullptr;
    }
    // The driver's result is stored even on success; on failure no record wraps the format, so it
    // is deleted here.
    int result = format->ops->Open(format, fileName);
    if (error)
        *error = result;
    if (result != ZM_ERR_NONE) {
        delete format;
        return nullptr;
    }
    return initRecord(format, fileName, zmAttribBucketsRead);
}

zmFile* zmFileNew(const char* fileName, const char* formatName, int* error)
{
    zmFormat* format = zmFormatNewByName(fileName, formatName, error);
    if (!format)
        return nullptr;
    zmFile* file = initRecord(format, fileName, zmAttribBucketsWrite);
    // A new file starts with no images and no compression, whatever Open left in the record.
    file->newFile = 1;
    file->imageCount = 0;
    file->compression[0] = 0;
    return file;
}

void zmFileClose(zmFile* file)
{
    if (!file)
        return;
    // The counter ends first and the format is deleted last, because the record is part of it; the
    // line buffer came from realloc, hence free.
    zmFormat* format = zmFileFormat(file);
    zmCounterEnd(file->counter);
    format->ops->Close(format);
    std::free(file->lineBuffer);
    zmAttribTableDestroy(file->attribTable);
    delete format;
}

void* zmFileHandle(zmFile* file) { return zmFileFormat(file)->ops->Handle(zmFileFormat(file)); }

void zmFileGetInfo(zmFile* file, char* formatName, char* compression, int* imageCount)
{
    if (formatName) {
        // Names longer than zmFormatNameSize - 1 characters are cut, and the forced zero keeps the
        // result terminated.
        std::strncpy(formatName, zmFileFormat(file)->formatName, zmFormatNameSize - 1);
        formatName[zmFormatNameSize - 1] = 0;
    }
    // The whole field is copied, trailing zeros included, so the caller's buffer needs
    // zmCompressionNameSize bytes.
    if (compression)
        std::memcpy(compression, file->compression, zmCompressionNameSize);
    if (imageCount)
        *imageCount = file->imageCount;
}

void zmFileSetCompression(zmFile* file, const char* compression)
{
    // Clearing first keeps the field terminated and leaves no bytes of an earlier, longer name.
    std::memset(file->compression, 0, zmCompressionNameSize);
    if (compression)
        std::strncpy(file->compression, compression, zmCompressionNameSize - 1);
}

void zmFileSetAttribute(zmFile* file, const char* name, int dataType, int count, const void* data)
{
    // Null data removes the attribute instead of setting it.
    if (data)
        zmAttribTableSet(file->attribTable, name, dataType, count, data);
    else
        zmAttribTableUnset(file->attribTable, name);
}

const void* zmFileGetAttribute(zmFile* file, const char* name, int* dataType, int* count)
{
    return zmAttribTableGet(file->attribTable, name, dataType, count);
}

void zmFileGetAttributeList(zmFile* file, const char** names, int* count)
{
    if (count)
        *count = zmAttribTableCount(file->attribTable);
    if (!names)
        return;
    // names must have room for every attribute; each name is stored at its index.
    zmAttribTableForEach(file->attribTable, names, [](void* user, int index, const char* name, int, int,
                                                      const void*) {
        static_cast<const char**>(user)[index] = name;
        return 1;
    });
}

int zmFileIsGrayPalette(zmFile* file)
{
    // An empty palette counts as grey.
    for (int i = 0; i < file->paletteCount && i < zmPaletteMax; ++i) {
        unsigned char r, g, b;
        zmColorDecode(&r, &g, &b, file->palette[i]);
        if (r != g || g != b)
            return 0;
    }
    return 1;
}

int zmFileIsBinaryPalette(zmFile* file)
{
    // Only the first two entries are tested, each of which must be black, 0x010101 or white.
    if (file->paletteCount > 2)
        return 0;
    for (int i = 0; i < 2; ++i) {
        uint32_t c = file->palette[i];
        if (c != zmColorEncode(0, 0, 0) && c != zmColorEncode(1, 1, 1) && c != zmColorEncode(255, 255, 255))
            return 0;
    }
    return 1;
}

int zmFileReadImageInfo(zmFile* file, int index, int* width, int* height, int* colorMode, int* dataType)
{
    // An index outside the file's images is refused before the driver sees it.
    if (index < 0 || index >= file->imageCount)
        return ZM_ERR_DATA;
    file->bitConversion = 0;
    file->signSwitch = 0;
    // Each image starts from the grey ramp: a palette left by an earlier
    // image (a bitmap's two entries) would remap this one's grey levels.
    setGrayRamp(file);
    zmFormat* format = zmFileFormat(file);
    int error = format->ops->ReadImageInfo(format, index);
    clampPalette(file);
    if (error == ZM_ERR_NONE) {
        // The mode is checked by its space byte, the size against the framework's pixel limit.
        if (!zmColorModeDataTypeIsValid(file->fileColorMode & 0xFF, file->fileDataType) ||
            !zmImageSizeIsValid(file->width, file->height))
            error = ZM_ERR_DATA;
    }
    if (error != ZM_ERR_NONE) {
        // Nothing may be read against a header that failed.
        file->width = file->height = 0;
        return error;
    }
    int space = file->fileColorMode & 0xFF;
    // A binary image always reads with a black and white palette, whatever the driver set.
    if (space == ZM_BINARY)
        setBlackWhite(file);
    if (space == ZM_GRAY)
        takeGrayLevels(file, 1);
    // A map whose palette is all grey becomes grey, keeping its flags, or binary when the palette
    // is only black and white; as grey, its palette becomes the level table, scaled by the line
    // transfer's bit conversion.
    if (space == ZM_MAP && zmFileIsGrayPalette(file)) {
        file->fileColorMode = (file->fileColorMode & ~0xFF) | ZM_GRAY;
        if (zmFileIsBinaryPalette(file))
            file->fileColorMode = (file->fileColorMode & ~0xFF) | ZM_BINARY;
        else
            takeGrayLevels(file, zmFileGrayScale(file->bitConversion));
    }
    if (width)
        *width = file->width;
    if (height)
        *height = file->height;
    if (colorMode)
        *colorMode = file->fileColorMode;
    if (dataType)
        *dataType = file->fileDataType;
    return ZM_ERR_NONE;
}

void zmFileGetPalette(zmFile* file, uint32_t* colors, int* count)
{
    clampPalette(file);
    // colors must hold paletteCount entries.
    if (colors && file->paletteCount > 0)
        std::memcpy(colors, file->palette, sizeof(uint32_t) * size_t(file->paletteCount));
    if (count)
        *count = file->paletteCount;
}

void zmFileSetPalette(zmFile* file, const uint32_t* colors, int count)
{
    // Clamped to 0..zmPaletteMax; null colors still sets the count and keeps the old entries.
    if (count < 0)
        count = 0;
    if (count > zmPaletteMax)
        count = zmPaletteMax;
    if (colors && count)
        std::memcpy(file->palette, colors, sizeof(uint32_t) * size_t(count));
    file->paletteCount = count;
}

void zmFileFixGrayData(zmFile* file, void* data)
{
    const unsigned char* levels = file->grayLevels;
    bool identity = true;
    // An identity table leaves the data untouched, so the pass is skipped; otherwise each byte is
    // replaced by its level.
    for (int i = 0; i < zmPaletteMax && identity; ++i)
        identity = levels[i] == i;
    if (identity)
        return;
    unsigned char* bytes = static_cast<unsigned char*>(data);
    // One byte per pixel: width x height bytes.
    int64_t count = int64_t(file->width) * file->height;
    for (int64_t i = 0; i < count; ++i)
        bytes[i] = levels[bytes[i]];
}

void zmFileFixBinaryData(zmFile* file, void* data)
{
    unsigned char* bytes = static_cast<unsigned char*>(data);
    int64_t count = int64_t(file->width) * file->height;
    // Any nonzero value becomes 1.
    for (int64_t i = 0; i < count; ++i)
        if (bytes[i])
            bytes[i] = 1;
}

void zmFileFixMapData(zmFile* file, void* data)
{
    // With a full palette every byte is a valid index, so there is nothing to check; only byte
    // data is handled.
    if (file->paletteCount >= zmPaletteMax || file->userDataType != ZM_BYTE)
        return;
    // The indices are the first plane, or every depth-th byte when packed.
    const int64_t step = file->userColorMode & ZM_PACKED ? zmColorModeDepth(file->userColorMode) : 1;
    const int64_t end = int64_t(file->width) * file->height * step;
    unsigned char* bytes = static_cast<unsigned char*>(data);
    // Indices at or past the palette count become 0; with 16 entries, index 20 reads as 0.
    for (int64_t i = 0; i < end; i += step)
        if (bytes[i] >= file->paletteCount)
            bytes[i] = 0;
}

int zmFileCanConvert(zmFile* file)
{
    int fileMode = file->fileColorMode, userMode = file->userColorMode;
    // The same layout and type need no conversion at all.
    if ((fileMode & zmColorModeLayoutMask) == (userMode & zmColorModeLayoutMask) &&
        file->fileDataType == file->userDataType)
        return 1;
    bool sameSpace = (fileMode & 0xFF) == (userMode & 0xFF);
    // A colour-space conversion needs every component of a pixel in one line.
    if (!sameSpace && depthOfSpace(fileMode) > 1 && !(fileMode & ZM_PACKED))
        return 0;
    // Reading may keep the type or reduce it to bytes; writing must keep both type and space.
    if (!file->newFile)
        return file->fileDataType == file->userDataType || file->userDataType == ZM_BYTE;
    return file->fileDataType == file->userDataType && sameSpace;
}

int zmFileLineBufferResize(zmFile* file)
{
    file->lineSize = zmImageLineSize(file->width, file->fileColorMode, file->fileDataType);
    int64_t needed = file->lineSize + (file->extraSize > 0 ? file->extraSize : 0);
    if (file->signSwitch && (file->fileDataType == ZM_FLOAT || file->fileDataType == ZM_CFLOAT))
        needed += file->lineSize;  // the file's doubles are twice as wide
    // The buffer only grows; if realloc fails the old buffer stays with the record.
    if (needed > file->bufferSize) {
        void* grown = std::realloc(file->lineBuffer, size_t(needed));
        if (!grown)
            return ZM_ERR_MEM;
        file->lineBuffer = static_cast<unsigned char*>(grown);
        file->bufferSize = needed;
    }
    return ZM_ERR_NONE;
}

int zmFileReadImageData(zmFile* file, void* data, int toBitmap, int flags)
{
    if (!data || file->newFile || !zmImageSizeIsValid(file->width, file->height))
        return ZM_ERR_DATA;
    // The target defaults to the file's own mode; toBitmap forces bytes in a bitmap space.
    file->userColorMode = file->fileColorMode;
    file->userDataType = file->fileDataType;
    if (toBitmap) {
        file->userDataType = ZM_BYTE;
        file->userColorMode = zmColorModeToBitmap(file->fileColorMode);
    }
    // Any flags value but -1 keeps only the space byte of the target mode, minus the bits set in
    // flags.
    if (flags != -1)
        file->userColorMode = (file->userColorMode & 0xFF) & ~flags;
    if (!zmColorModeDataTypeIsValid(file->userColorMode & 0xFF, file->userDataType) || !zmFileCanConvert(file))
        return ZM_ERR_DATA;
    int error = zmFileLineBufferResize(file);
    if (error != ZM_ERR_NONE)
        return error;
    zmFormat* format = zmFileFormat(file);
    error = format->ops->ReadImageData(format, data);
    // After the driver, grey bytes are remapped through the levels, binary values reduced to 0 and
    // 1, and map indices checked only when kept as a map; the driver's error is still returned.
    int space = file->fileColorMode & 0xFF;
    if (space == ZM_GRAY && file->fileDataType == ZM_BYTE)
        zmFileFixGrayData(file, data);
    else if (space == ZM_BINARY)
        zmFileFixBinaryData(file, data);
    else if (space == ZM_MAP && (file->userColorMode & 0xFF) == ZM_MAP)
        zmFileFixMapData(file, data);
    return error;
}

int zmFileWriteImageInfo(zmFile* file, int width, int height, int colorMode, int dataType)
{
    // Only created files take a header, and the mode and size are checked before the driver's
    // CanWrite.
    if (!file->newFile || !zmColorModeDataTypeIsValid(colorMode & 0xFF, dataType) ||
        !zmImageSizeIsValid(width, height))
        return ZM_ERR_DATA;
    zmFormat* format = zmFileFormat(file);
    int error = format->ops->CanWrite(format, file->compression, colorMode, dataType);
    if (error != ZM_ERR_NONE)
        return error;
    file->width = width;
    file->height = height;
    file->userColorMode = colorMode;
    file->userDataType = dataType;
    file->bitConversion = 0;
    file->signSwitch = 0;
    // Binary images are always written with a black and white palette.
    if ((colorMode & 0xFF) == ZM_BINARY)
        setBlackWhite(file);
    return format->ops->WriteImageInfo(format);
}

int zmFileWriteImageData(zmFile* file, void* data)
{
    // zmFileWriteImageInfo must come first: until it sets the size and mode, the size check fails.
    if (!data || !file->newFile || !zmImageSizeIsValid(file->width, file->height) || !zmFileCanConvert(file))
        return ZM_ERR_DATA;
    int error = zmFileLineBufferResize(file);
    if (error != ZM_ERR_NONE)
        return error;
    zmFormat* format = zmFileFormat(file);
    return format->ops->WriteImageData(format, data);
}
