// The "Image Capture" dialog and its callbacks.
#pragma once

#include <span>

#include "app/callbacks.h"

// Builds the capture menu bar (one item per capture driver) and the
// "Image Capture" dialog, and maps it (hidden).
void create_capture_dialog();
// Callback rows of the capture dialog, in the order of the callback table.
std::span<const CallbackRow> capture_callbacks();
