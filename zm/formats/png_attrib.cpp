/*
 * Moves PNG ancillary chunk data between libpng's info structure and the driver's attribute table,
 * in both directions. zmPngReadAttributes runs after the header is read: it turns gAMA, pHYs and
 * oFFs, sRGB, cHRM, pCAL, tRNS, text chunks, tIME, iCCP and sCAL into named attributes.
 * zmPngWriteAttributes does the reverse before png_write_info and range-checks each attribute
 * before the matching png_set call. What libpng is handed for pCAL and texts is built into the
 * driver object's vectors, so it outlives a jump out of the write. Units are converted on the way:
 * per metre on the PNG side, per centimetre or per inch in the attributes.
 */
#include "zm/formats/png_attrib.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "zm/formats/codec_attrib.h"

namespace {

// Unit factors: 2.54 cm per inch, 25400 micrometres per inch and 10000 per centimetre, for
// converting between pHYs and oFFs units and attribute units.
constexpr int kPngResolutionMetre = PNG_RESOLUTION_METER;
constexpr double kCentimetresPerInch = 2.54;
constexpr double kMicrometresPerInch = 25400;
constexpr double kMicrometresPerCentimetre = 10000;
// Texts this long (with their zero byte) are written compressed.
constexpr int kPngCompressedTextMin = 1000;
// Shortest text attribute written as a text chunk (with its zero byte).
constexpr int kPngTextMin = 4;
// libpng keeps gamma and chromaticities as fixed point of 5 decimals in 32 bits.
constexpr double kPngFixedMax = 21474.0;
// Parameters of the four pCAL equation types.
constexpr int kPcalParamCount[4] = {2, 3, 3, 4};

// The value is narrowed to a single float, so doubles from libpng lose precision here.
void setFloat(zmAttribTable* table, const char* name, double value)
{
    const float f = static_cast<float>(value);
    zmAttribTableSet(table, name, ZM_FLOAT, 1, &f);
}

// The count includes the terminating zero, so an empty text is stored with count 1.
void setText(zmAttribTable* table, const char* name, const char* text)
{
    zmAttribTableSet(table, name, ZM_BYTE, static_cast<int>(std::strlen(text)) + 1, text);
}

// Only a per-metre pHYs becomes attributes: dividing by 100 gives dots per centimetre, e.g. 3780
// pixels per metre becomes 37.8 DPC. Offsets are then converted to centimetres. Without that
// resolution, pixel offsets are kept in pixels and micrometre offsets are not written.
void readPhysAndOffsets(zmFormatPNG* p)
{
    png_structp png = p->png;
    png_infop info = p->info;
    zmAttribTable* table = p->attribTable;
    png_uint_32 xres = 0;
    png_uint_32 yres = 0;
    int physUnit = 0;
    if (png_get_pHYs(png, info, &xres, &yres, &physUnit) && physUnit == kPngResolutionMetre) {
        setFloat(table, "XResolution", xres / 100.0f);
        setFloat(table, "YResolution", yres / 100.0f);
        setText(table, "ResolutionUnit", "DPC");
    } else if (!png_get_valid(png, info, PNG_INFO_pHYs)) {
        physUnit = 0;
    }
    png_int_32 xoff = 0;
    png_int_32 yoff = 0;
    int offUnit = 0;
    if (!png_get_oFFs(png, info, &xoff, &yoff, &offUnit))
        return;
    double x = 0;
    double y = 0;
    // With no per-metre scale there is nothing to turn micrometres into centimetres, so x and y
    // stay 0 for such offsets and the check below skips them.
    if (physUnit != kPngResolutionMetre) {
        if (offUnit == PNG_OFFSET_PIXEL) {
            x = xoff;
            y = yoff;
        }
    } else if (offUnit == PNG_OFFSET_PIXEL) {
        // Pixels over pixels per metre, in centimetres.
        x = xres ? static_cast<double>(xoff) / xres * 100 : 0;
        y = yres ? static_cast<double>(yoff) / yres * 100 : 0;
    } else {
        // Micrometres to centimetres, e.g. 25400 becomes 2.54.
        x = xoff / kMicrometresPerCentimetre;
        y = yoff / kMicrometresPerCentimetre;
    }
    // Both coordinates must be non-zero; an offset with either one at 0 sets neither position.
    if (x != 0 && y != 0) {
        setFloat(table, "YPosition", y);
        setFloat(table, "XPosition", x);
    }
}

// Null strings become empty texts. The limits are stored as two 32-bit integers and the equation
// type as one byte. Each parameter is followed by '\n', e.g. "0\n1.5\n", which is the form
// preparePcal splits on writing.
void readPcal(zmFormatPNG* p)
{
    png_charp purpose = nullptr;
    png_int_32 x0 = 0;
    png_int_32 x1 = 0;
    int type = 0;
    int count = 0;
    png_charp units = nullptr;
    png_charpp params = nullptr;
    if (!png_get_pCAL(p->png, p->info, &purpose, &x0, &x1, &type, &count, &units, &params))
        return;
    zmAttribTable* table = p->attribTable;
    setText(table, "CalibrationName", purpose ? purpose : "");
    const int32_t limits[2] = {x0, x1};
    zmAttribTableSet(table, "CalibrationLimits", ZM_INT, 2, limits);
    setText(table, "CalibrationUnits", units ? units : "");
    const unsigned char equation = static_cast<unsigned char>(type);
    zmAttribTableSet(table, "CalibrationEquation", ZM_BYTE, 1, &equation);
    std::string joined;
    for (int i = 0; i < count; ++i) {
        joined += params[i] ? params[i] : "";
        joined += '\n';
    }
    setText(table, "CalibrationParam", joined.c_str());
}

// A palette alpha table that makes exactly one entry transparent and leaves
// the rest opaque is that entry's index, as other formats keep it; any other
// table stays a table of at least two entries, so that a count of one always
// means an index (see writeTransparency).
void readPaletteTransparency(zmAttribTable* table, const png_byte* alpha, int count)
{
    int transparent = -1;
    bool binary = true;
    // Example: {255, 0, 255} gives index 1. {0, 0} is not binary, because the second 0 fails the
    // != 255 test once an index is set, so the table is kept whole.
    for (int i = 0; i < count && binary; ++i) {
        if (alpha[i] == 0 && transparent < 0)
            transparent = i;
        else if (alpha[i] != 255)
            binary = false;
    }
    if (binary && transparent >= 0) {
        const unsigned char index = static_cast<unsigned char>(transparent);
        zmAttribTableSet(table, "TransparencyIndex", ZM_BYTE, 1, &index);
        return;
    }
    // A one-entry table that is not a single zero gets an opaque entry appended so it is not read
    // back as an index, e.g. {128} becomes {128, 255}.
    if (count == 1) {
        const unsigned char padded[2] = {alpha[0], 255};
        zmAttribTableSet(table, "TransparencyIndex", ZM_BYTE, 2, padded);
        return;
    }
    zmAttribTableSet(table, "TransparencyIndex", ZM_BYTE, count, alpha);
}

// For 16-bit files the 16-bit tRNS values are shifted right by 8 to fit byte attributes, e.g. grey
// 0x1234 becomes 0x12. Colour types other than palette and RGB use the grey value as
// "TransparencyIndex".
void readTransparency(zmFormatPNG* p)
{
    png_bytep alpha = nullptr;
    int count = 0;
    png_color_16p color = nullptr;
    if (!png_get_tRNS(p->png, p->info, &alpha, &count, &color))
        return;
    zmAttribTable* table = p->attribTable;
    const int shift = p->fileDataType == ZM_USHORT ? 8 : 0;
    // The low byte of fileColorMode is the colour space; flags above it are masked off.
    switch (p->fileColorMode & 0xFF) {
    case ZM_MAP:
        if (alpha && count > 0)
            readPaletteTransparency(table, alpha, count);
        break;
    case ZM_RGB:
        if (color) {
            const unsigned char rgb[3] = {static_cast<unsigned char>(color->red >> shift),
                                          static_cast<unsigned char>(color->green >> shift),
                                          static_cast<unsigned char>(color->blue >> shift)};
            zmAttribTableSet(table, "TransparentColor", ZM_BYTE, 3, rgb);
        }
        break;
    default:
        if (color) {
            const unsigned char grey = static_cast<unsigned char>(color->gray >> shift);
            zmAttribTableSet(table, "TransparencyIndex", ZM_BYTE, 1, &grey);
        }
        break;
    }
}

// Entries with no key, no text or an empty text are skipped. "Creation Time" is renamed
// "DateTime", and every other key is used as the attribute name unchanged.
void readTexts(zmFormatPNG* p)
{
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(p->png, p->info, &texts, &count);
    for (int i = 0; i < count; ++i) {
        if (!texts[i].key || !texts[i].text || texts[i].text[0] == 0)
            continue;
        const char* name = std::strcmp(texts[i].key, "Creation Time") == 0 ? "DateTime" : texts[i].key;
        setText(p->attribTable, name, texts[i].text);
    }
}

// tIME is formatted into the 29-byte buffer libpng's RFC 1123 conversion fills. An iCCP length is
// capped at 0x7FFFFFFF so it fits the int count. Only metre and radian sCAL units set attributes.
void readOthers(zmFormatPNG* p)
{
    png_structp png = p->png;
    png_infop info = p->info;
    zmAttribTable* table = p->attribTable;
    png_timep time = nullptr;
    char rfc1123[29];
    if (png_get_tIME(png, info, &time) && png_convert_to_rfc1123_buffer(rfc1123, time))
        setText(table, "DateTimeModified", rfc1123);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile && length > 0 &&
        length <= 0x7FFFFFFF)
        zmAttribTableSet(table, "ICCProfile", ZM_BYTE, static_cast<int>(length), profile);
    int unit = 0;
    double width = 0;
    double height = 0;
    if (png_get_sCAL(png, info, &unit, &width, &height) &&
        (unit == PNG_SCALE_METER || unit == PNG_SCALE_RADIAN)) {
        setFloat(table, "XScale", width);
        setFloat(table, "YScale", height);
        setText(table, "ScaleUnit", unit == PNG_SCALE_METER ? "meters" : "radians");
    }
}

// The bound keeps value times 100000 within a signed 32-bit integer: 21474 * 100000 = 2147400000.
// NaN and infinities fail the check.
bool isFixedRange(double v) { return std::isfinite(v) && std::fabs(v) <= kPngFixedMax; }

// Cuts "CalibrationParam" into the driver's parameter list and checks that
// every pCAL attribute is present and valid: libpng would stop the whole
// write over a bad parameter. No libpng call here.
bool preparePcal(zmFormatPNG* p, int* type)
{
    const zmAttribTable* table = p->attribTable;
    int nameLength = 0;
    const char* units = zmAttribText(table, "CalibrationUnits", nullptr);
    const char* params = zmAttribText(table, "CalibrationParam", nullptr);
    double x0 = 0;
    double x1 = 0;
    double equation = -1;
    // All five pCAL attributes must be present, and the name length must be between 1 and 79.
    if (!zmAttribText(table, "CalibrationName", &nameLength) || nameLength < 1 || nameLength > 79 ||
        !units || !params || !zmAttribNumber(table, "CalibrationLimits", 0, &x0) ||
        !zmAttribNumber(table, "CalibrationLimits", 1, &x1) ||
        !zmAttribNumber(table, "CalibrationEquation", 0, &equation))
        return false;
    // The equation type must be 0 to 3, and the limits must be whole numbers within the 32-bit
    // range, because png_set_pCAL takes png_int_32.
    if (equation < 0 || equation > 3 || x0 != std::floor(x0) || x1 != std::floor(x1) ||
        std::fabs(x0) > INT32_MAX || std::fabs(x1) > INT32_MAX)
        return false;
    *type = static_cast<int>(equation);
    p->pcalParams.clear();
    // The text is split at each '\n', and anything after the last '\n' is dropped. "1\n2\n" gives
    // "1" and "2", while "1\n2" gives only "1". An empty piece such as the one from "\n\n" fails
    // the float check below.
    for (const char* start = params;;) {
        const char* end = std::strchr(start, '\n');
        if (!end)
            break;
        p->pcalParams.emplace_back(start, end);
        start = end + 1;
        if (!*start)
            break;
    }
    // The equation type fixes the parameter count: 2, 3, 3 or 4 for types 0 to 3.
    if (static_cast<int>(p->pcalParams.size()) != kPcalParamCount[*type])
        return false;
    // The pointers point into the strings of pcalParams, so pcalParams must not change until
    // png_set_pCAL has run.
    p->pcalPointers.clear();
    for (std::string& param : p->pcalParams) {
        if (!zmPngIsFloatText(param.c_str()))
            return false;
        p->pcalPointers.push_back(param.data());
    }
    return true;
}

// These names never become tEXt or zTXt chunks.
bool isTextExcluded(const char* name)
{
    static const char* const excluded[] = {
        "ResolutionUnit", "InkNames", "CalibrationUnits", "CalibrationName", "CalibrationParam",
        "ICCProfile", "ScaleUnit",
        // Transparency is a palette index or alpha table, never text.
        "TransparencyIndex", "TransparentColor"};
    for (const char* e : excluded) {
        if (std::strcmp(name, e) == 0)
            return true;
    }
    return false;
}

// Called for each attribute and returns 1 in every case. It needs bytes, count >= kPngTextMin (at
// least three characters), and a single zero at the end. Key and text point into the attribute
// table, so the table must stay unchanged until png_set_text runs.
int collectText(void* userData, int, const char* name, int dataType, int count, const void* data)
{
    auto* p = static_cast<zmFormatPNG*>(userData);
    const char* text = static_cast<const char*>(data);
    // A text: bytes whose only zero is the last one.
    if (dataType != ZM_BYTE || count < kPngTextMin || text[count - 1] != 0 ||
        std::strlen(text) != static_cast<size_t>(count - 1) || isTextExcluded(name))
        return 1;
    png_text entry = {};
    // Example: a 1200-byte text goes out as zTXt, a 40-byte one as uncompressed tEXt.
    entry.compression =
        count >= kPngCompressedTextMin ? PNG_TEXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_NONE;
    entry.key = const_cast<char*>(name);
    entry.text = const_cast<char*>(text);
    entry.text_length = static_cast<size_t>(count - 1);
    p->texts.push_back(entry);
    return 1;
}

void collectTexts(zmFormatPNG* p)
{
    p->texts.clear();
    zmAttribTableForEach(p->attribTable, p, collectText);
}

// "DPI" selects inches and any other unit text selects centimetres. For inches the factor is 100 /
// 2.54, about 39.37, so 72 DPI becomes about 2834.6 pixels per metre before clamping.
void writePhysAndOffsets(zmFormatPNG* p)
{
    const zmAttribTable* table = p->attribTable;
    const char* unit = zmAttribText(table, "ResolutionUnit", nullptr);
    double x = 0;
    double y = 0;
    enum { kNone, kInch, kCentimetre } chosen = kNone;
    if (unit && zmAttribNumber(table, "XResolution", 0, &x) &&
        zmAttribNumber(table, "YResolution", 0, &y)) {
        chosen = zmStrEqual(unit, "DPI") ? kInch : kCentimetre;
        const double scale = chosen == kInch ? 100 / kCentimetresPerInch : 100;
        png_set_pHYs(p->png, p->info,
                     static_cast<png_uint_32>(zmClampToInteger(x * scale, 0, INT32_MAX)),
                     static_cast<png_uint_32>(zmClampToInteger(y * scale, 0, INT32_MAX)),
                     PNG_RESOLUTION_METER);
    }
    if (!zmAttribNumber(table, "XPosition", 0, &x) || !zmAttribNumber(table, "YPosition", 0, &y))
        return;
    // With a resolution written, positions are taken in that resolution's unit and turned into
    // micrometres, e.g. 1 inch becomes 25400. Without one, they are written as pixels.
    int offUnit = PNG_OFFSET_PIXEL;
    if (chosen != kNone) {
        const double scale = chosen == kInch ? kMicrometresPerInch : kMicrometresPerCentimetre;
        x *= scale;
        y *= scale;
        offUnit = PNG_OFFSET_MICROMETER;
    }
    png_set_oFFs(p->png, p->info, static_cast<png_int_32>(zmClampToInteger(x, INT32_MIN, INT32_MAX)),
                 static_cast<png_int_32>(zmClampToInteger(y, INT32_MIN, INT32_MAX)), offUnit);
}

// The white point and all six primaries must be present and within fixed-point range; if any is
// missing or out of range, no cHRM is set.
void writeChromaticities(zmFormatPNG* p)
{
    const zmAttribTable* table = p->attribTable;
    double v[8];
    for (int i = 0; i < 2; ++i) {
        if (!zmAttribNumber(table, "WhitePoint", i, &v[i]) || !isFixedRange(v[i]))
            return;
    }
    for (int i = 0; i < 6; ++i) {
        if (!zmAttribNumber(table, "PrimaryChromaticities", i, &v[2 + i]) || !isFixedRange(v[2 + i]))
            return;
    }
    png_set_cHRM(p->png, p->info, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
}

// "TransparencyIndex" of a palette image: one value is an index (made
// transparent, the entries before it opaque), more values are the alpha table.
void writeTransparency(zmFormatPNG* p)
{
    const zmAttribTable* table = p->attribTable;
    const int colorSpace = p->fileColorMode & 0xFF;
    const int shift = p->fileDataType == ZM_USHORT ? 8 : 0;
    int dataType = 0;
    int count = 0;
    const void* data = zmAttribTableGet(table, "TransparencyIndex", &dataType, &count);
    if (data && count > 0 && colorSpace == ZM_MAP) {
        png_byte alpha[zmPaletteMax];
        int entries;
        if (count == 1) {
            // Clamping to -1..zmPaletteMax lets out-of-range values fail the paletteCount check.
            // Index 2 gives the table {255, 255, 0}: 3 entries.
            const long long index = zmClampToInteger(zmAttribValue(data, dataType, 0), -1, zmPaletteMax);
            if (index < 0 || index >= p->paletteCount)
                return;
            entries = static_cast<int>(index) + 1;
            std::memset(alpha, 255, sizeof alpha);
            alpha[index] = 0;
        } else {
            // A longer table is cut to the palette's size.
            entries = count < p->paletteCount ? count : p->paletteCount;
            for (int i = 0; i < entries; ++i)
                alpha[i] = static_cast<png_byte>(zmClampToInteger(zmAttribValue(data, dataType, i), 0, 255));
        }
        if (entries > 0)
            png_set_tRNS(p->png, p->info, alpha, entries, nullptr);
    } else if (data && count > 0 && colorSpace == ZM_GRAY) {
        png_color_16 grey = {};
        // For 16-bit files the byte value is shifted up, e.g. 0x12 becomes 0x1200.
        grey.gray = static_cast<png_uint_16>(zmClampToInteger(zmAttribValue(data, dataType, 0), 0, 255) << shift);
        png_set_tRNS(p->png, p->info, nullptr, 0, &grey);
    }
    data = zmAttribTableGet(table, "TransparentColor", &dataType, &count);
    if (data && count >= 3 && colorSpace == ZM_RGB) {
        png_color_16 color = {};
        color.red = static_cast<png_uint_16>(zmClampToInteger(zmAttribValue(data, dataType, 0), 0, 255) << shift);
        color.green = static_cast<png_uint_16>(zmClampToInteger(zmAttribValue(data, dataType, 1), 0, 255) << shift);
        color.blue = static_cast<png_uint_16>(zmClampToInteger(zmAttribValue(data, dataType, 2), 0, 255) << shift);
        png_set_tRNS(p->png, p->info, nullptr, 0, &color);
    }
}

}  // namespace

// Accepts text like "-1.5e3", ".5" and "5.". Rejects "", ".", "1e" and "1.5x": at least one
// mantissa digit is needed, an exponent needs a digit, and nothing may follow.
int zmPngIsFloatText(const char* text)
{
    const char* c = text;
    if (*c == '+' || *c == '-')
        ++c;
    int digits = 0;
    while (*c >= '0' && *c <= '9') {
        ++c;
        ++digits;
    }
    if (*c == '.') {
        ++c;
        while (*c >= '0' && *c <= '9') {
            ++c;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    if (*c == 'e' || *c == 'E') {
        ++c;
        if (*c == '+' || *c == '-')
            ++c;
        int exponent = 0;
        while (*c >= '0' && *c <= '9') {
            ++c;
            ++exponent;
        }
        if (exponent == 0)
            return 0;
    }
    return *c == 0;
}

void zmPngReadAttributes(zmFormatPNG* p)
{
    png_structp png = p->png;
    png_infop info = p->info;
    zmAttribTable* table = p->attribTable;
    double gamma = 0;
    if (png_get_gAMA(png, info, &gamma))
        setFloat(table, "Gamma", gamma);
    readPhysAndOffsets(p);
    int intent = 0;
    // An intent of 0 sets no attribute.
    if (png_get_sRGB(png, info, &intent) && intent != 0)
        zmAttribTableSet(table, "sRGBIntent", ZM_INT, 1, &intent);
    double c[8];
    // Order: white point x and y, then the red, green and blue x and y.
    if (png_get_cHRM(png, info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7])) {
        const float white[2] = {static_cast<float>(c[0]), static_cast<float>(c[1])};
        float primaries[6];
        for (int i = 0; i < 6; ++i)
            primaries[i] = static_cast<float>(c[2 + i]);
        zmAttribTableSet(table, "WhitePoint", ZM_FLOAT, 2, white);
        zmAttribTableSet(table, "PrimaryChromaticities", ZM_FLOAT, 6, primaries);
    }
    readPcal(p);
    readTransparency(p);
    readTexts(p);
    readOthers(p);
}

// Every libpng call here may jump out: no local has a destructor, and what
// libpng is handed lives in the driver object.
void zmPngWriteAttributes(zmFormatPNG* p)
{
    png_structp png = p->png;
    png_infop info = p->info;
    const zmAttribTable* table = p->attribTable;
    double value = 0;
    // Gamma must be positive and fit libpng's fixed point.
    if (zmAttribNumber(table, "Gamma", 0, &value) && value > 0 && isFixedRange(value))
        png_set_gAMA(png, info, value);
    writePhysAndOffsets(p);
    if (zmAttribNumber(table, "sRGBIntent", 0, &value) && value >= 0 && value <= 3)
        png_set_sRGB(png, info, static_cast<int>(value));
    writeChromaticities(p);
    int type = 0;
    // preparePcal has already checked the limits, so their results are not re-checked here.
    if (zmAttribTableGet(table, "CalibrationName", nullptr, nullptr) && preparePcal(p, &type)) {
        double x0 = 0;
        double x1 = 0;
        zmAttribNumber(table, "CalibrationLimits", 0, &x0);
        zmAttribNumber(table, "CalibrationLimits", 1, &x1);
        png_set_pCAL(png, info, const_cast<char*>(zmAttribText(table, "CalibrationName", nullptr)),
                     static_cast<png_int_32>(x0), static_cast<png_int_32>(x1), type,
                     static_cast<int>(p->pcalPointers.size()),
                     const_cast<char*>(zmAttribText(table, "CalibrationUnits", nullptr)),
                     p->pcalPointers.data());
    }
    writeTransparency(p);
    collectTexts(p);
    if (!p->texts.empty())
        png_set_text(png, info, p->texts.data(), static_cast<int>(p->texts.size()));
    // Only the presence of "DateTimeModified" counts: the chunk gets the current time, not the
    // attribute's value.
    if (zmAttribTableGet(table, "DateTimeModified", nullptr, nullptr)) {
        png_time now;
        png_convert_from_time_t(&now, std::time(nullptr));
        png_set_tIME(png, info, &now);
    }
    int dataType = 0;
    int count = 0;
    const void* profile = zmAttribTableGet(table, "ICCProfile", &dataType, &count);
    // The profile always goes out under the name "ICC Profile" with compression type 0.
    if (profile && dataType == ZM_BYTE && count > 0)
        png_set_iCCP(png, info, "ICC Profile", 0, static_cast<png_const_bytep>(profile),
                     static_cast<png_uint_32>(count));
    const char* unit = zmAttribText(table, "ScaleUnit", nullptr);
    double x = 0;
    double y = 0;
    if (unit && zmAttribNumber(table, "XScale", 0, &x) && zmAttribNumber(table, "YScale", 0, &y)) {
        int scaleUnit = 0;
        if (zmStrEqual(unit, "meters"))
            scaleUnit = PNG_SCALE_METER;
        else if (zmStrEqual(unit, "radians"))
            scaleUnit = PNG_SCALE_RADIAN;
        // sCAL is written only for a known unit and finite, positive sizes.
        if (scaleUnit && std::isfinite(x) && std::isfinite(y) && x > 0 && y > 0)
            png_set_sCAL(png, info, scaleUnit, x, y);
    }
}
