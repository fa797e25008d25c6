// KuxTable: the toolkit's associative container, kept as a Zel table in the
// toolkit's one private scripting state (opened by kuxTableOpen).
//
// Keys are NUL-terminated texts (copied, case-sensitive) or raw pointers;
// values are copied texts or the caller's pointers. Every operation leaves
// the state's stack empty and none calls back into toolkit code.
#pragma once

struct ZelState;

enum : int {
  KUX_KEY_POINTER = 10,
  KUX_KEY_STRING = 11,
};

// Value modes of kuxTableSet. Modes 0 and 1 act as KUX_VALUE_STRING, modes 3
// and 5 as KUX_VALUE_POINTER; any other mode stores nothing.
enum : int {
  KUX_VALUE_POINTER = 2,
  KUX_VALUE_STRING = 4,
};

struct KuxTable {
  ZelState* state;
  int key_kind;
};

// Opens the private state (returned; NULL when it cannot be opened). Tables
// may be created until kuxTableClose, which frees every table still alive,
// handle and contents: those handles must not be used afterwards.
ZelState* kuxTableOpen();
void kuxTableClose();

// NULL when the handle cannot be allocated or no state is open.
KuxTable* kuxTableCreate(int key_kind);
// NULL: nothing. Frees the handle; the contents are collected, at the latest
// once the state has doubled in size since its last collection.
void kuxTableDestroy(KuxTable* table);

// A NULL table or key does nothing; a NULL value removes the key.
void kuxTableSet(KuxTable* table, const void* key, const void* value, int mode);
void kuxTableRemove(KuxTable* table, const void* key);
// The stored text or pointer, NULL when absent. A text stays valid until its
// entry is changed or removed.
void* kuxTableGet(KuxTable* table, const void* key);
// NULL starts; the key passed must be held by the table. NULL at the end.
// A key text stays valid while the key is in the table.
void* kuxTableNext(KuxTable* table, const void* key);
// Removes the first entry in traversal order and returns its value (NULL when
// empty). A returned text stays valid until the next kuxTableDestroy.
void* kuxTableTakeFirst(KuxTable* table);
void kuxTableClearStack(ZelState* state);
