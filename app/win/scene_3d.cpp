/*
 * Every scene entry point returns at once without drawing; draw_figures and read_scene_pixels
 * report 0, and scene_callbacks gives no rows.
 */
#include "app/win/scene_3d.h"

void create_scene_windows() {}
void redraw_scene_window() {}
void redraw_stereo_window() {}
void init_scene_gl() {}
void draw_scene(int, uint8_t, uint8_t, uint8_t) {}
int draw_figures(int, const uint8_t*, const uint8_t*) { return 0; }
int read_scene_pixels(int, int, unsigned char*) { return 0; }
void release_textures() {}
std::span<const CallbackRow> scene_callbacks() { return {}; }
