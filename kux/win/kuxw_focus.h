// Visibility resolution and the focus order: which controls are shown and
// which take the keyboard focus, in what order. Plain toolkit logic over the
// element tree; only KuxNextField reaches the driver (through KuxSetFocus).
#pragma once

struct KuxElement;

// The value the VISIBLE setter acts on: "NO" or "YES" as the value reads,
// else the parent's own or inherited VISIBLE, else "YES".
const char* kuxwResolveVisible(KuxElement* e, const char* value);
// True unless an ancestor's VISIBLE, or its own or inherited DRV_VISIBLE,
// reads "NO"/"OFF".
bool kuxwIsShownUpwards(KuxElement* e);

int kuxIsFocusable(KuxElement* e);
KuxElement* kuxFirstFocusable(KuxElement* e);
KuxElement* kuxNextFocusable(KuxElement* e);
// Gives the focus to the next focusable element (wrapping inside the
// dialog); returns it, or NULL when there is none.
KuxElement* KuxNextField(KuxElement* e);
// Gives the focus to the element before e in the focus order (the last of
// the dialog when e is the first) and returns it. An element the order never
// reaches leaves the focus alone after one full cycle: NULL.
KuxElement* KuxPreviousField(KuxElement* e);
