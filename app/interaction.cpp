/*
 * Turns clicks on the main picture into edits of the shared state according to InteractionMode,
 * which the menu callbacks set. button_cb flips window y into picture rows and dispatches on
 * release. The measure modes collect two clicks across calls through click_phase. Each change ends
 * in a redraw through the installed drawing table.
 */
#include "app/interaction.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "app/app_state.h"
#include "app/drawing_port.h"
#include "app/file_access.h"
#include "field/measures.h"
#include "field/reference_finder.h"
#include "kux/kux.h"

namespace {

void redraw() { app_drawing().redraw_main_view(); }

bool windowShown(KuxElement* dialog) {
  const char* visible = KuxGetAttribute(dialog, "VISIBLE");
  return visible && strcmp(visible, "YES") == 0;
}

// The two measures, by mode.
struct Measure {
  const char* title;
  int* overlay;  // the overlay flag that shows the clicks
  double (*distance)(Point2, Point2);
};
// Any mode other than kModeDistance gets the parallel-lines measure; only the two measure modes
// reach this.
const Measure& measureOf(int mode) {
  static const Measure kDistance = {"Distence of two points", &show_distance_segment, field_distance};
  static const Measure kOffside = {"Distence of two paralel lines", &show_offside_lines,
                                   goal_line_parallel_distance};
  return mode == kModeDistance ? kDistance : kOffside;
}

void addReferenceClick(int x, int y) {
  if (ref_count >= kMaxReferencePoints) {
    show_error(format("All %d reference points are set; remove one to add another.",
                      kMaxReferencePoints));
    return;
  }
  // The marks are drawn and flushed before the dialog opens, so they are visible behind it; the
  // clicked pixel is stored before the popup.
  show_reference_points = 1;
  redraw();
  KuxFlush();
  set_pending_reference_image(x, y);
  KuxPopup(refpoint_dialog, KUX_CENTER, KUX_CENTER);
  redraw();
}

void addObjectClick(int x, int y) {
  show_object_points = 1;
  const char* items[std::size(kObjectKinds)];  // the toolkit takes the list unqualified
  std::copy(std::begin(kObjectKinds), std::end(kObjectKinds), items);
  const int kind = KuxListDialog(1, "Object", int(std::size(items)), items, 0, 15, 4, nullptr);
  if (kind < 0) return;
  // Only the two teams, kinds 0 and 1, are checked against kMaxTeamPoints.
  const int* teamCount[] = {&ObjectPoints.team_a_count, &ObjectPoints.team_b_count};
  if (kind < 2 && *teamCount[kind] >= kMaxTeamPoints) {
    show_error(format("%s already has %d players.", kObjectKinds[kind], kMaxTeamPoints));
    return;
  }
  // Indexed by the chosen kind, so its order must match kObjectKinds; the static_assert checks
  // only the count, not the order.
  static void (*const kAdd[])(int, int) = {add_team_a_point, add_team_b_point, set_referee_point,
                                           set_ball_point};
  static_assert(std::size(kAdd) == std::size(kObjectKinds));
  kAdd[kind](x, y);
  app_drawing().redraw_main_picture();
  KuxFlush();
  if (windowShown(scene_dialog)) app_drawing().redraw_scene_window();
  if (windowShown(stereo_dialog)) app_drawing().redraw_stereo_window();
  redraw();
}

void measureClick(int x, int y) {
  const Measure& measure = measureOf(InteractionMode);
  // Phase 0 takes the first click and returns; phase 1 takes the second and measures; any other
  // phase does nothing.
  if (click_phase == 0) {
    first_click = {double(x), double(y)};
    click_phase = 1;
    *measure.overlay = 1;
    redraw();
    return;
  }
  if (click_phase != 1) return;
  second_click = {double(x), double(y)};
  click_phase = 2;
  // The camera is recomputed only with at least kMinReferencePoints points; without a known camera
  // the user is told to add points.
  if (ref_count >= kMinReferencePoints) update_camera();
  if (!camera_known()) {
    KuxMessage(measure.title, "At least 6 reference points are needed to measure.");
  } else {
    const double d = measure.distance(first_click, second_click);
    const std::string text = format("%5.1f %s", d, "meters");
    *measure.overlay = 1;
    redraw();
    KuxFlush();
    KuxMessage(measure.title, text.c_str());
  }
  *measure.overlay = 0;
  InteractionMode = kModeNone;
  redraw();
}

int removeAndRedraw(void (*remove)()) {
  remove();
  redraw();
  return KUX_DEFAULT;
}

}  // namespace

int button_cb(KuxElement*, int, int pressed, int x, int y, char*) {
  // A press only redraws; the action happens on the release (pressed 0), and only while some mode
  // is set.
  if (pressed || InteractionMode == kModeNone) {
    redraw();
    return KUX_DEFAULT;
  }
  // Example: with image_height 480, y 0 (the window's top row) becomes row 479.
  const int row = image_height - y - 1;  // picture rows count from the bottom
  switch (InteractionMode) {
    case kModeAddReference: addReferenceClick(x, row); break;
    case kModeAddObject: addObjectClick(x, row); break;
    case kModeDistance:
    case kModeOffsideLines: measureClick(x, row); break;
    default: break;
  }
  return KUX_DEFAULT;
}

int encrefpto_cb(KuxElement*) {
  if (!image_loaded) return KUX_DEFAULT;
  InteractionMode = kModeNone;
  // Only a successful search sets up the 3D scene state and marks the scene ready; a failure
  // leaves scene_ready as it was.
  if (find_reference_points(processing_image, detection_parameters, image_width, image_height)) {
    app_drawing().init_scene_gl();
    scene_ready = 1;
    redraw();  // the view shows the points and the camera just found
  }
  return KUX_DEFAULT;
}

int adrefpto_cb(KuxElement*) {
  InteractionMode = kModeAddReference;
  return KUX_DEFAULT;
}

int adobjpto_cb(KuxElement*) {
  InteractionMode = kModeAddObject;
  return KUX_DEFAULT;
}

int disptos_cb(KuxElement*) {
  click_phase = 0;
  InteractionMode = kModeDistance;
  return KUX_DEFAULT;
}

int linhaimp_cb(KuxElement*) {
  click_phase = 0;
  InteractionMode = kModeOffsideLines;
  return KUX_DEFAULT;
}

int remrefpto_cb(KuxElement*) {
  show_diagram_marks = 0;
  remove_last_reference_point();
  redraw();
  return KUX_DEFAULT;
}

int remallrefpto_cb(KuxElement*) {
  show_diagram_marks = 0;
  clear_reference_points();
  redraw();
  return KUX_DEFAULT;
}

int remobjptotimea_cb(KuxElement*) { return removeAndRedraw(remove_last_team_a_point); }
int remobjptotimeb_cb(KuxElement*) { return removeAndRedraw(remove_last_team_b_point); }
int remobjptoarbo_cb(KuxElement*) { return removeAndRedraw(remove_referee_point); }
int remobjptobola_cb(KuxElement*) { return removeAndRedraw(remove_ball_point); }
int remallobjpto_cb(KuxElement*) { return removeAndRedraw(clear_object_points); }
