/*
 * Tests the valuator class without a display: each test builds a valuator in a mapped dialog on
 * the replacement canvas contexts, drives it with the canvas events a window would send, and
 * checks VALUE, the values passed to application callbacks and the grey levels of drawn pixels.
 * The expected numbers follow from an 80 by 18 horizontal (or 18 by 80 vertical) canvas, whose
 * handle travel is whole(0.7 * 80 - 4) = 52 pixels.
 */
#include "kuxctl/valuator.h"

#include <string>
#include <vector>

#include "kux_test_driver.h"
#include "vek_test_contexts.h"

namespace {

// Every value passed to "note", in call order; it is cleared in each SetUp so a test sees only its
// own reports.
std::vector<double> reported;
int noteValue(KuxElement*, double value) {
  reported.push_back(value);
  return KUX_DEFAULT;
}

class ValuatorTest : public KuxTest {
 protected:
  void SetUp() override {
    KuxTest::SetUp();
    vtc::install();
    KuxValOpen();
    // Registered by name so that attributes such as MOUSEMOVE_CB=note reach noteValue.
    KuxSetFunction("note", KuxCallbackOf(noteValue));
    reported.clear();
  }
  void TearDown() override {
    if (dialog) KuxDestroy(dialog);
    vtc::uninstall();
    KuxTest::TearDown();
  }
  // A mapped valuator in a dialog, resized to w x h pixels.
  KuxElement* make(const char* type, int w, int h, const char* attributes = nullptr) {
    // A null type creates through the plain class name, so no TYPE parameter is passed.
    KuxElement* v = type ? KuxVal(type) : KuxCreate("val");
    // Attributes are set before mapping, so MIN, MAX and VALUE are read when the valuator maps.
    if (attributes) KuxSetAttributes(v, attributes);
    dialog = KuxDialog(v);
    KuxMap(dialog);
    // Resizing after mapping creates the canvases and the off-screen image; the repaint then fills
    // them at the requested size.
    vtc::resize(v, w, h);
    vtc::repaint(v);
    return v;
  }
  KuxElement* dialog = nullptr;
};

const vtc::Rgb kGrey40{40, 40, 40}, kGrey120{120, 120, 120}, kGrey160{160, 160, 160},
    kGrey200{200, 200, 200};

TEST_F(ValuatorTest, HorizontalDragFollowsTheTravel) {
  KuxElement* v = make("HORIZONTAL", 80, 18, "MOUSEMOVE_CB=note,BUTTON_PRESS_CB=note,BUTTON_RELEASE_CB=note");
  vtc::button(v, '1', 1, 0, 9, "  1  ");
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], 0);
  reported.clear();
  for (int x = 0; x <= 100; ++x) vtc::motion(v, x, 9, "  1  ");
  ASSERT_EQ(reported.size(), 101u);
  for (int x = 0; x <= 100; ++x) {
    // The pointer offset is x - 0.05 * 80 + 2 - 12 = x - 14 over a travel of 52, clamped to the
    // range: x = 40 gives 26 / 52 = 0.5.
    double expected = x <= 14 ? 0 : x >= 66 ? 1 : (x - 14) / 52.0;
    EXPECT_DOUBLE_EQ(reported[x], expected) << x;
  }
  vtc::button(v, '1', 0, 100, 9, "     ");
  // The release reports the value left by the last motion, at x = 100.
  EXPECT_EQ(reported.back(), 1);
  EXPECT_STREQ(KuxGetAttribute(v, "VALUE"), "1.000000");
}

TEST_F(ValuatorTest, HandleHalfwayInTheGreys) {
  KuxElement* v = make("HORIZONTAL", 80, 18);
  KuxSetAttribute(v, "VALUE", "0.5");
  // The handle's box spans columns 32 to 48 between rows a = 5 and b = 12,
  // with its grip lines at 39 and 41.
  EXPECT_EQ(vtc::pixel(v, 36, 8), kGrey160);
  EXPECT_EQ(vtc::pixel(v, 45, 8), kGrey160);
  EXPECT_EQ(vtc::pixel(v, 39, 8), kGrey40);
  EXPECT_EQ(vtc::pixel(v, 41, 8), kGrey200);
  EXPECT_EQ(vtc::pixel(v, 33, 8), kGrey200);  // its left edge, light
  EXPECT_EQ(vtc::pixel(v, 48, 8), kGrey40);   // its right edge, dark
  EXPECT_EQ(vtc::pixel(v, 29, 8), kGrey120);  // the groove on both sides (edges 2 wide)
  EXPECT_EQ(vtc::pixel(v, 52, 8), kGrey120);
  EXPECT_EQ(vtc::pixel(v, 40, 1), (vtc::Rgb{192, 192, 192}));  // background outside the groove
  KuxSetAttribute(v, "VALUE", "0");
  // At VALUE 0 the handle runs from 0.05 * 80 + 2 = 6 to 22, so column 40 shows the groove and
  // column 10 the handle.
  EXPECT_EQ(vtc::pixel(v, 40, 8), kGrey120);
  EXPECT_EQ(vtc::pixel(v, 10, 8), kGrey160);
}

TEST_F(ValuatorTest, VerticalLimitsAndMapping) {
  KuxElement* v = make("VERTICAL", 18, 80, "MOUSEMOVE_CB=note");
  vtc::button(v, '1', 1, 9, 40, "  1  ");
  // Library y = 79 - 40 = 39; (39 - 4 + 2 - 12) / 52.
  EXPECT_STREQ(KuxGetAttribute(v, "VALUE"), std::to_string(25 / 52.0).c_str());
  for (int y : {0, 18, 19, 58, 59, 80}) vtc::motion(v, 9, y, "  1  ");
  ASSERT_EQ(reported.size(), 6u);
  EXPECT_EQ(reported[0], 1);  // at most the width from the top: max
  EXPECT_EQ(reported[1], 1);
  // y = 19 inverts to 79 - 19 = 60, and 60 - 4 + 2 - 12 = 46, so the value is 46 / 52.
  EXPECT_DOUBLE_EQ(reported[2], (79 - 19 - 14) / 52.0);
  EXPECT_DOUBLE_EQ(reported[3], (79 - 58 - 14) / 52.0);
  EXPECT_EQ(reported[4], 0);  // at least height - 21.6: min
  EXPECT_EQ(reported[5], 0);
  KuxSetAttribute(v, "VALUE", "0.5");
  EXPECT_EQ(vtc::pixel(v, 9, 36), kGrey160);  // handle from y 32 to 48
  EXPECT_EQ(vtc::pixel(v, 9, 45), kGrey160);
  EXPECT_EQ(vtc::pixel(v, 9, 55), kGrey120);
}

TEST_F(ValuatorTest, OtherButtonsAndMovesWithoutPressDoNothing) {
  KuxElement* v = make("HORIZONTAL", 80, 18, "MOUSEMOVE_CB=note,BUTTON_PRESS_CB=note");
  vtc::button(v, '3', 1, 40, 9, "    3");
  vtc::button(v, '2', 1, 40, 9, "   2 ");
  vtc::motion(v, 40, 9, "  1  ");  // no press on the valuator first
  EXPECT_TRUE(reported.empty());
  vtc::button(v, '1', 1, 40, 9, "  1  ");
  reported.clear();
  vtc::motion(v, 50, 9, "     ");  // left button no longer held
  EXPECT_TRUE(reported.empty());
  // Only the press counts: x = 40 gives (40 - 14) / 52, and the motion without the left button
  // changed nothing.
  EXPECT_STREQ(KuxGetAttribute(v, "VALUE"), std::to_string(26 / 52.0).c_str());
}

TEST_F(ValuatorTest, EmptyRangeKeepsTheHandleAtTheStart) {
  KuxElement* v = make("HORIZONTAL", 80, 18, "MIN=0,MAX=0,MOUSEMOVE_CB=note,BUTTON_PRESS_CB=note");
  EXPECT_EQ(vtc::pixel(v, 10, 8), kGrey160);  // handle from column 6
  vtc::button(v, '1', 1, 40, 9, "  1  ");
  for (int x : {0, 40, 100}) vtc::motion(v, x, 9, "  1  ");
  // One report from the press and three from the motions, all zero because an empty range always
  // yields MIN.
  EXPECT_EQ(reported, (std::vector<double>{0, 0, 0, 0}));
  KuxSetAttribute(v, "MIN", "5");
  KuxSetAttribute(v, "MAX", "2");
  vtc::motion(v, 100, 9, "  1  ");
  // With MAX below MIN the range counts as empty, so any pointer gives MIN = 5 and the handle
  // stays at its start.
  EXPECT_EQ(reported.back(), 5);
  EXPECT_EQ(vtc::pixel(v, 10, 8), kGrey160);
}

TEST_F(ValuatorTest, WithoutTypeOrWithTypeRemovedIsHorizontal) {
  KuxElement* v = make(nullptr, 80, 18);
  EXPECT_STREQ(KuxGetAttribute(v, "TYPE"), "HORIZONTAL");
  EXPECT_EQ(vtc::pixel(v, 10, 8), kGrey160);
  KuxSetAttribute(v, "TYPE", "VERTICAL");
  // Removing TYPE passes null to the type selection, which falls back to horizontal and its motion
  // callback.
  KuxSetAttribute(v, "TYPE", nullptr);
  EXPECT_STREQ(KuxGetAttribute(v, "TYPE"), "HORIZONTAL");
  EXPECT_STREQ(KuxGetAttribute(v, "MOTION_CB"), "kuxvaluatormotionh");
  vtc::repaint(v);
  EXPECT_EQ(vtc::pixel(v, 10, 8), kGrey160);
}

TEST_F(ValuatorTest, ResizeReplacesTheImageAndDrawsAtTheNewSize) {
  KuxElement* v = make("HORIZONTAL", 80, 18);
  KuxSetAttribute(v, "VALUE", "1");
  vtc::resize(v, 120, 30);
  vtc::resize(v, 100, 20);
  vtc::repaint(v);
  // t = 66, p = 5 + 2 + 66 = 73, e = 93.
  EXPECT_EQ(vtc::pixel(v, 80, 10), kGrey160);
  // Column 70 lies before the handle's start at 73, in the groove.
  EXPECT_EQ(vtc::pixel(v, 70, 10), kGrey120);
}

TEST_F(ValuatorTest, MappingReadsWholeNumbers) {
  KuxElement* v = KuxVal("HORIZONTAL");
  KuxSetAttribute(v, "VALUE", "0.5");
  KuxSetAttribute(v, "MAX", "10.9");
  dialog = KuxDialog(v);
  KuxMap(dialog);
  // Mapping reads numbers as whole numbers, so VALUE 0.5 becomes 0 and MAX 10.9 becomes 10.
  EXPECT_STREQ(KuxGetAttribute(v, "VALUE"), "0.000000");
  vtc::resize(v, 80, 18);
  vtc::button(v, '1', 1, 66, 9, "  1  ");
  // x = 66 gives offset 52, the full travel, so VALUE reaches MAX = 10.
  EXPECT_STREQ(KuxGetAttribute(v, "VALUE"), "10.000000");
}

// The leak checker of the sanitizer build watches these.
TEST_F(ValuatorTest, DestroyWithoutScreenCanvasFreesTheRecord) {
  // Mapped but never resized, so no canvas exists; destroying must still free the record made at
  // mapping.
  KuxElement* v = KuxVal("VERTICAL");
  dialog = KuxDialog(v);
  KuxMap(dialog);
  KuxDestroy(dialog);
  dialog = nullptr;
}

TEST_F(ValuatorTest, NeverMappedOwnsNothing) {
  // Destroyed before mapping, once through the type constructor and once after setting attributes,
  // so no record was ever made.
  KuxDestroy(KuxVal("VERTICAL"));
  KuxElement* v = KuxCreate("val");
  KuxSetAttributes(v, "VALUE=0.5, MIN=0, MAX=2, TYPE=VERTICAL");
  KuxDestroy(KuxDialog(v));
}

TEST_F(ValuatorTest, TypeSetBeforeMappingLaysOutAndDraws) {
  KuxElement* v = make(nullptr, 18, 80, "TYPE=VERTICAL,MAX=2,VALUE=1");
  EXPECT_STREQ(KuxGetAttribute(v, "MOTION_CB"), "kuxvaluatormotionv");
  // VALUE 1 of MAX 2 puts the handle at offset 26, from y 32 to 48.
  EXPECT_EQ(vtc::pixel(v, 9, 36), kGrey160);  // halfway up, as VALUE 0.5 of 1
}

TEST_F(ValuatorTest, CallbacksLeaveTheActiveCanvas) {
  KuxElement* v = make("HORIZONTAL", 80, 18);
  VekCanvas other = vekCreateCanvasf(vekContextImageRgb(), "4x4");
  // Run once with another canvas active and once with none active.
  for (VekCanvas before : {other, static_cast<VekCanvas>(nullptr)}) {
    vekActivate(before);
    vtc::resize(v, 90, 18);
    vtc::repaint(v);
    vtc::button(v, '1', 1, 30, 9, "  1  ");
    vtc::motion(v, 40, 9, "  1  ");
    vtc::button(v, '1', 0, 40, 9, "     ");
    KuxSetAttribute(v, "VALUE", "0.25");
    // Every event and the redraw from setting VALUE must leave active whichever canvas was active
    // before.
    EXPECT_EQ(vekActiveCanvas(), before);
  }
  KuxDestroy(dialog);
  dialog = nullptr;
  vekKillCanvas(other);
}

}  // namespace
