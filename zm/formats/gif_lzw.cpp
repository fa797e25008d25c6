#include "gif_lzw.h"

#include <cstring>

namespace {

// Codes the decoder can still define: nextFree runs one ahead of the entry
// being defined, so it stops two past the last table entry.
constexpr int kDecoderNextFreeCap = kZmGifLzwTableSize + 1;
// The encoder clears its table once the next code would be 4095, which
// keeps every code within 12 bits.
constexpr int kEncoderLastCode = kZmGifLzwTableSize - 1;
constexpr uint32_t kEmptyCell = 0xFFFFFFFFu;
constexpr int kEncoderMinCodeSize = 8;

void resetDecoderTable(zmGifLzwDecoder* d) {
  d->nextFree = d->endCode + 1;
  d->codeSize = d->minCodeSize + 1;
  d->codeLimit = 1 << d->codeSize;
  d->previousCode = -1;
  for (int i = 0; i < kZmGifLzwTableSize; ++i) d->prefix[i] = -1;
}

// Next data byte of the sub-block chain; false past the terminator.
bool nextDataByte(zmGifLzwDecoder* d, const zmGifLzwIo* io, uint32_t* byte) {
  if (d->blockPos >= d->blockSize) {
    if (d->dataEnded) return false;
    unsigned char size = 0;
    if (!io->read(io->context, &size, 1)) return false;
    if (size == 0) {
      d->dataEnded = true;
      return false;
    }
    if (!io->read(io->context, d->block, size)) return false;
    d->blockSize = size;
    d->blockPos = 0;
  }
  *byte = d->block[d->blockPos++];
  return true;
}

// Reads one code; -1 when the data runs out.
int readCode(zmGifLzwDecoder* d, const zmGifLzwIo* io) {
  while (d->accumulatorBits < d->codeSize) {
    uint32_t byte;
    if (!nextDataByte(d, io, &byte)) return -1;
    d->accumulator |= byte << d->accumulatorBits;
    d->accumulatorBits += 8;
  }
  int code = static_cast<int>(d->accumulator & ((1u << d->codeSize) - 1));
  d->accumulator >>= d->codeSize;
  d->accumulatorBits -= d->codeSize;
  // A full table stops counting: deferred clear codes are legal and the
  // codes that follow define nothing.
  if (d->nextFree < kDecoderNextFreeCap) ++d->nextFree;
  if (d->nextFree > d->codeLimit && d->codeSize < kZmGifLzwMaxCodeSize) {
    d->codeLimit <<= 1;
    ++d->codeSize;
  }
  return code;
}

// First byte of the string of `code`, which the caller has checked.
int firstByte(const zmGifLzwDecoder* d, int code) {
  int links = 0;
  while (code >= d->clearCode && links++ < kZmGifLzwTableSize) code = d->prefix[code];
  return code;
}

// Pushes the string of `code` on the stack (last byte first). False for a
// code that is not defined or a chain that is broken.
bool pushString(zmGifLzwDecoder* d, int code) {
  int count = 0;
  int kwkwkByte = -1;
  if (d->prefix[code] < 0) {
    // The code being defined right now: previous string + its first byte.
    if (code != d->nextFree - 2 || d->previousCode < 0) return false;
    kwkwkByte = firstByte(d, d->previousCode);
    code = d->previousCode;
  }
  if (kwkwkByte >= 0) d->stack[count++] = static_cast<unsigned char>(kwkwkByte);
  while (code >= d->clearCode) {
    if (count >= kZmGifLzwTableSize - 1) return false;
    d->stack[count++] = d->suffix[code];
    code = d->prefix[code];
    if (code < 0 || code >= kZmGifLzwTableSize) return false;
  }
  d->stack[count++] = static_cast<unsigned char>(code);
  d->pendingCount = count;
  return true;
}

void defineEntry(zmGifLzwDecoder* d, int first) {
  int entry = d->nextFree - 2;
  if (d->previousCode < 0 || entry >= kZmGifLzwTableSize || d->prefix[entry] >= 0) return;
  d->prefix[entry] = d->previousCode;
  d->suffix[entry] = static_cast<unsigned char>(first);
}

int popPending(zmGifLzwDecoder* d, unsigned char* line, int x, int width) {
  while (d->pendingCount > 0 && x < width) line[x++] = d->stack[--d->pendingCount];
  return x;
}

void putByte(zmGifLzwEncoder* e, const zmGifLzwIo* io, unsigned char byte) {
  e->block[1 + e->blockSize++] = byte;
  if (e->blockSize == kZmGifSubBlockMax) {
    e->block[0] = kZmGifSubBlockMax;
    if (!e->failed && !io->write(io->context, e->block, kZmGifSubBlockMax + 1)) e->failed = true;
    e->blockSize = 0;
  }
}

void writeCode(zmGifLzwEncoder* e, const zmGifLzwIo* io, int code) {
  e->accumulator |= static_cast<uint32_t>(code) << e->accumulatorBits;
  e->accumulatorBits += e->codeSize;
  while (e->accumulatorBits >= 8) {
    putByte(e, io, static_cast<unsigned char>(e->accumulator & 0xFF));
    e->accumulator >>= 8;
    e->accumulatorBits -= 8;
  }
  // The decoder widens its codes once the entry this code implies is the
  // last one of the current width.
  if (e->nextFree >= e->codeLimit && e->codeSize < kZmGifLzwMaxCodeSize) {
    ++e->codeSize;
    e->codeLimit <<= 1;
  }
}

void resetEncoderTable(zmGifLzwEncoder* e) {
  e->nextFree = e->endCode + 1;
  e->codeSize = e->minCodeSize + 1;
  e->codeLimit = 1 << e->codeSize;
  std::memset(e->hash, 0xFF, sizeof e->hash);
}

int homeCell(uint32_t key) { return static_cast<int>(((key >> 12) ^ key) & (kZmGifLzwHashSize - 1)); }

}  // namespace

bool zmGifLzwDecodeBegin(zmGifLzwDecoder* d, int minCodeSize) {
  if (minCodeSize < kZmGifLzwMinCodeSizeLow || minCodeSize > kZmGifLzwMinCodeSizeHigh) return false;
  d->minCodeSize = minCodeSize;
  d->clearCode = 1 << minCodeSize;
  d->endCode = d->clearCode + 1;
  d->pendingCount = 0;
  d->accumulator = 0;
  d->accumulatorBits = 0;
  d->blockSize = 0;
  d->blockPos = 0;
  d->dataEnded = false;
  resetDecoderTable(d);
  return true;
}

bool zmGifLzwDecodeLine(zmGifLzwDecoder* d, const zmGifLzwIo* io, unsigned char* line, int width) {
  int x = popPending(d, line, 0, width);
  while (x < width) {
    int code = readCode(d, io);
    if (code < 0) return false;
    if (code == d->endCode) {
      // Some writers drop the very last pixel; that pixel keeps its value.
      return x == width - 1;
    }
    if (code == d->clearCode) {
      resetDecoderTable(d);
      continue;
    }
    int first;
    if (code < d->clearCode) {
      line[x++] = static_cast<unsigned char>(code);
      first = code;
    } else {
      if (!pushString(d, code)) return false;
      first = d->stack[d->pendingCount - 1];
      x = popPending(d, line, x, width);
    }
    defineEntry(d, first);
    d->previousCode = code;
  }
  return true;
}

bool zmGifLzwDecodeEnd(zmGifLzwDecoder* d, const zmGifLzwIo* io) {
  if (d->dataEnded) return true;
  d->dataEnded = true;
  return zmGifSkipSubBlocks(io);
}

bool zmGifSkipSubBlocks(const zmGifLzwIo* io) {
  unsigned char buffer[kZmGifSubBlockMax];
  for (;;) {
    unsigned char size = 0;
    if (!io->read(io->context, &size, 1)) return false;
    if (size == 0) return true;
    if (!io->read(io->context, buffer, size)) return false;
  }
}

bool zmGifLzwEncodeBegin(zmGifLzwEncoder* e, const zmGifLzwIo* io) {
  e->minCodeSize = kEncoderMinCodeSize;
  e->clearCode = 1 << kEncoderMinCodeSize;
  e->endCode = e->clearCode + 1;
  e->prefix = -1;
  e->accumulator = 0;
  e->accumulatorBits = 0;
  e->blockSize = 0;
  e->failed = false;
  resetEncoderTable(e);
  writeCode(e, io, e->clearCode);
  return !e->failed;
}

bool zmGifLzwEncodeLine(zmGifLzwEncoder* e, const zmGifLzwIo* io, const unsigned char* line, int width) {
  int x = 0;
  if (e->prefix < 0 && width > 0) e->prefix = line[x++];
  for (; x < width; ++x) {
    int c = line[x];
    uint32_t key = static_cast<uint32_t>(e->prefix) << 8 | static_cast<uint32_t>(c);
    int cell = homeCell(key);
    while (e->hash[cell] != kEmptyCell && (e->hash[cell] >> 12) != key) cell = (cell + 1) & (kZmGifLzwHashSize - 1);
    if (e->hash[cell] != kEmptyCell) {
      e->prefix = static_cast<int>(e->hash[cell] & 0xFFF);
      continue;
    }
    writeCode(e, io, e->prefix);
    e->prefix = c;
    if (e->nextFree < kEncoderLastCode) {
      e->hash[cell] = key << 12 | static_cast<uint32_t>(e->nextFree++);
    } else {
      writeCode(e, io, e->clearCode);
      resetEncoderTable(e);
    }
  }
  return !e->failed;
}

bool zmGifLzwEncodeEnd(zmGifLzwEncoder* e, const zmGifLzwIo* io) {
  if (e->prefix >= 0) writeCode(e, io, e->prefix);
  e->prefix = -1;
  writeCode(e, io, e->endCode);
  if (e->accumulatorBits > 0) putByte(e, io, static_cast<unsigned char>(e->accumulator & 0xFF));
  e->accumulator = 0;
  e->accumulatorBits = 0;
  if (e->blockSize > 0) {
    e->block[0] = static_cast<unsigned char>(e->blockSize);
    if (!e->failed && !io->write(io->context, e->block, e->blockSize + 1)) e->failed = true;
    e->blockSize = 0;
  }
  unsigned char terminator = 0;
  if (!e->failed && !io->write(io->context, &terminator, 1)) e->failed = true;
  return !e->failed;
}
