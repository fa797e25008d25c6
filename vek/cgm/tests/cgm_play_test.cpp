// The interpreter: encoding detection, the element loop and its ends, the
// picture structure and callbacks, the readers' handler cases in both
// encodings, and crafted files for the damage a file must not do.
#include <cmath>
#include <algorithm>
#include <cstring>

#include "cgm_play_support.h"

namespace {

// Delimiter elements of class 0 in the binary encoding: ids 1 to 4 begin the metafile, end it,
// begin a picture and begin its body. Each name is a count byte of 1 followed by one character.
const std::string kBegmf = element(0, 1, bytes({1, 'm'}));
const std::string kEndmf = element(0, 2, "");
const std::string kBegpic = element(0, 3, bytes({1, 'p'}));
const std::string kBody = element(0, 4, "");
// VDC EXTENT (0,0)-(100,100): one VDC unit is one pixel of a 100 x 100 target.
const std::string kExtent = element(2, 6, point16(0, 0) + point16(100, 100));

// A whole binary metafile with one picture. The VDC extent comes before the body, so the elements
// are drawn on the 100 x 100 mapping. binary("") is the smallest file that plays to 0.
std::string binary(const std::string& elements) { return kBegmf + kBegpic + kExtent + kBody + elements + kEndmf; }

// The clear-text counterpart of binary(). Tests cut its result at "ENDPIC" to take away both
// closing elements.
std::string text(const std::string& elements)
{
    return "BEGMF 'm'; BEGPIC 'p'; VDCEXT (0,0) (100,100); BEGPICBODY;\n" + elements + "\nENDPIC; ENDMF;\n";
}

// Clearing the callbacks before and after each test keeps a callback registered in one test from
// firing during another test's play.
class CgmPlay : public ::testing::Test {
 protected:
    void SetUp() override { clearCallbacks(); }
    void TearDown() override { clearCallbacks(); }
    // The log lines of the given slots from a play of the file onto the recording driver.
    std::vector<std::string> record(const std::string& file, std::initializer_list<const char*> slots, int* result = nullptr)
    {
        // The canvas must outlive the play. Constructing it gives the play a driver; without one,
        // cgmPlay returns -1, as the first test shows.
        RecordingCanvas canvas;
        // Files that start with BEGMF are clear text and get a .txt name; all others get .cgm. The
        // result is handed back only when the caller asks for it.
        const int r = play(fileWith(file, file.starts_with("BEGMF") ? ".txt" : ".cgm"));
        if (result)
            *result = r;
        return vekTestLogOf(slots);
    }
};

using Lines = std::vector<std::string>;

TEST_F(CgmPlay, DetectsTheEncodingAndRefusesWhatItCannotPlay)
{
    // 1 marks a binary file; clear text and a file that cannot be opened both give 0.
    EXPECT_EQ(cgmDetectEncoding(fileWith(binary("")).c_str()), 1);
    EXPECT_EQ(cgmDetectEncoding(fileWith(text(""), ".txt").c_str()), 0);
    EXPECT_EQ(cgmDetectEncoding("no such file"), 0);
    // With no driver active, the play fails with -1 even on a good file.
    vekActivate(nullptr);
    EXPECT_EQ(cgmPlay(fileWith(binary("")).c_str(), 0, 100, 0, 100), -1);
    RecordingCanvas canvas;
    EXPECT_EQ(cgmPlay("no such file", 0, 100, 0, 100), -1);
    const std::string good = fileWith(binary(""));
    EXPECT_EQ(cgmPlay(good.c_str(), 0, 100, 0, 100), 0);
    // A target without width or height has no aspect to fit to.
    EXPECT_EQ(cgmPlay(good.c_str(), 0, 0, 0, 100), -1);
    // A height range from 5 to 5 is refused like the zero width above.
    EXPECT_EQ(cgmPlay(good.c_str(), 0, 100, 5, 5), -1);
    // Played through the generic entry point with the CGM context, the same file gives the same 0.
    EXPECT_EQ(vekPlay(vekContextCgm(), 0, 100, 0, 100, const_cast<char*>(good.c_str())), 0);
}

TEST_F(CgmPlay, ClearTextEndsAtEndmfAndBinaryPlaysToTheEndOfTheFile)
{
    const std::string line = "LINE (0,0) (10,10);";
    // text("") already ends with ENDMF, so the LINE appended after it is never read and nothing is
    // drawn.
    EXPECT_EQ(record(text("") + line, {"poly"}), Lines{});
    const std::string binLine = element(4, 1, point16(0, 0) + point16(10, 10));
    // Binary play reads on past ENDMF to the end of the file, so the POLYLINE (class 4, id 1)
    // appended after it is drawn.
    EXPECT_EQ(record(binary("") + binLine, {"poly"}), Lines{"poly 1 2: 0,0 10,10"});
}

TEST_F(CgmPlay, DamagedFilesReturnOneKeepingWhatWasDrawn)
{
    const std::string binLine = element(4, 1, point16(0, 0) + point16(10, 10));
    // Each case gives the file, the play's result (0 for a whole file, 1 for a damaged one) and
    // the poly lines still drawn. The cut keeps 5 bytes of a POLYLINE appended after ENDMF: its
    // 2-byte header and 3 of its 8 data bytes. The short element holds one point and a lone 16-bit
    // number. Without a terminator, both LINEs fall into one element that fails, so nothing is
    // drawn.
    struct Case {
        const char* name;
        std::string file;
        int result;
        Lines drawn;
    } cases[] = {
        {"complete binary", binary(binLine), 0, {"poly 1 2: 0,0 10,10"}},
        {"binary cut inside an element", (binary(binLine) + binLine).substr(0, binary(binLine).size() + 5), 1,
         {"poly 1 2: 0,0 10,10"}},
        {"binary element too short for its points", binary(binLine + element(4, 1, point16(0, 0) + int16(3))), 1,
         {"poly 1 2: 0,0 10,10"}},
        {"clear text without ENDMF", text("LINE (0,0) (10,10);").substr(0, text("LINE (0,0) (10,10);").find("ENDPIC")), 1,
         {"poly 1 2: 0,0 10,10"}},
        {"clear text with a bad number", text("LINE (0,0) (10,10); LINE (0,0) (x,1);"), 1, {"poly 1 2: 0,0 10,10"}},
        {"clear text with a missing terminator", text("LINE (0,0) (10,10) LINE (1,1) (2,2);"), 1, {}},
    };
    for (const Case& c : cases) {
        // -2 is neither 0 nor 1, so a result that record never writes cannot pass.
        int result = -2;
        EXPECT_EQ(record(c.file, {"poly"}, &result), c.drawn) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
}

TEST_F(CgmPlay, SecondPictureBeginsANewPage)
{
    // This file has no VDC EXTENT. The first BEGPIC switches clipping on and the second finds it
    // already on, so clip is logged once, and one flush is logged for the two pictures.
    const std::string twice = kBegmf + kBegpic + kBody + element(0, 5, "") + kBegpic + kBody + kEndmf;
    EXPECT_EQ(record(twice, {"flush", "clip"}), (Lines{"clip 1", "flush"}));
}

// Callbacks: each sees its arguments and a result of 1 stops the play.
struct Seen {
    // One formatted line per callback, in the order the play made the calls.
    std::vector<std::string> calls;
    int stopAt = -1;  // the kind whose callback returns 1
} seen;

// Only the kind chosen in stopAt is answered with 1. The default -1 matches no kind, so the play
// runs through.
int stopIf(int kind) { return seen.stopAt == kind ? 1 : 0; }

// Logs the pixel size and the size in millimetres, and flags a call that arrives with any context
// other than the CGM one.
int onSize(VekContextHandle ctx, int w, int h, double wmm, double hmm)
{
    char s[128];
    std::snprintf(s, sizeof s, "size %d %d %g %g%s", w, h, wmm, hmm, ctx == vekContextCgm() ? "" : " bad context");
    seen.calls.push_back(s);
    return stopIf(VEK_CGM_CB_SIZE);
}
int onPicture(VekContextHandle, const char* name)
{
    seen.calls.push_back(std::string("picture ") + name);
    return stopIf(VEK_CGM_CB_BEGIN_PICTURE);
}
// Receives the bounds by pointer and logs their values. In the test below, these are the 0..200 by
// 0..100 bounds given to cgmPlay.
int onMetafile(VekContextHandle, int* xmin, int* ymin, int* xmax, int* ymax)
{
    seen.calls.push_back("metafile " + std::to_string(*xmin) + " " + std::to_string(*ymin) + " " +
                         std::to_string(*xmax) + " " + std::to_string(*ymax));
    return stopIf(VEK_CGM_CB_BEGIN_METAFILE);
}
// Logs the VDC type and the four extent values read through the pointers.
int onExtent(VekContextHandle, int type, double* x1, double* y1, double* x2, double* y2)
{
    char s[128];
    std::snprintf(s, sizeof s, "extent %d %g %g %g %g", type, *x1, *y1, *x2, *y2);
    seen.calls.push_back(s);
    return stopIf(VEK_CGM_CB_VDC_EXTENT);
}
// Logs the mode, the value behind useMetric and the factor; std::to_string prints the factor with
// six decimals.
int onScale(VekContextHandle, int mode, int16_t* useMetric, double* factor)
{
    seen.calls.push_back("scale " + std::to_string(mode) + " " + std::to_string(*useMetric) + " " + std::to_string(*factor));
    return stopIf(VEK_CGM_CB_SCALE_MODE);
}

TEST_F(CgmPlay, CallbacksFollowThePlayAndStopIt)
{
    vekRegisterCallback(vekContextCgm(), VEK_CGM_CB_SIZE, reinterpret_cast<VekCallback>(onSize));
    vekRegisterCallback(vekContextCgm(), VEK_CGM_CB_BEGIN_PICTURE, reinterpret_cast<VekCallback>(onPicture));
    vekRegisterCallback(vekContextCgm(), VEK_CGM_CB_BEGIN_METAFILE, reinterpret_cast<VekCallback>(onMetafile));
    vekRegisterCallback(vekContextCgm(), VEK_CGM_CB_VDC_EXTENT, reinterpret_cast<VekCallback>(onExtent));
    vekRegisterCallback(vekContextCgm(), VEK_CGM_CB_SCALE_MODE, reinterpret_cast<VekCallback>(onScale));
    // Kind 7 is refused with -1, whatever the callback.
    EXPECT_EQ(vekRegisterCallback(vekContextCgm(), 7, nullptr), -1);
    // Integer VDC extent (0,0)-(1000,500), metric scale 0.5 mm a unit.
    const std::string file = kBegmf + kBegpic + element(2, 1, int16(1) + bytes({0x3f, 0, 0, 0})) +
                             element(2, 6, point16(0, 0) + point16(1000, 500)) + kBody +
                             element(4, 1, point16(0, 0) + point16(10, 10)) + kEndmf;
    // Expected calls for each stop point. At 0.5 mm a VDC unit, the 1000 x 500 extent measures 500
    // x 250 mm, which onSize logs. Stopping at BEGIN METAFILE ends after the first call. Stopping
    // at SIZE still sees all five calls, yet draws no POLYLINE.
    struct Case {
        int stopAt;
        std::vector<std::string> calls;
        bool drawn;
    } cases[] = {
        {-1, {"metafile 0 0 200 100", "picture p", "scale 1 0 0.500000", "extent 0 0 0 1000 500", "size 1000 500 500 250"}, true},
        {VEK_CGM_CB_BEGIN_METAFILE, {"metafile 0 0 200 100"}, false},
        {VEK_CGM_CB_BEGIN_PICTURE, {"metafile 0 0 200 100", "picture p"}, false},
        {VEK_CGM_CB_SIZE, {"metafile 0 0 200 100", "picture p", "scale 1 0 0.500000", "extent 0 0 0 1000 500", "size 1000 500 500 250"}, false},
    };
    for (const Case& c : cases) {
        // seen is global, so each case starts from an empty log and sets its own stop point.
        seen = {};
        seen.stopAt = c.stopAt;
        RecordingCanvas canvas(200, 100);
        // A play stopped by a callback still returns 0; only the log and the drawing show the
        // stop.
        EXPECT_EQ(cgmPlay(fileWith(file).c_str(), 0, 200, 0, 100), 0);
        EXPECT_EQ(seen.calls, c.calls) << c.stopAt;
        EXPECT_EQ(vekTestLogOf({"poly"}).size(), c.drawn ? 1u : 0u) << c.stopAt;
    }
}

// Every percent reported, in order; it is global so the plain function callback can reach it.
std::vector<double> progress;
int onProgress(VekContextHandle, double percent)
{
    progress.push_back(percent);
    return 1;  // not looked at
}
// The eleven picture-body arguments in the order they arrive. The metric flag is widened to double
// so one comparison checks them all.
std::vector<double> body;
int onBody(VekContextHandle, double a, double b, double sx, double sy, double mx, double my, int metric, double x1,
           double y1, double x2, double y2)
{
    body = {a, b, sx, sy, mx, my, double(metric), x1, y1, x2, y2};
    return 0;
}

TEST_F(CgmPlay, ProgressAndPictureBodyCallbacks)
{
    cgmRegisterCallback(VEK_CGM_CB_PROGRESS, reinterpret_cast<VekCallback>(onProgress));
    cgmRegisterCallback(VEK_CGM_CB_BEGIN_PICTURE_BODY, reinterpret_cast<VekCallback>(onBody));
    // progress is global and keeps values from earlier plays unless cleared.
    progress.clear();
    RecordingCanvas canvas;
    const std::string file = binary(element(4, 1, point16(0, 0) + point16(10, 10)));
    EXPECT_EQ(play(fileWith(file), 200, 100), 0);
    // One report per element, rising to the whole file.
    ASSERT_EQ(progress.size(), 6u);
    // Six elements here: BEGMF, BEGPIC, VDC EXTENT, BEGPICBODY, the POLYLINE and ENDMF. The
    // percentages never fall.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 100.0);
    // Extent (0,0)-(100,100) fitted to 200 x 100: (-50,0)-(150,100), one pixel a
    // unit; the recording canvas has 3.78 pixels a millimetre.
    ASSERT_EQ(body.size(), 11u);
    // The pixels per millimetre are rounded to two places so that 3.78 compares exactly.
    body[4] = std::round(body[4] * 100) / 100;
    body[5] = std::round(body[5] * 100) / 100;
    EXPECT_EQ(body, (std::vector<double>{1, 1, 1, 1, 3.78, 3.78, 0, -50, 0, 150, 100}));
    // The fitted extent starts at x = -50, so VDC (0,0) lands on pixel 50 and (10,10) on pixel
    // 60,10.
    EXPECT_EQ(vekTestLogOf({"poly"}), Lines{"poly 1 2: 50,0 60,10"});
}

// --- Readers -----------------------------------------------------------------

TEST_F(CgmPlay, ClearTextKeywordsCommentsAndWords)
{
    // Each case plays its elements and keeps one log slot. Text between percent signs is a comment
    // and may sit between parameters. Keywords ignore case and underscores, so Li_Ne reads as
    // LINE. INCRLINE adds each pair to the point before it: (10,10), then (15,10), then (15,15).
    struct Case {
        const char* elements;
        const char* slot;
        Lines drawn;
    } cases[] = {
        {"LINE (0,0) (10,10);", "poly", {"poly 1 2: 0,0 10,10"}},
        {"LINE %a% (0,0) %b% (10,10) %c%;", "poly", {"poly 1 2: 0,0 10,10"}},
        {"Li_Ne (0,0) (10,10);", "poly", {"poly 1 2: 0,0 10,10"}},
        // Setters reach the canvas only when they change it: the canvas starts transparent.
        {"TRANSPARENCY OFF; TRANSPARENCY on;", "backOpacity", {"backOpacity 0", "backOpacity 1"}},
        // BEGPIC switches clipping on, VDCEXT off; then the two elements.
        {"CLIP on; CLIP OFF;", "clip", {"clip 1", "clip 0", "clip 1", "clip 0"}},
        // Unknown elements, strings with terminators inside, and domain rings are passed over.
        {"FOOBAR 'a;b' %;% 3; DOMAINRING 1 2; LINE (0,0) (10,10);", "poly", {"poly 1 2: 0,0 10,10"}},
        {"INCRLINE (10,10) (5,0) (0,5);", "poly", {"poly 1 3: 10,10 15,10 15,15"}},
        {"LINEWIDTHMODE abs; LINEWIDTH 4; LINE (0,0) (1,1);", "lineWidth", {"lineWidth 4"}},
        {"LINEWIDTHMODE scaled; LINEWIDTH 2.6; LINE (0,0) (1,1);", "lineWidth", {"lineWidth 3"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(record(text(c.elements), {c.slot}), c.drawn) << c.elements;
}

TEST_F(CgmPlay, ClearTextStringsAndTheFinalFlag)
{
    RecordingCanvas canvas;
    // 'it''s' holds a doubled quote inside single quotes, and the second string uses double
    // quotes. Both plays return 0 and each logs one text.
    EXPECT_EQ(play(fileWith(text("TEXT (1,2) final 'it''s';"), ".txt")), 0);
    EXPECT_EQ(play(fileWith(text("TEXT (1,2) notfinal \"a\";"), ".txt")), 0);
    EXPECT_EQ(vekTestLogOf({"text"}).size(), 2u);
    // A string that runs to the end of the file fails the element.
    EXPECT_EQ(play(fileWith("BEGMF 'm'; TEXT (1,2) final 'open", ".txt")), 1);
}

TEST_F(CgmPlay, PointBufferGrowsForLongLists)
{
    std::string txt = "LINE";
    std::string bin;
    // 1000 points. In clear text the x values run from 0 to 999; in binary they repeat 0 to 99, at
    // 4 bytes a point, giving 4000 bytes in one element.
    for (int i = 0; i < 1000; ++i) {
        txt += " (" + std::to_string(i) + ",0)";
        bin += point16(i % 100, 0);
    }
    const auto lines = record(text(txt + ";"), {"poly"});
    ASSERT_EQ(lines.size(), 1u);
    // Only the head of the line is checked; the count of 1000 shows that no point was lost as the
    // buffer grew.
    EXPECT_TRUE(lines[0].starts_with("poly 1 1000:"));
    const auto binLines = record(binary(element(4, 1, bin)), {"poly"});
    ASSERT_EQ(binLines.size(), 1u);
    EXPECT_TRUE(binLines[0].starts_with("poly 1 1000:"));
}

TEST_F(CgmPlay, BinaryHandlerCases)
{
    // Each case keeps the poly, hatch and lineWidth slots. The RECTANGLE (class 4, id 11) is
    // logged as four corners; the extra 16-bit 7 after its two points is passed over, and the
    // POLYLINE still follows. Hatch index 4 is logged as hatch 2, index 3 as hatch 3. The scaled
    // width {0,3,0x80,0} is 3.5 in 32-bit fixed point and is logged as 4.
    struct Case {
        const char* name;
        std::string elements;
        Lines drawn;
    } cases[] = {
        // A trailing parameter the handler does not read leaves the next element alone.
        {"unread tail", element(4, 11, point16(0, 0) + point16(10, 10) + int16(7)) + element(4, 1, point16(1, 1) + point16(2, 2)),
         {"poly 2 4: 0,0 10,0 10,10 0,10", "poly 1 2: 1,1 2,2"}},
        // ISO 8632's hatch 3 rises from left to right, 4 falls.
        {"hatch 3 rises", element(5, 22, int16(3)) + element(5, 24, int16(3)) + element(4, 11, point16(0, 0) + point16(5, 5)),
         {"hatch 3", "poly 0 4: 0,0 5,0 5,5 0,5"}},
        {"hatch 4 falls", element(5, 22, int16(3)) + element(5, 24, int16(4)) + element(4, 11, point16(0, 0) + point16(5, 5)),
         {"hatch 2", "poly 0 4: 0,0 5,0 5,5 0,5"}},
        {"absolute line width", element(2, 3, int16(0)) + element(5, 3, int16(6)) + element(4, 1, point16(0, 0) + point16(1, 1)),
         {"lineWidth 6", "poly 1 2: 0,0 1,1"}},
        {"scaled line width", element(5, 3, bytes({0, 3, 0x80, 0})) + element(4, 1, point16(0, 0) + point16(1, 1)),
         {"lineWidth 4", "poly 1 2: 0,0 1,1"}},
        // Unknown classes and ids are skipped whole.
        {"unknown", element(9, 1, "xy") + element(4, 30, "ab") + element(1, 0, "") + element(4, 1, point16(1, 1) + point16(2, 2)),
         {"poly 1 2: 1,1 2,2"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(record(binary(c.elements), {"poly", "hatch", "lineWidth"}), c.drawn) << c.name;
}

TEST_F(CgmPlay, RealPrecisionAndScaleFactor)
{
    // REAL PRECISION (1, 16, 16) is 32-bit fixed point; (0, 10, 20) is no real precision and changes nothing.
    const std::string fixed = element(1, 5, int16(1) + int16(16) + int16(16));
    const std::string bogus = element(1, 5, int16(0) + int16(10) + int16(20));
    // Read as 32-bit fixed point, {0,5,0,0} is 5.0. A logged width of 5 shows that the (0,10,20)
    // precision left the fixed one in force.
    const std::string scaledWidth = element(5, 3, bytes({0, 5, 0, 0})) + element(4, 1, point16(0, 0) + point16(1, 1));
    EXPECT_EQ(record(kBegmf + fixed + bogus + kBegpic + kExtent + kBody + scaledWidth + kEndmf, {"lineWidth"}),
              Lines{"lineWidth 5"});
}

TEST_F(CgmPlay, CellArraysReadPackedAndRunLengthRows)
{
    // Colours 2..4 red, green, blue in the table.
    const std::string table = element(5, 34, bytes({2, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
    // 3 x 2 cells of 8-bit indexes, packed: 3 bytes, a pad byte, 3 bytes.
    const std::string pqr = point16(0, 0) + point16(3, 2) + point16(3, 0);
    // After P, Q and R come the counts 3 and 2, local precision 8 and mode 1 for packed rows. Row
    // 0 is red, green, blue; row 1 is the reverse.
    const std::string packed = element(4, 9, pqr + int16(3) + int16(2) + int16(8) + int16(1) + bytes({2, 3, 4, 0, 4, 3, 2}));
    // 5 x 1, run-length: runs of 3 and 2.
    const std::string runs = element(4, 9, point16(0, 0) + point16(5, 1) + point16(5, 0) + int16(5) + int16(1) + int16(8) +
                                               int16(0) + int16(3) + bytes({2}) + int16(2) + bytes({4}));
    {
        RgbCanvas canvas(101, 101);
        EXPECT_EQ(play(fileWith(binary(table + packed))), 0);
        // Cell (0,0) is index 2, red. The third cell of row 0 is index 4, blue, and row 1 starts
        // with 4, blue.
        EXPECT_EQ(canvas.at(0, 0), kRed);
        EXPECT_EQ(canvas.at(2, 0), kBlue);
        EXPECT_EQ(canvas.at(0, 1), kBlue);
        EXPECT_EQ(canvas.at(3, 2), kRed);
    }
    {
        // The run-length row uses mode 0, then (count 3, index 2) and (count 2, index 4), so
        // pixels 0 to 2 are red and 3 to 4 are blue.
        RgbCanvas canvas(101, 101);
        EXPECT_EQ(play(fileWith(binary(table + runs))), 0);
        EXPECT_EQ(canvas.at(0, 0), kRed);
        EXPECT_EQ(canvas.at(2, 0), kRed);
        EXPECT_EQ(canvas.at(4, 0), kBlue);
    }
    {
        RgbCanvas canvas(101, 101);
        // The same packed array in clear text, with each row in parentheses.
        const std::string cells = "COLRTABLE 2 255 0 0 0 255 0 0 0 255; CELLARRAY (0,0) (3,2) (3,0) 3 2 8 (2 3 4) (4 3 2);";
        EXPECT_EQ(play(fileWith(text(cells), ".txt")), 0);
        EXPECT_EQ(canvas.at(0, 0), kRed);
        EXPECT_EQ(canvas.at(1, 0), 0x00ff00u);
        EXPECT_EQ(canvas.at(0, 1), kBlue);
    }
}

TEST_F(CgmPlay, ColourTablesAndFonts)
{
    // COLOUR TABLE from index 62 with four colours while the table ends at 63: two rows stored.
    const std::string colours = element(5, 34, bytes({62, 255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9}));
    const std::string use64 = element(5, 23, bytes({64})) + element(5, 22, int16(1)) + element(4, 7, point16(0, 0) + point16(5, 0) + point16(5, 5));
    const std::string use63 = element(5, 23, bytes({63})) + element(4, 7, point16(0, 0) + point16(5, 0) + point16(5, 5));
    // Index 63 holds the second colour stored, green; index 64 lies past the table and logs
    // 000000.
    EXPECT_EQ(record(binary(colours + use63 + use64), {"foreground"}), (Lines{"foreground 00ff00", "foreground 000000"}));
    // TEXT FONT INDEX 3 with two names in the list selects the system font.
    const std::string fonts = "FONTLIST 'TIMES_BOLD' 'HELVETICA_ITALIC'; CHARHEIGHT 10;";
    // The count and the contents come from two plays of the same file: four font lines for three
    // TEXT FONT INDEX elements.
    EXPECT_EQ(record(text(fonts + "TEXTFONTINDEX 1; TEXTFONTINDEX 2; TEXTFONTINDEX 3;"), {"font"}).size(), 4u);
    const auto f = record(text(fonts + "TEXTFONTINDEX 1; TEXTFONTINDEX 2; TEXTFONTINDEX 3;"), {"font"});
    EXPECT_TRUE(f[1].starts_with("font 2 1 ")) << f[1];
    EXPECT_TRUE(f[2].starts_with("font 3 2 ")) << f[2];
    EXPECT_TRUE(f[3].starts_with("font 0 0 ")) << f[3];
}

TEST_F(CgmPlay, ClearTextGdpPassesPointsAndRecord)
{
    // A parameter record: 4 points, then mode 1 (clipped line), 3 samples of format 3 (full scale 127).
    const std::string params = "GDP -4 0 0 0 1 1 0 10 0, '1 1 1 0 100 -100 1 3 3 0 0 0 0 0 0';";
    const std::string data = "GDP -5, '0 127 -127';";
    // Only the poly slot is kept; the two GDP elements together draw one 3-point line.
    EXPECT_EQ(record(text(params + data), {"poly"}), Lines{"poly 1 3: 0,0 1,1 -1,2"});
}

// --- Faults of crafted files ----------------------------------------------------

TEST_F(CgmPlay, HugeMaximumColourIndexIsClampedAndStrayIndexesReadEntryOne)
{
    // 32-bit colour indexes; MAXIMUM COLOUR INDEX 0xFFFFFFFF must not wrap the table to no rows.
    const std::string triangle = element(4, 7, point16(0, 0) + point16(5, 0) + point16(5, 5));
    const std::string file = binary(element(1, 8, int16(32)) + element(1, 9, int32(0xFFFFFFFFLL)) +
                                    element(5, 34, int32(0xFFFFFFF0LL) + bytes({9, 9, 9, 8, 8, 8})) +
                                    element(5, 34, int32(2) + bytes({255, 0, 0})) + element(5, 22, int16(1)) +
                                    element(5, 23, int32(2)) + triangle + element(5, 23, int32(0xFFFFFFF0LL)) + triangle);
    // Red at index 2 survives the huge maximum and is drawn. The fill with 0xFFFFFFF0 falls
    // outside the table's rows and logs 000000.
    EXPECT_EQ(record(file, {"foreground"}), (Lines{"foreground ff0000", "foreground 000000"}));
    // Clear text: a negative start stores nothing below 0; indexes beyond the table read entry 1.
    const std::string txt = text("COLRTABLE -2 9 9 9 8 8 8 0 0 255; FILLCOLR 0; INTSTYLE solid; POLYGON (0,0) (5,0) (5,5);"
                                 "FILLCOLR 99999; POLYGON (0,0) (5,0) (5,5);");
    // The table written from -2 drops its first two colours, so blue lands at 0. FILLCOLR 99999
    // reads entry 1, which logs 000000.
    EXPECT_EQ(record(txt, {"foreground"}), (Lines{"foreground 0000ff", "foreground 000000"}));
}

TEST_F(CgmPlay, ZeroColourValueExtentAndThirtyTwoBitComponents)
{
    // 32-bit direct colours, extent maximum 0 (kept as 255), then 0xFFFFFFFF.
    const std::string direct = element(2, 2, int16(1)) + element(1, 7, int16(32));
    const std::string zeroExtent = element(1, 10, int32(0) + int32(0) + int32(0) + int32(0) + int32(0) + int32(0));
    const std::string fullExtent = element(1, 10, int32(0) + int32(0) + int32(0) + int32(0xFFFFFFFFLL) + int32(0xFFFFFFFFLL) + int32(0xFFFFFFFFLL));
    const std::string fill = element(5, 23, int32(255) + int32(0) + int32(128)) + element(5, 22, int16(1)) +
                             element(4, 7, point16(0, 0) + point16(5, 0) + point16(5, 5));
    const std::string fillFull = element(5, 23, int32(0xFFFFFFFFLL) + int32(0) + int32(0x80000000LL)) +
                                 element(4, 7, point16(0, 0) + point16(5, 0) + point16(5, 5));
    // With the zero maximum kept as 255, (255, 0, 128) passes unscaled: ff0080.
    EXPECT_EQ(record(kBegmf + direct + zeroExtent + kBegpic + kExtent + kBody + fill + kEndmf, {"foreground"}),
              Lines{"foreground ff0080"});
    // Scaled to 255 against 0xFFFFFFFF: 0xFFFFFFFF gives 255, and 0x80000000 gives 2147483648 x
    // 255 / 4294967295 = 127.5, logged as 7f, so the fraction is dropped; 32768 against 65535
    // below gives 127.5 the same way.
    EXPECT_EQ(record(kBegmf + direct + fullExtent + kBegpic + kExtent + kBody + fillFull + kEndmf, {"foreground"}),
              Lines{"foreground ff007f"});
    // With extent maximum 65535, (65535, 0, 32768) is (255, 0, 127).
    EXPECT_EQ(record(text("COLRVALUEEXT 0 0 0 65535 65535 65535; COLRMODE direct; FILLCOLR 65535 0 32768; INTSTYLE solid;"
                          "POLYGON (0,0) (5,0) (5,5);"),
                     {"foreground"}),
              Lines{"foreground ff007f"});
}

TEST_F(CgmPlay, OversizedCountsFailTheElement)
{
    const std::string pqr = point16(0, 0) + point16(3, 2) + point16(3, 0);
    const std::string line = element(4, 1, point16(0, 0) + point16(10, 10));
    // Each damaged element is followed by a good LINE. The element fails and is dropped, the LINE
    // after it is still drawn, and the play ends with 1. A 100 x 100 array of 8-bit cells needs
    // 10000 bytes against the 2 given. The last case declares 32767 samples, while the next GDP
    // holds two numbers.
    struct Case {
        const char* name;
        std::string element;
    } cases[] = {
        {"cell array of 2^31 cells", element(4, 9, pqr + int16(32767) + int16(32767) + int16(8) + int16(1) + bytes({1, 2}))},
        {"cell array of no cells", element(4, 9, pqr + int16(0) + int16(2) + int16(8) + int16(1))},
        {"cell array beyond its data", element(4, 9, pqr + int16(100) + int16(100) + int16(8) + int16(1) + bytes({1, 2}))},
        {"pattern beyond its data", element(5, 32, int16(1) + int16(300) + int16(300) + int16(8) + bytes({1, 2}))},
        {"gdp samples beyond the data",
         element(4, 10, int16(-4) + point16(0, 0) + point16(0, 1) + point16(1, 0) + point16(1, 0) + int16(0) +
                            int32(0) + int32(0) + int32(0) + int32(0) + int32(0) + int32(0) + int16(1) + int16(0) +
                            int16(32767) + int32(0) + int32(0) + int16(0) + int16(0) + int16(0) + int16(0)) +
             element(4, 10, int16(-5) + int16(1) + int16(2))},
    };
    for (const Case& c : cases) {
        int result = -2;
        EXPECT_EQ(record(binary(c.element + line), {"poly"}, &result), Lines{"poly 1 2: 0,0 10,10"}) << c.name;
        EXPECT_EQ(result, 1) << c.name;
    }
    // Clear text: a count the file does not hold fails without allocating it.
    int result = -2;
    // 30000 x 30000 cells against the three values in the element; no slot is kept, and only the
    // result is checked.
    record(text("CELLARRAY (0,0) (3,2) (3,0) 30000 30000 8 (1 2 3);"), {}, &result);
    EXPECT_EQ(result, 1);
}

TEST_F(CgmPlay, DegenerateGeometryKeepsTheMappingAndDrawsCollinearArcsAsLines)
{
    const std::string line = "LINE (0,0) (10,10);";
    // A zero-wide or zero-high extent and a metric factor of 0 leave the earlier mapping, so the
    // LINE lands where it would without them. Three points on one line draw as a 3-point polyline.
    // Coordinates of ±2147483647 are logged as ±268435456, which is 2^28.
    struct Case {
        const char* name;
        std::string elements;
        Lines drawn;
    } cases[] = {
        {"zero-width extent", "VDCEXT (5,0) (5,100);" + line, {"poly 1 2: 0,0 10,10"}},
        {"zero-height extent", "VDCEXT (0,5) (100,5);" + line, {"poly 1 2: 0,0 10,10"}},
        {"metric factor 0", "SCALEMODE metric 0;" + line, {"poly 1 2: 0,0 10,10"}},
        {"collinear 3-point arc", "ARC3PT (0,0) (5,5) (10,10);", {"poly 1 3: 0,0 5,5 10,10"}},
        {"huge coordinates", "LINE (0,0) (2147483647,-2147483647);", {"poly 1 2: 0,0 268435456,-268435456"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(record(text(c.elements), {"poly"}), c.drawn) << c.name;
    // Real VDC: infinite and NaN extents change nothing either.
    const std::string real = "BEGMF 'm'; VDCTYPE real; BEGPIC 'p'; VDCEXT (0,0) (100,100); BEGPICBODY;"
                             "VDCEXT (-1e308,0) (1e308,5); LINE (0,0) (10,10); ENDMF;";
    // This file ends at ENDMF with no ENDPIC, and the second VDCEXT with ±1e308 leaves the mapping
    // as it was.
    EXPECT_EQ(record(real, {"poly"}), Lines{"poly 1 2: 0,0 10,10"});
}

TEST_F(CgmPlay, NestedDefaultsReplacementsAreSkipped)
{
    // Defaults replacements nested 5000 deep: each holds the next.
    std::string inner = element(5, 2, int16(2));  // LINE TYPE dash
    // Each pass wraps the element so far in another METAFILE DEFAULTS REPLACEMENT (class 1, id
    // 12), 5000 levels in all.
    for (int k = 0; k < 5000; ++k)
        inner = element(1, 12, inner);
    const std::string file = kBegmf + inner + element(1, 12, element(5, 2, int16(3))) + kBegpic + kExtent + kBody +
                             element(4, 1, point16(0, 0) + point16(1, 1)) + kEndmf;
    EXPECT_EQ(record(file, {"lineStyle"}), Lines{"lineStyle 2"});
    // An embedded length beyond the data fails the replacement.
    int result = -2;
    // 0x5020 | 30 is an inner header for class 5, id 1, declaring 30 bytes, while only "ab"
    // follows.
    record(kBegmf + element(1, 12, int16(0x5020 | 30) + "ab") + kEndmf, {}, &result);
    EXPECT_EQ(result, 1);
}

// One small file per kind of damage a file must not do, played onto an RGB
// canvas: the result, and the colour of a pixel the file paints.
TEST_F(CgmPlay, CraftedFilesNamedAfterTheirFaults)
{
    // Each case names a file in the faults directory of the test sources, the play's result, and
    // one pixel with its colour after the play. Only truncated.cgm and unchecked_sizes.cgm return
    // 1; the pixel is checked for every file, including those.
    struct Case {
        const char* file;
        int result;
        int x, y;
        VekColor colour;
    } cases[] = {
        {"max_colour_index.cgm", 0, 50, 30, 0x000000},
        {"negative_colour_table.txt", 0, 50, 70, 0x0000ff},
        {"colour_value_extent.cgm", 0, 50, 30, 0xff007f},
        {"unchecked_sizes.cgm", 1, 50, 30, 0x000000},
        {"degenerate_geometry.txt", 0, 50, 50, 0x000000},
        {"nested_defaults.cgm", 0, 50, 30, 0x000000},
        {"plotutils_clear_text.txt", 0, 50, 50, 0x0000ff},
        {"truncated.cgm", 1, 50, 30, 0x000000},
    };
    for (const Case& c : cases) {
        RgbCanvas canvas(101, 101);
        const std::string path = std::string(TELVANO_TEST_SOURCE_DIR) + "/faults/" + c.file;
        EXPECT_EQ(cgmPlay(path.c_str(), 0, 100, 0, 100), c.result) << c.file;
        EXPECT_EQ(canvas.at(c.x, c.y), c.colour) << c.file;
    }
}

}  // namespace
