// Setter rows for values, visibility, list items and text editing.
#include <cstdio>
#include <cstring>

#include "kux/win/kuxw_focus.h"
#include "kux/win/kuxwin_private.h"

namespace {

using MaskState = KuxwinMask;

bool radioShowing = false;
KuxElement* radioToCheck = nullptr;
// These three flags are used only inside the radio branch of setVisibleByKind, while the radio's
// content is shown. Toggles shown there record the first unchecked toggle as radioToCheck, unless
// some toggle already reads ON.
bool radioHasOn = false;  // a toggle shown in this radio is already "ON": check no other

HWND windowOf(KuxElement* e) { return kuxwinWindow(e); }
const char* table(KuxElement* e, const char* name) { return kuxEnvGetAttribute(e, name); }
bool isMultiple(KuxElement* list) { return kuxGetBoolean(list, "MULTIPLE") == 1; }
MaskState* maskState(KuxElement* e) { return kuxwinMaskOf(e); }

// A selection text with exactly count characters: '+' where the value has
// one, '-' elsewhere.
std::string selectionText(const char* value, int count) {
  // For example value "+-+" with count 4 gives "+-+-". Any character other than '+' counts as '-',
  // characters past count are ignored, and a null value gives all '-'.
  std::string out(static_cast<size_t>(count), '-');
  for (int i = 0; i < count && value && value[i]; ++i)
    if (value[i] == '+') out[static_cast<size_t>(i)] = '+';
  return out;
}

void setToggleValue(KuxElement* e, const char* value) {
  HWND w = windowOf(e);
  // Any case of "ON" switches the toggle on; null or any other text, such as "maybe", switches it
  // off.
  bool on = value && kuxStrCaseCmp(value, "ON") == 0;
  // The function does nothing without a window, or when the check state already matches.
  if (!w || (SendMessageA(w, BM_GETCHECK, 0, 0) == BST_CHECKED) == on) return;
  if (!on) {
    SendMessageA(w, BM_SETCHECK, BST_UNCHECKED, 0);
    // IMAGE is applied again after every check change, for both the unchecked and the checked
    // state.
    kuxwinReapplyAttribute(e, "IMAGE");
    return;
  }
  // WIN_RADIO holds the radio element pointer itself, as WIN_LASTTOGGLE does for the toggle last
  // switched on in that radio.
  auto* radio = reinterpret_cast<KuxElement*>(const_cast<char*>(table(e, "WIN_RADIO")));
  if (radio) {
    auto* last = reinterpret_cast<KuxElement*>(kuxTableGet(radio->env, "WIN_LASTTOGGLE"));
    // The radio's previous toggle is set OFF both in its table and in its window, so only one
    // toggle of the radio stays checked.
    if (last && last != e) {
      kuxEnvSetAttribute(last, "VALUE", "OFF");
      if (HWND lw = windowOf(last)) SendMessageA(lw, BM_SETCHECK, BST_UNCHECKED, 0);
      kuxwinReapplyAttribute(last, "IMAGE");
    }
    kuxEnvSetAttribute(radio, "WIN_LASTTOGGLE", reinterpret_cast<const char*>(e));
  }
  SendMessageA(w, BM_SETCHECK, BST_CHECKED, 0);
  kuxwinReapplyAttribute(e, "IMAGE");
}

KuxElement* findToggle(KuxElement* e, KuxElement* toggle) {
  for (KuxElement* c = e->firstChild; c; c = c->brother) {
    if (c == toggle) return c;
    // The search descends only through frames and boxes, so a toggle nested inside any other kind
    // is not found.
    if (kuxwinIsKind(c, {kuxKindFrame, kuxKindHbox, kuxKindVbox, kuxKindZbox}))
      if (KuxElement* f = findToggle(c, toggle)) return f;
  }
  return nullptr;
}

void setZboxValue(KuxElement* e, const char* value) {
  // An unmapped zbox neither hides, shows nor stores anything.
  if (!e->nativeHandle) return;
  if (const char* old = table(e, "DRV_ZBOX_OLDVALUE")) {
    KuxElement* shown = KuxGetHandle(old);
    // The child shown before is hidden only if it is still a direct child of this zbox.
    if (shown && shown->parent == e) KuxSetAttribute(shown, "VISIBLE", "NO");
  }
  kuxEnvStoreAttribute(e, "DRV_ZBOX_OLDVALUE", value);
  KuxElement* named = value ? KuxGetHandle(value) : nullptr;
  // A value naming something that is not a direct child is still stored, but then nothing is
  // shown.
  if (named && named->parent == e) KuxSetAttribute(named, "VISIBLE", "YES");
}

void setTextValue(KuxElement* e, const char* value) {
  HWND w = windowOf(e);
  if (!w) return;
  MaskState* state = maskState(e);
  // When a mask is set, a value it does not match (kuxMaskMatch gives 0) is dropped and the window
  // keeps its text; a null value clears the text.
  if (state && value && kuxMaskMatch(state->mask, value, nullptr) == 0) return;
  SetWindowTextA(w, value ? value : "");
}

void listAfterSet(KuxElement* list, HWND w) {
  // A drop-down list that has items but no selection gets its first item selected and "1" stored.
  if (SendMessageA(w, CB_GETCOUNT, 0, 0) > 0 && SendMessageA(w, CB_GETCURSEL, 0, 0) == CB_ERR) {
    SendMessageA(w, CB_SETCURSEL, 0, 0);
    kuxEnvStoreAttribute(list, "LISTSEL_KUXWIN", "1");
  }
}

void showWindowOf(KuxElement* e, bool show) {
  if (HWND w = windowOf(e)) ShowWindow(w, show ? SW_SHOWNORMAL : SW_HIDE);
}

void setVisibleByKind(KuxElement* e, const char* value, int reads) {
  HWND w = windowOf(e);
  const char* k = e->kind;
  if (k == kuxKindDialog) {
    // reads comes from kuxwinParseBoolean; 0 hides and any other result shows.
    if (reads == 0) {
      KuxHide(e);
      return;
    }
    const char* start = KuxGetAttribute(e, "STARTFOCUS");
    KuxElement* focus = start ? KuxGetHandle(start) : nullptr;
    if (focus)
      KuxSetFocus(focus);
    else
      KuxNextField(e);
    // KuxShow is skipped when KUXWIN_SHOWING is YES; focus has still been set by that point.
    const char* showing = table(e, "KUXWIN_SHOWING");
    if (!showing || kuxStrCaseCmp(showing, "YES") != 0) KuxShow(e);
  } else if (kuxwinIsKind(e, {kuxKindHbox, kuxKindVbox, kuxKindZbox})) {
    // Boxes have no window, so only DRV_VISIBLE records the state.
    kuxEnvSetAttribute(e, "DRV_VISIBLE", reads == 0 ? "NO" : "YES");
  } else if (k == kuxKindToggle) {
    showWindowOf(e, reads != 0);
    if (reads != 0 && radioShowing) {
      const char* v = KuxGetAttribute(e, "VALUE");
      if (v && strcmp(v, "ON") == 0) {
        radioHasOn = true;
        radioToCheck = nullptr;
      } else if (!radioToCheck && !radioHasOn) {
        radioToCheck = e;
      }
    }
  } else if (k == kuxKindList) {
    const char* v = KuxGetAttribute(e, "VALUE");
    // A copy is taken because v comes from the getter, and the store below writes the same
    // attribute.
    std::string copy = v ? v : "";
    if (reads != 0) {
      if (v && w) kuxwinListApplyValue(e, w, copy.c_str());
      showWindowOf(e, true);
    } else {
      // When hidden, the list's value is kept in its table, so showing it again reapplies the same
      // selection to the window.
      if (v) kuxEnvStoreAttribute(e, "VALUE", copy.c_str());
      showWindowOf(e, false);
    }
  } else if (kuxwinIsKind(e, {kuxKindButton, kuxKindLabel, kuxKindText, kuxKindMultiLine,
                              kuxKindCanvas, kuxKindFrame})) {
    showWindowOf(e, reads != 0);
    // The first child's window is moved to just after the frame in the z-order and shown.
    if (k == kuxKindFrame && reads != 0 && e->firstChild)
      if (HWND child = windowOf(e->firstChild))
        SetWindowPos(child, w, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  } else if (k == kuxKindRadio) {
    radioShowing = true;
    radioToCheck = nullptr;
    radioHasOn = false;
    // For example with toggles A OFF, B ON and C OFF, A is chosen first and B then cancels the
    // choice, so nothing more is checked. With all of them OFF, A gets checked.
    if (e->firstChild) kuxwinSetVisible(e->firstChild, value);
    radioShowing = false;
    if (HWND tw = windowOf(radioToCheck)) SendMessageA(tw, BM_SETCHECK, BST_CHECKED, 0);
    radioToCheck = nullptr;
  }
}

// ---- Text editing rows ------------------------------------------------------------

void setAppend(KuxElement* e, const char* value) {
  if (e->kind != kuxKindMultiLine) return;
  const char* old = KuxGetAttribute(e, "VALUE");
  std::string text = old ? old : "";
  // The newline is added even when the old text is empty, so appending "b" to an empty value gives
  // "\nb".
  text += '\n';
  if (value) text += value;
  KuxStoreAttribute(e, "VALUE", text.c_str());
}

int lineCount(HWND w) { return static_cast<int>(SendMessageA(w, EM_GETLINECOUNT, 0, 0)); }
// EM_LINEINDEX gives the character index where a 0-based line starts, and EM_LINELENGTH takes such
// an index and gives that line's length.
int lineIndex(HWND w, int line) { return static_cast<int>(SendMessageA(w, EM_LINEINDEX, line, 0)); }
int lineLength(HWND w, int index) { return static_cast<int>(SendMessageA(w, EM_LINELENGTH, index, 0)); }

void parseLineCol(const char* text, int* line, int* column) {
  *line = *column = 1;
  // Both numbers stay 1 unless the text has a comma; "%i" also reads 0x and leading-0 prefixes as
  // hex and octal.
  if (text && strchr(text, ',')) sscanf(text, "%i,%i", line, column);
}

int lineColToIndex(HWND w, int line, int column) {
  if (line > lineCount(w)) line = lineCount(w);
  int start = lineIndex(w, line - 1);
  int length = lineLength(w, start);
  if (column > length + 1) column = length + 1;
  return start + column - 1;
}

void setCaret(KuxElement* e, HWND w, const char* value) {
  if (!value) return;
  int position;
  if (e->kind == kuxKindText) {
    // A single-line text takes one 1-based position, with no range check here.
    if (sscanf(value, "%i", &position) != 1) return;
    SetFocus(w);
    SendMessageA(w, EM_SETSEL, position - 1, position - 1);
    return;
  }
  int line, column;
  parseLineCol(value, &line, &column);
  bool toEnd = false;
  // A line past the last one moves the caret to the end of the last line, whatever column was
  // asked for.
  if (line > lineCount(w)) {
    line = lineCount(w);
    toEnd = true;
  }
  int start = lineIndex(w, line - 1);
  int length = lineLength(w, start);
  if (toEnd || column > length) column = length + 1;
  position = start + column - 1;
  SetFocus(w);
  SendMessageA(w, EM_SETSEL, position, position);
  // The caret is scrolled into view after it is placed.
  SendMessageA(w, EM_SCROLLCARET, 0, 0);
}

void setSelection(KuxElement* e, HWND w, const char* value) {
  if (!value) return;
  int a, b, c, d;
  if (e->kind == kuxKindText) {
    // "2:4" selects indexes 1 to 3, which is "bc". Any number below 1, as in "0:3", leaves the
    // current selection unchanged.
    if (sscanf(value, "%d:%d", &a, &b) != 2 || a < 1 || b < 1) return;
    SendMessageA(w, EM_SETSEL, a - 1, b - 1);
  } else {
    // Multi-line text takes "line,col:line,col", and each part is mapped through lineColToIndex.
    if (sscanf(value, "%d,%d:%d,%d", &a, &b, &c, &d) != 4 || a < 1 || b < 1 || c < 1 || d < 1)
      return;
    SendMessageA(w, EM_SETSEL, lineColToIndex(w, a, b), lineColToIndex(w, c, d));
  }
  SetFocus(w);
}

void setSelectedText(HWND w, const char* value) {
  if (!value) return;
  bool readOnly = GetWindowLongPtrA(w, GWL_STYLE) & ES_READONLY;
  // An edit control ignores typed characters while read-only, so that style is lifted for the
  // typing and set again afterwards.
  if (readOnly) SendMessageA(w, EM_SETREADONLY, FALSE, 0);
  // Each byte is sent as a typed character, widened through unsigned char so bytes above 127 do
  // not go negative.
  for (const char* c = value; *c; ++c) SendMessageA(w, WM_CHAR, static_cast<unsigned char>(*c), 1);
  if (readOnly) SendMessageA(w, EM_SETREADONLY, TRUE, 0);
}

void setTabSize(KuxElement* e, HWND w, const char* value) {
  if (e->kind != kuxKindMultiLine) return;
  if (!value) {
    // A null value sends zero stops, which restores the control's default tab stops.
    SendMessageA(w, EM_SETTABSTOPS, 0, 0);
  } else {
    int n = 0, charWidth = 0;
    sscanf(value, "%i", &n);
    kuxCharSize(e, &charWidth, nullptr);
    // For example, a character width of 8 and a TABSIZE of 8 give the single stop value 16.
    int stop = n * (charWidth / 4);
    SendMessageA(w, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
  }
  // EM_SETTABSTOPS does not redraw the control by itself, so the control is invalidated here.
  InvalidateRect(w, nullptr, TRUE);
}

}  // namespace

bool kuxwinIsDropDown(KuxElement* list) {
  const char* v = KuxGetAttribute(list, "DROPDOWN");
  // Only the exact string "YES" counts; it decides whether combo-box or list-box messages are
  // sent.
  return v && strcmp(v, "YES") == 0;
}

void kuxwinListApplyValue(KuxElement* list, HWND w, const char* value) {
  // Multiple selection always uses list-box messages. Each item's selection follows its '+' or '-'
  // in the value, padded with '-' to the item count.
  if (isMultiple(list)) {
    int count = static_cast<int>(SendMessageA(w, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
      SendMessageA(w, LB_SETSEL, selectionText(value, count)[static_cast<size_t>(i)] == '+', i);
    return;
  }
  int n = 0;
  // The value is a 1-based item number. "0", or text that does not parse, sends -1, which leaves
  // no item selected. The value must not be null.
  sscanf(value, "%d", &n);
  SendMessageA(w, kuxwinIsDropDown(list) ? CB_SETCURSEL : LB_SETCURSEL, n - 1, 0);
}

void kuxwinSetValue(KuxElement* e, const char*, const char* value) {
  const char* k = e->kind;
  HWND w = windowOf(e);
  if (k == kuxKindMultiLine) {
    // Line feeds become CR LF for the edit control: "a\nb" shows as "a\r\nb".
    if (w) SetWindowTextA(w, kuxwinToCrLf(value).c_str());
  } else if (k == kuxKindText) {
    setTextValue(e, value);
  } else if (k == kuxKindToggle) {
    setToggleValue(e, value);
  } else if (k == kuxKindRadio) {
    KuxElement* toggle = value ? KuxGetHandle(value) : nullptr;
    // The value names a toggle handle. Only a toggle found inside this radio is switched on, and
    // it is switched through its own VALUE, so the radio's previous toggle is unchecked by
    // setToggleValue.
    if (toggle && findToggle(e, toggle)) KuxSetAttribute(toggle, "VALUE", "ON");
  } else if (k == kuxKindItem) {
    if (e->nativeHandle)
      CheckMenuItem(static_cast<HMENU>(e->nativeHandle), static_cast<UINT>(e->menuId),
                    MF_BYCOMMAND | (value && strcmp(value, "ON") == 0 ? MF_CHECKED : MF_UNCHECKED));
    kuxwinRedrawMenuBar(e);
  } else if (k == kuxKindList && w && value) {
    kuxwinListApplyValue(e, w, value);
    int count = static_cast<int>(SendMessageA(w, LB_GETCOUNT, 0, 0));
    // For a multiple list the kept selection is padded to the item count, so "+-+" on four items
    // is kept as "+-+-".
    std::string kept = isMultiple(e) ? selectionText(value, count) : std::string(value);
    kuxEnvStoreAttribute(e, "LISTSEL_KUXWIN", kept.c_str());
  } else if (k == kuxKindZbox) {
    setZboxValue(e, value);
  }
}

// n is a 1-based item number. A null value removes item n and every item after it, a value at or
// below the count replaces item n, and a value beyond the count appends that item after blank
// padding.
void kuxwinSetListItem(KuxElement* e, int n, const char* value) {
  HWND w = windowOf(e);
  if (e->kind != kuxKindList || !w) return;
  bool drop = kuxwinIsDropDown(e);
  const UINT add = drop ? CB_ADDSTRING : LB_ADDSTRING, remove = drop ? CB_DELETESTRING : LB_DELETESTRING,
             insert = drop ? CB_INSERTSTRING : LB_INSERTSTRING, getCount = drop ? CB_GETCOUNT : LB_GETCOUNT;
  int count = static_cast<int>(SendMessageA(w, getCount, 0, 0));
  bool multiple = isMultiple(e);
  std::string selection = table(e, "LISTSEL_KUXWIN") ? table(e, "LISTSEL_KUXWIN") : "";
  if (!value) {
    if (n > count) return;
    // A single selection at or past the first removed item is dropped: with item 3 selected,
    // removing from 2 clears LISTSEL_KUXWIN.
    if (!multiple && !selection.empty() && atoi(selection.c_str()) >= n)
      kuxEnvStoreAttribute(e, "LISTSEL_KUXWIN", nullptr);
    // This loop runs count - n + 1 times and always deletes index n - 1; with 5 items and n = 2 it
    // deletes four and leaves one.
    for (int i = n; i <= count; ++i) SendMessageA(w, remove, n - 1, 0);
    if (multiple && selection.size() >= static_cast<size_t>(n))
      kuxEnvStoreAttribute(e, "LISTSEL_KUXWIN", selection.substr(0, n - 1).c_str());
    else if (drop)
      listAfterSet(e, w);
  } else if (n <= count) {
    // For a drop-down list the current selection is noted, because deleting the item clears it; it
    // is restored after the new text is inserted at the same index.
    bool selected = drop && SendMessageA(w, CB_GETCURSEL, 0, 0) == n - 1;
    SendMessageA(w, remove, n - 1, 0);
    SendMessageA(w, insert, n - 1, reinterpret_cast<LPARAM>(value));
    if (selected) SendMessageA(w, CB_SETCURSEL, n - 1, 0);
  } else {
    // Gaps are filled with " " items: with 2 items and n = 5, items 3 and 4 become " " and then
    // item 5 is added.
    for (int i = count; i < n - 1; ++i) SendMessageA(w, add, 0, reinterpret_cast<LPARAM>(" "));
    if (multiple) {
      // The multiple selection is cut or padded with '-' to exactly n characters, covering the
      // padding items and the new one.
      std::string rebuilt = selection.substr(0, static_cast<size_t>(n));
      rebuilt.resize(static_cast<size_t>(n), '-');
      kuxEnvStoreAttribute(e, "LISTSEL_KUXWIN", rebuilt.c_str());
    }
    SendMessageA(w, add, 0, reinterpret_cast<LPARAM>(value));
    if (drop) listAfterSet(e, w);
  }
}

void kuxwinSetVisibleRow(KuxElement* e, const char*, const char* value) {
  // A result of 0 hides; 1 shows only when kuxwIsShownUpwards agrees; any other result is resolved
  // by kuxwResolveVisible.
  int reads = kuxwinParseBoolean(value);
  if (reads == 0)
    kuxwinSetVisible(e, "NO");
  else if (reads == 1) {
    if (kuxwIsShownUpwards(e)) kuxwinSetVisible(e, "YES");
  } else {
    kuxwinSetVisible(e, kuxwResolveVisible(e, value));
  }
}

void kuxwinSetVisible(KuxElement* e, const char* value) {
  if (e->kind != kuxKindDialog) {
    KuxElement* dialog = KuxGetDialog(e);
    // A non-dialog element does nothing until its dialog is mapped.
    if (!dialog || !dialog->nativeHandle) return;
  }
  if (!value) value = "YES";
  int reads = kuxwinParseBoolean(value);
  // Only the exact strings "YES" and "ON" map an unmapped element. A radio is not mapped again
  // when its content already has a handle.
  bool show = strcmp(value, "YES") == 0 || strcmp(value, "ON") == 0;
  if (show && !e->nativeHandle && (e->kind != kuxKindRadio || !e->firstChild || !e->firstChild->nativeHandle))
    KuxMap(e);
  // Radios are skipped here, because their content is shown by the radio branch of
  // setVisibleByKind.
  if (e->nativeHandle && e->kind != kuxKindRadio) {
    for (KuxElement* c = e->firstChild; c; c = c->brother) {
      if (reads == 0) {
        kuxwinSetVisible(c, "NO");
      } else if (reads == 1) {
        // Each child shows according to its own VISIBLE entry, defaulting to "YES". Results other
        // than 0 or 1 leave the children as they are.
        const char* own = static_cast<const char*>(kuxTableGet(c->env, "VISIBLE"));
        kuxwinSetVisible(c, own ? own : "YES");
      }
    }
  }
  setVisibleByKind(e, value, reads);
}

void kuxwinSetTextRow(KuxElement* e, const char* name, const char* value) {
  // APPEND is handled before the window check, since it works through the VALUE attribute alone.
  if (strcmp(name, "APPEND") == 0) return setAppend(e, value);
  HWND w = windowOf(e);
  if (!w) return;
  // READONLY applies to any element with a window; the rows after it apply only to text and
  // multi-line elements.
  if (strcmp(name, "READONLY") == 0) {
    SendMessageA(w, EM_SETREADONLY, value && strcmp(value, "YES") == 0, 0);
    return;
  }
  if (!kuxwinIsKind(e, {kuxKindText, kuxKindMultiLine})) return;
  if (strcmp(name, "NC") == 0) {
    if (value) SendMessageA(w, EM_LIMITTEXT, atoi(value), 0);
  } else if (strcmp(name, "INSERT") == 0) {
    // TRUE makes the replacement undoable; line feeds are converted to CR LF first.
    if (value) SendMessageA(w, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(kuxwinToCrLf(value).c_str()));
  } else if (strcmp(name, "CARET") == 0) {
    setCaret(e, w, value);
  } else if (strcmp(name, "SELECTION") == 0) {
    setSelection(e, w, value);
  } else if (strcmp(name, "SELECTEDTEXT") == 0) {
    setSelectedText(w, value);
  } else if (strcmp(name, "TABSIZE") == 0) {
    setTabSize(e, w, value);
  }
}

void kuxwinMaskRelease(KuxElement* e) {
  MaskState* state = maskState(e);
  if (!state) return;
  // The mask is freed before its state, and then the table entry is cleared.
  kuxMaskFree(state->mask);
  delete state;
  kuxEnvSetAttribute(e, "__KUXWIN_TXTINFO__", nullptr);
}

void kuxwinSetMask(KuxElement* e, const char*, const char* value) {
  if (e->kind != kuxKindText) return;
  MaskState* state = maskState(e);
  KuxMask* mask = kuxMaskCompile(value);
  // When the value does not compile to a mask, any current mask is removed instead.
  if (!mask) {
    kuxwinMaskRelease(e);
    return;
  }
  // The entry stays empty until the end, so the VALUE stores below run while the element has no
  // mask state recorded.
  kuxEnvSetAttribute(e, "__KUXWIN_TXTINFO__", nullptr);
  if (!state) state = new MaskState{};
  kuxMaskFree(state->mask);
  state->mask = mask;
  const char* current = KuxGetAttribute(e, "VALUE");
  std::string old = current ? current : "";
  char completion[KUX_MASK_COMPLETION_MAX + 1] = "";
  state->match = kuxMaskMatch(mask, old.c_str(), completion);
  // A current value the mask rejects is replaced by the completion of empty input; a matching
  // value gets any completion appended.
  if (state->match == 0) {
    state->match = kuxMaskMatch(mask, "", completion);
    KuxStoreAttribute(e, "VALUE", completion);
  } else if (completion[0]) {
    KuxStoreAttribute(e, "VALUE", (old + completion).c_str());
  }
  kuxEnvSetAttribute(e, "__KUXWIN_TXTINFO__", reinterpret_cast<const char*>(state));
}
