// KRN kernel files: the library's text format for convolution kernels and
// other small numeric grey images. A magic line, a description line, width,
// height and a type flag (0 integers, else floats), then one text line of
// values per image line, bottom line first.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "zm/formats/binfile_driver.h"
#include "zm/formats/raster_rle.h"
#include "zm/zm_format.h"

namespace {

// NONE is the only compression, and krnOpen always reports it.
const char* const krnCompressions[] = {"NONE"};

const zmFormatDescription krnDescription = {
    .formatName = "KRN",
    .description = "ZM Kernel File Format",
    .extensions = "*.krn;",
    .compressions = krnCompressions,
    .compressionCount = int(std::size(krnCompressions)),
    .canSequence = 0,
};

// krnNew writes these eight bytes followed by a newline, and krnOpen compares only the eight
// bytes, so the terminator is never written or checked.
constexpr char magic[] = "ZMKERNEL";
constexpr size_t magicSize = 8;
// Longest description kept; the rest of a longer line is passed over.
constexpr size_t descriptionMax = 515;
// Characters of a number: enough for any 32-bit integer and for the "%f"
// text of kernel values.
constexpr int intCharsMax = 10;
constexpr int floatCharsMax = 16;

// source is a byte reader over the file handle. It is set up at the start of each header or data
// read and released at the end.
struct zmFormatKRN : zmBinFileFormat {
    zmByteSource source;

    using zmBinFileFormat::zmBinFileFormat;
};

zmFormatKRN* self(zmFormat* format) { return static_cast<zmFormatKRN*>(format); }

// The text of one number: bytes that cannot begin it are passed over; the
// byte after it is consumed. The end of the file also ends a number.
bool readNumberText(zmByteSource* source, bool isFloat, char* text)
{
    // A number longer than the limit fails instead of being cut: eleven digits fail as an integer,
    // while the ten digits 9999999999 pass and are clamped by zmKrnReadInt.
    const int limit = isFloat ? floatCharsMax : intCharsMax;
    // Minus signs are accepted anywhere in a run, so 1-2 is one token; strtoll and strtof then
    // parse its leading number, here 1.
    auto belongs = [&](int c) { return (c >= '0' && c <= '9') || c == '-' || (isFloat && c == '.'); };
    int c = zmByteSourceGet(source);
    while (c != -1 && !belongs(c))
        c = zmByteSourceGet(source);
    if (c == -1)
        return false;
    int length = 0;
    while (c != -1 && belongs(c)) {
        if (length == limit)
            return false;
        text[length++] = char(c);
        c = zmByteSourceGet(source);
    }
    text[length] = 0;
    return true;
}

bool zmKrnReadInt(zmByteSource* source, int32_t* value)
{
    char text[intCharsMax + 1];
    if (!readNumberText(source, false, text))
        return false;
    // Ten characters can exceed 32 bits, so the text is parsed as long long and clamped:
    // 9999999999 becomes 2147483647.
    long long v = std::strtoll(text, nullptr, 10);
    *value = int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    return true;
}

bool zmKrnReadFloat(zmByteSource* source, float* value)
{
    char text[floatCharsMax + 1];
    if (!readNumberText(source, true, text))
        return false;
    *value = std::strtof(text, nullptr);
    return true;
}

int krnOpen(zmFormat* format, const char* fileName)
{
    zmFormatKRN* krn = self(format);
    if (int error = zmBinFileFormatOpen(krn, fileName, ZM_LITTLE_ENDIAN))
        return error;
    char head[magicSize];
    int error = ZM_ERR_NONE;
    // A short read or a read error counts as an access error and a wrong magic as a format error;
    // either way the file is refused.
    if (zmBinFileRead(krn->handle, head, magicSize, 1) != magicSize || zmBinFileError(krn->handle))
        error = ZM_ERR_ACCESS;
    else if (std::memcmp(head, magic, magicSize) != 0)
        error = ZM_ERR_FORMAT;
    if (error != ZM_ERR_NONE)
        return zmBinFileFormatRefuse(krn, error);
    // A KRN file holds exactly one image.
    krn->imageCount = 1;
    std::strcpy(krn->compression, "NONE");
    return ZM_ERR_NONE;
}

int krnNew(zmFormat* format, const char* fileName)
{
    zmFormatKRN* krn = self(format);
    if (int error = zmBinFileFormatNew(krn, fileName, ZM_LITTLE_ENDIAN))
        return error;
    krn->imageCount = 1;
    // Only the magic line is written here; the description and header numbers follow in
    // krnWriteImageInfo.
    if (!zmBinFileWriteText(krn->handle, std::string(magic) + "\n"))
        return zmBinFileFormatRefuse(krn, ZM_ERR_ACCESS);
    return ZM_ERR_NONE;
}

// Description line and the three header numbers, from after the magic.
int readHeader(zmFormatKRN* krn)
{
    zmByteSource* source = &krn->source;
    int c;
    // Skips whatever follows the eight magic bytes up to and including the newline.
    do
        c = zmByteSourceGet(source);
    while (c != -1 && c != '\n');
    if (c == -1)
        return ZM_ERR_ACCESS;
    std::string description;
    // Carriage returns are dropped, so CRLF files read the same. Characters beyond descriptionMax
    // are read and discarded.
    while ((c = zmByteSourceGet(source)) != -1 && c != '\n')
        if (c != '\r' && description.size() < descriptionMax)
            description.push_back(char(c));
    if (c == -1)
        return ZM_ERR_ACCESS;
    if (!description.empty())
        zmFileSetAttribute(krn, "Description", ZM_BYTE, int(description.size()) + 1, description.c_str());
    int32_t width, height, type;
    if (!zmKrnReadInt(source, &width) || !zmKrnReadInt(source, &height) || !zmKrnReadInt(source, &type))
        return ZM_ERR_ACCESS;
    // Zero or negative sizes are data errors. The type flag needs no check, since any non-zero
    // value means floats.
    if (width < 1 || height < 1)
        return ZM_ERR_DATA;
    krn->width = width;
    krn->height = height;
    krn->fileDataType = type != 0 ? ZM_FLOAT : ZM_INT;
    return ZM_ERR_NONE;
}

int krnReadImageInfo(zmFormat* format, int)
{
    zmFormatKRN* krn = self(format);
    krn->fileColorMode = ZM_GRAY;
    // Each call rereads the header from just after the magic, with a fresh byte source.
    zmBinFileSeekTo(krn->handle, int64_t(magicSize));
    if (zmBinFileError(krn->handle))
        return ZM_ERR_ACCESS;
    zmByteSourceInit(&krn->source, krn->handle);
    int error = readHeader(krn);
    zmByteSourceRelease(&krn->source);
    return error;
}

int krnReadImageData(zmFormat* format, void* data)
{
    zmFormatKRN* krn = self(format);
    zmCounterTotal(krn->counter, krn->height, "Reading KRN...");
    zmByteSourceInit(&krn->source, krn->handle);
    const bool isFloat = krn->fileDataType == ZM_FLOAT;
    int error = ZM_ERR_NONE;
    for (int line = 0; line < krn->height && error == ZM_ERR_NONE; ++line) {
        for (int x = 0; x < krn->width; ++x) {
            // lineBuffer holds one line of 4-byte values, int32 or float according to the header's
            // flag, before zmFileLineBufferRead moves it into data.
            bool ok = isFloat ? zmKrnReadFloat(&krn->source, reinterpret_cast<float*>(krn->lineBuffer) + x)
                              : zmKrnReadInt(&krn->source, reinterpret_cast<int32_t*>(krn->lineBuffer) + x);
            if (!ok) {
                // A missing or over-long number ends the read with an access error.
                error = ZM_ERR_ACCESS;
                break;
            }
        }
        if (error != ZM_ERR_NONE)
            break;
        zmFileLineBufferRead(krn, data, line, 0);
        // A false return from the counter stops reading with ZM_ERR_COUNTER.
        if (!zmCounterInc(krn->counter))
            error = ZM_ERR_COUNTER;
    }
    zmByteSourceRelease(&krn->source);
    return error;
}

int krnCanWrite(zmFormat* format, const char* compression, int colorMode, int dataType)
{
    // Only the low byte of the colour mode is compared, so flags above it do not matter; only grey
    // int or float images pass.
    if ((colorMode & 0xFF) != ZM_GRAY || (dataType != ZM_INT && dataType != ZM_FLOAT))
        return ZM_ERR_DATA;
    if (zmFormatCompressionIsKnown(format, compression))
        return ZM_ERR_NONE;
    return ZM_ERR_COMPRESS;
}

int krnWriteImageInfo(zmFormat* format)
{
    zmFormatKRN* krn = self(format);
    // The file keeps the caller's data type, which krnCanWrite limits to int or float.
    krn->fileDataType = krn->userDataType;
    krn->fileColorMode = ZM_GRAY;
    std::string header;
    int type = 0, count = 0;
    const char* description = static_cast<const char*>(zmFileGetAttribute(krn, "Description", &type, &count));
    // The description is cut at its first CR, LF or terminator so it stays on one line. No
    // description leaves an empty line, which readHeader reads back as none.
    if (description && type == ZM_BYTE)
        for (int i = 0; i < count && description[i] && description[i] != '\r' && description[i] != '\n'; ++i)
            header.push_back(description[i]);
    char numbers[64];
    // For a 3 by 3 float kernel described as blur, this writes blur, then 3, 3 and 1, each on a
    // line of its own.
    std::snprintf(numbers, sizeof numbers, "\n%d\n%d\n%d\n", krn->width, krn->height,
                  krn->fileDataType == ZM_FLOAT ? 1 : 0);
    header += numbers;
    return zmBinFileWriteText(krn->handle, header) ? ZM_ERR_NONE : ZM_ERR_ACCESS;
}

int krnWriteImageData(zmFormat* format, void* data)
{
    zmFormatKRN* krn = self(format);
    zmCounterTotal(krn->counter, krn->height, "Writing KRN...");
    const bool isFloat = krn->fileDataType == ZM_FLOAT;
    std::string text;
    char number[400];  // "%f" of the largest float has 46 digits before the point
    for (int line = 0; line < krn->height; ++line) {
        zmFileLineBufferWrite(krn, data, line, 0);
        text.clear();
        for (int x = 0; x < krn->width; ++x) {
            if (isFloat) {
                float v;
                // Each value is copied out of the line buffer with memcpy, 4 bytes at a time, so
                // no aligned access is assumed.
                std::memcpy(&v, krn->lineBuffer + 4 * size_t(x), sizeof v);
                std::snprintf(number, sizeof number, "%f ", double(v));
            } else {
                int32_t v;
                std::memcpy(&v, krn->lineBuffer + 4 * size_t(x), sizeof v);
                std::snprintf(number, sizeof number, "%d ", v);
            }
            text += number;
        }
        text += "\n";
        if (!zmBinFileWriteText(krn->handle, text))
            return ZM_ERR_ACCESS;
        if (!zmCounterInc(krn->counter))
            return ZM_ERR_COUNTER;
    }
    return ZM_ERR_NONE;
}

// Close and Handle are the generic binary-file operations; the rest are the KRN functions above.
const zmFormatOps krnOps = {
    .Open = krnOpen,
    .New = krnNew,
    .Close = zmBinFileFormatClose,
    .Handle = zmBinFileFormatHandle,
    .ReadImageInfo = krnReadImageInfo,
    .ReadImageData = krnReadImageData,
    .WriteImageInfo = krnWriteImageInfo,
    .WriteImageData = krnWriteImageData,
    .CanWrite = krnCanWrite,
};

}  // namespace

zmFormat* zmFormatKRNFactory() { return new zmFormatKRN(&krnOps, krnDescription); }
