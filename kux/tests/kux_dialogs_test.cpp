// The predefined dialogs, answered by scripted steps through the test driver.
#include <cstring>
#include <string>
#include <vector>

#include "kux_test_driver.h"

namespace {

using KuxDialogs = KuxTest;

// Drives the predefined dialogs (the list, the alarm and the data entry behind KuxScanf) with
// steps queued on the test driver before each blocking call. A queued step runs once the dialog's
// loop is running: it finds the dialog through the handle name of one of its buttons, checks its
// tree or attributes, then ends it by pressing a button. The call's result then shows which button
// or item was chosen, and the edited variables show what the data entry stored. The driver's
// clock, its message box records and its placement list check timing, ownership and whether
// anything was shown.
KuxElement* dialogOf(const char* handleName) { return KuxGetDialog(KuxGetHandle(handleName)); }

KuxElement* listIn(const char* handleName) {
  // Expects exactly one list and returns nullptr when there is none, so that the caller's checks
  // fail without crashing.
  std::vector<KuxElement*> lists = ktd::findAll(dialogOf(handleName), kuxKindList);
  EXPECT_EQ(lists.size(), 1u);
  return lists.empty() ? nullptr : lists[0];
}

const char* kItems[] = {"Team A", "Team B", "Referee", "Ball"};

// The tree as text: kinds, with "sp" for a spacer (a fill of SIZE "10").
std::string shape(KuxElement* e) {
  // Prints a fill whose own SIZE is exactly "10" as "sp" and any other element by its kind, then
  // the children in brackets along the brother chain, separated by commas, as in
  // "hbox(fill,sp,list)".
  const char* size = kuxEnvGetAttribute(e, "SIZE");
  std::string out = e->kind == kuxKindFill && size && std::string(size) == "10" ? "sp" : e->kind;
  if (!e->firstChild) return out;
  out += "(";
  for (KuxElement* c = e->firstChild; c; c = c->brother) out += shape(c) + (c->brother ? "," : "");
  return out + ")";
}

TEST_F(KuxDialogs, TreesOfThePredefinedDialogs) {
  // The step is queued before the call because the dialog call does not return until a button ends
  // it.
  ktd::queue([] {
    EXPECT_EQ(shape(dialogOf("KuxListOkButton")),
              "dialog(frame(vbox(fill,sp,hbox(fill,sp,list,fill,sp),fill,sp,"
              "hbox(fill,button,fill,button,fill),fill,sp)))");
    ktd::pressNamed("KuxListOkButton");
  });
  KuxListDialog(1, "t", 4, kItems, 1, 5, 5, nullptr);
  ktd::queue([] {
    EXPECT_EQ(shape(dialogOf("KuxAlarmFirstButton")),
              "dialog(frame(hbox(fill,sp,vbox(fill,sp,hbox(fill,vbox(label,label),fill),fill,sp,"
              "hbox(fill,button,fill,sp,button,fill,sp,button,fill),fill,sp),fill,sp)))");
    ktd::pressNamed("KuxAlarmFirstButton");
  });
  KuxAlarm("t", "two\nlines", "1", "2", "3");
  int a = 0, b = 0;
  ktd::queue([] {
    EXPECT_EQ(shape(dialogOf("kuxDataEntryOkButton")),
              "dialog(frame(hbox(sp,fill,vbox(fill,sp,vbox(hbox(label,fill,text),hbox(label,fill,text)),"
              "fill,sp,hbox(fill,button,fill,button,fill),fill,sp),fill,sp)))");
    ktd::pressNamed("kuxDataEntryOkButton");
  });
  // Two %d fields produce two label-and-text rows in the data entry tree checked above.
  KuxScanf("T\na%3.3%d\nb%3.3%d\n", &a, &b);
}

TEST_F(KuxDialogs, MessageBox) {
  // Called before any loop runs, so the first box has no owner.
  KuxMessage("Title", "Text");
  KuxElement* d = KuxDialog(nullptr);
  ASSERT_EQ(KuxShow(d), 0);
  ktd::queue([] { KuxMessage("Inside", "the loop"); });
  // The second queued step hides d, which ends KuxMainLoop after the message shown inside it.
  ktd::queue([&] { KuxHide(d); });
  KuxMainLoop();
  ASSERT_EQ(ktd::messageBoxes().size(), 2u);
  EXPECT_EQ(ktd::messageBoxes()[0].title, "Title");
  EXPECT_EQ(ktd::messageBoxes()[0].owned, 0);  // no loop runs: no owner
  EXPECT_EQ(ktd::messageBoxes()[1].text, "the loop");
  EXPECT_EQ(ktd::messageBoxes()[1].owned, 1);
  KuxDestroy(d);
}

TEST_F(KuxDialogs, ListConfirmedAtOnceInBothLanguages) {
  const struct {
    const char* language;
    const char* ok;
    const char* cancel;
  } cases[] = {{"ENGLISH", "Ok", "Cancel"}, {"PORTUGUESE", "Confirma", "Cancela"},
               {"english", "Confirma", "Cancela"}};
  for (const auto& c : cases) {
    KuxSetLanguage(c.language);
    ktd::queue([&] {
      EXPECT_STREQ(KuxGetAttribute(KuxGetHandle("KuxListOkButton"), "TITLE"), c.ok);
      EXPECT_STREQ(KuxGetAttribute(KuxGetHandle("KuxListCancelButton"), "TITLE"), c.cancel);
      KuxElement* list = listIn("KuxListOkButton");
      EXPECT_STREQ(KuxGetAttribute(list, "VALUE"), "1");  // current 0 starts on item 1
      EXPECT_STREQ(kuxEnvGetAttribute(list, "SIZE"), "75x40");
      EXPECT_STREQ(KuxGetAttribute(list, "3"), "Referee");
      KuxElement* d = dialogOf("KuxListOkButton");
      EXPECT_STREQ(KuxGetAttribute(d, "TITLE"), "Choose");
      EXPECT_STREQ(KuxGetAttribute(d, "DEFAULTENTER"), "KuxListOkButton");
      EXPECT_STREQ(KuxGetAttribute(d, "DEFAULTESC"), "KuxListCancelButton");
      for (const char* a : {"MENUBOX", "MINBOX", "MAXBOX", "RESIZE"})
        EXPECT_STREQ(KuxGetAttribute(d, a), "NO") << a;
      ktd::pressNamed("KuxListOkButton");
    });
    // The result counts items from 0 while VALUE counts from 1, so confirming the first item
    // returns 0.
    EXPECT_EQ(KuxListDialog(1, "Choose", 4, kItems, 0, 15, 4, nullptr), 0) << c.language;
    // The handle names of the buttons are released when the dialog is freed.
    EXPECT_EQ(KuxGetHandle("KuxListOkButton"), nullptr);  // gone with the dialog
  }
}

TEST_F(KuxDialogs, ListSelectionCancelAndSize) {
  ktd::queue([] {
    KuxElement* list = listIn("KuxListOkButton");
    EXPECT_STREQ(kuxEnvGetAttribute(list, "SIZE"), "10x16");  // one line
    ktd::select(list, 3, 1);
    // The clock moves 5000 ms between the two selections of item 3, so the second one does not
    // close the dialog; OK then returns 2.
    ktd::setClock(5000);  // far apart: no double selection
    ktd::select(list, 3, 1);
    ktd::pressNamed("KuxListOkButton");
  });
  EXPECT_EQ(KuxListDialog(1, "t", 4, kItems, 2, 2, 1, nullptr), 2);
  ktd::queue([] {
    ktd::select(listIn("KuxListOkButton"), 4, 1);
    ktd::pressNamed("KuxListCancelButton");
  });
  // Cancel returns -1 even after a selection, and an initial current of 9, beyond the four items,
  // is accepted.
  EXPECT_EQ(KuxListDialog(1, "t", 4, kItems, 9, 2, 2, nullptr), -1);
}

TEST_F(KuxDialogs, ListDoubleSelection) {
  const struct {
    long long secondAt;  // after the first selection, ms
    int secondItem;
    bool closes;
  } cases[] = {{100, 2, true}, {ktd::kDoubleClickTime - 1, 2, true},
               {ktd::kDoubleClickTime, 2, false}, {1000, 2, false}, {50, 3, false}};
  long long t = 100000;
  // A second selection of the same item less than kDoubleClickTime after the first closes the
  // dialog with that item; exactly kDoubleClickTime, or a different item, leaves it open until OK
  // is pressed.
  for (const auto& c : cases) {
    // Each case starts 100000 ms after the last, far beyond double-click time, so no case's
    // selections pair with the previous case's.
    t += 100000;
    ktd::queue([&] {
      KuxElement* list = listIn("KuxListOkButton");
      ktd::setClock(t);
      ktd::select(list, 2, 0);  // a deselection does nothing
      ktd::select(list, 2, 1);
      ktd::setClock(t + c.secondAt);
      ktd::select(list, c.secondItem, 1);
    });
    if (!c.closes) ktd::queue([] { ktd::pressNamed("KuxListOkButton"); });
    // The result is the item of the second selection minus one, whether the dialog closed by
    // itself or by the press.
    EXPECT_EQ(KuxListDialog(1, "t", 4, kItems, 1, 5, 5, nullptr), c.secondItem - 1);
    // A dialog that closed too early leaves the press queued; one that stayed
    // open without a press runs the script dry.
    EXPECT_EQ(ktd::pendingSteps(), 0) << c.secondAt;
    EXPECT_FALSE(ktd::ranDry()) << c.secondAt;
    ktd::clearScript();
  }
  // A selection in a new list right after one of the same item in the last
  // list is a single selection.
  ktd::queue([&] {
    ktd::setClock(t + 1000000);
    ktd::select(listIn("KuxListOkButton"), 2, 1);
    ktd::pressNamed("KuxListOkButton");
  });
  EXPECT_EQ(KuxListDialog(1, "t", 4, kItems, 1, 5, 5, nullptr), 1);
  ktd::queue([&] {
    ktd::setClock(t + 1000100);
    ktd::select(listIn("KuxListOkButton"), 2, 1);
  });
  ktd::queue([] { ktd::pressNamed("KuxListOkButton"); });
  EXPECT_EQ(KuxListDialog(1, "t", 4, kItems, 1, 5, 5, nullptr), 1);
  // The press was queued as a separate step: had the second list closed by a double selection,
  // that step would still be pending here.
  EXPECT_EQ(ktd::pendingSteps(), 0);
  EXPECT_FALSE(ktd::ranDry());
  ktd::clearScript();
}

TEST_F(KuxDialogs, ListShowsAtMost999Items) {
  std::vector<std::string> texts(1200);
  std::vector<const char*> items;
  for (size_t i = 0; i < texts.size(); ++i) {
    texts[i] = "item " + std::to_string(i + 1);
    items.push_back(texts[i].c_str());
  }
  ktd::queue([] {
    KuxElement* list = listIn("KuxListOkButton");
    EXPECT_STREQ(KuxGetAttribute(list, "999"), "item 999");
    EXPECT_EQ(KuxGetAttribute(list, "1000"), nullptr);
    int count, widest;
    kuxListItemsExtent(list, &count, &widest);
    EXPECT_EQ(count, 999);
    ktd::pressNamed("KuxListOkButton");
  });
  // Only the first 999 of the 1200 texts reach the list. With no selection the result is current
  // minus one, so 998 gives 997.
  EXPECT_EQ(KuxListDialog(1, "t", 1200, items.data(), 998, 5, 5, nullptr), 997);
}

TEST_F(KuxDialogs, ListMultipleChoiceMarks) {
  const char* three[] = {"a", "b", "c"};
  int marks[3] = {1, 0, 1};
  ktd::queue([] {
    KuxElement* list = listIn("KuxListOkButton");
    EXPECT_STREQ(KuxGetAttribute(list, "MULTIPLE"), "YES");
    // Marks of 1 show as '+' and 0 as '-', one character per item in order.
    EXPECT_STREQ(KuxGetAttribute(list, "VALUE"), "+-+");
    EXPECT_EQ(KuxGetAttribute(list, "ACTION"), nullptr);  // selections are marks only
    ktd::pressNamed("KuxListOkButton");
  });
  EXPECT_EQ(KuxListDialog(2, "t", 3, three, 0, 5, 3, marks), 0);
  EXPECT_EQ(std::vector<int>(marks, marks + 3), (std::vector<int>{1, 0, 1}));
  ktd::queue([] {
    ktd::typeValue(listIn("KuxListOkButton"), "-++");
    ktd::pressNamed("KuxListOkButton");
  });
  EXPECT_EQ(KuxListDialog(2, "t", 3, three, 0, 5, 3, marks), 0);
  // OK writes the typed marks back into the array, item by item.
  EXPECT_EQ(std::vector<int>(marks, marks + 3), (std::vector<int>{0, 1, 1}));
  ktd::queue([] { ktd::pressNamed("KuxListCancelButton"); });
  EXPECT_EQ(KuxListDialog(2, "t", 3, three, 0, 5, 3, marks), -1);
}

TEST_F(KuxDialogs, Alarm) {
  // With all three buttons NULL the alarm returns -2 without being built.
  EXPECT_EQ(KuxAlarm("t", "m", nullptr, nullptr, nullptr), -2);
  const struct {
    const char* b1;
    const char* b2;
    const char* b3;
    const char* firstTitle;
    int press;  // which existing button, from 0
    int result;
  } cases[] = {
      {nullptr, nullptr, "Third", "Third", 0, 3},
      {"Yes", "No", nullptr, "Yes", 1, 2},
      {"Save", "Discard", "Cancel", "Save", 2, 3},
      {"Only", nullptr, nullptr, "Only", 0, 1},
  };
  // The first shown button is the first non-NULL argument, but the result numbers the argument
  // position: only b3 gives "Third" first and returns 3.
  for (const auto& c : cases) {
    ktd::queue([&] {
      KuxElement* first = KuxGetHandle("KuxAlarmFirstButton");
      ASSERT_NE(first, nullptr);
      EXPECT_STREQ(KuxGetAttribute(first, "TITLE"), c.firstTitle);
      std::vector<KuxElement*> buttons = ktd::findAll(KuxGetDialog(first), kuxKindButton);
      // Every button as wide as the widest.
      for (KuxElement* b : buttons) EXPECT_EQ(b->currentWidth, buttons[0]->currentWidth);
      ktd::press(buttons[size_t(c.press)]);
    });
    EXPECT_EQ(KuxAlarm("Alarm", "Sure?", c.b1, c.b2, c.b3), c.result) << c.firstTitle;
  }
}

TEST_F(KuxDialogs, AlarmMessageLines) {
  const struct {
    const char* message;
    std::vector<std::string> labels;
    const char* alignment;
  } cases[] = {
      {"one line", {"one line"}, "ALEFT"},
      {"first\n\nthird\n", {"first", "", "third"}, "ACENTER"},
      {"a\nb", {"a", "b"}, "ACENTER"},
      {nullptr, {}, "ALEFT"},
  };
  // A single line is left-aligned and several lines are centred. An empty line inside the text
  // makes an empty label, while a trailing line feed adds none, and a NULL message makes no
  // labels.
  for (const auto& c : cases) {
    ktd::queue([&] {
      KuxElement* d = KuxGetDialog(KuxGetHandle("KuxAlarmFirstButton"));
      std::vector<KuxElement*> labels = ktd::findAll(d, kuxKindLabel);
      std::vector<std::string> titles;
      for (KuxElement* l : labels) titles.push_back(KuxGetAttribute(l, "TITLE"));
      EXPECT_EQ(titles, c.labels);
      if (!labels.empty()) {
        EXPECT_STREQ(KuxGetAttribute(labels[0]->parent, "ALIGNMENT"), c.alignment);
      }
      // RASTERSIZE is read live from the driver and is never stored in the dialog's table.
      EXPECT_EQ(KuxGetAttribute(d, "RASTERSIZE") != nullptr, true);  // live size from the driver
      EXPECT_EQ(kuxEnvGetAttribute(d, "RASTERSIZE"), nullptr);
      ktd::pressNamed("KuxAlarmFirstButton");
    });
    EXPECT_EQ(KuxAlarm(nullptr, c.message, "Ok", nullptr, nullptr), 1);
  }
}

TEST_F(KuxDialogs, AlarmButtonsTakeTheWidestWidth) {
  ktd::queue([] {
    KuxElement* d = KuxGetDialog(KuxGetHandle("KuxAlarmFirstButton"));
    std::vector<KuxElement*> buttons = ktd::findAll(d, kuxKindButton);
    ASSERT_EQ(buttons.size(), 2u);
    // "A much longer text" is 18 characters: 18 x 7 + 2 x 7 = 140 pixels, 80
    // quarter characters; both get SIZE "80" and so 140 pixels.
    for (KuxElement* b : buttons) {
      EXPECT_STREQ(kuxEnvGetAttribute(b, "SIZE"), "80");
      EXPECT_EQ(b->currentWidth, 140);
    }
    ktd::press(buttons[1]);
  });
  EXPECT_EQ(KuxAlarm("t", "m", "Ok", "A much longer text", nullptr), 2);
}

TEST_F(KuxDialogs, ScanfEditsVariables) {
  KuxSetLanguage("ENGLISH");
  int dx = 7;
  float factor = 1.5f;
  ktd::queue([] {
    KuxElement* d = dialogOf("kuxDataEntryOkButton");
    EXPECT_STREQ(KuxGetAttribute(d, "TITLE"), "Offsets");
    EXPECT_STREQ(KuxGetAttribute(KuxGetHandle("kuxDataEntryOkButton"), "TITLE"), "Ok");
    std::vector<KuxElement*> texts = ktd::findAll(d, kuxKindText);
    std::vector<KuxElement*> labels = ktd::findAll(d, kuxKindLabel);
    ASSERT_EQ(texts.size(), 2u);
    // Each label keeps the text of its format line before '%', trailing space included.
    EXPECT_STREQ(KuxGetAttribute(labels[0], "TITLE"), "dx ");
    EXPECT_STREQ(KuxGetAttribute(labels[1], "TITLE"), "Factor ");
    EXPECT_STREQ(KuxGetAttribute(texts[0], "VALUE"), "7");
    // The float is shown with six decimals, as "%f" prints 1.5.
    EXPECT_STREQ(KuxGetAttribute(texts[1], "VALUE"), "1.500000");
    for (KuxElement* t : texts) {
      EXPECT_STREQ(KuxGetAttribute(t, "NC"), "20");
      EXPECT_STREQ(kuxEnvGetAttribute(t, "SIZE"), "44");  // 11 characters wide
      EXPECT_EQ(t->currentWidth, 11 * ktd::kCharWidth);
    }
    ktd::typeValue(texts[0], "-12");
    ktd::typeValue(texts[1], "2.25");
    ktd::pressNamed("kuxDataEntryOkButton");
  });
  // The result is the number of fields that converted, here both of them.
  EXPECT_EQ(KuxScanf("Offsets\ndx %20.10%d\nFactor %20.10%f\n", &dx, &factor), 2);
  EXPECT_EQ(dx, -12);
  EXPECT_FLOAT_EQ(factor, 2.25f);
}

TEST_F(KuxDialogs, ScanfFieldsThatDoNotConvert) {
  const struct {
    const char* intText;
    const char* floatText;
    int result, dx;
    float factor;
  } cases[] = {
      {"abc", "3.5", 0, 7, 3.5f},     // the other field is still stored
      {"4", "3,5", 1, 4, 0.0f},       // a comma stores 0 and does not convert
      {"4", "x", 1, 4, 1.5f},
      {"9", "1e2", 2, 9, 100.0f},
  };
  // The result counts only the converted fields, and a field that fails keeps its old value: "abc"
  // leaves dx at 7 and "x" leaves 1.5.
  for (const auto& c : cases) {
    int dx = 7;
    float factor = 1.5f;
    ktd::queue([&] {
      std::vector<KuxElement*> texts = ktd::findAll(dialogOf("kuxDataEntryOkButton"), kuxKindText);
      ktd::typeValue(texts[0], c.intText);
      ktd::typeValue(texts[1], c.floatText);
      ktd::pressNamed("kuxDataEntryOkButton");
    });
    EXPECT_EQ(KuxScanf("T\ndx %20.10%d\nFactor %20.10%f\n", &dx, &factor), c.result)
        << c.intText << " " << c.floatText;
    EXPECT_EQ(dx, c.dx);
    EXPECT_FLOAT_EQ(factor, c.factor);
  }
}

TEST_F(KuxDialogs, ScanfTypes) {
  long big = 5;
  short small = 6;
  double precise = 0.25;
  int hex = 255;
  char name[9] = "keeper";
  const char* format = "Types\nlong%10.5%ld\nshort%6.3%hd\ndouble%12.8%lg\nhex%8.4%x\nname%8.8%s\n";
  ktd::queue([] {
    std::vector<KuxElement*> t = ktd::findAll(dialogOf("kuxDataEntryOkButton"), kuxKindText);
    ASSERT_EQ(t.size(), 5u);
    EXPECT_STREQ(KuxGetAttribute(t[3], "VALUE"), "ff");
    EXPECT_STREQ(KuxGetAttribute(t[4], "VALUE"), "keeper");
    ktd::typeValue(t[0], "123456789");
    ktd::typeValue(t[1], "-300");
    ktd::typeValue(t[2], "0.125");
    ktd::typeValue(t[3], "ff");  // plain hex digits without 0x do not read back
    ktd::typeValue(t[4], "a name far too long");
    ktd::pressNamed("kuxDataEntryOkButton");
  });
  // The hex field fails and keeps 255. The over-long name is stored cut to 8 characters but is not
  // counted, which leaves three conversions; in the second run both count, giving 5.
  EXPECT_EQ(KuxScanf(format, &big, &small, &precise, &hex, name), 3);
  EXPECT_EQ(big, 123456789);
  EXPECT_EQ(small, -300);
  EXPECT_DOUBLE_EQ(precise, 0.125);
  EXPECT_EQ(hex, 255);
  EXPECT_STREQ(name, "a name f");  // at most the field's 8 characters
  ktd::queue([] {
    std::vector<KuxElement*> t = ktd::findAll(dialogOf("kuxDataEntryOkButton"), kuxKindText);
    ktd::typeValue(t[3], "0x1F");
    ktd::pressNamed("kuxDataEntryOkButton");
  });
  EXPECT_EQ(KuxScanf(format, &big, &small, &precise, &hex, name), 5);
  EXPECT_EQ(hex, 31);
}

TEST_F(KuxDialogs, ScanfCancelAndBadFormats) {
  int dx = 7;
  float factor = 1.5f;
  KuxSetLanguage("PORTUGUESE");
  ktd::queue([] {
    EXPECT_STREQ(KuxGetAttribute(KuxGetHandle("kuxDataEntryCancelButton"), "TITLE"), "Cancela");
    std::vector<KuxElement*> t = ktd::findAll(dialogOf("kuxDataEntryOkButton"), kuxKindText);
    ktd::typeValue(t[0], "99");
    ktd::pressNamed("kuxDataEntryCancelButton");
  });
  EXPECT_EQ(KuxScanf("T\ndx %20.10%d\nFactor %20.10%f\n", &dx, &factor), -1);
  // Cancel stores nothing, so the 99 typed into the field never reaches dx.
  EXPECT_EQ(dx, 7);
  const char* const bad[] = {
      "no fields at all",
      "Title only\n",
      "T\nno percent\n",
      "T\nx %20%d\n",          // only one number
      "T\nx %20.10\n",         // no conversion
      "T\nx %20.10%p\n",       // a conversion of another kind
      "T\nx %0.10%d\n",        // a field of no characters
      "T\nx %-5.10%d\n",
      "T\nx %20.10%d%s\n",     // two conversions for one variable
      "T\nx %20.10%*d\n",
      "T\nx %20.10%ls\n",      // the variable is a char array, never a wide string
      "T\nx %20.10%hs\n",
      "T\nx %20.10%lls\n",
      "T\nx %20.10%zs\n",
      "T\nx %20.10%d",         // the last field has no line feed: no field
  };
  ktd::placements().clear();
  // Every malformed format returns -1 at once.
  for (const char* f : bad) EXPECT_EQ(KuxScanf(f, &dx, &factor), -1) << f;
  EXPECT_EQ(KuxScanf(nullptr), -1);
  // No bad format ever led to a shown dialog.
  EXPECT_TRUE(ktd::placements().empty());  // no dialog was shown
}

TEST_F(KuxDialogs, DataEntryKeys) {
  const struct {
    int key;
    int result;
  } cases[] = {{K_CR, K_TAB}, {K_TAB, K_TAB}, {K_DOWN, K_TAB}, {K_UP, K_sTAB},
               {K_sTAB, K_sTAB}, {'a', KUX_DEFAULT}, {K_ESC, KUX_DEFAULT}};
  int value = 3;
  ktd::queue([&] {
    KuxElement* text = ktd::findAll(dialogOf("kuxDataEntryOkButton"), kuxKindText)[0];
    // Enter, Tab and Down move on like Tab, while Up and Shift-Tab move back; other keys, Esc
    // included, get the default handling.
    for (const auto& c : cases) EXPECT_EQ(ktd::typeKey(text, c.key), c.result) << c.key;
    EXPECT_STREQ(KuxGetAttribute(text, "VALUE"), "");  // Esc emptied the field
    ktd::pressNamed("kuxDataEntryOkButton");
  });
  // The field emptied by Esc does not convert, so the result is 0 and value keeps 3.
  EXPECT_EQ(KuxScanf("T\nv%4.4%d\n", &value), 0);  // an empty field does not convert
  EXPECT_EQ(value, 3);
}

}  // namespace
