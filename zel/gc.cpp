// Mark-and-sweep collector. A collection runs to its end inside the
// operation that triggered it.
//
// Two departures from the plain scheme keep it sound:
// - "gc" tag methods run after the whole sweep, each in its own protected
//   run, so an error in one cannot leave the sweep half done, and objects a
//   method creates are not swept by the collection that called it. A
//   finalized box stays allocated (and findable) and is freed by a later
//   collection if still unreachable, so a method may keep its argument.
// - A dead entry (key with a nil value) whose key object is unreachable gets
//   a number key with the same main position, so the table stops holding the
//   object. Keys that are reachable otherwise, such as the key of a traversal
//   in progress held on the stack, are left as they are, so that traversal
//   can always go on past an entry removed during it.
#include <cstring>

#include "zel/debug.h"
#include "zel/state.h"
#include "zel/zel.h"

namespace {

// Intern tables shrink only above this bucket count.
constexpr int kMinShrinkBuckets = 10;
// The scratch buffer is halved down to this size.
constexpr unsigned long kMinBufferSize = 512;

struct MarkState {
  ZelTable* tables;      // reached, not yet traversed (linked through mark)
  ZelClosure* closures;  // same for closures
};

void mark_string(ZelString* s) {
  if (s && s->marked == 0) s->marked = 1;
}

void mark_proto(ZelProto* p) {
  if (!p || p->marked) return;
  p->marked = 1;
  mark_string(p->source);
  for (int i = 0; i < p->string_count; i++) mark_string(p->strings[i]);
  for (int i = 0; i < p->local_count; i++) mark_string(p->locals[i].name);
  for (int i = 0; i < p->proto_count; i++) mark_proto(p->protos[i]);
}

void mark_closure(MarkState* ms, ZelClosure* c) {
  if (c->mark != c) return;
  if (!c->is_host) mark_proto(c->function.proto);
  c->mark = ms->closures;
  ms->closures = c;
}

void mark_value(MarkState* ms, const ZelValue* v) {
  switch (v->type) {
    case ZEL_TYPE_STRING:
    case ZEL_TYPE_USERDATA: mark_string(v->u.string); break;
    case ZEL_TYPE_TABLE:
      if (v->u.table->mark == v->u.table) {
        v->u.table->mark = ms->tables;
        ms->tables = v->u.table;
      }
      break;
    case ZEL_TYPE_FUNCTION: mark_closure(ms, v->u.closure); break;
    case ZEL_TYPE_MARK: mark_closure(ms, v->u.call_info->closure); break;
    default: break;
  }
}

// Dead keys kept as they are by the collector: numbers, and strings short
// enough that keeping them costs little.
constexpr size_t kMaxKeptDeadKeyLength = 30;

bool dead_key_kept(const ZelValue* key) {
  return key->type == ZEL_TYPE_NUMBER || (key->type == ZEL_TYPE_STRING && key->u.string->length <= kMaxKeptDeadKeyLength);
}

void traverse_table(MarkState* ms, ZelTable* t) {
  for (int i = 0; i < t->size; i++) {
    ZelNode* n = &t->nodes[i];
    if (n->key.type == ZEL_TYPE_NIL) continue;
    if (n->value.type == ZEL_TYPE_NIL && !dead_key_kept(&n->key)) continue;  // decided after marking
    mark_value(ms, &n->key);
    mark_value(ms, &n->value);
  }
}

bool has_key(const ZelTable* t, double n) {
  ZelValue key;
  key.type = ZEL_TYPE_NUMBER;
  key.u.number = n;
  for (ZelNode* node = zel_table_main_position(t, &key); node; node = node->next) {
    if (node->key.type == ZEL_TYPE_NUMBER && node->key.u.number == n) return true;
  }
  return false;
}

// A number key absent from t whose main position is mp: mp, mp + size, ...,
// then mp plus a fraction (which truncates to mp).
bool free_number_key(const ZelTable* t, int mp, double* out) {
  for (double i = mp; i < ZEL_MAX_INT - t->size; i += t->size) {
    if (!has_key(t, i)) {
      *out = i;
      return true;
    }
  }
  double fraction = 0.5;
  for (int k = 0; k < 50; k++, fraction /= 2) {
    if (!has_key(t, mp + fraction)) {
      *out = mp + fraction;
      return true;
    }
  }
  return false;
}

void keep_unreached(ZelValue* key) {
  // No free number key (not reachable in practice): keep the object without
  // traversing it; only this dead key refers to it and nothing reads it.
  switch (key->type) {
    case ZEL_TYPE_STRING:
    case ZEL_TYPE_USERDATA: key->u.string->marked = 1; break;
    case ZEL_TYPE_TABLE: key->u.table->mark = nullptr; break;
    case ZEL_TYPE_FUNCTION: key->u.closure->mark = nullptr; break;
    default: break;
  }
}

bool is_marked(const ZelValue* v);

void rewrite_dead_keys(ZelState* state) {
  for (ZelTable* t = state->table_list; t; t = t->next) {
    if (t->mark == t) continue;  // not reached: freed anyway
    for (int i = 0; i < t->size; i++) {
      ZelNode* n = &t->nodes[i];
      if (n->key.type == ZEL_TYPE_NIL || n->value.type != ZEL_TYPE_NIL) continue;
      if (dead_key_kept(&n->key) || is_marked(&n->key)) continue;
      int mp = static_cast<int>(zel_table_main_position(t, &n->key) - t->nodes);
      double number;
      if (free_number_key(t, mp, &number)) {
        n->key.type = ZEL_TYPE_NUMBER;
        n->key.u.number = number;
      } else {
        keep_unreached(&n->key);
      }
    }
  }
}

void mark_all(ZelState* state) {
  MarkState ms{nullptr, nullptr};
  if (state->globals) {
    state->globals->mark = nullptr;  // end of the list
    ms.tables = state->globals;
  }
  for (int tag = 0; tag <= state->last_tag; tag++) {
    for (ZelClosure* m : state->tag_methods[tag].methods) {
      if (m) mark_closure(&ms, m);
    }
  }
  for (ZelValue* v = state->stack; v && v < state->top; v++) mark_value(&ms, v);
  for (int i = 0; i < state->ref_count; i++) {
    if (state->refs[i].status == ZEL_REF_STATUS_LOCKED) mark_value(&ms, &state->refs[i].value);
  }
  while (ms.tables || ms.closures) {
    if (ms.closures) {
      ZelClosure* c = ms.closures;
      ms.closures = c->mark;
      for (int i = 0; i < c->upvalue_count; i++) mark_value(&ms, &c->upvalues[i]);
    } else {
      ZelTable* t = ms.tables;
      ms.tables = t->mark;
      traverse_table(&ms, t);
    }
  }
  rewrite_dead_keys(state);
}

bool is_marked(const ZelValue* v) {
  switch (v->type) {
    case ZEL_TYPE_STRING:
    case ZEL_TYPE_USERDATA: return v->u.string->marked != 0;
    case ZEL_TYPE_TABLE: return v->u.table->mark != v->u.table;
    case ZEL_TYPE_FUNCTION: return v->u.closure->mark != v->u.closure;
    default: return true;
  }
}

void clear_weak_refs(ZelState* state) {
  for (int i = 0; i < state->ref_count; i++) {
    ZelRefEntry* r = &state->refs[i];
    if (r->status == ZEL_REF_STATUS_WEAK && !is_marked(&r->value)) {
      r->status = ZEL_REF_STATUS_COLLECTED;
      r->value.type = ZEL_TYPE_NIL;
    }
  }
}

// Halves an intern table; skipped when the smaller array cannot be allocated
// (a collection must not fail halfway).
void shrink_intern(ZelState* state, ZelInternTable* table, bool boxes) {
  if (!(table->count < table->size / 4 && table->size > kMinShrinkBuckets)) return;
  int new_size = table->size / 2;
  size_t bytes = sizeof(ZelString*) * static_cast<size_t>(new_size);
  auto** buckets = static_cast<ZelString**>(zel_realloc(nullptr, nullptr, bytes));
  if (!buckets) return;
  std::memset(buckets, 0, bytes);
  for (int i = 0; i < table->size; i++) {
    zel_intern_prefetch(table, i);
    for (ZelString* s = table->buckets[i]; s;) {
      ZelString* next = s->next;
      size_t b = zel_intern_hash(s, boxes) & static_cast<size_t>(new_size - 1);
      s->next = buckets[b];
      buckets[b] = s;
      s = next;
    }
  }
  zel_realloc(nullptr, table->buckets, 0);
  state->used_bytes -= sizeof(ZelString*) * static_cast<size_t>(new_size);  // half of the old array
  table->buckets = buckets;
  table->size = new_size;
}

bool has_gc_method(ZelState* state, const ZelString* box) {
  return !box->finalized && zel_tag_method(state, box->tag, ZEL_EVENT_GC) != nullptr;
}

// Unreachable boxes: freed, or (when a "gc" method waits for them) queued on
// their tag's list while staying in the intern table.
void sweep_boxes(ZelState* state, bool all) {
  ZelInternTable* table = &state->userdatas;
  for (int i = 0; i < table->size; i++) {
    zel_intern_prefetch(table, i);
    ZelString** link = &table->buckets[i];
    while (ZelString* box = *link) {
      if (box->marked && !all) {
        box->marked = 0;
        link = &box->next;
      } else if (has_gc_method(state, box)) {
        box->wait_next = state->tag_methods[box->tag].collected;
        state->tag_methods[box->tag].collected = box;
        link = &box->next;
      } else {
        *link = box->next;
        table->count--;
        zel_box_free(state, box);
      }
    }
  }
  if (!all) shrink_intern(state, table, true);
}

void sweep_strings(ZelState* state, bool all) {
  ZelInternTable* table = &state->strings;
  for (int i = 0; i < table->size; i++) {
    zel_intern_prefetch(table, i);
    ZelString** link = &table->buckets[i];
    while (ZelString* s = *link) {
      if (!all && s->marked > 0) {
        if (s->marked == 1) s->marked = 0;
        link = &s->next;
      } else {
        *link = s->next;
        table->count--;
        zel_string_free(state, s);
      }
    }
  }
  if (!all) shrink_intern(state, table, false);
}

void sweep_tables(ZelState* state, bool all) {
  ZelTable** link = &state->table_list;
  while (ZelTable* t = *link) {
    if (!all && t->mark != t) {
      t->mark = t;
      link = &t->next;
    } else {
      *link = t->next;
      zel_table_free(state, t);
    }
  }
}

void sweep_protos(ZelState* state, bool all) {
  ZelProto** link = &state->proto_list;
  while (ZelProto* p = *link) {
    if (!all && p->marked) {
      p->marked = 0;
      link = &p->next;
    } else {
      *link = p->next;
      zel_proto_free(state, p);
    }
  }
}

void sweep_closures(ZelState* state, bool all) {
  ZelClosure** link = &state->closure_list;
  while (ZelClosure* c = *link) {
    if (!all && c->mark != c) {
      c->mark = c;
      link = &c->next;
    } else {
      *link = c->next;
      zel_closure_free(state, c);
    }
  }
}

struct GcCall {
  ZelClosure* method;
  ZelValue argument;
};

void gc_call_body(ZelState* state, void* argument) {
  auto* call = static_cast<GcCall*>(argument);
  state->hooks_allowed = 0;
  zel_call_tag_method(state, call->method, &call->argument, 1, nullptr);
}

// Runs one "gc" method protected; its errors are reported to the error
// handler like any other and then dropped, so the collection always completes.
void call_gc_method(ZelState* state, ZelClosure* method, const ZelValue* argument) {
  if (!state->stack) return;
  GcCall call{method, *argument};
  int hooks = state->hooks_allowed;
  zel_run_protected(state, gc_call_body, &call);
  state->hooks_allowed = hooks;
}

void call_gc_methods(ZelState* state) {
  state->gc_running++;
  for (int tag = state->last_tag; tag >= 0; tag--) {
    while (ZelString* box = state->tag_methods[tag].collected) {
      state->tag_methods[tag].collected = box->wait_next;
      box->wait_next = nullptr;
      box->finalized = 1;
      // Re-read each time: a method may change the tag's methods.
      ZelClosure* method = zel_tag_method(state, tag, ZEL_EVENT_GC);
      if (!method) continue;
      ZelValue argument;
      argument.type = ZEL_TYPE_USERDATA;
      argument.u.string = box;
      call_gc_method(state, method, &argument);
    }
  }
  state->gc_running--;
}

void shrink_buffer(ZelState* state) {
  if (state->buffer_size <= kMinBufferSize) return;
  unsigned long half = state->buffer_size / 2;
  void* smaller = zel_realloc(nullptr, state->buffer, half);
  if (!smaller) return;
  state->buffer = static_cast<char*>(smaller);
  state->used_bytes -= state->buffer_size - half;
  state->buffer_size = half;
}

}  // namespace

void zel_collect_garbage(ZelState* state) {
  if (state->gc_running) return;
  mark_all(state);
  clear_weak_refs(state);
  sweep_boxes(state, false);
  sweep_strings(state, false);
  sweep_tables(state, false);
  sweep_protos(state, false);
  sweep_closures(state, false);
  shrink_buffer(state);
  state->gc_threshold = 2 * state->used_bytes;
  call_gc_methods(state);
  if (ZelClosure* notice = zel_tag_method(state, ZEL_TYPE_NIL, ZEL_EVENT_GC)) {
    state->gc_running++;
    call_gc_method(state, notice, &zel_nil_object);
    state->gc_running--;
  }
}

void zel_sweep_all(ZelState* state) {
  if (state->userdatas.buckets) {
    // Every box still waiting for its "gc" method gets its call while the
    // state is whole; then everything is freed.
    sweep_boxes(state, true);
    call_gc_methods(state);
    ZelInternTable* table = &state->userdatas;
    for (int i = 0; i < table->size; i++) {
      while (ZelString* box = table->buckets[i]) {
        table->buckets[i] = box->next;
        table->count--;
        zel_box_free(state, box);
      }
    }
  }
  if (state->strings.buckets) sweep_strings(state, true);
  sweep_tables(state, true);
  sweep_protos(state, true);
  sweep_closures(state, true);
  state->globals = nullptr;
}
