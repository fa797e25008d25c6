// The point, scene and VRML writers against an independent Python writer of
// the same printf formats (writers.py), byte for byte; the VRML camera's
// orientation line compared as a rotation, within 1e-9.
#include <cmath>
#include <random>
#include <sstream>

#include "app/point_files.h"
#include "app/scene_file.h"
#include "app/tests/app_test_support.h"
#include "app/vrml_export.h"

namespace {

using apptest::readFile;

// Prints with %.17g, which gives enough digits for any double to read back exactly. A ".0" is
// appended when the text has neither a point nor an exponent, so 3 becomes "3.0" and -0.0 becomes
// "-0.0", and Python loads a float with its sign.
std::string number(double v) {
  char text[40];
  snprintf(text, sizeof text, "%.17g", v);
  std::string s = text;
  if (s.find_first_of(".e") == std::string::npos) s += ".0";  // JSON reads it as a float
  return s;
}

// Joins items that are already formatted into one JSON array. The first item goes in without a
// comma because at that point the string is only "[". For example {"1.0","2.0"} gives "[1.0,2.0]"
// and no items give "[]".
template <typename Iterable>
std::string list(const Iterable& items) {
  std::string s = "[";
  for (const auto& item : items) s += (s.size() > 1 ? "," : "") + item;
  return s + "]";
}

std::string point(Point2 p) { return list(std::vector<std::string>{number(p.x), number(p.y)}); }
std::string point(Point3 p) { return list(std::vector<std::string>{number(p.x), number(p.y), number(p.z)}); }
// Escapes only backslash and double quote, which is enough for the Windows paths in kCases such as
// "E:\\My Pictures\\a b.jpg". Every other character is copied as it is.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) out += (c == '\\' || c == '"') ? std::string("\\") + c : std::string(1, c);
  return out + "\"";
}

// Doubles of every kind "%.16g" meets: fractions, integers, signs, extremes.
double anyDouble(std::mt19937_64& rng) {
  // The switch picks one of six kinds. Kinds 2 and 3 scale |u| < 2^10 by 2^-1000 or 2^1000, so the
  // results are very small or very large but stay finite. Kind 4 gives negative zero, whose sign
  // must survive formatting, or 0.1, which has no exact binary form.
  std::uniform_real_distribution<double> u(-1000, 1000);
  switch (rng() % 6) {
    case 0: return std::round(u(rng));
    case 1: return u(rng) / 3.0;
    case 2: return std::ldexp(u(rng), -1000);
    case 3: return std::ldexp(u(rng), 1000);
    case 4: return rng() % 2 ? -0.0 : 0.1;
    default: return u(rng);
  }
}

// One scenario: how many reference points and team players there are, whether referee and ball are
// present, the three names given to the scene writer, the VRML camera, and one RGB shirt colour
// per team.
struct Case {
  std::string name;
  int refs, teamA, teamB;
  bool referee, ball;
  std::vector<std::string> scene;
  Point3 eye, target, up;
  uint8_t shirts[2][3];
};

const Case kCases[] = {
    {"empty", 0, 0, 0, false, false, {"a.jpg", "a.ref", "a.obj"}, {52.5, 34, 550}, {52.5, 34, 0}, {0, 1, 0},
     {{255, 0, 0}, {0, 0, 255}}},
    {"full", 47, 11, 11, true, true, {"E:\\My Pictures\\a b.jpg", "/tmp/x y/a b.ref", "C:\\z\\ c.obj"},
     {-20, -35, 18}, {40, 30, 0}, {0, 0, 1}, {{128, 7, 255}, {1, 254, 0}}},
    {"referee_only", 6, 0, 2, true, false, {"p.bmp", "p.ref", "p.obj"}, {52.5, -40, 12}, {52.5, 34, 0.5},
     {0, 0, 1}, {{0, 0, 0}, {255, 255, 255}}},
    // The view straight along +y: its rotation's axis lies in the ground plane.
    {"horizontal", 1, 1, 0, false, true, {"h.gif", "h.ref", "h.obj"}, {52.5, -40, 0}, {52.5, 34, 0},
     {0, 0, 1}, {{10, 20, 30}, {40, 50, 60}}},
};

struct Built {
  std::string ref, obj, scene, vrml, json;
};

// Resets the state and fills the globals from the case and rng. Each value goes into the JSON as
// it is stored, so both writers format the very same doubles.
Built build(const Case& c, std::mt19937_64& rng) {
  reset_app_state();
  // With reference points the field is 100 x 64.5, otherwise 105 x 68, so both sizes reach the
  // writers. build_field_model runs after the size is set, and its landmarks are the ones written
  // at 298.
  FieldModel.field_width = c.refs ? 100.0 : 105.0;
  FieldModel.field_length = c.refs ? 64.5 : 68.0;
  build_field_model();
  std::vector<std::string> refs, teamA, teamB, teamAWorld, teamBWorld, landmarks;
  ref_count = c.refs;
  for (int i = 0; i < c.refs; ++i) {
    ref_world[i] = {anyDouble(rng), anyDouble(rng), anyDouble(rng)};
    ref_image[i] = {anyDouble(rng), anyDouble(rng)};
    refs.push_back(list(std::vector<std::string>{number(ref_world[i].x), number(ref_world[i].y),
                                                 number(ref_world[i].z), number(ref_image[i].x),
                                                 number(ref_image[i].y)}));
  }
  ObjectPointsRecord& o = ObjectPoints;
  o.team_a_count = c.teamA;
  o.team_b_count = c.teamB;
  for (int i = 0; i < c.teamA; ++i) {
    o.team_a_image[i] = {anyDouble(rng), anyDouble(rng)};
    // Player world points always get z 0.0; only x and y are random.
    o.team_a_world[i] = {anyDouble(rng), anyDouble(rng), 0.0};
    teamA.push_back(point(o.team_a_image[i]));
    teamAWorld.push_back(point(o.team_a_world[i]));
  }
  for (int i = 0; i < c.teamB; ++i) {
    o.team_b_image[i] = {anyDouble(rng), anyDouble(rng)};
    o.team_b_world[i] = {anyDouble(rng), anyDouble(rng), 0.0};
    teamB.push_back(point(o.team_b_image[i]));
    teamBWorld.push_back(point(o.team_b_world[i]));
  }
  o.referee_present = c.referee;
  o.ball_present = c.ball;
  // Referee and ball points are drawn even when absent. This keeps the number of rng draws per
  // case independent of the flags; the JSON writes null for absent ones.
  o.referee_image = {anyDouble(rng), anyDouble(rng)};
  o.ball_image = {anyDouble(rng), anyDouble(rng)};
  o.referee_world = {anyDouble(rng), anyDouble(rng), 0.0};
  o.ball_world = {anyDouble(rng), anyDouble(rng), 0.0};
  for (const Point3& p : FieldModel.landmarks) landmarks.push_back(point(p));

  // height_angle differs per case: 0.4 for "empty", and 0.4 + 47/100 = 0.87 for "full".
  VrmlScene scene{.team_a_count = c.teamA,
                  .team_a_positions = o.team_a_world,
                  .team_b_count = c.teamB,
                  .team_b_positions = o.team_b_world,
                  .ball_present = o.ball_present,
                  .ball_position = o.ball_world,
                  .referee_present = o.referee_present,
                  .referee_position = o.referee_world,
                  .eye = c.eye,
                  .target = c.target,
                  .up = c.up,
                  .height_angle = 0.4 + c.refs / 100.0,
                  .landmarks = FieldModel.landmarks};
  // A C array member cannot be initialized from another array, so the shirt colours are copied in
  // after construction.
  std::copy(c.shirts[0], c.shirts[0] + 3, scene.team_a_shirt);
  std::copy(c.shirts[1], c.shirts[1] + 3, scene.team_b_shirt);
  // uint8_t promotes to int in std::to_string, so bytes print as numbers: {128,7,255} gives
  // "[128,7,255]".
  auto bytes = [](const uint8_t* s) {
    return list(std::vector<std::string>{std::to_string(s[0]), std::to_string(s[1]), std::to_string(s[2])});
  };
  std::vector<std::string> sceneNames;
  for (const auto& n : c.scene) sceneNames.push_back(quoted(n));
  std::ostringstream json;
  json << "{\"name\":" << quoted(c.name) << ",\"ref\":" << list(refs)
       << ",\"width\":" << number(FieldModel.field_width) << ",\"length\":" << number(FieldModel.field_length)
       << ",\"team_a\":" << list(teamA) << ",\"team_b\":" << list(teamB)
       << ",\"referee\":" << (c.referee ? point(o.referee_image) : "null")
       << ",\"ball\":" << (c.ball ? point(o.ball_image) : "null") << ",\"scene\":" << list(sceneNames)
       << ",\"vrml\":{\"landmarks\":" << list(landmarks) << ",\"shirt_a\":" << bytes(c.shirts[0])
       << ",\"shirt_b\":" << bytes(c.shirts[1]) << ",\"team_a\":" << list(teamAWorld)
       << ",\"team_b\":" << list(teamBWorld)
       << ",\"referee\":" << (c.referee ? point(o.referee_world) : "null")
       << ",\"ball\":" << (c.ball ? point(o.ball_world) : "null") << ",\"eye\":" << point(c.eye)
       << ",\"target\":" << point(c.target) << ",\"up\":" << point(c.up)
       << ",\"height_angle\":" << number(scene.height_angle) << "}}";
  // The four texts are produced by the application's writers from the globals just filled. The
  // scene writer gets the case's three names in order.
  return {format_ref_text(), format_obj_text(), format_scene_text(c.scene[0], c.scene[1], c.scene[2]),
          format_vrml_text(scene), json.str()};
}

// 16 is the length of the prefix "   orientation  ". The four numbers after it, which are the
// rotation's axis and angle, are read from the rest of that line.
std::vector<double> orientationOf(const std::string& vrml) {
  const size_t at = vrml.find("   orientation  ");
  std::istringstream line(vrml.substr(at + 16, vrml.find('\n', at) - at - 16));
  std::vector<double> v(4);
  for (double& x : v) line >> x;
  return v;
}

// Cuts from the prefix up to, but not including, the line's newline, so everything else in both
// files is compared byte for byte.
std::string withoutOrientation(const std::string& vrml) {
  const size_t at = vrml.find("   orientation  ");
  return vrml.substr(0, at) + vrml.substr(vrml.find('\n', at));
}

TEST_F(AppTest, WritersMatchPythonPrintf) {
  const std::string folder = apptest::freshFolder("writers");
  // All cases share one generator, so each case's values depend on the cases drawn before it.
  // Reordering kCases changes every later value.
  std::mt19937_64 rng(20261214);
  std::vector<Built> built;
  std::string json = "[";
  for (const Case& c : kCases) {
    built.push_back(build(c, rng));
    json += (json.size() > 1 ? "," : "") + built.back().json;
  }
  apptest::writeFile(folder + "/cases.json", json + "]");
  // writers.py writes NAME.ref, .obj, .cen and .wrl into the folder. ASSERT stops before reading
  // files that a failed run did not write.
  ASSERT_EQ(apptest::runPython("writers.py", folder + "/cases.json " + folder), 0);
  for (size_t i = 0; i < built.size(); ++i) {
    const std::string base = folder + "/" + kCases[i].name;
    SCOPED_TRACE(kCases[i].name);
    EXPECT_EQ(built[i].ref, readFile(base + ".ref"));
    EXPECT_EQ(built[i].obj, readFile(base + ".obj"));
    EXPECT_EQ(built[i].scene, readFile(base + ".cen"));
    const std::string python = readFile(base + ".wrl");
    EXPECT_EQ(withoutOrientation(built[i].vrml), withoutOrientation(python));
    const auto ours = orientationOf(built[i].vrml), theirs = orientationOf(python);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(ours[k], theirs[k], 1e-9) << k;
  }
}

// Format, parse, reset, apply, then format again must give identical text. The reset at 384 means
// the second format can come only from the parsed files.
TEST_F(AppTest, PointFilesRoundTripExactly) {
  std::mt19937_64 rng(7);
  for (const Case& c : kCases) {
    build(c, rng);
    const std::string ref = format_ref_text(), obj = format_obj_text();
    ReferenceFile r;
    ObjectFile o;
    std::string problem;
    ASSERT_TRUE(parse_ref_text(ref, &r, &problem)) << problem;
    ASSERT_TRUE(parse_obj_text(obj, &o, &problem)) << problem;
    reset_app_state();
    apply_ref_file(r);
    apply_obj_file(o);
    EXPECT_EQ(format_ref_text(), ref);
    EXPECT_EQ(format_obj_text(), obj);
    // Also checks that the sign of each parsed x, negative zero included, matches what ref_world
    // holds after apply_ref_file.
    for (int i = 0; i < r.count; ++i) EXPECT_EQ(std::signbit(r.world[i].x), std::signbit(ref_world[i].x));
  }
}

}  // namespace
