/*
 * Sets up ZelStream readers over a memory block, a NUL-terminated text or an open file, and copies
 * bytes out of them in bulk. Reads take bytes at cursor while left is nonzero. After that, the
 * stream's refill function either ends input (memory streams) or loads the next file block,
 * returns its first byte and leaves the rest at cursor.
 */
#include "zel/stream.h"

#include <cstring>

namespace {

int refill_none(ZelStream*) { return ZEL_EOZ; }

int refill_file(ZelStream* stream) {
  if (std::feof(stream->data)) return ZEL_EOZ;
  std::size_t got = std::fread(stream->block, 1, ZEL_STREAM_BLOCK, stream->data);
  if (got == 0) return ZEL_EOZ;
  // Example: a read of 100 bytes returns byte 0 and leaves left at 99 with cursor at block + 1, so
  // zel_stream_getc continues from byte 1.
  stream->left = got - 1;
  stream->cursor = stream->block + 1;
  return stream->block[0];
}

}  // namespace

bool zel_stream_memory(ZelStream* stream, const void* block, std::size_t size, const char* name) {
  if (block == nullptr) return false;
  stream->left = size;
  stream->cursor = static_cast<const unsigned char*>(block);
  stream->refill = refill_none;
  stream->data = nullptr;
  stream->name = name;
  return true;
}

bool zel_stream_text(ZelStream* stream, const char* text, const char* name) {
  if (text == nullptr) return false;
  return zel_stream_memory(stream, text, std::strlen(text), name);
}

bool zel_stream_file(ZelStream* stream, std::FILE* file, const char* name) {
  if (file == nullptr) return false;
  stream->left = 0;
  stream->cursor = stream->block;
  stream->refill = refill_file;
  stream->data = file;
  stream->name = name;
  return true;
}

std::size_t zel_stream_read(ZelStream* stream, void* destination, std::size_t count) {
  auto* out = static_cast<unsigned char*>(destination);
  while (count > 0) {
    if (stream->left == 0) {
      int c = stream->refill(stream);
      if (c == ZEL_EOZ) return count;
      // Put the refilled byte back so the block copy below takes it.
      stream->left++;
      stream->cursor--;
    }
    std::size_t n = count < stream->left ? count : stream->left;
    std::memcpy(out, stream->cursor, n);
    stream->left -= n;
    stream->cursor += n;
    out += n;
    count -= n;
  }
  return 0;
}
