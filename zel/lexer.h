// Lexer of Zel source chunks: turns the bytes of a stream into tokens for the
// parser, counts lines, skips comments, and formats every compile-time error
// with the last token, the line and the chunk name.
#pragma once

#include "zel/state.h"
#include "zel/stream.h"

struct ZelFuncState;

// Tokens: a single character is its own code (0-255); the others follow.
enum ZelToken : int {
  ZEL_TK_AND = 257, ZEL_TK_BREAK, ZEL_TK_DO, ZEL_TK_ELSE, ZEL_TK_ELSEIF, ZEL_TK_END,
  ZEL_TK_FOR, ZEL_TK_FUNCTION, ZEL_TK_IF, ZEL_TK_LOCAL, ZEL_TK_NIL, ZEL_TK_NOT, ZEL_TK_OR,
  ZEL_TK_REPEAT, ZEL_TK_RETURN, ZEL_TK_THEN, ZEL_TK_UNTIL, ZEL_TK_WHILE,
  ZEL_TK_NAME,    // 275
  ZEL_TK_CONCAT,  // ..
  ZEL_TK_DOTS,    // ...
  ZEL_TK_EQ,      // ==
  ZEL_TK_GE,      // >=
  ZEL_TK_LE,      // <=
  ZEL_TK_NE,      // ~=
  ZEL_TK_NUMBER,
  ZEL_TK_STRING,
  ZEL_TK_EOS,     // 284
};

constexpr int ZEL_FIRST_RESERVED = ZEL_TK_AND;
constexpr int ZEL_RESERVED_COUNT = ZEL_TK_WHILE - ZEL_TK_AND + 1;  // 18

// Lines are counted in an int; the parser's line information needs headroom.
constexpr int ZEL_MAX_LINES = 0x7FFFFFFD;

// Room for the text of a token in messages ("0x%02X", reserved words, "<eof>").
constexpr int ZEL_TOKEN_TEXT_SIZE = 32;

union ZelSemInfo {
  double number;      // ZEL_TK_NUMBER
  ZelString* string;  // ZEL_TK_NAME, ZEL_TK_STRING
};

struct ZelLexState {
  int current;  // character just read, ZEL_EOZ at the end
  int token;
  ZelSemInfo token_info;
  int lookahead;  // ZEL_TK_EOS when none
  ZelSemInfo lookahead_info;
  ZelFuncState* fs;  // function being compiled (innermost)
  ZelState* state;
  ZelStream* stream;
  int line_number;  // line of current
  int last_line;    // line of the last token consumed
  ZelString* source;  // chunk name
  size_t text_length;  // characters of the last name, number or string in the scratch buffer
  int nesting;  // recursive syntax levels open now (native stack guard)
};

// Interns the reserved words and marks them (position + 3) so that names are
// recognised by one lookup. Idempotent; the reserved words stay interned.
void zel_lex_init_keywords(ZelState* state);

void zel_lex_init(ZelState* state, ZelLexState* lex, ZelStream* stream, ZelString* source);
int zel_lex(ZelLexState* lex, ZelSemInfo* info);
void zel_next_token(ZelLexState* lex);
void zel_lookahead(ZelLexState* lex);
// Text of a token for messages; out has room for ZEL_TOKEN_TEXT_SIZE bytes.
void zel_token_text(int token, char* out);

// All of these raise a run-time error (status 3 through the protected parse)
// with "<message>;\n  last token read: `<token>' at line <n> in <chunk>".
[[noreturn]] void zel_lex_error(ZelLexState* lex, const char* message, int token);
[[noreturn]] void zel_syntax_error(ZelLexState* lex, const char* message);
// "too many <what> (limit=<limit>)" when value > limit.
void zel_check_limit(ZelLexState* lex, int value, int limit, const char* what);
