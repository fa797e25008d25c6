/*
 * Writes the results file and the BMP snapshot of the 3D scene window. write_res_file reads the
 * current view matrices through the drawing interface and projects each landmark with
 * project_point, keeping only those inside the viewport and depth range. save_view_bmp reads the
 * scene pixels, splits them into three colour planes and saves them through replace_file. Both
 * callbacks make scene_canvas current first, so the view and pixels come from that window.
 */
#include "app/results_file.h"

#include <new>
#include <vector>

#include "app/app_state.h"
#include "app/drawing_port.h"
#include "app/file_access.h"
#include "app/file_dialog.h"
#include "field/shell_view.h"
#include "kux/kux.h"
#include "zm/zm_wholeimage.h"

namespace {

// out = m in, m column-major (GLU's order of operations, so results agree bit for bit).
void multiply(const double m[16], const double in[4], double out[4]) {
  // m[c * 4 + i] is row i of column c, so out[i] is row i of m times in.
  for (int i = 0; i < 4; ++i)
    out[i] = in[0] * m[0 * 4 + i] + in[1] * m[1 * 4 + i] + in[2] * m[2 * 4 + i] + in[3] * m[3 * 4 + i];
}

}  // namespace

bool project_point(const double object[3], const double modelview[16], const double projection[16],
                   const int viewport[4], double window[3]) {
  double in[4] = {object[0], object[1], object[2], 1.0}, eye[4], clip[4];
  multiply(modelview, in, eye);
  multiply(projection, eye, clip);
  // A clip w of 0 would divide by zero, so such a point has no projection.
  if (clip[3] == 0.0) return false;
  // Perspective divide, then -1..1 is mapped to 0..1: for example, clip x / w = -1 gives 0 and 1
  // gives 1, which viewport width 640 and viewport[0] 0 turn into 0 and 640.
  for (int i = 0; i < 3; ++i) clip[i] = clip[i] / clip[3] * 0.5 + 0.5;
  window[0] = clip[0] * viewport[2] + viewport[0];
  window[1] = clip[1] * viewport[3] + viewport[1];
  window[2] = clip[2];
  return true;
}

std::string format_res_text(const double projection[16], const double modelview[16],
                            const int viewport[4]) {
  std::string out;
  for (const Point3& p : FieldModel.landmarks) {
    const double object[3] = {p.x, p.y, p.z};
    double w[3];
    // A landmark without a projection is left out of the file.
    if (!project_point(object, modelview, projection, viewport, w)) continue;
    const bool inView = viewport[0] <= w[0] && w[0] < viewport[2] && viewport[1] <= w[1] &&
                        w[1] < viewport[3] && 0.0 <= w[2] && w[2] <= 1.0;
    if (inView)
      appendf(&out, "%20.16g %20.16g %20.16g %20.16g %20.16g %20.16g \n", p.x, p.y, p.z, w[0], w[1],
              w[2]);
  }
  return out;
}

bool write_res_file(const std::string& name) {
  double projection[16], modelview[16];
  int viewport[4];
  app_drawing().read_view(projection, modelview, viewport);
  return save_text_file(name, format_res_text(projection, modelview, viewport));
}

bool save_view_bmp(const std::string& name) {
  const int width = drawn_width, height = drawn_height;
  if (width < 1 || height < 1) {
    show_file_error("save", name, "there is no view to save");
    return false;
  }
  // The sizes are multiplied as size_t so a large view cannot overflow int.
  const size_t pixels = size_t(width) * size_t(height);
  std::string problem;
  try {
    // A failed allocation here or below throws bad_alloc, which is caught and reported as the
    // image library's memory error.
    std::vector<uint8_t> rgb(pixels * 3);
    if (!app_drawing().read_scene_pixels(width, height, rgb.data())) {
      show_file_error("save", name, "the 3D view could not be read");
      return false;
    }
    // zmSaveImageRgb takes one array per colour, so the interleaved pixels are split: pixel k's
    // red is rgb[3 * k].
    std::vector<uint8_t> planes[3];
    for (int c = 0; c < 3; ++c) {
      planes[c].resize(pixels);
      for (size_t k = 0; k < pixels; ++k) planes[c][k] = rgb[3 * k + c];
    }
    // replace_file gives the writer a temporary name; the lambda writes the BMP there and puts the
    // image library's error text in why when it fails.
    const bool saved = replace_file(
        name,
        [&](const std::string& temporary, std::string* why) {
          const int error = zmSaveImageRgb(width, height, ZM_FORMAT_BMP, planes[0].data(),
                                           planes[1].data(), planes[2].data(), temporary.c_str());
          if (error != ZM_ERR_NONE) *why = zmErrorText(error);
          return error == ZM_ERR_NONE;
        },
        &problem);
    // When saving fails, control falls through to the message with the problem replace_file
    // reported.
    if (saved) return true;
  } catch (const std::bad_alloc&) {
    problem = zmErrorText(ZM_ERR_MEM);
  }
  show_file_error("save", name, problem);
  return false;
}

int save_result_cb(KuxElement*) {
  res_file_name = "*.res";
  auto name = choose_file({.dialog_type = "SAVE",
                           .title = "Save Results",
                           .file = res_file_name.c_str(),
                           .filter = "*.res",
                           .filter_info = "Results Files"});
  if (!name) return KUX_DEFAULT;
  res_file_name = *name;
  // The view matrices must be those of the scene window, so its canvas is made current before they
  // are read.
  app_drawing().make_current(scene_canvas);
  write_res_file(res_file_name);
  return KUX_DEFAULT;
}

int salva3D_cb(KuxElement*) {
  // The canvas is made current before the dialog opens, so save_view_bmp later reads that window's
  // pixels.
  app_drawing().make_current(scene_canvas);
  auto name = choose_file(
      {.dialog_type = "SAVE", .title = "Save Image", .filter = "*.bmp", .filter_info = "Image Files - BMP"});
  if (name) save_view_bmp(*name);
  return KUX_DEFAULT;
}
