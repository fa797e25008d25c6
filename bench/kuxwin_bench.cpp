// Maps, shows, relayouts and destroys a 200-control dialog through the
// toolkit's Windows driver, beside a plain Win32 program making the same
// windows (same classes, sizes and moves) in the same run. Prints the median
// of each and their ratio. Run it under Wine: scripts/with-wine.sh build
// build/bench/kuxwin_bench.exe
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "kux/kux.h"
#include "kux/kux_private.h"
#include "kux/win/kuxwin.h"

namespace {

constexpr int kRows = 20, kColumns = 10;  // 200 controls
constexpr int kRounds = 9;
using Clock = std::chrono::steady_clock;

const char* kindOf(int column) { return column % 3 == 0 ? "button" : column % 3 == 1 ? "label" : "text"; }

KuxElement* control(int column) {
  switch (column % 3) {
    case 0: return KuxButton("Button", nullptr);
    case 1: return KuxLabel("Label");
    default: return KuxText(nullptr);
  }
}

double toolkitRound() {
  auto start = Clock::now();
  std::vector<KuxElement*> rows;
  for (int r = 0; r < kRows; ++r) {
    std::vector<KuxElement*> cells;
    for (int c = 0; c < kColumns; ++c) cells.push_back(control(c));
    cells.push_back(nullptr);
    rows.push_back(KuxHboxv(cells.data()));
  }
  rows.push_back(nullptr);
  KuxElement* dialog = KuxDialog(KuxVboxv(rows.data()));
  KuxSetAttribute(dialog, "TITLE", "bench");
  KuxShowXY(dialog, 0, 0);
  KuxSetAttribute(dialog, "RASTERSIZE", "1200x700");  // a new layout: every control moves
  KuxFlush();
  KuxHide(dialog);
  KuxDestroy(dialog);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

LRESULT CALLBACK plainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

void flush() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// The same windows by hand: a class per dialog, one child per control,
// shown, moved to a wider grid, then destroyed.
double plainRound(int round) {
  auto start = Clock::now();
  char className[32];
  snprintf(className, sizeof className, "PLAIN%d", round);
  WNDCLASSA c{};
  c.style = CS_OWNDC | CS_PARENTDC;
  c.lpfnWndProc = plainProc;
  c.hInstance = GetModuleHandleA(nullptr);
  c.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  c.lpszClassName = className;
  RegisterClassA(&c);
  HWND dialog = CreateWindowExA(0, className, "bench", WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS, 0, 0,
                                800, 600, nullptr, nullptr, c.hInstance, nullptr);
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  std::vector<HWND> controls;
  int id = 50;
  for (int r = 0; r < kRows; ++r)
    for (int col = 0; col < kColumns; ++col) {
      const char* kind = kindOf(col);
      const char* cls = kind[0] == 'b' ? "BUTTON" : kind[0] == 'l' ? "STATIC" : "EDIT";
      DWORD style = WS_CHILD | WS_VISIBLE | (kind[0] == 't' ? WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP : 0);
      HWND w = CreateWindowExA(kind[0] == 't' ? WS_EX_CLIENTEDGE : 0, cls, kind[0] == 't' ? "" : kind,
                               style, col * 60, r * 25, 58, 23, dialog,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(++id)), c.hInstance, nullptr);
      SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
      controls.push_back(w);
    }
  ShowWindow(dialog, SW_SHOW);
  UpdateWindow(dialog);
  SetWindowPos(dialog, nullptr, 0, 0, 1200, 700, SWP_NOMOVE | SWP_NOZORDER);
  for (size_t i = 0; i < controls.size(); ++i)
    MoveWindow(controls[i], static_cast<int>(i % kColumns) * 120, static_cast<int>(i / kColumns) * 35, 118, 23, FALSE);
  InvalidateRect(dialog, nullptr, TRUE);
  flush();
  ShowWindow(dialog, SW_HIDE);
  DestroyWindow(dialog);
  UnregisterClassA(className, c.hInstance);
  flush();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  kuxSetDriver(kuxwinDriver());
  if (KuxOpen() != 0) return 1;
  toolkitRound();  // warm: first class registrations and font creation
  plainRound(-1);
  std::vector<double> toolkit, plain;
  for (int i = 0; i < kRounds; ++i) {  // interleaved, so both see the same machine load
    toolkit.push_back(toolkitRound());
    plain.push_back(plainRound(i));
  }
  KuxClose();
  double t = median(toolkit), p = median(plain);
  printf("200-control dialog: map, show, relayout, destroy (median of %d)\n", kRounds);
  printf("  toolkit driver  %8.2f ms\n  plain Win32     %8.2f ms\n  ratio           %8.2f (target at most 1.5)\n",
         t, p, t / p);
  return 0;
}
