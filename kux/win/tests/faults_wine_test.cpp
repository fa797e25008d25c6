// Unmapping and freeing: shared control classes keep their looks, image
// records stay inside their pixels, and nothing keeps a freed control or
// dialog. Radios show one choice.
#include <string>
#include <vector>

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

// A menu bar is no child of its dialog: when the dialog goes, the menu must
// not lead back to it (destroying the menu would unlink it from freed memory).
TEST_F(KuxwinFaults, MenuBarOutlivesItsDialog) {
  KuxElement* menu = KuxMenu(KuxItem("Open", nullptr), nullptr);
  KuxSetHandle("outliving", menu);
  KuxElement* first = KuxDialog(KuxFill());
  KuxSetAttribute(first, "MENU", "outliving");
  ASSERT_EQ(KuxMap(first), 0);
  EXPECT_EQ(KuxGetDialog(menu), first);
  KuxDestroy(first);
  EXPECT_EQ(KuxGetParent(menu), nullptr);
  EXPECT_EQ(KuxGetDialog(menu), nullptr);
  // The freed dialog's memory is taken again before the menu serves another.
  KuxElement* second = KuxDialog(KuxVbox(KuxFill(), KuxFill(), nullptr));
  KuxSetAttribute(second, "MENU", "outliving");
  ASSERT_EQ(KuxMap(second), 0);
  EXPECT_EQ(probe::menuLabels(probe::windowMenu(wid(second))), std::vector<std::string>{"Open"});
  // A menu bar replaced by another lets go of the dialog as well.
  KuxElement* other = KuxMenu(KuxItem("Close", nullptr), nullptr);
  KuxSetHandle("replacing", other);
  KuxSetAttribute(second, "MENU", "replacing");
  EXPECT_EQ(probe::menuLabels(probe::windowMenu(wid(second))), std::vector<std::string>{"Close"});
  EXPECT_EQ(KuxGetParent(menu), nullptr);
  EXPECT_EQ(KuxGetNativeHandle(menu), nullptr);
  KuxDestroy(second);
  EXPECT_EQ(KuxGetParent(other), nullptr);
  KuxDestroy(other);
  KuxDestroy(menu);
}

// After the first show exactly one toggle of a radio is checked: the one the
// radio's VALUE names, the first one when it names none.
TEST_F(KuxwinFaults, ShownRadioChecksExactlyOneToggle) {
  const struct {
    const char* value;
    int checked;
  } cases[] = {{nullptr, 0}, {"choiceA", 0}, {"choiceB", 1}, {"choiceC", 2}};
  for (const auto& c : cases) {
    KuxElement* toggles[3] = {KuxToggle("a", nullptr), KuxToggle("b", nullptr), KuxToggle("c", nullptr)};
    const char* names[3] = {"choiceA", "choiceB", "choiceC"};
    for (int i = 0; i < 3; ++i) KuxSetHandle(names[i], toggles[i]);
    KuxElement* radio = KuxRadio(KuxVbox(toggles[0], toggles[1], toggles[2], nullptr));
    KuxSetAttribute(radio, "VALUE", c.value);
    KuxElement* dialog = KuxDialog(radio);
    ASSERT_EQ(KuxShow(dialog), 0);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(probe::send(wid(toggles[i]), probe::msg::ButtonGetCheck, 0, 0), i == c.checked)
          << "VALUE " << (c.value ? c.value : "unset") << ", toggle " << names[i];
    EXPECT_STREQ(KuxGetAttribute(radio, "VALUE"), names[c.checked]);
    KuxHide(dialog);
    KuxDestroy(dialog);
  }
}

}  // namespace
