// Read-back for the OpenGL canvas, timer, system value and file dialog
// tests (winelib; handles travel as void*).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "win_probe.h"

namespace probe {

struct PixelFormat {
  unsigned long flags;
  int colorBits, depthBits;
};
PixelFormat currentPixelFormat();  // the format of the current context's device
enum : unsigned long { PfdDoubleBuffer = 0x1, PfdStereo = 0x2 };
// Clears the current context's draw buffer and reads its pixel (0, 0).
Rgb clearAndRead(float red, float green, float blue);
std::array<int, 4> viewport();  // GL_VIEWPORT of the current context
bool hasCurrentContext();
void releaseContext();            // no context current
std::vector<Rgb> currentPalette(int first, int count);  // of the current context's device
Rgb screenPixel(int x, int y);  // of the X screen (ImageMagick's import)
Rect workArea();

// Answers the next file or folder dialog from a thread timer: types the name
// into the file field and presses OK (no name: presses OK as it stands), or
// presses Cancel; a message box that pops up meanwhile (an overwrite or
// create prompt) is counted and answered Yes.
struct DialogScript {
  std::string name{};
  bool cancel = false;
  int prompts = 0;
  std::string title{};  // of the dialog answered
  bool done = false;
  // Instead: a real click on the button of that name (name) in whatever
  // top-level window shows it.
  bool clickButton = false;
};
void answerDialog(DialogScript* script);
void stopAnswering();

// The folder browser this thread shows (null while none is shown), and what
// a user does with it. Labels are those its tree shows.
void* folderBrowser();
std::string selectedFolder(void* browser);  // "" when nothing is selected
// Scrolls the tree's item of that label into view, as a user would, and
// clicks it for real (SendInput: press and release). False without one.
bool clickFolder(void* browser, const std::string& label);
// Selects the tree's root by message, without input, as the browser may itself.
void selectTreeRoot(void* browser);
void pressOk(void* browser);
void pressCancel(void* browser);

}  // namespace probe

namespace probe {
void resize(void* w, int width, int height);  // SetWindowPos, position kept
}

namespace probe {
struct OsVersion {
  unsigned long platform, major, minor;
  std::string servicePack;
};
OsVersion osVersion();
void setEnvironment(const char* name, const char* value);  // NULL removes
}
