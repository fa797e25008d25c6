// The team colours and the two data-entry dialogs of the Edit menu: the
// finder's general parameters and the pitch dimensions.
#include <cstring>

#include "app/app_state.h"
#include "app/drawing_port.h"
#include "app/win/dialogs.h"
#include "kuxctl/getcolor.h"

namespace {

constexpr char kParametersFormat[] =
    "Parameters\ndx %20.10%d\ndy %20.10%d\nFactor %20.10%f\nTolerance %20.10%d\n";
constexpr char kDimensionsFormat[] =
    "Dimensions of the Field\nWidth %10.10%7.3lf\nLength %10.10%7.3lf\n";
// KuxScanf's result when every field of the "Parameters" format read.
constexpr int kParameterFields = 4;

bool shown(KuxElement* dialog) {
  const char* visible = KuxGetAttribute(dialog, "VISIBLE");
  return visible && std::strcmp(visible, "YES") == 0;
}

// The colour dialog at the top left of the desktop, starting from the
// team's colour; the views showing it follow a confirmed change.
int choose_team_color(int team) {
  unsigned char rgb[3] = {team_colors[team][0], team_colors[team][1], team_colors[team][2]};
  if (!KuxGetColor(KUX_LEFT, KUX_TOP, &rgb[0], &rgb[1], &rgb[2])) return KUX_DEFAULT;
  std::memcpy(team_colors[team], rgb, sizeof rgb);
  if (show_object_points == 1) app_drawing().redraw_main_view();
  if (shown(scene_dialog)) app_drawing().redraw_scene_window();
  if (shown(stereo_dialog)) app_drawing().redraw_stereo_window();
  return KUX_DEFAULT;
}

}  // namespace

int cortimea_cb(KuxElement*) { return choose_team_color(0); }
int cortimeb_cb(KuxElement*) { return choose_team_color(1); }

int geralparam_cb(KuxElement*) {
  int dx = detection_parameters.dx;
  int dy = detection_parameters.dy;
  float factor = detection_parameters.factor;
  int tolerance = detection_parameters.tolerance;
  if (KuxScanf(kParametersFormat, &dx, &dy, &factor, &tolerance) == kParameterFields) {
    detection_parameters.dx = dx;
    detection_parameters.dy = dy;
    detection_parameters.factor = factor;
    detection_parameters.tolerance = tolerance;
  }
  return KUX_DEFAULT;
}

int dimcampo_cb(KuxElement*) {
  // The dialog writes each field that reads straight into the model's
  // dimensions; the landmarks follow whatever it reported.
  KuxScanf(kDimensionsFormat, &FieldModel.field_width, &FieldModel.field_length);
  build_field_model();
  return KUX_DEFAULT;
}
