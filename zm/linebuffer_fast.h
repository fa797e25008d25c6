// The two ways a line moves between the line buffer and the caller's buffer,
// once the line number is in the caller's order (y) and bits and signs are
// undone: the fast transfer decides the layout once per line, the element
// walk once per value. Both give the same bytes; the tests compare them.
// Reading takes the file's line from wherever the driver holds it.
#ifndef ZM_LINEBUFFER_FAST_H
#define ZM_LINEBUFFER_FAST_H

#include "zm/zm_format.h"

// False when the modes need the element walk (packed colour-space
// conversion to RGB, or a type pair the walk leaves alone).
bool zmLineReadFast(zmFile* file, const void* line, void* data, int y, int plane);
bool zmLineWriteFast(zmFile* file, const void* data, int y, int plane);

void zmLineReadWalk(zmFile* file, const void* line, void* data, int y, int plane);
void zmLineWriteWalk(zmFile* file, const void* data, int y, int plane);

#endif
