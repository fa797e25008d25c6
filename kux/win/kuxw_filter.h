// Texts of the file dialog: the filter list, the value of a multiple
// selection and the split of KuxGetFile's path.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

enum : size_t {
  KUXW_FILE_BUFFER = 2001,  // the dialog's file-name buffer, final null included
  KUXW_FILE_MAX = 2000,     // characters of FILE it starts with
};

// The dialog's filter list: description and pattern pairs, each ended by a
// null, the list by one more (the string holds the nulls). From EXTFILTER
// ("desc|pattern|desc|pattern") when set, else from FILTER with FILTERINFO
// (or FILTER) as its description; empty when neither is set.
std::string kuxwFilterList(const char* extFilter, const char* filter, const char* filterInfo);

// VALUE of a chosen file buffer (size bytes). When the byte before the file
// name offset is null the buffer holds a directory and several names, each
// ended by a null: they become "dir|a|b|". Otherwise the buffer's text.
std::string kuxwFileValue(const char* buffer, size_t size, size_t fileOffset, bool multiple);

// KuxGetFile's path split at its last backslash: the directory keeps the
// backslash, the filter is what follows; no backslash: no directory.
struct KuxwPathSplit {
  std::optional<std::string> directory;
  std::string filter;
};
KuxwPathSplit kuxwSplitPath(const char* path);
