#include "app/threshold_text.h"

#include <algorithm>
#include <cctype>

namespace {

long long clamp_shown(long long value) {
  return std::clamp(value, kShownThresholdMin, kShownThresholdMax);
}

}  // namespace

int shown_threshold_from_text(const char* text) {
  if (!text) return 0;
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  // Accumulate only until the value leaves the shown range: any further
  // digits keep it clamped, so the sum never overflows.
  long long magnitude = 0;
  for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
    if (magnitude <= kShownThresholdMax) magnitude = magnitude * 10 + (*text - '0');
  }
  return static_cast<int>(clamp_shown(negative ? -magnitude : magnitude));
}

int scaled_threshold(long long shown) {
  return static_cast<int>(clamp_shown(shown) * kThresholdScale);
}

int shown_range_low(float least) { return static_cast<int>(least - 0.5f); }
int shown_range_high(float greatest) { return static_cast<int>(greatest + 0.5f); }
