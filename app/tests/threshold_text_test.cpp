// Reading the threshold typed beside the valuator: atoi's reading, with the
// numbers that would overflow once scaled by 16 clamped.
#include "app/threshold_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

namespace {

TEST(ThresholdText, ReadsLikeAtoiWithinRange) {
  // atoi is the oracle wherever its result is defined and in range.
  for (const char* text : {"20", "  7", "-3", "+12", "0", "12abc", "abc", "", " - 4", "--5",
                           "\t 134217727", "-134217728", "1e3", "3.9"}) {
    EXPECT_EQ(shown_threshold_from_text(text), std::atoi(text)) << '"' << text << '"';
  }
  EXPECT_EQ(shown_threshold_from_text(nullptr), 0);
}

TEST(ThresholdText, ClampsWhatWouldOverflowOnceScaled) {
  struct Case {
    const char* text;
    long long shown;
  } cases[] = {
      {"134217728", kShownThresholdMax},  // 16 x this is INT_MAX + 1
      {"-134217729", kShownThresholdMin},
      {"2147483647", kShownThresholdMax},
      {"99999999999999999999999999999", kShownThresholdMax},  // beyond long long too
      {"-99999999999999999999999999999", kShownThresholdMin},
  };
  for (const Case& c : cases) {
    const int shown = shown_threshold_from_text(c.text);
    EXPECT_EQ(shown, c.shown) << c.text;
    // Every shown value scales without overflow (UBSan would see it).
    EXPECT_EQ(scaled_threshold(shown), c.shown * 16) << c.text;
  }
  EXPECT_EQ(scaled_threshold(kShownThresholdMax), INT_MAX - 15);
  EXPECT_EQ(scaled_threshold(kShownThresholdMin), INT_MIN);
  EXPECT_EQ(scaled_threshold(LLONG_MAX), INT_MAX - 15);
  EXPECT_EQ(scaled_threshold(20), 320);
}

}  // namespace

namespace {

TEST(ThresholdText, RangeEndsTruncateTowardZero) {
  EXPECT_EQ(shown_range_low(-3.2f), -3);
  EXPECT_EQ(shown_range_high(40.7f), 41);
  EXPECT_EQ(shown_range_low(0.0f), 0);     // -0.5 truncates to 0
  EXPECT_EQ(shown_range_high(0.0f), 0);
  EXPECT_EQ(shown_range_low(-0.4375f), 0);
  EXPECT_EQ(shown_range_low(-0.5625f), -1);
  EXPECT_EQ(shown_range_high(254.9375f), 255);
}

}  // namespace
