/*
 * Drives a 181 by 181 colour browser through the test contexts and checks it by its pixels, its
 * RGB attribute and the change and drag callbacks it fires. open installs a context of the given
 * bit depth, registers the two callbacks by name and maps the browser in a dialog. press, release,
 * drag and key then stand in for user input, and picture reads back every pixel. The ring colours
 * are compared with a Python oracle file. The last test swaps the driver's default-attribute hook
 * to check how the shades are derived from a dialog background.
 */
#include "kuxctl/colorbrowser.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "kux_test_driver.h"
#include "kuxctl/color.h"
#include "vek_test_contexts.h"

namespace {

// One callback call: which callback fired and the colour it passed.
struct Report {
  std::string callback;
  int r, g, b;
  bool operator==(const Report&) const = default;
};
// Filled by both callbacks and cleared in open, so each test sees only its own reports.
std::vector<Report> reports;
int onChange(KuxElement*, unsigned char r, unsigned char g, unsigned char b) {
  reports.push_back({"change", r, g, b});
  return KUX_DEFAULT;
}
int onDrag(KuxElement*, unsigned char r, unsigned char g, unsigned char b) {
  reports.push_back({"drag", r, g, b});
  return KUX_DEFAULT;
}

using Picture = std::vector<vtc::Rgb>;

class ColorBrowserTest : public KuxTest {
 protected:
  // The callbacks must be registered under on_change and on_drag before the attribute string names
  // them.
  void open(int bits) {
    vtc::install(bits);
    kuxColorBrowserOpen();
    KuxSetFunction("on_change", KuxCallbackOf(onChange));
    KuxSetFunction("on_drag", KuxCallbackOf(onDrag));
    reports.clear();
    browser = KuxColorBrowser();
    KuxSetAttributes(browser, "CHANGE_CB=on_change,DRAG_CB=on_drag");
    dialog = KuxDialog(browser);
    KuxMap(dialog);
    vtc::resize(browser, 181, 181);
    vtc::mapped(browser);
    vtc::repaint(browser);
  }
  void TearDown() override {
    KuxDestroy(dialog);
    vtc::uninstall();
    KuxTest::TearDown();
  }
  // Pointer events take y from the top; the cases are in canvas coordinates.
  void press(int x, int y) { vtc::button(browser, '1', 1, x, 180 - y, "  1  "); }
  void release(int x, int y) { vtc::button(browser, '1', 0, x, 180 - y, "     "); }
  void drag(int x, int y) { vtc::motion(browser, x, 180 - y, "  1  "); }
  Picture picture() {
    Picture p;
    for (int y = 0; y < 181; ++y)
      for (int x = 0; x < 181; ++x) p.push_back(vtc::pixel(browser, x, y));
    return p;
  }
  std::string rgb() { return KuxGetAttribute(browser, "RGB"); }
  // True when the pixel is the channel-wise complement of the given colour, which is how cursors
  // show.
  bool inverted(int x, int y, vtc::Rgb under) {
    vtc::Rgb p = vtc::pixel(browser, x, y);
    return p == vtc::Rgb{255 - under.r, 255 - under.g, 255 - under.b};
  }
  KuxElement* browser = nullptr;
  KuxElement* dialog = nullptr;
};

// Each oracle line is x y r g b for a ring pixel. Every compared pixel must match to within one
// unit.
TEST_F(ColorBrowserTest, RingIsPythonsHlsOfItsAngle) {
  open(24);
  const std::string path = std::string(TELVANO_TEST_WORK_DIR) + "/ring.txt";
  const std::string cmd = std::string(TELVANO_PYTHON) + " " + TELVANO_TEST_SOURCE_DIR +
                          "/ring_oracle.py " + path;
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(path);
  int x, y, r, g, b, checked = 0;
  while (in >> x >> y >> r >> g >> b) {
    // Away from the ring cursor at hue 0, (171, 90).
    if (std::abs(x - 171) < 6 && std::abs(y - 90) < 6) continue;
    vtc::Rgb p = vtc::pixel(browser, x, y);
    ASSERT_NEAR(p.r, r, 1) << x << "," << y;
    ASSERT_NEAR(p.g, g, 1) << x << "," << y;
    ASSERT_NEAR(p.b, b, 1) << x << "," << y;
    ++checked;
  }
  // Fails if the oracle file was short or the cursor skip removed too much.
  EXPECT_GT(checked, 3500);
  // Ticks and rims in the shades of the default background.
  EXPECT_EQ(vtc::pixel(browser, 2, 90), (vtc::Rgb{128, 128, 128}));  // hue 180 tick, dark
  EXPECT_EQ(vtc::pixel(browser, 20, 20), (vtc::Rgb{192, 192, 192}));
}

// Presses at x=162 and x=180 on the centre row lie off the ring and must leave the colour and the
// reports untouched. A press at 163 lands on it. A press and release with no motion gives a single
// change report.
TEST_F(ColorBrowserTest, RingDragStartsOnlyOnTheRing) {
  open(24);
  KuxSetAttribute(browser, "RGB", "0 255 0");
  for (int x : {162, 180}) {
    press(x, 90);
    release(170, 90);
  }
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(rgb(), "0 255 0");
  press(163, 90);
  release(170, 90);
  EXPECT_EQ(reports, (std::vector<Report>{{"change", 255, 0, 0}}));
  EXPECT_EQ(rgb(), "255 0 0");
  // The cursor, centred on (171, 90), inverts the ring beside its centre.
  EXPECT_TRUE(inverted(170, 90, {255, 0, 0}));
  EXPECT_TRUE(inverted(172, 89, {255, 0, 2}));
  // Six pixels from the cursor centre the ring is no longer inverted.
  EXPECT_FALSE(inverted(165, 90, {255, 0, 0}));
}

// Each motion event reports a drag, even when the pointer sits on the centre and the colour does
// not change. Release then reports the change.
TEST_F(ColorBrowserTest, RingDragReportsEveryStepAndSurvivesTheCentre) {
  open(24);
  press(170, 90);
  drag(90, 171);  // hue 90
  drag(90, 90);   // the centre has no direction: the hue stays
  release(90, 90);
  ASSERT_EQ(reports.size(), 3u);
  // Hue 90 at full saturation and half lightness gives (127, 255, 0).
  EXPECT_EQ(reports[0], (Report{"drag", 127, 255, 0}));
  EXPECT_EQ(reports[1], reports[0]);
  EXPECT_EQ(reports[2].callback, "change");
  EXPECT_EQ(rgb(), "127 255 0");
}

// The release lies far right of the triangle and is clamped to its tip, which is pure red for hue
// 0.
TEST_F(ColorBrowserTest, TriangleDragEndsAtTheTip) {
  open(24);
  KuxSetAttribute(browser, "RGB", "128 128 128");
  press(100, 90);
  drag(120, 100);
  release(400, 90);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].callback, "drag");
  EXPECT_EQ(reports[1], (Report{"change", 255, 0, 0}));
  // The cursor stands on the tip (158, 90).
  Picture p = picture();
  // Setting the colour the cursor already shows must erase it and redraw it in the same place,
  // leaving every pixel the same.
  KuxSetAttribute(browser, "RGB", "255 0 0");  // same place: toggled off and on
  EXPECT_EQ(picture(), p);
}

// Each right arrow press reports once, and saturation never falls. After 120 presses the colour is
// held at the tip. A letter key reports nothing.
TEST_F(ColorBrowserTest, ArrowKeysStepInsideTheTriangle) {
  open(24);
  KuxSetAttribute(browser, "RGB", "128 128 128");
  float last = -1;
  for (int i = 0; i < 120; ++i) {
    vtc::key(browser, K_RIGHT);
    ASSERT_EQ(reports.size(), static_cast<std::size_t>(i + 1));
    float h, l, s;
    kuxRgbToHls(reports.back().r / 255.0f, reports.back().g / 255.0f, reports.back().b / 255.0f, &h,
                &l, &s);
    EXPECT_GE(s, last);
    last = s;
  }
  EXPECT_EQ(reports.back(), (Report{"change", 255, 0, 0}));  // held at the tip
  vtc::key(browser, 'a');
  EXPECT_EQ(reports.size(), 120u);
}

TEST_F(ColorBrowserTest, ArrowKeyCursorLeavesNoTrace) {
  open(24);
  KuxSetAttribute(browser, "RGB", "128 128 128");
  Picture before = picture();
  vtc::key(browser, K_RIGHT);
  EXPECT_NE(picture(), before);
  // Stepping back must restore the exact pixels, so the old cursor's inversion is fully undone.
  vtc::key(browser, K_LEFT);  // back where it was: the old cursor is gone
  EXPECT_EQ(picture(), before);
  vtc::key(browser, K_UP);
  vtc::key(browser, K_DOWN);
  EXPECT_EQ(picture(), before);
}

// A value with two numbers is ignored. Numbers out of range are clamped to 0 to 255. Setting the
// attribute fires no callback.
TEST_F(ColorBrowserTest, RgbAttribute) {
  open(24);
  EXPECT_EQ(rgb(), "255 0 0");
  KuxSetAttribute(browser, "RGB", "10 20");
  EXPECT_EQ(rgb(), "255 0 0");
  KuxSetAttribute(browser, "RGB", "300 -5 128");
  EXPECT_EQ(rgb(), "255 0 128");
  EXPECT_TRUE(reports.empty());
}

// The colour set on an unmapped browser must survive mapping and the first paint.
TEST_F(ColorBrowserTest, ColourSetBeforeMappingIsKept) {
  vtc::install(24);
  kuxColorBrowserOpen();
  KuxDestroy(KuxColorBrowser());  // never mapped: the leak checker watches it
  browser = KuxColorBrowser();
  KuxSetAttribute(browser, "RGB", "300 -5 128");
  KuxSetAttribute(browser, "RGB", "10 20");
  EXPECT_EQ(rgb(), "255 0 128");
  dialog = KuxDialog(browser);
  KuxMap(dialog);
  vtc::resize(browser, 181, 181);
  vtc::mapped(browser);
  vtc::repaint(browser);
  EXPECT_EQ(rgb(), "255 0 128");
  KuxSetAttribute(browser, "RGB", "0 255 0");
  EXPECT_EQ(rgb(), "0 255 0");
}

// The last colour is the starting red, so after three cursor moves the picture must equal the
// first one, and repainting must give the same again.
TEST_F(ColorBrowserTest, CursorsDrawnTwiceRestoreEveryPixel) {
  open(24);
  Picture before = picture();
  for (const char* colour : {"10 200 30", "0 0 255", "255 0 0"}) KuxSetAttribute(browser, "RGB", colour);
  Picture back = picture();
  // The triangle of hue 0 again, cursors where they were.
  EXPECT_EQ(back, before);
  vtc::repaint(browser);
  EXPECT_EQ(picture(), before);
}

// At 8 bits the browser sends a palette of 129 colours, the 125 cube plus four. Every pixel away
// from the two cursors must use one of these colours.
TEST_F(ColorBrowserTest, PaletteImagesUnderEightBits) {
  open(8);
  int count = 0;
  const VekColor* sent = vtc::lastPalette(browser, &count);
  ASSERT_EQ(count, 129);
  std::vector<vtc::Rgb> colours;
  for (int i = 0; i < count; ++i)
    colours.push_back({static_cast<int>(sent[i] >> 16 & 255), static_cast<int>(sent[i] >> 8 & 255),
                       static_cast<int>(sent[i] & 255)});
  auto inPalette = [&](vtc::Rgb p) {
    for (const auto& c : colours)
      if (c == p) return true;
    return false;
  };
  int outside = 0;
  for (int y = 0; y < 181; ++y)
    for (int x = 0; x < 181; ++x) {
      bool nearCursor = (std::abs(x - 171) < 5 && std::abs(y - 90) < 5) ||
                        (std::abs(x - 158) < 5 && std::abs(y - 90) < 5);
      if (!nearCursor && !inPalette(vtc::pixel(browser, x, y))) ++outside;
    }
  EXPECT_EQ(outside, 0);
  // A ring pixel of a hue between the cube's colours is dithered.
  EXPECT_TRUE(kuxColorDithering());
}

// Repaint, ring drag, triangle drag, arrow key and attribute set are each run once with another
// canvas active and once with none. After each run the same canvas must still be active.
TEST_F(ColorBrowserTest, CallbacksLeaveTheActiveCanvas) {
  open(24);
  VekCanvas other = vekCreateCanvasf(vekContextImageRgb(), "4x4");
  for (VekCanvas before : {other, static_cast<VekCanvas>(nullptr)}) {
    vekActivate(before);
    vtc::repaint(browser);
    press(170, 90);
    drag(90, 170);
    release(90, 170);
    press(100, 90);
    drag(110, 90);
    release(110, 90);
    vtc::key(browser, K_UP);
    KuxSetAttribute(browser, "RGB", "1 2 3");
    EXPECT_EQ(vekActiveCanvas(), before);
  }
  vekKillCanvas(other);
}

// State for defaultWithBackground. ktdDefault holds the driver's own lookup, so any query other
// than a dialog's BGCOLOR goes on to it.
const char* dialogBackground = nullptr;
const char* (*ktdDefault)(KuxElement*, const char*) = nullptr;
KuxDriver probeDriver;
const char* defaultWithBackground(KuxElement* e, const char* name) {
  if (e && e->kind == kuxKindDialog && std::string(name) == "BGCOLOR") return dialogBackground;
  return ktdDefault(e, name);
}

// A background that parses as a colour is used as is. Text that is not a colour falls back to grey
// 192 with light 223 and dark 128. The third reserved palette entry must be the dark shade.
TEST(ColorBrowserProbe, BackgroundThatIsNoColourIsTheUsualGrey) {
  struct Case {
    const char* background;
    KuxShade expected, light, dark;
  } cases[] = {
      {"10 20 30", {10, 20, 30}, {132, 137, 142}, {6, 12, 20}},
      {"no colour", {192, 192, 192}, {223, 223, 223}, {128, 128, 128}},
  };
  for (const Case& c : cases) {
    ktd::reset();
    ktd::install();
    // The driver is copied, its default-attribute hook is replaced, and the copy is installed
    // before KuxOpen so the browser sees the patched background.
    probeDriver = kuxDriver();
    ktdDefault = probeDriver.getDefaultAttribute;
    probeDriver.getDefaultAttribute = defaultWithBackground;
    dialogBackground = c.background;
    kuxSetDriver(&probeDriver);
    ASSERT_EQ(KuxOpen(), 0);
    vtc::install(24);
    kuxColorBrowserOpen();
    const KuxShades& s = kuxColorShades();
    EXPECT_EQ(s.background.red, c.expected.red) << c.background;
    EXPECT_EQ(s.background.blue, c.expected.blue) << c.background;
    EXPECT_EQ(s.light.green, c.light.green) << c.background;
    EXPECT_EQ(s.dark.blue, c.dark.blue) << c.background;
    VekColor* reserved;
    int n;
    kuxPaletteGetReserved(&reserved, &n);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(reserved[2], vekEncodeColor(c.dark.red, c.dark.green, c.dark.blue));
    // Closes the session so that the next case starts from a reset driver.
    vtc::uninstall();
    KuxClose();
  }
}

}  // namespace
