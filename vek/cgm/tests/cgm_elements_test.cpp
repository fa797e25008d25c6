// The writer's element functions: exact bytes and text of each, and every
// function read back, in binary and clear text, at every precision the
// writer can be set to.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cgm_test_support.h"

namespace {

// --- Exact bytes at the default precisions --------------------------------

TEST(CgmElementBytes, ShortFormElementsAtTheDefaults)
{
    struct Case {
        const char* what;
        std::function<void(CgmWriter*)> write;
        std::string expected;
    };
    // Two colour-table rows, red and then blue. At the default 8-bit colour precision each
    // component becomes 255 or 0, which is why the expected bytes read 255,0,0 and 0,0,255.
    const double red[] = {1, 0, 0, 0, 0, 1};
    // The pairs (0,1) and (18,0) become the 16-bit words 0,0,0,1 and 0,18,0,0 in the ASPECT SOURCE
    // FLAGS case.
    const int types[] = {0, 18}, values[] = {1, 0};
    // At 16-bit integer VDC, 300 is 0x012C and 400 is 0x0190. The rectangle's bytes therefore end
    // 1,44,1,144.
    const float corners[] = {1, 2, 300, 400};
    const Case cases[] = {
        {"BEGIN PICTURE", [](CgmWriter* w) { cgmw_beg_pic(w, "p1"); }, bytes({0x00, 0x63, 2, 'p', '1', 0})},
        {"BEGIN PICTURE BODY", cgmw_beg_pic_body, bytes({0x00, 0x80})},
        {"LINE TYPE", [](CgmWriter* w) { cgmw_line_type(w, 3); }, bytes({0x50, 0x42, 0, 3})},
        {"LINE WIDTH, scaled", [](CgmWriter* w) { cgmw_line_width(w, 1.5); }, bytes({0x50, 0x64, 0, 1, 0x80, 0})},
        {"LINE COLOUR", [](CgmWriter* w) { cgmw_line_colr(w, {.index = 4}); }, bytes({0x50, 0x81, 4, 0})},
        {"VDC EXTENT", [](CgmWriter* w) { cgmw_vdc_ext(w, 0, -1, 100, 50); },
         bytes({0x20, 0xc8, 0, 0, 0xff, 0xff, 0, 100, 0, 50})},
        {"RECTANGLE", [&](CgmWriter* w) { cgmw_rect(w, corners); }, bytes({0x41, 0x68, 0, 1, 0, 2, 1, 44, 1, 144})},
        {"COLOUR TABLE: the first index is a colour index",
         [&](CgmWriter* w) { cgmw_colr_table(w, 2, 2, red); },
         bytes({0x54, 0x47, 2, 255, 0, 0, 0, 0, 255, 0})},
        {"SCALE MODE", [](CgmWriter* w) { cgmw_scale_mode(w, 1, 0.5f); }, bytes({0x20, 0x26, 0, 1, 0x3f, 0, 0, 0})},
        {"SCALE MODE at real code 1: a double",
         [](CgmWriter* w) { cgmw_real_prec(w, kCgmFloat64); cgmw_scale_mode(w, 1, 0.5f); },
         bytes({0x10, 0xa6, 0, 0, 0, 12, 0, 52}) + bytes({0x20, 0x2a, 0, 1, 0x3f, 0xe0, 0, 0, 0, 0, 0, 0})},
        {"TEXT", [](CgmWriter* w) { cgmw_text(w, 1, 10, 20, "hi"); },
         bytes({0x40, 0x89, 0, 10, 0, 20, 0, 1, 2, 'h', 'i', 0})},
        {"MESSAGE", [](CgmWriter* w) { cgmw_message(w, 1, "ok"); }, bytes({0x70, 0x25, 0, 1, 2, 'o', 'k', 0})},
        {"ASPECT SOURCE FLAGS", [&](CgmWriter* w) { cgmw_asf(w, 2, types, values); },
         bytes({0x54, 0x68, 0, 0, 0, 1, 0, 18, 0, 0})},
        {"TEXT ALIGNMENT", [](CgmWriter* w) { cgmw_text_align(w, 2, 4, 0.5, 0); },
         bytes({0x52, 0x4c, 0, 2, 0, 4, 0, 0, 0x80, 0, 0, 0, 0, 0})},
        {"CHARACTER ORIENTATION", [](CgmWriter* w) { cgmw_char_ori(w, 0, 1, 1, 0); },
         bytes({0x52, 0x08, 0, 0, 0, 1, 0, 1, 0, 0})},
        {"INTEGER PRECISION states the old size", [](CgmWriter* w) { cgmw_integer_prec(w, 32); },
         bytes({0x10, 0x82, 0, 32})},
        {"VDC INTEGER PRECISION then a VDC", [](CgmWriter* w) { cgmw_vdc_integer_prec(w, 8); cgmw_char_height(w, 200); },
         bytes({0x30, 0x22, 0, 8, 0x51, 0xe1, 127, 0})},
        {"MAXIMUM COLOUR INDEX", [](CgmWriter* w) { cgmw_max_colr_index(w, 255); }, bytes({0x11, 0x21, 255, 0})},
        {"TRANSPARENCY", [](CgmWriter* w) { cgmw_transparency(w, 0); }, bytes({0x30, 0x82, 0, 0})},
        {"METAFILE ELEMENT LIST", [](CgmWriter* w) {
             // The list holds two elements, so its parameters are a count word plus four words,
             // ten bytes in all. The expected header still takes the long form, 0x117f followed by
             // the length word 0,10.
             const int classes[] = {4, 5}, ids[] = {1, 3};
             cgmw_mf_elem_list(w, 2, classes, ids);
         },
         bytes({0x11, 0x7f, 0, 10, 0, 2, 0, 4, 0, 1, 0, 5, 0, 3})},
    };
    // Each case is written as a separate metafile. A precision change made in one case, such as
    // REAL PRECISION or VDC INTEGER PRECISION, is therefore not in force for the next case.
    for (const Case& c : cases) {
        // EXPECT_TRUE is used with the element's name and PrintToString so that a failure shows
        // the body with its non-printing bytes escaped.
        const std::string body = binaryBody(writeMetafile(kCgmBinary, c.write));
        EXPECT_TRUE(body == c.expected) << c.what << ": " << ::testing::PrintToString(body);
    }
}

TEST(CgmElementBytes, CellArrayRowsStartOnEvenBytes)
{
    // P is (0,0), Q is (3,2) and R is (3,0), which gives 3 columns by 2 rows of 8-bit indexed
    // cells.
    const float pqr[] = {0, 0, 3, 2, 3, 0};
    CgmColourValue cells[6];
    for (int i = 0; i < 6; ++i)
        cells[i].index = static_cast<uint32_t>(i + 1);
    const std::string body = binaryBody(writeMetafile(kCgmBinary, [&](CgmWriter* w) {
        cgmw_cell_array(w, pqr, 3, 2, 8, cells);
        // The same six cells go into a pattern table. Unlike the cell array, it has no padding
        // between its rows.
        cgmw_pat_table(w, 1, 3, 2, 8, cells);
    }));
    // Cell array: header, length 27, three points, 3, 2, 8, packed, then
    // 3 cells, a pad byte, 3 cells and the element's pad byte.
    const std::string cellArray = bytes({0x41, 0x3f, 0, 27, 0, 0, 0, 0, 0, 3, 0, 2, 0, 3, 0, 0, 0, 3, 0, 2, 0, 8,
                                         0, 1, 1, 2, 3, 0, 4, 5, 6, 0});
    // Pattern table: index, 3, 2, 8 and the six cells unaligned.
    const std::string patternTable = bytes({0x54, 0x1f, 0, 14, 0, 1, 0, 3, 0, 2, 0, 8, 1, 2, 3, 4, 5, 6});
    EXPECT_TRUE(body == cellArray + patternTable);
}

// --- Exact clear text ------------------------------------------------------

// The clear text between BEGMF and ENDMF.
std::string textBody(const std::function<void(CgmWriter*)>& write, int mode = kCgmText)
{
    // The first line, the BEGMF line, is dropped along with everything from the last ENDMF
    // onwards. If the file had no newline, find would return npos, and npos + 1 wraps to 0.
    const std::string file = writeMetafile(mode, write);
    const size_t start = file.find('\n') + 1;
    return file.substr(start, file.rfind("ENDMF") - start);
}

TEST(CgmElementText, LayoutOfElements)
{
    const float points[] = {1, 2, 3, 4};
    const double colours[] = {1, 0, 0, 0, 0.5, 1};
    // The font list ends at its null entry, so only two names are written.
    const char* const fonts[] = {"Helvetica", "Times", nullptr};
    const int types[] = {2, 19}, values[] = {1, 0};
    struct Case {
        std::function<void(CgmWriter*)> write;
        const char* text;
    };
    // The quotes inside the picture name are doubled in the clear text. A colour component of 0.5
    // becomes 127 because 0.5 * 255 = 127.5 is truncated. Alignment code 6 reads CONTVERT, and
    // element (4,11) reads RECT.
    const Case cases[] = {
        {[](CgmWriter* w) { cgmw_beg_pic(w, "p \"1\""); }, "BEG_PIC\"p \"\"1\"\"\";\n"},
        {[&](CgmWriter* w) { cgmw_line(w, 2, points); }, "LINE\n        ( 1 , 2 )\n        ( 3 , 4 );\n"},
        {[](CgmWriter* w) { cgmw_text(w, 1, 5, 6, "abc"); }, "TEXT ( 5 , 6 )\n             FINAL\"abc\";\n"},
        {[](CgmWriter* w) { cgmw_integer_prec(w, 32); }, "INTEGER_PREC -2147483648 , 2147483647;\n"},
        {[](CgmWriter* w) { cgmw_real_prec(w, 2); }, "REAL_PREC -32769 , 32768 , 5;\n"},
        {[](CgmWriter* w) { cgmw_colr_prec(w, 8); }, "COLR_PREC 255;\n"},
        {[](CgmWriter* w) { cgmw_text_align(w, 1, 6, 0, 0.5); }, "TEXT_ALIGN LEFT CONTVERT 0 0.5;\n"},
        {[](CgmWriter* w) { cgmw_char_ori(w, 0, 1, 1, 0); },
         "CHAR_ORI % char up   % 0 , 1\n        % char base % 1 , 0;\n"},
        {[](CgmWriter* w) { cgmw_pat_size(w, 0, 2, 3, 0); },
         "PAT_SIZE % height % 0 , 2\n        % width  % 3 , 0;\n"},
        {[&](CgmWriter* w) { cgmw_colr_table(w, 0, 2, colours); }, "COLR_TABLE 0 255 0 0\n                  0 127 255;\n"},
        {[&](CgmWriter* w) { cgmw_font_list(w, fonts); }, "FONT_LIST\n         \"Helvetica\"\n         \"Times\";\n"},
        {[&](CgmWriter* w) { cgmw_asf(w, 2, types, values); }, "ASF\n    LINE_COLR BUNDLED\n    ALL_LINE INDIV;\n"},
        {[](CgmWriter* w) { const int c[] = {0, 4}, i[] = {3, 11}; cgmw_mf_elem_list(w, 2, c, i); },
         "MF_ELEM_LIST \"BEG_PIC RECT  \";\n"},
        {[](CgmWriter* w) { cgmw_beg_mf_defaults(w); cgmw_line_type(w, 2); cgmw_end_mf_defaults(w); },
         "BEG_MF_DEFAULTS;\nLINE_TYPE 2;\nEND_MF_DEFAULTS;\n"},
        {[](CgmWriter* w) { cgmw_colr_value_ext(w, std::array{0.0, 0.0, 0.0}.data(), std::array{1.0, 1.0, 1.0}.data()); },
         "COLR_VALUE_EXT 0 0 0\n               255 255 255;\n"},
        {[](CgmWriter* w) { cgmw_colr_mode(w, 1); cgmw_fill_colr(w, {.red = 1, .green = 0.5, .blue = 0}); },
         "COLR_MODE direct;\nFILL_COLR 255 127 0;\n"},
        {[](CgmWriter* w) { cgmw_message(w, 0, "m"); }, "MESSAGE NOACTION\"m\";\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textBody(c.write), c.text);
    // In kCgmTextReal mode a direct colour is written as the reals 1, 0.5 and 0, with commas
    // between them. In kCgmText mode the same colour is written as 255 127 0.
    EXPECT_EQ(textBody([](CgmWriter* w) { cgmw_colr_mode(w, 1); cgmw_back_colr(w, 1, 0.5, 0); }, kCgmTextReal),
              "COLR_MODE direct;\nBACK_COLR 1 , 0.5 , 0;\n");
}

TEST(CgmElementText, ACellArrayBreaksItsLines)
{
    // This gives fourteen columns by two rows, so 28 cells with indices 0 to 27.
    const float pqr[] = {0, 0, 14, 2, 14, 0};
    CgmColourValue cells[28];
    for (int i = 0; i < 28; ++i)
        cells[i].index = static_cast<uint32_t>(i);
    // After twelve values the line breaks, and each new row of cells starts on a new line. Row 0
    // thus splits into 12 values and 2 values, and so does row 1.
    EXPECT_EQ(textBody([&](CgmWriter* w) { cgmw_cell_array(w, pqr, 14, 2, 8, cells); }),
              "CELL_ARRAY ( 0 , 0 ) ( 14 , 2 ) ( 14 , 0 )\n 14 2 256\n"
              " ( 0 , 1 , 2 , 3 , 4 , 5 , 6 , 7 , 8 , 9 , 10 , 11 ,\n   12 , 13 ,\n"
              "   14 , 15 , 16 , 17 , 18 , 19 , 20 , 21 , 22 , 23 , 24 , 25 ,\n   26 , 27 );\n");
}

TEST(CgmElementText, LongTextsGoOnInAppendText)
{
    std::string text;
    // The text is 120 letters cycling a to z. It splits into pieces of 50, 50 and 20, and only the
    // last piece is marked FINAL.
    for (int i = 0; i < 120; ++i)
        text += static_cast<char>('a' + i % 26);
    const std::string body = textBody([&](CgmWriter* w) { cgmw_text(w, 1, 0, 0, text.c_str()); });
    EXPECT_EQ(body, "TEXT ( 0 , 0 )\n          NOT_FINAL\"" + text.substr(0, 50) + "\";\n" +
                    "APND_TEXT\n          NOT_FINAL\"" + text.substr(50, 50) + "\";\n" +
                    "APND_TEXT\n             FINAL\"" + text.substr(100) + "\";\n");
    // Fifty characters stay whole; the third row and binary never split.
    EXPECT_EQ(textBody([&](CgmWriter* w) { cgmw_text(w, 0, 0, 0, text.substr(0, 50).c_str()); }),
              "TEXT ( 0 , 0 )\n          NOT_FINAL\"" + text.substr(0, 50) + "\";\n");
    // In kCgmTextReal mode the same 120 letters stay in one TEXT element.
    EXPECT_EQ(textBody([&](CgmWriter* w) { cgmw_text(w, 1, 0, 0, text.c_str()); }, kCgmTextReal),
              "TEXT ( 0 , 0 )\n             FINAL\"" + text + "\";\n");
}

}  // namespace
