/*
 * Turns the current reference points, object points and camera plane matrix into text for ".ref",
 * ".obj" and web-page files, and parses such text back into ReferenceFile and ObjectFile records.
 * Reading has two stages: loadRecord reads the file and passes the text to a parser that fills a
 * local record, and only when the whole text parses do apply_ref_file or apply_obj_file copy it
 * into the shared globals. A bad file therefore leaves the current points as they were. The menu
 * callbacks connect these steps to the file dialog and keep ref_file_name and obj_file_name set to
 * the last file chosen.
 */
#include "app/point_files.h"

#include "app/app_state.h"
#include "app/drawing_port.h"
#include "app/file_access.h"
#include "app/file_dialog.h"
#include "app/text_scanner.h"
#include "field/camera.h"
#include "field/measures.h"
#include "kux/kux.h"

namespace {

// Where the page's link points; the page names the product there.
constexpr const char* kProductAddress = "https://telvano.example.org/";

// The nine parameters of the page: camera_matrix entries of columns 0, 1, 3.
constexpr struct {
  const char* name;
  // Position in camera_matrix counted in rows of four, so a21 at 4 starts the second row and a31
  // at 8 the third.
  int index;
} kPlaneMatrix[] = {{"a11", 0}, {"a12", 1}, {"a13", 3}, {"a21", 4}, {"a22", 5},
                    {"a23", 7}, {"a31", 8}, {"a32", 9}, {"a33", 11}};

// The path as HTML attribute text: the four characters markup gives a
// meaning escaped, every other byte as it is.
std::string escapeHtml(std::string_view text) {
  std::string out;
  // Worked example: the path a&b"c becomes a&amp;b&quot;c.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The && reads y only when x was read; what names the value in the scanner's problem text.
bool readPoint(TextScanner& in, const char* what, Point2* p) {
  return in.read_number(what, &p->x) && in.read_number(what, &p->y);
}

bool readTeam(TextScanner& in, const char* countName, const char* pointName, int* count,
              Point2* points) {
  // The count is held to 0..kMaxTeamPoints, so the loop never runs past the points array; a count
  // of 0 reads no points.
  if (!in.read_int(0, kMaxTeamPoints, countName, count)) return false;
  for (int i = 0; i < *count; ++i)
    if (!readPoint(in, pointName, &points[i])) return false;
  return true;
}

bool readFlagged(TextScanner& in, const char* flagName, const char* pointName, int* flag,
                 Point2* point) {
  // The flag must be 0 or 1; with 0 the point is not read and keeps the value it already had,
  // which is the record's default in a fresh record.
  return in.read_int(0, 1, flagName, flag) && (*flag == 0 || readPoint(in, pointName, point));
}

// %.16g writes up to 16 significant digits, so a saved value reads back close to what was stored.
void appendPoint(std::string* out, Point2 p) { appendf(out, "%.16g %.16g\n", p.x, p.y); }

// Reads the file and runs the parser; the shared part of the two loaders.
template <typename Record, typename Parser>
bool loadRecord(const std::string& name, Record* out, std::string* problem, Parser parse) {
  std::string text;
  // A missing file gets its own message, while a failed read keeps the text read_text_file put in
  // *problem; *out is written only by a successful parse.
  switch (read_text_file(name, &text, problem)) {
    case ReadResult::missing:
      *problem = "no such file";
      return false;
    case ReadResult::failed: return false;
    case ReadResult::ok: break;
  }
  return parse(text, out, problem);
}

}  // namespace

std::string format_ref_text() {
  // With ref_count 2 the text has four lines: the count, two point lines and the dimension line,
  // the last without a line end.
  std::string out = format("%d\n", ref_count);
  for (int i = 0; i < ref_count; ++i)
    appendf(&out, "%.16g %.16g %.16g %.16g %.16g\n", ref_world[i].x, ref_world[i].y, ref_world[i].z,
            ref_image[i].x, ref_image[i].y);
  appendf(&out, "%.16g %.16g", FieldModel.field_width, FieldModel.field_length);
  return out;
}

std::string format_obj_text() {
  // A point after a referee or ball flag is written only when the flag is nonzero, matching what
  // readFlagged expects.
  const ObjectPointsRecord& o = ObjectPoints;
  std::string out = format("%d\n", o.team_a_count);
  for (int i = 0; i < o.team_a_count; ++i) appendPoint(&out, o.team_a_image[i]);
  appendf(&out, "%d\n", o.team_b_count);
  for (int i = 0; i < o.team_b_count; ++i) appendPoint(&out, o.team_b_image[i]);
  appendf(&out, "%d\n", o.referee_present);
  if (o.referee_present) appendPoint(&out, o.referee_image);
  appendf(&out, "%d\n", o.ball_present);
  if (o.ball_present) appendPoint(&out, o.ball_image);
  return out;
}

std::string format_html_page(std::string_view picture_path) {
  std::string out =
      "<title>Telvano</title> \n"
      "<b>Cena</b>\n"
      "<p> Clique o mouse em dois pontos do campo para saber a dist&acirc;ncia entre eles\n"
      "(ou entre as paralelas &agrave; linha de fundo passando por eles).\n";
  appendf(&out, "<p><a href =\"%s\">Telvano</a>\n", kProductAddress);
  out += "<hr>\n<applet code=\"telvano.class\" width=720 height=600>\n";
  // The path is escaped because it sits inside a double-quoted attribute value.
  appendf(&out, "<param name=\"filename\" value=\"%s\">\n", escapeHtml(picture_path).c_str());
  for (const auto& entry : kPlaneMatrix)
    appendf(&out, "<param name=\"%s\" value=\"%30.20f\">\n", entry.name, camera_matrix[entry.index]);
  out += "</applet><hr>";
  return out;
}

bool parse_ref_text(std::string_view text, ReferenceFile* out, std::string* problem) {
  TextScanner in(text);
  ReferenceFile file;
  // The count is held to 0..kMaxReferencePoints, the size of the record's arrays.
  bool ok = in.read_int(0, kMaxReferencePoints, "point count", &file.count);
  // ok is tested on every turn, so reading stops at the first number that fails.
  for (int i = 0; ok && i < file.count; ++i) {
    Point3& w = file.world[i];
    Point2& p = file.image[i];
    ok = in.read_number("pitch coordinate", &w.x) && in.read_number("pitch coordinate", &w.y) &&
         in.read_number("pitch coordinate", &w.z) && in.read_number("picture coordinate", &p.x) &&
         in.read_number("picture coordinate", &p.y);
  }
  // Without the dimension line the pitch is the standard one.
  if (ok && !in.at_end())
    ok = in.read_number("field width", &file.field_width) &&
         in.read_number("field length", &file.field_length) &&
         (in.at_end() || in.fail("unexpected text after the dimensions"));
  // file is a local record and *out is assigned only on success, so a text that does not parse
  // leaves *out unchanged.
  if (!ok) {
    *problem = in.problem();
    return false;
  }
  *out = file;
  return true;
}

bool parse_obj_text(std::string_view text, ObjectFile* out, std::string* problem) {
  TextScanner in(text);
  ObjectFile file;
  // The reads follow the file's order: team A, team B, referee, ball.
  const bool ok =
      readTeam(in, "team A count", "team A point", &file.team_a_count, file.team_a) &&
      readTeam(in, "team B count", "team B point", &file.team_b_count, file.team_b) &&
      readFlagged(in, "referee flag", "referee point", &file.referee_present, &file.referee) &&
      readFlagged(in, "ball flag", "ball point", &file.ball_present, &file.ball) &&
      (in.at_end() || in.fail("unexpected text after the ball"));
  if (!ok) {
    *problem = in.problem();
    return false;
  }
  *out = file;
  return true;
}

void apply_ref_file(const ReferenceFile& file) {
  // Only the first count entries are copied; entries past them stay in the arrays but fall outside
  // ref_count.
  ref_count = file.count;
  for (int i = 0; i < file.count; ++i) {
    ref_world[i] = file.world[i];
    ref_image[i] = file.image[i];
  }
  FieldModel.field_width = file.field_width;
  FieldModel.field_length = file.field_length;
}

void apply_obj_file(const ObjectFile& file) {
  // The referee and ball points are copied whatever the flags say, so only the flags tell whether
  // those points count.
  ObjectPointsRecord& o = ObjectPoints;
  o.team_a_count = file.team_a_count;
  o.team_b_count = file.team_b_count;
  for (int i = 0; i < file.team_a_count; ++i) o.team_a_image[i] = file.team_a[i];
  for (int i = 0; i < file.team_b_count; ++i) o.team_b_image[i] = file.team_b[i];
  o.referee_present = file.referee_present;
  o.referee_image = file.referee;
  o.ball_present = file.ball_present;
  o.ball_image = file.ball;
}

bool write_ref_file(const std::string& name) { return save_text_file(name, format_ref_text()); }
bool write_obj_file(const std::string& name) { return save_text_file(name, format_obj_text()); }
bool write_html_page(const std::string& name, std::string_view picture_path) {
  return save_text_file(name, format_html_page(picture_path));
}

bool load_ref_record(const std::string& name, ReferenceFile* out, std::string* problem) {
  // parse_ref_text is handed in as the parser; loadRecord supplies the file reading shared with
  // the object loader.
  return loadRecord(name, out, problem, parse_ref_text);
}

bool load_obj_record(const std::string& name, ObjectFile* out, std::string* problem) {
  return loadRecord(name, out, problem, parse_obj_text);
}

int read_ref_file(const std::string& name) {
  ReferenceFile file;
  std::string problem;
  // On failure the message is shown and apply_ref_file is not called, so the current points stay
  // as they were.
  if (!load_ref_record(name, &file, &problem)) {
    show_file_error("load", name, problem);
    return 0;
  }
  apply_ref_file(file);
  return 1;
}

int read_obj_file(const std::string& name) {
  ObjectFile file;
  std::string problem;
  if (!load_obj_record(name, &file, &problem)) {
    show_file_error("load", name, problem);
    return 0;
  }
  apply_obj_file(file);
  return 1;
}

int load_refpto_cb(KuxElement*) {
  scene_ready = 0;  // the 3D windows wait for the scene to be computed again
  auto name = choose_file({.dialog_type = "OPEN",
                           .title = "Load Reference Points",
                           .filter = "*.ref",
                           .filter_info = "Reference Points Files"});
  // A cancelled dialog still leaves scene_ready at 0.
  if (!name) return KUX_DEFAULT;
  if (read_ref_file(*name)) {
    // The name is kept only after a successful read, so Save Reference Points later offers it.
    ref_file_name = *name;
    // build_field_model runs after the file's points and dimensions are applied; then the main
    // canvas is made current for update_camera, and the diagram marks turn on only when it returns
    // nonzero.
    build_field_model();
    app_drawing().make_current(main_canvas);
    if (update_camera()) show_diagram_marks = 1;
  }
  return KUX_DEFAULT;
}

int load_objpto_cb(KuxElement*) {
  auto name = choose_file({.dialog_type = "OPEN",
                           .title = "Load Object Points",
                           .filter = "*.obj",
                           .filter_info = "Object Points Files"});
  if (!name) return KUX_DEFAULT;
  if (read_obj_file(*name)) obj_file_name = *name;
  return KUX_DEFAULT;
}

int save_refpto_cb(KuxElement*) {
  auto name = choose_file({.dialog_type = "SAVE",
                           .title = "Save Reference Points",
                           .file = ref_file_name.c_str(),
                           .filter = "*.ref",
                           .filter_info = "Reference Points Files"});
  if (!name) return KUX_DEFAULT;
  // The chosen name is stored before writing, whatever the write's result.
  ref_file_name = *name;
  write_ref_file(ref_file_name);
  return KUX_DEFAULT;
}

int save_objpto_cb(KuxElement*) {
  auto name = choose_file({.dialog_type = "SAVE",
                           .title = "Save Object Points",
                           .file = obj_file_name.c_str(),
                           .filter = "*.obj",
                           .filter_info = "Object Points Files"});
  if (!name) return KUX_DEFAULT;
  obj_file_name = *name;
  write_obj_file(obj_file_name);
  return KUX_DEFAULT;
}

int export_html_cb(KuxElement*) {
  auto name = choose_file(
      {.dialog_type = "SAVE", .title = "Export HTML", .filter = "*.html", .filter_info = "HTML Files - HTML"});
  // The page refers to image_path, the current picture's path.
  if (name) write_html_page(*name, image_path);
  return KUX_DEFAULT;
}
