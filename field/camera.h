// The camera of the display picture, from reference points: a linear 3x4
// projective matrix (camera_matrix) and a constrained pinhole camera
// (refined_camera_matrix, camera_pose) found by a damped Newton search over
// the camera position. Pixels are display-picture pixels (origin lower left,
// y up); the principal point is (drawn_width / 2, drawn_height / 2).
// The routines share process-wide work state: one thread, not re-entrant.
#pragma once

#include "field/field_model.h"

// P maps (X, Y, Z, 1) to (u s, v s, s); rows of 4 doubles. All zero until a
// camera is first computed. Its columns 0, 1 and 3 form the pitch-plane
// homography.
extern double camera_matrix[12];
// R maps (X, Y, Z, 1) to (u w, v w, w), w the depth along the view (> 0 in
// front): the pinhole camera with square pixels and centred principal point.
extern double refined_camera_matrix[12];

struct CameraPose {
  Point3 position;  // refined camera centre, metres
  Point3 side;      // unit vector, up x view
  Point3 up;        // second row of R before the principal point; length = focal length in pixels
  Point3 view;      // unit viewing direction, towards the pitch point at the picture centre
};
extern CameraPose camera_pose;

// The objective routine of camera_minimize: writes the curvature matrix
// (GaussMatrix13 layout) and the gradient at a, returns the objective.
using CameraObjective = double (*)(const double* a, double* alpha, double* beta,
                                   Point3 extra, int points);

// The linear estimate of P (not yet normalised) from n pairs (1..47).
// Returns gauss_solve's status: 0 solved, otherwise P is left unchanged.
int camera_dlt(int n, const Point3* world, const Point2* image, double P[12]);

// The camera for pairs that all lie on the ground (z = 0): the pitch-plane
// homography fitted to them, completed to a pinhole camera with square pixels,
// the principal point at the picture centre and the camera above the pitch in
// front of the points. Pairs off the ground are not used. Returns 1 with P
// written (scaled so that its third row maps the ground points' centroid to
// 1, as camera_dlt does for its centroid), 0 when no camera fits.
int camera_from_ground_points(int n, const Point3* world, const Point2* image, double P[12]);

// Writes out = (X, Y, s) with P (X, Y, 0, 1) = s (u, v, 1). Returns
// gauss_solve's status; out is left unchanged when it is not 0 (a ray
// parallel to the ground).
int back_project_to_field(const double P[12], Point2 image_point, double out[3]);

// The whole estimate from n pairs: P, R, camera_pose, View3D.pivot and
// View3D.camera_pivot. Pairs that are coplanar, or coplanar but for one
// point, or whose linear system is singular, go through
// camera_from_ground_points. Returns 1 when a finite
// camera was stored; 0 when none results, and then nothing is changed.
int compute_camera(int n, const Point3* world, const Point2* image, double P[12], double R[12]);

// E(Pc): squared pixel error of the best pinhole camera at Pc looking at T,
// focal length and roll fitted linearly, over the first n pairs of
// ref_world / ref_image (during compute_camera: the pairs it was given).
double camera_error(Point3 Pc, Point3 T, int n);

// Numerical curvature (alpha) and gradient (beta) of camera_error at a
// (3 doubles, the camera position); returns E(a).
double camera_error_gradient(const double* a, double* alpha, double* beta, Point3 T, int n);

// One step of the damped Newton search over n (<= 13) parameters a.
// *lm_lambda == -2.0 starts a search, 0.0 ends it; otherwise one step, with
// lm_lambda divided by 10 on an accepted step and multiplied by 10 on a
// rejected one. Returns the best objective so far.
double camera_minimize(int n, double* a, double* lm_lambda, Point3 extra, int points,
                       CameraObjective fn);

// R and the axes of camera_pose for the camera at Pc looking at T.
void camera_refine_step(Point3 T, Point3 Pc, int n, double R[12]);
