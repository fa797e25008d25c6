// Pattern masks on text elements: before every edit the toolkit calls the
// element's ACTION with the text the edit would produce; the mask lets the
// edit happen when that text matches its pattern completely or is still the
// beginning of a match (kuxctl/pattern.h), and refuses it otherwise.
// Integer and float masks add a range, checked on every intermediate text.
//
// A mask lives in attributes of its element (the "matrix" class: of one cell,
// the names followed by "<line>:<column>"): kuxmaskMASK (the pattern; a
// changed one takes effect at the next check), kuxmaskTYPE ("I", "F" or
// none), kuxmaskMIN and kuxmaskMAX, kuxmaskAUTOFILL and kuxmaskCASE ("YES"),
// and kuxmaskMATCH_CB, the name of a callback (element) called after an
// accepted edit that makes the text a complete match. The element's former
// ACTION is chained: it sees the edits the mask accepts.
//
// Texts of any length are handled; a number outside the range of its type
// (int, float) is refused, never wrapped. Compiled patterns are shared by
// every mask with the same pattern text and live for the whole run.
#pragma once

struct KuxElement;

// Registers "kuxmaskACTION" and "kuxmaskMATACTION" (KuxControlsOpen calls it).
void kuxPatternMaskOpen();

// Install a mask: 1, or 0 when the pattern does not compile (then nothing
// changes). Integer masks use "[+/-]?/d+" (min < 0) or "/d+"; float masks
// "[+/-]?(/d+/.?/d*|/./d+)" or "(/d+/.?/d*|/./d+)"; both match with case.
int KuxPatternMaskSet(KuxElement* element, const char* pattern, int autofill, int caseInsensitive);
int KuxPatternMaskSetCell(KuxElement* element, const char* pattern, int autofill,
                          int caseInsensitive, int line, int column);
int KuxPatternMaskSetInt(KuxElement* element, int autofill, int min, int max);
int KuxPatternMaskSetCellInt(KuxElement* element, int autofill, int min, int max, int line,
                             int column);
int KuxPatternMaskSetFloat(KuxElement* element, int autofill, float min, float max);
int KuxPatternMaskSetCellFloat(KuxElement* element, int autofill, float min, float max, int line,
                               int column);

// 1 when the value (VALUE, or the cell's "<line>:<column>") is acceptable: no
// mask, no value, or a complete match within the range; else 0.
int KuxPatternMaskCheck(KuxElement* element);
int KuxPatternMaskCheckCell(KuxElement* element, int line, int column);

// Hand out the value (the toolkit's text, valid until the next getter) and
// return the check's verdict.
int KuxPatternMaskGetText(KuxElement* element, const char** text);
int KuxPatternMaskGetCellText(KuxElement* element, const char** text, int line, int column);

// Set the number to 0; return 0 when the value is missing, empty, fails the
// check or lies outside the number's type; else convert it and return 1.
int KuxPatternMaskGetDouble(KuxElement* element, double* number);
int KuxPatternMaskGetFloat(KuxElement* element, float* number);
int KuxPatternMaskGetInt(KuxElement* element, int* number);
int KuxPatternMaskGetCellDouble(KuxElement* element, double* number, int line, int column);
int KuxPatternMaskGetCellFloat(KuxElement* element, float* number, int line, int column);
int KuxPatternMaskGetCellInt(KuxElement* element, int* number, int line, int column);
