/*
 * Generates the bytecode of one function for a stack machine while the parser walks its source.
 * zel_code appends each instruction, first trying to fold it into the previous one, which is
 * allowed only when no jump can land between them, as last_target records. Pending jumps form
 * chains through their own offset fields, ended by ZEL_NO_JUMP; jumps aimed at the newest label
 * wait in jumps_to_last_target until another label is taken or a jump emitted there absorbs them.
 * Expression descriptors carry true and false jump lists that the go_if, prefix, infix and postfix
 * functions extend and zel_to_stack turns into pushed values. Throughout, stack_level and
 * max_stack follow each instruction's stack effect, and constants are shared through the string
 * and number tables.
 */
#include "zel/codegen.h"

#include <cstdlib>

namespace {

// How far back an equal number constant is looked for.
constexpr int kNumberLookBack = 20;
// Largest literal that is pushed as an immediate (the positive S range).
constexpr double kMaxSmallInt = ZEL_S_BIAS;

// The instruction before pc, unless a jump may reach pc (then nothing may be
// merged with it): CODE_END stands for "none".
ZelInstruction previous_instruction(const ZelFuncState* fs) {
  // Example: a label taken at pc 10 sets last_target to 10, so an instruction emitted at 10 sees
  // CODE_END and merges with nothing before it.
  if (fs->pc > fs->last_target) return fs->proto->code[fs->pc - 1];
  return zel_create_0(ZEL_OP_CODE_END);
}

// The instruction just emitted, whatever labels say (for the "ends in a
// jump" tests of conditions).
ZelInstruction last_instruction(const ZelFuncState* fs) {
  return fs->pc > 0 ? fs->proto->code[fs->pc - 1] : zel_create_0(ZEL_OP_CODE_END);
}

bool last_is_jump(const ZelFuncState* fs) { return zel_is_jump(zel_get_op(last_instruction(fs))); }

// Keeping jumps invert to popping ones, and the unconditional jump stays as it is.
int invert_jump(int op) {
  switch (op) {
    case ZEL_OP_JUMP_IF_NE: return ZEL_OP_JUMP_IF_EQ;
    case ZEL_OP_JUMP_IF_EQ: return ZEL_OP_JUMP_IF_NE;
    case ZEL_OP_JUMP_IF_LT: return ZEL_OP_JUMP_IF_GE;
    case ZEL_OP_JUMP_IF_GE: return ZEL_OP_JUMP_IF_LT;
    case ZEL_OP_JUMP_IF_LE: return ZEL_OP_JUMP_IF_GT;
    case ZEL_OP_JUMP_IF_GT: return ZEL_OP_JUMP_IF_LE;
    case ZEL_OP_POP_JUMP_IF_SET:
    case ZEL_OP_JUMP_KEEP_IF_SET: return ZEL_OP_POP_JUMP_IF_NIL;
    case ZEL_OP_POP_JUMP_IF_NIL:
    case ZEL_OP_JUMP_KEEP_IF_NIL: return ZEL_OP_POP_JUMP_IF_SET;
    default: return op;  // the unconditional jump
  }
}

// The growable arrays of a prototype raise their overflow message without
// the source position; checking first reports it like any compile error.
void check_room(ZelFuncState* fs, int count, int increment, int limit, const char* message) {
  if (count >= limit - increment) zel_syntax_error(fs->lex, message);
}

void save_line_info(ZelFuncState* fs) {
  int line = fs->lex->last_line;
  if (line <= fs->last_line) return;
  ZelProto* f = fs->proto;
  check_room(fs, f->line_info_size, 2, ZEL_MAX_INT, "line info overflow");
  f->line_info = zel_grow(fs->state, f->line_info, f->line_info_size, 2, "line info overflow", ZEL_MAX_INT);
  if (line > fs->last_line + 1) f->line_info[f->line_info_size++] = -(line - (fs->last_line + 1));
  f->line_info[f->line_info_size++] = fs->pc;
  fs->last_line = line;
}

// Removes the push just emitted (pc and stack level go back by one).
int remove_previous(ZelFuncState* fs) {
  // Returning ZEL_NO_JUMP tells callers that no jump was emitted.
  fs->pc--;
  zel_stack_delta(fs, -1);
  return ZEL_NO_JUMP;
}

// Patches every jump of list: those of the special opcode to special_target,
// the others to target, turning value-keeping jumps into popping ones.
void patch_list_aux(ZelFuncState* fs, int list, int target, int special, int special_target) {
  ZelInstruction* code = fs->proto->code;
  while (list != ZEL_NO_JUMP) {
    // The next link is read before patching, because fixing the jump overwrites it.
    int next = zel_get_jump(fs, list);
    int op = zel_get_op(code[list]);
    if (op == special) {
      zel_fix_jump(fs, list, special_target);
    } else {
      zel_fix_jump(fs, list, target);
      // A keeping jump sent to a push target no longer needs its value, since the push there makes
      // one, so it becomes a popping jump.
      if (op == ZEL_OP_JUMP_KEEP_IF_SET)
        code[list] = zel_set_op(code[list], ZEL_OP_POP_JUMP_IF_SET);
      else if (op == ZEL_OP_JUMP_KEEP_IF_NIL)
        code[list] = zel_set_op(code[list], ZEL_OP_POP_JUMP_IF_NIL);
    }
    list = next;
  }
}

// True when a jump of list needs a value made for it (any jump other than the
// value-keeping one of the given opcode).
bool needs_value(ZelFuncState* fs, int list, int keeping_op) {
  for (; list != ZEL_NO_JUMP; list = zel_get_jump(fs, list))
    if (zel_get_op(fs->proto->code[list]) != keeping_op) return true;
  return false;
}

void discharge_one(ZelFuncState* fs, ZelExpDesc* e) {
  zel_discharge(fs, e);
  // With no pending jumps the value is plain, so an open call is cut to one result.
  if (e->u.lists.true_list == ZEL_NO_JUMP && e->u.lists.false_list == ZEL_NO_JUMP) zel_set_call_returns(fs, 1);
}

// Shared by go_if_true (invert) and go_if_false: the jump taken leaves
// through exit_list, the other list goes on here.
void test_and_go(ZelFuncState* fs, ZelExpDesc* e, bool invert, int jump_op) {
  int* go_list = invert ? &e->u.lists.true_list : &e->u.lists.false_list;
  int* exit_list = invert ? &e->u.lists.false_list : &e->u.lists.true_list;
  discharge_one(fs, e);
  int jump_pc;
  // A trailing comparison is reused as the test: as emitted it jumps when true, so go_if_true
  // inverts it to leave when false; otherwise a jump on nil or set is emitted.
  if (!last_is_jump(fs)) {
    jump_pc = zel_code1(fs, jump_op, ZEL_NO_JUMP);
  } else {
    jump_pc = fs->pc - 1;
    if (invert) {
      ZelInstruction& i = fs->proto->code[jump_pc];
      i = zel_set_op(i, invert_jump(zel_get_op(i)));
    }
  }
  zel_concat_jumps(fs, exit_list, jump_pc);
  // The other list falls through to here, so it is patched to the current label and cleared.
  zel_patch_list(fs, *go_list, zel_get_label(fs));
  *go_list = ZEL_NO_JUMP;
}

constexpr int kBinaryOpcode[] = {
    ZEL_OP_ARITH_ADD,  ZEL_OP_ARITH_SUB,  ZEL_OP_ARITH_MUL,  ZEL_OP_ARITH_DIV,  ZEL_OP_ARITH_POW,
    ZEL_OP_JOIN,       ZEL_OP_JUMP_IF_NE, ZEL_OP_JUMP_IF_EQ, ZEL_OP_JUMP_IF_LT, ZEL_OP_JUMP_IF_LE,
    ZEL_OP_JUMP_IF_GT, ZEL_OP_JUMP_IF_GE,
};
// The table holds the binary operators before ZEL_BINOP_AND in their numbering order; and and or
// never index it.
static_assert(std::size(kBinaryOpcode) == ZEL_BINOP_AND);

}  // namespace

void zel_check_room(ZelFuncState* fs, int count, int increment, int limit, const char* message) {
  check_room(fs, count, increment, limit, message);
}

void zel_stack_delta(ZelFuncState* fs, int n) {
  int level = fs->stack_level + n;
  if (level > fs->proto->max_stack) {
    if (level > ZEL_MAX_STACK) zel_syntax_error(fs->lex, "function or expression too complex");
    // max_stack keeps the high-water mark; a level beyond ZEL_MAX_STACK is a compile error.
    fs->proto->max_stack = static_cast<short>(level);
  }
  fs->stack_level = static_cast<short>(level);
}

void zel_adjust_stack(ZelFuncState* fs, int n) {
  if (n > 0)
    zel_code1(fs, ZEL_OP_DROP, n);
  else if (n < 0)
    zel_code1(fs, ZEL_OP_PUSH_NILS, -n);
}

int zel_code(ZelFuncState* fs, int op, int arg1, int arg2) {
  ZelProto* f = fs->proto;
  // Returns the pc of the new or merged instruction, or ZEL_NO_JUMP when nothing was emitted.
  ZelInstruction previous = previous_instruction(fs);
  int prev_op = zel_get_op(previous);
  ZelInstruction i = zel_create(op, arg1, arg2);
  // This delta is applied on a merge too, so each merged form must have the pair's net stack
  // effect; the nil-equality merge sets delta itself.
  int delta = zel_op_stack_delta(i);
  ZelInstruction merged = 0;
  bool merge = false;
  switch (op) {
    case ZEL_OP_RETURN_FROM:
      // A call left open to all results and then returned becomes one CALL_AND_RETURN.
      if (prev_op == ZEL_OP_CALL_AT && zel_get_b(previous) == ZEL_MULT_RET) {
        merged = zel_create_ab(ZEL_OP_CALL_AND_RETURN, zel_get_a(previous), arg1);
        merge = true;
      }
      break;
    case ZEL_OP_PUSH_NILS:
      if (arg1 == 0) return ZEL_NO_JUMP;
      // Consecutive nil pushes add up: 2 then 3 becomes PUSH_NILS 5, within ZEL_MAX_U.
      if (prev_op == ZEL_OP_PUSH_NILS && zel_get_u(previous) + arg1 <= ZEL_MAX_U) {
        merged = zel_create_u(ZEL_OP_PUSH_NILS, zel_get_u(previous) + arg1);
        merge = true;
      }
      break;
    case ZEL_OP_DROP:
      if (arg1 == 0) return ZEL_NO_JUMP;
      // A drop after an indexed store grows the store's b field instead.
      if (prev_op == ZEL_OP_STORE_INDEXED && zel_get_b(previous) + arg1 <= ZEL_MAX_B) {
        merged = zel_set_b(previous, zel_get_b(previous) + arg1);
        merge = true;
      }
      break;
    case ZEL_OP_STORE_LIST_ITEMS:
      if (arg2 == 0) return ZEL_NO_JUMP;
      break;
    case ZEL_OP_STORE_RECORD_ITEMS:
      if (arg1 == 0) return ZEL_NO_JUMP;
      break;
    case ZEL_OP_INDEX:
      // Indexing by a string constant or a local becomes one instruction naming that constant or
      // local.
      if (prev_op == ZEL_OP_PUSH_STRING_CONST) {
        merged = zel_create_u(ZEL_OP_INDEX_BY_NAME, zel_get_u(previous));
        merge = true;
      } else if (prev_op == ZEL_OP_PUSH_LOCAL) {
        merged = zel_create_u(ZEL_OP_INDEX_BY_LOCAL, zel_get_u(previous));
        merge = true;
      }
      break;
    case ZEL_OP_ARITH_ADD:
    case ZEL_OP_ARITH_SUB:
      // x + 5 becomes ADD_CONST 5 and x - 5 becomes ADD_CONST -5.
      if (prev_op == ZEL_OP_PUSH_SMALL_INT) {
        int s = zel_get_s(previous);
        if (op == ZEL_OP_ARITH_SUB) s = -s;
        if (s >= -ZEL_S_BIAS && s <= ZEL_S_BIAS + 1) {
          merged = zel_create_s(ZEL_OP_ARITH_ADD_CONST, s);
          merge = true;
        }
      }
      break;
    case ZEL_OP_JOIN:
      // Only two-operand joins merge, so a .. b .. c grows one JOIN to count 3.
      if (prev_op == ZEL_OP_JOIN && arg1 == 2 && zel_get_u(previous) < ZEL_MAX_U) {
        merged = zel_create_u(ZEL_OP_JOIN, zel_get_u(previous) + 1);
        merge = true;
      }
      break;
    case ZEL_OP_NEGATE:
      // A negated literal folds into the push itself.
      if (prev_op == ZEL_OP_PUSH_SMALL_INT && zel_get_s(previous) >= -ZEL_S_BIAS) {
        merged = zel_create_s(ZEL_OP_PUSH_SMALL_INT, -zel_get_s(previous));
        merge = true;
      } else if (prev_op == ZEL_OP_PUSH_NUMBER_CONST) {
        merged = zel_create_u(ZEL_OP_PUSH_NEGATED_CONST, zel_get_u(previous));
        merge = true;
      }
      break;
    case ZEL_OP_JUMP_IF_NE:
      // x ~= nil becomes a popping jump taken when x is set.
      if (previous == zel_create_u(ZEL_OP_PUSH_NILS, 1)) {
        merged = zel_create_s(ZEL_OP_POP_JUMP_IF_SET, ZEL_NO_JUMP);
        merge = true;
      }
      break;
    case ZEL_OP_JUMP_IF_EQ:
      if (previous == zel_create_u(ZEL_OP_PUSH_NILS, 1)) {
        merged = zel_create_0(ZEL_OP_LOGICAL_NOT);
        // x == nil becomes not x; the delta of -1 cancels the nil push, leaving one value where x
        // was.
        delta = -1;
        merge = true;
      }
      break;
    case ZEL_OP_POP_JUMP_IF_SET:
    case ZEL_OP_JUMP_KEEP_IF_SET:
      // nil is never set, so the push is removed and no jump is emitted.
      if (previous == zel_create_u(ZEL_OP_PUSH_NILS, 1)) return remove_previous(fs);
      // A literal is always set, so a popping test becomes an unconditional jump replacing the
      // push; the keeping form needs the value and stays.
      if (prev_op == ZEL_OP_PUSH_SMALL_INT && op == ZEL_OP_POP_JUMP_IF_SET) {
        merged = zel_create_s(ZEL_OP_JUMP, ZEL_NO_JUMP);
        merge = true;
      } else if (prev_op == ZEL_OP_LOGICAL_NOT) {
        merged = zel_create_s(ZEL_OP_POP_JUMP_IF_NIL, ZEL_NO_JUMP);
        merge = true;
      }
      break;
    case ZEL_OP_POP_JUMP_IF_NIL:
    case ZEL_OP_JUMP_KEEP_IF_NIL:
      // nil is always nil, so the test becomes an unconditional jump; a literal never is, so its
      // push is removed and no jump made.
      if (previous == zel_create_u(ZEL_OP_PUSH_NILS, 1)) {
        merged = zel_create_s(ZEL_OP_JUMP, ZEL_NO_JUMP);
        merge = true;
      } else if (prev_op == ZEL_OP_PUSH_SMALL_INT) {
        return remove_previous(fs);
      } else if (prev_op == ZEL_OP_LOGICAL_NOT) {
        merged = zel_create_s(ZEL_OP_POP_JUMP_IF_SET, ZEL_NO_JUMP);
        merge = true;
      }
      break;
    default:
      break;
  }
  zel_stack_delta(fs, delta);
  if (merge) {
    f->code[fs->pc - 1] = merged;
    return fs->pc - 1;
  }
  // Line info is saved before appending so it names this pc.
  save_line_info(fs);
  check_room(fs, fs->pc, 1, ZEL_MAX_INT, "code size overflow");
  f->code = zel_grow(fs->state, f->code, fs->pc, 1, "code size overflow", ZEL_MAX_INT);
  f->code[fs->pc] = i;
  return fs->pc++;
}

// --- Jumps ---------------------------------------------------------------------

int zel_get_jump(ZelFuncState* fs, int pc) {
  int offset = zel_get_s(fs->proto->code[pc]);
  // Offsets count from the next instruction: a jump at pc 7 with offset 3 goes to 11.
  return offset == ZEL_NO_JUMP ? ZEL_NO_JUMP : pc + 1 + offset;
}

void zel_fix_jump(ZelFuncState* fs, int pc, int target) {
  ZelInstruction& i = fs->proto->code[pc];
  if (target == ZEL_NO_JUMP) {
    i = zel_set_s(i, ZEL_NO_JUMP);
    return;
  }
  int offset = target - (pc + 1);
  if (std::abs(offset) > ZEL_S_BIAS) zel_syntax_error(fs->lex, "control structure too long");
  i = zel_set_s(i, offset);
}

void zel_concat_jumps(ZelFuncState* fs, int* list, int other) {
  if (*list == ZEL_NO_JUMP) {
    *list = other;
    return;
  }
  int pc = *list;
  // The walk reaches the chain's last jump and links other after it.
  for (int next; (next = zel_get_jump(fs, pc)) != ZEL_NO_JUMP;) pc = next;
  zel_fix_jump(fs, pc, other);
}

int zel_get_label(ZelFuncState* fs) {
  // Taking a new label settles the jumps waiting for the old one at the old target.
  if (fs->pc != fs->last_target) {
    int old_target = fs->last_target;
    fs->last_target = fs->pc;
    patch_list_aux(fs, fs->jumps_to_last_target, old_target, ZEL_OP_CODE_END, 0);
    fs->jumps_to_last_target = ZEL_NO_JUMP;
  }
  return fs->pc;
}

int zel_jump(ZelFuncState* fs) {
  int j = zel_code1(fs, ZEL_OP_JUMP, ZEL_NO_JUMP);
  // A jump emitted at the label absorbs the jumps waiting there, so they follow wherever it is
  // patched.
  if (j == fs->last_target) {
    // Jumps waiting for this label will go wherever this jump goes.
    zel_concat_jumps(fs, &j, fs->jumps_to_last_target);
    fs->jumps_to_last_target = ZEL_NO_JUMP;
  }
  return j;
}

void zel_patch_list(ZelFuncState* fs, int list, int target) {
  // Jumps to the newest label wait, because the instruction there may still be a jump that absorbs
  // them.
  if (target == fs->last_target)
    zel_concat_jumps(fs, &fs->jumps_to_last_target, list);
  else
    patch_list_aux(fs, list, target, ZEL_OP_CODE_END, 0);
}

// --- Constants -----------------------------------------------------------------

int zel_string_constant(ZelFuncState* fs, ZelString* s) {
  ZelProto* f = fs->proto;
  int c = s->const_index;
  // The cached index is used only if this function's table holds the same string there, since
  // another function may have set it.
  if (c < 0 || c >= f->string_count || f->strings[c] != s) {
    check_room(fs, f->string_count, 1, ZEL_MAX_U, "constant table overflow");
    f->strings = zel_grow(fs->state, f->strings, f->string_count, 1, "constant table overflow", ZEL_MAX_U);
    c = f->string_count++;
    f->strings[c] = s;
    s->const_index = c;
  }
  return c;
}

int zel_number_constant(ZelFuncState* fs, double n) {
  ZelProto* f = fs->proto;
  // Only the last 20 constants are searched, so an older equal one is added again.
  for (int c = f->number_count - 1; c >= 0 && c >= f->number_count - kNumberLookBack; c--)
    if (f->numbers[c] == n) return c;
  check_room(fs, f->number_count, 1, ZEL_MAX_U, "constant table overflow");
  f->numbers = zel_grow(fs->state, f->numbers, f->number_count, 1, "constant table overflow", ZEL_MAX_U);
  f->numbers[f->number_count] = n;
  return f->number_count++;
}

void zel_code_number(ZelFuncState* fs, double n) {
  // Non-negative integers up to kMaxSmallInt are pushed inline; negatives, fractions and larger
  // numbers go through the constant table.
  if (n >= 0 && n <= kMaxSmallInt && static_cast<double>(static_cast<int32_t>(n)) == n)
    zel_code1(fs, ZEL_OP_PUSH_SMALL_INT, static_cast<int32_t>(n));
  else
    zel_code1(fs, ZEL_OP_PUSH_NUMBER_CONST, zel_number_constant(fs, n));
}

// --- Expressions ---------------------------------------------------------------

bool zel_last_is_open_call(ZelFuncState* fs) {
  ZelInstruction i = previous_instruction(fs);
  return zel_get_op(i) == ZEL_OP_CALL_AT && zel_get_b(i) == ZEL_MULT_RET;
}

void zel_set_call_returns(ZelFuncState* fs, int n) {
  if (!zel_last_is_open_call(fs)) return;
  ZelInstruction& i = fs->proto->code[fs->pc - 1];
  // The open call is fixed to n results, which then count on the stack.
  i = zel_set_b(i, n);
  zel_stack_delta(fs, n);
}

bool zel_discharge(ZelFuncState* fs, ZelExpDesc* e) {
  switch (e->kind) {
    case ZEL_EXP_LOCAL: zel_code1(fs, ZEL_OP_PUSH_LOCAL, e->u.var_index); break;
    case ZEL_EXP_GLOBAL: zel_code1(fs, ZEL_OP_PUSH_GLOBAL, e->u.var_index); break;
    case ZEL_EXP_INDEXED: zel_code0(fs, ZEL_OP_INDEX); break;
    default: return false;
  }
  e->kind = ZEL_EXP_VALUE;
  e->u.lists.true_list = e->u.lists.false_list = ZEL_NO_JUMP;
  return true;
}

void zel_to_stack(ZelLexState* lex, ZelExpDesc* e, bool only_one) {
  ZelFuncState* fs = lex->fs;
  if (zel_discharge(fs, e)) return;  // a variable is now one plain value
  bool ends_in_jump = last_is_jump(fs);
  // A plain value with no jumps needs nothing more than the call trim.
  if (!ends_in_jump && e->u.lists.true_list == ZEL_NO_JUMP && e->u.lists.false_list == ZEL_NO_JUMP) {
    if (only_one) zel_set_call_returns(fs, 1);
    return;
  }
  // A condition: make its value where a jump needs one.
  int p_nil = ZEL_NO_JUMP;
  int p_1 = ZEL_NO_JUMP;
  // Values are made when the expression ends in a comparison or some pending jump does not keep
  // its own value.
  if (ends_in_jump || needs_value(fs, e->u.lists.false_list, ZEL_OP_JUMP_KEEP_IF_NIL) ||
      needs_value(fs, e->u.lists.true_list, ZEL_OP_JUMP_KEEP_IF_SET)) {
    int over = ZEL_NO_JUMP;
    if (ends_in_jump) {
      // The trailing comparison joins the true list, since it jumps when true.
      zel_concat_jumps(fs, &e->u.lists.true_list, fs->pc - 1);
    } else {
      over = zel_code1(fs, ZEL_OP_JUMP, ZEL_NO_JUMP);
      // The value computed lies on the path that jumps over both pushes;
      // the pushes themselves start one value lower. The drop is never run
      // but keeps the compiler's level and the replay of the debug
      // interface in step.
      zel_adjust_stack(fs, 1);
    }
    p_nil = zel_code0(fs, ZEL_OP_PUSH_NIL_SKIP);
    p_1 = zel_code1(fs, ZEL_OP_PUSH_SMALL_INT, 1);
    zel_patch_list(fs, over, zel_get_label(fs));
  }
  int final_label = zel_get_label(fs);
  // Keeping jumps go straight to the final label with their value; the others land on the nil or
  // the 1 push.
  patch_list_aux(fs, e->u.lists.false_list, p_nil, ZEL_OP_JUMP_KEEP_IF_NIL, final_label);
  patch_list_aux(fs, e->u.lists.true_list, p_1, ZEL_OP_JUMP_KEEP_IF_SET, final_label);
  e->u.lists.true_list = e->u.lists.false_list = ZEL_NO_JUMP;
}

void zel_go_if_true(ZelFuncState* fs, ZelExpDesc* e, bool keep) {
  // go_if_true leaves by a jump on nil, taken when e is nil.
  test_and_go(fs, e, true, keep ? ZEL_OP_JUMP_KEEP_IF_NIL : ZEL_OP_POP_JUMP_IF_NIL);
}

void zel_go_if_false(ZelFuncState* fs, ZelExpDesc* e, bool keep) {
  test_and_go(fs, e, false, keep ? ZEL_OP_JUMP_KEEP_IF_SET : ZEL_OP_POP_JUMP_IF_SET);
}

void zel_prefix(ZelLexState* lex, int op, ZelExpDesc* e) {
  ZelFuncState* fs = lex->fs;
  if (op == ZEL_UNOP_MINUS) {
    zel_to_stack(lex, e, true);
    zel_code0(fs, ZEL_OP_NEGATE);
    return;
  }
  discharge_one(fs, e);
  // Not of a comparison inverts its jump; otherwise LOGICAL_NOT is emitted. Either way truth
  // flips, so the lists swap.
  if (last_is_jump(fs)) {
    ZelInstruction& i = fs->proto->code[fs->pc - 1];
    i = zel_set_op(i, invert_jump(zel_get_op(i)));
  } else {
    zel_code0(fs, ZEL_OP_LOGICAL_NOT);
  }
  int t = e->u.lists.true_list;
  e->u.lists.true_list = e->u.lists.false_list;
  e->u.lists.false_list = t;
}

void zel_infix(ZelLexState* lex, int op, ZelExpDesc* e) {
  switch (op) {
    // and leaves with the left value kept when it is nil; or leaves when it is set.
    case ZEL_BINOP_AND: zel_go_if_true(lex->fs, e, true); break;
    case ZEL_BINOP_OR: zel_go_if_false(lex->fs, e, true); break;
    default: zel_to_stack(lex, e, true); break;
  }
}

void zel_postfix(ZelLexState* lex, int op, ZelExpDesc* e1, ZelExpDesc* e2) {
  ZelFuncState* fs = lex->fs;
  switch (op) {
    case ZEL_BINOP_AND:
      discharge_one(fs, e2);
      // e1's true list was patched and cleared by zel_go_if_true, so e2's stands; the false lists
      // join.
      e1->u.lists.true_list = e2->u.lists.true_list;
      zel_concat_jumps(fs, &e1->u.lists.false_list, e2->u.lists.false_list);
      break;
    case ZEL_BINOP_OR:
      discharge_one(fs, e2);
      e1->u.lists.false_list = e2->u.lists.false_list;
      zel_concat_jumps(fs, &e1->u.lists.true_list, e2->u.lists.true_list);
      break;
    default: {
      zel_to_stack(lex, e2, true);
      int opcode = kBinaryOpcode[op];
      // JOIN always gets 2 so zel_code can merge chained joins.
      if (opcode == ZEL_OP_JOIN)
        zel_code1(fs, opcode, 2);
      else if (zel_is_jump(opcode))
        zel_code1(fs, opcode, ZEL_NO_JUMP);
      else
        zel_code0(fs, opcode);
      break;
    }
  }
}

void zel_store_var(ZelLexState* lex, const ZelExpDesc* var) {
  ZelFuncState* fs = lex->fs;
  switch (var->kind) {
    case ZEL_EXP_LOCAL: zel_code1(fs, ZEL_OP_STORE_LOCAL, var->u.var_index); break;
    case ZEL_EXP_GLOBAL: zel_code1(fs, ZEL_OP_STORE_GLOBAL, var->u.var_index); break;
    // Its b field is the one a following DROP can grow in zel_code.
    case ZEL_EXP_INDEXED: zel_code(fs, ZEL_OP_STORE_INDEXED, 3, 3); break;
    default: break;
  }
}
