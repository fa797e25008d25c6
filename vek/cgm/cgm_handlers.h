// Element handlers, private to the interpreter. Most elements read the same
// parameters in both encodings, so one handler serves both: it reads through
// a CgmSource, the table of parameter readers of the encoding being played.
#pragma once

#include <string>

#include "vek/cgm/cgm_play.h"

struct CgmSource {
    int (*index)(int32_t* value);
    int (*real)(double* value);
    int (*vdc)(double* value);
    int (*point)(CgmPoint* point);
    int (*colour)(CgmColour* colour);
    int (*directColour)(CgmColour* colour);
    int (*colourIndex)(uint32_t* value);
    int (*enumeration)(const CgmWordList& words, int16_t* value);
    int (*string)(std::string* text);
    // Whether another list item follows: binary, at least `bytes` bytes of
    // the element remain; clear text, no terminator comes (one is consumed).
    bool (*more)(int bytes);
    // The element's end: the clear-text terminator; nothing in binary.
    int (*end)();
    // Points until the element ends, into the point buffer.
    int (*points)(int* n);
};

extern const CgmSource cgmSourceBin;
extern const CgmSource cgmSourceTxt;
const CgmSource& cgmSource();

// Handler results.
enum : int { kCgmDone = 0, kCgmUnreadable = 1, kCgmStop = -1 };
using CgmHandler = int (*)();

// The handler of a binary element, null when it has none.
CgmHandler cgmHandlerBin(int elementClass, int id);
// The handler of a normalised clear-text keyword, null when it has none.
CgmHandler cgmHandlerTxt(const std::string& keyword);

// Handlers whose reading differs by encoding (cgm_handlers_bin.cpp,
// cgm_handlers_txt.cpp).
int begmfdefaults_bin();
int precision_bin();
int realprec_bin();
int vdcintegerprec_bin();
int vdcrealprec_bin();
int scalemode_bin();
int cellarray_bin();
int pattable_bin();
int gdp_bin();
int precision_txt();
int realprec_txt();
int scalemode_txt();
int cellarray_txt();
int pattable_txt();
int gdp_txt();
// Shared tails of those handlers.
int cgmScaleModeTail(int mode, double factor);
// Resolves indexed cells through the colour table.
void cgmResolveCells(std::vector<CgmColour>& cells);
void cgmStorePattern(CgmPattern pattern, bool replace);
// Cells of a cell array or pattern: at least 1 x 1 and at most kCgmMaxCells.
bool cgmCellCountOk(int32_t nx, int32_t ny);
// Points until the element ends, one point reader call each.
int cgmReadPointList(int* n);
// The point buffer, grown (doubled) to hold at least n points.
CgmPoint* cgmPointsFor(std::size_t n);
