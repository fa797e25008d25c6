// Variable-length LZW coder of GIF image data: codes packed least significant
// bit first into sub-blocks of up to 255 bytes, each preceded by its size.
//
// The coder knows nothing of files: it moves bytes through a zmGifLzwIo, so
// the GIF driver plugs in its binary file and tests plug in memory. Both
// coders keep their whole state (tables included) in their own record, so a
// driver holds them inline and never allocates per image or line.
#ifndef ZM_FORMATS_GIF_LZW_H
#define ZM_FORMATS_GIF_LZW_H

#include <cstdint>

// 12-bit codes at most, so the tables hold 4096 entries.
constexpr int kZmGifLzwMaxCodeSize = 12;
constexpr int kZmGifLzwTableSize = 1 << kZmGifLzwMaxCodeSize;
// Smallest and largest minimum code size a file may declare: a larger one
// would put the clear code at or past the end of the tables.
constexpr int kZmGifLzwMinCodeSizeLow = 2;
constexpr int kZmGifLzwMinCodeSizeHigh = kZmGifLzwMaxCodeSize - 1;
// Encoder: an open hash of 8192 cells keeps the load below one half.
constexpr int kZmGifLzwHashSize = 8192;
// Data bytes of one sub-block (its size is one byte).
constexpr int kZmGifSubBlockMax = 255;

// Byte transport. `read` and `write` move exactly `count` bytes and answer
// true, or answer false on a short transfer or an error.
struct zmGifLzwIo {
  void* context;
  bool (*read)(void* context, unsigned char* buffer, int count);
  bool (*write)(void* context, const unsigned char* buffer, int count);
};

struct zmGifLzwDecoder {
  int clearCode;
  int minCodeSize;
  int endCode;
  int nextFree;      // one past the code the next read defines (see the .cpp)
  int codeSize;
  int codeLimit;     // 1 << codeSize
  int previousCode;  // -1: none since the last clear
  int pendingCount;  // decoded bytes on the stack waiting for the next line
  int accumulatorBits;
  int blockSize;     // data bytes of the current sub-block
  int blockPos;      // next unread byte of it
  bool dataEnded;    // the zero-size terminator sub-block has been read
  uint32_t accumulator;
  unsigned char block[kZmGifSubBlockMax + 1];
  unsigned char stack[kZmGifLzwTableSize];
  unsigned char suffix[kZmGifLzwTableSize];
  int32_t prefix[kZmGifLzwTableSize];  // -1: entry not defined
};

struct zmGifLzwEncoder {
  int clearCode;
  int minCodeSize;
  int endCode;
  int nextFree;
  int codeSize;
  int codeLimit;
  int prefix;  // -1: no pixel taken yet
  int accumulatorBits;
  int blockSize;
  bool failed;  // a write failed; later writes are skipped
  uint32_t accumulator;
  unsigned char block[kZmGifSubBlockMax + 1];
  uint32_t hash[kZmGifLzwHashSize];
};

// Sets the decoder up for an image whose data starts with `minCodeSize`.
// False when the size is outside 2..11 (a damaged file).
bool zmGifLzwDecodeBegin(zmGifLzwDecoder* decoder, int minCodeSize);
// Decodes the next `width` pixels into `line`, carrying pending output over
// to the next call. False on a corrupt code stream or a read failure.
bool zmGifLzwDecodeLine(zmGifLzwDecoder* decoder, const zmGifLzwIo* io,
                        unsigned char* line, int width);
// Skips the data sub-blocks left after the last line, up to and including the
// terminator. False on a read failure.
bool zmGifLzwDecodeEnd(zmGifLzwDecoder* decoder, const zmGifLzwIo* io);

// Sets the encoder up (minimum code size 8) and writes the clear code.
bool zmGifLzwEncodeBegin(zmGifLzwEncoder* encoder, const zmGifLzwIo* io);
// Encodes `width` pixels, keeping the open prefix for the next line.
bool zmGifLzwEncodeLine(zmGifLzwEncoder* encoder, const zmGifLzwIo* io,
                        const unsigned char* line, int width);
// Writes the open prefix, the end code, the last bytes and the terminator.
bool zmGifLzwEncodeEnd(zmGifLzwEncoder* encoder, const zmGifLzwIo* io);

// Skips data sub-blocks up to and including the zero-size terminator.
bool zmGifSkipSubBlocks(const zmGifLzwIo* io);

#endif
