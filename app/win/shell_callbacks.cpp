#include "app/win/shell_callbacks.h"

#include <windows.h>

#include "app/app_state.h"
#include "app/win/main_view.h"
#include "kux/kux.h"

namespace {

// The help file; no help file ships, and Windows Help reports success
// without one (after a box of its own that names only the file).
constexpr const char* kHelpFile = "Telvano.hlp";

// Whether Windows Help would find the file: the places SearchPath looks
// (the program's folder, the current folder, the system folders, PATH).
bool helpFileFound() {
  char found[MAX_PATH];
  return SearchPathA(nullptr, kHelpFile, nullptr, sizeof found, found, nullptr) != 0;
}

HWND main_window() { return HWND(KuxGetAttribute(main_dialog, "WID")); }

int toggle(int* flag) {
  *flag = 1 - *flag;
  redraw_main_view();
  return KUX_DEFAULT;
}

const CallbackRow kShellCallbacks[] = {
    {"exit_cb", KuxCallbackOf(exit_cb)},
    {"visrefpto_cb", KuxCallbackOf(visrefpto_cb)},
    {"visobjpto_cb", KuxCallbackOf(visobjpto_cb)},
    {"vislinhacampo_cb", KuxCallbackOf(vislinhacampo_cb)},
    {"ajuda_cb", KuxCallbackOf(ajuda_cb)},
    {"sobre_cb", KuxCallbackOf(sobre_cb)},
    {"redraw_cb", KuxCallbackOf(redraw_cb)},
    {"close_cb", KuxCallbackOf(close_cb)},
};

}  // namespace

int exit_cb(KuxElement*) {
  WinHelpA(main_window(), kHelpFile, HELP_QUIT, 0);
  return KUX_CLOSE;
}

int close_cb(KuxElement* self) { return exit_cb(self); }

int ajuda_cb(KuxElement*) {
  if (!helpFileFound()) {
    KuxMessage("Help", kNoHelpMessage);
    return KUX_DEFAULT;
  }
  WinHelpA(main_window(), kHelpFile, HELP_CONTENTS, 0);
  return KUX_DEFAULT;
}

int sobre_cb(KuxElement*) {
  KuxPopup(about_dialog, KUX_LEFT, KUX_TOP);
  return KUX_DEFAULT;
}

int redraw_cb(KuxElement*, double, double) {
  redraw_main_view();
  return KUX_DEFAULT;
}

int visrefpto_cb(KuxElement*) { return toggle(&show_reference_points); }
int visobjpto_cb(KuxElement*) { return toggle(&show_object_points); }
int vislinhacampo_cb(KuxElement*) { return toggle(&show_field_lines); }

std::span<const CallbackRow> shell_callbacks() { return kShellCallbacks; }
