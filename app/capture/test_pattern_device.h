// One connected test-pattern device: the frames it plays and what its
// dialogs change. Portable; the capture layer's driver wraps it.
#pragma once

#include <optional>
#include <string>

#include "app/capture/frame_formats.h"
#include "app/capture/test_pattern_settings.h"

struct TestPatternDevice {
  TestPatternSettings settings;
  int unit = 0;
  RgbPicture picture;         // colour bars at the unit's size, or the source file
  bool half_size = false;     // the format dialog switches to half the size and back
  bool inverted = false;      // the source dialog switches to the inverted colours and back
  bool error_pending = false; // the setting's error is reported once per connection
  Frame frame;                // what the device delivers now
};

// The device of driver `unit`; nullopt when that unit refuses to connect or
// its source picture cannot be read.
std::optional<TestPatternDevice> test_pattern_open(const TestPatternSettings& settings, int unit);
// Makes `frame` again after a change of size or colours.
void test_pattern_refresh(TestPatternDevice* device);
