// The metafile interpreter: opens a file, tells its encoding, resets the
// play state and runs the element loop; the picture structure and the
// callbacks that let a caller follow and steer the play.
#include "vek/cgm/cgm_play.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <algorithm>

#include "vek/cgm/cgm_handlers.h"
#include "vek/vek_driver.h"

namespace {

CgmPlayState state;
VekCallback callbacks[kCgmCallbackCount] = {};
std::vector<std::pair<int16_t, int16_t>> aspectSourceFlags;

// Rebuilds the play record from its defaults while keeping four mapping fields from the last play.
// It then sets the encoding, resets the reader and builds a colour table of maxColourIndex + 1
// entries. With the default maximum index of 63 that is 64 entries, where entry 0 is white and
// entry 1 is black.
void resetState(int encoding)
{
    // The mapping's extent, resolution and limits carry over from the last play.
    CgmMapping kept = state.map;
    // The points buffer, the attributes, the colour settings and the reader's file pointer all
    // return to their defaults here, so cgmPlay must attach the file only after this call.
    state = CgmPlayState{};
    state.map.fittedExtent = kept.fittedExtent;
    state.map.pixelsPerMmX = kept.pixelsPerMmX;
    state.map.pixelsPerMmY = kept.pixelsPerMmY;
    state.map.visibleLimits = kept.visibleLimits;
    state.encoding = encoding;
    // Precision elements of a previous file must not carry into this one, so the reader's
    // precision codes and positions go back to their starting values.
    cgmResetReader(state.reader);
    // The table is sized after the reset so that it follows the default maximum index rather than
    // one left by the previous file.
    state.colourTable.assign(std::size_t(state.maxColourIndex) + 1, CgmColour{});
    state.colourTable[0] = {255, 255, 255};
    state.colourTable[1] = {0, 0, 0};
}

// Used as the deleter of cgmPlay's unique_ptr, so the opened file is closed whichever way cgmPlay
// returns.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

CgmPlayState& cgmState() { return state; }
std::vector<std::pair<int16_t, int16_t>>& cgmAspectSourceFlags() { return aspectSourceFlags; }
VekCallback cgmCallback(int kind) { return callbacks[kind]; }
// Encoding 1 selects the binary source; any other value selects clear text.
const CgmSource& cgmSource() { return state.encoding == 1 ? cgmSourceBin : cgmSourceTxt; }

int cgmRegisterCallback(int kind, VekCallback function)
{
    // The check keeps kind inside the callbacks array before it is used as an index.
    if (kind < 0 || kind >= kCgmCallbackCount)
        return -1;
    callbacks[kind] = function;
    return 0;
}

// Reads the first two bytes as a big-endian element header, with the class in the top 4 bits and
// the id in bits 5 to 11. For example, bytes 0x00 0x22 give class 0, id 1 and length 2, which
// counts as binary. A file that cannot be opened or holds fewer than two bytes gives 0, which
// cgmPlay treats as clear text.
int cgmDetectEncoding(const char* fileName)
{
    FILE* f = std::fopen(fileName, "rb");
    if (!f)
        return 0;
    unsigned char b[2];
    const bool read = std::fread(b, 1, 2, f) == 2;
    std::fclose(f);
    const unsigned word = read ? unsigned(b[0]) << 8 | b[1] : 0;
    return read && (word >> 12) == 0 && (word >> 5 & 0x7f) == 1;
}

// Converts the file position into a percentage of fileSize. When the size is not positive the
// callback gets 100 instead of a division by zero. The result is always 0.
int cgmReportProgress()
{
    auto cb = reinterpret_cast<CgmProgressCallback>(callbacks[VEK_CGM_CB_PROGRESS]);
    if (!cb)
        return 0;
    const long pos = std::ftell(state.reader.file);
    cb(vekContextCgm(), state.fileSize > 0 ? pos * 100.0 / state.fileSize : 100.0);
    return 0;
}

int cgmPlay(const char* fileName, int xmin, int xmax, int ymin, int ymax)
{
    // The aspect fit divides by the target's width and height; every element
    // draws on the active canvas.
    if (!fileName || xmax == xmin || ymax == ymin || !vekActiveRecord())
        return -1;
    // A binary file is opened in "rb" mode and a clear-text file in "r" mode.
    const int encoding = cgmDetectEncoding(fileName) ? 1 : 2;
    std::unique_ptr<FILE, FileCloser> file(std::fopen(fileName, encoding == 1 ? "rb" : "r"));
    if (!file)
        return -1;
    resetState(encoding);
    state.reader.file = file.get();
    // Progress reporting needs the file size, so it is measured by seeking to the end and then
    // back to the start before any element is read.
    std::fseek(file.get(), 0, SEEK_END);
    state.fileSize = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_SET);
    // Both rectangles start as the requested pixel rectangle; the begin-metafile callback may
    // later rewrite windowRect through its pointers.
    state.map.targetRect = state.map.windowRect = {xmin, xmax, ymin, ymax};
    state.map.scaleX = state.map.scaleY = 1.0;
    vekLineWidth(1);
    auto readElement = encoding == 1 ? cgmReadElementBin : cgmReadElementTxt;
    // Each call reads and acts on one element. A non-zero result ends the loop, whether it comes
    // from end of data, a stop or a failure.
    while (readElement() == 0) {
    }
    // The failure flag is read before the cleanup below, and the result depends on it.
    const bool failed = state.failed;
    state.reader.file = nullptr;
    // Free the buffers of this play; the state record stays for the next.
    state.points = std::vector<CgmPoint>();
    state.colourTable = std::vector<CgmColour>();
    state.reader.elementData = std::vector<uint8_t>();
    // Zeroing both positions keeps the precondition of cgmReadElementData, that elementPos equals
    // elementLength, true for the next play.
    state.reader.elementLength = state.reader.elementPos = 0;
    return failed ? 1 : 0;
}

// The callback receives the window corners in the order xmin, ymin, xmax, ymax, not the field
// order of CgmIntRect. It may change them in place, and a result of 1 stops the play.
int cgmBeginMetafile()
{
    auto cb = reinterpret_cast<CgmBeginMetafileCallback>(callbacks[VEK_CGM_CB_BEGIN_METAFILE]);
    CgmIntRect& w = state.map.windowRect;
    if (cb && cb(vekContextCgm(), &w.xmin, &w.ymin, &w.xmax, &w.ymax) == 1)
        return kCgmStop;
    return kCgmDone;
}

int cgmBeginPicture(const std::string& name)
{
    // Every picture after the first flushes the previous one before the clip is reset.
    // firstPicture returns to 1 on each play.
    if (state.firstPicture)
        state.firstPicture = 0;
    else
        vekFlush();
    vekClip(VEK_CLIP_AREA);
    auto cb = reinterpret_cast<CgmBeginPictureCallback>(callbacks[VEK_CGM_CB_BEGIN_PICTURE]);
    if (cb && cb(vekContextCgm(), name.c_str()) == 1)
        return kCgmStop;
    return kCgmDone;
}

// Calls two callbacks in order, and a stop from the first skips the second. For integer VDC the
// size comes from the VDC extent, clamped to int range, with NaN or infinity giving 0. With the
// default extent of 0 to 32767 the width is 32767. In metric scale mode (1) the extent is also
// given in millimetres. For example, a real VDC width of 100 with metricScale 0.5 gives 50 mm.
int cgmBeginPictureBody()
{
    const CgmMapping& m = state.map;
    if (auto cb = reinterpret_cast<CgmBeginPictureBodyCallback>(callbacks[VEK_CGM_CB_BEGIN_PICTURE_BODY]))
        if (cb(vekContextCgm(), 1.0, 1.0, m.scaleX, m.scaleY, m.pixelsPerMmX * m.metricScale,
               m.pixelsPerMmY * m.metricScale, m.useMetric, m.fittedExtent.xmin, m.fittedExtent.ymin,
               m.fittedExtent.xmax, m.fittedExtent.ymax) == 1)
            return kCgmStop;
    auto cb = reinterpret_cast<CgmSizeCallback>(callbacks[VEK_CGM_CB_SIZE]);
    if (!cb)
        return kCgmDone;
    const double* e = state.vdcExtent;
    int width = m.targetRect.xmax - m.targetRect.xmin, height = m.targetRect.ymax - m.targetRect.ymin;
    double widthMm = 0, heightMm = 0;
    if (state.reader.vdcType == 0) {
        auto toInt = [](double v) { return std::isfinite(v) ? static_cast<int>(std::clamp(v, -2147483647.0, 2147483647.0)) : 0; };
        width = toInt(e[2] - e[0]);
        height = toInt(e[3] - e[1]);
    }
    if (state.scaleMode == 1) {
        const bool integerVdc = state.reader.vdcType == 0;
        widthMm = (integerVdc ? width : e[2] - e[0]) * m.metricScale;
        heightMm = (integerVdc ? height : e[3] - e[1]) * m.metricScale;
    }
    return cb(vekContextCgm(), width, height, widthMm, heightMm) == 1 ? kCgmStop : kCgmDone;
}
