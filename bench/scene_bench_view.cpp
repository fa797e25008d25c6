// The main view's stand-in for the scene benchmark (winelib: OpenGL through
// Wine): the display picture drawn at its own size and swapped, as the main
// view draws it before its overlays.
#include <windows.h>
#include <GL/gl.h>

#include "app/app_state.h"
#include "kux/win/kuxwin_classes.h"

void bench_draw_main_picture() {
  KuxGLMakeCurrent(main_canvas);
  glViewport(0, 0, image_width, image_height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, image_width, 0, image_height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glRasterPos2i(0, 0);
  glDrawPixels(image_width, image_height, GL_RGB, GL_UNSIGNED_BYTE, display_image.data());
  KuxGLSwapBuffers(main_canvas);
  glFinish();
}

void bench_finish() { glFinish(); }
