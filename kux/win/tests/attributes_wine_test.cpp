// Attribute setters and getters on live Wine controls: values, lists, text
// editing, menus, scroll bars, fonts, tooltips, cursors, z-order, full screen.
#include <string>
#include <vector>

#include "kuxwin_fixture.h"

namespace {

class KuxwinAttributes : public KuxwinTest {
 protected:
  // Set by mapped() or directly by a test, so TearDown destroys the dialog.
  KuxElement* dialog = nullptr;
  // Maps a dialog holding the elements (in a vbox) and returns it.
  KuxElement* mapped(std::vector<KuxElement*> elements) {
    // The vector is null-terminated, as KuxVboxv expects.
    elements.push_back(nullptr);
    dialog = KuxDialog(KuxVboxv(elements.data()));
    KuxSetAttribute(dialog, "TITLE", "attributes");
    EXPECT_EQ(KuxMap(dialog), 0);
    return dialog;
  }
  void TearDown() override {
    if (dialog) KuxDestroy(dialog);
    KuxwinTest::TearDown();
  }
  static std::string value(KuxElement* e, const char* name) {
    const char* v = KuxGetAttribute(e, name);
    // "(null)" stands for a null getter result, so it can be compared as a string.
    return v ? v : "(null)";
  }
  static std::pair<long long, long long> selection(KuxElement* e) {
    // EM_GETSEL packs the start in the low 16 bits and the end in the next 16.
    long long both = probe::send(wid(e), probe::msg::EditGetSel, 0, 0);
    return {both & 0xFFFF, (both >> 16) & 0xFFFF};
  }
};

TEST_F(KuxwinAttributes, TextValuesCaretAndSelection) {
  KuxElement* text = KuxText(nullptr);
  KuxElement* multi = KuxMultiLine(nullptr);
  KuxSetAttribute(text, "VALUE", "before");
  // Before mapping, the value lives only in the element's table.
  EXPECT_EQ(value(text, "VALUE"), "before");  // unmapped: the table
  mapped({text, multi});
  EXPECT_EQ(probe::text(wid(text)), "before");
  KuxSetAttribute(text, "VALUE", nullptr);
  EXPECT_EQ(value(text, "VALUE"), "");  // mapped and empty
  KuxSetAttribute(text, "VALUE", "abcdef");
  KuxSetAttribute(text, "SELECTION", "2:4");
  // The 1-based "2:4" becomes 0-based indexes 1 and 3.
  EXPECT_EQ(selection(text), (std::pair<long long, long long>{1, 3}));
  EXPECT_EQ(value(text, "SELECTION"), "2:4");
  EXPECT_EQ(value(text, "SELECTEDTEXT"), "bc");
  KuxSetAttribute(text, "SELECTION", "0:3");  // numbers below 1 are ignored
  EXPECT_EQ(value(text, "SELECTION"), "2:4");
  KuxSetAttribute(text, "CARET", "3");
  EXPECT_EQ(value(text, "CARET"), "3");
  KuxSetAttribute(text, "NC", "5");
  EXPECT_EQ(probe::send(wid(text), probe::msg::EditGetLimitText, 0, 0), 5);

  KuxSetAttribute(multi, "VALUE", "a\nb");
  EXPECT_EQ(probe::text(wid(multi)), "a\r\nb");
  EXPECT_EQ(value(multi, "VALUE"), "a\nb");
  KuxSetAttribute(multi, "APPEND", "c");
  EXPECT_EQ(value(multi, "VALUE"), "a\nb\nc");
  KuxSetAttribute(multi, "CARET", "99,1");  // past the last line: its end
  EXPECT_EQ(value(multi, "CARET"), "3,2");
  KuxSetAttribute(multi, "SELECTION", "1,1:2,2");
  EXPECT_EQ(value(multi, "SELECTION"), "1,1:2,2");
  // The selection covers "a\r\nb", which reads back with a bare line feed.
  EXPECT_EQ(value(multi, "SELECTEDTEXT"), "a\nb");
  KuxSetAttribute(multi, "VALUE", nullptr);
  KuxSetAttribute(multi, "APPEND", "b");
  // Appending to an empty value still inserts the newline first.
  EXPECT_EQ(value(multi, "VALUE"), "\nb");
}

TEST_F(KuxwinAttributes, TogglesAndMenuItems) {
  KuxElement* toggle = KuxToggle("t", nullptr);
  KuxElement* checked = KuxItem("Checked", nullptr);
  KuxElement* save = KuxItem("Save", nullptr);
  KuxElement* saveA = KuxItem("Save", nullptr);
  KuxElement* saveX = KuxItem("Save", nullptr);
  KuxSetAttribute(save, "KEY", "K_S");
  KuxSetAttribute(saveA, "KEY", "K_a");
  KuxSetAttribute(saveX, "KEY", "K_x");
  KuxElement* greyed = KuxItem("Greyed", nullptr);
  KuxSetAttribute(greyed, "ACTIVE", "NO");
  KuxSetAttribute(checked, "VALUE", "ON");
  KuxElement* menu = KuxMenu(checked, save, saveA, saveX, greyed, nullptr);
  KuxSetHandle("attrMenu", menu);
  KuxElement* d = mapped({toggle});
  KuxSetAttribute(d, "MENU", "attrMenu");
  void* bar = probe::windowMenu(wid(d));
  ASSERT_TRUE(probe::isMenu(bar));
  EXPECT_EQ(probe::menuLabels(bar),
            (std::vector<std::string>{"Checked", "&Save", "S&ave", "Save", "Greyed"}));
  EXPECT_TRUE(probe::menuState(bar, 0) & probe::mf::Checked);
  EXPECT_TRUE(probe::menuState(bar, 4) & probe::mf::Grayed);
  EXPECT_EQ(value(checked, "VALUE"), "ON");
  KuxSetAttribute(checked, "VALUE", "on");  // menu items take exactly "ON"
  EXPECT_FALSE(probe::menuState(bar, 0) & probe::mf::Checked);
  EXPECT_EQ(value(checked, "VALUE"), "OFF");
  KuxSetAttribute(greyed, "VALUE", "ON");  // checked but greyed reads OFF
  EXPECT_EQ(value(greyed, "VALUE"), "OFF");
  KuxSetAttribute(save, "TITLE", "Store");
  // The new title is built through kuxwinMenuLabel again, so it keeps the KEY mnemonic.
  EXPECT_EQ(probe::menuLabels(bar)[1], "&Store");

  KuxSetAttribute(toggle, "VALUE", "on");  // toggles take any case
  EXPECT_EQ(probe::send(wid(toggle), probe::msg::ButtonGetCheck, 0, 0), 1);
  EXPECT_EQ(value(toggle, "VALUE"), "ON");
  KuxSetAttribute(toggle, "VALUE", "maybe");
  EXPECT_EQ(value(toggle, "VALUE"), "OFF");
  KuxSetAttribute(d, "MENU", nullptr);
  KuxDestroy(menu);
}

TEST_F(KuxwinAttributes, ListItemsAndSelections) {
  KuxElement* list = KuxList(nullptr);
  KuxSetAttributes(list, "1=one, 2=two");
  KuxElement* multiple = KuxList(nullptr);
  KuxSetAttributes(multiple, "1=a, 2=b, 3=c, 4=d, MULTIPLE=YES");
  KuxElement* box = KuxVbox(list, nullptr);
  KuxElement* d = mapped({box, multiple});
  // "0" means no item is selected.
  EXPECT_EQ(value(list, "VALUE"), "0");  // nothing selected
  KuxSetAttribute(list, "5", "five");
  ASSERT_EQ(probe::send(wid(list), probe::msg::ListGetCount, 0, 0), 5);
  // Items 3 and 4 were padded with a single space to reach item 5.
  EXPECT_EQ(probe::listText(wid(list), 2), " ");
  EXPECT_EQ(probe::listText(wid(list), 3), " ");
  EXPECT_EQ(probe::listText(wid(list), 4), "five");
  // The item attribute set on the box reaches the list inside it.
  KuxSetAttribute(box, "3", "three");  // inherited down to the list
  EXPECT_EQ(probe::listText(wid(list), 2), "three");
  KuxSetAttribute(list, "0", "none");  // no item 0
  KuxSetAttribute(list, "-1", "none");
  EXPECT_EQ(probe::send(wid(list), probe::msg::ListGetCount, 0, 0), 5);
  KuxSetAttribute(list, "VALUE", "3");
  EXPECT_EQ(value(list, "VALUE"), "3");
  KuxSetAttribute(list, "2", nullptr);
  // Removing from item 2 leaves only item 1, and the stored single selection 3 is dropped.
  EXPECT_EQ(probe::send(wid(list), probe::msg::ListGetCount, 0, 0), 1);
  EXPECT_EQ(kuxEnvGetAttribute(list, "LISTSEL_KUXWIN"), nullptr);

  KuxSetAttribute(multiple, "VALUE", "+-+");
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(probe::send(wid(multiple), probe::msg::ListGetSel, i, 0) > 0, i % 2 == 0) << i;
  // The three-character selection is padded to the four items.
  EXPECT_STREQ(kuxEnvGetAttribute(multiple, "LISTSEL_KUXWIN"), "+-+-");
  EXPECT_EQ(value(multiple, "VALUE"), "+-+-");
  // Hidden and shown again, the selection stays.
  ASSERT_EQ(KuxShow(d), 0);
  KuxSetAttribute(multiple, "VISIBLE", "NO");
  EXPECT_FALSE(probe::isVisible(wid(multiple)));
  // While hidden, the list's selection is kept in its table as VALUE.
  EXPECT_STREQ(kuxEnvGetAttribute(multiple, "VALUE"), "+-+-");
  KuxSetAttribute(multiple, "VISIBLE", "YES");
  EXPECT_TRUE(probe::isVisible(wid(multiple)));
  EXPECT_EQ(value(multiple, "VALUE"), "+-+-");
  KuxHide(d);
}

TEST_F(KuxwinAttributes, ScrollBarsFromTheirRange) {
  KuxElement* canvas = KuxCanvas(nullptr);
  KuxSetAttributes(canvas, "SCROLLBAR=HORIZONTAL, SBV=YES, XMIN=0, XMAX=1, DX=0.1, POSX=0.5, RASTERSIZE=200x100");
  mapped({canvas});
  EXPECT_TRUE(probe::style(wid(canvas)) & probe::ws::HScroll);
  EXPECT_TRUE(probe::style(wid(canvas)) & probe::ws::VScroll);
  probe::ScrollInfo h = probe::scrollInfo(wid(canvas), true);
  // With XMIN 0 and XMAX 1, DX 0.1 becomes a page of 3000 and POSX 0.5 becomes position 15000.
  EXPECT_EQ(h.min, 1);
  EXPECT_EQ(h.max, 30000);
  EXPECT_EQ(h.page, 3000);
  EXPECT_EQ(h.pos, 15000);
  KuxSetAttribute(canvas, "DX", "2");
  KuxSetAttribute(canvas, "POSX", "0.5");
  h = probe::scrollInfo(wid(canvas), true);
  // A DX wider than the whole range gives the full page of 30000 and sets the position back to 1.
  EXPECT_EQ(h.page, 30000);
  EXPECT_EQ(h.pos, 1);
  KuxSetAttribute(canvas, "POSY", "0");
  EXPECT_EQ(probe::scrollInfo(wid(canvas), false).pos, 1);
}

TEST_F(KuxwinAttributes, FontsAreCachedAndNamed) {
  KuxElement* a = KuxLabel("a");
  KuxElement* b = KuxLabel("b");
  KuxElement* c = KuxLabel("c");
  KuxSetAttribute(a, "WINFONT", "Arial:BOLD:12");
  KuxSetAttribute(b, "WINFONT", "Arial:BOLD:12");
  mapped({a, b, c});
  EXPECT_NE(probe::font(wid(a)), nullptr);
  // Equal WINFONT strings share one font handle.
  EXPECT_EQ(probe::font(wid(a)), probe::font(wid(b)));  // one handle for both
  EXPECT_NE(probe::font(wid(a)), probe::font(wid(c)));
  KuxSetAttribute(c, "FONT", "COURIER_ITALIC_10");
  // The FONT name "COURIER_ITALIC_10" reads back in the "face:style:size" form.
  EXPECT_EQ(value(c, "FONT"), "Courier:ITALIC:10");
  EXPECT_EQ(value(c, "WINFONT"), "Courier:ITALIC:10");
  EXPECT_NE(probe::font(wid(c)), probe::font(wid(a)));
}

TEST_F(KuxwinAttributes, TooltipsOneToolPerWindow) {
  KuxElement* a = KuxButton("a", nullptr);
  KuxElement* b = KuxButton("b", nullptr);
  mapped({a, b});
  KuxSetAttribute(a, "TIP", "first");
  KuxSetAttribute(a, "TIP", "second");
  // Setting TIP again on the same window reuses its tool instead of adding a second one.
  EXPECT_EQ(probe::tooltipCount(), 1);
  KuxSetAttribute(b, "TIP", "other");
  EXPECT_EQ(probe::tooltipCount(), 2);
}

TEST_F(KuxwinAttributes, Cursors) {
  KuxElement* canvas = KuxCanvas(nullptr);
  mapped({canvas});
  const struct {
    const char* value;
    const char* cursor;
  } cases[] = {
      {"RESIZE_NE", "SIZENESW"}, {"RESIZE_SW", "SIZENESW"}, {"TEXT", "IBEAM"},
      {"CROSS", "CROSS"},        {"no such cursor", "ARROW"}, {"NULL", nullptr},
      {"NONE", nullptr},
  };
  for (const auto& c : cases) {
    KuxSetAttribute(canvas, "CURSOR", c.value);
    EXPECT_EQ(probe::classCursor(wid(canvas)), c.cursor ? probe::systemCursor(c.cursor) : nullptr)
        << c.value;
  }
}

TEST_F(KuxwinAttributes, TopmostFullScreenAndActive) {
  KuxElement* button = KuxButton("b", nullptr);
  KuxElement* d = KuxDialog(KuxVbox(button, nullptr));
  dialog = d;
  // TOPMOST set before the dialog is shown takes effect once it is mapped.
  KuxSetAttributes(d, "TITLE=top, TOPMOST=YES");  // set before the map
  ASSERT_EQ(KuxShow(d), 0);
  EXPECT_TRUE(probe::exStyle(wid(d)) & probe::wsex::TopMost);
  KuxSetAttribute(d, "TOPMOST", "NO");
  EXPECT_FALSE(probe::exStyle(wid(d)) & probe::wsex::TopMost);

  unsigned long style = probe::style(wid(d));
  KuxSetAttribute(d, "FULLSCREEN", "YES");
  EXPECT_EQ(probe::windowRect(wid(d)), (probe::Rect{0, 0, 1920, 1200}));
  EXPECT_EQ(value(d, "FULLSCREEN"), "YES");
  // A second "YES" keeps the style saved by the first one, so "NO" restores the original style.
  KuxSetAttribute(d, "FULLSCREEN", "YES");  // the first saved style stays
  KuxSetAttribute(d, "FULLSCREEN", "NO");
  EXPECT_EQ(probe::style(wid(d)), style);
  EXPECT_EQ(value(d, "FULLSCREEN"), "NO");
  KuxSetAttribute(d, "FULLSCREEN", "NO");  // not full screen: nothing changes
  EXPECT_EQ(probe::style(wid(d)), style);

  KuxSetAttribute(button, "ACTIVE", "NO");
  EXPECT_FALSE(probe::isEnabled(wid(button)));
  EXPECT_EQ(value(button, "ACTIVE"), "NO");
  // An unrecognised value such as "MAYBE" leaves the button enabled.
  KuxSetAttribute(button, "ACTIVE", "MAYBE");
  EXPECT_TRUE(probe::isEnabled(wid(button)));
  KuxHide(d);
}

TEST_F(KuxwinAttributes, GettersAndDefaults) {
  KuxElement* button = KuxButton("b", nullptr);
  KuxElement* label = KuxLabel("l");
  KuxElement* canvas = KuxCanvas(nullptr);
  KuxElement* box = KuxVbox(button, label, canvas, nullptr);
  KuxElement* d = mapped({box});
  probe::Rect client = probe::clientRect(wid(d));
  // A dialog's RASTERSIZE is its client size, while a control's RASTERSIZE is its window size.
  EXPECT_EQ(value(d, "RASTERSIZE"), std::to_string(client.width()) + "x" + std::to_string(client.height()));
  EXPECT_EQ(value(d, "rastersize"), value(d, "RASTERSIZE"));  // getters ignore case
  probe::Rect r = probe::windowRect(wid(button));
  EXPECT_EQ(value(button, "RASTERSIZE"), std::to_string(r.width()) + "x" + std::to_string(r.height()));
  EXPECT_EQ(value(label, "EXPAND"), "NO");
  EXPECT_EQ(value(box, "EXPAND"), "YES");
  EXPECT_EQ(value(canvas, "BGCOLOR"), "TRANSPARENT");
  EXPECT_EQ(value(canvas, "CURSOR"), "ARROW");
  // A control reads as not visible while its dialog is not shown.
  EXPECT_EQ(value(button, "VISIBLE"), "NO");  // the dialog is not shown
  // WID returns the handle pointer itself; the box has no window, so it reports its dialog's
  // handle.
  EXPECT_EQ(KuxGetAttribute(button, "WID"), static_cast<const char*>(button->nativeHandle));
  EXPECT_EQ(KuxGetAttribute(box, "WID"), static_cast<const char*>(d->nativeHandle));
  char conid[32];
  // CONID is the native handle formatted with "%p".
  snprintf(conid, sizeof conid, "%p", button->nativeHandle);
  EXPECT_EQ(value(button, "CONID"), conid);
}

}  // namespace
