// Picking the landmark of a clicked reference point in the pitch diagram of
// the "Field Reference Points" dialog (560 x 350 pixels, y down). The
// diagram itself is drawn by the window code (redraw_reference_diagram).
#pragma once

struct KuxElement;

// The landmark (0..46) whose diagram position is nearest to the canvas
// pixel (x, y); of equally near ones the lowest index.
int nearest_diagram_landmark(double x, double y);

int redraw_refpto_cb(KuxElement* self, double x, double y);
int button_refpto_cb(KuxElement* self, int button, int pressed, int x, int y, char* status);
// "Ok": adds the reference point for the landmark picked last.
int okrefpto_cb(KuxElement* self);
// "Cancel" and the close box: the pending point is dropped.
int cancelarrefpto_cb(KuxElement* self);
