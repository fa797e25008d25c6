/*
 * Tests the KuxGetColor dialog on the test driver with headless canvas contexts. Each test queues
 * closures with ktd::queue before calling KuxGetColor, and inside them dialog() is expected to
 * find the open dialog to inspect and edit it, ending with a button press or a close.
 * KuxGetColor's return (1 after the first button, 0 after Cancel or close) and the r, g, b it
 * leaves are checked after it returns. Helpers reach fields, canvases and buttons by their
 * position in tree order.
 */
#include "kuxctl/getcolor.h"

#include <string>
#include <vector>

#include "kux_test_driver.h"
#include "kuxctl/colorbrowser.h"
#include "vek_test_contexts.h"

namespace {

class GetColorTest : public KuxTest {
 protected:
  void SetUp() override {
    KuxTest::SetUp();
    vtc::install();
    KuxControlsOpen();
  }
  void TearDown() override {
    KuxTest::TearDown();  // closing the toolkit frees the dialog
    // The contexts are removed only after the toolkit has closed, the reverse of SetUp's order.
    vtc::uninstall();
  }

  static KuxElement* dialog() {
    // The dialog is picked from all open dialogs by holding a colour browser or a canvas and
    // having the localized "colorsel" title; null when none matches.
    for (KuxElement* d = kuxDialogListFirst(); d; d = kuxDialogListNext())
      if (ktd::findAll(d, "colorbrowser").size() || !ktd::findAll(d, kuxKindCanvas).empty()) {
        const char* title = KuxGetAttribute(d, "TITLE");
        if (title && kuxColorDlgLabel("colorsel") == std::string(title)) return d;
      }
    return nullptr;
  }
  // The six fields in tree order: red, green, blue, hue, lum, sat.
  static std::vector<KuxElement*> fields() { return ktd::findAll(dialog(), kuxKindText); }
  static std::string value(KuxElement* e) {
    const char* v = KuxGetAttribute(e, "VALUE");
    // An unset VALUE reads as "", so comparisons never build a string from null.
    return v ? v : "";
  }
  // In tree order the browser is the first canvas and the swatch the second.
  static KuxElement* browser() { return ktd::findAll(dialog(), kuxKindCanvas)[0]; }
  static KuxElement* swatch() { return ktd::findAll(dialog(), kuxKindCanvas)[1]; }
  // Index 0 is the button that makes KuxGetColor return 1; index 1 is Cancel.
  static KuxElement* button(int i) { return ktd::findAll(dialog(), kuxKindButton)[i]; }
  // What the Windows driver does when the dialog first shows: size, map and
  // paint its canvases.
  static void shown() {
    for (KuxElement* c : ktd::findAll(dialog(), kuxKindCanvas)) {
      // Each canvas gets the size layout already gave it, then is mapped and painted once.
      vtc::resize(c, c->currentWidth, c->currentHeight);
      vtc::mapped(c);
      vtc::repaint(c);
    }
  }
  static void enter(KuxElement* field) {
    KuxCallback f = KuxGetFunction(KuxGetAttribute(field, "K_CR"));
    ASSERT_NE(f, nullptr);
    // Calls the field's K_CR callback with K_CR, as pressing Return would; the test fails if no
    // callback is registered under that name.
    KuxCallbackAs<int (*)(KuxElement*, int)>(f)(field, K_CR);
  }
  // One key typed into a field through its mask; false when refused.
  static bool type(KuxElement* field, char key) {
    // The text is set to the old text plus the key before the mask is asked; on KUX_IGNORE it is
    // put back. For example, "25" plus '6' makes 256, which the 0–255 mask refuses, and the field
    // reads "25" again.
    std::string before = ktd::windowOf(field)->text;
    ktd::typeValue(field, (before + key).c_str());
    if (ktd::typeKey(field, key) != KUX_IGNORE) return true;
    ktd::typeValue(field, before.c_str());
    return false;
  }
};

TEST_F(GetColorTest, HlsFieldsEnteredGiveTheColourEverywhere) {
  unsigned char r = 10, g = 20, b = 30;
  ktd::queue([] {
    shown();
    auto f = fields();
    ktd::typeValue(f[3], "120");
    ktd::typeValue(f[4], "0.50");
    ktd::typeValue(f[5], "1");
    // HLS 120, 0.50, 1 is pure green, so the RGB fields, the browser and the swatch centre all
    // show 0 255 0.
    enter(f[5]);
    EXPECT_EQ(value(f[0]), "0");
    EXPECT_EQ(value(f[1]), "255");
    EXPECT_EQ(value(f[2]), "0");
    EXPECT_STREQ(KuxGetAttribute(browser(), "RGB"), "0 255 0");
    EXPECT_EQ(vtc::pixel(swatch(), 40, 25), (vtc::Rgb{0, 255, 0}));
    EXPECT_EQ(vtc::pixel(swatch(), 0, 25), (vtc::Rgb{128, 128, 128}));  // dark left edge
    EXPECT_EQ(vtc::pixel(swatch(), 40, 0), (vtc::Rgb{223, 223, 223}));  // light bottom
  });
  ktd::queue([] { ktd::press(button(0)); });
  EXPECT_EQ(KuxGetColor(KUX_LEFT, KUX_TOP, &r, &g, &b), 1);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g, 255);
  EXPECT_EQ(b, 0);
}

// The caller's 255 0 0 loads as hue 0, lum 0.50, sat 1.00.
TEST_F(GetColorTest, LoadedColourShowsInTheFieldsAndMasksHoldTheRange) {
  unsigned char r = 255, g = 0, b = 0;
  ktd::queue([] {
    shown();
    auto f = fields();
    EXPECT_EQ(value(f[0]), "255");
    EXPECT_EQ(value(f[1]), "0");
    EXPECT_EQ(value(f[2]), "0");
    EXPECT_EQ(value(f[3]), "0");
    EXPECT_EQ(value(f[4]), "0.50");
    EXPECT_EQ(value(f[5]), "1.00");
    ktd::typeValue(f[0], "");
    EXPECT_TRUE(type(f[0], '2'));
    EXPECT_TRUE(type(f[0], '5'));
    EXPECT_FALSE(type(f[0], '6'));
    EXPECT_TRUE(type(f[0], '5'));
    EXPECT_EQ(value(f[0]), "255");
    ktd::typeValue(f[3], "");
    EXPECT_TRUE(type(f[3], '3'));
    EXPECT_TRUE(type(f[3], '6'));
    EXPECT_FALSE(type(f[3], '0'));  // 359 at most
    ktd::typeValue(f[0], "12");
    // Red 12 alone gives lum (12/255 + 0) / 2 ≈ 0.0235, shown as "0.02".
    enter(f[0]);  // red 12, green 0, blue 0
    EXPECT_STREQ(KuxGetAttribute(browser(), "RGB"), "12 0 0");
    EXPECT_EQ(value(f[4]), "0.02");
  });
  ktd::queue([] { ktd::press(button(1)); });  // Cancel
  // Cancel returns 0 and leaves the caller's 255 0 0 untouched.
  EXPECT_EQ(KuxGetColor(KUX_LEFT, KUX_TOP, &r, &g, &b), 0);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
}

TEST_F(GetColorTest, CloseBoxLeavesTheCallersColour) {
  unsigned char r = 1, g = 2, b = 3;
  ktd::queue([] {
    shown();
    // For 1 2 3, blue is the maximum and red the minimum: hue = 60 × (4 + (1 − 2) / (3 − 1)) =
    // 210.
    EXPECT_EQ(value(fields()[3]), "210");
    vtc::button(browser(), '1', 1, 170, 90, "  1  ");
    vtc::button(browser(), '1', 0, 170, 90, "     ");  // the browser says hue 0
    EXPECT_EQ(value(fields()[3]), "0");
    kuxCloseAction(dialog());
  });
  // Closing the window counts as a refusal: 0, and the caller's colour stays.
  EXPECT_EQ(KuxGetColor(KUX_LEFT, KUX_TOP, &r, &g, &b), 0);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(g, 2);
  EXPECT_EQ(b, 3);
  // The same dialog serves the next call, from the caller's colour again.
  ktd::queue([] {
    EXPECT_EQ(value(fields()[0]), "1");
    ktd::press(button(0));
  });
  EXPECT_EQ(KuxGetColor(KUX_LEFT, KUX_TOP, &r, &g, &b), 1);
  EXPECT_EQ(r, 1);
}

TEST_F(GetColorTest, ElementTreeSizesAndMasks) {
  unsigned char r = 0, g = 0, b = 0;
  ktd::queue([] { ktd::press(button(1)); });
  // After it returns, the dialog is still found, so its tree can be inspected.
  KuxGetColor(KUX_LEFT, KUX_TOP, &r, &g, &b);
  KuxElement* d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(KuxGetAttribute(d, "RESIZE"), "NO");
  EXPECT_STREQ(KuxGetAttribute(d, "MAXBOX"), "NO");
  KuxElement* top = d->firstChild;
  EXPECT_EQ(top->kind, kuxKindVbox);
  EXPECT_STREQ(kuxEnvGetAttribute(top->firstChild, "SIZE"), "5");
  EXPECT_STREQ(KuxGetType(browser()), "colorbrowser");
  EXPECT_STREQ(KuxGetAttribute(browser(), "RASTERSIZE"), "181x181");
  EXPECT_STREQ(KuxGetAttribute(swatch(), "RASTERSIZE"), "80x50");
  auto f = fields();
  ASSERT_EQ(f.size(), 6u);
  // The masks limit RGB to 0–255, hue to 0–359, and lum and sat to 0, 1, or 0 with one or two
  // decimals.
  const char* masks[] = {"/d|/d/d|1/d/d|2(0|1|2|3|4)/d|25(0|1|2|3|4|5)",
                         "/d|/d/d|(1|2)/d/d|3(0|1|2|3|4|5)/d", "0|(0./d)|(0./d/d)|1"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_STREQ(kuxEnvGetAttribute(f[i], "SIZE"), "34x12");
    EXPECT_STREQ(KuxGetAttribute(f[i], "K_CR"), i < 3 ? "kux_rgb_k_cr" : "kux_hls_k_cr");
    // Losing focus runs the same callback as Return, so leaving a field applies it too.
    EXPECT_STREQ(KuxGetAttribute(f[i], "KILLFOCUS_CB"), KuxGetAttribute(f[i], "K_CR"));
    EXPECT_STREQ(KuxGetAttribute(f[i], "kuxmaskMASK"), masks[i < 3 ? 0 : i == 3 ? 1 : 2]);
  }
  auto labels = ktd::findAll(d, kuxKindLabel);
  std::vector<std::string> titles;
  for (KuxElement* l : labels) {
    titles.push_back(KuxGetAttribute(l, "TITLE"));
    EXPECT_STREQ(kuxEnvGetAttribute(l, "SIZE"), "28");
    EXPECT_STREQ(KuxGetAttribute(KuxGetParent(l), "ALIGNMENT"), "ACENTER");
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Verm", "Verde", "Azul", "Matiz", "Lum", "Sat"}));
  EXPECT_STREQ(KuxGetAttribute(d, "TITLE"), "Sele\xE7\xE3o de cor");  // Windows ANSI
  EXPECT_STREQ(KuxGetAttribute(button(1), "TITLE"), "Cancelar");
}

TEST_F(GetColorTest, EnglishTextsInTheNextSession) {
  // The language is set between sessions, so the dialog is built with the English texts.
  KuxClose();
  KuxSetLanguage("ENGLISH");
  ASSERT_EQ(KuxOpen(), 0);
  KuxControlsOpen();
  unsigned char r = 0, g = 0, b = 0;
  ktd::queue([] {
    EXPECT_STREQ(KuxGetAttribute(dialog(), "TITLE"), "Color selection");
    EXPECT_STREQ(KuxGetAttribute(button(1), "TITLE"), "Cancel");
    EXPECT_STREQ(KuxGetAttribute(ktd::findAll(dialog(), kuxKindLabel)[0], "TITLE"), "Red");
    ktd::press(button(0));
  });
  EXPECT_EQ(KuxGetColor(KUX_LEFT, KUX_TOP, &r, &g, &b), 1);
  // An unknown key gives no label at all.
  EXPECT_EQ(kuxColorDlgLabel("nothing"), nullptr);
  // Clears the language set above before TearDown.
  KuxSetLanguage(nullptr);
}

TEST_F(GetColorTest, BrowserDragsReachTheFieldsAndLeaveTheActiveCanvas) {
  unsigned char r = 128, g = 128, b = 128;
  VekCanvas other = vekCreateCanvasf(vekContextImageRgb(), "4x4");
  // Another canvas is active before the call; afterwards it must be active again, so drawing the
  // dialog does not leave its own canvas active.
  vekActivate(other);
  ktd::queue([] {
    shown();
    vtc::button(browser(), '1', 1, 100, 90, "  1  ");
    // x 400 lies past the 181-wide browser, and the drag still reaches the full-saturation tip:
    // red 255, sat 1.00.
    vtc::motion(browser(), 400, 90, "  1  ");  // the full-saturation tip
    EXPECT_EQ(value(fields()[0]), "255");
    EXPECT_EQ(value(fields()[5]), "1.00");
    vtc::button(browser(), '1', 0, 400, 90, "     ");
    ktd::typeValue(fields()[2], "300");
    // Blue 300 is cut to 255, which with red 255 and green 0 gives 255 0 255.
    enter(fields()[2]);  // limited to 255
    EXPECT_STREQ(KuxGetAttribute(browser(), "RGB"), "255 0 255");
    ktd::press(button(0));
  });
  EXPECT_EQ(KuxGetColor(10, 10, &r, &g, &b), 1);
  EXPECT_EQ(vekActiveCanvas(), other);
  EXPECT_EQ(b, 255);
  vekKillCanvas(other);
}

TEST_F(GetColorTest, SwatchIsAPaletteImageUnderEightBits) {
  KuxClose();
  ASSERT_EQ(KuxOpen(), 0);
  // The contexts are installed at eight bits, after a fresh session, so the swatch is drawn
  // through a palette.
  vtc::install(8);
  KuxControlsOpen();
  unsigned char r = 100, g = 150, b = 200;
  ktd::queue([] {
    shown();
    int count = 0;
    const VekColor* palette = vtc::lastPalette(swatch(), &count);
    ASSERT_EQ(count, 129);
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 80; ++x) {
        vtc::Rgb p = vtc::pixel(swatch(), x, y);
        VekColor c = vekEncodeColor(static_cast<unsigned char>(p.r), static_cast<unsigned char>(p.g),
                                    static_cast<unsigned char>(p.b));
        // Every swatch pixel, re-encoded, must be one of the palette's colours.
        ASSERT_NE(std::find(palette, palette + count, c), palette + count) << x << "," << y;
      }
    ktd::press(button(1));
  });
  EXPECT_EQ(KuxGetColor(KUX_LEFT, KUX_TOP, &r, &g, &b), 0);
}

}  // namespace
