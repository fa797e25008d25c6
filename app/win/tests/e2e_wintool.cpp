// The end-to-end run's eyes inside Wine: finds the program's windows in the
// shared Wine desktop and tells the driver where to click (screen pixels,
// which are the X screen's), reads message boxes and presses their button.
// One command per run, results on standard output:
//
//   window TITLE             client area "left top width height" of the shown
//                            top-level window whose title starts with TITLE
//   child TITLE W H          "left top" of its descendant with a W x H client area
//   button TITLE TEXT        "x y" centre of its button reading TEXT
//   caption TITLE            "x y" on its title bar where no window covers it
//   list-item TITLE INDEX    "x y" centre of item INDEX of its list box
//   field TITLE ID           the text of its control ID
//   message TITLE            the text of the message box titled TITLE, then
//                            presses its button and waits for it to close
//   foreground TITLE         waits until the foreground window's title starts with TITLE
//   gone TITLE               waits until no shown window's title starts with TITLE
//
// Every command waits for its window (10 s); exit status 1 when it never
// comes, 2 on a bad command line.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

constexpr int kWaitMs = 10000;
constexpr int kPollMs = 50;

struct Search {
  const char* title;
  const char* window_class;  // null: any class
  bool exact;
  HWND found;
};

std::string textOf(HWND w) {
  char text[1024] = "";
  GetWindowTextA(w, text, sizeof text);
  return text;
}

std::string classOf(HWND w) {
  char name[64] = "";
  GetClassNameA(w, name, sizeof name);
  return name;
}

BOOL CALLBACK matchTopLevel(HWND w, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  if (!IsWindowVisible(w)) return TRUE;
  if (search->window_class && classOf(w) != search->window_class) return TRUE;
  const std::string title = textOf(w);
  const bool match = search->exact ? title == search->title
                                   : title.compare(0, std::strlen(search->title), search->title) == 0;
  if (!match) return TRUE;
  search->found = w;
  return FALSE;
}

HWND findTopLevel(const char* title, const char* window_class = nullptr, bool exact = false) {
  Search search{title, window_class, exact, nullptr};
  EnumWindows(matchTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND waitTopLevel(const char* title, const char* window_class = nullptr, bool exact = false) {
  for (int waited = 0; waited < kWaitMs; waited += kPollMs) {
    if (HWND w = findTopLevel(title, window_class, exact)) return w;
    Sleep(kPollMs);
  }
  std::fprintf(stderr, "no window \"%s\"\n", title);
  std::exit(1);
}

BOOL CALLBACK collectChild(HWND w, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(w);
  return TRUE;
}

// The first descendant the predicate accepts, or null.
template <typename Predicate>
HWND findChild(HWND parent, Predicate predicate) {
  std::vector<HWND> children;
  EnumChildWindows(parent, collectChild, reinterpret_cast<LPARAM>(&children));
  for (HWND w : children)
    if (predicate(w)) return w;
  return nullptr;
}

template <typename Predicate>
HWND waitChild(HWND parent, const char* what, Predicate predicate) {
  for (int waited = 0; waited < kWaitMs; waited += kPollMs) {
    if (HWND w = findChild(parent, predicate)) return w;
    Sleep(kPollMs);
  }
  std::fprintf(stderr, "no %s in \"%s\"\n", what, textOf(parent).c_str());
  std::exit(1);
}

// A control of the system class or of the toolkit's superclass of it ("KUX" + name).
bool sameClass(HWND w, const char* name) {
  const std::string own = classOf(w);
  return lstrcmpiA(own.c_str(), name) == 0 || lstrcmpiA(own.c_str(), ("KUX" + std::string(name)).c_str()) == 0;
}

POINT clientOrigin(HWND w) {
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  return origin;
}

// LONG is long in Windows and int in winelib: print as int.
void printNumbers(std::initializer_list<long> numbers) {
  const char* separator = "";
  for (long n : numbers) {
    std::printf("%s%d", separator, static_cast<int>(n));
    separator = " ";
  }
  std::printf("\n");
}

void printCentre(const RECT& r) { printNumbers({(r.left + r.right) / 2, (r.top + r.bottom) / 2}); }

int window(const char* title) {
  HWND w = waitTopLevel(title);
  RECT r;
  GetClientRect(w, &r);
  const POINT origin = clientOrigin(w);
  printNumbers({origin.x, origin.y, r.right, r.bottom});
  return 0;
}

int child(const char* title, int width, int height) {
  HWND parent = waitTopLevel(title);
  HWND w = waitChild(parent, "canvas", [&](HWND c) {
    RECT r;
    GetClientRect(c, &r);
    return IsWindowVisible(c) && r.right == width && r.bottom == height;
  });
  const POINT origin = clientOrigin(w);
  printNumbers({origin.x, origin.y});
  return 0;
}

int button(const char* title, const char* text) {
  HWND parent = waitTopLevel(title);
  HWND w = waitChild(parent, "button", [&](HWND c) {
    return IsWindowVisible(c) && sameClass(c, "Button") && textOf(c) == text;
  });
  RECT r;
  GetWindowRect(w, &r);
  printCentre(r);
  return 0;
}

int caption(const char* title) {
  HWND w = waitTopLevel(title);
  RECT frame;
  GetWindowRect(w, &frame);
  const POINT origin = clientOrigin(w);
  const int menu_height = GetMenu(w) ? GetSystemMetrics(SM_CYMENU) : 0;
  // Half way between the frame's top and the client area (or its menu bar),
  // off the icon and the buttons, where no other window covers it.
  POINT p{0, (frame.top + origin.y - menu_height) / 2};
  for (p.x = frame.left; p.x < frame.right; p.x += 16) {
    const LRESULT hit = SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    if (hit != HTCAPTION || GetAncestor(WindowFromPoint(p), GA_ROOT) != w) continue;
    printNumbers({p.x, p.y});
    return 0;
  }
  std::fprintf(stderr, "the title bar of \"%s\" is covered\n", title);
  return 1;
}

int listItem(const char* title, int index) {
  HWND parent = waitTopLevel(title);
  HWND list = waitChild(parent, "list box", [](HWND c) { return sameClass(c, "ListBox"); });
  RECT r;
  if (SendMessageA(list, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)) == LB_ERR) {
    std::fprintf(stderr, "no item %d\n", index);
    return 1;
  }
  MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&r), 2);
  printCentre(r);
  return 0;
}

int field(const char* title, int id) {
  HWND w = waitTopLevel(title);
  char text[1024] = "";
  GetDlgItemTextA(w, id, text, sizeof text);
  std::printf("%s\n", text);
  return 0;
}

bool waitClosed(HWND w) {
  for (int waited = 0; waited < kWaitMs; waited += kPollMs) {
    if (!IsWindow(w) || !IsWindowVisible(w)) return true;
    Sleep(kPollMs);
  }
  return false;
}

int message(const char* title) {
  HWND box = waitTopLevel(title, "#32770", true);
  // The message is the box's static text that is not the icon.
  HWND text = findChild(box, [](HWND c) { return sameClass(c, "Static") && !textOf(c).empty(); });
  std::printf("%s\n", text ? textOf(text).c_str() : "");
  std::fflush(stdout);
  HWND ok = GetDlgItem(box, IDOK);
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
  if (waitClosed(box)) return 0;
  std::fprintf(stderr, "the box \"%s\" stays open\n", title);
  return 1;
}

int foreground(const char* title) {
  for (int waited = 0; waited < kWaitMs; waited += kPollMs) {
    if (textOf(GetForegroundWindow()).compare(0, std::strlen(title), title) == 0) return 0;
    Sleep(kPollMs);
  }
  std::fprintf(stderr, "the foreground window is \"%s\", not \"%s\"\n",
               textOf(GetForegroundWindow()).c_str(), title);
  return 1;
}

int gone(const char* title) {
  for (int waited = 0; waited < kWaitMs; waited += kPollMs) {
    if (!findTopLevel(title)) return 0;
    Sleep(kPollMs);
  }
  std::fprintf(stderr, "the window \"%s\" stays open\n", title);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 2 ? argv[1] : "";
  const char* title = argc > 2 ? argv[2] : "";
  if (command == "window" && argc == 3) return window(title);
  if (command == "child" && argc == 5) return child(title, std::atoi(argv[3]), std::atoi(argv[4]));
  if (command == "button" && argc == 4) return button(title, argv[3]);
  if (command == "caption" && argc == 3) return caption(title);
  if (command == "list-item" && argc == 4) return listItem(title, std::atoi(argv[3]));
  if (command == "field" && argc == 4) return field(title, std::atoi(argv[3]));
  if (command == "message" && argc == 3) return message(title);
  if (command == "foreground" && argc == 3) return foreground(title);
  if (command == "gone" && argc == 3) return gone(title);
  std::fprintf(stderr, "usage: e2e_wintool window|child|button|caption|list-item|field|message|foreground|gone TITLE ...\n");
  return 2;
}
