// The clear-text rows of the writer's output operations (ISO 8632-4): mode
// 2 writes colour components as integers at the colour precision, mode 0 as
// reals. Every write but the element name begins with a blank (strings
// aside), and the column counts every character written.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "vek/cgm/cgm_writer_private.h"

// The column advances only while no error is set, by the full length even when this write fails.
void cgmwWriteText(CgmWriter* w, std::string_view text)
{
    if (w->error)
        return;
    if (std::fwrite(text.data(), 1, text.size(), w->file) != text.size())
        cgmwFail(w);
    w->column += static_cast<int>(text.size());
}

namespace {

// " " and an integer.
template <class Integer>
void writeNumber(CgmWriter* w, Integer value)
{
    // Room for the blank and any 64-bit integer: -42 is written as " -42".
    char buffer[32] = " ";
    const auto end = std::to_chars(buffer + 1, buffer + sizeof buffer, value).ptr;
    cgmwWriteText(w, std::string_view(buffer, end - buffer));
}

void txtBeginElement(CgmWriter* w, int elementClass, int id, int)
{
    // No leading blank, unlike the parameters; a class and id with no name write nothing.
    const char* name = cgmElementName(elementClass, id);
    cgmwWriteText(w, name ? name : "");
}

void txtPutInteger(CgmWriter* w, long value) { writeNumber(w, value); }
void txtPutUnsigned(CgmWriter* w, unsigned long value) { writeNumber(w, value); }
void txtPutIndex(CgmWriter* w, long index) { writeNumber(w, index); }
void txtPutColorIndex(CgmWriter* w, uint32_t index) { writeNumber(w, static_cast<unsigned long>(index)); }

void txtPutReal(CgmWriter* w, double value)
{
    char buffer[40];
    // %g keeps six significant digits: 0.1234567 is written " 0.123457".
    const int n = std::snprintf(buffer, sizeof buffer, " %g", value);
    cgmwWriteText(w, std::string_view(buffer, n));
}

void txtPutColorComponent(CgmWriter* w, double component)
{
    // Mode 2 writes the component as an integer of the colour precision's width, scaled by
    // cgmComponentValue.
    writeNumber(w, static_cast<unsigned long>(cgmComponentValue(component, 8 * cgmBytesOfPrecision(w->colourPrecision))));
}

void txtPutDirectColor(CgmWriter* w, double red, double green, double blue)
{
    w->ops->putColorComponent(w, red);
    w->ops->putColorComponent(w, green);
    w->ops->putColorComponent(w, blue);
}

void realPutColorComponent(CgmWriter* w, double component) { txtPutReal(w, component); }

void realPutDirectColor(CgmWriter* w, double red, double green, double blue)
{
    txtPutReal(w, red);
    // Mode 0 separates the components with commas: 0.5, 0.25, 1 is written " 0.5 , 0.25 , 1".
    w->ops->putSeparator(w, ",");
    txtPutReal(w, green);
    w->ops->putSeparator(w, ",");
    txtPutReal(w, blue);
}

void txtPutSeparator(CgmWriter* w, const char* text)
{
    char buffer[32] = " ";
    const size_t n = std::strlen(text);
    // Text of 32 or more characters does not fit after the blank, so it goes out in two writes.
    if (n >= sizeof buffer) {
        cgmwWriteText(w, " ");
        cgmwWriteText(w, text);
        return;
    }
    std::memcpy(buffer + 1, text, n);
    cgmwWriteText(w, std::string_view(buffer, n + 1));
}

void txtPutEnum(CgmWriter* w, int value, const CgmWordList& words) { txtPutSeparator(w, cgmWord(words, value)); }

void txtPutString(CgmWriter* w, std::string_view text)
{
    // Embedded quotes are doubled, so a"b is written "a""b", and no leading blank is written.
    cgmwWriteText(w, "\"");
    size_t start = 0;
    for (size_t quote = text.find('"'); quote != std::string_view::npos; quote = text.find('"', start)) {
        cgmwWriteText(w, text.substr(start, quote + 1 - start));
        cgmwWriteText(w, "\"");
        start = quote + 1;
    }
    cgmwWriteText(w, text.substr(start));
    cgmwWriteText(w, "\"");
}

// Integer VDC rounded toward zero, clamped to `bytes` (mode 2: 32 bits;
// mode 0 only keeps the value within what the integer type holds).
void putIntegerVdc(CgmWriter* w, double value, int bytes)
{
    writeNumber(w, static_cast<long>(cgmIntegerVdc(value, bytes)));
}

void txtPutVdc(CgmWriter* w, double value)
{
    if (w->vdcType != 0)
        txtPutReal(w, value);
    else
        putIntegerVdc(w, value, 4);
}

// Mode 0 gives integer VDC the full 8 bytes; mode 2 stops at 4.
void realPutVdc(CgmWriter* w, double value)
{
    if (w->vdcType != 0)
        txtPutReal(w, value);
    else
        putIntegerVdc(w, value, 8);
}

void txtPutPoint(CgmWriter* w, double x, double y)
{
    // Separators go out directly but coordinates through the table, so (10, 20) with integer VDC
    // is written " ( 10 , 20 )".
    txtPutSeparator(w, "(");
    w->ops->putVdc(w, x);
    txtPutSeparator(w, ",");
    w->ops->putVdc(w, y);
    txtPutSeparator(w, ")");
}

void txtPutColor(CgmWriter* w, const CgmColourValue& colour)
{
    // Direct colours go through the table, which gives integers in mode 2 and comma-separated
    // reals in mode 0.
    if (w->colourSelectionMode == 1)
        w->ops->putDirectColor(w, colour.red, colour.green, colour.blue);
    else
        txtPutColorIndex(w, colour.index);
}

int txtGetColumn(const CgmWriter* w) { return w->column; }

void txtPadToColumn(CgmWriter* w, int column)
{
    static constexpr std::string_view kBlanks = "                                ";
    // The error test is what ends the loop, because after an error cgmwWriteText no longer
    // advances the column; a column already reached writes nothing.
    while (w->column < column && !w->error)
        cgmwWriteText(w, kBlanks.substr(0, std::min<size_t>(kBlanks.size(), column - w->column)));
}

void txtNewLine(CgmWriter* w)
{
    cgmwWriteText(w, "\n");
    // Set after the write, which also counted the newline.
    w->column = 1;
}

int txtEndElement(CgmWriter* w)
{
    // Each element ends with ";" and a newline; the result is always 0, and failures show only in
    // error.
    cgmwWriteText(w, ";");
    txtNewLine(w);
    return 0;
}

}  // namespace

const CgmWriterOps cgmWriterOpsText = {
    .beginElement = txtBeginElement,
    .putColorIndex = txtPutColorIndex,
    .putColorComponent = txtPutColorComponent,
    .putDirectColor = txtPutDirectColor,
    .putIndex = txtPutIndex,
    .putEnum = txtPutEnum,
    .putInteger = txtPutInteger,
    .putUnsigned = txtPutUnsigned,
    .putReal = txtPutReal,
    .putString = txtPutString,
    .putVdc = txtPutVdc,
    .putPoint = txtPutPoint,
    .putColor = txtPutColor,
    .putSeparator = txtPutSeparator,
    .getColumn = txtGetColumn,
    .padToColumn = txtPadToColumn,
    .newLine = txtNewLine,
    .endElement = txtEndElement,
};

// This table differs from the mode-2 table only in its colour component, direct colour and VDC
// entries.
const CgmWriterOps cgmWriterOpsTextReal = {
    .beginElement = txtBeginElement,
    .putColorIndex = txtPutColorIndex,
    .putColorComponent = realPutColorComponent,
    .putDirectColor = realPutDirectColor,
    .putIndex = txtPutIndex,
    .putEnum = txtPutEnum,
    .putInteger = txtPutInteger,
    .putUnsigned = txtPutUnsigned,
    .putReal = txtPutReal,
    .putString = txtPutString,
    .putVdc = realPutVdc,
    .putPoint = txtPutPoint,
    .putColor = txtPutColor,
    .putSeparator = txtPutSeparator,
    .getColumn = txtGetColumn,
    .padToColumn = txtPadToColumn,
    .newLine = txtNewLine,
    .endElement = txtEndElement,
};

// Any mode other than binary and mode 2 gets the real-colour table, kCgmTextReal and unknown
// values alike.
const CgmWriterOps* cgmWriterOpsOfMode(int mode)
{
    switch (mode) {
    case kCgmBinary: return &cgmWriterOpsBinary;
    case kCgmText: return &cgmWriterOpsText;
    default: return &cgmWriterOpsTextReal;
    }
}
