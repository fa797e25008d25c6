// The main view: the picture at its own size on main_canvas (OpenGL) with
// the overlays switched on: pitch lines through the camera, reference
// markers, object figures or markers, offside lines and the distance
// segment. Overlay points are display-picture pixels (origin lower left,
// y up) or pitch metres drawn through the camera. Every function draws into
// the current OpenGL context except the two redraws, which make
// main_canvas's current and swap its buffers.
#pragma once

#include <cstdint>

#include "field/field_model.h"

struct KuxElement;

// Picture and the overlays switched on; white while no picture is loaded.
void redraw_main_view();
// The same into the current context's back buffer, without the swap (what
// it drew can then be read back).
void draw_main_view();
// Picture and object figures only, with the matrices as they stand.
void redraw_main_picture();

// The interleaved RGB picture (bottom row first) from the canvas's lower
// left corner; the first stores width and height as the drawn size, the
// second draws at the stored size.
void draw_picture(const uint8_t* pixels, int width, int height);
void draw_picture_again(const uint8_t* pixels);

// Pixel overlays: diagonal yellow crosses at the reference points; upright
// crosses at the object points in their colours (ball grey, referee black).
void draw_reference_markers();
void draw_object_markers(const uint8_t team_a[3], const uint8_t team_b[3]);
// Camera overlays; nothing without a camera (fewer than 6 reference points).
void draw_field_lines_overlay();
void draw_offside_lines(int phase, Point2 first, Point2 second);
void draw_distance_overlay(int phase, Point2 first, Point2 second);

// Drawing-table slots: the canvas's context made current; the current
// context's matrices (column-major) and viewport.
void make_current(KuxElement* canvas);
void read_view(double projection[16], double modelview[16], int viewport[4]);
