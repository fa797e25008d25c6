// Telvano: measuring positions on still pictures of soccer matches.
// Wine's start-up parses the command line and ends the process with main's
// result; the arguments are not used.
#include "app/app_state.h"
#include "app/win/windows.h"
#include "kux/kux.h"

int main(int, char**) {
  if (!open_application()) return 1;
  KuxShow(main_dialog);
  KuxMainLoop();
  close_application();
  return 0;
}
