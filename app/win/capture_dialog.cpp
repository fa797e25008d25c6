#include "app/win/capture_dialog.h"

void create_capture_dialog() {}
std::span<const CallbackRow> capture_callbacks() { return {}; }
