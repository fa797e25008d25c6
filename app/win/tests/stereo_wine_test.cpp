// The "3D Stereo Scene" window where no stereo visual exists (Xvfb): Make 3D
// Scene > Stereo says so and draws nothing. The eyes' matrices, read back
// from a mono context, against numpy's frustum and look-at.
#include <cstdlib>

#include "scene_fixture.h"
#include "testing/wine_wait.h"

namespace {

using scenetest::wid;
using scenetest::workPath;

constexpr unsigned kBackLeft = 0x0402, kBackRight = 0x0403;  // GL_BACK_LEFT, GL_BACK_RIGHT

TEST_F(SceneTest, WithoutAStereoVisualStereoShowsTheErrorAndDrawsNothing) {
  EXPECT_STREQ(KuxGetAttribute(stereo_canvas, "ERROR"), "Stereo not implemented");
  EXPECT_FALSE(stereo_available());
  ASSERT_GE(scenetest::loadBroadcastFrame("frame07"), 6);
  sceneprobe::MessageBoxSeen seen;
  sceneprobe::answerMessageBox(&seen);
  gerarmodstr_cb(stereo_dialog);
  EXPECT_TRUE(seen.seen);
  EXPECT_EQ(seen.title, "Error");
  EXPECT_EQ(seen.text, kNoStereoMessage);
  EXPECT_FALSE(sceneprobe::isVisible(wid(stereo_dialog)));
  EXPECT_EQ(scene_ready, 0);
  // Repaints and keys change the view but draw nothing.
  KuxGLMakeCurrent(scene_canvas);
  redraw_stereo_window();
  EXPECT_EQ(kany3Dstereo_cb(stereo_dialog, 'c'), KUX_DEFAULT);
  EXPECT_EQ(View3D.eye.z, 550.0);
  EXPECT_EQ(stereo_window.textures_made, 0);
  EXPECT_EQ(sceneprobe::glErrors(), std::vector<unsigned>{});
}

TEST_F(SceneTest, EyeMatricesAreNumpysFrustumAndLookAtWithEyesApart) {
  ASSERT_GE(scenetest::loadBroadcastFrame("frame07"), 6);
  gerarmod_cb(scene_dialog);  // a mono context of the picture's size, with the camera
  winewait::settle("the 3D window shown");
  KuxGLMakeCurrent(scene_canvas);
  init_stereo_gl();
  scenetest::writePose(workPath("stereo.pose"));
  for (auto [buffer, name] : {std::pair{kBackRight, "right"}, {kBackLeft, "left"}}) {
    set_stereo_eye_view(buffer);
    double projection[16], modelview[16];
    int viewport[4];
    sceneprobe::readView(projection, modelview, viewport);
    FILE* f = fopen(workPath(std::string("stereo.") + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    for (double v : projection) fprintf(f, "%.17g\n", v);
    for (double v : modelview) fprintf(f, "%.17g\n", v);
    fclose(f);
  }
  EXPECT_EQ(sceneprobe::glErrors(), std::vector<unsigned>{});
  const std::string command = std::string(TELVANO_PYTHON) + " " + TELVANO_TEST_SOURCE_DIR +
                              "/scene_oracle.py stereo " + TELVANO_TEST_WORK_DIR;
  EXPECT_EQ(system(command.c_str()), 0);

  // e swaps the eyes' buffers; a second e undoes it.
  EXPECT_FALSE(left_buffer_shows_right_eye());
  kany3Dstereo_cb(stereo_dialog, 'e');
  EXPECT_TRUE(left_buffer_shows_right_eye());
  kany3Dstereo_cb(stereo_dialog, 'E');
  EXPECT_FALSE(left_buffer_shows_right_eye());
  kany3D_cb(scene_dialog, 'e');  // not a key of the mono window
  EXPECT_FALSE(left_buffer_shows_right_eye());
}

}  // namespace
