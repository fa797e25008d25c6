// FYR image files: one indexed image written as a statement of the
// toolkit's description language, so the toolkit can load it as an image
// element:
//   FYRImage = IMAGE[
//   0 = "r g b",
//   1 = "r g b"]
//   (width, height
//   ,i,i,i
//   )
// Lines run from the top; one byte a pixel.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "zm/formats/binfile_driver.h"
#include "zm/formats/raster_rle.h"
#include "zm/zm_format.h"

namespace {

// The single compression name, which Open also copies into the format's compression.
const char* const fyrCompressions[] = {"NONE"};

const zmFormatDescription fyrDescription = {
    .formatName = "FYR",
    .description = "KUX image in FYR special format",
    .extensions = "*.fyr;",
    .compressions = fyrCompressions,
    .compressionCount = int(std::size(fyrCompressions)),
    .canSequence = 0,
};

// The file's first three bytes; they are also the start of elementHead, so a file begun by fyrNew
// passes the check in fyrOpen.
constexpr char magic[] = "FYR";
constexpr size_t magicSize = 3;
constexpr char elementHead[] = "FYRImage = IMAGE";
// Digits of a number; an eleventh is damage.
constexpr int digitsMax = 10;

// entries carries the colour count from Open to ReadImageInfo; source is the byte reader set up
// over the handle for each parse.
struct zmFormatFYR : zmBinFileFormat {
    int entries = 0;  // colour entries counted by Open
    zmByteSource source;

    using zmBinFileFormat::zmBinFileFormat;
};

zmFormatFYR* self(zmFormat* format) { return static_cast<zmFormatFYR*>(format); }

// Reads the next decimal number of at most digitsMax digits; the result tells whether a number was
// read.
bool readNumber(zmByteSource* source, int64_t* value)
{
    return zmByteSourceReadDecimal(source, digitsMax, false, value);
}

// Checks the magic, counts the colour entries by scanning up to the '(' of the parameters, then
// seeks back so ReadImageInfo can parse from just past the magic.
int fyrOpen(zmFormat* format, const char* fileName)
{
    zmFormatFYR* fyr = self(format);
    if (int error = zmBinFileFormatOpen(fyr, fileName, ZM_LITTLE_ENDIAN))
        return error;
    fyr->imageCount = 1;
    std::strcpy(fyr->compression, "NONE");
    char head[magicSize];
    if (zmBinFileRead(fyr->handle, head, magicSize, 1) != magicSize || zmBinFileError(fyr->handle))
        return zmBinFileFormatRefuse(fyr, ZM_ERR_ACCESS);
    if (std::memcmp(head, magic, magicSize) != 0)
        return zmBinFileFormatRefuse(fyr, ZM_ERR_FORMAT);
    // The element's own '=' and one a colour entry, up to the parameters.
    zmByteSourceInit(&fyr->source, fyr->handle);
    // count starts at -1 because the element's own '=' in FYRImage = IMAGE comes first: with two
    // colour entries the scan meets three '=' and ends at 2. Counting stops at zmPaletteMax + 1, a
    // value readHeader refuses as too many.
    int count = -1, c;
    while ((c = zmByteSourceGet(&fyr->source)) != -1 && c != '(')
        if (c == '=' && count <= zmPaletteMax)
            ++count;  // more than 256 entries is damage; stop counting there
    // Drops the scan's buffered bytes; after the seek, reading starts over with a fresh source.
    fyr->source.buffer = {};
    // No '(' before the end: the parameter list is missing.
    if (c == -1)
        return zmBinFileFormatRefuse(fyr, ZM_ERR_ACCESS);
    fyr->entries = count < 0 ? 0 : count;
    // Back to just past the magic, where ReadImageInfo starts its own parse.
    zmBinFileSeekTo(fyr->handle, int64_t(magicSize));
    if (zmBinFileError(fyr->handle))
        return zmBinFileFormatRefuse(fyr, ZM_ERR_ACCESS);
    return ZM_ERR_NONE;
}

// Writes the element head now; WriteImageInfo appends the palette and the size, WriteImageData the
// pixels and the closing parenthesis.
int fyrNew(zmFormat* format, const char* fileName)
{
    zmFormatFYR* fyr = self(format);
    if (int error = zmBinFileFormatNew(fyr, fileName, ZM_LITTLE_ENDIAN))
        return error;
    if (!zmBinFileWriteText(fyr->handle, elementHead))
        return zmBinFileFormatRefuse(fyr, ZM_ERR_ACCESS);
    return ZM_ERR_NONE;
}

// Colour entries (index, red, green, blue) and the size.
int readHeader(zmFormatFYR* fyr)
{
    if (fyr->entries > zmPaletteMax)
        return ZM_ERR_DATA;
    // paletteCount is the number of entries read, not the highest index plus one.
    fyr->paletteCount = fyr->entries;
    for (int i = 0; i < fyr->entries; ++i) {
        int64_t v[4];
        for (int k = 0; k < 4; ++k)
            if (!readNumber(&fyr->source, &v[k]))
                return ZM_ERR_ACCESS;
        // The first number picks the palette slot, so entries may come in any order; a slot at or
        // past zmPaletteMax is damage. Each colour keeps only its low byte, 300 giving 44.
        if (v[0] >= zmPaletteMax)
            return ZM_ERR_DATA;
        fyr->palette[v[0]] = zmColorEncode(int(v[1] & 0xFF), int(v[2] & 0xFF), int(v[3] & 0xFF));
    }
    int64_t width, height;
    // Width and height are the first two numbers after the '(' of the parameters.
    if (!readNumber(&fyr->source, &width) || !readNumber(&fyr->source, &height))
        return ZM_ERR_ACCESS;
    if (!zmImageSizeIsValid(width, height))
        return ZM_ERR_DATA;
    fyr->width = int(width);
    fyr->height = int(height);
    return ZM_ERR_NONE;
}

int fyrReadImageInfo(zmFormat* format, int)
{
    zmFormatFYR* fyr = self(format);
    fyr->fileDataType = ZM_BYTE;
    fyr->fileColorMode = ZM_MAP | ZM_TOPDOWN;
    // Parses the header anew on every call from just past the magic. ReadImageData goes on from
    // the handle without seeking, so it depends on this call having read the header just before.
    zmBinFileSeekTo(fyr->handle, int64_t(magicSize));
    if (zmBinFileError(fyr->handle))
        return ZM_ERR_ACCESS;
    zmByteSourceInit(&fyr->source, fyr->handle);
    int error = readHeader(fyr);
    zmByteSourceRelease(&fyr->source);
    return error;
}

int fyrReadImageData(zmFormat* format, void* data)
{
    zmFormatFYR* fyr = self(format);
    zmCounterTotal(fyr->counter, fyr->height, "Reading FYR...");
    zmByteSourceInit(&fyr->source, fyr->handle);
    int error = ZM_ERR_NONE;
    // Each pixel is the next number, masked to its low byte; a missing number stops the read with
    // an access error and leaves the remaining lines untouched.
    for (int line = 0; line < fyr->height && error == ZM_ERR_NONE; ++line) {
        for (int x = 0; x < fyr->width; ++x) {
            int64_t v;
            if (!readNumber(&fyr->source, &v)) {
                error = ZM_ERR_ACCESS;
                break;
            }
            fyr->lineBuffer[x] = (unsigned char)(v & 0xFF);
        }
        if (error != ZM_ERR_NONE)
            break;
        zmFileLineBufferRead(fyr, data, line, 0);
        if (!zmCounterInc(fyr->counter))
            error = ZM_ERR_COUNTER;
    }
    zmByteSourceRelease(&fyr->source);
    return error;
}

int fyrCanWrite(zmFormat* format, const char* compression, int colorMode, int dataType)
{
    // Only the colour space in the low byte of colorMode counts; flags above it are ignored. Map,
    // grey and binary byte images each store one index a pixel.
    int space = colorMode & 0xFF;
    if ((space != ZM_MAP && space != ZM_GRAY && space != ZM_BINARY) || dataType != ZM_BYTE)
        return ZM_ERR_DATA;
    if (zmFormatCompressionIsKnown(format, compression))
        return ZM_ERR_NONE;
    return ZM_ERR_COMPRESS;
}

int fyrWriteImageInfo(zmFormat* format)
{
    zmFormatFYR* fyr = self(format);
    fyr->fileDataType = ZM_BYTE;
    const int space = fyr->userColorMode & 0xFF;
    fyr->fileColorMode = space | ZM_TOPDOWN;
    // A grey image has no palette of its own, so a ramp whose entry i is grey level i lets each
    // byte index its own level.
    if (space == ZM_GRAY) {
        for (int i = 0; i < zmPaletteMax; ++i)
            fyr->palette[i] = zmColorEncode(i, i, i);
        fyr->paletteCount = zmPaletteMax;
    }
    // Builds '[', then one entry such as 1 = "255 255 255" per colour, with a comma and newline
    // between entries, then ']' and '(width, height' on a line of its own: the layout readHeader
    // parses back.
    std::string text = "[\n";
    char entry[64];
    for (int i = 0; i < fyr->paletteCount; ++i) {
        unsigned char r, g, b;
        zmColorDecode(&r, &g, &b, fyr->palette[i]);
        std::snprintf(entry, sizeof entry, "%s%d = \"%d %d %d\"", i ? ",\n" : "", i, r, g, b);
        text += entry;
    }
    text += "]\n(" + std::to_string(fyr->width) + ", " + std::to_string(fyr->height) + "\n";
    return zmBinFileWriteText(fyr->handle, text) ? ZM_ERR_NONE : ZM_ERR_ACCESS;
}

int fyrWriteImageData(zmFormat* format, void* data)
{
    zmFormatFYR* fyr = self(format);
    zmCounterTotal(fyr->counter, fyr->height, "Writing FYR...");
    std::string text;
    for (int line = 0; line < fyr->height; ++line) {
        zmFileLineBufferWrite(fyr, data, line, 0);
        text.clear();
        // Each pixel is preceded by a comma, so the first one also separates the pixels from the
        // height: a line reads ',12,0,255' followed by a newline.
        for (int x = 0; x < fyr->width; ++x) {
            text += ',';
            text += std::to_string(fyr->lineBuffer[x]);
        }
        text += '\n';
        if (!zmBinFileWriteText(fyr->handle, text))
            return ZM_ERR_ACCESS;
        if (!zmCounterInc(fyr->counter))
            return ZM_ERR_COUNTER;
    }
    // The ')' after the last line closes the parameter list.
    return zmBinFileWriteText(fyr->handle, ")") ? ZM_ERR_NONE : ZM_ERR_ACCESS;
}

const zmFormatOps fyrOps = {
    .Open = fyrOpen,
    .New = fyrNew,
    .Close = zmBinFileFormatClose,
    .Handle = zmBinFileFormatHandle,
    .ReadImageInfo = fyrReadImageInfo,
    .ReadImageData = fyrReadImageData,
    .WriteImageInfo = fyrWriteImageInfo,
    .WriteImageData = fyrWriteImageData,
    .CanWrite = fyrCanWrite,
};

}  // namespace

zmFormat* zmFormatFYRFactory() { return new zmFormatFYR(&fyrOps, fyrDescription); }
