// The ".obj" reader on arbitrary bytes; a file it accepts must come back
// through the writer. "%.16g" keeps 16 digits: a number comes back within
// half a unit of the 16th digit, 5e-16 of its size, plus the reading's
// rounding.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/point_files.h"

static void expectClose(Point2 a, Point2 b) {
  for (auto [u, v] : {std::pair{a.x, b.x}, std::pair{a.y, b.y}})
    if (u != v && std::fabs(u - v) > 1e-15 * std::max(std::fabs(u), std::fabs(v))) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string problem;
  ObjectFile file;
  if (!parse_obj_text({reinterpret_cast<const char*>(data), size}, &file, &problem)) return 0;
  apply_obj_file(file);
  ObjectFile again;
  if (!parse_obj_text(format_obj_text(), &again, &problem)) abort();
  if (again.team_a_count != file.team_a_count || again.team_b_count != file.team_b_count ||
      again.referee_present != file.referee_present || again.ball_present != file.ball_present)
    abort();
  for (int i = 0; i < file.team_a_count; ++i) expectClose(file.team_a[i], again.team_a[i]);
  for (int i = 0; i < file.team_b_count; ++i) expectClose(file.team_b[i], again.team_b[i]);
  if (file.referee_present) expectClose(file.referee, again.referee);
  if (file.ball_present) expectClose(file.ball, again.ball);
  return 0;
}
