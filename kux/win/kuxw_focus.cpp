// Visibility resolution and focus order.
#include "kux/win/kuxw_focus.h"

#include <initializer_list>

#include "kux/kux_private.h"

namespace {

bool readsNo(const char* value) {
  return value && (kuxStrCaseCmp(value, "NO") == 0 || kuxStrCaseCmp(value, "OFF") == 0);
}
bool readsYes(const char* value) {
  return value && (kuxStrCaseCmp(value, "YES") == 0 || kuxStrCaseCmp(value, "ON") == 0);
}

bool isOneOf(KuxElement* e, std::initializer_list<const char*> kinds) {
  for (const char* k : kinds)
    if (e->kind == k) return true;
  return false;
}

bool isFocusKind(KuxElement* e) {
  return isOneOf(e, {kuxKindButton, kuxKindCanvas, kuxKindList, kuxKindText, kuxKindMultiLine,
                     kuxKindToggle});
}

}  // namespace

// An explicit "NO"/"OFF" or "YES"/"ON" wins in any letter case; any other value, NULL included,
// follows the parent's own or inherited VISIBLE. For example, value "maybe" under a parent whose
// inherited VISIBLE is "OFF" gives "NO", and an element without a parent gives "YES".
const char* kuxwResolveVisible(KuxElement* e, const char* value) {
  if (readsNo(value)) return "NO";
  if (readsYes(value)) return "YES";
  const char* inherited = e->parent ? kuxEnvGetAttribute(e->parent, "VISIBLE") : nullptr;
  return readsNo(inherited) ? "NO" : "YES";
}

// The walk starts at the parent, so e's own VISIBLE never counts here; each ancestor is checked
// for both attributes before the walk moves up.
bool kuxwIsShownUpwards(KuxElement* e) {
  for (KuxElement* a = e->parent; a; a = a->parent) {
    if (readsNo(KuxGetAttribute(a, "VISIBLE"))) return false;
    if (readsNo(kuxEnvGetAttribute(a, "DRV_VISIBLE"))) return false;
  }
  return true;
}

// Without a native handle an element never takes the focus, so unmapped controls drop out of the
// order.
int kuxIsFocusable(KuxElement* e) {
  return e && isFocusKind(e) && e->nativeHandle && kuxGetBoolean(e, "ACTIVE") != 0 &&
         kuxGetBoolean(e, "VISIBLE") != 0;
}

KuxElement* kuxFirstFocusable(KuxElement* e) {
  if (!e) return nullptr;
  // These containers take the answer of their first child; later children are reached through
  // kuxNextFocusable's walk over brothers.
  if (isOneOf(e, {kuxKindDialog, kuxKindFrame, kuxKindRadio})) return kuxFirstFocusable(e->firstChild);
  if (isFocusKind(e)) return kuxIsFocusable(e) ? e : nullptr;
  if (isOneOf(e, {kuxKindFill, kuxKindLabel, kuxKindItem, kuxKindSeparator, kuxKindSubmenu,
                  kuxKindMenu, kuxKindKeyAction, kuxKindUnknown, kuxKindImage, kuxKindColor}))
    return nullptr;
  bool box = isOneOf(e, {kuxKindHbox, kuxKindVbox, kuxKindZbox});
  // Boxes only group their children, so only a non-box element with a native window counts as
  // focusable itself.
  if (!box && e->nativeHandle) return e;  // user elements take the focus themselves
  for (KuxElement* c = e->firstChild; c; c = c->brother)
    if (KuxElement* f = kuxFirstFocusable(c)) return f;
  return nullptr;
}

KuxElement* kuxNextFocusable(KuxElement* e) {
  if (!e) return nullptr;
  // Descendants come before siblings; own == e means e itself was the answer, which must not be
  // returned as its own successor.
  KuxElement* own = kuxFirstFocusable(e);
  if (own && own != e) return own;
  // Brothers of e come first, then the brothers of each ancestor in turn; when the tree is
  // exhausted the order wraps to the dialog's first focusable element.
  for (KuxElement* a = e; a; a = a->parent)
    for (KuxElement* s = a->brother; s; s = s->brother)
      if (KuxElement* f = kuxFirstFocusable(s)) return f;
  return kuxFirstFocusable(KuxGetDialog(e));
}

KuxElement* KuxNextField(KuxElement* e) {
  KuxElement* next = kuxNextFocusable(e);
  if (next) KuxSetFocus(next);
  return next;
}

KuxElement* KuxPreviousField(KuxElement* e) {
  if (!e) return nullptr;
  KuxElement* top = e;
  while (top->parent) top = top->parent;
  // The previous element is found by stepping forward from the start of the order until an
  // element's successor is e. With order A, B, C and e = A: next(A) = B, next(B) = C, and next(C)
  // wraps to A, so C gets the focus.
  KuxElement* first = kuxNextFocusable(top);
  for (KuxElement* at = first; at; ) {
    KuxElement* next = kuxNextFocusable(at);
    if (next == e) {
      KuxSetFocus(at);
      return at;
    }
    // This stops the loop when e is never met, because the forward walk wraps forever.
    if (next == first) break;  // one full cycle without meeting e
    at = next;
  }
  return nullptr;
}
