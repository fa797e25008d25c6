// The get-colour dialog: a colour browser, fields for red, green, blue, hue,
// lightness and saturation, a swatch of the colour, and OK and Cancel.
#pragma once

#include "kux/kux.h"

// Registers the colour browser, the pattern-mask callbacks and the dialog's
// callbacks; once per toolkit session, after KuxOpen.
void KuxControlsOpen();
// Asks for a colour in a modal dialog at x, y (pixels or KUX_ positions).
// 1 after OK, with the colour written through the pointers; 0 after Cancel
// or the close box, with the caller's colour unchanged.
int KuxGetColor(int x, int y, unsigned char* red, unsigned char* green, unsigned char* blue);
// The dialog's text for a key in the toolkit's language (Windows ANSI code
// page), or NULL for an unknown key.
const char* kuxColorDlgLabel(const char* key);
