// The writer's element functions: each states its element's parameter
// length, writes the parameters through the writer's operation table and
// closes the element. The precision and mode functions keep the writer's
// byte sizes in step, since later lengths depend on them.
#include <bit>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "vek/cgm/cgm_writer_private.h"

namespace {

// Clear-text layout columns.
constexpr int kPointColumn = 8;       // each point of a point list
constexpr int kTextTailColumn = 10;   // text flag and string; font names
constexpr int kCellColumn = 3;        // rows and continued lines of cells
constexpr int kColourExtentColumn = 15;
constexpr int kColourTableColumn = 18;
constexpr int kAsfColumn = 4;
// Cells on one clear-text line.
constexpr int kIndexCellsPerLine = 12;
constexpr int kDirectCellsPerLine = 5;
// Clear-text texts longer than this go on in APPEND TEXT elements.
constexpr size_t kTextPiece = 50;

int stringLength(const char* text) { return static_cast<int>(std::strlen(text)); }

// Every byte size from the precisions and modes.
void updateSizes(CgmWriter* w)
{
    // Called after every precision or mode change so that the lengths later elements give to
    // beginElement match what the put functions write. For example, if
    // cgmBytesOfPrecision(colourPrecision) is 1, directColourSize is 3, and each colour parameter
    // takes those 3 bytes while colourSelectionMode is 1, or colourIndexSize bytes otherwise.
    w->integerSize = cgmBytesOfPrecision(w->integerPrecision);
    w->indexSize = cgmBytesOfPrecision(w->indexPrecision);
    w->realSize = cgmBytesOfReal(w->realPrecision);
    // A vdcType of 0 sizes VDC from vdcIntegerPrecision as an integer; any other value sizes it
    // from vdcRealPrecision as a real.
    w->vdcSize = w->vdcType == 0 ? cgmBytesOfPrecision(w->vdcIntegerPrecision) : cgmBytesOfReal(w->vdcRealPrecision);
    w->directColourSize = 3 * cgmBytesOfPrecision(w->colourPrecision);
    w->colourIndexSize = cgmBytesOfPrecision(w->colourIndexPrecision);
    w->colourSize = w->colourSelectionMode == 1 ? w->directColourSize : w->colourIndexSize;
    // Mode 1 gives the width or size a real's byte count; every other mode gives it a VDC's.
    w->lineWidthSize = w->lineWidthMode == 1 ? w->realSize : w->vdcSize;
    w->markerSizeSize = w->markerSizeMode == 1 ? w->realSize : w->vdcSize;
    w->edgeWidthSize = w->edgeWidthMode == 1 ? w->realSize : w->vdcSize;
}

int precisionCode(int bits)
{
    // Turns a bit width into the writer's precision code. A debug build stops on an unsupported
    // width; otherwise code 1 is used so writing goes on.
    const int code = cgmPrecisionCodeOfBits(bits);
    assert(code >= 0);
    return code < 0 ? 1 : code;
}

void emptyElement(CgmWriter* w, int elementClass, int id)
{
    // Used for the delimiters that carry no parameters: the declared length is 0 and the element
    // is closed at once.
    w->ops->beginElement(w, elementClass, id, 0);
    w->ops->endElement(w);
}

void stringElement(CgmWriter* w, int elementClass, int id, const char* text)
{
    // The declared length is the characters plus one byte for the string parameter beyond its
    // text.
    w->ops->beginElement(w, elementClass, id, stringLength(text) + 1);
    w->ops->putString(w, text);
    w->ops->endElement(w);
}

void enumElement(CgmWriter* w, int elementClass, int id, int value, const CgmWordList& words)
{
    // An enumerated parameter counts 2 bytes in the declared length; the longer elements below add
    // 2 per enum in the same way.
    w->ops->beginElement(w, elementClass, id, 2);
    w->ops->putEnum(w, value, words);
    w->ops->endElement(w);
}

void indexElement(CgmWriter* w, int id, long index)
{
    // Every index element here is in class 5, and its length is one index at the index precision
    // in force.
    w->ops->beginElement(w, 5, id, w->indexSize);
    w->ops->putIndex(w, index);
    w->ops->endElement(w);
}

void colourElement(CgmWriter* w, int elementClass, int id, const CgmColourValue& colour)
{
    // colourSize follows colourSelectionMode, so the same call declares an index length or a
    // direct-colour length depending on the mode in force.
    w->ops->beginElement(w, elementClass, id, w->colourSize);
    w->ops->putColor(w, colour);
    w->ops->endElement(w);
}

void realElement(CgmWriter* w, int id, double value)
{
    w->ops->beginElement(w, 5, id, w->realSize);
    w->ops->putReal(w, value);
    w->ops->endElement(w);
}

// A width or size: VDC in absolute mode (0), a real in scaled mode.
void widthElement(CgmWriter* w, int id, int mode, int size, double value)
{
    // The caller passes the mode together with its matching size field from updateSizes, such as
    // lineWidthMode with lineWidthSize.
    w->ops->beginElement(w, 5, id, size);
    if (mode == 0)
        w->ops->putVdc(w, value);
    else
        w->ops->putReal(w, value);
    w->ops->endElement(w);
}

// Writes parameters only. The caller must already have begun the element and must end it.
void cgmw_point(CgmWriter* w, double x, double y) { w->ops->putPoint(w, x, y); }

// Writes parameters only, like cgmw_point; fourVdcElement and ellipArc wrap it in an element.
void cgmw_four_vdc(CgmWriter* w, double a, double b, double c, double d)
{
    w->ops->putVdc(w, a);
    w->ops->putVdc(w, b);
    w->ops->putVdc(w, c);
    w->ops->putVdc(w, d);
}

void fourVdcElement(CgmWriter* w, int elementClass, int id, double a, double b, double c, double d)
{
    // Four VDC values, such as the two corners x1, y1, x2, y2, give a length of 4 * vdcSize.
    w->ops->beginElement(w, elementClass, id, 4 * w->vdcSize);
    cgmw_four_vdc(w, a, b, c, d);
    w->ops->endElement(w);
}

// Integer, index and VDC integer precision: binary writes the width at the
// integer precision in force; clear text the range of the new width.
void integerPrecisionElement(CgmWriter* w, int elementClass, int id, int bits)
{
    // The setters call this before they store the new precision, so the length and the binary
    // integer use the integer precision that was in force. In clear text the width becomes bytes
    // for the range: 16 bits gives cgmIntegerRange(2).
    w->ops->beginElement(w, elementClass, id, w->integerSize);
    if (w->mode == kCgmBinary) {
        w->ops->putInteger(w, bits);
    } else {
        const CgmIntegerRange range = cgmIntegerRange(bits / 8);
        w->ops->putInteger(w, range.minimum);
        w->ops->putSeparator(w, ",");
        w->ops->putInteger(w, range.maximum);
    }
    w->ops->endElement(w);
}

void realPrecisionElement(CgmWriter* w, int elementClass, int id, int code)
{
    // The code indexes cgmRealPrecisions directly, so callers pass a precision code, not bits. The
    // binary length is one enum (2 bytes) plus two integers.
    const CgmRealPrecision& p = cgmRealPrecisions[code];
    w->ops->beginElement(w, elementClass, id, 2 * w->integerSize + 2);
    if (w->mode == kCgmBinary) {
        w->ops->putEnum(w, p.form, cgmWordsVdcType);
        w->ops->putInteger(w, p.wholeBits);
        w->ops->putInteger(w, p.fractionBits);
    } else {
        w->ops->putReal(w, p.minimum);
        w->ops->putSeparator(w, ",");
        w->ops->putReal(w, p.maximum);
        w->ops->putSeparator(w, ",");
        w->ops->putInteger(w, p.digits);
    }
    w->ops->endElement(w);
}

// Colour and colour index precision: clear text writes the largest value.
void colourPrecisionElement(CgmWriter* w, int id, int bits)
{
    // For bits 8, binary writes 8 and clear text writes 255.
    w->ops->beginElement(w, 1, id, w->integerSize);
    if (w->mode == kCgmBinary)
        w->ops->putInteger(w, bits);
    else
        w->ops->putInteger(w, static_cast<long>((uint64_t{1} << bits) - 1));
    w->ops->endElement(w);
}

void cgmw_point_list(CgmWriter* w, int id, int n, const float* points)
{
    // Each point is two VDC values, so n points declare n * 2 * vdcSize, and n of 0 gives an empty
    // list. In clear text each point starts its own line at kPointColumn.
    w->ops->beginElement(w, 4, id, n * 2 * w->vdcSize);
    for (int i = 0; i < n; ++i) {
        w->ops->newLine(w);
        w->ops->padToColumn(w, kPointColumn);
        w->ops->putPoint(w, points[2 * i], points[2 * i + 1]);
    }
    w->ops->endElement(w);
}

void cgmw_three_points(CgmWriter* w, const float* a, const float* b, const float* c)
{
    // Writes the three points that open CELL ARRAY and the elliptical arc elements, with no
    // element boundaries of its own.
    cgmw_point(w, a[0], a[1]);
    cgmw_point(w, b[0], b[1]);
    cgmw_point(w, c[0], c[1]);
}

// Flag, string and the end of a TEXT or APPEND TEXT element.
void cgmw_text_tail(CgmWriter* w, int final, std::string_view text)
{
    // Ends the element the caller opened, so cgmw_text must call beginElement before each tail.
    // Pieces that are not final carry flag 0.
    w->ops->newLine(w);
    w->ops->padToColumn(w, kTextTailColumn);
    w->ops->putEnum(w, final, cgmWordsFinalFlag);
    w->ops->putString(w, text);
    w->ops->endElement(w);
}

// The bits per cell the cells are written at: the writer's colour index or
// colour precision, whatever the caller asked for.
int cellBits(const CgmWriter* w)
{
    // For example, with colourSelectionMode 1 and a colour precision of two bytes, each cell is
    // written as 16 bits.
    return 8 * cgmBytesOfPrecision(w->colourSelectionMode == 1 ? w->colourPrecision : w->colourIndexPrecision);
}

// The local colour precision parameter: 0 stays 0 (the precision in force);
// otherwise the precision the cells are actually written at.
void putLocalPrecision(CgmWriter* w, int localPrecision)
{
    // Binary writes the cell bit count itself. Clear text writes 1 shifted by it, so 8-bit cells
    // give 256.
    if (localPrecision == 0)
        w->ops->putInteger(w, 0);
    else if (w->mode == kCgmBinary)
        w->ops->putInteger(w, cellBits(w));
    else
        w->ops->putInteger(w, static_cast<long>(uint64_t{1} << cellBits(w)));
}

// Cells row by row. Cell array rows start on an even byte in binary; the
// rows of a pattern table follow one another unaligned.
void cgmw_cell_list(CgmWriter* w, int nx, int ny, const CgmColourValue* cells, bool padRows)
{
    // This only controls line breaks inside a row. A new row always starts a new line at
    // kCellColumn.
    const int perLine = w->colourSelectionMode == 1 ? kDirectCellsPerLine : kIndexCellsPerLine;
    // Computed in long so that nx * colourSize cannot overflow int. With nx 3 and one-byte index
    // cells a row is 3 bytes, so in binary a zero byte follows every row except the last.
    const bool oddRow = (static_cast<long>(nx) * w->colourSize) % 2 != 0;
    w->ops->newLine(w);
    w->ops->putSeparator(w, "(");
    for (int row = 0; row < ny; ++row) {
        if (row > 0) {
            w->ops->newLine(w);
            w->ops->padToColumn(w, kCellColumn);
        }
        for (int i = 0; i < nx; ++i) {
            if (i > 0 && i % perLine == 0) {
                w->ops->newLine(w);
                w->ops->padToColumn(w, kCellColumn);
            }
            w->ops->putColor(w, cells[static_cast<long>(row) * nx + i]);
            // A comma goes between every pair of cells, across row ends as well, and none follows
            // the last cell.
            if (row < ny - 1 || i < nx - 1)
                w->ops->putSeparator(w, ",");
        }
        if (w->mode == kCgmBinary && padRows && oddRow && row < ny - 1)
            cgmwPutUnsignedBytes(w, 0, 1);
    }
    w->ops->putSeparator(w, ")");
}

}  // namespace

CgmWriter* cgmw_begmf(const char* fileName, int mode, const char* name)
{
    // Text mode opens with "w" and any other mode with "w+b". If the open fails, nothing is
    // allocated and nullptr is returned; otherwise the writer holds the file until cgmw_endmf.
    FILE* file = std::fopen(fileName, mode == kCgmText ? "w" : "w+b");
    if (!file)
        return nullptr;
    auto* w = new CgmWriter;
    w->file = file;
    w->mode = mode;
    // ops must be set before the first element, since every element function writes through it.
    w->ops = cgmWriterOpsOfMode(mode);
    stringElement(w, 0, 1, name);
    return w;
}

int cgmw_endmf(CgmWriter* w)
{
    // Writes the closing element, closes the file and frees the writer, so w must not be used
    // afterwards. A failing fclose is recorded with cgmwFail before error is read, so the return
    // value includes it.
    emptyElement(w, 0, 2);
    if (std::fclose(w->file) != 0)
        cgmwFail(w);
    const int error = w->error;
    delete w;
    return error;
}

void cgmw_beg_pic(CgmWriter* w, const char* name) { stringElement(w, 0, 3, name); }
void cgmw_beg_pic_body(CgmWriter* w) { emptyElement(w, 0, 4); }
void cgmw_end_pic(CgmWriter* w) { emptyElement(w, 0, 5); }

void cgmw_mf_version(CgmWriter* w, long version)
{
    // The version is one integer at the integer precision in force.
    w->ops->beginElement(w, 1, 1, w->integerSize);
    w->ops->putInteger(w, version);
    w->ops->endElement(w);
}

void cgmw_mf_desc(CgmWriter* w, const char* text) { stringElement(w, 1, 2, text); }

void cgmw_vdc_type(CgmWriter* w, int type)
{
    // The element is written before the type is stored, so its own length uses the old sizes while
    // later VDC parameters use the new ones. Every setter below follows this order.
    enumElement(w, 1, 3, type, cgmWordsVdcType);
    w->vdcType = type;
    updateSizes(w);
}

void cgmw_integer_prec(CgmWriter* w, int bits)
{
    integerPrecisionElement(w, 1, 4, bits);
    // Stored as a precision code, not as bits; updateSizes turns the code into bytes.
    w->integerPrecision = precisionCode(bits);
    updateSizes(w);
}

void cgmw_real_prec(CgmWriter* w, int code)
{
    realPrecisionElement(w, 1, 5, code);
    w->realPrecision = code;
    updateSizes(w);
}

void cgmw_index_prec(CgmWriter* w, int bits)
{
    integerPrecisionElement(w, 1, 6, bits);
    w->indexPrecision = precisionCode(bits);
    updateSizes(w);
}

void cgmw_colr_prec(CgmWriter* w, int bits)
{
    colourPrecisionElement(w, 7, bits);
    w->colourPrecision = precisionCode(bits);
    updateSizes(w);
}

void cgmw_colr_index_prec(CgmWriter* w, int bits)
{
    colourPrecisionElement(w, 8, bits);
    w->colourIndexPrecision = precisionCode(bits);
    updateSizes(w);
}

void cgmw_max_colr_index(CgmWriter* w, uint32_t index)
{
    // One colour index, sized by colourIndexSize.
    w->ops->beginElement(w, 1, 9, w->colourIndexSize);
    w->ops->putColorIndex(w, index);
    w->ops->endElement(w);
}

void cgmw_colr_value_ext(CgmWriter* w, const double minimum[3], const double maximum[3])
{
    // Two direct colours; in clear text the maximum goes on its own line at kColourExtentColumn.
    w->ops->beginElement(w, 1, 10, 2 * w->directColourSize);
    w->ops->putDirectColor(w, minimum[0], minimum[1], minimum[2]);
    w->ops->newLine(w);
    w->ops->padToColumn(w, kColourExtentColumn);
    w->ops->putDirectColor(w, maximum[0], maximum[1], maximum[2]);
    w->ops->endElement(w);
}

void cgmw_mf_elem_list(CgmWriter* w, int n, const int* classes, const int* ids)
{
    // Long form, because the length depends on n. Binary writes the count and then each class and
    // id as indices. Clear text writes one quoted string of element names, each followed by a
    // space; a pair with no name adds only the space.
    w->ops->beginElement(w, 1, 11, kCgmLongForm);
    if (w->mode == kCgmBinary) {
        w->ops->putInteger(w, n);
        for (int i = 0; i < n; ++i) {
            w->ops->putIndex(w, classes[i]);
            w->ops->putIndex(w, ids[i]);
        }
    } else {
        w->ops->putSeparator(w, "\"");
        for (int i = 0; i < n; ++i) {
            const char* name = cgmElementName(classes[i], ids[i]);
            cgmwWriteText(w, name ? name : "");
            cgmwWriteText(w, " ");
        }
        w->ops->putSeparator(w, "\"");
    }
    w->ops->endElement(w);
}

void cgmw_beg_mf_defaults(CgmWriter* w)
{
    // Binary leaves this element open, so whatever is written before cgmw_end_mf_defaults goes
    // inside it, and the two calls must be paired. Clear text closes it at once and marks the end
    // later with a separate empty element (class 1, id 0).
    w->ops->beginElement(w, 1, 12, kCgmLongForm);
    if (w->mode != kCgmBinary)
        w->ops->endElement(w);
}

void cgmw_end_mf_defaults(CgmWriter* w)
{
    if (w->mode == kCgmBinary)
        w->ops->endElement(w);
    else
        emptyElement(w, 1, 0);
}

void cgmw_font_list(CgmWriter* w, const char* const* names)
{
    // names is a null-terminated array, and each name goes on its own clear-text line. An array
    // holding only the terminator writes just the begin and the end.
    w->ops->beginElement(w, 1, 13, kCgmLongForm);
    for (; *names; ++names) {
        w->ops->newLine(w);
        w->ops->padToColumn(w, kTextTailColumn);
        w->ops->putString(w, *names);
    }
    w->ops->endElement(w);
}

void cgmw_scale_mode(CgmWriter* w, int mode, float factor)
{
    // Binary: a double at real precision code 1, where readers take 8
    // bytes; a single-precision float at every other code.
    const bool asDouble = w->realPrecision == kCgmFloat64;
    // The length is 2 for the enum plus 8 or 4 for the factor. Clear text always uses putReal; the
    // binary float path writes the float's raw bits as four bytes.
    w->ops->beginElement(w, 2, 1, asDouble ? 10 : 6);
    w->ops->putEnum(w, mode, cgmWordsScaleMode);
    if (w->mode != kCgmBinary || asDouble)
        w->ops->putReal(w, factor);
    else
        cgmwPutUnsignedBytes(w, std::bit_cast<uint32_t>(factor), 4);
    w->ops->endElement(w);
}

void cgmw_colr_mode(CgmWriter* w, int mode)
{
    enumElement(w, 2, 2, mode, cgmWordsColourMode);
    w->colourSelectionMode = mode;
    updateSizes(w);
}

// The three width and size specification modes.
static void cgmw_width_mode(CgmWriter* w, int id, int mode)
{
    // An id of 3 sets the line width mode, 4 the marker size mode, and any other id the edge width
    // mode. The stored mode later decides whether widthElement writes VDC or a real.
    enumElement(w, 2, id, mode, cgmWordsWidthMode);
    (id == 3 ? w->lineWidthMode : id == 4 ? w->markerSizeMode : w->edgeWidthMode) = mode;
    updateSizes(w);
}

void cgmw_line_width_mode(CgmWriter* w, int mode) { cgmw_width_mode(w, 3, mode); }
void cgmw_marker_size_mode(CgmWriter* w, int mode) { cgmw_width_mode(w, 4, mode); }
void cgmw_edge_width_mode(CgmWriter* w, int mode) { cgmw_width_mode(w, 5, mode); }

void cgmw_vdc_ext(CgmWriter* w, double x1, double y1, double x2, double y2) { fourVdcElement(w, 2, 6, x1, y1, x2, y2); }

void cgmw_back_colr(CgmWriter* w, double red, double green, double blue)
{
    // The background colour is always direct, whatever the colour selection mode, so it is sized
    // by directColourSize.
    w->ops->beginElement(w, 2, 7, w->directColourSize);
    w->ops->putDirectColor(w, red, green, blue);
    w->ops->endElement(w);
}

void cgmw_vdc_integer_prec(CgmWriter* w, int bits)
{
    // This has its own class and id and its own stored precision. vdcSize follows it only while
    // vdcType is 0.
    integerPrecisionElement(w, 3, 1, bits);
    w->vdcIntegerPrecision = precisionCode(bits);
    updateSizes(w);
}

void cgmw_vdc_real_prec(CgmWriter* w, int code)
{
    realPrecisionElement(w, 3, 2, code);
    w->vdcRealPrecision = code;
    updateSizes(w);
}

void cgmw_aux_colr(CgmWriter* w, const CgmColourValue& colour) { colourElement(w, 3, 3, colour); }
void cgmw_transparency(CgmWriter* w, int on) { enumElement(w, 3, 4, on, cgmWordsOnOff); }
void cgmw_clip_rect(CgmWriter* w, double x1, double y1, double x2, double y2) { fourVdcElement(w, 3, 5, x1, y1, x2, y2); }
void cgmw_clip(CgmWriter* w, int on) { enumElement(w, 3, 6, on, cgmWordsOnOff); }

void cgmw_line(CgmWriter* w, int n, const float* points) { cgmw_point_list(w, 1, n, points); }
void cgmw_marker(CgmWriter* w, int n, const float* points) { cgmw_point_list(w, 3, n, points); }
void cgmw_polygon(CgmWriter* w, int n, const float* points) { cgmw_point_list(w, 7, n, points); }
void cgmw_rect(CgmWriter* w, const float* points) { cgmw_point_list(w, 11, 2, points); }

void cgmw_text(CgmWriter* w, int final, double x, double y, const char* text)
{
    std::string_view rest(text);
    // Clear text keeps its lines short: the text goes on in APPEND TEXT.
    const bool split = w->mode == kCgmText;
    // The binary length counts the piece, 3 bytes for the flag enum and the string's extra byte,
    // and two VDC values for the point. In binary, split is false, so the loop runs once with the
    // whole text.
    std::string_view piece = split && rest.size() > kTextPiece ? rest.substr(0, kTextPiece) : rest;
    w->ops->beginElement(w, 4, 4, static_cast<int>(piece.size()) + 3 + 2 * w->vdcSize);
    cgmw_point(w, x, y);
    for (;;) {
        rest.remove_prefix(piece.size());
        // Trace: clear text with 120 characters writes TEXT with the first 50 and flag 0, then
        // APPEND TEXT with the next 50 and flag 0, then APPEND TEXT with the last 20 and the
        // caller's final. Empty text gives one TEXT with flag final.
        cgmw_text_tail(w, rest.empty() ? final : 0, piece);
        if (rest.empty())
            return;
        piece = rest.size() > kTextPiece ? rest.substr(0, kTextPiece) : rest;
        w->ops->beginElement(w, 4, 6, static_cast<int>(piece.size()) + 3);
    }
}

void cgmw_cell_array(CgmWriter* w, const float* pqr, int nx, int ny, int localPrecision,
                     const CgmColourValue* cells)
{
    // pqr holds three x,y pairs. The parameters follow in this order: corners, nx, ny, local
    // precision, the binary representation enum, then the cells padded row by row.
    w->ops->beginElement(w, 4, 9, kCgmLongForm);
    cgmw_three_points(w, pqr, pqr + 2, pqr + 4);
    w->ops->newLine(w);
    w->ops->putInteger(w, nx);
    w->ops->putInteger(w, ny);
    putLocalPrecision(w, localPrecision);
    if (w->mode == kCgmBinary)
        w->ops->putEnum(w, 1, cgmWordsVdcType);  // packed representation
    cgmw_cell_list(w, nx, ny, cells, true);
    w->ops->endElement(w);
}

static void ellipArc(CgmWriter* w, int id, int length, const float* centre, const float* first,
                     const float* second, double startDx, double startDy, double endDx, double endDy)
{
    // Leaves the element open for the caller to add a closure and end it. The length counts three
    // points (6 VDC) plus four VDC, that is 10 * vdcSize.
    w->ops->beginElement(w, 4, id, length);
    cgmw_three_points(w, centre, first, second);
    cgmw_four_vdc(w, startDx, startDy, endDx, endDy);
}

void cgmw_ellip_arc(CgmWriter* w, const float* centre, const float* first, const float* second,
                    double startDx, double startDy, double endDx, double endDy)
{
    ellipArc(w, 18, 10 * w->vdcSize, centre, first, second, startDx, startDy, endDx, endDy);
    w->ops->endElement(w);
}

void cgmw_ellip_arc_close(CgmWriter* w, const float* centre, const float* first, const float* second,
                          double startDx, double startDy, double endDx, double endDy, int closure)
{
    // Two more bytes for the closure enum written after the arc's parameters.
    ellipArc(w, 19, 10 * w->vdcSize + 2, centre, first, second, startDx, startDy, endDx, endDy);
    w->ops->putEnum(w, closure, cgmWordsArcClosure);
    w->ops->endElement(w);
}

void cgmw_line_index(CgmWriter* w, long index) { indexElement(w, 1, index); }
void cgmw_line_type(CgmWriter* w, long type) { indexElement(w, 2, type); }
void cgmw_line_width(CgmWriter* w, double width) { widthElement(w, 3, w->lineWidthMode, w->lineWidthSize, width); }
void cgmw_line_colr(CgmWriter* w, const CgmColourValue& colour) { colourElement(w, 5, 4, colour); }
void cgmw_marker_index(CgmWriter* w, long index) { indexElement(w, 5, index); }
void cgmw_marker_type(CgmWriter* w, long type) { indexElement(w, 6, type); }
void cgmw_marker_size(CgmWriter* w, double size) { widthElement(w, 7, w->markerSizeMode, w->markerSizeSize, size); }
void cgmw_marker_colr(CgmWriter* w, const CgmColourValue& colour) { colourElement(w, 5, 8, colour); }
void cgmw_text_index(CgmWriter* w, long index) { indexElement(w, 9, index); }
void cgmw_text_font_index(CgmWriter* w, long index) { indexElement(w, 10, index); }
void cgmw_text_prec(CgmWriter* w, int precision) { enumElement(w, 5, 11, precision, cgmWordsTextPrecision); }
void cgmw_char_expan(CgmWriter* w, double factor) { realElement(w, 12, factor); }
void cgmw_char_space(CgmWriter* w, double spacing) { realElement(w, 13, spacing); }
void cgmw_text_colr(CgmWriter* w, const CgmColourValue& colour) { colourElement(w, 5, 14, colour); }

void cgmw_char_height(CgmWriter* w, double height)
{
    // The character height is always VDC, unlike the widths, which depend on a mode.
    w->ops->beginElement(w, 5, 15, w->vdcSize);
    w->ops->putVdc(w, height);
    w->ops->endElement(w);
}

// Two labelled vectors, the second on a new line; the labels and commas are
// separators, so they appear only in clear text.
static void labelledVectors(CgmWriter* w, int id, const char* first, double ax, double ay,
                            const char* second, double bx, double by)
{
    // Only the four VDC values count toward the length; the labels are separators.
    w->ops->beginElement(w, 5, id, 4 * w->vdcSize);
    w->ops->putSeparator(w, first);
    w->ops->putVdc(w, ax);
    w->ops->putSeparator(w, ",");
    w->ops->putVdc(w, ay);
    w->ops->newLine(w);
    w->ops->padToColumn(w, kPointColumn);
    w->ops->putSeparator(w, second);
    w->ops->putVdc(w, bx);
    w->ops->putSeparator(w, ",");
    w->ops->putVdc(w, by);
    w->ops->endElement(w);
}

void cgmw_char_ori(CgmWriter* w, double upX, double upY, double baseX, double baseY)
{
    labelledVectors(w, 16, "% char up   %", upX, upY, "% char base %", baseX, baseY);
}

void cgmw_text_path(CgmWriter* w, int path) { enumElement(w, 5, 17, path, cgmWordsTextPath); }

void cgmw_text_align(CgmWriter* w, int horizontal, int vertical, double continuousH, double continuousV)
{
    // Two enums (4 bytes) plus the two continuous alignment reals.
    w->ops->beginElement(w, 5, 18, 2 * w->realSize + 4);
    w->ops->putEnum(w, horizontal, cgmWordsHorizontalAlign);
    w->ops->putEnum(w, vertical, cgmWordsVerticalAlign);
    w->ops->putReal(w, continuousH);
    w->ops->putReal(w, continuousV);
    w->ops->endElement(w);
}

void cgmw_fill_index(CgmWriter* w, long index) { indexElement(w, 21, index); }
void cgmw_int_style(CgmWriter* w, int style) { enumElement(w, 5, 22, style, cgmWordsInteriorStyle); }
void cgmw_fill_colr(CgmWriter* w, const CgmColourValue& colour) { colourElement(w, 5, 23, colour); }
void cgmw_hatch_index(CgmWriter* w, long index) { indexElement(w, 24, index); }
void cgmw_pat_index(CgmWriter* w, long index) { indexElement(w, 25, index); }
void cgmw_edge_width(CgmWriter* w, double width) { widthElement(w, 28, w->edgeWidthMode, w->edgeWidthSize, width); }
void cgmw_edge_colr(CgmWriter* w, const CgmColourValue& colour) { colourElement(w, 5, 29, colour); }
void cgmw_edge_vis(CgmWriter* w, int on) { enumElement(w, 5, 30, on, cgmWordsOnOff); }

void cgmw_fill_ref_pt(CgmWriter* w, double x, double y)
{
    w->ops->beginElement(w, 5, 31, 2 * w->vdcSize);
    cgmw_point(w, x, y);
    w->ops->endElement(w);
}

void cgmw_pat_table(CgmWriter* w, long index, int nx, int ny, int localPrecision, const CgmColourValue* cells)
{
    // Unlike CELL ARRAY, there is no representation enum here, and rows are not padded (padRows
    // false).
    w->ops->beginElement(w, 5, 32, kCgmLongForm);
    w->ops->putIndex(w, index);
    w->ops->putInteger(w, nx);
    w->ops->putInteger(w, ny);
    putLocalPrecision(w, localPrecision);
    cgmw_cell_list(w, nx, ny, cells, false);
    w->ops->endElement(w);
}

void cgmw_pat_size(CgmWriter* w, double heightX, double heightY, double widthX, double widthY)
{
    labelledVectors(w, 33, "% height %", heightX, heightY, "% width  %", widthX, widthY);
}

void cgmw_colr_table(CgmWriter* w, uint32_t first, int n, const double* colours)
{
    // The first index is a colour index, as readers take it.
    w->ops->beginElement(w, 5, 34, n * w->directColourSize + w->colourIndexSize);
    // The length is n direct colours plus this one colour index; colours holds 3 * n components.
    w->ops->putColorIndex(w, first);
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            w->ops->newLine(w);
            w->ops->padToColumn(w, kColourTableColumn);
        }
        w->ops->putDirectColor(w, colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]);
    }
    w->ops->endElement(w);
}

static void cgmw_asf_pair(CgmWriter* w, int type, int value)
{
    w->ops->newLine(w);
    w->ops->padToColumn(w, kAsfColumn);
    w->ops->putEnum(w, type, cgmWordsAsfType);
    w->ops->putEnum(w, value, cgmWordsAsfValue);
}

void cgmw_asf(CgmWriter* w, int n, const int* types, const int* values)
{
    // Each pair is two enums of 2 bytes, so n pairs declare n * 4.
    w->ops->beginElement(w, 5, 35, n * 4);
    for (int i = 0; i < n; ++i)
        cgmw_asf_pair(w, types[i], values[i]);
    w->ops->endElement(w);
}

void cgmw_message(CgmWriter* w, int action, const char* text)
{
    // The length is the action enum (2 bytes) plus the string and its extra byte.
    w->ops->beginElement(w, 7, 1, stringLength(text) + 3);
    w->ops->putEnum(w, action, cgmWordsMessageAction);
    w->ops->putString(w, text);
    w->ops->endElement(w);
}
