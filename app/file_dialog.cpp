/*
 * Wraps the toolkit's file dialog. choose_file fills a "filedlg" element from the spec, shows it,
 * reads STATUS and VALUE, copies the name and destroys the dialog, then checks the name against
 * kMaxPathLength through path_fits, which reports a name that is too long.
 */
#include "app/file_dialog.h"

#include <cstring>

#include "app/app_state.h"
#include "app/file_access.h"
#include "kux/kux.h"

bool path_fits(const std::string& name) {
  if (name.size() <= kMaxPathLength) return true;
  show_error(format("The file name is too long (%zu characters, at most %zu).", name.size(),
                    kMaxPathLength));
  return false;
}

std::optional<std::string> choose_file(const FileDialogSpec& spec) {
  KuxElement* dialog = KuxCreate("filedlg");
  if (!dialog) return std::nullopt;
  KuxStoreAttribute(dialog, "DIALOGTYPE", spec.dialog_type);
  KuxStoreAttribute(dialog, "TITLE", spec.title);
  if (spec.file) KuxStoreAttribute(dialog, "FILE", spec.file);
  if (spec.filter) KuxStoreAttribute(dialog, "FILTER", spec.filter);
  if (spec.filter_info) KuxStoreAttribute(dialog, "FILTERINFO", spec.filter_info);
  if (spec.ext_filter) KuxStoreAttribute(dialog, "EXTFILTER", spec.ext_filter);
  KuxPopup(dialog, KUX_CENTER, KUX_CENTER);
  const int status = KuxGetInt(dialog, "STATUS");
  const char* value = KuxGetAttribute(dialog, "VALUE");
  const bool opening = strcmp(spec.dialog_type, "OPEN") == 0;
  // OPEN accepts only STATUS 0; SAVE accepts anything but -1, the cancelled value, so a new or an
  // existing name both count.
  const bool chosen = value && (opening ? status == 0 : status != -1) && KuxGetAttribute(dialog, "STATUS");
  std::optional<std::string> name;
  if (chosen) name = value;
  KuxDestroy(dialog);
  if (name && !path_fits(*name)) return std::nullopt;
  return name;
}
