// Fuzz harness of the pattern engine: the input is a flags byte, a pattern up
// to the first NUL and a text. The pattern is compiled and run against the
// text by its matcher from every start, with the fill on and off and with and
// without case folding, and through the search driver's three forms.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kuxctl/pattern.h"

namespace {

void countGroup(int group, int first, int last, const char* text, void* data) {
  size_t length = strlen(text);
  if (group < 0 || group > 255 || first < 0 || first > last || size_t(last) >= length) abort();
  ++*static_cast<int*>(data);
}

// Lengths are -4, -1 or a span inside the text.
void checkLength(int r, const std::string& text, int start) {
  if (r == KUX_PATTERN_PARTIAL || r == KUX_PATTERN_NO_MATCH) return;
  if (r < 0 || size_t(start) + size_t(r) > text.size()) abort();
}

// The search driver walks the text once per position, each a full match;
// long texts only make runs slow.
constexpr size_t kSearchTextMax = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int flags = data[0];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t nul = rest.find('\0');
  std::string pattern = rest.substr(0, nul);
  std::string text = nul == std::string::npos ? "" : rest.substr(nul + 1);
  text = text.substr(0, text.find('\0'));

  KuxPatternMachine* machine;
  int status = kuxPatternCompile(pattern.c_str(), &machine);
  if (status != 0) {
    if (status != -3 || machine) abort();
    return 0;
  }
  bool fold = flags & 1;
  for (int start = 0; start <= int(text.size()); start += 1 + (flags >> 4)) {
    std::string fill;
    int groups = 0;
    int r = kuxPatternMatchLength(text.c_str(), machine, start, countGroup, &groups,
                                  (flags & 2) ? &fill : nullptr, fold);
    checkLength(r, text, start);
    if (r != KUX_PATTERN_PARTIAL && !fill.empty()) abort();
  }
  kuxPatternFree(machine);

  if (text.size() > kSearchTextMax) text.resize(kSearchTextMax);
  for (const char* prefix : {"", "%", "@"}) {
    std::string full = prefix + pattern;
    int matchStart = -1;
    int r = kuxPatternMatch(&matchStart, text.c_str(), full.c_str(), 0, kuxPatternRecordResult,
                            nullptr, nullptr, fold);
    if (r >= 0) checkLength(r, text, matchStart);
    int group, start, length;
    while (kuxPatternNextResult(&group, &start, &length))
      if (start < 0 || length < 0 || size_t(start) + size_t(length) > text.size()) abort();
  }
  return 0;
}
