// The layout passes: expansion shares, margins and gaps, alignment, frames
// and SHRINK, with the test driver's font (7 by 16 pixels).
#include <string>
#include <vector>

#include "kux_test_driver.h"

namespace {

using KuxLayout = KuxTest;
// Height of one text line in the driver's font, 16 pixels.
constexpr int ch = ktd::kCharHeight;

// A canvas whose size and expansion come only from the given attributes.
KuxElement* block(const char* attributes) {
  KuxElement* c = KuxCanvas(nullptr);
  KuxSetAttributes(c, attributes);
  return c;
}

// Position and current size, with a printer so failed comparisons show readable values.
struct Rect {
  int x, y, w, h;
  bool operator==(const Rect&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Rect& r) {
  return o << r.x << "," << r.y << " " << r.w << "x" << r.h;
}
Rect rect(KuxElement* e) { return {e->x, e->y, e->currentWidth, e->currentHeight}; }

TEST_F(KuxLayout, ExpandingChildrenShareTheLeftover) {
  // 300 wide, margin 5 each way, gap 10, natural widths 100 and 50: leftover
  // 300 - (150 + 10 + 10) = 130, 65 each. At 301 the odd pixel stays free.
  for (int width : {300, 301}) {
    KuxElement* a = block("RASTERSIZE=100x20");
    KuxElement* b = block("RASTERSIZE=50x20");
    KuxElement* box = KuxHbox(a, b, nullptr);
    KuxStoreAttributeF(box, "RASTERSIZE", "%dx", width);
    KuxSetAttributes(box, "MARGIN=5x5,GAP=10");
    KuxElement* dialog = KuxDialog(box);
    ASSERT_EQ(kuxRefreshDialog(dialog), 0);
    // Leftover is width minus 170 (150 of content, 10 of gap, 10 of margins): 130 at 300, 131 at
    // 301.
    EXPECT_EQ(kuxLeftoverWidth(box), width - 170) << width;
    EXPECT_EQ(rect(box), (Rect{0, 0, width, 30}));
    // a gets 100 + 65 = 165, and b gets 50 + 65 = 115 at x = 5 + 165 + 10 = 180; 131 / 2 is also
    // 65 each.
    EXPECT_EQ(rect(a), (Rect{5, 5, 165, 20})) << width;
    EXPECT_EQ(rect(b), (Rect{180, 5, 115, 20})) << width;
    EXPECT_EQ(width - (b->x + b->currentWidth + 5), width - 300);  // free at the right
    KuxDestroy(dialog);
  }
}

TEST_F(KuxLayout, FillsGetTheRoomOnlyWhenNothingExpands) {
  const struct {
    bool withButton;
    int fillWidth, buttonWidth;
  } cases[] = {{true, 0, 2 * 7 + 2 * 7 + 200}, {false, 100, 0}};
  for (const auto& c : cases) {
    KuxElement* f1 = KuxFill();
    KuxElement* f2 = KuxFill();
    KuxElement* button = c.withButton ? KuxButton("Ok", nullptr) : nullptr;
    if (button) KuxSetAttribute(button, "EXPAND", "YES");
    KuxElement* box = button ? KuxHbox(f1, button, f2, nullptr) : KuxHbox(f1, f2, nullptr);
    KuxElement* dialog = KuxDialog(box);
    KuxSetAttribute(box, "RASTERSIZE", c.withButton ? "228x" : "200x");
    ASSERT_EQ(kuxRefreshDialog(dialog), 0);
    EXPECT_EQ(f1->expand, KUX_EXPAND_FILL_H);
    EXPECT_EQ(f1->currentWidth, c.fillWidth);
    EXPECT_EQ(f2->currentWidth, c.fillWidth);
    if (button) {
      EXPECT_EQ(kuxCountExpandH(box), 1);
      // The expanding button is counted among the fills too, so the plain fills get no room once
      // something expands.
      EXPECT_EQ(kuxCountFillH(box), 3);  // an expanding button also fills
      EXPECT_EQ(button->currentWidth, c.buttonWidth);
    }
    KuxDestroy(dialog);
  }
}

TEST_F(KuxLayout, BoxThatDoesNotExpand) {
  KuxElement* a = block("RASTERSIZE=40x20,EXPAND=YES");
  KuxElement* b = block("RASTERSIZE=60x20,EXPAND=YES");
  KuxElement* box = KuxHbox(a, b, nullptr);
  KuxSetAttribute(box, "EXPAND", "NO");
  KuxElement* dialog = KuxDialog(box);
  KuxSetAttribute(dialog, "RASTERSIZE", "400x300");
  ASSERT_EQ(kuxRefreshDialog(dialog), 0);
  EXPECT_EQ(box->expand, 0);
  // EXPAND=NO keeps the box at 40 + 60 by 20, even though its children expand and the dialog is
  // 400x300.
  EXPECT_EQ(rect(box), (Rect{0, 0, 100, 20}));  // keeps its natural size
  EXPECT_EQ(rect(a), (Rect{0, 0, 40, 20}));
  EXPECT_EQ(rect(b), (Rect{40, 0, 60, 20}));
  EXPECT_EQ(rect(dialog), (Rect{0, 0, 400, 300}));
  KuxDestroy(dialog);
}

TEST_F(KuxLayout, MarginAndGapAreInherited) {
  KuxElement* a = block("RASTERSIZE=10x10,EXPAND=NO");
  KuxElement* b = block("RASTERSIZE=10x10,EXPAND=NO");
  KuxElement* inner = KuxVbox(a, b, nullptr);
  KuxElement* outer = KuxHbox(inner, nullptr);
  KuxSetAttributes(outer, "MARGIN=3x4,GAP=6");
  KuxElement* dialog = KuxDialog(outer);
  ASSERT_EQ(kuxRefreshDialog(dialog), 0);
  // inner has no GAP of its own and takes 6 from outer.
  EXPECT_EQ(kuxGetGap(inner), 6);
  EXPECT_EQ(rect(inner), (Rect{3, 4, 16, 34}));  // 10 + 2x3 wide, 20 + 6 + 2x4 high
  // a sits at inner's position plus the inherited margin: 3 + 3 across, 4 + 4 down; b is 8 + 10 +
  // 6 = 24 down.
  EXPECT_EQ(rect(a), (Rect{6, 8, 10, 10}));
  EXPECT_EQ(rect(b), (Rect{6, 24, 10, 10}));
  KuxSetAttributes(inner, "MARGIN=0x0,GAP=1");
  ASSERT_EQ(kuxRefreshDialog(dialog), 0);
  // inner's own MARGIN=0x0,GAP=1 override the inherited values: b goes to 3, 4 + 10 + 1 = 15.
  EXPECT_EQ(rect(b), (Rect{3, 15, 10, 10}));
  KuxDestroy(dialog);
}

TEST_F(KuxLayout, AlignmentInBoxes) {
  const struct {
    const char* box;
    const char* alignment;
    int x, y;
  } cases[] = {
      // An hbox 100 high: a 20-high child goes 40 down centred, 80 at the bottom.
      {"hbox", "ACENTER", 0, 40}, {"hbox", "ABOTTOM", 0, 80}, {"hbox", "SOUTH", 0, 80},
      {"hbox", "ATOP", 0, 0},     {"hbox", "acenter", 0, 0},  // compared exactly
      // A vbox 100 wide: a 30-wide child goes 35 right centred, 70 at the right.
      {"vbox", "ACENTER", 35, 0}, {"vbox", "ARIGHT", 70, 0}, {"vbox", "EAST", 70, 0},
      {"vbox", "ALEFT", 0, 0},
  };
  for (const auto& c : cases) {
    // A 100x100 sibling makes the box 100 high (or wide); the child is 30x20.
    KuxElement* child = block("RASTERSIZE=30x20,EXPAND=NO");
    KuxElement* tall = block("RASTERSIZE=100x100,EXPAND=NO");
    bool h = std::string(c.box) == "hbox";
    KuxElement* box = h ? KuxHbox(child, tall, nullptr) : KuxVbox(child, tall, nullptr);
    KuxSetAttribute(box, "ALIGNMENT", c.alignment);
    KuxElement* dialog = KuxDialog(box);
    ASSERT_EQ(kuxRefreshDialog(dialog), 0);
    EXPECT_EQ(child->x, c.x) << c.box << " " << c.alignment;
    EXPECT_EQ(child->y, c.y) << c.box << " " << c.alignment;
    // The tall sibling follows the child along the box, at 30 across in the hbox or 20 down in the
    // vbox, whatever the alignment.
    EXPECT_EQ(h ? tall->x : tall->y, h ? 30 : 20) << c.box << " " << c.alignment;
    KuxDestroy(dialog);
  }
}

TEST_F(KuxLayout, AlignmentInZboxes) {
  // A 100x60 zbox and a 20x10 child: free 80 across and 50 down.
  const struct {
    const char* alignment;
    int x, y;
  } cases[] = {
      {nullptr, 40, 25}, {"ACENTER", 40, 25}, {"other", 40, 25},
      {"NORTH", 40, 0},  {"ATOP", 40, 0},     {"SOUTH", 40, 50}, {"ABOTTOM", 40, 50},
      {"WEST", 0, 25},   {"ALEFT", 0, 25},    {"EAST", 80, 25},  {"ARIGHT", 80, 25},
      {"NE", 80, 0},     {"SE", 80, 50},      {"NW", 0, 0},      {"SW", 0, 50},
  };
  for (const auto& c : cases) {
    KuxElement* child = block("RASTERSIZE=20x10,EXPAND=NO");
    KuxElement* z = KuxZbox(child, nullptr);
    KuxSetAttribute(z, "RASTERSIZE", "100x60");
    KuxSetAttribute(z, "ALIGNMENT", c.alignment);
    KuxElement* dialog = KuxDialog(z);
    ASSERT_EQ(kuxRefreshDialog(dialog), 0);
    const char* shown = c.alignment ? c.alignment : "none";
    EXPECT_EQ(child->x, c.x) << shown;
    EXPECT_EQ(child->y, c.y) << shown;
    KuxDestroy(dialog);
  }
  // The constructors' value is "NE".
  KuxElement* z = KuxZbox(nullptr);
  EXPECT_STREQ(KuxGetAttribute(z, "ALIGNMENT"), "NE");
  KuxDestroy(z);
}

TEST_F(KuxLayout, Frames) {
  const struct {
    const char* title;
    int childY, extra;
  } cases[] = {{"Team", 2 + ch, 4 + ch}, {nullptr, 2, 4}};
  for (const auto& c : cases) {
    KuxElement* child = block("RASTERSIZE=50x30");
    KuxElement* frame = KuxFrame(child);
    if (c.title) KuxSetAttribute(frame, "TITLE", c.title);
    KuxElement* dialog = KuxDialog(frame);
    ASSERT_EQ(kuxRefreshDialog(dialog), 0);
    EXPECT_EQ(rect(child), (Rect{2, c.childY, 50, 30}));
    // 50 + 2 x 2 = 54 wide, with or without a title.
    EXPECT_EQ(frame->currentWidth, 54);
    EXPECT_EQ(frame->currentHeight, 30 + c.extra);
    KuxDestroy(dialog);
  }
}

TEST_F(KuxLayout, ShrinkLetsTheDialogBeSmallerThanItsContent) {
  const struct {
    const char* shrink;
    Rect dialog, box, canvas, fixed;
  } cases[] = {
      {"YES", {0, 0, 150, 40}, {0, 0, 150, 40}, {0, 0, 50, 40}, {50, 0, 100, 30}},
      {nullptr, {0, 0, 150, 40}, {0, 0, 300, 60}, {0, 0, 200, 60}, {200, 0, 100, 30}},
  };
  for (const auto& c : cases) {
    KuxElement* canvas = block("RASTERSIZE=200x60");
    KuxElement* fixed = block("RASTERSIZE=100x30,EXPAND=NO");
    KuxElement* box = KuxHbox(canvas, fixed, nullptr);
    KuxElement* dialog = KuxDialog(box);
    KuxSetAttribute(dialog, "RASTERSIZE", "150x40");
    KuxSetAttribute(dialog, "SHRINK", c.shrink);
    ASSERT_EQ(kuxRefreshDialog(dialog), 0);
    const char* shown = c.shrink ? "shrink" : "no shrink";
    EXPECT_EQ(rect(dialog), c.dialog) << shown;
    EXPECT_EQ(rect(box), c.box) << shown;
    // Under SHRINK the negative leftover reduces the expanding canvas.
    EXPECT_EQ(rect(canvas), c.canvas) << shown;
    EXPECT_EQ(rect(fixed), c.fixed) << shown;
    KuxDestroy(dialog);
  }
}

TEST_F(KuxLayout, ShrinkDialogWithoutSizeKeepsItsNaturalSide) {
  KuxElement* canvas = block("RASTERSIZE=200x60");
  KuxElement* dialog = KuxDialog(KuxHbox(canvas, nullptr));
  KuxSetAttributes(dialog, "SHRINK=YES,RASTERSIZE=150x");
  ASSERT_EQ(kuxRefreshDialog(dialog), 0);
  // Only the width is given, so the height stays at the content's natural 60.
  EXPECT_EQ(rect(dialog), (Rect{0, 0, 150, 60}));  // the height is not collapsed
  EXPECT_EQ(rect(canvas), (Rect{0, 0, 150, 60}));
  KuxDestroy(dialog);
}

TEST_F(KuxLayout, DialogNaturalSizeFromOneSide) {
  KuxElement* canvas = block("RASTERSIZE=80x30");
  KuxElement* dialog = KuxDialog(KuxVbox(canvas, nullptr));
  ASSERT_EQ(kuxRefreshDialog(dialog), 0);
  // With no RASTERSIZE the dialog takes the vbox's natural size, which is the canvas's.
  EXPECT_EQ(rect(dialog), (Rect{0, 0, 80, 30}));  // no size: the child's
  KuxSetAttribute(dialog, "RASTERSIZE", "200x");
  ASSERT_EQ(kuxRefreshDialog(dialog), 0);
  EXPECT_EQ(rect(dialog), (Rect{0, 0, 200, 30}));
  // The current height of one layout feeds the next when only the width is set.
  dialog->currentHeight = 90;
  ASSERT_EQ(kuxRefreshDialog(dialog), 0);
  EXPECT_EQ(dialog->naturalHeight, 90);
  // A null element makes the refresh return 1.
  EXPECT_EQ(kuxRefreshDialog(nullptr), 1);
  KuxDestroy(dialog);
}

TEST_F(KuxLayout, ExpandValues) {
  const struct {
    const char* value;
    int flags;
  } cases[] = {{"YES", 240}, {"HORIZONTAL", 192}, {"NO", 0}, {"VERTICAL", 48}, {"yes", 48}};
  KuxElement* e = KuxLabel("x");
  for (const auto& c : cases) {
    KuxSetAttribute(e, "EXPAND", c.value);
    kuxParseExpand(e);
    EXPECT_EQ(e->expand, c.flags) << c.value;
  }
  KuxSetAttribute(e, "EXPAND", nullptr);
  kuxParseExpand(e);
  EXPECT_EQ(e->expand, 0);  // the driver's default for a label is "NO"
  KuxDestroy(e);
  KuxElement* v = KuxVbox(nullptr);
  kuxParseExpand(v);
  // A vbox with no EXPAND attribute parses to 240, the same as YES.
  EXPECT_EQ(v->expand, 240);
  KuxDestroy(v);
}

TEST_F(KuxLayout, RadioAndRefreshOfAPart) {
  KuxElement* t1 = KuxToggle("One", nullptr);
  KuxElement* t2 = KuxToggle("Two", nullptr);
  KuxElement* radio = KuxRadio(KuxVbox(t1, t2, nullptr));
  KuxElement* dialog = KuxDialog(radio);
  ASSERT_EQ(kuxRefreshDialog(dialog), 0);
  // Each toggle is 3 x 7 + 24 = 45 wide and one text line high, so the two stacked make 32.
  EXPECT_EQ(rect(radio), (Rect{0, 0, 3 * 7 + 24, 32}));
  EXPECT_EQ(rect(t2), (Rect{0, 16, 3 * 7 + 24, 16}));
  // A refresh of a part keeps its place and size.
  radio->x = 10;
  radio->y = 20;
  ASSERT_EQ(kuxRefreshDialog(radio), 0);
  // The refresh starts from the radio's own x and y, so t2 lands at 10, 20 + 16 = 36 with its size
  // kept.
  EXPECT_EQ(rect(t2), (Rect{10, 36, 45, 16}));
  KuxDestroy(dialog);
}

TEST_F(KuxLayout, VerticalShares) {
  // Expanding children (bit 32) come before fills (bit 16).
  KuxElement* c1 = block("RASTERSIZE=10x10");
  KuxElement* fill = KuxFill();
  KuxElement* c2 = block("RASTERSIZE=10x20");
  KuxElement* box = KuxVbox(c1, fill, c2, nullptr);
  KuxSetAttribute(box, "RASTERSIZE", "x101");
  KuxElement* dialog = KuxDialog(box);
  ASSERT_EQ(kuxRefreshDialog(dialog), 0);
  // The natural heights are 10 + 0 + 20 = 30, so the leftover is 101 - 30 = 71.
  EXPECT_EQ(kuxLeftoverHeight(box), 71);
  EXPECT_EQ(kuxCountExpandV(box), 2);
  EXPECT_EQ(kuxCountFillV(box), 3);
  // Only the two expanding blocks share the leftover, 71 / 2 = 35 each, giving 45 and 55 with the
  // odd pixel left free; the fill stays 0 high, so c2 starts at 45.
  EXPECT_EQ(rect(c1), (Rect{0, 0, 10, 45}));
  EXPECT_EQ(rect(fill), (Rect{0, 45, 0, 0}));  // fills only down: no width
  EXPECT_EQ(rect(c2), (Rect{0, 45, 10, 55}));
  KuxDestroy(dialog);
}

}  // namespace
