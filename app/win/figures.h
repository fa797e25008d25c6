// The figures standing for the people and the ball in the 3D scene and over
// the picture, drawn with GLU quadrics into the current context, in the
// current frame (pitch metres, z up). Each leaves the matrix as it found it.
#pragma once

#include <cstdint>

#include "field/field_model.h"

// The referee's shirt: black, never changed.
extern const uint8_t referee_color[3];

// One person standing at the origin, 1.75 m tall, shirt in `shirt`.
void draw_person_figure(const uint8_t shirt[3]);
// A person at (x, y, 0) of each of the first `count` positions.
void draw_team_figures(int count, const Point3* positions, const uint8_t shirt[3]);
void draw_referee_figure(Point3 position);
// A sphere of 0.2 m resting on z of the position.
void draw_ball(Point3 position);
