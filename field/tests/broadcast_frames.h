// Test support: the real broadcast frames as the program sees them. Each
// picture is read with the image library's whole-image interface and each
// plane resampled to 320x240 with zmResizeBilinear, as the shell's picture
// loading does; frames of the right end are mirrored so that every frame
// shows the left end the finder looks for, and their clicked landmarks are
// mirrored and renumbered with them.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "field/camera.h"
#include "field/edge_stage.h"
#include "field/field_model.h"
#include "zm/zm_wholeimage.h"

namespace broadcast_test {

struct Landmark {
  int index;
  double x, y;  // pixels of the display picture, origin lower left
};

struct Frame {
  std::string name;
  int width = 0, height = 0;  // the display picture
  std::vector<uint8_t> rgb;   // processing picture, kPictureBytes
  std::vector<Landmark> landmarks;
};

// x -> pitch width - x: right-end corners, areas and goals become left-end ones.
inline int mirrored_landmark(int i) {
  if (i < 12) return (i + 6) % 12;
  if (i >= 12 && i <= 26) return i + 20;
  if (i >= 32 && i <= 46) return i - 20;
  return i;
}

// The processing picture of a display picture in planes (line 0 at the
// bottom), mirrored left to right when asked.
inline std::vector<uint8_t> processing_picture(int width, int height, std::vector<uint8_t> planes[3],
                                               bool mirror) {
  std::vector<uint8_t> rgb(kPictureBytes);
  std::vector<uint8_t> small(kPixelCount);
  for (int c = 0; c < 3; ++c) {
    zmResizeBilinear(width, height, planes[c].data(), kPictureWidth, kPictureHeight, small.data());
    for (int y = 0; y < kPictureHeight; ++y) {
      for (int x = 0; x < kPictureWidth; ++x) {
        const int from = y * kPictureWidth + (mirror ? kPictureWidth - 1 - x : x);
        rgb[3 * (y * kPictureWidth + x) + c] = small[from];
      }
    }
  }
  return rgb;
}

// One frame, or a frame with an empty picture when it cannot be read.
inline Frame load_frame(const std::string& directory, const std::string& stem) {
  Frame f;
  f.name = stem;
  const std::string picture = directory + "/" + stem + ".jpg";
  int type = 0, colours = 0;
  if (zmImageInfo(picture.c_str(), &f.width, &f.height, &type, &colours) != ZM_ERR_NONE) return f;
  std::ifstream in(directory + "/" + stem + ".txt");
  std::string line;
  std::getline(in, line);
  const bool right_end = line.find("shown: right") != std::string::npos;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    Landmark l;
    if (!(s >> l.index >> l.x >> l.y)) continue;
    if (right_end) {
      l.index = mirrored_landmark(l.index);
      l.x = f.width - 1 - l.x;
    }
    f.landmarks.push_back(l);
  }
  const size_t n = static_cast<size_t>(f.width) * f.height;
  std::vector<uint8_t> planes[3] = {std::vector<uint8_t>(n), std::vector<uint8_t>(n), std::vector<uint8_t>(n)};
  if (zmLoadImageRgb(picture.c_str(), planes[0].data(), planes[1].data(), planes[2].data()) != ZM_ERR_NONE) {
    return f;
  }
  f.rgb = processing_picture(f.width, f.height, planes, right_end);
  return f;
}

// The frames of the shared data that could be read, in name order.
inline std::vector<Frame> load_frames(const std::string& directory) {
  std::vector<Frame> frames;
  for (int i = 1; i <= 99; ++i) {
    char stem[16];
    std::snprintf(stem, sizeof stem, "frame%02d", i);
    Frame f = load_frame(directory, stem);
    if (!f.rgb.empty()) frames.push_back(std::move(f));
  }
  return frames;
}

// How far the committed camera (camera_matrix) puts the clicked landmarks
// from the clicks, display pixels: median and worst.
struct LandmarkErrors {
  double median = 0, worst = 0;
};

inline LandmarkErrors committed_camera_errors(const Frame& f) {
  std::vector<double> e;
  for (const Landmark& l : f.landmarks) {
    const Point3& p = FieldModel.landmarks[l.index];
    const double* P = camera_matrix;
    const double w = P[8] * p.x + P[9] * p.y + P[10] * p.z + P[11];
    const double u = (P[0] * p.x + P[1] * p.y + P[2] * p.z + P[3]) / w;
    const double v = (P[4] * p.x + P[5] * p.y + P[6] * p.z + P[7]) / w;
    const double d = std::hypot(u - l.x, v - l.y);
    e.push_back(std::isfinite(d) ? d : INFINITY);
  }
  if (e.empty()) return {INFINITY, INFINITY};
  std::sort(e.begin(), e.end());
  return {e[e.size() / 2], e.back()};
}

// A camera the user could keep: every landmark within 5% of the picture's
// width of its click and the median within 1%.
inline bool committed_camera_is_right(const Frame& f) {
  const LandmarkErrors e = committed_camera_errors(f);
  return e.median <= 0.01 * f.width && e.worst <= 0.05 * f.width;
}

}  // namespace broadcast_test
