/*
 * Defines the storage and start values of the process-wide state declared in app_state.h. It also
 * defines reset_app_state, which writes those same start values back and then returns the
 * measurement core's pitch model, points, camera and View3D to theirs. Whether a camera exists is
 * judged from camera_matrix alone: forget_camera zeroes it, and camera_known reports 1 as soon as
 * any entry is non-zero.
 */
#include "app/app_state.h"

#include <algorithm>
#include <iterator>

#include "field/camera.h"
#include "field/shell_view.h"

int image_loaded = 0;
int scene_ready = 0;
int show_reference_points = 0;
int show_object_points = 0;
int show_field_lines = 0;
int show_offside_lines = 0;
int show_distance_segment = 0;
int show_diagram_marks = 0;
int InteractionMode = kModeNone;
int click_phase = 0;

Point2 first_click;
Point2 second_click;
int chosen_landmark = 0;

std::vector<uint8_t> display_image;
int image_width = 0;
int image_height = 0;
uint8_t processing_image[kProcessingBytes];

std::string image_path;
std::string scene_file_name;
std::string ref_file_name;
std::string obj_file_name;
std::string res_file_name;
std::string vrml_file_name;

// Team A starts red and team B blue; reset_app_state writes the same six bytes back element by
// element, since a C array cannot be assigned whole.
uint8_t team_colors[2][3] = {{255, 0, 0}, {0, 0, 255}};
DetectionParameters detection_parameters;
// Start value given as a literal here; reset_app_state instead copies log_threshold from a default
// DetectionParameters.
int working_threshold = 320;

KuxElement* main_dialog = nullptr;
KuxElement* main_canvas = nullptr;
KuxElement* scene_dialog = nullptr;
KuxElement* scene_canvas = nullptr;
KuxElement* stereo_dialog = nullptr;
KuxElement* stereo_canvas = nullptr;
KuxElement* refpoint_dialog = nullptr;
KuxElement* refpoint_canvas = nullptr;
KuxElement* about_dialog = nullptr;
KuxElement* log_dialog = nullptr;
KuxElement* log_canvas = nullptr;
KuxElement* log_valuator = nullptr;
KuxElement* log_min_label = nullptr;
KuxElement* log_max_label = nullptr;
KuxElement* log_value_text = nullptr;
KuxElement* capture_dialog = nullptr;
KuxElement* capture_canvas = nullptr;
KuxElement* find_refpoints_item = nullptr;
KuxElement* save_scene_item = nullptr;
KuxElement* save_refpoints_item = nullptr;
KuxElement* save_objpoints_item = nullptr;
KuxElement* export_html_item = nullptr;
KuxElement* edit_menu = nullptr;
KuxElement* view_menu = nullptr;
KuxElement* save_vrml_item = nullptr;

void reset_app_state() {
  image_loaded = scene_ready = 0;
  show_reference_points = show_object_points = show_field_lines = 0;
  show_offside_lines = show_distance_segment = show_diagram_marks = 0;
  InteractionMode = kModeNone;
  click_phase = 0;
  first_click = second_click = Point2{};
  chosen_landmark = 0;
  display_image.clear();
  image_width = image_height = 0;
  // The processing picture is a fixed array, so it is zeroed rather than emptied; display_image is
  // cleared instead, in step with image_width and image_height becoming 0.
  std::fill(std::begin(processing_image), std::end(processing_image), uint8_t{0});
  for (std::string* name : {&image_path, &scene_file_name, &ref_file_name, &obj_file_name,
                            &res_file_name, &vrml_file_name})
    name->clear();
  team_colors[0][0] = 255, team_colors[0][1] = 0, team_colors[0][2] = 0;
  team_colors[1][0] = 0, team_colors[1][1] = 0, team_colors[1][2] = 255;
  detection_parameters = DetectionParameters{};
  // Runs after detection_parameters has been defaulted, so the dialog's copy takes the default
  // threshold, not the one in use before the reset.
  working_threshold = detection_parameters.log_threshold;

  // The pitch record is cleared first, and only then are build_field_model and
  // fill_diagram_positions run.
  FieldModel = FieldModelRecord{};
  build_field_model();
  fill_diagram_positions();
  ref_count = 0;
  std::fill(std::begin(ref_world), std::end(ref_world), Point3{});
  std::fill(std::begin(ref_image), std::end(ref_image), Point2{});
  ObjectPoints = ObjectPointsRecord{};
  // Camera state is cleared through forget_camera, the same path a new picture takes, so
  // camera_known returns 0 afterwards.
  forget_camera();
  View3D = View3DRecord{};
  drawn_width = drawn_height = 0;
}

// Only camera_matrix is tested; refined_camera_matrix and camera_pose do not affect the answer.
// Any single non-zero entry, negative ones included, counts as a camera.
int camera_known() {
  return std::any_of(std::begin(camera_matrix), std::end(camera_matrix),
                     [](double v) { return v != 0.0; });
}

void forget_camera() {
  std::fill(std::begin(camera_matrix), std::end(camera_matrix), 0.0);
  std::fill(std::begin(refined_camera_matrix), std::end(refined_camera_matrix), 0.0);
  camera_pose = CameraPose{};
}
