// The extra controls keep their per-element record by reference in a private
// attribute of their element; children find it by inheritance.
#pragma once

#include "kux/kux_private.h"

template <typename Record>
Record* kuxControlRecord(KuxElement* e, const char* name) {
  for (; e; e = e->parent)
    if (const char* value = kuxEnvGetAttribute(e, name))
      return reinterpret_cast<Record*>(const_cast<char*>(value));
  return nullptr;
}

inline void kuxSetControlRecord(KuxElement* e, const char* name, const void* record) {
  kuxEnvSetAttribute(e, name, static_cast<const char*>(record));
}
