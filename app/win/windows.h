// The application's windows and its start-up and shutdown.
//
// open_application runs the start-up up to the point where the main window
// is to be shown: the toolkit on its Windows driver in
// English, the extra controls, the pitch model, the "glcanvas" class, every
// window and menu (create_dialogs), the drawing table the core calls, and
// the 63 callback names (the threshold dialog opens its DrawDib context
// when it is built). The program then shows main_dialog and runs the
// toolkit's loop; close_application ends the run. Tests call the same pair
// around their checks.
#pragma once

#include <span>

#include "app/callbacks.h"

// Builds every window and menu in their fixed order: the main menu bar, the
// main window (mapped, hidden), the 3D windows, the reference-point dialog,
// the About box, the threshold dialog and the capture dialog.
void create_dialogs();

// Start-up steps 1 to 8. false when the toolkit could not be opened (no
// display): nothing else has been done.
bool open_application();
// Shutdown: closes the toolkit, releases the display picture and the
// scene's textures.
void close_application();

// Every row the window code registers, in the callback table's order of
// units: the shell's, the dialogs', the 3D windows', the capture dialog's.
std::span<const CallbackRow> window_callbacks();
