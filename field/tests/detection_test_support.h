// Test support for the detection stages: raw files in the test's work folder
// and the Python oracles next to the tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace detection_test {

inline std::string work_path(const std::string& name) {
  return std::string(TELVANO_TEST_WORK_DIR) + "/" + name;
}

inline std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Runs a script of the tests' folder with TELVANO_PYTHON; returns its exit
// status and, when wanted, its standard output.
inline int run_oracle(const std::string& script, const std::string& args, std::string* out = nullptr) {
  const std::string cmd = std::string(TELVANO_PYTHON) + " " + TELVANO_TEST_SOURCE_DIR + "/" + script +
                          " " + args;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
  if (out != nullptr) *out = text;
  return pclose(pipe);
}

// The broadcast frames as processing pictures (made once per test program).
struct BroadcastFrame {
  std::string name;
  std::vector<uint8_t> rgb;  // 320 x 240, row 0 at the bottom, left end of the pitch
  struct Landmark {
    int index;
    double x, y;  // 1280 x 720 display pixels, origin lower left
  };
  std::vector<Landmark> landmarks;
};

inline std::vector<BroadcastFrame> broadcast_frames() {
  const std::string dir = work_path("broadcast");
  std::string cmd = "mkdir -p " + dir;
  if (std::system(cmd.c_str()) != 0) return {};
  const std::string data = std::string(TELVANO_SHARED_DIR) + "/data/broadcast";
  if (run_oracle("broadcast_frames.py", data + " " + dir) != 0) return {};
  std::vector<BroadcastFrame> frames;
  for (int i = 1; i <= 99; ++i) {
    char stem[16];
    std::snprintf(stem, sizeof stem, "frame%02d", i);
    BroadcastFrame f;
    f.name = stem;
    f.rgb = read_bytes(dir + "/" + stem + ".rgb");
    if (f.rgb.empty()) continue;
    std::ifstream in(dir + "/" + stem + ".landmarks");
    BroadcastFrame::Landmark l;
    while (in >> l.index >> l.x >> l.y) f.landmarks.push_back(l);
    frames.push_back(std::move(f));
  }
  return frames;
}

}  // namespace detection_test
