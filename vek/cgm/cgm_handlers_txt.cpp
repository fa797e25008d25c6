// Clear-text element reading: the parameter source over the token readers,
// the element loop body and the handlers whose clear-text form is their own.
#include <cstdio>

#include "vek/cgm/cgm_handlers.h"

namespace {

CgmPlayState& st() { return cgmState(); }
CgmReader& rd() { return cgmState().reader; }

int directColourTxt(CgmColour* c)
{
    int32_t v[3];
    for (int32_t& x : v)
        if (cgmReadIntegerTxt(rd(), &x))
            return kCgmUnreadable;
    *c = {uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2])};
    return kCgmDone;
}

}  // namespace

const CgmSource cgmSourceTxt = {
    .index = [](int32_t* v) { return cgmReadIntegerTxt(rd(), v); },
    .real = [](double* v) { return cgmReadRealTxt(rd(), v); },
    .vdc = [](double* v) { return cgmReadVdcTxt(rd(), v); },
    .point = [](CgmPoint* p) { return cgmReadPointTxt(rd(), &p->x, &p->y); },
    .colour = [](CgmColour* c) { return cgmReadColourTxt(rd(), c); },
    .directColour = directColourTxt,
    .colourIndex =
        [](uint32_t* v) {
            int32_t i;
            if (cgmReadIntegerTxt(rd(), &i))
                return 1;
            *v = uint32_t(i);
            return 0;
        },
    .enumeration = [](const CgmWordList& words, int16_t* v) { return cgmReadEnumTxt(rd(), words, v); },
    .string = [](std::string* s) { return cgmReadStringTxt(rd(), s); },
    .more = [](int) { return cgmEndElementTxt(rd()) != 0; },
    .end = [] { return cgmEndElementTxt(rd()); },
    .points = cgmReadPointList,
};

int cgmReadElementTxt()
{
    CgmReader& r = rd();
    std::string keyword;
    if (cgmReadKeywordTxt(r, &keyword)) {
        // The file ended where an element was due: without END METAFILE it was cut short.
        st().failed = true;
        return 1;
    }
    const CgmHandler h = cgmHandlerTxt(keyword);
    int result;
    if (h)
        result = h();
    else
        result = cgmSkipElementTxt(r) ? kCgmUnreadable : kCgmDone;
    cgmReportProgress();
    if (result == kCgmUnreadable)
        st().failed = true;
    return result;
}

// INTEGER, INDEX and VDC INTEGER PRECISION: a minimum and a maximum, which
// nothing reading clear text consults.
int precision_txt()
{
    int32_t lo, hi;
    if (cgmReadIntegerTxt(rd(), &lo) || cgmReadIntegerTxt(rd(), &hi))
        return kCgmUnreadable;
    return cgmEndElementTxt(rd()) ? kCgmUnreadable : kCgmDone;
}

int realprec_txt()
{
    double lo, hi;
    int32_t digits;
    if (cgmReadRealTxt(rd(), &lo) || cgmReadRealTxt(rd(), &hi) || cgmReadIntegerTxt(rd(), &digits))
        return kCgmUnreadable;
    return cgmEndElementTxt(rd()) ? kCgmUnreadable : kCgmDone;
}

int scalemode_txt()
{
    int16_t mode;
    double factor;
    if (cgmReadEnumTxt(rd(), cgmWordsScaleMode, &mode) || cgmReadRealTxt(rd(), &factor) || cgmEndElementTxt(rd()))
        return kCgmUnreadable;
    return cgmScaleModeTail(mode, factor);
}

namespace {

// nx x ny colours between parentheses. The cells grow with the data read,
// so a count the file does not hold allocates nothing.
int readCellsTxt(int32_t nx, int32_t ny, std::vector<CgmColour>* cells, bool progress)
{
    if (!cgmCellCountOk(nx, ny) || cgmSkipParens(rd()))
        return kCgmUnreadable;
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            // Writers may bracket each row (or cell) in parentheses of its own.
            CgmColour c;
            if (cgmSkipParens(rd()) || cgmReadColourTxt(rd(), &c))
                return kCgmUnreadable;
            cells->push_back(c);
        }
        if (progress)
            cgmReportProgress();
    }
    return cgmSkipParens(rd()) ? kCgmUnreadable : kCgmDone;
}

}  // namespace

int cellarray_txt()
{
    CgmPoint p, q, r;
    int32_t nx, ny, precision;
    CgmReader& rr = rd();
    if (cgmReadPointTxt(rr, &p.x, &p.y) || cgmReadPointTxt(rr, &q.x, &q.y) || cgmReadPointTxt(rr, &r.x, &r.y) ||
        cgmReadIntegerTxt(rr, &nx) || cgmReadIntegerTxt(rr, &ny) || cgmReadIntegerTxt(rr, &precision))
        return kCgmUnreadable;
    std::vector<CgmColour> cells;
    if (readCellsTxt(nx, ny, &cells, true))
        return kCgmUnreadable;
    cgmResolveCells(cells);
    cellarray_act(p, q, r, nx, ny, precision, cells.data());
    return cgmEndElementTxt(rr) ? kCgmUnreadable : kCgmDone;
}

int pattable_txt()
{
    int32_t index, nx, ny, precision;
    CgmReader& r = rd();
    if (cgmReadIntegerTxt(r, &index) || cgmReadIntegerTxt(r, &nx) || cgmReadIntegerTxt(r, &ny) ||
        cgmReadIntegerTxt(r, &precision))
        return kCgmUnreadable;
    CgmPattern pattern{index, nx, ny, {}};
    if (readCellsTxt(nx, ny, &pattern.cells, false))
        return kCgmUnreadable;
    cgmStorePattern(std::move(pattern), true);
    return cgmEndElementTxt(r) ? kCgmUnreadable : kCgmDone;
}

// GDP: the id, then points separated by blanks until a comma announces the
// data record.
int gdp_txt()
{
    CgmReader& r = rd();
    int32_t id;
    if (cgmReadIntegerTxt(r, &id))
        return kCgmUnreadable;
    std::string record;
    int n = 0;
    for (;;) {
        // Separators and closing parentheses: a comma among them ends the points.
        std::string run;
        for (;;) {
            cgmSkipSeparators(r, &run);
            const int c = std::getc(r.file);
            if (c != ')') {
                if (c != EOF)
                    std::ungetc(c, r.file);
                break;
            }
        }
        if (run.find(',') != std::string::npos) {
            if (cgmReadStringTxt(r, &record))
                return kCgmUnreadable;
            break;
        }
        if (cgmEndElementTxt(r) == 0) {
            gdp_act(id, st().points.data(), n, record);
            return kCgmDone;
        }
        // Read without the point reader's trailing skip, which would pass the comma.
        CgmPoint* p = cgmPointsFor(n + 1);
        if (cgmSkipParens(r) || cgmReadVdcTxt(r, &p[n].x) || cgmReadVdcTxt(r, &p[n].y))
            return kCgmUnreadable;
        ++n;
    }
    gdp_act(id, st().points.data(), n, record);
    return cgmEndElementTxt(r) ? kCgmUnreadable : kCgmDone;
}
