/*
 * Handles the pitch diagram in the "Field Reference Points" dialog. Releasing the mouse picks the
 * landmark nearest the click and redraws the diagram with the marks on, "Ok" adds a reference
 * point for that landmark, and "Cancel" only closes.
 */
#include "app/reference_dialog.h"

#include "app/app_state.h"
#include "app/drawing_port.h"
#include "kux/kux.h"

int nearest_diagram_landmark(double x, double y) {
  int nearest = 0;
  double best = 0.0;
  for (int i = 0; i < kLandmarkCount; ++i) {
    const Point2 p = FieldModel.diagram_positions[i];
    // Squared distance is enough for comparing and needs no square root.
    const double d = (x - p.x) * (x - p.x) + (y - p.y) * (y - p.y);
    // i == 0 seeds best; the strict < keeps the lower index when two landmarks are equally near.
    if (i == 0 || d < best) {
      nearest = i;
      best = d;
    }
  }
  return nearest;
}

int redraw_refpto_cb(KuxElement*, double, double) {
  app_drawing().redraw_reference_diagram();
  return KUX_DEFAULT;
}

int button_refpto_cb(KuxElement*, int, int pressed, int x, int y, char*) {
  // Only the release of a button acts; the press is ignored.
  if (pressed) return KUX_DEFAULT;
  chosen_landmark = nearest_diagram_landmark(x, y);
  show_diagram_marks = 1;
  app_drawing().redraw_reference_diagram();
  return KUX_DEFAULT;
}

int okrefpto_cb(KuxElement*) {
  add_reference_point(chosen_landmark);
  return KUX_CLOSE;
}

int cancelarrefpto_cb(KuxElement*) { return KUX_CLOSE; }
