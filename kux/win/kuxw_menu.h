// Menu labels and the table of menu command ids.
#pragma once

#include <string>

struct KuxElement;

// The native label of a menu entry: title (NULL counts as empty) with '&'
// before the first character equal to the key code of the KEY name (the
// key-name table's; a name not in it gives its first character). No name, or
// no character of that code, leaves the title as it is.
std::string kuxwMenuLabel(const char* title, const char* keyName);

enum : int {
  KUXW_MENU_ID_FIRST = 10,   // ids below are never handed out
  KUXW_MENU_ID_COUNT = 4000  // ids up to 3999
};

// The first free id from KUXW_MENU_ID_FIRST, stored in the element's menuId;
// -1 (and menuId -1) when every id is taken.
int kuxwMenuIdAlloc(KuxElement* e);
void kuxwMenuIdFree(int id);
KuxElement* kuxwElementFromMenuId(int id);
void kuxwMenuIdsClear();
// Forgets every id of the element (freeing it from the table).
void kuxwMenuIdForget(KuxElement* e);
