// KuxTable over the toolkit's private scripting state. Each table's contents
// are a Zel table in the state's registry under the box of the handle's own
// address, so nothing else refers to them.
#include "kux/kux_table.h"

#include <new>
#include <unordered_set>

#include "zel/zel.h"

namespace {

ZelState* table_state = nullptr;
// Live handles, freed at close so that tables still alive then do not leak.
std::unordered_set<KuxTable*>* live_tables = nullptr;

// Registry (reference 0) at -2 and the handle's contents table at -1.
void push_contents(KuxTable* table) {
  zel_push_ref(table->state, 0);
  zel_push_userdata(table->state, table, 0);
  zel_get_table(table->state, -2);
}

void push_key(KuxTable* table, const void* key) {
  if (table->key_kind == KUX_KEY_STRING)
    zel_push_string(table->state, static_cast<const char*>(key));
  else
    zel_push_userdata(table->state, const_cast<void*>(key), 0);
}

bool is_string_mode(int mode) { return mode == 0 || mode == 1 || mode == KUX_VALUE_STRING; }
bool is_pointer_mode(int mode) { return mode == KUX_VALUE_POINTER || mode == 3 || mode == 5; }

// The stored text or pointer of the value at the index, NULL for nil.
void* value_at(ZelState* state, int index) {
  if (zel_type_at(state, index) == ZEL_TYPE_USERDATA) return zel_to_userdata(state, index);
  if (zel_is_string_at(state, index)) return const_cast<char*>(zel_to_string(state, index));
  return nullptr;
}

void* key_at(KuxTable* table, int index) {
  if (table->key_kind == KUX_KEY_STRING) return const_cast<char*>(zel_to_string(table->state, index));
  return zel_to_userdata(table->state, index);
}

}  // namespace

ZelState* kuxTableOpen() {
  if (table_state) return table_state;
  live_tables = new (std::nothrow) std::unordered_set<KuxTable*>;
  if (!live_tables) return nullptr;
  table_state = zel_open_state(0);
  if (!table_state) {
    delete live_tables;
    live_tables = nullptr;
  }
  return table_state;
}

void kuxTableClose() {
  if (!table_state) return;
  zel_close_state(table_state);
  table_state = nullptr;
  for (KuxTable* t : *live_tables) delete t;
  delete live_tables;
  live_tables = nullptr;
}

KuxTable* kuxTableCreate(int key_kind) {
  if (!table_state) return nullptr;
  auto* table = new (std::nothrow) KuxTable{table_state, key_kind};
  if (!table) return nullptr;
  try {
    live_tables->insert(table);
  } catch (const std::bad_alloc&) {
    delete table;
    return nullptr;
  }
  ZelState* state = table->state;
  zel_push_ref(state, 0);
  zel_push_userdata(state, table, 0);
  zel_new_table(state);
  zel_set_table(state, -3);
  zel_set_top(state, 0);
  return table;
}

void kuxTableDestroy(KuxTable* table) {
  if (!table) return;
  ZelState* state = table->state;
  zel_push_ref(state, 0);
  zel_push_userdata(state, table, 0);
  zel_push_nil(state);
  zel_set_table(state, -3);
  zel_set_top(state, 0);
  live_tables->erase(table);
  delete table;
  // Nothing else collects this state. A full collection at every destroy
  // would cost the size of everything alive each time; collecting once the
  // state has doubled since the last one costs, spread over the tables
  // freed, what they held.
  zel_check_gc(state);
}

void kuxTableSet(KuxTable* table, const void* key, const void* value, int mode) {
  if (!table || !key) return;
  if (!value) {
    kuxTableRemove(table, key);
    return;
  }
  ZelState* state = table->state;
  if (is_string_mode(mode)) {
    push_contents(table);
    push_key(table, key);
    zel_push_string(state, static_cast<const char*>(value));
    zel_set_table(state, -3);
  } else if (is_pointer_mode(mode)) {
    push_contents(table);
    push_key(table, key);
    zel_push_userdata(state, const_cast<void*>(value), 0);
    zel_raw_set(state, -3);
  }
  zel_set_top(state, 0);
}

void kuxTableRemove(KuxTable* table, const void* key) {
  if (!table || !key) return;
  push_contents(table);
  push_key(table, key);
  zel_push_nil(table->state);
  zel_set_table(table->state, -3);
  zel_set_top(table->state, 0);
}

void* kuxTableGet(KuxTable* table, const void* key) {
  if (!table || !key) return nullptr;
  push_contents(table);
  push_key(table, key);
  zel_raw_get(table->state, -2);
  void* result = value_at(table->state, -1);
  zel_set_top(table->state, 0);
  return result;
}

void* kuxTableNext(KuxTable* table, const void* key) {
  if (!table) return nullptr;
  push_contents(table);
  if (key)
    push_key(table, key);
  else
    zel_push_nil(table->state);
  void* result = zel_table_next(table->state, -2) ? key_at(table, -2) : nullptr;
  zel_set_top(table->state, 0);
  return result;
}

void* kuxTableTakeFirst(KuxTable* table) {
  if (!table) return nullptr;
  ZelState* state = table->state;
  push_contents(table);
  zel_push_nil(state);
  void* result = nullptr;
  if (zel_table_next(state, -2)) {
    result = value_at(state, -1);
    zel_set_top(state, -2);  // the key stays on the top
    zel_push_nil(state);
    zel_raw_set(state, -3);
  }
  zel_set_top(state, 0);
  return result;
}

void kuxTableClearStack(ZelState* state) { zel_set_top(state, 0); }
