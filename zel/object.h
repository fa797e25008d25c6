// Zel values and the objects they point to: interned strings and userdata
// boxes, hash tables, tag methods, closures and function prototypes.
//
// This header is shared by the runtime (state, collector, virtual machine)
// and the compiler side (lexer, parser, code generator, chunk loader). The
// record layouts below are stable; the compiler fills `ZelProto` directly.
#pragma once

#include <cstddef>
#include <cstdint>

struct ZelState;
struct ZelString;
struct ZelTable;
struct ZelClosure;
struct ZelProto;
struct ZelCallInfo;

// Type codes of values. The first six are also the built-in tags.
enum : int {
  ZEL_TYPE_NONE = -1,  // an index without a value (never stored)
  ZEL_TYPE_USERDATA = 0,
  ZEL_TYPE_NIL = 1,
  ZEL_TYPE_NUMBER = 2,
  ZEL_TYPE_STRING = 3,
  ZEL_TYPE_TABLE = 4,
  ZEL_TYPE_FUNCTION = 5,
  ZEL_TYPE_MARK = 6,  // slot of a running function (internal)
};

// The tagged value held by stack slots, table nodes, upvalues and references.
struct ZelValue {
  int type;
  union {
    double number;
    ZelString* string;  // strings and userdata boxes
    ZelTable* table;
    ZelClosure* closure;
    ZelCallInfo* call_info;  // ZEL_TYPE_MARK
  } u;
};

// Copies a value field by field. The machine writes numbers in place (the
// number alone); a whole-record copy of such a slot right after would wait for
// the partial store instead of taking its data directly.
inline void zel_copy_value(ZelValue* to, const ZelValue* from) {
  to->type = from->type;
  to->u = from->u;
}

// Shared read-only nil: lookups return its address for an absent key.
extern const ZelValue zel_nil_object;

// A host function receives its arguments at indices 1 up, its upvalues
// pushed above them, and returns how many values on the top are results.
using ZelHostFunction = int (*)(ZelState* state);

// One record per distinct string and per userdata box; the characters (and a
// terminating NUL) or a box's own block follow the header, 8-byte aligned.
struct ZelString {
  union {
    uint32_t hash;  // string: hash of its bytes
    int tag;        // box: its tag
  };
  union {
    int const_index;  // string: slot in the constant table being compiled
    void* pointer;    // box: the pointer it holds (widened for 64 bits)
  };
  size_t length;    // string: bytes without the NUL; box: own block size or 0
  ZelString* next;  // next entry of the same intern bucket
  int marked;       // 0 unmarked, 1 reached, >= 2 fixed (keywords: number + 3)
  // Boxes only: set once the tag's "gc" method has run on the box; the box is
  // then freed by a later collection, if still unreachable, without a second call.
  int finalized;
  ZelString* wait_next;  // boxes only: next box waiting for its "gc" method
};

// Characters of a string (NUL-terminated); the block of a box that owns one.
inline char* zel_string_text(ZelString* s) { return reinterpret_cast<char*>(s + 1); }
inline const char* zel_string_text(const ZelString* s) { return reinterpret_cast<const char*>(s + 1); }

// Bucket count (power of two), entry count and buckets of an intern table.
struct ZelInternTable {
  int size;
  int count;
  ZelString** buckets;
};

// Walks over every bucket fetch the first entry a few buckets ahead: the
// entries are scattered, and each would be a cache miss the walk waits on.
inline void zel_intern_prefetch(const ZelInternTable* table, int bucket) {
  constexpr int kAhead = 8;
  if (bucket + kAhead >= table->size) return;
  // Not an empty bucket's null: the address lookup alone would cost.
  if (const ZelString* s = table->buckets[bucket + kAhead]) __builtin_prefetch(s);
}

// A node whose key is nil is free; a key with a nil value is a dead entry.
struct ZelNode {
  ZelValue key;
  ZelValue value;
  ZelNode* next;  // collision chain, inside the node array
};

struct ZelTable {
  ZelNode* nodes;
  int tag;  // ZEL_TYPE_TABLE until given a created tag
  int size;  // power of two, at least 4
  ZelNode* first_free;  // only moves down
  ZelTable* next;  // the state's list of all tables
  ZelTable* mark;  // itself when unmarked (collector)
};

struct ZelClosure {
  union {
    ZelHostFunction host;
    ZelProto* proto;
  } function;
  ZelClosure* next;  // the state's list of all closures
  ZelClosure* mark;  // itself when unmarked (collector)
  short is_host;
  short upvalue_count;
  ZelValue upvalues[1];  // upvalue_count entries (room for at least one)
};

struct ZelLocalVar {
  ZelString* name;
  int start_pc;  // first instruction where the variable is active
  int end_pc;    // first instruction where it is no longer active
};

// A compiled function. The compiler and the chunk loader allocate the arrays
// with zel_realloc / zel_grow_vector and, once complete, call
// zel_proto_set_code_size, which counts the whole prototype in used_bytes;
// zel_proto_free frees every array and gives back what was counted.
struct ZelProto {
  double* numbers;
  int number_count;
  ZelString** strings;
  int string_count;
  ZelProto** protos;
  int proto_count;
  uint32_t* code;  // 32-bit instructions, ending with the end opcode
  int code_size;
  short param_count;
  short is_vararg;
  short max_stack;
  short marked;
  ZelProto* next;  // the state's list of all prototypes
  int* line_info;
  int line_info_size;
  int local_count;
  ZelLocalVar* locals;
  int line_defined;
  ZelString* source;  // chunk name
  size_t counted_bytes;  // what zel_proto_set_code_size added to used_bytes
};

// Tag-method events, in the order of the per-tag method slots.
enum : int {
  ZEL_EVENT_GETTABLE, ZEL_EVENT_SETTABLE, ZEL_EVENT_INDEX, ZEL_EVENT_GETGLOBAL,
  ZEL_EVENT_SETGLOBAL, ZEL_EVENT_ADD, ZEL_EVENT_SUB, ZEL_EVENT_MUL, ZEL_EVENT_DIV,
  ZEL_EVENT_POW, ZEL_EVENT_UNM, ZEL_EVENT_LT, ZEL_EVENT_CONCAT, ZEL_EVENT_GC,
  ZEL_EVENT_FUNCTION,
  ZEL_EVENT_COUNT  // 15 method slots; "le", "gt", "ge" are names only
};

struct ZelTagMethods {
  ZelClosure* methods[ZEL_EVENT_COUNT];
  ZelString* collected;  // boxes of this tag waiting for their "gc" method
};

enum : int {
  ZEL_TAG_WILDCARD = -1,
  ZEL_NO_TAG = -2,
  ZEL_FIRST_CREATED_TAG = 6,
};

// Record of one running function; its stack slot holds a call mark to it.
struct ZelCallInfo {
  ZelClosure* closure;
  // The next instruction of a running Zel function, kept by the machine as
  // it runs; NULL for host functions and in call/return hooks.
  const uint32_t* pc;
  int last_pc;
  int line;
  int line_info_pos;
  // What the machine needs to resume a Zel function after a call it runs
  // in its own loop: the results the caller wants and its frame.
  int nresults;
  ZelValue* base;
};

// --- Conversions ------------------------------------------------------------
int zel_raw_equal(const ZelValue* a, const ZelValue* b);
// 1 when at least one character was used and only white space follows.
int zel_text_to_number(const char* text, double* out);
// The "%.16g" text of n into out (32 bytes); returns its length.
size_t zel_format_number(double n, char* out);
// In place: number -> interned "%.16g" string; returns 1 when not a number.
int zel_number_to_string(ZelState* state, ZelValue* value);
// In place: numeric string -> number; 1 not a string, 2 not a number, 0 done.
int zel_string_to_number(ZelValue* value);
// Short printable chunk name (out_size 80 for messages, 60 for debug records).
void zel_chunk_id(char* out, const char* source, int out_size);
// Number to 32-bit integer, truncating toward zero; defined for every double
// (NaN and infinities give 0, out-of-range values wrap modulo 2^32). In line
// for the numbers that fit, which every numeric table key takes.
int32_t zel_number_to_int_wrapped(double n);
inline int32_t zel_number_to_int(double n) {
  if (n >= -2147483648.0 && n < 2147483648.0) return static_cast<int32_t>(n);
  return zel_number_to_int_wrapped(n);
}

// --- Strings and userdata boxes ----------------------------------------------
uint32_t zel_string_hash(const char* bytes, size_t length);
// Hash of an address. Objects from the allocator are evenly spaced blocks of
// a few sizes: their low bits alone would fill a fraction of the buckets.
inline size_t zel_pointer_hash(const void* pointer) {
  uint64_t p = reinterpret_cast<uintptr_t>(pointer);
  return static_cast<size_t>((p * 0x9E3779B97F4A7C15u) >> 32);
}
// The bucket hash of an intern table's entry: a box by the pointer it holds.
inline size_t zel_intern_hash(const ZelString* s, bool boxes) {
  return boxes ? zel_pointer_hash(s->pointer) : s->hash;
}
ZelString* zel_string_new(ZelState* state, const char* bytes, size_t length);
// The interned concatenation of count string values of the given total
// length. An equal string already interned is found from the pieces, without
// building the text; otherwise the pieces are copied straight into the new record.
ZelString* zel_string_join(ZelState* state, const ZelValue* pieces, int count, size_t length);
ZelString* zel_string_new_text(ZelState* state, const char* text);
ZelString* zel_string_new_fixed(ZelState* state, const char* text);
ZelString* zel_box_new(ZelState* state, size_t size, void* pointer);
ZelString* zel_box_find(ZelState* state, void* pointer, int tag);
void zel_intern_init(ZelState* state);
void zel_intern_free(ZelState* state);
void zel_intern_resize(ZelState* state, ZelInternTable* table, int new_size, bool boxes);
void zel_string_free(ZelState* state, ZelString* s);  // frees one string (already unlinked)
void zel_box_free(ZelState* state, ZelString* box);   // frees one box (already unlinked)

// --- Tables -------------------------------------------------------------------
ZelTable* zel_table_new(ZelState* state, int request);
const ZelValue* zel_table_get(ZelState* state, const ZelTable* table, const ZelValue* key);
// The node holding a key (whatever its value), or NULL. Numbers and
// strings, nearly every key, are hashed and compared in line.
inline ZelNode* zel_table_find_number(const ZelTable* table, double n) {
  if (table->size == 0) return nullptr;
  size_t h = static_cast<uint32_t>(zel_number_to_int(n));
  for (ZelNode* node = &table->nodes[h & static_cast<size_t>(table->size - 1)]; node; node = node->next) {
    if (node->key.type == ZEL_TYPE_NUMBER && node->key.u.number == n) return node;
  }
  return nullptr;
}
inline ZelNode* zel_table_find_string(const ZelTable* table, const ZelString* s) {
  if (table->size == 0) return nullptr;
  for (ZelNode* node = &table->nodes[s->hash & static_cast<uint32_t>(table->size - 1)]; node; node = node->next) {
    if (node->key.type == ZEL_TYPE_STRING && node->key.u.string == s) return node;
  }
  return nullptr;
}
inline const ZelValue* zel_node_value_or_nil(const ZelNode* node) { return node ? &node->value : &zel_nil_object; }
inline const ZelValue* zel_table_get_number(const ZelTable* table, double n) {
  return zel_node_value_or_nil(zel_table_find_number(table, n));
}
inline const ZelValue* zel_table_get_string(const ZelTable* table, const ZelString* s) {
  return zel_node_value_or_nil(zel_table_find_string(table, s));
}
ZelValue* zel_table_set(ZelState* state, ZelTable* table, const ZelValue* key);
ZelValue* zel_table_set_number(ZelState* state, ZelTable* table, double n);
void zel_table_set_string_number(ZelState* state, ZelTable* table, ZelString* s, double n);
// table[key] = value without tag methods; a nil value for an absent key stores nothing.
void zel_table_store(ZelState* state, ZelTable* table, const ZelValue* key, const ZelValue* value);
// Node after key in traversal order (nil key: the first), NULL at the end.
ZelNode* zel_table_next_node(ZelState* state, const ZelTable* table, const ZelValue* key);
int zel_table_count(const ZelTable* table);
void zel_table_free(ZelState* state, ZelTable* table);
ZelNode* zel_table_main_position(const ZelTable* table, const ZelValue* key);  // NULL for nil
const ZelValue* zel_global_get_raw(ZelState* state, const char* name);

// --- Tags and tag methods -----------------------------------------------------
int zel_new_tag(ZelState* state);
int zel_copy_tag_methods(ZelState* state, int to, int from);
void zel_get_tag_method(ZelState* state, int tag, const char* event);  // pushes
void zel_set_tag_method(ZelState* state, int tag, const char* event);  // pops
int zel_event_index(ZelState* state, const char* event, int tag);
void zel_check_tag(ZelState* state, int tag);
void zel_check_created_tag(ZelState* state, int tag);
inline int zel_tag_of(const ZelValue* value) {
  switch (value->type) {
    case ZEL_TYPE_USERDATA: return value->u.string->tag;
    case ZEL_TYPE_TABLE: return value->u.table->tag;
    case ZEL_TYPE_MARK: return ZEL_TYPE_FUNCTION;
    default: return value->type;
  }
}
bool zel_event_valid(int tag, int event);
extern const char* const zel_event_names[];  // 18 names, "gettable" .. "ge"
void zel_tag_methods_init(ZelState* state);

// --- Functions ----------------------------------------------------------------
ZelClosure* zel_closure_new(ZelState* state, int upvalue_count);
void zel_closure_free(ZelState* state, ZelClosure* closure);
ZelProto* zel_proto_new(ZelState* state);
void zel_proto_set_code_size(ZelState* state, ZelProto* proto, int size);
void zel_proto_free(ZelState* state, ZelProto* proto);
const char* zel_get_local_name(const ZelProto* proto, int n, int pc);
