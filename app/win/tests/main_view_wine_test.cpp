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

#include "app/interaction.h"
#include "app/picture_input.h"
#include "app/win/main_view.h"
#include "app/win/scene_3d.h"
#include "dialogs_fixture.h"
#include "dialogs_probe.h"
#include "field/camera.h"
#include "field/field_model.h"
#include "field/measures.h"
#include "shell_app_fixture.h"
#include "testing/wine_wait.h"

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

// The oracle's last value of the key, found and within the bounds.
void expectBetween(const std::string& out, const std::string& key, double low, double high) {
  EXPECT_GE(lastValue(out, key), low) << key << '\n' << out;
  EXPECT_LE(lastValue(out, key), high) << key << '\n' << out;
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

// What the X screen shows of the canvas now, as the oracle reads it: a raw
// file (bottom row first) and the manifest's "raw jpeg width height", also
// kept as a PNG file when a path is given; or of the canvas as grabbed before.
void recordShown(std::ostream& list, int n, const std::string& name, const std::string& png = "",
                 std::vector<uint8_t> shown = {}) {
  if (shown.empty()) shown = dlgprobe::grabClient(wid(main_canvas), png);
  ASSERT_EQ(shown.size(), size_t(image_width) * size_t(image_height) * 3);
  const std::vector<uint8_t> drawn = bottomRowFirst(shown, image_width, image_height);
  const std::string raw = TELVANO_TEST_WORK_DIR "/" + name + ".rgb";
  std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(drawn.data()),
                                             std::streamsize(drawn.size()));
  list << raw << ' ' << framePath(n, "jpg") << ' ' << image_width << ' ' << image_height;
  list.precision(17);
}

void listCamera(std::ostream& list) {
  for (double p : camera_matrix) list << ' ' << p;
}

// Draws every frame with its clicks as reference points and the overlay
// flags as set, takes what the X screen shows of the canvas and writes the
// oracle's manifest.
void drawFrames(const std::string& manifest, bool withCamera) {
  std::ofstream list(manifest);
  for (int n = 1; n <= kFrames; ++n) {
    const std::vector<Click> clicks = readClicks(framePath(n, "txt"));
    loadFrame(n, clicks);
    winewait::settle("frame " + std::to_string(n) + " drawn");
    const shell_probe::Rect canvas = shell_probe::screenRect(wid(main_canvas));
    ASSERT_EQ(canvas.width, image_width);
    ASSERT_EQ(canvas.height, image_height);
    redraw_main_view();
    EXPECT_EQ(shell_probe::glError(), 0u) << "frame " << n;
    recordShown(list, n, "frame" + std::to_string(n), n == 1 ? manifest + ".frame1.png" : "");
    if (withCamera) listCamera(list);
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
  expectBetween(out, "worst", 0.0, 1.0);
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
  expectBetween(out, "worst", 0.0, 2.0);
}

// Object points while fewer than six reference points give no camera: an
// upright cross in its kind's colour at each clicked pixel.
TEST_F(ShellApp, ObjectPointsWithoutACameraAreCrossesInTheirColoursAtTheClicks) {
  const std::vector<Click> clicks = readClicks(framePath(1, "txt"));
  loadFrame(1, std::vector<Click>(clicks.begin(), clicks.begin() + 5));
  const uint8_t teamA[3] = {250, 120, 0}, teamB[3] = {20, 90, 250};
  std::copy_n(teamA, 3, team_colors[0]);
  std::copy_n(teamB, 3, team_colors[1]);
  struct Placed {
    void (*add)(int, int);
    const uint8_t* colour;
    int x, y;
  };
  constexpr uint8_t kBall[3] = {196, 196, 196}, kReferee[3] = {0, 0, 0};
  const Placed placed[] = {{add_team_a_point, teamA, 420, 300}, {add_team_a_point, teamA, 530, 240},
                           {add_team_b_point, teamB, 640, 330}, {add_team_b_point, teamB, 720, 210},
                           {set_referee_point, kReferee, 480, 190}, {set_ball_point, kBall, 580, 280}};
  clear_object_points();
  for (const Placed& p : placed) p.add(p.x, p.y);
  show_object_points = 1;
  winewait::settle("the object points placed");
  redraw_main_view();
  const std::string manifest = TELVANO_TEST_WORK_DIR "/markers.txt";
  {
    std::ofstream list(manifest);
    recordShown(list, 1, "markers", manifest + ".png");
    for (const Placed& p : placed)
      list << ' ' << int(p.colour[0]) << ',' << int(p.colour[1]) << ',' << int(p.colour[2]) << ':' << p.x
           << ',' << p.y;
    list << '\n';
  }
  reset_app_state();
  const std::string out = runCheck("markers", manifest);
  printf("%s", out.c_str());
  expectBetween(out, "centre", 0.0, 1.0);
  expectBetween(out, "colour", 0.0, 40.0);
  expectBetween(out, "diagonal", 0.0, 30.0);
  expectBetween(out, "stray", 0.0, 0.001);
}

// The measures driven as a user does: the menu entry, two real clicks on the
// picture, the result box closed with its button. The screen is taken after
// the first click, while the box is up and after it closed.
struct MeasureRun {
  const char* entry;  // of the Measures menu
  const char* title;  // of the result box
  const char* kind;   // for the oracle
  Point2 first, second;
};

// Room around a window's client area for its frame.
constexpr int kBoxFrame = 40;
// Picture area (origin lower left) that the window covers.
std::string coveredArea(void* window) {
  const shell_probe::Rect box = shell_probe::screenRect(window);
  const shell_probe::Rect canvas = shell_probe::screenRect(wid(main_canvas));
  const int left = box.left - canvas.left - kBoxFrame, right = box.left + box.width - canvas.left + kBoxFrame;
  const int top = box.top - canvas.top - kBoxFrame, bottom = box.top + box.height - canvas.top + kBoxFrame;
  return std::to_string(left) + ',' + std::to_string(image_height - 1 - bottom) + ',' +
         std::to_string(right) + ',' + std::to_string(image_height - 1 - top);
}

void measureOnScreen(const MeasureRun& run, std::ostream& list) {
  void* canvas = wid(main_canvas);
  const auto clickAt = [canvas](Point2 p) {
    dlgprobe::click(canvas, int(p.x), image_height - 1 - int(p.y));
  };
  // The window surface reaches the X screen a moment after the drawing: a
  // stage is taken once the canvas on screen differs from the stage before,
  // away from the window that covers it (the result box).
  std::vector<uint8_t> shown = dlgprobe::grabClient(canvas);
  const auto screenChanged = [canvas, &shown](void* cover) {
    std::vector<uint8_t> now = dlgprobe::grabClient(canvas);
    if (now.size() != shown.size()) return false;
    const shell_probe::Rect c = shell_probe::screenRect(canvas);
    const shell_probe::Rect b = cover ? shell_probe::screenRect(cover) : shell_probe::Rect{};
    bool changed = false;
    for (int y = 0; y < c.height && !changed; ++y)
      for (int x = 0; x < c.width && !changed; ++x) {
        const int sx = c.left + x, sy = c.top + y;
        const bool covered = sx >= b.left - kBoxFrame && sx < b.left + b.width + kBoxFrame &&
                             sy >= b.top - kBoxFrame && sy < b.top + b.height + kBoxFrame;
        const size_t at = 3 * (size_t(y) * c.width + x);
        changed = !covered && !std::equal(&now[at], &now[at] + 3, &shown[at]);
      }
    if (changed) shown = std::move(now);
    return changed;
  };
  // One manifest line: the screen, the camera, the clicks and the phase drawn.
  const auto record = [&](const char* stage, int phase, const std::string& covered) {
    recordShown(list, 1, std::string(run.kind) + "_" + stage, "", shown);
    listCamera(list);
    list << ' ' << (phase ? run.kind : "none") << ' ' << phase << ' ' << run.first.x << ',' << run.first.y
         << ' ' << run.second.x << ',' << run.second.y << ' ' << covered << '\n';
  };
  const std::vector<shell_probe::MenuEntry> bar = shell_probe::menuBar(wid(main_dialog));
  ASSERT_GE(bar.size(), 4u);
  const auto item = std::find_if(bar[3].children.begin(), bar[3].children.end(),
                                 [&run](const shell_probe::MenuEntry& e) { return e.label == run.entry; });
  ASSERT_NE(item, bar[3].children.end()) << run.entry;
  shell_probe::command(wid(main_dialog), item->id);

  const auto boxShown = dlgtest::dialogShown(run.title);
  dlgtest::runScript(
      {{[] { return true; }, [&] { clickAt(run.first); }},
       {[&] { return click_phase == 1 && screenChanged(nullptr); },
        [&] {
          record("first", 1, "0,0,0,0");
          clickAt(run.second);
        }},
       {[&] { return boxShown() && screenChanged(dlgprobe::findDialog(run.title)); },
        [&] {
          void* box = dlgprobe::findDialog(run.title);
          record("second", 2, coveredArea(box));
          dlgprobe::clickCentre(dlgprobe::children(box, "Button").at(0));
        }}},
      [&] {
        // The clicks and the box run from this loop; the measure ends with the mode.
        winewait::until("the measure's clicks, its box answered and the mode ended",
                        [] { return dlgtest::script().next >= 3 && InteractionMode == kModeNone; });
      });
  EXPECT_EQ(InteractionMode, kModeNone);
  winewait::until("the main view redrawn without the box", [&] { return screenChanged(nullptr); });
  record("closed", 0, "0,0,0,0");
}

TEST_F(ShellApp, MeasureOverlaysFollowTheCameraAndGoWithTheirMessage) {
  // The screen first shows the picture alone: a white canvas, then the picture.
  image_loaded = 0;
  redraw_main_view();
  const auto white = [] {
    const std::vector<uint8_t> now = dlgprobe::grabClient(wid(main_canvas));
    return !now.empty() && std::all_of(now.begin(), now.end(), [](uint8_t v) { return v == 255; });
  };
  winewait::until("the canvas white", white);
  const std::vector<Click> clicks = readClicks(framePath(1, "txt"));
  loadFrame(1, clicks);
  ASSERT_TRUE(update_camera());
  redraw_main_view();
  winewait::until("the picture on the canvas", [&] { return !white(); });
  const MeasureRun runs[] = {
      {"Offline Verification", "Distence of two paralel lines", "offside", {300, 260}, {700, 320}},
      {"Distance Between Two Points", "Distence of two points", "distance", {420, 300}, {900, 200}},
  };
  const std::string manifest = TELVANO_TEST_WORK_DIR "/measures.txt";
  {
    std::ofstream list(manifest);
    for (const MeasureRun& run : runs) measureOnScreen(run, list);
  }
  reset_app_state();
  const std::string out = runCheck("measures", manifest);
  printf("%s", out.c_str());
  expectBetween(out, "pictures", 6.0, 6.0);
  expectBetween(out, "worst", 0.0, 2.0);
  expectBetween(out, "stray", 0.0, 0.001);
}

}  // namespace
