// The "Image Capture" dialog on the real toolkit driver under Wine, with the
// test-pattern capture driver: driver lists and connections, the drivers'
// dialogs, errors in the "Error" box, frames of every layout (compressed
// ones through the system's compression manager) compared with PIL, and a
// captured picture that is the picture of loading the same file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/app_state.h"
#include "app/capture/frame_formats.h"
#include "app/interaction.h"
#include "app/picture_input.h"
#include "app/win/capture_dialog.h"
#include "capture_probe.h"
#include "field/field_model.h"
#include "field/tests/pitch_renderer.h"
#include "kux/kux.h"
#include "kux/kux_private.h"
#include "kux/win/kuxwin.h"
#include "testing/step_script.h"
#include "testing/wine_wait.h"

namespace {

namespace cp = capture_probe;
using Clock = std::chrono::steady_clock;
const std::string kWork = TELVANO_TEST_WORK_DIR;

using stepscript::Step;
stepscript::Script script;

// Steps taken inside the dialog's modal loop; past the bound the dialog ends
// rather than hanging the test.
int runScript() { return script.tick() ? KUX_DEFAULT : KUX_CLOSE; }

std::function<bool()> now() {
  return [] { return true; };
}
// For what must not happen: a moment in which it could have.
std::function<bool()> after(int milliseconds) {
  auto since = std::make_shared<Clock::time_point>();
  return [=] {
    if (*since == Clock::time_point{}) *since = Clock::now();
    return Clock::now() - *since > std::chrono::milliseconds(milliseconds);
  };
}
void* dialogWindow() { return KuxGetNativeHandle(capture_dialog); }
std::function<bool()> shown() {
  return [] { return cp::isVisible(dialogWindow()); };
}
std::function<bool()> captured() {
  return [] { return image_loaded == 1; };
}
Step closeDialog() {
  return {shown(), [] { cp::postClose(dialogWindow()); }};
}

// File > Capture Image with the steps run while the dialog is open; false
// when they did not finish in time.
bool captureImage(std::vector<Step> steps, int seconds = winewait::kBoundMs / 1000) {
  script.start(std::move(steps), seconds);
  KuxSetFunction("kux-idle", KuxCallbackOf(runScript));
  capture_img_cb(nullptr);
  KuxSetFunction("kux-idle", nullptr);
  return script.finished();
}

std::vector<KuxElement*> deviceItems() {
  KuxElement* bar = KuxGetHandle("maincaptureMenu");
  KuxElement* device = KuxGetNextChild(bar, KuxGetNextChild(bar, KuxGetNextChild(bar, nullptr)));
  std::vector<KuxElement*> items;
  for (KuxElement* e = KuxGetNextChild(KuxGetNextChild(device, nullptr), nullptr); e; e = KuxGetBrother(e))
    items.push_back(e);
  return items;
}
// The Device menu's driver items (after its six fixed entries).
std::vector<KuxElement*> driverItems() {
  auto items = deviceItems();
  return {items.begin() + std::min<size_t>(6, items.size()), items.end()};
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void writeBmp(const Frame& frame, const std::string& path) {
  const uint32_t offset = 14 + uint32_t(frame.info.size()), size = offset + uint32_t(frame.bits.size());
  std::string bmp = "BM";
  for (uint32_t v : {size, 0u, offset})
    for (int i = 0; i < 4; ++i) bmp += char(v >> (8 * i));
  bmp.append(frame.info.begin(), frame.info.end());
  bmp.append(frame.bits.begin(), frame.bits.end());
  std::ofstream(path, std::ios::binary) << bmp;
}
std::string pilPixels(const std::string& bmp) {
  const std::string command = std::string(TELVANO_PYTHON) + " " + TELVANO_TEST_SOURCE_DIR +
                              "/../../tests/pil_read.py " + bmp + " " + bmp + ".pil";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return readFile(bmp + ".pil");
}
std::string displayBytes() { return std::string(display_image.begin(), display_image.end()); }

class CaptureDialog : public ::testing::Test {
 protected:
  void SetUp() override { cp::watchBoxes(); }
  void TearDown() override {
    closeApp();
    cp::stopWatchingBoxes();
    cp::setPatternSetting(nullptr);
  }
  // The toolkit open with the windows the capture code addresses, and the
  // capture dialog built under the given test-pattern setting.
  void openApp(const char* setting) {
    cp::setPatternSetting(setting);
    cp::resetCaptureState();
    kuxSetDriver(kuxwinDriver());
    ASSERT_EQ(KuxOpen(), 0);
    open = true;
    reset_app_state();
    main_canvas = KuxCanvas(nullptr);
    KuxSetAttribute(main_canvas, "RASTERSIZE", "320x240");
    main_dialog = KuxDialog(main_canvas);
    find_refpoints_item = KuxItem("Find Reference Points", nullptr);
    register_callbacks(capture_callbacks());
    create_capture_dialog();
  }
  void closeApp() {
    if (!open) return;
    KuxDestroy(find_refpoints_item);
    KuxClose();
    kuxSetDriver(nullptr);
    open = false;
  }
  bool open = false;
};

TEST_F(CaptureDialog, DriverListsAndConnections) {
  const std::string kNone = "Error|No Capture Driver Found.";
  const std::string kRefused = "Error|Capture Driver Connect Failed.";
  const struct {
    const char* name;
    const char* setting;
    int drivers;
    std::vector<std::string> startBoxes, openBoxes;
    bool opens, connected, preview, overlay;
  } kCases[] = {
      {"no driver", nullptr, 0, {kNone}, {kNone}, false, false, false, false},
      {"malformed setting", "drivers=zero", 0, {kNone}, {kNone}, false, false, false, false},
      {"three drivers", "drivers=3", 3, {}, {}, true, true, true, false},
      // Connecting with -1 takes driver 1; driver 0 is then tried again.
      // Preview is asked for even without a driver; no frames come then.
      {"only the second accepts", "drivers=2;refuse=0", 2, {}, {kRefused}, true, false, true, false},
      {"none accepts", "drivers=2;refuse=0,1", 2, {}, {kRefused, kRefused}, true, false, true, false},
      {"overlay hardware", "drivers=1;overlay=1", 1, {}, {}, true, true, false, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    cp::watchBoxes();
    openApp(c.setting);
    EXPECT_EQ(cp::boxes(), c.startBoxes);
    const auto items = driverItems();
    ASSERT_EQ(int(items.size()), c.drivers);
    for (int i = 0; i < c.drivers; ++i) {
      EXPECT_STREQ(KuxGetAttribute(items[i], "NAME"), std::to_string(i).c_str());
      EXPECT_STREQ(KuxGetAttribute(items[i], "TITLE"), "Telvano Test Pattern, Version 1.0");
    }
    // The native Device menu: four fixed entries, two separators, the drivers.
    const auto labels = cp::menuLabels(cp::subMenu(cp::nativeMenuOf(dialogWindow()), 2));
    EXPECT_EQ(labels.size(), size_t(6 + c.drivers));
    cp::boxes().clear();
    bool shown = false;
    cp::CaptureStatus status{};
    const bool finished = captureImage({{::shown(), [&] {
                                           shown = cp::isVisible(dialogWindow());
                                           status = cp::captureStatus();
                                         }},
                                        closeDialog()});
    EXPECT_EQ(finished, c.opens);
    EXPECT_EQ(shown, c.opens);
    EXPECT_EQ(cp::boxes(), c.openBoxes);
    EXPECT_EQ(status.connected, c.connected);
    EXPECT_EQ(status.preview, c.preview);
    EXPECT_EQ(status.overlay, c.overlay);
    EXPECT_FALSE(cp::captureStatus().exists);  // closing destroyed the record
    closeApp();
  }
}

TEST_F(CaptureDialog, LongDriverTextsAreCutToTheirSlot) {
  const std::string name(79, 'N'), version(79, 'V');
  openApp(("name=" + name + ";version=" + version).c_str());
  ASSERT_EQ(cp::driverCount(), 1);
  EXPECT_EQ(cp::driverText(0), (name + ", " + version).substr(0, 159));
}

TEST_F(CaptureDialog, DriverDialogsAndDeviceItemsResizeTheDialog) {
  openApp("drivers=2;size=320x240,160x120");
  auto canvasSize = [] { return std::string(KuxGetAttribute(capture_canvas, "RASTERSIZE")); };
  std::vector<std::string> sizes;
  cp::Size client{};
  ASSERT_TRUE(captureImage({
      {shown(), [&] { sizes.push_back(canvasSize()); }},
      {now(), [] { cp::cancelBoxesTitled({"Video Format"}); }},
      {now(), [] { videoformat_cb(nullptr); }},  // cancelled: nothing changes
      {after(50), [&] { sizes.push_back(canvasSize()); }},
      {now(), [] { cp::cancelBoxesTitled({}); }},
      {now(), [] { videoformat_cb(nullptr); }},  // the half size
      {after(100), [&] {
         sizes.push_back(canvasSize());
         client = cp::clientSize(dialogWindow());
       }},
      {now(), [] { videosource_cb(nullptr); }},
      {now(), [] { videodisplay_cb(nullptr); }},
      {now(), [] { compression_cb(nullptr); }},
      {now(), [] { device_cb(driverItems()[1]); }},
      {after(100), [&] { sizes.push_back(canvasSize()); }},
      {now(), [] { device_cb(driverItems()[0]); }},
      {after(100), [&] { sizes.push_back(canvasSize()); }},
      closeDialog(),
  }));
  EXPECT_EQ(sizes, (std::vector<std::string>{"320x240", "320x240", "160x120", "160x120", "320x240"}));
  EXPECT_LE(client.width, 200);  // the dialog fitted the smaller video
  ASSERT_GE(cp::boxes().size(), 5u);
  const std::vector<std::string> titles = {"Video Format", "Video Format", "Video Source", "Video Display"};
  for (size_t i = 0; i < titles.size(); ++i) EXPECT_EQ(cp::boxes()[i].substr(0, titles[i].size()), titles[i]);
  // The system's compressor chooser.
  ASSERT_EQ(cp::boxes().size(), 5u);
  EXPECT_EQ(cp::boxes()[4].substr(0, 18), "Video Compression|");
}

TEST_F(CaptureDialog, DriverErrorsShowInTheErrorBox) {
  openApp("error=The test camera lost its signal.");
  ASSERT_TRUE(captureImage({{[] { return !cp::boxes().empty(); }, [] {}}, closeDialog()}));
  EXPECT_EQ(cp::boxes(), std::vector<std::string>{"Error|The test camera lost its signal."});
}

// Frames of every layout, captured through the dialog, give the picture PIL
// reads from the same frame as a BMP file; run-length frames go through the
// system's decoder; frames nothing can read leave the picture as it was.
TEST_F(CaptureDialog, EveryLayoutCapturesAsPilReadsIt) {
  const struct {
    const char* format;
    FrameFormat layout;
    bool decoder;
  } kCases[] = {
      {"rle8", FrameFormat::kRle8, true},   {"pal8", FrameFormat::kPal8, false},
      {"pal4", FrameFormat::kPal4, false},  {"rgb555", FrameFormat::kRgb555, false},
      {"rgb565", FrameFormat::kRgb565, false}, {"rgb32", FrameFormat::kRgb32, false},
      {"topdown", FrameFormat::kTopDown24, false},
  };
  const RgbPicture bars = colour_bars(96, 64);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.format);
    openApp((std::string("size=96x64;format=") + c.format).c_str());
    cp::CaptureStatus armed{};
    ASSERT_TRUE(captureImage({{shown(), [] { capture_cb(nullptr); }},
                              {now(), [&] { armed = cp::captureStatus(); }},
                              {captured(), [] {}},
                              closeDialog()}));
    EXPECT_EQ(armed.decompressor, c.decoder);
    EXPECT_TRUE(cp::boxes().empty());
    const std::string bmp = kWork + "/" + c.format + ".bmp";
    writeBmp(encode_frame(bars, c.layout), bmp);
    EXPECT_EQ(image_width, 96);
    EXPECT_EQ(image_height, 64);
    EXPECT_TRUE(displayBytes() == pilPixels(bmp));
    closeApp();
  }
  // YUY2: no decoder; the frame is refused and the picture stays.
  openApp("size=96x64;format=rgb24");
  ASSERT_TRUE(captureImage({{shown(), [] { capture_cb(nullptr); }}, {captured(), [] {}}, closeDialog()}));
  const std::string before = displayBytes();
  cp::setPatternSetting("size=96x64;format=yuy2;source=bars");
  cp::resetCaptureState();
  ASSERT_TRUE(captureImage({{shown(), [] { capture_cb(nullptr); }},
                            {[] { return !cp::boxes().empty(); }, [] {}},
                            closeDialog()}));
  EXPECT_EQ(cp::boxes(), std::vector<std::string>{"Error|The frame is compressed in a form that cannot be read."});
  EXPECT_TRUE(displayBytes() == before);
  EXPECT_EQ(image_path, "ImageCaptured");
}

// Run-length frames leave each row's black end unwritten. The first frame
// after a format change starts from a cleared picture, not from what the
// decoder's memory held (here the frame before, at the other size); a
// damaged frame is called damaged.
TEST_F(CaptureDialog, RunLengthFramesStartClearedAndDamagedOnesSaySo) {
  openApp("size=96x64;format=rle8");
  ASSERT_TRUE(captureImage({{shown(), [] { capture_cb(nullptr); }},
                            {captured(), [] {}},
                            {now(), [] { image_loaded = 0; }},
                            {now(), [] { videoformat_cb(nullptr); }},  // the half size, confirmed
                            {after(100), [] { capture_cb(nullptr); }},
                            {captured(), [] {}},
                            closeDialog()}));
  EXPECT_EQ(cp::boxes(), std::vector<std::string>{"Video Format|Switch between the full and the half frame size?"});
  const std::string bmp = kWork + "/rle8_half.bmp";
  writeBmp(encode_frame(colour_bars(48, 32), FrameFormat::kRle8), bmp);
  ASSERT_EQ(image_width, 48);
  EXPECT_TRUE(displayBytes() == pilPixels(bmp));
  closeApp();

  cp::boxes().clear();
  openApp("size=96x64;format=rle8;damaged=1");
  ASSERT_TRUE(captureImage({{shown(), [] { capture_cb(nullptr); }},
                            {[] { return !cp::boxes().empty(); }, [] {}},
                            closeDialog()}));
  EXPECT_EQ(cp::boxes(), std::vector<std::string>{"Error|The frame is damaged: its compressed pixels cannot be decoded."});
  EXPECT_EQ(image_loaded, 0);
}

// A rendered pitch played by the driver: after Capture the pictures are
// those of loading the file, and the reference-point finder finds the same
// points on both. Capture twice before a frame arrives takes one frame; the
// menu chosen with keys takes the next.
TEST_F(CaptureDialog, CapturedPictureIsTheLoadedPicture) {
  pitch_test::Scene scene;
  scene.camera.eye = {22, -20, 16};
  scene.camera.target = {9, 32, 0};
  scene.camera.focal = 330;
  const RgbPicture pitch{320, 240, pitch_test::render(scene)};
  const std::string path = kWork + "/pitch.bmp";
  writeBmp(encode_frame(pitch, FrameFormat::kRgb24), path);
  openApp(("source=" + path).c_str());

  int handlerAfterFrame = -1, loadedLater = -1;
  const std::string shot = kWork + "/capture_dialog.png";
  ASSERT_TRUE(captureImage({
      {shown(), [&] { std::system(("import -window root " + shot).c_str()); }},
      {now(), [] { capture_cb(nullptr); capture_cb(nullptr); }},
      {captured(), [&] { handlerAfterFrame = cp::captureStatus().frame_handler; }},
      {now(), [] { image_loaded = 0; }},
      {after(300), [&] { loadedLater = image_loaded; }},
      // Capture > Capture with the keyboard.
      {now(), [] { cp::tapKey(cp::kF10); cp::tapKey(cp::kRight); cp::tapKey(cp::kDown); cp::tapKey(cp::kReturn); }},
      {captured(), [] {}},
      closeDialog(),
  }));
  EXPECT_EQ(handlerAfterFrame, 0);
  EXPECT_EQ(loadedLater, 0);
  EXPECT_TRUE(cp::boxes().empty());
  EXPECT_STREQ(KuxGetAttribute(main_dialog, "TITLE"), "Telvano (Telvano) - ImageCaptured.cen");

  LoadedPicture loaded;
  std::string problem;
  ASSERT_TRUE(load_image_file(path, &loaded, &problem)) << problem;
  EXPECT_TRUE(display_image == loaded.display);
  EXPECT_TRUE(std::equal(loaded.processing.begin(), loaded.processing.end(), processing_image));

  image_loaded = 1;
  encrefpto_cb(nullptr);
  const int found = ref_count;
  const std::vector<Point2> capturedPoints(ref_image, ref_image + found);
  EXPECT_GE(found, 6);
  remallrefpto_cb(nullptr);
  install_picture(std::move(loaded));
  encrefpto_cb(nullptr);
  ASSERT_EQ(ref_count, found);
  for (int i = 0; i < found; ++i) {
    EXPECT_EQ(ref_image[i].x, capturedPoints[i].x);
    EXPECT_EQ(ref_image[i].y, capturedPoints[i].y);
  }
}

}  // namespace
