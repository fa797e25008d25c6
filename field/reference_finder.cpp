#include "field/reference_finder.h"

#include <cmath>
#include <vector>

#include "field/camera.h"
#include "field/coplanar_calibration.h"
#include "field/edge_stage.h"
#include "field/line_finder.h"
#include "field/line_labelling.h"
#include "field/measures.h"
#include "field/picture_agreement.h"
#include "field/pitch_homography.h"

namespace {

// The grid runs over the model's penalty area in 16 steps each way.
constexpr int kGridSteps = 16;

// full_optimization of the run in progress.
int full_optimization = 1;

// The lines of the last run.
std::vector<DetectedLine> detected_lines;

// 1 / 320 and 1 / 240: processing pixels to display pixels.
constexpr double kToDisplayX = 0.003125;
constexpr double kToDisplayY = 0.004166666666666667;

}  // namespace

int calibrate_from_interpretation(const float h[9]) {
  static CalibrationData grid;
  const float sx = 16.5f * 0.0625f;
  const float sy = static_cast<float>((model_points[4][1] - model_points[3][1]) * 0.0625);
  int n = 0;
  for (int i = 0; i <= kGridSteps; ++i) {
    // Multiples of exact steps: the last row and column lie on the lines.
    const double x = i * static_cast<double>(sx);
    for (int j = 0; j <= kGridSteps; ++j) {
      const double y = static_cast<double>(model_points[2][1]) + j * static_cast<double>(sy);
      const double w = h[6] * x + h[7] * y + h[8];
      grid.xw[n] = static_cast<float>(x);
      grid.yw[n] = static_cast<float>(y);
      grid.zw[n] = 0.0f;
      grid.Xf[n] = static_cast<float>((h[0] * x + h[1] * y + h[2]) / w);
      grid.Yf[n] = static_cast<float>((h[3] * x + h[4] * y + h[5]) / w);
      ++n;
    }
  }
  grid.count = n;
  return full_optimization != 0 ? calibrate_coplanar_full(grid) : calibrate_coplanar(grid);
}

int calibrate_from_picture(const uint8_t* picture, DetectionParameters p, float refined[9]) {
  // 1. Edges.
  build_edge_map(picture, edge_map, p.log_threshold);
  // 2. Lines; the labelling search takes the first ones only.
  int n = find_lines(edge_map, p.dx, p.dy, p.factor, &detected_lines);
  if (n < 5) return 0;
  if (n > kMaxDetectedLines) n = kMaxDetectedLines;
  // 3, 4. Labelling and the first homography.
  float buffer[kHomographyBufferSize] = {};
  if (!interpret_lines(n, detected_lines.data(), buffer)) return 0;
  std::copy(buffer, buffer + 9, model_homography);
  // 5. Refinement against the edges.
  if (!refine_lines_in_image(edge_map, p.tolerance)) return 0;
  // 6, 7. The homography from the refined corners.
  corner_count = collect_correspondences(corner_image_points, corner_model_points);
  if (!fit_correspondences(buffer, corner_count, corner_model_points, corner_image_points)) return 0;
  std::copy(buffer, buffer + 9, refined);
  // 8. The camera.
  full_optimization = p.full_optimization;
  return calibrate_from_interpretation(buffer);
}

int detect_field_calibration(const uint8_t* picture, DetectionParameters p) {
  float refined[9];
  if (!calibrate_from_picture(picture, p, refined)) return 0;
  // 9. Only a camera the picture bears out may replace the user's points.
  return camera_agrees_with_picture(picture, model_homography, refined);
}

int find_reference_points(const uint8_t* picture, DetectionParameters parameters, int display_width,
                          int display_height) {
  if (!detect_field_calibration(picture, parameters)) return 0;
  return place_reference_points(display_width, display_height);
}

int place_reference_points(int display_width, int display_height) {
  // The landmarks as the current dimensions give them; kept aside so that a
  // failure below leaves the model as it was.
  const FieldModelRecord saved_model = FieldModel;
  build_field_model();
  // Project into a temporary list: the user's points stay until the camera
  // from the new ones is known to be usable.
  Point3 world[kLandmarkCount];
  Point2 image[kLandmarkCount];
  int count = 0;
  for (int i = 0; i < kLandmarkCount; ++i) {
    const Point3& l = FieldModel.landmarks[i];
    float u = 0.0f, v = 0.0f;
    project_world_to_image(static_cast<float>(l.x), static_cast<float>(l.y),
                           static_cast<float>(-l.z), &u, &v);
    // The negated tests reject NaN.
    if (!(u >= 0.0f && u < 320.0f && v >= 0.0f && v < 240.0f)) continue;
    world[count] = l;
    image[count].x = static_cast<double>(u) * display_width * kToDisplayX;
    image[count].y = static_cast<double>(v) * display_height * kToDisplayY;
    ++count;
  }
  if (count < kMinLandmarksInView || !std::isfinite(CameraParameters.f)) {
    FieldModel = saved_model;
    return 0;
  }
  // compute_camera stores nothing when no finite camera results.
  if (!compute_camera(count, world, image, camera_matrix, refined_camera_matrix)) {
    FieldModel = saved_model;
    return 0;
  }
  ref_count = count;
  std::copy(world, world + count, ref_world);
  std::copy(image, image + count, ref_image);
  compute_object_positions();
  return 1;
}
