// Edit > Find Reference Points chosen from the main window's menu on a
// rendered pitch: the reference markers of the points found show on the
// screen at once, as the X server shows the window.
#include <string>
#include <vector>

#include "app/picture_input.h"
#include "app/win/main_view.h"
#include "field/tests/pitch_renderer.h"
#include "shell_app_fixture.h"
#include "testing/wine_wait.h"

namespace {

// The marker colour, yellow, at a picture point or a pixel beside it.
bool yellowNear(const std::vector<unsigned char>& shown, int width, int height, Point2 p) {
  const int cx = int(p.x + 0.5), cy = height - 1 - int(p.y + 0.5);  // the screen's rows run down
  for (int y = cy - 1; y <= cy + 1; ++y)
    for (int x = cx - 1; x <= cx + 1; ++x) {
      if (x < 0 || y < 0 || x >= width || y >= height) continue;
      const unsigned char* rgb = &shown[(size_t(y) * size_t(width) + size_t(x)) * 3];
      if (rgb[0] > 200 && rgb[1] > 200 && rgb[2] < 60) return true;
    }
  return false;
}

TEST_F(ShellApp, FoundPointsShowAtOnce) {
  pitch_test::Scene scene;
  scene.camera.eye = {22, -20, 16};
  scene.camera.target = {9, 32, 0};
  scene.camera.focal = 330;
  LoadedPicture picture;
  picture.width = 320;
  picture.height = 240;
  picture.display = pitch_test::render(scene);
  picture.processing = picture.display;
  install_picture(std::move(picture));
  image_loaded = 1;
  show_reference_points = 1;
  redraw_main_view();
  winewait::settle("the main view drawn");
  const shell_probe::Rect area = shell_probe::screenRect(wid(main_canvas));
  ASSERT_EQ(area.width, 320);
  ASSERT_EQ(area.height, 240);
  const std::vector<unsigned char> before = shell_probe::grabScreen(area);

  const std::vector<shell_probe::MenuEntry> bar = shell_probe::menuBar(wid(main_dialog));
  ASSERT_GE(bar.size(), 2u);
  ASSERT_FALSE(bar[1].children.empty());
  ASSERT_EQ(bar[1].children[0].label, "Find Reference Points");
  shell_probe::command(wid(main_dialog), bar[1].children[0].id);
  winewait::settle("the found points drawn");
  const std::vector<unsigned char> after = shell_probe::grabScreen(area);
  shell_probe::saveScreen(area, TELVANO_TEST_WORK_DIR "/found_points.png");

  ASSERT_GE(ref_count, 6);
  ASSERT_EQ(before.size(), after.size());
  ASSERT_FALSE(after.empty());
  for (int i = 0; i < ref_count; ++i) {
    EXPECT_FALSE(yellowNear(before, 320, 240, ref_image[i])) << i;
    EXPECT_TRUE(yellowNear(after, 320, 240, ref_image[i])) << "point " << i << " at " << ref_image[i].x
                                                           << ", " << ref_image[i].y;
  }
  show_reference_points = 0;
}

}  // namespace
