// Pinhole camera from coplanar correspondences (world points on z = 0 and
// their pixels in the 320x240 processing picture): a closed-form estimate of
// rotation, translation, focal length and depth (coplanar two-stage method,
// no lens distortion), a retry for the handedness of the solution, then
// Levenberg-Marquardt fits of (f, Tz) and optionally of all seven parameters.
// The principal point is fixed at (160, 120); pixels are square.
// All records are process-wide: one thread, not re-entrant.
#pragma once

#include <cstdint>

// Most points one calibration takes.
constexpr int kMaxCalibrationPoints = 500;
// Principal point of the processing picture.
constexpr float kPrincipalX = 160.0f;
constexpr float kPrincipalY = 120.0f;

// Correspondences; world z is never read (the points lie on z = 0).
struct CalibrationData {
  int32_t count = 0;  // 1..500
  float xw[kMaxCalibrationPoints] = {};
  float yw[kMaxCalibrationPoints] = {};
  float zw[kMaxCalibrationPoints] = {};
  float Xf[kMaxCalibrationPoints] = {};  // image x, processing pixels
  float Yf[kMaxCalibrationPoints] = {};  // image y
};

// The camera: camera coordinates of world (x, y, z) are
// (r1 x + r2 y + r3 z + Tx, r4 x + r5 y + r6 z + Ty, r7 x + r8 y + r9 z + Tz).
struct CameraParametersRecord {
  float f = 0.0f;
  float Tx = 0.0f, Ty = 0.0f, Tz = 0.0f;
  float Rx = 0.0f, Ry = 0.0f, Rz = 0.0f;  // radians
  float r1 = 0.0f, r2 = 0.0f, r3 = 0.0f;
  float r4 = 0.0f, r5 = 0.0f, r6 = 0.0f;
  float r7 = 0.0f, r8 = 0.0f, r9 = 0.0f;
};
extern CameraParametersRecord CameraParameters;

// The last data passed in, and the centred image points derived from it.
extern CalibrationData calib_data;
extern float Xd[kMaxCalibrationPoints];
extern float Yd[kMaxCalibrationPoints];
extern float calib_r2[kMaxCalibrationPoints];
extern float calib_u[5];

// The message of a failed calibration, on the standard error stream.
extern const char* const kHandednessMessage;

// Calibrates from the data; the fit refines f and Tz. Returns 1, or 0 after
// printing kHandednessMessage when the focal length comes out negative or not
// finite both ways round (then CameraParameters hold the retry), and 0
// without a message for a count outside 1..500.
int calibrate_coplanar(CalibrationData data);
// The same, then a fit of all seven parameters.
int calibrate_coplanar_full(CalibrationData data);

// Pixel (u, v) of a world point through CameraParameters.
void project_world_to_image(float x, float y, float z, float* u, float* v);

// Rx, Ry, Rz from r1..r9, and r1..r9 from Rx, Ry, Rz.
void rotation_angles_from_matrix();
void rotation_matrix_from_angles();

// Least squares of M x = rhs in two (five) variables by the normal
// equations, M in rows of 2 (5) floats; x replaces rhs[0..1] (rhs[0..4]).
// lsq_solve_2 returns 0 and leaves rhs unchanged when the normal matrix's
// determinant is exactly 0; lsq_solve_5 returns the solver's status.
int lsq_solve_2(int n, const float* M, float* rhs);
int lsq_solve_5(int n, const float* M, float* rhs);

// The steps of the two entry operations, on calib_data and the records above.
void center_calibration_points();
void calib_solve_u();
void calib_rotation_translation();
void calib_complete_rotation();
void calib_estimate_f_tz();
int calib_optimize_f_tz();
int calib_optimize_full();
