// Pattern masks on text elements and on cells of "matrix" elements.
#include "kuxctl/pattern_mask.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include "kux/kux.h"
#include "kux/kux_private.h"
#include "kuxctl/pattern.h"

namespace {

// Function names the mask registers in kuxPatternMaskOpen and writes into ACTION; install compares
// the element's current action with them so that a second install does not save the mask itself as
// the action to chain to.
constexpr char kTextAction[] = "kuxmaskACTION";
constexpr char kCellAction[] = "kuxmaskMATACTION";
// Key code of backspace, compared in editCheck together with K_DEL to spot deletion of the last
// character.
constexpr int kBackspace = 8;

// Number patterns for installInt and installFloat; the signed forms, with an optional leading
// sign, are chosen only when min < 0.
constexpr char kIntPattern[] = "/d+";
constexpr char kSignedIntPattern[] = "[+/-]?/d+";
constexpr char kFloatPattern[] = "(/d+/.?/d*|/./d+)";
constexpr char kSignedFloatPattern[] = "[+/-]?(/d+/.?/d*|/./d+)";

using TextAction = int (*)(KuxElement*, int key, const char* text);
using CellAction = int (*)(KuxElement*, int key, int line, int column, int edit, const char* text);

// ---- Compiled patterns ------------------------------------------------------------

// Machines are immutable once compiled, so masks with the same pattern share
// one; none is freed while an element might still point at it.
struct MachineDeleter {
  // Frees each cached machine when the map holding it is destroyed at the end of the run.
  void operator()(KuxPatternMachine* m) const { kuxPatternFree(m); }
};
// Cache of compiled machines keyed by pattern text; being a function-local static it is built on
// first use, and no shown code erases from it, so machines stay valid for the raw pointers stored
// on elements.
std::map<std::string, std::unique_ptr<KuxPatternMachine, MachineDeleter>>& machines() {
  static std::map<std::string, std::unique_ptr<KuxPatternMachine, MachineDeleter>> m;
  return m;
}

// Returns the shared machine for a pattern, compiling it on first request. A pattern that fails to
// compile is not cached, so each later request compiles it again and returns NULL again.
const KuxPatternMachine* compiledPattern(const char* pattern) {
  auto found = machines().find(pattern);
  if (found != machines().end()) return found->second.get();
  KuxPatternMachine* m;
  if (kuxPatternCompile(pattern, &m) != 0) return nullptr;
  // Inserting with the pattern as key copies the text; reset hands ownership of the new machine to
  // the map.
  machines()[pattern].reset(m);
  return m;
}

// ---- Numbers -------------------------------------------------------------------------

enum class Read { kOk, kNone, kOutOfRange };

// Like "%d", but a number beyond the int range is reported, not wrapped.
Read readInt(const char* text, int* out) {
  *out = 0;
  if (!text) return Read::kNone;
  char* end;
  // strtol sets errno only on failure, so it is cleared first to tell a range error from a stale
  // value.
  errno = 0;
  // Trailing text is ignored, as with "%d": "12abc" reads 12 and "3:7" reads 3.
  long v = strtol(text, &end, 10);
  if (end == text) return Read::kNone;
  // Two routes to overflow: with a 32-bit long strtol reports ERANGE itself; with a 64-bit long
  // "3000000000" fits in long and is caught by the bounds.
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return Read::kOutOfRange;
  *out = int(v);
  return Read::kOk;
}

// Like "%lf" (limit DBL_MAX) or "%f" (limit FLT_MAX), with the same care.
Read readReal(const char* text, double limit, double* out) {
  *out = 0;
  if (!text) return Read::kNone;
  char* end;
  double v = strtod(text, &end);
  if (end == text) return Read::kNone;
  // strtod turns "1e400" into infinity and accepts "inf" and "nan"; these, and any finite value
  // beyond the limit such as "1e39" under FLT_MAX, are out of range and leave *out at 0.
  if (!std::isfinite(v) || std::fabs(v) > limit) return Read::kOutOfRange;
  *out = v;
  return Read::kOk;
}

// "%d:%d"; 0:0 when absent or unreadable.
void readPair(const char* text, int* a, int* b) {
  *a = *b = 0;
  if (!text) return;
  const char* colon = strchr(text, ':');
  if (!colon) return;
  int x, y;
  // Both halves must read: "3:7" gives 3 and 7, while "x:7" or "3" leave 0:0.
  if (readInt(text, &x) == Read::kOk && readInt(colon + 1, &y) == Read::kOk) {
    *a = x;
    *b = y;
  }
}

// ---- Attributes of one mask ------------------------------------------------------------

struct Mask {
  // The element carrying the attributes; matrix selects per-cell names, and line and column name
  // the cell, unused otherwise.
  KuxElement* element;
  bool matrix;
  int line, column;

  // For cell 2:3, "kuxmaskMASK" becomes "kuxmaskMASK2:3"; text elements use the base unchanged.
  std::string name(const char* base) const {
    return matrix ? base + std::to_string(line) + ":" + std::to_string(column) : base;
  }
  const char* get(const char* base) const { return KuxGetAttribute(element, name(base).c_str()); }
  void store(const char* base, const char* value) const {
    KuxStoreAttribute(element, name(base).c_str(), value);
  }
  // Only the exact text "YES" counts; a missing attribute, which install stores for false, reads
  // as no.
  bool yes(const char* base) const {
    const char* v = get(base);
    return v && strcmp(v, "YES") == 0;
  }
  // The value under test: VALUE, or the cell's "<line>:<column>".
  const char* value() const {
    if (!matrix) return KuxGetAttribute(element, "VALUE");
    return KuxGetAttribute(element, (std::to_string(line) + ":" + std::to_string(column)).c_str());
  }
};

// The element's type alone decides between text and cell naming, so the 0:0 passed for text
// elements has no effect.
Mask maskOf(KuxElement* e, int line, int column) {
  const char* type = KuxGetType(e);
  return {e, type && strcmp(type, "matrix") == 0, line, column};
}

// The mask's machine, compiled afresh when kuxmaskMASK changed; NULL when
// there is no mask or its pattern does not compile.
const KuxPatternMachine* machineOf(const Mask& m) {
  const char* pattern = m.get("kuxmaskMASK");
  if (!pattern) return nullptr;
  std::string machineName = m.name("kuxmaskInternalMachine");
  // The element remembers which pattern text its stored machine pointer came from; while
  // kuxmaskMASK still equals it, the pointer is reused without a cache lookup.
  const char* compiledFrom = kuxEnvGetAttribute(m.element, m.name("kuxmaskInternalMask").c_str());
  if (compiledFrom && strcmp(compiledFrom, pattern) == 0)
    return reinterpret_cast<const KuxPatternMachine*>(
        kuxEnvGetAttribute(m.element, machineName.c_str()));
  // Copied, as install does, so that the text compiled and the text recorded are the same while
  // attributes are written.
  std::string text = pattern;
  const KuxPatternMachine* machine = compiledPattern(text.c_str());
  // The machine pointer is kept as raw attribute data and the pattern text as a stored copy; a
  // pattern that fails to compile stores NULL.
  kuxEnvSetAttribute(m.element, machineName.c_str(), reinterpret_cast<const char*>(machine));
  kuxEnvStoreAttribute(m.element, m.name("kuxmaskInternalMask").c_str(), text.c_str());
  return machine;
}

// Reads the function pointer install saved, round-tripping it through uintptr_t because function
// and data pointers do not convert into each other directly.
KuxCallback formerAction(KuxElement* e) {
  return reinterpret_cast<KuxCallback>(
      reinterpret_cast<uintptr_t>(kuxEnvGetAttribute(e, "kuxmaskInternalOldACTION")));
}

int install(const Mask& m, const char* pattern, int autofill, int caseInsensitive) {
  // Nothing changes unless the element exists and the pattern compiles; the machine then sits in
  // the cache for machineOf below.
  if (!m.element || !pattern || !compiledPattern(pattern)) return 0;
  std::string text = pattern;  // the caller's text may be an attribute about to change
  const char* maskAction = m.matrix ? kCellAction : kTextAction;
  // Cells chain to the action named by "kux_matrix_app_action", text elements to ACTION.
  KuxCallback former = KuxGetFunction(KuxGetAttribute(m.element, m.matrix ? "kux_matrix_app_action" : "ACTION"));
  // Saved only when it is not already the mask's own action, so reinstalling keeps the first saved
  // action rather than making the mask call itself.
  if (former != KuxGetFunction(maskAction))
    kuxEnvSetAttribute(m.element, "kuxmaskInternalOldACTION",
                       reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(former)));
  KuxSetAttribute(m.element, "ACTION", maskAction);
  m.store("kuxmaskMASK", text.c_str());
  machineOf(m);
  // Clearing the type makes a plain mask that replaces a number mask skip the range check;
  // installInt and installFloat set it afterwards, and kuxmaskMIN and kuxmaskMAX stay unread
  // without a type.
  m.store("kuxmaskTYPE", nullptr);
  m.store("kuxmaskAUTOFILL", autofill ? "YES" : nullptr);
  m.store("kuxmaskCASE", caseInsensitive ? "YES" : nullptr);
  return 1;
}

int installInt(const Mask& m, int autofill, int min, int max) {
  if (!install(m, min < 0 ? kSignedIntPattern : kIntPattern, autofill, 0)) return 0;
  // Bounds are kept as decimal text and read back by inRange; min -5 stores "-5".
  m.store("kuxmaskMIN", std::to_string(min).c_str());
  m.store("kuxmaskMAX", std::to_string(max).c_str());
  m.store("kuxmaskTYPE", "I");
  return 1;
}

int installFloat(const Mask& m, int autofill, float min, float max) {
  if (!install(m, min < 0 ? kSignedFloatPattern : kFloatPattern, autofill, 0)) return 0;
  char bound[64];
  // "%f" writes six decimals, so 0.5f becomes "0.500000"; 64 bytes hold even -FLT_MAX, whose 39
  // integer digits with sign, point and decimals take 47.
  snprintf(bound, sizeof bound, "%f", double(min));
  m.store("kuxmaskMIN", bound);
  snprintf(bound, sizeof bound, "%f", double(max));
  m.store("kuxmaskMAX", bound);
  m.store("kuxmaskTYPE", "F");
  return 1;
}

// ---- Checks -------------------------------------------------------------------------------

// Is the text's number of the mask's type, and within kuxmaskMIN..kuxmaskMAX?
// Texts without a number count as 0, as "%d" and "%f" leave them.
bool inRange(const Mask& m, const char* text) {
  // Without a type every text is in range.
  const char* type = m.get("kuxmaskTYPE");
  if (type && strcmp(type, "I") == 0) {
    int min, max, v;
    readInt(m.get("kuxmaskMIN"), &min);
    readInt(m.get("kuxmaskMAX"), &max);
    // Only an out-of-range read refuses by itself; an empty or sign-only text reads as 0, so with
    // range -10..10 a lone "-" passes and the sign can be typed.
    return readInt(text, &v) != Read::kOutOfRange && v >= min && v <= max;
  }
  if (type && strcmp(type, "F") == 0) {
    double min, max, v;
    // Compared as float, so a bound written with six decimals and read back, such as "0.100000"
    // for 0.1f, equals the float the caller gave.
    readReal(m.get("kuxmaskMIN"), FLT_MAX, &min);
    readReal(m.get("kuxmaskMAX"), FLT_MAX, &max);
    return readReal(text, FLT_MAX, &v) != Read::kOutOfRange && float(v) >= float(min) &&
           float(v) <= float(max);
  }
  return true;
}

// The 0-based position before a 1-based one, kept inside a text.
int positionBefore(int position, int length) {
  // Computed in long so that position INT_MIN cannot overflow; in "abcd" caret 3 gives 2, caret 0
  // gives 0, caret 9 gives 4.
  return int(std::clamp(long(position) - 1, 0L, long(length)));
}

// Outcome of a check: accepted when the text matches or may still grow into a match, complete when
// it matches whole, filled when autofill appended characters.
struct Verdict {
  bool accepted = false;
  bool complete = false;
  bool filled = false;
};

bool acceptable(int result, const std::string& text) {
  // A match shorter than the text, such as only "12" of "12a", means the rest can never match and
  // the edit is refused.
  return result == KUX_PATTERN_PARTIAL || result == int(text.size());
}

// Matches the working text; on acceptance appends the fill.
bool matchAndFill(const KuxPatternMachine* machine, std::string* text, bool autofill,
                  bool caseInsensitive, Verdict* v) {
  std::string fill;
  int r = kuxPatternMatchLength(text->c_str(), machine, 0, nullptr, nullptr,
                                autofill ? &fill : nullptr, caseInsensitive);
  if (!acceptable(r, *text)) return false;
  v->accepted = true;
  // Completeness is judged on the text before the fill; filled is OR-ed so a verdict preset to
  // filled keeps it.
  v->complete = r == int(text->size());
  v->filled = v->filled || !fill.empty();
  *text += fill;
  return true;
}

// The edit check: is the text the edit would produce a match or the beginning
// of one? With autofill the fixed characters that must follow are appended.
Verdict editCheck(const Mask& m, int key, std::string* text, int edit) {
  Verdict v;
  const KuxPatternMachine* machine = machineOf(m);
  // No mask, or one whose pattern does not compile, lets every edit through unchanged.
  if (!machine) {
    v.accepted = true;
    return v;
  }
  bool autofill = m.yes("kuxmaskAUTOFILL");
  bool caseInsensitive = m.yes("kuxmaskCASE");
  // The text before the edit is read only for edits; textAction always passes 1.
  const char* value = edit ? KuxGetAttribute(m.element, "VALUE") : nullptr;
  std::string old = value ? value : "";
  int oldLength = int(old.size());
  // The edit position: the caret (1-based) before the edit, 0 when unknown.
  int caret;
  int p = readInt(KuxGetAttribute(m.element, "CARET"), &caret) == Read::kOk
              ? positionBefore(caret, oldLength)
              : 0;
  // Deleting the last character must not fill it in again.
  if ((key == kBackspace && p == oldLength) || (key == K_DEL && p == oldLength - 1))
    autofill = false;
  // First try: the whole new text, with any fill appended at its end.
  if (matchAndFill(machine, text, autofill, caseInsensitive, &v)) return v;
  // Without autofill, or for an edit at the end, the first try was the only way, so the refusal
  // stands.
  if (!autofill || p == oldLength) return v;

  // Retry an edit inside the text: fill after the part before the edit
  // position, then put the old rest back.
  int first, second;
  readPair(KuxGetAttribute(m.element, "SELECTION"), &first, &second);
  // With a selection the edit position is before its second end: "2:4" gives 3.
  if (first != second) p = positionBefore(second, oldLength);
  std::string tail = old.substr(size_t(p));
  // The new text ends with the old rest, so dropping that many characters leaves the part up to
  // the edit: old length 5, p 2 and new length 6 keep 3; the clamp covers edits that shrink the
  // text below the rest.
  long keep = long(text->size()) - (oldLength - p);
  text->resize(size_t(std::clamp(keep, 0L, long(text->size()))));
  Verdict head;
  // Without a fill after the head the retry would only repeat the first try.
  if (!matchAndFill(machine, text, true, caseInsensitive, &head) || !head.filled) return v;
  *text += tail;
  Verdict whole;
  // Preset so the result reports the fill made on the head, which makes maskAction write the text
  // back.
  whole.filled = true;
  if (!matchAndFill(machine, text, true, caseInsensitive, &whole)) return v;
  return whole;
}

int maskAction(KuxElement* e, int key, int line, int column, int edit, const char* newText) {
  // Without a new text the toolkit's default handling goes on untouched.
  if (!newText) return KUX_DEFAULT;
  Mask m = maskOf(e, line, column);
  std::string text = newText;
  Verdict v = editCheck(m, key, &text, edit);
  // A refused edit or a number out of range is ignored, so the text stays as it was.
  if (!v.accepted || !inRange(m, text.c_str())) return KUX_IGNORE;
  const char* type = m.get("kuxmaskTYPE");
  // Only masks without a number type write filled text back, setting VALUE and moving the caret
  // past its end (1-based, hence length + 1).
  if (v.filled && !type) {
    KuxStoreAttribute(e, "VALUE", text.c_str());
    KuxStoreAttribute(e, "CARET", std::to_string(text.size() + 1).c_str());
  }
  int result = KUX_DEFAULT;
  // The chained action sees the checked, possibly filled text, and its answer is returned; cells
  // get its six-argument form.
  if (KuxCallback former = formerAction(e)) {
    result = m.matrix ? KuxCallbackAs<CellAction>(former)(e, key, line, column, edit, text.c_str())
                      : KuxCallbackAs<TextAction>(former)(e, key, text.c_str());
  }
  // The match callback runs only for a complete match whose chained action returned KUX_DEFAULT or
  // is absent.
  if (result == KUX_DEFAULT && v.complete) {
    if (KuxCallback matched = KuxGetFunction(m.get("kuxmaskMATCH_CB"))) matched(e);
  }
  return result;
}

int textAction(KuxElement* e, int key, const char* newText) {
  // Text edits carry no cell, and edit 1 makes editCheck read the old VALUE.
  return maskAction(e, key, 0, 0, 1, newText);
}

int check(const Mask& m) {
  const KuxPatternMachine* machine = machineOf(m);
  const char* value = m.value();
  if (!machine || !value) return 1;
  // Copied before yes() and inRange read further attributes, as the getters share one buffer.
  std::string text = value;
  int r = kuxPatternMatchLength(text.c_str(), machine, 0, nullptr, nullptr, nullptr,
                                m.yes("kuxmaskCASE"));
  // Only a whole match counts here; a partial match, acceptable while typing, fails.
  return r == int(text.size()) && inRange(m, text.c_str()) ? 1 : 0;
}

int getText(const Mask& m, const char** text) {
  int verdict = check(m);
  if (text) *text = m.value();  // last, as getters share one buffer
  return verdict;
}

template <typename Number>
int getNumber(const Mask& m, Number* number, double limit) {
  // A null pointer returns 0 with nothing written; otherwise every failure leaves the number at 0.
  if (!number) return 0;
  *number = 0;
  const char* value = m.value();
  if (!value || !*value) return 0;
  // Copied before check, whose attribute reads can overwrite the value's buffer.
  std::string text = value;
  if (!check(m)) return 0;
  Read read;
  // int values go through readInt and ignore limit, for which callers pass 0; float and double
  // read through readReal with FLT_MAX or DBL_MAX.
  if constexpr (std::is_same_v<Number, int>) {
    read = readInt(text.c_str(), number);
  } else {
    double v;
    read = readReal(text.c_str(), limit, &v);
    *number = Number(v);
  }
  // A value the pattern accepts but that holds no number reads as kNone, leaves 0 and still
  // returns 1; only a number beyond its type returns 0.
  return read == Read::kOutOfRange ? 0 : 1;
}

}  // namespace

void kuxPatternMaskOpen() {
  // Must run before any mask acts, since install stores these names in ACTION and they are
  // resolved through KuxGetFunction.
  KuxSetFunction(kTextAction, KuxCallbackOf(textAction));
  KuxSetFunction(kCellAction, KuxCallbackOf(maskAction));
}

int KuxPatternMaskSet(KuxElement* e, const char* pattern, int autofill, int caseInsensitive) {
  // Text elements pass cell 0:0, which their attribute names ignore.
  return install(maskOf(e, 0, 0), pattern, autofill, caseInsensitive);
}
int KuxPatternMaskSetCell(KuxElement* e, const char* pattern, int autofill, int caseInsensitive,
                          int line, int column) {
  return install(maskOf(e, line, column), pattern, autofill, caseInsensitive);
}
int KuxPatternMaskSetInt(KuxElement* e, int autofill, int min, int max) {
  return installInt(maskOf(e, 0, 0), autofill, min, max);
}
int KuxPatternMaskSetCellInt(KuxElement* e, int autofill, int min, int max, int line, int column) {
  return installInt(maskOf(e, line, column), autofill, min, max);
}
int KuxPatternMaskSetFloat(KuxElement* e, int autofill, float min, float max) {
  return installFloat(maskOf(e, 0, 0), autofill, min, max);
}
int KuxPatternMaskSetCellFloat(KuxElement* e, int autofill, float min, float max, int line,
                               int column) {
  return installFloat(maskOf(e, line, column), autofill, min, max);
}

// A null element checks as acceptable, while the getters below return 0 for it.
int KuxPatternMaskCheck(KuxElement* e) { return e ? check(maskOf(e, 0, 0)) : 1; }
int KuxPatternMaskCheckCell(KuxElement* e, int line, int column) {
  return e ? check(maskOf(e, line, column)) : 1;
}

int KuxPatternMaskGetText(KuxElement* e, const char** text) {
  return e ? getText(maskOf(e, 0, 0), text) : 0;
}
int KuxPatternMaskGetCellText(KuxElement* e, const char** text, int line, int column) {
  return e ? getText(maskOf(e, line, column), text) : 0;
}

int KuxPatternMaskGetDouble(KuxElement* e, double* number) {
  return e ? getNumber(maskOf(e, 0, 0), number, DBL_MAX) : 0;
}
int KuxPatternMaskGetFloat(KuxElement* e, float* number) {
  return e ? getNumber(maskOf(e, 0, 0), number, FLT_MAX) : 0;
}
int KuxPatternMaskGetInt(KuxElement* e, int* number) {
  return e ? getNumber(maskOf(e, 0, 0), number, 0) : 0;
}
int KuxPatternMaskGetCellDouble(KuxElement* e, double* number, int line, int column) {
  return e ? getNumber(maskOf(e, line, column), number, DBL_MAX) : 0;
}
int KuxPatternMaskGetCellFloat(KuxElement* e, float* number, int line, int column) {
  return e ? getNumber(maskOf(e, line, column), number, FLT_MAX) : 0;
}
int KuxPatternMaskGetCellInt(KuxElement* e, int* number, int line, int column) {
  return e ? getNumber(maskOf(e, line, column), number, 0) : 0;
}
