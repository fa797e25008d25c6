// Read-back for the 3D scene's Wine tests (winelib): the current OpenGL
// context's state, windows and the answer to a message box. OpenGL is
// called only from here: the tests are plain C++, whose <GL/gl.h> does not
// declare Wine's calling convention. Window handles travel as void*.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sceneprobe {

// glGetError of the current context, all pending flags ORed into one list.
std::vector<unsigned> glErrors();
// Projection and model-view (column-major) and viewport of the current context.
void readView(double projection[16], double modelview[16], int viewport[4]);
void modelview(double m[16]);
// The whole pitch seen from above (orthographic), model-view identity.
void viewFromAbove();
void translate(double x, double y, double z);
int unpackAlignment();
// Whether the attribute groups draw_scene saves are as given by a digest of
// the state it changes.
std::string stateDigest();
// Level 0 of the texture as RGB rows, bottom row first; its side.
std::vector<uint8_t> textureLevel0(unsigned id, int* side);
bool isTexture(unsigned id);
// Clears colour (to black) and depth of the current context.
void clearBuffers();
// The current context's back buffer, RGB rows from the bottom.
std::vector<uint8_t> backBuffer(int width, int height);

// Client size.
void clientSize(void* window, int* width, int* height);
bool isVisible(void* window);

// The next message box is read and closed with OK from a thread timer.
struct MessageBoxSeen {
  std::string title, text;
  bool seen = false;
};
void answerMessageBox(MessageBoxSeen* seen);

}  // namespace sceneprobe
