// The ".obj" reader on arbitrary bytes; a file it accepts must come back
// unchanged through the writer.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/point_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string problem;
  ObjectFile file;
  if (!parse_obj_text({reinterpret_cast<const char*>(data), size}, &file, &problem)) return 0;
  apply_obj_file(file);
  const std::string written = format_obj_text();
  ObjectFile again;
  if (!parse_obj_text(written, &again, &problem)) abort();
  apply_obj_file(again);
  if (format_obj_text() != written) abort();
  return 0;
}
