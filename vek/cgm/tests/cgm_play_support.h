// Helpers of the play tests: metafiles written from bytes or clear text into
// the work folder, and plays onto the recording driver or an RGB canvas.
#pragma once

#include <fstream>
#include <string>

#include "cgm_test_support.h"
#include "vek/cgm/cgm_play.h"
#include "vek/vek_driver.h"
#include "../../tests/vek_rgb_canvas.h"
#include "../../tests/vek_test_driver.h"

// Writes the bytes to a file of the running test's own and returns its name.
inline std::string fileWith(const std::string& bytes, const std::string& suffix = ".cgm")
{
    const std::string name = testFileName(suffix);
    std::ofstream(name, std::ios::binary) << bytes;
    return name;
}

// A binary element: header (short or long form), parameters, pad byte.
inline std::string element(int elementClass, int id, const std::string& params)
{
    std::string out;
    const int n = static_cast<int>(params.size());
    auto word = [&](unsigned w) {
        out += static_cast<char>(w >> 8);
        out += static_cast<char>(w & 0xff);
    };
    if (n < 31) {
        word(unsigned(elementClass) << 12 | unsigned(id) << 5 | unsigned(n));
    } else {
        word(unsigned(elementClass) << 12 | unsigned(id) << 5 | 31u);
        word(unsigned(n));
    }
    out += params;
    if (n % 2)
        out += '\0';
    return out;
}

inline std::string int16(int v) { return bytes({(v >> 8) & 0xff, v & 0xff}); }
inline std::string int32(int64_t v)
{
    return bytes({int(v >> 24) & 0xff, int(v >> 16) & 0xff, int(v >> 8) & 0xff, int(v) & 0xff});
}
inline std::string point16(int x, int y) { return int16(x) + int16(y); }

// A canvas of the recording driver, active while it lives.
class RecordingCanvas {
 public:
  explicit RecordingCanvas(int width = 100, int height = 100)
  {
    config_.width = width;
    config_.height = height;
    canvas_ = vekCreateCanvas(vekTestContext(), &config_);
    vekActivate(canvas_);
    vekTestLog().clear();
  }
  ~RecordingCanvas() { vekKillCanvas(canvas_); }
  RecordingCanvas(const RecordingCanvas&) = delete;
  RecordingCanvas& operator=(const RecordingCanvas&) = delete;

 private:
  VekTestDriverConfig config_;
  VekCanvas canvas_ = nullptr;
};

// Plays onto the active canvas into 0..w, 0..h.
inline int play(const std::string& file, int w = 100, int h = 100) { return cgmPlay(file.c_str(), 0, w, 0, h); }

// Removes every callback.
inline void clearCallbacks()
{
    for (int k = 0; k < kCgmCallbackCount; ++k)
        cgmRegisterCallback(k, nullptr);
}
