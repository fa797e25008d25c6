// The search driver: first match, all matches, matches at the start, the
// result records and the one-pattern cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kuxctl/pattern.h"

namespace {

struct Record {
  int group, start, length;
  bool operator==(const Record&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Record& r) {
  return os << "(" << r.group << ", " << r.start << ", " << r.length << ")";
}

std::vector<Record> records() {
  std::vector<Record> out;
  Record r;
  while (kuxPatternNextResult(&r.group, &r.start, &r.length)) out.push_back(r);
  return out;
}

TEST(PatternSearch, Forms) {
  const struct {
    const char* pattern;
    const char* text;
    int start;
    int result, matchStart;
    std::vector<Record> records;
  } cases[] = {
      // All matches; the character right after each match is skipped.
      {"%/d+", "a1b22", 0, 1, 1, {{0, 1, 1}, {0, 3, 2}}},
      {"%a", "aa", 0, 1, 0, {{0, 0, 1}}},
      {"%a", "aaa", 0, 1, 0, {{0, 0, 1}, {0, 2, 1}}},
      {"%x", "aa", 0, -1, 0, {}},
      {"%a*", "ba", 0, 0, 0, {{0, 0, 0}, {0, 1, 1}}},
      // The first match from the start position.
      {"/d+", "a1b22", 0, 1, 1, {{0, 1, 1}}},
      {"/d+", "a1b22", 2, 2, 3, {{0, 3, 2}}},
      {"x", "abc", 1, -1, 1, {}},
      {"a*", "", 0, 0, 0, {{0, 0, 0}}},  // the start is tried even at the end
      {"abc", "xab", 0, -1, 0, {}},      // a partial match is no match
      // Only at the start.
      {"@b", "ab", 0, -1, 0, {}},
      {"@b", "ab", 1, 1, 1, {}},
      {"@abc", "ab", 0, -4, 0, {}},
      // Compiler errors pass through.
      {"a**", "a", 0, -3, 0, {}},
      {"%(", "a", 0, -3, 0, {}},
  };
  for (const auto& c : cases) {
    int matchStart = -99;
    EXPECT_EQ(kuxPatternMatch(&matchStart, c.text, c.pattern, c.start, nullptr, nullptr, nullptr, 0),
              c.result)
        << c.pattern << " on " << c.text;
    EXPECT_EQ(matchStart, c.matchStart) << c.pattern << " on " << c.text;
    EXPECT_EQ(records(), c.records) << c.pattern << " on " << c.text;
  }
}

// Marked groups are recorded through the group callback; every group report
// starts the records afresh.
TEST(PatternSearch, GroupRecords) {
  EXPECT_EQ(kuxPatternMatch(nullptr, "x12-345", "{/d+}-{/d+}", 0, kuxPatternRecordResult, nullptr,
                            nullptr, 0),
            6);
  EXPECT_EQ(records(), (std::vector<Record>{{0, 1, 2}, {1, 4, 3}}));
  EXPECT_EQ(kuxPatternMatch(nullptr, "a1b2", "%{/d}", 0, kuxPatternRecordResult, nullptr, nullptr, 0), 1);
  EXPECT_EQ(records(), (std::vector<Record>{{0, 3, 1}}));
}

// The last pattern is kept compiled: a changed special character reaches only
// patterns compiled afresh.
TEST(PatternSearch, Cache) {
  EXPECT_EQ(kuxPatternMatch(nullptr, "aab", "@a#", 0, nullptr, nullptr, nullptr, 0), -1);
  ASSERT_EQ(kuxPatternSetSpecialChar(1, '#'), 1);  // the star
  EXPECT_EQ(kuxPatternMatch(nullptr, "aab", "@a#", 0, nullptr, nullptr, nullptr, 0), -1);  // cached
  EXPECT_EQ(kuxPatternMatch(nullptr, "aab", "@aa#", 0, nullptr, nullptr, nullptr, 0), 2);
  // Patterns of 200 characters or more are compiled for each search.
  std::string longPattern = "@" + std::string(198, 'x') + "|a#";
  EXPECT_EQ(kuxPatternMatch(nullptr, "aab", longPattern.c_str(), 0, nullptr, nullptr, nullptr, 0), 2);
  ASSERT_EQ(kuxPatternSetSpecialChar(1, '*'), 1);
  EXPECT_EQ(kuxPatternMatch(nullptr, "a#", longPattern.c_str(), 0, nullptr, nullptr, nullptr, 0), 2);
  EXPECT_EQ(kuxPatternMatch(nullptr, "aab", "@aa#", 0, nullptr, nullptr, nullptr, 0), 2);  // still cached
  EXPECT_EQ(kuxPatternMatch(nullptr, "aab", "@a*", 0, nullptr, nullptr, nullptr, 0), 2);
}

// A group callback that searches again: the running search's machine stays
// alive and cached.
void searchAgain(int, int, int, const char*, void* data) {
  int* inner = static_cast<int*>(data);
  *inner = kuxPatternMatch(nullptr, "zzz", "z+", 0, nullptr, nullptr, nullptr, 0);
}

TEST(PatternSearch, SearchFromAGroupCallback) {
  int inner = 0;
  EXPECT_EQ(kuxPatternMatch(nullptr, "ab", "%{a}", 0, searchAgain, &inner, nullptr, 0), 1);
  EXPECT_EQ(inner, 3);
  EXPECT_EQ(kuxPatternMatch(nullptr, "ba", "%{a}", 0, searchAgain, &inner, nullptr, 0), 1);
}

}  // namespace
