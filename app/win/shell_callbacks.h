// The shell's own callbacks: ending the program, the help file, the About
// box, the main canvas's repaint and the three View toggles. Each takes the
// element that fired and returns a toolkit code.
#pragma once

#include <span>

#include "app/callbacks.h"

struct KuxElement;

// File > Exit and the main window's close box: close the help file, end
// the main loop (KUX_CLOSE).
int exit_cb(KuxElement* self);
int close_cb(KuxElement* self);
// Help > Help: the help file "Telvano.hlp" at its contents. Where the file
// cannot be found (none ships), the "Help" box says so instead.
int ajuda_cb(KuxElement* self);
constexpr const char* kNoHelpMessage =
    "There is no help file: Telvano.hlp is not installed with this program.";
// Help > About: the About box, modal at the desktop's top left corner.
int sobre_cb(KuxElement* self);
// ACTION of main_canvas (the position arguments are not used).
int redraw_cb(KuxElement* self, double x, double y);
// View > Reference Points, Object Points, Field Lines: toggle and redraw.
int visrefpto_cb(KuxElement* self);
int visobjpto_cb(KuxElement* self);
int vislinhacampo_cb(KuxElement* self);

// The rows of the functions above, in the callback table's order.
std::span<const CallbackRow> shell_callbacks();
