// Fuzzes the clear-text token readers. The first byte chooses the VDC type
// and colour selection mode; then each element's keyword is read and its
// parameters with token readers chosen by the keyword, passing the element
// over to its terminator when one fails.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "vek/cgm/cgm_reader.h"

namespace {

const CgmWordList* const kWordLists[] = {&cgmWordsOnOff, &cgmWordsFinalFlag, &cgmWordsVerticalAlign, &cgmWordsAsfType};

// Reads one token with reader k; nonzero on failure.
int readWith(CgmReader& r, int k)
{
    int32_t i;
    double x, y;
    CgmColour c;
    std::string s;
    int16_t e;
    switch (k) {
    case 0: return cgmReadIntegerTxt(r, &i);
    case 1: return cgmReadRealTxt(r, &x);
    case 2: return cgmReadVdcTxt(r, &x);
    case 3: return cgmReadPointTxt(r, &x, &y);
    case 4: return cgmReadColourTxt(r, &c);
    case 5: return cgmReadStringTxt(r, &s);
    case 6: return cgmSkipParens(r);
    case 7: return cgmSkipSeparators(r, &s) || cgmSkipComments(r);
    default: return cgmReadEnumTxt(r, *kWordLists[k - 8], &e);
    }
}

constexpr int kReaders = 12;
// Tokens read in one element before it is passed over.
constexpr int kMaxTokens = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "r");
    if (!file)
        return 0;
    CgmReader r;
    r.file = file;
    r.vdcType = data[0] & 1;
    r.colourSelectionMode = data[0] >> 1 & 1;
    std::string keyword;
    while (cgmReadKeywordTxt(r, &keyword) == 0) {
        int elementClass, id;
        cgmFindElement(keyword, &elementClass, &id);
        size_t hash = std::hash<std::string>{}(keyword);
        int tokens = 0;
        bool ended = false;
        while (!ended && tokens++ < kMaxTokens) {
            if (cgmEndElementTxt(r) == 0)
                ended = true;
            else if (readWith(r, static_cast<int>(hash++ % kReaders)) != 0)
                break;
        }
        if (!ended && cgmSkipElementTxt(r) != 0)
            break;
    }
    std::fclose(file);
    return 0;
}
