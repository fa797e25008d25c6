// Netpbm bitmaps, grey maps and pixel maps, text (P1-P3) and binary (P4-P6),
// several images per file. 16-bit samples are big-endian, as every reader
// of the format expects.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "zm/formats/binfile_driver.h"

namespace {

const char* const pnmCompressions[] = {"NONE", "ASCII"};

const zmFormatDescription pnmDescription = {
    .formatName = "PNM",
    .description = "Netpbm Portable Image Map",
    .extensions = "*.pnm;*.pbm;*.ppm;*.pgm;",
    .compressions = pnmCompressions,
    .compressionCount = int(std::size(pnmCompressions)),
    .canSequence = 1,
};

// Longest comment kept as "Description"; the rest of a longer line is skipped.
constexpr size_t commentMax = 4099;
// Digits of a number; more is damage (the value would not fit 32 bits anyway).
constexpr int numberDigitsMax = 11;
// A text line of samples is broken once it reaches this many characters.
constexpr int textLineBreak = 61;

struct zmFormatPNM : zmBinFileFormat {
    char type = 0;  // '1' to '6': the image at the current position
    zmByteSource source;  // reads one image's header and samples

    using zmBinFileFormat::zmBinFileFormat;
};

zmFormatPNM* self(zmFormat* format) { return static_cast<zmFormatPNM*>(format); }

bool isMagic(const unsigned char magic[2]) { return magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '6'; }
bool isText(char type) { return type >= '1' && type <= '3'; }
bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void setType(zmFormatPNM* pnm, char type)
{
    pnm->type = type;
    std::strcpy(pnm->compression, isText(type) ? "ASCII" : "NONE");
}

// A decimal number (header numbers may follow '#' comments); more than
// fits 32 bits is damage.
bool readNumber(zmByteSource* source, int* value, bool header)
{
    int64_t number = 0;
    if (!zmByteSourceReadDecimal(source, numberDigitsMax, header, &number) || number > INT_MAX)
        return false;
    *value = int(number);
    return true;
}

// A plain bitmap sample is one digit; netpbm writes them without separators.
bool readBitSample(zmByteSource* source, int* value)
{
    int c = zmByteSourceGet(source);
    while (c != -1 && !(c >= '0' && c <= '9'))
        c = zmByteSourceGet(source);
    if (c == -1)
        return false;
    *value = c - '0';
    return true;
}

int pnmOpen(zmFormat* format, const char* fileName)
{
    zmFormatPNM* pnm = self(format);
    int error = zmBinFileFormatOpen(pnm, fileName, ZM_BIG_ENDIAN);
    if (error != ZM_ERR_NONE)
        return error;
    unsigned char magic[2];
    if (zmBinFileRead(pnm->handle, magic, 2, 1) != 2)
        return zmBinFileFormatRefuse(pnm, ZM_ERR_ACCESS);
    if (!isMagic(magic))
        return zmBinFileFormatRefuse(pnm, ZM_ERR_FORMAT);
    setType(pnm, char(magic[1]));
    pnm->imageCount = 1;
    return ZM_ERR_NONE;
}

int pnmNew(zmFormat* format, const char* fileName)
{
    int error = zmBinFileFormatNew(format, fileName, ZM_BIG_ENDIAN);
    format->imageCount = 1;
    return error;
}

int colorModeOf(char type)
{
    switch (type) {
    case '1':
    case '4': return ZM_BINARY;
    case '2':
    case '5': return ZM_GRAY;
    default: return ZM_RGB | ZM_PACKED;
    }
}

// The comment right after the magic becomes "Description" (line feed kept,
// carriage returns left out). Whitespace before it is passed over, so a
// header written on one line ("P6 2 1 255") reads too.
int readDescription(zmFormatPNM* pnm)
{
    zmFileSetAttribute(pnm, "Description", ZM_BYTE, 0, nullptr);
    int c = zmByteSourcePeek(&pnm->source);
    while (c != -1 && isSpace(c)) {
        zmByteSourceGet(&pnm->source);
        c = zmByteSourcePeek(&pnm->source);
    }
    if (c == -1)
        return ZM_ERR_ACCESS;
    if (c != '#')
        return ZM_ERR_NONE;
    zmByteSourceGet(&pnm->source);
    std::string text;
    while ((c = zmByteSourceGet(&pnm->source)) != -1) {
        if (c != '\r' && text.size() < commentMax)
            text.push_back(char(c));
        if (c == '\n')
            break;
    }
    if (c == -1)
        return ZM_ERR_ACCESS;
    zmFileSetAttribute(pnm, "Description", ZM_BYTE, int(text.size()) + 1, text.c_str());
    return ZM_ERR_NONE;
}

// The header after the magic. The samples follow in the byte source, which
// is released (the file position made true) when the call ends.
int readHeader(zmFormatPNM* pnm)
{
    pnm->fileColorMode = colorModeOf(pnm->type) | ZM_TOPDOWN;
    pnm->fileDataType = ZM_BYTE;
    pnm->bitConversion = pnm->type == '4' ? 1 : 0;
    int error = readDescription(pnm);
    if (error != ZM_ERR_NONE)
        return error;
    int width, height;
    if (!readNumber(&pnm->source, &width, true) || !readNumber(&pnm->source, &height, true))
        return ZM_ERR_ACCESS;
    if (width < 1 || height < 1)
        return ZM_ERR_DATA;
    pnm->width = width;
    pnm->height = height;
    if (pnm->type != '1' && pnm->type != '4') {
        int maximum;
        if (!readNumber(&pnm->source, &maximum, true))
            return ZM_ERR_ACCESS;
        if (maximum > 255)
            pnm->fileDataType = ZM_USHORT;
    }
    return ZM_ERR_NONE;
}

int pnmReadImageInfo(zmFormat* format, int)
{
    zmFormatPNM* pnm = self(format);
    zmByteSourceInit(&pnm->source, pnm->handle);
    const int error = readHeader(pnm);
    zmByteSourceRelease(&pnm->source);
    return error;
}

// One line of text samples into the line buffer, in the file's data type.
bool readTextLine(zmFormatPNM* pnm, int64_t samples)
{
    const int64_t largest = pnm->fileDataType == ZM_USHORT ? 65535 : 255;
    for (int64_t i = 0; i < samples; ++i) {
        int v;
        bool ok = pnm->type == '1' ? readBitSample(&pnm->source, &v) : readNumber(&pnm->source, &v, false);
        if (!ok)
            return false;
        if (pnm->type == '1' && v < 2)
            v = 1 - v;  // 1 is black in the file, 0 in the Binary convention
        if (v > largest)
            v = int(largest);
        if (pnm->fileDataType == ZM_USHORT) {
            uint16_t s = uint16_t(v);
            std::memcpy(pnm->lineBuffer + 2 * i, &s, 2);
        } else {
            pnm->lineBuffer[i] = (unsigned char)v;
        }
    }
    return true;
}

bool readBinaryLine(zmFormatPNM* pnm, int64_t samples)
{
    if (pnm->type == '4') {
        size_t bytes = size_t((pnm->width + 7) / 8);
        if (!zmByteSourceRead(&pnm->source, pnm->lineBuffer, bytes))
            return false;
        for (size_t i = 0; i < bytes; ++i)
            pnm->lineBuffer[i] = (unsigned char)~pnm->lineBuffer[i];
        return true;
    }
    const int size = zmDataTypeSize(pnm->fileDataType);
    if (!zmByteSourceRead(&pnm->source, pnm->lineBuffer, size_t(samples) * size_t(size)))
        return false;
    if (size == 2 && zmBinCPUByteOrder() != ZM_BIG_ENDIAN)
        zmBinSwapBytes(pnm->lineBuffer, size_t(samples), 2);
    return true;
}

// Lines of byte samples, as they lie in the file, go to the caller straight
// from the byte source's buffer.
bool readsInPlace(const zmFormatPNM* pnm)
{
    return (pnm->type == '5' || pnm->type == '6') && pnm->fileDataType == ZM_BYTE && pnm->bitConversion == 0 &&
           pnm->signSwitch == 0 && size_t(pnm->lineSize) <= zmByteSourceViewMax;
}

// Lines from line on, as many as one view holds, in place: the conversion
// is set up once for them all, not once a line. Answers the lines read.
int readLinesInPlace(zmFormatPNM* pnm, void* data, int line)
{
    const int count = int(std::min<int64_t>(int64_t(zmByteSourceViewMax) / pnm->lineSize, pnm->height - line));
    const unsigned char* bytes = zmByteSourceView(&pnm->source, size_t(count * pnm->lineSize));
    if (!bytes)
        return 0;
    zmFileLinesRead(pnm, bytes, data, line, count, 0);
    return count;
}

// One line through the line buffer; the lines read (1, or 0 on failure).
int readLine(zmFormatPNM* pnm, void* data, int line, int64_t samples)
{
    bool ok = isText(pnm->type) ? readTextLine(pnm, samples) : readBinaryLine(pnm, samples);
    if (ok)
        zmFileLineBufferRead(pnm, data, line, 0);
    return ok ? 1 : 0;
}

// Binary samples the caller keeps as they lie in the file go there straight
// from the file in one read: one copy, made by the system for disk files.
// (Reads of 1 MB each, for progress steps during the read, cost 15% more
// on a file in the page cache; the counter steps once the lines are in.)
bool readsStraight(const zmFormatPNM* pnm)
{
    return (pnm->type == '5' || pnm->type == '6') && zmFileLinesAsStored(pnm);
}

int readStraight(zmFormatPNM* pnm, void* data)
{
    const size_t bytes = size_t(pnm->lineSize * pnm->height);
    if (!zmByteSourceRead(&pnm->source, data, bytes))
        return ZM_ERR_ACCESS;
    if (pnm->fileDataType == ZM_USHORT && zmBinCPUByteOrder() != ZM_BIG_ENDIAN)
        zmBinSwapBytes(data, bytes / 2, 2);
    for (int line = 0; line < pnm->height; ++line)
        if (!zmCounterInc(pnm->counter))
            return ZM_ERR_COUNTER;
    return ZM_ERR_NONE;
}

int readLines(zmFormatPNM* pnm, void* data)
{
    const bool inPlace = readsInPlace(pnm);
    const int64_t samples = zmLineComponents(pnm->width, pnm->fileColorMode);
    for (int line = 0; line < pnm->height;) {
        const int count = inPlace ? readLinesInPlace(pnm, data, line) : readLine(pnm, data, line, samples);
        if (count == 0)
            return ZM_ERR_ACCESS;
        for (const int end = line + count; line < end; ++line)
            if (!zmCounterInc(pnm->counter))
                return ZM_ERR_COUNTER;
    }
    return ZM_ERR_NONE;
}

int readSamples(zmFormatPNM* pnm, void* data)
{
    zmCounterTotal(pnm->counter, pnm->height, "Reading PNM...");
    const int error = readsStraight(pnm) ? readStraight(pnm, data) : readLines(pnm, data);
    if (error != ZM_ERR_NONE)
        return error;
    unsigned char magic[2];
    if (zmByteSourceRead(&pnm->source, magic, 2) && isMagic(magic)) {
        setType(pnm, char(magic[1]));
        pnm->imageCount++;
    }
    return ZM_ERR_NONE;
}

int pnmReadImageData(zmFormat* format, void* data)
{
    zmFormatPNM* pnm = self(format);
    zmByteSourceInit(&pnm->source, pnm->handle);
    const int error = readSamples(pnm, data);
    zmByteSourceRelease(&pnm->source);
    return error;
}

int pnmCanWrite(zmFormat* format, const char* compression, int colorMode, int dataType)
{
    int space = colorMode & 0xFF;
    if ((space != ZM_RGB && space != ZM_GRAY && space != ZM_BINARY) || (dataType != ZM_BYTE && dataType != ZM_USHORT))
        return ZM_ERR_DATA;
    if (zmFormatCompressionIsKnown(format, compression))
        return ZM_ERR_NONE;
    return ZM_ERR_COMPRESS;
}

int pnmWriteImageInfo(zmFormat* format)
{
    zmFormatPNM* pnm = self(format);
    bool text = zmStrEqual(pnm->compression, "ASCII");
    pnm->fileDataType = pnm->userDataType;
    int space = pnm->userColorMode & 0xFF;
    pnm->bitConversion = 0;
    if (space == ZM_RGB) {
        pnm->type = text ? '3' : '6';
        pnm->fileColorMode = ZM_RGB | ZM_PACKED;
    } else if (space == ZM_GRAY) {
        pnm->type = text ? '2' : '5';
        pnm->fileColorMode = ZM_GRAY;
    } else {
        pnm->type = text ? '1' : '4';
        pnm->fileColorMode = ZM_BINARY;
        pnm->bitConversion = text ? 0 : 1;
    }
    pnm->fileColorMode |= ZM_TOPDOWN;
    zmBinFilePrintf(pnm->handle, "P%c\n", pnm->type);
    if (zmBinFileError(pnm->handle))
        return ZM_ERR_ACCESS;
    int type, count;
    const char* description = static_cast<const char*>(zmFileGetAttribute(pnm, "Description", &type, &count));
    if (description && type == ZM_BYTE && count > 0) {
        // The comment is one line: the text up to its first line break.
        size_t limit = size_t(count - 1), length = 0;
        while (length < limit && description[length] && description[length] != '\r' && description[length] != '\n')
            ++length;
        if (!zmBinFileWriteText(pnm->handle, "#") || !zmBinFileWriteText(pnm->handle, {description, length}) ||
            !zmBinFileWriteText(pnm->handle, "\n"))
            return ZM_ERR_ACCESS;
    }
    zmBinFilePrintf(pnm->handle, "%d\n%d\n", pnm->width, pnm->height);
    if (space != ZM_BINARY)
        zmBinFilePrintf(pnm->handle, "%d\n", pnm->fileDataType == ZM_USHORT ? 65535 : 255);
    return zmBinFileError(pnm->handle) ? ZM_ERR_ACCESS : ZM_ERR_NONE;
}

// One image line as text: "%d " per sample, broken once a text line reaches
// textLineBreak characters and after the last sample.
bool writeTextLine(zmFormatPNM* pnm, int64_t samples)
{
    std::string out;
    int column = 0;
    char number[16];
    for (int64_t i = 0; i < samples; ++i) {
        int v;
        if (pnm->fileDataType == ZM_USHORT) {
            uint16_t s;
            std::memcpy(&s, pnm->lineBuffer + 2 * i, 2);
            v = s;
        } else {
            v = pnm->lineBuffer[i];
        }
        if (pnm->type == '1' && v < 2)
            v = 1 - v;
        int length = std::snprintf(number, sizeof number, "%d ", v);
        out.append(number, size_t(length));
        column += length;
        if (column >= textLineBreak || i == samples - 1) {
            out.push_back('\n');
            column = 0;
        }
    }
    return zmBinFileWriteText(pnm->handle, {out.data(), out.size()});
}

bool writeBinaryLine(zmFormatPNM* pnm, int64_t samples)
{
    if (pnm->type == '4') {
        size_t bytes = size_t((pnm->width + 7) / 8);
        for (size_t i = 0; i < bytes; ++i)
            pnm->lineBuffer[i] = (unsigned char)~pnm->lineBuffer[i];
        return zmBinFileWrite(pnm->handle, pnm->lineBuffer, bytes, 1) == bytes;
    }
    int size = zmDataTypeSize(pnm->fileDataType);
    return zmBinFileWrite(pnm->handle, pnm->lineBuffer, size_t(samples), size) == size_t(samples);
}

int pnmWriteImageData(zmFormat* format, void* data)
{
    zmFormatPNM* pnm = self(format);
    zmCounterTotal(pnm->counter, pnm->height, "Writing PNM...");
    int64_t samples = zmLineComponents(pnm->width, pnm->fileColorMode);
    for (int line = 0; line < pnm->height; ++line) {
        zmFileLineBufferWrite(pnm, data, line, 0);
        bool ok = isText(pnm->type) ? writeTextLine(pnm, samples) : writeBinaryLine(pnm, samples);
        if (!ok)
            return ZM_ERR_ACCESS;
        if (!zmCounterInc(pnm->counter))
            return ZM_ERR_COUNTER;
    }
    return ZM_ERR_NONE;
}

const zmFormatOps pnmOps = {
    .Open = pnmOpen,
    .New = pnmNew,
    .Close = zmBinFileFormatClose,
    .Handle = zmBinFileFormatHandle,
    .ReadImageInfo = pnmReadImageInfo,
    .ReadImageData = pnmReadImageData,
    .WriteImageInfo = pnmWriteImageInfo,
    .WriteImageData = pnmWriteImageData,
    .CanWrite = pnmCanWrite,
};

}  // namespace

zmFormat* zmFormatPNMFactory() { return new zmFormatPNM(&pnmOps, pnmDescription); }
