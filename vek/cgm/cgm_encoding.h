// What the binary (ISO 8632-3) and clear-text (ISO 8632-4) encodings share
// between the metafile readers and the writer: precision codes and their
// widths, the conversions of reals, VDC and colour components, the element
// names and keywords, and the enumeration word lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Element header word: class in bits 15-12, id in bits 11-5, length in 4-0.
// The length 31 announces the long form, a partition word with the
// continuation flag in bit 15 and the partition length in bits 14-0.
constexpr int kCgmLongForm = 31;
constexpr unsigned kCgmContinuation = 0x8000;
constexpr unsigned kCgmPartitionLengthMask = 0x7fff;
// The writer closes partitions at an even length, so only the last partition
// of an element ever needs a pad byte.
constexpr int kCgmMaxPartition = 32766;
// Binary strings: a count byte below this, else this byte and 16-bit counts.
constexpr int kCgmLongStringMark = 255;
// Characters in one piece of a long binary string. A piece beyond this is
// written as a continued string.
constexpr int kCgmMaxStringPiece = 32763;

// Integer, index, colour and colour-index precision codes 0..3 stand for
// 8, 16, 24 and 32 bits. Returns -1 for any other width.
int cgmPrecisionCodeOfBits(long bits);
inline int cgmBytesOfPrecision(int code) { return code + 1; }

// Real and VDC real precision codes.
enum CgmRealCode { kCgmFloat32 = 0, kCgmFloat64 = 1, kCgmFixed32 = 2, kCgmFixed64 = 3 };

struct CgmRealPrecision {
    int form;            // 0 floating point, 1 fixed point
    int wholeBits;       // exponent bits (floating) or whole-part bits (fixed)
    int fractionBits;
    int digits;          // significant decimal digits, for clear text
    double minimum;
    double maximum;
};
extern const CgmRealPrecision cgmRealPrecisions[4];
inline int cgmBytesOfReal(int code) {
    return (cgmRealPrecisions[code].wholeBits + cgmRealPrecisions[code].fractionBits) / 8;
}
// The real code of a (form, whole bits, fraction bits) triple, -1 if none.
int cgmRealCodeOfTriple(long form, long wholeBits, long fractionBits);

// Signed range of integers of 1 to 4 bytes (8: the range of int64_t).
struct CgmIntegerRange { int64_t minimum, maximum; };
CgmIntegerRange cgmIntegerRange(int bytes);

// Fixed-point reals: a signed whole part and an unsigned fraction of 16 or
// 32 bits. Values outside the representable range are clamped.
void cgmFixedFromReal(double value, int fractionBits, int64_t* whole, uint64_t* fraction);
double cgmRealFromFixed(int64_t whole, uint64_t fraction, int fractionBits);

// An integer VDC of the given byte width: clamped to the signed range of the
// width, then rounded toward zero (NaN gives 0).
int64_t cgmIntegerVdc(double value, int bytes);
// A colour component from 0 to 1 as an integer of the given bit width:
// c x (2^bits - 1) rounded toward zero, clamped to the width.
uint32_t cgmComponentValue(double component, int bits);

// Element names as the writer writes them ("BEG_PIC"), by class and id; null
// where the version-1 set has no element.
const char* cgmElementName(int elementClass, int id);
// The reader's form of a keyword or enumeration word: without "_" and "$",
// lower case.
std::string cgmNormaliseKeyword(std::string_view word);
// The class and id of a normalised keyword ("begpic" -> 0, 3). False for a
// keyword of no version-1 element (also for the incremental forms).
bool cgmFindElement(std::string_view keyword, int* elementClass, int* id);

// Enumeration word lists: the word at position k stands for the value k.
struct CgmWordList {
    const char* const* words;
    int count;
};
// Lists as the writer writes them and the reader reads them. The reader
// compares normalised words, so one list serves both.
extern const CgmWordList cgmWordsVdcType;
extern const CgmWordList cgmWordsScaleMode;
extern const CgmWordList cgmWordsColourMode;
extern const CgmWordList cgmWordsWidthMode;
extern const CgmWordList cgmWordsOnOff;
extern const CgmWordList cgmWordsFinalFlag;
extern const CgmWordList cgmWordsEdgeFlag;
extern const CgmWordList cgmWordsArcClosure;
extern const CgmWordList cgmWordsTextPrecision;
extern const CgmWordList cgmWordsTextPath;
extern const CgmWordList cgmWordsHorizontalAlign;
extern const CgmWordList cgmWordsVerticalAlign;
extern const CgmWordList cgmWordsInteriorStyle;
extern const CgmWordList cgmWordsAsfType;
extern const CgmWordList cgmWordsAsfValue;
extern const CgmWordList cgmWordsMessageAction;
extern const CgmWordList cgmWordsCharSetType;
extern const CgmWordList cgmWordsCharCoding;
// The word of a value, or "" outside the list.
const char* cgmWord(const CgmWordList& list, int value);
