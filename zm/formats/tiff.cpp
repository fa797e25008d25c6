// TIFF driver: several images (directories) per file through libtiff, read
// in strips or tiles, written in strips, with libtiff's own codecs. libtiff
// reaches the file only through the client procedures of tiff_attrib.cpp.
#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include <tiffio.h>

#include "zm/formats/codec_attrib.h"
#include "zm/formats/tiff_attrib.h"
#include "zm/zm_format.h"

namespace {

// One row of the compression table: the driver's name and libtiff's code.
struct zmTiffCompression {
    const char* name;
    int code;
};

// Searched linearly in both directions; "RLE" names PackBits. Codes missing from the table are
// refused when a file is opened.
constexpr zmTiffCompression kTiffCompressionTable[] = {
    {"NONE", COMPRESSION_NONE},           {"CCITTRLE", COMPRESSION_CCITTRLE},
    {"CCITTFAX3", COMPRESSION_CCITTFAX3}, {"CCITTFAX4", COMPRESSION_CCITTFAX4},
    {"LZW", COMPRESSION_LZW},             {"JPEG", COMPRESSION_JPEG},
    {"NEXT", COMPRESSION_NEXT},           {"CCITTRLEW", COMPRESSION_CCITTRLEW},
    {"RLE", COMPRESSION_PACKBITS},        {"THUNDERSCAN", COMPRESSION_THUNDERSCAN},
    {"PIXARLOG", COMPRESSION_PIXARLOG},   {"DEFLATE", COMPRESSION_DEFLATE},
    {"ADOBEDEFLATE", COMPRESSION_ADOBE_DEFLATE}, {"SGILOG", COMPRESSION_SGILOG},
    {"SGILOG24", COMPRESSION_SGILOG24},
};

// The names alone, in the table's order, for the driver description.
constexpr auto kTiffCompressionNames = [] {
    // Built at compile time from the table, so names and order cannot drift apart.
    std::array<const char*, std::size(kTiffCompressionTable)> names{};
    for (size_t i = 0; i < names.size(); ++i)
        names[i] = kTiffCompressionTable[i].name;
    return names;
}();

// All tile buffers of one row of tiles together stay below this.
constexpr int64_t kTiffTileRowBufferMax = int64_t(256) << 20;

// Per-file state: the libtiff handle, per-directory flags that tiffReadImageInfo resets and that
// the data procedures apply to each line, and the cache for one row of tiles.
struct zmFormatTIFF : zmFormat {
    // nullptr when no file is open; tiffClose resets it.
    TIFF* tif = nullptr;
    int minIsWhite = 0;   // byte samples are inverted on reading (and writing)
    int complexKind = 0;  // 1: complex of two 16-bit integers, 2: of two 32-bit
    int cielab = 0;       // a* and b* shift between signed and offset form
    // One whole-tile buffer per tile across the image, reused until another row or plane is
    // needed.
    std::vector<std::vector<unsigned char>> tiles;  // one row of tiles
    uint32_t tileWidth = 0;
    uint32_t tileLength = 0;
    int64_t tileRowStart = -1;  // first line of the row of tiles held, -1 none
    int tilePlane = -1;         // plane of the tiles held
    int64_t tileRowSize = 0;    // bytes of one row of a tile
    int64_t scanlineSize = 0;   // bytes of one line in the file (libtiff's count)
    int samplesPerPixel = 1;
    int sampleBytes = 1;        // bytes of one sample in the file (8 bits or more)
    int fileSamples = 1;        // samples per pixel in the lines the converters see

    using zmFormat::zmFormat;
};

zmFormatTIFF* tiffOf(zmFormat* format) { return static_cast<zmFormatTIFF*>(format); }

// nullptr for a code not in the table; callers treat this as an unsupported compression.
const char* compressionName(int code)
{
    for (const zmTiffCompression& row : kTiffCompressionTable) {
        if (row.code == code)
            return row.name;
    }
    return nullptr;
}

// The code of a compression name; the empty name gives the default for the
// colour space and data type. -1 for an unknown name.
int zmTiffCompressionCode(const char* name, int colorMode, int dataType)
{
    // A named compression must match a table name exactly, or the result is -1; there is no
    // fallback to the default.
    if (name && name[0]) {
        for (const zmTiffCompression& row : kTiffCompressionTable) {
            if (zmStrEqual(row.name, name))
                return row.code;
        }
        return -1;
    }
    // Example defaults: binary gives CCITTRLE; Y'CbCr bytes give JPEG but Y'CbCr ushort gives LZW;
    // float grey gives NONE.
    switch (colorMode & 0xFF) {
    case ZM_YCBCR:
        if (dataType == ZM_BYTE)
            return COMPRESSION_JPEG;
        break;
    case ZM_BINARY:
        return COMPRESSION_CCITTRLE;
    case ZM_MAP:
        return COMPRESSION_PACKBITS;
    case ZM_XYZ:
        return COMPRESSION_SGILOG;
    default:
        break;
    }
    return dataType == ZM_FLOAT || dataType == ZM_CFLOAT ? COMPRESSION_NONE : COMPRESSION_LZW;
}

void tiffFreeTiles(zmFormatTIFF* t)
{
    // Marks no row as held, so the next tiled read loads its row again.
    t->tiles.clear();
    t->tileRowStart = -1;
    t->tilePlane = -1;
}

int tiffOpen(zmFormat* format, const char* fileName)
{
    zmFormatTIFF* t = tiffOf(format);
    // libtiff reaches the file through the driver's client procedures.
    t->tif = zmTiffOpen(fileName, "r");
    if (!t->tif)
        return ZM_ERR_FORMAT;
    uint16_t compression = COMPRESSION_NONE;
    // The first directory's compression decides whether the file is taken; each directory is
    // checked again in tiffReadImageInfo.
    TIFFGetFieldDefaulted(t->tif, TIFFTAG_COMPRESSION, &compression);
    const char* name = compressionName(compression);
    if (!name) {
        TIFFClose(t->tif);
        t->tif = nullptr;
        return ZM_ERR_COMPRESS;
    }
    std::strcpy(t->compression, name);
    // Every directory counts as one image.
    t->imageCount = TIFFNumberOfDirectories(t->tif);
    return ZM_ERR_NONE;
}

int tiffNew(zmFormat* format, const char* fileName)
{
    zmFormatTIFF* t = tiffOf(format);
    t->tif = zmTiffOpen(fileName, "w");
    return t->tif ? ZM_ERR_NONE : ZM_ERR_OPEN;
}

void tiffClose(zmFormat* format)
{
    zmFormatTIFF* t = tiffOf(format);
    // The tile buffers are freed even when no file is open.
    tiffFreeTiles(t);
    if (t->tif)
        TIFFClose(t->tif);
    t->tif = nullptr;
}

void* tiffHandle(zmFormat* format) { return tiffOf(format)->tif; }

int colorSpaceOf(zmFormatTIFF* t, uint16_t photometric)
{
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
        // Side effect: byte samples will be inverted on reading; the colour space stays grey.
        t->minIsWhite = 1;
        return ZM_GRAY;
    case PHOTOMETRIC_MINISBLACK:
    // Mask and LogL images are read as grey; readLayout only accepts masks with one sample of one
    // bit.
    case PHOTOMETRIC_MASK:
    case PHOTOMETRIC_LOGL:
        return ZM_GRAY;
    case PHOTOMETRIC_RGB:
        return ZM_RGB;
    case PHOTOMETRIC_PALETTE:
        return ZM_MAP;
    case PHOTOMETRIC_SEPARATED:
        return ZM_CMYK;
    case PHOTOMETRIC_YCBCR:
        return ZM_YCBCR;
    case PHOTOMETRIC_CIELAB:
        // Only CIELab sets the flag for shiftLab; ICC and ITU Lab samples are passed on as stored.
        t->cielab = 1;
        return ZM_LAB;
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB:
        return ZM_LAB;
    case PHOTOMETRIC_LOGLUV:
        return ZM_XYZ;
    default:
        // -1 makes tiffReadImageInfo return ZM_ERR_DATA.
        return -1;
    }
}

// File data type from SampleFormat and BitsPerSample; -1 for a pair the
// library does not read.
int dataTypeOf(zmFormatTIFF* t, uint16_t format, uint16_t bits)
{
    switch (format) {
    case SAMPLEFORMAT_UINT:
    case SAMPLEFORMAT_VOID:
        // 1, 2 and 4 bits become bytes, and bitConversion records the bit count.
        if (bits == 1 || bits == 2 || bits == 4) {
            t->bitConversion = bits;
            return ZM_BYTE;
        }
        if (bits == 8)
            return ZM_BYTE;
        if (bits == 16)
            return ZM_USHORT;
        if (bits == 32) {
            t->signSwitch = 1;
            return ZM_INT;
        }
        return -1;
    case SAMPLEFORMAT_INT:
        if (bits == 8 || bits == 16)
            t->signSwitch = 1;
        // Example: signed 16-bit gives ZM_USHORT with signSwitch set.
        return bits == 8 ? ZM_BYTE : bits == 16 ? ZM_USHORT : bits == 32 ? ZM_INT : -1;
    case SAMPLEFORMAT_IEEEFP:
        if (bits == 64)
            t->signSwitch = 1;
        return bits == 32 || bits == 64 ? ZM_FLOAT : -1;
    // Complex integers are two 16-bit values in 32 bits, or two 32-bit values in 64;
    // convertComplex turns them into complex floats after each line is read.
    case SAMPLEFORMAT_COMPLEXINT:
        if (bits != 32 && bits != 64)
            return -1;
        t->complexKind = bits == 32 ? 1 : 2;
        return ZM_CFLOAT;
    case SAMPLEFORMAT_COMPLEXIEEEFP:
        if (bits == 128)
            t->signSwitch = 1;
        return bits == 64 || bits == 128 ? ZM_CFLOAT : -1;
    default:
        return -1;
    }
}

void readPalette(zmFormatTIFF* t, uint16_t bits)
{
    uint16_t* red = nullptr;
    uint16_t* green = nullptr;
    uint16_t* blue = nullptr;
    // A missing or incomplete colour map leaves the palette and its count unchanged.
    if (!TIFFGetField(t->tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
        return;
    // libtiff holds 2^bits entries; palette images have at most 8 bits.
    const int count = 1 << bits;
    // Each 16-bit entry keeps its top byte: 65535 gives 255, 0x80FF gives 128.
    for (int i = 0; i < count; ++i)
        t->palette[i] = zmColorEncode(red[i] >> 8, green[i] >> 8, blue[i] >> 8);
    t->paletteCount = count;
}

int setupTiles(zmFormatTIFF* t)
{
    // Buffers from a previous directory are freed first.
    tiffFreeTiles(t);
    TIFFGetField(t->tif, TIFFTAG_TILEWIDTH, &t->tileWidth);
    TIFFGetField(t->tif, TIFFTAG_TILELENGTH, &t->tileLength);
    if (t->tileWidth == 0 || t->tileLength == 0)
        return ZM_ERR_FORMAT;
    // Separate planes hold the same tiles across in every plane.
    const int64_t across = (static_cast<int64_t>(t->width) + t->tileWidth - 1) / t->tileWidth;
    // Bytes of one tile; with separate planes, of one plane of a tile.
    const int64_t tileSize = TIFFTileSize64(t->tif);
    t->tileRowSize = TIFFTileRowSize64(t->tif);
    // Refused: sizes of zero or less, a row of tiles over 256 MiB, or rows that together exceed a
    // tile. Example: width 1000 with 256-wide tiles needs 4 buffers.
    if (tileSize <= 0 || t->tileRowSize <= 0 || across * tileSize > kTiffTileRowBufferMax ||
        t->tileRowSize * t->tileLength > tileSize)
        return ZM_ERR_DATA;
    t->tiles.resize(static_cast<size_t>(across));
    for (auto& tile : t->tiles)
        tile.resize(static_cast<size_t>(tileSize));
    return ZM_ERR_NONE;
}

// Checks the layout and sets the colour mode, data type and line sizes.
int readLayout(zmFormatTIFF* t, int colorSpace)
{
    TIFF* tif = t->tif;
    uint16_t samples = 1;
    uint16_t bits = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    // One-bit grey is read as binary.
    if (bits == 1 && colorSpace == ZM_GRAY)
        colorSpace = ZM_BINARY;
    uint16_t photometric = 0;
    // The photometric value is read here only for the mask check.
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    // Palettes are limited to 8 bits, which readPalette's 1 << bits relies on.
    if (colorSpace == ZM_MAP && (samples != 1 || bits > 8))
        return ZM_ERR_DATA;
    if (photometric == PHOTOMETRIC_MASK && (samples != 1 || bits != 1))
        return ZM_ERR_DATA;
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    const int separate = planar == PLANARCONFIG_SEPARATE;
    int mode = colorSpace;
    // Contiguous pixels with two or more samples are packed; with separate planes each line holds
    // one sample per pixel.
    if (!separate && samples >= 2)
        mode |= ZM_PACKED;
    uint16_t extraCount = 0;
    const uint16_t* extra = nullptr;
    // Only a single extra sample is kept as an attribute; values 0 to 2 (unspecified, associated,
    // unassociated alpha) mark alpha. Two or more extra samples give no alpha and are dropped from
    // every line.
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount == 1 && extra) {
        const uint16_t info = extra[0];
        zmAttribTableSet(t->attribTable, "ExtraSampleInfo", ZM_USHORT, 1, &info);
        if (info <= EXTRASAMPLE_UNASSALPHA)
            mode |= ZM_ALPHA;
    }
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    // Also sets bitConversion, signSwitch or complexKind for the cases that need them.
    const int dataType = dataTypeOf(t, sampleFormat, bits);
    if (dataType < 0)
        return ZM_ERR_DATA;
    // Bits below a byte are expanded one sample per pixel; several samples
    // of so few bits in one line are not read.
    if (bits < 8 && !separate && samples > 1)
        return ZM_ERR_DATA;
    t->fileDataType = dataType;
    if (colorSpace == ZM_MAP)
        readPalette(t, bits);
    // Samples the colour mode uses, alpha included; the file must hold at least that many.
    const int depth = zmColorModeDepth(mode);
    if (samples < depth)
        return ZM_ERR_DATA;
    t->samplesPerPixel = samples;
    // Samples below 8 bits count as one byte, as they are expanded.
    t->sampleBytes = bits >= 8 ? bits / 8 : 1;
    t->fileSamples = separate ? 1 : depth;
    // Tiled images need the tile buffers; strip images are read a line at a time by libtiff.
    if (TIFFIsTiled(tif)) {
        const int error = setupTiles(t);
        if (error != ZM_ERR_NONE)
            return error;
    }
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    // These four orientations start at the top row; every other one marks the lines as bottom-up.
    // Only this flag is set.
    if (orientation == ORIENTATION_TOPLEFT || orientation == ORIENTATION_TOPRIGHT ||
        orientation == ORIENTATION_LEFTTOP || orientation == ORIENTATION_RIGHTTOP)
        mode |= ZM_TOPDOWN;
    t->fileColorMode = mode;
    // Lines are read whole into the line buffer, extra samples included
    // (dropped afterwards): room for libtiff's line beyond the converters' one.
    t->scanlineSize = TIFFScanlineSize64(tif);
    // Example: 100 RGB byte pixels with two extra samples give a scanline of 500 bytes against 300
    // for the converters, so extraSize is 200.
    if (t->scanlineSize <= 0)
        return ZM_ERR_DATA;
    const int64_t lineSize = zmImageLineSize(t->width, mode, dataType);
    t->extraSize = t->scanlineSize > lineSize ? t->scanlineSize - lineSize : 0;
    return ZM_ERR_NONE;
}

int tiffReadImageInfo(zmFormat* format, int index)
{
    zmFormatTIFF* t = tiffOf(format);
    TIFF* tif = t->tif;
    // The flags are cleared before colorSpaceOf and dataTypeOf set them again for this directory.
    t->minIsWhite = 0;
    t->complexKind = 0;
    t->cielab = 0;
    t->extraSize = 0;
    tiffFreeTiles(t);
    // Every TIFFGetField below reads from the directory chosen here.
    if (!TIFFSetDirectory(tif, static_cast<tdir_t>(index)))
        return ZM_ERR_ACCESS;
    // Attributes of the previous directory are removed.
    zmAttribTableRemoveAll(t->attribTable);
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    const char* name = compressionName(compression);
    if (!name)
        return ZM_ERR_COMPRESS;
    std::strcpy(t->compression, name);
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t photometric = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) ||
        !TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        return ZM_ERR_FORMAT;
    if (!zmImageSizeIsValid(width, height))
        return ZM_ERR_DATA;
    t->width = static_cast<int>(width);
    t->height = static_cast<int>(height);
    // Photometric is kept as an attribute, so a later write can bring back mask, min-is-white, ICC
    // Lab or ITU Lab.
    zmAttribTableSet(t->attribTable, "Photometric", ZM_USHORT, 1, &photometric);
    int colorSpace = colorSpaceOf(t, photometric);
    if (colorSpace < 0)
        return ZM_ERR_DATA;
    // LogL and LogLuv only decode through SGILog; libtiff is told to deliver floats.
    if (photometric == PHOTOMETRIC_LOGL || photometric == PHOTOMETRIC_LOGLUV) {
        if (compression != COMPRESSION_SGILOG && compression != COMPRESSION_SGILOG24)
            return ZM_ERR_DATA;
        TIFFSetField(tif, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
    }
    if (colorSpace == ZM_YCBCR) {
        if (compression == COMPRESSION_JPEG) {
            // libjpeg converts to RGB (and upsamples the chroma) itself.
            if (!TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
                return ZM_ERR_DATA;
            colorSpace = ZM_RGB;
        } else {
            // Subsampled chroma comes in blocks, not lines of pixels.
            uint16_t h = 1;
            uint16_t v = 1;
            TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &h, &v);
            // Without JPEG, only 1 by 1 subsampling is accepted.
            if (h != 1 || v != 1)
                return ZM_ERR_DATA;
        }
    }
    const int error = readLayout(t, colorSpace);
    if (error != ZM_ERR_NONE)
        return error;
    // Attributes are read after the layout checks have passed.
    zmTiffReadAttributes(tif, t->attribTable);
    return ZM_ERR_NONE;
}

// Reads one line of a tiled image: the row of tiles that holds it is read
// whole into the tile buffers, then each tile gives its part of the line.
int zmTiffReadTileLine(zmFormatTIFF* t, unsigned char* destination, int line, int plane)
{
    const int64_t rowStart = line - line % t->tileLength;
    // Lines of the same row and plane reuse the buffers already read.
    if (rowStart != t->tileRowStart || plane != t->tilePlane) {
        // The row is marked empty before reading, so a failed read is never taken as a cached row.
        t->tileRowStart = -1;
        for (size_t i = 0; i < t->tiles.size(); ++i) {
            const uint32_t x = static_cast<uint32_t>(i) * t->tileWidth;
            // Tile i starts at x = i x tileWidth; a failure returns -1, the same sign as a
            // TIFFReadScanline error.
            if (TIFFReadTile(t->tif, t->tiles[i].data(), x, static_cast<uint32_t>(rowStart), 0,
                             static_cast<uint16_t>(plane)) < 0)
                return -1;
        }
        t->tileRowStart = rowStart;
        t->tilePlane = plane;
    }
    const int64_t offset = (line - rowStart) * t->tileRowSize;
    // Only scanlineSize bytes are copied, so the padding of the last tile is skipped. Example:
    // width 1000 with 256-byte tile rows copies 256, 256, 256 and 232.
    int64_t remaining = t->scanlineSize;
    for (size_t i = 0; i < t->tiles.size() && remaining > 0; ++i) {
        const int64_t n = remaining < t->tileRowSize ? remaining : t->tileRowSize;
        std::memcpy(destination, t->tiles[i].data() + offset, static_cast<size_t>(n));
        destination += n;
        remaining -= n;
    }
    // 1 is the success value that tiffReadImageData tests.
    return 1;
}

// Extra samples of a contiguous line beyond the colour mode's are dropped.
void dropExtraSamples(zmFormatTIFF* t)
{
    const int keep = t->fileSamples;
    const int all = t->samplesPerPixel;
    // Only packed lines that carry more samples than the mode uses are changed.
    if ((t->fileColorMode & ZM_PACKED) == 0 || keep >= all)
        return;
    const int64_t sample = t->sampleBytes;
    unsigned char* b = t->lineBuffer;
    // Pixel 0 is already in place; moving forward, each destination lies at or before its source,
    // and memmove handles the overlap. Example: keep 3 of 4 bytes moves pixel 1 from bytes 4..6 to
    // 3..5.
    for (int64_t x = 1; x < t->width; ++x)
        std::memmove(b + x * keep * sample, b + x * all * sample, static_cast<size_t>(keep * sample));
}

// Complex integers become complex floats, in place.
void convertComplex(zmFormatTIFF* t)
{
    // Two values (real and imaginary) per component.
    const int64_t n = 2 * zmLineComponents(t->width, t->fileColorMode);
    float* out = reinterpret_cast<float*>(t->lineBuffer);
    if (t->complexKind == 1) {
        // Two bytes per value grow to four: from the end backwards.
        const int16_t* in = reinterpret_cast<const int16_t*>(t->lineBuffer);
        for (int64_t i = n - 1; i >= 0; --i) {
            int16_t v;
            std::memcpy(&v, in + i, 2);
            out[i] = v;
        }
    } else {
        // Four bytes in and four out, so a forward pass in place reads each value before its own
        // slot is written.
        for (int64_t i = 0; i < n; ++i) {
            int32_t v;
            std::memcpy(&v, t->lineBuffer + 4 * i, 4);
            out[i] = static_cast<float>(v);
        }
    }
}

// CIELab a* and b* between signed (file) and offset (library) form.
void shiftLab(zmFormatTIFF* t, int plane, int direction)
{
    const bool packed = (t->fileColorMode & ZM_PACKED) != 0;
    // With separate planes only planes 1 and 2 hold a* and b*; plane 0 (L*) is left alone.
    if (!packed && plane != 1 && plane != 2)
        return;
    // Packed lines shift samples 1 and 2 of every pixel, fileSamples apart.
    const int stride = packed ? t->fileSamples : 1;
    const int first = packed ? 1 : 0;
    const int count = packed ? 2 : 1;
    for (int64_t x = 0; x < t->width; ++x) {
        for (int c = first; c < first + count; ++c) {
            const int64_t i = x * stride + c;
            if (t->fileDataType == ZM_BYTE) {
                // Adding ±128 mod 256 flips the top bit: signed -10, stored as 246, becomes 118.
                // Types other than bytes and ushort are left unchanged.
                t->lineBuffer[i] = static_cast<unsigned char>(t->lineBuffer[i] + direction * 128);
            } else if (t->fileDataType == ZM_USHORT) {
                uint16_t v;
                std::memcpy(&v, t->lineBuffer + 2 * i, 2);
                // The same top-bit flip for 16-bit samples, with 32768.
                v = static_cast<uint16_t>(v + direction * 32768);
                std::memcpy(t->lineBuffer + 2 * i, &v, 2);
            }
        }
    }
}

int tiffReadImageData(zmFormat* format, void* data)
{
    zmFormatTIFF* t = tiffOf(format);
    TIFF* tif = t->tif;
    // zmFileLineCount and zmFileNextLine set the order of lines and planes; both libtiff and the
    // library receive the same pair.
    const int steps = zmFileLineCount(t);
    zmCounterTotal(t->counter, steps, "Reading TIFF...");
    const bool tiled = TIFFIsTiled(tif) != 0;
    int line = 0;
    int plane = 0;
    for (int step = 0; step < steps; ++step) {
        const int ok = tiled ? zmTiffReadTileLine(t, t->lineBuffer, line, plane)
                             : TIFFReadScanline(tif, t->lineBuffer, static_cast<uint32_t>(line),
                                                static_cast<uint16_t>(plane));
        if (ok < 0)
            return ZM_ERR_ACCESS;
        // The whole libtiff line is inverted before extras are dropped, packed sub-byte pixels
        // included.
        if (t->minIsWhite && t->fileDataType == ZM_BYTE) {
            for (int64_t i = 0; i < t->scanlineSize; ++i)
                t->lineBuffer[i] = static_cast<unsigned char>(~t->lineBuffer[i]);
        }
        // Extras are dropped first because convertComplex and shiftLab index samples by
        // fileSamples.
        dropExtraSamples(t);
        if (t->complexKind)
            convertComplex(t);
        if (t->cielab)
            shiftLab(t, plane, 1);
        zmFileLineBufferRead(t, data, line, plane);
        if (!zmCounterInc(t->counter))
            return ZM_ERR_COUNTER;
        zmFileNextLine(t, &line, &plane);
    }
    return ZM_ERR_NONE;
}

// Binary and grey are both written as min-is-black; -1 marks spaces with no photometric, which are
// refused.
int photometricOf(int colorSpace)
{
    switch (colorSpace) {
    case ZM_RGB:
        return PHOTOMETRIC_RGB;
    case ZM_MAP:
        return PHOTOMETRIC_PALETTE;
    case ZM_GRAY:
    case ZM_BINARY:
        return PHOTOMETRIC_MINISBLACK;
    case ZM_CMYK:
        return PHOTOMETRIC_SEPARATED;
    case ZM_YCBCR:
        return PHOTOMETRIC_YCBCR;
    case ZM_LAB:
        return PHOTOMETRIC_CIELAB;
    case ZM_XYZ:
        return PHOTOMETRIC_LOGLUV;
    default:
        return -1;
    }
}

int tiffWriteImageInfo(zmFormat* format)
{
    zmFormatTIFF* t = tiffOf(format);
    TIFF* tif = t->tif;
    const zmAttribTable* table = t->attribTable;
    const int colorSpace = t->userColorMode & 0xFF;
    t->fileColorMode = t->userColorMode;
    t->fileDataType = t->userDataType;
    t->cielab = 0;
    t->minIsWhite = 0;
    // An empty name gives the default for this colour space and data type.
    const int code = zmTiffCompressionCode(t->compression, colorSpace, t->userDataType);
    if (code < 0)
        return ZM_ERR_COMPRESS;
    // The stored name is replaced by the resolved one, so the caller sees the compression actually
    // used.
    std::strcpy(t->compression, compressionName(code));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, code);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(t->width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(t->height));
    int photometric = photometricOf(colorSpace);
    if (photometric < 0)
        return ZM_ERR_DATA;
    double requested = 0;
    // A Photometric attribute, such as one kept from reading a TIFF, can only refine: grey to mask
    // or min-is-white, CIELab to ICC or ITU Lab; other requests are ignored.
    if (zmAttribNumber(table, "Photometric", 0, &requested)) {
        if (photometric == PHOTOMETRIC_MINISBLACK && (requested == PHOTOMETRIC_MASK || requested == PHOTOMETRIC_MINISWHITE))
            photometric = static_cast<int>(requested);
        if (photometric == PHOTOMETRIC_CIELAB && (requested == PHOTOMETRIC_ICCLAB || requested == PHOTOMETRIC_ITULAB))
            photometric = static_cast<int>(requested);
    }
    const bool jpeg = code == COMPRESSION_JPEG;
    // JPEG-compressed RGB is stored as Y'CbCr; JPEGCOLORMODE_RGB below makes libjpeg do the
    // conversion.
    if (jpeg && colorSpace == ZM_RGB)
        photometric = PHOTOMETRIC_YCBCR;
    t->cielab = photometric == PHOTOMETRIC_CIELAB;
    // Min-is-white bytes are inverted as reading inverts them.
    t->minIsWhite = photometric == PHOTOMETRIC_MINISWHITE && t->fileDataType == ZM_BYTE;
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    // Always contiguous, so each line holds all samples of its pixels.
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const int depth = zmColorModeDepth(t->fileColorMode);
    if (depth > 1)
        t->fileColorMode |= ZM_PACKED;
    double quality = 0;
    if ((code == COMPRESSION_DEFLATE || code == COMPRESSION_ADOBE_DEFLATE) &&
        zmAttribNumber(table, "ZIPQuality", 0, &quality))
        TIFFSetField(tif, TIFFTAG_ZIPQUALITY, static_cast<int>(zmClampToInteger(quality, 1, 9)));
    if (jpeg && zmAttribNumber(table, "JPEGQuality", 0, &quality))
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, static_cast<int>(zmClampToInteger(quality, 1, 100)));
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // Written top-left, so lines are delivered top row first.
    t->fileColorMode |= ZM_TOPDOWN;
    // Indexed directly by the file data type code, one entry per type.
    static const int sampleFormats[] = {SAMPLEFORMAT_UINT, SAMPLEFORMAT_UINT, SAMPLEFORMAT_INT,
                                        SAMPLEFORMAT_IEEEFP, SAMPLEFORMAT_COMPLEXIEEEFP};
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, sampleFormats[t->fileDataType]);
    // Binary data is written at 1 bit, with bitConversion 1; tiffWriteImageData then inverts
    // (width + 7) / 8 bytes where needed.
    if (colorSpace == ZM_BINARY) {
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        t->bitConversion = 1;
    } else {
        // Example: ushort data gives 16 bits per sample.
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8 * zmDataTypeSize(t->fileDataType));
    }
    if (photometric == PHOTOMETRIC_LOGLUV)
        TIFFSetField(tif, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
    // Samples per pixel equal the mode's depth, alpha included.
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, depth);
    if (t->fileColorMode & ZM_ALPHA) {
        double info = EXTRASAMPLE_UNASSALPHA;
        zmAttribNumber(table, "ExtraSampleInfo", 0, &info);
        // Unassociated alpha by default; an ExtraSampleInfo attribute overrides it, limited to
        // 0..2.
        const uint16_t extra = static_cast<uint16_t>(zmClampToInteger(info, 0, 2));
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (photometric == PHOTOMETRIC_YCBCR) {
        if (jpeg && colorSpace == ZM_RGB) {
            // libjpeg converts the RGB samples to Y'CbCr.
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        } else {
            // Y'CbCr samples are written as they are, one chroma per pixel.
            TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
        }
    }
    if (colorSpace == ZM_MAP) {
        // The colour map is three full 256-entry arrays (red, green, blue); entries past the
        // palette stay zero.
        std::vector<uint16_t> map(3 * 256, 0);
        for (int i = 0; i < t->paletteCount && i < 256; ++i) {
            unsigned char r, g, b;
            zmColorDecode(&r, &g, &b, t->palette[i]);
            // 65535 is full intensity: 255 x 257, not 255 << 8.
            map[i] = static_cast<uint16_t>(r * 257);
            map[256 + i] = static_cast<uint16_t>(g * 257);
            map[512 + i] = static_cast<uint16_t>(b * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
    }
    // libtiff's default strip height for this image.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    zmTiffWriteAttributes(tif, table);
    // Set again after the attributes, so 1 by 1 subsampling is in force whatever they held.
    if (photometric == PHOTOMETRIC_YCBCR && !(jpeg && colorSpace == ZM_RGB))
        TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
    // Computed after all tags are set, since the scanline size depends on them.
    t->scanlineSize = TIFFScanlineSize64(tif);
    const int64_t lineSize = zmImageLineSize(t->width, t->fileColorMode, t->fileDataType);
    t->extraSize = t->scanlineSize > lineSize ? t->scanlineSize - lineSize : 0;
    return ZM_ERR_NONE;
}

int tiffWriteImageData(zmFormat* format, void* data)
{
    zmFormatTIFF* t = tiffOf(format);
    TIFF* tif = t->tif;
    const int steps = zmFileLineCount(t);
    zmCounterTotal(t->counter, steps, "Writing TIFF...");
    // Binary lines are (width + 7) / 8 bytes, e.g. 1000 pixels give 125; other lines use libtiff's
    // scanline size.
    const int64_t bytes = t->bitConversion == 1 ? (t->width + 7) / 8 : t->scanlineSize;
    int line = 0;
    int plane = 0;
    for (int step = 0; step < steps; ++step) {
        zmFileLineBufferWrite(t, data, line, plane);
        // Reverses reading's steps in the line buffer the library just filled: Lab shift first,
        // then inversion.
        if (t->cielab)
            shiftLab(t, plane, -1);
        if (t->minIsWhite) {
            for (int64_t i = 0; i < bytes; ++i)
                t->lineBuffer[i] = static_cast<unsigned char>(~t->lineBuffer[i]);
        }
        if (TIFFWriteScanline(tif, t->lineBuffer, static_cast<uint32_t>(line), static_cast<uint16_t>(plane)) < 0)
            return ZM_ERR_ACCESS;
        if (!zmCounterInc(t->counter))
            return ZM_ERR_COUNTER;
        zmFileNextLine(t, &line, &plane);
    }
    // TIFFWriteDirectory closes this image, so the next WriteImageInfo starts a new directory.
    t->imageCount++;
    return TIFFWriteDirectory(tif) ? ZM_ERR_NONE : ZM_ERR_ACCESS;
}

int tiffCanWrite(zmFormat*, const char* compression, int colorMode, int dataType)
{
    // With no compression named, the request is accepted without further checks.
    if (!compression)
        return ZM_ERR_NONE;
    const int colorSpace = colorMode & 0xFF;
    if (colorSpace == ZM_LUV)
        return ZM_ERR_DATA;
    const int code = zmTiffCompressionCode(compression, colorSpace, dataType);
    switch (code) {
    case -1:
    // ThunderScan and NeXT are refused for writing.
    case COMPRESSION_THUNDERSCAN:
    case COMPRESSION_NEXT:
        return ZM_ERR_COMPRESS;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        // The CCITT codecs accept binary images only.
        return colorSpace == ZM_BINARY ? ZM_ERR_NONE : ZM_ERR_COMPRESS;
    case COMPRESSION_JPEG:
        return dataType == ZM_BYTE && colorSpace != ZM_MAP && colorSpace != ZM_BINARY
                   ? ZM_ERR_NONE
                   : ZM_ERR_COMPRESS;
    case COMPRESSION_PIXARLOG:
        return dataType == ZM_BYTE || dataType == ZM_USHORT || dataType == ZM_FLOAT ? ZM_ERR_NONE
                                                                                     : ZM_ERR_COMPRESS;
    case COMPRESSION_SGILOG:
    case COMPRESSION_SGILOG24:
        return colorSpace == ZM_XYZ && dataType == ZM_FLOAT ? ZM_ERR_NONE : ZM_ERR_COMPRESS;
    default:
        // Every other known compression is accepted for any space and type.
        return ZM_ERR_NONE;
    }
}

const zmFormatOps kTiffOps = {
    .Open = tiffOpen,
    .New = tiffNew,
    .Close = tiffClose,
    .Handle = tiffHandle,
    .ReadImageInfo = tiffReadImageInfo,
    .ReadImageData = tiffReadImageData,
    .WriteImageInfo = tiffWriteImageInfo,
    .WriteImageData = tiffWriteImageData,
    .CanWrite = tiffCanWrite,
};

// canSequence is 1: one file can hold several images, one per directory.
const zmFormatDescription kTiffDescription = {
    .formatName = "TIFF",
    .description = "Tagged Image File Format",
    .extensions = "*.tif;*.tiff;",
    .compressions = kTiffCompressionNames.data(),
    .compressionCount = int(kTiffCompressionNames.size()),
    .canSequence = 1,
};

}  // namespace

zmFormat* zmFormatTIFFFactory() { return new zmFormatTIFF(&kTiffOps, kTiffDescription); }
