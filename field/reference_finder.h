// Find Reference Points: finds the markings of the left penalty area in the
// 320x240 processing picture, calibrates a camera from them, and makes a
// reference point of every landmark that falls inside the picture; then
// computes the display picture's camera from them as for clicked points.
// Stages: edge map, lines, labelling and homography, refinement, refitted
// homography, calibration grid, coplanar calibration, the check of the
// camera against the picture, landmark projection.
// Every failure is silent and leaves the user's data as it was.
#pragma once

#include <cstdint>

#include "field/field_model.h"

// What the shell's dialogs edit; passed by value.
struct DetectionParameters {
  int32_t log_threshold = 320;   // edge threshold, 16 per grey level
  int32_t dx = 10;               // cell width of the line finder, pixels
  int32_t dy = 10;               // cell height
  float factor = 20.0f;          // least eigenvalue ratio of a cell's line
  int32_t tolerance = 4;         // half-width of the refinement band, pixels
  int32_t spare_1 = 0;           // unused
  int32_t spare_2 = 0;           // unused
  float spare_3 = 20.0f;         // unused
  int32_t full_optimization = 1; // non-zero: fit all seven camera parameters
};

// Points of the calibration grid over the penalty area (17 x 17).
constexpr int kCalibrationGridPoints = 289;
// Fewest landmarks in view for a usable camera.
constexpr int kMinLandmarksInView = 6;

// 1 when CameraParameters hold a camera calibrated from the picture
// (kPictureBytes bytes, RGB) that the picture bears out
// (camera_agrees_with_picture), else 0.
int detect_field_calibration(const uint8_t* picture, DetectionParameters parameters);

// detect_field_calibration without the check against the picture: 1 when
// CameraParameters hold the camera calibrated from the picture, with the
// homography refitted to the edges in refined.
int calibrate_from_picture(const uint8_t* picture, DetectionParameters parameters, float refined[9]);

// Coplanar calibration from the 289-point grid mapped by the homography.
int calibrate_from_interpretation(const float homography[9]);

// 1 when the reference points were replaced by the landmarks in view and the
// camera and object positions computed; 0 when detection failed (the
// picture's camera not found, or found but not borne out by the picture),
// fewer than 6 landmarks fall inside the picture or no finite camera
// results, and then nothing the user sees has changed.
int find_reference_points(const uint8_t* picture, DetectionParameters parameters, int display_width,
                          int display_height);

// The second half of find_reference_points: projects the landmarks through
// CameraParameters and, with at least 6 in view and a finite camera, makes
// them the reference points and computes the camera and object positions.
// Returns 1, or 0 with nothing changed.
int place_reference_points(int display_width, int display_height);
