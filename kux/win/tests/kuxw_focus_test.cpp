// VISIBLE resolution and the focus order, on the toolkit's default driver
// (nothing is mapped, so mapped elements are marked by hand).
#include "kux/win/kuxw_focus.h"

#include <gtest/gtest.h>

#include "kux/kux_driver.h"
#include "kux/kux_private.h"

namespace {

// Each test installs the default driver and opens the toolkit first, then closes it afterwards.
class KuxwFocus : public ::testing::Test {
 protected:
  void SetUp() override {
    kuxSetDriver(nullptr);
    ASSERT_EQ(KuxOpen(), 0);
  }
  void TearDown() override { KuxClose(); }
};

// Only the address of tag matters: it is a non-null value to store in nativeHandle, and nothing
// reads through it.
int tag;
// Walks the whole subtree by firstChild and brother links and gives every element a handle; the
// focus walk finds nothing before this runs, as the first check of the order test shows.
void markMapped(KuxElement* e) {
  e->nativeHandle = &tag;
  for (KuxElement* c = e->firstChild; c; c = c->brother) markMapped(c);
}
// Clears every handle in the subtree again; each test calls it on the trees it marked before
// KuxDestroy.
void markUnmapped(KuxElement* e) {
  e->nativeHandle = nullptr;
  for (KuxElement* c = e->firstChild; c; c = c->brother) markUnmapped(c);
}

TEST_F(KuxwFocus, VisibleResolvesThroughTheParent) {
  KuxElement* button = KuxButton("b", nullptr);
  KuxElement* box = KuxVbox(button, nullptr);
  KuxElement* dialog = KuxDialog(box);
  const struct {
    const char* parentVisible;
    const char* value;
    const char* resolved;
  } cases[] = {
      {nullptr, "no", "NO"},     {nullptr, "On", "YES"},   {nullptr, nullptr, "YES"},
      {"NO", nullptr, "NO"},     {"NO", "maybe", "NO"},    {"YES", "maybe", "YES"},
      {"maybe", "maybe", "YES"},
  };
  // With no value of its own, or an unrecognised one such as maybe, the button follows the box: NO
  // gives NO, while YES or an unrecognised box value gives YES. When the box is unset, the
  // button's own no or On decides, case-insensitively.
  for (const auto& c : cases) {
    KuxSetAttribute(box, "VISIBLE", c.parentVisible);
    EXPECT_STREQ(kuxwResolveVisible(button, c.value), c.resolved)
        << (c.parentVisible ? c.parentVisible : "-") << " " << (c.value ? c.value : "-");
  }
  KuxSetAttribute(box, "VISIBLE", nullptr);
  // Looks up through the ancestors: OFF on the dialog hides the button, an unrecognised value does
  // not, and DRV_VISIBLE set on the box through kuxEnvSetAttribute hides it as well.
  EXPECT_TRUE(kuxwIsShownUpwards(button));
  KuxSetAttribute(dialog, "VISIBLE", "OFF");
  EXPECT_FALSE(kuxwIsShownUpwards(button));
  KuxSetAttribute(dialog, "VISIBLE", "whatever");
  EXPECT_TRUE(kuxwIsShownUpwards(button));
  kuxEnvSetAttribute(box, "DRV_VISIBLE", "NO");
  EXPECT_FALSE(kuxwIsShownUpwards(button));
  KuxDestroy(dialog);
}

TEST_F(KuxwFocus, OrderSkipsWhatCannotTakeTheFocusAndWraps) {
  KuxElement* first = KuxText(nullptr);
  KuxElement* label = KuxLabel("l");
  KuxElement* inactive = KuxButton("i", nullptr);
  KuxElement* hidden = KuxList(nullptr);
  KuxElement* inFrame = KuxToggle("t", nullptr);
  KuxElement* last = KuxCanvas(nullptr);
  KuxElement* dialog = KuxDialog(KuxVbox(first, label, KuxHbox(inactive, hidden, nullptr),
                                         KuxFrame(KuxVbox(inFrame, nullptr)), last, nullptr));
  KuxSetAttribute(inactive, "ACTIVE", "NO");
  KuxSetAttribute(hidden, "VISIBLE", "OFF");
  EXPECT_EQ(kuxFirstFocusable(dialog), nullptr);  // nothing mapped yet
  markMapped(dialog);
  EXPECT_EQ(kuxFirstFocusable(dialog), first);
  // The label takes no focus, the inactive button and the hidden list are skipped, and the walk
  // goes down into the frame's box to reach inFrame.
  EXPECT_EQ(kuxNextFocusable(first), inFrame);
  EXPECT_EQ(kuxNextFocusable(inFrame), last);
  EXPECT_EQ(kuxNextFocusable(last), first);
  // A start that cannot take the focus itself still yields the next focusable element in tree
  // order.
  EXPECT_EQ(kuxNextFocusable(label), inFrame);
  EXPECT_EQ(kuxNextFocusable(nullptr), nullptr);
  markUnmapped(dialog);
  KuxDestroy(dialog);
}

TEST_F(KuxwFocus, OnlyFocusableElementWrapsToItself) {
  KuxElement* only = KuxButton("o", nullptr);
  KuxElement* dialog = KuxDialog(KuxHbox(KuxFill(), only, nullptr));
  markMapped(dialog);
  // The fill takes no focus, so the single button's next is itself.
  EXPECT_EQ(kuxNextFocusable(only), only);
  markUnmapped(dialog);
  KuxDestroy(dialog);
}

TEST_F(KuxwFocus, PreviousFieldWalksBackAndStopsAfterOneCycle) {
  KuxElement* first = KuxText(nullptr);
  KuxElement* label = KuxLabel("l");
  KuxElement* middle = KuxButton("m", nullptr);
  KuxElement* last = KuxToggle("t", nullptr);
  KuxElement* dialog = KuxDialog(KuxVbox(first, label, KuxFrame(KuxHbox(middle, last, nullptr)), nullptr));
  markMapped(dialog);
  EXPECT_EQ(KuxPreviousField(middle), first);
  EXPECT_EQ(KuxPreviousField(last), middle);
  EXPECT_EQ(KuxPreviousField(first), last);  // the first goes back to the last
  // Elements the order never meets: one full cycle, then nothing.
  EXPECT_EQ(KuxPreviousField(label), nullptr);
  EXPECT_EQ(KuxPreviousField(nullptr), nullptr);
  KuxSetAttribute(middle, "ACTIVE", "NO");
  // Once middle is inactive, it is out of the order and gets null like the label.
  EXPECT_EQ(KuxPreviousField(middle), nullptr);
  markUnmapped(dialog);
  KuxElement* empty = KuxDialog(KuxVbox(KuxLabel("only a label"), nullptr));
  markMapped(empty);
  EXPECT_EQ(KuxPreviousField(empty->firstChild->firstChild), nullptr);
  markUnmapped(empty);
  KuxDestroy(empty);
  KuxDestroy(dialog);
}

}  // namespace
