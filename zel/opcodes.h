// Zel instruction encoding and opcode list.
//
// An instruction is one 32-bit word, the same in memory and in precompiled
// chunks:
//
//   bits 0-5   opcode (SIZE_OP)
//   bits 6-31  U, unsigned (SIZE_U), or S = U - ZEL_S_BIAS
//   bits 6-14  B (SIZE_B)      } the "A and B" form
//   bits 15-31 A (SIZE_A)      }
//
// ZEL_OPCODES is the single list of opcodes: the enum, the name table and the
// stack-effect table are all generated from it, so they cannot drift apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

using ZelInstruction = std::uint32_t;

constexpr int SIZE_INSTRUCTION = 32;
constexpr int SIZE_OP = 6;
constexpr int SIZE_U = SIZE_INSTRUCTION - SIZE_OP;  // 26
constexpr int SIZE_B = 9;
constexpr int SIZE_A = SIZE_U - SIZE_B;  // 17
constexpr int ZEL_POS_U = SIZE_OP;
constexpr int ZEL_POS_B = SIZE_OP;
constexpr int ZEL_POS_A = SIZE_OP + SIZE_B;

constexpr std::int32_t ZEL_MAX_U = (1 << SIZE_U) - 1;  // 0x3FFFFFF
constexpr std::int32_t ZEL_S_BIAS = ZEL_MAX_U >> 1;    // 0x1FFFFFF
constexpr std::int32_t ZEL_MAX_A = (1 << SIZE_A) - 1;  // 0x1FFFF
constexpr std::int32_t ZEL_MAX_B = (1 << SIZE_B) - 1;  // 511

// End of a jump list threaded through S fields (and "no target").
constexpr int ZEL_NO_JUMP = -1;
// B of ZEL_OP_CALL_AT meaning "keep every result".
constexpr int ZEL_MULT_RET = 255;
// Table constructors flush list items in groups of this many (A of
// ZEL_OP_STORE_LIST_ITEMS counts groups) and record fields in pairs of this many.
constexpr int ZEL_LIST_GROUP = 62;
constexpr int ZEL_RECORD_GROUP = 31;
// Largest compile-time stack depth of one function: it is kept in a short and
// the machine reserves max_stack + 8 slots on entry.
constexpr int ZEL_MAX_STACK = 250;

// Argument forms of an instruction.
enum ZelOpMode : std::uint8_t {
  ZEL_MODE_NONE = 0,
  ZEL_MODE_U = 1,
  ZEL_MODE_S = 2,
  ZEL_MODE_AB = 3,
};

// Marks a push or pop count that the operands give (see zel_stack_effect).
constexpr std::int8_t ZEL_VAR_COUNT = 100;
// Marks an instruction without a taken path (nothing but its next one).
constexpr std::int8_t ZEL_NO_BRANCH = 101;

// X(name, mode, pushed, popped, taken). pushed and popped count the path on
// which no jump is taken. taken is the change of the stack level on the
// taken path of jumps and loops (the target is pc + 1 + S, for
// PUSH_NIL_SKIP pc + 2). Calls and returns are listed with 0 and 0: they set
// the level from their operands (see zel_level_after).
#define ZEL_OPCODES(X)                                               \
  X(CODE_END, ZEL_MODE_NONE, 0, 0, ZEL_NO_BRANCH)                    \
  X(RETURN_FROM, ZEL_MODE_U, 0, 0, ZEL_NO_BRANCH)                    \
  X(CALL_AT, ZEL_MODE_AB, 0, 0, ZEL_NO_BRANCH)                       \
  X(CALL_AND_RETURN, ZEL_MODE_AB, 0, 0, ZEL_NO_BRANCH)               \
  X(PUSH_NILS, ZEL_MODE_U, ZEL_VAR_COUNT, 0, ZEL_NO_BRANCH)          \
  X(DROP, ZEL_MODE_U, 0, ZEL_VAR_COUNT, ZEL_NO_BRANCH)               \
  X(PUSH_SMALL_INT, ZEL_MODE_S, 1, 0, ZEL_NO_BRANCH)                 \
  X(PUSH_STRING_CONST, ZEL_MODE_U, 1, 0, ZEL_NO_BRANCH)              \
  X(PUSH_NUMBER_CONST, ZEL_MODE_U, 1, 0, ZEL_NO_BRANCH)              \
  X(PUSH_NEGATED_CONST, ZEL_MODE_U, 1, 0, ZEL_NO_BRANCH)             \
  X(PUSH_UPVALUE_AT, ZEL_MODE_U, 1, 0, ZEL_NO_BRANCH)                \
  X(PUSH_LOCAL, ZEL_MODE_U, 1, 0, ZEL_NO_BRANCH)                     \
  X(PUSH_GLOBAL, ZEL_MODE_U, 1, 0, ZEL_NO_BRANCH)                    \
  X(INDEX, ZEL_MODE_NONE, 1, 2, ZEL_NO_BRANCH)                       \
  X(INDEX_BY_NAME, ZEL_MODE_U, 1, 1, ZEL_NO_BRANCH)                  \
  X(INDEX_BY_LOCAL, ZEL_MODE_U, 1, 1, ZEL_NO_BRANCH)                 \
  X(METHOD_LOOKUP, ZEL_MODE_U, 2, 1, ZEL_NO_BRANCH)                  \
  X(NEW_TABLE, ZEL_MODE_U, 1, 0, ZEL_NO_BRANCH)                      \
  X(STORE_LOCAL, ZEL_MODE_U, 0, 1, ZEL_NO_BRANCH)                    \
  X(STORE_GLOBAL, ZEL_MODE_U, 0, 1, ZEL_NO_BRANCH)                   \
  X(STORE_INDEXED, ZEL_MODE_AB, 0, ZEL_VAR_COUNT, ZEL_NO_BRANCH)     \
  X(STORE_LIST_ITEMS, ZEL_MODE_AB, 0, ZEL_VAR_COUNT, ZEL_NO_BRANCH)  \
  X(STORE_RECORD_ITEMS, ZEL_MODE_U, 0, ZEL_VAR_COUNT, ZEL_NO_BRANCH) \
  X(ARITH_ADD, ZEL_MODE_NONE, 1, 2, ZEL_NO_BRANCH)                   \
  X(ARITH_ADD_CONST, ZEL_MODE_S, 1, 1, ZEL_NO_BRANCH)                \
  X(ARITH_SUB, ZEL_MODE_NONE, 1, 2, ZEL_NO_BRANCH)                   \
  X(ARITH_MUL, ZEL_MODE_NONE, 1, 2, ZEL_NO_BRANCH)                   \
  X(ARITH_DIV, ZEL_MODE_NONE, 1, 2, ZEL_NO_BRANCH)                   \
  X(ARITH_POW, ZEL_MODE_NONE, 1, 2, ZEL_NO_BRANCH)                   \
  X(JOIN, ZEL_MODE_U, 1, ZEL_VAR_COUNT, ZEL_NO_BRANCH)               \
  X(NEGATE, ZEL_MODE_NONE, 1, 1, ZEL_NO_BRANCH)                      \
  X(LOGICAL_NOT, ZEL_MODE_NONE, 1, 1, ZEL_NO_BRANCH)                 \
  X(JUMP_IF_NE, ZEL_MODE_S, 0, 2, -2)                                \
  X(JUMP_IF_EQ, ZEL_MODE_S, 0, 2, -2)                                \
  X(JUMP_IF_LT, ZEL_MODE_S, 0, 2, -2)                                \
  X(JUMP_IF_LE, ZEL_MODE_S, 0, 2, -2)                                \
  X(JUMP_IF_GT, ZEL_MODE_S, 0, 2, -2)                                \
  X(JUMP_IF_GE, ZEL_MODE_S, 0, 2, -2)                                \
  X(POP_JUMP_IF_SET, ZEL_MODE_S, 0, 1, -1)                           \
  X(POP_JUMP_IF_NIL, ZEL_MODE_S, 0, 1, -1)                           \
  X(JUMP_KEEP_IF_SET, ZEL_MODE_S, 0, 1, 0)                           \
  X(JUMP_KEEP_IF_NIL, ZEL_MODE_S, 0, 1, 0)                           \
  X(JUMP, ZEL_MODE_S, 0, 0, 0)                                       \
  X(PUSH_NIL_SKIP, ZEL_MODE_NONE, 0, 0, 1)                           \
  X(NUMERIC_LOOP_ENTER, ZEL_MODE_S, 0, 0, -3)                        \
  X(NUMERIC_LOOP_STEP, ZEL_MODE_S, 0, 3, 0)                          \
  X(TABLE_LOOP_ENTER, ZEL_MODE_S, 2, 0, -1)                          \
  X(TABLE_LOOP_STEP, ZEL_MODE_S, 0, 3, 0)                            \
  X(MAKE_CLOSURE, ZEL_MODE_AB, 1, ZEL_VAR_COUNT, ZEL_NO_BRANCH)

enum ZelOpCode : std::uint8_t {
#define ZEL_X_ENUM(name, mode, push, pop, taken) ZEL_OP_##name,
  ZEL_OPCODES(ZEL_X_ENUM)
#undef ZEL_X_ENUM
};

#define ZEL_X_COUNT(name, mode, push, pop, taken) +1
constexpr int ZEL_OP_COUNT = 0 ZEL_OPCODES(ZEL_X_COUNT);
#undef ZEL_X_COUNT
static_assert(ZEL_OP_COUNT == 49, "the instruction set has 49 opcodes");
static_assert(ZEL_OP_COUNT <= (1 << SIZE_OP));

struct ZelOpProperties {
  const char* name;  // without the ZEL_OP_ prefix, as the code dump prints it
  ZelOpMode mode;
  std::int8_t push;  // ZEL_VAR_COUNT: given by the operands
  std::int8_t pop;
  std::int8_t taken;  // level change on the taken path; ZEL_NO_BRANCH: none
};

inline constexpr ZelOpProperties zel_op_properties[] = {
#define ZEL_X_PROPS(name, mode, push, pop, taken) {#name, mode, push, pop, taken},
    ZEL_OPCODES(ZEL_X_PROPS)
#undef ZEL_X_PROPS
};
static_assert(std::size(zel_op_properties) == ZEL_OP_COUNT);

// The conditional and unconditional jumps (their S is an offset).
constexpr int ZEL_FIRST_JUMP = ZEL_OP_JUMP_IF_NE;
constexpr int ZEL_LAST_JUMP = ZEL_OP_JUMP;

// --- Decoding -------------------------------------------------------------

constexpr int zel_get_op(ZelInstruction i) { return static_cast<int>(i & ((1u << SIZE_OP) - 1)); }
constexpr std::int32_t zel_get_u(ZelInstruction i) { return static_cast<std::int32_t>(i >> ZEL_POS_U); }
constexpr std::int32_t zel_get_s(ZelInstruction i) { return zel_get_u(i) - ZEL_S_BIAS; }
constexpr std::int32_t zel_get_a(ZelInstruction i) { return static_cast<std::int32_t>(i >> ZEL_POS_A); }
constexpr std::int32_t zel_get_b(ZelInstruction i) {
  return static_cast<std::int32_t>((i >> ZEL_POS_B) & ((1u << SIZE_B) - 1));
}
constexpr bool zel_is_jump(int op) { return op >= ZEL_FIRST_JUMP && op <= ZEL_LAST_JUMP; }

// --- Encoding (arguments must be in range; the code generator checks) -----

constexpr ZelInstruction zel_create_0(int op) { return static_cast<ZelInstruction>(op); }
constexpr ZelInstruction zel_create_u(int op, std::int32_t u) {
  return static_cast<ZelInstruction>(op) | (static_cast<ZelInstruction>(u) << ZEL_POS_U);
}
constexpr ZelInstruction zel_create_s(int op, std::int32_t s) { return zel_create_u(op, s + ZEL_S_BIAS); }
constexpr ZelInstruction zel_create_ab(int op, std::int32_t a, std::int32_t b) {
  return static_cast<ZelInstruction>(op) | (static_cast<ZelInstruction>(a) << ZEL_POS_A) |
         (static_cast<ZelInstruction>(b) << ZEL_POS_B);
}
constexpr ZelInstruction zel_set_op(ZelInstruction i, int op) {
  return (i & ~((1u << SIZE_OP) - 1)) | static_cast<ZelInstruction>(op);
}
constexpr ZelInstruction zel_set_u(ZelInstruction i, std::int32_t u) { return zel_create_u(zel_get_op(i), u); }
constexpr ZelInstruction zel_set_s(ZelInstruction i, std::int32_t s) { return zel_create_s(zel_get_op(i), s); }
constexpr ZelInstruction zel_set_b(ZelInstruction i, std::int32_t b) {
  return zel_create_ab(zel_get_op(i), zel_get_a(i), b);
}

// The instruction of op with its operands in op's form (arg2 is B of the
// "A and B" form; unused otherwise).
constexpr ZelInstruction zel_create(int op, std::int32_t arg1, std::int32_t arg2) {
  switch (zel_op_properties[op].mode) {
    case ZEL_MODE_U: return zel_create_u(op, arg1);
    case ZEL_MODE_S: return zel_create_s(op, arg1);
    case ZEL_MODE_AB: return zel_create_ab(op, arg1, arg2);
    default: return zel_create_0(op);
  }
}

// --- Stack effects ---------------------------------------------------------
// The code generator, the verifier of loaded code and the debug interface's
// replay all take an instruction's effect from here.

struct ZelStackEffect {
  int popped;
  int pushed;
};

// The count an instruction's operands give where the list says ZEL_VAR_COUNT.
constexpr int zel_operand_count(ZelInstruction i) {
  switch (zel_get_op(i)) {
    case ZEL_OP_STORE_INDEXED:
    case ZEL_OP_STORE_LIST_ITEMS:
    case ZEL_OP_MAKE_CLOSURE: return zel_get_b(i);
    case ZEL_OP_STORE_RECORD_ITEMS: return 2 * zel_get_u(i);
    default: return zel_get_u(i);  // PUSH_NILS, DROP, JOIN
  }
}

// Values popped and pushed on the path where no jump is taken. The opcode
// must be valid. Calls and returns give 0 and 0 (see zel_level_after).
constexpr ZelStackEffect zel_stack_effect(ZelInstruction i) {
  const ZelOpProperties& p = zel_op_properties[zel_get_op(i)];
  int popped = p.pop == ZEL_VAR_COUNT ? zel_operand_count(i) : p.pop;
  int pushed = p.push == ZEL_VAR_COUNT ? zel_operand_count(i) : p.push;
  return {popped, pushed};
}

constexpr int zel_op_stack_delta(ZelInstruction i) {
  ZelStackEffect e = zel_stack_effect(i);
  return e.pushed - e.popped;
}

// Level after a call that keeps every result: unknown until a later call or
// return takes them.
constexpr int ZEL_LEVEL_OPEN = -1;

// The stack level after instruction i on the path where no jump is taken,
// given the level before it (in slots of the function's frame). Calls leave
// their results from slot A on; returns leave the level their operand names.
constexpr int zel_level_after(ZelInstruction i, int level) {
  switch (zel_get_op(i)) {
    case ZEL_OP_CALL_AT:
      return zel_get_b(i) == ZEL_MULT_RET ? ZEL_LEVEL_OPEN : zel_get_a(i) + zel_get_b(i);
    case ZEL_OP_CALL_AND_RETURN: return zel_get_b(i);
    case ZEL_OP_RETURN_FROM: return zel_get_u(i);
    default: return level + zel_op_stack_delta(i);
  }
}

// Where the taken path of the instruction at pc goes and the level it has
// there; false when the instruction has no taken path.
constexpr bool zel_taken_path(ZelInstruction i, int pc, int level, int* target, int* taken_level) {
  int op = zel_get_op(i);
  int change = zel_op_properties[op].taken;
  if (change == ZEL_NO_BRANCH) return false;
  *target = op == ZEL_OP_PUSH_NIL_SKIP ? pc + 2 : pc + 1 + zel_get_s(i);
  *taken_level = level + change;
  return true;
}
