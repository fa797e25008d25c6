// The lexer of Fyr, the toolkit's description language, and its keyword
// table of registered class names.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kux/kux_private.h"

namespace {

// Characters of the error message proper (the "given text" of error 5).
constexpr int kMessageMax = 255;

// Turns a Fyr file into tokens for a parser that pulls them one at a time: fyrOpen resets the
// single global lexer state and reads the first token, fyrNextToken reads each next one, and the
// getters expose the current token's text, kind and class until then. Characters pass through
// fyrGetChar, which resolves backslash escapes and returns one put-back character first. Quoted
// strings and bracketed attribute lists are read whole; anything else is read as a name and
// classed as a built-in kind, a registered class or an identifier. fyrError formats the message
// with file and line and stores its code as pending, so fyrNextToken returns it.
struct Lexer {
  std::string fileName;
  FILE* file = nullptr;
  int line = 0;
  int token = 0;
  std::string text;  // at most FYR_TOKEN_MAX characters
  const char* kind = kuxKindUnknown;
  KuxClass* elementClass = nullptr;
  std::string errorText;
  int pending = 0;  // error raised while reading the current token
  int pushed = -2;  // put-back character, -2 when none
  bool pushedEscaped = false;
  bool escaped = false;  // the last character came from an escape
};

Lexer lx;
// Registered class names in lowercase, mapped to their KuxClass; while it is NULL only built-in
// kinds are recognised.
KuxTable* keywords = nullptr;

struct KindWord {
  const char* word;
  const char* kind;
};
// Built-in words are checked before registered classes, so a class registered under one of these
// words is never reached by the lexer.
const KindWord kKindWords[] = {
    {"user", kuxKindUser},       {"color", kuxKindColor},         {"image", kuxKindImage},
    {"button", kuxKindButton},   {"canvas", kuxKindCanvas},       {"dialog", kuxKindDialog},
    {"fill", kuxKindFill},       {"frame", kuxKindFrame},         {"hbox", kuxKindHbox},
    {"item", kuxKindItem},       {"hotkeys", kuxKindKeyAction},   {"label", kuxKindLabel},
    {"list", kuxKindList},       {"menu", kuxKindMenu},           {"radio", kuxKindRadio},
    {"separator", kuxKindSeparator}, {"submenu", kuxKindSubmenu}, {"text", kuxKindText},
    {"multiline", kuxKindMultiLine}, {"toggle", kuxKindToggle},   {"vbox", kuxKindVbox},
    {"zbox", kuxKindZbox},
};

// Lowers only A to Z, so a name gives the same key whatever the locale.
std::string lowerAscii(const char* s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Characters past FYR_TOKEN_MAX are dropped while the token is still read to its end, so a long
// string is cut short rather than split.
void keep(char c) {
  if (lx.text.size() < FYR_TOKEN_MAX) lx.text += c;
}

// A backslash takes the next character literally and marks it escaped, so an escaped quote or
// bracket does not end a token; "\n" becomes a newline. Lines are counted on raw newlines only, so
// a put-back newline is not counted twice.
int fyrGetChar() {
  if (lx.pushed != -2) {
    int c = lx.pushed;
    lx.escaped = lx.pushedEscaped;
    lx.pushed = -2;
    return c;
  }
  lx.escaped = false;
  int c = lx.file ? fgetc(lx.file) : EOF;
  if (c == EOF) return -1;
  if (c == '\n') ++lx.line;
  if (c != '\\') return c;
  c = fgetc(lx.file);
  if (c == EOF) return -1;
  lx.escaped = true;
  return c == 'n' ? '\n' : c;
}

// Holds one character; a second putBack before a read overwrites the first.
void putBack(int c) {
  lx.pushed = c;
  lx.pushedEscaped = lx.escaped;
}

bool isBlank(int c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; }

// These characters end a bare name and are put back to be lexed on their own; quotes and '#' are
// not among them, so they stay inside a name.
bool endsName(int c) {
  return c == '=' || c == '[' || c == ']' || c == '(' || c == ')' || c == ',' || isBlank(c);
}

// Ends at the first unescaped quote of the same kind, so "it's" keeps its apostrophe; the quotes
// themselves are not kept. At end of file it records an error and returns token 0.
int readString(int quote) {
  lx.text.clear();
  for (;;) {
    int c = fyrGetChar();
    if (c == -1) {
      fyrError(FYR_ERR_TEXT, "missing closing quote");
      return 0;
    }
    if (c == quote && !lx.escaped) return FYR_STRING;
    keep(char(c));
  }
}

// Keeps everything up to the first ']' outside double quotes, quotes included: [TITLE="a]b"] gives
// TITLE="a]b". Single quotes do not protect a ']'.
int readAttributeList() {
  lx.text.clear();
  bool quoted = false;
  for (;;) {
    int c = fyrGetChar();
    if (c == -1) {
      fyrError(FYR_ERR_BRACKET);
      return 0;
    }
    if (!lx.escaped) {
      if (c == '"') quoted = !quoted;
      if (c == ']' && !quoted) return FYR_ATTRIBUTES;
    }
    keep(char(c));
  }
}

// A name that is not a kind gives FYR_IDENTIFIER and leaves the previous kind and class in place.
int readName() {
  lx.text.clear();
  for (;;) {
    int c = fyrGetChar();
    if (c == -1) break;
    if (endsName(c)) {
      putBack(c);
      break;
    }
    keep(char(c));
  }
  const char* kind = fyrLookupKind(lx.text.c_str());
  if (kind == kuxKindUnknown) return FYR_IDENTIFIER;
  lx.kind = kind;
  lx.elementClass = kind == kuxKindControl
                        ? static_cast<KuxClass*>(kuxTableGet(keywords, lowerAscii(lx.text.c_str()).c_str()))
                        : nullptr;
  return FYR_FUNCTION;
}

int fyrLex() {
  for (;;) {
    int c = fyrGetChar();
    if (c == -1 || c == 26) return FYR_END;
    if (isBlank(c)) continue;
    switch (c) {
      case '#':
      case '%':
        while ((c = fyrGetChar()) != -1 && c != '\n' && c != '\r') {
        }
        continue;
      case '"':
      case '\'': return readString(c);
      case '(': return FYR_OPEN;
      case ')': return FYR_CLOSE;
      case ',': return FYR_COMMA;
      case '=': return FYR_EQUALS;
      case ']': return FYR_CLOSE_BRACKET;
      case '[': return readAttributeList();
      default:
        if (c < 33) return c;
        putBack(c);
        return readName();
    }
  }
}

}  // namespace

void fyrKeywordsInit() { keywords = kuxTableCreate(KUX_KEY_STRING); }

void fyrKeywordsFinish() {
  kuxTableDestroy(keywords);
  keywords = nullptr;
}

void fyrKeywordsAddClass(const char* name, KuxClass* c) {
  if (!name) return;
  kuxTableSet(keywords, lowerAscii(name).c_str(), c, KUX_VALUE_POINTER);
}

const char* fyrLookupKind(const char* word) {
  if (!word) return kuxKindUnknown;
  for (const KindWord& k : kKindWords)
    if (kuxStrCaseCmp(word, k.word) == 0) return k.kind;
  if (keywords && kuxTableGet(keywords, lowerAscii(word).c_str())) return kuxKindControl;
  return kuxKindUnknown;
}

int fyrOpen(const char* fileName) {
  fyrClose();
  lx = Lexer{};
  lx.fileName = fileName ? fileName : "";
  lx.file = fileName ? fopen(fileName, "rb") : nullptr;
  if (!lx.file) return fyrError(FYR_ERR_OPEN);
  lx.line = 1;
  return fyrNextToken();
}

void fyrClose() {
  if (lx.file) fclose(lx.file);
  lx.file = nullptr;
}

// pending is cleared first, so only an error raised while reading this token is returned.
int fyrNextToken() {
  lx.pending = 0;
  lx.token = fyrLex();
  return lx.pending;
}

int fyrCurrentToken() { return lx.token; }
int fyrIsToken(int code) { return lx.token == code; }

int fyrMatch(int code) {
  if (lx.token == code) return fyrNextToken();
  return fyrError(FYR_ERR_EXPECTED, fyrTokenName(code), fyrTokenName(lx.token));
}

// Returns 1 with the read error in *error when the token was there and consumed; returns 0 and
// leaves *error alone otherwise.
int fyrMatchOptional(int code, int* error) {
  if (lx.token != code) return 0;
  int e = fyrNextToken();
  if (error) *error = e;
  return 1;
}

const char* fyrTokenText() { return lx.text.c_str(); }
// The copy comes from strdup, so the caller releases it with free.
char* fyrTokenDup() { return strdup(lx.text.c_str()); }

// Reads leading digits only: "12px" gives 12, and text without a number gives 0.
int fyrTokenInt() {
  int n = 0;
  return sscanf(lx.text.c_str(), "%d", &n) == 1 ? n : 0;
}

// The lexer never makes number tokens, so there is no number to give.
float fyrTokenFloat() { return 0; }
const char* fyrTokenKind() { return lx.kind; }
KuxClass* fyrTokenClass() { return lx.elementClass; }
const char* fyrErrorText() { return lx.errorText.c_str(); }
int fyrLineNumber() { return lx.line; }

const char* fyrTokenName(int code) {
  switch (code) {
    case FYR_END: return "end of file";
    case FYR_OPEN: return "(";
    case FYR_CLOSE: return ")";
    case FYR_ATTRIBUTES: return "[";
    case FYR_STRING: return "string";
    case FYR_IDENTIFIER: return "identifier";
    case FYR_NUMBER: return "number";
    case FYR_EQUALS: return "=";
    case FYR_COMMA: return ",";
    case FYR_FUNCTION: return "function name";
    case FYR_CLOSE_BRACKET: return "]";
    default: return "";
  }
}

// Returns code, so callers can return fyrError(...) directly; a FYR_ERR_TEXT message is cut at
// kMessageMax characters.
int fyrError(int code, const char* first, const char* second) {
  std::string message;
  switch (code) {
    case FYR_ERR_OPEN: message = "cannot open file " + lx.fileName; break;
    case FYR_ERR_EXPECTED:
      message = std::string("expected ") + (first ? first : "") + " but found " +
                (second ? second : "");
      break;
    case FYR_ERR_BRACKET: message = "missing ']'"; break;
    case FYR_ERR_TEXT:
      if (first) message.assign(first, strnlen(first, kMessageMax));
      break;
    default: break;
  }
  std::string text = "fyr(" + lx.fileName + "): bad input at line " + std::to_string(lx.line) +
                     " - " + message + "\n";
  lx.errorText = text;
  lx.pending = code;
  return code;
}
