// Pictures into the application: the display picture at its own size and
// the 320 x 240 processing picture, the default file names a picture gives,
// and File > "Load Image".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The largest side and pixel count accepted: OpenGL canvases go no larger
// than 16384, and 64 megapixels already take about 400 MB while loading.
constexpr int kMaxPictureSide = 16384;
constexpr int64_t kMaxPicturePixels = int64_t{1} << 26;

// A picture read completely, not yet made current.
struct LoadedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> display;     // width x height x 3, interleaved RGB, bottom row first
  std::vector<uint8_t> processing;  // 320 x 240 x 3, the display picture resampled
};

// Reads the picture file (any format the image library reads). false with
// *problem set (the image library's error text, or the size refused) when
// the file cannot be read; *out is then unchanged.
bool load_image_file(const std::string& path, LoadedPicture* out, std::string* problem);
// The processing picture of an interleaved RGB picture already in memory
// (a captured frame); out receives 320 x 240 x 3 bytes.
void load_captured_frame(const uint8_t* rgb, int width, int height, uint8_t* out);

// Makes the picture the current one: display and processing pictures,
// image and drawn sizes, the main canvas's size; forgets the camera, which
// belonged to the previous picture.
void install_picture(LoadedPicture&& picture);

// The part of the path after its last backslash or slash.
std::string base_name_of(std::string_view path);
// The five default file names (".cen", ".ref", ".obj", ".res", ".wrl") from
// the picture's base name cut at its last "."; they carry no folder. A
// name that would not fit is refused with a message: false, nothing changed.
bool derive_file_names(std::string_view path);
// "Telvano (Telvano) - <base name of the scene file>" on the main window.
void set_main_title();
// After a new picture was installed and named: the title, no points, no
// scene, the field lines off, the main view redrawn, Find Reference Points on.
void show_new_picture();

int load_imag_cb(struct KuxElement* self);
