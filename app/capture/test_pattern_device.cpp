/*
 * Builds a test-pattern device from parsed settings and keeps the frame it delivers now.
 * test_pattern_open picks the picture (colour bars at the unit's size, or a loaded image file) and
 * then calls test_pattern_refresh. test_pattern_refresh derives the frame from that picture, the
 * half_size and inverted flags and the settings' format. Code that flips either flag must call
 * refresh again.
 */
#include "app/capture/test_pattern_device.h"

#include <algorithm>

#include "app/picture_input.h"

namespace {

// Keeps every second pixel in each direction without averaging, and never shrinks below 1x1. For
// example, 5x3 becomes 2x1, taken from pixels (0,0) and (2,0).
RgbPicture halved(const RgbPicture& p) {
  RgbPicture half{std::max(1, p.width / 2), std::max(1, p.height / 2), {}};
  half.rgb.resize(size_t(half.width) * half.height * 3);
  for (int y = 0; y < half.height; ++y)
    for (int x = 0; x < half.width; ++x)
      std::copy_n(pixel_at(p, 2 * x, 2 * y), 3, &half.rgb[(size_t(y) * half.width + x) * 3]);
  return half;
}

}  // namespace

std::optional<TestPatternDevice> test_pattern_open(const TestPatternSettings& settings, int unit) {
  if (settings.refuses(unit)) return std::nullopt;
  TestPatternDevice device;
  device.settings = settings;
  device.unit = unit;
  if (settings.source == "bars") {
    const FrameSize size = settings.size_of(unit);
    device.picture = colour_bars(size.width, size.height);
  } else {
    LoadedPicture loaded;
    std::string problem;
    // The reason in problem is dropped, so an unreadable file only makes open return nullopt.
    if (!load_image_file(settings.source, &loaded, &problem)) return std::nullopt;
    device.picture = {loaded.width, loaded.height, std::move(loaded.display)};
  }
  device.error_pending = !settings.error.empty();
  test_pattern_refresh(&device);
  return device;
}

void test_pattern_refresh(TestPatternDevice* device) {
  RgbPicture shown = device->half_size ? halved(device->picture) : device->picture;
  if (device->inverted)
    for (auto& v : shown.rgb) v = uint8_t(255 - v);
  device->frame = encode_frame(shown, device->settings.format);
  // The first byte of a run-length frame becomes a 255-pixel run, which overruns a row only when
  // the frame is narrower than 255 pixels.
  if (device->settings.damaged && device->settings.format == FrameFormat::kRle8) device->frame.bits[0] = 255;
}
