// Unmapping and freeing: shared control classes keep their looks, image
// records stay inside their pixels, and nothing keeps a freed control.
#include <string>

#include "kuxwin_fixture.h"

namespace {

using KuxwinFaults = KuxwinTest;

TEST_F(KuxwinFaults, UnmappingAControlKeepsTheSharedClasses) {
  KuxElement* text = KuxText(nullptr);
  KuxElement* button = KuxButton("b", nullptr);
  KuxElement* box = KuxVbox(text, button, nullptr);
  KuxElement* dialog = KuxDialog(box);
  ASSERT_EQ(KuxMap(dialog), 0);
  void* ibeam = probe::systemCursor("IBEAM");
  void* arrow = probe::systemCursor("ARROW");
  EXPECT_EQ(probe::classCursor(wid(text)), ibeam);
  KuxDestroy(text);
  KuxDestroy(button);
  KuxElement* later = KuxText(nullptr);
  KuxElement* laterButton = KuxButton("c", nullptr);
  KuxAppend(box, later);
  KuxAppend(box, laterButton);
  ASSERT_TRUE(probe::isWindow(wid(later)));
  EXPECT_EQ(probe::classCursor(wid(later)), ibeam);
  EXPECT_EQ(probe::classCursor(wid(laterButton)), arrow);
  KuxDestroy(dialog);
}

TEST_F(KuxwinFaults, ImagesUseOnlyThePixelsTheyWereMadeWith) {
  const unsigned char four[4] = {1, 2, 3, 0xFF};
  KuxElement* grown = KuxImage(2, 2, four);
  KuxSetHandle("grown", grown);
  KuxSetAttributes(grown, "WIDTH=32, HEIGHT=32");  // callers may change them
  KuxElement* empty = KuxImage(32, 32, nullptr);
  KuxSetHandle("empty", empty);
  KuxElement* first = KuxDialog(KuxFill());
  KuxElement* second = KuxDialog(KuxFill());
  KuxSetAttribute(first, "ICON", "grown");
  KuxSetAttribute(second, "ICON", "empty");
  ASSERT_EQ(KuxMap(first), 0);
  ASSERT_EQ(KuxMap(second), 0);
  EXPECT_NE(probe::bigIcon(wid(first)), nullptr);
  EXPECT_EQ(empty->nativeHandle, nullptr);  // no pixels, no record
  EXPECT_NE(probe::bigIcon(wid(second)), nullptr);  // the application icon instead
  // The same image on two dialogs makes one icon, cached on the image.
  KuxElement* third = KuxDialog(KuxFill());
  KuxSetAttribute(third, "ICON", "grown");
  ASSERT_EQ(KuxMap(third), 0);
  EXPECT_EQ(probe::bigIcon(wid(third)), probe::bigIcon(wid(first)));
  for (KuxElement* e : {first, second, third, grown, empty}) KuxDestroy(e);
}

TEST_F(KuxwinFaults, FreedControlsLeaveNoReference) {
  KuxElement* on = KuxToggle("on", nullptr);
  KuxElement* off = KuxToggle("off", nullptr);
  KuxSetAttribute(on, "VALUE", "ON");
  KuxElement* radio = KuxRadio(KuxVbox(on, off, nullptr));
  KuxElement* text = KuxText(nullptr);
  KuxElement* dialog = KuxDialog(KuxVbox(radio, text, nullptr));
  ASSERT_EQ(KuxMap(dialog), 0);
  EXPECT_EQ(kuxTableGet(radio->env, "WIN_LASTTOGGLE"), on);
  kuxEnvSetAttribute(dialog, "LASTFOCUS_KUXWIN", reinterpret_cast<const char*>(text));
  KuxDestroy(on);
  KuxDestroy(text);
  EXPECT_EQ(kuxTableGet(radio->env, "WIN_LASTTOGGLE"), nullptr);
  EXPECT_EQ(kuxTableGet(dialog->env, "LASTFOCUS_KUXWIN"), nullptr);
  // The radio goes on with the toggle that is left.
  KuxSetAttribute(off, "VALUE", "ON");
  EXPECT_EQ(probe::send(wid(off), probe::msg::ButtonGetCheck, 0, 0), 1);
  EXPECT_EQ(kuxTableGet(radio->env, "WIN_LASTTOGGLE"), off);
  // Unmapped with the dialog, the references go too.
  KuxDetach(KuxGetParent(radio));
  EXPECT_EQ(kuxTableGet(radio->env, "WIN_LASTTOGGLE"), nullptr);
  KuxElement* detached = KuxGetParent(radio);
  KuxDestroy(detached);
  KuxDestroy(dialog);
}

}  // namespace
