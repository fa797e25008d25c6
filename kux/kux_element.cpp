// Element records, the tree, the constructors and the dialog list.
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "kux/kux_driver.h"
#include "kux/kux_private.h"

// Creates element records, links them into a parent/child tree, frees them, and keeps a list of
// the dialogs made. Kinds are told apart by the addresses of these name strings, so code elsewhere
// compares kind pointers, not text. Constructors build a record with kuxElementAlloc, store
// starting attributes and append children with kuxTreeAppend, which never maps; KuxAppend also
// maps a child when its parent is already mapped. KuxDestroy detaches an element and then frees
// its subtree, children first, through the driver's unmap and release. The dialog list has one
// cursor shared by kuxDialogListFirst and kuxDialogListNext, and removals move it past the cells
// they delete.
const char kuxKindUnknown[] = "unknown";
const char kuxKindColor[] = "color";
const char kuxKindImage[] = "image";
const char kuxKindButton[] = "button";
const char kuxKindCanvas[] = "canvas";
const char kuxKindDialog[] = "dialog";
const char kuxKindFill[] = "fill";
const char kuxKindFrame[] = "frame";
const char kuxKindHbox[] = "hbox";
const char kuxKindItem[] = "item";
const char kuxKindSeparator[] = "separator";
const char kuxKindSubmenu[] = "submenu";
const char kuxKindKeyAction[] = "keyaction";
const char kuxKindLabel[] = "label";
const char kuxKindList[] = "list";
const char kuxKindMenu[] = "menu";
const char kuxKindRadio[] = "radio";
const char kuxKindText[] = "text";
const char kuxKindToggle[] = "toggle";
const char kuxKindVbox[] = "vbox";
const char kuxKindZbox[] = "zbox";
const char kuxKindMultiLine[] = "multiline";
const char kuxKindUser[] = "user";
const char kuxKindControl[] = "control";

namespace {

// Longest kind or class name accepted by creation by name.
constexpr size_t kNameMax = 29;

// One link of the dialog list; cells are pushed at the front, so a walk visits the newest dialog
// first.
struct DialogCell {
  KuxElement* dialog;
  DialogCell* next;
};
DialogCell* dialogList = nullptr;
// Position of the current First/Next walk; removal and pop step it past a cell they delete, so a
// walk in progress does not follow a freed cell.
DialogCell* dialogCursor = nullptr;

// Returns NULL when allocation fails; the kind pointer is stored as given, so callers pass one of
// the kind constants above.
KuxElement* withKind(const char* kind) {
  KuxElement* e = kuxElementAlloc();
  if (e) e->kind = kind;
  return e;
}

// children is a NULL-terminated array, and a NULL array gives an empty container. Children are
// appended in array order without mapping, since the new element has no native handle yet.
KuxElement* withChildren(const char* kind, KuxElement** children) {
  KuxElement* e = withKind(kind);
  if (!e) return nullptr;
  for (KuxElement** c = children; c && *c; ++c) kuxTreeAppend(e, *c);
  return e;
}

// Collects a NULL-terminated argument list of children.
std::vector<KuxElement*> collect(KuxElement* first, va_list args) {
  std::vector<KuxElement*> out;
  for (KuxElement* c = first; c; c = va_arg(args, KuxElement*)) out.push_back(c);
  // The terminator is kept so data() is a NULL-terminated array that the array-form constructors
  // can take directly.
  out.push_back(nullptr);
  return out;
}

// A NULL child leaves the container empty, which is how creation by name builds an empty dialog.
KuxElement* withOneChild(const char* kind, KuxElement* child) {
  KuxElement* e = withKind(kind);
  if (e && child) kuxTreeAppend(e, child);
  return e;
}

// Each child goes through KuxDestroy, which unlinks it from e, so the loop ends once firstChild is
// NULL. Only then is e's own native object unmapped, its list entries dropped and its record
// deleted.
void freeSubtree(KuxElement* e) {
  while (e->firstChild) KuxDestroy(e->firstChild);
  if (e->nativeHandle) kuxDriver().unmap(e);
  // The driver's unmap runs the class UNMAP of canvas-kind elements only; a
  // class element of another kind (a timer) never has a native handle and
  // must still stop before it is freed.
  if (e->elementClass && e->kind != kuxKindCanvas) kuxClassUnmap(e);
  if (e->kind == kuxKindDialog) {
    // Without this the dialog list would keep a cell pointing at the freed record, and the next
    // kuxDialogListFirst walk would return it.
    kuxDialogListRemove(e);
    kuxShownListRemove(e);  // never leave a freed dialog in the shown list
    kuxModalRemove(e);      // nor on the modal stack: its popup ends
  }
  // Only image elements free their kindData here, the pixel copy KuxImage made; a key action's
  // table is left alone.
  if (e->kind == kuxKindImage) free(e->kindData);
  kuxDriver().release(e);
  // Name registrations and both tables go before delete, so nothing kept in them still refers to
  // the record afterwards.
  kuxNamesRemoveElement(e);
  kuxTableDestroy(e->env);
  kuxTableDestroy(e->byReference);
  delete e;
}

}  // namespace

// Returns NULL when either the record or its attribute table cannot be allocated, so callers need
// only check the result. The record is value-initialised, so pointers, sizes and positions start
// at zero.
KuxElement* kuxElementAlloc() {
  KuxElement* e = new (std::nothrow) KuxElement{};
  if (!e) return nullptr;
  e->menuId = -1;
  e->kind = kuxKindUnknown;
  e->env = kuxTableCreate(KUX_KEY_STRING);
  if (!e->env) {  // an element that could hold no attribute is no element
    delete e;
    return nullptr;
  }
  return e;
}

// Walks the brother chain, so appending costs one step per existing child. Gives NULL for a NULL
// element or one with no children.
KuxElement* kuxTreeLastChild(KuxElement* e) {
  if (!e || !e->firstChild) return nullptr;
  KuxElement* c = e->firstChild;
  while (c->brother) c = c->brother;
  return c;
}

// Links child as the last child without mapping it and without unlinking it from an earlier
// parent, so a moved element must be detached first. Returns parent, or NULL when either argument
// is NULL.
KuxElement* kuxTreeAppend(KuxElement* parent, KuxElement* child) {
  if (!parent || !child) return nullptr;
  child->parent = parent;
  if (KuxElement* last = kuxTreeLastChild(parent))
    last->brother = child;
  else
    parent->firstChild = child;
  return parent;
}

// Under an unmapped parent the child stays unmapped until the parent is mapped and maps its
// children.
KuxElement* KuxAppend(KuxElement* parent, KuxElement* child) {
  if (!kuxTreeAppend(parent, child)) return nullptr;
  if (parent->nativeHandle) KuxMap(child);
  return parent;
}

// A pointer to the link that leads to e lets removing the first child and a later one take the
// same path. Does nothing for a root or for an element its parent does not list.
void KuxDetach(KuxElement* e) {
  if (!e || !e->parent) return;
  KuxElement* p = e->parent;
  KuxElement** link = &p->firstChild;
  while (*link && *link != e) link = &(*link)->brother;
  if (!*link) return;  // not among its parent's children
  *link = e->brother;
  // Clearing the link means e carries no part of its old sibling chain when it is appended
  // elsewhere.
  e->brother = nullptr;
  // Unmapped while the parent link still leads to the dialog's window.
  if (e->nativeHandle) kuxDriver().unmap(e);
  e->parent = nullptr;
}

// Detaching first keeps the parent's child list from pointing at the freed record. Does nothing
// for NULL.
void KuxDestroy(KuxElement* e) {
  if (!e) return;
  KuxDetach(e);
  freeSubtree(e);
}

KuxElement* KuxGetParent(KuxElement* e) { return e ? e->parent : nullptr; }
KuxElement* KuxGetBrother(KuxElement* e) { return e ? e->brother : nullptr; }

// Pass NULL as child to get the first child, then each result to get the next; once child is
// given, parent is not consulted.
KuxElement* KuxGetNextChild(KuxElement* parent, KuxElement* child) {
  if (child) return child->brother;
  return parent ? parent->firstChild : nullptr;
}

// Climbs to the root; a root dialog is the answer. A root menu is not inside any dialog's tree, so
// the dialogs are searched for one whose MENU attribute names it through KuxGetHandle. This walk
// resets the shared dialog cursor, so it must not run inside another First/Next walk.
KuxElement* KuxGetDialog(KuxElement* e) {
  if (!e) return nullptr;
  while (e->parent) e = e->parent;
  if (e->kind == kuxKindDialog) return e;
  if (e->kind != kuxKindMenu) return nullptr;
  for (KuxElement* d = kuxDialogListFirst(); d; d = kuxDialogListNext()) {
    const char* menu = KuxGetAttribute(d, "MENU");
    if (menu && KuxGetHandle(menu) == e) return d;
  }
  return nullptr;
}

// Class elements report their registered class name instead of their kind string.
const char* KuxGetType(KuxElement* e) {
  if (!e) return nullptr;
  return e->elementClass ? kuxClassGetName(e->elementClass) : e->kind;
}

void* KuxGetNativeHandle(KuxElement* e) { return e ? e->nativeHandle : nullptr; }

// Depth-first pre-order: each node is tested before its children, and its children before its
// later brothers; root is only passed on to the predicate.
static KuxElement* findFrom(KuxElement* root, KuxElement* node,
                            int (*predicate)(KuxElement*, KuxElement*)) {
  for (; node; node = node->brother) {
    if (predicate(root, node)) return node;
    if (KuxElement* found = findFrom(root, node->firstChild, predicate)) return found;
  }
  return nullptr;
}

// Searches the descendants of root, never root itself, and returns the first match in pre-order or
// NULL.
KuxElement* kuxTreeFind(KuxElement* root, int (*predicate)(KuxElement*, KuxElement*)) {
  if (!root || !predicate) return nullptr;
  return findFrom(root, root->firstChild, predicate);
}

// No NULL check, unlike the public getters above; kindData is set here only by the image and key
// action constructors.
void* kuxGetKindData(KuxElement* e) { return e->kindData; }
void kuxSetNativeHandle(KuxElement* e, void* handle) { e->nativeHandle = handle; }
void kuxSetX(KuxElement* e, int x) { e->x = x; }
void kuxSetY(KuxElement* e, int y) { e->y = y; }
int kuxGetX(KuxElement* e) { return e->x; }
int kuxGetY(KuxElement* e) { return e->y; }
void kuxSetCurrentWidth(KuxElement* e, int w) { e->currentWidth = w; }
void kuxSetCurrentHeight(KuxElement* e, int h) { e->currentHeight = h; }
int kuxGetCurrentWidth(KuxElement* e) { return e->currentWidth; }
int kuxGetCurrentHeight(KuxElement* e) { return e->currentHeight; }
void kuxSetNaturalWidth(KuxElement* e, int w) { e->naturalWidth = w; }
void kuxSetNaturalHeight(KuxElement* e, int h) { e->naturalHeight = h; }
int kuxGetNaturalWidth(KuxElement* e) { return e->naturalWidth; }
int kuxGetNaturalHeight(KuxElement* e) { return e->naturalHeight; }

// ---- Constructors -----------------------------------------------------------

static KuxElement* titled(const char* kind, const char* title, const char* action) {
  KuxElement* e = withKind(kind);
  if (!e) return nullptr;
  // A NULL title or action leaves that attribute unset, which creation by name relies on to make
  // untitled elements.
  if (title) KuxStoreAttribute(e, "TITLE", title);
  if (action) KuxStoreAttribute(e, "ACTION", action);
  return e;
}

KuxElement* KuxButton(const char* title, const char* action) {
  return titled(kuxKindButton, title, action);
}
KuxElement* KuxCanvas(const char* action) { return titled(kuxKindCanvas, nullptr, action); }
KuxElement* KuxItem(const char* title, const char* action) {
  return titled(kuxKindItem, title, action);
}
KuxElement* KuxToggle(const char* title, const char* action) {
  return titled(kuxKindToggle, title, action);
}
KuxElement* KuxList(const char* action) { return titled(kuxKindList, nullptr, action); }

// The dialog joins the dialog list at creation, so KuxGetDialog can match it to its menu before it
// is ever mapped.
KuxElement* KuxDialog(KuxElement* child) {
  KuxElement* e = withOneChild(kuxKindDialog, child);
  if (e) kuxDialogListAdd(e);
  return e;
}
KuxElement* KuxFill() { return withKind(kuxKindFill); }
KuxElement* KuxFrame(KuxElement* child) { return withOneChild(kuxKindFrame, child); }
KuxElement* KuxUser() { return withKind(kuxKindUser); }
KuxElement* KuxSeparator() { return withKind(kuxKindSeparator); }
KuxElement* KuxRadio(KuxElement* child) { return withOneChild(kuxKindRadio, child); }

KuxElement* KuxSubmenu(const char* title, KuxElement* menu) {
  KuxElement* e = withOneChild(kuxKindSubmenu, menu);
  if (e && title) KuxStoreAttribute(e, "TITLE", title);
  return e;
}

// Passes NULL straight through when construction failed. The defaults match the zero-offset cases
// of the position pass, except NE, which puts z box children in the top right corner.
static KuxElement* aligned(KuxElement* e, const char* alignment) {
  if (e) KuxSetAttribute(e, "ALIGNMENT", alignment);
  return e;
}

KuxElement* KuxLabel(const char* title) {
  return aligned(titled(kuxKindLabel, title, nullptr), "ALEFT");
}
KuxElement* KuxText(const char* action) {
  return aligned(titled(kuxKindText, nullptr, action), "ALEFT");
}
KuxElement* KuxMultiLine(const char* action) {
  return aligned(titled(kuxKindMultiLine, nullptr, action), "ALEFT");
}

KuxElement* KuxHboxv(KuxElement** children) {
  return aligned(withChildren(kuxKindHbox, children), "ATOP");
}
KuxElement* KuxVboxv(KuxElement** children) {
  return aligned(withChildren(kuxKindVbox, children), "ALEFT");
}
KuxElement* KuxZboxv(KuxElement** children) {
  return aligned(withChildren(kuxKindZbox, children), "NE");
}
KuxElement* KuxMenuv(KuxElement** children) { return withChildren(kuxKindMenu, children); }

// The vector holds the collected array alive until the array form returns.
#define KUX_VARIADIC(name, arrayForm)              \
  KuxElement* name(KuxElement* first, ...) {       \
    va_list args;                                  \
    va_start(args, first);                         \
    std::vector<KuxElement*> list = collect(first, args); \
    va_end(args);                                  \
    return arrayForm(list.data());                 \
  }
KUX_VARIADIC(KuxHbox, KuxHboxv)
KUX_VARIADIC(KuxVbox, KuxVboxv)
KUX_VARIADIC(KuxZbox, KuxZboxv)
KUX_VARIADIC(KuxMenu, KuxMenuv)
#undef KUX_VARIADIC

KuxElement* KuxKeyAction(void* keyTable) {
  KuxElement* e = withKind(kuxKindKeyAction);
  if (e) e->kindData = keyTable;
  return e;
}

// Copies width*height bytes, computed in size_t; a 16 by 16 image copies 256. With NULL pixels, a
// zero side or a failed malloc no buffer is kept and pixelCount stays 0, yet the element is still
// returned.
KuxElement* KuxImage(unsigned width, unsigned height, const unsigned char* pixels) {
  KuxElement* e = withKind(kuxKindImage);
  if (!e) return nullptr;
  KuxStoreAttributeF(e, "WIDTH", "%u", width);
  KuxStoreAttributeF(e, "HEIGHT", "%u", height);
  size_t bytes = size_t(width) * size_t(height);
  if (pixels && bytes) {
    e->kindData = malloc(bytes);
    if (e->kindData) {
      memcpy(e->kindData, pixels, bytes);
      e->pixelCount = bytes;
    }
  }
  return e;
}

KuxElement* KuxColor(unsigned red, unsigned green, unsigned blue) {
  KuxElement* e = withKind(kuxKindColor);
  if (!e) return nullptr;
  KuxStoreAttributeF(e, "255 0 0", "%u", red);
  KuxStoreAttributeF(e, "0 255 0", "%u", green);
  KuxStoreAttributeF(e, "0 0 255", "%u", blue);
  return e;
}

// ---- Creation by name -------------------------------------------------------

KuxElement* kuxCreateByName(const char* name, KuxElement** children) {
  // Names longer than kNameMax fail with NULL, which also keeps the copy within the lowercase
  // buffer and its terminator. Matching ignores case: "HBox" becomes "hbox".
  if (!name || strlen(name) > kNameMax) return nullptr;
  char lower[kNameMax + 1];
  size_t i = 0;
  for (; name[i]; ++i) lower[i] = char(tolower(static_cast<unsigned char>(name[i])));
  lower[i] = '\0';
  // dialog, radio and submenu take the first array entry; box and menu kinds take the whole array,
  // or an empty one when children is NULL.
  KuxElement* first = children ? children[0] : nullptr;
  KuxElement* none[] = {nullptr};
  KuxElement** list = children ? children : none;
  auto is = [&](const char* word) { return strcmp(lower, word) == 0; };
  if (is("dialog")) return KuxDialog(first);
  if (is("canvas")) return KuxCanvas(nullptr);
  if (is("button")) return KuxButton(nullptr, nullptr);
  if (is("toggle")) return KuxToggle(nullptr, nullptr);
  if (is("label")) return KuxLabel(nullptr);
  if (is("frame")) return KuxFrame(nullptr);
  if (is("list")) return KuxList(nullptr);
  if (is("multiline")) return KuxMultiLine(nullptr);
  if (is("text")) return KuxText(nullptr);
  if (is("user")) return KuxUser();
  if (is("fill")) return KuxFill();
  if (is("separator")) return KuxSeparator();
  if (is("item")) return KuxItem(nullptr, nullptr);
  if (is("hbox")) return KuxHboxv(list);
  if (is("zbox")) return KuxZboxv(list);
  if (is("vbox")) return KuxVboxv(list);
  if (is("menu")) return KuxMenuv(list);
  if (is("radio")) return KuxRadio(first);
  if (is("submenu")) return KuxSubmenu(nullptr, first);
  // Any other name is looked up as a registered class by its lowercase form, and the children
  // array is handed over as is.
  return kuxClassCreateElement(KuxGetClass(lower), reinterpret_cast<void**>(children));
}

KuxElement* KuxCreate(const char* name) { return kuxCreateByName(name, nullptr); }

// With no children this is KuxCreate; otherwise the arguments up to the first NULL become the
// children array.
KuxElement* KuxCreatep(const char* name, KuxElement* first, ...) {
  if (!first) return kuxCreateByName(name, nullptr);
  va_list args;
  va_start(args, first);
  std::vector<KuxElement*> list = collect(first, args);
  va_end(args);
  return kuxCreateByName(name, list.data());
}

// ---- Dialog list ------------------------------------------------------------

void kuxDialogListAdd(KuxElement* dialog) {
  // If the cell cannot be allocated the dialog is not listed, and neither walks nor KuxGetDialog
  // will see it.
  DialogCell* cell = new (std::nothrow) DialogCell{dialog, dialogList};
  if (cell) dialogList = cell;
}

// Removes and frees only the first cell for the dialog; a dialog not in the list is ignored.
void kuxDialogListRemove(KuxElement* dialog) {
  for (DialogCell** link = &dialogList; *link; link = &(*link)->next) {
    if ((*link)->dialog != dialog) continue;
    DialogCell* gone = *link;
    if (dialogCursor == gone) dialogCursor = gone->next;
    *link = gone->next;
    delete gone;
    return;
  }
}

// Takes the newest dialog off the front without freeing the element; NULL when the list is empty.
KuxElement* kuxDialogListPop() {
  if (!dialogList) return nullptr;
  DialogCell* gone = dialogList;
  if (dialogCursor == gone) dialogCursor = gone->next;
  dialogList = gone->next;
  KuxElement* d = gone->dialog;
  delete gone;
  return d;
}

// Restarts the shared cursor, so a second walk started inside a loop ends the outer one.
KuxElement* kuxDialogListFirst() {
  dialogCursor = dialogList;
  return kuxDialogListNext();
}

// Returns the cursor's dialog and advances; NULL once the end is reached.
KuxElement* kuxDialogListNext() {
  if (!dialogCursor) return nullptr;
  KuxElement* d = dialogCursor->dialog;
  dialogCursor = dialogCursor->next;
  return d;
}
