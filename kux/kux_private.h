// Kux internals shared by the core units, the driver and the classes.
#pragma once

#include <cstddef>

#include "kux/kux.h"
#include "kux/kux_table.h"

// Expand flags of the layout (KuxElement::expand).
constexpr int KUX_EXPAND_FILL_V = 16;
constexpr int KUX_EXPAND_V = 32;
constexpr int KUX_EXPAND_H = 64;
constexpr int KUX_EXPAND_FILL_H = 128;

struct KuxElement {
  int menuId;              // command id in the driver's id table; -1 when none
  const char* kind;        // one of the kux kind names below, compared by pointer
  KuxTable* env;           // own attributes (string keys)
  KuxClass* elementClass;  // NULL for built-in kinds
  void* nativeHandle;      // non-NULL means mapped
  int expand;              // KUX_EXPAND_* bits
  int x, y;
  int naturalWidth, naturalHeight;
  int currentWidth, currentHeight;
  void* kindData;  // image pixels (owned) or key-action table (the caller's)
  // Pixels an image was made with (WIDTH and HEIGHT may change later); 0: none.
  size_t pixelCount;
  KuxElement* brother;
  KuxElement* firstChild;
  KuxElement* parent;
  // Names whose values are held by reference (they may point at anything), so
  // listings show only the copied texts; NULL until the first such value.
  KuxTable* byReference;
};

// Kind names: an element's kind points at one of these.
extern const char kuxKindUnknown[], kuxKindColor[], kuxKindImage[], kuxKindButton[],
    kuxKindCanvas[], kuxKindDialog[], kuxKindFill[], kuxKindFrame[], kuxKindHbox[],
    kuxKindItem[], kuxKindSeparator[], kuxKindSubmenu[], kuxKindKeyAction[], kuxKindLabel[],
    kuxKindList[], kuxKindMenu[], kuxKindRadio[], kuxKindText[], kuxKindToggle[], kuxKindVbox[],
    kuxKindZbox[], kuxKindMultiLine[], kuxKindUser[], kuxKindControl[];

// Class method signatures, in slot order.
typedef int (*KuxSetNaturalSizeMethod)(KuxElement* e);
typedef void (*KuxSetCurrentSizeMethod)(KuxElement* e, int width, int height);
typedef int (*KuxGetSizeMethod)(KuxElement* e, int* width, int* height);
typedef void (*KuxSetPositionMethod)(KuxElement* e, int x, int y);
typedef KuxElement* (*KuxCreateMethod)(KuxClass* c, void** parameters);
typedef void (*KuxDestroyMethod)(KuxElement* e);
typedef int (*KuxMapMethod)(KuxElement* e, KuxElement* parent);
typedef void (*KuxUnmapMethod)(KuxElement* e);
typedef void (*KuxSetAttrMethod)(KuxElement* e, const char* name, const char* value);
typedef const char* (*KuxGetAttrMethod)(KuxElement* e, const char* name);
typedef const char* (*KuxGetDefaultAttrMethod)(KuxElement* e, const char* name);
typedef int (*KuxPopupMethod)(KuxElement* e, int x, int y);

struct KuxClass {
  char* name;          // own copy
  const char* format;  // the caller's word, stored only
  KuxSetNaturalSizeMethod setNaturalSize;
  KuxSetCurrentSizeMethod setCurrentSize;
  KuxGetSizeMethod getSize;
  KuxSetPositionMethod setPosition;
  KuxCreateMethod create;
  KuxDestroyMethod destroy;
  KuxMapMethod map;
  KuxUnmapMethod unmap;
  KuxSetAttrMethod setAttr;
  KuxGetAttrMethod getAttr;
  KuxGetDefaultAttrMethod getDefaultAttr;
  KuxPopupMethod popup;
};

// ---- Element tree (kux_element.cpp) ---------------------------------------
KuxElement* kuxElementAlloc();
KuxElement* kuxTreeAppend(KuxElement* parent, KuxElement* child);
KuxElement* kuxTreeLastChild(KuxElement* element);
KuxElement* kuxTreeFind(KuxElement* root, int (*predicate)(KuxElement* root, KuxElement* e));
KuxElement* kuxCreateByName(const char* name, KuxElement** children);
void* kuxGetKindData(KuxElement* e);
void kuxSetNativeHandle(KuxElement* e, void* handle);
void kuxSetX(KuxElement* e, int x);
void kuxSetY(KuxElement* e, int y);
int kuxGetX(KuxElement* e);
int kuxGetY(KuxElement* e);
void kuxSetCurrentWidth(KuxElement* e, int w);
void kuxSetCurrentHeight(KuxElement* e, int h);
int kuxGetCurrentWidth(KuxElement* e);
int kuxGetCurrentHeight(KuxElement* e);
void kuxSetNaturalWidth(KuxElement* e, int w);
void kuxSetNaturalHeight(KuxElement* e, int h);
int kuxGetNaturalWidth(KuxElement* e);
int kuxGetNaturalHeight(KuxElement* e);
void kuxDialogListAdd(KuxElement* dialog);
void kuxDialogListRemove(KuxElement* dialog);
KuxElement* kuxDialogListPop();
KuxElement* kuxDialogListFirst();
KuxElement* kuxDialogListNext();

// ---- Attributes (kux_attrib.cpp) --------------------------------------------
int kuxGetBoolean(KuxElement* e, const char* name);
int kuxColorParse(const char* text, int* red, int* green, int* blue);
void kuxEnvSetAttribute(KuxElement* e, const char* name, const char* value);
void kuxEnvStoreAttribute(KuxElement* e, const char* name, const char* value);
const char* kuxEnvGetAttribute(KuxElement* e, const char* name);
int kuxIsInheritable(const char* name);
int kuxStrCaseCmp(const char* a, const char* b);
const char* kuxAttributesToString(KuxElement* e);
int kuxEnvGetWidth(KuxTable* env);
int kuxEnvGetHeight(KuxTable* env);
void kuxGlobalEnvInit();
void kuxGlobalEnvFinish();

// ---- Classes (kux_class.cpp) ------------------------------------------------
void kuxClassTableInit();
void kuxClassTableFinish();
const char* kuxClassGetName(KuxClass* c);
const char* kuxClassGetFormat(KuxClass* c);
KuxElement* kuxClassCreateElement(KuxClass* c, void** parameters);
int kuxDefaultSetNaturalSize(KuxElement* e);
void kuxDefaultSetCurrentSize(KuxElement* e, int width, int height);
int kuxDefaultGetSize(KuxElement* e, int* width, int* height);
int kuxDefaultGetSizeExpanding(KuxElement* e, int* width, int* height);
KuxElement* kuxDefaultCreate(KuxClass* c, void** parameters);
int kuxDefaultMap(KuxElement* e, KuxElement* parent);
void kuxDefaultSetAttr(KuxElement* e, const char* name, const char* value);
const char* kuxDefaultGetAttr(KuxElement* e, const char* name);
const char* kuxDefaultGetDefaultAttr(KuxElement* e, const char* name);
void kuxDefaultDestroy(KuxElement* e);
int kuxClassSetNaturalSize(KuxElement* e);
void kuxClassSetCurrentSize(KuxElement* e, int width, int height);
int kuxClassGetSize(KuxElement* e, int* width, int* height);
void kuxClassSetPosition(KuxElement* e, int x, int y);
int kuxClassMap(KuxElement* e, KuxElement* parent);
void kuxClassSetAttr(KuxElement* e, const char* name, const char* value);
const char* kuxClassGetAttr(KuxElement* e, const char* name);
const char* kuxClassGetDefaultAttr(KuxElement* e, const char* name);
int kuxClassPopup(KuxElement* e, int x, int y);
void kuxClassUnmap(KuxElement* e);
void kuxClassDestroy(KuxElement* e);

// ---- Names (kux_names.cpp) --------------------------------------------------
void kuxNamesInit();
void kuxNamesFinish();
void kuxFunctionsInit();
void kuxFunctionsFinish();
// Removes every name registered for the element (at its destruction).
void kuxNamesRemoveElement(KuxElement* e);

// ---- Layout: natural sizes (kux_size.cpp) -----------------------------------
constexpr int KUX_SIZE_WIDTH = 1;  // parser: width given; canvas rule: width defaulted
constexpr int KUX_SIZE_HEIGHT = 2;
int kuxParseSize(KuxElement* e, int* width, int* height);
int kuxDialogSizeFromAttributes(KuxElement* dialog, int* width, int* height);
void kuxCharSize(KuxElement* e, int* charWidth, int* charHeight);
void kuxTextWidth(KuxElement* e, const char* text, int* width);
int kuxDialogDecorWidth(KuxElement* e);
int kuxDialogDecorHeight(KuxElement* e);
int kuxScreenFractionWidth(KuxElement* e, int divisor);
int kuxScreenFractionHeight(KuxElement* e, int divisor);
int kuxNaturalSizeButton(KuxElement* e, const char* title, int* w, int* h);
int kuxNaturalSizeLabel(KuxElement* e, const char* title, int* w, int* h);
int kuxNaturalSizeToggle(KuxElement* e, const char* title, int* w, int* h);
int kuxNaturalSizeCanvas(KuxElement* e, int* w, int* h);
int kuxNaturalSizeList(KuxElement* e, int* w, int* h);
int kuxNaturalSizeText(KuxElement* e, int* w, int* h);
int kuxNaturalSizeMultiLine(KuxElement* e, int* w, int* h);
void kuxListItemsExtent(KuxElement* list, int* count, int* widest);
int kuxNaturalSizeFill(KuxElement* e, int* w, int* h);
int kuxFillSize(KuxElement* e, int* w, int* h);
int kuxNaturalSizeFrame(KuxElement* e, int* w, int* h);
int kuxNaturalSizeHbox(KuxElement* e, int* w, int* h);
int kuxNaturalSizeVbox(KuxElement* e, int* w, int* h);
int kuxNaturalSizeZbox(KuxElement* e, int* w, int* h);
int kuxNaturalSizeEmpty(KuxElement* e, const char* title, int* w, int* h);
void kuxApplyLayout(KuxElement* e);
void kuxApplyWindowRect(KuxElement* e, int x, int y);
void kuxMoveWindow(KuxElement* e, int x, int y);
int kuxCallMapCb(KuxElement* e);

// ---- Layout: passes (kux_layout.cpp) ----------------------------------------
int kuxRefreshDialog(KuxElement* e);
int kuxComputeNaturalSize(KuxElement* e);
void kuxParseExpand(KuxElement* e);
void kuxComputeCurrentSize(KuxElement* e, int width, int height);
void kuxComputePosition(KuxElement* e, int x, int y);
int kuxLeftoverWidth(KuxElement* box);
int kuxLeftoverHeight(KuxElement* box);
int kuxCountExpandH(KuxElement* box);
int kuxCountFillH(KuxElement* box);
int kuxCountExpandV(KuxElement* box);
int kuxCountFillV(KuxElement* box);
int kuxGetMarginH(KuxElement* e);
int kuxGetMarginV(KuxElement* e);
int kuxGetGap(KuxElement* e);

// ---- Showing and modal popups (kux_loop.cpp) --------------------------------
// The portable half of the driver's loop: loop level, modal stack, shown
// dialogs and the close action. The native half is the driver interface.
enum : int {
  KUX_MODAL_DEPTH = 16,    // nested popups; a deeper push is ignored
  KUX_SHOWN_DIALOGS = 100  // dialogs remembered for disabling under a popup
};
int kuxLoopStep(int mode);  // 0 nothing (mode 1), 1 handled, 2 over, 3 idle called
int kuxLoop();
int kuxLoopLevel();
int kuxLoopLevelInc();
int kuxLoopLevelDec();
int kuxInMainLoop();
int kuxModalTop();  // -1 when no popup runs
KuxElement* kuxModalDialog(int level);
void kuxModalPush(KuxElement* dialog);
void kuxModalPop();
void kuxModalActivate();
// Takes a dialog being freed off the modal stack; its popup ends.
void kuxModalRemove(KuxElement* dialog);
void kuxShownListAdd(KuxElement* dialog);
void kuxShownListRemove(KuxElement* dialog);
void kuxShownListClear();
// A freshly opened toolkit shows nothing and runs no popup.
void kuxLoopReset();
int kuxShowWindow(KuxElement* e, int x, int y, int* wasVisible);
// What every window procedure does for KUX_CLOSE; e is the element whose
// window got the event, or NULL.
void kuxCloseAction(KuxElement* e);
void kuxQuit();
void kuxCallIdle();

// ---- Predefined dialogs (kux_dialogs.cpp) -----------------------------------
// 1 after OK, -1 after Cancel, -2 out of memory; values[i] (malloc'ed) are
// replaced by fresh copies of the fields' texts.
int kuxDataEntryDialog(int count, const int* nc, const int* widths, const char* title,
                       const char** labels, char** values);

// ---- Text mask (kux_mask.cpp) -----------------------------------------------
struct KuxMask;
enum : int {
  KUX_MASK_CLASS_MAX = 31,       // characters of one class text
  KUX_MASK_COMPLETION_MAX = 79,  // characters of a completion text
  KUX_MASK_PATTERN_MAX = 1024,   // characters of a whole pattern
};
// NULL for a NULL pattern or one that breaks the pattern rules or the limits.
KuxMask* kuxMaskCompile(const char* pattern);
void kuxMaskFree(KuxMask* mask);
// 0 no match, 1 complete, 2 acceptable beginning. completion (when given)
// receives at most KUX_MASK_COMPLETION_MAX characters and a NUL.
int kuxMaskMatch(KuxMask* mask, const char* text, char* completion);

// ---- Fyr lexer (kux_fyr.cpp) ------------------------------------------------
enum : int {
  FYR_END = -1,
  FYR_OPEN = 1,
  FYR_CLOSE = 2,
  FYR_ATTRIBUTES = 3,
  FYR_STRING = 4,
  FYR_IDENTIFIER = 5,
  FYR_NUMBER = 6,
  FYR_EQUALS = 7,
  FYR_COMMA = 8,
  FYR_FUNCTION = 9,
  FYR_CLOSE_BRACKET = 10,
};
enum : int {
  FYR_ERR_OPEN = 1,
  FYR_ERR_EXPECTED = 2,
  FYR_ERR_BRACKET = 3,
  FYR_ERR_TEXT = 5,
  FYR_TOKEN_MAX = 4095,  // characters kept of one token
};
void fyrKeywordsInit();
void fyrKeywordsFinish();
void fyrKeywordsAddClass(const char* name, KuxClass* c);
int fyrOpen(const char* fileName);
void fyrClose();
int fyrNextToken();
int fyrCurrentToken();
int fyrIsToken(int code);
int fyrMatch(int code);
int fyrMatchOptional(int code, int* error);
const char* fyrTokenText();
char* fyrTokenDup();  // free() it
int fyrTokenInt();
float fyrTokenFloat();
const char* fyrTokenKind();
KuxClass* fyrTokenClass();
const char* fyrErrorText();
const char* fyrLookupKind(const char* word);
const char* fyrTokenName(int code);
int fyrLineNumber();
// Formats the error text from the code and its arguments (1: none, 2: the
// expected and the found token names, 5: a message); gives back the code.
int fyrError(int code, const char* first = nullptr, const char* second = nullptr);
