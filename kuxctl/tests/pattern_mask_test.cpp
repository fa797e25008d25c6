// Pattern masks on the headless driver: keystrokes through the text's ACTION
// as the native driver calls it, the value checks and getters, matrix cells.
#include <climits>
#include <string>
#include <vector>

#include "kux_test_driver.h"
#include "kuxctl/pattern_mask.h"

namespace {

constexpr char kRgb[] = "/d|/d/d|1/d/d|2(0|1|2|3|4)/d|25(0|1|2|3|4|5)";
constexpr char kLum[] = "0|(0./d)|(0./d/d)|1";
constexpr int kBackspace = 8;

struct KeyCase {
  const char* keys;
  const char* verdicts;  // per key: "." accepted, "x" refused
};

class PatternMask : public KuxTest {
 protected:
  void SetUp() override {
    KuxTest::SetUp();
    kuxPatternMaskOpen();
    text = KuxText("app_action");
    dialog = KuxDialog(text);
    ASSERT_EQ(KuxMap(dialog), 0);
  }

  // One key as the user types it: the control's text becomes the edit's
  // result, the ACTION sees it, and a refused edit is undone.
  int edit(int key, const std::string& after) {
    std::string before = ktd::windowOf(text)->text;
    ktd::typeValue(text, after.c_str());
    int r = ktd::typeKey(text, key);
    if (r == KUX_IGNORE) ktd::typeValue(text, before.c_str());
    return r;
  }
  int type(char c) { return edit(c, value() + c); }
  std::string value() { return ktd::windowOf(text)->text; }

  // Types the keys one by one; returns the keys refused, as "." for accepted
  // and "x" for refused.
  std::string typeAll(const std::string& keys) {
    std::string verdicts;
    for (char c : keys) verdicts += type(c) == KUX_DEFAULT ? '.' : 'x';
    return verdicts;
  }

  // Each case types its keys into an empty field.
  void expectKeys(const std::vector<KeyCase>& cases, const char* what) {
    for (const KeyCase& c : cases) {
      ktd::typeValue(text, "");
      EXPECT_EQ(typeAll(c.keys), c.verdicts) << what << ": " << c.keys;
    }
  }

  KuxElement* text = nullptr;
  KuxElement* dialog = nullptr;
};

TEST_F(PatternMask, GetColourFields) {
  ASSERT_EQ(KuxPatternMaskSet(text, kRgb, 0, 0), 1);
  EXPECT_STREQ(KuxGetAttribute(text, "ACTION"), "kuxmaskACTION");
  expectKeys({{"255", "..."}, {"256", "..x"}, {"a", "x"}, {"2a", ".x"}, {"0", "."}}, "red");
  ASSERT_EQ(KuxPatternMaskSet(text, kLum, 0, 0), 1);
  expectKeys({{"0.5", "..."}, {"2", "x"}, {"1.", ".x"}, {"0.55", "...."}, {"0.555", "....x"}},
             "lum");
}

TEST_F(PatternMask, IntegerAndFloatRanges) {
  ASSERT_EQ(KuxPatternMaskSetInt(text, 0, 1, 100), 1);
  EXPECT_STREQ(KuxGetAttribute(text, "kuxmaskTYPE"), "I");
  expectKeys({{"0", "x"}, {"100", "..."}, {"101", "..x"}, {"-", "x"}, {"5", "."}}, "1..100");
  EXPECT_EQ(edit(kBackspace, ""), KUX_IGNORE);  // emptying the field
  EXPECT_EQ(value(), "5");

  ASSERT_EQ(KuxPatternMaskSetInt(text, 0, -10, 10), 1);
  expectKeys({{"-", "."}, {"-10", "..."}, {"-11", "..x"}, {"+7", ".."}, {"11", ".x"}},
             "-10..10");

  ASSERT_EQ(KuxPatternMaskSetFloat(text, 0, 0.0f, 2.5f), 1);
  EXPECT_STREQ(KuxGetAttribute(text, "kuxmaskMIN"), "0.000000");
  expectKeys({{"+", "x"}, {"-", "x"}, {"2.5", "..."}, {"2.6", "..x"}, {".5", ".."}, {"3", "x"}},
             "0..2.5");
  ASSERT_EQ(KuxPatternMaskSetFloat(text, 0, -1.0f, 1.0f), 1);
  expectKeys({{"-.5", "..."}, {"-1.5", "...x"}, {"+1", ".."}}, "-1..1");
}

// The element's former ACTION sees the accepted edits and may still refuse
// them; MATCH_CB hears of complete texts only.
std::vector<std::string> appCalls;
int appRefuses = 0;
int appAction(KuxElement*, int, const char* t) {
  appCalls.push_back(t);
  return appRefuses ? KUX_IGNORE : KUX_DEFAULT;
}
int matched(KuxElement*) {
  appCalls.push_back("matched");
  return KUX_DEFAULT;
}

TEST_F(PatternMask, ChainsTheFormerActionAndCallsMatchCallback) {
  appCalls.clear();
  appRefuses = 0;
  KuxSetFunction("app_action", KuxCallbackOf(appAction));
  KuxSetFunction("app_matched", KuxCallbackOf(matched));
  ASSERT_EQ(KuxPatternMaskSet(text, "ab?c", 0, 0), 1);
  ASSERT_EQ(KuxPatternMaskSet(text, "ab?c", 0, 0), 1);  // installing again keeps the chain
  KuxSetAttribute(text, "kuxmaskMATCH_CB", "app_matched");
  EXPECT_EQ(typeAll("abx"), "..x");
  EXPECT_EQ(type('c'), KUX_DEFAULT);
  EXPECT_EQ(appCalls, (std::vector<std::string>{"a", "ab", "abc", "matched"}));
  appRefuses = 1;
  EXPECT_EQ(edit(kBackspace, "ab"), KUX_IGNORE);
  EXPECT_EQ(value(), "abc");
}

TEST_F(PatternMask, ChangedMaskTakesEffectAtTheNextCheck) {
  ASSERT_EQ(KuxPatternMaskSet(text, "/d+", 0, 0), 1);
  EXPECT_EQ(type('a'), KUX_IGNORE);
  KuxSetAttribute(text, "kuxmaskMASK", "/l+");
  EXPECT_EQ(type('a'), KUX_DEFAULT);
  EXPECT_EQ(type('1'), KUX_IGNORE);
  KuxSetAttribute(text, "kuxmaskMASK", "(");  // does not compile: no mask
  EXPECT_EQ(type('1'), KUX_DEFAULT);
  EXPECT_EQ(KuxPatternMaskSet(text, "(", 0, 0), 0);
  EXPECT_STREQ(KuxGetAttribute(text, "kuxmaskMASK"), "(");  // a failed install changes nothing
}

TEST_F(PatternMask, CaseAndAutofill) {
  ASSERT_EQ(KuxPatternMaskSet(text, "abc", 0, 1), 1);
  expectKeys({{"AbC", "..."}}, "case-insensitive");
  ASSERT_EQ(KuxPatternMaskSet(text, "/d/d-/d/d", 1, 0), 1);
  ktd::typeValue(text, "");
  EXPECT_EQ(typeAll("12"), "..");
  EXPECT_STREQ(KuxGetAttribute(text, "VALUE"), "12-");  // the fixed character follows
  EXPECT_STREQ(KuxGetAttribute(text, "CARET"), "4");
}

// The ACTION called directly, while the control still shows the old text and
// its caret (1-based) and selection.
int maskEdit(KuxElement* text, const char* old, const char* caret, const char* selection, int key,
             const char* after) {
  ktd::typeValue(text, old);
  KuxStoreAttribute(text, "CARET", caret);
  KuxStoreAttribute(text, "SELECTION", selection);
  auto action = KuxCallbackAs<int (*)(KuxElement*, int, const char*)>(
      KuxGetFunction(KuxGetAttribute(text, "ACTION")));
  return action(text, key, after);
}

TEST_F(PatternMask, AutofillAtTheCaret) {
  ASSERT_EQ(KuxPatternMaskSet(text, "/d/d-/d/d", 1, 0), 1);
  const struct {
    const char *old, *caret, *selection;
    int key;
    const char* after;
    int result;
    const char* value;  // the control's text afterwards
  } cases[] = {
      // Deleting the last character does not fill it in again.
      {"12-", "4", nullptr, kBackspace, "12", KUX_DEFAULT, "12-"},
      {"12-", "3", nullptr, K_DEL, "12", KUX_DEFAULT, "12-"},
      // Deleting elsewhere fills.
      {"123", "2", nullptr, K_DEL, "13", KUX_DEFAULT, "13-"},
      // A digit typed inside the text: retried as the part before the caret,
      // its fill and the old rest.
      {"134", "2", nullptr, '2', "1234", KUX_DEFAULT, "12-34"},
      {"134", "2", "1:2", '2', "1234", KUX_DEFAULT, "12-34"},
      {"1x4", "2", nullptr, '2', "12x4", KUX_IGNORE, "1x4"},
      {"134", "4", nullptr, '2', "1342", KUX_IGNORE, "134"},  // at the end: no retry
  };
  for (const auto& c : cases) {
    EXPECT_EQ(maskEdit(text, c.old, c.caret, c.selection, c.key, c.after), c.result) << c.after;
    EXPECT_EQ(value(), c.value) << c.after;
  }
}

TEST_F(PatternMask, ChecksAndGetters) {
  ASSERT_EQ(KuxPatternMaskSetInt(text, 0, -5, 300), 1);
  const struct {
    const char* value;
    int check;
    int number;
    int got;
  } cases[] = {
      {"12", 1, 12, 1},  {"-5", 1, -5, 1}, {"301", 0, 0, 0}, {"", 0, 0, 0},
      {"-", 0, 0, 0},    {"1x", 0, 0, 0},  {"+300", 1, 300, 1},
  };
  for (const auto& c : cases) {
    ktd::typeValue(text, c.value);
    EXPECT_EQ(KuxPatternMaskCheck(text), c.check) << c.value;
    int n = 77;
    EXPECT_EQ(KuxPatternMaskGetInt(text, &n), c.got) << c.value;
    EXPECT_EQ(n, c.number) << c.value;
    const char* t = nullptr;
    EXPECT_EQ(KuxPatternMaskGetText(text, &t), c.check) << c.value;
    EXPECT_STREQ(t, c.value);
  }
  ASSERT_EQ(KuxPatternMaskSetFloat(text, 0, -1.0f, 1.0f), 1);
  ktd::typeValue(text, "0.25");
  double d = 0;
  float f = 0;
  EXPECT_EQ(KuxPatternMaskGetDouble(text, &d), 1);
  EXPECT_EQ(KuxPatternMaskGetFloat(text, &f), 1);
  EXPECT_EQ(d, 0.25);
  EXPECT_EQ(f, 0.25f);
  // No mask: everything passes the check.
  KuxElement* plain = KuxText(nullptr);
  EXPECT_EQ(KuxPatternMaskCheck(plain), 1);
  KuxDestroy(plain);
}

// ---- Matrix cells ------------------------------------------------------------

std::vector<std::string> cellCalls;
int cellAction(KuxElement*, int key, int line, int column, int editFlag, const char* t) {
  cellCalls.push_back(std::to_string(key) + " " + std::to_string(line) + ":" +
                      std::to_string(column) + " " + std::to_string(editFlag) + " " + t);
  return KUX_DEFAULT;
}

TEST_F(PatternMask, MatrixCells) {
  cellCalls.clear();
  ASSERT_NE(KuxCreateClass("matrix", ""), nullptr);
  KuxElement* matrix = KuxCreate("matrix");
  ASSERT_NE(matrix, nullptr);
  KuxSetFunction("cell_action", KuxCallbackOf(cellAction));
  KuxSetAttribute(matrix, "kux_matrix_app_action", "cell_action");
  ASSERT_EQ(KuxPatternMaskSetCellInt(matrix, 0, 0, 255, 1, 2), 1);
  ASSERT_EQ(KuxPatternMaskSetCell(matrix, "/l+", 0, 0, 2, 1), 1);
  EXPECT_STREQ(KuxGetAttribute(matrix, "ACTION"), "kuxmaskMATACTION");
  EXPECT_STREQ(KuxGetAttribute(matrix, "kuxmaskTYPE1:2"), "I");
  EXPECT_STREQ(KuxGetAttribute(matrix, "kuxmaskMASK2:1"), "/l+");
  EXPECT_EQ(KuxGetAttribute(matrix, "kuxmaskTYPE2:1"), nullptr);

  auto cellEdit = KuxCallbackAs<int (*)(KuxElement*, int, int, int, int, const char*)>(
      KuxGetFunction(KuxGetAttribute(matrix, "ACTION")));
  EXPECT_EQ(cellEdit(matrix, '5', 1, 2, 1, "25"), KUX_DEFAULT);
  EXPECT_EQ(cellEdit(matrix, '6', 1, 2, 1, "256"), KUX_IGNORE);
  EXPECT_EQ(cellEdit(matrix, 'a', 1, 2, 1, "25a"), KUX_IGNORE);
  EXPECT_EQ(cellEdit(matrix, 'a', 2, 1, 0, "ab"), KUX_DEFAULT);
  EXPECT_EQ(cellEdit(matrix, '1', 2, 1, 0, "ab1"), KUX_IGNORE);
  EXPECT_EQ(cellEdit(matrix, '1', 3, 3, 0, "anything"), KUX_DEFAULT);  // no mask there
  EXPECT_EQ(cellCalls, (std::vector<std::string>{"53 1:2 1 25", "97 2:1 0 ab", "49 3:3 0 anything"}));

  KuxStoreAttribute(matrix, "1:2", "300");
  KuxStoreAttribute(matrix, "2:1", "abc");
  int n = 1;
  EXPECT_EQ(KuxPatternMaskCheckCell(matrix, 1, 2), 0);
  EXPECT_EQ(KuxPatternMaskGetCellInt(matrix, &n, 1, 2), 0);
  EXPECT_EQ(n, 0);
  KuxStoreAttribute(matrix, "1:2", "200");
  EXPECT_EQ(KuxPatternMaskGetCellInt(matrix, &n, 1, 2), 1);
  EXPECT_EQ(n, 200);
  const char* t = nullptr;
  EXPECT_EQ(KuxPatternMaskGetCellText(matrix, &t, 2, 1), 1);
  EXPECT_STREQ(t, "abc");
  double d = 5;
  EXPECT_EQ(KuxPatternMaskGetCellDouble(matrix, &d, 2, 1), 1);  // a text without a number reads as 0
  EXPECT_EQ(d, 0);
  KuxDestroy(matrix);
}

// ---- Texts beyond the old fixed buffers and numbers beyond their types ----------

TEST_F(PatternMask, HugePastesAndSelections) {
  std::string paste(100000, '7');
  ASSERT_EQ(KuxPatternMaskSet(text, "/d*x?", 1, 0), 1);
  EXPECT_EQ(edit('v', paste), KUX_DEFAULT);
  EXPECT_EQ(KuxPatternMaskCheck(text), 1);
  EXPECT_EQ(edit('v', paste + "y"), KUX_IGNORE);
  // The retry inside the text cuts by the caret and SELECTION, bounded by
  // the texts whatever those say.
  ASSERT_EQ(KuxPatternMaskSet(text, "/d/d-/d/d", 1, 0), 1);
  const char* const selections[] = {"0:0", "1:999999", "999999:1", "-5:-9", "3:-2147483648",
                                    "2147483647:2147483646", "junk"};
  for (const char* s : selections) {
    for (const char* caret : {"0", "3", "-7", "99999999"}) {
      ktd::typeValue(text, "12-34");
      KuxStoreAttribute(text, "VALUE", "12-34");
      KuxStoreAttribute(text, "CARET", caret);
      KuxStoreAttribute(text, "SELECTION", s);
      EXPECT_EQ(edit('x', "12-3x4" + paste), KUX_IGNORE) << s << " caret " << caret;
    }
  }
}

TEST_F(PatternMask, NumbersBeyondTheirTypesAreRefused) {
  ASSERT_EQ(KuxPatternMaskSetInt(text, 0, INT_MIN, INT_MAX), 1);
  const struct {
    const char* digits;
    int accepted;
  } ints[] = {{"2147483647", 1}, {"2147483648", 0}, {"-2147483648", 1}, {"-2147483649", 0},
              {"99999999999999999999999", 0}, {"4294967297", 0}};
  for (const auto& c : ints) {
    ktd::typeValue(text, "");
    EXPECT_EQ(edit(c.digits[0], c.digits) == KUX_DEFAULT, bool(c.accepted)) << c.digits;
    ktd::typeValue(text, c.digits);
    EXPECT_EQ(KuxPatternMaskCheck(text), c.accepted) << c.digits;
    int n = 5;
    EXPECT_EQ(KuxPatternMaskGetInt(text, &n), c.accepted) << c.digits;
  }
  ASSERT_EQ(KuxPatternMaskSetFloat(text, 0, -1e30f, 1e30f), 1);
  std::string huge = "1" + std::string(45, '0');
  EXPECT_EQ(edit('0', huge), KUX_IGNORE);
  ktd::typeValue(text, huge.c_str());
  EXPECT_EQ(KuxPatternMaskCheck(text), 0);
  // A plain mask: the text passes, but does not read as an int.
  ASSERT_EQ(KuxPatternMaskSet(text, "/d+", 0, 0), 1);
  ktd::typeValue(text, "99999999999");
  int n = 5;
  EXPECT_EQ(KuxPatternMaskGetInt(text, &n), 0);
  EXPECT_EQ(n, 0);
  float f = 5;
  ktd::typeValue(text, huge.c_str());
  EXPECT_EQ(KuxPatternMaskGetFloat(text, &f), 0);
  double d = 0;
  EXPECT_EQ(KuxPatternMaskGetDouble(text, &d), 1);
  EXPECT_EQ(d, 1e45);
}

}  // namespace
