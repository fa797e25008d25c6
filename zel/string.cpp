// Interned strings and userdata boxes. Equal strings share one record, so
// string equality and string-key lookup compare pointers.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "zel/state.h"

namespace {

// Intern tables stop doubling here so the bucket count stays an int.
constexpr int kMaxBuckets = 0x3FFFFFFE;

// Pushes s onto the head of its bucket; the mask works only because sizes stay powers of two (1 at
// init, then doubled). When count exceeds size the table doubles, e.g. from 4 to 8 on the fifth
// entry, until kMaxBuckets stops the growth and chains just lengthen.
void link_entry(ZelState* state, ZelInternTable* table, ZelString* s, size_t hash, bool boxes) {
  size_t bucket = hash & static_cast<size_t>(table->size - 1);
  s->next = table->buckets[bucket];
  table->buckets[bucket] = s;
  table->count++;
  if (table->count > table->size && table->size < kMaxBuckets)
    zel_intern_resize(state, table, table->size * 2, boxes);
}

// The hash reads only the first length / step bytes: fewer than 64 whatever
// the length (for length 32k + r, step is at least k).
size_t hashed_bytes(size_t length) { return length / ((length >> 5) | 1); }
// Bounds the prefix buffer in zel_string_join; hashed_bytes peaks at 63, e.g. for length 63, where
// 63 >> 5 is 1.
constexpr size_t kMaxHashedBytes = 64;

}  // namespace

// Seeds with the length and mixes only the prefix that hashed_bytes picks, e.g. 33 bytes of a
// 100-byte string, so strings sharing that prefix and length collide and are told apart by the
// full compare in the lookups.
uint32_t zel_string_hash(const char* bytes, size_t length) {
  uint32_t h = static_cast<uint32_t>(length);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  for (size_t i = hashed_bytes(length); i > 0; i--) h ^= (h << 5) + (h >> 2) + *p++;
  return h;
}

// Relinks every chain into a fresh array of new_size buckets, which must be a power of two for the
// mask; records are moved, not copied, so pointers to them stay valid.
void zel_intern_resize(ZelState* state, ZelInternTable* table, int new_size, bool boxes) {
  // Allocate first: a failure leaves the old table intact.
  size_t bytes = sizeof(ZelString*) * static_cast<size_t>(new_size);
  auto** buckets = static_cast<ZelString**>(zel_realloc(state, nullptr, bytes));
  zel_advise_huge_pages(buckets, bytes);
  std::memset(buckets, 0, bytes);
  for (int i = 0; i < table->size; i++) {
    zel_intern_prefetch(table, i);
    ZelString* s = table->buckets[i];
    while (s) {
      ZelString* next = s->next;
      size_t bucket = zel_intern_hash(s, boxes) & static_cast<size_t>(new_size - 1);
      s->next = buckets[bucket];
      buckets[bucket] = s;
      s = next;
    }
  }
  zel_realloc(state, table->buckets, 0);
  state->used_bytes += bytes;
  state->used_bytes -= sizeof(ZelString*) * static_cast<size_t>(table->size);
  table->buckets = buckets;
  table->size = new_size;
}

void zel_intern_init(ZelState* state) {
  // Each table starts with one empty bucket, so the mask is 0 and every entry shares it until the
  // first doubling.
  for (ZelInternTable* table : {&state->strings, &state->userdatas}) {
    table->buckets = static_cast<ZelString**>(zel_realloc(state, nullptr, sizeof(ZelString*)));
    table->buckets[0] = nullptr;
    table->size = 1;
    table->count = 0;
    state->used_bytes += sizeof(ZelString*);
  }
}

void zel_intern_free(ZelState* state) {
  for (ZelInternTable* table : {&state->strings, &state->userdatas}) {
    // A table without buckets is skipped, and zeroing the fields makes a repeated call do nothing.
    if (!table->buckets) continue;
    state->used_bytes -= sizeof(ZelString*) * static_cast<size_t>(table->size);
    zel_realloc(state, table->buckets, 0);
    table->buckets = nullptr;
    table->size = 0;
    table->count = 0;
  }
}

namespace {

ZelString* find_string(const ZelInternTable* table, uint32_t h, const char* bytes, size_t length) {
  for (ZelString* s = table->buckets[h & static_cast<uint32_t>(table->size - 1)]; s; s = s->next) {
    if (s->hash == h && s->length == length && std::memcmp(bytes, zel_string_text(s), length) == 0) return s;
  }
  return nullptr;
}

ZelString* link_string(ZelState* state, ZelString* s, uint32_t h) {
  s->hash = h;
  // Every string carries a NUL after its length bytes, which is why both the charge here and
  // zel_string_free count length + 1.
  zel_string_text(s)[s->length] = '\0';
  state->used_bytes += sizeof(ZelString) + s->length + 1;
  link_entry(state, &state->strings, s, h, false);
  return s;
}

ZelString* reserve_string(ZelState* state, size_t length) {
  // Rejects a length whose record would reach ZEL_MAX_BLOCK before anything is allocated; only the
  // header is cleared below, and the caller writes the text.
  if (length >= ZEL_MAX_BLOCK - sizeof(ZelString)) zel_raise_error(state, "memory allocation error: block too big");
  auto* s = static_cast<ZelString*>(zel_object_alloc(state, sizeof(ZelString) + length + 1));
  zel_advise_huge_pages(s, sizeof(ZelString) + length + 1);
  std::memset(s, 0, sizeof(ZelString));
  s->length = length;
  return s;
}

// Whether s holds the pieces' bytes end to end (the lengths already agree).
bool equals_pieces(const ZelString* s, const ZelValue* pieces, int count) {
  const char* text = zel_string_text(s);
  for (int i = 0; i < count; i++) {
    const ZelString* piece = pieces[i].u.string;
    if (std::memcmp(text, zel_string_text(piece), piece->length) != 0) return false;
    text += piece->length;
  }
  return true;
}

}  // namespace

// Looks up before allocating, so equal bytes return the existing record; a zero-length string
// skips the copy.
ZelString* zel_string_new(ZelState* state, const char* bytes, size_t length) {
  uint32_t h = zel_string_hash(bytes, length);
  if (ZelString* s = find_string(&state->strings, h, bytes, length)) return s;
  ZelString* s = reserve_string(state, length);
  if (length) std::memcpy(zel_string_text(s), bytes, length);
  return link_string(state, s, h);
}

ZelString* zel_string_join(ZelState* state, const ZelValue* pieces, int count, size_t length) {
  // The hash from the first bytes alone.
  char first[kMaxHashedBytes];
  // Only the prefix the hash reads is gathered, so an interned match is found without building the
  // joined text; e.g. pieces "ab" and "cd" with length 4 copy all 4 bytes and hash like "abcd".
  size_t wanted = hashed_bytes(length);
  size_t at = 0;
  for (int i = 0; i < count && at < wanted; i++) {
    const ZelString* piece = pieces[i].u.string;
    size_t n = std::min(piece->length, wanted - at);
    std::memcpy(first + at, zel_string_text(piece), n);
    at += n;
  }
  uint32_t h = zel_string_hash(first, length);
  for (ZelString* s = state->strings.buckets[h & static_cast<uint32_t>(state->strings.size - 1)]; s; s = s->next) {
    // length is taken as the pieces' total, so equals_pieces only compares bytes.
    if (s->hash == h && s->length == length && equals_pieces(s, pieces, count)) return s;
  }
  ZelString* s = reserve_string(state, length);
  char* out = zel_string_text(s);
  for (int i = 0; i < count; i++) {
    const ZelString* piece = pieces[i].u.string;
    std::memcpy(out, zel_string_text(piece), piece->length);
    out += piece->length;
  }
  return link_string(state, s, h);
}

ZelString* zel_string_new_text(ZelState* state, const char* text) {
  return zel_string_new(state, text, std::strlen(text));
}

ZelString* zel_string_new_fixed(ZelState* state, const char* text) {
  ZelString* s = zel_string_new_text(state, text);
  // Sets mark 2 only on an unmarked record, leaving any other mark as it is.
  if (s->marked == 0) s->marked = 2;
  return s;
}

ZelString* zel_box_new(ZelState* state, size_t size, void* pointer) {
  if (size >= ZEL_MAX_BLOCK - sizeof(ZelString)) zel_raise_error(state, "memory allocation error: block too big");
  size_t bytes_needed = sizeof(ZelString) + size;
  auto* box = static_cast<ZelString*>(zel_object_alloc(state, bytes_needed));
  std::memset(box, 0, sizeof(ZelString));
  box->tag = 0;
  box->length = size;
  // With a payload the box points at its own bytes after the header; with size 0 it keeps the
  // caller's pointer. No NUL is added, so the charge is header plus size.
  box->pointer = size ? static_cast<void*>(zel_string_text(box)) : pointer;
  state->used_bytes += bytes_needed;
  link_entry(state, &state->userdatas, box, zel_intern_hash(box, true), true);
  return box;
}

ZelString* zel_box_find(ZelState* state, void* pointer, int tag) {
  ZelInternTable* table = &state->userdatas;
  size_t bucket = zel_pointer_hash(pointer) & static_cast<size_t>(table->size - 1);
  // Searches the bucket of zel_pointer_hash(pointer), so it finds only boxes that zel_intern_hash
  // linked into that same bucket; the wildcard matches a box of any tag.
  for (ZelString* box = table->buckets[bucket]; box; box = box->next) {
    if (box->pointer == pointer && (tag == ZEL_TAG_WILDCARD || box->tag == tag)) return box;
  }
  // A miss creates a bare box for the pointer, given tag 0 under the wildcard.
  ZelString* box = zel_box_new(state, 0, pointer);
  box->tag = tag == ZEL_TAG_WILDCARD ? 0 : tag;
  return box;
}

void zel_string_free(ZelState* state, ZelString* s) {
  // A box never has a NUL after it; a string has length + 1 bytes after the header.
  state->used_bytes -= sizeof(ZelString) + s->length + 1;
  zel_object_free(state, s, sizeof(ZelString) + s->length + 1);
}

void zel_box_free(ZelState* state, ZelString* box) {
  // Frees exactly what zel_box_new charged: header plus payload, with no NUL.
  state->used_bytes -= sizeof(ZelString) + box->length;
  zel_object_free(state, box, sizeof(ZelString) + box->length);
}
