// Pattern matchers: lengths, partial results, fills, case folding, line
// anchors, word boundaries, marked groups and the engine's limits.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kuxctl/pattern.h"

namespace {

struct Free {
  void operator()(KuxPatternMachine* m) const { kuxPatternFree(m); }
};
using Machine = std::unique_ptr<KuxPatternMachine, Free>;

Machine compile(const std::string& pattern) {
  KuxPatternMachine* m = nullptr;
  EXPECT_EQ(kuxPatternCompile(pattern.c_str(), &m), 0) << pattern;
  return Machine(m);
}

int match(const std::string& pattern, const std::string& text, int start = 0, bool fold = false,
          std::string* fill = nullptr) {
  Machine m = compile(pattern);
  return m ? kuxPatternMatchLength(text.c_str(), m.get(), start, nullptr, nullptr, fill, fold) : -99;
}

constexpr char kRgb[] = "/d|/d/d|1/d/d|2(0|1|2|3|4)/d|25(0|1|2|3|4|5)";
constexpr char kLum[] = "0|(0./d)|(0./d/d)|1";

TEST(PatternMatch, Lengths) {
  const struct {
    const char* pattern;
    const char* text;
    int start;
    int length;
  } cases[] = {
      {kRgb, "2", 0, 1},       {kRgb, "25", 0, 2},      {kRgb, "255", 0, 3},
      {kRgb, "256", 0, 2},     {kRgb, "", 0, -4},       {kRgb, "x", 0, -1},
      {kLum, "0.5", 0, 3},     {kLum, "0x5", 0, 3},     {kLum, "0.", 0, -4},
      {kLum, "0.55", 0, 4},    {kLum, "0.555", 0, 4},   {kLum, "2", 0, -1},
      {"ab", "abab", 0, 2},    {"ab", "abab", 2, 2},    {"ab", "abab", 1, -1},
      {"a*", "", 0, 0},        {"a*", "aaab", 0, 3},    {"a|ab", "ab", 0, 2},
      {"a+", "", 0, -4},       {"a+b?", "aac", 0, 2},   {"(ab)+", "ababa", 0, -4},
      {"(ab)+", "ababx", 0, 4}, {".", "\n", 0, -1},     {"[^a]", "\n", 0, 1},
      {"/d+", "12a", 0, 2},    {"/D", "a", 0, 1},       {"/D", "", 0, -4},
      {"/s/S", " x", 0, 2},    {"/s", "\xff", 0, 1},    {"/s", "\r", 0, -1},
      {"/w/W", "_-", 0, 2},    {"/l/L", "a1", 0, 2},    {"/l", "_", 0, -1},
      {"ab", "ab", 5, -1},     // a start past the end
      {"~a", "a", 0, -1},      // no way through "~"
  };
  for (const auto& c : cases)
    EXPECT_EQ(match(c.pattern, c.text, c.start), c.length)
        << c.pattern << " on '" << c.text << "' from " << c.start;
}

TEST(PatternMatch, LineAnchorsAndWordBoundaries) {
  const struct {
    const char* pattern;
    const char* text;
    int start;
    int length;
  } cases[] = {
      {"abc$", "abc", 0, 3},  {"abc$", "abcd", 0, -1}, {"a$", "a\nb", 0, 1},
      {"^abc", "abc", 0, 3},  {"^b", "ab", 1, -1},     {"^b", "a\nb", 2, 1},
      {"a$/n^b", "a\nb", 0, 3},
      {"/ba", "a", 0, 1},     {"/ba", "ba", 1, -1},    {"/bb", "-b", 1, 1},
      {"a/b", "a", 0, 1},     {"a/b", "ab", 0, -1},    {"a/b", "a-", 0, 1},
      {"/b", "", 0, -4},  // no boundary in the empty text; the text ended
  };
  for (const auto& c : cases)
    EXPECT_EQ(match(c.pattern, c.text, c.start), c.length)
        << c.pattern << " on '" << c.text << "' from " << c.start;
}

TEST(PatternMatch, CaseFlag) {
  const struct {
    const char* pattern;
    const char* text;
    int folded, exact;
  } cases[] = {
      {"abc", "ABC", 3, -1}, {"[a-e]", "B", 1, -1}, {"[A-E]", "b", 1, -1},
      {"[^a-e]", "B", -1, 1}, {"[xY]", "y", 1, -1}, {"/l", "Q", 1, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(match(c.pattern, c.text, 0, true), c.folded) << c.pattern << " on " << c.text;
    EXPECT_EQ(match(c.pattern, c.text, 0, false), c.exact) << c.pattern << " on " << c.text;
  }
}

TEST(PatternMatch, Fills) {
  const struct {
    const char* pattern;
    const char* text;
    int result;
    const char* fill;
  } cases[] = {
      {"ab-de", "a", -4, "b-de"},
      {"a(b|e)", "a", -4, ""},    // two ways to go on
      {"ab-de", "ab-de", 5, ""},  // complete: nothing to fill
      {"abc*d", "a", -4, "b"},    // up to the starred part
      {"a/d", "a", -4, ""},       // a class comes next
      {"(19|20)/d/d", "1", -4, "9"},
      {"ab$", "a", -4, "b"},
      {"{a}bc", "a", -1, ""},     // the backtracking matcher neither fills nor answers -4
  };
  for (const auto& c : cases) {
    std::string fill = "stale";
    EXPECT_EQ(match(c.pattern, c.text, 0, false, &fill), c.result) << c.pattern << " on " << c.text;
    EXPECT_EQ(fill, c.fill) << c.pattern << " on " << c.text;
  }
}

// ---- Marked groups -----------------------------------------------------------

struct Report {
  int group, first, last;
  bool operator==(const Report&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Report& r) {
  return os << "(" << r.group << ", " << r.first << ", " << r.last << ")";
}

void collect(int group, int first, int last, const char*, void* data) {
  static_cast<std::vector<Report>*>(data)->push_back({group, first, last});
}

TEST(PatternMatch, MarkedGroups) {
  const struct {
    const char* pattern;
    const char* text;
    int length;
    std::vector<Report> reports;
  } cases[] = {
      {"{a}{b}", "ab", 2, {{0, 0, 0}, {1, 1, 1}}},
      {"{a|ab}", "ab", 2, {{0, 0, 1}}},     // the right-hand side is tried first
      {"{ab|a}", "ab", 1, {{0, 0, 0}}},
      {"{a}*", "aaa", 3, {{0, 0, 0}, {0, 1, 1}, {0, 2, 2}}},
      {"{{a}b}", "ab", 2, {{1, 0, 0}, {0, 0, 1}}},  // in the order they close
      {"{a*}b", "b", 1, {}},                        // an empty group is not reported
      {"{a*}*", "aa", 2, {{0, 0, 1}}},              // the empty loop stops
      {"{(a|b)*}c", "abx", -1, {}},
      {"x{a}", "xa", 2, {{0, 1, 1}}},
      {"{~a}", "a", 1, {{0, 0, 0}}},                // "~" is passed through
  };
  for (const auto& c : cases) {
    std::vector<Report> reports;
    Machine m = compile(c.pattern);
    EXPECT_EQ(kuxPatternMatchLength(c.text, m.get(), 0, collect, &reports, nullptr, 0), c.length)
        << c.pattern << " on " << c.text;
    EXPECT_EQ(reports, c.reports) << c.pattern << " on " << c.text;
  }
}

// ---- Limits ------------------------------------------------------------------

// Texts far longer than any fixed list: the state lists follow the machine,
// the backtracking matcher keeps its path on the heap.
TEST(PatternMatch, LongTexts) {
  std::string text(200000, 'a');
  EXPECT_EQ(match("a*", text), 200000);
  EXPECT_EQ(match("(a|aa)*b", text), -4);
  EXPECT_EQ(match("{a}*", text), 200000);
  EXPECT_EQ(match("{a*}b", text + "b"), 200001);
  // Many states alive at once: a pattern of 3000 alternatives.
  std::string wide = "a";
  for (int i = 0; i < 3000; ++i) wide += "|a" + std::to_string(i);
  EXPECT_EQ(match(wide, "a2999"), 5);
  EXPECT_EQ(match(wide, "a29"), 3);
}

// Nested repetitions fail in polynomial time; a path longer than the
// backtracking matcher's limit fails with -1.
TEST(PatternMatch, BacktrackingLimits) {
  std::string text(5000, 'a');
  EXPECT_EQ(match("{(a|a)*}b", text), -1);
  EXPECT_EQ(match("{((a*)*|a)*}b", text.substr(0, 500)), -1);
  EXPECT_EQ(match("{(a|a)*}", text), 5000);
  EXPECT_EQ(match("{a}*", std::string(300000, 'a')), -1);
}

}  // namespace
