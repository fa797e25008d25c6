// Menu labels and command ids.
#include "kux/win/kuxw_menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "kux/kux_private.h"

namespace {

// An ampersand goes before the first title character equal to the key's character, compared
// case-sensitively, and a one-character key stands for itself. No key, no match or a code past the
// characters leaves the title unchanged; a null title gives an empty label.
TEST(KuxwMenu, Labels) {
  const struct {
    const char* title;
    const char* key;
    const char* label;
  } cases[] = {
      {"Save", "K_S", "&Save"},  {"Save", "K_a", "S&ave"}, {"Save", "K_x", "Save"},
      {"Save", "K_s", "Save"},   // exact case
      {"Save", nullptr, "Save"}, {nullptr, "K_S", ""},     {"Load", "L", "&Load"},
      // Names of the key-name table stand for their key code.
      {"Zoom -", "K_minus", "Zoom &-"}, {"Kick off", "K_cK", "Kick off"},  // Ctrl+K is code 11
      {"Go; back", "K_F1", "Go; back"},  // a code past the characters marks none
      {"Zoom +", "K_plus", "Zoom &+"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kuxwMenuLabel(c.title, c.key), c.label)
        << (c.title ? c.title : "(null)") << " " << (c.key ? c.key : "(none)");
}

// The id table is shared, so it is cleared before and after. Ids run from 10 to KUXW_MENU_ID_COUNT
// - 1, and item i from 4 on gets i + 9. Id COUNT - 1 therefore lands on item COUNT - 10, and the
// last nine allocations already fail.
TEST(KuxwMenu, IdsStartAtTenReuseFreedAndRefuseWhenFull) {
  kuxwMenuIdsClear();
  std::vector<KuxElement> items(KUXW_MENU_ID_COUNT);
  EXPECT_EQ(kuxwMenuIdAlloc(&items[0]), 10);
  EXPECT_EQ(kuxwMenuIdAlloc(&items[1]), 11);
  EXPECT_EQ(kuxwMenuIdAlloc(&items[2]), 12);
  kuxwMenuIdForget(&items[1]);
  EXPECT_EQ(items[1].menuId, -1);
  EXPECT_EQ(kuxwElementFromMenuId(11), nullptr);
  EXPECT_EQ(kuxwMenuIdAlloc(&items[3]), 11);
  EXPECT_EQ(kuxwElementFromMenuId(11), &items[3]);
  for (size_t i = 4; i < items.size(); ++i) kuxwMenuIdAlloc(&items[i]);
  EXPECT_EQ(kuxwElementFromMenuId(KUXW_MENU_ID_COUNT - 1), &items[KUXW_MENU_ID_COUNT - 10]);
  KuxElement late{};
  EXPECT_EQ(kuxwMenuIdAlloc(&late), -1);
  EXPECT_EQ(late.menuId, -1);
  EXPECT_EQ(kuxwElementFromMenuId(KUXW_MENU_ID_COUNT), nullptr);
  EXPECT_EQ(kuxwElementFromMenuId(-1), nullptr);
  kuxwMenuIdsClear();
}

}  // namespace
