#include "app/win/figures.h"

#include <windows.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include <memory>

const uint8_t referee_color[3] = {0, 0, 0};

namespace {

constexpr uint8_t kSkin[3] = {227, 190, 131};
constexpr uint8_t kShoes[3] = {80, 80, 80};
constexpr uint8_t kShorts[3] = {255, 255, 255};
constexpr uint8_t kBall[3] = {244, 244, 244};
constexpr int kSlices = 40;

enum class Shape { Cylinder, Disk, Sphere };

// One part of the person: upright cylinders open at both ends from z to
// top, disks facing +z at z, the head a sphere centred at z.
struct FigurePart {
  const uint8_t* colour;  // null: the shirt
  Shape shape;
  double y, z, top, radius;
};

constexpr FigurePart kPersonParts[] = {
    {kShoes, Shape::Cylinder, -0.195, 0.0, 0.1, 0.11},   // shoe at -y
    {kSkin, Shape::Cylinder, -0.195, 0.1, 0.65, 0.11},   // leg at -y
    {kShoes, Shape::Cylinder, 0.195, 0.0, 0.1, 0.11},    // shoe at +y
    {kSkin, Shape::Cylinder, 0.195, 0.1, 0.65, 0.11},    // leg at +y
    {kShorts, Shape::Cylinder, 0.0, 0.65, 0.80, 0.25},   // shorts
    {nullptr, Shape::Cylinder, 0.0, 0.80, 1.45, 0.25},   // shirt
    {nullptr, Shape::Disk, 0.0, 1.45, 0.0, 0.25},        // shoulders
    {kSkin, Shape::Sphere, 0.0, 1.60, 0.0, 0.15},        // head
    {kSkin, Shape::Cylinder, -0.295, 0.55, 1.43, 0.09},  // arm at -y
    {kSkin, Shape::Disk, -0.295, 1.43, 0.0, 0.09},
    {kSkin, Shape::Cylinder, 0.295, 0.53, 1.41, 0.09},   // arm at +y, 2 cm lower
    {kSkin, Shape::Disk, 0.295, 1.41, 0.0, 0.09},
};

struct QuadricDeleter {
  void operator()(GLUquadric* q) const { gluDeleteQuadric(q); }
};
using Quadric = std::unique_ptr<GLUquadric, QuadricDeleter>;

void drawPart(GLUquadric* quadric, const FigurePart& part, const uint8_t shirt[3]) {
  const uint8_t* colour = part.colour ? part.colour : shirt;
  glColor3ub(colour[0], colour[1], colour[2]);
  glPushMatrix();
  glTranslated(0.0, part.y, part.z);
  switch (part.shape) {
    case Shape::Cylinder:
      gluCylinder(quadric, part.radius, part.radius, part.top - part.z, kSlices, 1);
      break;
    case Shape::Disk: gluDisk(quadric, 0.0, part.radius, kSlices, 1); break;
    case Shape::Sphere: gluSphere(quadric, part.radius, kSlices, kSlices); break;
  }
  glPopMatrix();
}

}  // namespace

void draw_person_figure(const uint8_t shirt[3]) {
  Quadric quadric(gluNewQuadric());
  if (!quadric) return;
  for (const FigurePart& part : kPersonParts) drawPart(quadric.get(), part, shirt);
}

void draw_team_figures(int count, const Point3* positions, const uint8_t shirt[3]) {
  for (int i = 0; i < count; ++i) {
    glPushMatrix();
    glTranslated(positions[i].x, positions[i].y, 0.0);
    draw_person_figure(shirt);
    glPopMatrix();
  }
}

void draw_referee_figure(Point3 position) { draw_team_figures(1, &position, referee_color); }

void draw_ball(Point3 position) {
  Quadric quadric(gluNewQuadric());
  if (!quadric) return;
  glColor3ub(kBall[0], kBall[1], kBall[2]);
  glPushMatrix();
  glTranslated(position.x, position.y, position.z + 0.2);
  gluSphere(quadric.get(), 0.2, kSlices, kSlices);
  glPopMatrix();
}
