// The two outputs of the "3D Scene" window: the results file (the pitch
// landmarks in view with their window coordinates) and the BMP snapshot.
//
// ".res": one line per landmark in view, in landmark order, each
// "%20.16g %20.16g %20.16g %20.16g %20.16g %20.16g \n": pitch x, y, z, then
// window x, y (origin lower left) and depth (0 near, 1 far) as gluProject
// gives them. A landmark is in view when its projection exists, vx <= x <
// viewport width, vy <= y < viewport height and 0 <= depth <= 1 (behind
// the eye or past the far plane is out).
#pragma once

#include <string>

// gluProject: object point through model-view and projection (column-major)
// to window coordinates; false when the clip w is 0.
bool project_point(const double object[3], const double modelview[16], const double projection[16],
                   const int viewport[4], double window[3]);

// The results text of the 47 landmarks seen through these matrices.
std::string format_res_text(const double projection[16], const double modelview[16],
                            const int viewport[4]);
// Writes the results of the current context's view (read through the
// drawing interface); false after a message when the file cannot be saved.
bool write_res_file(const std::string& name);
// Writes the scene window's picture, drawn_width x drawn_height pixels, as
// an uncompressed 24-bit BMP file; false after a message on any failure.
bool save_view_bmp(const std::string& name);

// File > "Save Results" and the "Save Image" button of the "3D Scene" window.
int save_result_cb(struct KuxElement* self);
int salva3D_cb(struct KuxElement* self);
