// SGI image files: 1 to 4 channels of 8 or 16 bits, verbatim or run-length
// coded through start and length tables; big endian, channels one after the
// other (planar), bottom line first.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "zm/formats/binfile_driver.h"
#include "zm/formats/raster_rle.h"
#include "zm/zm_format.h"

namespace {

// sgiOpen and sgiWriteImageInfo map storage type 1 to "RLE" and 0 to "NONE" through these names.
const char* const sgiCompressions[] = {"NONE", "RLE"};

const zmFormatDescription sgiDescription = {
    .formatName = "SGI",
    .description = "Silicon Graphics Image File Format",
    .extensions = "*.rgb;*.rgba;*.bw;*.sgi;",
    .compressions = sgiCompressions,
    .compressionCount = int(std::size(sgiCompressions)),
    .canSequence = 0,
};

// Value of the first big-endian 16-bit field of every file.
constexpr uint16_t sgiMagic = 474;
// Fixed header size. The start and length tables of coded files begin right after it, and verbatim
// pixel data starts here.
constexpr int headerSize = 512;
// The name field covers bytes 24 to 103 and is followed by the 4-byte colour map id at 104.
constexpr int nameSize = 80;
// Header bytes after the colour map id.
constexpr int headerTail = 404;
constexpr int storageVerbatim = 0;
constexpr int storageRle = 1;
// Colour map ids.
constexpr uint32_t mapNormal = 0;
constexpr uint32_t mapDithered = 1;
constexpr uint32_t mapScreen = 2;
constexpr uint32_t mapColormap = 3;
// Room behind the line for one coded line: no coding of width pixels needs
// more than two values a pixel and the end value.
int64_t codedArea(int64_t lineSize) { return 2 * lineSize + 8; }

// Per-file state: storage and bytesPerChannel come from the header or from the requested modes.
// The two tables hold one entry per line and channel, indexed line + channel x height, so all
// lines of channel 0 come first.
struct zmFormatSGI : zmBinFileFormat {
    int storage = 0;
    int bytesPerChannel = 1;
    // File offsets of coded lines, read from the file when reading and recorded as each line is
    // written when writing.
    std::vector<uint32_t> starts;
    // Coded line lengths, in bytes rather than values.
    std::vector<uint32_t> lengths;

    using zmBinFileFormat::zmBinFileFormat;
};

zmFormatSGI* self(zmFormat* format) { return static_cast<zmFormatSGI*>(format); }

// Checks the 2-byte magic and the storage byte at offset 2; any storage other than 0 or 1 is
// refused with ZM_ERR_COMPRESS.
int sgiOpen(zmFormat* format, const char* fileName)
{
    zmFormatSGI* sgi = self(format);
    if (int error = zmBinFileFormatOpen(sgi, fileName, ZM_BIG_ENDIAN))
        return error;
    uint16_t magic = 0;
    if (!zmBinFileReadAll(sgi->handle, &magic, 1, 2))
        return zmBinFileFormatRefuse(sgi, ZM_ERR_ACCESS);
    if (magic != sgiMagic)
        return zmBinFileFormatRefuse(sgi, ZM_ERR_FORMAT);
    unsigned char storage = 0;
    if (!zmBinFileReadAll(sgi->handle, &storage, 1, 1))
        return zmBinFileFormatRefuse(sgi, ZM_ERR_ACCESS);
    if (storage != storageVerbatim && storage != storageRle)
        return zmBinFileFormatRefuse(sgi, ZM_ERR_COMPRESS);
    sgi->storage = storage;
    std::strcpy(sgi->compression, storage == storageRle ? "RLE" : "NONE");
    sgi->imageCount = 1;
    return ZM_ERR_NONE;
}

int sgiNew(zmFormat* format, const char* fileName)
{
    zmFormatSGI* sgi = self(format);
    if (int error = zmBinFileFormatNew(sgi, fileName, ZM_BIG_ENDIAN))
        return error;
    sgi->imageCount = 1;
    return ZM_ERR_NONE;
}

// Empties both tables, then does the shared binary-file close.
void sgiClose(zmFormat* format)
{
    zmFormatSGI* sgi = self(format);
    sgi->starts = {};
    sgi->lengths = {};
    zmBinFileFormatClose(sgi);
}

// 3 bits of red and green, 2 of blue: entry = blue x 64 + green x 8 + red.
void setDitherPalette(zmFormatSGI* sgi)
{
    // Eight red and green levels and four blue levels, spread from 0 to 255. Entry 93 = 1 x 64 + 3
    // x 8 + 5 gives red 182, green 109 and blue 85.
    static const unsigned char levels3[8] = {0, 36, 73, 109, 146, 182, 218, 255};
    static const unsigned char levels2[4] = {0, 85, 170, 255};
    for (int i = 0; i < zmPaletteMax; ++i)
        sgi->palette[i] = zmColorEncode(levels3[i & 7], levels3[(i >> 3) & 7], levels2[(i >> 6) & 3]);
    sgi->paletteCount = zmPaletteMax;
}

// The colour mode of a file, or -1 when the map id and channels do not fit.
int colorModeOf(uint32_t mapId, int channels)
{
    // Map id 2 with one channel reads as gray, and id 3 with three channels as plain RGB; no
    // palette is set for either.
    switch (mapId) {
    case mapNormal:
        if (channels == 1)
            return ZM_GRAY;
        if (channels == 3)
            return ZM_RGB;
        if (channels == 4)
            return ZM_RGB | ZM_ALPHA;
        return -1;
    case mapDithered: return channels == 1 ? ZM_MAP : -1;
    case mapScreen: return channels == 1 ? ZM_GRAY : -1;
    case mapColormap: return channels == 3 ? ZM_RGB : -1;
    default: return -1;
    }
}

// Reads the starts table and then the lengths table, each of height x channels 4-byte entries,
// from the current position, which must be byte 512.
int readTables(zmFormatSGI* sgi, int channels)
{
    // Both tables must lie inside the file; this also bounds the allocation.
    const int64_t entries = int64_t(sgi->height) * channels;
    const int64_t fileSize = zmBinFileSize(sgi->handle);
    // There are two 4-byte entries per line and channel, so 100 lines of 3 channels need 2400
    // bytes after the header or the file is refused.
    if (entries * 8 > fileSize - headerSize)
        return ZM_ERR_ACCESS;
    sgi->starts.assign(size_t(entries), 0);
    sgi->lengths.assign(size_t(entries), 0);
    if (!zmBinFileReadAll(sgi->handle, sgi->starts.data(), size_t(entries), 4) ||
        !zmBinFileReadAll(sgi->handle, sgi->lengths.data(), size_t(entries), 4))
        return ZM_ERR_ACCESS;
    return ZM_ERR_NONE;
}

// Reads the rest of the header field by field and checks dimension, channel count and map id. It
// stores a non-empty name as the Description attribute and, for coded files, loads both tables. It
// ends at byte 512, or just after the tables for coded files.
int sgiReadImageInfo(zmFormat* format, int)
{
    zmFormatSGI* sgi = self(format);
    // Byte 3 is bytes per channel, followed by dimension, xsize, ysize and zsize as 16-bit values
    // up to byte 12.
    zmBinFileSeekTo(sgi->handle, 3);
    unsigned char bytesPerChannel = 0;
    uint16_t sizes[4];  // dimension, xsize, ysize, zsize
    if (zmBinFileError(sgi->handle) || !zmBinFileReadAll(sgi->handle, &bytesPerChannel, 1, 1) ||
        !zmBinFileReadAll(sgi->handle, sizes, 4, 2))
        return ZM_ERR_ACCESS;
    // Skips the minimum, the maximum and an unused 4-byte field to reach the name at byte 24.
    zmBinFileSeekOffset(sgi->handle, 12);
    // One byte beyond the field keeps the name terminated even when all 80 bytes are used.
    char name[nameSize + 1] = {};
    uint32_t mapId = 0;
    if (zmBinFileError(sgi->handle) || !zmBinFileReadAll(sgi->handle, name, nameSize, 1) ||
        !zmBinFileReadAll(sgi->handle, &mapId, 1, 4))
        return ZM_ERR_ACCESS;
    if (name[0])
        zmFileSetAttribute(sgi, "Description", ZM_BYTE, int(std::strlen(name)) + 1, name);
    // Any value but 2 is read as 1 byte per channel.
    sgi->bytesPerChannel = bytesPerChannel == 2 ? 2 : 1;
    sgi->fileDataType = bytesPerChannel == 2 ? ZM_USHORT : ZM_BYTE;
    int channels;
    sgi->width = sizes[1];
    // Dimension 1 is one line of one channel, 2 is one channel with ysize lines, and 3 takes the
    // channel count from zsize.
    switch (sizes[0]) {
    case 1:
        sgi->height = 1;
        channels = 1;
        break;
    case 2:
        sgi->height = sizes[2];
        channels = 1;
        break;
    case 3:
        sgi->height = sizes[2];
        channels = sizes[3];
        break;
    default: return ZM_ERR_DATA;
    }
    int mode = colorModeOf(mapId, channels);
    if (mode < 0 || !zmImageSizeIsValid(sgi->width, sgi->height))
        return ZM_ERR_DATA;
    sgi->fileColorMode = mode;
    zmBinFileSeekOffset(sgi->handle, headerTail);
    if (zmBinFileError(sgi->handle))
        return ZM_ERR_ACCESS;
    // Verbatim files keep both tables empty.
    sgi->starts.clear();
    sgi->lengths.clear();
    if (sgi->storage == storageRle) {
        int error = readTables(sgi, channels);
        if (error != ZM_ERR_NONE)
            return error;
        // Coded lines are read into the room behind the decoded line, sized by codedArea.
        sgi->extraSize = codedArea(zmImageLineSize(sgi->width, sgi->fileColorMode, sgi->fileDataType));
    }
    if (mapId == mapDithered)
        setDitherPalette(sgi);
    return ZM_ERR_NONE;
}

// One coded line of (line, plane) into the line buffer.
bool readCodedLine(zmFormatSGI* sgi, int line, int plane)
{
    // Looks up the entry, reads that many bytes from its offset into the space behind the decoded
    // line, and decodes them to the front of the buffer. A missing entry, or a length larger than
    // the room behind the line, fails instead of reading past it.
    const size_t entry = size_t(line) + size_t(plane) * size_t(sgi->height);
    if (entry >= sgi->starts.size())
        return false;
    const int64_t lineSize = sgi->lineSize;
    const uint32_t length = sgi->lengths[entry];
    if (length > codedArea(lineSize))
        return false;
    zmBinFileSeekTo(sgi->handle, sgi->starts[entry]);
    // For 16-bit data an odd trailing byte is dropped: a length of 9 gives 4 values.
    const size_t values = length / size_t(sgi->bytesPerChannel);
    unsigned char* coded = sgi->lineBuffer + lineSize;
    if (zmBinFileError(sgi->handle) || !zmBinFileReadAll(sgi->handle, coded, values, sgi->bytesPerChannel))
        return false;
    if (sgi->bytesPerChannel == 2)
        return zmSgiRleDecodeLine16(reinterpret_cast<uint16_t*>(sgi->lineBuffer), reinterpret_cast<uint16_t*>(coded),
                                    values, sgi->width);
    return zmSgiRleDecodeLine(sgi->lineBuffer, coded, values, sgi->width);
}

// Reads zmFileLineCount lines in the order zmFileNextLine gives. Verbatim lines are read one after
// another from byte 512, so that order must match the file's planar layout, while coded lines seek
// to their own offsets.
int sgiReadImageData(zmFormat* format, void* data)
{
    zmFormatSGI* sgi = self(format);
    const int steps = zmFileLineCount(sgi);
    zmCounterTotal(sgi->counter, steps, "Reading SGI...");
    zmBinFileSeekTo(sgi->handle, headerSize);
    if (zmBinFileError(sgi->handle))
        return ZM_ERR_ACCESS;
    const size_t values = size_t(sgi->lineSize) / size_t(sgi->bytesPerChannel);
    int line = 0, plane = 0;
    for (int step = 0; step < steps; ++step) {
        bool ok = sgi->storage == storageRle ? readCodedLine(sgi, line, plane)
                                             : zmBinFileReadAll(sgi->handle, sgi->lineBuffer, values, sgi->bytesPerChannel);
        if (!ok)
            return ZM_ERR_ACCESS;
        zmFileLineBufferRead(sgi, data, line, plane);
        if (!zmCounterInc(sgi->counter))
            return ZM_ERR_COUNTER;
        zmFileNextLine(sgi, &line, &plane);
    }
    return ZM_ERR_NONE;
}

// Accepts only byte and unsigned-short data and rejects mapped, CMYK, YCbCr, Lab, Luv and XYZ
// images. Data problems are reported before an unknown compression name.
int sgiCanWrite(zmFormat* format, const char* compression, int colorMode, int dataType)
{
    int space = colorMode & 0xFF;
    if (space == ZM_MAP || space == ZM_CMYK || space == ZM_YCBCR || space == ZM_LAB || space == ZM_LUV ||
        space == ZM_XYZ || (dataType != ZM_BYTE && dataType != ZM_USHORT))
        return ZM_ERR_DATA;
    if (zmFormatCompressionIsKnown(format, compression))
        return ZM_ERR_NONE;
    return ZM_ERR_COMPRESS;
}

// Sets the file modes from the user's, builds the 512-byte header in big-endian order by hand and
// writes it. For coded output it also reserves zeroed tables behind the header. Sizes above 65535
// fail because the header fields are 16 bits.
int sgiWriteImageInfo(zmFormat* format)
{
    zmFormatSGI* sgi = self(format);
    sgi->storage = zmStrEqual(sgi->compression, "RLE") ? storageRle : storageVerbatim;
    const int space = sgi->userColorMode & 0xFF;
    int dimension = 2;
    sgi->fileColorMode = space;
    if (space == ZM_BINARY)
        sgi->bitConversion = -1;
    // Only RGB uses dimension 3 and keeps alpha; every other mode is written as one channel with
    // dimension 2.
    if (space == ZM_RGB) {
        dimension = 3;
        sgi->fileColorMode |= sgi->userColorMode & ZM_ALPHA;
    }
    sgi->fileDataType = sgi->userDataType;
    sgi->bytesPerChannel = sgi->fileDataType == ZM_USHORT ? 2 : 1;
    if (sgi->width > 0xFFFF || sgi->height > 0xFFFF)
        return ZM_ERR_DATA;
    const int channels = zmColorModeDepth(sgi->fileColorMode);

    unsigned char header[headerSize] = {};
    auto put16 = [&](int at, uint32_t v) {
        header[at] = (unsigned char)(v >> 8);
        header[at + 1] = (unsigned char)v;
    };
    auto put32 = [&](int at, uint32_t v) {
        put16(at, v >> 16);
        put16(at + 2, v & 0xFFFF);
    };
    put16(0, sgiMagic);
    header[2] = (unsigned char)sgi->storage;
    header[3] = (unsigned char)sgi->bytesPerChannel;
    put16(4, uint32_t(dimension));
    put16(6, uint32_t(sgi->width));
    put16(8, uint32_t(sgi->height));
    put16(10, uint32_t(channels));
    // Largest pixel value; the minimum at byte 12 stays 0.
    put32(16, sgi->bytesPerChannel == 2 ? 65535 : 255);
    int type, count;
    const char* name = static_cast<const char*>(zmFileGetAttribute(sgi, "Description", &type, &count));
    // At most 79 name bytes are copied into the zeroed 80-byte field, so a terminator always
    // remains.
    if (name && type == ZM_BYTE && count > 0)
        std::memcpy(header + 24, name, size_t(std::min(count, nameSize - 1)));
    put32(104, mapNormal);
    if (!zmBinFileWriteAll(sgi->handle, header, headerSize, 1))
        return ZM_ERR_ACCESS;
    if (sgi->storage == storageRle) {
        const size_t entries = size_t(sgi->height) * size_t(channels);
        sgi->starts.assign(entries, 0);
        sgi->lengths.assign(entries, 0);
        // The zeroed tables hold the space so that coded lines start after them; sgiWriteImageData
        // overwrites them at the end.
        std::vector<uint32_t> placeholder(2 * entries, 0);
        if (!zmBinFileWriteAll(sgi->handle, placeholder.data(), placeholder.size(), 4))
            return ZM_ERR_ACCESS;
        sgi->extraSize = codedArea(zmImageLineSize(sgi->width, sgi->fileColorMode, sgi->fileDataType));
    }
    return ZM_ERR_NONE;
}

// Codes one line into the room behind it and writes the coded values at the current file position.
// That position and the length in bytes become the line's table entry. Lines can go out in any
// order because the reader follows the tables.
bool writeCodedLine(zmFormatSGI* sgi, int line, int plane)
{
    unsigned char* coded = sgi->lineBuffer + sgi->lineSize;
    int64_t values = sgi->bytesPerChannel == 2
                         ? zmSgiRleEncodeLine16(reinterpret_cast<uint16_t*>(coded),
                                                reinterpret_cast<const uint16_t*>(sgi->lineBuffer), sgi->width)
                         : zmSgiRleEncodeLine(coded, sgi->lineBuffer, sgi->width);
    const size_t entry = size_t(line) + size_t(plane) * size_t(sgi->height);
    sgi->starts[entry] = uint32_t(zmBinFileTell(sgi->handle));
    // Stored in bytes, so 103 values of 16 bits give 206.
    sgi->lengths[entry] = uint32_t(values * sgi->bytesPerChannel);
    return zmBinFileWriteAll(sgi->handle, coded, size_t(values), sgi->bytesPerChannel);
}

// Writes each line in zmFileNextLine order, raw or coded. For coded output it then rewrites the
// tables at byte 512 with the offsets and lengths gathered along the way.
int sgiWriteImageData(zmFormat* format, void* data)
{
    zmFormatSGI* sgi = self(format);
    const int steps = zmFileLineCount(sgi);
    zmCounterTotal(sgi->counter, steps, "Writing SGI...");
    const size_t values = size_t(sgi->lineSize) / size_t(sgi->bytesPerChannel);
    int line = 0, plane = 0;
    for (int step = 0; step < steps; ++step) {
        zmFileLineBufferWrite(sgi, data, line, plane);
        bool ok = sgi->storage == storageRle
                      ? writeCodedLine(sgi, line, plane)
                      : zmBinFileWriteAll(sgi->handle, sgi->lineBuffer, values, sgi->bytesPerChannel);
        if (!ok)
            return ZM_ERR_ACCESS;
        if (!zmCounterInc(sgi->counter))
            return ZM_ERR_COUNTER;
        zmFileNextLine(sgi, &line, &plane);
    }
    if (sgi->storage == storageRle) {
        // The tables go back where sgiWriteImageInfo reserved them, starts first, the order
        // readTables expects.
        zmBinFileSeekTo(sgi->handle, headerSize);
        if (zmBinFileError(sgi->handle) || !zmBinFileWriteAll(sgi->handle, sgi->starts.data(), sgi->starts.size(), 4) ||
            !zmBinFileWriteAll(sgi->handle, sgi->lengths.data(), sgi->lengths.size(), 4))
            return ZM_ERR_ACCESS;
    }
    return ZM_ERR_NONE;
}

// Unlike the RAS driver, this table has its own Close, which empties the tables, and its own
// CanWrite, which allows 16-bit data.
const zmFormatOps sgiOps = {
    .Open = sgiOpen,
    .New = sgiNew,
    .Close = sgiClose,
    .Handle = zmBinFileFormatHandle,
    .ReadImageInfo = sgiReadImageInfo,
    .ReadImageData = sgiReadImageData,
    .WriteImageInfo = sgiWriteImageInfo,
    .WriteImageData = sgiWriteImageData,
    .CanWrite = sgiCanWrite,
};

}  // namespace

// Builds a driver object bound to sgiOps and sgiDescription.
zmFormat* zmFormatSGIFactory() { return new zmFormatSGI(&sgiOps, sgiDescription); }
