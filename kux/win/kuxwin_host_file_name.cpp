// Windows file names to host names, through Wine's own drive mapping.
#include <windows.h>

#include <vector>

#include "kux/win/kuxwin.h"

// Converts the name from the ANSI code page to UTF-16 and asks Wine for its Unix path. The input
// comes back unchanged when either step fails, and Wine's heap buffer is freed here.
std::string kuxwinHostFileName(const std::string& windowsName) {
  int wide = MultiByteToWideChar(CP_ACP, 0, windowsName.c_str(), -1, nullptr, 0);
  if (wide <= 0) return windowsName;
  std::vector<WCHAR> name(static_cast<size_t>(wide));
  MultiByteToWideChar(CP_ACP, 0, windowsName.c_str(), -1, name.data(), wide);
  char* host = wine_get_unix_file_name(name.data());
  if (!host) return windowsName;
  std::string result(host);
  HeapFree(GetProcessHeap(), 0, host);
  return result;
}
