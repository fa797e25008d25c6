// The "filedlg" class's folder browser (DIALOGTYPE "DIR"): the shell's
// browser, run modally, with DIRECTORY selected first.
//
// The folder returned is the one the user chose, and DIRECTORY while the user
// has chosen nothing, whatever the browser does with its selection meanwhile:
// - A selection is the user's when it changes while the tree handles the
//   user's own input. A key-state test at that moment does not do: Wine's
//   tree selects on a click after it has taken the button's release.
// - Wine's browser matches a path against its tree by the items' raw data,
//   which hold the folders' times: when a folder on the way was read or
//   changed since the tree listed it (the rule on a busy /tmp), the request
//   selects nothing. The choice is then selected in the tree by the names
//   the tree shows, later, from a timer: never from inside the browser's own
//   notification, where a new selection is lost.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <memory>
#include <string>

#include "kux/win/kuxwin_private.h"

namespace {

struct ItemListFree {
  void operator()(ITEMIDLIST* list) const { ILFree(list); }
};
using ItemList = std::unique_ptr<ITEMIDLIST, ItemListFree>;

struct ShellRelease {
  void operator()(IShellFolder* folder) const { folder->Release(); }
};
using ShellFolder = std::unique_ptr<IShellFolder, ShellRelease>;

constexpr UINT_PTR kShowChoiceTimer = 1;
constexpr UINT kShowChoiceMs = 200;
constexpr int kShowChoiceAttempts = 25;  // a folder the tree does not hold is not sought for ever

struct FolderChoice {
  ItemList chosen;     // DIRECTORY until the user chooses, then the user's folder
  bool shown = false;  // the browser's selection is the chosen folder
  int userInput = 0;   // tree input messages being handled
  int attempts = 0;    // selections of the chosen folder made in the tree
};
FolderChoice choice;

bool isUserInput(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_LBUTTONDOWN && message <= WM_MBUTTONDBLCLK);
}

LRESULT CALLBACK treeInputProcedure(HWND tree, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (!isUserInput(message)) return DefSubclassProc(tree, message, wParam, lParam);
  ++choice.userInput;
  LRESULT result = DefSubclassProc(tree, message, wParam, lParam);
  --choice.userInput;
  return result;
}

HWND treeOf(HWND browser) { return FindWindowExA(browser, nullptr, WC_TREEVIEWA, nullptr); }

void selectionChanged(LPCITEMIDLIST selected) {
  if (choice.userInput > 0) {
    choice.chosen.reset(ILClone(selected));
    choice.shown = true;
  } else {
    choice.shown = choice.chosen && ILIsEqual(selected, choice.chosen.get());
  }
}

// The label the browser gives a folder's item: its normal display name.
std::string labelOf(IShellFolder* parent, LPCITEMIDLIST item) {
  STRRET name{};
  char text[MAX_PATH] = "";
  if (SUCCEEDED(parent->GetDisplayNameOf(item, SHGDN_NORMAL, &name))) StrRetToBufA(&name, item, text, sizeof text);
  return text;
}

HTREEITEM childLabelled(HWND tree, HTREEITEM parent, const std::string& label) {
  for (HTREEITEM item = TreeView_GetChild(tree, parent); item; item = TreeView_GetNextSibling(tree, item)) {
    char text[MAX_PATH] = "";
    TVITEMA data{};
    data.mask = TVIF_TEXT;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = sizeof text;
    if (SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data)) && label == text) return item;
  }
  return nullptr;
}

// Walks the tree from its root (the desktop) down the folder's path, opening
// each folder on the way (the browser fills an item's folders as it opens),
// and selects the folder's item, where the tree has one.
void selectInTree(HWND tree, LPCITEMIDLIST folder) {
  IShellFolder* desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&desktop))) return;
  ShellFolder parent(desktop);
  HTREEITEM item = TreeView_GetRoot(tree);
  for (LPCITEMIDLIST step = folder; item && step->mkid.cb; step = ILGetNext(step)) {
    ItemList child(ILCloneFirst(step));
    TreeView_Expand(tree, item, TVE_EXPAND);
    item = childLabelled(tree, item, labelOf(parent.get(), child.get()));
    if (!item || !ILGetNext(step)->mkid.cb) break;
    IShellFolder* inner = nullptr;
    if (FAILED(parent->BindToObject(child.get(), nullptr, IID_IShellFolder, reinterpret_cast<void**>(&inner))))
      return;
    parent.reset(inner);
  }
  if (item) TreeView_SelectItem(tree, item);
}

void CALLBACK showChoice(HWND browser, UINT, UINT_PTR, DWORD) {
  if (choice.shown || !choice.chosen || choice.attempts >= kShowChoiceAttempts) return;
  ++choice.attempts;
  selectInTree(treeOf(browser), choice.chosen.get());
}

void initialised(HWND browser, KuxElement* e) {
  int x = KuxGetInt(e, "_SH_X"), y = KuxGetInt(e, "_SH_Y");
  if (x >= 0 && y >= 0) SetWindowPos(browser, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  SetWindowSubclass(treeOf(browser), treeInputProcedure, 0, 0);
  const char* directory = KuxGetAttribute(e, "DIRECTORY");
  if (!directory) return;
  choice.chosen.reset(ILCreateFromPathA(directory));
  SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(directory));
  SetTimer(browser, kShowChoiceTimer, kShowChoiceMs, showChoice);
}

int CALLBACK folderBrowseCallback(HWND browser, UINT message, LPARAM parameter, LPARAM element) {
  if (message == BFFM_INITIALIZED) initialised(browser, reinterpret_cast<KuxElement*>(element));
  if (message == BFFM_SELCHANGED) selectionChanged(reinterpret_cast<LPCITEMIDLIST>(parameter));
  return 0;
}

}  // namespace

int kuxwinBrowseFolder(KuxElement* e, int x, int y) {
  KuxStoreAttributeF(e, "_SH_X", "%d", x);
  KuxStoreAttributeF(e, "_SH_Y", "%d", y);
  char displayName[MAX_PATH] = "";
  BROWSEINFOA info{};
  info.hwndOwner = GetActiveWindow();
  info.pszDisplayName = displayName;
  info.lpszTitle = KuxGetAttribute(e, "TITLE");
  info.lpfn = folderBrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(e);
  choice = {};
  kuxwinMessageBoxModeOn();
  ItemList browsed(SHBrowseForFolderA(&info));
  kuxwinMessageBoxModeOff();
  ItemList chosen = std::move(choice.chosen);
  LPCITEMIDLIST folder = browsed && chosen ? chosen.get() : browsed.get();  // null: cancelled
  char path[MAX_PATH] = "";
  if (folder && SHGetPathFromIDListA(folder, path)) {
    KuxStoreAttribute(e, "VALUE", path);
    KuxSetAttribute(e, "STATUS", "0");
  } else {
    KuxSetAttribute(e, "VALUE", nullptr);
    KuxSetAttribute(e, "STATUS", "-1");
  }
  return 0;
}
