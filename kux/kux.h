// Kux: the GUI toolkit's public interface.
//
// Interface elements form trees (a dialog at the root, boxes and frames
// inside, controls at the leaves). Everything about an element is a text
// attribute under an upper-case name; callbacks are registered by name and
// bound to elements by storing that name in an attribute. The native side is
// reached only through the driver interface of "kux/kux_driver.h".
//
// Ownership: elements belong to the toolkit; KuxDestroy frees an element with
// its children. Values set with KuxSetAttribute stay the caller's and must
// outlive the attribute; KuxStoreAttribute keeps a copy. Texts returned by the
// getters stay valid only until the attribute changes or the next getter call.
#pragma once

struct KuxElement;
struct KuxClass;

// Callback results.
constexpr int KUX_IGNORE = -1;
constexpr int KUX_DEFAULT = -2;
constexpr int KUX_CLOSE = -3;
constexpr int KUX_CONTINUE = -4;

// Position codes of KuxShowXY and KuxPopup (any other value is a pixel).
constexpr int KUX_CENTER = -1;
constexpr int KUX_LEFT = -2;
constexpr int KUX_TOP = -2;
constexpr int KUX_RIGHT = -3;
constexpr int KUX_BOTTOM = -3;
constexpr int KUX_MOUSEPOS = -5;

// Key codes used by the toolkit's own callbacks.
constexpr int K_TAB = 9;
constexpr int K_CR = 13;
constexpr int K_ESC = 27;
constexpr int K_sTAB = 271;
constexpr int K_UP = 328;
constexpr int K_LEFT = 331;
constexpr int K_RIGHT = 333;
constexpr int K_DOWN = 336;
constexpr int K_DEL = 339;

// A callback is registered with this type; the toolkit calls it with the
// element first and the event's own arguments after it (cast to the event's
// signature, e.g. int (*)(KuxElement*, int) for a key callback).
typedef int (*KuxCallback)(KuxElement* self);

// Casts between a callback of any signature and KuxCallback (through the
// generic function type, so the conversion is explicit and warning-free).
template <typename F>
inline KuxCallback KuxCallbackOf(F function) {
  return reinterpret_cast<KuxCallback>(reinterpret_cast<void (*)()>(function));
}
template <typename F>
inline F KuxCallbackAs(KuxCallback function) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(function));
}

// ---- Open, close, names, functions, language ------------------------------
int KuxOpen();  // 0 opened, 1 failed
void KuxClose();
// Runs `function` at the start of the next KuxClose, while every element
// still exists (the latest first): extensions free what they made.
void KuxAtClose(void (*function)());
KuxElement* KuxSetHandle(const char* name, KuxElement* element);
KuxElement* KuxGetHandle(const char* name);
const char* KuxGetName(KuxElement* element);
int KuxGetAllNames(const char** names, int capacity);
int KuxGetAllDialogs(const char** names, int capacity);
KuxCallback KuxSetFunction(const char* name, KuxCallback function);
KuxCallback KuxGetFunction(const char* name);
const char* KuxGetActionName();
void KuxSetLanguage(const char* language);  // kept by reference
const char* KuxGetLanguage();
const char* KuxVersion();
const char* KuxVersionDate();

// ---- Elements ---------------------------------------------------------------
KuxElement* KuxButton(const char* title, const char* action);
KuxElement* KuxCanvas(const char* action);
KuxElement* KuxDialog(KuxElement* child);
KuxElement* KuxFill();
KuxElement* KuxFrame(KuxElement* child);
KuxElement* KuxUser();
KuxElement* KuxHbox(KuxElement* first, ...);  // NULL-terminated
KuxElement* KuxHboxv(KuxElement** children);
KuxElement* KuxVbox(KuxElement* first, ...);
KuxElement* KuxVboxv(KuxElement** children);
KuxElement* KuxZbox(KuxElement* first, ...);
KuxElement* KuxZboxv(KuxElement** children);
KuxElement* KuxMenu(KuxElement* first, ...);
KuxElement* KuxMenuv(KuxElement** children);
KuxElement* KuxItem(const char* title, const char* action);
KuxElement* KuxSubmenu(const char* title, KuxElement* menu);
KuxElement* KuxSeparator();
KuxElement* KuxLabel(const char* title);
KuxElement* KuxText(const char* action);
KuxElement* KuxMultiLine(const char* action);
KuxElement* KuxList(const char* action);
KuxElement* KuxToggle(const char* title, const char* action);
KuxElement* KuxRadio(KuxElement* child);
KuxElement* KuxKeyAction(void* keyTable);
KuxElement* KuxImage(unsigned width, unsigned height, const unsigned char* pixels);
KuxElement* KuxColor(unsigned red, unsigned green, unsigned blue);
KuxElement* KuxCreate(const char* name);
KuxElement* KuxCreatep(const char* name, KuxElement* first, ...);

KuxElement* KuxAppend(KuxElement* parent, KuxElement* child);
void KuxDetach(KuxElement* element);
void KuxDestroy(KuxElement* element);
KuxElement* KuxGetParent(KuxElement* element);
KuxElement* KuxGetBrother(KuxElement* element);
KuxElement* KuxGetNextChild(KuxElement* parent, KuxElement* child);
KuxElement* KuxGetDialog(KuxElement* element);
const char* KuxGetType(KuxElement* element);
void* KuxGetNativeHandle(KuxElement* element);

// ---- Attributes -------------------------------------------------------------
void KuxSetAttribute(KuxElement* element, const char* name, const char* value);
void KuxStoreAttribute(KuxElement* element, const char* name, const char* value);
void KuxStoreAttributeF(KuxElement* element, const char* name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
KuxElement* KuxSetAttributes(KuxElement* element, const char* pairs);
const char* KuxGetAttribute(KuxElement* element, const char* name);
int KuxGetInt(KuxElement* element, const char* name);
float KuxGetFloat(KuxElement* element, const char* name);
int KuxGetRGB(KuxElement* element, const char* name, int* red, int* green, int* blue);
void KuxSetGlobal(const char* name, const char* value);
void KuxStoreGlobal(const char* name, const char* value);
const char* KuxGetGlobal(const char* name);

// ---- Classes ----------------------------------------------------------------
// Methods are stored as a generic function pointer and called with their own
// signatures (kux_private.h names them); KuxSetClassMethod takes any of them
// cast to KuxMethod.
typedef void (*KuxMethod)();
KuxClass* KuxCreateClass(const char* name, const char* format);
void KuxDestroyClass(KuxClass* elementClass);
int KuxSetClassMethod(KuxClass* elementClass, const char* method, KuxMethod function);
KuxMethod KuxGetClassMethod(KuxClass* elementClass, const char* method);
KuxClass* KuxGetClass(const char* name);

// ---- Showing, hiding, loops -------------------------------------------------
int KuxMainLoop();
int KuxFlush();
int KuxLoopStep();
int KuxMap(KuxElement* element);
int KuxShow(KuxElement* element);
int KuxShowXY(KuxElement* element, int x, int y);
int KuxHide(KuxElement* element);
int KuxPopup(KuxElement* element, int x, int y);
KuxElement* KuxSetFocus(KuxElement* element);
KuxElement* KuxGetFocus();

// ---- Predefined dialogs -----------------------------------------------------
void KuxMessage(const char* title, const char* text);
int KuxListDialog(int type, const char* title, int count, const char** items, int current,
                  int columns, int lines, int* marks);
int KuxAlarm(const char* title, const char* message, const char* button1, const char* button2,
             const char* button3);
int KuxScanf(const char* format, ...);
