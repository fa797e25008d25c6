// The 3D scene: textures and figures, the pitch drawn through the camera,
// the "3D Scene" and "3D Stereo Scene" windows and their navigation.
#pragma once

#include <cstdint>
#include <span>

#include "app/callbacks.h"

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
