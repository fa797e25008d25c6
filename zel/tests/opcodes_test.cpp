// Stack effects: every instruction at several operands, emitted by the code
// generator, replayed by the debug interface and checked by the loader's
// verifier. The three must agree on the level after it (and the verifier and
// the opcode list on the level on a jump's taken path).
#include <gtest/gtest.h>

#include <vector>

#include "zel/codegen.h"
#include "zel/debug.h"
#include "zel/verify.h"
#include "test_host.h"

namespace {

// Level before the instruction: the function's parameters.
constexpr int kLevel = 80;

struct Operands {
  int op, arg1, arg2;
};

// Each opcode with operands that are valid at kLevel in the fixture's
// function (2 strings, 2 numbers, 1 nested function, 2 upvalues).
std::vector<Operands> cases() {
  std::vector<Operands> out;
  auto add = [&](int op, std::initializer_list<int> args1, std::initializer_list<int> args2 = {0}) {
    for (int a1 : args1)
      for (int a2 : args2) out.push_back({op, a1, a2});
  };
  add(ZEL_OP_RETURN_FROM, {0, 1, kLevel});
  add(ZEL_OP_CALL_AT, {0, 5, kLevel - 1}, {0, 1, 7});
  add(ZEL_OP_CALL_AND_RETURN, {3, kLevel - 1}, {0, 3});
  add(ZEL_OP_PUSH_NILS, {1, 2, 100});
  add(ZEL_OP_DROP, {1, 2, kLevel});
  add(ZEL_OP_PUSH_SMALL_INT, {-7, 0, ZEL_S_BIAS});
  for (int op : {ZEL_OP_PUSH_STRING_CONST, ZEL_OP_PUSH_GLOBAL, ZEL_OP_INDEX_BY_NAME, ZEL_OP_METHOD_LOOKUP,
                 ZEL_OP_STORE_GLOBAL})
    add(op, {0, 1});
  add(ZEL_OP_PUSH_NUMBER_CONST, {0, 1});
  add(ZEL_OP_PUSH_NEGATED_CONST, {1});
  add(ZEL_OP_PUSH_UPVALUE_AT, {0, 1});
  add(ZEL_OP_PUSH_LOCAL, {0, kLevel - 1});
  add(ZEL_OP_INDEX_BY_LOCAL, {0, kLevel - 1});
  add(ZEL_OP_STORE_LOCAL, {0, kLevel - 2});
  add(ZEL_OP_NEW_TABLE, {0});
  add(ZEL_OP_STORE_INDEXED, {3, kLevel}, {1, 3, kLevel});
  add(ZEL_OP_STORE_LIST_ITEMS, {0, 2}, {1, ZEL_LIST_GROUP});
  add(ZEL_OP_STORE_RECORD_ITEMS, {1, ZEL_RECORD_GROUP / 2});
  add(ZEL_OP_JOIN, {2, 3, kLevel});
  add(ZEL_OP_ARITH_ADD_CONST, {-3, 9});
  for (int op : {ZEL_OP_INDEX, ZEL_OP_ARITH_ADD, ZEL_OP_ARITH_SUB, ZEL_OP_ARITH_MUL, ZEL_OP_ARITH_DIV,
                 ZEL_OP_ARITH_POW, ZEL_OP_NEGATE, ZEL_OP_LOGICAL_NOT, ZEL_OP_PUSH_NIL_SKIP})
    add(op, {0});
  // Jumps and loops; the fixture places their target.
  for (int op = ZEL_OP_JUMP_IF_NE; op <= ZEL_OP_TABLE_LOOP_STEP; op++)
    if (op != ZEL_OP_PUSH_NIL_SKIP) add(op, {0});
  add(ZEL_OP_MAKE_CLOSURE, {0}, {0, 2, ZEL_MAX_UPVALUES});
  return out;
}

class StackEffects : public ::testing::Test {
 protected:
  zelhost::Host host;
  ZelProto* f = nullptr;
  ZelProto saved{};

  void SetUp() override {
    ASSERT_EQ(zelhost::compile(host.L, "local g = function() end  x = 'a' .. 'b' y = 1.5 + 2.5", "=fx", &f),
              ZEL_OK);
    ASSERT_GE(f->string_count, 2);
    ASSERT_GE(f->number_count, 2);
    ASSERT_EQ(f->proto_count, 1);
    saved = *f;
  }
  void TearDown() override { *f = saved; }

  // The fixture's function with only this code (the verifier reads the rest).
  bool verifies(std::vector<ZelInstruction> code) {
    static int end_of_lines[] = {ZEL_MAX_INT};
    code.push_back(zel_create_0(ZEL_OP_CODE_END));
    f->code = code.data();
    f->code_size = static_cast<int>(code.size());
    f->line_info = end_of_lines;
    f->line_info_size = 1;
    f->local_count = 0;
    f->param_count = kLevel;
    f->is_vararg = 0;
    f->max_stack = ZEL_MAX_STACK;
    char why[200];
    bool ok = zel_verify_function(f, 2, why, sizeof why);
    *f = saved;
    return ok;
  }

  // The verifier's level after i: the highest return level it accepts (a
  // return may leave at most the level it finds). -2 when none.
  int verifier_level(ZelInstruction i) {
    for (int u = ZEL_MAX_STACK; u >= 0; u--)
      if (verifies({i, zel_create_u(ZEL_OP_RETURN_FROM, u)})) return u;
    return -2;
  }

  // The verifier's level on the taken path: the jump's target (two further
  // on) is given the level w from the not-taken level by one push, drop or
  // plain jump, and only w == the taken level passes. -2 when none.
  int verifier_taken_level(ZelInstruction i, int not_taken) {
    ZelInstruction jump = zel_get_op(i) == ZEL_OP_PUSH_NIL_SKIP ? i : zel_set_s(i, 1);
    for (int w = 0; w <= ZEL_MAX_STACK; w++) {
      ZelInstruction to_w = w > not_taken   ? zel_create_u(ZEL_OP_PUSH_NILS, w - not_taken)
                            : w < not_taken ? zel_create_u(ZEL_OP_DROP, not_taken - w)
                                            : zel_create_s(ZEL_OP_JUMP, 0);
      if (verifies({jump, to_w, zel_create_u(ZEL_OP_RETURN_FROM, 0)})) return w;
    }
    return -2;
  }

  int replay_level(ZelInstruction i) {
    std::vector<ZelInstruction> code{i, zel_create_0(ZEL_OP_CODE_END)};
    f->code = code.data();
    f->code_size = 2;
    f->param_count = kLevel;
    f->is_vararg = 0;
    f->max_stack = ZEL_MAX_STACK;
    std::vector<int> pushed_by;
    int level = zel_replay_stack(f, 1, &pushed_by);
    *f = saved;
    return level;
  }

  // What the code generator's level does when it emits the instruction.
  int codegen_delta(const Operands& c) {
    ZelLexState lex{};
    lex.last_line = 1;
    ZelFuncState fs{};
    fs.state = host.L;
    fs.lex = &lex;
    fs.proto = zel_proto_new(host.L);
    fs.stack_level = kLevel;
    fs.proto->max_stack = kLevel;
    zel_code(&fs, c.op, c.arg1, c.arg2);
    return fs.stack_level - kLevel;
  }
};

TEST_F(StackEffects, CodeGeneratorReplayAndVerifierAgree) {
  for (const Operands& c : cases()) {
    ZelInstruction i = zel_create(c.op, c.arg1, c.arg2);
    SCOPED_TRACE(std::string(zel_op_properties[c.op].name) + " " + std::to_string(c.arg1) + " " +
                 std::to_string(c.arg2));
    int replayed = replay_level(i);
    // Calls and returns: the parser sets the level around the call it emits.
    bool call = c.op == ZEL_OP_CALL_AT || c.op == ZEL_OP_CALL_AND_RETURN || c.op == ZEL_OP_RETURN_FROM;
    if (!call) {
      EXPECT_EQ(kLevel + codegen_delta(c), replayed);
    }
    int target = 0, taken = 0;
    if (zel_taken_path(i, 0, kLevel, &target, &taken))
      EXPECT_EQ(verifier_taken_level(i, replayed), taken);
    else
      EXPECT_EQ(verifier_level(i), replayed);
  }
}

}  // namespace
