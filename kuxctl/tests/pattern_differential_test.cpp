// Differential tests of the pattern engine against glibc's POSIX matcher and
// PCRE2, on generated patterns and texts.
//
// The patterns use the subset the three share: literals, ".", classes with
// ranges and negation, /d /w /s /l and their negations, "*", "+", "?", "|",
// plain groups, and (backtracking matcher) marked groups. Left out: "~"
// (no matcher gives it a meaning), "/b", "^" and "$", the escapes /e /o /x
// and decimal codes, replaced special characters, and the grammar's quirks
// (a stray ")" ending the pattern, "?" read as a literal after an operator,
// line anchors inside classes). The marked-group comparison also leaves out
// patterns that star or plus a sub-pattern able to match the empty text, and
// marked groups able to match it (an empty span is never reported).
//
// Oracles:
// - the state-list matcher runs deterministically where it can; the same
//   pattern behind a line start makes it walk its lists, with the same results;
// - the state-list matcher's length is glibc regexec's (REG_EXTENDED,
//   "^(P)", leftmost-longest) whenever it gives one;
// - its verdict is complete when PCRE2 matches "^(?:P)$", partial (-4) when
//   PCRE2_PARTIAL_HARD gives a partial match, else none; a fill keeps the
//   text completable;
// - marked groups give PCRE2's capture spans when every "|" is reversed
//   (the engine tries the right-hand alternative first).
#define PCRE2_CODE_UNIT_WIDTH 8
#include <gtest/gtest.h>
#include <pcre2.h>
#include <regex.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kuxctl/pattern.h"

namespace {

// ---- Generated patterns ----------------------------------------------------------

enum class Kind { kLiteral, kAny, kClass, kEscape, kStar, kPlus, kOptional, kAlternation, kSequence, kGroup, kMark };

struct ClassItem {
  char first, last;  // a single character when equal
};

struct Node {
  Kind kind;
  char ch = 0;     // literal; escape letter (d w s l, upper case negated)
  bool negated = false;
  std::vector<ClassItem> items = {};
  std::vector<Node> children = {};
};

// Texts are made of these; literals and class members too.
constexpr char kAlphabet[] = "abcAB019_ \n-.";
const char* const kRanges[] = {"ac", "AB", "09", "bc"};

class Generator {
 public:
  explicit Generator(unsigned seed, bool marks) : random_(seed), marks_(marks) {}

  Node pattern() { return alternation(3); }

  // A text the pattern matches, then perhaps cut or changed.
  std::string text(const Node& n) {
    std::string t;
    sample(n, &t);
    switch (pick(6)) {
      case 0: t = t.substr(0, pick(int(t.size()) + 1)); break;
      case 1: t.insert(size_t(pick(int(t.size()) + 1)), 1, anyCharacter()); break;
      case 2:
        t.clear();
        for (int i = pick(6); i > 0; --i) t += anyCharacter();
        break;
      default: break;
    }
    return t;
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  char anyCharacter() { return kAlphabet[pick(int(sizeof kAlphabet) - 1)]; }

  Node alternation(int depth) {
    Node left = sequence(depth);
    if (depth == 0 || pick(4) != 0) return left;
    return Node{.kind = Kind::kAlternation, .children = {left, alternation(depth - 1)}};
  }

  Node sequence(int depth) {
    Node s{.kind = Kind::kSequence};
    for (int i = 1 + pick(3); i > 0; --i) s.children.push_back(factor(depth));
    return s.children.size() == 1 ? s.children[0] : s;
  }

  Node factor(int depth) {
    Node p = primary(depth);
    switch (pick(6)) {
      case 0: return Node{.kind = Kind::kStar, .children = {p}};
      case 1: return Node{.kind = Kind::kPlus, .children = {p}};
      case 2: return Node{.kind = Kind::kOptional, .children = {p}};
      default: return p;
    }
  }

  Node primary(int depth) {
    int choice = pick(depth > 0 ? 9 : 6);
    switch (choice) {
      case 0:
      case 1: return Node{.kind = Kind::kLiteral, .ch = anyCharacter()};
      case 2: return Node{.kind = Kind::kAny};
      case 3: {
        Node c{.kind = Kind::kClass, .negated = pick(3) == 0};
        for (int i = 1 + pick(3); i > 0; --i) {
          if (pick(2)) {
            const char* r = kRanges[pick(4)];
            c.items.push_back({r[0], r[1]});
          } else {
            char m = anyCharacter();
            c.items.push_back({m, m});
          }
        }
        return c;
      }
      case 4:
      case 5: return Node{.kind = Kind::kEscape, .ch = "dwslDWSL"[pick(8)]};
      case 6:
        if (marks_ && pick(2)) return Node{.kind = Kind::kMark, .children = {alternation(depth - 1)}};
        [[fallthrough]];
      default: return Node{.kind = Kind::kGroup, .children = {alternation(depth - 1)}};
    }
  }

  void sample(const Node& n, std::string* t) {
    switch (n.kind) {
      case Kind::kLiteral: *t += n.ch; break;
      case Kind::kAny:
      case Kind::kClass:
      case Kind::kEscape: *t += anyCharacter(); break;  // right or wrong, both help
      case Kind::kStar:
      case Kind::kPlus:
        for (int i = (n.kind == Kind::kPlus) + pick(3); i > 0; --i) sample(n.children[0], t);
        break;
      case Kind::kOptional:
        if (pick(2)) sample(n.children[0], t);
        break;
      case Kind::kAlternation: sample(n.children[pick(2)], t); break;
      default:
        for (const Node& c : n.children) sample(c, t);
    }
  }

  std::mt19937 random_;
  bool marks_;
};

bool nullable(const Node& n) {
  switch (n.kind) {
    case Kind::kStar:
    case Kind::kOptional: return true;
    case Kind::kAlternation: return nullable(n.children[0]) || nullable(n.children[1]);
    case Kind::kSequence:
      for (const Node& c : n.children)
        if (!nullable(c)) return false;
      return true;
    case Kind::kPlus:
    case Kind::kGroup:
    case Kind::kMark: return nullable(n.children[0]);
    default: return false;
  }
}

// Repeated or marked parts that can match the empty text.
bool hasEmptyLoopOrMark(const Node& n) {
  if ((n.kind == Kind::kStar || n.kind == Kind::kPlus || n.kind == Kind::kMark) &&
      nullable(n.children[0]))
    return true;
  for (const Node& c : n.children)
    if (hasEmptyLoopOrMark(c)) return true;
  return false;
}

// Numbers the marked groups in the engine's order (of their "{"); returns the
// count. PCRE2 gets them as named groups, for reversing alternatives changes
// the order of its own numbers.
int numberMarks(Node& n, int next = 0) {
  if (n.kind == Kind::kMark) n.ch = char(next++);
  for (Node& c : n.children) next = numberMarks(c, next);
  return next;
}

// ---- Translations ------------------------------------------------------------------

enum class Syntax { kEngine, kPosix, kPcre };

// Explicit sets, as the engine defines its classes (ASCII only; the space
// class is tab, space, newline and the byte 255).
std::string escapeSet(char letter, Syntax syntax) {
  const char* members = nullptr;
  switch (letter | 0x20) {
    case 'd': members = "0-9"; break;
    case 'w': members = "A-Za-z0-9_"; break;
    case 'l': members = "A-Za-z"; break;
    case 's': members = syntax == Syntax::kPcre ? "\\t \\n\\xff" : "\t \n\xff"; break;
  }
  bool negated = letter >= 'A' && letter <= 'Z';
  return std::string("[") + (negated ? "^" : "") + members + "]";
}

std::string literal(char c, Syntax syntax) {
  switch (syntax) {
    case Syntax::kEngine:
      if (c == '\n') return "/n";
      return strchr("|*+()[]-^/.?${}~", c) ? std::string("/") + c : std::string(1, c);
    case Syntax::kPosix: return strchr(".[]()*+?{}|^$\\", c) ? std::string("\\") + c : std::string(1, c);
    case Syntax::kPcre:
      if (c == '\n') return "\\n";
      return isalnum(static_cast<unsigned char>(c)) || c == ' ' ? std::string(1, c)
                                                               : std::string("\\") + c;
  }
  return {};
}

// A class member. POSIX brackets have no escapes: "-" goes last instead.
std::string member(char c, Syntax syntax) {
  if (syntax == Syntax::kPosix) return std::string(1, c);
  if (syntax == Syntax::kPcre) return literal(c, syntax);
  if (c == '\n') return "/n";
  return strchr("]-^/$", c) ? std::string("/") + c : std::string(1, c);
}

std::string translate(const Node& n, Syntax syntax, bool reverseAlternatives);

// A part that an operator or a sequence applies to, grouped when needed.
std::string atom(const Node& n, Syntax syntax, bool reverse) {
  std::string t = translate(n, syntax, reverse);
  bool simple = n.kind == Kind::kLiteral || n.kind == Kind::kAny || n.kind == Kind::kClass ||
                n.kind == Kind::kEscape || n.kind == Kind::kGroup || n.kind == Kind::kMark;
  if (simple) return t;
  return (syntax == Syntax::kPcre ? "(?:" : "(") + t + ")";
}

std::string translate(const Node& n, Syntax syntax, bool reverse) {
  switch (n.kind) {
    case Kind::kLiteral: return literal(n.ch, syntax);
    case Kind::kAny: return syntax == Syntax::kEngine ? "." : syntax == Syntax::kPcre ? "[^\\n]" : "[^\n]";
    case Kind::kEscape:
      return syntax == Syntax::kEngine ? std::string("/") + n.ch : escapeSet(n.ch, syntax);
    case Kind::kClass: {
      std::string t = n.negated ? "[^" : "[";
      bool dash = false;
      for (const ClassItem& i : n.items) {
        if (syntax == Syntax::kPosix && i.first == '-' && i.first == i.last) {
          dash = true;
          continue;
        }
        t += member(i.first, syntax);
        if (i.last != i.first) t += "-" + member(i.last, syntax);
      }
      return t + (dash ? "-" : "") + "]";
    }
    case Kind::kStar: return atom(n.children[0], syntax, reverse) + "*";
    case Kind::kPlus: return atom(n.children[0], syntax, reverse) + "+";
    case Kind::kOptional: return atom(n.children[0], syntax, reverse) + "?";
    case Kind::kAlternation: {
      std::string a = translate(n.children[0], syntax, reverse);
      std::string b = translate(n.children[1], syntax, reverse);
      return reverse ? b + "|" + a : a + "|" + b;
    }
    case Kind::kSequence: {
      std::string t;
      for (const Node& c : n.children) t += atom(c, syntax, reverse);
      return t;
    }
    case Kind::kGroup:
      return (syntax == Syntax::kPcre ? "(?:" : "(") + translate(n.children[0], syntax, reverse) + ")";
    case Kind::kMark: {
      std::string inner = translate(n.children[0], syntax, reverse);
      if (syntax == Syntax::kEngine) return "{" + inner + "}";
      if (syntax == Syntax::kPcre) return "(?<g" + std::to_string(int(n.ch)) + ">" + inner + ")";
      return "(" + inner + ")";
    }
  }
  return {};
}

// ---- Oracles -----------------------------------------------------------------------

struct PcreFree {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
  void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};

std::unique_ptr<pcre2_code, PcreFree> pcreCompile(const std::string& pattern, uint32_t options) {
  int error;
  PCRE2_SIZE offset;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), pattern.size(),
                                   options, &error, &offset, nullptr);
  EXPECT_NE(code, nullptr) << "PCRE2 refuses " << pattern;
  return std::unique_ptr<pcre2_code, PcreFree>(code);
}

// PCRE2's result code on the text (> 0 match, PCRE2_ERROR_PARTIAL, ...); the
// match data keeps the spans.
// PCRE2's backtracking gives up sooner than its default allows: the few
// patterns that need more are counted, not waited for.
int pcreMatch(pcre2_code* code, const std::string& text, uint32_t options, pcre2_match_data* data) {
  static pcre2_match_context* context = [] {
    pcre2_match_context* c = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(c, 200000);
    return c;
  }();
  return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.c_str()), text.size(), 0, options, data,
                     context);
}

enum Verdict { kNone, kPartial, kComplete };

struct Oracles {
  regex_t posix;
  std::unique_ptr<pcre2_code, PcreFree> whole;  // ^(?:P)$
  std::unique_ptr<pcre2_match_data, PcreFree> data;

  Oracles(const Node& n, bool fold) {
    std::string p = "^(" + translate(n, Syntax::kPosix, false) + ")";
    int r = regcomp(&posix, p.c_str(), REG_EXTENDED | (fold ? REG_ICASE : 0));
    EXPECT_EQ(r, 0) << "regcomp refuses " << p;
    whole = pcreCompile("^(?:" + translate(n, Syntax::kPcre, false) + ")$",
                        PCRE2_DOLLAR_ENDONLY | (fold ? PCRE2_CASELESS : 0));
    data.reset(pcre2_match_data_create(1, nullptr));
  }
  ~Oracles() { regfree(&posix); }

  int posixLength(const std::string& text) {
    regmatch_t m[1];
    return regexec(&posix, text.c_str(), 1, m, 0) == 0 ? int(m[0].rm_eo) : -1;
  }
  // PCRE2's DFA matcher: no backtracking, so no match limit to run into.
  Verdict verdict(const std::string& text) {
    if (dfaMatch(text, 0) > 0) return kComplete;
    int r = dfaMatch(text, PCRE2_PARTIAL_HARD);
    EXPECT_TRUE(r == PCRE2_ERROR_PARTIAL || r == PCRE2_ERROR_NOMATCH) << "PCRE2 error " << r;
    return r == PCRE2_ERROR_PARTIAL ? kPartial : kNone;
  }
  int dfaMatch(const std::string& text, uint32_t options) {
    return pcre2_dfa_match(whole.get(), reinterpret_cast<PCRE2_SPTR>(text.c_str()), text.size(), 0,
                           options, data.get(), nullptr, workspace.data(), workspace.size());
  }
  std::vector<int> workspace = std::vector<int>(20000);
};

struct Free {
  void operator()(KuxPatternMachine* m) const { kuxPatternFree(m); }
};

std::unique_ptr<KuxPatternMachine, Free> compile(const std::string& pattern) {
  KuxPatternMachine* m = nullptr;
  EXPECT_EQ(kuxPatternCompile(pattern.c_str(), &m), 0) << pattern;
  return std::unique_ptr<KuxPatternMachine, Free>(m);
}

constexpr int kPatterns = 2000;
constexpr int kTextsPerPattern = 10;

TEST(PatternDifferential, StateListMatcherAgainstPosixAndPcre2) {
  Generator g(20261214, false);
  int counts[3] = {0, 0, 0};
  int filled = 0;
  for (int i = 0; i < kPatterns; ++i) {
    Node n = g.pattern();
    std::string pattern = translate(n, Syntax::kEngine, false);
    auto machine = compile(pattern);
    // A line start that holds changes nothing, but keeps the matcher from
    // running deterministically: both ways must agree.
    auto walked = compile("^" + pattern);
    if (!machine || !walked) continue;
    for (bool fold : {false, true}) {
      Oracles oracles(n, fold);
      if (!oracles.whole) continue;
      for (int t = 0; t < kTextsPerPattern; ++t) {
        std::string text = g.text(n);
        std::string fill;
        int r = kuxPatternMatchLength(text.c_str(), machine.get(), 0, nullptr, nullptr, &fill, fold);
        SCOPED_TRACE(pattern + " on '" + text + "'" + (fold ? " folded" : ""));
        std::string walkedFill;
        ASSERT_EQ(kuxPatternMatchLength(text.c_str(), walked.get(), 0, nullptr, nullptr, &walkedFill, fold), r);
        if (!text.empty()) {  // at 0 the line start itself keeps the fill empty
          ASSERT_EQ(walkedFill, fill);
        }
        int posix = oracles.posixLength(text);
        if (r != KUX_PATTERN_PARTIAL)
          ASSERT_EQ(r, posix);
        else
          ASSERT_NE(posix, int(text.size()));
        Verdict mine = r == int(text.size()) ? kComplete : r == KUX_PATTERN_PARTIAL ? kPartial : kNone;
        Verdict pcre = oracles.verdict(text);
        if (text.empty()) {
          // PCRE2 never calls the empty text partial; the engine calls it
          // partial whenever it is not complete.
          ASSERT_EQ(mine, pcre == kComplete ? kComplete : kPartial);
        } else {
          ASSERT_EQ(mine, pcre);
        }
        ++counts[mine];
        // The fill holds characters that must follow: the text stays completable.
        if (!fill.empty()) {
          ++filled;
          ASSERT_NE(oracles.verdict(text + fill), kNone) << "fill " << fill;
        }
      }
    }
  }
  RecordProperty("none", counts[kNone]);
  RecordProperty("partial", counts[kPartial]);
  RecordProperty("complete", counts[kComplete]);
  RecordProperty("filled", filled);
  // The generator reaches every verdict often.
  EXPECT_GT(counts[kNone], 3000);
  EXPECT_GT(counts[kPartial], 3000);
  EXPECT_GT(counts[kComplete], 3000);
  EXPECT_GT(filled, 300);
}

struct Span {
  int first = -1, last = -1;
  bool operator==(const Span&) const = default;
};

void lastSpan(int group, int first, int last, const char*, void* data) {
  (*static_cast<std::vector<Span>*>(data))[size_t(group)] = {first, last};
}

TEST(PatternDifferential, MarkedGroupsAgainstPcre2Reversed) {
  Generator g(777, true);
  int compared = 0, matched = 0, gaveUp = 0;
  for (int i = 0; compared < kPatterns && i < 20 * kPatterns; ++i) {
    Node n = g.pattern();
    int marks = numberMarks(n);
    if (marks == 0 || hasEmptyLoopOrMark(n)) continue;
    ++compared;
    std::string pattern = translate(n, Syntax::kEngine, false);
    auto machine = compile(pattern);
    auto pcre = pcreCompile(translate(n, Syntax::kPcre, true), PCRE2_ANCHORED);
    if (!machine || !pcre) continue;
    std::unique_ptr<pcre2_match_data, PcreFree> data(pcre2_match_data_create(marks + 1, nullptr));
    for (int t = 0; t < kTextsPerPattern; ++t) {
      std::string text = g.text(n);
      SCOPED_TRACE(pattern + " on '" + text + "'");
      std::vector<Span> spans(static_cast<size_t>(marks));
      int r = kuxPatternMatchLength(text.c_str(), machine.get(), 0, lastSpan, &spans, nullptr, 0);
      int rc = pcreMatch(pcre.get(), text, 0, data.get());
      if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT) {
        ++gaveUp;  // PCRE2's backtracking ran out of its budget
        continue;
      }
      if (rc <= 0) {
        ASSERT_EQ(r, -1);
        continue;
      }
      ++matched;
      PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
      ASSERT_EQ(r, int(ov[1]));
      for (int k = 0; k < marks; ++k) {
        std::string name = "g" + std::to_string(k);
        int number = pcre2_substring_number_from_name(pcre.get(), reinterpret_cast<PCRE2_SPTR>(name.c_str()));
        ASSERT_GT(number, 0);
        Span expected;
        if (number < rc && ov[2 * number] != PCRE2_UNSET)
          expected = {int(ov[2 * number]), int(ov[2 * number + 1]) - 1};
        ASSERT_EQ(spans[size_t(k)], expected) << "group " << k;
      }
    }
  }
  RecordProperty("matched", matched);
  RecordProperty("gave_up", gaveUp);
  EXPECT_EQ(compared, kPatterns);
  EXPECT_GT(matched, 5000);
  EXPECT_LT(gaveUp, 100);
}

}  // namespace
