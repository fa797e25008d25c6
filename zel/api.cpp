// The host interface: stack handling, reading and pushing values, tables,
// globals, references, tags and memory.
#include <climits>
#include <cstring>
#include <iterator>

#include "zel/vm.h"
#include "zel/zel.h"

namespace {

// Indexed by type code, so its order must follow the type numbering; zel_type_name checks the
// bounds.
const char* const kTypeNames[] = {"userdata", "nil", "number", "string", "table", "function"};

// The slot an index names, NULL when it holds no value.
ZelValue* slot_at(ZelState* state, int index) {
  // Positive indexes count up from the frame base, 1 being its first value, and must lie below
  // top.
  if (index > 0) {
    ZelValue* p = state->frame_base + (index - 1);
    return p < state->top ? p : nullptr;
  }
  if (index < 0) {
    // Negative indexes count down from top, -1 being the top value; with three values -3 is the
    // lowest valid one and -4 gives NULL.
    if (index < state->frame_base - state->top) return nullptr;  // below the frame
    return state->top + index;
  }
  // Index 0 never names a slot.
  return nullptr;
}

ZelTable* table_at(ZelState* state, int index) {
  ZelValue* v = slot_at(state, index);
  return v && v->type == ZEL_TYPE_TABLE ? v->u.table : nullptr;
}

// A number is converted in the slot itself, so the stack value becomes a string.
bool to_string_in_place(ZelState* state, ZelValue* v) {
  if (v->type == ZEL_TYPE_STRING) return true;
  return zel_number_to_string(state, v) == 0;
}

}  // namespace

// --- Stack handling -----------------------------------------------------------

int zel_get_top(ZelState* state) { return static_cast<int>(state->top - state->frame_base); }

// A non-negative index is the new count: growing pushes nils, shrinking only moves top.
void zel_set_top(ZelState* state, int index) {
  if (index >= 0) {
    ZelValue* new_top = state->frame_base + index;
    while (state->top < new_top) zel_push_nil(state);
    state->top = new_top;
  } else {
    // A negative index keeps all but index + 1 values: -1 leaves the stack as is and -2 drops one;
    // the result never goes below the frame base.
    ZelValue* new_top = state->top + index + 1;
    state->top = new_top < state->frame_base ? state->frame_base : new_top;
  }
}

int zel_stack_space(ZelState* state) { return static_cast<int>(state->stack_last - state->top); }

// Values above the slot shift down one place, closing the gap.
void zel_remove(ZelState* state, int index) {
  ZelValue* p = slot_at(state, index);
  if (!p) return;
  while (++p < state->top) *(p - 1) = *p;
  state->top--;
}

// The top value moves into the slot and those from there up shift one place: a b c with index 1
// becomes c a b.
void zel_insert(ZelState* state, int index) {
  ZelValue* p = slot_at(state, index);
  if (!p) return;
  ZelValue v = *(state->top - 1);
  for (ZelValue* q = state->top - 1; q > p; q--) *q = *(q - 1);
  *p = v;
}

void zel_push_value(ZelState* state, int index) {
  ZelValue* p = slot_at(state, index);
  // An invalid index pushes nil, so the count grows by one either way.
  zel_push_object(state, p ? p : &zel_nil_object);
}

// --- Reading values -----------------------------------------------------------

int zel_type_at(ZelState* state, int index) {
  ZelValue* p = slot_at(state, index);
  if (!p) return ZEL_TYPE_NONE;
  // A mark slot reports as a function, as zel_type_name names it.
  return p->type == ZEL_TYPE_MARK ? ZEL_TYPE_FUNCTION : p->type;
}

const char* zel_type_name(ZelState*, int type) {
  if (type >= 0 && type < static_cast<int>(std::size(kTypeNames))) return kTypeNames[type];
  if (type == ZEL_TYPE_MARK) return "function";
  return "no value";
}

int zel_is_number_at(ZelState* state, int index) {
  ZelValue* p = slot_at(state, index);
  if (!p) return 0;
  // A numeric string also counts; zel_to_number reads u.number after this conversion succeeds, so
  // the slot is rewritten as a number.
  return p->type == ZEL_TYPE_NUMBER || zel_string_to_number(p) == 0;
}

int zel_is_string_at(ZelState* state, int index) {
  ZelValue* p = slot_at(state, index);
  // Numbers count as strings because zel_to_string converts them.
  return p && (p->type == ZEL_TYPE_STRING || p->type == ZEL_TYPE_NUMBER);
}

int zel_is_host_function(ZelState* state, int index) {
  ZelValue* p = slot_at(state, index);
  return p && p->type == ZEL_TYPE_FUNCTION && p->u.closure->is_host;
}

int zel_tag_at(ZelState* state, int index) {
  ZelValue* p = slot_at(state, index);
  return p ? zel_tag_of(p) : ZEL_NO_TAG;
}

int zel_equal_at(ZelState* state, int index1, int index2) {
  ZelValue* a = slot_at(state, index1);
  ZelValue* b = slot_at(state, index2);
  return a && b && zel_raw_equal(a, b);
}

int zel_less_than_at(ZelState* state, int index1, int index2) {
  ZelValue* a = slot_at(state, index1);
  ZelValue* b = slot_at(state, index2);
  return a && b && zel_less_than(state, a, b);
}

double zel_to_number(ZelState* state, int index) {
  ZelValue* p = slot_at(state, index);
  if (!p) return 0;
  // A value that is neither a number nor a numeric string gives 0, the same as a real zero;
  // zel_is_number_at tells them apart.
  if (p->type == ZEL_TYPE_NUMBER || zel_string_to_number(p) == 0) return p->u.number;
  return 0;
}

const char* zel_to_string(ZelState* state, int index) {
  ZelValue* p = slot_at(state, index);
  // The text points into the string object held by the slot.
  if (!p || !to_string_in_place(state, p)) return nullptr;
  return zel_string_text(p->u.string);
}

size_t zel_string_length(ZelState* state, int index) {
  ZelValue* p = slot_at(state, index);
  if (!p || !to_string_in_place(state, p)) return 0;
  return p->u.string->length;
}

ZelHostFunction zel_to_host_function(ZelState* state, int index) {
  ZelValue* p = slot_at(state, index);
  if (!p || p->type != ZEL_TYPE_FUNCTION || !p->u.closure->is_host) return nullptr;
  return p->u.closure->function.host;
}

void* zel_to_userdata(ZelState* state, int index) {
  ZelValue* p = slot_at(state, index);
  // A userdata keeps its host pointer in the box stored in u.string.
  return p && p->type == ZEL_TYPE_USERDATA ? p->u.string->pointer : nullptr;
}

const void* zel_to_pointer(ZelState* state, int index) {
  ZelValue* p = slot_at(state, index);
  if (!p) return nullptr;
  // Only tables and functions have an identity pointer; other types give NULL.
  if (p->type == ZEL_TYPE_TABLE) return p->u.table;
  if (p->type == ZEL_TYPE_FUNCTION) return p->u.closure;
  return nullptr;
}

// --- Pushing values -----------------------------------------------------------

void zel_push_nil(ZelState* state) { zel_push_object(state, &zel_nil_object); }

void zel_push_number(ZelState* state, double n) {
  ZelValue v;
  v.type = ZEL_TYPE_NUMBER;
  v.u.number = n;
  zel_push_object(state, &v);
}

void zel_push_lstring(ZelState* state, const char* bytes, size_t length) {
  ZelValue v;
  v.type = ZEL_TYPE_STRING;
  v.u.string = zel_string_new(state, bytes, length);
  zel_push_object(state, &v);
}

// A null text pushes nil rather than an empty string.
void zel_push_string(ZelState* state, const char* text) {
  if (!text)
    zel_push_nil(state);
  else
    zel_push_lstring(state, text, std::strlen(text));
}

void zel_push_host_closure(ZelState* state, ZelHostFunction function, int n) {
  zel_new_host_closure(state, function, n);
}

void zel_push_userdata(ZelState* state, void* pointer, int tag) {
  // Accepted tags are the wildcard, 0, and the created range up to last_tag.
  if (tag != ZEL_TAG_WILDCARD && tag != 0 && (tag < ZEL_FIRST_CREATED_TAG || tag > state->last_tag))
    zel_raise_formatted(state, "invalid tag for a userdata (%d)", tag);
  ZelValue v;
  v.type = ZEL_TYPE_USERDATA;
  v.u.string = zel_box_find(state, pointer, tag);
  zel_push_object(state, &v);
}

void* zel_new_userdata(ZelState* state, size_t size) {
  ZelValue v;
  v.type = ZEL_TYPE_USERDATA;
  // A zero size is rounded up to one byte, so every new userdata gets a block.
  v.u.string = zel_box_new(state, size ? size : 1, nullptr);
  zel_push_object(state, &v);
  return v.u.string->pointer;
}

int zel_push_ref(ZelState* state, int ref) {
  // The nil reference pushes nil and reports success.
  if (ref == ZEL_NIL_REFERENCE) {
    zel_push_nil(state);
    return 1;
  }
  // Out-of-range or freed references push nothing and return 0.
  if (ref < 0 || ref >= state->ref_count) return 0;
  ZelRefEntry* entry = &state->refs[ref];
  if (entry->status != ZEL_REF_STATUS_LOCKED && entry->status != ZEL_REF_STATUS_WEAK) return 0;
  zel_push_object(state, &entry->value);
  return 1;
}

// --- Tables, globals and references -----------------------------------------

void zel_new_table(ZelState* state) {
  ZelValue v;
  v.type = ZEL_TYPE_TABLE;
  v.u.table = zel_table_new(state, 0);
  zel_push_object(state, &v);
}

void zel_get_table(ZelState* state, int index) {
  ZelValue* t = slot_at(state, index);
  ZelValue* key = state->top - 1;
  // The key slot receives the result, so the count stays the same; an invalid index is indexed as
  // nil.
  zel_index_value(state, t ? t : &zel_nil_object, key, key);
}

void zel_raw_get(ZelState* state, int index) {
  ZelTable* t = table_at(state, index);
  ZelValue* key = state->top - 1;
  *key = t ? *zel_table_get(state, t, key) : zel_nil_object;
}

void zel_raw_get_index(ZelState* state, int index, int n) {
  ZelTable* t = table_at(state, index);
  // The key is a number argument, so nothing is popped and the value is pushed.
  zel_push_object(state, t ? zel_table_get_number(t, n) : &zel_nil_object);
}

void zel_set_table(ZelState* state, int index) {
  ZelValue* t = slot_at(state, index);
  // Key at -2 and value at -1 are stored, then both popped.
  zel_store_value(state, t ? t : &zel_nil_object, state->top - 2, state->top - 1);
  state->top -= 2;
}

void zel_raw_set(ZelState* state, int index) {
  ZelTable* t = table_at(state, index);
  if (t) zel_table_store(state, t, state->top - 2, state->top - 1);
  // Both are popped even when index names no table.
  state->top -= 2;
}

void zel_raw_set_index(ZelState* state, int index, int n) {
  ZelTable* t = table_at(state, index);
  ZelValue key;
  key.type = ZEL_TYPE_NUMBER;
  key.u.number = n;
  if (t) zel_table_store(state, t, &key, state->top - 1);
  state->top--;
}

// The key at top is replaced by the next key and its value pushed; at the end the key is popped
// and 0 returned.
int zel_table_next(ZelState* state, int index) {
  ZelTable* t = table_at(state, index);
  ZelValue* key = state->top - 1;
  ZelNode* node = t ? zel_table_next_node(state, t, key) : nullptr;
  if (!node) {
    state->top--;
    return 0;
  }
  *key = node->key;
  zel_push_object(state, &node->value);
  return 1;
}

int zel_get_n(ZelState* state, int index) {
  ZelTable* t = table_at(state, index);
  if (!t) return 0;
  // An "n" field holding a number wins; otherwise the largest numeric key with a non-nil value is
  // used: keys 1, 2 and 5 give 5.
  const ZelValue* n = zel_table_get_string(t, zel_string_new(state, "n", 1));
  if (n->type == ZEL_TYPE_NUMBER) return static_cast<int>(zel_number_to_int(n->u.number));
  double max = 0;
  for (int i = 0; i < t->size; i++) {
    const ZelNode* node = &t->nodes[i];
    if (node->key.type == ZEL_TYPE_NUMBER && node->value.type != ZEL_TYPE_NIL && node->key.u.number > max)
      max = node->key.u.number;
  }
  return static_cast<int>(zel_number_to_int(max));
}

void zel_get_global(ZelState* state, const char* name) {
  ZelString* s = zel_string_new_text(state, name);
  // The result slot is taken before the nil is pushed into it, so the lookup writes over that nil.
  ZelValue* slot = state->top;
  zel_push_nil(state);
  zel_get_global_value(state, s, slot);
}

void zel_set_global(ZelState* state, const char* name) {
  ZelString* s = zel_string_new_text(state, name);
  zel_set_global_value(state, s, state->top - 1);
  state->top--;
}

void zel_get_globals(ZelState* state) {
  ZelValue v;
  v.type = ZEL_TYPE_TABLE;
  v.u.table = state->globals;
  zel_push_object(state, &v);
}

void zel_set_globals(ZelState* state) {
  ZelValue* v = state->top - 1;
  // A non-table is popped and ignored.
  if (v->type == ZEL_TYPE_TABLE) state->globals = v->u.table;
  state->top--;
}

int zel_make_ref(ZelState* state, int lock) {
  ZelValue* v = state->top - 1;
  // Nil is never stored; it is popped and gets ZEL_NIL_REFERENCE, which zel_push_ref turns back
  // into nil.
  if (v->type == ZEL_TYPE_NIL) {
    state->top--;
    return ZEL_NIL_REFERENCE;
  }
  int ref;
  if (state->ref_free != ZEL_REF_FREE_END) {
    // A free entry's status holds the index of the next free entry, ending in ZEL_REF_FREE_END, so
    // taking the head reuses the most recently freed slot.
    ref = state->ref_free;
    state->ref_free = state->refs[ref].status;
  } else {
    size_t before = zel_vector_capacity(state->ref_count);
    state->refs = zel_grow(state, state->refs, state->ref_count, 1, "reference table overflow", ZEL_MAX_INT);
    // used_bytes grows by the added capacity only.
    state->used_bytes += (zel_vector_capacity(state->ref_count + 1) - before) * sizeof(ZelRefEntry);
    ref = state->ref_count++;
  }
  state->refs[ref].value = *v;
  state->refs[ref].status = lock ? ZEL_REF_STATUS_LOCKED : ZEL_REF_STATUS_WEAK;
  state->top--;
  return ref;
}

void zel_unref(ZelState* state, int ref) {
  if (ref < 0 || ref >= state->ref_count) return;
  ZelRefEntry* entry = &state->refs[ref];
  // Only an entry in use may go to the free list: freeing one twice would loop the list.
  if (entry->status >= ZEL_REF_FREE_END) return;
  entry->value.type = ZEL_TYPE_NIL;
  // The freed entry becomes the head of the free list, so the next zel_make_ref reuses it.
  entry->status = state->ref_free;
  state->ref_free = ref;
}

void zel_set_tag(ZelState* state, int tag) {
  zel_check_created_tag(state, tag);
  ZelValue* v = state->top - 1;
  switch (v->type) {
    case ZEL_TYPE_TABLE: v->u.table->tag = tag; break;
    case ZEL_TYPE_USERDATA: v->u.string->tag = tag; break;
    // Only tables and userdata carry a tag.
    default: zel_raise_formatted(state, "cannot change the tag of a %.20s", zel_type_name(state, v->type));
  }
}

// --- Concatenation and memory -------------------------------------------------

void zel_concat(ZelState* state, int n) {
  // With fewer than two values nothing is joined; a single value stays as it is.
  if (n < 2) return;
  zel_concat_values(state, n);
  zel_check_gc(state);
}

// Both values are reported in kilobytes, rounded down by the shift.
int zel_get_gc_threshold(ZelState* state) { return static_cast<int>(state->gc_threshold >> 10); }

int zel_get_gc_count(ZelState* state) { return static_cast<int>(state->used_bytes >> 10); }

void zel_set_gc_threshold(ZelState* state, int kilobytes) {
  // Values outside 0 to 0x400000 kilobytes, 4 GiB, set the threshold to ULONG_MAX; the check then
  // runs at once against the new threshold.
  if (kilobytes >= 0 && kilobytes < 0x400000)
    state->gc_threshold = static_cast<unsigned long>(kilobytes) * 1024;
  else
    state->gc_threshold = ULONG_MAX;
  zel_check_gc(state);
}
