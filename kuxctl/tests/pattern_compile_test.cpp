// Pattern compiler: state tables of small patterns, syntax errors and the
// replaceable special characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kuxctl/pattern.h"

namespace {

// A state as (kind, ch, next1, next2), the entry's ch included.
struct S {
  int kind;
  int ch;
  int next1, next2;
  bool operator==(const S&) const = default;
};

std::ostream& operator<<(std::ostream& os, const S& s) {
  return os << "{" << s.kind << ", " << s.ch << ", " << s.next1 << ", " << s.next2 << "}";
}

std::vector<S> table(const char* pattern) {
  KuxPatternMachine* m = nullptr;
  EXPECT_EQ(kuxPatternCompile(pattern, &m), 0) << pattern;
  std::vector<S> out;
  if (!m) return out;
  for (const KuxPatternState& s : m->states) out.push_back({s.kind, s.ch, s.next1, s.next2});
  kuxPatternFree(m);
  return out;
}

int compileStatus(const std::string& pattern) {
  KuxPatternMachine* m = reinterpret_cast<KuxPatternMachine*>(1);
  int r = kuxPatternCompile(pattern.c_str(), &m);
  if (r != 0) {
    EXPECT_EQ(m, nullptr) << "a failed compilation leaves no machine";
  }
  kuxPatternFree(m);
  return r;
}

constexpr int E = 'e', D = 'd';
constexpr int kBranch = KUX_PATTERN_BRANCH, kChar = KUX_PATTERN_CHAR,
              kEsc = KUX_PATTERN_ESCAPE_CLASS, kClass = KUX_PATTERN_CLASS,
              kMember = KUX_PATTERN_CLASS_MEMBER, kRange = KUX_PATTERN_CLASS_RANGE;

TEST(PatternCompile, StateTables) {
  const struct {
    const char* pattern;
    std::vector<S> states;
  } cases[] = {
      // An optional class of the two signs, then one or more digits: the
      // escaped "-" is a member, not a range.
      {"[+/-]?/d+",
       {{kBranch, E, 5, 10},
        {kClass, 0, 4, 0},
        {kMember, '+', 3, 3},
        {kMember, '-', 4, 4},
        {kBranch, 0, 6, 6},  // class end, leading past the optional's branch
        {kBranch, 0, 6, 1},  // optional: leave or take the class
        {kBranch, 0, 7, 7},
        {kEsc, 2, 8, 8},     // /d
        {kBranch, 0, 9, 7},  // + : leave or repeat
        {kBranch, 0, 0, 0}}},
      // The escape and the letter d inside a class is the letter d.
      {"[/d]", {{kBranch, E, 1, 5}, {kClass, 0, 3, 0}, {kMember, 'd', 3, 3}, {kBranch, 0, 4, 4}, {kBranch, 0, 0, 0}}},
      // A stray closing parenthesis ends the pattern.
      {"a)b", {{kBranch, E, 1, 3}, {kChar, 'a', 2, 2}, {kBranch, 0, 0, 0}}},
      {"a}b", {{kBranch, E, 1, 3}, {kChar, 'a', 2, 2}, {kBranch, 0, 0, 0}}},
      // Alternation: a branch after the left side, the right side, a join.
      {"a|b",
       {{kBranch, E, 2, 6}, {kChar, 'a', 4, 4}, {kBranch, 0, 1, 3}, {kChar, 'b', 4, 4}, {kBranch, 0, 5, 5}, {kBranch, 0, 0, 0}}},
      // A star inside a sequence: what led into b leads to the branch.
      {"ab*c",
       {{kBranch, E, 1, 6}, {kChar, 'a', 3, 3}, {kChar, 'b', 3, 3}, {kBranch, 0, 4, 2}, {kChar, 'c', 5, 5}, {kBranch, 0, 0, 0}}},
      {"[a-c]", {{kBranch, E, 1, 5}, {kClass, 0, 3, 0}, {kRange, 'a', 'c', 3}, {kBranch, 0, 4, 4}, {kBranch, 0, 0, 0}}},
      {"[^/]-/e]",
       {{kBranch, E, 1, 5}, {kClass, 0, 3, 1}, {kRange, ']', 27, 3}, {kBranch, 0, 4, 4}, {kBranch, 0, 0, 0}}},
      // Marked groups switch the entry to the backtracking matcher.
      {"{a}",
       {{kBranch, D, 1, 5}, {KUX_PATTERN_GROUP_START, 0, 2, 2}, {kChar, 'a', 3, 3}, {KUX_PATTERN_GROUP_END, 0, 4, 4}, {kBranch, 0, 0, 0}}},
      {"~a",
       {{kBranch, E, 1, 5}, {KUX_PATTERN_NOT_START, 0, 2, 3}, {kChar, 'a', 3, 3}, {KUX_PATTERN_NOT_END, 0, 4, 4}, {kBranch, 0, 0, 0}}},
      // Escaped codes; "?" where a primary is due is a literal.
      {"/x41/o101/065/n/t/e/.", {{kBranch, E, 1, 9}, {kChar, 'A', 2, 2}, {kChar, 'A', 3, 3}, {kChar, 'A', 4, 4}, {kChar, '\n', 5, 5}, {kChar, '\t', 6, 6}, {kChar, 27, 7, 7}, {kChar, '.', 8, 8}, {kBranch, 0, 0, 0}}},
      {"a??", {{kBranch, E, 2, 6}, {kChar, 'a', 3, 3}, {kBranch, 0, 3, 1}, {kBranch, 0, 4, 4}, {kChar, '?', 5, 5}, {kBranch, 0, 0, 0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(table(c.pattern), c.states) << c.pattern;
}

TEST(PatternCompile, SyntaxErrors) {
  const char* const errors[] = {
      "",      "a**",  "a*+",  "(a",     "{a",   "(a}",  "[a",    "[-a]",  "[^-a]", "a/",
      "[a/",   "[a-]", "[a-",  "[a\nb]", "|a",   "a|",   "*a",    "+a",    "a]",    "()",
      "/x4",   "/x",   "/xg1", "/o1",    "/o12", "/o",   "/o128", "/o400", "/25",   "/2",
      "/2a5",  "[a-z-9]", "~", "a||", "[]]",
  };
  for (const char* p : errors) EXPECT_EQ(compileStatus(p), -3) << p;
  for (const char* p : {"a", "a?", "-", "?", "/o377", "/xfF", "/255", "/000", "[]", "[^]", "//", "/|"})
    EXPECT_EQ(compileStatus(p), 0) << p;
}

TEST(PatternCompile, DecimalEscapeAbove255WritesEE) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(compileStatus("a/256"), -3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "EE");
}

// At most 29 marked groups may be open at once; any number may follow each
// other (one byte numbers them).
TEST(PatternCompile, MarkedGroupLimits) {
  auto nested = [](int n) { return std::string(n, '{') + "a" + std::string(n, '}'); };
  EXPECT_EQ(compileStatus(nested(29)), 0);
  EXPECT_EQ(compileStatus(nested(30)), -3);
  std::string sequence;
  for (int i = 0; i < 256; ++i) sequence += "{a}";
  EXPECT_EQ(compileStatus(sequence), 0);
  EXPECT_EQ(compileStatus(sequence + "{a}"), -3);
  // Plain groups nest deeply, but not without bound.
  EXPECT_EQ(compileStatus(std::string(400, '(') + "a" + std::string(400, ')')), 0);
  EXPECT_EQ(compileStatus(std::string(100000, '(') + "a" + std::string(100000, ')')), -3);
  EXPECT_EQ(compileStatus(std::string(100000, '~') + "a"), -3);
}

TEST(PatternCompile, SpecialCharactersCanBeReplaced) {
  EXPECT_EQ(kuxPatternSetSpecialChar(-1, '#'), 0);
  EXPECT_EQ(kuxPatternSetSpecialChar(17, '#'), 0);
  ASSERT_EQ(kuxPatternSetSpecialChar(1, '#'), 1);  // the star
  std::vector<S> starred = table("ab#");
  EXPECT_EQ(starred, (std::vector<S>{{kBranch, E, 1, 5}, {kChar, 'a', 3, 3}, {kChar, 'b', 3, 3}, {kBranch, 0, 4, 2}, {kBranch, 0, 0, 0}}));
  EXPECT_EQ(table("a*").size(), 4u);  // now a literal
  ASSERT_EQ(kuxPatternSetSpecialChar(1, '*'), 1);
  EXPECT_EQ(compileStatus("a**"), -3);
}

}  // namespace
