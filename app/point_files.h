// Reference-point files (".ref"), object-point files (".obj") and the web
// page that hands an applet the picture's pitch-plane matrix.
//
// ".ref": "%d\n" count, then per point "%.16g %.16g %.16g %.16g %.16g\n"
// (pitch x, y, z in metres, picture x, y in display pixels), then
// "%.16g %.16g" pitch width and length without a line end. A file without
// the dimensions gives 105 x 68.
// ".obj": per team "%d\n" count and "%.16g %.16g\n" per point; then the
// referee's and the ball's "%d\n" flag, each followed by its point when 1.
//
// The readers parse the whole file into a record first; a file that does
// not parse changes nothing and its message names the file and the problem.
#pragma once

#include <string>
#include <string_view>

#include "field/field_model.h"

struct ReferenceFile {
  int count = 0;
  Point3 world[kMaxReferencePoints];
  Point2 image[kMaxReferencePoints];
  double field_width = 105.0;
  double field_length = 68.0;
};

struct ObjectFile {
  int team_a_count = 0;
  Point2 team_a[kMaxTeamPoints];
  int team_b_count = 0;
  Point2 team_b[kMaxTeamPoints];
  int referee_present = 0;
  Point2 referee;
  int ball_present = 0;
  Point2 ball;
};

// Text of the current points in each format.
std::string format_ref_text();
std::string format_obj_text();
// The web page for the picture path, with the current camera's plane matrix.
std::string format_html_page(std::string_view picture_path);

// Parse a whole file; false with *problem set when it is not a valid file.
bool parse_ref_text(std::string_view text, ReferenceFile* out, std::string* problem);
bool parse_obj_text(std::string_view text, ObjectFile* out, std::string* problem);

// The current points made from a parsed file.
void apply_ref_file(const ReferenceFile& file);
void apply_obj_file(const ObjectFile& file);

// Save the current points or the web page; false (after a message) on failure.
bool write_ref_file(const std::string& name);
bool write_obj_file(const std::string& name);
bool write_html_page(const std::string& name, std::string_view picture_path);

// Read and apply a file; 0 (after a message) when it cannot be read or
// parsed, and then nothing changed.
int read_ref_file(const std::string& name);
int read_obj_file(const std::string& name);

// Reads and parses without applying or showing anything; false with
// *problem when the file cannot be read or is not a valid file.
bool load_ref_record(const std::string& name, ReferenceFile* out, std::string* problem);
bool load_obj_record(const std::string& name, ObjectFile* out, std::string* problem);

// File menu commands.
int load_refpto_cb(struct KuxElement* self);
int load_objpto_cb(struct KuxElement* self);
int save_refpto_cb(struct KuxElement* self);
int save_objpto_cb(struct KuxElement* self);
int export_html_cb(struct KuxElement* self);
