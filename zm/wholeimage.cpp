// Whole pictures as byte planes, line 0 at the bottom, in one call each.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "zm/zm_format.h"
#include "zm/zm_wholeimage.h"

namespace {

// Format names in old format-code order: the low byte of a code indexes this table, so code 3
// means "TIFF" and any low byte from 9 upward has no name.
const char* const oldFormatNames[] = {"BMP", "PCX", "GIF", "TIFF", "RAS", "SGI", "JPEG", "FYR", "TGA"};
constexpr int oldFormatCount = int(std::size(oldFormatNames));

// Each slot holds one registered callback; the table is zero-filled and shared by every load and
// save, so a slot left empty means that callback is skipped.
enum CallbackSlot { progressSlot, resolutionSlot, transparencySlot, descriptionSlot, callbackSlots };
zmImageCallback callbacks[callbackSlots] = {};

// Room the description callback writes into when saving: 51 characters and zero.
constexpr int descriptionSize = 52;

// Lets FilePtr close a library file on every return path, including early error returns.
struct FileCloser {
    void operator()(zmFile* file) const { zmFileClose(file); }
};
using FilePtr = std::unique_ptr<zmFile, FileCloser>;

// Deleter for the malloc'd scratch blocks below, so they are freed with std::free on every return.
struct Free {
    void operator()(void* p) const { std::free(p); }
};

// The three planes form one block, red then green then blue.
bool planesContiguous(const unsigned char* red, const unsigned char* green, const unsigned char* blue,
                      int64_t count)
{
    // True only when the caller's planes already form one red, green, blue block; for a count of
    // 100, green must sit at red + 100 and blue at red + 200.
    return green == red + count && blue == green + count;
}

// Hooks the relay into the counter with the file name as its user data, but only while a progress
// callback is registered; the const is cast away for the counter's parameter type.
void relayProgress(const char* fileName)
{
    if (callbacks[progressSlot])
        zmCounterSetCallback(const_cast<char*>(fileName), zmImageProgressRelay);
}

// The resolution, description and transparency callbacks on load.
void reportAttributes(zmFile* file, const char* fileName)
{
    // Missing or mistyped resolution attributes leave x, y and unit at 0, so the callback still
    // runs and sees zeros.
    if (callbacks[resolutionSlot]) {
        double x = 0, y = 0;
        int unit = 0;
        int type, count;
        if (const void* v = zmFileGetAttribute(file, "XResolution", &type, &count); v && type == ZM_FLOAT && count > 0)
            x = *static_cast<const float*>(v);
        if (const void* v = zmFileGetAttribute(file, "YResolution", &type, &count); v && type == ZM_FLOAT && count > 0)
            y = *static_cast<const float*>(v);
        // The unit is copied as 4 raw bytes, and only when the attribute's total size is at least
        // 4 bytes.
        if (const void* v = zmFileGetAttribute(file, "ResolutionUnit", &type, &count);
            v && zmDataTypeSize(type) * count >= 4)
            std::memcpy(&unit, v, 4);
        reinterpret_cast<zmImageResolutionCallback>(callbacks[resolutionSlot])(fileName, &x, &y, &unit);
    }
    // A missing Description passes a null pointer; one present but not ZM_BYTE passes an empty
    // string.
    if (callbacks[descriptionSlot]) {
        int type, count;
        const void* v = zmFileGetAttribute(file, "Description", &type, &count);
        std::string text;
        if (v && type == ZM_BYTE)
            text.assign(static_cast<const char*>(v), strnlen(static_cast<const char*>(v), size_t(count)));
        reinterpret_cast<zmImageDescriptionCallback>(callbacks[descriptionSlot])(
            fileName, v ? text.data() : nullptr);
    }
    // A missing TransparencyIndex reports index 0.
    if (callbacks[transparencySlot]) {
        unsigned char index = 0;
        int type, count;
        if (const void* v = zmFileGetAttribute(file, "TransparencyIndex", &type, &count); v && count > 0)
            index = *static_cast<const unsigned char*>(v);
        reinterpret_cast<zmImageTransparencyCallback>(callbacks[transparencySlot])(fileName, &index);
    }
}

// The resolution, description and transparency callbacks on save.
void collectAttributes(zmFile* file, const char* fileName)
{
    // The callback fills doubles, which are stored as single floats; all three attributes are set
    // whenever the callback is registered.
    if (callbacks[resolutionSlot]) {
        double x = 0, y = 0;
        int unit = 0;
        reinterpret_cast<zmImageResolutionCallback>(callbacks[resolutionSlot])(fileName, &x, &y, &unit);
        float fx = float(x), fy = float(y);
        zmFileSetAttribute(file, "XResolution", ZM_FLOAT, 1, &fx);
        zmFileSetAttribute(file, "YResolution", ZM_FLOAT, 1, &fy);
        zmFileSetAttribute(file, "ResolutionUnit", ZM_INT, 1, &unit);
    }
    if (callbacks[descriptionSlot]) {
        char text[descriptionSize] = {};
        reinterpret_cast<zmImageDescriptionCallback>(callbacks[descriptionSlot])(fileName, text);
        // Forces a terminator at the last byte whatever the callback wrote, so strlen stays inside
        // the buffer; the count stored includes that zero.
        text[descriptionSize - 1] = 0;
        zmFileSetAttribute(file, "Description", ZM_BYTE, int(std::strlen(text)) + 1, text);
    }
    if (callbacks[transparencySlot]) {
        unsigned char index = 0;
        reinterpret_cast<zmImageTransparencyCallback>(callbacks[transparencySlot])(fileName, &index);
        zmFileSetAttribute(file, "TransparencyIndex", ZM_BYTE, 1, &index);
    }
}

// A picture file being saved. A failed save removes the file it wrote, so no
// partial picture is left under the name; a file it could not create stays
// as it was, and only plain files are ever removed (never a device or a
// link).
class SavedFile {
public:
    // Creates the file for an old format code and sets its compression.
    SavedFile(const char* fileName, int formatCode, int* error) : name(fileName)
    {
        // Bits 8 to 15 carry the compression flag, the low byte the format; code 0x0102 means
        // compressed GIF.
        int low = formatCode & 0xFF;
        if (formatCode < 0 || low >= oldFormatCount) {
            *error = ZM_ERR_FORMAT;
            return;
        }
        std::error_code ignored;
        // mayRemove starts true only for a path name that does not exist yet, not even as a
        // dangling link.
        mayRemove = isText && name && !std::filesystem::exists(std::filesystem::symlink_status(name, ignored));
        file.reset(zmFileNew(fileName, oldFormatNames[low], error));
        // Any file that was opened joins the case above, so from here only failed creation of an
        // existing name keeps mayRemove false.
        mayRemove |= file && isText;
        if (file)
            zmFileSetCompression(file.get(), formatCode & 0xFF00 ? nullptr : "NONE");
    }
    SavedFile(const SavedFile&) = delete;
    SavedFile& operator=(const SavedFile&) = delete;

    zmFile* get() const { return file.get(); }

    // Closes the file; returns error, having removed the file when not 0.
    int finish(int error)
    {
        // The file is closed first, so the removal below acts on the finished file.
        file.reset();
        std::error_code ignored;
        // symlink_status does not follow links, so only a name that is itself a plain file is
        // removed, and only on error.
        if (error != ZM_ERR_NONE && mayRemove &&
            std::filesystem::is_regular_file(std::filesystem::symlink_status(name, ignored)))
            std::filesystem::remove(name, ignored);
        return error;
    }

private:
    // Only the caller's pointer is kept; finish reads it again, so the string must outlive this
    // object.
    const char* name;
    bool isText = zmBinFileNameIsText() != 0;  // memory and sub-file names are not paths
    // The save created the file, or opened it for writing.
    bool mayRemove = false;
    FilePtr file;
};

}  // namespace

int zmIsIndexedColorSpace(int colorMode)
{
    // Only the low byte names the colour space; higher bits are ignored, and map, gray and binary
    // all count as indexed.
    int space = colorMode & 0xFF;
    return space == ZM_MAP || space == ZM_GRAY || space == ZM_BINARY;
}

uint32_t zmPackColor(int red, int green, int blue) { return zmColorEncode(red, green, blue); }
void zmUnpackColor(unsigned char* red, unsigned char* green, unsigned char* blue, uint32_t color)
{
    zmColorDecode(red, green, blue, color);
}

int zmImageInfo(const char* fileName, int* width, int* height, int* type, int* paletteCount)
{
    int error;
    // Each call opens the file afresh and FilePtr closes it on every return.
    FilePtr file(zmFileOpen(fileName, &error));
    if (!file)
        return error;
    int colorMode;
    error = zmFileReadImageInfo(file.get(), 0, width, height, &colorMode, nullptr);
    if (error != ZM_ERR_NONE)
        return error;
    int indexed = zmIsIndexedColorSpace(colorMode);
    if (type)
        *type = indexed;
    // The palette count is filled only for indexed pictures; for others it is left untouched.
    if (indexed && paletteCount)
        zmFileGetPalette(file.get(), nullptr, paletteCount);
    return ZM_ERR_NONE;
}

int zmLoadImageRgb(const char* fileName, unsigned char* red, unsigned char* green, unsigned char* blue)
{
    int error;
    FilePtr file(zmFileOpen(fileName, &error));
    if (!file)
        return error;
    int width, height, colorMode;
    error = zmFileReadImageInfo(file.get(), 0, &width, &height, &colorMode, nullptr);
    if (error != ZM_ERR_NONE)
        return error;
    reportAttributes(file.get(), fileName);
    // Computed in 64 bits because a 50000 by 50000 picture already overflows int.
    int64_t count = int64_t(width) * height;
    std::unique_ptr<unsigned char, Free> temporary;
    unsigned char* block = red;
    // With three separate planes, the data is read into one scratch block of three planes and
    // spread out afterwards; with a single block it is read in place.
    if (!planesContiguous(red, green, blue, count)) {
        temporary.reset(static_cast<unsigned char*>(std::malloc(size_t(count) * 3)));
        if (!temporary)
            return ZM_ERR_MEM;
        block = temporary.get();
    }
    relayProgress(fileName);
    error = zmFileReadImageData(file.get(), block, 1, 0);
    if (error != ZM_ERR_NONE)
        return error;
    if (zmIsIndexedColorSpace(colorMode)) {
        uint32_t palette[zmPaletteMax];
        int paletteCount = 0;
        zmFileGetPalette(file.get(), palette, &paletteCount);
        // For indexed pictures the block holds one index per pixel, expanded here through the
        // palette; with contiguous planes that block is the red plane itself.
        zmMapToRgb(block, red, green, blue, count, palette, paletteCount);
    } else if (temporary) {
        std::memcpy(red, block, size_t(count));
        std::memcpy(green, block + count, size_t(count));
        std::memcpy(blue, block + 2 * count, size_t(count));
    }
    return ZM_ERR_NONE;
}

int zmSaveImageRgb(int width, int height, int formatCode, const unsigned char* red, const unsigned char* green,
                   const unsigned char* blue, const char* fileName)
{
    int error = ZM_ERR_NONE;
    SavedFile file(fileName, formatCode, &error);
    // finish still runs when no file was made, so a file zmFileNew left behind under a previously
    // unused name is removed.
    if (!file.get())
        return file.finish(error);
    // The callbacks are asked for attributes before the picture's header is written.
    collectAttributes(file.get(), fileName);
    error = zmFileWriteImageInfo(file.get(), width, height, ZM_RGB, ZM_BYTE);
    if (error != ZM_ERR_NONE)
        return file.finish(error);
    relayProgress(fileName);
    int64_t count = int64_t(width) * height;
    std::unique_ptr<unsigned char, Free> temporary;
    const unsigned char* block = red;
    // Separate planes are copied into one red, green, blue block, the layout zmFileWriteImageData
    // is handed.
    if (!planesContiguous(red, green, blue, count)) {
        temporary.reset(static_cast<unsigned char*>(std::malloc(size_t(count) * 3)));
        if (!temporary)
            return file.finish(ZM_ERR_MEM);
        std::memcpy(temporary.get(), red, size_t(count));
        std::memcpy(temporary.get() + count, green, size_t(count));
        std::memcpy(temporary.get() + 2 * count, blue, size_t(count));
        block = temporary.get();
    }
    return file.finish(zmFileWriteImageData(file.get(), const_cast<unsigned char*>(block)));
}

int zmLoadImageMap(const char* fileName, unsigned char* index, uint32_t* palette)
{
    int error;
    FilePtr file(zmFileOpen(fileName, &error));
    if (!file)
        return error;
    int colorMode;
    error = zmFileReadImageInfo(file.get(), 0, nullptr, nullptr, &colorMode, nullptr);
    if (error != ZM_ERR_NONE)
        return error;
    // A picture that is not indexed fails with ZM_ERR_DATA before any callback runs or any data is
    // read.
    if (!zmIsIndexedColorSpace(colorMode))
        return ZM_ERR_DATA;
    reportAttributes(file.get(), fileName);
    relayProgress(fileName);
    error = zmFileReadImageData(file.get(), index, 1, 0);
    if (error != ZM_ERR_NONE)
        return error;
    zmFileGetPalette(file.get(), palette, nullptr);
    return ZM_ERR_NONE;
}

int zmSaveImageMap(int width, int height, int formatCode, const unsigned char* index, int paletteCount,
                   const uint32_t* palette, const char* fileName)
{
    int error = ZM_ERR_NONE;
    SavedFile file(fileName, formatCode, &error);
    if (!file.get())
        return file.finish(error);
    // The palette is set before the header is written, and the header declares ZM_MAP.
    zmFileSetPalette(file.get(), palette, paletteCount);
    collectAttributes(file.get(), fileName);
    error = zmFileWriteImageInfo(file.get(), width, height, ZM_MAP, ZM_BYTE);
    if (error != ZM_ERR_NONE)
        return file.finish(error);
    relayProgress(fileName);
    return file.finish(zmFileWriteImageData(file.get(), const_cast<unsigned char*>(index)));
}

int zmFormatCodeFromName(const char* formatName, const char* compression)
{
    // A format name maps to its table position, with the compressed flag added for anything but
    // "NONE"; ("TIFF", "NONE") gives 3.
    for (int code = 0; code < oldFormatCount; ++code)
        if (zmStrEqual(formatName, oldFormatNames[code]))
            return zmStrEqual(compression, "NONE") ? code : code | ZM_FORMAT_COMPRESSED;
    return -1;
}

int zmFileFormat(const char* fileName, int* formatCode)
{
    int error;
    FilePtr file(zmFileOpen(fileName, &error));
    if (!file)
        return error;
    char format[zmFormatNameSize], compression[zmCompressionNameSize];
    zmFileGetInfo(file.get(), format, compression, nullptr);
    int code = zmFormatCodeFromName(format, compression);
    if (formatCode)
        *formatCode = code;
    // An unknown format still stores -1 in formatCode before the error is returned.
    return code == -1 ? ZM_ERR_FORMAT : ZM_ERR_NONE;
}

void zmMapToRgb(const unsigned char* index, unsigned char* red, unsigned char* green, unsigned char* blue,
                int64_t count, const uint32_t* palette, int paletteCount)
{
    // The tables start at zero, so any index at or past paletteCount maps to black.
    unsigned char r[256] = {}, g[256] = {}, b[256] = {};
    if (paletteCount > zmPaletteMax)
        paletteCount = zmPaletteMax;
    for (int i = 0; i < paletteCount; ++i)
        zmColorDecode(&r[i], &g[i], &b[i], palette[i]);
    for (int64_t i = 0; i < count; ++i) {
        unsigned char k = index[i];  // read before writing: index may be the red plane
        red[i] = r[k];
        green[i] = g[k];
        blue[i] = b[k];
    }
}

// Returns 1 when the id and format code pair names a slot and 0 otherwise; a null callback empties
// the slot. The slots are global, so a registration applies to every later call.
int zmRegisterImageCallback(zmImageCallback callback, int callbackId, int formatCode)
{
    if (callbackId == 0 && formatCode == -1)
        callbacks[progressSlot] = callback;
    else if (callbackId == 1 && formatCode == -1)
        callbacks[resolutionSlot] = callback;
    else if (callbackId == 0 && formatCode == ZM_FORMAT_GIF)
        callbacks[transparencySlot] = callback;
    else if (callbackId == 0 && formatCode == ZM_FORMAT_TIFF)
        callbacks[descriptionSlot] = callback;
    else
        return 0;
    return 1;
}

int zmImageProgressRelay(int, void* userData, const char* text, int progress)
{
    // The counter's -1 and 1001 reports never reach the user callback, and the relay answers 1 for
    // them.
    if (progress == -1 || progress == 1001 || !callbacks[progressSlot])
        return 1;
    // The mode tells reading from writing, from the counter's message.
    int mode = text && std::strncmp(text, "Writing", 7) == 0 ? 1 : 0;
    // Progress arrives in tenths, so 500 is passed on as 50; a nonzero answer from the user
    // callback becomes 0 here.
    int stop = reinterpret_cast<zmImageProgressCallback>(callbacks[progressSlot])(
        static_cast<const char*>(userData), progress / 10, mode);
    return stop ? 0 : 1;
}

// Bilinear resampling with the corners of source and destination aligned.
void zmResizeBilinear(int width, int height, const unsigned char* source, int newWidth, int newHeight,
                      unsigned char* destination)
{
    if (width < 1 || height < 1 || newWidth < 1 || newHeight < 1)
        return;
    // A destination of one column or row samples the first source column or
    // row (the scale divides by the destination size minus one).
    std::vector<int> x0(static_cast<size_t>(newWidth));
    std::vector<double> fx(static_cast<size_t>(newWidth));
    for (int i = 0; i < newWidth; ++i) {
        // The first and last destination columns land exactly on the first and last source
        // columns; 3 columns widened to 5 give s = 0, 0.5, 1, 1.5, 2.
        double s = i * double(width - 1) / (newWidth > 1 ? newWidth - 1 : 1);
        x0[size_t(i)] = int(std::floor(s));
        fx[size_t(i)] = s - x0[size_t(i)];
    }
    for (int j = 0; j < newHeight; ++j) {
        double t = j * double(height - 1) / (newHeight > 1 ? newHeight - 1 : 1);
        int y0 = int(std::floor(t));
        double fy = t - y0;
        // On the last source row the lower neighbour is clamped to the row itself, so nothing is
        // read past the picture.
        int y1 = y0 < height - 1 ? y0 + 1 : y0;
        const unsigned char* row0 = source + int64_t(y0) * width;
        const unsigned char* row1 = source + int64_t(y1) * width;
        unsigned char* out = destination + int64_t(j) * newWidth;
        for (int i = 0; i < newWidth; ++i) {
            int xa = x0[size_t(i)];
            // Same clamp for columns: at s = 2 with width 3, both samples are column 2.
            int xb = xa < width - 1 ? xa + 1 : xa;
            double f = fx[size_t(i)];
            double p00 = row0[xa], p01 = row0[xb], p10 = row1[xa], p11 = row1[xb];
            // Standard bilinear weights expanded into one expression; with fy = 0, f = 0.5, p00 =
            // 10 and p01 = 21 it gives 15.5.
            double v = fy * f * (p11 - p10 - p01 + p00) + f * (p01 - p00) + fy * (p10 - p00) + p00;
            // The cast truncates rather than rounds, so 15.5 becomes 15.
            out[i] = (unsigned char)v;
        }
    }
}

void zmResizeNearest(int width, int height, const unsigned char* source, int newWidth, int newHeight,
                     unsigned char* destination)
{
    if (width < 1 || height < 1 || newWidth < 1 || newHeight < 1)
        return;
    for (int j = 0; j < newHeight; ++j) {
        // Rounds to the nearest source row by adding 0.5; 3 rows scaled to 5 pick rows 0, 1, 1, 2,
        // 2.
        int y = int(j * double(height - 1) / (newHeight > 1 ? newHeight - 1 : 1) + 0.5);
        for (int i = 0; i < newWidth; ++i) {
            int x = int(i * double(width - 1) / (newWidth > 1 ? newWidth - 1 : 1) + 0.5);
            // The source is one plane of width by height bytes, filled into a destination plane of
            // newWidth by newHeight.
            destination[int64_t(j) * newWidth + i] = source[int64_t(y) * width + x];
        }
    }
}
