// The value operations shared by the host interface and the instructions:
// indexing, assignment, globals, order and concatenation, with their
// tag-method dispatch.
#include <climits>
#include <cstring>

#include "zel/debug.h"
#include "zel/vm.h"

namespace {

ZelValue string_value(ZelString* s) {
  ZelValue v;
  v.type = ZEL_TYPE_STRING;
  v.u.string = s;
  return v;
}

// Strings pass unchanged; a number is rewritten in its own slot by zel_number_to_string, whose 0
// means success; any other type yields false.
bool to_string_in_place(ZelState* state, ZelValue* v) {
  if (v->type == ZEL_TYPE_STRING) return true;
  return zel_number_to_string(state, v) == 0;
}

// Only strings and numbers are joined without a "concat" tag method.
bool is_text(const ZelValue* v) { return v->type == ZEL_TYPE_STRING || v->type == ZEL_TYPE_NUMBER; }

// Bytes a string or number takes in a concatenation, at most.
unsigned long long text_bound(const ZelValue* v) {
  // A number counts as 32 bytes, the size of the scratch array it is formatted into below.
  return v->type == ZEL_TYPE_STRING ? v->u.string->length : 32;
}

// Locale collation piece by piece across embedded NUL bytes.
int compare_strings(const ZelString* ls, const ZelString* rs) {
  const char* l = zel_string_text(ls);
  size_t ll = ls->length;
  const char* r = zel_string_text(rs);
  size_t lr = rs->length;
  // strcoll stops at the first NUL, so each equal piece is skipped together with its NUL and the
  // next pieces are compared. Example: "a\0b" against "a\0c" compares "a" with "a", then "b" with
  // "c", giving a negative result. When the right side ends first, the left is equal (0) or longer
  // (1).
  for (;;) {
    int result = std::strcoll(l, r);
    if (result != 0) return result;
    size_t len = std::strlen(l);  // both are equal up to this NUL
    if (len == lr) return len == ll ? 0 : 1;
    if (len == ll) return -1;
    len++;
    l += len;
    ll -= len;
    r += len;
    lr -= len;
  }
}

}  // namespace

void zel_index_value(ZelState* state, const ZelValue* t, const ZelValue* key, ZelValue* result) {
  ZelClosure* method;
  if (t->type == ZEL_TYPE_TABLE) {
    int tag = t->u.table->tag;
    // A table whose tag is still ZEL_TYPE_TABLE, or whose tag has no "gettable" method, is read
    // raw. A nil result then goes to the tag's "index" method, called with (t, key).
    if (tag == ZEL_TYPE_TABLE || !(method = zel_tag_method(state, tag, ZEL_EVENT_GETTABLE))) {
      const ZelValue* v = zel_table_get(state, t->u.table, key);
      ZelClosure* index_method;
      if (v->type != ZEL_TYPE_NIL || !(index_method = zel_tag_method(state, tag, ZEL_EVENT_INDEX))) {
        *result = *v;
        return;
      }
      ZelValue args[2] = {*t, *key};
      zel_call_tag_method(state, index_method, args, 2, result);
      return;
    }
  } else {
    // Any other value can be indexed only through a "gettable" method of its tag, or a type error
    // is raised.
    method = zel_tag_method(state, zel_tag_of(t), ZEL_EVENT_GETTABLE);
    if (!method) zel_type_error(state, t, "index");
  }
  ZelValue args[2] = {*t, *key};
  zel_call_tag_method(state, method, args, 2, result);
}

void zel_store_value(ZelState* state, const ZelValue* t, const ZelValue* key, const ZelValue* value) {
  ZelClosure* method;
  if (t->type == ZEL_TYPE_TABLE) {
    int tag = t->u.table->tag;
    // Stores have no fallback like "index": without a "settable" method the raw table is written,
    // even for a new key.
    if (tag == ZEL_TYPE_TABLE || !(method = zel_tag_method(state, tag, ZEL_EVENT_SETTABLE))) {
      zel_table_store(state, t->u.table, key, value);
      return;
    }
  } else {
    method = zel_tag_method(state, zel_tag_of(t), ZEL_EVENT_SETTABLE);
    if (!method) zel_type_error(state, t, "index");
  }
  ZelValue args[3] = {*t, *key, *value};
  zel_call_tag_method(state, method, args, 3, nullptr);
}

void zel_get_global_value(ZelState* state, ZelString* name, ZelValue* result) {
  ZelValue value = *zel_table_get_string(state->globals, name);
  // The method is chosen by the tag of the global's current value, not by its name. It receives
  // (name, value), so a nil global runs the nil tag's method.
  ZelClosure* method = zel_tag_method(state, zel_tag_of(&value), ZEL_EVENT_GETGLOBAL);
  if (!method) {
    *result = value;
    return;
  }
  ZelValue args[2] = {string_value(name), value};
  zel_call_tag_method(state, method, args, 2, result);
}

void zel_set_global_value(ZelState* state, ZelString* name, const ZelValue* value) {
  ZelValue old = *zel_table_get_string(state->globals, name);
  // As for reads, the old value's tag picks the "setglobal" method, which gets (name, old, new)
  // and replaces the raw store.
  ZelClosure* method = zel_tag_method(state, zel_tag_of(&old), ZEL_EVENT_SETGLOBAL);
  ZelValue key = string_value(name);
  if (!method) {
    zel_table_store(state, state->globals, &key, value);
    return;
  }
  ZelValue args[3] = {key, old, *value};
  zel_call_tag_method(state, method, args, 3, nullptr);
}

bool zel_arith_tag_method(ZelState* state, const ZelValue* a, const ZelValue* b, int event, ZelValue* result) {
  ZelClosure* method = zel_tag_method(state, zel_tag_of(a), event);
  if (!method) method = zel_tag_method(state, zel_tag_of(b), event);
  if (!method) method = zel_tag_method(state, ZEL_TYPE_USERDATA, event);
  if (!method) return false;
  // The third argument is the event's name as a string.
  ZelValue args[3] = {*a, *b, string_value(zel_string_new_text(state, zel_event_names[event]))};
  zel_call_tag_method(state, method, args, 3, result);
  return true;
}

int zel_less_than(ZelState* state, const ZelValue* a, const ZelValue* b) {
  if (a->type == ZEL_TYPE_NUMBER && b->type == ZEL_TYPE_NUMBER) return a->u.number < b->u.number;
  // Numbers and strings are compared directly only when both sides have the same type. A number
  // against a string goes to the "lt" method, whose non-nil result means true.
  if (a->type == ZEL_TYPE_STRING && b->type == ZEL_TYPE_STRING) return compare_strings(a->u.string, b->u.string) < 0;
  ZelValue result;
  if (!zel_arith_tag_method(state, a, b, ZEL_EVENT_LT, &result)) zel_order_error(state, a, b);
  return result.type != ZEL_TYPE_NIL;
}

void zel_concat_values(ZelState* state, int total) {
  // Each pass replaces the n top values by one value in the lowest of their slots and shrinks both
  // total and the top by n - 1. Example: three strings with total 3 are joined in one pass into
  // top - 3, leaving total 1.
  do {
    ZelValue* top = state->top;
    ZelValue* a = top - 2;
    ZelValue* b = top - 1;
    int n = 2;  // values joined in this pass
    if (!is_text(a) || !is_text(b)) {
      // The lower value is converted first, as a method then sees it.
      if (a->type == ZEL_TYPE_NUMBER) zel_number_to_string(state, a);
      if (!zel_arith_tag_method(state, a, b, ZEL_EVENT_CONCAT, a)) zel_concat_error(state, a, b);
    } else if (b->type == ZEL_TYPE_STRING && b->u.string->length == 0) {
      // An empty right operand makes the result the left operand turned into a string, so nothing
      // is copied.
      to_string_in_place(state, a);
    } else {
      // Numbers are formatted straight into the buffer: the slots are consumed.
      // Strings alone have an exact length, so they are joined straight into
      // the new string's record.
      unsigned long long bound = text_bound(a) + text_bound(b);
      bool strings_only = a->type == ZEL_TYPE_STRING && b->type == ZEL_TYPE_STRING;
      // The run grows downward while the values are text and stay within total, so one allocation
      // covers all of them.
      while (n < total && is_text(top - n - 1)) {
        bound += text_bound(top - n - 1);
        strings_only = strings_only && top[-n - 1].type == ZEL_TYPE_STRING;
        n++;
      }
      if (bound > ZEL_MAX_BLOCK) zel_raise_error(state, "string size overflow");
      if (strings_only) {
        (top - n)->u.string = zel_string_join(state, top - n, n, static_cast<size_t>(bound));
      } else {
        zel_buffer_reserve(state, static_cast<size_t>(bound));
        size_t at = 0;
        // Copying runs from the lowest slot up, keeping left-to-right order.
        for (int i = n; i > 0; i--) {
          const ZelValue* v = top - i;
          if (v->type == ZEL_TYPE_NUMBER) {
            char text[32];
            size_t length = zel_format_number(v->u.number, text);
            std::memcpy(state->buffer + at, text, length);
            at += length;
          } else {
            std::memcpy(state->buffer + at, zel_string_text(v->u.string), v->u.string->length);
            at += v->u.string->length;
          }
        }
        (top - n)->u.string = zel_string_new(state, state->buffer, at);
      }
      (top - n)->type = ZEL_TYPE_STRING;
    }
    total -= n - 1;
    state->top -= n - 1;
  } while (total > 1);
}

void zel_new_host_closure(ZelState* state, ZelHostFunction function, int n) {
  ZelClosure* c = zel_closure_new(state, n);
  c->function.host = function;
  c->is_host = 1;
  state->top -= n;
  // The n top values become upvalues 0..n-1 in push order, and the closure takes the slot of the
  // first one. Example: n = 2 moves top - 2 and top - 1 into the closure, which lands at top - 2.
  for (int i = 0; i < n; i++) c->upvalues[i] = state->top[i];
  state->top->type = ZEL_TYPE_FUNCTION;
  state->top->u.closure = c;
  zel_inc_top(state);
}

void zel_new_zel_closure(ZelState* state, ZelProto* proto, int n) {
  ZelClosure* c = zel_closure_new(state, n);
  c->function.proto = proto;
  c->is_host = 0;
  state->top -= n;
  // Same layout as the host closure, with a Zel prototype in place of the host function.
  for (int i = 0; i < n; i++) c->upvalues[i] = state->top[i];
  state->top->type = ZEL_TYPE_FUNCTION;
  state->top->u.closure = c;
  zel_inc_top(state);
}
