// Windows icon files: a directory of device-independent bitmaps, each a
// colour bitmap followed by its 1-bit transparency mask; little endian.
// Reads 1, 4, 8 and 24-bit images (up to 10 a file), writes up to 5.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "zm/formats/binfile_driver.h"
#include "zm/zm_format.h"

namespace {

// The only compression name, copied into the format's compression field by icoOpen.
const char* const icoCompressions[] = {"NONE"};

const zmFormatDescription icoDescription = {
    .formatName = "ICO",
    .description = "Windows Icon",
    .extensions = "*.ico;",
    .compressions = icoCompressions,
    .compressionCount = int(std::size(icoCompressions)),
    .canSequence = 0,
};

// Value of the type word in the six-byte file header; icoOpen refuses a file with any other value,
// and icoNew writes it.
constexpr uint16_t iconType = 1;
// Images read from a file and written to one; the writer reserves the
// directory entries of all it may write, so the first image begins at 86.
constexpr int readImagesMax = 10;
// The writer reserves this many directory entries: its fifth image is the last one WriteImageInfo
// accepts.
constexpr int writtenImagesMax = 5;
// The directory starts right after the three 16-bit header words (reserved, type, count).
constexpr int directoryOffset = 6;
constexpr int entrySize = 16;
// 6 + 5 * 16 = 86, so image data never overlaps a reserved directory entry, however many images
// are written.
constexpr int firstImageOffset = directoryOffset + writtenImagesMax * entrySize;
// Size of the bitmap info header that starts each image; the palette or the pixels follow it
// directly.
constexpr int infoHeaderSize = 40;
// Directory entries hold sizes in one byte.
constexpr int sideMax = 255;

// One record serves both directions: reading fills offsets, writing advances nextOffset by the
// size of each image placed.
struct zmFormatICO : zmBinFileFormat {
    // Bits per pixel of the current image: 1, 4, 8 or 24 when reading, and 1, 8 or 24 when
    // writing.
    int16_t bitCount = 0;
    // File offset of each image's info header, taken from its directory entry.
    uint32_t offsets[readImagesMax] = {};
    // Where the next written image's info header goes; each WriteImageInfo adds that image's byte
    // size.
    uint32_t nextOffset = firstImageOffset;
    // One colour line padded to a multiple of 4 bytes, e.g. 13 pixels at 4 bits: 52 bits, 7 bytes,
    // padded to 8.
    int64_t colorLineBytes = 0;

    using zmBinFileFormat::zmBinFileFormat;
};

zmFormatICO* self(zmFormat* format) { return static_cast<zmFormatICO*>(format); }

// Stores the low 16 bits little endian, e.g. 0x1234 becomes 0x34, 0x12.
void put16(unsigned char* at, uint32_t v)
{
    at[0] = (unsigned char)(v & 0xFF);
    at[1] = (unsigned char)((v >> 8) & 0xFF);
}

void put32(unsigned char* at, uint32_t v)
{
    // The low half goes first, so 0x00010002 becomes 02 00 01 00.
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
}

int icoOpen(zmFormat* format, const char* fileName)
{
    zmFormatICO* ico = self(format);
    if (int error = zmBinFileFormatOpen(ico, fileName, ZM_LITTLE_ENDIAN))
        return error;
    uint16_t words[3];  // reserved, type, count
    // The three words are read and checked one by one, so a file with a bad reserved word is
    // refused before more is read.
    if (!zmBinFileReadAll(ico->handle, &words[0], 1, 2))
        return zmBinFileFormatRefuse(ico, ZM_ERR_ACCESS);
    if (words[0] != 0)
        return zmBinFileFormatRefuse(ico, ZM_ERR_FORMAT);
    if (!zmBinFileReadAll(ico->handle, &words[1], 1, 2))
        return zmBinFileFormatRefuse(ico, ZM_ERR_ACCESS);
    if (words[1] != iconType)
        return zmBinFileFormatRefuse(ico, ZM_ERR_FORMAT);
    if (!zmBinFileReadAll(ico->handle, &words[2], 1, 2))
        return zmBinFileFormatRefuse(ico, ZM_ERR_ACCESS);
    // Images past the tenth are ignored, since offsets holds only ten.
    ico->imageCount = std::min<int>(words[2], readImagesMax);
    std::strcpy(ico->compression, "NONE");
    for (int i = 0; i < ico->imageCount; ++i) {
        // Skips the first 12 bytes of a 16-byte entry; reading its 4-byte offset then leaves the
        // file at the start of the next entry.
        zmBinFileSeekOffset(ico->handle, 12);
        if (zmBinFileError(ico->handle) || !zmBinFileReadAll(ico->handle, &ico->offsets[i], 1, 4))
            return zmBinFileFormatRefuse(ico, ZM_ERR_ACCESS);
    }
    return ZM_ERR_NONE;
}

int icoNew(zmFormat* format, const char* fileName)
{
    zmFormatICO* ico = self(format);
    if (int error = zmBinFileFormatNew(ico, fileName, ZM_LITTLE_ENDIAN))
        return error;
    unsigned char header[6] = {};
    put16(header + 2, iconType);
    // Image count placeholder; icoClose overwrites it with the number of images actually written.
    put16(header + 4, 1);
    if (!zmBinFileWriteAll(ico->handle, header, sizeof header, 1)) {
        return zmBinFileFormatRefuse(ico, ZM_ERR_ACCESS);
    }
    // Reset so that a record used for an earlier file places its first image at 86 again.
    ico->nextOffset = firstImageOffset;
    return ZM_ERR_NONE;
}

void icoClose(zmFormat* format)
{
    zmFormatICO* ico = self(format);
    if (!ico->handle)
        return;
    // Only a written file has a count to patch; its header word at offset 4 gets the images
    // completed by WriteImageData.
    if (ico->newFile) {
        uint16_t count = uint16_t(ico->imageCount);
        zmBinFileSeekTo(ico->handle, 4);
        zmBinFileWrite(ico->handle, &count, 1, 2);
    }
    zmBinFileFormatClose(ico);
}

int icoReadImageInfo(zmFormat* format, int index)
{
    zmFormatICO* ico = self(format);
    ico->fileDataType = ZM_BYTE;
    if (index < 0 || index >= ico->imageCount)
        return ZM_ERR_DATA;
    // The + 4 skips the info header's size field and lands on the width.
    zmBinFileSeekTo(ico->handle, int64_t(ico->offsets[index]) + 4);
    int32_t size[2];  // width, height of colour bitmap and mask together
    uint16_t planesAndBits[2];
    if (zmBinFileError(ico->handle) || !zmBinFileReadAll(ico->handle, size, 2, 4) ||
        !zmBinFileReadAll(ico->handle, planesAndBits, 2, 2))
        return ZM_ERR_ACCESS;
    ico->width = size[0];
    // The stored height covers the colour bitmap and the mask, so a 32 by 32 icon stores 64.
    ico->height = size[1] / 2;
    ico->bitCount = int16_t(planesAndBits[1]);
    switch (ico->bitCount) {
    case 1:
    case 4:
        ico->fileColorMode = ZM_MAP;
        // 1 and 4-bit pixels are unpacked to one byte per pixel through bitConversion.
        ico->bitConversion = ico->bitCount;
        break;
    case 8: ico->fileColorMode = ZM_MAP; break;
    case 24: ico->fileColorMode = ZM_RGB | ZM_PACKED; break;
    // Any other depth, 16 or 32 bits included, is refused.
    default: return ZM_ERR_DATA;
    }
    if (!zmImageSizeIsValid(ico->width, ico->height))
        return ZM_ERR_DATA;
    ico->colorLineBytes = zmFileLineSizeAligned(ico->width, ico->bitCount, 4);
    ico->extraSize = 4;
    // 16 header bytes have been read (4 skipped, 8 of size, 4 of planes and bits); this jump lands
    // on the colours-used field at offset 32.
    zmBinFileSeekOffset(ico->handle, 16);
    if (ico->bitCount > 8) {
        // A 24-bit image has no palette: the further 8 bytes skip colours-used and
        // colours-important, leaving the file at the pixels for ReadImageData.
        zmBinFileSeekOffset(ico->handle, 8);
        return zmBinFileError(ico->handle) ? ZM_ERR_ACCESS : ZM_ERR_NONE;
    }
    ico->paletteCount = 1 << ico->bitCount;
    uint32_t used = 0;
    if (zmBinFileError(ico->handle) || !zmBinFileReadAll(ico->handle, &used, 1, 4))
        return ZM_ERR_ACCESS;
    // Zero, or a count at or above 1 << bitCount, keeps the full palette; e.g. 16 for a 4-bit
    // image that declares 0.
    if (used != 0 && used < uint32_t(ico->paletteCount))
        ico->paletteCount = int(used);
    // Skips the colours-important field; the palette starts at offset 40 of the info header.
    zmBinFileSeekOffset(ico->handle, 4);
    unsigned char entries[zmPaletteMax * 4];
    if (zmBinFileError(ico->handle) || !zmBinFileReadAll(ico->handle, entries, size_t(ico->paletteCount) * 4, 1))
        return ZM_ERR_ACCESS;
    for (int i = 0; i < ico->paletteCount; ++i)
        ico->palette[i] = zmColorEncode(entries[4 * i + 2], entries[4 * i + 1], entries[4 * i]);
    return ZM_ERR_NONE;
}

// Reverses the byte order of each 3-byte pixel in place; applying it twice restores the line.
void swapRedBlue(unsigned char* line, int width)
{
    for (int x = 0; x < width; ++x)
        std::swap(line[3 * x], line[3 * x + 2]);
}

// Reads from wherever ReadImageInfo left the file, so that call must come right before this one;
// only the colour lines are read, never the mask.
int icoReadImageData(zmFormat* format, void* data)
{
    zmFormatICO* ico = self(format);
    zmCounterTotal(ico->counter, ico->height, "Reading ICO...");
    for (int line = 0; line < ico->height; ++line) {
        if (!zmBinFileReadAll(ico->handle, ico->lineBuffer, size_t(ico->colorLineBytes), 1))
            return ZM_ERR_ACCESS;
        if (ico->bitCount == 24)
            swapRedBlue(ico->lineBuffer, ico->width);
        zmFileLineBufferRead(ico, data, line, 0);
        if (!zmCounterInc(ico->counter))
            return ZM_ERR_COUNTER;
    }
    return ZM_ERR_NONE;
}

// Writes the directory entry and the info header with palette, and leaves the file at the image's
// pixel position for WriteImageData.
int icoWriteImageInfo(zmFormat* format)
{
    zmFormatICO* ico = self(format);
    ico->fileDataType = ZM_BYTE;
    const int space = ico->userColorMode & 0xFF;
    // Refuses a sixth image and any side above 255, which the entry's one-byte fields cannot hold.
    if (ico->imageCount >= writtenImagesMax || ico->width > sideMax || ico->height > sideMax)
        return ZM_ERR_DATA;
    ico->fileColorMode = space;
    if (space == ZM_BINARY) {
        ico->bitCount = 1;
        ico->bitConversion = 1;
    } else if (space == ZM_RGB) {
        ico->bitCount = 24;
        ico->fileColorMode |= ZM_PACKED;
    } else {
        // Every other colour space is written as 8 bits per pixel, taking its palette from
        // paletteCount.
        ico->bitCount = 8;
    }
    ico->colorLineBytes = zmFileLineSizeAligned(ico->width, ico->bitCount, 4);
    ico->extraSize = 4;
    const int64_t maskLineBytes = zmFileLineSizeAligned(ico->width, 1, 4);
    const int colors = ico->bitCount <= 8 ? ico->paletteCount : 0;
    // E.g. 32 by 32 at 8 bits with 256 colours: 1024 + (32 + 4) * 32 + 40 = 2216 bytes.
    const uint32_t imageBytes =
        uint32_t(colors * 4 + (ico->colorLineBytes + maskLineBytes) * ico->height + infoHeaderSize);
    const uint32_t offset = ico->nextOffset;

    unsigned char entry[entrySize] = {};
    entry[0] = (unsigned char)ico->width;
    entry[1] = (unsigned char)ico->height;
    entry[2] = (unsigned char)colors;  // 256 colours are stored as 0
    put16(entry + 4, 1);
    put16(entry + 6, uint32_t(ico->bitCount));
    put32(entry + 8, imageBytes);
    put32(entry + 12, offset);
    // Entry slot by image index: the first goes at 6, the second at 22.
    zmBinFileSeekTo(ico->handle, directoryOffset + entrySize * ico->imageCount);
    if (zmBinFileError(ico->handle) || !zmBinFileWriteAll(ico->handle, entry, sizeof entry, 1))
        return ZM_ERR_ACCESS;
    // Advanced here, before the header is written, so the next image follows this one even if a
    // later step fails.
    ico->nextOffset += imageBytes;

    unsigned char header[infoHeaderSize + zmPaletteMax * 4] = {};
    put32(header, infoHeaderSize);
    put32(header + 4, uint32_t(ico->width));
    // Doubled height, as the reader expects: colour bitmap and mask together.
    put32(header + 8, uint32_t(ico->height * 2));
    put16(header + 12, 1);
    put16(header + 14, uint32_t(ico->bitCount));
    // The size field counts only the colour bitmap, not the mask.
    put32(header + 20, uint32_t(ico->colorLineBytes * ico->height));
    put32(header + 32, uint32_t(colors));
    for (int i = 0; i < colors; ++i) {
        unsigned char* e = header + infoHeaderSize + 4 * i;
        zmColorDecode(&e[2], &e[1], &e[0], ico->palette[i]);
    }
    // The pixels follow the header and palette in the file, so WriteImageData continues from here
    // without a seek.
    zmBinFileSeekTo(ico->handle, offset);
    if (zmBinFileError(ico->handle) || !zmBinFileWriteAll(ico->handle, header, size_t(infoHeaderSize + colors * 4), 1))
        return ZM_ERR_ACCESS;
    return ZM_ERR_NONE;
}

// The mask line of file line `line`: bit 1 where the pixel is transparent
// (alpha 0); all opaque without alpha.
void buildMaskLine(zmFormatICO* ico, const unsigned char* data, int line, unsigned char* mask, size_t maskBytes)
{
    // Zero bits mean opaque, so a mode without alpha leaves the whole line opaque.
    std::memset(mask, 0, maskBytes);
    const int mode = ico->userColorMode;
    if (!(mode & ZM_ALPHA))
        return;
    const int depth = zmColorModeDepth(mode);
    const int userLine = (mode & ZM_TOPDOWN) ? ico->height - 1 - line : line;
    for (int x = 0; x < ico->width; ++x) {
        // Index of the last channel, the alpha sample, of pixel x in the caller's line.
        int64_t at = zmImagePixelIndex((mode & ZM_PACKED) != 0, ico->width, ico->height, depth, x, userLine, depth - 1);
        if (data[at] == 0)
            mask[x >> 3] |= (unsigned char)(0x80 >> (x & 7));
    }
}

int icoWriteImageData(zmFormat* format, void* data)
{
    zmFormatICO* ico = self(format);
    zmCounterTotal(ico->counter, ico->height, "Writing ICO...");
    // Bytes that hold pixel bits, and the unused low bits of the last one: 13 pixels at 1 bit give
    // used 2 and spare 3.
    const int64_t used = (int64_t(ico->width) * ico->bitCount + 7) / 8;
    const int spare = int(used * 8 - int64_t(ico->width) * ico->bitCount);
    for (int line = 0; line < ico->height; ++line) {
        zmFileLineBufferWrite(ico, data, line, 0);
        if (ico->bitCount == 24)
            swapRedBlue(ico->lineBuffer, ico->width);
        // Clears the padding up to the 4-byte line length.
        std::memset(ico->lineBuffer + used, 0, size_t(ico->colorLineBytes - used));
        if (spare > 0)
            ico->lineBuffer[used - 1] &= (unsigned char)(0xFF << spare);
        if (!zmBinFileWriteAll(ico->handle, ico->lineBuffer, size_t(ico->colorLineBytes), 1))
            return ZM_ERR_ACCESS;
        if (!zmCounterInc(ico->counter))
            return ZM_ERR_COUNTER;
    }
    const size_t maskBytes = size_t(zmFileLineSizeAligned(ico->width, 1, 4));
    // The mask follows all colour lines, so it is built whole and written in a single call.
    std::vector<unsigned char> mask(maskBytes * size_t(ico->height));
    for (int line = 0; line < ico->height; ++line)
        buildMaskLine(ico, static_cast<const unsigned char*>(data), line, mask.data() + maskBytes * line, maskBytes);
    if (!zmBinFileWriteAll(ico->handle, mask.data(), mask.size(), 1))
        return ZM_ERR_ACCESS;
    // Counted only after the mask is written, so icoClose records only complete images.
    ico->imageCount++;
    return ZM_ERR_NONE;
}

const zmFormatOps icoOps = {
    .Open = icoOpen,
    .New = icoNew,
    .Close = icoClose,
    .Handle = zmBinFileFormatHandle,
    .ReadImageInfo = icoReadImageInfo,
    .ReadImageData = icoReadImageData,
    .WriteImageInfo = icoWriteImageInfo,
    .WriteImageData = icoWriteImageData,
    .CanWrite = zmBinFileFormatCanWriteBytes,
};

}  // namespace

// The record's file handle starts empty; Open or New fill it.
zmFormat* zmFormatICOFactory() { return new zmFormatICO(&icoOps, icoDescription); }
