/*
 * Turns a character stream into tokens for the parser. lex->current always holds the next unread
 * character. Names, numbers and strings are collected in the state's shared scratch buffer before
 * becoming values. Keywords are recognised from the mark value the keyword strings receive at
 * init, not by string comparison. zel_next_token and zel_lookahead keep at most one token of
 * lookahead. All errors go through error_with_text, which adds the last token's text, the line and
 * the chunk name.
 */
#include "zel/lexer.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// Indexed by token minus ZEL_FIRST_RESERVED; the first ZEL_RESERVED_COUNT entries are the
// keywords. Entries with no fixed text are empty; for name, number and string tokens,
// zel_lex_error shows the buffer instead.
const char* const kTokenTexts[] = {
    "and", "break", "do", "else", "elseif", "end", "for", "function", "if", "local", "nil",
    "not", "or", "repeat", "return", "then", "until", "while", "", "..", "...", "==", ">=",
    "<=", "~=", "", "", "<eof>",
};
// Keeps the table in step with the token range that zel_token_text indexes.
static_assert(std::size(kTokenTexts) == ZEL_TK_EOS - ZEL_FIRST_RESERVED + 1);

inline void next_char(ZelLexState* lex) { lex->current = zel_stream_getc(lex->stream); }

// The scratch buffer grows by the rule shared with names and strings: when the
// text plus 10 would not fit, to the text plus 138 bytes.
inline void check_buffer(ZelLexState* lex, size_t length) {
  // Example: a buffer of 138 bytes takes text up to length 128 (128 + 10 is not above 138); at 129
  // it grows to 267 bytes.
  if (length + 10 > lex->state->buffer_size) zel_buffer_reserve(lex->state, length + 138);
}

inline void save(ZelLexState* lex, int c, size_t& length) {
  check_buffer(lex, length);
  // The caller's length is advanced here, so it always counts the bytes saved so far.
  lex->state->buffer[length++] = static_cast<char>(c);
}

inline void save_and_next(ZelLexState* lex, size_t& length) {
  save(lex, lex->current, length);
  next_char(lex);
}

// Ends the token text in the buffer (for messages) and remembers its length.
inline void end_text(ZelLexState* lex, size_t length) {
  // The check leaves room for the terminating zero written just after the text.
  check_buffer(lex, length);
  lex->state->buffer[length] = '\0';
  lex->text_length = length;
}

void count_line(ZelLexState* lex) {
  // Called with current on the newline: it is consumed and the line counted. Going past
  // ZEL_MAX_LINES raises a syntax error.
  next_char(lex);
  ++lex->line_number;
  zel_check_limit(lex, lex->line_number, ZEL_MAX_LINES, "lines in a chunk");
}

[[noreturn]] void error_with_text(ZelLexState* lex, const char* message, const char* token_text) {
  char chunk[80];
  zel_chunk_id(chunk, zel_string_text(lex->source), sizeof chunk);
  // Message, token text and chunk name are each cut to a fixed width, so the formatted error stays
  // bounded.
  zel_raise_formatted(lex->state, "%.99s;\n  last token read: `%.30s' at line %d in %.80s", message,
                      token_text, lex->line_number, chunk);
}

// Collects digits, at most one point, more digits and an optional signed exponent. Whether that
// text is a number is decided only by zel_text_to_number. With leading_point, the caller has
// already consumed the '.'.
void read_number(ZelLexState* lex, bool leading_point, ZelSemInfo* info) {
  size_t length = 0;
  if (leading_point) save(lex, '.', length);
  while (std::isdigit(lex->current)) save_and_next(lex, length);
  if (lex->current == '.') {
    save_and_next(lex, length);
    // Example: "3..4" stops here, since "3." followed by "." could be a number or a concatenation.
    if (lex->current == '.') {
      save_and_next(lex, length);
      end_text(lex, length);
      zel_lex_error(lex, "ambiguous syntax (decimal point x string concatenation)", ZEL_TK_NUMBER);
    }
  }
  while (std::isdigit(lex->current)) save_and_next(lex, length);
  if (lex->current == 'e' || lex->current == 'E') {
    save_and_next(lex, length);
    if (lex->current == '+' || lex->current == '-') save_and_next(lex, length);
    while (std::isdigit(lex->current)) save_and_next(lex, length);
  }
  end_text(lex, length);
  if (!zel_text_to_number(lex->state->buffer, &info->number))
    zel_lex_error(lex, "malformed number", ZEL_TK_NUMBER);
}

// Inner "[[" pairs raise the nesting level and each "]]" lowers it; only the "]]" met at level 0
// ends the string.
void read_long_string(ZelLexState* lex, ZelSemInfo* info) {
  size_t length = 0;
  int level = 0;
  save(lex, '[', length);  // the first '[' was consumed by the caller
  save_and_next(lex, length);
  for (;;) {
    switch (lex->current) {
      // zel_lex_error ends in error_with_text, which does not return, so no case falls through.
      case ZEL_EOZ:
        end_text(lex, length);
        zel_lex_error(lex, "unfinished long string", ZEL_TK_STRING);
      case '[':
        save_and_next(lex, length);
        if (lex->current == '[') {
          level++;
          save_and_next(lex, length);
        }
        continue;
      case ']':
        save_and_next(lex, length);
        if (lex->current == ']') {
          // The comparison uses the level before the decrement, so the "]]" seen at level 0 is the
          // closing one.
          if (level-- == 0) {
            save_and_next(lex, length);
            end_text(lex, length);
            // The two opening and two closing brackets are left out. Example: "[[a]]" has length 5
            // and gives the one-byte string "a".
            info->string = zel_string_new(lex->state, lex->state->buffer + 2, length - 4);
            return;
          }
          save_and_next(lex, length);
        }
        continue;
      case '\n':
        save(lex, '\n', length);
        count_line(lex);
        continue;
      default:
        save_and_next(lex, length);
    }
  }
}

// Escapes are decoded as they are read, so the buffer holds the string's value between the two
// delimiters.
void read_string(ZelLexState* lex, int delimiter, ZelSemInfo* info) {
  size_t length = 0;
  save_and_next(lex, length);  // the opening delimiter
  while (lex->current != delimiter) {
    switch (lex->current) {
      case ZEL_EOZ:
      case '\n':
        end_text(lex, length);
        zel_lex_error(lex, "unfinished string", ZEL_TK_STRING);
      case '\\': {
        next_char(lex);  // the backslash is not kept
        int c = lex->current;
        switch (c) {
          case 'a': c = '\a'; break;
          case 'b': c = '\b'; break;
          case 'f': c = '\f'; break;
          case 'n': c = '\n'; break;
          case 'r': c = '\r'; break;
          case 't': c = '\t'; break;
          case 'v': c = '\v'; break;
          // A backslash before a newline keeps a newline in the string and counts the line.
          case '\n':
            save(lex, '\n', length);
            count_line(lex);
            continue;
          case ZEL_EOZ:
            // Leaving current at ZEL_EOZ lets the loop report the unfinished string.
            continue;  // "unfinished string" on the next turn
          default:
            if (std::isdigit(c)) {
              int value = 0;
              // At most three digits are read. Example: "\1234" gives byte 123 followed by the
              // character '4'.
              for (int i = 0; i < 3 && std::isdigit(lex->current); i++) {
                value = 10 * value + (lex->current - '0');
                next_char(lex);
              }
              // Example: "\256" is rejected, since a byte holds at most 255.
              if (value > 255) {
                end_text(lex, length);
                zel_lex_error(lex, "escape sequence too large", ZEL_TK_STRING);
              }
              save(lex, value, length);
              continue;
            }
            // Examples: "\\" and "\"" store the backslash and the quote.
            break;  // any other character stands for itself
        }
        save(lex, c, length);
        next_char(lex);
        continue;
      }
      default:
        save_and_next(lex, length);
    }
  }
  save_and_next(lex, length);  // the closing delimiter
  end_text(lex, length);
  // The delimiters are left out. Example: 'ab' has length 4 and gives the two-byte string "ab".
  info->string = zel_string_new(lex->state, lex->state->buffer + 1, length - 2);
}

}  // namespace

void zel_lex_init_keywords(ZelState* state) {
  for (int i = 0; i < ZEL_RESERVED_COUNT; i++) {
    ZelString* s = zel_string_new_fixed(state, kTokenTexts[i]);
    // Marks of 3 and above identify keywords in zel_lex. The collector frees a string only when
    // its mark is 0 and resets only a mark of 1, so these strings are never collected.
    s->marked = i + 3;
  }
}

void zel_lex_init(ZelState* state, ZelLexState* lex, ZelStream* stream, ZelString* source) {
  zel_lex_init_keywords(state);
  lex->state = state;
  lex->stream = stream;
  lex->source = source;
  lex->fs = nullptr;
  lex->token = ZEL_TK_EOS;
  lex->lookahead = ZEL_TK_EOS;
  lex->line_number = 1;
  lex->last_line = 1;
  lex->text_length = 0;
  lex->nesting = 0;
  // The first reservation matches the growth rule, so short tokens never reallocate.
  zel_buffer_reserve(state, 138);
  state->buffer[0] = '\0';
  next_char(lex);
  if (lex->current == '#') {
    // A first line starting with '#' (an interpreter line) is skipped.
    while (lex->current != '\n' && lex->current != ZEL_EOZ) next_char(lex);
  }
}

// Single-character tokens are returned as their character code; multi-character ones as ZEL_TK
// constants.
int zel_lex(ZelLexState* lex, ZelSemInfo* info) {
  for (;;) {
    switch (lex->current) {
      case ZEL_EOZ:
        return ZEL_TK_EOS;
      case '\n':
        count_line(lex);
        continue;
      case ' ':
      case '\t':
      case '\r':
        next_char(lex);
        continue;
      case '-':
        next_char(lex);
        // "--" starts a comment that runs to the end of the line; a single '-' is the minus token.
        if (lex->current != '-') return '-';
        while (lex->current != '\n' && lex->current != ZEL_EOZ) next_char(lex);
        continue;
      case '[':
        next_char(lex);
        if (lex->current != '[') return '[';
        read_long_string(lex, info);
        return ZEL_TK_STRING;
      case '=':
        next_char(lex);
        if (lex->current != '=') return '=';
        next_char(lex);
        return ZEL_TK_EQ;
      case '<':
        next_char(lex);
        if (lex->current != '=') return '<';
        next_char(lex);
        return ZEL_TK_LE;
      case '>':
        next_char(lex);
        if (lex->current != '=') return '>';
        next_char(lex);
        return ZEL_TK_GE;
      case '~':
        next_char(lex);
        if (lex->current != '=') return '~';
        next_char(lex);
        return ZEL_TK_NE;
      case '"':
      case '\'':
        read_string(lex, lex->current, info);
        return ZEL_TK_STRING;
      case '.':
        next_char(lex);
        if (lex->current == '.') {
          next_char(lex);
          if (lex->current == '.') {
            next_char(lex);
            return ZEL_TK_DOTS;
          }
          return ZEL_TK_CONCAT;
        }
        // A point followed by a digit starts a number such as ".5".
        if (!std::isdigit(lex->current)) return '.';
        read_number(lex, true, info);
        return ZEL_TK_NUMBER;
      case '$':
        zel_lex_error(lex, "unexpected `$' (pragmas are no longer supported)", '$');
      default:
        break;
    }
    int c = lex->current;
    if (std::isdigit(c)) {
      read_number(lex, false, info);
      return ZEL_TK_NUMBER;
    }
    if (std::isalpha(c) || c == '_') {
      size_t length = 0;
      do {
        save_and_next(lex, length);
      } while (std::isalnum(lex->current) || lex->current == '_');
      end_text(lex, length);
      ZelString* s = zel_string_new(lex->state, lex->state->buffer, length);
      // Maps the keyword mark back to its token. Example: "and" at index 0 has mark 3 and gives
      // ZEL_FIRST_RESERVED.
      if (s->marked >= 3) return s->marked + ZEL_FIRST_RESERVED - 3;
      info->string = s;
      return ZEL_TK_NAME;
    }
    if (std::iscntrl(c)) {
      char text[ZEL_TOKEN_TEXT_SIZE];
      // The character is shown in hex, for example "0x07", since it cannot be printed.
      std::snprintf(text, sizeof text, "0x%02X", c);
      error_with_text(lex, "invalid control char", text);
    }
    // Any other character is its own token.
    next_char(lex);
    return c;
  }
}

void zel_next_token(ZelLexState* lex) {
  // last_line keeps the line where the previous token ended.
  lex->last_line = lex->line_number;
  // ZEL_TK_EOS stands for "no lookahead". A real end-of-stream lookahead is simply lexed again,
  // and the lexer returns EOS again at the end of input.
  if (lex->lookahead != ZEL_TK_EOS) {
    lex->token = lex->lookahead;
    lex->token_info = lex->lookahead_info;
    lex->lookahead = ZEL_TK_EOS;
  } else {
    lex->token = zel_lex(lex, &lex->token_info);
  }
}

// A pending lookahead would be overwritten, so this is called at most once between calls to
// zel_next_token.
void zel_lookahead(ZelLexState* lex) { lex->lookahead = zel_lex(lex, &lex->lookahead_info); }

void zel_token_text(int token, char* out) {
  // out must hold ZEL_TOKEN_TEXT_SIZE bytes. A token outside both ranges gives an empty text.
  if (token < 256) {
    out[0] = static_cast<char>(token);
    out[1] = '\0';
  } else if (token >= ZEL_FIRST_RESERVED && token <= ZEL_TK_EOS) {
    std::snprintf(out, ZEL_TOKEN_TEXT_SIZE, "%s", kTokenTexts[token - ZEL_FIRST_RESERVED]);
  } else {
    out[0] = '\0';
  }
}

void zel_lex_error(ZelLexState* lex, const char* message, int token) {
  char text[ZEL_TOKEN_TEXT_SIZE];
  zel_token_text(token, text);
  if (token == ZEL_TK_NAME || token == ZEL_TK_NUMBER || token == ZEL_TK_STRING) {
    // The table text is empty: show what was last read into the buffer.
    std::snprintf(text, sizeof text, "%.30s", lex->state->buffer);
  }
  error_with_text(lex, message, text);
}

void zel_syntax_error(ZelLexState* lex, const char* message) { zel_lex_error(lex, message, lex->token); }

// Example: a value of 11 with a limit of 10 raises "too many lines in a chunk (limit=10)" as a
// syntax error at the current token.
void zel_check_limit(ZelLexState* lex, int value, int limit, const char* what) {
  if (value > limit) {
    char message[100];
    std::snprintf(message, sizeof message, "too many %.50s (limit=%d)", what, limit);
    zel_syntax_error(lex, message);
  }
}
