// The automatic finder's last stage: whether the camera it calibrated is one
// the picture bears out. The labelling search keeps the longest complete
// assignment, so the halfway line, advertising boards and the crowd can be
// taken for penalty-area lines; the camera that results must then not
// replace the points the user clicked. The check errs on the side of
// refusing.
#pragma once

#include <cstdint>

// Limits of a camera that can have taken a picture of a match.
constexpr double kMinCameraHeight = 3.0;     // metres above the pitch
constexpr double kMaxCameraHeight = 200.0;
constexpr double kMinFieldOfView = 1.0;      // horizontal, degrees
constexpr double kMaxFieldOfView = 110.0;    // wider than the widest broadcast lens
constexpr double kMaxInsidePitch = 2.0;      // metres the camera may stand inside the lines
// Where the penalty- and goal-area corners of the homography from the
// labelled lines and of the one refitted to the edges may differ, pixels.
constexpr double kMaxHomographyShift = 10.0;
// Share of the model lines' pixels in the picture that must lie on a bright
// marking, over all lines and for each line long enough to judge.
constexpr double kMinMarkedShare = 0.8;
constexpr double kMinMarkedShareOfLine = 0.5;
// Fewest pixels of the model lines inside the picture for any judgement,
// and the fewest that make one line long enough to judge on its own.
constexpr int kMinMarkingSamples = 60;
constexpr int kMinLineSamples = 20;

// What the check measured, for tests and tuning.
struct PictureAgreement {
  double camera_height = 0;      // metres, > 0 above the pitch
  double field_of_view = 0;      // horizontal, degrees
  double inside_pitch = 0;       // metres inside the nearest pitch line, <= 0 outside
  double homography_shift = 0;   // largest corner shift, pixels
  int samples = 0;               // model-line pixels inside the picture
  double marked_share = 0;       // of those, on a bright marking
  double worst_line_share = 1;   // the least marked line long enough to judge
};

// Measures the camera in CameraParameters against the processing picture
// (kPictureBytes bytes, RGB) and the two homographies of the model onto it
// (labelled: from the labelling search; refined: refitted to the edges).
PictureAgreement measure_picture_agreement(const uint8_t* picture, const float labelled[9],
                                           const float refined[9]);

// 1 when the camera in CameraParameters stands where a camera at a match
// can, both homographies agree, and the model lines it projects into the
// picture lie on its markings; else 0.
int camera_agrees_with_picture(const uint8_t* picture, const float labelled[9], const float refined[9]);
