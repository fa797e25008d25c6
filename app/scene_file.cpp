/*
 * Reads and writes scene files and opens a whole scene. load_cena_cb first reads everything into a
 * SceneContent: the scene text and its picture through readScene, which can fail and stop the
 * load, then the point files through readScenePoints, which only collects failures. Only after
 * that does it change the shared state: names, picture, points, camera, display flags and menus. A
 * scene or picture that cannot be read therefore changes nothing, while an unreadable point file
 * gives empty points and one message.
 */
#include "app/scene_file.h"

#include <cstring>
#include <vector>

#include "app/app_state.h"
#include "app/drawing_port.h"
#include "app/file_access.h"
#include "app/file_dialog.h"
#include "app/interaction.h"
#include "app/picture_input.h"
#include "app/point_files.h"
#include "field/measures.h"
#include "kux/kux.h"

namespace {

// Everything a scene names, read and checked.
struct SceneContent {
  SceneNames names;
  LoadedPicture picture;
  ReferenceFile references;
  ObjectFile objects;
};

// The scene's names and its picture; false with *problem (and the name it
// concerns in *shownName) when the scene cannot be opened.
bool readScene(const std::string& sceneName, SceneContent* scene, std::string* shownName,
               std::string* problem) {
  std::string text;
  *shownName = sceneName;
  switch (read_text_file(sceneName, &text, problem)) {
    case ReadResult::missing: *problem = "no such file"; return false;
    case ReadResult::failed: return false;
    case ReadResult::ok: break;
  }
  if (!parse_scene_text(text, &scene->names, problem)) return false;
  *shownName = scene->names.picture;
  return load_image_file(scene->names.picture, &scene->picture, problem);
}

// The scene's point files. One that cannot be read gives no points (and
// leaves the pitch's dimensions as they are) and adds a line
// "name": why to *unread.
void readScenePoints(SceneContent* scene, std::string* unread) {
  // The record is seeded with the current dimensions because a failed read leaves it unchanged; a
  // successful read replaces them with the file's values or the defaults.
  scene->references.field_width = FieldModel.field_width;
  scene->references.field_length = FieldModel.field_length;
  std::string problem;
  if (!load_ref_record(scene->names.ref_file, &scene->references, &problem))
    appendf(unread, "\n\"%s\": %s", scene->names.ref_file.c_str(), problem.c_str());
  // Without a third line, objects stays an empty record and applying it gives no object points.
  if (scene->names.obj_file && !load_obj_record(*scene->names.obj_file, &scene->objects, &problem))
    appendf(unread, "\n\"%s\": %s", scene->names.obj_file->c_str(), problem.c_str());
}

void activateSceneMenus() {
  // Each listed menu item is set active once a scene is open.
  for (KuxElement* e : {save_scene_item, save_refpoints_item, save_objpoints_item, edit_menu, view_menu})
    KuxSetAttribute(e, "ACTIVE", "ON");
}

}  // namespace

std::string format_scene_text(std::string_view picture, std::string_view ref_file,
                              std::string_view obj_file) {
  std::string text;
  // Worked example: picture "p", ref_file "r" and an empty obj_file give "p\nr\n\n";
  // parse_scene_text drops the trailing empty line, so it reads back with no obj_file.
  for (std::string_view line : {picture, ref_file, obj_file}) {
    text += line;
    text += '\n';
  }
  return text;
}

bool parse_scene_text(std::string_view text, SceneNames* out, std::string* problem) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a line feed runs to the end of the text.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // A carriage return and blanks at the end are no part of a name.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    lines.emplace_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() < 2) {
    *problem = lines.empty() ? "the scene names no picture" : "the scene names no reference-point file";
    return false;
  }
  if (lines.size() > 3) {
    *problem = "the scene has more than three lines";
    return false;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const char* why = line.empty()                           ? "is empty"
                      : line.size() > kMaxPathLength         ? "is too long for a file name"
                      : line.find('\0') != std::string::npos ? "holds a NUL byte"
                                                             : nullptr;
    if (why) {
      *problem = format("line %zu %s", i + 1, why);
      return false;
    }
  }
  out->picture = lines[0];
  out->ref_file = lines[1];
  // Reset so that an out reused from an earlier scene does not keep an old third name.
  out->obj_file.reset();
  if (lines.size() == 3) out->obj_file = lines[2];
  return true;
}

int load_cena_cb(KuxElement*) {
  auto name = choose_file({.dialog_type = "OPEN",
                           .title = "Load Scene",
                           .filter = "*.cen",
                           .filter_info = "Scene Files|*.cen"});
  if (!name) return KUX_DEFAULT;
  SceneContent scene;
  std::string shownName, problem;
  if (!readScene(*name, &scene, &shownName, &problem)) {
    show_file_error("load", shownName, problem);
    return KUX_DEFAULT;
  }
  std::string unread;
  readScenePoints(&scene, &unread);

  // From here on the shared state changes; everything that can fail has already been read.
  scene_file_name = *name;
  set_main_title();
  image_path = scene.names.picture;
  ref_file_name = scene.names.ref_file;
  if (scene.names.obj_file) obj_file_name = *scene.names.obj_file;
  if (const char* visible = KuxGetAttribute(scene_dialog, "VISIBLE"); visible && !strcmp(visible, "YES"))
    KuxHide(scene_dialog);
  // The picture is installed before the points: it sets the sizes and forgets the camera, and
  // clearing and applying the points then replaces the previous picture's points.
  install_picture(std::move(scene.picture));
  show_diagram_marks = 0;
  clear_reference_points();
  clear_object_points();
  apply_ref_file(scene.references);
  apply_obj_file(scene.objects);
  // The main canvas is made current for update_camera, and the diagram marks turn on only when it
  // returns nonzero.
  app_drawing().make_current(main_canvas);
  if (update_camera()) show_diagram_marks = 1;
  build_field_model();
  image_loaded = 1;
  scene_ready = 0;
  show_reference_points = show_object_points = show_field_lines = 0;
  show_offside_lines = show_distance_segment = 0;
  app_drawing().redraw_main_view();
  activateSceneMenus();
  // The message comes after the scene is shown and lists each unread file on its own line.
  if (!unread.empty())
    show_error(format("The scene \"%s\" opened without the points of:%s", base_name_of(scene_file_name).c_str(),
                      unread.c_str()));
  return KUX_DEFAULT;
}

int save_cena_cb(KuxElement*) {
  // The result of save_text_file is not checked here.
  save_text_file(scene_file_name, format_scene_text(image_path, ref_file_name, obj_file_name));
  return KUX_DEFAULT;
}
