// GIF driver: GIF87a and GIF89a read, GIF89a written, several images a file,
// with the LZW coder of gif_lzw.cpp. Graphic-control, comment and looping
// extensions travel as attributes.
#include <climits>
#include <cstring>
#include <iterator>
#include <string>

#include "zm/formats/binfile_driver.h"
#include "zm/formats/codec_attrib.h"
#include "zm/formats/gif_lzw.h"

namespace {

// Images a file may index; later ones are not seen.
constexpr int kMaxImages = 512;
// Most colour-table entries: the 3-bit size field gives 2 to 256.
constexpr int kTableMax = 256;
// Largest values of the file's 16-bit and 8-bit fields.
constexpr int kFieldMax = 0xFFFF;
constexpr int kByteMax = 0xFF;
// Comment text kept from one comment extension; the rest is skipped.
constexpr int kCommentMax = 25496;
// Block introducers, extension labels and descriptor flag bits of the GIF stream.
constexpr int kExtensionIntroducer = 0x21;
constexpr int kImageSeparator = 0x2C;
constexpr int kTrailer = 0x3B;
constexpr int kLabelGraphicControl = 0xF9;
constexpr int kLabelComment = 0xFE;
constexpr int kLabelApplication = 0xFF;
constexpr int kFlagTable = 0x80;
constexpr int kFlagInterlaced = 0x40;
// Interlaced rows come in four passes: every eighth row from 0, every eighth from 4, every fourth
// from 2, every second from 1.
constexpr int kInterlaceStart[4] = {0, 4, 2, 1};
constexpr int kInterlaceStep[4] = {8, 8, 4, 2};
const char kLoopIdentifier[] = "NETSCAPE2.0";
// Length of the NETSCAPE2.0 identifier block; the identifier is written without its terminating
// zero.
constexpr int kLoopBlockSize = 11;
// Disposal methods 1 to 3 by name; any other non-zero method reads "UNDEF".
const char* const kDisposalNames[] = {"LEAVE", "RBACK", "RPREV"};
// Each disposal name and its terminating zero; LEAVE is five letters plus the zero.
constexpr int kDisposalNameSize = 6;

const char* const kCompressions[] = {"LZW"};

// globalTable holds the screen descriptor's colours, used by any image without a table of its own.
// imageOffsets keeps the position before each image's extensions, so ReadImageInfo also reads that
// image's graphic control and comments. interlaced and interlacePass steer nextRow when reading
// and when writing.
struct zmFormatGIF : zmBinFileFormat {
  zmByteSource source;  // every read goes through it
  unsigned char globalTable[kTableMax * 3] = {};
  int globalCount = 0;
  int interlacePass = 0;
  int interlaced = 0;
  int screenWidth = 0;
  int screenHeight = 0;
  int64_t imageOffsets[kMaxImages] = {};
  zmGifLzwDecoder decoder;
  zmGifLzwEncoder encoder;

  using zmBinFileFormat::zmBinFileFormat;
};

zmFormatGIF* gifOf(zmFormat* format) { return static_cast<zmFormatGIF*>(format); }

// The coder's transfers: reads through the byte source, writes to the file.
bool ioRead(void* context, unsigned char* buffer, int count) {
  return zmByteSourceRead(&static_cast<zmFormatGIF*>(context)->source, buffer, static_cast<size_t>(count));
}

bool ioWrite(void* context, const unsigned char* buffer, int count) {
  return zmBinFileWriteAll(static_cast<zmFormatGIF*>(context)->handle, const_cast<unsigned char*>(buffer),
                           static_cast<size_t>(count), 1);
}

zmGifLzwIo ioOf(zmFormatGIF* gif) { return {gif, ioRead, ioWrite}; }

bool readBytes(zmFormatGIF* gif, void* buffer, int count) {
  return zmByteSourceRead(&gif->source, buffer, static_cast<size_t>(count));
}

bool readU16(zmFormatGIF* gif, int* value) {
  unsigned char v[2];
  if (!readBytes(gif, v, 2)) return false;
  *value = v[0] | v[1] << 8;
  return true;
}

// One byte, or -1 at the end of the file or on a read error.
int readByte(zmFormatGIF* gif) { return zmByteSourceGet(&gif->source); }

// The low three flag bits hold the table size as a power of two: 0 gives 2 entries, 7 gives 256.
int tableEntries(int flags) { return 1 << ((flags & 7) + 1); }

// Skips a chain of size-prefixed sub-blocks up to and including the zero-size terminator.
bool skipSubBlocks(zmFormatGIF* gif) {
  for (;;) {
    const int size = readByte(gif);
    if (size < 0) return false;
    if (size == 0) return true;
    if (!zmByteSourceSkip(&gif->source, static_cast<size_t>(size))) return false;
  }
}

// Finds the next image from the current position. 1 when one was found,
// 0 when the data ends, or an error code negated.
int scanNextImage(zmFormatGIF* gif) {
  for (;;) {
    const int byte = readByte(gif);
    // The data ending before any image means the file holds no image; after one it means a cut
    // file.
    if (byte < 0) return gif->imageCount ? -ZM_ERR_ACCESS : -ZM_ERR_FORMAT;
    if (byte == kExtensionIntroducer) {
      if (readByte(gif) < 0 || !skipSubBlocks(gif)) return -ZM_ERR_ACCESS;  // label, data
    } else if (byte == kImageSeparator) {
      // Left, top, width and height: four 16-bit fields.
      if (!zmByteSourceSkip(&gif->source, 8)) return -ZM_ERR_ACCESS;  // position and size
      const int flags = readByte(gif);
      if (flags < 0) return -ZM_ERR_ACCESS;
      if ((flags & kFlagTable) && !zmByteSourceSkip(&gif->source, 3 * static_cast<size_t>(tableEntries(flags))))
        return -ZM_ERR_ACCESS;
      if (readByte(gif) < 0 || !skipSubBlocks(gif)) return -ZM_ERR_ACCESS;  // LZW minimum code size, data
      ++gif->imageCount;
      return 1;
    } else {
      // The trailer or any other byte ends the scan: fine after at least one image, otherwise not
      // a GIF stream.
      return gif->imageCount ? 0 : -ZM_ERR_FORMAT;
    }
  }
}

// The screen descriptor and global table, then where each image starts.
int readScreen(zmFormatGIF* gif) {
  unsigned char flags[3];
  // The three version bytes are skipped, so both 87a and 89a files are accepted.
  if (!zmByteSourceSkip(&gif->source, 3) || !readU16(gif, &gif->screenWidth) ||  // any version
      !readU16(gif, &gif->screenHeight) || !readBytes(gif, flags, 3))
    return ZM_ERR_ACCESS;
  // Of the three bytes only the packed flags are used; the background index and aspect byte are
  // ignored.
  if (flags[0] & kFlagTable) {
    gif->globalCount = tableEntries(flags[0]);
    if (!readBytes(gif, gif->globalTable, 3 * gif->globalCount)) return ZM_ERR_ACCESS;
  }
  gif->imageCount = 0;
  // Each offset is recorded before its scan, so the entry for the image after the last one stays
  // unused; images past kMaxImages are not indexed.
  while (gif->imageCount < kMaxImages) {
    gif->imageOffsets[gif->imageCount] = zmByteSourceTell(&gif->source);
    const int found = scanNextImage(gif);
    if (found < 0) return -found;
    if (found == 0) break;
  }
  return ZM_ERR_NONE;
}

int gifOpen(zmFormat* format, const char* fileName) {
  zmFormatGIF* gif = gifOf(format);
  if (int error = zmBinFileFormatOpen(gif, fileName, ZM_LITTLE_ENDIAN)) return error;
  unsigned char header[3] = {};
  // The signature is read straight from the handle; the byte source then starts at the version
  // bytes.
  if (zmBinFileRead(gif->handle, header, 3, 1) == 0) return zmBinFileFormatRefuse(gif, ZM_ERR_ACCESS);
  if (std::memcmp(header, "GIF", 3) != 0) return zmBinFileFormatRefuse(gif, ZM_ERR_FORMAT);
  std::strcpy(gif->compression, "LZW");
  zmByteSourceInit(&gif->source, gif->handle);
  const int error = readScreen(gif);
  return error ? zmBinFileFormatRefuse(gif, error) : ZM_ERR_NONE;
}

int gifNew(zmFormat* format, const char* fileName) {
  zmFormatGIF* gif = gifOf(format);
  if (int error = zmBinFileFormatNew(gif, fileName, ZM_LITTLE_ENDIAN)) return error;
  // Every written file claims version 89a, since extensions may be written.
  if (!ioWrite(gif, reinterpret_cast<const unsigned char*>("GIF89a"), 6))
    return zmBinFileFormatRefuse(gif, ZM_ERR_ACCESS);
  std::strcpy(gif->compression, "LZW");
  return ZM_ERR_NONE;
}

void gifClose(zmFormat* format) {
  zmFormatGIF* gif = gifOf(format);
  // The trailer goes only into a file being written whose handle has seen no error.
  if (gif->handle && gif->newFile && !zmBinFileError(gif->handle)) {
    const unsigned char trailer = kTrailer;
    ioWrite(gif, &trailer, 1);
  }
  zmBinFileFormatClose(gif);
}

void setUShort(zmFormatGIF* gif, const char* name, int value) {
  uint16_t v = static_cast<uint16_t>(value);
  zmAttribTableSet(gif->attribTable, name, ZM_USHORT, 1, &v);
}

void setByte(zmFormatGIF* gif, const char* name, int value) {
  unsigned char v = static_cast<unsigned char>(value);
  zmAttribTableSet(gif->attribTable, name, ZM_BYTE, 1, &v);
}

bool readGraphicControl(zmFormatGIF* gif) {
  // The block is a size byte, the packed flags, a 16-bit delay, the transparent index and a zero
  // terminator. The packed flags hold user input in bit 1, disposal in bits 2 to 4 and
  // transparency in bit 0: 0x09 gives disposal 2, RBACK, and a transparent index.
  unsigned char block[2];  // size, packed
  int delay = 0;
  if (!readBytes(gif, block, 2) || !readU16(gif, &delay)) return false;
  const int packed = block[1];
  if (packed & 0x02) setByte(gif, "UserInput", 1);
  const int disposal = (packed >> 2) & 7;
  if (disposal) {
    const char* name = disposal <= 3 ? kDisposalNames[disposal - 1] : "UNDEF";
    // Stored as six bytes with the zero, so zmAttribText can read it back as text.
    zmAttribTableSet(gif->attribTable, "Disposal", ZM_BYTE, kDisposalNameSize, name);
  }
  if (delay) setUShort(gif, "Delay", delay);
  unsigned char tail[2];  // transparent index, terminator
  if (!readBytes(gif, tail, 2)) return false;
  if (packed & 0x01) setByte(gif, "TransparencyIndex", tail[0]);
  return true;
}

bool readComment(zmFormatGIF* gif) {
  std::string text;
  unsigned char block[kZmGifSubBlockMax];
  for (;;) {
    int size = readByte(gif);
    if (size < 0) return false;
    if (size == 0) break;
    if (!readBytes(gif, block, size)) return false;
    // Each sub-block's trailing zero is dropped, so a comment written with its zero by
    // writeComment reads back without it.
    if (block[size - 1] == 0) --size;  // a writer's terminating zero
    // Text past kCommentMax is read but not kept, which still moves the source past the whole
    // comment.
    const size_t room = kCommentMax - text.size();
    text.append(reinterpret_cast<const char*>(block), static_cast<size_t>(size) < room ? size : room);
  }
  if (text.empty()) return true;
  // The count includes the terminating zero that c_str provides.
  zmAttribTableSet(gif->attribTable, "Description", ZM_BYTE, static_cast<int>(text.size()) + 1, text.c_str());
  return true;
}

bool readApplication(zmFormatGIF* gif) {
  unsigned char block[kZmGifSubBlockMax];
  const int size = readByte(gif);
  if (size < 0 || !readBytes(gif, block, size)) return false;
  // Only the NETSCAPE2.0 block carries the loop count; any other application block is skipped.
  if (size != kLoopBlockSize || std::memcmp(block, kLoopIdentifier, kLoopBlockSize) != 0)
    return skipSubBlocks(gif);
  unsigned char head[2];  // sub-block size, sub-block id
  int loops = 0;
  // The loop sub-block holds size 3, id 1 and a 16-bit count; its terminator is read and not
  // checked.
  if (!readBytes(gif, head, 2) || !readU16(gif, &loops)) return false;
  setUShort(gif, "Iterations", loops);
  return readByte(gif) >= 0;  // terminator
}

bool readExtension(zmFormatGIF* gif) {
  const int label = readByte(gif);
  if (label < 0) return false;
  switch (label) {
    case kLabelGraphicControl: return readGraphicControl(gif);
    case kLabelComment: return readComment(gif);
    case kLabelApplication: return readApplication(gif);
    default: return skipSubBlocks(gif);
  }
}

int readDescriptor(zmFormatGIF* gif) {
  int left, top, width, height;
  if (!readU16(gif, &left) || !readU16(gif, &top) || !readU16(gif, &width) || !readU16(gif, &height))
    return ZM_ERR_ACCESS;
  const int flags = readByte(gif);
  if (flags < 0) return ZM_ERR_ACCESS;
  // Position attributes are set only when not zero, so an image at the origin adds none.
  if (left) setUShort(gif, "XScreen", left);
  if (top) setUShort(gif, "YScreen", top);
  gif->interlaced = (flags & kFlagInterlaced) ? 1 : 0;
  if (gif->interlaced) {
    int one = 1;
    zmAttribTableSet(gif->attribTable, "Interlaced", ZM_INT, 1, &one);
  }
  if (!zmImageSizeIsValid(width, height)) return ZM_ERR_DATA;
  gif->width = width;
  gif->height = height;
  gif->fileColorMode = int{ZM_MAP} | ZM_TOPDOWN;
  gif->fileDataType = ZM_BYTE;
  unsigned char local[kTableMax * 3];
  const unsigned char* table = gif->globalTable;
  int count = gif->globalCount;
  // A local table replaces the global one for this image only.
  if (flags & kFlagTable) {
    count = tableEntries(flags);
    if (!readBytes(gif, local, 3 * count)) return ZM_ERR_ACCESS;
    table = local;
  }
  // With neither table the indices cannot be coloured, so the image is refused.
  if (count == 0) return ZM_ERR_ACCESS;
  uint32_t colors[kTableMax];
  for (int i = 0; i < count; ++i) colors[i] = zmColorEncode(table[3 * i], table[3 * i + 1], table[3 * i + 2]);
  zmFileSetPalette(gif, colors, count);
  return ZM_ERR_NONE;
}

int gifReadImageInfo(zmFormat* format, int index) {
  zmFormatGIF* gif = gifOf(format);
  // Attributes are cleared for each image, so one image's extensions do not carry over to the
  // next; the screen size is added again each time.
  zmAttribTableRemoveAll(gif->attribTable);
  if (gif->screenWidth) setUShort(gif, "ScreenWidth", gif->screenWidth);
  if (gif->screenHeight) setUShort(gif, "ScreenHeight", gif->screenHeight);
  // The recorded offset stands before this image's extensions, whose attributes are set as they
  // are read.
  if (!zmByteSourceSeekTo(&gif->source, gif->imageOffsets[index])) return ZM_ERR_ACCESS;
  for (;;) {
    const int byte = readByte(gif);
    if (byte < 0) return ZM_ERR_ACCESS;
    if (byte == kExtensionIntroducer) {
      if (!readExtension(gif)) return ZM_ERR_ACCESS;
    } else if (byte == kImageSeparator) {
      break;
    } else {
      return ZM_ERR_ACCESS;
    }
  }
  int error = readDescriptor(gif);
  if (error) return error;
  const int minCodeSize = readByte(gif);
  if (minCodeSize < 0) return ZM_ERR_ACCESS;
  // A size outside 2..11 would index past the code tables: damaged data.
  if (!zmGifLzwDecodeBegin(&gif->decoder, minCodeSize)) return ZM_ERR_ACCESS;
  gif->interlacePass = 0;
  return ZM_ERR_NONE;
}

// Next file row: in order, or by the interlace passes.
int nextRow(zmFormatGIF* gif, int row) {
  // Example for height 10: pass 0 gives rows 0 and 8; 16 is past the end, so pass 1 starts at 4;
  // 12 is past too, so pass 2 gives 2 and 6; pass 3 gives 1, 3, 5, 7 and 9, ten rows in all.
  if (!gif->interlaced) return row + 1;
  row += kInterlaceStep[gif->interlacePass];
  // Pass 3 is the last, so the row past the end after it is returned as is; the caller's loop has
  // ended by then.
  while (row >= gif->height && gif->interlacePass < 3) {
    ++gif->interlacePass;
    row = kInterlaceStart[gif->interlacePass];
  }
  return row;
}

int gifReadImageData(zmFormat* format, void* data) {
  zmFormatGIF* gif = gifOf(format);
  zmCounterTotal(gif->counter, gif->height, "Reading GIF...");
  const zmGifLzwIo io = ioOf(gif);
  gif->interlacePass = 0;
  int row = 0;
  // Lines are decoded in file order and each is stored at the image row nextRow reached.
  for (int i = 0; i < gif->height; ++i) {
    if (!zmGifLzwDecodeLine(&gif->decoder, &io, gif->lineBuffer, gif->width)) return ZM_ERR_ACCESS;
    zmFileLineBufferRead(gif, data, row, 0);
    if (!zmCounterInc(gif->counter)) return ZM_ERR_COUNTER;
    row = nextRow(gif, row);
  }
  // Ending consumes any sub-blocks left after the last line, leaving the source behind this
  // image's data.
  return zmGifLzwDecodeEnd(&gif->decoder, &io) ? ZM_ERR_NONE : ZM_ERR_ACCESS;
}

// Collects small fields in bytes and writes them in one flush. The buffer holds the image
// descriptor with a full 256-entry table and the code-size byte, 779 bytes.
struct Writer {
  explicit Writer(zmFormatGIF* file) : gif(file) {}
  zmFormatGIF* gif;
  unsigned char bytes[16 + kTableMax * 3];
  int pos = 0;
  void u8(int v) { bytes[pos++] = static_cast<unsigned char>(v); }
  void u16(int v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
  }
  bool flush() {
    bool ok = ioWrite(gif, bytes, pos);
    pos = 0;
    return ok;
  }
};

// An attribute's first value, of any number type, clamped to the field's
// [low, high]: a value beyond an 8- or 16-bit field is held at its limit,
// never wrapped.
bool attributeInt(zmFormatGIF* gif, const char* name, int low, int high, int* value) {
  double number = 0;
  if (!zmAttribNumber(gif->attribTable, name, 0, &number)) return false;
  *value = static_cast<int>(zmClampToInteger(number, low, high));
  return true;
}

bool writeComment(zmFormatGIF* gif) {
  int type = 0, count = 0;
  const void* data = zmAttribTableGet(gif->attribTable, "Description", &type, &count);
  if (!data) return true;
  const unsigned char* text = static_cast<const unsigned char*>(data);
  // The raw bytes are written, so a Description stored with its zero carries the zero into the
  // file.
  int64_t remaining = static_cast<int64_t>(count) * zmDataTypeSize(type);
  Writer w(gif);
  w.u8(kExtensionIntroducer);
  w.u8(kLabelComment);
  if (!w.flush()) return false;
  while (remaining > 0) {
    // Sub-blocks of at most kZmGifSubBlockMax bytes: 300 bytes give blocks of 255 and 45, then the
    // zero terminator.
    const int n = remaining < kZmGifSubBlockMax ? static_cast<int>(remaining) : kZmGifSubBlockMax;
    w.u8(n);
    if (!w.flush() || !ioWrite(gif, text, n)) return false;
    text += n;
    remaining -= n;
  }
  w.u8(0);
  return w.flush();
}

int disposalCode(zmFormatGIF* gif) {
  int type = 0, count = 0;
  const void* data = zmAttribTableGet(gif->attribTable, "Disposal", &type, &count);
  if (!data || type != ZM_BYTE) return 0;
  const char* name = static_cast<const char*>(data);
  for (int i = 0; i < 3; ++i)
    if (count >= kDisposalNameSize - 1 && std::strncmp(name, kDisposalNames[i], kDisposalNameSize - 1) == 0)
      return i + 1;
  return 0;
}

bool writeExtensions(zmFormatGIF* gif) {
  if (!writeComment(gif)) return false;
  Writer w(gif);
  int iterations = 0;
  // The loop block is written only when Iterations is set.
  if (attributeInt(gif, "Iterations", 0, kFieldMax, &iterations)) {
    w.u8(kExtensionIntroducer);
    w.u8(kLabelApplication);
    w.u8(kLoopBlockSize);
    for (int i = 0; i < kLoopBlockSize; ++i) w.u8(kLoopIdentifier[i]);
    w.u8(3);
    w.u8(1);
    w.u16(iterations);
    w.u8(0);
    if (!w.flush()) return false;
  }
  int userInput = 0, delay = 0, transparent = 0;
  const bool hasInput = attributeInt(gif, "UserInput", 0, kByteMax, &userInput);
  const bool hasDelay = attributeInt(gif, "Delay", 0, kFieldMax, &delay);
  const bool hasTransparent = attributeInt(gif, "TransparencyIndex", 0, kByteMax, &transparent);
  const bool hasDisposal = zmAttribTableGet(gif->attribTable, "Disposal", nullptr, nullptr) != nullptr;
  // The graphic control block is written when any one of its four values is set; the others
  // default to 0.
  if (!hasInput && !hasDelay && !hasTransparent && !hasDisposal) return true;
  // Only UserInput exactly 1 sets the flag. Example: Delay 10, TransparencyIndex 3 and Disposal
  // RBACK give packed 2 << 2 | 1 = 0x09.
  int packed = (userInput == 1 ? 0x02 : 0) | disposalCode(gif) << 2 | (hasTransparent ? 0x01 : 0);
  w.u8(kExtensionIntroducer);
  w.u8(kLabelGraphicControl);
  w.u8(4);
  w.u8(packed);
  w.u16(delay);
  w.u8(transparent);
  w.u8(0);
  return w.flush();
}

// Bits of the local table: enough for the palette of a Map image, 8 for
// grey and binary images.
int tableBits(zmFormatGIF* gif) {
  if ((gif->userColorMode & 0xFF) != ZM_MAP) return 8;
  int bits = 1;
  while ((1 << bits) < gif->paletteCount && bits < 8) ++bits;
  return bits;
}

int gifWriteImageInfo(zmFormat* format) {
  zmFormatGIF* gif = gifOf(format);
  // Sizes and positions are 16-bit fields: a larger picture cannot be stored.
  if (gif->width > kFieldMax || gif->height > kFieldMax) return ZM_ERR_DATA;
  gif->fileColorMode = (gif->userColorMode & 0xFF) | ZM_TOPDOWN;
  gif->fileDataType = gif->userDataType;
  Writer w(gif);
  // The screen descriptor goes only before the first image; gifWriteImageData counts the images
  // written.
  if (gif->imageCount == 0) {
    int screenWidth = gif->width, screenHeight = gif->height;
    attributeInt(gif, "ScreenWidth", 0, kFieldMax, &screenWidth);
    attributeInt(gif, "ScreenHeight", 0, kFieldMax, &screenHeight);
    w.u16(screenWidth);
    w.u16(screenHeight);
    // Zero flags mean no global table; background index and aspect byte are also 0.
    w.u8(0);  // no global table
    w.u8(0);
    w.u8(0);
    if (!w.flush()) return ZM_ERR_ACCESS;
  }
  if (!writeExtensions(gif)) return ZM_ERR_ACCESS;
  int interlaced = 0;
  // Any non-zero value turns interlacing on; without the attribute the interlaced value held
  // before stays.
  if (attributeInt(gif, "Interlaced", INT_MIN, INT_MAX, &interlaced)) gif->interlaced = interlaced ? 1 : 0;
  int left = 0, top = 0;
  attributeInt(gif, "XScreen", 0, kFieldMax, &left);
  attributeInt(gif, "YScreen", 0, kFieldMax, &top);
  const int bits = tableBits(gif);
  w.u8(kImageSeparator);
  w.u16(left);
  w.u16(top);
  w.u16(gif->width);
  w.u16(gif->height);
  // Every image gets a local table of 1 << bits entries, and the size field holds bits - 1.
  w.u8(kFlagTable | (gif->interlaced ? kFlagInterlaced : 0) | (bits - 1));
  for (int i = 0; i < 1 << bits; ++i) {
    unsigned char r, g, b;
    zmColorDecode(&r, &g, &b, gif->palette[i]);
    w.u8(r);
    w.u8(g);
    w.u8(b);
  }
  // Matches the encoder's fixed minimum code size, so every byte value from 0 to 255 is a literal
  // code.
  w.u8(8);  // LZW minimum code size
  if (!w.flush()) return ZM_ERR_ACCESS;
  const zmGifLzwIo io = ioOf(gif);
  // Starting the encoder writes its first clear code into the data that follows the code-size
  // byte.
  if (!zmGifLzwEncodeBegin(&gif->encoder, &io)) return ZM_ERR_ACCESS;
  gif->interlacePass = 0;
  return ZM_ERR_NONE;
}

int gifWriteImageData(zmFormat* format, void* data) {
  zmFormatGIF* gif = gifOf(format);
  zmCounterTotal(gif->counter, gif->height, "Writing GIF...");
  const zmGifLzwIo io = ioOf(gif);
  gif->interlacePass = 0;
  int row = 0;
  for (int i = 0; i < gif->height; ++i) {
    // Rows are fetched in interlace order when interlaced, but encoded as one continuous stream.
    zmFileLineBufferWrite(gif, data, row, 0);
    if (!zmGifLzwEncodeLine(&gif->encoder, &io, gif->lineBuffer, gif->width)) return ZM_ERR_ACCESS;
    if (!zmCounterInc(gif->counter)) return ZM_ERR_COUNTER;
    row = nextRow(gif, row);
  }
  if (!zmGifLzwEncodeEnd(&gif->encoder, &io)) return ZM_ERR_ACCESS;
  // Counting the image makes the next WriteImageInfo skip the screen descriptor.
  ++gif->imageCount;
  return ZM_ERR_NONE;
}

int gifCanWrite(zmFormat* format, const char* compression, int colorMode, int dataType) {
  const int space = colorMode & 0xFF;
  // Only the colour space in the low byte counts; map, grey and binary byte images fit the 8-bit
  // indices.
  if ((space != ZM_MAP && space != ZM_GRAY && space != ZM_BINARY) || dataType != ZM_BYTE) return ZM_ERR_DATA;
  if (zmFormatCompressionIsKnown(format, compression)) return ZM_ERR_NONE;
  return ZM_ERR_COMPRESS;
}

const zmFormatOps gifOps = {
    .Open = gifOpen,
    .New = gifNew,
    .Close = gifClose,
    .Handle = zmBinFileFormatHandle,
    .ReadImageInfo = gifReadImageInfo,
    .ReadImageData = gifReadImageData,
    .WriteImageInfo = gifWriteImageInfo,
    .WriteImageData = gifWriteImageData,
    .CanWrite = gifCanWrite,
};

const zmFormatDescription gifDescription = {
    .formatName = "GIF",
    .description = "Graphics Interchange Format",
    .extensions = "*.gif;",
    .compressions = kCompressions,
    .compressionCount = int(std::size(kCompressions)),
    .canSequence = 1,
};

}  // namespace

zmFormat* zmFormatGIFFactory() { return new zmFormatGIF(&gifOps, gifDescription); }
