// Code generator: the instruction sequences of the language's own examples,
// checked instruction by instruction through the test dump, and the limits
// that end a compilation.
#include <gtest/gtest.h>

#include "zel/codegen.h"
#include "test_host.h"

namespace {

using Code = std::vector<std::string>;

class CodegenTest : public ::testing::Test {
 protected:
  zelhost::Host host;
  Code code(const std::string& source, int nested = -1) { return host.code_of(source, nested); }
  std::string error(const std::string& source) {
    ZelProto* f = nullptr;
    EXPECT_EQ(zelhost::compile(host.L, source, "=code", &f), ZEL_ERR_SYNTAX) << source;
    return zelhost::last_error();
  }
};

TEST_F(CodegenTest, NumbersAndArithmeticPeephole) {
  // Constant string 0 is the target "x"/"a"; "b" follows.
  EXPECT_EQ(code("x = -5"), (Code{"PUSH_SMALL_INT -5", "STORE_GLOBAL 0"}));
  EXPECT_EQ(code("x = 33554431"), (Code{"PUSH_SMALL_INT 33554431", "STORE_GLOBAL 0"}));
  EXPECT_EQ(code("x = 33554432"), (Code{"PUSH_NUMBER_CONST 0", "STORE_GLOBAL 0"}));
  EXPECT_EQ(code("x = 2.5"), (Code{"PUSH_NUMBER_CONST 0", "STORE_GLOBAL 0"}));
  EXPECT_EQ(code("x = -2.5"), (Code{"PUSH_NEGATED_CONST 0", "STORE_GLOBAL 0"}));
  EXPECT_EQ(code("a = b - 1"), (Code{"PUSH_GLOBAL 1", "ARITH_ADD_CONST -1", "STORE_GLOBAL 0"}));
  EXPECT_EQ(code("a = b + 7"), (Code{"PUSH_GLOBAL 1", "ARITH_ADD_CONST 7", "STORE_GLOBAL 0"}));
  EXPECT_EQ(code("a = b * 2 ^ 3 ^ 4"),
            (Code{"PUSH_GLOBAL 1", "PUSH_SMALL_INT 2", "PUSH_SMALL_INT 3", "PUSH_SMALL_INT 4", "ARITH_POW",
                  "ARITH_POW", "ARITH_MUL", "STORE_GLOBAL 0"}));
  EXPECT_EQ(code("a = b .. 'x' .. b"),
            (Code{"PUSH_GLOBAL 1", "PUSH_STRING_CONST 2", "PUSH_GLOBAL 1", "JOIN 3", "STORE_GLOBAL 0"}));
  // A repeated number constant is found again.
  EXPECT_EQ(code("a = 0.5 b = 0.5"),
            (Code{"PUSH_NUMBER_CONST 0", "STORE_GLOBAL 0", "PUSH_NUMBER_CONST 0", "STORE_GLOBAL 1"}));
}

TEST_F(CodegenTest, ConditionsBecomeJumps) {
  // The comparison with nil turns into a test of the value itself.
  EXPECT_EQ(code("if a == nil then x = 1 end"),
            (Code{"PUSH_GLOBAL 0", "POP_JUMP_IF_SET 2", "PUSH_SMALL_INT 1", "STORE_GLOBAL 1"}));
  EXPECT_EQ(code("if a ~= nil then x = 1 end"),
            (Code{"PUSH_GLOBAL 0", "POP_JUMP_IF_NIL 2", "PUSH_SMALL_INT 1", "STORE_GLOBAL 1"}));
  EXPECT_EQ(code("if a < b then x = 1 else x = 2 end"),
            (Code{"PUSH_GLOBAL 0", "PUSH_GLOBAL 1", "JUMP_IF_GE 3", "PUSH_SMALL_INT 1", "STORE_GLOBAL 2", "JUMP 2",
                  "PUSH_SMALL_INT 2", "STORE_GLOBAL 2"}));
  EXPECT_EQ(code("x = a and b"), (Code{"PUSH_GLOBAL 1", "JUMP_KEEP_IF_NIL 1", "PUSH_GLOBAL 2", "STORE_GLOBAL 0"}));
  EXPECT_EQ(code("x = a or b"), (Code{"PUSH_GLOBAL 1", "JUMP_KEEP_IF_SET 1", "PUSH_GLOBAL 2", "STORE_GLOBAL 0"}));
  EXPECT_EQ(code("x = not a"), (Code{"PUSH_GLOBAL 1", "LOGICAL_NOT", "STORE_GLOBAL 0"}));
  // A comparison used as a value: nil or 1 is made after the jump.
  EXPECT_EQ(code("x = a < b"), (Code{"PUSH_GLOBAL 1", "PUSH_GLOBAL 2", "JUMP_IF_LT 1", "PUSH_NIL_SKIP",
                                      "PUSH_SMALL_INT 1", "STORE_GLOBAL 0"}));
  // A value with a pending jump: the jump over both pushes, and the drop
  // that keeps the compile-time level right for the pushes.
  EXPECT_EQ(code("x = (a == b) and c"),
            (Code{"PUSH_GLOBAL 1", "PUSH_GLOBAL 2", "JUMP_IF_NE 3", "PUSH_GLOBAL 3", "JUMP 3", "DROP 1",
                  "PUSH_NIL_SKIP", "PUSH_SMALL_INT 1", "STORE_GLOBAL 0"}));
  // Constant conditions: the test disappears or becomes a plain jump.
  EXPECT_EQ(code("while 1 do end"), (Code{"JUMP -1"}));
  EXPECT_EQ(code("if nil then x = 1 end"), (Code{"JUMP 2", "PUSH_SMALL_INT 1", "STORE_GLOBAL 0"}));
  EXPECT_EQ(code("x = nil or 1"), (Code{"PUSH_SMALL_INT 1", "STORE_GLOBAL 0"}));
}

TEST_F(CodegenTest, CallsAndReturns) {
  EXPECT_EQ(code("return f(x)"), (Code{"PUSH_GLOBAL 0", "PUSH_GLOBAL 1", "CALL_AND_RETURN 0 0"}));
  EXPECT_EQ(code("f(g())"), (Code{"PUSH_GLOBAL 0", "PUSH_GLOBAL 1", "CALL_AT 1 255", "CALL_AT 0 0"}));
  EXPECT_EQ(code("local a, b = f()"), (Code{"PUSH_GLOBAL 0", "CALL_AT 0 2"}));
  EXPECT_EQ(code("local a = f(), 2"), (Code{"PUSH_GLOBAL 0", "CALL_AT 0 1", "PUSH_SMALL_INT 2", "DROP 1"}));
  EXPECT_EQ(code("local a = 1, 2"), (Code{"PUSH_SMALL_INT 1", "PUSH_SMALL_INT 2", "DROP 1"}));
  EXPECT_EQ(code("local a, b, c = 1"), (Code{"PUSH_SMALL_INT 1", "PUSH_NILS 2"}));
  EXPECT_EQ(code("o:m(1)"), (Code{"PUSH_GLOBAL 0", "METHOD_LOOKUP 1", "PUSH_SMALL_INT 1", "CALL_AT 0 0"}));
  EXPECT_EQ(code("f{1} f'x'"), (Code{"PUSH_GLOBAL 0", "NEW_TABLE 1", "PUSH_SMALL_INT 1", "STORE_LIST_ITEMS 0 1",
                                     "CALL_AT 0 0", "PUSH_GLOBAL 0", "PUSH_STRING_CONST 1", "CALL_AT 0 0"}));
  EXPECT_EQ(code("local t = 1 return t, f()"),
            (Code{"PUSH_SMALL_INT 1", "PUSH_LOCAL 0", "PUSH_GLOBAL 0", "CALL_AND_RETURN 2 1"}));
}

TEST_F(CodegenTest, AssignmentsAndStores) {
  // Table and key of a.b.c stay below the value; the drop merges into the store.
  EXPECT_EQ(code("a.b.c = 1"),
            (Code{"PUSH_GLOBAL 0", "INDEX_BY_NAME 1", "PUSH_STRING_CONST 2", "PUSH_SMALL_INT 1", "STORE_INDEXED 3 3"}));
  EXPECT_EQ(code("local t, k t[k] = t[k]"),
            (Code{"PUSH_NILS 2", "PUSH_LOCAL 0", "PUSH_LOCAL 1", "PUSH_LOCAL 0", "INDEX_BY_LOCAL 1",
                  "STORE_INDEXED 3 3"}));
  EXPECT_EQ(code("a.x, b = 1, 2"),
            (Code{"PUSH_GLOBAL 0", "PUSH_STRING_CONST 1", "PUSH_SMALL_INT 1", "PUSH_SMALL_INT 2", "STORE_GLOBAL 2",
                  "STORE_INDEXED 3 3"}));
  EXPECT_EQ(code("a, b.x = 1, 2"),
            (Code{"PUSH_GLOBAL 1", "PUSH_STRING_CONST 2", "PUSH_SMALL_INT 1", "PUSH_SMALL_INT 2",
                  "STORE_INDEXED 4 1", "STORE_GLOBAL 0", "DROP 2"}));
  EXPECT_EQ(code("function t.f() end"),
            (Code{"PUSH_GLOBAL 0", "PUSH_STRING_CONST 1", "MAKE_CLOSURE 0 0", "STORE_INDEXED 3 3"}));
}

TEST_F(CodegenTest, LoopsAndBreak) {
  EXPECT_EQ(code("for i = 1, 3 do local y = i end"),
            (Code{"PUSH_SMALL_INT 1", "PUSH_SMALL_INT 3", "PUSH_SMALL_INT 1", "NUMERIC_LOOP_ENTER 3", "PUSH_LOCAL 0",
                  "DROP 1", "NUMERIC_LOOP_STEP -3"}));
  EXPECT_EQ(code("for k, v in t do f(k, v) end"),
            (Code{"PUSH_GLOBAL 0", "TABLE_LOOP_ENTER 5", "PUSH_GLOBAL 1", "PUSH_LOCAL 1", "PUSH_LOCAL 2", "CALL_AT 3 0",
                  "TABLE_LOOP_STEP -5"}));
  EXPECT_EQ(code("while a do if b then break end end"),
            (Code{"PUSH_GLOBAL 0", "POP_JUMP_IF_NIL 4", "PUSH_GLOBAL 1", "POP_JUMP_IF_NIL -4", "JUMP 1", "JUMP -6"}));
  // A break inside the for body drops the loop's values and jumps past the step;
  // the unreachable push restores the compile-time level.
  EXPECT_EQ(code("for i = 1, 2 do local z break end"),
            (Code{"PUSH_SMALL_INT 1", "PUSH_SMALL_INT 2", "PUSH_SMALL_INT 1", "NUMERIC_LOOP_ENTER 6", "PUSH_NILS 1",
                  "DROP 4", "JUMP 3", "PUSH_NILS 4", "DROP 1", "NUMERIC_LOOP_STEP -6"}));
  EXPECT_EQ(code("repeat x = 1 until a"),
            (Code{"PUSH_SMALL_INT 1", "STORE_GLOBAL 0", "PUSH_GLOBAL 1", "POP_JUMP_IF_NIL -4"}));
}

TEST_F(CodegenTest, TableConstructors) {
  EXPECT_EQ(code("x = {1, 2; n = 3, [4] = 5}"),
            (Code{"NEW_TABLE 4", "PUSH_SMALL_INT 1", "PUSH_SMALL_INT 2", "STORE_LIST_ITEMS 0 2", "PUSH_STRING_CONST 1",
                  "PUSH_SMALL_INT 3", "PUSH_SMALL_INT 4", "PUSH_SMALL_INT 5", "STORE_RECORD_ITEMS 2",
                  "STORE_GLOBAL 0"}));
  EXPECT_EQ(code("x = {}"), (Code{"NEW_TABLE 0", "STORE_GLOBAL 0"}));
  // 63 list items: a full group of 62, then one of 1.
  std::string items = "x = {";
  for (int i = 1; i <= 63; i++) items += "7,";
  Code expected{"NEW_TABLE 63"};
  for (int i = 1; i <= 62; i++) expected.push_back("PUSH_SMALL_INT 7");
  expected.push_back("STORE_LIST_ITEMS 0 62");
  expected.push_back("PUSH_SMALL_INT 7");
  expected.push_back("STORE_LIST_ITEMS 1 1");
  expected.push_back("STORE_GLOBAL 0");
  EXPECT_EQ(code(items + "}"), expected);
  // 31 record fields flush once, with nothing left for the end.
  std::string fields = "x = {";
  for (int i = 1; i <= 31; i++) fields += "[" + std::to_string(i) + "]=0,";
  Code record = code(fields + "}");
  ASSERT_EQ(record.size(), 1u + 62u + 2u);
  EXPECT_EQ(record[63], "STORE_RECORD_ITEMS 31");
}

TEST_F(CodegenTest, FunctionsAndUpvalues) {
  std::string source = "local u = 1 function f(a, ...) return %u + a + %g end";
  EXPECT_EQ(code(source), (Code{"PUSH_SMALL_INT 1", "PUSH_LOCAL 0", "PUSH_GLOBAL 1", "MAKE_CLOSURE 0 2",
                                "STORE_GLOBAL 0"}));
  EXPECT_EQ(code(source, 0), (Code{"PUSH_UPVALUE_AT 0", "PUSH_LOCAL 0", "ARITH_ADD", "PUSH_UPVALUE_AT 1",
                                   "ARITH_ADD", "RETURN_FROM 2"}));
  ZelProto* f = nullptr;
  ASSERT_EQ(zelhost::compile(host.L, "\nfunction o:m(a, b) local c end", "=code", &f), ZEL_OK);
  const ZelProto* m = f->protos[0];
  EXPECT_EQ(m->line_defined, 2);
  EXPECT_EQ(m->param_count, 3);  // self, a, b
  EXPECT_EQ(m->is_vararg, 0);
  EXPECT_STREQ(zel_get_local_name(m, 1, 0), "self");
  EXPECT_STREQ(zel_get_local_name(m, 3, 0), "b");
}

TEST_F(CodegenTest, HiddenLoopLocalsAndLineInformation) {
  ZelProto* f = nullptr;
  ASSERT_EQ(zelhost::compile(host.L, "x = 1\n\n\nfor i = 1, 2 do\ny = i\nend", "=code", &f), ZEL_OK);
  std::vector<std::string> names;
  for (int i = 0; i < f->local_count; i++) names.push_back(zel_string_text(f->locals[i].name));
  EXPECT_EQ(names, (std::vector<std::string>{"i", "(limit)", "(step)"}));
  // Lines: x = 1 at pc 0 (line 1); the for header at line 4 (two skipped);
  // y = i and the loop step, emitted before "end" is consumed, at line 5;
  // the final CODE_END at line 6.
  std::vector<int> lines(f->line_info, f->line_info + f->line_info_size);
  EXPECT_EQ(lines, (std::vector<int>{0, -2, 2, 6, 9, 0x7FFFFFFD}));
}

TEST_F(CodegenTest, FunctionOrExpressionTooComplex) {
  std::string call = "f(";
  for (int i = 0; i < 249; i++) call += i ? ",1" : "1";
  EXPECT_NE(code(call + ")").front().rfind("ERROR", 0), 0u);  // 250 values fit
  EXPECT_EQ(error(call + ",1)"), "function or expression too complex;\n  last token read: `1' at line 1 in code");
}

// A jump whose offset does not fit in S: checked on a function state whose
// code array holds a single jump.
TEST_F(CodegenTest, ControlStructureTooLong) {
  struct Run {
    int target;
  } run{0};
  auto fix = [](ZelState* L, void* a) {
    ZelStream stream;
    zel_stream_text(&stream, "", "=code");
    ZelLexState lex;
    zel_lex_init(L, &lex, &stream, zel_string_new_text(L, "=code"));
    ZelFuncState fs{};
    zel_open_function(&lex, &fs);
    zel_code1(&fs, ZEL_OP_JUMP, ZEL_NO_JUMP);
    zel_fix_jump(&fs, 0, static_cast<Run*>(a)->target);
    EXPECT_EQ(zel_get_jump(&fs, 0), static_cast<Run*>(a)->target);
  };
  run.target = 1 + ZEL_S_BIAS;
  EXPECT_EQ(zel_run_protected(host.L, fix, &run), ZEL_OK);
  run.target = 1 - ZEL_S_BIAS;
  EXPECT_EQ(zel_run_protected(host.L, fix, &run), ZEL_OK);
  run.target = 2 + ZEL_S_BIAS;
  zelhost::last_error().clear();
  EXPECT_EQ(zel_run_protected(host.L, fix, &run), ZEL_ERR_RUN);
  EXPECT_EQ(zelhost::last_error(), "control structure too long;\n  last token read: `<eof>' at line 1 in code");
}

}  // namespace
