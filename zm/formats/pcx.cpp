// PCX pictures: 1-bit, 4-bit (four bit planes), 8-bit with the 256-colour
// palette at the end of the file, and 24-bit (three byte planes); raw or
// run-length coded; little endian, top line first.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "zm/formats/binfile_driver.h"
#include "zm/formats/codec_attrib.h"
#include "zm/formats/raster_rle.h"
#include "zm/zm_format.h"

namespace {

const char* const pcxCompressions[] = {"NONE", "RLE"};

const zmFormatDescription pcxDescription = {
    .formatName = "PCX",
    .description = "ZSoft Picture",
    .extensions = "*.pcx;",
    .compressions = pcxCompressions,
    .compressionCount = int(std::size(pcxCompressions)),
    .canSequence = 0,
};

constexpr unsigned char manufacturer = 10;
constexpr int headerSize = 128;
constexpr int headerPaletteOffset = 16;
// The 256-colour palette: a marker byte, then 256 red, green, blue triples.
constexpr unsigned char paletteMarker = 12;
constexpr int endPaletteSize = 768;
constexpr int versionNoPalette = 3;
constexpr int versionWritten = 5;
constexpr double centimetresPerInch = 2.54;

// Default 16-colour palette (red, green, blue).
constexpr unsigned char defaultPalette[16][3] = {
    {0, 0, 0},     {0, 0, 255},    {0, 255, 0},   {0, 255, 255}, {255, 0, 0},    {255, 0, 255},
    {255, 255, 0}, {255, 255, 255}, {85, 85, 255}, {85, 85, 85},  {0, 170, 0},    {170, 0, 0},
    {85, 255, 255}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};

// Driver state shared by the read and write paths: ReadImageInfo or WriteImageInfo fills
// totalBits, version, encoding and storedLineBytes, and the ImageData calls then rely on them;
// source carries run-length state from one line to the next while reading.
struct zmFormatPCX : zmBinFileFormat {
    int totalBits = 0;  // bits per plane x planes
    int version = 0;
    int encoding = 0;
    int64_t storedLineBytes = 0;  // bytes per plane line x planes
    zmByteSource source;

    using zmBinFileFormat::zmBinFileFormat;
};

// The cast is valid because the factory below only ever creates zmFormatPCX objects for these ops.
zmFormatPCX* self(zmFormat* format) { return static_cast<zmFormatPCX*>(format); }

int pcxOpen(zmFormat* format, const char* fileName)
{
    zmFormatPCX* pcx = self(format);
    // PCX words are little endian, so the binary file is opened in that byte order.
    if (int error = zmBinFileFormatOpen(pcx, fileName, ZM_LITTLE_ENDIAN))
        return error;
    unsigned char bytes[3];  // manufacturer, version, encoding
    // The manufacturer byte is read alone so that a file of another format is refused before
    // anything more is read.
    if (!zmBinFileReadAll(pcx->handle, bytes, 1, 1))
        return zmBinFileFormatRefuse(pcx, ZM_ERR_ACCESS);
    if (bytes[0] != manufacturer)
        return zmBinFileFormatRefuse(pcx, ZM_ERR_FORMAT);
    if (!zmBinFileReadAll(pcx->handle, bytes + 1, 2, 1))
        return zmBinFileFormatRefuse(pcx, ZM_ERR_ACCESS);
    pcx->version = bytes[1];
    pcx->encoding = bytes[2];
    // Any nonzero encoding byte counts as run-length coding; the names match the compressions list
    // above.
    std::strcpy(pcx->compression, pcx->encoding ? "RLE" : "NONE");
    pcx->imageCount = 1;
    return ZM_ERR_NONE;
}

int pcxNew(zmFormat* format, const char* fileName)
{
    zmFormatPCX* pcx = self(format);
    // A PCX file holds exactly one picture, so imageCount is 1 for new files as for opened ones.
    if (int error = zmBinFileFormatNew(pcx, fileName, ZM_LITTLE_ENDIAN))
        return error;
    pcx->imageCount = 1;
    return ZM_ERR_NONE;
}

int readPalette(zmFormatPCX* pcx)
{
    unsigned char rgb[endPaletteSize];
    // Version 5 1-bit files get black and white directly, and the header palette is never read for
    // them.
    if (pcx->version == versionWritten && pcx->totalBits == 1) {
        pcx->palette[0] = zmColorEncode(0, 0, 0);
        pcx->palette[1] = zmColorEncode(255, 255, 255);
        return ZM_ERR_NONE;
    }
    if (pcx->version == versionWritten && pcx->totalBits == 8) {
        unsigned char marker = 0;
        // The 256-colour palette is the last 769 bytes: the marker, then 768 colour bytes; a wrong
        // marker fails the read.
        zmBinFileSeekFrom(pcx->handle, -(endPaletteSize + 1));
        if (zmBinFileError(pcx->handle) || !zmBinFileReadAll(pcx->handle, &marker, 1, 1) || marker != paletteMarker ||
            !zmBinFileReadAll(pcx->handle, rgb, endPaletteSize, 1))
            return ZM_ERR_ACCESS;
    } else if (pcx->version == versionNoPalette) {
        // Version 3 files carry no palette, so the built-in 16 colours stand in, and only as many
        // entries as paletteCount are used.
        std::memcpy(rgb, defaultPalette, sizeof defaultPalette);
    } else {
        // All other cases take the 16-colour header palette at bytes 16 to 63.
        zmBinFileSeekTo(pcx->handle, headerPaletteOffset);
        if (zmBinFileError(pcx->handle) || !zmBinFileReadAll(pcx->handle, rgb, 48, 1))
            return ZM_ERR_ACCESS;
    }
    for (int i = 0; i < pcx->paletteCount; ++i)
        pcx->palette[i] = zmColorEncode(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    // Writers leave the header palette of 1-bit files empty (both entries
    // black); such a palette cannot show the image, readers take black and white.
    if (pcx->totalBits == 1 && pcx->palette[0] == pcx->palette[1])
        pcx->palette[1] = zmColorEncode(255, 255, 255);
    return ZM_ERR_NONE;
}

// How the total bits are laid out in the stored line.
int storedPlanes(int totalBits) { return totalBits == 4 ? 4 : totalBits == 24 ? 3 : 1; }
// Example: 4 total bits are four planes of 1 bit, and 24 are three planes of 8 bits; 1 and 8 bits
// are a single plane.
int bitsInPlane(int totalBits) { return totalBits == 4 ? 1 : totalBits == 24 ? 8 : totalBits; }

int pcxReadImageInfo(zmFormat* format, int)
{
    zmFormatPCX* pcx = self(format);
    pcx->fileDataType = ZM_BYTE;
    // Offset 3 is the bits-per-plane byte, followed by six 16-bit words at bytes 4 to 15.
    zmBinFileSeekTo(pcx->handle, 3);
    unsigned char bitsPerPlane = 0;
    uint16_t window[6];  // xmin, ymin, xmax, ymax, horizontal and vertical resolution
    if (zmBinFileError(pcx->handle) || !zmBinFileReadAll(pcx->handle, &bitsPerPlane, 1, 1) ||
        !zmBinFileReadAll(pcx->handle, window, 6, 2))
        return ZM_ERR_ACCESS;
    // The window bounds are inclusive, so xmin 0 and xmax 639 give a width of 640; reversed bounds
    // are rejected.
    if (window[2] < window[0] || window[3] < window[1])
        return ZM_ERR_DATA;
    pcx->width = window[2] - window[0] + 1;
    pcx->height = window[3] - window[1] + 1;
    // The screen origin is only kept as an attribute when both coordinates are nonzero.
    if (window[0] && window[1]) {
        zmFileSetAttribute(pcx, "XScreen", ZM_USHORT, 1, &window[0]);
        zmFileSetAttribute(pcx, "YScreen", ZM_USHORT, 1, &window[1]);
    }
    // A zero in either resolution word means no resolution, so both must be set for the DPI
    // attributes to be written.
    if (window[4] && window[5]) {
        float resolution[2] = {float(window[4]), float(window[5])};
        zmFileSetAttribute(pcx, "XResolution", ZM_FLOAT, 1, &resolution[0]);
        zmFileSetAttribute(pcx, "YResolution", ZM_FLOAT, 1, &resolution[1]);
        zmFileSetAttribute(pcx, "ResolutionUnit", ZM_BYTE, 4, "DPI");
    }
    // After the window the file position is 16; skipping 48 palette bytes and the reserved byte
    // lands on the plane count at 65, followed by bytes per plane line at 66.
    zmBinFileSeekOffset(pcx->handle, 49);  // header palette and reserved byte
    unsigned char planes = 0;
    uint16_t bytesPerPlaneLine = 0;
    if (zmBinFileError(pcx->handle) || !zmBinFileReadAll(pcx->handle, &planes, 1, 1) ||
        !zmBinFileReadAll(pcx->handle, &bytesPerPlaneLine, 1, 2))
        return ZM_ERR_ACCESS;
    pcx->totalBits = bitsPerPlane * planes;
    // This is widened to 64 bits before the multiply, because bytes per plane line can be up to
    // 65535 and there can be up to 255 planes.
    pcx->storedLineBytes = int64_t(bytesPerPlaneLine) * planes;
    switch (pcx->totalBits) {
    case 1:
        pcx->fileColorMode = ZM_MAP;
        // 1-bit lines are packed eight pixels a byte, and bitConversion marks them for the
        // framework to unpack.
        pcx->bitConversion = 1;
        break;
    case 4:
    case 8: pcx->fileColorMode = ZM_MAP; break;
    case 24: pcx->fileColorMode = ZM_RGB | ZM_PACKED; break;
    default: return ZM_ERR_DATA;
    }
    // Each stored plane must hold the width: 4 bits are read as four 1-bit
    // planes and 24 as three byte planes, whatever the header's split.
    const int64_t planeBytes = pcx->storedLineBytes / storedPlanes(pcx->totalBits);
    // Example: a 100-pixel 4-bit line stored as 52 bytes gives 13 bytes per plane, and 104 bits
    // cover the 100 pixels; 12 bytes per plane would be refused.
    if (planeBytes * 8 < int64_t(pcx->width) * bitsInPlane(pcx->totalBits))
        return ZM_ERR_DATA;
    pcx->fileColorMode |= ZM_TOPDOWN;
    // This gives 2, 16 or 256 palette entries for 1, 4 or 8 bits.
    if (pcx->totalBits <= 8)
        pcx->paletteCount = 1 << pcx->totalBits;
    // The stored line is read behind the line and rebuilt at its start.
    pcx->extraSize = pcx->storedLineBytes + 2;
    // Only paletted depths read a palette; 24-bit images have none.
    return pcx->totalBits <= 8 ? readPalette(pcx) : ZM_ERR_NONE;
}

// Four bit planes of planeBytes each into one index a pixel.
void zmPcxPlanesToNibbles(unsigned char* out, const unsigned char* stored, int64_t planeBytes, int width)
{
    for (int x = 0; x < width; ++x) {
        // Pixels are most significant bit first: x 10 is byte 1, bit 5.
        int64_t column = x >> 3;
        int bit = 7 - (x & 7);
        unsigned char v = 0;
        for (int plane = 0; plane < 4; ++plane)
            v |= (unsigned char)(((stored[plane * planeBytes + column] >> bit) & 1) << plane);
        out[x] = v;
    }
}

// Red, green and blue planes of planeBytes each into interleaved pixels.
void zmPcxPlanesToRgb(unsigned char* out, const unsigned char* stored, int64_t planeBytes, int width)
{
    const unsigned char* red = stored;
    const unsigned char* green = stored + planeBytes;
    const unsigned char* blue = stored + 2 * planeBytes;
    for (int x = 0; x < width; ++x) {
        out[3 * x] = red[x];
        out[3 * x + 1] = green[x];
        out[3 * x + 2] = blue[x];
    }
}

void zmPcxRgbToPlanes(unsigned char* planes, const unsigned char* rgb, int64_t planeBytes, int width)
{
    for (int x = 0; x < width; ++x) {
        planes[x] = rgb[3 * x];
        planes[planeBytes + x] = rgb[3 * x + 1];
        planes[2 * planeBytes + x] = rgb[3 * x + 2];
    }
}

int pcxReadImageData(zmFormat* format, void* data)
{
    zmFormatPCX* pcx = self(format);
    zmCounterTotal(pcx->counter, pcx->height, "Reading PCX...");
    // Pixel lines start right after the 128-byte header.
    zmBinFileSeekTo(pcx->handle, headerSize);
    if (zmBinFileError(pcx->handle))
        return ZM_ERR_ACCESS;
    const int64_t stored = pcx->storedLineBytes;
    const int64_t lineSize = zmImageLineSize(pcx->width, pcx->fileColorMode, pcx->fileDataType);
    const int64_t planeBytes = stored / storedPlanes(pcx->totalBits);
    // Combined planes are rebuilt at the start from a copy behind the line;
    // 1 and 8-bit lines are read in place.
    const bool rebuild = pcx->totalBits == 4 || pcx->totalBits == 24;
    // For 4 and 24 bits, the stored planes are read behind the line, so that the rebuilt pixels
    // written at the start never overwrite stored bytes that are still to be read.
    unsigned char* target = rebuild ? pcx->lineBuffer + lineSize : pcx->lineBuffer;
    if (pcx->encoding)
        zmByteSourceInit(&pcx->source, pcx->handle);
    int error = ZM_ERR_NONE;
    for (int line = 0; line < pcx->height; ++line) {
        // Each line decodes exactly the stored length, padding included, so the next line starts
        // where PCX places it.
        bool ok = pcx->encoding ? zmPcxRleDecodeLine(&pcx->source, target, stored)
                                : zmBinFileReadAll(pcx->handle, target, size_t(stored), 1);
        if (!ok) {
            error = ZM_ERR_ACCESS;
            // Breaking out instead of returning lets the byte source below be released on every
            // path.
            break;
        }
        if (pcx->totalBits == 4)
            zmPcxPlanesToNibbles(pcx->lineBuffer, target, planeBytes, pcx->width);
        else if (pcx->totalBits == 24)
            zmPcxPlanesToRgb(pcx->lineBuffer, target, planeBytes, pcx->width);
        // This hands the rebuilt line in lineBuffer to the caller's image at this line.
        zmFileLineBufferRead(pcx, data, line, 0);
        if (!zmCounterInc(pcx->counter)) {
            error = ZM_ERR_COUNTER;
            break;
        }
    }
    if (pcx->encoding)
        zmByteSourceRelease(&pcx->source);
    return error;
}

// Resolutions in dots per inch from the attributes, or 0 and 0.
void writtenResolution(zmFormatPCX* pcx, uint16_t* x, uint16_t* y)
{
    *x = *y = 0;
    double xv, yv;
    const char* unit = zmAttribText(pcx->attribTable, "ResolutionUnit", nullptr);
    if (!unit || !zmAttribNumber(pcx->attribTable, "XResolution", 0, &xv) ||
        !zmAttribNumber(pcx->attribTable, "YResolution", 0, &yv))
        return;
    // Any unit other than DPI is taken as per centimetre: 100 per cm becomes 254 DPI, clamped to
    // the 16-bit range.
    double scale = zmStrEqual(unit, "DPI") ? 1.0 : centimetresPerInch;
    *x = uint16_t(zmClampToInteger(xv * scale, 0, 0xFFFF));
    *y = uint16_t(zmClampToInteger(yv * scale, 0, 0xFFFF));
}

uint16_t screenOrigin(zmFormatPCX* pcx, const char* name)
{
    double value = 0;
    // A missing attribute leaves 0, so the origin defaults to 0.
    zmAttribNumber(pcx->attribTable, name, 0, &value);
    return uint16_t(zmClampToInteger(value, 0, 0xFFFF));
}

int64_t lineSizeOf(zmFormatPCX* pcx) { return zmImageLineSize(pcx->width, pcx->fileColorMode, pcx->fileDataType); }

// Where the coded line goes when writing: behind the line and the stored
// line (which 24-bit lines build behind the line; the others in place, and
// padding can make them longer than the line).
int64_t codedOffset(zmFormatPCX* pcx)
{
    if (pcx->totalBits == 24)
        return lineSizeOf(pcx) + pcx->storedLineBytes;
    // Example: a 9-byte line stored as 10 bytes puts the coded line at offset 10.
    return std::max(lineSizeOf(pcx), pcx->storedLineBytes);
}

int pcxWriteImageInfo(zmFormat* format)
{
    zmFormatPCX* pcx = self(format);
    pcx->fileDataType = ZM_BYTE;
    // Any compression other than NONE is written as run-length coding.
    pcx->encoding = zmStrEqual(pcx->compression, "NONE") ? 0 : 1;
    pcx->version = versionWritten;
    const int space = pcx->userColorMode & 0xFF;
    int planes = 1;
    if (space == ZM_BINARY) {
        pcx->fileColorMode = ZM_BINARY;
        pcx->totalBits = 1;
        pcx->bitConversion = 1;
    } else if (space == ZM_RGB) {
        pcx->fileColorMode = ZM_RGB | ZM_PACKED;
        pcx->totalBits = 24;
        planes = 3;
    } else {
        // Every other colour space is written as one 8-bit plane, with its palette appended at the
        // end of the file.
        pcx->fileColorMode = space;
        pcx->totalBits = 8;
    }
    pcx->fileColorMode |= ZM_TOPDOWN;
    // Bytes per plane line come from the width and the bits per plane, with an alignment of 2; the
    // header stores it and the window in 16 bits, hence the 0xFFFF limits.
    const int64_t planeBytes = zmFileLineSizeAligned(pcx->width, pcx->totalBits / planes, 2);
    if (planeBytes > 0xFFFF || pcx->width > 0xFFFF || pcx->height > 0xFFFF)
        return ZM_ERR_DATA;
    pcx->storedLineBytes = planeBytes * planes;
    // The extra space holds the stored line behind the line when needed, then the worst-case
    // run-length output, plus two bytes.
    pcx->extraSize = codedOffset(pcx) - lineSizeOf(pcx) + zmPcxRleEncodedMax(pcx->storedLineBytes) + 2;

    // Zero initialization leaves the reserved and trailing header fields as zero.
    unsigned char header[headerSize] = {};
    uint16_t xmin = screenOrigin(pcx, "XScreen"), ymin = screenOrigin(pcx, "YScreen");
    uint16_t xres, yres;
    writtenResolution(pcx, &xres, &yres);
    uint16_t words[6] = {xmin, ymin, uint16_t(xmin + pcx->width - 1), uint16_t(ymin + pcx->height - 1), xres, yres};
    header[0] = manufacturer;
    header[1] = (unsigned char)pcx->version;
    header[2] = (unsigned char)pcx->encoding;
    header[3] = (unsigned char)(pcx->totalBits / planes);
    for (int i = 0; i < 6; ++i) {
        // The six words are written low byte first at bytes 4 to 15.
        header[4 + 2 * i] = (unsigned char)(words[i] & 0xFF);
        header[5 + 2 * i] = (unsigned char)(words[i] >> 8);
    }
    // The 48-byte header palette always gets the default 16 colours, and 1-bit files then
    // overwrite the first two entries.
    std::memcpy(header + headerPaletteOffset, defaultPalette, sizeof defaultPalette);
    // Other readers colour 1-bit files from the header palette: black and
    // white there, not the default's black and blue.
    if (pcx->totalBits == 1)
        for (int i = 0; i < 2 && i < pcx->paletteCount; ++i) {
            unsigned char* entry = header + headerPaletteOffset + 3 * i;
            zmColorDecode(&entry[0], &entry[1], &entry[2], pcx->palette[i]);
        }
    // This writes the plane count at byte 65, then bytes per plane line as a little-endian word at
    // 66 and 67.
    header[65] = (unsigned char)planes;
    header[66] = (unsigned char)(planeBytes & 0xFF);
    header[67] = (unsigned char)(planeBytes >> 8);
    return zmBinFileWriteAll(pcx->handle, header, headerSize, 1) ? ZM_ERR_NONE : ZM_ERR_ACCESS;
}

int zmPcxWritePalette(zmFormatPCX* pcx)
{
    // The marker comes first; palette entries beyond paletteCount stay zero.
    unsigned char bytes[1 + endPaletteSize] = {paletteMarker};
    for (int i = 0; i < pcx->paletteCount; ++i)
        zmColorDecode(&bytes[1 + 3 * i], &bytes[2 + 3 * i], &bytes[3 + 3 * i], pcx->palette[i]);
    return zmBinFileWriteAll(pcx->handle, bytes, sizeof bytes, 1) ? ZM_ERR_NONE : ZM_ERR_ACCESS;
}

int pcxWriteImageData(zmFormat* format, void* data)
{
    zmFormatPCX* pcx = self(format);
    zmCounterTotal(pcx->counter, pcx->height, "Writing PCX...");
    zmBinFileSeekTo(pcx->handle, headerSize);
    if (zmBinFileError(pcx->handle))
        return ZM_ERR_ACCESS;
    const int64_t stored = pcx->storedLineBytes;
    // These are the bytes of a plane that hold real pixels: 10 pixels at 1 bit need (10 + 7) / 8 =
    // 2.
    const int64_t used = (int64_t(pcx->width) * bitsInPlane(pcx->totalBits) + 7) / 8;
    // The 24-bit planes are built behind the packed RGB line so that the source is not
    // overwritten; the other depths are already in stored order.
    unsigned char* storedLine = pcx->totalBits == 24 ? pcx->lineBuffer + lineSizeOf(pcx) : pcx->lineBuffer;
    unsigned char* coded = pcx->lineBuffer + codedOffset(pcx);
    for (int line = 0; line < pcx->height; ++line) {
        zmFileLineBufferWrite(pcx, data, line, 0);
        if (pcx->totalBits == 24) {
            const int64_t planeBytes = stored / 3;
            for (int plane = 0; plane < 3; ++plane)
                std::memset(storedLine + plane * planeBytes + used, 0, size_t(planeBytes - used));
            zmPcxRgbToPlanes(storedLine, pcx->lineBuffer, planeBytes, pcx->width);
        } else {
            std::memset(storedLine + used, 0, size_t(stored - used));
            // Example: 10 pixels in 2 bytes leave 6 unused bits, and the mask 0xC0 keeps only the
            // two real pixels in the last byte.
            int spare = int(used * 8 - int64_t(pcx->width) * pcx->totalBits);
            if (spare > 0)
                storedLine[used - 1] &= (unsigned char)(0xFF << spare);
        }
        bool ok;
        if (pcx->encoding) {
            // The coded bytes go to their own area behind the stored line, and only n of them are
            // written.
            int64_t n = zmPcxRleEncodeLine(coded, storedLine, stored);
            ok = zmBinFileWriteAll(pcx->handle, coded, size_t(n), 1);
        } else {
            ok = zmBinFileWriteAll(pcx->handle, storedLine, size_t(stored), 1);
        }
        if (!ok)
            return ZM_ERR_ACCESS;
        if (!zmCounterInc(pcx->counter))
            return ZM_ERR_COUNTER;
    }
    // 8-bit files end with the 256-colour palette, which readPalette finds 769 bytes from the end.
    return pcx->totalBits == 8 ? zmPcxWritePalette(pcx) : ZM_ERR_NONE;
}

// These are the driver entry points; Close, Handle and CanWrite come from the shared binary-file
// driver.
const zmFormatOps pcxOps = {
    .Open = pcxOpen,
    .New = pcxNew,
    .Close = zmBinFileFormatClose,
    .Handle = zmBinFileFormatHandle,
    .ReadImageInfo = pcxReadImageInfo,
    .ReadImageData = pcxReadImageData,
    .WriteImageInfo = pcxWriteImageInfo,
    .WriteImageData = pcxWriteImageData,
    .CanWrite = zmBinFileFormatCanWriteBytes,
};

}  // namespace

// Each call makes a fresh driver object bound to these ops and this description.
zmFormat* zmFormatPCXFactory() { return new zmFormatPCX(&pcxOps, pcxDescription); }
