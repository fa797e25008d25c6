// The CGM driver: canvases from data texts, the metafile and picture
// structure with the patched extents, what each slot writes, and a scene
// recorded on a CGM canvas and played back beside the same scene drawn
// directly.
#include <climits>
#include <filesystem>

#include "cgm_play_support.h"

namespace {

// One element of a binary metafile: its writer name and parameter bytes.
struct Written {
    // Holds the writer's element name from cgmElementName, or "?" when the reader has no name for
    // the class and id.
    std::string name;
    // The element's parameter bytes only, copied up to elementLength, without the header that
    // framed them.
    std::string data;
};

// Frames every element of a binary metafile with a freshly reset reader and keeps each one's name
// and bytes. If the file cannot be opened, or the first element fails to frame, the result is
// empty; reading stops at the first element that fails.
std::vector<Written> elementsOf(const std::string& path)
{
    CgmReader r;
    cgmResetReader(r);
    r.file = std::fopen(path.c_str(), "rb");
    std::vector<Written> out;
    // r.file is tested on each pass because fopen may have failed, in which case nothing is read.
    while (r.file && cgmReadElementData(r) == 0) {
        const char* name = cgmElementName(r.elementClass, r.elementId);
        out.push_back({name ? name : "?", std::string(r.elementData.begin(), r.elementData.begin() + r.elementLength)});
        // Leaves the reader as if every parameter had been read before the next element is framed.
        r.elementPos = r.elementLength;
    }
    if (r.file)
        std::fclose(r.file);
    return out;
}

// Joins with single spaces the names of elements [from, from + count), clipped to the vector's
// end. With 5 elements, from 3 and count 4 give the names of elements 3 and 4. A from past the end
// gives "".
std::string namesOf(const std::vector<Written>& elements, std::size_t from, std::size_t count)
{
    std::string s;
    for (std::size_t k = from; k < std::min(elements.size(), from + count); ++k)
        s += (s.empty() ? "" : " ") + elements[k].name;
    return s;
}

// The four 16-bit VDC of the last VDC EXTENT.
std::vector<int> lastExtent(const std::vector<Written>& elements)
{
    // Searching from the back makes the last VDC EXTENT in the file the one returned.
    for (auto it = elements.rbegin(); it != elements.rend(); ++it)
        if (it->name == "VDC_EXT") {
            std::vector<int> v;
            // Reads big-endian pairs, and k + 1 < size drops an odd trailing byte. The int16_t
            // cast keeps signs: bytes 0x00 0x05 give 5, and 0xff 0xfb give -5.
            for (std::size_t k = 0; k + 1 < it->data.size(); k += 2)
                v.push_back(int16_t(uint8_t(it->data[k]) << 8 | uint8_t(it->data[k + 1])));
            return v;
        }
    return {};
}

// A CGM canvas, active while it lives; killed (the metafile ended) by finish().
class CgmCanvas {
 public:
    // A data text the driver refuses leaves canvas_ null, and only a canvas that was made is
    // activated. The const_cast exists only because vekCreateCanvas takes a char*.
    explicit CgmCanvas(const std::string& data) : canvas_(vekCreateCanvas(vekContextCgm(), const_cast<char*>(data.c_str())))
    {
        if (canvas_)
            vekActivate(canvas_);
    }
    // Ending the canvas when it leaves scope finishes the metafile, so the tests' inner blocks
    // give complete files to read back.
    ~CgmCanvas() { finish(); }
    // finish can be called more than once: after the first call canvas_ is null, so the
    // destructor's call does nothing.
    void finish()
    {
        if (canvas_)
            vekKillCanvas(canvas_);
        canvas_ = nullptr;
    }
    VekCanvas get() const { return canvas_; }

 private:
    VekCanvas canvas_;
};

TEST(CgmDriver, DataTextsMakeCanvasesOrRefuseThem)
{
    const std::string file = testFileName(".cgm");
    // A name longer than any fixed buffer, in folders of names the file system takes.
    const std::string folders = testFileName("") + "/" + std::string(120, 'a') + "/" + std::string(120, 'b');
    // Creating the folders first means only the name's length is under test, not a missing
    // directory.
    std::filesystem::create_directories(folders);
    const std::string longName = folders + "/" + std::string(120, 'n') + ".cgm";
    struct Case {
        std::string data;
        bool made;
        int width, height;
    } cases[] = {
        {file, true, 32767, 32767},
        {file + " 210x297 4", true, 840, 1188},
        {file + " -p8", true, 127, 127},
        {file + " -p32 10x20", true, 10, 20},
        // Precisions the writer has not are ignored: 16 bits stay.
        {file + " -p12", true, 32767, 32767},
        {file + " -p", true, 32767, 32767},
        {file + " -q -t", true, 32767, 32767},
        // Names of any length.
        {longName, true, 32767, 32767},
        {"", false, 0, 0},
        {file + " 0.0x10", false, 0, 0},
        {file + " -5x10", false, 0, 0},
        {file + " 3000000000x10", false, 0, 0},
        {file + " 100x100 1e9", false, 0, 0},
        {"/no/such/folder/x.cgm", false, 0, 0},
    };
    // Each canvas is killed at the end of its pass, before the next data text is tried.
    for (const Case& c : cases) {
        CgmCanvas canvas(c.data);
        EXPECT_EQ(canvas.get() != nullptr, c.made) << c.data;
        // A refused data text leaves no canvas whose size could be queried.
        if (!canvas.get())
            continue;
        int w, h;
        double wmm, hmm;
        // Reports the active canvas, which is the one just made and activated.
        vekGetCanvasSize(&w, &h, &wmm, &hmm);
        EXPECT_EQ(w, c.width) << c.data;
        EXPECT_EQ(h, c.height) << c.data;
    }
    std::remove(longName.c_str());
    // The CGM context refuses a registration for slot 7 with -1.
    EXPECT_EQ(vekRegisterCallback(vekContextCgm(), 7, nullptr), -1);
    EXPECT_EQ(vekContextCaps(vekContextCgm()), 0xf0f6caddu);
}

TEST(CgmDriver, MetafileAndFirstPictureStructure)
{
    const std::string file = testFileName(".cgm");
    CgmCanvas canvas(file);
    ASSERT_TRUE(canvas.get());
    // The metafile is ended before it is read, so END PIC and ENDMF are in the file.
    canvas.finish();
    const auto e = elementsOf(file);
    EXPECT_EQ(namesOf(e, 0, 19),
              "BEGMF MF_VERSION MF_DESC VDC_TYPE INTEGER_PREC REAL_PREC INDEX_PREC COLR_PREC COLR_INDEX_PREC "
              "MAX_COLR_INDEX COLR_VALUE_EXT MF_ELEM_LIST BEG_MF_DEFAULTS FONT_LIST BEG_PIC SCALE_MODE COLR_MODE "
              "LINE_WIDTH_MODE MARKER_SIZE_MODE");
    // Index 26 (BACK_COLR) ends this range and also starts the next check's range, so the two
    // checks overlap by one element. Together the three checks cover 44 elements, and the last two
    // are END_PIC and ENDMF.
    EXPECT_EQ(namesOf(e, 19, 8), "VDC_EXT CLIP_RECT CLIP BEG_PIC_BODY VDC_INTEGER_PREC VDC_REAL_PREC AUX_COLR BACK_COLR");
    // The library's initial attributes, in the order it pushes them.
    EXPECT_EQ(namesOf(e, 26, 18),
              "BACK_COLR MARKER_COLR TEXT_COLR FILL_COLR LINE_COLR TRANSPARENCY LINE_TYPE LINE_WIDTH HATCH_INDEX "
              "INT_STYLE INT_STYLE CHAR_HEIGHT TEXT_FONT_INDEX TEXT_ALIGN MARKER_TYPE MARKER_SIZE END_PIC ENDMF");
}

TEST(CgmDriver, ExtentsAndFlushes)
{
    struct Case {
        std::string options;
        std::vector<int> extent;
    } cases[] = {
        {"", {5, 6, 50, 60}},                     // the box of what was drawn
        {" 210x297 4", {0, 0, 840, 1188}},        // the size given
        {" clip", {10, 20, 100, 200}},            // the clip rectangles
    };
    for (const Case& c : cases) {
        const std::string file = testFileName(".cgm");
        // The clip case passes no options to the canvas. It sets a clip area instead, given as
        // xmin 10, xmax 100, ymin 20, ymax 200, which the case expects as the extent 10 20 100
        // 200.
        const bool clip = c.options == " clip";
        CgmCanvas canvas(file + (clip ? "" : c.options));
        if (clip)
            vekClipArea(10, 100, 20, 200);
        vekLine(5, 6, 50, 60);
        vekMark(1000, 1000);  // marks do not widen the box
        // Together with the first picture, these two flushes make the three BEG_PIC that are
        // counted below.
        vekFlush();
        vekFlush();
        canvas.finish();
        const auto e = elementsOf(file);
        EXPECT_EQ(lastExtent(e), c.extent) << c.options;
        int pictures = 0;
        for (const Written& w : e)
            pictures += w.name == "BEG_PIC";
        EXPECT_EQ(pictures, 3) << c.options;
    }
    // Clear text: the reserve of blanks is overwritten by the extent.
    const std::string txt = testFileName(".txt");
    {
        // The inner block kills the canvas before the file is read, so the patched extent is
        // already written.
        CgmCanvas canvas(txt + " -t");
        vekLine(5, 6, 50, 60);
    }
    const std::string text = readFileBytes(txt);
    // The written extent fills only part of the reserve. The rest of that line, 61 blanks, and an
    // 80-blank line are left before CLIP_RECT.
    EXPECT_NE(text.find("VDC_EXT 5 6 50 60;\n" + std::string(61, ' ') + "\n" + std::string(80, ' ') + "\nCLIP_RECT"),
              std::string::npos)
        << text.substr(0, 2000);
    RecordingCanvas played;
    // Playing the patched text back shows that the leftover blanks are accepted.
    EXPECT_EQ(cgmPlay(txt.c_str(), 0, 100, 0, 100), 0);
}

TEST(CgmDriver, SlotsWriteTheirElements)
{
    struct Case {
        const char* name;
        void (*draw)();
        const char* elements;
    } cases[] = {
        {"pixel with star marks", [] { vekPixel(3, 4, 0); }, "MARKER_TYPE MARKER_SIZE MARKER MARKER_SIZE MARKER_TYPE"},
        {"pixel with box marks of size 1",
         [] {
             vekMarkType(VEK_MARK_BOX);
             vekMarkSize(1);
             vekPixel(3, 4, 0);
         },
         "MARKER_TYPE MARKER_SIZE MARKER"},
        {"closed lines", [] {
             vekBegin(VEK_POLY_CLOSED_LINES);
             vekVertex(0, 0);
             vekVertex(5, 0);
             vekVertex(5, 5);
             vekEnd();
         }, "LINE"},
        {"rect", [] { vekRect(1, 5, 1, 5); }, "INT_STYLE RECT INT_STYLE"},
        {"two patterns", [] {
             const VekColor c[4] = {0, 0xff, 0xff00, 0xff0000};
             vekPattern(2, 2, c);
             vekPattern(2, 2, c);
         }, "PAT_TABLE PAT_INDEX INT_STYLE PAT_TABLE PAT_INDEX INT_STYLE"},
        {"font", [] { vekFont(VEK_FACE_TIMES, VEK_STYLE_BOLD, 12); }, "CHAR_HEIGHT TEXT_FONT_INDEX"},
        {"image", [] {
             const unsigned char r[12] = {}, g[12] = {}, b[12] = {};
             vekPutImageRgb(4, 3, r, g, b, 10, 20, 8, 6);
         }, "CELL_ARRAY"},
        {"clip polygon refused", [] { vekClip(VEK_CLIP_POLYGON); }, ""},
    };
    for (const Case& c : cases) {
        const std::string file = testFileName(".cgm");
        CgmCanvas canvas(file);
        // 44 elements come from an empty metafile, less END_PIC and ENDMF. Anything drawn lands
        // between them.
        const std::size_t before = 42;  // the elements of the first picture so far
        c.draw();
        canvas.finish();
        const auto e = elementsOf(file);
        // Needs at least the 42 elements plus the closing two, or namesOf's count below would wrap
        // around.
        ASSERT_GE(e.size(), before + 2) << c.name;
        // The count size - 44 leaves out the closing END_PIC and ENDMF, so an empty string means
        // the slot wrote nothing.
        EXPECT_EQ(namesOf(e, before, e.size() - before - 2), c.elements) << c.name;
    }
}

TEST(CgmDriver, SlotValues)
{
    const std::string file = testFileName(".cgm");
    CgmCanvas canvas(file);
    int face = VEK_FACE_SYSTEM, style = VEK_STYLE_PLAIN, size = 12;
    vekFont(VEK_FACE_TIMES, VEK_STYLE_BOLD, 12);
    vekGetFont(&face, &style, &size);
    EXPECT_EQ(face, VEK_FACE_TIMES);
    vekFont(VEK_FACE_SYSTEM, VEK_STYLE_PLAIN, 12);
    vekGetFont(&face, &style, &size);
    EXPECT_EQ(face, VEK_FACE_COURIER);  // the metafile names SYSTEM, the canvas keeps Courier
    vekInteriorStyle(VEK_INTERIOR_HATCH);
    EXPECT_EQ(vekInteriorStyle(VEK_QUERY), VEK_INTERIOR_HATCH);
    // Red values 1 to 12 make each cell's position in the written array traceable.
    const unsigned char r[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, g[12] = {}, b[12] = {};
    vekPutImageRgb(4, 3, r, g, b, 10, 20, 8, 6);
    canvas.finish();
    const auto e = elementsOf(file);
    const Written* cells = nullptr;
    const Written* height = nullptr;
    const Written* font = nullptr;
    for (const Written& w : e) {
        if (w.name == "CELL_ARRAY")
            cells = &w;
        // Only elements after e[42] are taken, which passes over the CHAR_HEIGHT and
        // TEXT_FONT_INDEX among the initial attributes.
        if (w.name == "CHAR_HEIGHT" && !height && &w > &e[42])
            height = &w;
        if (w.name == "TEXT_FONT_INDEX" && !font && &w > &e[42])
            font = &w;
    }
    ASSERT_TRUE(cells && height && font);
    // P (10, 26), Q (18, 20), R (18, 26), 4 x 3 cells; the first row is the image's top row.
    EXPECT_EQ(cells->data.substr(0, 16), point16(10, 26) + point16(18, 20) + point16(18, 26) + int16(4) + int16(3));
    // Byte 20 comes after those 16 bytes and two more 16-bit fields. Its value, 9, is r[8], the
    // first red value of the input's last row of four.
    EXPECT_EQ(uint8_t(cells->data[20]), 9);
    // Times bold 12 points at 1 pixel a millimetre: height 4, font index 7.
    EXPECT_EQ(height->data, int16(4));
    EXPECT_EQ(font->data, int16(7));
}

// --- Record and play ----------------------------------------------------------

constexpr int kW = 160, kH = 120;

// The same scene is drawn on whichever canvas is active. It covers widths, dash styles, boxes,
// hatch, stipple, a filled and an open polygon, a mark, a pixel and an image, so that a CGM
// recording can be compared pixel by pixel with a direct drawing.
void drawScene()
{
    vekForeground(0xff0000);
    vekLine(5, 5, 150, 20);
    vekLineWidth(3);
    vekLine(5, 30, 150, 40);
    vekLineWidth(1);
    vekLineStyle(VEK_LINE_DASHED);
    vekLine(5, 50, 150, 50);
    vekLineStyle(VEK_LINE_CONTINUOUS);
    vekForeground(0x0000ff);
    vekBox(10, 40, 60, 90);
    vekRect(50, 80, 60, 90);
    vekHatch(VEK_HATCH_CROSS);
    vekBox(90, 120, 60, 90);
    const unsigned char mask[4] = {1, 0, 0, 1};
    vekBackground(0x00ff00);
    vekStipple(2, 2, mask);
    vekBox(125, 155, 60, 90);
    vekInteriorStyle(VEK_INTERIOR_SOLID);
    vekForeground(0x008000);
    vekBegin(VEK_POLY_FILL);
    vekVertex(10, 95);
    vekVertex(40, 115);
    vekVertex(60, 95);
    vekEnd();
    vekBegin(VEK_POLY_OPEN_LINES);
    vekVertex(65, 95);
    vekVertex(80, 115);
    vekVertex(95, 95);
    vekEnd();
    vekMarkType(VEK_MARK_PLUS);
    vekMarkSize(7);
    vekMark(110, 105);
    vekPixel(120, 105, 0x008000);
    const unsigned char r[6] = {255, 0, 0, 255, 255, 0}, g[6] = {0, 255, 0, 255, 0, 255}, b[6] = {0, 0, 255, 0, 255, 255};
    vekPutImageRgb(3, 2, r, g, b, 130, 100, 15, 10);
}

// Whether (x, y) lies within one pixel of a colour edge of the picture.
bool nearEdge(const RgbCanvas& c, int x, int y)
{
    // Flags (x, y) when any pixel in its 3 x 3 neighbourhood differs from one of that pixel's own
    // 8 neighbours. So a colour change up to two pixels away counts as an edge.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            for (int ey = -1; ey <= 1; ++ey)
                for (int ex = -1; ex <= 1; ++ex) {
                    const int u = x + dx, v = y + dy, s = u + ex, t = v + ey;
                    // A pixel within two of the border counts as an edge, which also keeps at() in
                    // range.
                    if (u < 0 || v < 0 || s < 0 || t < 0 || s >= c.width() || t >= c.height() || u >= c.width() ||
                        v >= c.height())
                        return true;
                    if (c.at(u, v) != c.at(s, t))
                        return true;
                }
    return false;
}

TEST(CgmDriver, RecordedScenePlaysBackAsDrawn)
{
    RgbCanvas direct(kW, kH);
    // The direct canvas is the one active here, so the reference scene is drawn once and reused
    // for both modes.
    drawScene();
    for (const char* mode : {"", " -t"}) {
        const std::string file = testFileName(mode[0] ? ".txt" : ".cgm");
        {
            CgmCanvas recording(file + " " + std::to_string(kW) + "x" + std::to_string(kH) + mode);
            ASSERT_TRUE(recording.get());
            drawScene();
        }
        RgbCanvas played(kW, kH);
        EXPECT_EQ(cgmPlay(file.c_str(), 0, kW, 0, kH), 0) << mode;
        int differing = 0, offEdge = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (played.at(x, y) != direct.at(x, y)) {
                    ++differing;
                    // Differences at colour edges are tolerated. Those away from edges fail, and
                    // only the first nine are reported.
                    if (!nearEdge(direct, x, y)) {
                        ++offEdge;
                        if (offEdge < 10)
                            ADD_FAILURE() << mode << " at " << x << "," << y << std::hex << " played " << played.at(x, y)
                                          << " direct " << direct.at(x, y);
                    }
                }
        EXPECT_EQ(offEdge, 0) << mode << " of " << differing << " differing";
        // At most 10% may differ anywhere: fewer than 1920 of the 19200 pixels.
        EXPECT_LT(differing, kW * kH / 10) << mode;
        // Reactivates the direct canvas, so the next pass starts as the first did.
        vekActivate(direct.canvas());
    }
}

// What a recorded attribute gives back when the metafile is played.
TEST(CgmDriver, PlaybackOfRecordedAttributes)
{
    struct Case {
        const char* name;
        void (*set)(int);
        const char* slot;
        // Each pair is the value set on the CGM canvas and the value the recording driver logs
        // when it is played. For example, a box mark plays as a star and base-right alignment
        // plays as south-east.
        std::vector<std::pair<int, int>> writtenAndPlayed;  // -1: not played back as a change
    } cases[] = {
        {"line style", [](int v) { vekLineStyle(v); vekLine(0, 0, 5, 5); }, "lineStyle",
         {{VEK_LINE_DASHED, 1}, {VEK_LINE_DOTTED, 2}, {VEK_LINE_DASH_DOT, 3}, {VEK_LINE_DASH_DOT_DOT, 4}, {VEK_LINE_CONTINUOUS, 0}}},
        {"mark type", [](int v) { vekMarkType(v); vekMark(5, 5); }, "markType",
         {{VEK_MARK_PLUS, VEK_MARK_PLUS}, {VEK_MARK_X, VEK_MARK_X}, {VEK_MARK_BOX, VEK_MARK_STAR},
          {VEK_MARK_HOLLOW_CIRCLE, VEK_MARK_CIRCLE}, {VEK_MARK_DIAMOND, VEK_MARK_STAR}}},
        {"hatch", [](int v) { vekHatch(v); vekBox(0, 5, 0, 5); }, "hatch",
         {{VEK_HATCH_VERTICAL, VEK_HATCH_VERTICAL}, {VEK_HATCH_FDIAGONAL, VEK_HATCH_FDIAGONAL},
          {VEK_HATCH_BDIAGONAL, VEK_HATCH_BDIAGONAL}, {VEK_HATCH_CROSS, VEK_HATCH_CROSS},
          {VEK_HATCH_DIAGCROSS, VEK_HATCH_DIAGCROSS}, {VEK_HATCH_HORIZONTAL, VEK_HATCH_HORIZONTAL}}},
        {"text alignment", [](int v) { vekTextAlignment(v); }, "textAlignment",
         {{VEK_ALIGN_NORTH, VEK_ALIGN_NORTH}, {VEK_ALIGN_EAST, VEK_ALIGN_EAST}, {VEK_ALIGN_BASE_CENTER, VEK_ALIGN_SOUTH},
          {VEK_ALIGN_CENTER, VEK_ALIGN_CENTER}, {VEK_ALIGN_BASE_RIGHT, VEK_ALIGN_SOUTH_EAST},
          {VEK_ALIGN_NORTH_WEST, VEK_ALIGN_NORTH_WEST}}},
    };
    for (const Case& c : cases) {
        const std::string file = testFileName(".cgm");
        {
            CgmCanvas canvas(file + " 100x100");
            // Values are set in table order, and each set also draws where the attribute needs a
            // primitive to be written.
            for (const auto& [written, played] : c.writtenAndPlayed)
                c.set(written);
        }
        RecordingCanvas canvas;
        EXPECT_EQ(cgmPlay(file.c_str(), 0, 100, 0, 100), 0);
        std::vector<std::string> expected;
        // One log line is expected per value set, in the same order.
        for (const auto& [written, played] : c.writtenAndPlayed)
            expected.push_back(std::string(c.slot) + " " + std::to_string(played));
        auto got = vekTestLogOf({c.slot});
        // The first picture body sets the library's initial value first.
        if (!got.empty() && got.size() == expected.size() + 1)
            got.erase(got.begin());
        EXPECT_EQ(got, expected) << c.name;
    }
}

}  // namespace
