// The element handlers both encodings share, and the element tables.
#include "vek/cgm/cgm_handlers.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// Short accessors to the shared play state, its attributes and the current element source. Every
// handler below reads through in() and writes through st() or at().
CgmPlayState& st() { return cgmState(); }
CgmAttributes& at() { return cgmState().attributes; }
const CgmSource& in() { return cgmSource(); }

int readPoints(int* n) { return in().points(n); }

// Reads exactly count points into the caller's array and stops at the first failing read. The
// fixed three-point elements use it.
int readPointsOf(int count, CgmPoint* points)
{
    for (int i = 0; i < count; ++i)
        if (in().point(&points[i]))
            return kCgmUnreadable;
    return kCgmDone;
}

// Action receives the shared buffer st().points and the count readPoints reports, so the point
// reader must leave its points in that buffer; the template copies nothing.
template <int (*Action)(int, CgmPoint*)>
int pointList()
{
    int n;
    if (readPoints(&n))
        return kCgmUnreadable;
    Action(n, st().points.data());
    return kCgmDone;
}

// Serves class 0, id 0, which has no content to read.
int noop() { return kCgmDone; }

// Elements read and ignored: passed over whole.
int passOver()
{
    // Only encoding 2 reads and discards the element's content here. For any other encoding this
    // returns without reading.
    if (st().encoding == 2)
        return cgmSkipElementTxt(st().reader) ? kCgmUnreadable : kCgmDone;
    return kCgmDone;
}

int begmf()
{
    std::string name;
    // Encoding 2 always reads the metafile name; otherwise it is read only when the element length
    // is non-zero, so an empty binary BEGMF is accepted.
    const bool hasName = st().encoding == 2 || st().reader.elementLength > 0;
    if ((hasName && in().string(&name)) || in().end())
        return kCgmUnreadable;
    return cgmBeginMetafile();
}

int endmf()
{
    // Encoding 1 ignores the end element. Other encodings record it and return kCgmStop to end
    // playback.
    if (st().encoding == 1)
        return kCgmDone;
    st().endSeen = true;
    return kCgmStop;
}

int begpic()
{
    std::string name;
    if (in().string(&name) || in().end())
        return kCgmUnreadable;
    return cgmBeginPicture(name);
}

int begpicbody() { return in().end() ? kCgmUnreadable : cgmBeginPictureBody(); }
int endOnly() { return in().end() ? kCgmUnreadable : kCgmDone; }

// Stores an enumeration value into the reader field named by a member pointer, so one template
// serves VDC type and colour selection mode. Nothing is stored if the read or the end check fails.
template <int CgmReader::*Field, const CgmWordList* Words>
int readerEnum()
{
    int16_t v;
    if (in().enumeration(*Words, &v) || in().end())
        return kCgmUnreadable;
    st().reader.*Field = v;
    return kCgmDone;
}

// "abs" is ISO 8632-4's word for an absolute width; the writer's is "abstract".
const char* const widthModeWords[] = {"abstract", "scaled", "abs"};
// widthMode folds position 2, "abs", into 0, so both absolute words give the mode value that
// attrWidth tests for.
const CgmWordList widthModeList{widthModeWords, 3};

template <int CgmPlayState::*Field>
int widthMode()
{
    int16_t v;
    if (in().enumeration(widthModeList, &v) || in().end())
        return kCgmUnreadable;
    st().*Field = v == 2 ? 0 : v;
    return kCgmDone;
}

int maxcolrindex()
{
    uint32_t v;
    if (in().colourIndex(&v) || in().end())
        return kCgmUnreadable;
    // The table is sized from the file: at least rows 0 and 1, at most the limit.
    const int32_t asSigned = static_cast<int32_t>(v);
    CgmPlayState& s = st();
    // In encoding 2 the value is judged as signed, so -1 or 0 gives 1. Otherwise it is clamped as
    // unsigned to 1..kCgmMaxColourIndex, so 0xFFFFFFFF becomes the limit.
    s.maxColourIndex = st().encoding == 2 && asSigned < 1 ? 1 : static_cast<int>(std::clamp<uint32_t>(v, 1, kCgmMaxColourIndex));
    // Rows kept from an earlier table survive the resize. Rows 0 and 1 are reset to white and
    // black on every MAX_COLR_INDEX.
    s.colourTable.resize(std::size_t(s.maxColourIndex) + 1);
    s.colourTable[0] = {255, 255, 255};
    s.colourTable[1] = {0, 0, 0};
    return kCgmDone;
}

int colrvalueext()
{
    CgmColour lo, hi;
    if (in().directColour(&lo) || in().directColour(&hi) || in().end())
        return kCgmUnreadable;
    // A zero maximum would divide every component by zero: keep the extent.
    if (hi.red == 0 || hi.green == 0 || hi.blue == 0)
        return kCgmDone;
    // Stored as the low red, green and blue, then the high ones. Because of the check above, a
    // maximum with any zero component leaves all six values unchanged.
    uint32_t* e = st().colourValueExtent;
    e[0] = lo.red, e[1] = lo.green, e[2] = lo.blue, e[3] = hi.red, e[4] = hi.green, e[5] = hi.blue;
    return kCgmDone;
}

int fontlist()
{
    // Names are appended, not replaced, so a second FONT_LIST extends the list; textfontindex
    // indexes it from 1.
    while (in().more(1)) {
        std::string name;
        if (in().string(&name))
            return kCgmUnreadable;
        at().fontList.push_back(std::move(name));
    }
    return kCgmDone;
}

int vdcext()
{
    CgmPoint a, b;
    if (in().point(&a) || in().point(&b) || in().end())
        return kCgmUnreadable;
    double* e = st().vdcExtent;
    e[0] = a.x, e[1] = a.y, e[2] = b.x, e[3] = b.y;
    // The callback gets pointers into the stored extent and may change it before vdcext_act sees
    // it. A return of 1 stops playback, leaving the extent stored but not acted on.
    if (auto cb = reinterpret_cast<CgmVdcExtentCallback>(cgmCallback(VEK_CGM_CB_VDC_EXTENT)))
        if (cb(vekContextCgm(), st().reader.vdcType, &e[0], &e[1], &e[2], &e[3]) == 1)
            return kCgmStop;
    vdcext_act(e[0], e[1], e[2], e[3]);
    return kCgmDone;
}

int backcolr()
{
    CgmColour c;
    if (in().directColour(&c) || in().end())
        return kCgmUnreadable;
    st().backgroundColour = c;
    backcolr_act(c);
    return kCgmDone;
}

int auxcolr()
{
    CgmColour c;
    if (in().colour(&c) || in().end())
        return kCgmUnreadable;
    st().auxColour = c;
    return kCgmDone;
}

// The field is stored before Action runs, so the action can read the new value from the play
// state.
template <int CgmPlayState::*Field, int (*Action)(int)>
int onOff()
{
    int16_t v;
    if (in().enumeration(cgmWordsOnOff, &v) || in().end())
        return kCgmUnreadable;
    st().*Field = v;
    Action(v);
    return kCgmDone;
}

int cliprect()
{
    CgmPoint a, b;
    if (in().point(&a) || in().point(&b) || in().end())
        return kCgmUnreadable;
    double* c = st().clipRect;
    c[0] = a.x, c[1] = a.y, c[2] = b.x, c[3] = b.y;
    cliprect_act(a.x, a.y, b.x, b.y);
    return kCgmDone;
}

// This is the shared tail of TEXT and RESTR_TEXT. The point, final flag and string must all read
// and the element must end before text_act runs.
int textTail(int restricted)
{
    CgmPoint p;
    int16_t final;
    std::string text;
    if (in().point(&p) || in().enumeration(cgmWordsFinalFlag, &final) || in().string(&text) || in().end())
        return kCgmUnreadable;
    text_act(restricted, text, p.x, p.y);
    return kCgmDone;
}

int text() { return textTail(0); }

int restrtext()
{
    double w, h;
    if (in().vdc(&w) || in().vdc(&h))
        return kCgmUnreadable;
    // Only the height is stored here. Setting charHeight before drawing lets a later textfontindex
    // apply this height.
    at().charHeight = h;
    return textTail(1);
}

template <int Absolute>
int polygonset()
{
    std::vector<int16_t> flags;
    int n = 0;
    while (in().more(1)) {
        // The buffer pointer is fetched again for each point, because cgmPointsFor may reallocate
        // st().points as it grows.
        CgmPoint* p = cgmPointsFor(n + 1);
        int16_t flag;
        if (in().point(&p[n]) || in().enumeration(cgmWordsEdgeFlag, &flag))
            return kCgmUnreadable;
        flags.push_back(flag);
        ++n;
    }
    // Absolute is 1 for POLYGON_SET and 0 for the incremental clear-text form. flags holds one
    // entry per point read.
    polygonset_act(Absolute, n, st().points.data(), flags.data());
    return kCgmDone;
}

int rect()
{
    CgmPoint a, b;
    if (in().point(&a) || in().point(&b) || in().end())
        return kCgmUnreadable;
    rect_act(a.x, a.y, b.x, b.y);
    return kCgmDone;
}

int circle()
{
    CgmPoint c;
    double r;
    if (in().point(&c) || in().vdc(&r) || in().end())
        return kCgmUnreadable;
    circle_act(c.x, c.y, r);
    return kCgmDone;
}

template <bool Closed>
int arc3pt()
{
    CgmPoint p[3];
    // close stays 0 for the open forms, whose closure word is never read because of the
    // short-circuit.
    int16_t close = 0;
    if (readPointsOf(3, p) || (Closed && in().enumeration(cgmWordsArcClosure, &close)) || in().end())
        return kCgmUnreadable;
    if (Closed)
        arc3ptclose_act(p[0], p[1], p[2], close);
    else
        arc3pt_act(p[0], p[1], p[2]);
    return kCgmDone;
}

template <bool Closed>
int arcctr()
{
    CgmPoint c, s, e;
    double r;
    int16_t close = 0;
    // The start and end vectors are read as separate VDC components, not as points.
    if (in().point(&c) || in().vdc(&s.x) || in().vdc(&s.y) || in().vdc(&e.x) || in().vdc(&e.y) || in().vdc(&r) ||
        (Closed && in().enumeration(cgmWordsArcClosure, &close)) || in().end())
        return kCgmUnreadable;
    if (Closed)
        arcctr_close_act(c, s, e, r, close);
    else
        arcctr_act(c, s, e, r);
    return kCgmDone;
}

int ellipse()
{
    CgmPoint p[3];
    if (readPointsOf(3, p) || in().end())
        return kCgmUnreadable;
    ellipse_act(p[0], p[1], p[2]);
    return kCgmDone;
}

template <bool Closed>
int elliparc()
{
    CgmPoint p[3], s, e;
    int16_t close = 0;
    if (readPointsOf(3, p) || in().vdc(&s.x) || in().vdc(&s.y) || in().vdc(&e.x) || in().vdc(&e.y) ||
        (Closed && in().enumeration(cgmWordsArcClosure, &close)) || in().end())
        return kCgmUnreadable;
    if (Closed)
        elliparcclose_act(p[0], p[1], p[2], s, e, close);
    else
        elliparc_act(p[0], p[1], p[2], s, e);
    return kCgmDone;
}

// --- Attributes ----------------------------------------------------------

template <int CgmAttributes::*Field>
int attrIndex()
{
    int32_t v;
    if (in().index(&v) || in().end())
        return kCgmUnreadable;
    at().*Field = v;
    return kCgmDone;
}

template <int CgmAttributes::*Field, const CgmWordList* Words>
int attrEnum()
{
    int16_t v;
    if (in().enumeration(*Words, &v) || in().end())
        return kCgmUnreadable;
    at().*Field = v;
    return kCgmDone;
}

template <double CgmAttributes::*Field>
int attrReal()
{
    double v;
    if (in().real(&v) || in().end())
        return kCgmUnreadable;
    at().*Field = v;
    return kCgmDone;
}

template <CgmColour CgmAttributes::*Field>
int attrColour()
{
    CgmColour c;
    if (in().colour(&c) || in().end())
        return kCgmUnreadable;
    at().*Field = c;
    return kCgmDone;
}

// A width or size: VDC in absolute mode, a real factor in scaled mode.
template <double CgmAttributes::*Field, int CgmPlayState::*Mode>
int attrWidth()
{
    double v;
    // Mode 0 reads a VDC and any other mode a real, so the width-mode element must come before the
    // attribute it governs.
    if ((st().*Mode == 0 ? in().vdc(&v) : in().real(&v)) || in().end())
        return kCgmUnreadable;
    at().*Field = v;
    return kCgmDone;
}

int textfontindex()
{
    int32_t v;
    if (in().index(&v) || in().end())
        return kCgmUnreadable;
    CgmAttributes& a = at();
    a.textFontIndex = v;
    // Font indexes start at 1, so index 1 picks fontList[0]. Zero, negative indexes and indexes
    // past the list fall back to "SYSTEM".
    const bool listed = v >= 1 && static_cast<std::size_t>(v) <= a.fontList.size();
    cgmFontOfName(listed ? a.fontList[v - 1] : "SYSTEM", &a.fontFace, &a.fontStyle);
    // The font is applied with the current charHeight, which CHAR_HEIGHT or RESTR_TEXT set
    // earlier.
    cgmApplyFont(a.fontFace, a.fontStyle, a.charHeight);
    return kCgmDone;
}

int charheight()
{
    double v;
    if (in().vdc(&v) || in().end())
        return kCgmUnreadable;
    at().charHeight = v;
    charheight_act(v);
    return kCgmDone;
}

int charori()
{
    double v[4];
    for (double& x : v)
        if (in().vdc(&x))
            return kCgmUnreadable;
    // All four components must read and the element must end before charUp and charBase are
    // written.
    if (in().end())
        return kCgmUnreadable;
    at().charUp = {v[0], v[1]};
    at().charBase = {v[2], v[3]};
    return kCgmDone;
}

int textalign()
{
    int16_t h, v;
    double ch, cv;
    if (in().enumeration(cgmWordsHorizontalAlign, &h) || in().enumeration(cgmWordsVerticalAlign, &v) ||
        in().real(&ch) || in().real(&cv) || in().end())
        return kCgmUnreadable;
    // The alignment words and the continuous alignment reals are stored, but textalign_act
    // receives only the two words.
    CgmAttributes& a = at();
    a.textAlignH = h;
    a.textAlignV = v;
    a.continuousAlignment = {ch, cv};
    textalign_act(h, v);
    return kCgmDone;
}

int fillrefpt()
{
    CgmPoint p;
    if (in().point(&p) || in().end())
        return kCgmUnreadable;
    at().fillRefPoint = p;
    return kCgmDone;
}

int patsize()
{
    // Components are written into patternSize as they are read, so a failed read leaves the
    // earlier components already changed.
    for (double& x : at().patternSize)
        if (in().vdc(&x))
            return kCgmUnreadable;
    return in().end() ? kCgmUnreadable : kCgmDone;
}

int colrtable()
{
    uint32_t first;
    if (in().colourIndex(&first))
        return kCgmUnreadable;
    CgmPlayState& s = st();
    const int componentBytes = cgmBytesOfPrecision(s.reader.colourPrecision);
    // Rows beyond the table (and a start below 0 in clear text) are not stored.
    int64_t row = s.encoding == 2 ? static_cast<int32_t>(first) : int64_t(first);
    // The loop continues while a whole colour's data remains. Rows outside 0..maxColourIndex are
    // read but not stored: starting at 254 with maximum 255 and three colours stores rows 254 and
    // 255 and drops 256.
    while (in().more(3 * componentBytes)) {
        CgmColour c;
        if (in().directColour(&c))
            return kCgmUnreadable;
        if (row >= 0 && row <= s.maxColourIndex)
            s.colourTable[row] = c;
        ++row;
    }
    return kCgmDone;
}

int asf()
{
    while (in().more(1)) {
        int16_t type, value;
        if (in().enumeration(cgmWordsAsfType, &type) || in().enumeration(cgmWordsAsfValue, &value))
            return kCgmUnreadable;
        // Each type and value pair is appended, so a later entry for the same type follows the
        // earlier one in the list.
        cgmAspectSourceFlags().emplace_back(type, value);
    }
    return kCgmDone;
}

// --- Tables --------------------------------------------------------------

struct Row {
    int elementClass, id;
    const char* keyword;  // normalised clear-text keyword
    CgmHandler bin, txt;  // null where the encoding has no such element
};

// Builds a row that uses the same handler for both encodings.
template <CgmHandler H>
constexpr Row both(int c, int id, const char* keyword) { return {c, id, keyword, H, H}; }

// Tables builds its lookups from these rows. A row enters the binary table only with a non-null
// bin and an id of 0 or more, so the id -1 rows reach clear text alone. A row enters the
// clear-text map only with a non-null txt, and emplace keeps the first row for a repeated keyword.
const Row rows[] = {
    {0, 0, nullptr, noop, nullptr},
    both<begmf>(0, 1, "begmf"),
    both<endmf>(0, 2, "endmf"),
    both<begpic>(0, 3, "begpic"),
    both<begpicbody>(0, 4, "begpicbody"),
    both<endOnly>(0, 5, "endpic"),
    {1, 0, "endmfdefaults", nullptr, endOnly},
    both<passOver>(1, 1, "mfversion"),
    both<passOver>(1, 2, "mfdesc"),
    both<readerEnum<&CgmReader::vdcType, &cgmWordsVdcType>>(1, 3, "vdctype"),
    {1, 4, "integerprec", precision_bin, precision_txt},
    {1, 5, "realprec", realprec_bin, realprec_txt},
    {1, 6, "indexprec", precision_bin, precision_txt},
    {1, 7, "colrprec", precision_bin, passOver},
    {1, 8, "colrindexprec", precision_bin, passOver},
    both<maxcolrindex>(1, 9, "maxcolrindex"),
    both<colrvalueext>(1, 10, "colrvalueext"),
    both<passOver>(1, 11, "mfelemlist"),
    {1, 12, "begmfdefaults", begmfdefaults_bin, endOnly},
    both<fontlist>(1, 13, "fontlist"),
    both<passOver>(1, 14, "charsetlist"),
    both<passOver>(1, 15, "charcoding"),
    {2, 1, "scalemode", scalemode_bin, scalemode_txt},
    both<readerEnum<&CgmReader::colourSelectionMode, &cgmWordsColourMode>>(2, 2, "colrmode"),
    both<widthMode<&CgmPlayState::lineWidthMode>>(2, 3, "linewidthmode"),
    both<widthMode<&CgmPlayState::markerSizeMode>>(2, 4, "markersizemode"),
    both<widthMode<&CgmPlayState::edgeWidthMode>>(2, 5, "edgewidthmode"),
    both<vdcext>(2, 6, "vdcext"),
    both<backcolr>(2, 7, "backcolr"),
    {3, 1, "vdcintegerprec", vdcintegerprec_bin, precision_txt},
    {3, 2, "vdcrealprec", vdcrealprec_bin, realprec_txt},
    both<auxcolr>(3, 3, "auxcolr"),
    both<onOff<&CgmPlayState::transparency, transparency_act>>(3, 4, "transparency"),
    both<cliprect>(3, 5, "cliprect"),
    both<onOff<&CgmPlayState::clipIndicator, clip_act>>(3, 6, "clip"),
    both<pointList<line_act>>(4, 1, "line"),
    {4, -1, "incrline", nullptr, pointList<incrline_act>},
    both<pointList<disjtline_act>>(4, 2, "disjtline"),
    {4, -1, "incrdisjtline", nullptr, pointList<incrdisjt_line_act>},
    both<pointList<marker_act>>(4, 3, "marker"),
    {4, -1, "incrmarker", nullptr, pointList<incrmarker_act>},
    both<text>(4, 4, "text"),
    both<restrtext>(4, 5, "restrtext"),
    both<passOver>(4, 6, "apndtext"),
    both<pointList<polygon_act>>(4, 7, "polygon"),
    {4, -1, "incrpolygon", nullptr, pointList<incrpolygon_act>},
    both<polygonset<1>>(4, 8, "polygonset"),
    {4, -1, "incrpolygonset", nullptr, polygonset<0>},
    {4, 9, "cellarray", cellarray_bin, cellarray_txt},
    {4, 10, "gdp", gdp_bin, gdp_txt},
    both<rect>(4, 11, "rect"),
    both<circle>(4, 12, "circle"),
    both<arc3pt<false>>(4, 13, "arc3pt"),
    both<arc3pt<true>>(4, 14, "arc3ptclose"),
    both<arcctr<false>>(4, 15, "arcctr"),
    both<arcctr<true>>(4, 16, "arcctrclose"),
    both<ellipse>(4, 17, "ellipse"),
    both<elliparc<false>>(4, 18, "elliparc"),
    both<elliparc<true>>(4, 19, "elliparcclose"),
    both<attrIndex<&CgmAttributes::lineIndex>>(5, 1, "lineindex"),
    both<attrIndex<&CgmAttributes::lineType>>(5, 2, "linetype"),
    both<attrWidth<&CgmAttributes::lineWidth, &CgmPlayState::lineWidthMode>>(5, 3, "linewidth"),
    both<attrColour<&CgmAttributes::lineColour>>(5, 4, "linecolr"),
    both<attrIndex<&CgmAttributes::markerIndex>>(5, 5, "markerindex"),
    both<attrIndex<&CgmAttributes::markerType>>(5, 6, "markertype"),
    both<attrWidth<&CgmAttributes::markerSize, &CgmPlayState::markerSizeMode>>(5, 7, "markersize"),
    both<attrColour<&CgmAttributes::markerColour>>(5, 8, "markercolr"),
    both<attrIndex<&CgmAttributes::textIndex>>(5, 9, "textindex"),
    both<textfontindex>(5, 10, "textfontindex"),
    both<attrEnum<&CgmAttributes::textPrecision, &cgmWordsTextPrecision>>(5, 11, "textprec"),
    both<attrReal<&CgmAttributes::charExpansion>>(5, 12, "charexpan"),
    both<attrReal<&CgmAttributes::charSpacing>>(5, 13, "charspace"),
    both<attrColour<&CgmAttributes::textColour>>(5, 14, "textcolr"),
    both<charheight>(5, 15, "charheight"),
    both<charori>(5, 16, "charori"),
    both<attrEnum<&CgmAttributes::textPath, &cgmWordsTextPath>>(5, 17, "textpath"),
    both<textalign>(5, 18, "textalign"),
    both<passOver>(5, 19, "charsetindex"),
    both<passOver>(5, 20, "altcharsetindex"),
    both<attrIndex<&CgmAttributes::fillIndex>>(5, 21, "fillindex"),
    both<attrEnum<&CgmAttributes::interiorStyle, &cgmWordsInteriorStyle>>(5, 22, "intstyle"),
    both<attrColour<&CgmAttributes::fillColour>>(5, 23, "fillcolr"),
    both<attrIndex<&CgmAttributes::hatchIndex>>(5, 24, "hatchindex"),
    both<attrIndex<&CgmAttributes::patternIndex>>(5, 25, "patindex"),
    both<attrIndex<&CgmAttributes::edgeIndex>>(5, 26, "edgeindex"),
    both<attrIndex<&CgmAttributes::edgeType>>(5, 27, "edgetype"),
    both<attrWidth<&CgmAttributes::edgeWidth, &CgmPlayState::edgeWidthMode>>(5, 28, "edgewidth"),
    both<attrColour<&CgmAttributes::edgeColour>>(5, 29, "edgecolr"),
    both<attrEnum<&CgmAttributes::edgeVisibility, &cgmWordsOnOff>>(5, 30, "edgevis"),
    both<fillrefpt>(5, 31, "fillrefpt"),
    {5, 32, "pattable", pattable_bin, pattable_txt},
    both<patsize>(5, 33, "patsize"),
    both<colrtable>(5, 34, "colrtable"),
    both<asf>(5, 35, "asf"),
    both<passOver>(6, 1, "escape"),
    both<passOver>(7, 1, "message"),
    both<passOver>(7, 2, "appldata"),
};

// Binary tables: room for ids 0 to the last id of each class.
constexpr int kClassCount = 8;
// Each entry must exceed the largest id that rows uses for its class, because Tables writes
// bin[class][id] without checking.
constexpr int kTableSize[kClassCount] = {22, 24, 20, 22, 30, 52, 3, 4};

struct Tables {
    std::vector<CgmHandler> bin[kClassCount];
    std::unordered_map<std::string, CgmHandler> txt;
    // Every binary slot starts null, so an id without a row reads as having no handler.
    Tables()
    {
        for (int c = 0; c < kClassCount; ++c)
            bin[c].assign(kTableSize[c], nullptr);
        for (const Row& r : rows) {
            if (r.bin && r.id >= 0)
                bin[r.elementClass][r.id] = r.bin;
            if (r.txt)
                txt.emplace(r.keyword, r.txt);
        }
    }
};

const Tables& tables()
{
    // Built once, on first use, as a function-local static; the language runs that initialisation
    // only once, even under concurrent first calls.
    static const Tables t;
    return t;
}

}  // namespace

CgmHandler cgmHandlerBin(int elementClass, int id)
{
    // Returns null both for ids outside the table and for empty slots, so the caller cannot tell
    // the two apart.
    if (elementClass < 0 || elementClass >= kClassCount || id < 0 || id >= kTableSize[elementClass])
        return nullptr;
    return tables().bin[elementClass][id];
}

CgmHandler cgmHandlerTxt(const std::string& keyword)
{
    const auto& map = tables().txt;
    const auto it = map.find(keyword);
    // The keyword must already be normalised as in rows: "beg_pic" finds nothing, while "begpic"
    // finds the BEGMF handler's neighbour, begpic.
    return it == map.end() ? nullptr : it->second;
}

// Reads points until the element has no more data, growing the shared buffer as it goes. *n counts
// the points already read even when a later read fails.
int cgmReadPointList(int* n)
{
    *n = 0;
    while (in().more(1)) {
        CgmPoint* p = cgmPointsFor(*n + 1);
        if (in().point(&p[*n]))
            return kCgmUnreadable;
        ++*n;
    }
    return kCgmDone;
}

CgmPoint* cgmPointsFor(std::size_t n)
{
    std::vector<CgmPoint>& p = st().points;
    // Grows to at least n and at least double the old size: size 4 asked for 5 becomes 8, and size
    // 0 asked for 1 becomes 1. Pointers returned earlier are invalid after a growth.
    if (n > p.size())
        p.resize(std::max(n, 2 * p.size()));
    return p.data();
}

bool cgmCellCountOk(int32_t nx, int32_t ny)
{
    // The product is taken in 64 bits, so large counts such as 70000 x 70000 cannot overflow
    // before the comparison.
    return nx >= 1 && ny >= 1 && int64_t(nx) * ny <= kCgmMaxCells;
}

void cgmResolveCells(std::vector<CgmColour>& cells)
{
    // Only colour selection mode 0 is resolved. In that mode each cell holds its colour index in
    // red, which is replaced by the table colour.
    if (st().reader.colourSelectionMode != 0)
        return;
    for (CgmColour& c : cells)
        c = cgmTableColour(c.red);
}

void cgmStorePattern(CgmPattern pattern, bool replace)
{
    std::vector<CgmPattern>& table = at().patternTable;
    // With replace, every stored pattern with the same index is removed first. Without it,
    // duplicates accumulate and all of them stay in the table.
    if (replace)
        std::erase_if(table, [&](const CgmPattern& p) { return p.index == pattern.index; });
    table.push_back(std::move(pattern));
}

int cgmScaleModeTail(int mode, double factor)
{
    CgmPlayState& s = st();
    s.scaleMode = mode;
    // A factor of 0 (or below any use) would make the metric mapping divide by zero.
    s.map.metricScale = mode == 0 || !std::isfinite(factor) || factor < 1e-20 ? 1.0 : factor;
    // useMetric is reset before the callback, which may set it and change metricScale through the
    // pointers. A return of 1 stops before the visible limits are updated.
    s.map.useMetric = 0;
    if (auto cb = reinterpret_cast<CgmScaleModeCallback>(cgmCallback(VEK_CGM_CB_SCALE_MODE)))
        if (cb(vekContextCgm(), mode, &s.map.useMetric, &s.map.metricScale) == 1)
            return kCgmStop;
    cgmUpdateVisibleLimits();
    return kCgmDone;
}
