// The ".ref" reader on arbitrary bytes; a file it accepts must come back
// through the writer. "%.16g" keeps 16 digits: a number comes back within
// half a unit of the 16th digit, 5e-16 of its size, plus the reading's
// rounding.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/point_files.h"

static void expectClose(double a, double b) {
  if (a != b && std::fabs(a - b) > 1e-15 * std::max(std::fabs(a), std::fabs(b))) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string problem;
  ReferenceFile file;
  if (!parse_ref_text({reinterpret_cast<const char*>(data), size}, &file, &problem)) return 0;
  apply_ref_file(file);
  ReferenceFile again;
  if (!parse_ref_text(format_ref_text(), &again, &problem) || again.count != file.count) abort();
  for (int i = 0; i < file.count; ++i) {
    expectClose(file.world[i].x, again.world[i].x);
    expectClose(file.world[i].y, again.world[i].y);
    expectClose(file.world[i].z, again.world[i].z);
    expectClose(file.image[i].x, again.image[i].x);
    expectClose(file.image[i].y, again.image[i].y);
  }
  expectClose(file.field_width, again.field_width);
  expectClose(file.field_length, again.field_length);
  return 0;
}
