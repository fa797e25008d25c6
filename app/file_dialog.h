// The toolkit's file dialog ("filedlg" class) as the commands use it.
#pragma once

#include <optional>
#include <string>

struct FileDialogSpec {
  const char* dialog_type;  // "OPEN" or "SAVE"
  const char* title;
  const char* file = nullptr;         // initial name, or none
  const char* filter = nullptr;       // FILTER pattern
  const char* filter_info = nullptr;  // FILTERINFO description
  const char* ext_filter = nullptr;   // EXTFILTER "description|patterns"
};

// Pops the dialog up centred and gives back VALUE when the user chose a
// file: for "OPEN" an existing file (STATUS 0), for "SAVE" any that was not
// cancelled (STATUS not -1). A name longer than kMaxPathLength is refused
// with a message; nothing comes back then, as when cancelled.
std::optional<std::string> choose_file(const FileDialogSpec& spec);

// The message for a name that does not fit; false when it does not.
bool path_fits(const std::string& name);
