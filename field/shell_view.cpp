/*
 * Storage for the 3D view and the last drawn picture size.
 */
#include "field/shell_view.h"

View3DRecord View3D;
int drawn_width = 0;
int drawn_height = 0;
