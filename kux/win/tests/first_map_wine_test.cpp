// The first map of a program, in a program of its own: control ids start at
// 51 only there, whatever tests ran before it elsewhere.
#include <string>
#include <vector>

#include "every_kind.h"
#include "kuxwin_fixture.h"

namespace {

using KuxwinFirstMap = KuxwinTest;
using probe::Rect;

TEST_F(KuxwinFirstMap, EveryKindGetsItsClassStyleIdAndRectangle) {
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

}  // namespace
