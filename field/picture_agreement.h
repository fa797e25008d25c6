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
// The centres of the markings near the projected lines give, by a fit of
// a small correction of the picture, how far the camera puts each pitch
// landmark in view from where the picture has it. A right camera puts every
// landmark within 1% of the width (3.2 pixels); the estimate is good to a
// few tenths of a pixel, so the limit stays below that.
constexpr double kMaxLandmarkShift = 2.5;
// Share of each line long enough to judge, away from the markings that meet
// it, whose marking centre was found near it: a wrong camera whose lines
// partly fall on other markings leaves the fit only those, which cannot show
// its error. Thin far lines, players and boards leave broadcast pictures
// centres at only half the points of a right camera's lines.
constexpr double kMinCentredShareOfLine = 0.4;

// What the check measured, for tests and tuning.
struct PictureAgreement {
  double camera_height = 0;      // metres, > 0 above the pitch
  double field_of_view = 0;      // horizontal, degrees
  double inside_pitch = 0;       // metres inside the nearest pitch line, <= 0 outside
  double homography_shift = 0;   // largest corner shift, pixels
  int samples = 0;               // model-line pixels inside the picture
  double marked_share = 0;       // of those, on a bright marking
  double worst_line_share = 1;   // the least marked line long enough to judge
  double worst_line_centred = 1; // the least share of a line with a marking centre found
  double landmark_shift = 0;     // the largest estimated landmark shift, pixels
};

// Measures the camera in CameraParameters against the processing picture
// (kPictureBytes bytes, RGB) and the two homographies of the model onto it
// (labelled: from the labelling search; refined: refitted to the edges).
PictureAgreement measure_picture_agreement(const uint8_t* picture, const float labelled[9],
                                           const float refined[9]);

// 1 when the camera in CameraParameters stands where a camera at a match
// can, both homographies agree, the model lines it projects into the
// picture lie on its markings, and the markings' centres put no landmark in
// view farther than kMaxLandmarkShift from where the camera puts it; else 0.
int camera_agrees_with_picture(const uint8_t* picture, const float labelled[9], const float refined[9]);
