// Every element function written in binary and in clear text and read back
// with the reader primitives, at each precision the writer can be set to.
// Reading back element by element also shows that every short-form element
// states exactly the bytes it writes: a wrong length would shift the next
// header.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cgm_test_support.h"

namespace {

// Chooses which reader primitive readBinary and readText use for a value, and how the result is
// compared.
enum class Kind { Integer, Index, Enum, Real, ScaleFactor, Vdc, Point, ColourIndex, Direct, Colour, String, Cells };

// One expected value. x and y hold numbers and points, text holds strings, colour holds colours
// and words holds the list for enumerations. nx, ny, padRows and cells describe a cell grid.
struct Value {
    Kind kind = Kind::Integer;
    double x = 0, y = 0;
    std::string text;
    CgmColour colour{};
    const CgmWordList* words = nullptr;
    int nx = 0, ny = 0;
    // Set only for cell arrays. In binary, readBinary skips one pad byte after an odd-length row,
    // except after the last row.
    bool padRows = false;
    std::vector<CgmColour> cells;
};

// Base builder: every other builder starts from a numeric value and fills in its own field.
Value number(Kind kind, double x, double y = 0)
{
    Value v;
    v.kind = kind;
    v.x = x;
    v.y = y;
    return v;
}

Value word(int value, const CgmWordList& words)
{
    Value v = number(Kind::Enum, value);
    v.words = &words;
    return v;
}

Value text(std::string s)
{
    Value v = number(Kind::String, 0);
    v.text = std::move(s);
    return v;
}

Value colourValue(Kind kind, CgmColour c)
{
    Value v = number(kind, 0);
    v.colour = c;
    return v;
}

// One element the reader must find, with its values in the order they are read.
struct Element {
    int elementClass, id;
    std::vector<Value> values;
};

// What the writer was asked to write, as a reader must find it.
struct Script {
    // Must be set before vdc, point, component or colourOf is called, since these read the
    // writer's current modes and precisions.
    CgmWriter* w = nullptr;
    std::vector<Element> elements;

    // Starts a new expected element. add appends to the last one, so element must come first.
    Script& element(int elementClass, int id)
    {
        elements.push_back({elementClass, id, {}});
        return *this;
    }
    Script& add(Value v)
    {
        elements.back().values.push_back(std::move(v));
        return *this;
    }
    Script& integer(double v) { return add(number(Kind::Integer, v)); }
    Script& index(double v) { return add(number(Kind::Index, v)); }
    Script& enumeration(int v, const CgmWordList& words) { return add(word(v, words)); }
    Script& real(double v) { return add(number(Kind::Real, v)); }
    Script& string(std::string s) { return add(text(std::move(s))); }
    Script& colourIndex(uint32_t v) { return add(colourValue(Kind::ColourIndex, {.red = v})); }
    // A VDC as written: whole in integer VDC (the values used fit every width).
    Script& vdc(double v) { return add(number(Kind::Vdc, w->vdcType ? v : std::trunc(v))); }
    Script& point(double x, double y)
    {
        return add(number(Kind::Point, w->vdcType ? x : std::trunc(x), w->vdcType ? y : std::trunc(y)));
    }
    // A component c from 0 to 1 at the writer's colour precision.
    uint32_t component(double c) const
    {
        // top is the largest component value, 2^(8*(code+1))-1. Code 0 gives 255, and code 3 gives
        // 2^32-1, which needs the 64-bit shift. For c = 0.5 at code 0, 127.5 truncates to 127.
        const uint64_t top = (uint64_t{1} << (8 * (w->colourPrecision + 1))) - 1;
        return static_cast<uint32_t>(c * static_cast<double>(top));
    }
    CgmColour direct(double r, double g, double b) const { return {component(r), component(g), component(b)}; }
    Script& directColour(double r, double g, double b) { return add(colourValue(Kind::Direct, direct(r, g, b))); }
    CgmColour colourOf(const CgmColourValue& c) const
    {
        // In selection mode 1 the colour's components are scaled to the precision; otherwise only
        // its index is expected, stored in red.
        return w->colourSelectionMode == 1 ? direct(c.red, c.green, c.blue) : CgmColour{.red = c.index};
    }
    Script& colour(const CgmColourValue& c) { return add(colourValue(Kind::Colour, colourOf(c))); }
};

using Step = std::function<void(Script&)>;

bool binary(const Script& s) { return s.w->mode == kCgmBinary; }

// --- The element functions and what each writes ---------------------------

const float kPoints[] = {12.5f, -7.5f, 100, 0.25f, -120, 99.75f};
const CgmColourValue kColourA{.red = 1, .green = 0.5, .blue = 0, .index = 5};
const CgmColourValue kColourB{.red = 0, .green = 0.25, .blue = 1, .index = 200};

// Records a CELL ARRAY (4,9) or a PATTERN TABLE (5,32) of 3x2 cells, then writes it. Cells
// alternate kColourB and kColourA, and each index is raised by the cell number. For example, cell
// 0 is index 200 and cell 1 is index 6.
void cellsStep(Script& s, bool cellArray, int localPrecision)
{
    CgmColourValue cells[6];
    std::vector<CgmColour> expected;
    for (int i = 0; i < 6; ++i) {
        cells[i] = i % 2 ? kColourA : kColourB;
        cells[i].index += static_cast<uint32_t>(i);
        expected.push_back(s.colourOf(cells[i]));
    }
    // The local precision states what the cells are written at.
    const int bits = 8 * ((s.w->colourSelectionMode == 1 ? s.w->colourPrecision : s.w->colourIndexPrecision) + 1);
    // A zero request is expected to be stated as 0. Any other request is expected at the precision
    // in force, whatever was asked, so 16 and 1 are checked like 8. Binary states the bit count;
    // clear text states 2^bits capped at INT32_MAX, for example 256 at 8 bits.
    const double stated = localPrecision == 0 ? 0
                          : binary(s)         ? bits
                                              : std::min(std::ldexp(1.0, bits), double(std::numeric_limits<int32_t>::max()));
    if (cellArray) {
        s.element(4, 9).point(kPoints[0], kPoints[1]).point(kPoints[2], kPoints[3]).point(kPoints[4], kPoints[5]);
        s.integer(3).integer(2).integer(stated);
        // Binary cell arrays carry one more enumerated value after the precision, expected as 1.
        if (binary(s))
            s.enumeration(1, cgmWordsVdcType);
        cgmw_cell_array(s.w, kPoints, 3, 2, localPrecision, cells);
    } else {
        s.element(5, 32).index(7).integer(3).integer(2).integer(stated);
        cgmw_pat_table(s.w, 7, 3, 2, localPrecision, cells);
    }
    // All cells form one value, read by the Cells case after the stated precision.
    Value v = number(Kind::Cells, 0);
    v.nx = 3;
    v.ny = 2;
    v.padRows = cellArray;
    v.cells = expected;
    s.add(v);
}

// Each step first records what must be read back and then calls the writer function, keeping the
// script and the file in the same order. The names are labels only.
const std::vector<std::pair<const char*, Step>> kElementSteps = {
    {"BEGIN PICTURE", [](Script& s) { s.element(0, 3).string("picture \"1\""); cgmw_beg_pic(s.w, "picture \"1\""); }},
    {"BEGIN PICTURE BODY", [](Script& s) { s.element(0, 4); cgmw_beg_pic_body(s.w); }},
    {"END PICTURE", [](Script& s) { s.element(0, 5); cgmw_end_pic(s.w); }},
    {"METAFILE VERSION", [](Script& s) { s.element(1, 1).integer(1); cgmw_mf_version(s.w, 1); }},
    {"METAFILE DESCRIPTION", [](Script& s) { s.element(1, 2).string("it's"); cgmw_mf_desc(s.w, "it's"); }},
    {"MAXIMUM COLOUR INDEX", [](Script& s) { s.element(1, 9).colourIndex(255); cgmw_max_colr_index(s.w, 255); }},
    {"COLOUR VALUE EXTENT", [](Script& s) {
         const double lo[] = {0, 0, 0}, hi[] = {1, 1, 1};
         s.element(1, 10).directColour(0, 0, 0).directColour(1, 1, 1);
         cgmw_colr_value_ext(s.w, lo, hi);
     }},
    {"METAFILE ELEMENT LIST", [](Script& s) {
         const int classes[] = {4, 5}, ids[] = {1, 34};
         s.element(1, 11);
         // Binary writes a count, then each class and id as indexes. Clear text writes the element
         // names as one string, two trailing spaces included.
         if (binary(s))
             s.integer(2).index(4).index(1).index(5).index(34);
         else
             s.string("LINE COLR_TABLE  ");
         cgmw_mf_elem_list(s.w, 2, classes, ids);
     }},
    {"FONT LIST", [](Script& s) {
         // nullptr ends the list for cgmw_font_list.
         const char* const names[] = {"Helvetica", "Times Roman", nullptr};
         s.element(1, 13).string("Helvetica").string("Times Roman");
         cgmw_font_list(s.w, names);
     }},
    {"SCALE MODE", [](Script& s) {
         // The scale factor is a floating value; readBinary reads 64 bits only when the real
         // precision is kCgmFloat64, otherwise 32.
         s.element(2, 1).enumeration(1, cgmWordsScaleMode).add(number(Kind::ScaleFactor, 0.375));
         cgmw_scale_mode(s.w, 1, 0.375f);
     }},
    {"VDC EXTENT", [](Script& s) {
         s.element(2, 6).vdc(-10).vdc(-20.5).vdc(110).vdc(120);
         cgmw_vdc_ext(s.w, -10, -20.5, 110, 120);
     }},
    {"BACKGROUND COLOUR", [](Script& s) { s.element(2, 7).directColour(1, 0.5, 0); cgmw_back_colr(s.w, 1, 0.5, 0); }},
    {"AUXILIARY COLOUR", [](Script& s) { s.element(3, 3).colour(kColourA); cgmw_aux_colr(s.w, kColourA); }},
    {"TRANSPARENCY", [](Script& s) { s.element(3, 4).enumeration(1, cgmWordsOnOff); cgmw_transparency(s.w, 1); }},
    {"CLIP RECTANGLE", [](Script& s) { s.element(3, 5).vdc(1).vdc(2).vdc(3.5).vdc(-4); cgmw_clip_rect(s.w, 1, 2, 3.5, -4); }},
    {"CLIP INDICATOR", [](Script& s) { s.element(3, 6).enumeration(0, cgmWordsOnOff); cgmw_clip(s.w, 0); }},
    {"POLYLINE", [](Script& s) {
         s.element(4, 1).point(kPoints[0], kPoints[1]).point(kPoints[2], kPoints[3]).point(kPoints[4], kPoints[5]);
         cgmw_line(s.w, 3, kPoints);
     }},
    {"POLYMARKER", [](Script& s) { s.element(4, 3).point(kPoints[0], kPoints[1]); cgmw_marker(s.w, 1, kPoints); }},
    {"POLYGON", [](Script& s) {
         s.element(4, 7).point(kPoints[0], kPoints[1]).point(kPoints[2], kPoints[3]).point(kPoints[4], kPoints[5]);
         cgmw_polygon(s.w, 3, kPoints);
     }},
    {"RECTANGLE", [](Script& s) { s.element(4, 11).point(kPoints[0], kPoints[1]).point(kPoints[2], kPoints[3]); cgmw_rect(s.w, kPoints); }},
    {"TEXT", [](Script& s) {
         s.element(4, 4).point(3, 4).enumeration(1, cgmWordsFinalFlag).string("a \"text\"");
         cgmw_text(s.w, 1, 3, 4, "a \"text\"");
     }},
    {"TEXT of 120 characters", [](Script& s) {
         // Binary keeps the 120 characters in one TEXT. Clear text is expected as a TEXT of 50
         // followed by two APPEND TEXT (4,6) elements of 50 and 20, each with flag 0.
         std::string text;
         for (int i = 0; i < 120; ++i)
             text += static_cast<char>('A' + i % 26);
         s.element(4, 4).point(3, 4);
         if (binary(s)) {
             s.enumeration(0, cgmWordsFinalFlag).string(text);
         } else {
             s.enumeration(0, cgmWordsFinalFlag).string(text.substr(0, 50));
             s.element(4, 6).enumeration(0, cgmWordsFinalFlag).string(text.substr(50, 50));
             s.element(4, 6).enumeration(0, cgmWordsFinalFlag).string(text.substr(100));
         }
         cgmw_text(s.w, 0, 3, 4, text.c_str());
     }},
    {"CELL ARRAY", [](Script& s) { cellsStep(s, true, 8); }},
    {"CELL ARRAY at the precision in force", [](Script& s) { cellsStep(s, true, 0); }},
    {"CELL ARRAY asked at another precision", [](Script& s) { cellsStep(s, true, 16); }},
    {"PATTERN TABLE", [](Script& s) { cellsStep(s, false, 8); }},
    {"PATTERN TABLE asked at another precision", [](Script& s) { cellsStep(s, false, 1); }},
    {"ELLIPTICAL ARC", [](Script& s) {
         s.element(4, 18).point(kPoints[0], kPoints[1]).point(kPoints[2], kPoints[3]).point(kPoints[4], kPoints[5]);
         s.vdc(1).vdc(0).vdc(-1.5).vdc(2);
         cgmw_ellip_arc(s.w, kPoints, kPoints + 2, kPoints + 4, 1, 0, -1.5, 2);
     }},
    {"ELLIPTICAL ARC CLOSE", [](Script& s) {
         s.element(4, 19).point(kPoints[0], kPoints[1]).point(kPoints[2], kPoints[3]).point(kPoints[4], kPoints[5]);
         s.vdc(1).vdc(0).vdc(-1.5).vdc(2).enumeration(1, cgmWordsArcClosure);
         cgmw_ellip_arc_close(s.w, kPoints, kPoints + 2, kPoints + 4, 1, 0, -1.5, 2, 1);
     }},
    {"indexes", [](Script& s) {
         // Each index is written as id+100, so a value read into the wrong element would not
         // match.
         const std::pair<int, void (*)(CgmWriter*, long)> indexes[] = {
             {1, cgmw_line_index}, {2, cgmw_line_type}, {5, cgmw_marker_index}, {6, cgmw_marker_type},
             {9, cgmw_text_index}, {10, cgmw_text_font_index}, {21, cgmw_fill_index}, {24, cgmw_hatch_index},
             {25, cgmw_pat_index}};
         for (auto [id, write] : indexes) {
             s.element(5, id).index(id + 100);
             write(s.w, id + 100);
         }
     }},
    {"widths and sizes", [](Script& s) {
         // The width modes are read from the writer when the step runs, after the setting's steps.
         // Mode 0 expects a VDC, so 3.5 reads back as 3 under integer VDC; other modes expect a
         // real.
         const std::tuple<int, int, void (*)(CgmWriter*, double)> widths[] = {
             {3, s.w->lineWidthMode, cgmw_line_width}, {7, s.w->markerSizeMode, cgmw_marker_size},
             {28, s.w->edgeWidthMode, cgmw_edge_width}};
         for (auto [id, mode, write] : widths) {
             s.element(5, id);
             if (mode == 0)
                 s.vdc(id + 0.5);
             else
                 s.real(id + 0.5);
             write(s.w, id + 0.5);
         }
     }},
    {"colours", [](Script& s) {
         // Odd ids use kColourA and even ids use kColourB, so neighbouring elements differ.
         const std::pair<int, void (*)(CgmWriter*, const CgmColourValue&)> colours[] = {
             {4, cgmw_line_colr}, {8, cgmw_marker_colr}, {14, cgmw_text_colr}, {23, cgmw_fill_colr}, {29, cgmw_edge_colr}};
         for (auto [id, write] : colours) {
             s.element(5, id).colour(id % 2 ? kColourA : kColourB);
             write(s.w, id % 2 ? kColourA : kColourB);
         }
     }},
    {"enumerations", [](Script& s) {
         s.element(5, 11).enumeration(2, cgmWordsTextPrecision);
         cgmw_text_prec(s.w, 2);
         s.element(5, 17).enumeration(3, cgmWordsTextPath);
         cgmw_text_path(s.w, 3);
         s.element(5, 22).enumeration(4, cgmWordsInteriorStyle);
         cgmw_int_style(s.w, 4);
         s.element(5, 30).enumeration(1, cgmWordsOnOff);
         cgmw_edge_vis(s.w, 1);
     }},
    {"character expansion and spacing", [](Script& s) {
         s.element(5, 12).real(0.75);
         cgmw_char_expan(s.w, 0.75);
         s.element(5, 13).real(-0.125);
         cgmw_char_space(s.w, -0.125);
     }},
    {"CHARACTER HEIGHT", [](Script& s) { s.element(5, 15).vdc(11.5); cgmw_char_height(s.w, 11.5); }},
    {"CHARACTER ORIENTATION", [](Script& s) {
         s.element(5, 16).vdc(0).vdc(1).vdc(1).vdc(0);
         cgmw_char_ori(s.w, 0, 1, 1, 0);
     }},
    {"TEXT ALIGNMENT", [](Script& s) {
         s.element(5, 18).enumeration(4, cgmWordsHorizontalAlign).enumeration(6, cgmWordsVerticalAlign).real(0.5).real(-1.25);
         cgmw_text_align(s.w, 4, 6, 0.5, -1.25);
     }},
    {"FILL REFERENCE POINT", [](Script& s) { s.element(5, 31).point(-3, 9.5); cgmw_fill_ref_pt(s.w, -3, 9.5); }},
    {"PATTERN SIZE", [](Script& s) { s.element(5, 33).vdc(0).vdc(8).vdc(8).vdc(0); cgmw_pat_size(s.w, 0, 8, 8, 0); }},
    {"COLOUR TABLE", [](Script& s) {
         // Three r,g,b triples for consecutive entries starting at index 62.
         const double colours[] = {1, 0, 0, 0, 0.5, 1, 0.25, 0.25, 0.25};
         s.element(5, 34).colourIndex(62).directColour(1, 0, 0).directColour(0, 0.5, 1).directColour(0.25, 0.25, 0.25);
         cgmw_colr_table(s.w, 62, 3, colours);
     }},
    {"ASPECT SOURCE FLAGS", [](Script& s) {
         // Pairs of type and value: type 0 on, type 23 off.
         const int types[] = {0, 23}, values[] = {1, 0};
         s.element(5, 35).enumeration(0, cgmWordsAsfType).enumeration(1, cgmWordsAsfValue);
         s.enumeration(23, cgmWordsAsfType).enumeration(0, cgmWordsAsfValue);
         cgmw_asf(s.w, 2, types, values);
     }},
    {"MESSAGE", [](Script& s) { s.element(7, 1).enumeration(1, cgmWordsMessageAction).string("m"); cgmw_message(s.w, 1, "m"); }},
};

// --- Precision and mode settings -------------------------------------------

Step integerPrecisionStep(int elementClass, int id, void (*write)(CgmWriter*, int), int bits)
{
    // Binary states the bit count. Clear text states the range -2^(bits-1) to 2^(bits-1)-1, for
    // example -128 and 127 at 8 bits.
    return [=](Script& s) {
        s.element(elementClass, id);
        if (binary(s)) {
            s.integer(bits);
        } else {
            const double half = std::ldexp(1.0, bits - 1);
            s.integer(-half).integer(half - 1);
        }
        write(s.w, bits);
    };
}

Step realPrecisionStep(int elementClass, int id, void (*write)(CgmWriter*, int), int code)
{
    return [=](Script& s) {
        // cgmRealPrecisions is indexed by code. Binary states form, whole bits and fraction bits;
        // clear text states minimum, maximum and digits.
        const CgmRealPrecision& p = cgmRealPrecisions[code];
        s.element(elementClass, id);
        if (binary(s))
            s.enumeration(p.form, cgmWordsVdcType).integer(p.wholeBits).integer(p.fractionBits);
        else
            s.real(p.minimum).real(p.maximum).integer(p.digits);
        write(s.w, code);
    };
}

Step colourPrecisionStep(int id, void (*write)(CgmWriter*, int), int bits)
{
    return [=](Script& s) {
        // Clear text states the largest value, read as a 32-bit integer.
        s.element(1, id).integer(binary(s) ? bits : std::min(std::ldexp(1.0, bits) - 1, 2147483647.0));
        write(s.w, bits);
    };
}

Step enumStep(int elementClass, int id, void (*write)(CgmWriter*, int), int value, const CgmWordList& words)
{
    // The word list is captured by reference; each list passed is a global, so it outlives the
    // step.
    return [=, &words](Script& s) {
        s.element(elementClass, id).enumeration(value, words);
        write(s.w, value);
    };
}

// Steps run before every element step to put the writer in one configuration.
struct Setting {
    const char* name;
    std::vector<Step> steps;
};

// Defaults plus single changes at several widths. The last groups combine changes: direct colour
// sets mode 1 before its precision, and real VDC sets the VDC type before its real precision.
std::vector<Setting> settings()
{
    std::vector<Setting> out = {{"defaults", {}}};
    for (int bits : {8, 24, 32}) {
        out.push_back({"integer precision", {integerPrecisionStep(1, 4, cgmw_integer_prec, bits)}});
        out.push_back({"index precision", {integerPrecisionStep(1, 6, cgmw_index_prec, bits)}});
        out.push_back({"VDC integer precision", {integerPrecisionStep(3, 1, cgmw_vdc_integer_prec, bits)}});
        out.push_back({"colour index precision", {colourPrecisionStep(8, cgmw_colr_index_prec, bits)}});
    }
    for (int bits : {8, 16, 24, 32})
        out.push_back({"direct colour", {enumStep(2, 2, cgmw_colr_mode, 1, cgmWordsColourMode),
                                         colourPrecisionStep(7, cgmw_colr_prec, bits)}});
    for (int code : {0, 1, 3})
        out.push_back({"real precision", {realPrecisionStep(1, 5, cgmw_real_prec, code)}});
    for (int code : {0, 1, 2, 3})
        out.push_back({"real VDC", {enumStep(1, 3, cgmw_vdc_type, 1, cgmWordsVdcType),
                                    realPrecisionStep(3, 2, cgmw_vdc_real_prec, code)}});
    out.push_back({"absolute widths", {enumStep(2, 3, cgmw_line_width_mode, 0, cgmWordsWidthMode),
                                       enumStep(2, 4, cgmw_marker_size_mode, 0, cgmWordsWidthMode),
                                       enumStep(2, 5, cgmw_edge_width_mode, 0, cgmWordsWidthMode),
                                       integerPrecisionStep(3, 1, cgmw_vdc_integer_prec, 32)}});
    out.push_back({"absolute widths with real VDC",
                   {enumStep(1, 3, cgmw_vdc_type, 1, cgmWordsVdcType), enumStep(2, 3, cgmw_line_width_mode, 0, cgmWordsWidthMode),
                    realPrecisionStep(3, 2, cgmw_vdc_real_prec, 1), enumStep(2, 5, cgmw_edge_width_mode, 0, cgmWordsWidthMode),
                    realPrecisionStep(1, 5, cgmw_real_prec, 0)}});
    out.push_back({"everything at 8 bits",
                   {integerPrecisionStep(1, 4, cgmw_integer_prec, 8), integerPrecisionStep(1, 6, cgmw_index_prec, 8),
                    integerPrecisionStep(3, 1, cgmw_vdc_integer_prec, 8), enumStep(2, 2, cgmw_colr_mode, 1, cgmWordsColourMode),
                    enumStep(2, 4, cgmw_marker_size_mode, 0, cgmWordsWidthMode)}});
    return out;
}

// --- Reading back ------------------------------------------------------------

// Keeps the reader's precisions in step with the elements read.
void follow(CgmReader& r, const Element& e, const std::vector<double>& read)
{
    // Class and id are packed as class*100+id, so 104 is class 1, id 4.
    const int c = e.elementClass * 100 + e.id;
    // Elements 103 and 202 always carry one value in the script, so read[0] exists.
    if (c == 103)
        r.vdcType = static_cast<int>(read[0]);
    if (c == 202)
        r.colourSelectionMode = static_cast<int>(read[0]);
    // An element with too few values is ignored. 105 and 302 need three: form, whole and fraction
    // bits in binary, or minimum, maximum and digits in clear text.
    if (read.empty() || read.size() < (c == 105 || c == 302 ? 3u : 1u))
        return;
    switch (c) {
    case 104: r.integerPrecision = cgmPrecisionCodeOfBits(long(read[0])); break;
    case 106: r.indexPrecision = cgmPrecisionCodeOfBits(long(read[0])); break;
    case 107: r.colourPrecision = cgmPrecisionCodeOfBits(long(read[0])); break;
    case 108: r.colourIndexPrecision = cgmPrecisionCodeOfBits(long(read[0])); break;
    case 301: r.vdcIntegerPrecision = cgmPrecisionCodeOfBits(long(read[0])); break;
    case 105: r.realPrecision = cgmRealCodeOfTriple(long(read[0]), long(read[1]), long(read[2])); break;
    case 302: r.vdcRealPrecision = cgmRealCodeOfTriple(long(read[0]), long(read[1]), long(read[2])); break;
    default: break;
    }
}

void expectColour(const CgmColour& got, const CgmColour& expected, const std::string& where)
{
    EXPECT_EQ(got.red, expected.red) << where;
    EXPECT_EQ(got.green, expected.green) << where;
    EXPECT_EQ(got.blue, expected.blue) << where;
}

void readBinary(CgmReader& r, const Element& e, const std::string& where)
{
    // Reads the next element's header and data. The class and id must match before any value is
    // read.
    ASSERT_EQ(cgmReadElementData(r), 0) << where;
    ASSERT_EQ(r.elementClass * 100 + r.elementId, e.elementClass * 100 + e.id) << where;
    std::vector<double> read;
    // The cell reader needs the most recent integer read, which is the stated local precision just
    // before the cells.
    int32_t lastInteger = 0;
    for (const Value& v : e.values) {
        double x = 0, y = 0;
        CgmColour c;
        switch (v.kind) {
        case Kind::Integer: {
            ASSERT_EQ(cgmReadInteger(r, &lastInteger), 0) << where;
            x = lastInteger;
            break;
        }
        case Kind::Index: {
            int32_t i;
            ASSERT_EQ(cgmReadIndex(r, &i), 0) << where;
            x = i;
            break;
        }
        case Kind::Enum: {
            int16_t i;
            ASSERT_EQ(cgmReadEnum(r, &i), 0) << where;
            x = i;
            break;
        }
        case Kind::Real: ASSERT_EQ(cgmReadReal(r, &x), 0) << where; break;
        case Kind::ScaleFactor:
            ASSERT_EQ(r.realPrecision == kCgmFloat64 ? cgmReadFloat64(r, &x) : cgmReadFloat32(r, &x), 0) << where;
            break;
        case Kind::Vdc: ASSERT_EQ(cgmReadVdc(r, &x), 0) << where; break;
        case Kind::Point: ASSERT_EQ(cgmReadPoint(r, &x, &y), 0) << where; break;
        case Kind::ColourIndex: ASSERT_EQ(cgmReadColourIndex(r, &c.red), 0) << where; break;
        case Kind::Direct: ASSERT_EQ(cgmReadDirectColour(r, &c), 0) << where; break;
        case Kind::Colour: ASSERT_EQ(cgmReadColour(r, &c), 0) << where; break;
        case Kind::String: {
            std::string text;
            ASSERT_EQ(cgmReadString(r, &text), 0) << where;
            EXPECT_EQ(text, v.text) << where;
            break;
        }
        case Kind::Cells:
            for (int row = 0; row < v.ny; ++row) {
                // Each row starts on a byte boundary, so any bit offset left by packed cells is
                // dropped.
                r.bitPos = 0;
                const int start = r.elementPos;
                for (int i = 0; i < v.nx; ++i) {
                    ASSERT_EQ(cgmReadCellColour(r, lastInteger, &c), 0) << where;
                    expectColour(c, v.cells[row * v.nx + i], where + " cell");
                }
                if (v.padRows && row < v.ny - 1 && (r.elementPos - start) % 2)
                    ++r.elementPos;
            }
            break;
        }
        if (v.kind == Kind::ColourIndex || v.kind == Kind::Direct || v.kind == Kind::Colour)
            expectColour(c, v.colour, where);
        else if (v.kind != Kind::String && v.kind != Kind::Cells) {
            EXPECT_EQ(x, v.x) << where;
            EXPECT_EQ(y, v.y) << where;
        }
        read.push_back(x);
    }
    // Any bytes left unread mean the element states more than was expected. The position is then
    // forced to the end so the next header still lines up.
    EXPECT_EQ(r.elementPos, r.elementLength) << where << ": the element holds more than was written";
    r.elementPos = r.elementLength;
    // Must run after the values are read, so the next element decodes at the precisions just set.
    follow(r, e, read);
}

void readText(CgmReader& r, const Element& e, const std::string& where)
{
    std::string keyword;
    ASSERT_EQ(cgmReadKeywordTxt(r, &keyword), 0) << where;
    int elementClass, id;
    // The keyword must name a known element whose class and id match the script.
    ASSERT_TRUE(cgmFindElement(keyword, &elementClass, &id)) << where << " " << keyword;
    ASSERT_EQ(elementClass * 100 + id, e.elementClass * 100 + e.id) << where;
    std::vector<double> read;
    for (const Value& v : e.values) {
        double x = 0, y = 0;
        CgmColour c;
        switch (v.kind) {
        case Kind::Integer:
        case Kind::Index: {
            int32_t i;
            ASSERT_EQ(cgmReadIntegerTxt(r, &i), 0) << where;
            x = i;
            break;
        }
        case Kind::Enum: {
            int16_t i;
            ASSERT_EQ(cgmReadEnumTxt(r, *v.words, &i), 0) << where;
            x = i;
            break;
        }
        case Kind::Real:
        case Kind::ScaleFactor: ASSERT_EQ(cgmReadRealTxt(r, &x), 0) << where; break;
        case Kind::Vdc: ASSERT_EQ(cgmReadVdcTxt(r, &x), 0) << where; break;
        case Kind::Point: ASSERT_EQ(cgmReadPointTxt(r, &x, &y), 0) << where; break;
        case Kind::ColourIndex:
        case Kind::Direct: {
            // A colour index or a direct colour whatever the selection mode.
            const int mode = r.colourSelectionMode;
            // Forced to 1 for a direct colour and 0 for an index, whatever mode the file set; the
            // old mode is restored afterwards.
            r.colourSelectionMode = v.kind == Kind::Direct;
            ASSERT_EQ(cgmReadColourTxt(r, &c), 0) << where;
            r.colourSelectionMode = mode;
            break;
        }
        case Kind::Colour: ASSERT_EQ(cgmReadColourTxt(r, &c), 0) << where; break;
        case Kind::String: {
            std::string text;
            ASSERT_EQ(cgmReadStringTxt(r, &text), 0) << where;
            EXPECT_EQ(text, v.text) << where;
            break;
        }
        case Kind::Cells:
            // Clear text wraps the cell list in parentheses, which are skipped on each side.
            ASSERT_EQ(cgmSkipParens(r), 0);
            for (const CgmColour& expected : v.cells) {
                ASSERT_EQ(cgmReadColourTxt(r, &c), 0) << where;
                expectColour(c, expected, where + " cell");
            }
            ASSERT_EQ(cgmSkipParens(r), 0);
            break;
        }
        if (v.kind == Kind::ColourIndex || v.kind == Kind::Direct || v.kind == Kind::Colour) {
            expectColour(c, v.colour, where);
        } else if (v.kind != Kind::String && v.kind != Kind::Cells) {
            // Clear text writes reals with six significant digits.
            EXPECT_NEAR(x, v.x, std::abs(v.x) * 1e-5) << where;
            EXPECT_NEAR(y, v.y, std::abs(v.y) * 1e-5) << where;
        }
        read.push_back(x);
    }
    // After the last value only a terminator may follow.
    EXPECT_EQ(cgmEndElementTxt(r), 0) << where;
    follow(r, e, read);
}

TEST(CgmRoundTrip, EveryElementFunctionAtEveryPrecision)
{
    for (int mode : {kCgmBinary, kCgmText}) {
        for (const Setting& setting : settings()) {
            Script script;
            // script.w can only be set inside the callback, where the writer exists; every step
            // needs it.
            const std::string file = writeMetafile(mode, [&](CgmWriter* w) {
                script.w = w;
                for (const Step& step : setting.steps)
                    step(script);
                for (const auto& [name, step] : kElementSteps)
                    step(script);
            });
            const std::string where0 = std::string(mode == kCgmBinary ? "binary, " : "clear text, ") + setting.name;
            ByteReader in(file);
            CgmReader& r = in.reader;
            {
                // The file is expected to open with element (0,1) holding "m" and to close with
                // (0,2), around the script's elements.
                const Element begin{0, 1, {text("m")}};
                const Element end{0, 2, {}};
                std::vector<Element> all = {begin};
                all.insert(all.end(), script.elements.begin(), script.elements.end());
                all.push_back(end);
                for (size_t i = 0; i < all.size(); ++i) {
                    const std::string where = where0 + ", element " + std::to_string(i) + " (" +
                                              (cgmElementName(all[i].elementClass, all[i].id) ?: "?") + ")";
                    if (mode == kCgmBinary)
                        readBinary(r, all[i], where);
                    else
                        readText(r, all[i], where);
                    // After a fatal failure the reader's position is no longer trustworthy, so
                    // reading stops.
                    if (::testing::Test::HasFatalFailure())
                        return;
                }
            }
            // Nothing follows END METAFILE.
            if (mode == kCgmBinary) {
                // Past the closing element both readers must return 1.
                EXPECT_EQ(cgmReadElementData(r), 1) << where0;
            } else {
                std::string keyword;
                EXPECT_EQ(cgmReadKeywordTxt(r, &keyword), 1) << where0;
            }
        }
    }
}

}  // namespace
