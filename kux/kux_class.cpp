// Element classes: the class table, default methods and the dispatchers.
#include <cstdlib>
#include <cstring>
#include <new>

#include "kux/kux_driver.h"
#include "kux/kux_private.h"

namespace {

// Maps each class name to its KuxClass. It is null until kuxClassTableInit and again after
// kuxClassTableFinish, so KuxGetClass returns null outside that span.
KuxTable* classTable = nullptr;

// The twelve method slots in order: the method name and the field.
#define KUX_CLASS_METHODS(X)                                                             \
  X("SETNATURALSIZE", setNaturalSize) X("SETCURRENTSIZE", setCurrentSize)                \
  X("GETSIZE", getSize) X("SETPOSITION", setPosition) X("CREATE", create)                \
  X("DESTROY", destroy) X("MAP", map) X("UNMAP", unmap) X("SETATTR", setAttr)            \
  X("GETATTR", getAttr) X("GETDEFAULTATTR", getDefaultAttr) X("POPUP", popup)

}  // namespace

// String keys mean lookups by name compare text, not pointers.
void kuxClassTableInit() { classTable = kuxTableCreate(KUX_KEY_STRING); }

void kuxClassTableFinish() {
  // Classes still registered at close go with the table (no element is left).
  while (auto* c = static_cast<KuxClass*>(kuxTableTakeFirst(classTable))) {
    free(c->name);
    delete c;
  }
  kuxTableDestroy(classTable);
  classTable = nullptr;
}

KuxClass* KuxCreateClass(const char* name, const char* format) {
  // A name already registered is refused, so each name maps to one class. The same null result
  // also reports running out of memory below.
  if (!name || KuxGetClass(name)) return nullptr;
  KuxClass* c = new (std::nothrow) KuxClass{};
  if (!c) return nullptr;
  // The table is keyed by this owned copy, which KuxDestroyClass frees only after removing the
  // entry.
  c->name = strdup(name);
  if (!c->name) {
    delete c;
    return nullptr;
  }
  // The caller's format pointer is kept as given, not copied.
  c->format = format;
  c->setNaturalSize = kuxDefaultSetNaturalSize;
  c->setCurrentSize = kuxDefaultSetCurrentSize;
  c->getSize = kuxDefaultGetSize;
  // Position and unmap default to doing nothing. Popup stays null, so kuxClassPopup returns 0 for
  // any class that never sets it.
  c->setPosition = [](KuxElement*, int, int) {};
  c->create = kuxDefaultCreate;
  c->destroy = kuxDefaultDestroy;
  c->map = kuxDefaultMap;
  c->unmap = [](KuxElement*) {};
  c->setAttr = kuxDefaultSetAttr;
  c->getAttr = kuxDefaultGetAttr;
  c->getDefaultAttr = kuxDefaultGetDefaultAttr;
  c->popup = nullptr;
  fyrKeywordsAddClass(name, c);
  kuxTableSet(classTable, c->name, c, KUX_VALUE_POINTER);
  return c;
}

void KuxDestroyClass(KuxClass* c) {
  if (!c) return;
  // Removing the entry before the free keeps the table from holding a freed key.
  kuxTableRemove(classTable, c->name);
  free(c->name);
  delete c;
}

// Returns 0 when method names one of the twelve slots in KUX_CLASS_METHODS and 1 otherwise. The
// pointer is cast to that slot's own type, so the caller must pass a function with the matching
// signature; for example, "MAP" expects int(KuxElement*, KuxElement*).
int KuxSetClassMethod(KuxClass* c, const char* method, KuxMethod function) {
  if (!c || !method) return 1;
#define KUX_SET(text, field)                                      \
  if (strcmp(method, text) == 0) {                                \
    c->field = reinterpret_cast<decltype(c->field)>(function);    \
    return 0;                                                     \
  }
  KUX_CLASS_METHODS(KUX_SET)
#undef KUX_SET
  return 1;
}

// Matches names the same way as KuxSetClassMethod. An unknown name or a null argument gives null,
// and so does a slot holding null, such as an unset "POPUP".
KuxMethod KuxGetClassMethod(KuxClass* c, const char* method) {
  if (!c || !method) return nullptr;
#define KUX_GET(text, field) \
  if (strcmp(method, text) == 0) return reinterpret_cast<KuxMethod>(c->field);
  KUX_CLASS_METHODS(KUX_GET)
#undef KUX_GET
  return nullptr;
}

KuxClass* KuxGetClass(const char* name) {
  if (!name || !classTable) return nullptr;
  return static_cast<KuxClass*>(kuxTableGet(classTable, name));
}

const char* kuxClassGetName(KuxClass* c) { return c ? c->name : nullptr; }
const char* kuxClassGetFormat(KuxClass* c) { return c ? c->format : nullptr; }

// The new element is stamped with its class so every dispatcher below routes it through c's slots.
// A null create slot or a null create result gives null.
KuxElement* kuxClassCreateElement(KuxClass* c, void** parameters) {
  if (!c || !c->create) return nullptr;
  KuxElement* e = c->create(c, parameters);
  if (e) e->elementClass = c;
  return e;
}

// ---- Default methods ------------------------------------------------------------

int kuxDefaultGetSize(KuxElement* e, int* width, int* height) {
  return kuxNaturalSizeCanvas(e, width, height);
}

// Adds an expand flag for each axis that kuxNaturalSizeCanvas reports as defaulted. For example, a
// result with only KUX_SIZE_WIDTH set gains KUX_EXPAND_H.
int kuxDefaultGetSizeExpanding(KuxElement* e, int* width, int* height) {
  int defaulted = kuxNaturalSizeCanvas(e, width, height);
  int result = defaulted;
  if (defaulted & KUX_SIZE_WIDTH) result |= KUX_EXPAND_H;
  if (defaulted & KUX_SIZE_HEIGHT) result |= KUX_EXPAND_V;
  return result;
}

int kuxDefaultSetNaturalSize(KuxElement* e) {
  // Goes through kuxClassGetSize, so the class's own getSize slot decides the natural size stored.
  return kuxClassGetSize(e, &e->naturalWidth, &e->naturalHeight);
}

void kuxDefaultSetCurrentSize(KuxElement* e, int width, int height) {
  // Each axis takes the offered size only when expand has the grow or fill flag for that axis;
  // otherwise it keeps the natural size. For example, natural 80x20 offered 200x50 with only
  // KUX_EXPAND_H becomes 200x20.
  e->currentWidth = (e->expand & (KUX_EXPAND_H | KUX_EXPAND_FILL_H)) ? width : e->naturalWidth;
  e->currentHeight = (e->expand & (KUX_EXPAND_V | KUX_EXPAND_FILL_V)) ? height : e->naturalHeight;
}

KuxElement* kuxDefaultCreate(KuxClass*, void**) { return KuxCanvas(""); }
int kuxDefaultMap(KuxElement* e, KuxElement*) { return kuxDriver().map(e); }
void kuxDefaultSetAttr(KuxElement* e, const char* name, const char* value) {
  kuxDriver().setAttribute(e, name, value);
}
const char* kuxDefaultGetAttr(KuxElement* e, const char* name) {
  return kuxDriver().getAttribute(e, name);
}
const char* kuxDefaultGetDefaultAttr(KuxElement* e, const char* name) {
  return kuxDriver().getDefaultAttribute(e, name);
}
void kuxDefaultDestroy(KuxElement*) {}

// ---- Dispatchers ----------------------------------------------------------------

int kuxClassSetNaturalSize(KuxElement* e) {
  // Elements without a class use the built-in computation. A class with a null slot returns 0 and
  // leaves the sizes untouched.
  if (!e->elementClass) return kuxComputeNaturalSize(e);
  return e->elementClass->setNaturalSize ? e->elementClass->setNaturalSize(e) : 0;
}

void kuxClassSetCurrentSize(KuxElement* e, int width, int height) {
  if (!e->elementClass) return kuxComputeCurrentSize(e, width, height);
  if (e->elementClass->setCurrentSize) e->elementClass->setCurrentSize(e, width, height);
}

int kuxClassGetSize(KuxElement* e, int* width, int* height) {
  if (!e->elementClass) return kuxNaturalSizeCanvas(e, width, height);
  return e->elementClass->getSize ? e->elementClass->getSize(e, width, height) : 0;
}

void kuxClassSetPosition(KuxElement* e, int x, int y) {
  if (!e->elementClass) return kuxComputePosition(e, x, y);
  if (e->elementClass->setPosition) e->elementClass->setPosition(e, x, y);
}

// The parent is set only if none was set yet, so an element keeps its first parent. The result is
// always 0, whatever the class's map returns.
int kuxClassMap(KuxElement* e, KuxElement* parent) {
  if (!e) return 0;
  if (!e->parent) e->parent = parent;
  if (!e->elementClass) {
    kuxDriver().mapWithParent(e, parent);
    return 0;
  }
  if (e->elementClass->map) e->elementClass->map(e, parent);
  return 0;
}

void kuxClassSetAttr(KuxElement* e, const char* name, const char* value) {
  if (!e->elementClass) return kuxDriver().setAttribute(e, name, value);
  if (e->elementClass->setAttr) e->elementClass->setAttr(e, name, value);
}

const char* kuxClassGetAttr(KuxElement* e, const char* name) {
  if (!e->elementClass) return kuxDriver().getAttribute(e, name);
  return e->elementClass->getAttr ? e->elementClass->getAttr(e, name) : nullptr;
}

const char* kuxClassGetDefaultAttr(KuxElement* e, const char* name) {
  if (!e->elementClass) return kuxDriver().getDefaultAttribute(e, name);
  return e->elementClass->getDefaultAttr ? e->elementClass->getDefaultAttr(e, name) : nullptr;
}

// Only a class with a popup slot can pop up; anything else gives 0.
int kuxClassPopup(KuxElement* e, int x, int y) {
  if (!e->elementClass || !e->elementClass->popup) return 0;
  return e->elementClass->popup(e, x, y);
}

// Unmap and destroy have no built-in fallback: without a class or a slot they do nothing.
void kuxClassUnmap(KuxElement* e) {
  if (e->elementClass && e->elementClass->unmap) e->elementClass->unmap(e);
}

void kuxClassDestroy(KuxElement* e) {
  if (e->elementClass && e->elementClass->destroy) e->elementClass->destroy(e);
}
