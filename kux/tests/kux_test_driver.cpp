// The headless test driver.
#include "kux_test_driver.h"

#include <cstdio>
#include <cstring>
#include <deque>

namespace ktd {
namespace {

struct State {
  std::vector<std::string> mapLog, setLog;
  std::vector<MessageBoxCall> boxes;
  std::vector<Placement> placements;
  std::deque<std::function<void()>> script;
  bool quitPosted = false;
  bool dry = false;
  bool failOpen = false;
  long long clock = 1000;
  int cursorX = 0, cursorY = 0;
  KuxElement* focus = nullptr;
  KuxElement* currentParent = nullptr;
  std::string buffer;  // shared text buffer of the getters
  std::string notKept;
};
// Each driver callback reads and writes this one process-wide State, built on first use; reset()
// puts the fields back to their start values but leaves the shared text buffer as it is.
State& st() {
  static State s;
  return s;
}

// Elements with no window of their own fall back to this handle when no mapped dialog can lend
// one.
int moduleTag;  // its address is the module handle

// Kinds are compared by pointer, not by text, so only the kux kind constants themselves match; an
// equal string stored elsewhere does not.
bool kindIs(KuxElement* e, const char* k) { return e->kind == k; }

// Only these eleven kinds get a Window of their own; every other kind borrows a handle while
// mapping and is skipped by windowOf and unmap.
bool hasOwnWindow(KuxElement* e) {
  static const char* const kinds[] = {kuxKindButton, kuxKindCanvas,    kuxKindDialog,
                                      kuxKindLabel,  kuxKindList,      kuxKindText,
                                      kuxKindToggle, kuxKindMultiLine, kuxKindFrame,
                                      kuxKindMenu,   kuxKindImage};
  for (const char* k : kinds)
    if (e->kind == k) return true;
  return false;
}

bool equalNoCase(const char* a, const char* b) { return kuxStrCaseCmp(a, b) == 0; }

// Every returned string lives in the one shared buffer, so a VALUE, SIZE or CURSORPOS result stays
// valid only until the next call that goes through text().
const char* text(const std::string& s) {
  st().buffer = s;
  return st().buffer.c_str();
}

bool beingMapped(KuxElement* e) { return kuxEnvGetAttribute(e, "KUXWIN_IS_MAPPING") != nullptr; }

// Relayout runs only once the dialog has a handle and is not in the middle of mapping; the dialog
// is refreshed before the layout is applied.
void relayout(KuxElement* e) {
  if (KuxElement* d = KuxGetDialog(e); d && d->nativeHandle && !beingMapped(d)) {
    kuxRefreshDialog(d);
    kuxApplyLayout(d);
  }
}

// ---- Mapping ----------------------------------------------------------------------

void mapChildren(KuxElement* e) {
  // Children go through the driver's mapElement rather than mapByKind, so elements with a class
  // reach kuxClassMap and the parent rule there still applies.
  for (KuxElement* c = e->firstChild; c; c = c->brother) kuxDriver().mapElement(c);
}

// A second call on a mapped element does nothing. Windowed kinds get a new Window that starts with
// any VALUE already in the element's table; other kinds borrow currentParent's handle, or else
// their dialog's, or else moduleTag.
int mapByKind(KuxElement* e) {
  State& s = st();
  if (e->nativeHandle) return 0;
  s.mapLog.push_back(std::string("map ") + e->kind);
  if (hasOwnWindow(e)) {
    auto* w = new Window;
    // The control shows the value already in its table.
    if (const char* v = static_cast<const char*>(kuxTableGet(e->env, "VALUE"))) {
      w->text = v;
      w->hasText = true;
    }
    e->nativeHandle = w;
  } else {
    KuxElement* d = s.currentParent ? s.currentParent : KuxGetDialog(e);
    e->nativeHandle = d && d->nativeHandle ? d->nativeHandle : &moduleTag;
  }
  if (kindIs(e, kuxKindDialog)) {
    // While a dialog maps its menu and children it becomes currentParent, so borrowed handles
    // point at its Window; the previous parent is restored afterwards.
    KuxElement* saved = s.currentParent;
    s.currentParent = e;
    if (KuxElement* menu = KuxGetHandle(KuxGetAttribute(e, "MENU"))) {
      // The dialog pointer travels as a string attribute; setAttribute logs this name as
      // "<pointer>" instead of printing it.
      KuxSetAttribute(menu, "KUXWIN_DIALOG", reinterpret_cast<const char*>(e));
      mapByKind(menu);
    }
    mapChildren(e);
    s.currentParent = saved;
  } else if (e->kind == kuxKindMenu || e->kind == kuxKindSubmenu) {
    // Menu items are mapped directly with mapByKind, so they skip class mapping and keep the
    // current parent.
    for (KuxElement* c = e->firstChild; c; c = c->brother) mapByKind(c);
  } else {
    mapChildren(e);
  }
  return 0;
}

// Entry point for mapping. If no parent is active and the element is not a dialog, color, image or
// menu, its dialog is the parent for this one call, then the parent is cleared again.
void mapElement(KuxElement* e) {
  State& s = st();
  bool setParent = !kindIs(e, kuxKindDialog) && !s.currentParent && !kindIs(e, kuxKindColor) &&
                   !kindIs(e, kuxKindImage) && !kindIs(e, kuxKindMenu);
  if (setParent) s.currentParent = KuxGetDialog(e);
  if (e->elementClass)
    kuxClassMap(e, s.currentParent);
  else
    mapByKind(e);
  if (setParent) s.currentParent = nullptr;
}

// The caller's parent is in force only while e maps; the previous one is restored so nested
// mapping is not disturbed.
void mapWithParent(KuxElement* e, KuxElement* parent) {
  State& s = st();
  KuxElement* saved = s.currentParent;
  s.currentParent = parent;
  mapByKind(e);
  s.currentParent = saved;
}

void clearHandles(KuxElement* e) { e->nativeHandle = nullptr; }

// Children are unmapped first. Only windowed elements are logged and have their Window deleted;
// borrowed handles are just cleared, because the Window belongs to the dialog or is moduleTag.
void unmap(KuxElement* e) {
  if (!e) return;
  for (KuxElement* c = e->firstChild; c; c = c->brother) unmap(c);
  if (e->nativeHandle && hasOwnWindow(e)) {
    st().mapLog.push_back(std::string("unmap ") + e->kind);
    // A canvas has its class unmapped and destroyed before its Window is deleted.
    if (kindIs(e, kuxKindCanvas)) {
      kuxClassUnmap(e);
      kuxClassDestroy(e);
    }
    if (kindIs(e, kuxKindDialog)) kuxShownListRemove(e);
    // Focus is dropped so getFocus never returns an element whose window is gone.
    if (st().focus == e) st().focus = nullptr;
    delete static_cast<Window*>(e->nativeHandle);
  }
  clearHandles(e);
}

// ---- Attributes ---------------------------------------------------------------------

int keepsAttribute(KuxElement*, const char* name) { return st().notKept != name; }

// Every call is logged, even on unmapped elements, but only windowed elements change. Names are
// matched with case, unlike getAttribute. A NULL VALUE empties the text and clears hasText, so a
// list then reads back "0".
void setAttribute(KuxElement* e, const char* name, const char* value) {
  if (!e || !name) return;
  State& s = st();
  bool textual = strcmp(name, "KUXWIN_DIALOG") != 0 && strcmp(name, "HINSTANCE") != 0;
  s.setLog.push_back(std::string(name) + "=" + (value ? (textual ? value : "<pointer>") : "NULL"));
  Window* w = windowOf(e);
  if (!w) return;
  if (strcmp(name, "VALUE") == 0) {
    w->text = value ? value : "";
    w->hasText = value != nullptr;
  } else if (strcmp(name, "VISIBLE") == 0) {
    // Inside a show or popup the window is shown already.
    if (!kuxEnvGetAttribute(e, "KUXWIN_SHOWING")) w->visible = value && strcmp(value, "YES") == 0;
  } else if (strcmp(name, "SIZE") == 0 || strcmp(name, "RASTERSIZE") == 0) {
    // A size change refits the whole dialog.
    relayout(e);
  }
}

// For a dialog, the decoration is taken off so the size reported is the client area.
void windowSize(KuxElement* e, Window* w, int* width, int* height) {
  *width = w->width;
  *height = w->height;
  if (kindIs(e, kuxKindDialog)) {  // the client area
    *width -= kuxDialogDecorWidth(e);
    *height -= kuxDialogDecorHeight(e);
  }
}

const char* getAttribute(KuxElement* e, const char* name) {
  if (!e || !name) return nullptr;
  // WID hands back the raw native handle, for borrowed handles too, since it is answered before
  // windowOf.
  if (equalNoCase(name, "WID")) return static_cast<const char*>(e->nativeHandle);
  Window* w = windowOf(e);
  if (!w) return nullptr;
  char line[64];
  if (equalNoCase(name, "VALUE")) {
    // VALUE is answered only for text, multiline and list kinds.
    if (!(kindIs(e, kuxKindText) || kindIs(e, kuxKindMultiLine) || kindIs(e, kuxKindList)))
      return nullptr;
    if (kindIs(e, kuxKindList) && !w->hasText) return "0";
    return text(w->text);
  }
  if (equalNoCase(name, "VISIBLE")) return w->visible ? "YES" : "NO";
  bool raster = equalNoCase(name, "RASTERSIZE");
  // Sizes are not reported while mapping. SIZE is in character units, 4 per character width and 8
  // per character height, truncated: a window 10 characters wide and 2 high reports "40x16".
  if ((raster || equalNoCase(name, "SIZE")) && !beingMapped(e)) {
    int width, height;
    windowSize(e, w, &width, &height);
    if (!raster) {
      width = width * 4 / kCharWidth;
      height = height * 8 / kCharHeight;
    }
    snprintf(line, sizeof line, "%dx%d", width, height);
    return text(line);
  }
  return nullptr;
}

// Defaults are matched without regard to case. EXPAND is YES only for the container-like kinds
// listed; a canvas alone defaults BGCOLOR to TRANSPARENT.
const char* getDefaultAttribute(KuxElement* e, const char* name) {
  if (!e || !name) return nullptr;
  static const char* const kExpanding[] = {kuxKindCanvas, kuxKindFill, kuxKindFrame, kuxKindHbox,
                                           kuxKindRadio,  kuxKindVbox, kuxKindZbox};
  if (equalNoCase(name, "EXPAND")) {
    for (const char* k : kExpanding)
      if (e->kind == k) return "YES";
    return "NO";
  }
  static const struct {
    const char* name;
    const char* value;
  } kDefaults[] = {{"ACTIVE", "YES"},   {"BORDER", "YES"},    {"NC", "32767"},
                   {"MULTIPLE", "NO"},  {"DROPDOWN", "NO"},   {"CURSOR", "ARROW"},
                   {"SCROLLBAR", "NO"}, {"VERTICAL", "NO"}};
  for (const auto& d : kDefaults)
    if (equalNoCase(name, d.name)) return d.value;
  if (equalNoCase(name, "BGCOLOR") && kindIs(e, kuxKindCanvas)) return "TRANSPARENT";
  return nullptr;
}

void setCursorPos(const char* name, const char* value) {
  int x, y;
  // Only CURSORPOS with two integers in the "XxY" form is stored; anything else is ignored.
  if (name && value && strcmp(name, "CURSORPOS") == 0 && sscanf(value, "%dx%d", &x, &y) == 2) {
    st().cursorX = x;
    st().cursorY = y;
  }
}

const char* getCursorPos(const char* name) {
  if (!name || strcmp(name, "CURSORPOS") != 0) return nullptr;
  char line[32];
  snprintf(line, sizeof line, "%dx%d", st().cursorX, st().cursorY);
  return text(line);
}

// ---- Measuring and moving -------------------------------------------------------------

void textMetrics(KuxElement*, int* w, int* h) {
  *w = kCharWidth;
  *h = kCharHeight;
}
// Every byte counts as one fixed character width, so a 5-byte string measures 5 * kCharWidth.
void textExtent(KuxElement*, const char* t, int* w) { *w = int(strlen(t)) * kCharWidth; }
void desktopRect(int* r, int* b) {
  *r = kDesktopRight;
  *b = kDesktopBottom;
}
int doubleClickTime() { return kDoubleClickTime; }
// The clock does not advance by itself; only setClock moves it.
long long tickCount() { return st().clock; }

void setDialogSize(KuxElement* d, int width, int height) {
  if (Window* w = windowOf(d)) {
    w->width = width;
    w->height = height;
  }
}

// The last argument is ignored; only windowed elements record the geometry.
void moveWindow(KuxElement* e, int x, int y, int width, int height, int) {
  if (Window* w = windowOf(e)) {
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
  }
}

// ---- Messages and windows ---------------------------------------------------------------

int runStep() {
  State& s = st();
  // A posted quit outranks queued steps and is used up once, so the next call goes back to the
  // script.
  if (s.quitPosted) {
    s.quitPosted = false;
    return KUX_MESSAGE_QUIT;
  }
  if (s.script.empty()) return KUX_MESSAGE_NONE;
  // The step is taken off the queue before it runs, so it can queue more steps or clear the script
  // without breaking the queue.
  std::function<void()> step = std::move(s.script.front());
  s.script.pop_front();
  step();
  return KUX_MESSAGE_HANDLED;
}

int peekMessage() { return runStep(); }

// When no step is left, the wait does not block: it marks the run as dry and reports quit, which
// ranDry lets tests detect.
int waitMessage() {
  int r = runStep();
  if (r != KUX_MESSAGE_NONE) return r;
  st().dry = true;
  return KUX_MESSAGE_QUIT;
}

void postQuit() { st().quitPosted = true; }
int isWindowVisible(KuxElement* e) {
  Window* w = windowOf(e);
  return w && w->visible;
}

// Every placement is recorded, even for elements without a window; only windowed elements take on
// the geometry.
void placeWindow(KuxElement* e, int x, int y, int width, int height) {
  st().placements.push_back({e, x, y, width, height});
  if (Window* w = windowOf(e)) {
    w->x = x;
    w->y = y;
    w->width = width;
    w->height = height;
  }
}

void sizeCanvas(KuxElement* canvas) {
  const char* name = KuxGetAttribute(canvas, "RESIZE_CB");
  KuxCallback f = name ? KuxGetFunction(name) : nullptr;
  // The callback is cast to a three-argument signature and gets the canvas's current width and
  // height.
  if (f) KuxCallbackAs<int (*)(KuxElement*, int, int)>(f)(canvas, canvas->currentWidth, canvas->currentHeight);
}

void showWindow(KuxElement* e, int show) {
  if (Window* w = windowOf(e)) w->visible = show != 0;
}

void enableWindow(KuxElement* e, int enable) {
  if (Window* w = windowOf(e)) w->enabled = enable != 0;
}

void cursorPosition(int* x, int* y) {
  *x = st().cursorX;
  *y = st().cursorY;
}

// An unmapped menu is mapped on demand; 0 means it has a handle.
int popupMenu(KuxElement* menu, int, int) {
  if (!menu->nativeHandle) mapByKind(menu);
  return menu->nativeHandle ? 0 : 1;
}

// The previous focus is returned, which may be null.
KuxElement* setFocus(KuxElement* e) {
  KuxElement* before = st().focus;
  st().focus = e;
  return before;
}

KuxElement* getFocus() { return st().focus; }

// Null title or text is stored as an empty string.
void messageBox(const char* title, const char* t, int owned) {
  st().boxes.push_back({title ? title : "", t ? t : "", owned});
}

// Nonzero makes opening fail when failOpen(true) was set.
int open() { return st().failOpen ? 1 : 0; }
void* moduleHandle() { return &moduleTag; }
const char* osName() { return "Headless"; }
const char* screenSize() { return "1024x740"; }
const char* computerName() { return "testhost"; }
const char* userName() { return "tester"; }
void openFinish() { KuxSetGlobal("WIN_DLGBGCOLOR", "15"); }

// Hooks left as nullptr are not provided by this driver.
const KuxDriver kDriver = {
    .open = open,
    .openWindowTable = nullptr,
    .moduleHandle = moduleHandle,
    .osName = osName,
    .screenSize = screenSize,
    .systemLanguage = nullptr,
    .computerName = computerName,
    .userName = userName,
    .openFinish = openFinish,
    .closeStart = nullptr,
    .closeFinish = nullptr,
    .mapElement = mapElement,
    .map = mapByKind,
    .mapWithParent = mapWithParent,
    .unmap = unmap,
    .release = nullptr,
    .keepsAttribute = keepsAttribute,
    .setAttribute = setAttribute,
    .getAttribute = getAttribute,
    .getDefaultAttribute = getDefaultAttribute,
    .setCursorPos = setCursorPos,
    .getCursorPos = getCursorPos,
    .idleChanged = nullptr,
    .languageChanged = nullptr,
    .textMetrics = textMetrics,
    .textExtent = textExtent,
    .systemMetric = metric,
    .desktopRect = desktopRect,
    .doubleClickTime = doubleClickTime,
    .tickCount = tickCount,
    .setDialogSize = setDialogSize,
    .moveWindow = moveWindow,
    .invalidate = nullptr,
    .peekMessage = peekMessage,
    .waitMessage = waitMessage,
    .postQuit = postQuit,
    .isWindowVisible = isWindowVisible,
    .placeWindow = placeWindow,
    .sizeCanvas = sizeCanvas,
    .showWindow = showWindow,
    .enableWindow = enableWindow,
    .lastToolkitWindow = nullptr,
    .activateWindow = nullptr,
    .cursorPosition = cursorPosition,
    .popupMenu = popupMenu,
    .setFocus = setFocus,
    .getFocus = getFocus,
    .freeBrushCache = nullptr,
    .messageBox = messageBox,
};

}  // namespace

// Fixed pixel sizes for the metrics the layout asks for; any other index gives 0.
int metric(int index) {
  switch (index) {
    case KUX_SM_CXVSCROLL: return 17;
    case KUX_SM_CYCAPTION: return 19;
    case KUX_SM_CXBORDER:
    case KUX_SM_CYBORDER: return 1;
    case KUX_SM_CXDLGFRAME:
    case KUX_SM_CYDLGFRAME: return 3;
    case KUX_SM_CYMENU: return 19;
    case KUX_SM_CXFRAME:
    case KUX_SM_CYFRAME: return 4;
    case KUX_SM_CYEDGE: return 2;
    case KUX_SM_CYSMCAPTION: return 15;
    default: return 0;
  }
}

// Null for unmapped elements and for kinds without their own window. This keeps callers from
// writing into a dialog's borrowed Window or into moduleTag.
Window* windowOf(KuxElement* e) {
  return e && e->nativeHandle && hasOwnWindow(e) ? static_cast<Window*>(e->nativeHandle) : nullptr;
}

void install() { kuxSetDriver(&kDriver); }

// Clears logs, script and flags and restores the clock to 1000, so each test starts from the same
// driver state.
void reset() {
  State& s = st();
  s.mapLog.clear();
  s.setLog.clear();
  s.boxes.clear();
  s.placements.clear();
  s.script.clear();
  s.quitPosted = s.dry = s.failOpen = false;
  s.clock = 1000;
  s.cursorX = s.cursorY = 0;
  s.focus = s.currentParent = nullptr;
  s.notKept.clear();
}

std::vector<std::string>& mapLog() { return st().mapLog; }
std::vector<std::string>& setLog() { return st().setLog; }
std::vector<MessageBoxCall>& messageBoxes() { return st().boxes; }
std::vector<Placement>& placements() { return st().placements; }
void setClock(long long ms) { st().clock = ms; }
void failOpen(bool fail) { st().failOpen = fail; }
// Only one name can be excluded at a time; keepsAttribute answers 0 for exactly that name.
void keepOnlyInControl(const char* name) { st().notKept = name; }
void queue(std::function<void()> step) { st().script.push_back(std::move(step)); }
int pendingSteps() { return int(st().script.size()); }
// Also clears the dry mark and any pending quit, so the next loop starts fresh.
void clearScript() {
  st().script.clear();
  st().dry = false;
  st().quitPosted = false;
}
bool ranDry() { return st().dry; }

// No ACTION name or no registered function gives KUX_DEFAULT; KUX_CLOSE from the callback runs the
// close action.
int press(KuxElement* e) {
  const char* name = KuxGetAttribute(e, "ACTION");
  KuxCallback f = name ? KuxGetFunction(name) : nullptr;
  int r = f ? f(e) : KUX_DEFAULT;
  if (r == KUX_CLOSE) kuxCloseAction(e);
  return r;
}

int pressNamed(const char* handleName) {
  KuxElement* e = KuxGetHandle(handleName);
  // A missing handle fails the test but still returns KUX_DEFAULT, so the test goes on.
  EXPECT_NE(e, nullptr) << handleName;
  return e ? press(e) : KUX_DEFAULT;
}

int select(KuxElement* list, int item, int state) {
  char number[16];
  snprintf(number, sizeof number, "%d", item);
  // The item number is written as the list's text first, so a VALUE read inside the callback
  // returns it. The callback also gets the attribute named by that number, such as "3".
  if (Window* w = windowOf(list)) {
    w->text = number;
    w->hasText = true;
  }
  const char* name = KuxGetAttribute(list, "ACTION");
  KuxCallback f = name ? KuxGetFunction(name) : nullptr;
  int r = KUX_DEFAULT;
  if (f)
    r = KuxCallbackAs<int (*)(KuxElement*, const char*, int, int)>(f)(
        list, KuxGetAttribute(list, number), item, state);
  if (r == KUX_CLOSE) kuxCloseAction(list);
  return r;
}

void typeValue(KuxElement* e, const char* t) {
  Window* w = windowOf(e);
  // On failure the assertion returns from this function early, leaving the text unchanged.
  ASSERT_NE(w, nullptr);
  w->text = t;
  w->hasText = true;
}

int typeKey(KuxElement* e, int key) {
  const char* name = KuxGetAttribute(e, "ACTION");
  KuxCallback f = name ? KuxGetFunction(name) : nullptr;
  if (!f) return KUX_DEFAULT;
  // The key arrives together with the element's current VALUE.
  return KuxCallbackAs<int (*)(KuxElement*, int, const char*)>(f)(e, key,
                                                                  KuxGetAttribute(e, "VALUE"));
}

// Walks siblings and, depth first, each one's descendants, collecting elements whose kind pointer
// matches.
static void collect(KuxElement* e, const char* kind, std::vector<KuxElement*>* out) {
  for (; e; e = e->brother) {
    if (e->kind == kind) out->push_back(e);
    collect(e->firstChild, kind, out);
  }
}

// The root is checked and its children searched, but never the root's own siblings.
std::vector<KuxElement*> findAll(KuxElement* root, const char* kind) {
  std::vector<KuxElement*> out;
  if (!root) return out;
  if (root->kind == kind) out.push_back(root);
  collect(root->firstChild, kind, &out);
  return out;
}

}  // namespace ktd
