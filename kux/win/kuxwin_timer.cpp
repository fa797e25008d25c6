// The "timer" class: periodic ACTION_CB calls through Windows timers owned
// by one hidden window.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "kux/win/kuxwin_classes.h"
#include "kux/win/kuxwin_private.h"

namespace {

// Windows timers the toolkit runs at once; slot i runs timer id i + 1.
constexpr int kTimerSlots = 32;

KuxElement* slots[kTimerSlots];
HWND owner;  // the hidden window every timer is set on

// A timer element keeps its slot in the menu-id field; -1 while stopped.
int& slotOf(KuxElement* e) { return e->menuId; }

void CALLBACK timerProc(HWND window, UINT message, UINT_PTR id, DWORD) {
  if (window != owner || message != WM_TIMER || id < 1 || id > kTimerSlots) return;
  KuxElement* e = slots[id - 1];
  if (e && kuxwinCall(e, "ACTION_CB") == KUX_CLOSE) kuxCloseAction(nullptr);
}

void stop(KuxElement* e) {
  int slot = slotOf(e);
  if (slot < 0 || slot >= kTimerSlots) return;
  KillTimer(owner, static_cast<UINT_PTR>(slot) + 1);
  slots[slot] = nullptr;
  slotOf(e) = -1;
}

// The first free slot, taken for the element; -1 when all are taken.
int takeSlot(KuxElement* e) {
  for (int i = 0; i < kTimerSlots; ++i)
    if (!slots[i]) {
      slots[i] = e;
      return slotOf(e) = i;
    }
  return -1;
}

void run(KuxElement* e, const char* value) {
  if (!value || strcmp(value, "YES") != 0) return stop(e);
  const char* time = KuxGetAttribute(e, "TIME");
  int period = time ? atoi(time) : 0;
  if (period == 0) return;
  // A running timer restarts in the slot it holds: SetTimer with the same
  // id replaces its period, and no second Windows timer is left behind.
  int slot = slotOf(e) >= 0 ? slotOf(e) : takeSlot(e);
  if (slot < 0) return;
  SetTimer(owner, static_cast<UINT_PTR>(slot) + 1, static_cast<UINT>(period), timerProc);
}

KuxElement* create(KuxClass* c, void**) {
  if (!c) return nullptr;
  KuxElement* e = KuxUser();
  if (e) slotOf(e) = -1;
  return e;
}

void setAttr(KuxElement* e, const char* name, const char* value) {
  if (name && strcmp(name, "RUN") == 0) run(e, value);
}

}  // namespace

void kuxwinTimerOpen() {
  KuxClass* c = KuxCreateClass("timer", nullptr);
  KuxSetClassMethod(c, "SETATTR", reinterpret_cast<KuxMethod>(setAttr));
  KuxSetClassMethod(c, "UNMAP", reinterpret_cast<KuxMethod>(stop));
  KuxSetClassMethod(c, "CREATE", reinterpret_cast<KuxMethod>(create));
  memset(slots, 0, sizeof slots);
  owner = CreateWindowA("BUTTON", "dummy", WS_DISABLED, 0, 0, 0, 0, nullptr, nullptr, kuxwinInstance, nullptr);
}

void kuxwinTimerClose() {
  for (KuxElement*& e : slots)
    if (e) stop(e);
  KuxDestroyClass(KuxGetClass("timer"));
  if (owner) DestroyWindow(owner);
  owner = nullptr;
}

KuxElement* KuxTimer() { return KuxCreate("timer"); }
