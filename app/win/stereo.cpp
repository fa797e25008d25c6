// The "3D Stereo Scene" window's drawing: one view per eye, each into its
// own back buffer of a quad-buffered canvas.
#include <windows.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include "app/app_state.h"
#include "app/view_3d.h"
#include "app/win/scene_3d.h"
#include "field/measures.h"
#include "kux/kux.h"
#include "kux/win/kuxwin_classes.h"

void init_stereo_gl() {
  set_scene_gl_state();
  set_stereo_frustum(scene_viewport[2], scene_viewport[3], camera_field_of_view());
  set_view_from_camera();
}

void set_stereo_eye_view(unsigned buffer) {
  const EyeView e = stereo_eye_view(buffer == GL_BACK_RIGHT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(e.left, e.right, e.bottom, e.top, e.near_plane, e.far_plane);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(e.eye.x, e.eye.y, e.eye.z, e.target.x, e.target.y, e.target.z, e.up.x, e.up.y, e.up.z);
}

bool stereo_available() {
  KuxElement* canvas = stereo_window.canvas;
  return canvas && KuxGetAttribute(canvas, "WID") && !KuxGetAttribute(canvas, "ERROR");
}

void draw_scene_stereo() {
  KuxGLMakeCurrent(stereo_window.canvas);
  enable_scene_lighting();  // flat-shaded: init_stereo_gl's shading stays
  for (bool rightEye : {true, false}) {
    const bool leftBuffer = rightEye == left_buffer_shows_right_eye();
    glDrawBuffer(leftBuffer ? GL_BACK_LEFT : GL_BACK_RIGHT);
    set_stereo_eye_view(rightEye ? GL_BACK_RIGHT : GL_BACK_LEFT);
    glViewport(0, 0, image_width, image_height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw_scene_of(stereo_window, 1, kSceneLineColour);
    glDisable(GL_POLYGON_SMOOTH);
    draw_figures(0, team_colors[0], team_colors[1]);
  }
  KuxGLSwapBuffers(stereo_window.canvas);
  glFlush();
}

// Nothing at all without stereo buffers: the canvas's context cannot hold
// the two eyes.
void redraw_stereo_window() {
  if (!image_loaded || !stereo_available()) return;
  KuxGLMakeCurrent(stereo_window.canvas);
  if (!scene_ready) return clear_and_show(stereo_window.canvas);
  make_window_textures(stereo_window);
  draw_scene_stereo();
}
