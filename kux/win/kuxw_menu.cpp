// Menu labels and command ids.
#include "kux/win/kuxw_menu.h"

#include "kux/kux_private.h"
#include "kux/win/kuxw_keys.h"

namespace {

// The index is the command id and a null slot is free; the array starts zeroed, being static.
KuxElement* menuIds[KUXW_MENU_ID_COUNT];

}  // namespace

// The '&' goes before the first occurrence of the key's character, matched case-sensitively. For
// example, title "Save" with key "K_a" (code 97) gives "S&ave", and with "K_S" gives "&Save"; a
// NULL key name gives code 0 and leaves the label unchanged.
std::string kuxwMenuLabel(const char* title, const char* keyName) {
  std::string label = title ? title : "";
  const int code = kuxKeyNameToCode(keyName);
  if (code <= 0 || code > 255) return label;  // codes past 255 are keys, not characters
  size_t at = label.find(static_cast<char>(code));
  if (at == std::string::npos) return label;
  // Built by concatenation: g++ 12 warns falsely (-Wrestrict) on an insert here.
  return label.substr(0, at) + '&' + label.substr(at);
}

int kuxwMenuIdAlloc(KuxElement* e) {
  e->menuId = -1;
  // The first free slot from KUXW_MENU_ID_FIRST is taken; when every slot is in use, e keeps
  // menuId -1.
  for (int id = KUXW_MENU_ID_FIRST; id < KUXW_MENU_ID_COUNT; ++id) {
    if (menuIds[id]) continue;
    menuIds[id] = e;
    e->menuId = id;
    return id;
  }
  return -1;
}

void kuxwMenuIdFree(int id) {
  if (id >= 0 && id < KUXW_MENU_ID_COUNT) menuIds[id] = nullptr;
}

KuxElement* kuxwElementFromMenuId(int id) {
  return id >= 0 && id < KUXW_MENU_ID_COUNT ? menuIds[id] : nullptr;
}

void kuxwMenuIdsClear() {
  for (KuxElement*& slot : menuIds) slot = nullptr;
}

// The slot is freed only while it still points at e, so a stale id cannot release another
// element's slot.
void kuxwMenuIdForget(KuxElement* e) {
  if (kuxwElementFromMenuId(e->menuId) == e) kuxwMenuIdFree(e->menuId);
  e->menuId = -1;
}
