// Attribute rows on live Wine windows that the other tests leave unset: the
// tray icon, image toggles, image cursors, run-time window rows, text
// editing rows, getters in other units, and the dialog's owner and class.
#include <string>
#include <vector>

#include "kuxwin_fixture.h"
#include "gl_probe.h"
#include "win_probe.h"
#include "win_input.h"

namespace {

// Keeps the dialogs and images each test makes, so dialogs are freed in TearDown and images can be
// freed by the test.
class KuxwinRows : public KuxwinTest {
 protected:
  // Dialogs in the order they were made.
  std::vector<KuxElement*> dialogs;
  KuxElement* dialogOf(std::vector<KuxElement*> children, const char* attributes = "") {
    // The list is taken by value, so the null end that KuxVboxv needs is added to a copy, not to
    // the caller's list.
    children.push_back(nullptr);
    KuxElement* d = KuxDialog(KuxVboxv(children.data()));
    // The attributes are set before TITLE, so a TITLE among them is replaced by "rows".
    KuxSetAttributes(d, attributes);
    KuxSetAttribute(d, "TITLE", "rows");
    dialogs.push_back(d);
    return d;
  }
  void showAt(KuxElement* d, int x) {
    // Every dialog is shown at the same y of 40; only x moves, so two dialogs can be placed side
    // by side.
    ASSERT_EQ(KuxShowXY(d, x, 40), 0);
    ASSERT_TRUE(winewait::until("the dialog shown", [&] { return probe::isVisible(wid(d)); }));
  }
  void TearDown() override {
    // Destroys in reverse, so a dialog made later, such as one owned by an earlier one, goes
    // before the dialog it refers to.
    for (auto d = dialogs.rbegin(); d != dialogs.rend(); ++d) KuxDestroy(*d);
    KuxwinTest::TearDown();
  }
  static std::string value(KuxElement* e, const char* name) {
    const char* v = KuxGetAttribute(e, name);
    // A missing attribute becomes "(null)", so EXPECT_EQ can compare it as a string and print it.
    return v ? v : "(null)";
  }
  // A 32 x 32 image in two colours, registered under the name.
  KuxElement* image(const char* name, unsigned char a, unsigned char b) {
    // Static so the pixels stay valid after KuxImage returns; the buffer is chosen by the low bit
    // of a.
    static unsigned char pixels[2][32 * 32];
    unsigned char* p = pixels[a & 1];
    // A checkerboard: where row plus column is odd the pixel is a, else b; i = 33 is row 1, column
    // 1, sum 2, so b.
    for (int i = 0; i < 32 * 32; ++i) p[i] = (i / 32 + i % 32) % 2 ? a : b;
    KuxElement* e = KuxImage(32, 32, p);
    KuxSetHandle(name, e);
    // Recorded, not destroyed in TearDown; a test frees them once nothing uses them, as
    // TrayIconAndTaskbar does.
    images.push_back(e);
    return e;
  }
  std::vector<KuxElement*> images;
};

TEST_F(KuxwinRows, TrayIconAndTaskbar) {
  KuxElement* face = image("tray_face", 1, 2);
  KuxElement* d = dialogOf({KuxLabel("tray")}, "TRAY=YES, TRAYTIP=hello");
  // Mapped without showing: TRAY=YES was set before there was a window, so the icon only exists if
  // the map applies it.
  ASSERT_EQ(KuxMap(d), 0);
  EXPECT_TRUE(probe::trayIconPresent(wid(d)));  // re-applied by the map
  KuxSetAttribute(d, "TRAYIMAGE", "tray_face");
  EXPECT_NE(kuxEnvGetAttribute(face, "KUXWIN_HICON_ICON"), nullptr);  // made as an icon
  KuxSetAttribute(d, "TRAY", "yes");  // only exactly YES adds
  EXPECT_FALSE(probe::trayIconPresent(wid(d)));
  KuxSetAttribute(d, "TRAY", "YES");
  EXPECT_TRUE(probe::trayIconPresent(wid(d)));
  KuxSetAttribute(d, "TRAY", "NO");
  EXPECT_FALSE(probe::trayIconPresent(wid(d)));

  // HIDETASKBAR is tested on a shown dialog, since its effect is read back as the window's
  // visibility.
  showAt(d, 40);
  KuxSetAttribute(d, "HIDETASKBAR", "YES");
  EXPECT_FALSE(probe::isVisible(wid(d)));
  KuxSetAttribute(d, "HIDETASKBAR", "NO");
  EXPECT_TRUE(probe::isVisible(wid(d)));
  KuxHide(d);
  // Images are freed after the dialog that used them is hidden; the dialog itself goes in
  // TearDown.
  for (KuxElement* i : images) KuxDestroy(i);
}

TEST_F(KuxwinRows, ImageTogglesAndTheInactiveToggle) {
  KuxElement* up = image("toggle_up", 1, 2);
  KuxElement* down = image("toggle_down", 3, 4);
  KuxElement* grey = image("toggle_grey", 7, 8);
  KuxElement* first = KuxText(nullptr);  // takes the start focus
  KuxElement* toggle = KuxToggle(nullptr, nullptr);
  KuxSetAttributes(toggle, "IMAGE=toggle_up, IMPRESS=toggle_down, IMINACTIVE=toggle_grey");
  KuxElement* d = dialogOf({first, toggle});
  showAt(d, 40);
  void* w = wid(toggle);
  // True when the button holds the bitmap handle that the toolkit stored on that image.
  auto shown = [&](KuxElement* im) { return probe::buttonBitmap(w) == kuxEnvGetAttribute(im, "KUXWIN_HBITMAP"); };
  EXPECT_TRUE(probe::style(w) & 0x1080);  // BS_BITMAP | BS_PUSHLIKE
  EXPECT_TRUE(probe::style(w) & 0x8000);  // BS_FLAT with IMPRESS
  EXPECT_TRUE(shown(up));
  KuxSetAttribute(toggle, "VALUE", "ON");
  // IMAGE is set again after VALUE=ON, and the checked toggle then shows the IMPRESS image, not
  // IMAGE.
  KuxSetAttribute(toggle, "IMAGE", "toggle_up");
  EXPECT_TRUE(shown(down));  // checked with IMPRESS

  KuxSetAttribute(toggle, "ACTIVE", "NO");
  // With ACTIVE=NO the IMINACTIVE image is shown, while the window stays enabled.
  EXPECT_TRUE(shown(grey));
  EXPECT_TRUE(probe::isEnabled(w));  // the inactive procedure swallows input instead
  probe::Rect r = probe::clientRect(w);
  KuxSetFocus(first);
  // A real click in the centre of the inactive toggle.
  input::click(w, r.width() / 2, r.height() / 2);
  input::type("q");  // lands in the text once the click was handled, the focus kept
  EXPECT_TRUE(winewait::until("the typed q in the text", [&] { return value(first, "VALUE") == "q"; }));
  // VALUE stays ON, so the inactive toggle ignored the click.
  EXPECT_EQ(value(toggle, "VALUE"), "ON");
  // A BM_CLICK sent straight to the window returns 0 and also leaves the value as it was.
  EXPECT_EQ(probe::send(w, 0xF5 /* BM_CLICK */, 0, 0), 0);
  EXPECT_EQ(value(toggle, "VALUE"), "ON");

  KuxSetAttribute(toggle, "ACTIVE", "YES");
  // Back to active, the toggle is still ON, so it shows the pressed image again.
  EXPECT_TRUE(shown(down));
  input::click(w, r.width() / 2, r.height() / 2);
  // Now a real click is taken, and the value turns OFF.
  EXPECT_TRUE(winewait::until("the toggle off", [&] { return value(toggle, "VALUE") == "OFF"; }));
  KuxHide(d);
}

TEST_F(KuxwinRows, CursorFromAnImageWithItsHotSpot) {
  const struct {
    const char* hotspot;
    int x, y;
  } cases[] = {{"5:7", 5, 7}, {nullptr, 0, 0}};
  KuxElement* canvas = KuxCanvas(nullptr);
  KuxElement* d = dialogOf({canvas});
  ASSERT_EQ(KuxMap(d), 0);
  for (const auto& c : cases) {
    // Each case uses its own name, so the canvas's CURSOR changes between cases.
    KuxElement* pointer = image(c.hotspot ? "cursor_hot" : "cursor_plain", 1, 2);
    KuxSetAttribute(pointer, "HOTSPOT", c.hotspot);
    KuxSetAttribute(canvas, "CURSOR", c.hotspot ? "cursor_hot" : "cursor_plain");
    // The canvas cursor is read from its window class and must be the handle stored on the image
    // as its cursor.
    void* cursor = probe::classCursor(wid(canvas));
    EXPECT_EQ(cursor, kuxEnvGetAttribute(pointer, "KUXWIN_HICON_CURSOR")) << c.x;
    probe::HotSpot h = probe::cursorHotSpot(cursor);
    EXPECT_TRUE(h.isCursor);
    EXPECT_EQ(h.x, c.x);
    EXPECT_EQ(h.y, c.y);
  }
}

TEST_F(KuxwinRows, WindowRowsAtRunTime) {
  KuxElement* text = KuxText(nullptr);
  KuxElement* label = KuxLabel("MMMMMMMM");
  KuxElement* right = KuxLabel("r");
  KuxElement* centred = KuxText(nullptr);
  KuxSetAttribute(right, "ALIGNMENT", "ARIGHT");
  KuxSetAttribute(centred, "ALIGNMENT", "ACENTER");
  KuxSetAttribute(label, "FGCOLOR", "255 0 0");
  KuxElement* box = KuxVbox(text, label, right, centred, nullptr);
  KuxElement* d = dialogOf({box});
  showAt(d, 40);
  // The low two bits of the style hold the alignment: 2 for the right label, 1 for the centred
  // text, 0 for the plain text.
  EXPECT_EQ(probe::style(wid(right)) & 3, 2u);    // SS_RIGHT
  EXPECT_EQ(probe::style(wid(centred)) & 3, 1u);  // ES_CENTER
  EXPECT_EQ(probe::style(wid(text)) & 3, 0u);

  KuxSetAttribute(text, "BORDER", "NO");
  // BORDER=NO clears WS_BORDER on the live window.
  EXPECT_FALSE(probe::style(wid(text)) & probe::ws::Border);
  KuxSetAttribute(text, "VISIBLE", "NO");
  KuxSetAttribute(text, "BORDER", "YES");  // shown again as well
  EXPECT_TRUE(probe::style(wid(text)) & probe::ws::Border);
  // Setting BORDER again on the hidden text leaves it visible, as the comment above says.
  EXPECT_TRUE(probe::isVisible(wid(text)));

  // The new colour is painted before the setter returns.
  ASSERT_TRUE(winewait::until("the label painted red", [&] { return probe::paintedPixels(wid(label), 0xff0000) > 0; }));
  KuxSetAttribute(label, "FGCOLOR", "0 0 255");
  // Checked with no wait, right after the setter, to show that the colour was painted before it
  // returned.
  EXPECT_GT(probe::paintedPixels(wid(label), 0x0000ff), 0);
  // No red pixel is left, so the whole label was repainted, not part of it.
  EXPECT_EQ(probe::paintedPixels(wid(label), 0xff0000), 0);

  // ALIGNMENT on a box lays the dialog out again at the size it has.
  probe::resize(wid(d), 500, 300);
  KuxSetAttribute(box, "ALIGNMENT", "ACENTER");
  probe::Rect client = probe::clientRect(wid(d));
  // RASTERSIZE equals the client size after the resize, so the new layout kept the size the dialog
  // has.
  EXPECT_EQ(value(d, "RASTERSIZE"), std::to_string(client.width()) + "x" + std::to_string(client.height()));

  // BRINGFRONT takes the foreground from another dialog; only exactly YES.
  KuxElement* other = dialogOf({KuxLabel("other")});
  showAt(other, 400);
  ASSERT_TRUE(winewait::until("the other dialog in front", [&] { return probe::foreground() == wid(other); }));
  KuxSetAttribute(d, "BRINGFRONT", "yes");
  // Lowercase "yes" leaves the foreground with the other dialog.
  EXPECT_EQ(probe::foreground(), wid(other));
  KuxSetAttribute(d, "BRINGFRONT", "YES");
  // The foreground change is waited for, not read at once.
  EXPECT_TRUE(winewait::until("the dialog back in front", [&] { return probe::foreground() == wid(d); }));
  KuxHide(other);
  KuxHide(d);
}

TEST_F(KuxwinRows, TextEditingRowsAndTheStartFocus) {
  KuxElement* first = KuxText(nullptr);
  KuxElement* multi = KuxMultiLine(nullptr);
  KuxElement* start = KuxText(nullptr);
  KuxSetAttribute(multi, "SIZE", "120x40");
  KuxSetHandle("start_here", start);
  KuxElement* d = dialogOf({first, multi, start}, "STARTFOCUS=start_here");
  ASSERT_EQ(KuxMap(d), 0);
  // Mapped first, then shown through VISIBLE, and the focus must reach the text named by
  // STARTFOCUS.
  KuxSetAttribute(d, "VISIBLE", "YES");
  EXPECT_TRUE(winewait::until("the focus on the start text", [&] { return input::focus() == wid(start); }));

  KuxSetAttribute(multi, "VALUE", "a\tb");
  // Index 2 is the b after the tab, so its x grows with the tab's width.
  int before = probe::posFromChar(wid(multi), 2);
  KuxSetAttribute(multi, "TABSIZE", "40");
  int after = probe::posFromChar(wid(multi), 2);
  EXPECT_GT(after, before) << "a wider tab moves the b";
  KuxSetAttribute(multi, "TABSIZE", "4");
  // A smaller TABSIZE moves the b back to the left of where the 40 tab put it.
  EXPECT_LT(probe::posFromChar(wid(multi), 2), after);

  KuxSetAttribute(multi, "VALUE", "abcd");
  KuxSetAttribute(multi, "SELECTION", "1,2:1,4");  // "bc"
  KuxSetAttribute(multi, "INSERT", "X\nY");
  // The selected "bc" is replaced, and the edit control holds the line break as \r\n.
  EXPECT_EQ(probe::text(wid(multi)), "aX\r\nYd");
  KuxSetAttribute(multi, "CARET", "1,1");
  // INSERT with no value adds nothing at the caret, and VALUE gives the line break back as \n.
  KuxSetAttribute(multi, "INSERT", nullptr);
  EXPECT_EQ(value(multi, "VALUE"), "aX\nYd");

  const struct {
    const char* value;
    bool readOnly;
  } cases[] = {{"YES", true}, {"yes", false}, {"YES", true}, {"NO", false}};
  for (const auto& c : cases) {
    KuxSetAttribute(first, "READONLY", c.value);
    EXPECT_EQ((probe::style(wid(first)) & 0x800) != 0, c.readOnly) << c.value;  // ES_READONLY
  }
  KuxHide(d);
}

TEST_F(KuxwinRows, GettersInOtherUnits) {
  KuxElement* button = KuxButton("b", nullptr);
  KuxElement* canvas = KuxCanvas(nullptr);
  KuxElement* list = KuxList(nullptr);
  KuxElement* drop = KuxList(nullptr);
  KuxSetAttributes(button, "SIZE=40x16");
  KuxSetAttributes(canvas, "RASTERSIZE=120x80, BORDER=YES");
  KuxSetAttributes(drop, "DROPDOWN=YES, 1=one");
  KuxElement* d = dialogOf({button, canvas, list, drop});
  EXPECT_EQ(value(canvas, "DRAWSIZE"), "(null)");  // not mapped
  EXPECT_EQ(value(drop, "DROPDOWN"), "YES");      // the table
  showAt(d, 70);
  EXPECT_EQ(value(button, "SIZE"), "40x16");  // pixels back to character units
  probe::Rect client = probe::clientRect(wid(canvas));
  EXPECT_EQ(value(canvas, "DRAWSIZE"), std::to_string(client.width()) + "x" + std::to_string(client.height()));
  // The canvas border takes room inside its raster size, so the drawing area is smaller.
  EXPECT_NE(value(canvas, "DRAWSIZE"), value(canvas, "RASTERSIZE"));  // inside the border
  EXPECT_EQ(value(list, "DROPDOWN"), "NO");
  KuxSetAttribute(list, "DROPDOWN", "YES");  // the window decides once mapped
  EXPECT_EQ(value(list, "DROPDOWN"), "NO");
  // The list made with DROPDOWN=YES before mapping still reports YES.
  EXPECT_EQ(value(drop, "DROPDOWN"), "YES");
  probe::Rect b = probe::windowRect(wid(button));
  // X and Y are the screen coordinates of the window's top-left corner, for a child as for the
  // dialog.
  EXPECT_EQ(value(button, "X"), std::to_string(b.left));
  EXPECT_EQ(value(button, "Y"), std::to_string(b.top));
  probe::Rect outer = probe::windowRect(wid(d));
  EXPECT_EQ(value(d, "X"), std::to_string(outer.left));
  EXPECT_EQ(value(d, "Y"), std::to_string(outer.top));
  KuxHide(d);
}

TEST_F(KuxwinRows, NativeParentAndSaveBits) {
  KuxElement* owner = dialogOf({KuxLabel("owner")});
  ASSERT_EQ(KuxMap(owner), 0);
  KuxElement* owned = dialogOf({KuxLabel("owned")});
  // NATIVEPARENT gets the owner's window handle and is set before the owned dialog is mapped.
  KuxSetAttribute(owned, "NATIVEPARENT", static_cast<const char*>(wid(owner)));
  KuxElement* plain = dialogOf({KuxLabel("plain")}, "WIN_SAVEBITS=NO");
  ASSERT_EQ(KuxMap(owned), 0);
  ASSERT_EQ(KuxMap(plain), 0);
  EXPECT_EQ(probe::owner(wid(owned)), wid(owner));
  EXPECT_EQ(probe::owner(wid(plain)), nullptr);
  // This is a class style, so owned and plain differ here only if the toolkit registers them under
  // different window classes.
  EXPECT_TRUE(probe::classStyle(wid(owned)) & probe::CsSaveBits);
  EXPECT_FALSE(probe::classStyle(wid(plain)) & probe::CsSaveBits);
}

}  // namespace
