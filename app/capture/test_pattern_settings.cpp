/*
 * Parses the test-pattern settings text into TestPatternSettings. The text is a list of key=value
 * fields separated by ';'. parse_test_pattern_settings splits the fields and hands each one to
 * setField. setField validates the value and stores it, and the first rejected field makes the
 * whole parse return nullopt. A repeated scalar key keeps its last value, while repeated refuse
 * fields append. refuses and size_of are the lookups the device code uses once parsing has
 * succeeded.
 */
#include "app/capture/test_pattern_settings.h"

#include <algorithm>
#include <charconv>

namespace {

// Frames larger than this are no test pattern.
constexpr int kMaxPatternSide = 4096;

// Succeeds only when from_chars consumes the whole text. Empty text, a leading '+', spaces or
// trailing characters all fail, so "3x" is no number.
bool parseInt(std::string_view text, int* out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return error == std::errc() && end == text.data() + text.size();
}

// Always returns at least one part. Empty text gives one empty part, and "0,,2" gives "0", "" and
// "2", so empty items reach the item parsers, which reject them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool parseSize(std::string_view text, FrameSize* out) {
  // Splits at the first 'x', so "320x240" gives 320 and 240. Each side must lie between 1 and
  // kMaxPatternSide.
  const size_t x = text.find('x');
  return x != std::string_view::npos && parseInt(text.substr(0, x), &out->width) &&
         parseInt(text.substr(x + 1), &out->height) && out->width > 0 && out->height > 0 &&
         out->width <= kMaxPatternSide && out->height <= kMaxPatternSide;
}

bool setField(TestPatternSettings& s, std::string_view key, std::string_view value) {
  if (key == "drivers")
    return parseInt(value, &s.drivers) && s.drivers >= 1 && s.drivers <= kMaxCaptureDrivers;
  if (key == "refuse") {
    for (std::string_view item : split(value, ',')) {
      int index = 0;
      if (!parseInt(item, &index)) return false;
      s.refusing.push_back(index);
    }
    return true;
  }
  if (key == "format") {
    const auto format = frame_format_named(value);
    if (format) s.format = *format;
    return bool(format);
  }
  if (key == "size") {
    // A size field replaces the default 320x240 instead of adding to it. Because split yields at
    // least one item, a successful parse always leaves at least one size, and size_of relies on
    // that.
    s.sizes.clear();
    for (std::string_view item : split(value, ','))
      if (!parseSize(item, &s.sizes.emplace_back())) return false;
    return true;
  }
  // Stores true only for "1". It then accepts the field if the value was "1" or "0", so "2" leaves
  // false stored and still fails the parse.
  if (key == "overlay") return (s.overlay = value == "1") || value == "0";
  if (key == "damaged") return (s.damaged = value == "1") || value == "0";
  if (key == "source") s.source = value;
  else if (key == "error") s.error = value;
  else if (key == "name") s.name = value;
  else if (key == "version") s.version = value;
  else return false;
  // The string fields need a non-empty value, so "error=" is rejected while a missing error field
  // leaves the error empty.
  return !value.empty();
}

}  // namespace

bool TestPatternSettings::refuses(int driver) const {
  return std::find(refusing.begin(), refusing.end(), driver) != refusing.end();
}

FrameSize TestPatternSettings::size_of(int driver) const {
  // Indices past the list use its last size. With two sizes, driver 5 gets sizes[1]. A negative
  // driver converts to a huge size_t and also lands on the last entry.
  return sizes[std::min<size_t>(size_t(driver), sizes.size() - 1)];
}

std::optional<TestPatternSettings> parse_test_pattern_settings(std::string_view text) {
  TestPatternSettings settings;
  for (std::string_view field : split(text, ';')) {
    // Skips empty fields, so empty text or a trailing ';' yields the defaults.
    if (field.empty()) continue;
    // Only the first '=' separates key and value, so a value may itself contain '='.
    const size_t equals = field.find('=');
    if (equals == std::string_view::npos ||
        !setField(settings, field.substr(0, equals), field.substr(equals + 1)))
      return std::nullopt;
  }
  return settings;
}
