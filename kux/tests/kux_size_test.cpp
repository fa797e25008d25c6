// Natural sizes, size attributes, decoration and the apply step, with the
// test driver's font (7 by 16 pixels) and classic system metrics.
#include <climits>
#include <string>

#include "kux_test_driver.h"

namespace {

using KuxSizes = KuxTest;
// Every expected pixel size below is written in these two units of the driver font.
constexpr int cw = ktd::kCharWidth, ch = ktd::kCharHeight;

// Holds kuxParseSize's result together with both sizes; the defaulted == lets EXPECT_EQ compare
// all three at once.
struct Size {
  int result, width, height;
  bool operator==(const Size&) const = default;
};
// Prints a Size in gtest failure messages as {result, WxH}.
std::ostream& operator<<(std::ostream& o, const Size& s) {
  return o << "{" << s.result << ", " << s.width << "x" << s.height << "}";
}

// Zero-initialised, so a dimension that is not found reads as 0 in the comparison.
Size parse(KuxElement* e) {
  Size s{};
  // The result is a bit set, as the cases show: "10" gives 1 (width only), "x8" gives 2 (height
  // only), and both dimensions give 3.
  s.result = kuxParseSize(e, &s.width, &s.height);
  return s;
}

// SIZE counts quarter characters across and eighths down: 40x12 is 40*7/4=70 by 12*16/8=24. Screen
// fractions take away the same 8 and 27 as the captioned, resizable dialog in the next test: a
// quarter of 1025 is 256, less 8 is 248.
TEST_F(KuxSizes, SizeAttributes) {
  const struct {
    const char* name;
    const char* value;
    Size expected;
  } cases[] = {
      {"SIZE", "40x12", {3, 70, 24}},  // quarter characters across, eighths down
      {"SIZE", "10", {1, 17, 0}},      // 17.5 truncated
      {"SIZE", "x8", {2, 0, 16}},
      // Counts whose pixels pass the int range are clamped, not wrapped.
      {"SIZE", "400000000x400000000", {3, 700000000, 800000000}},
      {"SIZE", "2000000000x2000000000", {3, INT_MAX, INT_MAX}},
      {"SIZE", "-2000000000x-2000000000", {3, INT_MIN, INT_MIN}},
      {"RASTERSIZE", "320x240", {3, 320, 240}},
      {"RASTERSIZE", "320X240", {1, 320, 0}},  // only a lower-case x splits
      {"RASTERSIZE", "x", {0, 0, 0}},
      {"RASTERSIZE", "abcx12", {2, 0, 12}},
      {"RASTERSIZE", "", {0, 0, 0}},
      // 39 characters are read: the height past them is lost.
      {"RASTERSIZE", "000000000000000000000000000000000000010x5", {1, 10, 0}},
      {"RASTERSIZE", "quarterxeighth", {3, (1024 + 1) / 4 - 8, (768 + 1) / 8 - 27}},
  };
  // A fresh canvas for each case, so no attribute carries over from the case before.
  for (const auto& c : cases) {
    KuxElement* e = KuxCanvas(nullptr);
    KuxSetAttribute(e, c.name, c.value);
    EXPECT_EQ(parse(e), c.expected) << c.name << "=" << c.value;
    KuxDestroy(e);
  }
  // RASTERSIZE before SIZE; sizes are never inherited.
  KuxElement* e = KuxCanvas(nullptr);
  KuxElement* box = KuxHbox(e, nullptr);
  KuxSetAttribute(box, "SIZE", "8x8");
  // SIZE set on the parent box gives the canvas nothing.
  EXPECT_EQ(parse(e), (Size{0, 0, 0}));
  KuxSetAttribute(e, "SIZE", "8x8");
  KuxSetAttribute(e, "RASTERSIZE", "1x2");
  // When both are set, RASTERSIZE wins: 1x2 rather than 8x8 in characters.
  EXPECT_EQ(parse(e), (Size{3, 1, 2}));
  KuxDestroy(box);
}

TEST_F(KuxSizes, ScreenFractionsLessTheDecoration) {
  KuxElement* d = KuxDialog(nullptr);
  KuxSetAttribute(d, "TITLE", "t");  // a caption; RESIZE unset counts as true
  KuxSetAttribute(d, "SIZE", "HALFxFULL");
  // These match the captioned, resizable row of the decoration table below: 8 wide and 27 high, so
  // HALF gives 1025/2-8=504 and FULL gives 769-27=742.
  const int decorW = 2 * 4, decorH = 19 + 2 * 4;
  EXPECT_EQ(parse(d), (Size{3, (1024 + 1) / 2 - decorW, 768 + 1 - decorH}));
  KuxSetAttribute(d, "SIZE", "thirdxQuarter");
  EXPECT_EQ(parse(d), (Size{3, (1024 + 1) / 3 - decorW, (768 + 1) / 4 - decorH}));
  KuxDestroy(d);
}

// Widths are twice a per-side frame (4 resizable, 3 dialog frame, 1 border only). Heights add 19
// for a caption, 19 more for a menu bar, and 15 for a toolbox that has a parent dialog.
TEST_F(KuxSizes, DialogDecoration) {
  const struct {
    const char* attributes;
    int width, height;
  } cases[] = {
      {"", 2 * 4, 19 + 2 * 4},                               // resizable, caption
      {"RESIZE=NO", 2 * 3, 19 + 2 * 3},                      // dialog frame
      {"RESIZE=NO,MENU=m", 2 * 3, 19 + 2 * 3 + 19},          // menu bar
      {"RESIZE=NO,MAXBOX=NO,MINBOX=NO,MENUBOX=NO", 2 * 1, 2 * 1},  // border only
      {"RESIZE=NO,MAXBOX=NO,MINBOX=NO,MENUBOX=NO,BORDER=NO", 0, 2 * 1},
      {"RESIZE=NO,MAXBOX=NO,MINBOX=NO,MENUBOX=NO,TITLE=t", 2 * 3, 19 + 2 * 3},
      {"RESIZE=NO,TOOLBOX=YES,PARENTDIALOG=p", 2 * 3, 15 + 2 * 3},
      {"RESIZE=NO,TOOLBOX=YES", 2 * 3, 19 + 2 * 3},
      {"RESIZE=maybe", 2 * 4, 19 + 2 * 4},  // not a boolean: counts as true
  };
  for (const auto& c : cases) {
    KuxElement* d = KuxDialog(nullptr);
    KuxSetAttributes(d, c.attributes);
    EXPECT_EQ(kuxDialogDecorWidth(d), c.width) << c.attributes;
    EXPECT_EQ(kuxDialogDecorHeight(d), c.height) << c.attributes;
    KuxDestroy(d);
  }
}

// Natural size of one leaf inside an hbox (so fills know their direction).
Size natural(KuxElement* leaf, const char* attributes) {
  // The leaf goes inside an hbox, and sizing the box fills in the leaf's natural size. The result
  // field is fixed at 0 because nothing is parsed here.
  KuxElement* box = KuxHbox(leaf, nullptr);
  KuxSetAttributes(leaf, attributes);
  kuxComputeNaturalSize(box);
  Size s{0, leaf->naturalWidth, leaf->naturalHeight};
  KuxDestroy(box);
  return s;
}

// The image is registered as "icon16" so that IMAGE values resolve by handle name; "none" names
// nothing, so those leaves fall back to their text sizes. For example, "Ok" is 2*7 plus 2*7
// padding = 28 wide and 16+13 = 29 high, and "Hello" is 5*7+1 = 36.
TEST_F(KuxSizes, LeafRules) {
  unsigned char pixels[16 * 16] = {};
  KuxElement* image = KuxImage(16, 16, pixels);
  KuxSetHandle("icon16", image);
  const struct {
    const char* what;
    KuxElement* leaf;
    const char* attributes;
    int width, height;
  } cases[] = {
      {"button", KuxButton("Ok", nullptr), "", 2 * cw + 2 * cw, ch + 13},
      {"untitled button", KuxButton(nullptr, nullptr), "", 2 * cw, ch + 13},
      {"button with SIZE", KuxButton("Ok", nullptr), "SIZE=40x", 70, ch + 13},
      {"button with image", KuxButton("Ok", nullptr), "IMAGE=icon16", 24, 24},
      {"impressed image", KuxButton("Ok", nullptr), "IMAGE=icon16,IMPRESS=icon16", 16, 16},
      {"button naming no image", KuxButton("Ok", nullptr), "IMAGE=none", 4 * cw, ch + 13},
      {"canvas", KuxCanvas(nullptr), "", 2 * cw, 2 * ch},
      {"canvas half given", KuxCanvas(nullptr), "RASTERSIZE=320x", 320, 2 * ch},
      {"label", KuxLabel("Hello"), "", 5 * cw + 1, ch},
      {"untitled label", KuxLabel(nullptr), "", 1, 0},
      {"two line feeds", KuxLabel("a\nbb\nccc"), "", 8 * cw + 1, 3 * ch},
      {"two escapes", KuxLabel("a\\nb\\nc"), "", 7 * cw + 1, 3 * ch},
      {"label with image", KuxLabel("a"), "IMAGE=icon16", 16, 16},
      {"toggle", KuxToggle("On", nullptr), "", 2 * cw + 24, 16},
      {"toggle with image", KuxToggle("On", nullptr), "IMAGE=icon16", 22, 22},
      {"toggle naming no image", KuxToggle("On", nullptr), "IMAGE=none,RASTERSIZE=5x", 5, 0},
      {"text", KuxText(nullptr), "", 6 * cw + 8, ch + 10},
      {"text with value", KuxText(nullptr), "VALUE=abcd", 4 * cw + 8, ch + 10},
      {"list of five", KuxList(nullptr), "1=a,2=bbbb,3=c,4=d,5=e", (4 + 3) * cw, 5 * ch + 2 * 2 + 2},
      {"drop-down list", KuxList(nullptr), "1=a,2=bbbb,3=c,4=d,5=e,DROPDOWN=yes",
       (4 + 3) * cw + 17, ch + 2 * 2 + 4},
      {"empty list", KuxList(nullptr), "", 3 * cw, 3 * ch + 2 * 2 + 2},
      {"list ignores other names", KuxList(nullptr), "0=zzzzzzzz,X=y,1=ab", 5 * cw, ch + 6},
      {"fill in an hbox", KuxFill(), "SIZE=10", 17, 0},
      {"fill in pixels", KuxFill(), "RASTERSIZE=12x40", 12, 0},
      {"fill of many characters", KuxFill(), "SIZE=400000000", 700000000, 0},
      {"fill past the int range", KuxFill(), "SIZE=2000000000", INT_MAX, 0},
      {"fill without number", KuxFill(), "", 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(natural(c.leaf, c.attributes), (Size{0, c.width, c.height})) << c.what;
  // The image is in no tree, so it is destroyed on its own.
  KuxDestroy(image);
}

TEST_F(KuxSizes, FillTakesItsDirectionFromTheNearestBox) {
  KuxElement* fill = KuxFill();
  KuxSetAttribute(fill, "SIZE", "10");
  KuxElement* vbox = KuxVbox(KuxFrame(fill), nullptr);
  int w, h;
  // Its nearest box is the vbox above the frame, so SIZE=10 is read downward: 10*16/8 = 20 high,
  // result 2.
  EXPECT_EQ(kuxFillSize(fill, &w, &h), 2);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 20);
  KuxDetach(fill);
  // Once detached, the fill has no box above it, so neither size is set and the result is 0.
  EXPECT_EQ(kuxFillSize(fill, &w, &h), 0);  // no box above
  EXPECT_EQ(w + h, 0);
  KuxDestroy(fill);
  KuxDestroy(vbox);
}

TEST_F(KuxSizes, MultilineIsMeasuredOnlyWhileMapping) {
  KuxElement* m = KuxMultiLine(nullptr);
  // The value splits at the escaped \n and at the real line feed, and its escaped backslash counts
  // as one character. The lines are ab, cdef and x\y, so 4 characters is the widest.
  KuxSetAttribute(m, "VALUE", "ab\\ncdef\nx\\\\y");
  KuxElement* dialog = KuxDialog(KuxVbox(m, nullptr));
  kuxComputeNaturalSize(dialog);
  EXPECT_EQ(m->naturalWidth, 0);  // not mapping: kept as it was
  ASSERT_EQ(KuxMap(dialog), 0);
  // Three lines; the longest has four characters ("x\\y" counts three).
  EXPECT_EQ(m->naturalWidth, 4 * cw + 2 * cw + 17);
  EXPECT_EQ(m->naturalHeight, int(3 * ch + ch * 0.5 + 2.0));
  KuxDestroy(dialog);

  KuxElement* empty = KuxMultiLine(nullptr);
  KuxSetAttribute(empty, "RASTERSIZE", "100x");
  dialog = KuxDialog(empty);
  ASSERT_EQ(KuxMap(dialog), 0);
  EXPECT_EQ(empty->naturalWidth, 100);
  // RASTERSIZE sets the width only; the height is int(16*1.5)+2 = 26.
  EXPECT_EQ(empty->naturalHeight, int(ch * 1.5) + 2);
  KuxDestroy(dialog);
}

TEST_F(KuxSizes, ApplyMovesTheWindows) {
  KuxElement* list = KuxList(nullptr);
  KuxSetAttributes(list, "1=a,DROPDOWN=YES,VISIBLE_ITEMS=5");
  KuxElement* other = KuxList(nullptr);
  KuxSetAttributes(other, "1=a,DROPDOWN=YES");
  KuxElement* canvas = KuxCanvas(nullptr);
  KuxSetAttributes(canvas, "RASTERSIZE=30x20");
  KuxElement* frame = KuxFrame(KuxHbox(list, other, canvas, nullptr));
  KuxElement* dialog = KuxDialog(frame);
  KuxSetAttribute(dialog, "RESIZE", "NO");
  ASSERT_EQ(KuxMap(dialog), 0);
  // 7*16+7 = 119 pixels; the list without VISIBLE_ITEMS gets 10 lines, 167 pixels.
  EXPECT_EQ(ktd::windowOf(list)->height, 7 * ch + 7);  // VISIBLE_ITEMS + 2 lines
  EXPECT_EQ(ktd::windowOf(other)->height, 10 * ch + 7);
  ktd::Window* c = ktd::windowOf(canvas);
  EXPECT_EQ(c->x, canvas->x);
  EXPECT_EQ(c->width, 30);
  EXPECT_EQ(ktd::windowOf(frame)->width, frame->currentWidth);
  // The dialog's window is its client size plus the decoration.
  ktd::Window* d = ktd::windowOf(dialog);
  // With RESIZE=NO the decoration is 6 by 25, the "RESIZE=NO" row of the decoration table.
  EXPECT_EQ(d->width, dialog->currentWidth + 6);
  EXPECT_EQ(d->height, dialog->currentHeight + 25);
  // Both mapping attributes are cleared once the map is done.
  EXPECT_EQ(KuxGetAttribute(dialog, "KUXWIN_NOT_WM_SIZE"), nullptr);
  EXPECT_EQ(KuxGetAttribute(dialog, "KUXWIN_IS_MAPPING"), nullptr);
  KuxDestroy(dialog);
}

TEST_F(KuxSizes, MapCallback) {
  // Static so the capture-free callback lambda can count calls.
  static int seen = 0;
  KuxElement* dialog = KuxDialog(nullptr);
  EXPECT_EQ(kuxCallMapCb(dialog), KUX_DEFAULT);
  KuxSetAttribute(dialog, "MAP_CB", "mapped");
  EXPECT_EQ(kuxCallMapCb(dialog), KUX_DEFAULT);  // named but not registered
  KuxSetFunction("mapped", [](KuxElement*) {
    ++seen;
    return KUX_IGNORE;
  });
  EXPECT_EQ(kuxCallMapCb(dialog), KUX_IGNORE);
  ASSERT_EQ(KuxMap(dialog), 0);  // a dialog's map calls it once
  // Two calls: the direct one just above and one made by KuxMap.
  EXPECT_EQ(seen, 2);
  KuxDestroy(dialog);
}

}  // namespace
