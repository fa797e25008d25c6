// Sun raster files: 1, 8, 24 and 32-bit images, raw or byte-run coded, with
// an optional colour map; big endian, top line first, lines padded to even
// byte counts.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "zm/formats/binfile_driver.h"
#include "zm/formats/raster_rle.h"
#include "zm/zm_format.h"

namespace {

// rasOpen copies one of these names into compression, and rasWriteImageInfo picks run-length
// coding only when compression equals "RLE".
const char* const rasCompressions[] = {"NONE", "RLE"};

// canSequence is 0 because a file holds one image, which matches the imageCount of 1 set by
// rasOpen and rasNew.
const zmFormatDescription rasDescription = {
    .formatName = "RAS",
    .description = "Sun Raster File",
    .extensions = "*.ras;",
    .compressions = rasCompressions,
    .compressionCount = int(std::size(rasCompressions)),
    .canSequence = 0,
};

// This must be the value of the first 32-bit big-endian field; rasOpen refuses any file whose
// first four bytes differ.
constexpr uint32_t rasMagic = 0x59A66A95;
// The header is eight 32-bit fields: magic, width, height, depth, data length, type, map type and
// map length. The colour map and then the pixels follow from byte 32.
constexpr int headerSize = 32;
// Byte offset of the data length field, the fifth header field. rasWriteImageData rewrites it once
// the coded size is known.
constexpr int lengthOffset = 16;
// Types: old and standard layouts are raw, 2 is byte-run coded; 3 stores
// deep pixels in red, green, blue order (what most writers of deep files use).
constexpr int typeOld = 0;
constexpr int typeStandard = 1;
// Only this type is decoded through zmRasRleDecodeLine; every other accepted type is read as raw
// lines.
constexpr int typeRle = 2;
// With this type, 24-bit pixels are already red, green, blue and 32-bit pixels have alpha first;
// zmRasSwapLine treats both cases.
constexpr int typeRgb = 3;
// Colour map types: none, three planes, red-green-blue triples.
constexpr int mapNone = 0;
// readColorMap treats every map type other than mapTriples as planes, unknown values included.
constexpr int mapPlanes = 1;
constexpr int mapTriples = 2;

// Per-file state shared by the callbacks. rasReadImageInfo or rasWriteImageInfo fill depth, type,
// mapType and storedLineBytes, and the data callbacks rely on them afterwards.
struct zmFormatRAS : zmBinFileFormat {
    // Bits per pixel from the header: 1, 8, 24 or 32.
    int depth = 0;
    int type = 0;
    int mapType = 0;
    // Bytes of one line in the file, including the padding to an even count; for width 5 at 24
    // bits, 15 bytes become 16.
    int64_t storedLineBytes = 0;
    // Summed over all lines and written back into the header's length field at the end.
    int64_t codedBytes = 0;  // run-length data written so far
    // A 1-bit file without colour map stores 1 for black.
    bool invertBits = false;
    // Buffered reader over the handle. It is set up only for the span of a coded read and released
    // after it, whether the read succeeds or fails.
    zmByteSource source;

    using zmBinFileFormat::zmBinFileFormat;
};

zmFormatRAS* self(zmFormat* format) { return static_cast<zmFormatRAS*>(format); }

// Checks the magic and the type field, sets compression from the type, and leaves the handle at
// byte 4, the width. Types outside 0 to 3 are refused with ZM_ERR_COMPRESS.
int rasOpen(zmFormat* format, const char* fileName)
{
    zmFormatRAS* ras = self(format);
    if (int error = zmBinFileFormatOpen(ras, fileName, ZM_BIG_ENDIAN))
        return error;
    uint32_t magic = 0;
    if (!zmBinFileReadAll(ras->handle, &magic, 1, 4))
        return zmBinFileFormatRefuse(ras, ZM_ERR_ACCESS);
    if (magic != rasMagic)
        return zmBinFileFormatRefuse(ras, ZM_ERR_FORMAT);
    // After the 4-byte magic, skipping 16 bytes (width, height, depth, length) lands on the type
    // field at byte 20.
    zmBinFileSeekOffset(ras->handle, 16);
    uint32_t type = 0;
    if (!zmBinFileReadAll(ras->handle, &type, 1, 4))
        return zmBinFileFormatRefuse(ras, ZM_ERR_ACCESS);
    if (type == typeRle)
        std::strcpy(ras->compression, "RLE");
    else if (type == typeOld || type == typeStandard || type == typeRgb)
        std::strcpy(ras->compression, "NONE");
    else
        return zmBinFileFormatRefuse(ras, ZM_ERR_COMPRESS);
    ras->type = int(type);
    zmBinFileSeekTo(ras->handle, 4);
    if (zmBinFileError(ras->handle))
        return zmBinFileFormatRefuse(ras, ZM_ERR_ACCESS);
    ras->imageCount = 1;
    return ZM_ERR_NONE;
}

// Only creates the file; rasWriteImageInfo writes the header later, once sizes and modes are
// known.
int rasNew(zmFormat* format, const char* fileName)
{
    zmFormatRAS* ras = self(format);
    if (int error = zmBinFileFormatNew(ras, fileName, ZM_BIG_ENDIAN))
        return error;
    ras->imageCount = 1;
    return ZM_ERR_NONE;
}

// The colour map of mapLength bytes: at most 256 entries are kept.
int readColorMap(zmFormatRAS* ras, uint32_t mapLength)
{
    // Bytes beyond a multiple of 3 are ignored here; rasReadImageInfo still skips them when it
    // seeks to the pixels.
    const int64_t entries = mapLength / 3;
    const int kept = int(std::min<int64_t>(entries, zmPaletteMax));
    // Holds three planes of zmPaletteMax bytes each; triples use only the first 3 x kept bytes.
    unsigned char bytes[3 * zmPaletteMax];
    // Triples are read from the current position, which rasReadImageInfo leaves at byte 32, the
    // start of the map.
    if (ras->mapType == mapTriples) {
        if (!zmBinFileReadAll(ras->handle, bytes, size_t(kept) * 3, 1))
            return ZM_ERR_ACCESS;
        for (int i = 0; i < kept; ++i)
            ras->palette[i] = zmColorEncode(bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]);
    } else {
        for (int plane = 0; plane < 3; ++plane) {
            // Plane offsets use the full entry count, so a map longer than 256 entries still finds
            // its green and blue planes. A 1536-byte map gives 512 entries and keeps 256; green
            // starts at byte 544 and blue at 1056.
            zmBinFileSeekTo(ras->handle, headerSize + plane * entries);
            if (zmBinFileError(ras->handle) || !zmBinFileReadAll(ras->handle, bytes + plane * zmPaletteMax, size_t(kept), 1))
                return ZM_ERR_ACCESS;
        }
        for (int i = 0; i < kept; ++i)
            ras->palette[i] = zmColorEncode(bytes[i], bytes[zmPaletteMax + i], bytes[2 * zmPaletteMax + i]);
    }
    ras->paletteCount = kept;
    return ZM_ERR_NONE;
}

// Reads the header from byte 4 and derives colour mode and line layout from the depth. It loads a
// colour map for 1 and 8-bit images and ends positioned at the first pixel, byte 32 plus the map
// length. Depths other than 1, 8, 24 and 32 fail with ZM_ERR_DATA.
int rasReadImageInfo(zmFormat* format, int)
{
    zmFormatRAS* ras = self(format);
    ras->fileDataType = ZM_BYTE;
    zmBinFileSeekTo(ras->handle, 4);
    uint32_t size[3];  // width, height, depth
    if (zmBinFileError(ras->handle) || !zmBinFileReadAll(ras->handle, size, 3, 4))
        return ZM_ERR_ACCESS;
    if (!zmImageSizeIsValid(size[0], size[1]))
        return ZM_ERR_DATA;
    ras->width = int(size[0]);
    ras->height = int(size[1]);
    ras->depth = int(size[2]);
    ras->invertBits = false;
    switch (ras->depth) {
    case 1:
        ras->fileColorMode = ZM_MAP;
        ras->bitConversion = 1;
        break;
    case 8: ras->fileColorMode = ZM_MAP; break;
    case 24: ras->fileColorMode = ZM_RGB | ZM_PACKED; break;
    case 32: ras->fileColorMode = ZM_RGB | ZM_PACKED | ZM_ALPHA; break;
    default: return ZM_ERR_DATA;
    }
    ras->fileColorMode |= ZM_TOPDOWN;
    ras->storedLineBytes = zmFileLineSizeAligned(ras->width, ras->depth, 2);
    // Two spare bytes in the line buffer, so a stored line fits when read in one piece even though
    // it can pass the unpadded line by a padding byte.
    ras->extraSize = 2;
    // After width, height and depth the position is 16; skipping the length and type fields
    // reaches the map type at byte 24.
    zmBinFileSeekOffset(ras->handle, 8);  // length and type
    uint32_t map[2];                      // type, length
    if (zmBinFileError(ras->handle) || !zmBinFileReadAll(ras->handle, map, 2, 4))
        return ZM_ERR_ACCESS;
    ras->mapType = int(map[0]);
    // A map of fewer than 3 bytes counts as none, so an 8-bit image becomes gray and a 1-bit image
    // binary even when the map type is set.
    bool hasMap = map[0] != mapNone && map[1] >= 3;
    if (ras->depth <= 8) {
        if (hasMap) {
            int error = readColorMap(ras, map[1]);
            if (error != ZM_ERR_NONE)
                return error;
        } else if (ras->depth == 8) {
            ras->fileColorMode = ZM_GRAY | ZM_TOPDOWN;
        } else {
            ras->fileColorMode = ZM_BINARY | ZM_TOPDOWN;
            // rasReadImageData then flips every byte of each line, padding included.
            ras->invertBits = true;
        }
    }
    // The pixels follow the colour map, whether it was read or not.
    zmBinFileSeekTo(ras->handle, headerSize + int64_t(map[1]));
    return zmBinFileError(ras->handle) ? ZM_ERR_ACCESS : ZM_ERR_NONE;
}

// Pixels between the file's order and red, green, blue (, alpha).
void zmRasSwapLine(unsigned char* line, int width, int depth, int type, bool reading)
{
    if (depth == 24) {
        if (type == typeRgb)
            return;
        for (int x = 0; x < width; ++x)
            std::swap(line[3 * x], line[3 * x + 2]);
    } else if (depth == 32) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = line + 4 * x;
            if (type != typeRgb) {
                std::swap(p[0], p[3]);
                std::swap(p[1], p[2]);
            } else if (reading) {
                std::rotate(p, p + 1, p + 4);  // alpha, red, green, blue
            } else {
                // Rotating right by one undoes the read rotation, so R G B A becomes A R G B.
                std::rotate(p, p + 3, p + 4);
            }
        }
    }
}

// Reads height lines top to bottom, each storedLineBytes long in the file whether raw or decoded.
// Each line then has its bits flipped if needed and its pixels reordered before going to
// zmFileLineBufferRead. Errors break out of the loop instead of returning, so the byte source is
// released on every path.
int rasReadImageData(zmFormat* format, void* data)
{
    zmFormatRAS* ras = self(format);
    zmCounterTotal(ras->counter, ras->height, "Reading RAS...");
    const size_t stored = size_t(ras->storedLineBytes);
    const bool rle = ras->type == typeRle;
    // A single state serves the whole image, so a coded run that passes the end of a line fills
    // the start of the next one.
    zmRasRleState state;
    if (rle)
        zmByteSourceInit(&ras->source, ras->handle);
    int error = ZM_ERR_NONE;
    for (int line = 0; line < ras->height; ++line) {
        // Padding bytes are decoded or read together with the line, so the next line starts in
        // step.
        bool ok = rle ? zmRasRleDecodeLine(&ras->source, ras->lineBuffer, int64_t(stored), &state)
                      : zmBinFileReadAll(ras->handle, ras->lineBuffer, stored, 1);
        if (!ok) {
            error = ZM_ERR_ACCESS;
            break;
        }
        if (ras->invertBits)
            for (size_t i = 0; i < stored; ++i)
                ras->lineBuffer[i] = (unsigned char)~ras->lineBuffer[i];
        zmRasSwapLine(ras->lineBuffer, ras->width, ras->depth, ras->type, true);
        zmFileLineBufferRead(ras, data, line, 0);
        if (!zmCounterInc(ras->counter)) {
            error = ZM_ERR_COUNTER;
            break;
        }
    }
    if (rle)
        zmByteSourceRelease(&ras->source);
    return error;
}

// Where the coded line goes: behind both the line and the stored line.
int64_t codedOffset(zmFormatRAS* ras)
{
    return std::max(zmImageLineSize(ras->width, ras->fileColorMode, ras->fileDataType), ras->storedLineBytes);
}

// Chooses depth and map from the user colour mode, sizes the line buffer, and writes the 32-byte
// header followed by the colour map as three planes. For run-length output the length field holds
// the raw size here; rasWriteImageData corrects it afterwards.
int rasWriteImageInfo(zmFormat* format)
{
    zmFormatRAS* ras = self(format);
    ras->fileDataType = ZM_BYTE;
    ras->type = zmStrEqual(ras->compression, "RLE") ? typeRle : typeStandard;
    // Binary and 8-bit images keep a planar map of paletteCount entries; only RGB drops it.
    ras->mapType = mapPlanes;
    ras->invertBits = false;
    const int space = ras->userColorMode & 0xFF;
    if (space == ZM_BINARY) {
        ras->fileColorMode = ZM_BINARY;
        ras->depth = 1;
        ras->bitConversion = 1;
    } else if (space == ZM_RGB) {
        bool alpha = (ras->userColorMode & ZM_ALPHA) != 0;
        ras->fileColorMode = ZM_RGB | ZM_PACKED | (alpha ? ZM_ALPHA : 0);
        ras->mapType = mapNone;
        ras->depth = alpha ? 32 : 24;
    } else {
        // Every other space is written at 8 bits per pixel with its own colour mode.
        ras->fileColorMode = space;
        ras->depth = 8;
    }
    ras->fileColorMode |= ZM_TOPDOWN;
    ras->storedLineBytes = zmFileLineSizeAligned(ras->width, ras->depth, 2);
    ras->extraSize = 2;
    // This adds room for the gap up to codedOffset, a worst-case coded line of 2 x
    // storedLineBytes, and 2 more bytes. For width 3 at 24 bits that is 10 - 9 + 20 + 2 = 23.
    if (ras->type == typeRle)
        ras->extraSize = codedOffset(ras) - zmImageLineSize(ras->width, ras->fileColorMode, ras->fileDataType) +
                         zmRasRleEncodedMax(ras->storedLineBytes) + 2;
    const int colors = ras->mapType == mapNone ? 0 : ras->paletteCount;
    uint32_t header[8] = {rasMagic,
                          uint32_t(ras->width),
                          uint32_t(ras->height),
                          uint32_t(ras->depth),
                          uint32_t(int64_t(ras->height) * ras->storedLineBytes),
                          uint32_t(ras->type),
                          uint32_t(ras->mapType),
                          uint32_t(colors * 3)};
    if (!zmBinFileWriteAll(ras->handle, header, 8, 4))
        return ZM_ERR_ACCESS;
    if (colors > 0) {
        unsigned char map[3 * zmPaletteMax];
        for (int i = 0; i < colors; ++i)
            zmColorDecode(&map[i], &map[colors + i], &map[2 * colors + i], ras->palette[i]);
        if (!zmBinFileWriteAll(ras->handle, map, size_t(colors) * 3, 1))
            return ZM_ERR_ACCESS;
    }
    return ZM_ERR_NONE;
}

// Clears the padding of a stored line (and the unused bits of a 1-bit line),
// so files do not carry whatever the buffer held.
void clearPadding(zmFormatRAS* ras)
{
    // used counts the bytes that hold pixels. For width 10 at 1 bit, used is 2, the stored line is
    // 2 and spare is 6, so the last byte is masked with 0xC0 and only its top two bits survive.
    int64_t used = (int64_t(ras->width) * ras->depth + 7) / 8;
    std::memset(ras->lineBuffer + used, 0, size_t(ras->storedLineBytes - used));
    int spare = int(used * 8 - int64_t(ras->width) * ras->depth);
    if (spare > 0)
        ras->lineBuffer[used - 1] &= (unsigned char)(0xFF << spare);
}

// Writes height lines top to bottom. Each line is filled from data, reordered to file order and
// padded with zeros, then written either raw or coded into the space behind it in the line buffer.
// Each line is coded on its own, so no run crosses a line, and the decoder accepts that too.
int rasWriteImageData(zmFormat* format, void* data)
{
    zmFormatRAS* ras = self(format);
    zmCounterTotal(ras->counter, ras->height, "Writing RAS...");
    const size_t stored = size_t(ras->storedLineBytes);
    // Coded bytes go past both the filled line and the stored line, into the room
    // rasWriteImageInfo added to extraSize.
    unsigned char* coded = ras->lineBuffer + codedOffset(ras);
    ras->codedBytes = 0;
    for (int line = 0; line < ras->height; ++line) {
        zmFileLineBufferWrite(ras, data, line, 0);
        zmRasSwapLine(ras->lineBuffer, ras->width, ras->depth, ras->type, false);
        clearPadding(ras);
        bool ok;
        if (ras->type == typeRle) {
            int64_t n = zmRasRleEncodeLine(coded, ras->lineBuffer, int64_t(stored));
            ok = zmBinFileWriteAll(ras->handle, coded, size_t(n), 1);
            ras->codedBytes += n;
        } else {
            ok = zmBinFileWriteAll(ras->handle, ras->lineBuffer, stored, 1);
        }
        if (!ok)
            return ZM_ERR_ACCESS;
        if (!zmCounterInc(ras->counter))
            return ZM_ERR_COUNTER;
    }
    // Readers take the length of coded data from the header.
    if (ras->type == typeRle) {
        uint32_t length = uint32_t(ras->codedBytes);
        zmBinFileSeekTo(ras->handle, lengthOffset);
        if (zmBinFileError(ras->handle) || !zmBinFileWriteAll(ras->handle, &length, 1, 4))
            return ZM_ERR_ACCESS;
        zmBinFileSeekFrom(ras->handle, 0);
    }
    return ZM_ERR_NONE;
}

// Callback table for the shared format code; Close, Handle and CanWrite use the generic
// binary-file versions.
const zmFormatOps rasOps = {
    .Open = rasOpen,
    .New = rasNew,
    .Close = zmBinFileFormatClose,
    .Handle = zmBinFileFormatHandle,
    .ReadImageInfo = rasReadImageInfo,
    .ReadImageData = rasReadImageData,
    .WriteImageInfo = rasWriteImageInfo,
    .WriteImageData = rasWriteImageData,
    .CanWrite = zmBinFileFormatCanWriteBytes,
};

}  // namespace

// Builds a driver object bound to rasOps and rasDescription.
zmFormat* zmFormatRASFactory() { return new zmFormatRAS(&rasOps, rasDescription); }
