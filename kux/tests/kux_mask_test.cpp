// Text masks: compilation, matching and completion.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "kux/kux_mask.h"

namespace {

// The plain backtracking matcher that the memoised one replaced, kept as the
// reference its results must equal. It takes exponential time on repeats.
namespace reference {

using kuxmask::Item;

struct Completion {
  bool on = false;
  int distinct = 0;
  std::string text;
  size_t stop = 0;
};

bool isFixed(const Item& it) { return it.type == kuxmask::kChar && it.ch != 0 && it.min == it.max; }

bool inClass(unsigned char c, const std::string& cls) {
  size_t n = cls.size();
  for (size_t i = 0; i < n;) {
    unsigned char first = cls[i];
    if (i + 2 < n && cls[i + 1] == '-' && static_cast<unsigned char>(cls[i + 2]) >= first) {
      if (c >= first && c <= static_cast<unsigned char>(cls[i + 2])) return true;
      i += 3;
    } else {
      if (c == first) return true;
      i += 1;
    }
  }
  return false;
}

bool matchChar(char c, const Item& it) {
  if (!c) return false;
  unsigned char u = static_cast<unsigned char>(c);
  switch (it.type) {
    case kuxmask::kChar: return it.ch == 0 || it.ch == u;
    case kuxmask::kClass: return inClass(u, it.cls) != it.negated;
    default: return false;
  }
}

bool hasRequired(const KuxMask& m, size_t from) {
  for (size_t i = from; i < m.items.size(); ++i)
    if (m.items[i].min > 0) return true;
  return false;
}

void collectFill(const KuxMask& m, size_t from, int done, Completion* c) {
  if (!c->on) return;
  std::string text;
  size_t i = from;
  for (; i < m.items.size() && isFixed(m.items[i]); ++i) {
    int missing = m.items[i].min - (i == from ? done : 0);
    text.append(size_t(missing > 0 ? missing : 0), char(m.items[i].ch));
  }
  if (text != c->text) ++c->distinct;
  c->text = text;
  c->stop = i;
}

int matchFrom(const KuxMask& m, size_t item, const char* text, size_t pos, Completion* c) {
  if (item == m.items.size()) return text[pos] ? 0 : 1;
  if (!text[pos]) {
    collectFill(m, item, 0, c);
    return hasRequired(m, item) ? 2 : 1;
  }
  const Item& it = m.items[item];
  int count = 0;
  for (; count < it.min; ++count, ++pos) {
    if (!text[pos]) {
      collectFill(m, item, count, c);
      return 2;
    }
    if (!matchChar(text[pos], it)) return 0;
  }
  int last = -1;
  for (;;) {
    int r = matchFrom(m, item + 1, text, pos, c);
    if (r == 1) return 1;
    if (count >= it.max) return (r == 0 && last >= 0) ? last : r;
    last = r;
    if (!matchChar(text[pos], it)) return last;
    ++pos;
    ++count;
  }
}

int match(KuxMask* mask, const char* text, char* completion) {
  if (completion) completion[0] = '\0';
  Completion c;
  c.on = completion && mask->mode == 2;
  int result = matchFrom(*mask, 0, text, 0, &c);
  if (c.on && c.distinct == 1 && !c.text.empty()) {
    memcpy(completion, c.text.c_str(), c.text.size() + 1);
    return hasRequired(*mask, c.stop) ? 2 : 1;
  }
  return result;
}

}  // namespace reference

TEST(KuxMask, SameResultsAsTheBacktrackingMatcher) {
  // Random masks of repeats, classes, fixed runs and optional items against
  // random texts over a small alphabet, with and without completion.
  const char* const pieces[] = {"#", "@", "*", "a", "b", "-", "--", "[ab]", "[~#]", "[a-c#]",
                                "\\(1-3)#", "\\(2-2)a", "\\(0-2)[b1]", "\\3*", "\\-", "\\(1-1)-"};
  const char alphabet[] = "ab1-x";
  std::mt19937 random(12);
  int completed = 0, partial = 0;
  for (int round = 0; round < 4000; round++) {
    std::string pattern = random() % 4 == 0 ? "$" : "";
    for (int n = 1 + random() % 7; n > 0; n--) pattern += pieces[random() % std::size(pieces)];
    KuxMask* mask = kuxMaskCompile(pattern.c_str());
    ASSERT_NE(mask, nullptr) << pattern;
    for (int t = 0; t < 8; t++) {
      std::string text;
      for (int n = random() % 9; n > 0; n--) text += alphabet[random() % 5];
      char mine[KUX_MASK_COMPLETION_MAX + 1], theirs[KUX_MASK_COMPLETION_MAX + 1];
      int r = kuxMaskMatch(mask, text.c_str(), mine);
      ASSERT_EQ(r, reference::match(mask, text.c_str(), theirs)) << pattern << " on '" << text << "'";
      ASSERT_STREQ(mine, theirs) << pattern << " on '" << text << "'";
      ASSERT_EQ(kuxMaskMatch(mask, text.c_str(), nullptr), reference::match(mask, text.c_str(), nullptr))
          << pattern << " on '" << text << "'";
      completed += mine[0] != 0;
      partial += r == 2;
    }
    kuxMaskFree(mask);
  }
  // The cases reach the completion and the partial results, not only 0 and 1.
  EXPECT_GT(completed, 500);
  EXPECT_GT(partial, 2000);
}

TEST(KuxMask, RepeatsMatchInPolynomialTime) {
  // 96 optional digits against 96 digits and an "x": the backtracking search
  // tried every split of the digits between the items.
  std::string pattern(96, '#'), text = std::string(96, '7') + "x";
  KuxMask* mask = kuxMaskCompile(pattern.c_str());
  EXPECT_EQ(kuxMaskMatch(mask, text.c_str(), nullptr), 0);
  EXPECT_EQ(kuxMaskMatch(mask, text.substr(0, 96).c_str(), nullptr), 1);
  kuxMaskFree(mask);
}

struct MaskCase {
  const char* pattern;
  const char* text;
  int result;
};

int match(const char* pattern, const char* text, std::string* completion = nullptr) {
  KuxMask* mask = kuxMaskCompile(pattern);
  EXPECT_NE(mask, nullptr) << pattern;
  char buffer[KUX_MASK_COMPLETION_MAX + 1] = "unset";
  int r = kuxMaskMatch(mask, text, completion ? buffer : nullptr);
  if (completion) *completion = buffer;
  kuxMaskFree(mask);
  return r;
}

TEST(KuxMask, MatchResults) {
  const MaskCase cases[] = {
      // Every '#' is optional.
      {"###", "", 1},
      {"###", "1", 1},
      {"###", "12", 1},
      {"###", "123", 1},
      {"###", "1234", 0},
      {"###", "12a", 0},
      // Exact repeat counts.
      {"\\(3-3)#", "12", 2},
      {"\\(3-3)#", "123", 1},
      {"\\(3-3)#", "1234", 0},
      {"\\(5-2)#", "1", 2},  // the smaller count is the minimum
      {"\\(5-2)#", "12345", 1},
      {"\\(5-2)#", "123456", 0},
      {"\\3@", "abc", 1},
      {"\\3@", "abcd", 0},
      // Negated classes and classes with '-'.
      {"[~0-9]", "a", 1},
      {"[~0-9]", "5", 0},
      {"[a-]", "-", 1},
      {"[a-]", "a", 1},
      {"[a-]", "b", 0},
      {"[z-a]", "-", 1},  // a '-' before a smaller character is no range
      {"[z-a]", "m", 0},
      {"[#@]", "Q", 1},
      {"[\\]]", "]", 1},
      {"[*]", "*", 1},
      {"[*]", "x", 0},
      // Literals, escapes and any character.
      {"a*c", "abc", 1},
      {"a*c", "ac", 1},
      {"a*c", "ab", 2},
      {"\\#", "#", 1},
      {"\\#", "5", 0},
      {"(##)", "", 2},
      {"(##)", "(12)", 1},
      {"(##)", "(1)", 1},
      {"(##)", "12", 0},
      {"##/##/####", "12/03/2004", 1},
      {"##/##/####", "12/03/20", 1},
      {"##/##/####", "12x", 0},
      // Backtracking: a run of optional digits before a required one.
      {"\\4#x", "12x", 1},
      {"\\4#x", "12345x", 0},
  };
  for (const MaskCase& c : cases)
    EXPECT_EQ(match(c.pattern, c.text), c.result) << c.pattern << " on '" << c.text << "'";
}

TEST(KuxMask, NullMaskAndNullText) {
  EXPECT_EQ(kuxMaskMatch(nullptr, "anything", nullptr), 1);
  KuxMask* mask = kuxMaskCompile("\\(1-1)#");
  EXPECT_EQ(kuxMaskMatch(mask, nullptr, nullptr), 2);
  kuxMaskFree(mask);
}

TEST(KuxMask, Completion) {
  const struct {
    const char* pattern;
    const char* text;
    int result;
    const char* completion;
  } cases[] = {
      {"(##)", "", 2, "("},
      {"$(##)", "", 2, ""},  // completion off
      {"##/##/####", "12", 2, "/"},
      {"##/##/####", "1", 2, ""},  // a second digit or the '/': two completions
      {"##/##/####", "12/03", 1, "/"},  // the year digits are optional
      {"ab\\(2-2)c#", "a", 1, "bcc"},  // the rest is optional
      {"ab\\(2-2)c\\(1-1)#", "a", 2, "bcc"},
      {"###", "1", 1, ""},
      {"x\\(2-2)-", "x", 1, "--"},  // complete once the fixed run is typed
      // Inside a fixed repeat only the missing characters complete it.
      {"\\(3-3)x", "x", 1, "xx"},
      {"\\(3-3)x#", "xx", 1, "x"},
  };
  for (const auto& c : cases) {
    std::string completion;
    EXPECT_EQ(match(c.pattern, c.text, &completion), c.result) << c.pattern << " '" << c.text << "'";
    EXPECT_EQ(completion, c.completion) << c.pattern << " '" << c.text << "'";
    // The completed text is what the mask accepts.
    if (!completion.empty()) {
      std::string full = std::string(c.text) + completion;
      EXPECT_NE(match(c.pattern, full.c_str()), 0) << full;
    }
  }
}

TEST(KuxMask, InvalidPatterns) {
  const char* const invalid[] = {
      "]",          // ']' outside brackets
      "[[",         // '[' inside brackets
      "[a[b]",      //
      "#\\",        // '\' at the end
      "\\3\\a",     // '\' right after a repeat prefix
      "\\3]",       // ']' right after a repeat prefix
      "\\(3)#",     // '\(' without '-'
      "\\(-3)#",    // without the first number
      "\\(3-)#",    // without the second number
      "\\(3-4#",    // without ')'
      "\\(1-99999)#",  // a count no text can reach
  };
  for (const char* p : invalid) EXPECT_EQ(kuxMaskCompile(p), nullptr) << p;
  EXPECT_EQ(kuxMaskCompile(nullptr), nullptr);
}

TEST(KuxMask, PatternsCutShortStayEmptyItems) {
  // The last item has no content: it never matches a character.
  const MaskCase cases[] = {
      {"a[bc", "a", 1},   // ends inside brackets: an optional empty item
      {"a[bc", "ab", 0},
      {"a\\(2-2)", "a", 2},  // ends after a repeat prefix: two of nothing
      {"a\\3", "a", 1},
  };
  for (const MaskCase& c : cases)
    EXPECT_EQ(match(c.pattern, c.text), c.result) << c.pattern << " on '" << c.text << "'";
}

TEST(KuxMask, LimitsAreCompileErrors) {
  // A class text holds at most 31 characters: N and N+1.
  std::string cls31 = "[" + std::string(31, 'q') + "]";
  std::string cls32 = "[" + std::string(32, 'q') + "]";
  KuxMask* wide = kuxMaskCompile(cls31.c_str());
  EXPECT_NE(wide, nullptr);
  kuxMaskFree(wide);
  EXPECT_EQ(kuxMaskCompile(cls32.c_str()), nullptr);
  EXPECT_EQ(kuxMaskCompile("[#@@@@@@@]"), nullptr) << "expansions count too";
  // A completion holds at most 79 characters.
  std::string run79(79, '-'), run80(80, '-');
  KuxMask* ok = kuxMaskCompile(run79.c_str());
  ASSERT_NE(ok, nullptr);
  char buffer[KUX_MASK_COMPLETION_MAX + 1];
  EXPECT_EQ(kuxMaskMatch(ok, "", buffer), 1);
  EXPECT_EQ(std::string(buffer), run79);
  kuxMaskFree(ok);
  EXPECT_EQ(kuxMaskCompile(run80.c_str()), nullptr);
  EXPECT_EQ(kuxMaskCompile("\\(80-80)-"), nullptr);
  kuxMaskFree(kuxMaskCompile("#\\(79-79)-#"));
  // Whole pattern size.
  std::string big(KUX_MASK_PATTERN_MAX, '#'), bigger(KUX_MASK_PATTERN_MAX + 1, '#');
  KuxMask* m = kuxMaskCompile(big.c_str());
  EXPECT_NE(m, nullptr);
  kuxMaskFree(m);
  EXPECT_EQ(kuxMaskCompile(bigger.c_str()), nullptr);
}

}  // namespace
