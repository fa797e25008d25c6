// PNG driver: one image per file through libpng 1.6, reading and writing
// through callbacks over a zmBinFile, with the ancillary chunks exchanged
// with the file's attribute table (see png_attrib.cpp).
//
// libpng reports errors by a long jump to the jump buffer of its structure.
// The functions that set it and the callbacks keep no objects with
// destructors; buffers that must survive a jump belong to the driver object.
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <png.h>

#include "zm/formats/binfile_driver.h"
#include "zm/formats/codec_attrib.h"
#include "zm/formats/png_attrib.h"
#include "zm/zm_format.h"

namespace {

constexpr int kPngSignatureSize = 8;
// Largest single block libpng may allocate while reading. A valid file needs
// at most a row (libpng caps widths at a million pixels of 8 bytes) or a
// chunk within libpng's 8 MB chunk limit; a damaged chunk length beyond that
// limit only draws a warning, and libpng would allocate and clear it whole.
constexpr png_alloc_size_t kPngReadAllocMax = png_alloc_size_t(32) << 20;
const char* const kPngCompressions[] = {"DEFLATE"};

zmFormatPNG* pngOf(zmFormat* format) { return static_cast<zmFormatPNG*>(format); }

bool machineIsLittle()
{
    const uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

void zmPngReadData(png_structp png, png_bytep data, png_size_t length)
{
    zmBinFile* handle = static_cast<zmBinFile*>(png_get_io_ptr(png));
    // A short read leaves bytes libpng would take for data.
    if (zmBinFileRead(handle, data, length, 1) != length || zmBinFileError(handle))
        png_error(png, "Read Error");
}

void zmPngWriteData(png_structp png, png_bytep data, png_size_t length)
{
    zmBinFile* handle = static_cast<zmBinFile*>(png_get_io_ptr(png));
    if (zmBinFileWrite(handle, data, length, 1) != length || zmBinFileError(handle))
        png_error(png, "Write Error");
}

void zmPngFlushData(png_structp) {}

png_voidp zmPngMalloc(png_structp png, png_alloc_size_t size)
{
    if (size > kPngReadAllocMax)
        return nullptr;  // libpng skips the chunk, or fails the read
    (void)png;
    return std::malloc(size);
}

void zmPngFree(png_structp, png_voidp block) { std::free(block); }

png_structp pngCreateRead()
{
    return png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr, nullptr, zmPngMalloc,
                                    zmPngFree);
}

void pngFreeInterlaceBuffer(zmFormatPNG* p)
{
    std::free(p->interlaceBuffer);
    p->interlaceBuffer = nullptr;
}

int pngOpen(zmFormat* format, const char* fileName)
{
    zmFormatPNG* p = pngOf(format);
    p->handle = zmBinFileOpen(fileName);
    if (!p->handle)
        return ZM_ERR_OPEN;
    unsigned char signature[kPngSignatureSize] = {};
    const size_t count = zmBinFileRead(p->handle, signature, kPngSignatureSize, 1);
    int error = ZM_ERR_NONE;
    if (count == 0)
        error = ZM_ERR_ACCESS;
    else if (count < kPngSignatureSize || png_sig_cmp(signature, 0, kPngSignatureSize) != 0)
        error = ZM_ERR_FORMAT;
    if (error == ZM_ERR_NONE) {
        zmBinFileSeekTo(p->handle, 0);
        std::strcpy(p->compression, "DEFLATE");
        p->imageCount = 1;
        p->png = pngCreateRead();
        if (!p->png)
            error = ZM_ERR_FORMAT;
    }
    if (error != ZM_ERR_NONE) {
        zmBinFileClose(p->handle);
        p->handle = nullptr;
    }
    return error;
}

int pngNew(zmFormat* format, const char* fileName)
{
    zmFormatPNG* p = pngOf(format);
    p->handle = zmBinFileNew(fileName);
    if (!p->handle)
        return ZM_ERR_OPEN;
    p->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!p->png) {
        zmBinFileClose(p->handle);
        p->handle = nullptr;
        return ZM_ERR_ACCESS;
    }
    // A chunk libpng finds invalid is left out with a warning instead of
    // failing the whole image.
    png_set_benign_errors(p->png, 1);
    std::strcpy(p->compression, "DEFLATE");
    p->imageCount = 1;
    return ZM_ERR_NONE;
}

void pngClose(zmFormat* format)
{
    zmFormatPNG* p = pngOf(format);
    if (p->png) {
        if (p->newFile)
            png_destroy_write_struct(&p->png, p->info ? &p->info : nullptr);
        else
            png_destroy_read_struct(&p->png, p->info ? &p->info : nullptr, nullptr);
    }
    p->png = nullptr;
    p->info = nullptr;
    pngFreeInterlaceBuffer(p);
    if (p->handle)
        zmBinFileClose(p->handle);
    p->handle = nullptr;
}

void* pngHandle(zmFormat* format) { return pngOf(format)->png; }

// Asked for the header again: start over with fresh libpng structures.
int pngRestart(zmFormatPNG* p)
{
    png_destroy_read_struct(&p->png, p->info ? &p->info : nullptr, nullptr);
    p->png = nullptr;
    p->info = nullptr;
    zmBinFileSeekTo(p->handle, 0);
    p->png = pngCreateRead();
    return p->png ? ZM_ERR_NONE : ZM_ERR_ACCESS;
}

// Whether the file is long enough for the picture its header describes:
// deflate expands at most about 1032 to 1 (two bits for each run of 258
// bytes), so a picture needs at least that fraction of its pixel bytes.
bool pngFileCanHold(zmFormatPNG* p, png_uint_32 width, png_uint_32 height, int bitsPerPixel)
{
    constexpr double kDeflateMaxRatio = 1032;
    const double pixelBytes = double(width) * height * bitsPerPixel / 8;
    return zmBinFileCanHold(p->handle, 0, int64_t(pixelBytes / kDeflateMaxRatio));
}

int pngReadImageInfo(zmFormat* format, int)
{
    zmFormatPNG* p = pngOf(format);
    if (p->infoRead && pngRestart(p) != ZM_ERR_NONE)
        return ZM_ERR_ACCESS;
    p->infoRead = 1;
    p->info = png_create_info_struct(p->png);
    if (!p->info)
        return ZM_ERR_ACCESS;
    png_structp png = p->png;
    png_infop info = p->info;
    if (setjmp(png_jmpbuf(png)))
        return ZM_ERR_ACCESS;
    png_set_read_fn(png, p->handle, zmPngReadData);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    p->width = static_cast<int>(width);
    p->height = static_cast<int>(height);
    p->bitDepth = bitDepth;
    int mode;
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
        mode = ZM_GRAY;
        break;
    case PNG_COLOR_TYPE_RGB:
        mode = ZM_RGB;
        break;
    case PNG_COLOR_TYPE_PALETTE:
        // Kept as Map at every depth: a two-colour palette need not be black
        // and white (the framework makes a black and white one Binary).
        mode = ZM_MAP;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        mode = static_cast<int>(ZM_GRAY) | ZM_ALPHA;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        mode = static_cast<int>(ZM_RGB) | ZM_ALPHA;
        break;
    default:
        return ZM_ERR_DATA;
    }
    p->fileDataType = bitDepth == 16 ? ZM_USHORT : ZM_BYTE;
    if (bitDepth == 1 && (mode & 0xFF) == ZM_GRAY)
        mode = ZM_BINARY | (mode & ZM_ALPHA);
    else if (bitDepth == 1 && (mode & 0xFF) == ZM_RGB)
        return ZM_ERR_DATA;
    mode |= ZM_TOPDOWN;
    if (zmColorModeDepth(mode) > 1)
        mode |= ZM_PACKED;
    p->fileColorMode = mode;
    p->grayScaleDepth = 0;
    if (bitDepth < 8) {
        png_set_packing(png);
        if ((mode & 0xFF) == ZM_GRAY && (bitDepth == 2 || bitDepth == 4))
            p->grayScaleDepth = bitDepth;
    }
    // libpng gives 16-bit samples most significant byte first.
    if (bitDepth == 16 && machineIsLittle())
        png_set_swap(png);
    if ((mode & 0xFF) == ZM_MAP) {
        png_colorp palette = nullptr;
        int count = 0;
        if (!png_get_PLTE(png, info, &palette, &count) || count < 1)
            return ZM_ERR_FORMAT;
        if (count > zmPaletteMax)
            count = zmPaletteMax;
        for (int i = 0; i < count; ++i)
            p->palette[i] = zmColorEncode(palette[i].red, palette[i].green, palette[i].blue);
        p->paletteCount = count;
    }
    p->passes = 1;
    if (interlace != PNG_INTERLACE_NONE) {
        const int method = interlace;
        zmAttribTableSet(p->attribTable, "Interlaced", ZM_INT, 1, &method);
        p->passes = png_set_interlace_handling(png);
    }
    png_read_update_info(png, info);
    if (!pngFileCanHold(p, width, height, bitDepth * png_get_channels(png, info)))
        return ZM_ERR_ACCESS;
    zmPngReadAttributes(p);
    return ZM_ERR_NONE;
}

// Grey of 2 and 4 bits unpacked to bytes spans 0..3 or 0..15; scale to 0..255.
void pngScaleGray(zmFormatPNG* p)
{
    if (p->grayScaleDepth == 0)
        return;
    const int factor = p->grayScaleDepth == 4 ? 17 : 85;
    unsigned char* row = p->lineBuffer;
    for (int x = 0; x < p->width; ++x)
        row[x] = static_cast<unsigned char>(row[x] * factor);
}

int pngReadRows(zmFormatPNG* p, void* data);

int pngReadImageData(zmFormat* format, void* data)
{
    zmFormatPNG* p = pngOf(format);
    png_structp png = p->png;
    if (p->passes > 1) {
        // Passes merge into a private image, converted line by line only
        // after the last pass, so that nothing is scaled or converted twice.
        p->rowBytes = png_get_rowbytes(png, p->info);
        pngFreeInterlaceBuffer(p);
        if (p->rowBytes == 0 || p->rowBytes > static_cast<size_t>(p->lineSize + p->extraSize))
            return ZM_ERR_DATA;
        p->interlaceBuffer = static_cast<unsigned char*>(std::calloc(p->height, p->rowBytes));
        if (!p->interlaceBuffer)
            return ZM_ERR_MEM;
    }
    return pngReadRows(p, data);
}

int pngReadRows(zmFormatPNG* p, void* data)
{
    png_structp png = p->png;
    const int height = p->height;
    const int passes = p->passes;
    const size_t rowBytes = p->rowBytes;
    if (setjmp(png_jmpbuf(png)))
        return ZM_ERR_ACCESS;
    zmCounterTotal(p->counter, height * passes, "Reading PNG...");
    for (int pass = 0; pass < passes; ++pass) {
        for (int line = 0; line < height; ++line) {
            unsigned char* row = passes > 1 ? p->interlaceBuffer + rowBytes * line : p->lineBuffer;
            png_read_row(png, row, nullptr);
            if (passes == 1) {
                pngScaleGray(p);
                zmFileLineBufferRead(p, data, line, 0);
            }
            if (!zmCounterInc(p->counter))
                return ZM_ERR_COUNTER;
        }
    }
    if (passes > 1) {
        for (int line = 0; line < height; ++line) {
            std::memcpy(p->lineBuffer, p->interlaceBuffer + rowBytes * line, rowBytes);
            pngScaleGray(p);
            zmFileLineBufferRead(p, data, line, 0);
        }
        pngFreeInterlaceBuffer(p);
    }
    png_read_end(png, nullptr);
    return ZM_ERR_NONE;
}

int pngWriteHeader(zmFormatPNG* p);

int pngWriteImageInfo(zmFormat* format)
{
    zmFormatPNG* p = pngOf(format);
    const int colorSpace = p->userColorMode & 0xFF;
    p->fileColorMode = colorSpace | ZM_TOPDOWN;
    p->fileDataType = p->userDataType;
    int bitDepth = p->userDataType == ZM_USHORT ? 16 : 8;
    int colorType;
    switch (colorSpace) {
    case ZM_RGB:
        colorType = PNG_COLOR_TYPE_RGB;
        break;
    case ZM_MAP:
        colorType = PNG_COLOR_TYPE_PALETTE;
        break;
    case ZM_GRAY:
        colorType = PNG_COLOR_TYPE_GRAY;
        break;
    case ZM_BINARY:
        colorType = PNG_COLOR_TYPE_GRAY;
        bitDepth = 1;
        p->bitConversion = 1;  // the framework packs 8 pixels per byte
        break;
    default:
        return ZM_ERR_DATA;
    }
    if (p->userColorMode & ZM_ALPHA) {
        colorType |= PNG_COLOR_MASK_ALPHA;
        p->fileColorMode |= ZM_ALPHA;
    }
    if (zmColorModeDepth(p->fileColorMode) > 1)
        p->fileColorMode |= ZM_PACKED;
    p->bitDepth = bitDepth;
    p->colorType = colorType;
    if (!p->info)
        p->info = png_create_info_struct(p->png);
    if (!p->info)
        return ZM_ERR_ACCESS;
    return pngWriteHeader(p);
}

// Writes the header chunks of the image that WriteImageInfo described.
int pngWriteHeader(zmFormatPNG* p)
{
    png_structp png = p->png;
    png_infop info = p->info;
    const int bitDepth = p->bitDepth;
    const int colorSpace = p->fileColorMode & 0xFF;
    if (setjmp(png_jmpbuf(png)))
        return ZM_ERR_ACCESS;
    png_set_write_fn(png, p->handle, zmPngWriteData, zmPngFlushData);
    double interlaced = 0;
    const int interlace =
        zmAttribNumber(p->attribTable, "Interlaced", 0, &interlaced) && interlaced != 0
            ? PNG_INTERLACE_ADAM7
            : PNG_INTERLACE_NONE;
    png_set_IHDR(png, info, static_cast<png_uint_32>(p->width), static_cast<png_uint_32>(p->height),
                 bitDepth, p->colorType, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (colorSpace == ZM_MAP) {
        png_color palette[zmPaletteMax];
        const int count = p->paletteCount < zmPaletteMax ? p->paletteCount : zmPaletteMax;
        for (int i = 0; i < count; ++i)
            zmColorDecode(&palette[i].red, &palette[i].green, &palette[i].blue, p->palette[i]);
        png_set_PLTE(png, info, palette, count);
    }
    double level = 0;
    if (zmAttribNumber(p->attribTable, "ZIPQuality", 0, &level))
        png_set_compression_level(png, static_cast<int>(zmClampToInteger(level, 0, 9)));
    zmPngWriteAttributes(p);
    png_write_info(png, info);
    if (bitDepth == 16 && machineIsLittle())
        png_set_swap(png);
    p->passes = interlace == PNG_INTERLACE_ADAM7 ? png_set_interlace_handling(png) : 1;
    return ZM_ERR_NONE;
}

int pngWriteImageData(zmFormat* format, void* data)
{
    zmFormatPNG* p = pngOf(format);
    png_structp png = p->png;
    if (setjmp(png_jmpbuf(png)))
        return ZM_ERR_ACCESS;
    zmCounterTotal(p->counter, p->height * p->passes, "Writing PNG...");
    for (int pass = 0; pass < p->passes; ++pass) {
        for (int line = 0; line < p->height; ++line) {
            zmFileLineBufferWrite(p, data, line, 0);
            png_write_row(png, p->lineBuffer);
            if (!zmCounterInc(p->counter))
                return ZM_ERR_COUNTER;
        }
    }
    png_write_end(png, p->info);
    return ZM_ERR_NONE;
}

int pngCanWrite(zmFormat* format, const char* compression, int colorMode, int dataType)
{
    const int colorSpace = colorMode & 0xFF;
    if (colorSpace == ZM_CMYK || colorSpace == ZM_YCBCR || colorSpace == ZM_LAB ||
        colorSpace == ZM_LUV || colorSpace == ZM_XYZ ||
        (dataType != ZM_BYTE && dataType != ZM_USHORT))
        return ZM_ERR_DATA;
    if (zmFormatCompressionIsKnown(format, compression))
        return ZM_ERR_NONE;
    return ZM_ERR_COMPRESS;
}

const zmFormatOps kPngOps = {
    .Open = pngOpen,
    .New = pngNew,
    .Close = pngClose,
    .Handle = pngHandle,
    .ReadImageInfo = pngReadImageInfo,
    .ReadImageData = pngReadImageData,
    .WriteImageInfo = pngWriteImageInfo,
    .WriteImageData = pngWriteImageData,
    .CanWrite = pngCanWrite,
};

const zmFormatDescription kPngDescription = {
    .formatName = "PNG",
    .description = "Portable Network Graphic Format",
    .extensions = "*.png;",
    .compressions = kPngCompressions,
    .compressionCount = int(std::size(kPngCompressions)),
    .canSequence = 0,
};

}  // namespace

zmFormat* zmFormatPNGFactory() { return new zmFormatPNG(&kPngOps, kPngDescription); }
