// The ".ref" reader on arbitrary bytes; a file it accepts must come back
// unchanged through the writer.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/point_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string problem;
  ReferenceFile file;
  if (!parse_ref_text({reinterpret_cast<const char*>(data), size}, &file, &problem)) return 0;
  apply_ref_file(file);
  const std::string written = format_ref_text();
  ReferenceFile again;
  if (!parse_ref_text(written, &again, &problem) || format_ref_text() != written) abort();
  apply_ref_file(again);
  if (format_ref_text() != written) abort();
  return 0;
}
