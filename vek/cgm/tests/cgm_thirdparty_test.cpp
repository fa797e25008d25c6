// Metafiles written by programs nobody here wrote: plotutils' graph and
// pic2plot in both encodings and at both versions, and gnuplot's binary
// terminal. Their elements are read with the framing and the reader
// primitives, the two encodings of one drawing are compared element by
// element, and version-1 elements are written again by the writer and
// compared byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <variant>

#include "cgm_test_support.h"

namespace {

// Runs a shell command in the test's work folder.
void run(const std::string& command)
{
    // ASSERT_EQ returns only from this helper, not from the calling test, so a failed command is
    // reported and the test goes on to read whatever file was or was not produced.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A pic drawing that mixes boxes, arrows, circles, ellipses, arcs, dashed and dotted lines, fills,
// a spline and a labelled line, so pic2plot emits many kinds of elements.
const char* const kPic = R"(.PS
box "A box"
arrow
circle "C" fill
ellipse "E" fill 0.8
arc cw
line right 1 up 0.5 dashed
box fill 0.3 width 0.5
spline right 1 then up 1
arc ccw rad 0.4
line dotted down 1 "text"
.PE
)";

// The drawings, each as a command that writes a metafile to its standard
// output with the environment given before it.
struct Drawing {
    // Also the first part of each output file's name, see drawingFile.
    const char* name;
    const char* command;
};
// Each command reads the inputs that makeInputs writes into the test's own folder.
const Drawing kDrawings[] = {
    {"graph", "graph -T cgm -C -m 1 -S 3 lines.txt -m 2 -S 4 lines.txt -m -3 -S 5 curve.txt "
              "-L 'A title' -X 'x \"axis\"' -Y y"},
    {"graph_filled", "graph -T cgm -C -q 0.3 -m 3 lines.txt -q 0.7 -m 5 curve.txt"},
    {"pic", "pic2plot -T cgm drawing.pic"},
};

void makeInputs()
{
    // Five points for the polylines and markers of the graph drawings.
    run("printf '0 0\\n1 2\\n2 1.5\\n3 3\\n4 0.25\\n' > lines.txt");
    // Sixty-one points of a sine from 0 to 6, for the curve drawings.
    run("awk 'BEGIN { for (i = 0; i <= 60; ++i) print i / 10, sin(i / 10) }' > curve.txt");
    // The unnamed ofstream is flushed and closed at the end of this statement, before any command
    // reads the file.
    std::ofstream("drawing.pic") << kPic;
}

// Produces one drawing in one encoding and version and returns the file's name; for "pic",
// "clear_text" and version 1 the command run is "CGM_ENCODING=clear_text CGM_MAX_VERSION=1
// pic2plot -T cgm drawing.pic > pic_clear_text_v1.cgm".
std::string drawingFile(const Drawing& d, const char* encoding, int version)
{
    const std::string file = std::string(d.name) + "_" + encoding + (version == 1 ? "_v1" : "") + ".cgm";
    // Any version other than 1 runs the command with no version limit, so version 3 here means the
    // program's default output.
    run(std::string("CGM_ENCODING=") + encoding + (version == 1 ? " CGM_MAX_VERSION=1 " : " ") + d.command +
        " > " + file);
    return file;
}

// --- Element values -----------------------------------------------------------

// A parameter as both encodings can be compared: a number or a text.
// Enumerations are left out (binary numbers, clear-text words).
using Item = std::variant<double, std::string>;

struct DecodedElement {
    // The code is class * 100 + id in kSignatures and throughout these tests, so (4, 1) is 401.
    int elementClass = -1, id = -1;  // -1: a clear-text keyword of no version-1 element
    std::string keyword;
    // Stays false for elements missing from kSignatures; such elements are neither compared nor
    // written again.
    bool decoded = false;            // parameters read by their types
    std::vector<Item> items;
    // For an indexed colour the index is held in the red field.
    std::vector<CgmColour> colours;  // for writing again
    // Enumerations are kept apart from items, since they cannot be compared across encodings, but
    // writeAgain needs them.
    std::vector<int16_t> enums;
    // Covers the header, the parameters and any pad byte, so the original element can be cut out
    // of the file for a byte comparison.
    long start = 0, end = 0;         // binary: file offsets of the element
};

// Parameter types by element, as letters: P point, V VDC, R real, F scale
// factor, E enumeration, I integer, X index, K colour index, C colour,
// D direct colour, S string, L/M/G line width, marker size, edge width. The
// letters after "|" repeat until the element ends.
const std::map<int, const char*> kSignatures = {
    {1, "S"}, {2, ""}, {3, "S"}, {4, ""}, {5, ""},
    {101, "I"}, {102, "S"}, {103, "E"}, {104, "I"}, {105, "EII"}, {106, "I"}, {107, "I"}, {108, "I"},
    {109, "K"}, {110, "DD"}, {113, "|S"}, {114, "|ES"}, {115, "E"},
    {201, "EF"}, {202, "E"}, {203, "E"}, {204, "E"}, {205, "E"}, {206, "PP"}, {207, "D"},
    {301, "I"}, {302, "EII"}, {303, "C"}, {304, "E"}, {305, "PP"}, {306, "E"},
    {401, "|P"}, {402, "|P"}, {403, "|P"}, {404, "PES"}, {405, "VVPES"}, {406, "ES"}, {407, "|P"},
    {408, "|PE"}, {411, "PP"}, {412, "PV"}, {413, "PPP"}, {414, "PPPE"}, {415, "PVVVVV"},
    {416, "PVVVVVE"}, {417, "PPP"}, {418, "PPPVVVV"}, {419, "PPPVVVVE"},
    {501, "X"}, {502, "X"}, {503, "L"}, {504, "C"}, {505, "X"}, {506, "X"}, {507, "M"}, {508, "C"},
    {509, "X"}, {510, "X"}, {511, "E"}, {512, "R"}, {513, "R"}, {514, "C"}, {515, "V"}, {516, "VVVV"},
    {517, "E"}, {518, "EERR"}, {519, "X"}, {520, "I"}, {521, "X"}, {522, "E"}, {523, "C"}, {524, "X"},
    {525, "X"}, {526, "X"}, {527, "X"}, {528, "G"}, {529, "C"}, {530, "E"}, {531, "P"}, {533, "VVVV"},
    {534, "K|D"}, {535, "|EE"}, {701, "ES"}, {702, "IS"},
};

// Elements whose two encodings carry different numbers (bits against
// ranges) or different forms.
bool comparable(int code)
{
    return !(code >= 104 && code <= 108) && code != 111 && code != 301 && code != 302;
}

// Reads a binary element's parameters by its signature, keeping the
// reader's precisions and modes in step. False when a parameter is missing
// or bytes are left over.
bool decodeBinary(CgmReader& r, DecodedElement& e, int modes[3])
{
    // Unknown codes count as read: the element is left undecoded and passes.
    const auto found = kSignatures.find(e.elementClass * 100 + e.id);
    if (found == kSignatures.end())
        return true;
    const std::string signature = found->second;
    const size_t bar = signature.find('|');
    // The letters before the bar are read once, and the repeated group is appended each time the
    // letters run out while bytes remain. For 401, "|P", the letters start empty, and one "P" is
    // added per point until elementPos reaches elementLength.
    const std::string repeated = bar == std::string::npos ? "" : signature.substr(bar + 1);
    std::string letters = signature.substr(0, bar);
    // Enumerations and integers in read order, used after the loop to change the reader's
    // precisions and modes.
    std::vector<double> numbers;
    for (size_t i = 0;; ++i) {
        if (i == letters.size()) {
            if (repeated.empty() || r.elementPos == r.elementLength)
                break;
            letters += repeated;
        }
        double x, y;
        int32_t n;
        uint32_t u;
        int16_t en;
        CgmColour c;
        std::string s;
        switch (letters[i]) {
        case 'P':
            if (cgmReadPoint(r, &x, &y)) return false;
            e.items.push_back(x);
            e.items.push_back(y);
            break;
        case 'V': if (cgmReadVdc(r, &x)) return false; e.items.push_back(x); break;
        case 'R': if (cgmReadReal(r, &x)) return false; e.items.push_back(x); break;
        case 'F':
            // Scale factors are floating point at either width; any precision other than 64-bit
            // floating point is read as 32 bits.
            if (r.realPrecision == kCgmFloat64 ? cgmReadFloat64(r, &x) : cgmReadFloat32(r, &x)) return false;
            e.items.push_back(x);
            break;
        case 'L': case 'M': case 'G': {
            // The mode set by 203, 204 or 205: 0 reads the width or size as a VDC, and any other
            // value reads it as a real.
            const int mode = modes[letters[i] == 'L' ? 0 : letters[i] == 'M' ? 1 : 2];
            if (mode == 0 ? cgmReadVdc(r, &x) : cgmReadReal(r, &x)) return false;
            e.items.push_back(x);
            break;
        }
        case 'E': if (cgmReadEnum(r, &en)) return false; e.enums.push_back(en); numbers.push_back(en); break;
        case 'I': if (cgmReadInteger(r, &n)) return false; e.items.push_back(double(n)); numbers.push_back(n); break;
        case 'X': if (cgmReadIndex(r, &n)) return false; e.items.push_back(double(n)); break;
        case 'K': if (cgmReadColourIndex(r, &u)) return false; e.items.push_back(double(u)); e.colours.push_back({u}); break;
        case 'C':
        case 'D':
            if (letters[i] == 'C' ? cgmReadColour(r, &c) : cgmReadDirectColour(r, &c)) return false;
            e.colours.push_back(c);
            e.items.push_back(double(c.red));
            // An indexed colour (any selection mode but 1) yields one number, while a direct
            // colour yields three, so the item count follows the mode set by an earlier 202.
            if (letters[i] == 'D' || r.colourSelectionMode == 1) {
                e.items.push_back(double(c.green));
                e.items.push_back(double(c.blue));
            }
            break;
        case 'S': if (cgmReadString(r, &s)) return false; e.items.push_back(s); break;
        }
    }
    e.decoded = true;
    const int code = e.elementClass * 100 + e.id;
    // Precision elements give a bit count such as 16; the reader keeps a precision code, so the
    // count is converted.
    const auto code8 = [&](double bits) { return cgmPrecisionCodeOfBits(long(bits)); };
    // Applied after the element is read, so the new precision or mode takes effect from the next
    // element on, as each encoding requires.
    switch (code) {
    case 103: r.vdcType = numbers[0]; break;
    case 104: r.integerPrecision = code8(numbers[0]); break;
    case 105: r.realPrecision = cgmRealCodeOfTriple(long(numbers[0]), long(numbers[1]), long(numbers[2])); break;
    case 106: r.indexPrecision = code8(numbers[0]); break;
    case 107: r.colourPrecision = code8(numbers[0]); break;
    case 108: r.colourIndexPrecision = code8(numbers[0]); break;
    case 202: r.colourSelectionMode = numbers[0]; break;
    case 203: case 204: case 205: modes[code - 203] = numbers[0]; break;
    case 301: r.vdcIntegerPrecision = code8(numbers[0]); break;
    case 302: r.vdcRealPrecision = cgmRealCodeOfTriple(long(numbers[0]), long(numbers[1]), long(numbers[2])); break;
    default: break;
    }
    // True only when the signature used up every parameter byte; a wrong precision usually leaves
    // bytes over or runs short.
    return r.elementPos == r.elementLength;
}

// Every element of a binary metafile up to END METAFILE, which must end
// exactly at the end of the file.
std::vector<DecodedElement> readBinaryFile(const std::string& name)
{
    std::vector<DecodedElement> out;
    const std::string file = readFileBytes(name);
    // Anything no longer than the BEGIN METAFILE header cannot be a metafile.
    EXPECT_GT(file.size(), 4u) << name;
    ByteReader in(file);
    CgmReader& r = in.reader;
    // Line width, marker size and edge width modes, indexed as 203–205 minus 203; each starts at 1
    // until the file sets it.
    int modes[3] = {1, 1, 1};
    for (;;) {
        DecodedElement e;
        // Offsets taken before and after framing bracket the element's bytes in the file, which
        // TheWriterWritesPlotutilsElementsByteForByte compares.
        e.start = std::ftell(r.file);
        if (cgmReadElementData(r) != 0) {
            ADD_FAILURE() << name << ": the file ends before END METAFILE, after " << out.size() << " elements";
            return out;
        }
        e.end = std::ftell(r.file);
        e.elementClass = r.elementClass;
        e.id = r.elementId;
        EXPECT_TRUE(decodeBinary(r, e, modes)) << name << ": element " << out.size() << " (" << e.elementClass
                                               << ", " << e.id << ") does not read by its parameter types";
        // Marks the element as consumed even if decoding stopped early, so the next read starts at
        // the following header.
        r.elementPos = r.elementLength;
        out.push_back(e);
        // END METAFILE is (0, 2); reading stops there, and the checks below require that nothing
        // follows it.
        if (e.elementClass == 0 && e.id == 2)
            break;
    }
    EXPECT_EQ(std::ftell(r.file), static_cast<long>(file.size())) << name;
    EXPECT_EQ(std::fgetc(r.file), EOF) << name;
    return out;
}

// Every element of a clear-text metafile: its keyword and its numbers and
// strings (words are left out).
std::vector<DecodedElement> readTextFile(const std::string& name)
{
    std::vector<DecodedElement> out;
    ByteReader in(readFileBytes(name));
    CgmReader& r = in.reader;
    std::string keyword;
    while (cgmReadKeywordTxt(r, &keyword) == 0) {
        DecodedElement e;
        e.keyword = keyword;
        // Keywords of later versions stay in the list with class and id -1, so both lists keep the
        // same length and order.
        if (!cgmFindElement(keyword, &e.elementClass, &e.id))
            e.elementClass = e.id = -1;
        // Reads parameters until the element's terminator; strings and numbers are kept, and bare
        // words (enumerations) are read and dropped.
        while (cgmEndElementTxt(r) != 0) {
            if (cgmSkipParens(r) || cgmEndElementTxt(r) == 0)
                break;
            // Peeks at one character to choose how to read the next parameter, then puts it back
            // for that reader.
            const int c = std::fgetc(r.file);
            std::ungetc(c, r.file);
            std::string text;
            double number = 0;
            if (c == '"' || c == '\'') {
                EXPECT_EQ(cgmReadStringTxt(r, &text), 0) << name << " " << keyword;
                e.items.push_back(text);
            } else if (c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')) {
                EXPECT_EQ(cgmReadRealTxt(r, &number), 0) << name << " " << keyword;
                // Constructed in place as a double, so the variant cannot end up holding a string.
                e.items.emplace_back(std::in_place_type<double>, number);
            } else if (cgmReadKeywordTxt(r, &text) != 0 || text.empty()) {
                ADD_FAILURE() << name << ": unreadable parameter of " << keyword;
                return out;
            }
        }
        out.push_back(e);
        if (keyword == "endmf")
            break;
    }
    // A file that ended before "endmf" fails here, as well as one that ended in the middle of an
    // element.
    EXPECT_EQ(out.empty() ? "" : out.back().keyword, "endmf") << name;
    return out;
}

// The two lists must match element for element: codes and keywords for elements known to either
// side, and parameters for decoded, comparable elements whose classes agree.
void expectSameElements(const std::vector<DecodedElement>& binary, const std::vector<DecodedElement>& text,
                        const std::string& what)
{
    ASSERT_EQ(binary.size(), text.size()) << what;
    int compared = 0;
    for (size_t i = 0; i < binary.size(); ++i) {
        const DecodedElement& b = binary[i];
        const DecodedElement& t = text[i];
        const std::string where = what + ", element " + std::to_string(i) + " " + t.keyword;
        const char* name = cgmElementName(b.elementClass, b.id);
        // Known to either side: the same element. Known to neither: an
        // element of a later version, passed over intact on both sides.
        if (name || t.elementClass >= 0) {
            EXPECT_EQ(b.elementClass * 100 + b.id, t.elementClass * 100 + t.id) << where;
            // The binary element's standard name, normalised, must be the exact keyword the clear
            // text used.
            EXPECT_EQ(name ? cgmNormaliseKeyword(name) : "", t.keyword) << where;
        }
        // Unknown elements have class -1 on the text side, so the class check also skips elements
        // known only to the binary side.
        if (!b.decoded || !comparable(b.elementClass * 100 + b.id) || b.elementClass != t.elementClass)
            continue;
        ++compared;
        ASSERT_EQ(b.items.size(), t.items.size()) << where;
        for (size_t k = 0; k < b.items.size(); ++k) {
            if (std::holds_alternative<std::string>(b.items[k])) {
                ASSERT_TRUE(std::holds_alternative<std::string>(t.items[k])) << where;
                EXPECT_EQ(std::get<std::string>(b.items[k]), std::get<std::string>(t.items[k])) << where;
            } else {
                ASSERT_TRUE(std::holds_alternative<double>(t.items[k])) << where;
                const double x = std::get<double>(b.items[k]), y = std::get<double>(t.items[k]);
                // A relative tolerance of 1e-4 against the binary value, absolute below 1: 2.5 may
                // differ by 2.5e-4 and 0.3 by 1e-4, which allows for rounding in clear-text
                // numbers.
                EXPECT_NEAR(x, y, 1e-4 * std::max(1.0, std::abs(x))) << where << " parameter " << k;
            }
        }
    }
    // Guards against a comparison that passes because almost nothing was compared.
    EXPECT_GT(compared, 20) << what;
}

// Each test works in a folder of its own: the tests of one program may run
// at once.
class CgmThirdParty : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is named after the test, and all later relative paths (inputs, outputs,
        // commands) resolve inside it.
        const std::filesystem::path folder = testFileName("");
        std::filesystem::create_directories(folder);
        // The working directory belongs to the whole process, so TearDown must return to the
        // parent before the next test's SetUp.
        std::filesystem::current_path(folder);
        makeInputs();
    }
    // Returns by "..", which holds because SetUp entered exactly one level down.
    void TearDown() override { std::filesystem::current_path(".."); }
};

TEST_F(CgmThirdParty, PlotutilsBinaryAndClearTextReadAsTheSameElements)
{
    // Three drawings at two versions give six pairs, each produced once as binary and once as
    // clear text.
    for (const Drawing& d : kDrawings)
        for (int version : {1, 3}) {
            const auto binary = readBinaryFile(drawingFile(d, "binary", version));
            const auto text = readTextFile(drawingFile(d, "clear_text", version));
            expectSameElements(binary, text, std::string(d.name) + " version " + std::to_string(version));
        }
}

TEST_F(CgmThirdParty, LaterVersionElementsPassThroughTheFraming)
{
    // plotutils' default output holds elements beyond version 1.
    std::map<std::string, int> later;
    for (const Drawing& d : kDrawings) {
        // Only the default output (version 3) is read, since the version-1 output is limited to
        // version-1 elements.
        const auto text = readTextFile(drawingFile(d, "clear_text", 3));
        for (const DecodedElement& e : text)
            if (e.elementClass < 0)
                ++later[e.keyword];
    }
    // Each of these keywords must appear at least once across the three drawings, so the framing
    // is shown to pass over unknown elements rather than never meeting any.
    for (const char* keyword : {"edgecap", "fontprop", "polybezier", "linecap", "restrtexttype"})
        EXPECT_GT(later[keyword], 0) << keyword;
}

// --- Writing plotutils' elements again --------------------------------------

// A component read at `bits` as the fraction that writes it back.
double fraction(uint32_t value, int bits)
{
    // Adding 0.5 places the fraction in the middle of its step so that scaling truncates back to
    // the same value: at 8 bits 127 gives 127.5 / 255 = 0.5, which the writer writes as 127.
    return (value + 0.5) / (std::ldexp(1.0, bits) - 1);
}

CgmColourValue colourValue(const CgmWriter* w, const CgmColour& c)
{
    // Colour precision code 0 is 8 bits and code 1 is 16 bits, as in
    // ColourComponentsAreScaledToThePrecision.
    const int bits = 8 * (w->colourPrecision + 1);
    // An indexed colour read with the 'K' or 'C' letter keeps its index in red, so the index is
    // taken from there.
    return {.red = fraction(c.red, bits), .green = fraction(c.green, bits), .blue = fraction(c.blue, bits), .index = c.red};
}

double number(const DecodedElement& e, size_t k) { return std::get<double>(e.items[k]); }

// Writes an element again with the writer's function; false for elements
// the comparison leaves out.
bool writeAgain(CgmWriter* w, const DecodedElement& e)
{
    // The numeric items taken in pairs are the points of 401, 403, 407 and 411; other cases read
    // single numbers from the same items.
    std::vector<float> points;
    for (const Item& item : e.items)
        if (std::holds_alternative<double>(item))
            points.push_back(static_cast<float>(std::get<double>(item)));
    const int n = static_cast<int>(points.size() / 2);
    // Only elements the writer has a function for are written again; each of these applies the
    // same state change the reader applied, so later elements encode at matching precisions.
    switch (e.elementClass * 100 + e.id) {
    case 103: cgmw_vdc_type(w, e.enums[0]); return true;
    case 104: cgmw_integer_prec(w, int(number(e, 0))); return true;
    case 106: cgmw_index_prec(w, int(number(e, 0))); return true;
    case 107: cgmw_colr_prec(w, int(number(e, 0))); return true;
    case 108: cgmw_colr_index_prec(w, int(number(e, 0))); return true;
    case 202: cgmw_colr_mode(w, e.enums[0]); return true;
    case 203: cgmw_line_width_mode(w, e.enums[0]); return true;
    case 204: cgmw_marker_size_mode(w, e.enums[0]); return true;
    case 205: cgmw_edge_width_mode(w, e.enums[0]); return true;
    case 206: cgmw_vdc_ext(w, number(e, 0), number(e, 1), number(e, 2), number(e, 3)); return true;
    case 207: {
        const CgmColourValue c = colourValue(w, e.colours[0]);
        cgmw_back_colr(w, c.red, c.green, c.blue);
        return true;
    }
    case 301: cgmw_vdc_integer_prec(w, int(number(e, 0))); return true;
    case 401: cgmw_line(w, n, points.data()); return true;
    case 403: cgmw_marker(w, n, points.data()); return true;
    case 407: cgmw_polygon(w, n, points.data()); return true;
    case 411: cgmw_rect(w, points.data()); return true;
    case 502: cgmw_line_type(w, long(number(e, 0))); return true;
    case 503: cgmw_line_width(w, number(e, 0)); return true;
    case 504: cgmw_line_colr(w, colourValue(w, e.colours[0])); return true;
    case 506: cgmw_marker_type(w, long(number(e, 0))); return true;
    case 507: cgmw_marker_size(w, number(e, 0)); return true;
    case 508: cgmw_marker_colr(w, colourValue(w, e.colours[0])); return true;
    case 514: cgmw_text_colr(w, colourValue(w, e.colours[0])); return true;
    case 522: cgmw_int_style(w, e.enums[0]); return true;
    case 523: cgmw_fill_colr(w, colourValue(w, e.colours[0])); return true;
    case 528: cgmw_edge_width(w, number(e, 0)); return true;
    case 529: cgmw_edge_colr(w, colourValue(w, e.colours[0])); return true;
    case 530: cgmw_edge_vis(w, e.enums[0]); return true;
    default: return false;
    }
}

TEST_F(CgmThirdParty, TheWriterWritesPlotutilsElementsByteForByte)
{
    std::map<int, int> written;
    for (const Drawing& d : kDrawings) {
        const std::string name = drawingFile(d, "binary", 1);
        const std::string original = readFileBytes(name);
        const auto elements = readBinaryFile(name);
        // For each element, the writer's start and end offsets; {-1, -1} marks an element that was
        // not written again.
        std::vector<std::pair<long, long>> mine(elements.size(), {-1, -1});
        // The elements are written in their original order into one metafile, so precision and
        // mode elements take effect in the writer just as they did in the original.
        CgmWriter* w = cgmw_begmf((std::string("again_") + d.name + ".cgm").c_str(), kCgmBinary, "m");
        ASSERT_NE(w, nullptr);
        for (size_t i = 0; i < elements.size(); ++i) {
            // Offsets are taken with ftell on the writer's stream, which only matches the
            // element's bytes if the writer has handed those bytes to the stream by then.
            const long before = std::ftell(w->file);
            if (elements[i].decoded && writeAgain(w, elements[i]))
                mine[i] = {before, std::ftell(w->file)};
        }
        ASSERT_EQ(cgmw_endmf(w), 0);
        const std::string again = readFileBytes(std::string("again_") + d.name + ".cgm");
        for (size_t i = 0; i < elements.size(); ++i) {
            if (mine[i].first < 0)
                continue;
            const DecodedElement& e = elements[i];
            // The original element's bytes, header and pad included, cut out by the offsets
            // readBinaryFile recorded.
            const std::string theirs = original.substr(e.start, e.end - e.start);
            const std::string ours = again.substr(mine[i].first, mine[i].second - mine[i].first);
            EXPECT_TRUE(ours == theirs) << d.name << " element " << i << " (" << e.elementClass << ", " << e.id
                                        << "): " << ::testing::PrintToString(ours) << " against "
                                        << ::testing::PrintToString(theirs);
            ++written[e.elementClass * 100 + e.id];
        }
    }
    // Each listed element must have been compared at least once across the three drawings, so that
    // a missing element cannot make the test pass empty.
    for (int code : {401, 403, 407, 411, 504, 508, 523, 503, 528, 202, 203, 206, 207})
        EXPECT_GT(written[code], 0) << "no element (" << code / 100 << ", " << code % 100 << ") was compared";
}

// --- gnuplot ------------------------------------------------------------------

TEST_F(CgmThirdParty, GnuplotFilesReadToTheirEnd)
{
    // Three gnuplot terminals (colour, monochrome with a width, and colour with an image), each
    // written to its own file.
    const char* script = R"(
set terminal cgm color dashed font "Helvetica,12"
set output "colour.cgm"
set title "Curves"
plot sin(x) with lines, cos(x) with points pt 7, x/10 with filledcurves y1=0
set terminal cgm monochrome dashed font "Times-Roman,10" width 800
set output "mono.cgm"
plot [0:5] x**2 with linespoints dt 2, 3*x with boxes fill pattern 2
set terminal cgm color solid
set output "image.cgm"
set view map
plot '++' using 1:2:(sin($1)*cos($2)) with image
)";
    std::ofstream("plots.gp") << script;
    // gnuplot's messages go to a log in the test's folder; only its exit status is checked.
    run("gnuplot plots.gp 2> gnuplot.log");
    for (const char* name : {"colour.cgm", "mono.cgm", "image.cgm"}) {
        // readBinaryFile itself fails the test when a file stops before END METAFILE or an element
        // does not match its signature.
        const auto elements = readBinaryFile(name);
        int lines = 0;
        for (const DecodedElement& e : elements)
            lines += e.elementClass == 4 && e.id == 1;
        EXPECT_GT(lines, 0) << name;
    }
}

}  // namespace
