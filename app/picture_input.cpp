/*
 * Loads a picture into the two buffers the application keeps: a full-size display copy as
 * interleaved RGB, and a processing copy resampled to kProcessingWidth x kProcessingHeight. The
 * image library delivers separate R, G and B planes, which are interleaved for display and resized
 * plane by plane for processing; captured frames are first split into planes. load_imag_cb chooses
 * a file, loads it and derives the sibling file names. Only then does it install the picture into
 * the shared state and reset points and modes through show_new_picture.
 */
#include "app/picture_input.h"

#include <memory>
#include <new>

#include "app/app_state.h"
#include "app/drawing_port.h"
#include "app/file_access.h"
#include "app/file_dialog.h"
#include "app/interaction.h"
#include "field/shell_view.h"
#include "kux/kux.h"
#include "zm/zm_wholeimage.h"

namespace {

// Interleaves three planes into RGB triples.
void interleave(const uint8_t* const planes[3], size_t pixels, uint8_t* out) {
  for (size_t k = 0; k < pixels; ++k)
    for (int c = 0; c < 3; ++c) out[3 * k + c] = planes[c][k];
}

// Resamples each plane to the processing size and interleaves the results.
void makeProcessing(const uint8_t* const planes[3], int width, int height, uint8_t* out) {
  // The three resized planes share one buffer, each kProcessingWidth x kProcessingHeight bytes,
  // laid end to end.
  std::vector<uint8_t> small(size_t(kProcessingWidth) * kProcessingHeight * 3);
  const uint8_t* smallPlanes[3];
  for (int c = 0; c < 3; ++c) {
    uint8_t* plane = small.data() + size_t(c) * kProcessingWidth * kProcessingHeight;
    zmResizeBilinear(width, height, planes[c], kProcessingWidth, kProcessingHeight, plane);
    smallPlanes[c] = plane;
  }
  interleave(smallPlanes, size_t(kProcessingWidth) * kProcessingHeight, out);
}

}  // namespace

bool load_image_file(const std::string& path, LoadedPicture* out, std::string* problem) {
  const std::string host = host_file_name(path);
  int width = 0, height = 0, type = 0, paletteCount = 0;
  int error = zmImageInfo(host.c_str(), &width, &height, &type, &paletteCount);
  if (error != ZM_ERR_NONE) {
    *problem = zmErrorText(error);
    return false;
  }
  const int64_t pixels = int64_t(width) * height;
  // The size is checked before any allocation: each side from 1 to kMaxPictureSide and the product
  // within kMaxPicturePixels, the product taken in 64 bits so two large sides cannot overflow int.
  if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide ||
      pixels > kMaxPicturePixels) {
    *problem = format("the picture's size %d x %d is not supported", width, height);
    return false;
  }
  try {
    // One block, so the library reads straight into it; left unfilled, so
    // memory is taken only as the rows arrive.
    auto block = std::make_unique_for_overwrite<uint8_t[]>(size_t(pixels) * 3);
    // Plane c starts at c * pixels, so a 640 x 480 picture has G at byte 307200 and B at 614400.
    uint8_t* const planes[3] = {block.get(), block.get() + pixels, block.get() + 2 * pixels};
    error = zmLoadImageRgb(host.c_str(), planes[0], planes[1], planes[2]);
    if (error != ZM_ERR_NONE) {
      *problem = zmErrorText(error);
      return false;
    }
    LoadedPicture picture;
    picture.width = width;
    picture.height = height;
    picture.display.resize(size_t(pixels) * 3);
    interleave(planes, size_t(pixels), picture.display.data());
    picture.processing.resize(kProcessingBytes);
    makeProcessing(planes, width, height, picture.processing.data());
    *out = std::move(picture);
  } catch (const std::bad_alloc&) {
    *problem = zmErrorText(ZM_ERR_MEM);
    return false;
  }
  return true;
}

void load_captured_frame(const uint8_t* rgb, int width, int height, uint8_t* out) {
  const size_t pixels = size_t(width) * size_t(height);
  std::vector<uint8_t> block(pixels * 3);
  const uint8_t* const planes[3] = {block.data(), block.data() + pixels, block.data() + 2 * pixels};
  for (int c = 0; c < 3; ++c)
    for (size_t k = 0; k < pixels; ++k) block[size_t(c) * pixels + k] = rgb[3 * k + c];
  makeProcessing(planes, width, height, out);
}

void install_picture(LoadedPicture&& picture) {
  display_image = std::move(picture.display);
  image_width = drawn_width = picture.width;
  image_height = drawn_height = picture.height;
  // processing_image is a fixed buffer; picture.processing holds kProcessingBytes, sized in
  // load_image_file.
  std::copy(picture.processing.begin(), picture.processing.end(), processing_image);
  forget_camera();
  KuxStoreAttributeF(main_canvas, "RASTERSIZE", "%dx%d", image_width, image_height);
  KuxSetAttribute(main_dialog, "RASTERSIZE", nullptr);  // the window fits the canvas
}

std::string base_name_of(std::string_view path) {
  const size_t slash = path.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool derive_file_names(std::string_view path) {
  std::string base = base_name_of(path);
  // Only the last dot of the name without its folder is cut: "C:\shots\game.1.jpg" gives "game.1",
  // then "game.1.cen". A name with no dot is kept whole. All five suffixes are four characters
  // long, so checking ".cen" covers every one.
  if (const size_t dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
  if (!path_fits(base + ".cen")) return false;
  scene_file_name = base + ".cen";
  ref_file_name = base + ".ref";
  obj_file_name = base + ".obj";
  res_file_name = base + ".res";
  vrml_file_name = base + ".wrl";
  return true;
}

void set_main_title() {
  KuxStoreAttributeF(main_dialog, "TITLE", "%s - %s", "Telvano (Telvano)",
                     base_name_of(scene_file_name).c_str());
}

int load_imag_cb(KuxElement*) {
  auto path = choose_file({.dialog_type = "OPEN",
                           .title = "Load Image",
                           .ext_filter = "Image Files|*.gif;*.jpg;*.bmp"});
  if (!path) return KUX_DEFAULT;
  LoadedPicture picture;
  std::string problem;
  if (!load_image_file(*path, &picture, &problem)) {
    show_file_error("load the picture", *path, problem);
    return KUX_DEFAULT;
  }
  // The picture is loaded and the names checked before any shared state changes, so a failure
  // leaves the current picture and names as they were.
  if (!derive_file_names(*path)) return KUX_DEFAULT;
  image_path = *path;
  install_picture(std::move(picture));
  show_new_picture();
  return KUX_DEFAULT;
}

void show_new_picture() {
  set_main_title();
  remallrefpto_cb(nullptr);
  remallobjpto_cb(nullptr);
  image_loaded = 1;
  scene_ready = 0;
  show_field_lines = 0;
  app_drawing().redraw_main_view();
  KuxSetAttribute(find_refpoints_item, "ACTIVE", "ON");
}
