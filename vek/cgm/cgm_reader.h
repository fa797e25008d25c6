// Reading metafile elements: the binary framing and typed reader primitives
// (ISO 8632-3) and the clear-text token readers (ISO 8632-4).
//
// All of it works on one CgmReader record, which the interpreter's play
// state holds. The binary primitives never touch the file: they take bytes
// from the element's data at elementPos and fail, leaving their result
// unchanged, when the data is used up. The clear-text readers read straight
// from the file.
//
// Every function returns 0 on success and 1 on failure. A binary primitive
// that fails leaves its result and the read position unchanged.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "vek/cgm/cgm_encoding.h"

// A colour as read: red, green and blue in direct mode; the colour index in
// red in indexed mode.
struct CgmColour {
    uint32_t red = 0, green = 0, blue = 0;
};

// The reading state of a play. Precisions are precision codes (see
// cgm_encoding.h); each play starts them at the ISO 8632-3 defaults.
struct CgmReader {
    FILE* file = nullptr;
    // Parameter data of the current binary element. It only grows, to the
    // longest element seen; its size is the element capacity.
    std::vector<uint8_t> elementData = std::vector<uint8_t>(kInitialCapacity);
    int elementLength = 0;
    int elementPos = 0;
    int bitPos = 0;          // bit position in the current packed byte, 0 to 8
    int elementClass = 0;    // of the element last framed
    int elementId = 0;

    int vdcType = 0;                   // 0 integer, 1 real
    int colourSelectionMode = 0;       // 0 indexed, 1 direct
    int integerPrecision = 1;
    int realPrecision = kCgmFixed32;
    int indexPrecision = 1;
    int colourPrecision = 0;
    int colourIndexPrecision = 0;
    int vdcIntegerPrecision = 1;
    int vdcRealPrecision = kCgmFixed32;

    static constexpr int kInitialCapacity = 1024;
};

// Sets the precisions, VDC type and colour selection mode to the defaults
// of ISO 8632-3 and empties the element.
void cgmResetReader(CgmReader& r);

// --- Binary --------------------------------------------------------------

// Reads the next element's header and all its partitions into elementData
// (steps 1 and 2 of reading a binary element): sets elementClass, elementId,
// elementLength and elementPos = 0. Fails when the previous element was not
// used up (elementPos != elementLength), at end of file, and when the file
// ends inside the element.
int cgmReadElementData(CgmReader& r);

int cgmReadByte(CgmReader& r, uint8_t* value);
int cgmReadInt8(CgmReader& r, uint32_t* bits);
int cgmReadInt16(CgmReader& r, uint32_t* bits);
int cgmReadInt24(CgmReader& r, uint32_t* bits);
int cgmReadInt32(CgmReader& r, uint32_t* bits);
int cgmReadUInt8(CgmReader& r, uint32_t* value);
int cgmReadUInt16(CgmReader& r, uint32_t* value);
int cgmReadUInt24(CgmReader& r, uint32_t* value);
int cgmReadUInt32(CgmReader& r, uint32_t* value);
int cgmReadFloat32(CgmReader& r, double* value);
int cgmReadFloat64(CgmReader& r, double* value);
int cgmReadFixed32(CgmReader& r, double* value);
int cgmReadFixed64(CgmReader& r, double* value);

int cgmReadInteger(CgmReader& r, int32_t* value);
int cgmReadUnsigned(CgmReader& r, uint32_t* value);
int cgmReadIndex(CgmReader& r, int32_t* value);
int cgmReadEnum(CgmReader& r, int16_t* value);
int cgmReadReal(CgmReader& r, double* value);
int cgmReadVdc(CgmReader& r, double* value);
int cgmReadPoint(CgmReader& r, double* x, double* y);
int cgmReadColourIndex(CgmReader& r, uint32_t* value);
int cgmReadColourComponent(CgmReader& r, uint32_t* value);
int cgmReadDirectColour(CgmReader& r, CgmColour* colour);
int cgmReadColour(CgmReader& r, CgmColour* colour);
// A string; the pieces of a continued string are joined.
int cgmReadString(CgmReader& r, std::string* text);

// Packed cell values: the next 1, 2 or 4 bits, most significant first.
int cgmReadBit1(CgmReader& r, uint32_t* value);
int cgmReadBits2(CgmReader& r, uint32_t* value);
int cgmReadBits4(CgmReader& r, uint32_t* value);
// Cell values at a local colour precision of 1, 2, 4, 8, 16, 24 or 32 bits;
// 0 is the precision in force. Any other precision fails.
int cgmReadCellIndex(CgmReader& r, int localPrecision, uint32_t* value);
int cgmReadCellComponent(CgmReader& r, int localPrecision, uint32_t* value);
int cgmReadCellDirect(CgmReader& r, int localPrecision, CgmColour* colour);
int cgmReadCellColour(CgmReader& r, int localPrecision, CgmColour* colour);

// --- Clear text ----------------------------------------------------------

// Each token reader first skips separators and comments.
int cgmSkipSeparators(CgmReader& r, std::string* run);
int cgmSkipComments(CgmReader& r);
int cgmSkipParens(CgmReader& r);
// The element keyword, normalised (cgmNormaliseKeyword). Fails at end of file.
int cgmReadKeywordTxt(CgmReader& r, std::string* keyword);
int cgmReadIntegerTxt(CgmReader& r, int32_t* value);
int cgmReadRealTxt(CgmReader& r, double* value);
int cgmReadVdcTxt(CgmReader& r, double* value);
int cgmReadPointTxt(CgmReader& r, double* x, double* y);
int cgmReadColourTxt(CgmReader& r, CgmColour* colour);
int cgmReadStringTxt(CgmReader& r, std::string* text);
// The position of the word read in the list (compared normalised).
int cgmReadEnumTxt(CgmReader& r, const CgmWordList& words, int16_t* value);
// Consumes the element terminator, ";" or "/"; fails, consuming nothing of
// what follows the separators and comments, when another token comes.
int cgmEndElementTxt(CgmReader& r);
// Passes over the rest of an element up to and including its terminator,
// reading strings and comments whole. Fails at end of file.
int cgmSkipElementTxt(CgmReader& r);
void cgmLowerCase(std::string& text);
