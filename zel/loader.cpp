/*
 * Reads a precompiled chunk from a stream into a tree of prototypes. zel_load_binary_chunk takes
 * the ESC byte, check_header validates the signature, version, byte order, type sizes and test
 * number, and load_function then reads the main function, recursing through load_constants for
 * each nested one. One Loader carries the stream, the name used in messages, the swap flag set by
 * the header and the nesting depth. Every error raises through zel_raise_formatted and does not
 * return, so a chunk either loads whole and passes zel_verify_function or fails.
 */
#include "zel/loader.h"

#include <cstring>

#include "zel/codegen.h"
#include "zel/verify.h"

namespace {

// Nested functions deeper than the parser could produce are refused before
// the recursion can exhaust the native stack.
constexpr int kMaxNesting = ZEL_MAX_NESTING;
// Arrays grow while their elements arrive, so a count read from the chunk
// never allocates more than twice what the chunk really holds.
constexpr int kFirstCapacity = 16;

struct Loader {
  ZelState* state;
  ZelStream* stream;
  const char* name;  // without a leading '@'
  // Set by check_header when the byte-order byte is not 1; load_value then reverses every
  // multi-byte value it reads.
  bool swap;
  // Raised on entry to load_function and lowered only on success; an error unwinds past the whole
  // load, so no decrement is needed on that path.
  int depth;
};

[[noreturn]] void end_of_file(Loader* ld) {
  zel_raise_formatted(ld->state, "unexpected end of file in `%.99s'", ld->name);
}

int load_byte(Loader* ld) {
  int c = zel_stream_getc(ld->stream);
  if (c == ZEL_EOZ) end_of_file(ld);
  return c;
}

void load_block(Loader* ld, void* destination, size_t size) {
  // Any nonzero result from zel_stream_read is taken as a short read.
  if (zel_stream_read(ld->stream, destination, size) != 0) end_of_file(ld);
}

// A value of size bytes in the chunk's byte order.
void load_value(Loader* ld, void* destination, size_t size) {
  load_block(ld, destination, size);
  if (ld->swap) {
    auto* bytes = static_cast<unsigned char*>(destination);
    // Reverses in place: for a 4-byte value, bytes 0 and 3 trade places, then 1 and 2.
    for (size_t i = 0, j = size - 1; i < j; i++, j--) {
      unsigned char t = bytes[i];
      bytes[i] = bytes[j];
      bytes[j] = t;
    }
  }
}

int load_int(Loader* ld) {
  int32_t value;
  load_value(ld, &value, sizeof value);
  return value;
}

uint32_t load_size(Loader* ld) {
  uint32_t value;
  load_value(ld, &value, sizeof value);
  return value;
}

double load_number(Loader* ld) {
  double value;
  load_value(ld, &value, sizeof value);
  return value;
}

[[noreturn]] void bad_code(Loader* ld, const char* why) {
  if (why)
    zel_raise_formatted(ld->state, "bad code in `%.99s':\n  %.120s", ld->name, why);
  zel_raise_formatted(ld->state, "bad code in `%.99s'", ld->name);
}

// A count read from the chunk: never negative.
int load_count(Loader* ld) {
  int n = load_int(ld);
  if (n < 0) bad_code(ld, "negative count");
  return n;
}

ZelString* load_string(Loader* ld) {
  uint32_t size = load_size(ld);
  if (size == 0) return nullptr;
  // The scratch buffer grows with the bytes that really arrive.
  ZelState* state = ld->state;
  size_t have = 0;
  // The buffer is grown only as bytes arrive. For a size of 1000 with an empty buffer it reserves
  // 256, then 512, then min(1024, 1000) = 1000. A truncated chunk that claims a huge size
  // therefore fails at end of file before the buffer reaches that size.
  while (have < size) {
    size_t want = size - have;
    size_t room = state->buffer_size > have ? state->buffer_size - have : 0;
    if (room == 0) {
      size_t grown = state->buffer_size < 256 ? 256 : state->buffer_size * 2;
      zel_buffer_reserve(state, grown < size ? grown : size);
      room = state->buffer_size - have;
    }
    size_t piece = want < room ? want : room;
    load_block(ld, state->buffer + have, piece);
    have += piece;
  }
  return zel_string_new(state, state->buffer, size - 1);
}

// Makes room for element i of an array of n, growing by doubling.
template <typename T>
T* room_for(Loader* ld, T* block, int i, int n, int* capacity) {
  if (i < *capacity) return block;
  // For n = 40 the capacity goes 16, 32, then 64 capped to 40. A negative result from overflowing
  // the doubling also falls back to n.
  int grown = *capacity < kFirstCapacity ? kFirstCapacity : *capacity * 2;
  if (grown > n || grown < 0) grown = n;
  block = static_cast<T*>(zel_realloc(ld->state, block, sizeof(T) * static_cast<size_t>(grown)));
  *capacity = grown;
  return block;
}

ZelProto* load_function(Loader* ld);

void load_locals(Loader* ld, ZelProto* f) {
  int n = load_count(ld);
  int capacity = 0;
  for (int i = 0; i < n; i++) {
    // The count is raised only after an element is fully read, so it never covers a slot that an
    // error left unfilled.
    f->locals = room_for(ld, f->locals, i, n, &capacity);
    ZelLocalVar& v = f->locals[i];
    v.name = load_string(ld);
    v.start_pc = load_int(ld);
    v.end_pc = load_int(ld);
    f->local_count = i + 1;
  }
}

void load_line_info(Loader* ld, ZelProto* f) {
  int n = load_count(ld);
  int capacity = 0;
  for (int i = 0; i < n; i++) {
    f->line_info = room_for(ld, f->line_info, i, n, &capacity);
    f->line_info[i] = load_int(ld);
    f->line_info_size = i + 1;
  }
}

void load_constants(Loader* ld, ZelProto* f) {
  int n = load_count(ld);
  int capacity = 0;
  for (int i = 0; i < n; i++) {
    f->strings = room_for(ld, f->strings, i, n, &capacity);
    f->strings[i] = load_string(ld);
    f->string_count = i + 1;
  }
  n = load_count(ld);
  capacity = 0;
  for (int i = 0; i < n; i++) {
    f->numbers = room_for(ld, f->numbers, i, n, &capacity);
    f->numbers[i] = load_number(ld);
    f->number_count = i + 1;
  }
  n = load_count(ld);
  // Caps the declared number of nested functions before any of them is read.
  if (n > ZEL_MAX_A) bad_code(ld, "too many nested functions");
  capacity = 0;
  for (int i = 0; i < n; i++) {
    f->protos = room_for(ld, f->protos, i, n, &capacity);
    f->protos[i] = load_function(ld);
    f->proto_count = i + 1;
  }
}

void load_code(Loader* ld, ZelProto* f) {
  int n = load_count(ld);
  int capacity = 0;
  int size = 0;
  for (int i = 0; i < n; i++) {
    f->code = room_for(ld, f->code, i, n, &capacity);
    uint32_t instruction;
    load_value(ld, &instruction, sizeof instruction);
    f->code[i] = instruction;
    size = i + 1;
  }
  // This counts the prototype in used_bytes. The last instruction must be the end opcode, and
  // empty code fails with the plain "bad code" message.
  zel_proto_set_code_size(ld->state, f, size);
  if (size == 0 || f->code[size - 1] != ZEL_OP_CODE_END) bad_code(ld, nullptr);
}

// The fields that live in shorts are range-checked before they are narrowed.
short load_short_field(Loader* ld, int low, int high, const char* what) {
  int value = load_int(ld);
  // Checked against the full int so that an out-of-range value cannot wrap when it is narrowed to
  // short.
  if (value < low || value > high) bad_code(ld, what);
  return static_cast<short>(value);
}

ZelProto* load_function(Loader* ld) {
  // Checked before allocating, so a deeply nested chunk fails before recursion can go deeper.
  if (++ld->depth > kMaxNesting)
    zel_raise_formatted(ld->state, "too many nested functions (limit=%d) in `%.99s'", kMaxNesting, ld->name);
  ZelProto* f = zel_proto_new(ld->state);
  f->source = load_string(ld);
  f->line_defined = load_int(ld);
  f->param_count = load_short_field(ld, 0, ZEL_MAX_PARAMS, "bad parameter count");
  f->is_vararg = static_cast<short>(load_byte(ld));
  f->max_stack = load_short_field(ld, 0, ZEL_MAX_STACK, "bad stack size");
  load_locals(ld, f);
  load_line_info(ld, f);
  load_constants(ld, f);
  load_code(ld, f);
  ld->depth--;
  return f;
}

void check_header(Loader* ld) {
  static const char kSignature[] = "Zel";
  // These are the three bytes after ESC, which the caller has already consumed.
  for (int i = 0; i < 3; i++)
    if (load_byte(ld) != kSignature[i]) zel_raise_formatted(ld->state, "bad signature in `%.99s'", ld->name);
  int version = load_byte(ld);
  // Version bytes print as nibbles: 0x41 reads as "4.1" and is reported as too new against 4.0.
  if (version > ZEL_CHUNK_VERSION)
    zel_raise_formatted(ld->state, "`%.99s' too new:\n  read version %d.%d; expected at most %d.%d", ld->name,
                        version / 16, version % 16, ZEL_CHUNK_VERSION / 16, ZEL_CHUNK_VERSION % 16);
  if (version < ZEL_CHUNK_VERSION)
    zel_raise_formatted(ld->state, "`%.99s' too old:\n  read version %d.%d; expected at least %d.%d", ld->name,
                        version / 16, version % 16, ZEL_CHUNK_VERSION / 16, ZEL_CHUNK_VERSION % 16);
  // This loader's own order is least significant byte first.
  ld->swap = load_byte(ld) != 1;
  struct Size {
    const char* name;
    int expected;
  };
  static const Size kSizes[] = {
      {"sizeof(int)", 4}, {"sizeof(size_t)", 4}, {"sizeof(Instruction)", 4}, {"SIZE_INSTRUCTION", SIZE_INSTRUCTION},
      {"SIZE_OP", SIZE_OP}, {"SIZE_B", SIZE_B}, {"sizeof(Number)", 8},
  };
  // Each size byte must match exactly; the message names the first one that differs.
  for (const Size& s : kSizes) {
    int read = load_byte(ld);
    if (read != s.expected)
      zel_raise_formatted(ld->state, "virtual machine mismatch in `%.99s':\n  %.20s is %d but read %d", ld->name,
                          s.name, s.expected, read);
  }
  double test = load_number(ld);
  // Only the integer parts are compared, after truncation. A chunk read with the wrong byte order
  // would give a different value here.
  if (zel_number_to_int(test) != zel_number_to_int(ZEL_CHUNK_TEST_NUMBER))
    zel_raise_formatted(ld->state, "unknown number format in `%.99s':\n  read %.16g; expected %.16g", ld->name, test,
                        ZEL_CHUNK_TEST_NUMBER);
}

}  // namespace

ZelProto* zel_load_binary_chunk(ZelState* state, ZelStream* stream) {
  const char* name = stream->name ? stream->name : "?";
  if (*name == '@') name++;
  Loader ld{state, stream, name, false, 0};
  // Returns null without consuming anything else when the first byte is not ESC.
  if (zel_stream_getc(stream) != ZEL_CHUNK_ESC) return nullptr;
  check_header(&ld);
  ZelProto* main = load_function(&ld);
  // After the main function, the stream must be at its end.
  if (zel_stream_getc(stream) != ZEL_EOZ)
    zel_raise_formatted(state, "`%.99s' apparently contains more than one chunk", name);
  char why[160];
  // Runs only after the whole tree has loaded; why receives the verifier's reason, which is then
  // passed to bad_code.
  if (!zel_verify_function(main, 0, why, sizeof why)) bad_code(&ld, why);
  return main;
}
