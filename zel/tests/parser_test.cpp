// Parser: every compile-time error with its message, token, line and chunk
// name, the limits at N and N + 1, and the nesting guard.
#include <gtest/gtest.h>

#include "test_host.h"

namespace {

class ParserTest : public ::testing::Test {
 protected:
  zelhost::Host host;
  // The default name "=code" makes messages end "in code".
  int compile(const std::string& source, const char* name = "=code") {
    ZelProto* f = nullptr;
    // Only the status matters here; the compiled prototype is discarded.
    return zelhost::compile(host.L, source, name, &f);
  }
  std::string error(const std::string& source, const char* name = "=code") {
    // Parser errors return ZEL_ERR_SYNTAX, whereas the lexer tests' protected runs return
    // ZEL_ERR_RUN.
    EXPECT_EQ(compile(source, name), ZEL_ERR_SYNTAX) << source;
    return zelhost::last_error();
  }
};

// Joins n copies with the separator only between them. For example, repeat("a", 3, ",") gives
// "a,a,a", and n = 0 gives "".
std::string repeat(const std::string& piece, int n, const std::string& separator = "") {
  std::string text;
  for (int i = 0; i < n; i++) text += (i ? separator : "") + piece;
  return text;
}

TEST_F(ParserTest, EveryMessageWithTokenLineAndChunk) {
  struct Case {
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {"return 1 print(2)", "<eof> expected;\n  last token read: `print' at line 1 in code"},
      {"x = 1 +", "<expression> expected;\n  last token read: `<eof>' at line 1 in code"},
      {"x = 1 ]", "<statement> expected;\n  last token read: `]' at line 1 in code"},
      {"local 1", "<name> expected;\n  last token read: `1' at line 1 in code"},
      {"x = {[1] = 2, +}", "<name> or `[' expected;\n  last token read: `+' at line 1 in code"},
      {"function f(a, 1) end", "<name> or `...' expected;\n  last token read: `1' at line 1 in code"},
      {"x = (1", "`)' expected;\n  last token read: `<eof>' at line 1 in code"},
      {"while 1 do\nx = 1\n", "`end' expected (to close `while' at line 1);\n  last token read: `<eof>' at line 3 in code"},
      {"if x then y = 1 else", "`end' expected;\n  last token read: `<eof>' at line 1 in code"},
      {"f(1,\n2", "`)' expected (to close `(' at line 1);\n  last token read: `<eof>' at line 2 in code"},
      {"x = {a = 1\n 2}", "`}' expected (to close `{' at line 1);\n  last token read: `2' at line 2 in code"},
      {"repeat x = 1", "`until' expected;\n  last token read: `<eof>' at line 1 in code"},
      {"function f()\n\n", "`end' expected (to close `function' at line 1);\n  last token read: `<eof>' at line 3 in code"},
      {"for i in t do end", "`=' or `,' expected;\n  last token read: `in' at line 1 in code"},
      {"for a, b on t do end", "`in' expected;\n  last token read: `on' at line 1 in code"},
      {"a.b:c = 1", "function arguments expected;\n  last token read: `=' at line 1 in code"},
      {"x = {1; 2}", "invalid constructor syntax;\n  last token read: `}' at line 1 in code"},
      {"x = {a = 1; b = 2}", "invalid constructor syntax;\n  last token read: `}' at line 1 in code"},
      {"x, f() = 1, 2", "syntax error;\n  last token read: `=' at line 1 in code"},
      {"function g() %y end", "syntax error;\n  last token read: `end' at line 1 in code"},
      {"x", "`=' expected;\n  last token read: `<eof>' at line 1 in code"},
      {"break", "no loop to break;\n  last token read: `break' at line 1 in code"},
      {"local a\nfunction f() return a end", "cannot access a variable in outer scope;\n  last token read: `end' at line 2 in code"},
      {"x = %y", "cannot access upvalue in main;\n  last token read: `<eof>' at line 1 in code"},
      {"function f() local b function g() function h() return %b end end end",
       "upvalue must be global or local to immediately outer scope;\n  last token read: `end' at line 1 in code"},
  };
  for (const Case& c : cases) EXPECT_EQ(error(c.source), c.message) << c.source;
}

TEST_F(ParserTest, ChunkNamesInMessages) {
  // A leading '@' makes the message say file `scripts/a.zel'.
  EXPECT_EQ(error("x = = 1", "@scripts/a.zel"), "<expression> expected;\n  last token read: `=' at line 1 in file `scripts/a.zel'");
  // A chunk named by its own text shows its first line.
  EXPECT_EQ(error("x = = 1\ny = 2", "x = = 1\ny = 2"),
            "<expression> expected;\n  last token read: `=' at line 1 in string \"x = = 1...\"");
}

TEST_F(ParserTest, AcceptedForms) {
  const char* const sources[] = {
      "x = 1 y = 2",  // two statements without separator
      "x = 1; y = 2;",
      "x = {1, 2; x = 3}",
      "x = {x = 3, [1] = 2,; 1, 2,}",
      "x = {;}",
      "function f(...) return arg end",
      "function a:c(x, y, ...) return self end",
      "local a, b function f() return %a, %b, %print end",
      "do local x = 1 end x = 2",
      "while 1 do break end repeat break until 1",
      "x = #!not a comment",
      "#!/bin/zel\nx = 1",
      "f() g'x' h{1} o:m() o.p.q:r(1)(2)",
      "return",
      "return;",
  };
  for (const char* source : sources) {
    // This entry is expected to fail: '#' is skipped only at the start of the first line, as
    // "#!/bin/zel\nx = 1" shows.
    if (std::string(source) == "x = #!not a comment") {
      EXPECT_EQ(compile(source), ZEL_ERR_SYNTAX);
      continue;
    }
    EXPECT_EQ(compile(source), ZEL_OK) << source << ": " << zelhost::last_error();
  }
}

TEST_F(ParserTest, LimitsAtTheirValueAndOneBeyond) {
  auto locals = [](int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += "local v" + std::to_string(i) + "\n";
    return s;
  };
  EXPECT_EQ(compile(locals(200)), ZEL_OK);
  EXPECT_EQ(error(locals(201)), "too many local variables (limit=200);\n  last token read: `<eof>' at line 202 in code");

  auto params = [](int n) {
    std::string s = "function f(";
    // For example, params(3) gives "function f(p0,p1,p2) end".
    for (int i = 0; i < n; i++) s += (i ? ",p" : "p") + std::to_string(i);
    return s + ") end";
  };
  EXPECT_EQ(compile(params(100)), ZEL_OK);
  EXPECT_EQ(error(params(101)), "too many parameters (limit=100);\n  last token read: `)' at line 1 in code");

  auto upvalues = [](int n) {
    std::string s = "function f() return ";
    // Each %gN is a global accessed as an upvalue, so n of them need n upvalues.
    for (int i = 0; i < n; i++) s += (i ? ",%g" : "%g") + std::to_string(i);
    return s + " end";
  };
  EXPECT_EQ(compile(upvalues(32)), ZEL_OK);
  EXPECT_EQ(error(upvalues(33)), "too many upvalues (limit=32);\n  last token read: `end' at line 1 in code");

  auto targets = [](int n) { return repeat("a", n, ",") + " = 1"; };
  // More than 250 targets cannot get their values on the stack anyway.
  EXPECT_EQ(compile(targets(250)), ZEL_OK);
  // Between 251 and 254 targets, the count passes but the stack runs out, giving the generic
  // complexity message at <eof>. At 255 the count limit itself is hit, at `='.
  EXPECT_EQ(error(targets(251)), "function or expression too complex;\n  last token read: `<eof>' at line 1 in code");
  EXPECT_EQ(error(targets(255)),
            "too many variables in a multiple assignment (limit=254);\n  last token read: `=' at line 1 in code");
}

TEST_F(ParserTest, NestedFunctionsUpToTheirLimit) {
  // MAKE_CLOSURE's A field holds the index of the nested function.
  std::string many = repeat("f = function() end", 0x1FFFE, "\n");
  EXPECT_EQ(compile(many), ZEL_OK);
  EXPECT_EQ(error(many + "\nf = function() end"),
            "constant table overflow;\n  last token read: `<eof>' at line 131071 in code");
}

// Deep nesting of any construct ends in a limit message, never in a native
// stack overflow.
TEST_F(ParserTest, NestingIsBounded) {
  const std::string limit_message = "too many nested syntax levels (limit=200)";
  struct Case {
    std::string open, middle, close;
  };
  const Case cases[] = {
      {"(", "1", ")"},
      {"- ", "1", ""},
      {"not ", "1", ""},
      {"{", "", "}"},
      {"f(", "1", ")"},
      {"t[", "1", "]"},
      {"function() return ", "1", " end"},
      {"2^", "1", ""},
  };
  for (const Case& c : cases) {
    // Depth 90 must compile, and depth 100000 must stop with the limit message rather than some
    // other failure.
    for (int depth : {90, 100000}) {
      std::string source = "x = " + repeat(c.open, depth) + c.middle + repeat(c.close, depth);
      int status = compile(source);
      if (depth == 90) {
        EXPECT_EQ(status, ZEL_OK) << c.open << ": " << zelhost::last_error();
      } else {
        EXPECT_EQ(status, ZEL_ERR_SYNTAX) << c.open;
        EXPECT_NE(zelhost::last_error().find(limit_message), std::string::npos) << c.open << zelhost::last_error();
      }
    }
  }
  for (const char* open : {"do ", "while 1 do ", "if 1 then ", "function f() "}) {
    // These sources are never closed with `end', so failure is certain; the check is that the
    // nesting limit is what reports it.
    std::string source = repeat(open, 100000) + "x = 1";
    EXPECT_EQ(compile(source), ZEL_ERR_SYNTAX);
    EXPECT_NE(zelhost::last_error().find(limit_message), std::string::npos) << open;
  }
}

}  // namespace
