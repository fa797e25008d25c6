// Code generator driven by the parser: instruction emission with a one-step
// peephole optimiser, constant tables, jump lists, the compile-time stack
// depth, line information, and the rules that turn expression descriptors
// into stack values or conditional jumps.
#pragma once

#include "zel/lexer.h"
#include "zel/opcodes.h"

// Limits of one function (each is what an instruction field or the machine can hold).
constexpr int ZEL_MAX_UPVALUES = 32;       // closures copy them into a fixed record
constexpr int ZEL_MAX_LOCALS = 200;        // locals in scope; all live on the stack
constexpr int ZEL_MAX_PARAMS = 100;        // parameters, "self" included
constexpr int ZEL_MAX_ASSIGN_TARGETS = 254;  // targets of one assignment
// Recursive syntax levels (nested expressions, blocks, functions): each level
// costs native stack in the one-pass compiler, so the depth is bounded.
constexpr int ZEL_MAX_NESTING = 200;

// Expression kinds.
enum ZelExpKind : int {
  ZEL_EXP_GLOBAL = 0,   // global named by string constant var_index
  ZEL_EXP_LOCAL = 1,    // local var_index
  ZEL_EXP_INDEXED = 2,  // table and key on the stack
  ZEL_EXP_VALUE = 3,    // value computed, or a condition with jump lists
};

struct ZelExpDesc {
  int kind;
  union {
    int var_index;
    struct {
      int true_list;
      int false_list;
    } lists;
  } u;
};

struct ZelBreakLabel {
  ZelBreakLabel* previous;
  int break_list;
  int stack_level;
};

struct ZelFuncState {
  ZelProto* proto;
  ZelFuncState* prev;
  ZelLexState* lex;
  ZelState* state;
  int pc;
  int last_target;
  int jumps_to_last_target;
  short stack_level;
  short active_locals;
  short upvalue_count;
  int last_line;
  ZelBreakLabel* breaks;
  ZelExpDesc upvalues[ZEL_MAX_UPVALUES];
  int active[ZEL_MAX_LOCALS];
};

// Emission. zel_code returns the pc of the instruction, of the previous
// instruction it was merged into, or ZEL_NO_JUMP when nothing was emitted.
int zel_code(ZelFuncState* fs, int op, int arg1, int arg2);
inline int zel_code0(ZelFuncState* fs, int op) { return zel_code(fs, op, 0, 0); }
inline int zel_code1(ZelFuncState* fs, int op, int arg1) { return zel_code(fs, op, arg1, 0); }
void zel_stack_delta(ZelFuncState* fs, int n);
// Raises message as a compile error when count + increment would reach limit.
void zel_check_room(ZelFuncState* fs, int count, int increment, int limit, const char* message);
void zel_adjust_stack(ZelFuncState* fs, int n);

// Jump lists and labels.
int zel_get_label(ZelFuncState* fs);
int zel_jump(ZelFuncState* fs);
void zel_patch_list(ZelFuncState* fs, int list, int target);
void zel_concat_jumps(ZelFuncState* fs, int* list, int other);
void zel_fix_jump(ZelFuncState* fs, int pc, int target);
int zel_get_jump(ZelFuncState* fs, int pc);

// Constants.
void zel_code_number(ZelFuncState* fs, double n);
int zel_number_constant(ZelFuncState* fs, double n);
int zel_string_constant(ZelFuncState* fs, ZelString* s);

// Expressions.
enum ZelUnaryOp : int { ZEL_UNOP_MINUS, ZEL_UNOP_NOT, ZEL_UNOP_NONE };
enum ZelBinaryOp : int {
  ZEL_BINOP_ADD, ZEL_BINOP_SUB, ZEL_BINOP_MUL, ZEL_BINOP_DIV, ZEL_BINOP_POW,
  ZEL_BINOP_CONCAT,
  ZEL_BINOP_NE, ZEL_BINOP_EQ, ZEL_BINOP_LT, ZEL_BINOP_LE, ZEL_BINOP_GT, ZEL_BINOP_GE,
  ZEL_BINOP_AND, ZEL_BINOP_OR,
  ZEL_BINOP_NONE
};

void zel_to_stack(ZelLexState* lex, ZelExpDesc* e, bool only_one);
bool zel_discharge(ZelFuncState* fs, ZelExpDesc* e);
void zel_go_if_true(ZelFuncState* fs, ZelExpDesc* e, bool keep);
void zel_go_if_false(ZelFuncState* fs, ZelExpDesc* e, bool keep);
void zel_prefix(ZelLexState* lex, int op, ZelExpDesc* e);
void zel_infix(ZelLexState* lex, int op, ZelExpDesc* e);
void zel_postfix(ZelLexState* lex, int op, ZelExpDesc* e1, ZelExpDesc* e2);
void zel_set_call_returns(ZelFuncState* fs, int n);
bool zel_last_is_open_call(ZelFuncState* fs);
void zel_store_var(ZelLexState* lex, const ZelExpDesc* var);
