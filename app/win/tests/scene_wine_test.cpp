// The "3D Scene" window on the real broadcast frames: results against numpy's
// own projection of the camera pose, the navigation keys seen through the
// results file and the VRML camera, and the snapshot against the screen.
#include <cmath>
#include <cstdlib>

#include "app/results_file.h"
#include "app/vrml_export.h"
#include "scene_fixture.h"
#include "shell_probe.h"
#include "testing/wine_wait.h"

namespace {

using scenetest::readText;
using scenetest::wid;
using scenetest::workPath;

int lineCount(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

void writeLandmarks(const std::string& path) {
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  for (const Point3& p : FieldModel.landmarks) fprintf(f, "%.17g %.17g %.17g\n", p.x, p.y, p.z);
  fclose(f);
}

std::string resultsOfTheWindow(const std::string& name) {
  app_drawing().make_current(scene_canvas);
  EXPECT_TRUE(write_res_file(workPath(name)));
  return readText(workPath(name));
}

std::string frameName(int i) {
  char name[16];
  snprintf(name, sizeof name, "frame%02d", i);
  return name;
}

// The VRML camera's position and the direction its orientation turns -z to.
void vrmlCamera(const std::string& text, Point3* position, Point3* direction) {
  const size_t camera = text.find("PerspectiveCamera");
  ASSERT_NE(camera, std::string::npos);
  double x, y, z, angle;
  ASSERT_EQ(sscanf(text.c_str() + text.find("position", camera), "position %lf %lf %lf", &x, &y, &z), 3);
  *position = {x, y, z};
  ASSERT_EQ(sscanf(text.c_str() + text.find("orientation", camera), "orientation %lf %lf %lf %lf", &x, &y,
                   &z, &angle),
            4);
  // Rodrigues: v cos a + (k x v) sin a + k (k . v)(1 - cos a), v = (0, 0, -1).
  const double c = std::cos(angle), s = std::sin(angle);
  *direction = {-(y * s) + x * -z * (1 - c), x * s + y * -z * (1 - c), -c + z * -z * (1 - c)};
}

TEST_F(SceneTest, ResultsMatchNumpysProjectionOfTheCameraOnEveryFrame) {
  std::string frames;
  int made = 0;
  for (int i = 1; i <= 18; ++i) {
    const std::string frame = frameName(i);
    if (scenetest::loadBroadcastFrame(frame) < 6) continue;
    scene_ready = 0;
    gerarmod_cb(scene_dialog);
    ASSERT_EQ(scene_ready, 1) << frame;
    EXPECT_EQ(sceneprobe::glErrors(), std::vector<unsigned>{}) << frame;
    resultsOfTheWindow(frame + ".res");
    scenetest::writePose(workPath(frame + ".pose"));
    writeLandmarks(workPath(frame + ".landmarks"));
    frames += " " + frame;
    ++made;
  }
  EXPECT_EQ(made, 18);
  EXPECT_STREQ(KuxGetAttribute(scene_dialog, "TITLE"), "3D Scene - frame18.cen");
  EXPECT_TRUE(sceneprobe::isVisible(wid(scene_dialog)));
  int width, height;
  sceneprobe::clientSize(wid(scene_canvas), &width, &height);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 720);
  const std::string command = std::string(TELVANO_PYTHON) + " " + TELVANO_TEST_SOURCE_DIR +
                              "/scene_oracle.py project " + TELVANO_TEST_WORK_DIR + frames;
  EXPECT_EQ(system(command.c_str()), 0);
}

TEST_F(SceneTest, KeysMoveTheViewOfTheResultsAndTheVrmlCamera) {
  ASSERT_GE(scenetest::loadBroadcastFrame("frame05"), 6);
  gerarmod_cb(scene_dialog);
  const std::string camera = resultsOfTheWindow("camera.res");
  const Point3 eye = View3D.eye;
  Point3 view = {View3D.target.x - eye.x, View3D.target.y - eye.y, View3D.target.z - eye.z};

  // From above the whole pitch is in view.
  kany3D_cb(scene_dialog, 'c');
  EXPECT_EQ(sceneprobe::glErrors(), std::vector<unsigned>{});
  const std::string above = resultsOfTheWindow("above.res");
  EXPECT_GT(lineCount(above), lineCount(camera));
  EXPECT_EQ(lineCount(above), 47);
  // r brings the camera's view back, to the last digit.
  kany3D_cb(scene_dialog, 'r');
  EXPECT_EQ(resultsOfTheWindow("again.res"), camera);

  // Ten steps forward: the VRML camera stands 10 m further along the view.
  for (int i = 0; i < 10; ++i) kany3D_cb(scene_dialog, K_UP);
  const uint8_t shirt[3] = {1, 2, 3};
  ASSERT_TRUE(save_vrml(workPath("forward.wrl"), shirt, shirt));
  Point3 position, direction;
  vrmlCamera(readText(workPath("forward.wrl")), &position, &direction);
  const double n = std::hypot(view.x, view.y, view.z);
  view = {view.x / n, view.y / n, view.z / n};
  EXPECT_NEAR(position.x, eye.x + 10 * view.x, 1e-9);
  EXPECT_NEAR(position.y, eye.y + 10 * view.y, 1e-9);
  EXPECT_NEAR(position.z, eye.z + 10 * view.z, 1e-9);
  EXPECT_NEAR(direction.x, view.x, 1e-9);
  EXPECT_NEAR(direction.y, view.y, 1e-9);
  EXPECT_NEAR(direction.z, view.z, 1e-9);
  // The landmarks in view moved towards the edges: fewer or as many remain.
  EXPECT_LE(lineCount(resultsOfTheWindow("forward.res")), lineCount(camera));
  EXPECT_EQ(sceneprobe::glErrors(), std::vector<unsigned>{});
}

// What the window shows on the X screen equals the saved snapshot (a BMP,
// decoded by ImageMagick).
TEST_F(SceneTest, SnapshotEqualsTheWindowsPicture) {
  ASSERT_GE(scenetest::loadBroadcastFrame("frame05"), 6);
  // Players at a few clicked landmarks' pixels, so figures stand in view.
  for (int i = 0; i < 3; ++i) add_team_a_point(int(ref_image[i].x), int(ref_image[i].y));
  add_team_b_point(int(ref_image[3].x), int(ref_image[3].y));
  set_ball_point(int(ref_image[4].x), int(ref_image[4].y));
  set_referee_point(int(ref_image[5].x) + 20, int(ref_image[5].y));
  gerarmod_cb(scene_dialog);
  winewait::settle("the 3D canvas at its new size");  // the drawable follows it
  ASSERT_TRUE(save_view_bmp(workPath("snapshot.bmp")));
  EXPECT_EQ(sceneprobe::glErrors(), std::vector<unsigned>{});

  winewait::settle("the 3D window painted");
  const std::vector<uint8_t> window = shell_probe::grabScreen(shell_probe::screenRect(wid(scene_canvas)));
  const std::string decode = "convert " + workPath("snapshot.bmp") + " -depth 8 rgb:" +
                             workPath("snapshot.rgb") + " && convert " + workPath("snapshot.bmp") +
                             " " + workPath("scene.png");
  ASSERT_EQ(system(decode.c_str()), 0);
  const std::string file = readText(workPath("snapshot.rgb"));
  ASSERT_EQ(file.size(), window.size());
  int differing = 0, sky = 0;
  for (size_t i = 0; i < window.size(); i += 3) {
    differing += file.compare(i, 3, reinterpret_cast<const char*>(&window[i]), 3) != 0;
    sky += window[i] == 76 && window[i + 1] == 191 && window[i + 2] == 255;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(sky, 1000);                       // the sky above the stands
  EXPECT_LT(sky, int(window.size() / 3 / 2));  // and the pitch below
}

// Over the picture a figure stands on the pixel its object point was clicked at.
TEST_F(SceneTest, FiguresThroughTheCameraStandOnTheirPixels) {
  ASSERT_GE(scenetest::loadBroadcastFrame("frame05"), 6);
  gerarmod_cb(scene_dialog);
  winewait::settle("the 3D window shown");
  const int u = 640, v = 200;
  add_team_a_point(u, v);
  KuxGLMakeCurrent(scene_canvas);
  sceneprobe::clearBuffers();
  const uint8_t shirt[3] = {255, 0, 0};
  ASSERT_EQ(draw_figures(1, shirt, shirt), 1);
  EXPECT_EQ(sceneprobe::glErrors(), std::vector<unsigned>{});
  const std::vector<uint8_t> rgb = sceneprobe::backBuffer(1280, 720);
  int inside = 0, outside = 0, lowest = 720, box[4] = {1280, 720, 0, 0};
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 1280; ++x) {
      const uint8_t* p = &rgb[3 * (size_t(y) * 1280 + x)];
      if (p[0] + p[1] + p[2] == 0) continue;
      box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
      box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
      const bool near = std::abs(x - u) <= 40 && y >= v - 8 && y <= v + 200;
      (near ? inside : outside) += 1;
      if (near) lowest = std::min(lowest, y);
    }
  EXPECT_GT(inside, 50);
  EXPECT_EQ(outside, 0) << box[0] << " " << box[1] << " " << box[2] << " " << box[3];
  // The shoes, 0.11 m round the feet, reach a few pixels below the clicked row.
  EXPECT_LE(std::abs(lowest - v), 6);
}

TEST_F(SceneTest, WithoutPictureOrCameraTheWindowWaits) {
  // No picture: Make 3D Scene does nothing at all.
  gerarmod_cb(scene_dialog);
  EXPECT_FALSE(sceneprobe::isVisible(wid(scene_dialog)));
  // Five reference points: the window opens, sized and titled, and stays empty.
  scenetest::loadBroadcastFrame("frame05");
  ref_count = 5;
  gerarmod_cb(scene_dialog);
  EXPECT_TRUE(sceneprobe::isVisible(wid(scene_dialog)));
  EXPECT_STREQ(KuxGetAttribute(scene_dialog, "TITLE"), "3D Scene - frame05.cen");
  scene_file_name = "Z:\\matches\\final.cen";
  gerarmod_cb(scene_dialog);
  EXPECT_STREQ(KuxGetAttribute(scene_dialog, "TITLE"), "3D Scene - final.cen");
  EXPECT_EQ(scene_ready, 0);
  kany3D_cb(scene_dialog, K_UP);  // only clears
  EXPECT_EQ(scene_window.textures_made, 0);
  EXPECT_EQ(sceneprobe::glErrors(), std::vector<unsigned>{});
  std::vector<unsigned char> rgb(3);
  EXPECT_EQ(read_scene_pixels(1, 1, rgb.data()), 1);
}

TEST_F(SceneTest, MissingPicturesLeaveTheGroundAndBoardsPlain) {
  std::filesystem::remove("gramado.bmp");
  std::filesystem::remove("placas.bmp");
  ASSERT_GE(scenetest::loadBroadcastFrame("frame05"), 6);
  gerarmod_cb(scene_dialog);
  winewait::settle("the 3D window shown");
  ASSERT_EQ(scene_window.textures_made, 1);
  ASSERT_NE(scene_window.grass, nullptr);
  EXPECT_FALSE(scene_window.grass->made());
  EXPECT_FALSE(scene_window.boards->made());
  EXPECT_EQ(sceneprobe::glErrors(), std::vector<unsigned>{});
  kany3D_cb(scene_dialog, 'c');
  EXPECT_EQ(sceneprobe::glErrors(), std::vector<unsigned>{});
  // The centre of the pitch from above: plain grass green, lit.
  std::vector<unsigned char> rgb(1280 * 720 * 3);
  ASSERT_EQ(read_scene_pixels(1280, 720, rgb.data()), 1);
  const size_t centre = 3 * (size_t(360 - 60) * 1280 + 640);
  EXPECT_GT(rgb[centre + 1], rgb[centre]);
  EXPECT_GT(rgb[centre + 1], rgb[centre + 2]);
}

}  // namespace

