// The 3D scene's Wine tests: the toolkit open on its Windows driver, the
// application state at its start values, the 3D windows built, the scene
// callbacks registered, and a drawing table with the scene's slots.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/app_state.h"
#include "app/drawing_port.h"
#include "app/view_3d.h"
#include "app/win/scene_3d.h"
#include "app/win/textures.h"
#include "field/camera.h"
#include "field/measures.h"
#include "field/shell_view.h"
#include "kux/kux.h"
#include "kux/kux_driver.h"
#include "kux/win/kuxwin.h"
#include "kux/win/kuxwin_classes.h"
#include "scene_probe.h"

namespace scenetest {

inline std::string workPath(const std::string& name) { return std::string(TELVANO_TEST_WORK_DIR) + "/" + name; }

inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void* wid(KuxElement* e) { return const_cast<char*>(KuxGetAttribute(e, "WID")); }

// The clicked landmarks of a broadcast frame as the reference points, the
// picture's size as the loaded and drawn size. The number of clicks.
inline int loadBroadcastFrame(const std::string& frame) {
  std::ifstream in(std::string(TELVANO_SHARED_DIR) + "/data/broadcast/" + frame + ".txt");
  std::string line;
  std::getline(in, line);  // comment
  ref_count = 0;
  int index;
  double x, y;
  while (ref_count < kMaxReferencePoints && in >> index >> x >> y) {
    ref_world[ref_count] = FieldModel.landmarks[index];
    ref_image[ref_count] = {x, y};
    ++ref_count;
  }
  image_loaded = 1;
  image_width = drawn_width = 1280;
  image_height = drawn_height = 720;
  scene_file_name = "/data/matches/" + frame + ".cen";
  return ref_count;
}

// The camera pose, field of view, last scene viewport and side axis, one
// per line, for the numpy oracle (scene_oracle.py).
inline void writePose(const std::string& path) {
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  const CameraPose& c = camera_pose;
  fprintf(f, "%.17g %.17g %.17g\n%.17g %.17g %.17g\n%.17g %.17g %.17g\n%.17g\n%d %d %d %d\n%.17g %.17g %.17g\n",
          c.position.x, c.position.y, c.position.z, c.view.x, c.view.y, c.view.z, c.up.x, c.up.y, c.up.z,
          camera_field_of_view(), scene_viewport[0], scene_viewport[1], scene_viewport[2], scene_viewport[3],
          c.side.x, c.side.y, c.side.z);
  fclose(f);
}

inline void installSceneDrawing() {
  static const AppDrawing table = {
      .redraw_main_view = nullptr,
      .redraw_main_picture = nullptr,
      .redraw_scene_window = redraw_scene_window,
      .redraw_stereo_window = redraw_stereo_window,
      .redraw_reference_diagram = nullptr,
      .init_scene_gl = init_scene_gl,
      .make_current = KuxGLMakeCurrent,
      .read_view = sceneprobe::readView,
      .read_scene_pixels = read_scene_pixels,
  };
  app_set_drawing(&table);
}

}  // namespace scenetest

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kuxSetDriver(kuxwinDriver());
    ASSERT_EQ(KuxOpen(), 0);
    KuxGLCanvasOpen();
    reset_app_state();
    Stereo = {};
    // The program reads its texture pictures from its working folder.
    namespace fs = std::filesystem;
    const fs::path built = fs::path(TELVANO_TEST_WORK_DIR).parent_path();
    for (const char* picture : {"gramado.bmp", "placas.bmp"})
      fs::copy_file(built / picture, picture, fs::copy_options::overwrite_existing);
    create_scene_windows();
    register_callbacks(scene_callbacks());
    scenetest::installSceneDrawing();
  }
  void TearDown() override {
    release_textures();
    app_set_drawing(nullptr);
    // Windows left behind would be painted through freed elements.
    KuxDestroy(scene_dialog);
    KuxDestroy(stereo_dialog);
    KuxDestroy(KuxGetHandle("mainMenu3d"));
    KuxClose();
    kuxSetDriver(nullptr);
  }
};
