// The test-pattern capture driver's settings, read from one environment
// variable so that tests (and demonstrations without a camera) choose what
// it lists and delivers. Unset or malformed: the driver is not listed.
//
//   TELVANO_TEST_CAPTURE="drivers=3;refuse=0,2;format=rgb565;size=320x240,160x120;
//                         source=bars;overlay=1;error=text;name=...;version=..."
//
// drivers: how many test drivers are listed (1 to 10); refuse: the indices
// that refuse to connect; format: a frame_format_named name; size: the frame
// size of driver 0, 1, ... (the last repeats); source: "bars" or a picture
// file; overlay: the drivers report overlay hardware; error: text reported
// through the capture window's error callback after each connection;
// damaged: 1 makes each run-length frame's first run longer than a row
// (a damaged frame, for frames narrower than 255 pixels).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/capture/frame_formats.h"

constexpr const char* kTestPatternVariable = "TELVANO_TEST_CAPTURE";
// A capture driver list holds at most this many drivers.
constexpr int kMaxCaptureDrivers = 10;

struct FrameSize {
  int width;
  int height;
};

struct TestPatternSettings {
  int drivers = 1;
  std::vector<int> refusing;
  FrameFormat format = FrameFormat::kRgb24;
  std::vector<FrameSize> sizes = {{320, 240}};
  std::string source = "bars";
  bool overlay = false;
  bool damaged = false;
  std::string error;
  std::string name = "Telvano Test Pattern";
  std::string version = "Version 1.0";

  bool refuses(int driver) const;
  FrameSize size_of(int driver) const;
};

// nullopt when a field is unknown or its value malformed.
std::optional<TestPatternSettings> parse_test_pattern_settings(std::string_view text);
