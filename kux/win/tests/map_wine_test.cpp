// Native windows per kind: classes, styles, control ids, rectangles, menus,
// dialog styles and placement, read back through Wine.
#include <string>
#include <vector>

#include "every_kind.h"
#include "kuxwin_fixture.h"

namespace {

using KuxwinMap = KuxwinTest;
using probe::Rect;

// The owner dialog is registered under the name "owner" so that the PARENTDIALOG attribute in the
// cases can refer to it.
TEST_F(KuxwinMap, DialogStyles) {
  KuxElement* owner = KuxDialog(KuxFill());
  KuxSetHandle("owner", owner);
  const char* noBoxes = "MAXBOX=NO, MINBOX=NO, MENUBOX=NO, RESIZE=NO";
  // A caption is the border bit and the dialog-frame bit: its absence is the latter's.
  const unsigned long dialogFrame = probe::ws::Caption & ~probe::ws::Border;
  // In each case every bit in set must be on and every bit in clear off. Every bit in exSet must
  // be on in the extended style. owned tells whether the native owner is the owner dialog's
  // window.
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
  // Each case maps a fresh dialog without showing it, and destroys it before the next case.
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
  // The owner is destroyed last, after every dialog it owned is gone.
  KuxDestroy(owner);
}

TEST_F(KuxwinMap, RightBottomPlacesTheOuterRectangleInTheCorner) {
  // Large enough that the system's minimum size of a captioned window plays no part.
  KuxElement* d = KuxDialog(KuxButton("corner", nullptr));
  KuxSetAttributes(d, "TITLE=corner, RASTERSIZE=300x200");
  ASSERT_EQ(KuxShowXY(d, KUX_RIGHT, KUX_BOTTOM), 0);
  Rect r = probe::windowRect(wid(d));
  // The outer rectangle, frame included, must end exactly at the right and bottom edges, 1920 and
  // 1200.
  EXPECT_EQ(r.right, 1920);
  EXPECT_EQ(r.bottom, 1200);
  EXPECT_TRUE(probe::isVisible(wid(d)));
  KuxHide(d);
  KuxDestroy(d);
}

TEST_F(KuxwinMap, ZboxShowsOnlyTheNamedChild) {
  KuxElement* a = KuxButton("a", nullptr);
  KuxElement* b = KuxButton("b", nullptr);
  // Naming the children lets the zbox's VALUE choose one by its handle name.
  KuxSetHandle("zb_a", a);
  KuxSetHandle("zb_b", b);
  KuxElement* z = KuxZbox(a, b, nullptr);
  KuxSetAttribute(z, "VALUE", "zb_b");
  KuxElement* d = KuxDialog(z);
  ASSERT_EQ(KuxShow(d), 0);
  EXPECT_FALSE(probe::style(wid(a)) & probe::ws::Visible);
  EXPECT_TRUE(probe::style(wid(b)) & probe::ws::Visible);
  // A new VALUE on a shown zbox swaps the visible child at once, with no flush in between.
  KuxSetAttribute(z, "VALUE", "zb_a");
  EXPECT_TRUE(probe::style(wid(a)) & probe::ws::Visible);
  EXPECT_FALSE(probe::style(wid(b)) & probe::ws::Visible);
  KuxHide(d);
  KuxDestroy(d);
}

TEST_F(KuxwinMap, DestroyLeavesNoWindowOrClass) {
  // The test counts the thread's windows beforehand, so any windows left by earlier work do not
  // affect the final comparison.
  int before = probe::threadWindowCount();
  EveryKind k;
  ASSERT_EQ(KuxShow(k.dialog), 0);
  std::vector<void*> windows;
  for (KuxElement* e : {k.label, k.button, k.text, k.multi, k.list, k.drop, k.toggle, k.first,
                        k.second, k.canvas, k.titled, k.plain, k.inPlain, k.dialog})
    windows.push_back(wid(e));
  // Class names and the menu handle are read while the windows still exist; once the dialog is
  // destroyed they cannot be looked up.
  std::string dialogClass = probe::className(wid(k.dialog));
  std::string canvasClass = probe::className(wid(k.canvas));
  void* bar = wid(k.menu);
  EXPECT_TRUE(probe::classRegistered(dialogClass.c_str()));
  EXPECT_TRUE(probe::classRegistered(canvasClass.c_str()));
  KuxHide(k.dialog);
  KuxDestroy(k.dialog);
  for (void* w : windows) EXPECT_FALSE(probe::isWindow(w));
  EXPECT_FALSE(probe::isMenu(bar));
  // Destroying the dialog frees the native menu and clears the menu element's handle. The element
  // itself survives and is destroyed on its own below.
  EXPECT_EQ(k.menu->nativeHandle, nullptr);
  EXPECT_FALSE(probe::classRegistered(dialogClass.c_str()));
  EXPECT_FALSE(probe::classRegistered(canvasClass.c_str()));
  EXPECT_EQ(probe::threadWindowCount(), before);
  KuxDestroy(k.menu);
}

}  // namespace
