// The 3D scene: textures and figures, the pitch drawn through the camera,
// the "3D Scene" and "3D Stereo Scene" windows and their navigation.
#pragma once

#include <cstdint>
#include <span>

#include "app/callbacks.h"

class Texture;
struct KuxElement;

// Builds the 3D menu bar and the two 3D windows and maps them (hidden).
void create_scene_windows();
// Guarded redraws of the two 3D windows.
void redraw_scene_window();
void redraw_stereo_window();
// Sets the current context up for looking through the calibrated camera.
void init_scene_gl();
// Draws the pitch with the current matrices: flag 1 the whole 3D scene,
// flag 0 the lines only, in the colour given.
void draw_scene(int flag, uint8_t red, uint8_t green, uint8_t blue);
// Draws the object figures; mode 1 through the camera over the picture.
// 1 when it drew.
int draw_figures(int mode, const uint8_t team_a[3], const uint8_t team_b[3]);
// The scene window's picture, drawn into the back buffer and read before
// any swap; 1 on success.
int read_scene_pixels(int width, int height, unsigned char* rgb);
// Deletes the textures made during the run.
void release_textures();
// Callback rows of the 3D windows and menus, in the order of the callback table.
std::span<const CallbackRow> scene_callbacks();

// ---- Drawing through the camera ---------------------------------------------
// The viewport (x, y, width, height) of the last scene set-up.
extern int scene_viewport[4];
// Depth test, sky colour and flat shading of the 3D windows; reads the
// viewport into scene_viewport.
void set_scene_gl_state();
// Loads the picture projection into the current context: a pitch point the
// camera sees at picture pixel (u, v) falls on window pixel (u, v). Runs
// update_camera first; 0, loading nothing, without a camera.
int load_picture_projection();
// Model-view identity, then the look-at of View3D's eye, target and up.
void load_view();

// ---- The two windows ----------------------------------------------------------
struct SceneWindow {
  KuxElement* dialog = nullptr;
  KuxElement* canvas = nullptr;
  int textures_made = 0;  // grass and boards exist in the canvas's context
  Texture* grass = nullptr;
  Texture* boards = nullptr;
};
extern SceneWindow scene_window;   // "3D Scene"
extern SceneWindow stereo_window;  // "3D Stereo Scene"

// Flag 1 of draw_scene with the window's textures (plain colours where a
// texture is missing).
void draw_scene_of(const SceneWindow& window, int flag, const uint8_t colour[3]);
// The window's textures, made in its context (current) on first use.
void make_window_textures(SceneWindow& window);

// The 3D windows draw their lines in white.
constexpr uint8_t kSceneLineColour[3] = {255, 255, 255};
// Lighting, smoothing, blending and texture modulation of the 3D windows.
void enable_scene_lighting();
// A window whose scene is not ready shows its clear colour.
void clear_and_show(KuxElement* canvas);

// Draws the mono window's scene into its back buffer; swaps when asked.
void draw_scene_mono(bool swap = true);

// ---- Stereo ---------------------------------------------------------------------
void init_stereo_gl();
// Projection and view of the eye drawn into `buffer` (GL_BACK_RIGHT: the
// right eye; any other: the left eye).
void set_stereo_eye_view(unsigned buffer);
void draw_scene_stereo();
// The stereo canvas has the stereo buffers it asked for.
bool stereo_available();
// What Make 3D Scene > Stereo says where the display grants no stereo visual.
constexpr const char* kNoStereoMessage =
    "This display offers no stereo: the stereo scene needs a display with stereo OpenGL "
    "(left and right buffers).";

// ---- Callbacks -------------------------------------------------------------------
int gerarmod_cb(KuxElement* self);
int gerarmodstr_cb(KuxElement* self);
int redraw_3D_cb(KuxElement* self);
int kany3D_cb(KuxElement* self, int key);
int redraw_3DStereo_cb(KuxElement* self);
int kany3Dstereo_cb(KuxElement* self, int key);
