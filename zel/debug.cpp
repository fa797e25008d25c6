// Debug interface: hooks, activation records, local variables, and naming
// the variable involved in a run-time type error by replaying the stack
// effects of the running function's instructions.
#include "zel/debug.h"

#include <vector>

#include "zel/opcodes.h"
#include "zel/zel.h"

namespace {

const char* type_name(const ZelValue* v) { return zel_type_name(nullptr, v->type); }

bool is_zel_mark(const ZelValue* v) { return v->type == ZEL_TYPE_MARK && !v->u.call_info->closure->is_host; }

// The call mark of the activation whose frame holds slot (the nearest below it).
ZelValue* frame_of(ZelState* state, ZelValue* slot) {
  // Walks down from the slot below, so the first mark met owns the slot; given a mark itself, this
  // finds the caller's mark. Null when no mark lies below.
  for (ZelValue* p = slot - 1; p >= state->stack; p--) {
    if (p->type == ZEL_TYPE_MARK) return p;
  }
  return nullptr;
}

// The pc of the instruction that pushed the value now at stack_pos, -1 when
// unknown.
int symbolic_execution(const ZelProto* p, int last_pc, int stack_pos) {
  // stack_pos counts from the first slot above the activation's mark, the same numbering the
  // replay uses.
  std::vector<int> pushed_by;
  if (zel_replay_stack(p, last_pc, &pushed_by) < 0) return -1;
  if (stack_pos < 0 || stack_pos >= static_cast<int>(pushed_by.size())) return -1;
  return pushed_by[static_cast<size_t>(stack_pos)];
}

// Kind ("global", "local", "field") and name of the variable whose value is
// in slot, or NULL.
const char* slot_name(ZelState* state, ZelValue* slot, const char** name) {
  ZelValue* mark = frame_of(state, slot);
  if (!mark || !is_zel_mark(mark)) return nullptr;
  const ZelProto* p = mark->u.call_info->closure->function.proto;
  // Pc stays -1 before the activation has run an instruction, and then no replay is possible.
  int pc = zel_current_pc(mark);
  if (pc < 0) return nullptr;
  int pushed_by = symbolic_execution(p, pc, static_cast<int>(slot - (mark + 1)));
  if (pushed_by < 0) return nullptr;
  const ZelInstruction i = p->code[pushed_by];
  switch (zel_get_op(i)) {
    case ZEL_OP_PUSH_GLOBAL:
      *name = zel_string_text(p->strings[zel_get_u(i)]);
      return "global";
    case ZEL_OP_PUSH_LOCAL:
      *name = zel_get_local_name(p, zel_get_u(i) + 1, pc);
      return *name ? "local" : nullptr;
    case ZEL_OP_INDEX_BY_NAME:
    case ZEL_OP_METHOD_LOOKUP:
      *name = zel_string_text(p->strings[zel_get_u(i)]);
      return "field";
    default: return nullptr;
  }
}

// Name of the function called from the activation below call_mark, or NULL.
const char* called_name(ZelState* state, ZelValue* call_mark, const char** name) {
  // frame_of on the callee's own mark yields the mark below it, which is the caller's activation.
  ZelValue* caller = frame_of(state, call_mark);
  if (!caller || !is_zel_mark(caller)) return nullptr;
  int pc = zel_current_pc(caller);
  if (pc < 0) return nullptr;
  const ZelProto* p = caller->u.call_info->closure->function.proto;
  const ZelInstruction i = p->code[pc];
  int op = zel_get_op(i);
  // The caller must be stopped at a call; its operand a is the frame slot holding the called
  // function, and naming that slot names whatever pushed the function there.
  if (op != ZEL_OP_CALL_AT && op != ZEL_OP_CALL_AND_RETURN) return nullptr;
  return slot_name(state, caller + 1 + zel_get_a(i), name);
}

// A global or a tag method that holds the closure.
const char* search_name(ZelState* state, const ZelClosure* closure, const char** name) {
  // A linear scan of the global table's nodes; the first string key bound to this closure wins,
  // and only after no global matches are the tag methods of tags 0 to last_tag searched.
  const ZelTable* g = state->globals;
  for (int i = 0; i < g->size; i++) {
    const ZelNode* n = &g->nodes[i];
    if (n->key.type == ZEL_TYPE_STRING && n->value.type == ZEL_TYPE_FUNCTION && n->value.u.closure == closure) {
      *name = zel_string_text(n->key.u.string);
      return "global";
    }
  }
  for (int tag = 0; tag <= state->last_tag; tag++) {
    for (int e = 0; e < ZEL_EVENT_COUNT; e++) {
      if (state->tag_methods[tag].methods[e] == closure) {
        *name = zel_event_names[e];
        return "tag-method";
      }
    }
  }
  return nullptr;
}

ZelClosure* closure_of(const ZelValue* v) {
  if (v->type == ZEL_TYPE_FUNCTION) return v->u.closure;
  if (v->type == ZEL_TYPE_MARK) return v->u.call_info->closure;
  return nullptr;
}

}  // namespace

int zel_replay_stack(const ZelProto* p, int last_pc, std::vector<int>* pushed_by) {
  // One slot beyond max_stack, and every slot starts as -1 (unknown).
  int size = p->max_stack + 1;
  pushed_by->assign(static_cast<size_t>(size), -1);
  // Parameters occupy the first slots, plus one more slot for a vararg function.
  int top = p->param_count + (p->is_vararg ? 1 : 0);
  int pc = 0;
  while (pc < last_pc && pc < p->code_size) {
    const ZelInstruction i = p->code[pc++];
    int at = pc - 1;
    int op = zel_get_op(i);
    if (op >= ZEL_OP_COUNT) continue;
    int target = 0, taken = 0;
    // A keep-jump whose taken path ends forward, no later than last_pc, is followed. Example: top
    // 3 and taken 3 leave slot 2 owned by this jump, then the replay resumes at target.
    if ((op == ZEL_OP_JUMP_KEEP_IF_SET || op == ZEL_OP_JUMP_KEEP_IF_NIL) &&
        zel_taken_path(i, at, top, &target, &taken) && pc < target && target <= last_pc) {
      // Followed forward: the value kept comes from the and/or.
      if (taken < 1 || taken > size) return -1;
      (*pushed_by)[static_cast<size_t>(taken - 1)] = at;
      top = taken;
      pc = target;
      continue;
    }
    int level = zel_level_after(i, top);
    // Example: top 5 and an instruction popping 2 that leaves level 4 give first 3, so only slot 3
    // records this pc.
    int first = top - zel_stack_effect(i).popped;  // lowest slot the instruction writes
    if (op == ZEL_OP_CALL_AT) {
      // A call writes from its function slot a; with all results kept only that first slot is
      // recorded.
      first = zel_get_a(i);
      if (level == ZEL_LEVEL_OPEN) level = first + 1;  // only the first result is named
    } else if (op == ZEL_OP_RETURN_FROM || op == ZEL_OP_CALL_AND_RETURN) {
      // Returns leave values for the caller, so first equal to level marks no slot.
      first = level;
    }
    // Any level outside 0 to size means the replay disagrees with the frame, and the result is -1.
    if (first < 0 || level < 0 || level > size) return -1;
    for (int slot = first; slot < level; slot++) (*pushed_by)[static_cast<size_t>(slot)] = at;
    top = level;
  }
  return top;
}

ZelHook zel_set_call_hook(ZelState* state, ZelHook hook) {
  ZelHook old = state->call_hook;
  state->call_hook = hook;
  return old;
}

ZelHook zel_set_line_hook(ZelState* state, ZelHook hook) {
  ZelHook old = state->line_hook;
  state->line_hook = hook;
  return old;
}

int zel_current_pc(const ZelValue* call_mark) {
  const ZelCallInfo* ci = call_mark->u.call_info;
  // Null pc means the activation has not started an instruction; ci->pc points past the current
  // instruction, hence the -1.
  if (ci->closure->is_host || !ci->pc) return -1;
  return static_cast<int>(ci->pc - ci->closure->function.proto->code) - 1;
}

int zel_line_of(const ZelProto* proto, int pc, int* line, int* position) {
  const int* info = proto->line_info;
  int count = proto->line_info_size;
  if (!info || count == 0 || pc < 0) return -1;
  int ref_line = *line;
  int i = *position;
  // A cached position lets nearby queries move from the last result instead of rescanning.
  if (i < 0 || i >= count) {  // no usable position kept: start over
    ref_line = 1;
    i = 0;
  }
  if (info[i] < 0 && i + 1 < count) ref_line += -info[i++];
  // Moves back while the entry starts after pc, undoing one line per entry plus any skip before
  // it.
  while (info[i] > pc && i > 0) {
    ref_line--;
    i--;
    if (info[i] < 0 && i > 0) ref_line -= -info[i--];
  }
  // Moves forward while the next entry still starts at or before pc.
  for (;;) {
    int next_line = ref_line + 1;
    int next = i + 1;
    if (next < count && info[next] < 0) next_line += -info[next++];
    if (next >= count || info[next] > pc) break;
    ref_line = next_line;
    i = next;
  }
  *line = ref_line;
  *position = i;
  return ref_line;
}

int zel_get_stack(ZelState* state, int level, ZelDebugInfo* info) {
  // Level 0 is the topmost mark; each lower mark is one level further down. Returns 0 when there
  // are fewer marks than level.
  for (ZelValue* p = state->top - 1; p >= state->stack; p--) {
    if (p->type != ZEL_TYPE_MARK) continue;
    if (level-- == 0) {
      info->call_mark = p;
      return 1;
    }
  }
  return 0;
}

const char* zel_get_local(ZelState* state, const ZelDebugInfo* info, int n) {
  ZelValue* mark = info->call_mark;
  if (!mark || !is_zel_mark(mark)) return nullptr;
  const char* name = zel_get_local_name(mark->u.call_info->closure->function.proto, n, zel_current_pc(mark));
  // n counts from 1, so mark + n is frame slot n - 1.
  if (name) zel_push_object(state, mark + n);  // frame slot n - 1
  return name;
}

const char* zel_set_local(ZelState* state, const ZelDebugInfo* info, int n) {
  // The new value is popped first, so it is consumed even when nothing is set.
  state->top--;
  ZelValue* mark = info->call_mark;
  if (!mark || !is_zel_mark(mark)) return nullptr;
  const char* name = zel_get_local_name(mark->u.call_info->closure->function.proto, n, zel_current_pc(mark));
  if (!name || name[0] == '(') return nullptr;  // hidden locals stay as they are
  mark[n] = *state->top;
  return name;
}

int kux_zel_getinfo(ZelState* state, const char* options, ZelDebugInfo* info) {
  // With '>' the value examined is the one on the top of the stack, removed before return;
  // otherwise it is the activation's mark.
  bool from_top = *options == '>';
  ZelValue* examined = state->top - 1;
  ZelValue value = from_top ? state->top[-1] : (info->call_mark ? *info->call_mark : zel_nil_object);
  if (from_top) options++;
  ZelClosure* closure = closure_of(&value);
  int result = 1;
  // An unknown option letter stops the loop and returns 0, keeping what earlier letters filled in.
  for (; *options; options++) {
    switch (*options) {
      case 'S':
        // Only 'S' raises an error on a non-function; the other letters tolerate a null closure.
        if (!closure) zel_raise_error(state, "value for `kux_zel_getinfo' is not a function");
        if (closure->is_host) {
          info->source = "=C";
          info->line_defined = -1;
          info->what = "C";
        } else {
          const ZelProto* p = closure->function.proto;
          info->source = p->source ? zel_string_text(p->source) : "=?";
          info->line_defined = p->line_defined;
          info->what = p->line_defined == 0 ? "main" : "Zel";
        }
        zel_chunk_id(info->short_source, info->source, static_cast<int>(sizeof info->short_source));
        break;
      case 'l':
        info->current_line = -1;
        if (value.type == ZEL_TYPE_MARK && is_zel_mark(&value)) {
          int line = 1, position = 0;
          info->current_line = zel_line_of(closure->function.proto, zel_current_pc(info->call_mark), &line, &position);
        }
        break;
      case 'u': info->upvalue_count = closure ? closure->upvalue_count : 0; break;
      case 'n': {
        const char* name = nullptr;
        const char* kind = nullptr;
        // A call site names the function only for an activation; otherwise globals and tag methods
        // are searched.
        if (!from_top && value.type == ZEL_TYPE_MARK) kind = called_name(state, info->call_mark, &name);
        if (!kind && closure) kind = search_name(state, closure, &name);
        info->name = kind ? name : nullptr;
        info->name_what = kind ? kind : "";
        break;
      }
      case 'f': {
        // Pushes nil when the value holds no closure.
        ZelValue f = zel_nil_object;
        if (closure) {
          f.type = ZEL_TYPE_FUNCTION;
          f.u.closure = closure;
        }
        zel_push_object(state, &f);
        break;
      }
      default: result = 0; break;
    }
    if (result == 0) break;
  }
  if (from_top) {
    // Remove the examined value, keeping what "f" pushed above it.
    for (ZelValue* p = examined; p + 1 < state->top; p++) *p = p[1];
    state->top--;
  }
  return result;
}

void zel_type_error(ZelState* state, const ZelValue* value, const char* operation) {
  const char* name = nullptr;
  const char* kind = nullptr;
  ZelValue* slot = const_cast<ZelValue*>(value);
  // Only values inside the live stack can be traced to a variable; others get the generic message.
  if (slot >= state->stack && slot < state->top) kind = slot_name(state, slot, &name);
  if (kind)
    zel_raise_formatted(state, "attempt to %.30s %.20s `%.40s' (a %.10s value)", operation, kind, name,
                        type_name(value));
  zel_raise_formatted(state, "attempt to %.30s a %.10s value", operation, type_name(value));
}

void zel_arith_error(ZelState* state, const ZelValue* a, const ZelValue* b) {
  // The operand that is not a number is blamed: for 1 + nil, b is reported.
  zel_type_error(state, a->type == ZEL_TYPE_NUMBER ? b : a, "perform arithmetic on");
}

void zel_concat_error(ZelState* state, const ZelValue* a, const ZelValue* b) {
  // The same choice for concatenation, blaming whichever operand is not a string.
  zel_type_error(state, a->type == ZEL_TYPE_STRING ? b : a, "concat");
}

void zel_order_error(ZelState* state, const ZelValue* a, const ZelValue* b) {
  const char* ta = type_name(a);
  const char* tb = type_name(b);
  if (ta[2] == tb[2])
    zel_raise_formatted(state, "attempt to compare two %.10s values", ta);
  else
    zel_raise_formatted(state, "attempt to compare %.10s with %.10s", ta, tb);
}
