// The scene file ".cen": three lines, each one path and a line feed: the
// picture, the reference-point file and the object-point file. Each line
// is read whole, blanks inside included; blanks and a carriage return at its
// end are dropped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct SceneNames {
  std::string picture;
  std::string ref_file;
  std::optional<std::string> obj_file;  // a scene without a third line loads no object points
};

// The scene's text of the three names.
std::string format_scene_text(std::string_view picture, std::string_view ref_file,
                              std::string_view obj_file);
// false with *problem when the text is not a scene: fewer than two names,
// an empty or too long name, a NUL byte, or more than three lines.
bool parse_scene_text(std::string_view text, SceneNames* out, std::string* problem);

// File > "Load Scene": the scene and its picture are read before anything
// changes; when either cannot be, nothing changes. A point file that cannot
// be read leaves its points empty, and one message names each such file.
int load_cena_cb(struct KuxElement* self);
// File > "Save Scene": writes the current names to scene_file_name.
int save_cena_cb(struct KuxElement* self);
