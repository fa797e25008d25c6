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

}  // namespace detection_test
