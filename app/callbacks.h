// The registry that binds the callback names of the windows' attributes to
// their functions (KuxSetFunction). The core registers its own rows; the
// window code passes the rows of the functions it holds (drawing, dialogs,
// capture), which are registered after them.
#pragma once

#include <span>

#include "kux/kux.h"

struct CallbackRow {
  const char* name;
  KuxCallback function;
};

// The core's rows, in the order of the application's callback table.
std::span<const CallbackRow> core_callbacks();

// Registers the core's rows, then `window_rows`.
void register_callbacks(std::span<const CallbackRow> window_rows = {});
