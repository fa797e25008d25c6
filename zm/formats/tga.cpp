// Truevision TGA files: colour-mapped, true-colour and grey images, raw or
// run-length coded, with the 2.0 extension area and footer; little endian.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>

#include "zm/formats/binfile_driver.h"
#include "zm/formats/codec_attrib.h"
#include "zm/formats/raster_rle.h"
#include "zm/zm_format.h"

namespace {

// Compression names for TGA; tgaOpen copies one of these spellings into the format, and
// tgaWriteImageInfo compares the format's compression text with "RLE".
const char* const tgaCompressions[] = {"NONE", "RLE"};

// canSequence is 0, and both tgaOpen and tgaNew set imageCount to 1, so a file holds one image.
const zmFormatDescription tgaDescription = {
    .formatName = "TGA",
    .description = "Truevision Graphics Adapter File",
    .extensions = "*.tga;*.icb;*.vst;*.tpic;",
    .compressions = tgaCompressions,
    .compressionCount = int(std::size(tgaCompressions)),
    .canSequence = 0,
};

// Bytes of the fixed header; tgaOpen checks the first three and tgaReadImageInfo reads the
// remaining fifteen from offset 3.
constexpr int headerSize = 18;
// Image types; the run-length ones are the raw ones + 8.
constexpr int typeMapped = 1;
constexpr int typeTrueColor = 2;
constexpr int typeGray = 3;
constexpr int typeRleOffset = 8;
// Bit 5 of the image descriptor byte: when set, the first stored line is the top one; when clear,
// lines run from the bottom up.
constexpr unsigned char descriptorTopDown = 0x20;
// Extension area and footer of TGA 2.0.
constexpr int extensionSize = 495;
// The footer holds a 4-byte extension offset, a 4-byte developer offset, then the 18-byte
// signature.
constexpr int footerSize = 26;
// The signature is compared over all 18 bytes, terminating zero included, so longer text in the
// same place does not match.
constexpr char footerSignature[18] = "TRUEVISION-XFILE.";
constexpr int fieldSize = 41;      // author, job name, software: 40 characters and a zero
// The description is stored as four lines of 81 bytes each: 80 characters and a zero.
constexpr int commentLines = 4;
constexpr int commentLineSize = 81;
// Largest value of the 16-bit gamma numerator and denominator.
constexpr uint32_t fractionMax = 0xFFFF;

// Driver state shared by the read and write paths: header fields kept by tgaOpen or set by
// tgaWriteImageInfo, then used again by the data procedures.
struct zmFormatTGA : zmBinFileFormat {
    // Length of the image ID (title) that follows the header, 0 to 255.
    int idLength = 0;
    // 1 when the file carries a colour map, 0 otherwise.
    int mapType = 0;
    // Raw image type from the header: 1 to 3, or 9 to 11 for run-length coding.
    int imageType = 0;
    // Bits per colour map entry; 15 is stored here as 16.
    int mapEntrySize = 0;
    // Bits per pixel after tgaReadImageInfo's checks: 8, 16, 24 or 32.
    int pixelDepth = 0;
    // Buffered reader over the file handle, set up only for run-length data and only for the span
    // of tgaReadImageData.
    zmByteSource source;

    using zmBinFileFormat::zmBinFileFormat;
};

// Format objects given to these procedures come from zmFormatTGAFactory, which is what makes this
// downcast hold.
zmFormatTGA* self(zmFormat* format) { return static_cast<zmFormatTGA*>(format); }

// Types 9, 10 and 11 are the run-length forms of types 1, 2 and 3.
bool isRle(int imageType) { return imageType > typeRleOffset; }
// Example: 10 gives 2 (true colour), and 2 stays 2.
int baseType(int imageType) { return isRle(imageType) ? imageType - typeRleOffset : imageType; }

int tgaOpen(zmFormat* format, const char* fileName)
{
    zmFormatTGA* tga = self(format);
    // The file is opened with little-endian byte order for the binary file helpers.
    if (int error = zmBinFileFormatOpen(tga, fileName, ZM_LITTLE_ENDIAN))
        return error;
    unsigned char bytes[3];  // ID length, colour map type, image type
    // Only the first three header bytes decide whether the file is taken; the rest of the header
    // is read later by tgaReadImageInfo.
    if (!zmBinFileReadAll(tga->handle, bytes, 3, 1))
        return zmBinFileFormatRefuse(tga, ZM_ERR_ACCESS);
    const int base = baseType(bytes[2]);
    // Accepts types 1 to 3 and 9 to 11; 0 and every other value are refused.
    const bool knownType = (bytes[2] >= typeMapped && bytes[2] <= typeGray) ||
                           (bytes[2] >= typeMapped + typeRleOffset && bytes[2] <= typeGray + typeRleOffset);
    // Refused: a map type above 1, an unknown image type, or a colour-mapped type with no map.
    // Example: bytes 0, 0, 1 give ZM_ERR_FORMAT.
    if (bytes[1] > 1 || !knownType || (bytes[1] == 0 && base == typeMapped))
        return zmBinFileFormatRefuse(tga, ZM_ERR_FORMAT);
    tga->idLength = bytes[0];
    tga->mapType = bytes[1];
    tga->imageType = bytes[2];
    // The compression text follows the image type, so a caller sees "RLE" for types 9 to 11.
    std::strcpy(tga->compression, isRle(tga->imageType) ? "RLE" : "NONE");
    tga->imageCount = 1;
    return ZM_ERR_NONE;
}

int tgaNew(zmFormat* format, const char* fileName)
{
    zmFormatTGA* tga = self(format);
    if (int error = zmBinFileFormatNew(tga, fileName, ZM_LITTLE_ENDIAN))
        return error;
    tga->imageCount = 1;
    return ZM_ERR_NONE;
}

// A 16-bit pixel (x, then 5 bits each of red, green, blue) as bytes.
void from16(uint16_t v, unsigned char* rgb)
{
    // Each 5-bit channel moves to the top of its byte, so 0..31 becomes 0..248; example: 0x7FFF
    // gives 248, 248, 248.
    rgb[0] = (unsigned char)((v & 0x7C00) >> 7);
    rgb[1] = (unsigned char)((v & 0x3E0) >> 2);
    rgb[2] = (unsigned char)((v & 31) * 8);
}

// Pixels of the file (16 bits little endian, or blue, green, red (, alpha))
// to red, green, blue (, alpha) and back; 16 bits only when reading.
void zmTgaSwapLine(unsigned char* line, int width, int depth)
{
    // Pixels grow from 2 to 3 bytes in place, so the loop runs from the last pixel back. Each
    // pixel is read before it is written, and pixels not yet read lie below byte 2x, so no input
    // is lost; the buffer must hold 3 bytes per pixel.
    if (depth == 16) {
        for (int x = width - 1; x >= 0; --x)
            from16(uint16_t(line[2 * x] | line[2 * x + 1] << 8), line + 3 * x);
    } else if (depth == 24 || depth == 32) {
        // For 24 and 32 bits the first and third bytes of each pixel trade places and alpha stays
        // put; the same swap serves both directions. Eight-bit lines are left as they are.
        const int size = depth / 8;
        for (int x = 0; x < width; ++x)
            std::swap(line[size * x], line[size * x + 2]);
    }
}

// The colour map of `count` entries: the first 256 are kept.
int readColorMap(zmFormatTGA* tga, int count)
{
    // Only the first zmPaletteMax entries go into the palette.
    const int kept = std::min(count, zmPaletteMax);
    // Bytes per entry, rounded up: 16 bits give 2, 24 give 3, 32 give 4.
    const int entryBytes = (tga->mapEntrySize + 7) / 8;
    // Large enough for the most entries kept at the widest entry, 4 bytes.
    unsigned char bytes[zmPaletteMax * 4];
    if (!zmBinFileReadAll(tga->handle, bytes, size_t(kept) * size_t(entryBytes), 1))
        return ZM_ERR_ACCESS;
    for (int i = 0; i < kept; ++i) {
        const unsigned char* e = bytes + i * entryBytes;
        // Two-byte entries are 5-5-5 colour; 3- and 4-byte entries are blue, green, red, and a
        // fourth byte is ignored.
        if (entryBytes == 2) {
            unsigned char rgb[3];
            from16(uint16_t(e[0] | e[1] << 8), rgb);
            tga->palette[i] = zmColorEncode(rgb[0], rgb[1], rgb[2]);
        } else {
            tga->palette[i] = zmColorEncode(e[2], e[1], e[0]);
        }
    }
    tga->paletteCount = kept;
    // Entries past those kept are skipped, (count - kept) x entryBytes bytes, so the file ends up
    // at the first pixel.
    zmBinFileSeekOffset(tga->handle, int64_t(count - kept) * entryBytes);
    return zmBinFileError(tga->handle) ? ZM_ERR_ACCESS : ZM_ERR_NONE;
}

// A fixed text field as an attribute, when it is not empty.
void setTextField(zmFormatTGA* tga, const char* name, const unsigned char* field, size_t size)
{
    // A zero first byte marks the field as unset, and no attribute is made.
    if (!field[0])
        return;
    // strnlen stops at size, so a field that has no zero still gives at most size characters.
    std::string text(reinterpret_cast<const char*>(field), strnlen(reinterpret_cast<const char*>(field), size));
    // The attribute's count includes the terminating zero.
    zmFileSetAttribute(tga, name, ZM_BYTE, int(text.size()) + 1, text.c_str());
}

uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// The stored date as the runtime's text of that local time.
void setDate(zmFormatTGA* tga, const unsigned char* date)
{
    // The date is six little-endian 16-bit values: month, day, year, hour, minute, second.
    const int month = le16(date), day = le16(date + 2), year = le16(date + 4);
    // An all-zero date means none was stored.
    if (!month && !day && !year)
        return;
    std::tm calendar = {};
    // std::tm counts months from 0 and years from 1900; example: 7, 4, 2001 gives tm_mon 6 and
    // tm_year 101.
    calendar.tm_mon = month - 1;
    calendar.tm_mday = day;
    calendar.tm_year = year - 1900;
    calendar.tm_hour = le16(date + 6);
    calendar.tm_min = le16(date + 8);
    calendar.tm_sec = le16(date + 10);
    // -1 lets mktime decide daylight saving; mktime also normalises out-of-range fields.
    calendar.tm_isdst = -1;
    std::time_t when = std::mktime(&calendar);
    char text[64];
    std::tm local;
    // The time passes through local time only to get asctime's text; on failure no attribute is
    // set.
    if (!localtime_r(&when, &local) || !asctime_r(&local, text))
        return;
    size_t length = std::strlen(text);
    // asctime's text ends with a newline, which is dropped.
    if (length && text[length - 1] == '\n')
        text[--length] = 0;
    zmFileSetAttribute(tga, "DateTimeModified", ZM_BYTE, int(length) + 1, text);
}

// The extension area named by the footer: author, comments, date, job,
// software, version and gamma.
bool readExtension(zmFormatTGA* tga)
{
    // 26 bytes back from the end is the footer's extension offset.
    zmBinFileSeekFrom(tga->handle, -footerSize);
    uint32_t offset = 0;
    if (zmBinFileError(tga->handle) || !zmBinFileReadAll(tga->handle, &offset, 1, 4))
        return false;
    if (offset == 0)
        return true;  // a footer without extension area
    unsigned char area[extensionSize];
    zmBinFileSeekTo(tga->handle, offset);
    if (zmBinFileError(tga->handle) || !zmBinFileReadAll(tga->handle, area, sizeof area, 1))
        return false;
    const unsigned char* at = area + 2;  // past the size
    setTextField(tga, "Author", at, fieldSize);
    at += fieldSize;
    // The description is made only when the first comment line is non-empty; the four lines are
    // joined with nothing between them, each cut at its zero or at 81 bytes.
    if (at[0]) {
        std::string comments;
        for (int line = 0; line < commentLines; ++line) {
            const char* text = reinterpret_cast<const char*>(at + line * commentLineSize);
            comments.append(text, strnlen(text, commentLineSize));
        }
        zmFileSetAttribute(tga, "Description", ZM_BYTE, int(comments.size()) + 1, comments.c_str());
    }
    // The date follows the size (2), author (41) and comments (324), so it starts at offset 367.
    at += commentLines * commentLineSize;
    setDate(tga, at);
    at += 12;
    setTextField(tga, "JobName", at, fieldSize);
    at += fieldSize + 6;  // and the job time
    setTextField(tga, "Software", at, fieldSize);
    at += fieldSize;
    // The version is stored times 100, followed by a letter.
    const int version = le16(at);
    if (version) {
        char text[64];
        // One byte is held back for the letter; example: 250 with 'b' gives "2.500000b", and a
        // zero letter leaves just the number.
        int length = std::snprintf(text, sizeof text - 1, "%f", version / 100.0);
        text[length] = char(at[2]);
        text[length + 1] = 0;
        zmFileSetAttribute(tga, "SoftwareVersion", ZM_BYTE, int(std::strlen(text)) + 1, text);
    }
    at += 3 + 8;  // version letter, key colour, pixel aspect ratio
    const int numerator = le16(at), denominator = le16(at + 2);
    // Gamma is set only when both terms are nonzero; example: 22 and 10 give 2.2.
    if (numerator && denominator) {
        float gamma = float(numerator) / float(denominator);
        zmFileSetAttribute(tga, "Gamma", ZM_FLOAT, 1, &gamma);
    }
    // true both when the area was parsed and when it is absent.
    return true;
}

int readFooter(zmFormatTGA* tga)
{
    // The position is saved because tgaReadImageData goes on reading pixels from here once the end
    // of the file has been visited.
    const int64_t position = zmBinFileTell(tga->handle);
    char footer[18];
    zmBinFileSeekFrom(tga->handle, -int64_t(sizeof footer));
    // Only files ending in the signature are searched for an extension area; others are read
    // without these attributes.
    bool signed2 = !zmBinFileError(tga->handle) && zmBinFileReadAll(tga->handle, footer, sizeof footer, 1) &&
                   std::memcmp(footer, footerSignature, sizeof footer) == 0;
    // Only a signed footer whose extension area cannot be read counts as an error.
    if (signed2 && !readExtension(tga))
        return ZM_ERR_ACCESS;
    zmBinFileSeekTo(tga->handle, position);
    return zmBinFileError(tga->handle) ? ZM_ERR_ACCESS : ZM_ERR_NONE;
}

int tgaReadImageInfo(zmFormat* format, int)
{
    zmFormatTGA* tga = self(format);
    tga->fileDataType = ZM_BYTE;
    const int base = baseType(tga->imageType);
    switch (base) {
    case typeMapped: tga->fileColorMode = ZM_MAP; break;
    case typeTrueColor: tga->fileColorMode = ZM_RGB | ZM_PACKED; break;
    case typeGray: tga->fileColorMode = ZM_GRAY; break;
    default: return ZM_ERR_DATA;
    }
    // Offsets below are counted from byte 3: map length at 2, entry size at 4, origin at 5 and 7,
    // width at 9, height at 11, depth at 13, descriptor at 14.
    unsigned char header[headerSize - 3];  // from the first colour map entry on
    zmBinFileSeekTo(tga->handle, 3);
    if (zmBinFileError(tga->handle) || !zmBinFileReadAll(tga->handle, header, sizeof header, 1))
        return ZM_ERR_ACCESS;
    const int mapLength = le16(header + 2);
    // 15-bit entries take 2 bytes, like 16-bit ones, and decode the same way.
    tga->mapEntrySize = header[4] == 15 ? 16 : header[4];
    // Only a colour-mapped image uses its map; others pass over it.
    const bool useMap = tga->mapType == 1 && base == typeMapped;
    if (useMap && tga->mapEntrySize != 16 && tga->mapEntrySize != 24 && tga->mapEntrySize != 32)
        return ZM_ERR_DATA;
    const uint16_t origin[2] = {le16(header + 5), le16(header + 7)};
    // The origin attributes are set only when both coordinates are nonzero.
    if (origin[0] && origin[1]) {
        zmFileSetAttribute(tga, "XScreen", ZM_USHORT, 1, &origin[0]);
        zmFileSetAttribute(tga, "YScreen", ZM_USHORT, 1, &origin[1]);
    }
    tga->width = le16(header + 9);
    tga->height = le16(header + 11);
    int depth = header[13];
    // Only true colour may exceed 8 bits per pixel.
    if (depth > 8 && base != typeTrueColor)
        return ZM_ERR_DATA;
    if (depth == 15)
        depth = 16;
    // Accepted: true colour at 16 (or 15), 24 or 32 bits; mapped and grey at 8.
    if ((base == typeTrueColor && depth != 16 && depth != 24 && depth != 32) || (base != typeTrueColor && depth != 8))
        return ZM_ERR_DATA;
    tga->pixelDepth = depth;
    // At 32 bits the fourth byte of each pixel is alpha.
    if (depth == 32)
        tga->fileColorMode |= ZM_ALPHA;
    if (header[14] & descriptorTopDown)
        tga->fileColorMode |= ZM_TOPDOWN;
    // The image ID follows the header and is at most 255 bytes, so title has room for its zero.
    if (tga->idLength) {
        char title[256];
        if (!zmBinFileReadAll(tga->handle, title, size_t(tga->idLength), 1))
            return ZM_ERR_ACCESS;
        title[tga->idLength] = 0;
        zmFileSetAttribute(tga, "Title", ZM_BYTE, tga->idLength + 1, title);
    }
    // The map follows the ID; it is read or skipped here so the file stands at the image data.
    if (useMap) {
        int error = readColorMap(tga, mapLength);
        if (error != ZM_ERR_NONE)
            return error;
    } else if (tga->mapType == 1) {
        zmBinFileSeekOffset(tga->handle, (int64_t(mapLength) * header[4] + 7) / 8);
        if (zmBinFileError(tga->handle))
            return ZM_ERR_ACCESS;
    }
    // Reading needs no room past the line buffer.
    tga->extraSize = 0;
    // The footer is read last, and it restores the file position before returning.
    return readFooter(tga);
}

int tgaReadImageData(zmFormat* format, void* data)
{
    zmFormatTGA* tga = self(format);
    zmCounterTotal(tga->counter, tga->height, "Reading TGA...");
    // Sixteen-bit lines take 2 bytes per pixel in the file but 3 in the buffer after expansion, so
    // fewer bytes than lineSize are read.
    const size_t stored = tga->pixelDepth == 16 ? size_t(tga->width) * 2 : size_t(tga->lineSize);
    const bool rle = isRle(tga->imageType);
    // One byte source serves all lines, so decoding of each line carries on from where the
    // previous one stopped.
    if (rle)
        zmByteSourceInit(&tga->source, tga->handle);
    int error = ZM_ERR_NONE;
    for (int line = 0; line < tga->height; ++line) {
        // The decoder is given the bytes per pixel, e.g. 2 for 16-bit pixels.
        bool ok = rle ? zmTgaRleDecodeLine(&tga->source, tga->lineBuffer, tga->width, tga->pixelDepth / 8)
                      : zmBinFileReadAll(tga->handle, tga->lineBuffer, stored, 1);
        if (!ok) {
            error = ZM_ERR_ACCESS;
            break;
        }
        // File order becomes red, green, blue before the line is handed to the library.
        zmTgaSwapLine(tga->lineBuffer, tga->width, tga->pixelDepth);
        zmFileLineBufferRead(tga, data, line, 0);
        if (!zmCounterInc(tga->counter)) {
            error = ZM_ERR_COUNTER;
            break;
        }
    }
    // Reached on the error paths too, since break only leaves the loop.
    if (rle)
        zmByteSourceRelease(&tga->source);
    return error;
}

uint16_t attribUshort(zmFormatTGA* tga, const char* name)
{
    double value = 0;
    zmAttribNumber(tga->attribTable, name, 0, &value);
    // Limited to the 16-bit header field, 0 to 65535.
    return uint16_t(zmClampToInteger(value, 0, 0xFFFF));
}

int tgaWriteImageInfo(zmFormat* format)
{
    zmFormatTGA* tga = self(format);
    const bool rle = zmStrEqual(tga->compression, "RLE");
    tga->fileDataType = ZM_BYTE;
    tga->mapType = 0;
    tga->mapEntrySize = 0;
    // Only the colour space in the low byte is kept, so written files have no alpha and store
    // lines bottom first.
    const int space = tga->userColorMode & 0xFF;
    tga->fileColorMode = space;
    tga->pixelDepth = 8;
    // RGB is written as 24-bit true colour and the map as 8-bit indices with 24-bit entries; every
    // other space becomes 8-bit grey.
    if (space == ZM_RGB) {
        tga->pixelDepth = 24;
        tga->fileColorMode |= ZM_PACKED;
        tga->imageType = typeTrueColor;
    } else if (space == ZM_MAP) {
        tga->mapType = 1;
        tga->mapEntrySize = 24;
        tga->imageType = typeMapped;
    } else {
        tga->imageType = typeGray;
        if (space == ZM_BINARY)
            tga->bitConversion = -1;
    }
    if (rle)
        tga->imageType += typeRleOffset;
    // Width and height are 16-bit header fields.
    if (tga->width > 0xFFFF || tga->height > 0xFFFF)
        return ZM_ERR_DATA;
    // For run-length output, worst-case room for one encoded line past the line buffer;
    // tgaWriteImageData codes into lineBuffer + lineSize.
    tga->extraSize = rle ? zmTgaRleEncodedMax(tga->width, tga->pixelDepth / 8) : 0;

    int titleCount = 0, titleType = 0;
    const char* title = static_cast<const char*>(zmFileGetAttribute(tga, "Title", &titleType, &titleCount));
    if (!title || titleType != ZM_BYTE || titleCount < 0)
        titleCount = 0;
    // The ID length is a single byte, so at most 255 title bytes are written.
    tga->idLength = std::min(titleCount, 255);
    unsigned char header[headerSize] = {};
    auto put16 = [&](int at, int v) {
        header[at] = (unsigned char)(v & 0xFF);
        header[at + 1] = (unsigned char)((v >> 8) & 0xFF);
    };
    header[0] = (unsigned char)tga->idLength;
    header[1] = (unsigned char)tga->mapType;
    header[2] = (unsigned char)tga->imageType;
    // Header offsets: 5 map length, 7 entry size, 8 and 10 origin, 12 and 14 size, 16 depth; the
    // first entry index (3) and the descriptor (17) stay 0, so lines are stored bottom first.
    put16(5, tga->paletteCount);
    header[7] = (unsigned char)tga->mapEntrySize;
    put16(8, attribUshort(tga, "XScreen"));
    put16(10, attribUshort(tga, "YScreen"));
    put16(12, tga->width);
    put16(14, tga->height);
    header[16] = (unsigned char)tga->pixelDepth;
    if (!zmBinFileWriteAll(tga->handle, header, headerSize, 1))
        return ZM_ERR_ACCESS;
    if (tga->idLength) {
        unsigned char id[255] = {};
        std::memcpy(id, title, size_t(titleCount < 256 ? titleCount : 254));
        if (!zmBinFileWriteAll(tga->handle, id, size_t(tga->idLength), 1))
            return ZM_ERR_ACCESS;
    }
    if (tga->mapType) {
        // Entries are written as blue, green, red, the order readColorMap expects.
        unsigned char map[zmPaletteMax * 3];
        for (int i = 0; i < tga->paletteCount; ++i)
            zmColorDecode(&map[3 * i + 2], &map[3 * i + 1], &map[3 * i], tga->palette[i]);
        if (!zmBinFileWriteAll(tga->handle, map, size_t(tga->paletteCount) * 3, 1))
            return ZM_ERR_ACCESS;
    }
    return ZM_ERR_NONE;
}

// Nearest fraction with both terms at most 65535 (continued fractions);
// whole numbers and reciprocals of whole numbers come out exactly.
void zmTgaFloatToFraction(float value, uint32_t* numerator, uint32_t* denominator)
{
    *numerator = 0;
    *denominator = 1;
    // Zero, negative, NaN and values above 65535 all leave 0/1.
    if (!(value > 0) || value > float(fractionMax))
        return;
    // Example 0.5: the first term 0 gives 0/1, the rest 0.5 gives x = 2, which gives 1/2, and the
    // rest 0 ends the loop.
    uint64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;  // convergents p/q
    double x = value;
    for (int step = 0; step < 64; ++step) {
        double whole = std::floor(x);
        uint64_t a = uint64_t(whole);
        uint64_t p2 = a * p1 + p0, q2 = a * q1 + q0;
        // When the next convergent would need a term above 16 bits, the last one that fits is
        // kept.
        if (p2 > fractionMax || q2 > fractionMax)
            break;
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
        double rest = x - whole;
        // A remainder near zero means the value has been reached.
        if (rest < 1e-9)
            break;
        x = 1 / rest;
    }
    if (q1 == 0)
        return;
    *numerator = uint32_t(p1);
    *denominator = uint32_t(q1);
}

// A text attribute into a zero-padded field of size bytes (size - 1 kept).
void putText(zmFormatTGA* tga, const char* name, unsigned char* field, size_t size)
{
    int length = 0;
    const char* text = zmAttribText(tga->attribTable, name, &length);
    // At most size - 1 bytes are copied into the zeroed area, so the field keeps a terminating
    // zero; an absent attribute leaves it zero.
    if (text)
        std::memcpy(field, text, std::min(size_t(length), size - 1));
}

// Writes the extension area where the file stands and the footer naming it.
bool zmTgaWriteExtension(zmFormatTGA* tga)
{
    // The extension area starts where the file stands, after the last pixel line, and the footer
    // records this offset.
    const int64_t offset = zmBinFileTell(tga->handle);
    // Zero-initialised, so unset fields, the job time, the key colour, the aspect ratio and the
    // developer offset are all zero.
    unsigned char area[extensionSize + footerSize] = {};
    area[0] = extensionSize & 0xFF;
    area[1] = extensionSize >> 8;
    unsigned char* at = area + 2;
    putText(tga, "Author", at, fieldSize);
    at += fieldSize;
    int length = 0;
    if (const char* text = zmAttribText(tga->attribTable, "Description", &length)) {
        // The text is split into up to four pieces of 80 characters; anything past 320 is dropped.
        // Example: 100 characters give 80 and 20.
        for (int line = 0, done = 0; line < commentLines && done < length; ++line) {
            int piece = std::min(length - done, commentLineSize - 1);
            std::memcpy(at + line * commentLineSize, text + done, size_t(piece));
            done += piece;
        }
    }
    at += commentLines * commentLineSize;
    // The attribute only has to be present: the value written is the current local time, not its
    // text.
    if (zmFileGetAttribute(tga, "DateTimeModified", nullptr, nullptr)) {
        std::time_t now = std::time(nullptr);
        std::tm local;
        if (localtime_r(&now, &local)) {
            const int fields[6] = {local.tm_mon + 1, local.tm_mday, local.tm_year + 1900,
                                   local.tm_hour,    local.tm_min,  local.tm_sec};
            for (int i = 0; i < 6; ++i) {
                at[2 * i] = (unsigned char)(fields[i] & 0xFF);
                at[2 * i + 1] = (unsigned char)(fields[i] >> 8);
            }
        }
    }
    at += 12;
    putText(tga, "JobName", at, fieldSize);
    at += fieldSize + 6;
    putText(tga, "Software", at, fieldSize);
    // Skips the software field (41), the version (3), the key colour (4) and the aspect ratio (4)
    // to reach the gamma terms.
    at += fieldSize + 11;
    double gamma = 0;
    if (zmAttribNumber(tga->attribTable, "Gamma", 0, &gamma)) {
        uint32_t numerator, denominator;
        zmTgaFloatToFraction(float(gamma), &numerator, &denominator);
        // A gamma outside the convertible range gives numerator 0, and the gamma fields stay zero.
        if (numerator) {
            const uint32_t terms[2] = {numerator, denominator};
            for (int i = 0; i < 2; ++i) {
                at[2 * i] = (unsigned char)(terms[i] & 0xFF);
                at[2 * i + 1] = (unsigned char)(terms[i] >> 8);
            }
        }
    }
    unsigned char* footer = area + extensionSize;
    // The low 32 bits of the offset, little endian.
    for (int i = 0; i < 4; ++i)
        footer[i] = (unsigned char)(uint32_t(offset) >> (8 * i));
    // The signature starts at byte 8, after both offsets.
    std::memcpy(footer + 8, footerSignature, sizeof footerSignature);
    return zmBinFileWriteAll(tga->handle, area, sizeof area, 1);
}

int tgaWriteImageData(zmFormat* format, void* data)
{
    zmFormatTGA* tga = self(format);
    zmCounterTotal(tga->counter, tga->height, "Writing TGA...");
    const bool rle = isRle(tga->imageType);
    // The encoded line goes into the room that extraSize reserved after the line buffer.
    unsigned char* coded = tga->lineBuffer + tga->lineSize;
    for (int line = 0; line < tga->height; ++line) {
        zmFileLineBufferWrite(tga, data, line, 0);
        // Reorders pixels into file order in place, so the line buffer no longer holds the
        // library's order.
        zmTgaSwapLine(tga->lineBuffer, tga->width, tga->pixelDepth);
        bool ok;
        if (rle) {
            int64_t n = zmTgaRleEncodeLine(coded, tga->lineBuffer, tga->width, tga->pixelDepth / 8);
            ok = zmBinFileWriteAll(tga->handle, coded, size_t(n), 1);
        } else {
            ok = zmBinFileWriteAll(tga->handle, tga->lineBuffer, size_t(tga->lineSize), 1);
        }
        if (!ok)
            return ZM_ERR_ACCESS;
        if (!zmCounterInc(tga->counter))
            return ZM_ERR_COUNTER;
    }
    // The extension area and footer follow the image data in every written file.
    return zmTgaWriteExtension(tga) ? ZM_ERR_NONE : ZM_ERR_ACCESS;
}

const zmFormatOps tgaOps = {
    .Open = tgaOpen,
    .New = tgaNew,
    .Close = zmBinFileFormatClose,
    .Handle = zmBinFileFormatHandle,
    .ReadImageInfo = tgaReadImageInfo,
    .ReadImageData = tgaReadImageData,
    .WriteImageInfo = tgaWriteImageInfo,
    .WriteImageData = tgaWriteImageData,
    .CanWrite = zmBinFileFormatCanWriteBytes,
};

}  // namespace

zmFormat* zmFormatTGAFactory() { return new zmFormatTGA(&tgaOps, tgaDescription); }
