// The main view on the broadcast frames: the picture drawn whole, the
// reference markers centred on the clicked landmarks and the pitch lines
// through the camera, checked against the pictures as PIL decodes them and
// the pitch model projected by numpy (main_view_check.py), as the X server
// shows them (not the program's read-back).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/picture_input.h"
#include "dialogs_probe.h"
#include "app/win/main_view.h"
#include "app/win/scene_3d.h"
#include "field/camera.h"
#include "field/field_model.h"
#include "shell_app_fixture.h"

namespace {

constexpr int kFrames = 18;

struct Click {
  int landmark;
  Point2 at;
};

std::string framePath(int n, const char* extension) {
  char name[64];
  snprintf(name, sizeof name, "/data/broadcast/frame%02d.%s", n, extension);
  return std::string(TELVANO_SHARED_DIR) + name;
}

std::vector<Click> readClicks(const std::string& path) {
  std::ifstream in(path);
  std::vector<Click> clicks;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    Click c;
    std::istringstream(line) >> c.landmark >> c.at.x >> c.at.y;
    clicks.push_back(c);
  }
  return clicks;
}

// The frame as the current picture with its clicks as reference points.
void loadFrame(int n, const std::vector<Click>& clicks) {
  LoadedPicture picture;
  std::string problem;
  ASSERT_TRUE(load_image_file(framePath(n, "jpg"), &picture, &problem)) << problem;
  install_picture(std::move(picture));
  image_loaded = 1;
  ref_count = 0;
  for (const Click& c : clicks) {
    ref_world[ref_count] = FieldModel.landmarks[c.landmark];
    ref_image[ref_count] = c.at;
    ++ref_count;
  }
}

// Runs the oracle; its output.
std::string runCheck(const char* what, const std::string& manifest) {
  std::string command = std::string(TELVANO_PYTHON) + " " + TELVANO_TEST_SOURCE_DIR +
                        "/main_view_check.py " + what + " " + manifest;
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}

double lastValue(const std::string& out, const std::string& key) {
  const size_t at = out.rfind(key + " ");
  return at == std::string::npos ? -1.0 : std::stod(out.substr(at + key.size() + 1));
}

// Rows of an RGB picture in the other order.
std::vector<uint8_t> bottomRowFirst(const std::vector<uint8_t>& rgb, int width, int height) {
  std::vector<uint8_t> out(rgb.size());
  const size_t row = size_t(width) * 3;
  for (int y = 0; y < height; ++y)
    std::copy_n(rgb.begin() + ptrdiff_t(row * size_t(y)), row,
                out.begin() + ptrdiff_t(row * size_t(height - 1 - y)));
  return out;
}

// Draws every frame with its clicks as reference points and the overlay
// flags as set, takes what the X screen shows of the canvas and writes the
// oracle's manifest.
void drawFrames(const std::string& manifest, bool withCamera) {
  std::ofstream list(manifest);
  for (int n = 1; n <= kFrames; ++n) {
    const std::vector<Click> clicks = readClicks(framePath(n, "txt"));
    loadFrame(n, clicks);
    shell_probe::settle(20);
    const shell_probe::Rect canvas = shell_probe::screenRect(wid(main_canvas));
    ASSERT_EQ(canvas.width, image_width);
    ASSERT_EQ(canvas.height, image_height);
    redraw_main_view();
    EXPECT_EQ(shell_probe::glError(), 0u) << "frame " << n;
    const std::vector<uint8_t> shown = dlgprobe::grabClient(
        wid(main_canvas), n == 1 ? std::string(manifest + ".frame1.png") : std::string());
    ASSERT_EQ(shown.size(), size_t(image_width) * size_t(image_height) * 3);
    const std::vector<uint8_t> drawn = bottomRowFirst(shown, image_width, image_height);
    const std::string raw = TELVANO_TEST_WORK_DIR "/frame" + std::to_string(n) + ".rgb";
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(drawn.data()),
                                               std::streamsize(drawn.size()));
    list << raw << ' ' << framePath(n, "jpg") << ' ' << image_width << ' ' << image_height;
    list.precision(17);
    if (withCamera)
      for (double p : camera_matrix) list << ' ' << p;
    for (const Click& c : clicks) {
      list << ' ';
      if (withCamera) list << c.landmark << ':';
      list << c.at.x << ',' << c.at.y;
    }
    list << '\n';
  }
}

TEST_F(ShellApp, ReferenceMarkersCentreOnTheClicksOfEveryBroadcastFrame) {
  const std::string manifest = TELVANO_TEST_WORK_DIR "/crosses.txt";
  show_reference_points = 1;
  drawFrames(manifest, false);
  show_reference_points = 0;
  const std::string out = runCheck("crosses", manifest);
  printf("%s", out.c_str());
  EXPECT_GE(lastValue(out, "worst"), 0.0) << out;
  EXPECT_LE(lastValue(out, "worst"), 1.0) << out;
  EXPECT_GE(lastValue(out, "stray"), 0.0) << out;
  EXPECT_LT(lastValue(out, "stray"), 0.001) << out;
}

// The pitch lines come from the 3D scene's drawing: skipped where that is
// not built yet.
TEST_F(ShellApp, FieldLinesPassWithinTwoPixelsOfEveryGroundLandmarkInView) {
  if (scene_callbacks().empty()) GTEST_SKIP() << "the 3D scene's drawing is not built yet";
  const std::string manifest = TELVANO_TEST_WORK_DIR "/lines.txt";
  show_field_lines = 1;
  drawFrames(manifest, true);
  show_field_lines = 0;
  const std::string out = runCheck("lines", manifest);
  printf("%s", out.c_str());
  EXPECT_GE(lastValue(out, "fewest"), 4.0) << out;
  EXPECT_GE(lastValue(out, "worst"), 0.0) << out;
  EXPECT_LE(lastValue(out, "worst"), 2.0) << out;
}

}  // namespace
