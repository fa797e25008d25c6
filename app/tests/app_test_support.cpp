/*
 * Test scaffolding for the application. It replaces the file dialog's POPUP method with one that
 * replies from a queue of prepared answers and records each dialog's attributes. It also installs
 * a drawing interface that logs each call instead of drawing and serves a prepared view and
 * prepared scene pixels. SetUp resets the application state and these logs and builds minimal
 * windows, menus and items carrying the callback names the application expects. stateDigest folds
 * points, camera, pictures, names, title and flags into one string, so a test can compare the
 * whole state before and after an action.
 */
#include "app/tests/app_test_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/callbacks.h"
#include "app/drawing_port.h"
#include "app/point_files.h"
#include "field/camera.h"
#include "field/shell_view.h"

namespace apptest {
namespace {

// One queued reply: the STATUS and VALUE the dialog will hold.
struct Answer {
  int status;
  std::string value;
};
std::deque<Answer> answers;
std::vector<std::string> dialogs;
std::vector<std::string> draws;
ViewAnswer view;
std::vector<unsigned char> pixels;

const char* text(KuxElement* e, const char* name) {
  const char* v = KuxGetAttribute(e, name);
  // A missing attribute reads as empty, so the record string never receives a null pointer.
  return v ? v : "";
}

int popupFileDialog(KuxElement* e, int, int) {
  // Record format: title|type|file|filter|filterinfo|extfilter, compared as a whole by tests.
  dialogs.push_back(std::string(text(e, "TITLE")) + "|" + text(e, "DIALOGTYPE") + "|" + text(e, "FILE") +
                    "|" + text(e, "FILTER") + "|" + text(e, "FILTERINFO") + "|" + text(e, "EXTFILTER"));
  if (answers.empty()) {
    // The test fails, but the dialog still gets a status so the code under test can carry on.
    ADD_FAILURE() << "a file dialog without an answer: " << dialogs.back();
    KuxStoreAttribute(e, "STATUS", "-1");
    return 0;
  }
  Answer a = answers.front();
  answers.pop_front();
  KuxStoreAttributeF(e, "STATUS", "%d", a.status);
  KuxStoreAttribute(e, "VALUE", a.value.c_str());
  return 0;
}

const char* canvasName(KuxElement* e) {
  // Names for the log, giving for example "current:scene".
  if (e == main_canvas) return "main";
  if (e == scene_canvas) return "scene";
  if (e == refpoint_canvas) return "refpoint";
  return e ? "other" : "null";
}

const AppDrawing kRecorder = {
    .redraw_main_view = [] { draws.push_back("main_view"); },
    .redraw_main_picture = [] { draws.push_back("main_picture"); },
    .redraw_scene_window = [] { draws.push_back("scene"); },
    .redraw_stereo_window = [] { draws.push_back("stereo"); },
    .redraw_reference_diagram = [] { draws.push_back("diagram"); },
    .init_scene_gl = [] { draws.push_back("init_scene"); },
    .make_current = [](KuxElement* e) { draws.push_back(std::string("current:") + canvasName(e)); },
    .read_view =
        [](double p[16], double m[16], int v[4]) {
          draws.push_back("view");
          std::copy(std::begin(view.projection), std::end(view.projection), p);
          std::copy(std::begin(view.modelview), std::end(view.modelview), m);
          std::copy(std::begin(view.viewport), std::end(view.viewport), v);
        },
    .read_scene_pixels =
        [](int w, int h, unsigned char* rgb) {
          draws.push_back("pixels");
          // A size mismatch returns 0; for example, leaving scenePixels empty makes save_view_bmp
          // fail with "the 3D view could not be read".
          if (pixels.size() != size_t(w) * size_t(h) * 3) return 0;
          std::copy(pixels.begin(), pixels.end(), rgb);
          return 1;
        },
};

KuxElement* dialogWith(KuxElement* child, const char* title) {
  KuxElement* d = KuxDialog(child);
  KuxStoreAttribute(d, "TITLE", title);
  return d;
}

void buildWindows() {
  // Callback names are given as strings here and bound by register_callbacks in SetUp.
  main_canvas = KuxCanvas("redraw_cb");
  main_dialog = dialogWith(main_canvas, "Telvano");
  KuxSetAttribute(main_dialog, "BUTTON_CB", "button_cb");
  scene_canvas = KuxCanvas("redraw_3D_cb");
  scene_dialog = dialogWith(scene_canvas, "3D Scene");
  stereo_canvas = KuxCanvas("redraw_3DStereo_cb");
  stereo_dialog = dialogWith(stereo_canvas, "3D Stereo Scene");
  refpoint_canvas = KuxCanvas("redraw_refpto_cb");
  KuxElement* ok = KuxButton("Ok", "okrefpto_cb");
  KuxElement* cancel = KuxButton("Cancel", "cancelarrefpto_cb");
  KuxSetHandle("refOk", ok);
  KuxSetHandle("refCancel", cancel);
  refpoint_dialog = dialogWith(KuxVbox(refpoint_canvas, KuxHbox(ok, cancel, nullptr), nullptr),
                               "Field Reference Points");
  KuxSetAttribute(refpoint_dialog, "BUTTON_CB", "button_refpto_cb");
  KuxSetAttribute(refpoint_dialog, "CLOSE_CB", "close_refpto_cb");
  find_refpoints_item = KuxItem("Find Reference Points", "encrefpto_cb");
  save_scene_item = KuxItem("Save Scene", "save_cena_cb");
  save_refpoints_item = KuxItem("Save Reference Points", "save_refpto_cb");
  save_objpoints_item = KuxItem("Save Object Points", "save_objpto_cb");
  edit_menu = KuxMenu(nullptr);
  view_menu = KuxMenu(nullptr);
}

}  // namespace

void answerFileDialog(int status, const std::string& value) { answers.push_back({status, value}); }
std::vector<std::string>& fileDialogs() { return dialogs; }
std::vector<std::string>& drawLog() { return draws; }
ViewAnswer& viewAnswer() { return view; }
std::vector<unsigned char>& scenePixels() { return pixels; }

std::string stateDigest() {
  std::ostringstream s;
  s << format_ref_text() << "|" << format_obj_text() << "|";
  for (double v : camera_matrix) s << v << ",";
  // The pictures are hashed to keep the digest short, so equal digests mean equal pixel bytes only
  // up to a hash collision.
  s << "|" << image_width << "x" << image_height << ":" << std::hash<std::string>{}(std::string(
                                                                   display_image.begin(), display_image.end()));
  s << "|" << std::hash<std::string>{}(std::string(std::begin(processing_image), std::end(processing_image)));
  for (const std::string* n : {&image_path, &scene_file_name, &ref_file_name, &obj_file_name, &res_file_name,
                               &vrml_file_name})
    s << "|" << *n;
  const char* title = KuxGetAttribute(main_dialog, "TITLE");
  s << "|" << (title ? title : "") << "|" << image_loaded << scene_ready << show_reference_points
    << show_object_points << show_field_lines << show_offside_lines << show_distance_segment
    << show_diagram_marks << InteractionMode << click_phase << "|" << drawn_width << "x" << drawn_height
    << "|" << FieldModel.field_width << "x" << FieldModel.field_length;
  return s.str();
}

// The test program starts in its work folder; tests may change folders.
const std::filesystem::path workFolder = std::filesystem::current_path();

std::string freshFolder(const std::string& name) {
  const std::string path = (workFolder / name).string();
  // Earlier contents are removed, so every test starts with an empty folder.
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

int run(const std::string& command) {
  const int status = std::system(command.c_str());
  // The command's exit code, or -1 when it did not exit normally.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runPython(const std::string& script, const std::string& arguments) {
  // The interpreter and the script folder come from build-time macros.
  return run(std::string(TELVANO_PYTHON) + " " + TELVANO_TEST_SOURCE_DIR + "/" + script + " " + arguments);
}

}  // namespace apptest

void AppTest::SetUp() {
  KuxTest::SetUp();
  reset_app_state();
  apptest::answers.clear();
  apptest::dialogs.clear();
  apptest::draws.clear();
  apptest::pixels.clear();
  app_set_drawing(&apptest::kRecorder);
  KuxClass* fileDialog = KuxCreateClass("filedlg", "");
  // Without the dialog class the POPUP method cannot be replaced, so SetUp stops here.
  ASSERT_NE(fileDialog, nullptr);
  KuxSetClassMethod(fileDialog, "POPUP", reinterpret_cast<KuxMethod>(apptest::popupFileDialog));
  apptest::buildWindows();
  register_callbacks();
  // Returns to the work folder, since an earlier test may have changed folders.
  ASSERT_EQ(chdir(apptest::workFolder.c_str()), 0);
}

void AppTest::TearDown() {
  // An answer left over means a file dialog the test expected was never shown.
  EXPECT_TRUE(apptest::answers.empty()) << "file dialog answers left over";
  app_set_drawing(nullptr);
  // Dialogs go with the toolkit; the loose menus and items are ours to free.
  for (KuxElement* e : {find_refpoints_item, save_scene_item, save_refpoints_item, save_objpoints_item, edit_menu,
                        view_menu})
    KuxDestroy(e);
  KuxTest::TearDown();
}
