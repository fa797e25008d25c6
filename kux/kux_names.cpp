// Handle names, the function table, the language and the version texts.
#include <cstring>
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "kux/kux_driver.h"
#include "kux/kux_private.h"

namespace {

KuxTable* nameTable = nullptr;     // name -> element
KuxTable* elementTable = nullptr;  // element -> copy of its last name
// element -> the names that lead to it, so that freeing an element costs its
// own names rather than a pass over every name
std::unordered_map<KuxElement*, std::vector<std::string>> namesOfElement;
KuxTable* functionTable = nullptr;
// Stores the very pointer last passed to `KuxGetFunction`, even a null or unknown name, for
// `KuxGetActionName`.
const char* lastAskedName = nullptr;
const char* language = nullptr;

const char* lastNameOf(KuxElement* e) {
  return static_cast<const char*>(kuxTableGet(elementTable, e));
}

// Removes one occurrence of the name and drops the element's entry once it has none left.
void forgetName(KuxElement* e, const char* name) {
  auto found = namesOfElement.find(e);
  if (found == namesOfElement.end()) return;
  std::vector<std::string>& names = found->second;
  auto at = std::find(names.begin(), names.end(), name);
  if (at != names.end()) names.erase(at);
  if (names.empty()) namesOfElement.erase(found);
}

void* asPointer(KuxCallback f) { return reinterpret_cast<void*>(f); }
KuxCallback asCallback(void* p) { return reinterpret_cast<KuxCallback>(p); }

}  // namespace

void kuxNamesInit() {
  nameTable = kuxTableCreate(KUX_KEY_STRING);
  elementTable = kuxTableCreate(KUX_KEY_POINTER);
}

void kuxNamesFinish() {
  kuxTableDestroy(nameTable);
  kuxTableDestroy(elementTable);
  nameTable = elementTable = nullptr;
  namesOfElement.clear();
}

KuxElement* KuxSetHandle(const char* name, KuxElement* element) {
  // A null name clears only the element's last-name entry. Names that lead to it in `nameTable`
  // stay.
  if (!name) {
    if (element) kuxTableRemove(elementTable, element);
    return nullptr;
  }
  KuxElement* previous = KuxGetHandle(name);
  // The name leaves its former element: that element no longer answers to it.
  if (previous && previous != element) {
    const char* old = lastNameOf(previous);
    // The former element loses its last name only if it is this name. A different last name it
    // holds stays.
    if (old && strcmp(old, name) == 0) kuxTableRemove(elementTable, previous);
    forgetName(previous, name);
  }
  if (element) {
    // A name is recorded only when it is new for this element, so setting the same name twice
    // leaves one entry.
    if (previous != element && nameTable) namesOfElement[element].emplace_back(name);
    kuxTableSet(nameTable, name, element, KUX_VALUE_POINTER);
    // The element's last name becomes this name, which `KuxGetName` returns from now on.
    kuxTableSet(elementTable, element, name, KUX_VALUE_STRING);
  } else {
    kuxTableRemove(nameTable, name);
  }
  return previous;
}

KuxElement* KuxGetHandle(const char* name) {
  if (!name || !nameTable) return nullptr;
  return static_cast<KuxElement*>(kuxTableGet(nameTable, name));
}

const char* KuxGetName(KuxElement* e) {
  if (!e || !elementTable) return nullptr;
  return lastNameOf(e);
}

// Uses the per-element list, so each name leading to the element is removed without scanning the
// whole table.
void kuxNamesRemoveElement(KuxElement* e) {
  if (!nameTable) return;
  auto found = namesOfElement.find(e);
  if (found != namesOfElement.end()) {
    for (const std::string& n : found->second) kuxTableRemove(nameTable, n.c_str());
    namesOfElement.erase(found);
  }
  kuxTableRemove(elementTable, e);
}

static int allNames(const char** out, int capacity, bool dialogsOnly) {
  if (!out || capacity <= 0 || !nameTable) return 0;
  int count = 0;
  // Stops at capacity. The null terminator is written only if room is left; with capacity 3 and
  // three names, none is written.
  for (void* k = kuxTableNext(nameTable, nullptr); k && count < capacity;
       k = kuxTableNext(nameTable, k)) {
    auto* e = static_cast<KuxElement*>(kuxTableGet(nameTable, k));
    if (dialogsOnly && (!e || e->kind != kuxKindDialog)) continue;
    out[count++] = static_cast<const char*>(k);
  }
  if (count < capacity) out[count] = nullptr;
  return count;
}

int KuxGetAllNames(const char** names, int capacity) { return allNames(names, capacity, false); }
int KuxGetAllDialogs(const char** names, int capacity) { return allNames(names, capacity, true); }

// ---- Functions ------------------------------------------------------------------

void kuxFunctionsInit() { functionTable = kuxTableCreate(KUX_KEY_STRING); }

void kuxFunctionsFinish() {
  kuxTableDestroy(functionTable);
  functionTable = nullptr;
}

KuxCallback KuxSetFunction(const char* name, KuxCallback function) {
  if (!name || !functionTable) return nullptr;
  // The previous value is the raw entry, without the "kux-default" fallback `KuxGetFunction`
  // applies.
  KuxCallback previous = asCallback(kuxTableGet(functionTable, name));
  kuxTableSet(functionTable, name, function ? asPointer(function) : nullptr, KUX_VALUE_POINTER);
  if (strcmp(name, "kux-idle") == 0) kuxDriver().idleChanged();
  return previous;
}

KuxCallback KuxGetFunction(const char* name) {
  lastAskedName = name;
  if (!name || !functionTable) return nullptr;
  if (void* f = kuxTableGet(functionTable, name)) return asCallback(f);
  // "kux-idle" never falls back to "kux-default", so the loop runs an idle step only when one is
  // really set.
  if (strcmp(name, "kux-idle") == 0) return nullptr;
  return asCallback(kuxTableGet(functionTable, "kux-default"));
}

const char* KuxGetActionName() { return lastAskedName; }

void KuxSetLanguage(const char* name) {
  language = name;
  kuxDriver().languageChanged();
}

// An empty string when no language has been set.
const char* KuxGetLanguage() { return language ? language : ""; }
const char* KuxVersion() { return "2.1"; }
const char* KuxVersionDate() { return "2004/02/18"; }
