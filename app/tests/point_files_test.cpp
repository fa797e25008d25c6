// Point files and the web page: bad files as a table (one message each, the
// whole state unchanged), every truncation, failed saves that keep the old
// file, and the page read back by html.parser and checked by tidy.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "app/file_access.h"
#include "app/point_files.h"
#include "app/tests/app_test_support.h"
#include "field/camera.h"
#include "field/shell_view.h"
#include "field/tests/pitch_renderer.h"

namespace {

using apptest::readFile;
using apptest::writeFile;

// A state worth keeping: reference and object points, a camera, names.
void someState() {
  // Gives the reference points, object points, camera matrix and both file names distinct
  // contents, so a command that overwrote any of them before refusing would change the stateDigest
  // taken around it.
  ref_count = 2;
  ref_world[0] = {0, 0, 0}, ref_image[0] = {10, 20};
  ref_world[1] = {105, 68, 0}, ref_image[1] = {300, 200};
  ObjectPoints.team_a_count = 1;
  ObjectPoints.team_a_image[0] = {5, 6};
  ObjectPoints.ball_present = 1;
  ObjectPoints.ball_image = {7, 8};
  // Entries become 0.5, 1.5 … 11.5, so none of the twelve is zero.
  for (int i = 0; i < 12; ++i) camera_matrix[i] = i + 0.5;
  ref_file_name = "old.ref";
  obj_file_name = "old.obj";
}

// One row of a table of refused inputs. The label goes to SCOPED_TRACE so that a failure names its
// row.
struct BadFile {
  const char* label;
  const char* bytes;  // nullptr: the file does not exist
};

// Runs one refused load. It writes the row's bytes (or no file), records the digest, answers the
// next file dialog with code 0 and the path, and runs the command. It then expects exactly one
// "Error" box whose text contains the path, and an unchanged digest.
void expectRefused(int (*command)(KuxElement*), const char* suffix, const BadFile& bad) {
  SCOPED_TRACE(bad.label);
  const std::string path = std::string(TELVANO_TEST_WORK_DIR) + "/bad" + suffix;
  // Removing the file first means the "missing" row cannot find a file left behind by the previous
  // row.
  remove(path.c_str());
  if (bad.bytes) writeFile(path, bad.bytes);
  const std::string before = apptest::stateDigest();
  // Cleared after the digest and before the command, so only this command's message is counted.
  ktd::messageBoxes().clear();
  apptest::answerFileDialog(0, path);
  command(nullptr);
  ASSERT_EQ(ktd::messageBoxes().size(), 1u);
  EXPECT_EQ(ktd::messageBoxes()[0].title, "Error");
  EXPECT_NE(ktd::messageBoxes()[0].text.find(path), std::string::npos) << ktd::messageBoxes()[0].text;
  EXPECT_EQ(apptest::stateDigest(), before);
}

TEST_F(AppTest, BadReferenceFilesChangeNothing) {
  // A single point whose first coordinate is a 5000-digit word. The row expects it to be refused
  // even though every character is a digit.
  const std::string longWord = "1\n" + std::string(5000, '1') + " 0 0 1 2\n";
  // A good file has a count line, one line of five numbers per point (world x y z, then image u
  // v), and an optional line with two dimensions. The rows break the count, a point or the
  // dimensions in turn. In "binary" the explicit NUL ends the C string, so only three control
  // bytes reach the file.
  const BadFile kBad[] = {
      {"missing", nullptr},
      {"empty", ""},
      {"count -1", "-1\n105 68"},
      {"count 48", "48\n"},
      {"count 3.0", "3.0\n"},
      {"count letters", "three\n"},
      {"short list", "2\n0 0 0 1 2\n"},
      {"short point", "1\n0 0 0 1\n"},
      {"nan", "1\nnan 0 0 1 2\n105 68"},
      {"inf", "1\n0 inf 0 1 2\n105 68"},
      {"letters", "1\n0 0 x 1 2\n105 68"},
      {"one dimension", "1\n0 0 0 1 2\n105"},
      {"dimension nan", "1\n0 0 0 1 2\n105 nan"},
      {"trailing text", "1\n0 0 0 1 2\n105 68 7"},
      {"long word", longWord.c_str()},
      {"binary", "\x01\x02\x03\0"},
  };
  someState();
  for (const BadFile& bad : kBad) {
    // The command clears scene_ready even when it then refuses the file, so starting each row at 0
    // keeps the digest comparison about the file alone.
    scene_ready = 0;  // the command always stops the 3D windows first
    expectRefused(load_refpto_cb, ".ref", bad);
  }
}

TEST_F(AppTest, BadObjectFilesChangeNothing) {
  // A good object file holds a team A count and its points, a team B count and its points, a
  // referee flag (0 or 1) with a point when set, and a ball flag with a point when set. The rows
  // break each of these in turn.
  const BadFile kBad[] = {
      {"missing", nullptr},
      {"empty", ""},
      {"team A -1", "-1\n0\n0\n0\n"},
      {"team A 12", "12\n"},
      {"team B 12", "0\n12\n"},
      {"referee flag 2", "0\n0\n2\n0\n"},
      {"ball flag -1", "0\n0\n0\n-1\n"},
      {"no ball flag", "0\n0\n0\n"},
      {"short team", "2\n1 2\n"},
      {"nan point", "1\nnan 2\n0\n0\n0\n"},
      {"inf point", "0\n0\n1\n1 -inf\n0\n"},
      {"letters", "0\n0\n0\n1\nx y\n"},
      {"trailing text", "0\n0\n0\n0\n9\n"},
  };
  someState();
  for (const BadFile& bad : kBad) expectRefused(load_objpto_cb, ".obj", bad);
}

// Counts whitespace-separated words the same way operator>> reads them, so it can predict whether
// a prefix holds a complete file.
size_t wordCount(const std::string& text) {
  std::istringstream in(text);
  size_t n = 0;
  for (std::string w; in >> w;) ++n;
  return n;
}

TEST_F(AppTest, EveryTruncationIsRefusedOrComplete) {
  // No signs or exponents, so a cut word is still a number.
  const std::string ref = "3\n0 0 0 10 20\n105 0 0 300 20\n52.5 34 0 160 120\n100 64";
  const std::string obj = "2\n10 20\n30 40\n1\n5 6\n1\n7 8\n0\n";
  // Cuts stop one short of the full text. The last prefix, "…100 6", still has 18 words and is
  // expected to parse.
  for (size_t cut = 0; cut < ref.size(); ++cut) {
    const std::string text = ref.substr(0, cut);
    ReferenceFile r;
    std::string problem;
    const size_t words = wordCount(text);
    // Complete without the dimensions (105 x 68) or with both.
    EXPECT_EQ(parse_ref_text(text, &r, &problem), words == 16 || words == 18) << cut;
    // A prefix such as "…52.5 34 0 160 12" also has 16 words and must parse: 1 count plus 3 × 5
    // point words, with no dimension line. The width then falls back to 105.
    if (words == 16) {
      EXPECT_EQ(r.field_width, 105.0);
    }
  }
  // The object text is 12 words: 1+4+1+2+1+2+1. Dropping only the final newline keeps 12 and
  // parses; cutting into the last "0" leaves 11 and is refused.
  for (size_t cut = 0; cut < obj.size(); ++cut) {
    ObjectFile o;
    std::string problem;
    EXPECT_EQ(parse_obj_text(obj.substr(0, cut), &o, &problem), wordCount(obj.substr(0, cut)) == 12) << cut;
  }
}

TEST_F(AppTest, ReferenceFileLoadsAndComputesTheCamera) {
  // The ground landmarks a known camera sees: the load computes a camera.
  const pitch_test::Camera camera{.eye = {52.5, -40, 25}, .target = {52.5, 34, 0}, .focal = 800,
                                  .cx = 320, .cy = 240};
  std::string text;
  int count = 0;
  // Each chosen landmark is projected by the known camera, and its world and image coordinates
  // become one five-number line.
  for (int i : {0, 3, 6, 9, 12, 13, 14, 15, 27, 31}) {
    const Point3 p = FieldModel.landmarks[i];
    double u, v;
    ASSERT_TRUE(camera.project({p.x, p.y, p.z}, &u, &v));
    // %.16g writes 16 significant digits, so the parsed values stay close to the projected ones.
    text += format("%.16g %.16g %.16g %.16g %.16g\n", p.x, p.y, p.z, u, v);
    ++count;
  }
  const std::string path = std::string(TELVANO_TEST_WORK_DIR) + "/ten.ref";
  writeFile(path, format("%d\n", count) + text);
  // 640 × 480 is twice the camera's cx and cy.
  drawn_width = 640, drawn_height = 480;
  FieldModel.field_width = 90;
  scene_ready = 1;
  apptest::answerFileDialog(0, path);
  load_refpto_cb(nullptr);
  EXPECT_TRUE(ktd::messageBoxes().empty());
  EXPECT_EQ(ref_count, count);
  EXPECT_EQ(FieldModel.field_width, 105.0);  // no dimension line
  EXPECT_EQ(FieldModel.landmarks[6].x, 105.0);
  EXPECT_EQ(scene_ready, 0);
  EXPECT_TRUE(camera_known());
  EXPECT_EQ(show_diagram_marks, 1);
  EXPECT_EQ(ref_file_name, path);
  // The fixture records each dialog request as '|'-separated fields.
  EXPECT_EQ(apptest::fileDialogs().at(0), "Load Reference Points|OPEN||*.ref|Reference Points Files|");
  EXPECT_EQ(apptest::drawLog(), std::vector<std::string>{"current:main"});
}

TEST_F(AppTest, CancelledDialogsChangeNothing) {
  someState();
  const std::string before = apptest::stateDigest();
  // A -1 answer to each command's dialog must leave the state untouched and show no message.
  for (auto command : {load_objpto_cb, save_refpto_cb, save_objpto_cb, export_html_cb}) {
    apptest::answerFileDialog(-1, "ignored");
    command(nullptr);
  }
  apptest::answerFileDialog(1, "new.obj");  // opening needs an existing file
  load_objpto_cb(nullptr);
  EXPECT_EQ(apptest::stateDigest(), before);
  EXPECT_TRUE(ktd::messageBoxes().empty());
}

TEST_F(AppTest, FailedSavesKeepTheOldFile) {
  const std::string folder = apptest::freshFolder("saves");
  const std::string path = folder + "/kept.ref";
  writeFile(path, "old content");
  someState();
  // A write that fails part way (the file-size limit of a child process).
  const pid_t child = fork();
  if (child == 0) {
    // With SIGXFSZ ignored, the oversized write returns an error instead of killing the child.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {.rlim_cur = 8, .rlim_max = 8};
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool saved = save_text_file(path, format_ref_text());
    // The exit code carries the verdict: 0 only when the save reported failure with exactly one
    // message. _exit keeps the child from running the parent's exit handlers.
    _exit(!saved && ktd::messageBoxes().size() == 1 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The partial write in the child must not have touched the named file.
  EXPECT_EQ(readFile(path), "old content");

  // Names the save must refuse with one message naming them: a path through a missing folder, an
  // existing directory, and a character device.
  struct {
    const char* label;
    std::string name;
  } const kRefused[] = {
      {"no such folder", folder + "/no/such/folder.ref"},
      {"a folder", folder},
      {"a device", "/dev/null"},
  };
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.label);
    ktd::messageBoxes().clear();
    apptest::answerFileDialog(1, c.name);
    save_refpto_cb(nullptr);
    ASSERT_EQ(ktd::messageBoxes().size(), 1u);
    EXPECT_NE(ktd::messageBoxes()[0].text.find(c.name), std::string::npos);
  }
  // After the refused save, /dev/null must still be a character device, not a file put in its
  // place.
  struct stat device;
  ASSERT_EQ(stat("/dev/null", &device), 0);
  EXPECT_TRUE(S_ISCHR(device.st_mode));

  // A good save replaces the file through a link and leaves nothing beside it.
  ASSERT_EQ(symlink("kept.ref", (folder + "/link.ref").c_str()), 0);
  ktd::messageBoxes().clear();
  apptest::answerFileDialog(0, folder + "/link.ref");
  save_refpto_cb(nullptr);
  EXPECT_TRUE(ktd::messageBoxes().empty());
  EXPECT_EQ(readFile(path), format_ref_text());
  struct stat link;
  ASSERT_EQ(lstat((folder + "/link.ref").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  size_t files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder)) ++files;
  // Two entries, kept.ref and link.ref, mean no temporary file was left in the folder.
  EXPECT_EQ(files, 2u);
}

// Every name the file system takes saves: the temporary file beside it fits
// too. One byte more and the save is refused with a message.
TEST_F(AppTest, LongestFileNamesSave) {
  // Each name is length-4 'n's plus ".ref", so it is exactly length characters long. With a limit
  // of 255, the names run from 247 to 255 characters.
  const std::string folder = apptest::freshFolder("long names");
  const long most = pathconf(folder.c_str(), _PC_NAME_MAX);
  ASSERT_GT(most, 8);
  for (long length : {most - 8, most - 7, most - 6, most - 1, most}) {
    SCOPED_TRACE(length);
    const std::string path = folder + "/" + std::string(size_t(length) - 4, 'n') + ".ref";
    ktd::messageBoxes().clear();
    EXPECT_TRUE(save_text_file(path, "0\n105 68"));
    EXPECT_TRUE(ktd::messageBoxes().empty());
    EXPECT_EQ(readFile(path), "0\n105 68");
  }
  // most+1 characters is one over the file system's limit, so this save must fail with one
  // message.
  EXPECT_FALSE(save_text_file(folder + "/" + std::string(size_t(most) + 1, 'n'), "x"));
  EXPECT_EQ(ktd::messageBoxes().size(), 1u);
  size_t files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder)) ++files;
  // Five entries are the five saved names, one for each length tried.
  EXPECT_EQ(files, 5u);  // no temporary file left behind
}

TEST_F(AppTest, WebPageEscapesThePathAndKeepsTheAccents) {
  // The path contains &, <, > and double quotes to be escaped. The backslashes and blanks are
  // expected unchanged in the attribute.
  const std::string path = "E:\\Fotos & <jogos> \"final\"\\a b.jpg";
  const std::string page = format_html_page(path);
  EXPECT_NE(page.find("a dist&acirc;ncia entre eles\n"), std::string::npos);
  EXPECT_NE(page.find("(ou entre as paralelas &agrave; linha de fundo passando por eles).\n"), std::string::npos);
  EXPECT_NE(page.find("value=\"E:\\Fotos &amp; &lt;jogos&gt; &quot;final&quot;\\a b.jpg\">\n"),
            std::string::npos);
  // 13 is the length of "</applet><hr>". The page ends there with no trailing newline.
  EXPECT_EQ(page.substr(page.size() - 13), "</applet><hr>");
}

TEST_F(AppTest, WebPageReadsBackAndPassesTidy) {
  const std::string folder = apptest::freshFolder("html");
  struct {
    const char* label;
    bool camera;
  } const kCases[] = {{"no camera", false}, {"camera", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    // Either all zeros or signed values with many digits, such as (0 - 5.5) × 123.456789 / 7 ≈
    // -97.0017.
    for (int i = 0; i < 12; ++i) camera_matrix[i] = c.camera ? (i - 5.5) * 123.456789 / 7.0 : 0.0;
    image_path = "Z:\\tmp\\My Pictures\\jogo & \"final\" <1>.jpg";
    const std::string page = folder + "/page.html";
    apptest::answerFileDialog(1, page);
    export_html_cb(nullptr);
    EXPECT_EQ(apptest::fileDialogs().back(), "Export HTML|SAVE||*.html|HTML Files - HTML|");
    // The script parses the page and writes its parameters. The filename comes back unescaped,
    // then nine values taken from camera_matrix entries 0, 1, 3, 4, 5, 7, 8, 9 and 11, in that
    // order, each formatted as %30.20f.
    ASSERT_EQ(apptest::runPython("html_check.py", page + " > " + folder + "/params.txt"), 0);
    std::string expected = "filename=" + image_path + "\n";
    const char* names[] = {"a11", "a12", "a13", "a21", "a22", "a23", "a31", "a32", "a33"};
    const int columns[] = {0, 1, 3, 4, 5, 7, 8, 9, 11};
    for (int k = 0; k < 9; ++k)
      expected += std::string(names[k]) + "=" + format("%30.20f", camera_matrix[columns[k]]) + "\n";
    EXPECT_EQ(readFile(folder + "/params.txt"), expected);
    if (!c.camera) {
      // Zero under %30.20f is 8 blanks, "0." and 20 zeros: 30 characters.
      EXPECT_NE(readFile(page).find("value=\"        0.00000000000000000000\""), std::string::npos);
    }
    // tidy must report exactly these three warnings; any other warning or error changes the text.
    apptest::run("tidy -q -e " + page + " > " + folder + "/tidy.txt 2>&1");
    EXPECT_EQ(readFile(folder + "/tidy.txt"),
              "line 1 column 1 - Warning: missing <!DOCTYPE> declaration\n"
              "line 2 column 1 - Warning: inserting implicit <body>\n"
              "line 7 column 1 - Warning: <applet> element removed from HTML5\n");
  }
}

}  // namespace
