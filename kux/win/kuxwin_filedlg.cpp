// The "filedlg" class: the open and save common dialogs and the shell's
// folder browser (kuxwin_folderdlg.cpp), run modally by KuxPopup; and
// KuxGetFile over it.
#include <windows.h>
#include <commdlg.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kux/win/kuxw_filter.h"
#include "kux/win/kuxwin_classes.h"
#include "kux/win/kuxwin_private.h"

namespace {

// Created by the first KuxGetFile call and reused by later ones. kuxwinFileDlgClose destroys it.
KuxElement* cachedDialog;  // KuxGetFile's element, made on first use

bool is(const char* value, const char* expected) { return value && strcmp(value, expected) == 0; }

// YES/ON 1, NO/OFF 0, anything else (unset included) -1.
int boolean(KuxElement* e, const char* name) { return kuxwinParseBoolean(KuxGetAttribute(e, name)); }

DWORD flagsOf(KuxElement* e) {
  // Unset attributes read as -1. So the overwrite prompt appears only when NOOVERWRITEPROMPT is
  // explicitly NO, and NOCHANGEDIR is on unless it is explicitly NO. ALLOWNEW=YES lets a new file
  // be named with a prompt; otherwise the file must already exist.
  DWORD flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  if (boolean(e, "NOOVERWRITEPROMPT") == 0) flags |= OFN_OVERWRITEPROMPT;
  flags |= boolean(e, "ALLOWNEW") == 1 ? OFN_CREATEPROMPT : OFN_FILEMUSTEXIST;
  if (boolean(e, "NOCHANGEDIR") != 0) flags |= OFN_NOCHANGEDIR;
  if (boolean(e, "MULTIPLEFILES") == 1) flags |= OFN_ALLOWMULTISELECT | OFN_EXPLORER;
  return flags;
}

void setCancelled(KuxElement* e) {
  KuxSetAttribute(e, "VALUE", nullptr);
  KuxSetAttribute(e, "FILEEXIST", nullptr);
  // A cancelled dialog leaves STATUS at -1 and clears VALUE and FILEEXIST.
  KuxSetAttribute(e, "STATUS", "-1");
}

// Dialog names are Windows names, which the C runtime of a winelib program
// cannot see: existence is asked of Win32.
bool exists(const char* windowsName) { return GetFileAttributesA(windowsName) != INVALID_FILE_ATTRIBUTES; }

int openOrSave(KuxElement* e, bool save) {
  std::string filter = kuxwFilterList(KuxGetAttribute(e, "EXTFILTER"), KuxGetAttribute(e, "FILTER"),
                                       KuxGetAttribute(e, "FILTERINFO"));
  char file[KUXW_FILE_BUFFER] = "";
  // An initial FILE longer than the buffer is cut short by snprintf.
  if (const char* initial = KuxGetAttribute(e, "FILE")) snprintf(file, sizeof file, "%s", initial);
  const char* used = KuxGetAttribute(e, "FILTERUSED");
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = GetActiveWindow();
  ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  // With no filter the index is 0. Otherwise FILTERUSED gives the 1-based index, and 1 is used
  // when it is unset.
  ofn.nFilterIndex = filter.empty() ? 0 : used ? static_cast<DWORD>(atoi(used)) : 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = KUXW_FILE_MAX;
  ofn.lpstrInitialDir = KuxGetAttribute(e, "DIRECTORY");
  ofn.lpstrTitle = KuxGetAttribute(e, "TITLE");
  ofn.Flags = flagsOf(e);
  kuxwinMessageBoxModeOn();  // the toolkit's hooks stay out of the common dialog's way
  bool chosen = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
  kuxwinMessageBoxModeOff();
  if (!chosen) {
    setCancelled(e);
    return 0;
  }
  bool existing = exists(file);
  KuxSetAttribute(e, "FILEEXIST", existing ? "YES" : "NO");
  // STATUS is 0 for a file that already exists and 1 for a new one.
  KuxSetAttribute(e, "STATUS", existing ? "0" : "1");
  std::string value = kuxwFileValue(file, sizeof file, ofn.nFileOffset, boolean(e, "MULTIPLEFILES") == 1);
  KuxStoreAttribute(e, "VALUE", value.c_str());
  // Writes the filter the user picked back to FILTERUSED, so the next popup opens on the same
  // filter.
  KuxStoreAttributeF(e, "FILTERUSED", "%d", static_cast<int>(ofn.nFilterIndex));
  return 0;
}

int popup(KuxElement* e, int x, int y) {
  const char* type = KuxGetAttribute(e, "DIALOGTYPE");
  // An unset DIALOGTYPE opens the Open dialog. An unknown type returns 1 without showing anything.
  if (!type || is(type, "OPEN")) return openOrSave(e, false);
  if (is(type, "SAVE")) return openOrSave(e, true);
  if (is(type, "DIR")) return kuxwinBrowseFolder(e, x, y);
  return 1;
}

}  // namespace

void kuxwinFileDlgOpen() {
  KuxClass* c = KuxCreateClass("filedlg", nullptr);
  KuxSetClassMethod(c, "POPUP", reinterpret_cast<KuxMethod>(popup));
}

void kuxwinFileDlgClose() {
  KuxDestroy(cachedDialog);
  cachedDialog = nullptr;
  KuxDestroyClass(KuxGetClass("filedlg"));
}

KuxElement* KuxFileDlg() { return KuxCreate("filedlg"); }

int KuxGetFile(char* path) {
  // Returns -3 for a null path, -2 if the dialog cannot be created, and otherwise STATUS: 0 for an
  // existing file, 1 for a new one, -1 if cancelled.
  if (!path) return -3;
  if (!cachedDialog) cachedDialog = KuxFileDlg();
  if (!cachedDialog) return -2;
  KuxwPathSplit split = kuxwSplitPath(path);
  KuxStoreAttribute(cachedDialog, "DIRECTORY", split.directory ? split.directory->c_str() : nullptr);
  KuxStoreAttribute(cachedDialog, "FILTER", split.filter.c_str());
  KuxSetAttribute(cachedDialog, "ALLOWNEW", "YES");
  KuxSetAttribute(cachedDialog, "NOCHANGEDIR", "YES");
  KuxPopup(cachedDialog, -4, -4);
  // path must have room for KUXW_FILE_BUFFER bytes. On cancel VALUE is null, so path keeps its old
  // contents.
  if (const char* value = KuxGetAttribute(cachedDialog, "VALUE")) snprintf(path, KUXW_FILE_BUFFER, "%s", value);
  return KuxGetInt(cachedDialog, "STATUS");
}
