// BMP driver: Windows device-independent bitmaps ("BM", 40-byte information
// header; 108 and 124-byte headers read as their first 40 bytes) and, for
// reading, the 12-byte OS/2 core header. Reads 1, 4, 8, 16, 24 and 32 bits
// uncompressed or RLE8; writes 1, 8, 24 and 32 bits, uncompressed or RLE8.
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "zm/formats/binfile_driver.h"
#include "zm/formats/bmp_rle.h"
#include "zm/formats/codec_attrib.h"

namespace {

constexpr uint16_t kSignature = 0x4D42;  // "BM"
constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr int kCoreHeaderSize = 12;
// Later Windows headers (V4, V5): the first 40 bytes are the information
// header, the colour masks and profile fields after them are skipped.
constexpr int kV4HeaderSize = 108;
constexpr int kV5HeaderSize = 124;
constexpr int kHeadersSize = kFileHeaderSize + kInfoHeaderSize;  // 54
// Offset of the width field: it follows the 14-byte file header and the 4-byte header-size field.
constexpr int kWidthOffset = 18;
constexpr uint32_t kCompressNone = 0;
constexpr uint32_t kCompressRle8 = 1;
// Offsets of the file-size and image-size fields, which finishRle8 patches once the real sizes of
// an RLE8 file are known.
constexpr int kFileSizeOffset = 2;
constexpr int kImageSizeOffset = 34;
// Line buffer room beyond the line: the 16-bit expansion may pass the
// file's padded line by up to this much.
constexpr int kExtraBytes = 4;
constexpr double kCentimetresPerInch = 2.54;

// Names offered through the description. bmpOpen sets the format's compression to one of them, and
// bmpWriteImageInfo picks RLE8 only when the compression equals "RLE".
const char* const kCompressions[] = {"NONE", "RLE"};

// State carried from bmpOpen through bmpReadImageInfo to bmpReadImageData, or from
// bmpWriteImageInfo to bmpWriteImageData. bmpOpen fills the offset, header size and compression,
// and readHeaders fills the rest.
struct zmFormatBMP : zmBinFileFormat {
  int16_t bitsPerPixel = 0;
  uint32_t dataOffset = 0;
  uint32_t compressionCode = 0;
  // 1 for the 12-byte OS/2 core header, which has 16-bit sizes, 3-byte palette entries and no
  // compression field; 0 for the Windows headers.
  int os2 = 0;
  // Bytes one uncompressed line takes in the file, padding included. RLE8 lines vary in length, so
  // reading does not use this for them.
  int64_t fileLineSize = 0;
  // Channel masks and shifts that unpack 16 and 32-bit pixels. On writing they are set only for 32
  // bits.
  zmBmpMasks masks = {};
  uint32_t headerSize = 0;
  int rleEnded = 0;  // RLE8 end-of-bitmap seen: later lines stay 0
  // Set up at the data offset by bmpReadImageData and released after the last line, so the file
  // position is true again afterwards.
  zmByteSource source;  // reads the pixel data

  using zmBinFileFormat::zmBinFileFormat;
};

// The cast holds because the bmpOps slots are attached only to objects made by zmFormatBMPFactory,
// and bmpOps is private to this file.
zmFormatBMP* bmpOf(zmFormat* format) { return static_cast<zmFormatBMP*>(format); }

// Seeks, true when the file accepted the position (the memory class refuses
// one past its end and keeps the old position).
bool seekBy(zmBinFile* f, int64_t offset) {
  // Moves relative to the current position; a negative offset moves back, as bmpOpen does to
  // return to offset 18.
  zmBinFileSeekOffset(f, offset);
  return !zmBinFileError(f);
}

bool seekTo(zmBinFile* f, int64_t offset) {
  zmBinFileSeekTo(f, offset);
  return !zmBinFileError(f);
}

// Reads only what decides whether this is a readable BMP: the signature at 0, the pixel-data
// offset and header size from 10, and for Windows headers the compression at 30. Geometry waits
// for bmpReadImageInfo.
int bmpOpen(zmFormat* format, const char* fileName) {
  zmFormatBMP* bmp = bmpOf(format);
  if (int error = zmBinFileFormatOpen(bmp, fileName, ZM_LITTLE_ENDIAN)) return error;
  uint16_t signature = 0;
  // Every failure here goes through zmBinFileFormatRefuse, which closes the handle, so a failed
  // Open leaves nothing open.
  if (!zmBinFileReadAll(bmp->handle, &signature, 1, 2)) return zmBinFileFormatRefuse(bmp, ZM_ERR_ACCESS);
  if (signature != kSignature) return zmBinFileFormatRefuse(bmp, ZM_ERR_FORMAT);
  uint32_t fields[2];  // pixel-data offset, header size
  // From position 2, skipping 8 bytes reaches the data offset at 10. Reading two 4-byte fields
  // then leaves the position at 18.
  if (!seekBy(bmp->handle, 8) || !zmBinFileReadAll(bmp->handle, fields, 2, 4))
    return zmBinFileFormatRefuse(bmp, ZM_ERR_ACCESS);
  bmp->dataOffset = fields[0];
  bmp->headerSize = fields[1];
  // The header size alone decides the header kind: 12 is OS/2, and 40, 108 and 124 are Windows
  // headers. Any other size is refused.
  switch (bmp->headerSize) {
    case kCoreHeaderSize: bmp->os2 = 1; break;
    case kInfoHeaderSize:
    case kV4HeaderSize:
    case kV5HeaderSize: bmp->os2 = 0; break;
    default: return zmBinFileFormatRefuse(bmp, ZM_ERR_FORMAT);
  }
  bmp->imageCount = 1;
  if (bmp->os2) {
    bmp->compressionCode = kCompressNone;
    std::strcpy(bmp->compression, "NONE");
    return ZM_ERR_NONE;
  }
  // From 18, skipping width, height, planes and bit count (12 bytes) reaches the compression at
  // 30, and reading it leaves the position at 34.
  if (!seekBy(bmp->handle, 12) || !zmBinFileReadAll(bmp->handle, &bmp->compressionCode, 1, 4))
    return zmBinFileFormatRefuse(bmp, ZM_ERR_ACCESS);
  if (bmp->compressionCode == kCompressNone) {
    std::strcpy(bmp->compression, "NONE");
  } else if (bmp->compressionCode == kCompressRle8) {
    std::strcpy(bmp->compression, "RLE");
  } else {
    // Any compression code other than 0 or 1 is refused here, before the geometry is read.
    return zmBinFileFormatRefuse(bmp, ZM_ERR_COMPRESS);
  }
  // Moves 16 bytes back, from 34 to the width field at 18; readHeaders seeks there itself in any
  // case.
  if (!seekBy(bmp->handle, -16)) return zmBinFileFormatRefuse(bmp, ZM_ERR_ACCESS);
  return ZM_ERR_NONE;
}

// Records a single image and creates the file. The header waits for bmpWriteImageInfo, which needs
// the size and colour mode.
int bmpNew(zmFormat* format, const char* fileName) {
  format->imageCount = 1;
  return zmBinFileFormatNew(format, fileName, ZM_LITTLE_ENDIAN);
}

int readPalette(zmFormatBMP* bmp) {
  // OS/2 entries are 3 bytes; Windows entries add a fourth byte, which is read and dropped.
  const int entrySize = bmp->os2 ? 3 : 4;
  unsigned char entries[zmPaletteMax * 4];
  if (!zmBinFileReadAll(bmp->handle, entries, static_cast<size_t>(bmp->paletteCount) * entrySize, 1))
    return ZM_ERR_ACCESS;
  for (int i = 0; i < bmp->paletteCount; ++i) {
    const unsigned char* e = entries + i * entrySize;
    // Entries are stored blue first, so bytes 2, 1 and 0 are red, green and blue.
    bmp->palette[i] = zmColorEncode(e[2], e[1], e[0]);
  }
  return ZM_ERR_NONE;
}

// Size and bit depth, common to both headers. The file position is at 18.
int readGeometry(zmFormatBMP* bmp) {
  int64_t width, height;
  if (bmp->os2) {
    int16_t size[2];
    // The core header holds 16-bit width and height at 18 and 20, so reading them leaves the
    // position at 22.
    if (!zmBinFileReadAll(bmp->handle, size, 2, 2)) return ZM_ERR_ACCESS;
    width = size[0];
    height = size[1];
  } else {
    int32_t size[2];
    // Windows headers hold 32-bit width and height at 18 and 22, so reading them leaves the
    // position at 26.
    if (!zmBinFileReadAll(bmp->handle, size, 2, 4)) return ZM_ERR_ACCESS;
    width = size[0];
    height = size[1];
  }
  // A negative height marks rows stored top line first; a positive one means bottom line first.
  const bool topDown = height < 0;
  height = std::llabs(height);  // 64-bit: a height of INT_MIN stays positive
  // The size is checked before it is narrowed to int and used for line and file sizes.
  if (!zmImageSizeIsValid(width, height)) return ZM_ERR_DATA;
  bmp->width = static_cast<int>(width);
  bmp->height = static_cast<int>(height);
  // Skips the 2-byte plane count, so the bit count is read at 24 in the core header and at 28 in
  // Windows headers.
  if (!seekBy(bmp->handle, 2) || !zmBinFileReadAll(bmp->handle, &bmp->bitsPerPixel, 1, 2))  // after the planes
    return ZM_ERR_ACCESS;
  switch (bmp->bitsPerPixel) {
    case 1: case 4: case 8: case 24: break;
    // 16 and 32 bits are accepted only with Windows headers. Any other depth, 0 included, is
    // refused.
    case 16: case 32: if (bmp->os2) return ZM_ERR_DATA; break;
    default: return ZM_ERR_DATA;
  }
  bmp->fileDataType = ZM_BYTE;
  if (bmp->bitsPerPixel <= 8) {
    // 1, 4 or 8 bits give 2, 16 or 256 palette entries, and depths below 8 are also recorded in
    // bitConversion.
    bmp->paletteCount = 1 << bmp->bitsPerPixel;
    bmp->fileColorMode = ZM_MAP;
    if (bmp->bitsPerPixel < 8) bmp->bitConversion = bmp->bitsPerPixel;
  } else {
    // 16 and 24-bit pixels reach the layer as packed RGB after convertDeep; 32-bit pixels also
    // carry alpha.
    bmp->fileColorMode = int{ZM_RGB} | ZM_PACKED | (bmp->bitsPerPixel == 32 ? ZM_ALPHA : 0);
  }
  if (topDown) bmp->fileColorMode |= ZM_TOPDOWN;
  bmp->fileLineSize = zmFileLineSizeAligned(bmp->width, bmp->bitsPerPixel, 4);
  bmp->extraSize = kExtraBytes;
  return ZM_ERR_NONE;
}

// BMP stores pixels per metre, and dividing by 100 gives per centimetre, so 3780 becomes 37.8 with
// unit DPC. A 0 on either axis sets no resolution attributes.
void setResolution(zmFormatBMP* bmp, int32_t xPerMetre, int32_t yPerMetre) {
  if (xPerMetre == 0 || yPerMetre == 0) return;
  float x = static_cast<float>(xPerMetre / 100.0);
  float y = static_cast<float>(yPerMetre / 100.0);
  zmAttribTableSet(bmp->attribTable, "XResolution", ZM_FLOAT, 1, &x);
  zmAttribTableSet(bmp->attribTable, "YResolution", ZM_FLOAT, 1, &y);
  // A count of 4 includes the terminating null of "DPC".
  zmAttribTableSet(bmp->attribTable, "ResolutionUnit", ZM_BYTE, 4, "DPC");
}

// Geometry, resolution and palette; the file position is anywhere.
int readHeaders(zmFormatBMP* bmp) {
  // Seeking to 18 first means this works wherever bmpOpen left the position.
  if (!seekTo(bmp->handle, kWidthOffset)) return ZM_ERR_ACCESS;
  int error = readGeometry(bmp);
  if (error) return error;
  // The fixed masks mean 5 bits per channel at 16 bits and one byte per channel at 32 bits.
  if (bmp->bitsPerPixel == 16) bmp->masks = zmBmpMasks16();
  if (bmp->bitsPerPixel == 32) bmp->masks = zmBmpMasks32();
  // The core header ends after the bit count, at 26 = 14 + 12, so the palette follows at once,
  // with no resolution or colour count.
  if (bmp->os2) return bmp->bitsPerPixel <= 8 ? readPalette(bmp) : ZM_ERR_NONE;

  int32_t perMetre[2];  // after the compression and the image size
  // From 30, skipping compression and image size (8 bytes) reaches the two pixels-per-metre fields
  // at 38; the colour count follows at 46.
  if (!seekBy(bmp->handle, 8) || !zmBinFileReadAll(bmp->handle, perMetre, 2, 4)) return ZM_ERR_ACCESS;
  setResolution(bmp, perMetre[0], perMetre[1]);
  if (bmp->bitsPerPixel > 8) return ZM_ERR_NONE;
  uint32_t colorsUsed = 0;
  if (!zmBinFileReadAll(bmp->handle, &colorsUsed, 1, 4)) return ZM_ERR_ACCESS;
  // A colour count of 0 keeps the full 1 << bits entries, and a count above that is ignored. For
  // example, 8 bits with 20 colours used reads 20 entries.
  if (colorsUsed != 0 && colorsUsed < static_cast<uint32_t>(bmp->paletteCount))
    bmp->paletteCount = static_cast<int>(colorsUsed);
  // The palette follows the whole header, whatever its size.
  if (!seekTo(bmp->handle, kFileHeaderSize + bmp->headerSize)) return ZM_ERR_ACCESS;
  return readPalette(bmp);
}

// The index is ignored because imageCount is 1. The headers are read again from offset 18.
int bmpReadImageInfo(zmFormat* format, int /*index*/) {
  zmFormatBMP* bmp = bmpOf(format);
  if (int error = readHeaders(bmp)) return error;
  // Uncompressed lines fill a known number of bytes: a file too short for
  // them is refused before anything is sized from its header.
  if (bmp->compressionCode != kCompressRle8 &&
      !zmBinFileCanHold(bmp->handle, bmp->dataOffset, bmp->fileLineSize * bmp->height))
    return ZM_ERR_ACCESS;
  return ZM_ERR_NONE;
}

// One RLE8 line into the line buffer; the stream runs on from line to line.
// Delta codes are read and ignored.
int decodeRle8Line(zmFormatBMP* bmp) {
  // Expects the source to sit on this line's first code, and consumes codes up to and including an
  // end-of-line or end-of-bitmap code.
  unsigned char* line = bmp->lineBuffer;
  const int width = bmp->width;
  // Pixels the codes skip are 0, as other readers make them; the whole line,
  // since a (damaged) deep file converts more bytes than the codes fill.
  std::memset(line, 0, static_cast<size_t>(bmp->lineSize));
  // Once an end-of-bitmap code has been seen, no more codes are read, so every remaining line
  // stays 0.
  if (bmp->rleEnded) return ZM_ERR_NONE;
  int x = 0;
  for (;;) {
    unsigned char code[2];
    if (!zmByteSourceRead(&bmp->source, code, 2)) return ZM_ERR_ACCESS;
    if (code[0] != 0) {
      // An encoded run writes code[0] copies of code[1], clipped at the end of the line: 5 at x =
      // 8 of width 10 writes 2. Once the line is full, runs write nothing until an end code
      // arrives.
      int n = code[0] < width - x ? code[0] : width - x;
      std::memset(line + x, code[1], static_cast<size_t>(n));
      x += n;
      continue;
    }
    // The escape pairs are 0, 0 for end of line, 0, 1 for end of bitmap, and 0, 2 for a delta
    // whose two offset bytes follow.
    if (code[1] == 0) return ZM_ERR_NONE;
    if (code[1] == 1) {
      bmp->rleEnded = 1;
      return ZM_ERR_NONE;
    }
    if (code[1] == 2) {
      if (!zmByteSourceRead(&bmp->source, code, 2)) return ZM_ERR_ACCESS;
      continue;
    }
    // Absolute run, padded to an even length; bytes past the width are dropped.
    unsigned char run[kZmBmpRleMaxCount + 1];
    // 0, n with n of 3 or more is n literal bytes, stored rounded up to an even length: 5 reads 6
    // bytes. The run buffer has room for the pad byte.
    const int stored = code[1] + (code[1] & 1);
    if (!zmByteSourceRead(&bmp->source, run, static_cast<size_t>(stored))) return ZM_ERR_ACCESS;
    int n = code[1] < width - x ? code[1] : width - x;
    std::memcpy(line + x, run, static_cast<size_t>(n));
    x += n;
  }
}

// Turns file pixels into the layer's packed form in place: 16 bits widen to 3 bytes, and 24 and 32
// bits swap bytes 0 and 2 of each pixel. Paletted lines pass through unchanged. Writing calls it
// too, because the 24 and 32-bit swaps undo themselves.
void convertDeep(zmFormatBMP* bmp) {
  switch (bmp->bitsPerPixel) {
    case 16: zmBmpConvert16(bmp->lineBuffer, bmp->width, bmp->masks); break;
    case 24: zmBmpSwap24(bmp->lineBuffer, bmp->width); break;
    case 32: zmBmpConvert32(bmp->lineBuffer, bmp->width, bmp->masks); break;
    default: break;
  }
}

int readPixels(zmFormatBMP* bmp, void* data) {
  zmCounterTotal(bmp->counter, bmp->height, "Reading BMP...");
  // Reset on every read, so an end-of-bitmap seen in an earlier read cannot blank this one.
  bmp->rleEnded = 0;
  for (int y = 0; y < bmp->height; ++y) {
    if (bmp->compressionCode == kCompressRle8) {
      // Any RLE failure, a short read included, becomes ZM_ERR_ACCESS.
      if (decodeRle8Line(bmp)) return ZM_ERR_ACCESS;
    } else if (!zmByteSourceRead(&bmp->source, bmp->lineBuffer, static_cast<size_t>(bmp->fileLineSize))) {
      return ZM_ERR_ACCESS;
    }
    convertDeep(bmp);
    zmFileLineBufferRead(bmp, data, y, 0);
    // A false return from the counter stops reading with ZM_ERR_COUNTER.
    if (!zmCounterInc(bmp->counter)) return ZM_ERR_COUNTER;
  }
  return ZM_ERR_NONE;
}

int bmpReadImageData(zmFormat* format, void* data) {
  zmFormatBMP* bmp = bmpOf(format);
  // The source is set up after the seek, so its first fill reads from the start of the pixel data.
  if (!seekTo(bmp->handle, bmp->dataOffset)) return ZM_ERR_ACCESS;
  zmByteSourceInit(&bmp->source, bmp->handle);
  const int error = readPixels(bmp, data);
  // Released on success and failure alike, which puts the file position back at the first byte not
  // consumed.
  zmByteSourceRelease(&bmp->source);
  return error;
}

// Per inch, 72 gives 7200 / 2.54 = 2834.6, stored as 2834; per centimetre, 10 gives 1000. Zero,
// negative or NaN gives 0 (no resolution), and very large values are clamped to INT32_MAX.
int32_t pixelsPerMetre(double resolution, bool perInch) {
  double v = perInch ? resolution * 100 / kCentimetresPerInch : resolution * 100;
  if (!(v > 0)) return 0;
  if (v > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// The resolution to store, from "XResolution", "YResolution" and
// "ResolutionUnit" ("DPI" or anything else for per centimetre).
void resolutionToWrite(zmFormatBMP* bmp, int32_t* x, int32_t* y) {
  *x = *y = 0;
  int type = 0, count = 0;
  const void* unit = zmAttribTableGet(bmp->attribTable, "ResolutionUnit", &type, &count);
  // If the unit or either resolution is missing, both outputs stay 0.
  double xr, yr;
  if (!unit || !zmAttribNumber(bmp->attribTable, "XResolution", 0, &xr) ||
      !zmAttribNumber(bmp->attribTable, "YResolution", 0, &yr))
    return;
  // The comparison is limited to the unit's own bytes, so a shorter unit never matches and is
  // never read past.
  const size_t unitBytes = static_cast<size_t>(count) * static_cast<size_t>(zmDataTypeSize(type));
  // Only the first three bytes are compared, so "DPI" followed by its null matches. Any other unit
  // counts as per centimetre, which is what setResolution writes.
  const bool perInch = unitBytes >= 3 && std::memcmp(unit, "DPI", 3) == 0;
  *x = pixelsPerMetre(xr, perInch);
  *y = pixelsPerMetre(yr, perInch);
}

// Packs the 14-byte file header and the 40-byte information header little-endian, byte by byte,
// whatever the host order. The calls must add up to exactly kHeadersSize bytes.
struct Headers {
  unsigned char bytes[kHeadersSize];
  int pos = 0;
  void u16(uint32_t v) {
    bytes[pos++] = static_cast<unsigned char>(v);
    bytes[pos++] = static_cast<unsigned char>(v >> 8);
  }
  void u32(uint32_t v) {
    // Low half first, which gives little-endian order.
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
};

int bmpWriteImageInfo(zmFormat* format) {
  zmFormatBMP* bmp = bmpOf(format);
  // The low byte of the colour mode picks the space; alpha is tested separately below.
  const int space = bmp->userColorMode & 0xFF;
  bmp->fileDataType = ZM_BYTE;
  bmp->fileColorMode = space;
  bmp->compressionCode = zmStrEqual(bmp->compression, "RLE") ? kCompressRle8 : kCompressNone;
  // Binary is written at 1 bit, RGB at 24 bits (32 with alpha), and every other space at 8 bits
  // with paletteCount entries.
  if (space == ZM_BINARY) {
    bmp->bitsPerPixel = 1;
    bmp->bitConversion = 1;
  } else if (space == ZM_RGB) {
    bmp->fileColorMode = int{ZM_RGB} | ZM_PACKED;
    bmp->bitsPerPixel = 24;
    if (bmp->userColorMode & ZM_ALPHA) {
      bmp->fileColorMode |= ZM_ALPHA;
      bmp->bitsPerPixel = 32;
      bmp->masks = zmBmpMasks32();
    }
  } else {
    bmp->bitsPerPixel = 8;
  }
  bmp->fileLineSize = zmFileLineSizeAligned(bmp->width, bmp->bitsPerPixel, 4);
  bmp->extraSize = kExtraBytes;
  // The encoded line is placed after the line and its extra bytes in the same buffer, so the
  // buffer grows by the worst-case encoded size.
  if (bmp->compressionCode == kCompressRle8) bmp->extraSize += zmBmpRle8EncodedMax(bmp->fileLineSize);

  // Pixels deeper than 8 bits are written with no palette.
  const int paletteCount = bmp->bitsPerPixel <= 8 ? bmp->paletteCount : 0;
  const int64_t imageSize = bmp->fileLineSize * bmp->height;
  // The size of the uncompressed file, which must fit the 32-bit header fields. For 8 bits with
  // 256 colours, the data offset is 54 + 1024 = 1078.
  const int64_t fileSize = 4 * paletteCount + kHeadersSize + imageSize;
  if (fileSize > UINT32_MAX) return ZM_ERR_DATA;
  int32_t xPerMetre, yPerMetre;
  resolutionToWrite(bmp, &xPerMetre, &yPerMetre);

  Headers h;
  h.u16(kSignature);
  h.u32(static_cast<uint32_t>(fileSize));  // RLE8: rewritten once the data is written
  // The two reserved 16-bit fields, written together as one zero.
  h.u32(0);
  h.u32(static_cast<uint32_t>(4 * paletteCount + kHeadersSize));
  h.u32(kInfoHeaderSize);
  h.u32(static_cast<uint32_t>(bmp->width));
  h.u32(static_cast<uint32_t>(bmp->height));
  h.u16(1);
  h.u16(static_cast<uint32_t>(bmp->bitsPerPixel));
  h.u32(bmp->compressionCode);
  h.u32(static_cast<uint32_t>(imageSize));
  h.u32(static_cast<uint32_t>(xPerMetre));
  h.u32(static_cast<uint32_t>(yPerMetre));
  // Colours used equals the palette written; the important-colours field is 0.
  h.u32(static_cast<uint32_t>(paletteCount));
  h.u32(0);
  // A write succeeds only when the full count went and the file reports no error.
  if (zmBinFileWrite(bmp->handle, h.bytes, kHeadersSize, 1) != kHeadersSize || zmBinFileError(bmp->handle))
    return ZM_ERR_ACCESS;
  if (paletteCount == 0) return ZM_ERR_NONE;
  unsigned char entries[zmPaletteMax * 4];
  for (int i = 0; i < paletteCount; ++i) {
    unsigned char r, g, b;
    // Each entry is written blue, green, red and a zero byte, the Windows layout that readPalette
    // expects.
    zmColorDecode(&r, &g, &b, bmp->palette[i]);
    entries[4 * i] = b;
    entries[4 * i + 1] = g;
    entries[4 * i + 2] = r;
    entries[4 * i + 3] = 0;
  }
  const size_t bytes = 4 * static_cast<size_t>(paletteCount);
  if (zmBinFileWrite(bmp->handle, entries, bytes, 1) != bytes || zmBinFileError(bmp->handle))
    return ZM_ERR_ACCESS;
  return ZM_ERR_NONE;
}

bool writeBytes(zmFormatBMP* bmp, const unsigned char* bytes, size_t count) {
  // True only when all count bytes were written and the file reports no error; the cast is there
  // because zmBinFileWrite takes a non-const buffer.
  return zmBinFileWrite(bmp->handle, const_cast<unsigned char*>(bytes), count, 1) == count &&
         !zmBinFileError(bmp->handle);
}

// Other readers need the end-of-bitmap code and the real sizes of an RLE8
// file: the header written before the data holds the uncompressed ones.
int finishRle8(zmFormatBMP* bmp) {
  static const unsigned char endOfBitmap[2] = {0, 1};
  // Appended after the last line's own end-of-line code.
  if (!writeBytes(bmp, endOfBitmap, 2)) return ZM_ERR_ACCESS;
  // The data is written last, so the position after the final code is the file size.
  const int64_t fileSize = zmBinFileTell(bmp->handle);
  // The image size is everything after the headers and the palette.
  const int64_t imageSize = fileSize - (4 * bmp->paletteCount + kHeadersSize);
  uint32_t value = static_cast<uint32_t>(fileSize);
  if (!seekTo(bmp->handle, kFileSizeOffset) || zmBinFileWrite(bmp->handle, &value, 1, 4) != 1 ||
      zmBinFileError(bmp->handle))
    return ZM_ERR_ACCESS;
  value = static_cast<uint32_t>(imageSize);
  if (!seekTo(bmp->handle, kImageSizeOffset) || zmBinFileWrite(bmp->handle, &value, 1, 4) != 1 ||
      zmBinFileError(bmp->handle))
    return ZM_ERR_ACCESS;
  // Returns to the end, so the file is left positioned after the data.
  return seekTo(bmp->handle, fileSize) ? ZM_ERR_NONE : ZM_ERR_ACCESS;
}

int bmpWriteImageData(zmFormat* format, void* data) {
  zmFormatBMP* bmp = bmpOf(format);
  zmCounterTotal(bmp->counter, bmp->height, "Writing BMP...");
  unsigned char* line = bmp->lineBuffer;
  // The room past the line and its kExtraBytes that bmpWriteImageInfo added to extraSize for RLE8.
  unsigned char* encoded = line + bmp->lineSize + kExtraBytes;
  // Bytes the pixels fill; the rest of the padded line is written as zeros.
  const int64_t used = (static_cast<int64_t>(bmp->width) * bmp->bitsPerPixel + 7) / 8;
  for (int y = 0; y < bmp->height; ++y) {
    zmFileLineBufferWrite(bmp, data, y, 0);
    convertDeep(bmp);
    bool written;
    if (bmp->compressionCode == kCompressRle8) {
      // Each encoded line carries its own end-of-line code; the end-of-bitmap code comes from
      // finishRle8.
      int64_t n = zmBmpRle8EncodeLine(line, bmp->width, encoded);
      written = writeBytes(bmp, encoded, static_cast<size_t>(n));
    } else {
      // Padding is cleared on every line, so leftover buffer bytes never reach the file.
      std::memset(line + used, 0, static_cast<size_t>(bmp->fileLineSize - used));
      written = writeBytes(bmp, line, static_cast<size_t>(bmp->fileLineSize));
    }
    if (!written) return ZM_ERR_ACCESS;
    if (!zmCounterInc(bmp->counter)) return ZM_ERR_COUNTER;
  }
  return bmp->compressionCode == kCompressRle8 ? finishRle8(bmp) : ZM_ERR_NONE;
}

// Refuses spaces BMP cannot store and any data type but bytes, and treats a null or empty
// compression as the default. RLE is refused for RGB and Binary, which are written at 24, 32 or 1
// bits rather than 8.
int bmpCanWrite(zmFormat* /*format*/, const char* compression, int colorMode, int dataType) {
  const int space = colorMode & 0xFF;
  if (space == ZM_CMYK || space == ZM_YCBCR || space == ZM_LAB || space == ZM_LUV || space == ZM_XYZ ||
      dataType != ZM_BYTE)
    return ZM_ERR_DATA;
  if (!compression || !compression[0]) return ZM_ERR_NONE;
  const bool rle = zmStrEqual(compression, "RLE");
  if (!rle && !zmStrEqual(compression, "NONE")) return ZM_ERR_COMPRESS;
  if (rle && (space == ZM_RGB || space == ZM_BINARY)) return ZM_ERR_COMPRESS;
  return ZM_ERR_NONE;
}

// The Close and Handle slots come from the shared binary-file driver.
const zmFormatOps bmpOps = {
    .Open = bmpOpen,
    .New = bmpNew,
    .Close = zmBinFileFormatClose,
    .Handle = zmBinFileFormatHandle,
    .ReadImageInfo = bmpReadImageInfo,
    .ReadImageData = bmpReadImageData,
    .WriteImageInfo = bmpWriteImageInfo,
    .WriteImageData = bmpWriteImageData,
    .CanWrite = bmpCanWrite,
};

// canSequence 0: a file holds a single image.
const zmFormatDescription bmpDescription = {
    .formatName = "BMP",
    .description = "Windows Device Independent Bitmap",
    .extensions = "*.bmp;*.dib;",
    .compressions = kCompressions,
    .compressionCount = int(std::size(kCompressions)),
    .canSequence = 0,
};

}  // namespace

// Each call builds a new driver object with fresh state.
zmFormat* zmFormatBMPFactory() { return new zmFormatBMP(&bmpOps, bmpDescription); }
