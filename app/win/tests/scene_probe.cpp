/*
 * Test probes for the 3D scene that read and set the current OpenGL context's state and query Wine
 * windows by handle. Most functions are thin queries that work on whichever context is current, so
 * callers must make the scene's context current first. answerMessageBox is the exception: it
 * shares the awaited and box state with a thread timer, which watches for a dialog, records its
 * title and text, and closes it.
 */
#include "scene_probe.h"

#include <windows.h>
#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "testing/wine_wait.h"

namespace sceneprobe {

namespace {
HWND hwnd(void* w) { return static_cast<HWND>(w); }
}  // namespace

std::vector<unsigned> glErrors() {
  std::vector<unsigned> errors;
  // Drains at most eight queued errors, so the loop ends even if errors keep coming.
  for (GLenum e; errors.size() < 8 && (e = glGetError()) != GL_NO_ERROR;) errors.push_back(e);
  return errors;
}

void readView(double projection[16], double modelview[16], int viewport[4]) {
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  glGetIntegerv(GL_VIEWPORT, viewport);
}

void viewFromAbove() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The projection is reset before the orthographic box is applied, and the modelview is left as
  // identity, so later drawing starts untransformed.
  glOrtho(-60, 165, -75, 140, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void translate(double x, double y, double z) { glTranslated(x, y, z); }

void modelview(double m[16]) { glGetDoublev(GL_MODELVIEW_MATRIX, m); }

int unpackAlignment() {
  GLint a = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &a);
  return a;
}

std::string stateDigest() {
  GLfloat lineWidth, colour[4], ambient[4];
  GLint polygonMode[2], blendSrc, depthFunc, texture;
  GLboolean depthMask;
  glGetFloatv(GL_LINE_WIDTH, &lineWidth);
  glGetFloatv(GL_CURRENT_COLOR, colour);
  glGetLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glGetIntegerv(GL_POLYGON_MODE, polygonMode);
  glGetIntegerv(GL_BLEND_SRC, &blendSrc);
  glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  char text[512];
  // Joining every value into one string lets two GL states be compared with a single equality
  // check; the last eight enable flags print as bare digits in the order listed.
  snprintf(text, sizeof text, "%g|%g %g %g %g|%g %g %g %g|%d %d|%d|%d|%d|%d|%d%d%d%d%d%d%d%d", lineWidth,
           colour[0], colour[1], colour[2], colour[3], ambient[0], ambient[1], ambient[2], ambient[3],
           polygonMode[0], polygonMode[1], blendSrc, depthFunc, texture, depthMask,
           glIsEnabled(GL_BLEND), glIsEnabled(GL_LINE_SMOOTH), glIsEnabled(GL_POLYGON_SMOOTH),
           glIsEnabled(GL_DEPTH_TEST), glIsEnabled(GL_TEXTURE_2D), glIsEnabled(GL_LIGHTING),
           glIsEnabled(GL_COLOR_MATERIAL), glIsEnabled(GL_CULL_FACE));
  return text;
}

std::vector<uint8_t> textureLevel0(unsigned id, int* side) {
  glBindTexture(GL_TEXTURE_2D, id);
  GLint width = 0, height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  *side = width == height ? width : -1;
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  // Alignment 1 keeps rows unpadded: a 5-pixel row is 15 bytes, which the default alignment of 4
  // would pad to 16.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (!rgb.empty()) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  // Leaves texture 0 bound, whatever was bound before the call.
  glBindTexture(GL_TEXTURE_2D, 0);
  return rgb;
}

void clearBuffers() {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

std::vector<uint8_t> backBuffer(int width, int height) {
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Rows come back bottom row first, starting at the lower left corner.
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return rgb;
}

bool isTexture(unsigned id) { return glIsTexture(id) == GL_TRUE; }

void clientSize(void* window, int* width, int* height) {
  RECT r{};
  GetClientRect(hwnd(window), &r);
  *width = r.right, *height = r.bottom;
}

bool isVisible(void* window) { return IsWindowVisible(hwnd(window)); }

namespace {

// Non-null only while a box is being waited for; lookForBox clears it once a box is seen.
MessageBoxSeen* awaited;
winewait::Awaited box;

BOOL CALLBACK readBox(HWND w, LPARAM) {
  char name[16] = "";
  GetClassNameA(w, name, sizeof name);
  // Only a shown window of class #32770 counts; returning FALSE stops at the first one found.
  if (strcmp(name, "#32770") != 0 || !IsWindowVisible(w)) return TRUE;
  char title[256] = "", text[512] = "";
  GetWindowTextA(w, title, sizeof title);
  GetDlgItemTextA(w, 0xFFFF, text, sizeof text);
  awaited->title = title;
  awaited->text = text;
  awaited->seen = true;
  PostMessageA(w, WM_COMMAND, IDOK, 0);
  return FALSE;
}

// Fires every 50 ms only while this thread dispatches messages; each miss reports to box, and the
// timer is killed once a box is seen.
void CALLBACK lookForBox(HWND, UINT, UINT_PTR id, DWORD) {
  if (!awaited) return;
  EnumThreadWindows(GetCurrentThreadId(), readBox, 0);
  if (!awaited->seen) {
    box.missing();
    return;
  }
  KillTimer(nullptr, id);
  awaited = nullptr;
}

}  // namespace

// Call this before the code that shows the box, on the same thread; seen must outlive the wait.
void answerMessageBox(MessageBoxSeen* seen) {
  awaited = seen;
  box.start("a message box");
  SetTimer(nullptr, 0, 50, lookForBox);
}

}  // namespace sceneprobe
