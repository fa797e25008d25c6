// The threshold dialog's numbers: the threshold is kept in the scale of the
// smoothed picture's Laplacian (16 units per grey level, the smoothing
// kernel's factor) and shown to the user in grey levels.
#pragma once

// Units of the working threshold per shown grey level.
constexpr int kThresholdScale = 16;
// The widest shown value whose scaled threshold still fits an int.
constexpr long long kShownThresholdMax = 0x7fffffff / kThresholdScale;
constexpr long long kShownThresholdMin = -kShownThresholdMax - 1;

// The shown value of a text typed by the user, read as a decimal integer the
// way atoi reads it (leading blanks, optional sign, digits; 0 when the text
// does not start with a number). Numbers beyond what scales into an int are
// clamped to kShownThresholdMin..kShownThresholdMax. A null text gives 0.
int shown_threshold_from_text(const char* text);

// The working threshold for a shown value: value x 16 (the value clamped as above).
int scaled_threshold(long long shown);

// The valuator's ends for the picture's least and greatest response (grey
// levels): least - 0.5 and greatest + 0.5, truncated toward zero.
int shown_range_low(float least);
int shown_range_high(float greatest);
