// Attributes: setting, storing, inheritance, readings, attribute strings,
// colours and the global attributes.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kux/kux_driver.h"
#include "kux/kux_private.h"

namespace {

// Longest text KuxStoreAttributeF keeps; longer results are cut here so a
// runaway format can never exhaust memory.
constexpr size_t kFormatMax = 1 << 20;
// Characters kept of one word of an attribute string.
constexpr size_t kTokenMax = 255;

// Element that holds the global attributes. KuxGetGlobal returns null while it is unset, that is,
// before kuxGlobalEnvInit or after kuxGlobalEnvFinish.
KuxElement* globalElement = nullptr;

// Records in e->byReference which names hold a pointer the caller owns rather than a stored copy.
// The table is made on the first such name. Storing a copy, or setting null, drops the name again.
// kuxAttributesToString uses this table to skip those values.
void markReference(KuxElement* e, const char* name, bool byReference) {
  if (byReference) {
    if (!e->byReference) e->byReference = kuxTableCreate(KUX_KEY_STRING);
    kuxTableSet(e->byReference, name, e, KUX_VALUE_POINTER);
  } else if (e->byReference) {
    kuxTableRemove(e->byReference, name);
  }
}

bool equalsNoCase(const char* a, const char* b) { return kuxStrCaseCmp(a, b) == 0; }

// If the element has a native control and the driver does not keep this name, the table entry is
// written as null, replacing any earlier value. The class hook still receives the caller's value.
// The copy flag decides between storing a string copy and keeping the caller's pointer.
void setOrStore(KuxElement* e, const char* name, const char* value, bool copy) {
  if (!e || !name) return;
  // A value the driver keeps in its control alone leaves no table entry.
  const char* kept = value;
  if (value && e->nativeHandle && !kuxDriver().keepsAttribute(e, name)) kept = nullptr;
  if (copy)
    kuxEnvStoreAttribute(e, name, kept);
  else
    kuxEnvSetAttribute(e, name, kept);
  kuxClassSetAttr(e, name, value);  // as the caller gave it
}

}  // namespace

void kuxEnvSetAttribute(KuxElement* e, const char* name, const char* value) {
  if (!e || !name) return;
  kuxTableSet(e->env, name, value, KUX_VALUE_POINTER);
  markReference(e, name, value != nullptr);
}

void kuxEnvStoreAttribute(KuxElement* e, const char* name, const char* value) {
  if (!e || !name) return;
  kuxTableSet(e->env, name, value, KUX_VALUE_STRING);
  markReference(e, name, false);
}

// Inheritable names walk up the parent chain, and the first element with an entry wins. Own-only
// names such as TITLE are looked up on e alone.
const char* kuxEnvGetAttribute(KuxElement* e, const char* name) {
  if (!e || !name) return nullptr;
  bool inherited = kuxIsInheritable(name);
  for (; e; e = inherited ? e->parent : nullptr) {
    if (void* v = kuxTableGet(e->env, name)) return static_cast<const char*>(v);
  }
  return nullptr;
}

void KuxSetAttribute(KuxElement* e, const char* name, const char* value) {
  setOrStore(e, name, value, false);
}

void KuxStoreAttribute(KuxElement* e, const char* name, const char* value) {
  setOrStore(e, name, value, true);
}

// The text is formatted into 256 bytes first, and n is the full length it needs. Example: a
// 300-character result gives n = 300, which does not fit, so the arguments are formatted again
// into a 301-byte buffer. That second pass needs va_start again, because the first list has been
// consumed. Results longer than kFormatMax are cut to kFormatMax characters.
void KuxStoreAttributeF(KuxElement* e, const char* name, const char* format, ...) {
  if (!e || !name || !format) return;
  char small[256];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) return;
  if (size_t(n) < sizeof small) {
    KuxStoreAttribute(e, name, small);
    return;
  }
  size_t length = size_t(n) < kFormatMax ? size_t(n) : kFormatMax;
  std::vector<char> big(length + 1);
  va_start(args, format);
  vsnprintf(big.data(), big.size(), format, args);
  va_end(args);
  KuxStoreAttribute(e, name, big.data());
}

// The class's live value comes first, then the element's table with inheritance, then the class
// default.
const char* KuxGetAttribute(KuxElement* e, const char* name) {
  if (!e || !name) return nullptr;
  if (const char* live = kuxClassGetAttr(e, name)) return live;
  if (const char* v = kuxEnvGetAttribute(e, name)) return v;
  return kuxClassGetDefaultAttr(e, name);
}

// A leading integer wins, so "12px" gives 12. Otherwise only the exact, case-sensitive "YES" or
// "ON" gives 1; anything else, or a missing attribute, gives 0.
int KuxGetInt(KuxElement* e, const char* name) {
  const char* v = KuxGetAttribute(e, name);
  if (!v) return 0;
  int n = 0;
  if (sscanf(v, "%d", &n) == 1) return n;
  return strcmp(v, "YES") == 0 || strcmp(v, "ON") == 0;
}

// Missing and non-numeric values both give 0, so 0 cannot tell them apart.
float KuxGetFloat(KuxElement* e, const char* name) {
  const char* v = KuxGetAttribute(e, name);
  float f = 0;
  if (!v || sscanf(v, "%f", &f) != 1) return 0;
  return f;
}

int KuxGetRGB(KuxElement* e, const char* name, int* red, int* green, int* blue) {
  return kuxColorParse(KuxGetAttribute(e, name), red, green, blue);
}

// Returns -1 for a missing or unrecognised value; the words are matched without regard to case.
int kuxGetBoolean(KuxElement* e, const char* name) {
  const char* v = KuxGetAttribute(e, name);
  if (!v) return -1;
  if (equalsNoCase(v, "NO") || equalsNoCase(v, "OFF")) return 0;
  if (equalsNoCase(v, "YES") || equalsNoCase(v, "ON")) return 1;
  return -1;
}

// TRANSPARENT writes 255 to all three outputs yet returns 0. Three integers are taken as they
// stand. Any other text must name a colour element, whose components are read from that element's
// attributes under the keys below, a missing one giving 0. Null text, an unknown name or a
// non-colour element return 0 and leave the outputs untouched.
int kuxColorParse(const char* text, int* red, int* green, int* blue) {
  if (!text) return 0;
  if (strcmp(text, "TRANSPARENT") == 0) {
    *red = *green = *blue = 255;
    return 0;
  }
  int r, g, b;
  if (sscanf(text, "%d %d %d", &r, &g, &b) == 3) {
    *red = r;
    *green = g;
    *blue = b;
    return 1;
  }
  KuxElement* color = KuxGetHandle(text);
  if (!color || color->kind != kuxKindColor) return 0;
  auto component = [&](const char* attribute) {
    int n = 0;
    const char* v = KuxGetAttribute(color, attribute);
    if (v) sscanf(v, "%d", &n);
    return n;
  };
  *red = component("255 0 0");
  *green = component("0 255 0");
  *blue = component("0 0 255");
  return 1;
}

// A null name counts as inheritable. The own-only list is matched without regard to case.
int kuxIsInheritable(const char* name) {
  if (!name) return 1;
  static const char* const kOwnOnly[] = {"SIZE", "RASTERSIZE", "X", "Y",
                                         "VALUE", "TITLE", "ALIGNMENT"};
  for (const char* own : kOwnOnly)
    if (equalsNoCase(name, own)) return 0;
  return 1;
}

// Equality ignores case, but the sign comes from the original bytes as signed chars. Example: "a"
// against "B" differ once lowered, and 'a' (97) is above 'B' (66), so the result is 1.
int kuxStrCaseCmp(const char* a, const char* b) {
  for (size_t i = 0;; ++i) {
    int la = tolower(static_cast<unsigned char>(a[i]));
    int lb = tolower(static_cast<unsigned char>(b[i]));
    if (la != lb) return static_cast<signed char>(a[i]) > static_cast<signed char>(b[i]) ? 1 : -1;
    if (!a[i]) return 0;
  }
}

// The listing is built in one static string, so each call overwrites the text the previous call
// returned. It reads name="value" pairs separated by commas, and the values come through
// KuxGetAttribute.
const char* kuxAttributesToString(KuxElement* e) {
  static std::string listing;
  if (!e || !e->env) return nullptr;
  listing.clear();
  for (void* k = kuxTableNext(e->env, nullptr); k; k = kuxTableNext(e->env, k)) {
    const char* name = static_cast<const char*>(k);
    // Values held by reference may be records or handles, never safe to print;
    // WID is the native handle itself whatever the table holds.
    if (e->byReference && kuxTableGet(e->byReference, name)) continue;
    if (equalsNoCase(name, "WID")) continue;
    const char* value = KuxGetAttribute(e, name);
    if (!value) continue;
    if (!listing.empty()) listing += ',';
    listing += name;
    listing += "=\"";
    listing += value;
    listing += '"';
  }
  return listing.c_str();
}

// Reads e's own table directly, with no inheritance or class value. A missing or non-numeric entry
// gives 0.
static int envNumber(KuxTable* env, const char* name) {
  int n = 0;
  const char* v = static_cast<const char*>(kuxTableGet(env, name));
  if (v) sscanf(v, "%d", &n);
  return n;
}
int kuxEnvGetWidth(KuxTable* env) { return envNumber(env, "WIDTH"); }
int kuxEnvGetHeight(KuxTable* env) { return envNumber(env, "HEIGHT"); }

// ---- Attribute strings --------------------------------------------------------

namespace {

enum Token { kEnd, kComma, kEquals, kWord };

struct PairLexer {
  const char* at;
  std::string word;

  // Control characters, space, DEL and bytes of 128 and above are skipped between tokens.
  // stopsWord does not end a word at bytes of 128 and above, so they can appear inside an unquoted
  // word.
  static bool blank(unsigned char c) { return c <= ' ' || c >= 128 || c == 127; }
  static bool stopsWord(char c) {
    return c == '=' || c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' ||
           c == '\f' || c == '\v';
  }
  // Characters past kTokenMax are still consumed but dropped.
  void keep(char c) {
    if (word.size() < kTokenMax) word += c;
  }

  // A quoted word runs to the next quote, with no escapes. An unclosed quote takes the rest of the
  // string.
  Token next() {
    while (*at && blank(static_cast<unsigned char>(*at))) ++at;
    if (!*at) return kEnd;
    char c = *at++;
    if (c == ',') return kComma;
    if (c == '=') return kEquals;
    word.clear();
    if (c == '"') {
      while (*at && *at != '"') keep(*at++);
      if (*at == '"') ++at;
      return kWord;
    }
    keep(c);
    while (*at && !stopsWord(*at)) keep(*at++);
    return kWord;
  }
};

}  // namespace

// A pair is committed at each comma and at the end. A later word replaces an earlier one within
// the same pair. For example, "A=1,B" stores A as "1" and B with a null value, and "=x" with no
// name is dropped. The class receives the table's stored copy, and there is no driver
// keepsAttribute check here.
KuxElement* KuxSetAttributes(KuxElement* e, const char* pairs) {
  if (!e || !pairs) return e;
  PairLexer lexer{pairs, {}};
  std::string name, value;
  bool haveName = false, haveValue = false, afterEquals = false;
  for (;;) {
    Token t = lexer.next();
    if (t == kWord) {
      if (afterEquals) {
        value = lexer.word;
        haveValue = true;
      } else {
        name = lexer.word;
        haveName = true;
      }
    } else if (t == kEquals) {
      afterEquals = true;
    } else {
      if (haveName) {
        kuxEnvStoreAttribute(e, name.c_str(), haveValue ? value.c_str() : nullptr);
        kuxClassSetAttr(e, name.c_str(),
                        static_cast<const char*>(kuxTableGet(e->env, name.c_str())));
      }
      haveName = haveValue = afterEquals = false;
      if (t == kEnd) break;
    }
  }
  return e;
}

// ---- Global attributes ----------------------------------------------------------

void kuxGlobalEnvInit() {
  // Calling this again keeps the existing element.
  if (!globalElement) globalElement = KuxUser();
}

void kuxGlobalEnvFinish() {
  KuxDestroy(globalElement);
  globalElement = nullptr;
}

// Unlike KuxStoreGlobal, this also hands the pair to the driver's setCursorPos.
void KuxSetGlobal(const char* name, const char* value) {
  KuxSetAttribute(globalElement, name, value);
  kuxDriver().setCursorPos(name, value);
}

void KuxStoreGlobal(const char* name, const char* value) {
  KuxStoreAttribute(globalElement, name, value);
}

// Falls back to the driver's getCursorPos when no global attribute exists under the name.
const char* KuxGetGlobal(const char* name) {
  if (!name || !globalElement) return nullptr;
  if (const char* v = KuxGetAttribute(globalElement, name)) return v;
  return kuxDriver().getCursorPos(name);
}
