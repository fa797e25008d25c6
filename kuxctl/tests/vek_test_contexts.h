// Headless stand-ins for the drawing library's Windows drivers, installed as
// replacement contexts: a toolkit canvas becomes an Image RGB canvas of the
// element's current size (its handle stored in the element's "_VEK_CANVAS"),
// a server image an Image RGB canvas over its planes. Both may report 8 bits
// per pixel so that the palette paths run. Also the canvas events the
// Windows driver delivers, and pixel reading that leaves the active canvas.
#pragma once

#include <string>

#include "kux/kux.h"
#include "vek/vek.h"

namespace vtc {

// Installs both contexts, reporting `bitsPerPixel` (24 or 8).
void install(int bitsPerPixel = 24);
// Switches the replacement contexts off again.
void uninstall();

// The toolkit-canvas canvas of an element, or null.
VekCanvas canvasOf(KuxElement* e);

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
// A pixel of the element's canvas in the library's coordinates (y up).
Rgb pixel(KuxElement* e, int x, int y);
// The palette last sent to the element's canvas (empty when none).
const VekColor* lastPalette(KuxElement* e, int* count);

// Canvas events, with the callbacks' own arguments.
int mapped(KuxElement* e);  // MAP_CB, as the Windows driver calls it once the window exists
int resize(KuxElement* e, int width, int height);  // also sets the current size
int repaint(KuxElement* e);
int button(KuxElement* e, char button, int pressed, int x, int y, const char* status);
int motion(KuxElement* e, int x, int y, const char* status);
int key(KuxElement* e, int code);

}  // namespace vtc
