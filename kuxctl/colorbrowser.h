// The colour browser ("colorbrowser"): a 181 x 181 canvas with a ring of all
// hues around a triangle of lightness and saturation. It reports the colour
// through CHANGE_CB and DRAG_CB, (element, red, green, blue) as bytes, and
// exposes it as the attribute RGB ("%d %d %d").
#pragma once

#include "kux/kux.h"

// Registers the class once (later calls do nothing until the toolkit closes):
// background probe, palette, the ring image and the callbacks.
void kuxColorBrowserOpen();
KuxElement* KuxColorBrowser();
// Forgets the class state when the toolkit closes.
void kuxColorBrowserClose();
