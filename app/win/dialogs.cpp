/*
 * These builders and the redraw do nothing, and dialog_callbacks returns an empty span.
 */
#include "app/win/dialogs.h"

void create_reference_dialog() {}
void create_log_dialog() {}
void redraw_reference_diagram() {}
std::span<const CallbackRow> dialog_callbacks() { return {}; }
