// The items a text mask compiles to, for the matcher and its tests.
#pragma once

#include <string>
#include <vector>

#include "kux/kux_private.h"

namespace kuxmask {

enum ItemType { kClass = 0, kChar = 1, kEmpty = 2 };  // kEmpty: cut short by the pattern's end

struct Item {
  int min = 0;
  int max = 1;
  ItemType type = kEmpty;
  unsigned char ch = 0;  // kChar: 0 means any character
  std::string cls;       // kClass: at most KUX_MASK_CLASS_MAX characters
  bool negated = false;
};

}  // namespace kuxmask

struct KuxMask {
  int mode;  // 2 completion on, 3 off
  std::vector<kuxmask::Item> items;
};
