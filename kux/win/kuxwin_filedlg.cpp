// The "filedlg" class: the open and save common dialogs and the shell's
// folder browser, run modally by KuxPopup; and KuxGetFile over it.
#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kux/win/kuxw_filter.h"
#include "kux/win/kuxwin_classes.h"
#include "kux/win/kuxwin_private.h"

namespace {

KuxElement* cachedDialog;  // KuxGetFile's element, made on first use

bool is(const char* value, const char* expected) { return value && strcmp(value, expected) == 0; }

// YES/ON 1, NO/OFF 0, anything else (unset included) -1.
int boolean(KuxElement* e, const char* name) { return kuxwinParseBoolean(KuxGetAttribute(e, name)); }

DWORD flagsOf(KuxElement* e) {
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
  KuxSetAttribute(e, "STATUS", "-1");
}

// Dialog names are Windows names, which the C runtime of a winelib program
// cannot see: existence is asked of Win32.
bool exists(const char* windowsName) { return GetFileAttributesA(windowsName) != INVALID_FILE_ATTRIBUTES; }

int openOrSave(KuxElement* e, bool save) {
  std::string filter = kuxwFilterList(KuxGetAttribute(e, "EXTFILTER"), KuxGetAttribute(e, "FILTER"),
                                       KuxGetAttribute(e, "FILTERINFO"));
  char file[KUXW_FILE_BUFFER] = "";
  if (const char* initial = KuxGetAttribute(e, "FILE")) snprintf(file, sizeof file, "%s", initial);
  const char* used = KuxGetAttribute(e, "FILTERUSED");
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = GetActiveWindow();
  ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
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
  KuxSetAttribute(e, "STATUS", existing ? "0" : "1");
  std::string value = kuxwFileValue(file, sizeof file, ofn.nFileOffset, boolean(e, "MULTIPLEFILES") == 1);
  KuxStoreAttribute(e, "VALUE", value.c_str());
  KuxStoreAttributeF(e, "FILTERUSED", "%d", static_cast<int>(ofn.nFilterIndex));
  return 0;
}

// Wine's folder browser may select its root again once it has filled its
// tree, after the folder given was selected. Until the user chooses a folder,
// a selection that leaves the folder given is taken back to it.
struct Preselection {
  std::string folder;    // DIRECTORY without a trailing backslash
  bool reached = false;  // the browser has selected the folder once
  bool userChose = false;
  bool restoring = false;
};
Preselection preselection;

std::string withoutTrailingBackslash(std::string path) {
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

// A change the user makes comes with a key or mouse button down in the input
// state of the message being handled (the tree selects on the press).
bool userInputDown() {
  BYTE keys[256];
  if (!GetKeyboardState(keys)) return false;
  for (BYTE k : keys)
    if (k & 0x80) return true;
  return false;
}

void selectFolder(HWND window) {
  preselection.restoring = true;
  SendMessageA(window, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(preselection.folder.c_str()));
  preselection.restoring = false;
}

void selectionChanged(HWND window, LPCITEMIDLIST selected) {
  if (preselection.folder.empty() || preselection.userChose) return;
  char path[MAX_PATH] = "";
  SHGetPathFromIDListA(selected, path);
  if (strcasecmp(withoutTrailingBackslash(path).c_str(), preselection.folder.c_str()) == 0)
    preselection.reached = true;
  else if (userInputDown())
    preselection.userChose = true;
  else if (preselection.reached && !preselection.restoring)
    selectFolder(window);
}

int CALLBACK folderBrowseCallback(HWND window, UINT message, LPARAM parameter, LPARAM element) {
  if (message == BFFM_SELCHANGED) {
    selectionChanged(window, reinterpret_cast<LPCITEMIDLIST>(parameter));
    return 0;
  }
  if (message != BFFM_INITIALIZED) return 0;
  auto* e = reinterpret_cast<KuxElement*>(element);
  int x = KuxGetInt(e, "_SH_X"), y = KuxGetInt(e, "_SH_Y");
  if (x >= 0 && y >= 0) SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  const char* directory = KuxGetAttribute(e, "DIRECTORY");
  preselection = {directory ? withoutTrailingBackslash(directory) : ""};
  if (directory) selectFolder(window);
  return 0;
}

int browseFolder(KuxElement* e, int x, int y) {
  KuxStoreAttributeF(e, "_SH_X", "%d", x);
  KuxStoreAttributeF(e, "_SH_Y", "%d", y);
  char displayName[MAX_PATH] = "";
  BROWSEINFOA info{};
  info.hwndOwner = GetActiveWindow();
  info.pszDisplayName = displayName;
  info.lpszTitle = KuxGetAttribute(e, "TITLE");
  info.lpfn = folderBrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(e);
  kuxwinMessageBoxModeOn();
  LPITEMIDLIST folder = SHBrowseForFolderA(&info);
  kuxwinMessageBoxModeOff();
  char path[MAX_PATH] = "";
  if (folder && SHGetPathFromIDListA(folder, path)) {
    KuxStoreAttribute(e, "VALUE", path);
    KuxSetAttribute(e, "STATUS", "0");
  } else {
    KuxSetAttribute(e, "VALUE", nullptr);
    KuxSetAttribute(e, "STATUS", "-1");
  }
  if (folder) CoTaskMemFree(folder);
  return 0;
}

int popup(KuxElement* e, int x, int y) {
  const char* type = KuxGetAttribute(e, "DIALOGTYPE");
  if (!type || is(type, "OPEN")) return openOrSave(e, false);
  if (is(type, "SAVE")) return openOrSave(e, true);
  if (is(type, "DIR")) return browseFolder(e, x, y);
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
  if (!path) return -3;
  if (!cachedDialog) cachedDialog = KuxFileDlg();
  if (!cachedDialog) return -2;
  KuxwPathSplit split = kuxwSplitPath(path);
  KuxStoreAttribute(cachedDialog, "DIRECTORY", split.directory ? split.directory->c_str() : nullptr);
  KuxStoreAttribute(cachedDialog, "FILTER", split.filter.c_str());
  KuxSetAttribute(cachedDialog, "ALLOWNEW", "YES");
  KuxSetAttribute(cachedDialog, "NOCHANGEDIR", "YES");
  KuxPopup(cachedDialog, -4, -4);
  if (const char* value = KuxGetAttribute(cachedDialog, "VALUE")) snprintf(path, KUXW_FILE_BUFFER, "%s", value);
  return KuxGetInt(cachedDialog, "STATUS");
}
