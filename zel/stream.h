// Buffered byte streams that feed the lexer and the chunk loader.
//
// A stream reads from a memory block (which the caller keeps alive while the
// stream is used) or from an open file (which the caller opens and closes).
#pragma once

#include <cstddef>
#include <cstdio>

// Returned by the refill function and zel_stream_getc at the end of input.
constexpr int ZEL_EOZ = -1;

// File streams read in blocks of this many bytes.
constexpr std::size_t ZEL_STREAM_BLOCK = 256;

struct ZelStream {
  std::size_t left;             // bytes still unread in the current block
  const unsigned char* cursor;  // next byte
  int (*refill)(ZelStream*);    // next byte (0-255) from a fresh block, or ZEL_EOZ
  std::FILE* data;              // the open file of a file stream, NULL otherwise
  const char* name;             // chunk name (caller-owned text)
  unsigned char block[ZEL_STREAM_BLOCK];  // block buffer of file streams
};

// Streams over size bytes at block / over a NUL-terminated text / over an
// open file. Return false (no stream) for a NULL block, text or file.
bool zel_stream_memory(ZelStream* stream, const void* block, std::size_t size, const char* name);
bool zel_stream_text(ZelStream* stream, const char* text, const char* name);
bool zel_stream_file(ZelStream* stream, std::FILE* file, const char* name);

// Next byte, or ZEL_EOZ.
inline int zel_stream_getc(ZelStream* stream) {
  if (stream->left > 0) {
    stream->left--;
    return *stream->cursor++;
  }
  return stream->refill(stream);
}

// Copies count bytes into destination, refilling as needed; returns the number
// of bytes that could not be read (0 when all were).
std::size_t zel_stream_read(ZelStream* stream, void* destination, std::size_t count);
