// A program entered as the application is: its own main, linked as a GUI
// program. Wine's start-up parses the command line into argc/argv and ends
// the process with main's result, so the toolkit needs no WinMain of its own
// (under winelib one would never run while main exists). Prints what its
// executable header says of the subsystem and its arguments, and returns
// 40 + argc.
#include <cstdio>

#include "kux/win/kuxwin_private.h"

int main(int argc, char** argv) {
  printf("subsystem %d\n", kuxwinExeSubsystem());
  for (int i = 1; i < argc; ++i) printf("[%s]\n", argv[i]);
  return 40 + argc;
}
