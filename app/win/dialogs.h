// The reference-point dialog's diagram, the threshold dialog and the team
// colour and parameter dialogs.
#pragma once

#include <span>

#include "app/callbacks.h"

// Builds the "Field Reference Points" dialog (mapped when first shown).
void create_reference_dialog();
// Builds and maps the "Laplacian of Gaussian" dialog.
void create_log_dialog();
// Draws the diagram into refpoint_canvas.
void redraw_reference_diagram();
// Callback rows of these dialogs, in the order of the callback table.
std::span<const CallbackRow> dialog_callbacks();
