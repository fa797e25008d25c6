// The "3D Scene" and "3D Stereo Scene" windows: their trees, Make 3D Scene,
// the keys, the mono drawing and the snapshot's read-back.
#include <windows.h>
#include <GL/gl.h>

#include <cstring>
#include <string>

#include "app/app_state.h"
#include "app/view_3d.h"
#include "app/win/scene_3d.h"
#include "app/win/textures.h"
#include "field/measures.h"
#include "kux/kux.h"
#include "kux/win/kuxwin_classes.h"

// The mono and stereo windows' handles and texture state, filled in by createMonoWindow and
// createStereoWindow and read by every drawing function here and in the stereo drawing.
SceneWindow scene_window;
SceneWindow stereo_window;

namespace {

// A dialog counts as shown unless its VISIBLE attribute is missing or exactly "NO"; openWindow
// uses this to choose between focusing the window and showing it.
bool shown(KuxElement* dialog) {
  const char* visible = KuxGetAttribute(dialog, "VISIBLE");
  return visible && strcmp(visible, "NO") != 0;
}

// The part of a path after its last backslash or slash.
const char* baseName(const std::string& path) {
  // For "C:\games\match.cen" the cut is the last backslash, and the result points at "match.cen".
  // With no separator at all, the whole path is returned. The pointer is into path's own buffer,
  // so it holds only while that string is unchanged.
  const size_t cut = path.find_last_of("\\/");
  return path.c_str() + (cut == std::string::npos ? 0 : cut + 1);
}

// Make 3D Scene's common steps: show or focus the window, size it to the
// picture, title it after the scene file and make its context current.
void openWindow(const SceneWindow& window, const char* title) {
  InteractionMode = kModeNone;
  if (shown(window.dialog))
    KuxSetFocus(window.dialog);
  else
    KuxShow(window.dialog);
  // The canvas takes the picture's size, and the dialog's own RASTERSIZE is then cleared.
  KuxStoreAttributeF(window.canvas, "RASTERSIZE", "%dx%d", image_width, image_height);
  KuxSetAttribute(window.dialog, "RASTERSIZE", nullptr);
  KuxStoreAttributeF(window.dialog, "TITLE", "%s - %s", title, baseName(scene_file_name));
  // The context is made current last, so the GL set-up that showScene runs next acts on this
  // window's canvas.
  KuxGLMakeCurrent(window.canvas);
}

// Double buffered, and quad buffered when stereo is asked for. The 320x240 size only lasts until
// openWindow sets the picture's size.
KuxElement* canvasOf(const char* action, bool stereo) {
  KuxElement* canvas = KuxGLCanvas(action);
  KuxSetAttribute(canvas, "BUFFER", "DOUBLE");
  if (stereo) KuxSetAttribute(canvas, "STEREO", "YES");
  KuxSetAttribute(canvas, "RASTERSIZE", "320x240");
  KuxSetAttribute(canvas, "DEPTH_SIZE", "1");
  KuxSetAttribute(canvas, "BORDER", "NO");
  return canvas;
}

void createMonoWindow() {
  save_vrml_item = KuxItem("Save VRML", "save_vrml_cb");
  KuxSetHandle("mainMenu3d",
               KuxMenu(KuxSubmenu("File", KuxMenu(KuxItem("Save Results", "save_result_cb"), KuxSeparator(),
                                                  save_vrml_item, nullptr)),
                       nullptr));
  // The handler names given as strings here and below are looked up by name; kSceneCallbacks
  // supplies redraw_3D_cb and kany3D_cb.
  scene_canvas = canvasOf("redraw_3D_cb", false);
  scene_dialog = KuxDialog(KuxVbox(KuxHbox(KuxFill(), scene_canvas, KuxFill(), nullptr), KuxFill(),
                                   KuxHbox(KuxFill(), KuxButton("Save Image", "salva3D_cb"), KuxFill(), nullptr),
                                   KuxFill(), nullptr));
  KuxSetAttributes(scene_dialog, "RESIZE=NO, MENU=mainMenu3d, TITLE=\"3D Scene\", MAXBOX=NO, K_ANY=kany3D_cb");
  KuxMap(scene_dialog);
  scene_window = {.dialog = scene_dialog, .canvas = scene_canvas};
}

void createStereoWindow() {
  stereo_canvas = canvasOf("redraw_3DStereo_cb", true);
  stereo_dialog = KuxDialog(KuxVbox(KuxHbox(KuxFill(), stereo_canvas, KuxFill(), nullptr), nullptr));
  KuxSetAttributes(stereo_dialog, "RESIZE=NO, TITLE=\"3D Stereo Scene\", MAXBOX=NO, K_ANY=kany3Dstereo_cb");
  KuxMap(stereo_dialog);
  stereo_window = {.dialog = stereo_dialog, .canvas = stereo_canvas};
}

// Deleting a null pointer does nothing, so a window that never drew is fine here. Clearing
// textures_made makes the next make_window_textures build both textures again.
void releaseTextures(SceneWindow& window) {
  delete window.grass;
  delete window.boards;
  window.grass = window.boards = nullptr;
  window.textures_made = 0;
}

// The name-to-function rows for this file's callbacks, handed out by scene_callbacks.
const CallbackRow kSceneCallbacks[] = {
    {"gerarmod_cb", KuxCallbackOf(gerarmod_cb)},
    {"gerarmodstr_cb", KuxCallbackOf(gerarmodstr_cb)},
    {"redraw_3D_cb", KuxCallbackOf(redraw_3D_cb)},
    {"kany3D_cb", KuxCallbackOf(kany3D_cb)},
    {"redraw_3DStereo_cb", KuxCallbackOf(redraw_3DStereo_cb)},
    {"kany3Dstereo_cb", KuxCallbackOf(kany3Dstereo_cb)},
};

}  // namespace

void create_scene_windows() {
  createMonoWindow();
  createStereoWindow();
}

std::span<const CallbackRow> scene_callbacks() { return kSceneCallbacks; }

// textures_made makes this a no-op after the first call, so each window builds its pair once until
// release_textures.
void make_window_textures(SceneWindow& window) {
  if (window.textures_made) return;
  window.grass = grass_texture();
  window.boards = boards_texture();
  window.textures_made = 1;
}

void release_textures() {
  releaseTextures(scene_window);
  releaseTextures(stereo_window);
}

// Swaps a cleared back buffer, so the window shows blank until a scene is ready.
void clear_and_show(KuxElement* canvas) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  KuxGLSwapBuffers(canvas);
  glFlush();
}

// The lighting and blending state shared by the mono and stereo drawing. The source-alpha blend is
// what lets GL_POLYGON_SMOOTH soften polygon edges.
void enable_scene_lighting() {
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_POLYGON_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// redraw_scene_window calls this without an argument and the result is shown. read_scene_pixels
// passes false, so the frame stays in the back buffer to be read.
void draw_scene_mono(bool swap) {
  KuxGLMakeCurrent(scene_window.canvas);
  // The viewport is the picture's size, which is the canvas size openWindow set.
  glViewport(0, 0, image_width, image_height);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glShadeModel(GL_SMOOTH);
  enable_scene_lighting();
  draw_scene_of(scene_window, 1, kSceneLineColour);
  draw_figures(0, team_colors[0], team_colors[1]);
  if (!swap) return;
  KuxGLSwapBuffers(scene_window.canvas);
  glFlush();
}

// Does nothing without a picture. Before Make 3D Scene sets scene_ready, the window is only
// cleared.
void redraw_scene_window() {
  if (!image_loaded) return;
  KuxGLMakeCurrent(scene_window.canvas);
  if (!scene_ready) return clear_and_show(scene_window.canvas);
  make_window_textures(scene_window);
  draw_scene_mono();
}

// Returns 1 on a clean read. It returns 0 with no canvas, a width or height below 1, no current
// context, or a GL error during the read. rgb needs width*height*3 bytes; for 320x240 that is
// 230400.
int read_scene_pixels(int width, int height, unsigned char* rgb) {
  if (!scene_window.canvas || width < 1 || height < 1) return 0;
  KuxGLMakeCurrent(scene_window.canvas);
  if (!wglGetCurrentContext()) return 0;
  // Drains up to eight pending errors, so the check after glReadPixels reflects only the read.
  for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
  }
  // The back buffer holds nothing defined after a swap: draw, then read.
  if (image_loaded && scene_ready) {
    make_window_textures(scene_window);
    draw_scene_mono(false);
  } else {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  glReadBuffer(GL_BACK);
  // Alignment 1 keeps rows unpadded: a 321-pixel-wide row is 963 bytes, not rounded up to 964.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  const bool read = glGetError() == GL_NO_ERROR;
  KuxGLSwapBuffers(scene_window.canvas);  // the window shows what was saved
  return read ? 1 : 0;
}

namespace {

// Opens the window, fits the camera and draws the scene there; no more
// than the window when no camera fits.
void showScene(const SceneWindow& window, const char* title, void (*setUp)(), void (*redraw)()) {
  openWindow(window, title);
  // When no camera fits, the function returns before scene_ready is set and nothing is drawn.
  if (!update_camera()) return;
  setUp();
  InteractionMode = kModeNone;
  // Set before redraw, since both redraw functions only clear the window while scene_ready is 0.
  scene_ready = 1;
  redraw();
}

}  // namespace

int gerarmod_cb(KuxElement*) {
  if (image_loaded) showScene(scene_window, "3D Scene", init_scene_gl, redraw_scene_window);
  return KUX_DEFAULT;
}

int gerarmodstr_cb(KuxElement*) {
  if (!image_loaded) return KUX_DEFAULT;
  // stereo_available is false when the canvas has no native window or reports an ERROR attribute.
  if (!stereo_available()) {
    // Without a stereo visual there are no buffers to draw the eyes into;
    // the toolkit's words for that are a programmer's, not the user's.
    const char* error = KuxGetAttribute(stereo_window.canvas, "ERROR");
    // A missing ERROR text, or exactly "Stereo not implemented", gives kNoStereoMessage; any other
    // text is shown as it stands.
    const bool noVisual = !error || strcmp(error, "Stereo not implemented") == 0;
    KuxMessage("Error", noVisual ? kNoStereoMessage : error);
    return KUX_DEFAULT;
  }
  showScene(stereo_window, "3D Stereo Scene", init_stereo_gl, redraw_stereo_window);
  return KUX_DEFAULT;
}

int redraw_3D_cb(KuxElement*) {
  redraw_scene_window();
  return KUX_DEFAULT;
}

int redraw_3DStereo_cb(KuxElement*) {
  redraw_stereo_window();
  return KUX_DEFAULT;
}

// Each key works on its own window's context, whichever was current.
int kany3D_cb(KuxElement*, int key) {
  KuxGLMakeCurrent(scene_window.canvas);
  // apply_view_key returns false for keys it does not handle, leaving the view and the picture
  // unchanged.
  if (!apply_view_key(key, false)) return KUX_DEFAULT;
  load_view();
  redraw_scene_window();
  return KUX_DEFAULT;
}

int kany3Dstereo_cb(KuxElement*, int key) {
  // There is no load_view here, since draw_scene_stereo sets each eye's matrices itself through
  // set_stereo_eye_view.
  if (!apply_view_key(key, true)) return KUX_DEFAULT;
  redraw_stereo_window();
  return KUX_DEFAULT;
}
