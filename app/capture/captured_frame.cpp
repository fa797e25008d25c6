/*
 * Turns a capture frame into the application's current picture. The record is checked and
 * size-limited, then converted into three planes. The planes are interleaved into the display
 * bytes, and load_captured_frame fills the processing copy from them. Only after that are the
 * picture, its name, the derived file names and the redraw applied. Every allocation happens
 * inside the try block before any shared state changes, so running out of memory leaves the
 * previous picture in place.
 */
#include "app/capture/captured_frame.h"

#include <new>

#include "app/app_state.h"
#include "app/picture_input.h"

namespace {

bool sizeAccepted(int64_t width, int64_t height) {
  return width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPicturePixels;
}

}  // namespace

// dib_check runs first so that its specific reason reaches the user before the size limit or any
// allocation is tried.
const char* make_frame_current(const DibRecord& record) {
  if (const DibProblem problem = dib_check(record); problem != DibProblem::kNone)
    return dib_problem_text(problem);
  const int64_t width = dib_width(record), height = dib_rows(record);
  if (!sizeAccepted(width, height)) return "The frame is larger than a picture can be.";
  LoadedPicture picture;
  try {
    const size_t pixels = size_t(width * height);
    std::vector<uint8_t> planes[3];
    for (auto& plane : planes) plane.resize(pixels);
    convert_frame_to_rgb(record, planes[0].data(), planes[1].data(), planes[2].data());
    picture.width = int(width);
    picture.height = int(height);
    picture.display.resize(pixels * 3);
    // The planes and the display picture are both bottom row first, so pixel k of plane c becomes
    // display byte 3k+c.
    for (size_t k = 0; k < pixels; ++k)
      for (int c = 0; c < 3; ++c) picture.display[3 * k + c] = planes[c][k];
    picture.processing.resize(kProcessingBytes);
    load_captured_frame(picture.display.data(), picture.width, picture.height,
                        picture.processing.data());
  } catch (const std::bad_alloc&) {
    return "There is not enough memory for the frame.";
  }
  image_path = kCapturedImageName;
  install_picture(std::move(picture));
  derive_file_names(image_path);
  show_new_picture();
  return nullptr;
}
