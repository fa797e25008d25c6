// The end-to-end run's eyes inside Wine: finds the program's windows in the
// shared Wine desktop and tells the driver where to click (screen pixels,
// which are the X screen's), reads message boxes and presses their button.
//
// It stays up for the whole run (a Wine process start costs the driver more
// than the command): one command a line on standard input, its words
// separated by tabs (titles hold blanks); one answer a line on standard
// output, "ok" and the result, or "fail" and why. Commands:
//
//   window TITLE             client area "left top width height" of the shown
//                            top-level window whose title starts with TITLE
//   child TITLE W H          "left top" of its descendant with a W x H client area
//   button TITLE TEXT        "x y" centre of its button reading TEXT
//   caption TITLE            "x y" on its title bar where no window covers it
//   list-item TITLE INDEX    "x y" centre of item INDEX of its list box
//   field TITLE ID           the text of its control ID
//   message TITLE            the text of the message box titled TITLE (line
//                            ends as blanks), then presses its button and
//                            waits for it to close
//   exists TITLE             "yes" when a top-level window's title starts with
//                            TITLE, shown or hidden, else "no"; no waiting
//   foreground TITLE         waits until the foreground window's title starts with TITLE
//   gone TITLE               waits until no shown window's title starts with TITLE
//
// Every command waits up to 60 s for what it looks for (a loaded machine is
// slow; a healthy run never comes near).
#include <windows.h>

#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kWaitMs = 60000;
constexpr int kPollMs = 50;

// What a command looked for and never found.
struct Failed {
  std::string why;
};

using Words = std::vector<std::string>;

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

bool startsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// Waits until found() gives a result other than its type's empty value.
template <typename Find>
auto waitFor(Find found, const std::string& what) {
  for (int waited = 0;; waited += kPollMs) {
    if (auto result = found()) return result;
    if (waited >= kWaitMs) throw Failed{what};
    Sleep(kPollMs);
  }
}

struct Search {
  const std::string* title;
  const char* window_class;  // null: any class
  bool exact;
  bool hidden_too;
  HWND found;
};

BOOL CALLBACK matchTopLevel(HWND w, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  if (!search->hidden_too && !IsWindowVisible(w)) return TRUE;
  if (search->window_class && classOf(w) != search->window_class) return TRUE;
  const std::string title = textOf(w);
  if (search->exact ? title != *search->title : !startsWith(title, *search->title)) return TRUE;
  search->found = w;
  return FALSE;
}

HWND findTopLevel(const std::string& title, const char* window_class = nullptr, bool exact = false) {
  Search search{&title, window_class, exact, false, nullptr};
  EnumWindows(matchTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND waitTopLevel(const std::string& title, const char* window_class = nullptr, bool exact = false) {
  return waitFor([&] { return findTopLevel(title, window_class, exact); },
                 "no window \"" + title + "\"");
}

BOOL CALLBACK collectChild(HWND w, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(w);
  return TRUE;
}

// Waits for the first descendant the predicate accepts.
template <typename Predicate>
HWND waitChild(HWND parent, const char* what, Predicate predicate) {
  auto find = [&]() -> HWND {
    std::vector<HWND> children;
    EnumChildWindows(parent, collectChild, reinterpret_cast<LPARAM>(&children));
    for (HWND w : children)
      if (predicate(w)) return w;
    return nullptr;
  };
  return waitFor(find, std::string("no ") + what + " in \"" + textOf(parent) + "\"");
}

// A control of the system class or of the toolkit's superclass of it ("KUX" + name).
bool sameClass(HWND w, const char* name) {
  const std::string own = classOf(w);
  const std::string kux = "KUX" + std::string(name);
  return lstrcmpiA(own.c_str(), name) == 0 || lstrcmpiA(own.c_str(), kux.c_str()) == 0;
}

POINT clientOrigin(HWND w) {
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  return origin;
}

// LONG is long in Windows and int in winelib: written through long.
std::string numbers(std::initializer_list<long> values) {
  std::string out;
  for (long n : values) out += (out.empty() ? "" : " ") + std::to_string(n);
  return out;
}

std::string centre(const RECT& r) { return numbers({(r.left + r.right) / 2, (r.top + r.bottom) / 2}); }

std::string window(const Words& w) {
  HWND found = waitTopLevel(w[1]);
  RECT r;
  GetClientRect(found, &r);
  const POINT origin = clientOrigin(found);
  return numbers({origin.x, origin.y, r.right, r.bottom});
}

std::string child(const Words& w) {
  const int width = std::atoi(w[2].c_str());
  const int height = std::atoi(w[3].c_str());
  HWND found = waitChild(waitTopLevel(w[1]), "canvas", [&](HWND c) {
    RECT r;
    GetClientRect(c, &r);
    return IsWindowVisible(c) && r.right == width && r.bottom == height;
  });
  const POINT origin = clientOrigin(found);
  return numbers({origin.x, origin.y});
}

std::string button(const Words& w) {
  HWND found = waitChild(waitTopLevel(w[1]), "button", [&](HWND c) {
    return IsWindowVisible(c) && sameClass(c, "Button") && textOf(c) == w[2];
  });
  RECT r;
  GetWindowRect(found, &r);
  return centre(r);
}

std::string caption(const Words& w) {
  HWND found = waitTopLevel(w[1]);
  RECT frame;
  GetWindowRect(found, &frame);
  const POINT origin = clientOrigin(found);
  const int menu_height = GetMenu(found) ? GetSystemMetrics(SM_CYMENU) : 0;
  // Half way between the frame's top and the client area (or its menu bar),
  // off the icon and the buttons, where no other window covers it.
  POINT p{0, (frame.top + origin.y - menu_height) / 2};
  for (p.x = frame.left; p.x < frame.right; p.x += 16) {
    const LRESULT hit = SendMessageA(found, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    if (hit == HTCAPTION && GetAncestor(WindowFromPoint(p), GA_ROOT) == found)
      return numbers({p.x, p.y});
  }
  throw Failed{"the title bar of \"" + w[1] + "\" is covered"};
}

std::string listItem(const Words& w) {
  HWND list = waitChild(waitTopLevel(w[1]), "list box", [](HWND c) { return sameClass(c, "ListBox"); });
  RECT r;
  if (SendMessageA(list, LB_GETITEMRECT, std::atoi(w[2].c_str()), reinterpret_cast<LPARAM>(&r)) == LB_ERR)
    throw Failed{"no item " + w[2]};
  MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return centre(r);
}

std::string field(const Words& w) {
  char text[1024] = "";
  GetDlgItemTextA(waitTopLevel(w[1]), std::atoi(w[2].c_str()), text, sizeof text);
  return text;
}

std::string message(const Words& w) {
  HWND box = waitTopLevel(w[1], "#32770", true);
  // The message is the box's static text that is not the icon.
  HWND text = waitChild(box, "text", [](HWND c) { return sameClass(c, "Static") && !textOf(c).empty(); });
  std::string said = textOf(text);
  for (char& c : said)
    if (c == '\r' || c == '\n') c = ' ';
  HWND ok = GetDlgItem(box, IDOK);
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
  waitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); },
          "the box \"" + w[1] + "\" stays open");
  return said;
}

std::string exists(const Words& w) {
  Search search{&w[1], nullptr, false, true, nullptr};
  EnumWindows(matchTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found ? "yes" : "no";
}

std::string foreground(const Words& w) {
  waitFor([&] { return startsWith(textOf(GetForegroundWindow()), w[1]); },
          "the foreground window is not \"" + w[1] + "\"");
  return "";
}

std::string gone(const Words& w) {
  waitFor([&] { return findTopLevel(w[1]) == nullptr; }, "the window \"" + w[1] + "\" stays open");
  return "";
}

struct Command {
  const char* name;
  size_t words;  // the name included
  std::string (*run)(const Words&);
};

constexpr Command kCommands[] = {
    {"window", 2, window},
    {"child", 4, child},
    {"button", 3, button},
    {"caption", 2, caption},
    {"list-item", 3, listItem},
    {"field", 3, field},
    {"message", 2, message},
    {"exists", 2, exists},
    {"foreground", 2, foreground},
    {"gone", 2, gone},
};

std::string answer(const Words& words) {
  for (const Command& command : kCommands)
    if (!words.empty() && words[0] == command.name && words.size() == command.words) try {
        return "ok " + command.run(words);
      } catch (const Failed& failed) {
        return "fail " + failed.why;
      }
  return "fail unknown command";
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    Words words;
    std::istringstream in(line);
    for (std::string word; std::getline(in, word, '\t');) words.push_back(word);
    std::cout << answer(words) << std::endl;
  }
  return 0;
}
