// The ".cen" reader on arbitrary bytes; names it accepts must come back
// unchanged through the writer.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/app_state.h"
#include "app/scene_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string problem;
  SceneNames names;
  if (!parse_scene_text({reinterpret_cast<const char*>(data), size}, &names, &problem)) return 0;
  if (names.picture.empty() || names.picture.size() > kMaxPathLength) abort();
  // A name ending in a carriage return reads back without it (CR LF files).
  for (const std::string* name : {&names.picture, &names.ref_file})
    if (name->back() == '\r') return 0;
  const std::string written = format_scene_text(names.picture, names.ref_file, names.obj_file.value_or("x"));
  SceneNames again;
  if (!parse_scene_text(written, &again, &problem) || again.picture != names.picture ||
      again.ref_file != names.ref_file)
    abort();
  return 0;
}
