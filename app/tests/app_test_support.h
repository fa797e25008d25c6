// Test support for the application core: the toolkit's headless driver, a
// "filedlg" class that answers from the script, a drawing table that
// records what the core asks for, the windows the core addresses, and a
// digest of the whole state for "nothing changed" checks.
#pragma once

#include <string>
#include <vector>

#include "app/app_state.h"
#include "kux/tests/kux_test_driver.h"

namespace apptest {

// The next file dialog's answer: STATUS and VALUE.
void answerFileDialog(int status, const std::string& value);
// "TITLE|DIALOGTYPE|FILE|FILTER|FILTERINFO|EXTFILTER" of every file dialog shown.
std::vector<std::string>& fileDialogs();

// Calls of the drawing table in order: "main_view", "main_picture", "scene",
// "stereo", "diagram", "init_scene", "current:<canvas>", "view", "pixels".
std::vector<std::string>& drawLog();
// What read_view and read_scene_pixels give back.
struct ViewAnswer {
  double projection[16];
  double modelview[16];
  int viewport[4];
};
ViewAnswer& viewAnswer();
// Pixels read_scene_pixels gives (interleaved RGB); empty means failure.
std::vector<unsigned char>& scenePixels();

// Everything a failed load must leave as it was.
std::string stateDigest();

// A fresh empty folder under the test's work folder.
std::string freshFolder(const std::string& name);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// Runs a command through the shell; its exit status.
int run(const std::string& command);
// Runs the oracle Python with a script from the tests folder and arguments.
int runPython(const std::string& script, const std::string& arguments);

}  // namespace apptest

// Every application test: toolkit open on the headless driver, the state at
// its start values, the windows built and the callbacks registered.
class AppTest : public KuxTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};
