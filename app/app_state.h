// The application's process-wide state: flags, the interaction mode, the
// pictures, the current file names, colours, detection parameters and the
// handles of the windows that other units address. Everything starts zero
// (or as given) and lives for the whole run; one thread reads and writes it.
// The points, the pitch model and the camera are the measurement core's
// (field/); drawn_width and drawn_height are in field/shell_view.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "field/reference_finder.h"

struct KuxElement;

// Size of the processing picture, the finder's and the threshold dialog's input.
constexpr int kProcessingWidth = 320;
constexpr int kProcessingHeight = 240;
constexpr int kProcessingBytes = kProcessingWidth * kProcessingHeight * 3;

// The file-name buffers of the saved formats hold 512 bytes: a longer name
// is refused rather than cut, so that a file is never saved under, or read
// from, a name the user did not give.
constexpr size_t kMaxPathLength = 511;

// What a click on the picture does.
enum InteractionModes : int {
  kModeNone = 0,
  kModeAddReference = 1,
  kModeAddObject = 2,
  kModeDistance = 3,       // distance between two points
  kModeOffsideLines = 4,   // distance between the lines parallel to the goal line
};

extern int image_loaded;           // a display picture exists
extern int scene_ready;            // camera computed and 3D drawing set up
extern int show_reference_points;  // overlays of the main view
extern int show_object_points;
extern int show_field_lines;
extern int show_offside_lines;
extern int show_distance_segment;
extern int show_diagram_marks;     // the reference diagram draws its marks
extern int InteractionMode;        // one of InteractionModes
extern int click_phase;            // measure clicks taken: 0, 1 or 2

extern Point2 first_click;   // display-picture pixels, origin lower left
extern Point2 second_click;
extern int chosen_landmark;  // last landmark picked in the reference diagram

// The display picture: interleaved RGB, bottom row first, image_width x
// image_height pixels; empty before the first load.
extern std::vector<uint8_t> display_image;
extern int image_width;
extern int image_height;
// The display picture resampled to 320 x 240, interleaved RGB, bottom row first.
extern uint8_t processing_image[kProcessingBytes];

extern std::string image_path;       // as chosen, or "ImageCaptured"
extern std::string scene_file_name;  // ".cen"
extern std::string ref_file_name;    // ".ref"
extern std::string obj_file_name;    // ".obj"
extern std::string res_file_name;    // ".res"
extern std::string vrml_file_name;   // ".wrl"

// Shirt colours of team A (index 0) and team B as red, green, blue.
extern uint8_t team_colors[2][3];
extern DetectionParameters detection_parameters;
extern int working_threshold;  // the threshold dialog's copy of log_threshold

// Windows, canvases and menu items; created by the window code, null until then.
extern KuxElement* main_dialog;
extern KuxElement* main_canvas;
extern KuxElement* scene_dialog;
extern KuxElement* scene_canvas;
extern KuxElement* stereo_dialog;
extern KuxElement* stereo_canvas;
extern KuxElement* refpoint_dialog;
extern KuxElement* refpoint_canvas;
extern KuxElement* about_dialog;
extern KuxElement* log_dialog;
extern KuxElement* log_canvas;
extern KuxElement* log_valuator;
extern KuxElement* log_min_label;
extern KuxElement* log_max_label;
extern KuxElement* log_value_text;
extern KuxElement* capture_dialog;
extern KuxElement* capture_canvas;
extern KuxElement* find_refpoints_item;
extern KuxElement* save_scene_item;
extern KuxElement* save_refpoints_item;
extern KuxElement* save_objpoints_item;
extern KuxElement* export_html_item;
extern KuxElement* edit_menu;
extern KuxElement* view_menu;
extern KuxElement* save_vrml_item;

// Puts every variable above but the window handles (the windows outlive
// the state), the measurement core's points, camera and pitch model, and
// View3D back to their start values (tests and fuzzers).
void reset_app_state();

// 1 when a camera has been computed for the current picture (camera_matrix
// not all zero).
int camera_known();
// Forgets the camera, as at start: a new picture is seen by another camera.
void forget_camera();
