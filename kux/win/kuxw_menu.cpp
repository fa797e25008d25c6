// Menu labels and command ids.
#include "kux/win/kuxw_menu.h"

#include <cstring>

#include "kux/kux_private.h"

namespace {

KuxElement* menuIds[KUXW_MENU_ID_COUNT];

}  // namespace

std::string kuxwMenuLabel(const char* title, int keyCode) {
  std::string label = title ? title : "";
  if (keyCode <= 0) return label;
  size_t at = label.find(static_cast<char>(keyCode));
  if (at == std::string::npos) return label;
  // Built by concatenation: g++ 12 warns falsely (-Wrestrict) on an insert here.
  return label.substr(0, at) + '&' + label.substr(at);
}

int kuxwMenuKeyCode(const char* keyName) {
  if (!keyName || !keyName[0]) return 0;
  if (std::strncmp(keyName, "K_", 2) == 0 && keyName[2] && !keyName[3])
    return static_cast<unsigned char>(keyName[2]);
  return static_cast<unsigned char>(keyName[0]);
}

int kuxwMenuIdAlloc(KuxElement* e) {
  e->menuId = -1;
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

void kuxwMenuIdForget(KuxElement* e) {
  if (kuxwElementFromMenuId(e->menuId) == e) kuxwMenuIdFree(e->menuId);
  e->menuId = -1;
}
