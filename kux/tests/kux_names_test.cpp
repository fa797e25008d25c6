// Handle names, the function table, the language, open and close.
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kux_test_driver.h"

namespace {

using KuxNames = KuxTest;

int one(KuxElement*) { return 1; }
int two(KuxElement*) { return 2; }

TEST_F(KuxNames, HandleNames) {
  KuxElement* a = KuxButton("a", nullptr);
  KuxElement* b = KuxButton("b", nullptr);
  EXPECT_EQ(KuxSetHandle("first", a), nullptr);
  EXPECT_EQ(KuxSetHandle("second", a), nullptr);
  EXPECT_EQ(KuxGetHandle("first"), a);
  EXPECT_EQ(KuxGetHandle("second"), a);
  EXPECT_STREQ(KuxGetName(a), "second");  // the last registered
  EXPECT_EQ(KuxGetHandle("First"), nullptr);  // case-sensitive
  // Moving "second" to b: a no longer answers to it.
  EXPECT_EQ(KuxSetHandle("second", b), a);
  EXPECT_STREQ(KuxGetName(b), "second");
  EXPECT_EQ(KuxGetName(a), nullptr);
  EXPECT_EQ(KuxGetHandle("first"), a);
  // Destroying a keeps every name of b.
  KuxDestroy(a);
  EXPECT_EQ(KuxGetHandle("first"), nullptr);
  EXPECT_EQ(KuxGetHandle("second"), b);
  // A NULL element removes the name; a NULL name only forgets the element's.
  EXPECT_EQ(KuxSetHandle("second", nullptr), b);
  EXPECT_EQ(KuxGetHandle("second"), nullptr);
  EXPECT_EQ(KuxGetName(b), nullptr);
  KuxSetHandle("third", b);
  EXPECT_EQ(KuxSetHandle(nullptr, b), nullptr);
  EXPECT_EQ(KuxGetName(b), nullptr);
  EXPECT_EQ(KuxGetHandle("third"), b);
  EXPECT_EQ(KuxGetHandle(nullptr), nullptr);
  KuxDestroy(b);
}

// Random naming, renaming, unnaming and destroying against a plain map of
// names to elements: after every step each name leads where the map says.
TEST_F(KuxNames, NamesFollowAModelThroughDestroys) {
  std::mt19937 rng(5);
  std::vector<KuxElement*> elements(6, nullptr);
  std::map<std::string, KuxElement*> model;
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int step = 0; step < 2000; step++) {
    const int slot = pick(int(elements.size()));
    const std::string name = "n" + std::to_string(pick(12));
    switch (pick(4)) {
      case 0:  // destroy (names go) and make a new element, maybe at the same address
        if (elements[slot]) {
          KuxDestroy(elements[slot]);
          std::erase_if(model, [&](const auto& entry) { return entry.second == elements[slot]; });
        }
        elements[slot] = KuxLabel("l");
        break;
      case 1:  // unname
        KuxSetHandle(name.c_str(), nullptr);
        model.erase(name);
        break;
      default:  // name, or rename from another element
        if (elements[slot]) {
          KuxSetHandle(name.c_str(), elements[slot]);
          model[name] = elements[slot];
        }
        break;
    }
    for (int i = 0; i < 12; i++) {
      const std::string n = "n" + std::to_string(i);
      auto found = model.find(n);
      ASSERT_EQ(KuxGetHandle(n.c_str()), found == model.end() ? nullptr : found->second) << "step " << step << ", " << n;
    }
  }
  for (KuxElement* e : elements)
    if (e) KuxDestroy(e);
  const char* names[2];
  EXPECT_EQ(KuxGetAllNames(names, 2), 0);
}

TEST_F(KuxNames, AllNamesAndDialogs) {
  const char* names[4] = {"x", "x", "x", "x"};
  EXPECT_EQ(KuxGetAllNames(names, 0), 0);
  EXPECT_STREQ(names[0], "x");  // capacity 0 writes nothing
  KuxElement* d1 = KuxDialog(nullptr);
  KuxElement* d2 = KuxDialog(nullptr);
  KuxElement* label = KuxLabel("l");
  KuxSetHandle("one", d1);
  KuxSetHandle("label", label);
  KuxSetHandle("two", d2);
  EXPECT_EQ(KuxGetAllNames(names, 4), 3);
  EXPECT_EQ(names[3], nullptr);
  std::vector<std::string> all(names, names + 3);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"label", "one", "two"}));
  EXPECT_EQ(KuxGetAllNames(names, 2), 2);
  EXPECT_EQ(KuxGetAllDialogs(names, 4), 2);
  std::vector<std::string> dialogs(names, names + 2);
  std::sort(dialogs.begin(), dialogs.end());
  EXPECT_EQ(dialogs, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(names[2], nullptr);
  for (KuxElement* e : {d1, d2, label}) KuxDestroy(e);
}

TEST_F(KuxNames, Functions) {
  EXPECT_EQ(KuxSetFunction("act", one), nullptr);
  EXPECT_EQ(KuxGetFunction("act"), one);
  EXPECT_STREQ(KuxGetActionName(), "act");
  EXPECT_EQ(KuxGetFunction("Act"), nullptr);  // no fallback yet
  EXPECT_EQ(KuxSetFunction("kux-default", two), nullptr);
  EXPECT_EQ(KuxGetFunction("never registered"), two);
  EXPECT_EQ(KuxGetFunction("kux-idle"), nullptr);  // the idle function has no fallback
  KuxSetFunction("kux-idle", one);
  EXPECT_EQ(KuxGetFunction("kux-idle"), one);
  EXPECT_EQ(KuxSetFunction("act", nullptr), one);  // removes, gives back the old one
  EXPECT_EQ(KuxGetFunction("act"), two);
  EXPECT_EQ(KuxGetFunction(nullptr), nullptr);
  EXPECT_EQ(KuxGetActionName(), nullptr);
}

TEST_F(KuxNames, LanguageAndVersion) {
  EXPECT_STREQ(KuxGetLanguage(), "PORTUGUESE");
  KuxSetLanguage("ENGLISH");
  EXPECT_STREQ(KuxGetLanguage(), "ENGLISH");
  EXPECT_STREQ(KuxVersion(), "2.1");
  EXPECT_STREQ(KuxVersionDate(), "2004/02/18");
}

TEST(KuxOpenClose, LanguageSetBeforeOpenStays) {
  ktd::reset();
  ktd::install();
  KuxSetLanguage(nullptr);
  EXPECT_STREQ(KuxGetLanguage(), "");
  KuxSetLanguage("ENGLISH");
  ASSERT_EQ(KuxOpen(), 0);
  EXPECT_STREQ(KuxGetLanguage(), "ENGLISH");
  KuxClose();
  // Open and close again, as a program that opens twice would.
  ASSERT_EQ(KuxOpen(), 0);
  KuxElement* e = KuxButton("again", nullptr);
  KuxSetHandle("again", e);
  EXPECT_EQ(KuxGetHandle("again"), e);
  KuxDestroy(e);
  KuxClose();
}

TEST(KuxOpenClose, DriverFailureOpensNothing) {
  ktd::reset();
  ktd::install();
  ktd::failOpen(true);
  EXPECT_EQ(KuxOpen(), 1);
  EXPECT_EQ(KuxGetGlobal("VERSION"), nullptr);
  EXPECT_EQ(KuxGetHandle("anything"), nullptr);
  ktd::failOpen(false);
}

}  // namespace
