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

// Marks a push or pop count that depends on the arguments (see
// zel_op_stack_delta).
constexpr std::uint8_t ZEL_VAR_COUNT = 100;

// X(name, mode, pushed, popped). Push and pop of jumps and loop instructions
// count the path on which the jump is not taken.
#define ZEL_OPCODES(X)                                  \
  X(CODE_END, ZEL_MODE_NONE, 0, 0)                      \
  X(RETURN_FROM, ZEL_MODE_U, 0, 0)                      \
  X(CALL_AT, ZEL_MODE_AB, 0, 0)                         \
  X(CALL_AND_RETURN, ZEL_MODE_AB, 0, 0)                 \
  X(PUSH_NILS, ZEL_MODE_U, ZEL_VAR_COUNT, 0)            \
  X(DROP, ZEL_MODE_U, ZEL_VAR_COUNT, 0)                 \
  X(PUSH_SMALL_INT, ZEL_MODE_S, 1, 0)                   \
  X(PUSH_STRING_CONST, ZEL_MODE_U, 1, 0)                \
  X(PUSH_NUMBER_CONST, ZEL_MODE_U, 1, 0)                \
  X(PUSH_NEGATED_CONST, ZEL_MODE_U, 1, 0)               \
  X(PUSH_UPVALUE_AT, ZEL_MODE_U, 1, 0)                  \
  X(PUSH_LOCAL, ZEL_MODE_U, 1, 0)                       \
  X(PUSH_GLOBAL, ZEL_MODE_U, 1, 0)                      \
  X(INDEX, ZEL_MODE_NONE, 1, 2)                         \
  X(INDEX_BY_NAME, ZEL_MODE_U, 1, 1)                    \
  X(INDEX_BY_LOCAL, ZEL_MODE_U, 1, 1)                   \
  X(METHOD_LOOKUP, ZEL_MODE_U, 2, 1)                    \
  X(NEW_TABLE, ZEL_MODE_U, 1, 0)                        \
  X(STORE_LOCAL, ZEL_MODE_U, 0, 1)                      \
  X(STORE_GLOBAL, ZEL_MODE_U, 0, 1)                     \
  X(STORE_INDEXED, ZEL_MODE_AB, ZEL_VAR_COUNT, 0)       \
  X(STORE_LIST_ITEMS, ZEL_MODE_AB, ZEL_VAR_COUNT, 0)    \
  X(STORE_RECORD_ITEMS, ZEL_MODE_U, ZEL_VAR_COUNT, 0)   \
  X(ARITH_ADD, ZEL_MODE_NONE, 1, 2)                     \
  X(ARITH_ADD_CONST, ZEL_MODE_S, 1, 1)                  \
  X(ARITH_SUB, ZEL_MODE_NONE, 1, 2)                     \
  X(ARITH_MUL, ZEL_MODE_NONE, 1, 2)                     \
  X(ARITH_DIV, ZEL_MODE_NONE, 1, 2)                     \
  X(ARITH_POW, ZEL_MODE_NONE, 1, 2)                     \
  X(JOIN, ZEL_MODE_U, ZEL_VAR_COUNT, 0)                 \
  X(NEGATE, ZEL_MODE_NONE, 1, 1)                        \
  X(LOGICAL_NOT, ZEL_MODE_NONE, 1, 1)                   \
  X(JUMP_IF_NE, ZEL_MODE_S, 0, 2)                       \
  X(JUMP_IF_EQ, ZEL_MODE_S, 0, 2)                       \
  X(JUMP_IF_LT, ZEL_MODE_S, 0, 2)                       \
  X(JUMP_IF_LE, ZEL_MODE_S, 0, 2)                       \
  X(JUMP_IF_GT, ZEL_MODE_S, 0, 2)                       \
  X(JUMP_IF_GE, ZEL_MODE_S, 0, 2)                       \
  X(POP_JUMP_IF_SET, ZEL_MODE_S, 0, 1)                  \
  X(POP_JUMP_IF_NIL, ZEL_MODE_S, 0, 1)                  \
  X(JUMP_KEEP_IF_SET, ZEL_MODE_S, 0, 1)                 \
  X(JUMP_KEEP_IF_NIL, ZEL_MODE_S, 0, 1)                 \
  X(JUMP, ZEL_MODE_S, 0, 0)                             \
  X(PUSH_NIL_SKIP, ZEL_MODE_NONE, 0, 0)                 \
  X(NUMERIC_LOOP_ENTER, ZEL_MODE_S, 0, 0)               \
  X(NUMERIC_LOOP_STEP, ZEL_MODE_S, 0, 3)                \
  X(TABLE_LOOP_ENTER, ZEL_MODE_S, 2, 0)                 \
  X(TABLE_LOOP_STEP, ZEL_MODE_S, 0, 3)                  \
  X(MAKE_CLOSURE, ZEL_MODE_AB, ZEL_VAR_COUNT, 0)

enum ZelOpCode : std::uint8_t {
#define ZEL_X_ENUM(name, mode, push, pop) ZEL_OP_##name,
  ZEL_OPCODES(ZEL_X_ENUM)
#undef ZEL_X_ENUM
};

#define ZEL_X_COUNT(name, mode, push, pop) +1
constexpr int ZEL_OP_COUNT = 0 ZEL_OPCODES(ZEL_X_COUNT);
#undef ZEL_X_COUNT
static_assert(ZEL_OP_COUNT == 49, "the instruction set has 49 opcodes");
static_assert(ZEL_OP_COUNT <= (1 << SIZE_OP));

struct ZelOpProperties {
  const char* name;  // without the ZEL_OP_ prefix, as the code dump prints it
  ZelOpMode mode;
  std::uint8_t push;  // ZEL_VAR_COUNT: depends on the arguments
  std::uint8_t pop;
};

inline constexpr ZelOpProperties zel_op_properties[] = {
#define ZEL_X_PROPS(name, mode, push, pop) {#name, mode, push, pop},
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

// Net stack effect of one instruction on the path where no jump is taken
// (pushed minus popped, variable counts resolved from the arguments). The
// calls are not covered: their effect depends on the compile-time level.
constexpr int zel_op_stack_delta(ZelInstruction i) {
  switch (zel_get_op(i)) {
    case ZEL_OP_PUSH_NILS: return zel_get_u(i);
    case ZEL_OP_DROP: return -zel_get_u(i);
    case ZEL_OP_STORE_INDEXED: return -zel_get_b(i);
    case ZEL_OP_STORE_LIST_ITEMS: return -zel_get_b(i);
    case ZEL_OP_STORE_RECORD_ITEMS: return -2 * zel_get_u(i);
    case ZEL_OP_JOIN: return 1 - zel_get_u(i);
    case ZEL_OP_MAKE_CLOSURE: return 1 - zel_get_b(i);
    default: {
      const ZelOpProperties& p = zel_op_properties[zel_get_op(i) < ZEL_OP_COUNT ? zel_get_op(i) : 0];
      return p.push - p.pop;
    }
  }
}
