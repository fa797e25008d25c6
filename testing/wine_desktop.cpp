// Holds the Wine desktop for the duration of a test run. The first window of
// a prefix starts the desktop process, which inherits its starter's output
// streams; started here with output to /dev/null, tests never hold a pipe
// open for it. Writes the file named by its argument once the window exists,
// then waits for messages until the wineserver ends it.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  HWND window = CreateWindowExA(0, "STATIC", "desktop holder", WS_POPUP, 0, 0, 1, 1, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!window) return 1;
  if (argc > 1) {
    if (FILE* ready = std::fopen(argv[1], "w")) std::fclose(ready);
  }
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}
