// The virtual machine: runs the instructions of a Zel function on the
// state's stack. The top and the instruction pointer live in locals; the top
// is written back to the state before anything that may call, allocate or
// raise (tag methods and the collector work above state->top).
#include "zel/vm.h"

#include "zel/debug.h"
#include "zel/opcodes.h"

namespace {

// Slots reserved beyond a function's own maximum stack on entry.
constexpr int kExtraStack = 8;

bool to_number(ZelValue* v) { return v->type == ZEL_TYPE_NUMBER || zel_string_to_number(v) == 0; }

ZelValue number(double n) {
  ZelValue v;
  v.type = ZEL_TYPE_NUMBER;
  v.u.number = n;
  return v;
}

ZelValue string_value(ZelString* s) {
  ZelValue v;
  v.type = ZEL_TYPE_STRING;
  v.u.string = s;
  return v;
}

// Missing parameters become nil, extra arguments go into the "arg" table.
void adjust_varargs(ZelState* state, ZelValue* base, int fixed) {
  int actual = static_cast<int>(state->top - base);
  while (actual < fixed) {
    state->top->type = ZEL_TYPE_NIL;
    zel_inc_top(state);
    actual++;
  }
  int extra = actual - fixed;
  ZelTable* arg = zel_table_new(state, extra);
  for (int i = 0; i < extra; i++) *zel_table_set_number(state, arg, i + 1) = base[fixed + i];
  zel_table_set_string_number(state, arg, zel_string_new(state, "n", 1), extra);
  state->top = base + fixed;
  state->top->type = ZEL_TYPE_TABLE;
  state->top->u.table = arg;
  zel_inc_top(state);
}

// The node of a number or string key in a table without a tag, or NULL:
// such a table runs no "gettable" or "settable" method, so reading a
// non-nil value or assigning to an existing entry is done in line; anything
// else (an "index" method may apply to a nil value) takes the generic path.
inline ZelNode* plain_node(const ZelValue* t, const ZelValue* key) {
  if (t->type != ZEL_TYPE_TABLE || t->u.table->tag != ZEL_TYPE_TABLE) return nullptr;
  if (key->type == ZEL_TYPE_NUMBER) return zel_table_find_number(t->u.table, key->u.number);
  if (key->type == ZEL_TYPE_STRING) return zel_table_find_string(t->u.table, key->u.string);
  return nullptr;
}

inline bool index_in_line(const ZelValue* t, const ZelValue* key, ZelValue* result) {
  ZelNode* node = plain_node(t, key);
  if (!node || node->value.type == ZEL_TYPE_NIL) return false;
  zel_copy_value(result, &node->value);
  return true;
}

// Two numbers, the common case, are done in line by the machine.
inline bool both_numbers(const ZelValue* top) {
  return top[-2].type == ZEL_TYPE_NUMBER && top[-1].type == ZEL_TYPE_NUMBER;
}

// Whether the comparison of a comparison jump holds: numbers in line, other
// values by the "lt" rules (<=, > and >= are written with less-than).
inline bool comparison_holds(ZelState* state, int op, const ZelValue* a, const ZelValue* b) {
  bool numbers = a->type == ZEL_TYPE_NUMBER && b->type == ZEL_TYPE_NUMBER;
  auto less = [&](const ZelValue* x, const ZelValue* y) {
    return numbers ? x->u.number < y->u.number : zel_less_than(state, x, y) != 0;
  };
  switch (op) {
    case ZEL_OP_JUMP_IF_LT: return less(a, b);
    case ZEL_OP_JUMP_IF_LE: return !less(b, a);
    case ZEL_OP_JUMP_IF_GT: return less(b, a);
    default: return !less(a, b);
  }
}

void arith(ZelState* state, ZelValue* top, int event) {
  ZelValue* a = top - 2;
  ZelValue* b = top - 1;
  if (to_number(a) && to_number(b)) {
    double x = a->u.number, y = b->u.number;
    switch (event) {
      case ZEL_EVENT_ADD: a->u.number = x + y; break;
      case ZEL_EVENT_SUB: a->u.number = x - y; break;
      case ZEL_EVENT_MUL: a->u.number = x * y; break;
      default: a->u.number = x / y; break;
    }
    return;
  }
  state->top = top;
  if (!zel_arith_tag_method(state, a, b, event, a)) zel_arith_error(state, a, b);
}

// Line tracing before an instruction (only while a line hook is set).
void trace_line(ZelState* state, ZelCallInfo* ci, ZelValue* call_mark, const ZelProto* proto, int pc) {
  if (pc == 0) {
    ci->line = 1;
    ci->line_info_pos = 0;
    ci->last_pc = 1;
  }
  int reference = ci->line;  // compared below: only the position is carried in place
  int line = zel_line_of(proto, pc, &reference, &ci->line_info_pos);
  if (line != ci->line || pc <= ci->last_pc) {
    ci->line = line;
    ZelDebugInfo info{};
    info.event = "line";
    info.current_line = line;
    info.call_mark = call_mark;
    zel_run_hook(state, &info, state->line_hook);
  }
  ci->last_pc = pc;
}

[[noreturn]] void for_error(ZelState* state, ZelValue* top, const char* message) {
  state->top = top;
  zel_raise_error(state, message);
}

}  // namespace

ZelValue* zel_execute(ZelState* state, ZelClosure* closure, ZelValue* base) {
  // A call from Zel code to a Zel function stays in this loop: the callee's
  // record is begun and its frame entered; its return ends the call and
  // resumes the caller from the caller's record. Only the function this run
  // was entered with returns to C.
  ZelCallInfo* ci = base[-1].u.call_info;
  ZelCallInfo* const entry = ci;
  const ZelProto* proto;
  const ZelInstruction* pc;
  ZelValue* top;
  ZelValue* first_result;
  ZelValue* function;
  int nresults;
  ZelInstruction i;
  // Threaded dispatch: every instruction ends by fetching and jumping to the
  // next one, which gives the branch predictor one jump per opcode to learn.
#define ZEL_X_LABEL(name, mode, push, pop, taken) &&op_##name,
  static void* const kDispatch[1 << SIZE_OP] = {
      ZEL_OPCODES(ZEL_X_LABEL)
      // Codes no opcode has: they do nothing.
      &&op_unknown, &&op_unknown, &&op_unknown, &&op_unknown, &&op_unknown, &&op_unknown, &&op_unknown,
      &&op_unknown, &&op_unknown, &&op_unknown, &&op_unknown, &&op_unknown, &&op_unknown, &&op_unknown,
      &&op_unknown};
#undef ZEL_X_LABEL
  static_assert(ZEL_OP_COUNT + 15 == 1 << SIZE_OP);
  // The instruction pointer stays in a register; the debug interface reads
  // the copy each instruction stores in the record.
#define ZEL_NEXT()                    \
  do {                                \
    i = *pc++;                        \
    ci->pc = pc;                      \
    if (state->line_hook) goto trace; \
    goto* kDispatch[zel_get_op(i)];   \
  } while (0)
  enter:
  proto = closure->function.proto;
  zel_check_stack(state, proto->max_stack + kExtraStack);
  if (proto->is_vararg) {
    adjust_varargs(state, base, proto->param_count);
    top = state->top;
  } else {
    top = state->top;
    ZelValue* frame_top = base + proto->param_count;
    while (top < frame_top) (top++)->type = ZEL_TYPE_NIL;
    top = frame_top;
  }
  pc = proto->code;
  ci->pc = pc;
  ci->base = base;
  ZEL_NEXT();
  trace:
  state->top = top;
  trace_line(state, ci, base - 1, proto, static_cast<int>(pc - proto->code) - 1);
  goto* kDispatch[zel_get_op(i)];
  op_CODE_END:
    first_result = top;
    goto return_results;
  op_RETURN_FROM:
    first_result = base + zel_get_u(i);
  return_results:
    state->top = top;
    if (ci == entry) return first_result;
    zel_end_call(state, base - 1, first_result, ci->nresults);
    ci--;  // the caller's record: calls nest one record per level
    closure = ci->closure;
    proto = closure->function.proto;
    base = ci->base;
    pc = ci->pc;
    top = state->top;
    i = pc[-1];
    goto resume;
  op_CALL_AT:
    nresults = zel_get_b(i) == ZEL_MULT_RET ? ZEL_ALL_RESULTS : zel_get_b(i);
    goto call;
  op_CALL_AND_RETURN:
    nresults = ZEL_ALL_RESULTS;
  call:
    function = base + zel_get_a(i);
    state->top = top;
    if (function->type != ZEL_TYPE_FUNCTION || function->u.closure->is_host) {
      // Host functions and "function" tag methods take the general path.
      zel_do_call(state, function, nresults);
      top = state->top;
      goto resume;
    }
    ci = zel_begin_call(state, function);
    ci->nresults = nresults;
    closure = ci->closure;
    base = function + 1;
    goto enter;
  // After a call ended, with i the call instruction and top above the results.
  resume:
    if (zel_get_op(i) == ZEL_OP_CALL_AND_RETURN) {
      first_result = base + zel_get_b(i);
      goto return_results;
    }
    ZEL_NEXT();
  op_PUSH_NILS:
    for (int n = zel_get_u(i); n > 0; n--) (top++)->type = ZEL_TYPE_NIL;
    ZEL_NEXT();
  op_DROP:
    top -= zel_get_u(i);
    ZEL_NEXT();
  op_PUSH_SMALL_INT:
    *top++ = number(zel_get_s(i));
    ZEL_NEXT();
  op_PUSH_STRING_CONST:
    *top++ = string_value(proto->strings[zel_get_u(i)]);
    ZEL_NEXT();
  op_PUSH_NUMBER_CONST:
    *top++ = number(proto->numbers[zel_get_u(i)]);
    ZEL_NEXT();
  op_PUSH_NEGATED_CONST:
    *top++ = number(-proto->numbers[zel_get_u(i)]);
    ZEL_NEXT();
  op_PUSH_UPVALUE_AT:
    zel_copy_value(top++, &closure->upvalues[zel_get_u(i)]);
    ZEL_NEXT();
  op_PUSH_LOCAL:
    zel_copy_value(top++, &base[zel_get_u(i)]);
    ZEL_NEXT();
  op_PUSH_GLOBAL: {
    // In line while no "getglobal" method can apply to the value.
    const ZelValue* value = zel_table_get_string(state->globals, proto->strings[zel_get_u(i)]);
    if (!zel_tag_method(state, zel_tag_of(value), ZEL_EVENT_GETGLOBAL)) {
      zel_copy_value(top++, value);
      ZEL_NEXT();
    }
    state->top = top;
    zel_get_global_value(state, proto->strings[zel_get_u(i)], top);
    top++;
    ZEL_NEXT();
  }
  op_INDEX:
    if (!index_in_line(top - 2, top - 1, top - 2)) {
      state->top = top;
      zel_index_value(state, top - 2, top - 1, top - 2);
    }
    top--;
    ZEL_NEXT();
  op_INDEX_BY_NAME: {
    ZelValue key = string_value(proto->strings[zel_get_u(i)]);
    if (index_in_line(top - 1, &key, top - 1)) ZEL_NEXT();
    state->top = top;
    zel_index_value(state, top - 1, &key, top - 1);
    ZEL_NEXT();
  }
  op_INDEX_BY_LOCAL:
    if (index_in_line(top - 1, &base[zel_get_u(i)], top - 1)) ZEL_NEXT();
    state->top = top;
    zel_index_value(state, top - 1, &base[zel_get_u(i)], top - 1);
    ZEL_NEXT();
  op_METHOD_LOOKUP: {
    ZelValue key = string_value(proto->strings[zel_get_u(i)]);
    zel_copy_value(top, top - 1);
    top++;
    if (index_in_line(top - 2, &key, top - 2)) ZEL_NEXT();
    state->top = top;
    zel_index_value(state, top - 2, &key, top - 2);
    ZEL_NEXT();
  }
  op_NEW_TABLE:
    state->top = top;
    zel_check_gc(state);
    top->type = ZEL_TYPE_TABLE;
    top->u.table = zel_table_new(state, zel_get_u(i));
    top++;
    ZEL_NEXT();
  op_STORE_LOCAL:
    zel_copy_value(&base[zel_get_u(i)], --top);
    ZEL_NEXT();
  op_STORE_GLOBAL:
    state->top = top;
    zel_set_global_value(state, proto->strings[zel_get_u(i)], top - 1);
    top--;
    ZEL_NEXT();
  op_STORE_INDEXED: {
    ZelValue* t = top - zel_get_a(i);
    if (ZelNode* node = plain_node(t, t + 1)) {
      zel_copy_value(&node->value, top - 1);
    } else {
      state->top = top;
      zel_store_value(state, t, t + 1, top - 1);
    }
    top -= zel_get_b(i);
    ZEL_NEXT();
  }
  op_STORE_LIST_ITEMS: {
    state->top = top;
    int n = zel_get_b(i);
    ZelValue* t = top - n - 1;
    if (t->type != ZEL_TYPE_TABLE) zel_raise_error(state, "bad table constructor");
    double first = static_cast<double>(zel_get_a(i)) * ZEL_LIST_GROUP;
    for (int k = n; k > 0; k--) {
      ZelValue key = number(first + k);
      zel_table_store(state, t->u.table, &key, top - n + k - 1);
    }
    top -= n;
    ZEL_NEXT();
  }
  op_STORE_RECORD_ITEMS: {
    state->top = top;
    int n = zel_get_u(i);
    ZelValue* t = top - 2 * n - 1;
    if (t->type != ZEL_TYPE_TABLE) zel_raise_error(state, "bad table constructor");
    for (; n > 0; n--) {
      zel_table_store(state, t->u.table, top - 2, top - 1);
      top -= 2;
      state->top = top;
    }
    ZEL_NEXT();
  }
  // Two numbers in line, anything else by the generic rules.
#define ZEL_ARITH(operator, event)                                             \
  do {                                                                         \
    if (both_numbers(top))                                                     \
      top[-2].u.number = top[-2].u.number operator top[-1].u.number;           \
    else                                                                       \
      arith(state, top, event);                                                \
    top--;                                                                     \
    ZEL_NEXT();                                                                \
  } while (0)
  op_ARITH_ADD:
    ZEL_ARITH(+, ZEL_EVENT_ADD);
  op_ARITH_SUB:
    ZEL_ARITH(-, ZEL_EVENT_SUB);
  op_ARITH_MUL:
    ZEL_ARITH(*, ZEL_EVENT_MUL);
  op_ARITH_DIV:
    ZEL_ARITH(/, ZEL_EVENT_DIV);
#undef ZEL_ARITH
  op_ARITH_ADD_CONST:
    if (to_number(top - 1)) {
      top[-1].u.number += zel_get_s(i);
    } else {
      *top = number(zel_get_s(i));
      state->top = top + 1;
      if (!zel_arith_tag_method(state, top - 1, top, ZEL_EVENT_ADD, top - 1)) zel_arith_error(state, top - 1, top);
    }
    ZEL_NEXT();
  op_ARITH_POW:
    state->top = top;
    if (!zel_arith_tag_method(state, top - 2, top - 1, ZEL_EVENT_POW, top - 2))
      zel_raise_error(state, "undefined operation");
    top--;
    ZEL_NEXT();
  op_JOIN:
    state->top = top;
    zel_concat_values(state, zel_get_u(i));
    top = state->top;
    zel_check_gc(state);
    ZEL_NEXT();
  op_NEGATE:
    if (to_number(top - 1)) {
      top[-1].u.number = -top[-1].u.number;
    } else {
      top->type = ZEL_TYPE_NIL;
      state->top = top + 1;
      if (!zel_arith_tag_method(state, top - 1, top, ZEL_EVENT_UNM, top - 1)) zel_arith_error(state, top - 1, top);
    }
    ZEL_NEXT();
  op_LOGICAL_NOT:
    if (top[-1].type == ZEL_TYPE_NIL)
      top[-1] = number(1);
    else
      top[-1].type = ZEL_TYPE_NIL;
    ZEL_NEXT();
  op_JUMP_IF_NE:
    top -= 2;
    if (!zel_raw_equal(top, top + 1)) pc += zel_get_s(i);
    ZEL_NEXT();
  op_JUMP_IF_EQ:
    top -= 2;
    if (zel_raw_equal(top, top + 1)) pc += zel_get_s(i);
    ZEL_NEXT();
  // One body per comparison, so that each has its own branch to predict.
#define ZEL_COMPARISON_JUMP(op)                                              \
  do {                                                                       \
    state->top = top;                                                        \
    bool jump = comparison_holds(state, op, top - 2, top - 1);               \
    top -= 2;                                                                \
    if (jump) pc += zel_get_s(i);                                            \
    ZEL_NEXT();                                                              \
  } while (0)
  op_JUMP_IF_LT:
    ZEL_COMPARISON_JUMP(ZEL_OP_JUMP_IF_LT);
  op_JUMP_IF_LE:
    ZEL_COMPARISON_JUMP(ZEL_OP_JUMP_IF_LE);
  op_JUMP_IF_GT:
    ZEL_COMPARISON_JUMP(ZEL_OP_JUMP_IF_GT);
  op_JUMP_IF_GE:
    ZEL_COMPARISON_JUMP(ZEL_OP_JUMP_IF_GE);
#undef ZEL_COMPARISON_JUMP
  op_POP_JUMP_IF_SET:
    if ((--top)->type != ZEL_TYPE_NIL) pc += zel_get_s(i);
    ZEL_NEXT();
  op_POP_JUMP_IF_NIL:
    if ((--top)->type == ZEL_TYPE_NIL) pc += zel_get_s(i);
    ZEL_NEXT();
  op_JUMP_KEEP_IF_SET:
    if (top[-1].type != ZEL_TYPE_NIL)
      pc += zel_get_s(i);
    else
      top--;
    ZEL_NEXT();
  op_JUMP_KEEP_IF_NIL:
    if (top[-1].type == ZEL_TYPE_NIL)
      pc += zel_get_s(i);
    else
      top--;
    ZEL_NEXT();
  op_JUMP:
    pc += zel_get_s(i);
    ZEL_NEXT();
  op_PUSH_NIL_SKIP:
    (top++)->type = ZEL_TYPE_NIL;
    pc++;
    ZEL_NEXT();
  op_NUMERIC_LOOP_ENTER: {
    if (!to_number(top - 1)) for_error(state, top, "`for' step must be a number");
    if (!to_number(top - 2)) for_error(state, top, "`for' limit must be a number");
    if (!to_number(top - 3)) for_error(state, top, "`for' initial value must be a number");
    double start = top[-3].u.number, limit = top[-2].u.number, step = top[-1].u.number;
    if (step > 0 ? start > limit : start < limit) {
      top -= 3;
      pc += zel_get_s(i);
    }
    ZEL_NEXT();
  }
  op_NUMERIC_LOOP_STEP: {
    if (top[-3].type != ZEL_TYPE_NUMBER) for_error(state, top, "`for' index must be a number");
    // The limit and step were checked on entry; only forged code changes them.
    if (top[-2].type != ZEL_TYPE_NUMBER) for_error(state, top, "`for' limit must be a number");
    if (top[-1].type != ZEL_TYPE_NUMBER) for_error(state, top, "`for' step must be a number");
    double step = top[-1].u.number;
    double index = (top[-3].u.number += step);
    if (step > 0 ? index > top[-2].u.number : index < top[-2].u.number)
      top -= 3;
    else
      pc += zel_get_s(i);
    ZEL_NEXT();
  }
  op_TABLE_LOOP_ENTER: {
    if (top[-1].type != ZEL_TYPE_TABLE) for_error(state, top, "`for' table must be a table");
    state->top = top;
    ZelNode* node = zel_table_next_node(state, top[-1].u.table, &zel_nil_object);
    if (node) {
      zel_copy_value(top, &node->key);
      zel_copy_value(top + 1, &node->value);
      top += 2;
    } else {
      top--;
      pc += zel_get_s(i);
    }
    ZEL_NEXT();
  }
  op_TABLE_LOOP_STEP: {
    state->top = top;
    if (top[-3].type != ZEL_TYPE_TABLE) zel_raise_error(state, "`for' table must be a table");
    ZelNode* node = zel_table_next_node(state, top[-3].u.table, top - 2);
    if (node) {
      zel_copy_value(top - 2, &node->key);
      zel_copy_value(top - 1, &node->value);
      pc += zel_get_s(i);
    } else {
      top -= 3;
    }
    ZEL_NEXT();
  }
  op_MAKE_CLOSURE:
    state->top = top;
    zel_new_zel_closure(state, proto->protos[zel_get_a(i)], zel_get_b(i));
    top = state->top;
    zel_check_gc(state);
    ZEL_NEXT();
  op_unknown:
  ZEL_NEXT();
#undef ZEL_NEXT
}
