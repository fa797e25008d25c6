// Texts of the file dialog.
#include "kux/win/kuxw_filter.h"

#include <cstring>

std::string kuxwFilterList(const char* extFilter, const char* filter, const char* filterInfo) {
  std::string list;
  if (extFilter) {
    list = extFilter;
    for (char& c : list)
      if (c == '|') c = '\0';
    list += '\0';
    // A list that does not end with its separator still ends its last entry.
    if (list.size() < 2 || list[list.size() - 2] != '\0') list += '\0';
  } else if (filter) {
    list = filterInfo ? filterInfo : filter;
    list += '\0';
    list += filter;
    list += '\0';
    list += '\0';
  }
  return list;
}

std::string kuxwFileValue(const char* buffer, size_t size, size_t fileOffset, bool multiple) {
  size_t first = strnlen(buffer, size);
  if (!multiple || fileOffset == 0 || fileOffset > size || buffer[fileOffset - 1] != '\0')
    return std::string(buffer, first);
  // Directory and names, each ended by a null, up to the empty name.
  std::string value;
  size_t at = 0;
  while (at < size && buffer[at] != '\0') {
    size_t length = strnlen(buffer + at, size - at);
    value.append(buffer + at, length);
    value += '|';
    at += length + 1;
  }
  return value;
}

KuxwPathSplit kuxwSplitPath(const char* path) {
  KuxwPathSplit split;
  if (!path) return split;
  const char* slash = strrchr(path, '\\');
  if (!slash) {
    split.filter = path;
    return split;
  }
  split.directory = std::string(path, slash + 1);
  split.filter = slash + 1;
  return split;
}
