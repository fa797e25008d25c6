// The metafile writer: a writer record over an output stream, one table of
// output operations per encoding (binary, clear text, and clear text with
// real colour components), and one element function per element, which
// writes its element through the table of the writer's mode and so serves
// every encoding.
//
// Errors: the first failed write or seek of the stream sticks in `error`;
// from then on nothing more is written, and cgmw_endmf returns it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "vek/cgm/cgm_encoding.h"

// Writer modes.
enum CgmWriterMode { kCgmTextReal = 0, kCgmBinary = 1, kCgmText = 2 };

// A colour as the element functions take it: components from 0 to 1 in
// direct mode, the colour index in indexed mode.
struct CgmColourValue {
    double red = 0, green = 0, blue = 0;
    uint32_t index = 0;
};

struct CgmWriterOps;

// Elements open at once: only a defaults replacement holds others.
constexpr int kCgmMaxOpenElements = 5;

struct CgmWriter {
    FILE* file = nullptr;
    const CgmWriterOps* ops = nullptr;
    int mode = kCgmBinary;
    int vdcType = 0;
    int integerPrecision = 1;
    int realPrecision = kCgmFixed32;
    int indexPrecision = 1;
    int colourPrecision = 0;
    int colourIndexPrecision = 0;
    int maxColourIndex = 63;  // for reference; the writer does not use it
    int colourSelectionMode = 0;
    int lineWidthMode = 1, markerSizeMode = 1, edgeWidthMode = 1;
    int vdcIntegerPrecision = 1;
    int vdcRealPrecision = kCgmFixed32;
    // Byte sizes the element functions state as element lengths.
    int vdcSize = 2;
    int integerSize = 2;
    int realSize = 4;
    int indexSize = 2;
    int directColourSize = 3;
    int colourIndexSize = 1;
    int colourSize = 1;
    int lineWidthSize = 4, markerSizeSize = 4, edgeWidthSize = 4;
    int column = 1;  // clear-text output column, 1 at the start of a line
    int level = -1;  // innermost open element, -1 when none
    int partitionCount[kCgmMaxOpenElements] = {};
    long headerPos[kCgmMaxOpenElements] = {};  // 0 for a short-form element
    int statedLength[kCgmMaxOpenElements] = {};
    int error = 0;  // errno of the first failed write or seek
};

// The output operations, in this order; the writer is the first argument.
struct CgmWriterOps {
    void (*beginElement)(CgmWriter* w, int elementClass, int id, int length);
    void (*putColorIndex)(CgmWriter* w, uint32_t index);
    void (*putColorComponent)(CgmWriter* w, double component);
    void (*putDirectColor)(CgmWriter* w, double red, double green, double blue);
    void (*putIndex)(CgmWriter* w, long index);
    void (*putEnum)(CgmWriter* w, int value, const CgmWordList& words);
    void (*putInteger)(CgmWriter* w, long value);
    void (*putUnsigned)(CgmWriter* w, unsigned long value);
    void (*putReal)(CgmWriter* w, double value);
    void (*putString)(CgmWriter* w, std::string_view text);
    void (*putVdc)(CgmWriter* w, double value);
    void (*putPoint)(CgmWriter* w, double x, double y);
    void (*putColor)(CgmWriter* w, const CgmColourValue& colour);
    void (*putSeparator)(CgmWriter* w, const char* text);
    int (*getColumn)(const CgmWriter* w);
    void (*padToColumn)(CgmWriter* w, int column);
    void (*newLine)(CgmWriter* w);
    int (*endElement)(CgmWriter* w);
};

extern const CgmWriterOps cgmWriterOpsBinary;
extern const CgmWriterOps cgmWriterOpsText;
extern const CgmWriterOps cgmWriterOpsTextReal;
const CgmWriterOps* cgmWriterOpsOfMode(int mode);

// --- Element functions ---------------------------------------------------
// Points of point lists, cell arrays and elliptical arcs are (x, y) pairs of
// floats. Each function writes one element (the defaults replacement aside).

// Creates the file ("w" for clear text, "w+b" otherwise) and writes BEGIN
// METAFILE. Null when the file cannot be created.
CgmWriter* cgmw_begmf(const char* fileName, int mode, const char* name);
// Writes END METAFILE, closes the file and frees the writer. Returns 0, or
// the errno of the first write, seek or close that failed.
int cgmw_endmf(CgmWriter* w);

void cgmw_beg_pic(CgmWriter* w, const char* name);
void cgmw_beg_pic_body(CgmWriter* w);
void cgmw_end_pic(CgmWriter* w);
void cgmw_mf_version(CgmWriter* w, long version);
void cgmw_mf_desc(CgmWriter* w, const char* text);
void cgmw_vdc_type(CgmWriter* w, int type);
void cgmw_integer_prec(CgmWriter* w, int bits);
void cgmw_real_prec(CgmWriter* w, int code);
void cgmw_index_prec(CgmWriter* w, int bits);
void cgmw_colr_prec(CgmWriter* w, int bits);
void cgmw_colr_index_prec(CgmWriter* w, int bits);
void cgmw_max_colr_index(CgmWriter* w, uint32_t index);
void cgmw_colr_value_ext(CgmWriter* w, const double minimum[3], const double maximum[3]);
void cgmw_mf_elem_list(CgmWriter* w, int n, const int* classes, const int* ids);
// Binary: the elements written until cgmw_end_mf_defaults are its data.
void cgmw_beg_mf_defaults(CgmWriter* w);
void cgmw_end_mf_defaults(CgmWriter* w);
// Names up to a null pointer.
void cgmw_font_list(CgmWriter* w, const char* const* names);
void cgmw_scale_mode(CgmWriter* w, int mode, float factor);
void cgmw_colr_mode(CgmWriter* w, int mode);
void cgmw_line_width_mode(CgmWriter* w, int mode);
void cgmw_marker_size_mode(CgmWriter* w, int mode);
void cgmw_edge_width_mode(CgmWriter* w, int mode);
void cgmw_vdc_ext(CgmWriter* w, double x1, double y1, double x2, double y2);
void cgmw_back_colr(CgmWriter* w, double red, double green, double blue);
void cgmw_vdc_integer_prec(CgmWriter* w, int bits);
void cgmw_vdc_real_prec(CgmWriter* w, int code);
void cgmw_aux_colr(CgmWriter* w, const CgmColourValue& colour);
void cgmw_transparency(CgmWriter* w, int on);
void cgmw_clip_rect(CgmWriter* w, double x1, double y1, double x2, double y2);
void cgmw_clip(CgmWriter* w, int on);
void cgmw_line(CgmWriter* w, int n, const float* points);
void cgmw_marker(CgmWriter* w, int n, const float* points);
void cgmw_polygon(CgmWriter* w, int n, const float* points);
// Two corners.
void cgmw_rect(CgmWriter* w, const float* points);
void cgmw_text(CgmWriter* w, int final, double x, double y, const char* text);
// P, Q, R as three points; cells row by row.
void cgmw_cell_array(CgmWriter* w, const float* pqr, int nx, int ny, int localPrecision,
                     const CgmColourValue* cells);
void cgmw_ellip_arc(CgmWriter* w, const float* centre, const float* first, const float* second,
                    double startDx, double startDy, double endDx, double endDy);
void cgmw_ellip_arc_close(CgmWriter* w, const float* centre, const float* first, const float* second,
                          double startDx, double startDy, double endDx, double endDy, int closure);
void cgmw_line_index(CgmWriter* w, long index);
void cgmw_line_type(CgmWriter* w, long type);
void cgmw_line_width(CgmWriter* w, double width);
void cgmw_line_colr(CgmWriter* w, const CgmColourValue& colour);
void cgmw_marker_index(CgmWriter* w, long index);
void cgmw_marker_type(CgmWriter* w, long type);
void cgmw_marker_size(CgmWriter* w, double size);
void cgmw_marker_colr(CgmWriter* w, const CgmColourValue& colour);
void cgmw_text_index(CgmWriter* w, long index);
void cgmw_text_font_index(CgmWriter* w, long index);
void cgmw_text_prec(CgmWriter* w, int precision);
void cgmw_char_expan(CgmWriter* w, double factor);
void cgmw_char_space(CgmWriter* w, double spacing);
void cgmw_text_colr(CgmWriter* w, const CgmColourValue& colour);
void cgmw_char_height(CgmWriter* w, double height);
void cgmw_char_ori(CgmWriter* w, double upX, double upY, double baseX, double baseY);
void cgmw_text_path(CgmWriter* w, int path);
void cgmw_text_align(CgmWriter* w, int horizontal, int vertical, double continuousH, double continuousV);
void cgmw_fill_index(CgmWriter* w, long index);
void cgmw_int_style(CgmWriter* w, int style);
void cgmw_fill_colr(CgmWriter* w, const CgmColourValue& colour);
void cgmw_hatch_index(CgmWriter* w, long index);
void cgmw_pat_index(CgmWriter* w, long index);
void cgmw_edge_width(CgmWriter* w, double width);
void cgmw_edge_colr(CgmWriter* w, const CgmColourValue& colour);
void cgmw_edge_vis(CgmWriter* w, int on);
void cgmw_fill_ref_pt(CgmWriter* w, double x, double y);
void cgmw_pat_table(CgmWriter* w, long index, int nx, int ny, int localPrecision,
                    const CgmColourValue* cells);
void cgmw_pat_size(CgmWriter* w, double heightX, double heightY, double widthX, double widthY);
// n colours of three components each, from the first index on.
void cgmw_colr_table(CgmWriter* w, uint32_t first, int n, const double* colours);
void cgmw_asf(CgmWriter* w, int n, const int* types, const int* values);
void cgmw_message(CgmWriter* w, int action, const char* text);
