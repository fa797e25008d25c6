// Native windows per kind: classes, styles, control ids, rectangles, menus,
// dialog styles and placement, read back through Wine.
#include <string>
#include <vector>

#include "kuxwin_fixture.h"

namespace {

using KuxwinMap = KuxwinTest;
using probe::Rect;

struct EveryKind {
  KuxElement *menu, *open, *more, *save, *separator;
  KuxElement *label, *button, *text, *multi, *list, *drop, *toggle, *first, *second, *radio;
  KuxElement *canvas, *titled, *plain, *inPlain, *dialog;

  EveryKind() {
    open = KuxItem("Open", nullptr);
    save = KuxItem("Save", nullptr);
    more = KuxSubmenu("More", KuxMenu(save, nullptr));
    separator = KuxSeparator();
    menu = KuxMenu(open, more, separator, nullptr);
    KuxSetHandle("everyMenu", menu);
    label = KuxLabel("Label");
    button = KuxButton("Button", nullptr);
    text = KuxText(nullptr);
    multi = KuxMultiLine(nullptr);
    list = KuxList(nullptr);
    KuxSetAttributes(list, "1=one, 2=two, 3=three, VALUE=2");
    drop = KuxList(nullptr);
    KuxSetAttributes(drop, "1=a, 2=b, DROPDOWN=YES");
    toggle = KuxToggle("Toggle", nullptr);
    first = KuxToggle("First", nullptr);
    second = KuxToggle("Second", nullptr);
    radio = KuxRadio(KuxHbox(first, second, nullptr));
    canvas = KuxCanvas(nullptr);
    KuxSetAttribute(canvas, "RASTERSIZE", "100x50");
    titled = KuxFrame(canvas);
    KuxSetAttribute(titled, "TITLE", "Frame");
    inPlain = KuxLabel("in");
    plain = KuxFrame(inPlain);
    dialog = KuxDialog(KuxVbox(label, KuxHbox(button, toggle, nullptr), text, multi, list, drop,
                               radio, titled, plain, KuxFill(), nullptr));
    KuxSetAttributes(dialog, "TITLE=\"Every kind\", MENU=everyMenu");
  }
};

// The first map of the program: control ids start at 51.
TEST_F(KuxwinMap, EveryKindGetsItsClassStyleIdAndRectangle) {
  EveryKind k;
  ASSERT_EQ(KuxMap(k.dialog), 0);
  const unsigned long child = probe::ws::Child | probe::ws::Visible;
  const struct {
    KuxElement* e;
    const char* className;
    unsigned long style, exStyle;
    long long id;
  } cases[] = {
      {k.label, "KUXSTATIC", child, 0, 51},
      {k.button, "KUXBUTTON", child | probe::ws::TabStop | 11, 0, 52},
      {k.toggle, "KUXBUTTON", child | probe::ws::TabStop | 3, 0, 53},
      {k.text, "KUXEDIT", 0x400000C0 | probe::ws::Visible | probe::ws::TabStop | probe::ws::Border,
       probe::wsex::ClientEdge, 54},
      {k.multi, "KUXEDIT",
       0x400000C0 | 0x301004 | probe::ws::Visible | probe::ws::TabStop | probe::ws::Border,
       probe::wsex::ClientEdge, 55},
      {k.list, "KUXLISTBOX", 0x40A10001 | probe::ws::Visible, probe::wsex::ClientEdge, 56},
      {k.drop, "ComboBox", 0x40210003 | probe::ws::Visible, 0, 57},
      {k.first, "KUXBUTTON", child | probe::ws::TabStop | probe::ws::Group | 9, 0, 58},
      {k.second, "KUXBUTTON", child | probe::ws::TabStop | 9, 0, 59},
      {k.titled, "KUXBUTTON", child | 7, 0, 60},
      {k.canvas, "KUXCnv0", child | probe::ws::TabStop | probe::ws::Border, 0, 61},
      {k.plain, "KUXSTATIC", child | 0x12, 0, 62},
      {k.inPlain, "KUXSTATIC", child, 0, 63},
  };
  void* dialog = wid(k.dialog);
  for (const auto& c : cases) {
    void* w = wid(c.e);
    ASSERT_TRUE(probe::isWindow(w)) << c.className << " " << c.id;
    EXPECT_EQ(w, c.e->nativeHandle);  // WID is the raw handle
    EXPECT_EQ(probe::className(w), c.className) << c.id;
    // A list shows its vertical bar only when its items overflow, and the
    // system keeps the style bit in step with that.
    unsigned long systemBits = c.e->kind == kuxKindList ? static_cast<unsigned long>(probe::ws::VScroll) : 0ul;
    EXPECT_EQ(probe::style(w) & ~systemBits, c.style & ~systemBits)
        << c.className << " " << c.id << std::hex << " got " << probe::style(w) << " wanted " << c.style;
    EXPECT_EQ(probe::exStyle(w) & ~0x4ul, c.exStyle) << c.id;  // WS_EX_NOPARENTNOTIFY aside
    EXPECT_EQ(probe::controlId(w), c.id) << c.className;
    EXPECT_EQ(probe::parent(w), dialog) << c.id;
    Rect expected{c.e->x, c.e->y, c.e->x + c.e->currentWidth, c.e->y + c.e->currentHeight};
    Rect got = probe::rectInParent(w);
    if (c.e == k.drop) got.bottom = expected.bottom;  // a closed combo box keeps its own height
    EXPECT_EQ(got, expected) << c.className << " " << c.id;
  }
  EXPECT_EQ(probe::className(dialog), "KUX0");
  unsigned long style = probe::style(dialog);
  EXPECT_FALSE(style & probe::ws::Popup);
  for (unsigned long bit : {probe::ws::MaximizeBox, probe::ws::MinimizeBox, probe::ws::SysMenu,
                            probe::ws::ThickFrame, probe::ws::ClipSiblings, probe::ws::Caption})
    EXPECT_EQ(style & bit, bit) << std::hex << bit;
  Rect client = probe::clientRect(dialog);
  EXPECT_EQ(client.width(), k.dialog->currentWidth);
  EXPECT_EQ(client.height(), k.dialog->currentHeight);
  // The radio shows its first toggle checked; the list its item 2.
  EXPECT_EQ(probe::send(wid(k.first), probe::msg::ButtonGetCheck, 0, 0), 1);
  EXPECT_STREQ(KuxGetAttribute(k.radio, "VALUE"), nullptr);  // toggles have no names
  EXPECT_EQ(probe::send(wid(k.list), probe::msg::ListGetCurSel, 0, 0), 1);
  EXPECT_EQ(probe::send(wid(k.drop), probe::msg::ComboGetCurSel, 0, 0), 0);

  // Menu bar with a submenu; ids from 10 in build order.
  void* bar = probe::windowMenu(dialog);
  ASSERT_TRUE(probe::isMenu(bar));
  EXPECT_EQ(bar, wid(k.menu));
  EXPECT_EQ(probe::menuLabels(bar), (std::vector<std::string>{"Open", "More", ""}));
  EXPECT_EQ(probe::menuLabels(probe::subMenu(bar, 1)), (std::vector<std::string>{"Save"}));
  EXPECT_EQ(k.menu->menuId, 10);
  EXPECT_EQ(k.open->menuId, 11);
  EXPECT_EQ(k.more->menuId, 12);
  EXPECT_EQ(k.save->menuId, 14);  // the submenu's own menu took 13
  EXPECT_EQ(k.separator->menuId, 15);
  KuxDestroy(k.dialog);
  KuxDestroy(k.menu);
}

TEST_F(KuxwinMap, DialogStyles) {
  KuxElement* owner = KuxDialog(KuxFill());
  KuxSetHandle("owner", owner);
  const char* noBoxes = "MAXBOX=NO, MINBOX=NO, MENUBOX=NO, RESIZE=NO";
  // A caption is the border bit and the dialog-frame bit: its absence is the latter's.
  const unsigned long dialogFrame = probe::ws::Caption & ~probe::ws::Border;
  const struct {
    std::string attributes;
    unsigned long set, clear, exSet;
    bool owned;
  } cases[] = {
      // BORDER defaults to YES.
      {std::string(noBoxes) + ", BORDER=NO", probe::ws::Popup, probe::ws::Border | probe::ws::Caption, 0, false},
      {noBoxes, probe::ws::Popup | probe::ws::Border, dialogFrame, 0, false},
      {"MAXBOX=NO, MINBOX=NO, RESIZE=NO", probe::ws::SysMenu | probe::ws::Caption, probe::ws::Popup, 0, false},
      {std::string(noBoxes) + ", TITLE=t", probe::ws::Caption, probe::ws::Popup, 0, false},
      {"TITLE=t, PARENTDIALOG=owner", probe::ws::Popup | probe::ws::Caption, 0, 0, true},
      {"TITLE=t, PARENTDIALOG=owner, TOOLBOX=YES", probe::ws::Popup, 0, probe::wsex::ToolWindow, true},
      {std::string(noBoxes) + ", PARENTDIALOG=owner, BORDER=YES", probe::ws::Popup | probe::ws::Border,
       dialogFrame, 0, true},
      {"ACTIVE=NO", probe::ws::Disabled, 0, 0, false},
      {"CLIPCHILDREN=YES", probe::ws::ClipChildren | probe::ws::ClipSiblings, 0, 0, false},
      {"RESIZE=NO", probe::ws::ClipSiblings, probe::ws::ThickFrame, 0, false},
  };
  for (const auto& c : cases) {
    KuxElement* d = KuxDialog(KuxButton("b", nullptr));
    KuxSetAttributes(d, c.attributes.c_str());
    ASSERT_EQ(KuxMap(d), 0);
    unsigned long style = probe::style(wid(d));
    EXPECT_EQ(style & c.set, c.set) << c.attributes << std::hex << " style " << style;
    EXPECT_EQ(style & c.clear, 0ul) << c.attributes << std::hex << " style " << style;
    EXPECT_EQ(probe::exStyle(wid(d)) & c.exSet, c.exSet) << c.attributes;
    EXPECT_EQ(probe::owner(wid(d)), c.owned ? wid(owner) : nullptr) << c.attributes;
    KuxDestroy(d);
  }
  KuxDestroy(owner);
}

TEST_F(KuxwinMap, RightBottomPlacesTheOuterRectangleInTheCorner) {
  // Large enough that the system's minimum size of a captioned window plays no part.
  KuxElement* d = KuxDialog(KuxButton("corner", nullptr));
  KuxSetAttributes(d, "TITLE=corner, RASTERSIZE=300x200");
  ASSERT_EQ(KuxShowXY(d, KUX_RIGHT, KUX_BOTTOM), 0);
  Rect r = probe::windowRect(wid(d));
  EXPECT_EQ(r.right, 1920);
  EXPECT_EQ(r.bottom, 1200);
  EXPECT_TRUE(probe::isVisible(wid(d)));
  KuxHide(d);
  KuxDestroy(d);
}

TEST_F(KuxwinMap, ZboxShowsOnlyTheNamedChild) {
  KuxElement* a = KuxButton("a", nullptr);
  KuxElement* b = KuxButton("b", nullptr);
  KuxSetHandle("zb_a", a);
  KuxSetHandle("zb_b", b);
  KuxElement* z = KuxZbox(a, b, nullptr);
  KuxSetAttribute(z, "VALUE", "zb_b");
  KuxElement* d = KuxDialog(z);
  ASSERT_EQ(KuxShow(d), 0);
  EXPECT_FALSE(probe::style(wid(a)) & probe::ws::Visible);
  EXPECT_TRUE(probe::style(wid(b)) & probe::ws::Visible);
  KuxSetAttribute(z, "VALUE", "zb_a");
  EXPECT_TRUE(probe::style(wid(a)) & probe::ws::Visible);
  EXPECT_FALSE(probe::style(wid(b)) & probe::ws::Visible);
  KuxHide(d);
  KuxDestroy(d);
}

TEST_F(KuxwinMap, DestroyLeavesNoWindowOrClass) {
  int before = probe::threadWindowCount();
  EveryKind k;
  ASSERT_EQ(KuxShow(k.dialog), 0);
  std::vector<void*> windows;
  for (KuxElement* e : {k.label, k.button, k.text, k.multi, k.list, k.drop, k.toggle, k.first,
                        k.second, k.canvas, k.titled, k.plain, k.inPlain, k.dialog})
    windows.push_back(wid(e));
  std::string dialogClass = probe::className(wid(k.dialog));
  std::string canvasClass = probe::className(wid(k.canvas));
  void* bar = wid(k.menu);
  EXPECT_TRUE(probe::classRegistered(dialogClass.c_str()));
  EXPECT_TRUE(probe::classRegistered(canvasClass.c_str()));
  KuxHide(k.dialog);
  KuxDestroy(k.dialog);
  for (void* w : windows) EXPECT_FALSE(probe::isWindow(w));
  EXPECT_FALSE(probe::isMenu(bar));
  EXPECT_EQ(k.menu->nativeHandle, nullptr);
  EXPECT_FALSE(probe::classRegistered(dialogClass.c_str()));
  EXPECT_FALSE(probe::classRegistered(canvasClass.c_str()));
  EXPECT_EQ(probe::threadWindowCount(), before);
  KuxDestroy(k.menu);
}

}  // namespace
