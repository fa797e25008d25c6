// Hash tables: one power-of-two node array with the collision chains inside
// it, so an insert allocates only when the array is full (then it rehashes).
#include <cmath>
#include <cstdint>
#include <cstring>

#include "zel/state.h"

namespace {

size_t nodes_bytes(int size) { return sizeof(ZelNode) * static_cast<size_t>(size); }

// Smallest power of two strictly above request, at least 4.
int table_size_for(ZelState* state, int request) {
  int size = 4;
  while (size <= request) {
    if (size > ZEL_MAX_INT / 2) zel_raise_error(state, "table overflow");
    size *= 2;
  }
  return size;
}

ZelNode* alloc_nodes(ZelState* state, int size) {
  auto* nodes = static_cast<ZelNode*>(zel_object_alloc(state, nodes_bytes(size)));
  zel_advise_huge_pages(nodes, nodes_bytes(size));
  for (int i = 0; i < size; i++) {
    nodes[i].key.type = ZEL_TYPE_NIL;
    nodes[i].value.type = ZEL_TYPE_NIL;
    nodes[i].next = nullptr;
  }
  state->used_bytes += nodes_bytes(size);
  return nodes;
}

ZelNode* find_node(const ZelTable* table, const ZelValue* key) {
  switch (key->type) {
    case ZEL_TYPE_NUMBER: return zel_table_find_number(table, key->u.number);
    case ZEL_TYPE_STRING: return zel_table_find_string(table, key->u.string);
    default:
      for (ZelNode* n = zel_table_main_position(table, key); n; n = n->next) {
        if (zel_raw_equal(&n->key, key)) return n;
      }
      return nullptr;
  }
}

// Steps 1 to 3 of an insert; the caller guarantees a free node exists.
ZelNode* place_key(ZelTable* table, const ZelValue* key) {
  ZelNode* mp = zel_table_main_position(table, key);
  if (mp->key.type != ZEL_TYPE_NIL) {
    ZelNode* n = table->first_free;
    ZelNode* other = zel_table_main_position(table, &mp->key);
    if (mp > n && other != mp) {
      // The colliding node is out of its main position: move it to the free node.
      while (other->next != mp) other = other->next;
      other->next = n;
      *n = *mp;
      mp->next = nullptr;
      mp->value.type = ZEL_TYPE_NIL;
    } else {
      n->next = mp->next;
      mp->next = n;
      mp = n;
    }
  }
  mp->key = *key;
  return mp;
}

// Step 4: true while a free node remains.
bool settle_first_free(ZelTable* table) {
  for (;;) {
    if (table->first_free->key.type == ZEL_TYPE_NIL) return true;
    if (table->first_free == table->nodes) return false;
    table->first_free--;
  }
}

void rehash(ZelState* state, ZelTable* table) {
  int old_size = table->size;
  int live = zel_table_count(table);
  int new_size;
  if (live >= old_size - old_size / 4) {
    if (old_size > ZEL_MAX_INT / 2) zel_raise_error(state, "table overflow");
    new_size = old_size * 2;
  } else if (live > old_size / 4 || old_size <= 4) {
    new_size = old_size;
  } else {
    new_size = old_size / 2;
  }
  ZelNode* old_nodes = table->nodes;
  ZelNode* nodes = alloc_nodes(state, new_size);  // may unwind: the table stays as it was
  table->nodes = nodes;
  table->size = new_size;
  table->first_free = &nodes[new_size - 1];
  for (int i = 0; i < old_size; i++) {
    if (old_nodes[i].value.type == ZEL_TYPE_NIL) continue;  // dead entries are dropped
    ZelNode* n = place_key(table, &old_nodes[i].key);
    n->value = old_nodes[i].value;
    settle_first_free(table);
  }
  state->used_bytes -= nodes_bytes(old_size);
  zel_object_free(state, old_nodes, nodes_bytes(old_size));
}

}  // namespace

ZelTable* zel_table_new(ZelState* state, int request) {
  int size = table_size_for(state, request);
  auto* table = static_cast<ZelTable*>(zel_object_alloc(state, sizeof(ZelTable)));
  // Linked before the nodes are allocated, so a failure there leaves a
  // valid empty record for the collector to free.
  table->nodes = nullptr;
  table->size = 0;
  table->first_free = nullptr;
  table->tag = ZEL_TYPE_TABLE;
  table->mark = table;
  table->next = state->table_list;
  state->table_list = table;
  state->used_bytes += sizeof(ZelTable);
  table->nodes = alloc_nodes(state, size);
  table->size = size;
  table->first_free = &table->nodes[size - 1];
  return table;
}

void zel_table_free(ZelState* state, ZelTable* table) {
  if (table->nodes) {
    state->used_bytes -= nodes_bytes(table->size);
    zel_object_free(state, table->nodes, nodes_bytes(table->size));
  }
  state->used_bytes -= sizeof(ZelTable);
  zel_object_free(state, table, sizeof(ZelTable));
}

ZelNode* zel_table_main_position(const ZelTable* table, const ZelValue* key) {
  if (table->size == 0) return nullptr;
  size_t mask = static_cast<size_t>(table->size - 1);
  size_t h;
  switch (key->type) {
    case ZEL_TYPE_NUMBER:
      h = static_cast<uint32_t>(zel_number_to_int(key->u.number));
      break;
    case ZEL_TYPE_STRING: h = key->u.string->hash; break;
    case ZEL_TYPE_USERDATA: h = zel_pointer_hash(key->u.string); break;
    case ZEL_TYPE_TABLE: h = zel_pointer_hash(key->u.table); break;
    case ZEL_TYPE_FUNCTION: h = zel_pointer_hash(key->u.closure); break;
    default: return nullptr;
  }
  return &table->nodes[h & mask];
}

const ZelValue* zel_table_get(ZelState* state, const ZelTable* table, const ZelValue* key) {
  if (key->type == ZEL_TYPE_NIL) zel_raise_error(state, "table index is nil");
  return zel_node_value_or_nil(find_node(table, key));
}

ZelValue* zel_table_set(ZelState* state, ZelTable* table, const ZelValue* key) {
  if (key->type == ZEL_TYPE_NIL || key->type == ZEL_TYPE_MARK) zel_raise_error(state, "table index is nil");
  // NaN never equals itself: as a key it could be stored but never found.
  if (key->type == ZEL_TYPE_NUMBER && std::isnan(key->u.number)) zel_raise_error(state, "table index is NaN");
  if (ZelNode* n = find_node(table, key)) return &n->value;
  // A table left full by a failed rehash has no free node: rehash first.
  ZelNode* mp = zel_table_main_position(table, key);
  if (mp->key.type != ZEL_TYPE_NIL && table->first_free->key.type != ZEL_TYPE_NIL) {
    rehash(state, table);
    return zel_table_set(state, table, key);
  }
  ZelNode* n = place_key(table, key);
  if (settle_first_free(table)) return &n->value;
  rehash(state, table);  // the new key's value is still nil, so the rehash drops it
  return zel_table_set(state, table, key);
}

ZelValue* zel_table_set_number(ZelState* state, ZelTable* table, double n) {
  ZelValue key;
  key.type = ZEL_TYPE_NUMBER;
  key.u.number = n;
  return zel_table_set(state, table, &key);
}

void zel_table_set_string_number(ZelState* state, ZelTable* table, ZelString* s, double n) {
  ZelValue key;
  key.type = ZEL_TYPE_STRING;
  key.u.string = s;
  ZelValue* slot = zel_table_set(state, table, &key);
  slot->type = ZEL_TYPE_NUMBER;
  slot->u.number = n;
}

ZelNode* zel_table_next_node(ZelState* state, const ZelTable* table, const ZelValue* key) {
  int i = 0;
  if (key->type != ZEL_TYPE_NIL) {
    ZelNode* n = find_node(table, key);
    if (!n) zel_raise_error(state, "invalid key for `next'");
    i = static_cast<int>(n - table->nodes) + 1;
  }
  for (; i < table->size; i++) {
    if (table->nodes[i].value.type != ZEL_TYPE_NIL) return &table->nodes[i];
  }
  return nullptr;
}

int zel_table_count(const ZelTable* table) {
  int count = 0;
  for (int i = 0; i < table->size; i++) {
    if (table->nodes[i].value.type != ZEL_TYPE_NIL) count++;
  }
  return count;
}

const ZelValue* zel_global_get_raw(ZelState* state, const char* name) {
  return zel_table_get_string(state->globals, zel_string_new_text(state, name));
}

void zel_table_store(ZelState* state, ZelTable* table, const ZelValue* key, const ZelValue* value) {
  // The copy is taken first: the slot may live in the nodes a rehash replaces.
  // A nil stored under an absent key still creates the entry (value nil).
  ZelValue copy = *value;
  *zel_table_set(state, table, key) = copy;
}
