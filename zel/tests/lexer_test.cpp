// Lexer: tokens, line counting, strings and numbers, and the error messages.
#include <gtest/gtest.h>

#include "zel/lexer.h"
#include "test_host.h"

namespace {

// LexRun lets the protected callback receive the stream and the output vector through its single
// void* argument. Both pointers refer to locals of lex_all, so they are valid only while
// zel_run_protected is running.
struct LexRun {
  ZelStream* stream;
  std::vector<std::string>* tokens;
};

// Every token of source as text: names as "name:x", numbers as "num:%.17g",
// strings as "str:<bytes>", others by their token text; "@<line>" after each.
int lex_all(ZelState* L, const std::string& source, std::vector<std::string>* tokens) {
  ZelStream stream;
  // The error tests expect messages ending "in lex". This chunk name therefore appears in messages
  // without its leading '='.
  zel_stream_memory(&stream, source.data(), source.size(), "=lex");
  LexRun run{&stream, tokens};
  // Cleared first, so that a message left over from an earlier run cannot satisfy an expectation
  // on this one.
  zelhost::last_error().clear();
  return zel_run_protected(
      L,
      [](ZelState* s, void* a) {
        auto* r = static_cast<LexRun*>(a);
        ZelLexState lex;
        zel_lex_init(s, &lex, r->stream, zel_string_new_text(s, "=lex"));
        for (;;) {
          ZelSemInfo info;
          int t = zel_lex(&lex, &info);
          // The end-of-stream token is never recorded, so a source with no tokens gives an empty
          // vector, as "#only" shows.
          if (t == ZEL_TK_EOS) break;
          std::string text;
          char number[64];
          if (t == ZEL_TK_NAME) {
            text = "name:" + std::string(zel_string_text(info.string));
          } else if (t == ZEL_TK_NUMBER) {
            // %.17g prints enough digits to tell doubles apart, yet stays short for round values.
            // For example, ".5" prints as "num:0.5" and "1e3" as "num:1000".
            std::snprintf(number, sizeof number, "num:%.17g", info.number);
            text = number;
          } else if (t == ZEL_TK_STRING) {
            // The length is passed explicitly so that zero bytes inside a string are kept instead
            // of ending the text.
            text = "str:" + std::string(zel_string_text(info.string), info.string->length);
          } else {
            char token[ZEL_TOKEN_TEXT_SIZE];
            zel_token_text(t, token);
            text = token;
          }
          // The line is read after the token has been scanned, so it is the line where the token
          // ends. For example, "[[\nab\n]]" is reported at @3.
          r->tokens->push_back(text + "@" + std::to_string(lex.line_number));
        }
      },
      &run);
}

class LexerTest : public ::testing::Test {
 protected:
  zelhost::Host host;
  std::vector<std::string> lex(const std::string& source) {
    std::vector<std::string> tokens;
    // EXPECT rather than ASSERT, so the tokens collected so far are still returned after a
    // failure; the host's last message explains it.
    EXPECT_EQ(lex_all(host.L, source, &tokens), ZEL_OK) << zelhost::last_error();
    return tokens;
  }
  std::string lex_error(const std::string& source) {
    std::vector<std::string> tokens;
    // Lexer errors are raised inside the protected run, so they surface as ZEL_ERR_RUN and the
    // text comes from last_error.
    EXPECT_EQ(lex_all(host.L, source, &tokens), ZEL_ERR_RUN);
    return zelhost::last_error();
  }
};

using Tokens = std::vector<std::string>;

TEST_F(LexerTest, TokensOperatorsAndReservedWords) {
  EXPECT_EQ(lex("while x_1 do end"), (Tokens{"while@1", "name:x_1@1", "do@1", "end@1"}));
  EXPECT_EQ(lex("a..b ... == >= <= ~= = < > ~ . + ^ %"),
            (Tokens{"name:a@1", "..@1", "name:b@1", "...@1", "==@1", ">=@1", "<=@1", "~=@1", "=@1", "<@1", ">@1",
                    "~@1", ".@1", "+@1", "^@1", "%@1"}));
  // Every reserved word maps to its own token; a longer name is a name.
  EXPECT_EQ(lex("and or not nil return until elseif andx"),
            (Tokens{"and@1", "or@1", "not@1", "nil@1", "return@1", "until@1", "elseif@1", "name:andx@1"}));
  // Bytes above 127 are not letters in the default locale: single-character tokens.
  EXPECT_EQ(lex("\xE9"), (Tokens{"\xE9@1"}));
}

TEST_F(LexerTest, LinesCommentsAndBlanks) {
  // A "--" comment runs to the end of the line even through brackets. Tab and carriage return are
  // blanks that do not advance the line; only '\n' does.
  EXPECT_EQ(lex("a -- comment ] [[\nb\t\r c"), (Tokens{"name:a@1", "name:b@2", "name:c@2"}));
  EXPECT_EQ(lex("a - b"), (Tokens{"name:a@1", "-@1", "name:b@1"}));
  // A first line starting with '#' is skipped but still counted.
  EXPECT_EQ(lex("#!/usr/bin/zel x y\nz"), (Tokens{"name:z@2"}));
  EXPECT_EQ(lex("#only"), (Tokens{}));
}

TEST_F(LexerTest, Numbers) {
  // "0x" lexes as the number 0 followed by the name x, so no hexadecimal form is read.
  EXPECT_EQ(lex("3 .5 2.25 1e3 1E-2 7.e1 0x"),
            (Tokens{"num:3@1", "num:0.5@1", "num:2.25@1", "num:1000@1", "num:0.01@1", "num:70@1", "num:0@1",
                    "name:x@1"}));
  // The blanks keep 3 apart from "..", unlike "3..2", which the error table rejects as ambiguous.
  EXPECT_EQ(lex("3 .. 2"), (Tokens{"num:3@1", "..@1", "num:2@1"}));
}

TEST_F(LexerTest, Strings) {
  EXPECT_EQ(lex("'a\"b' \"c'd\""), (Tokens{"str:a\"b@1", "str:c'd@1"}));
  // Decimal escapes take up to three digits: \65 gives 'A', \066 gives 'B', and \0 followed by 'x'
  // gives a zero byte and then 'x'. The explicit length 10 covers "str:" (4), "AB" (2), the zero
  // byte (1), "x" (1) and "@1" (2).
  EXPECT_EQ(lex("'\\65\\066\\0x'"), (Tokens{std::string("str:AB\0x@1", 10)}));
  // An escape with no special meaning, such as \q, yields the character itself.
  EXPECT_EQ(lex("'\\a\\b\\f\\n\\r\\t\\v\\\\\\q\\''"), (Tokens{"str:\a\b\f\n\r\t\v\\q'@1"}));
  // A backslash before a newline puts the newline into the string and also advances the line
  // count.
  EXPECT_EQ(lex("'x\\\ny' z"), (Tokens{"str:x\ny@2", "name:z@2"}));
  // Inner [[ ]] pairs nest, so the string ends only at the matching outer "]]".
  EXPECT_EQ(lex("[[x[[y]]z]]"), (Tokens{"str:x[[y]]z@1"}));
  EXPECT_EQ(lex("[[\nab\n]] q"), (Tokens{"str:\nab\n@3", "name:q@3"}));
  // Single brackets, or brackets separated by a blank, are ordinary one-character tokens.
  EXPECT_EQ(lex("[x] [ [y"), (Tokens{"[@1", "name:x@1", "]@1", "[@1", "[@1", "name:y@1"}));
  EXPECT_EQ(lex("''"), (Tokens{"str:@1"}));
}

TEST_F(LexerTest, ErrorMessagesCarryTokenLineAndChunk) {
  struct Case {
    const char* source;
    const char* message;
  };
  // The quoted token text is whatever had been scanned when the error arose. For "\256" that is
  // only the opening quote; for control characters it is the byte in hex.
  const Case cases[] = {
      {"x = 3..2", "ambiguous syntax (decimal point x string concatenation);\n  last token read: `3..' at line 1 in lex"},
      {"x = 1e+", "malformed number;\n  last token read: `1e+' at line 1 in lex"},
      {"x = 1.e", "malformed number;\n  last token read: `1.e' at line 1 in lex"},
      {"\n\nx = 'abc", "unfinished string;\n  last token read: `'abc' at line 3 in lex"},
      {"x = 'ab\ncd'", "unfinished string;\n  last token read: `'ab' at line 1 in lex"},
      {"x = '\\256'", "escape sequence too large;\n  last token read: `'' at line 1 in lex"},
      {"x = [[ab\n[[c]]", "unfinished long string;\n  last token read: `[[ab\n[[c]]' at line 2 in lex"},
      {"x = $y", "unexpected `$' (pragmas are no longer supported);\n  last token read: `$' at line 1 in lex"},
      {"x = \x01", "invalid control char;\n  last token read: `0x01' at line 1 in lex"},
      {"\f", "invalid control char;\n  last token read: `0x0C' at line 1 in lex"},
  };
  for (const Case& c : cases) EXPECT_EQ(lex_error(c.source), c.message) << c.source;
}

TEST_F(LexerTest, LongTokenTextsAreCutInMessages) {
  // The source is one quote followed by 100 q's; the message keeps the quote plus 29 q's.
  std::string long_string = "'" + std::string(100, 'q');
  EXPECT_EQ(lex_error(long_string), "unfinished string;\n  last token read: `'" + std::string(29, 'q') +
                                        "' at line 1 in lex");
}

TEST(StreamTest, FileStreamReadsInBlocksAndReadCopiesAcrossThem) {
  std::string path = std::string(TELVANO_TEST_WORK_DIR) + "/stream.bin";
  std::string content;
  // The cast wraps i * 7 into a byte, so the 1000 bytes vary and include zeros.
  for (int i = 0; i < 1000; i++) content += static_cast<char>(i * 7);
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(content.data(), 1, content.size(), out);
  std::fclose(out);

  FILE* in = std::fopen(path.c_str(), "rb");
  ZelStream stream;
  ASSERT_TRUE(zel_stream_file(&stream, in, "f"));
  // getc yields the byte as an unsigned value, hence the cast on the expected side.
  EXPECT_EQ(zel_stream_getc(&stream), static_cast<unsigned char>(content[0]));
  std::string middle(600, '\0');
  // read returns the number of bytes it could not deliver, so 0 means the full 600 were copied.
  EXPECT_EQ(zel_stream_read(&stream, middle.data(), middle.size()), 0u);
  EXPECT_EQ(middle, content.substr(1, 600));
  std::string rest(500, '\0');
  // One getc plus 600 read bytes leave 399 of the 1000; asking for 500 leaves 101 undelivered.
  EXPECT_EQ(zel_stream_read(&stream, rest.data(), rest.size()), 101u);  // 399 were left
  EXPECT_EQ(rest.substr(0, 399), content.substr(601));
  EXPECT_EQ(zel_stream_getc(&stream), ZEL_EOZ);
  std::fclose(in);

  // A null file or null memory is refused with false.
  EXPECT_FALSE(zel_stream_file(&stream, nullptr, "f"));
  EXPECT_FALSE(zel_stream_memory(&stream, nullptr, 3, "m"));
  ASSERT_TRUE(zel_stream_text(&stream, "ab", "t"));
  char two[3] = {};
  // "ab" has 2 bytes, so a 3-byte request reports 1 missing. The zero-initialised buffer keeps the
  // terminator that EXPECT_STREQ needs.
  EXPECT_EQ(zel_stream_read(&stream, two, 3), 1u);
  EXPECT_STREQ(two, "ab");
}

}  // namespace
