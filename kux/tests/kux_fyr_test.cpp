// The Fyr lexer on small description files.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kux_test_driver.h"

namespace {

// Fixture files live in the fyr folder under the test source directory.
std::string fixture(const char* name) { return std::string(TELVANO_TEST_SOURCE_DIR) + "/fyr/" + name; }

// A snapshot of one token: its code and a copy of its text.
struct Token {
  int code;
  std::string text;
};

// Reads tokens until the end of the file or an error.
std::vector<Token> tokens(const std::string& path, int* error = nullptr) {
  std::vector<Token> out;
  // fyrOpen already reads the first token; the loop records the current token before advancing, so
  // END is recorded, while a token whose read fails is not.
  int e = fyrOpen(path.c_str());
  while (e == 0) {
    out.push_back({fyrCurrentToken(), fyrTokenText()});
    if (fyrCurrentToken() == FYR_END) break;
    e = fyrNextToken();
  }
  // The error pointer is optional; e is 0 after a clean END.
  if (error) *error = e;
  return out;
}

// Writes the bytes in binary mode to the work directory, so control bytes and long runs reach the
// lexer unchanged.
std::string writeWork(const char* name, const std::string& content) {
  std::string path = std::string(TELVANO_TEST_WORK_DIR) + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  fwrite(content.data(), 1, content.size(), f);
  fclose(f);
  return path;
}

// The lexer functions take no handle and act on one open input, so every test closes it before the
// base teardown.
class KuxFyr : public KuxTest {
 protected:
  void TearDown() override {
    fyrClose();
    KuxTest::TearDown();
  }
};

TEST_F(KuxFyr, QuotedBracketStaysInsideTheAttributeList) {
  std::vector<Token> t = tokens(fixture("quoted_bracket.fyr"));
  std::vector<int> codes;
  for (const Token& k : t) codes.push_back(k.code);
  EXPECT_EQ(codes, (std::vector<int>{FYR_FUNCTION, FYR_ATTRIBUTES, FYR_OPEN, FYR_IDENTIFIER,
                                     FYR_CLOSE, FYR_END}));
  // The quoted ']' does not end the attribute list, and the attribute text keeps its quotes.
  EXPECT_EQ(t[1].text, "TITLE=\"a]b\"");
  EXPECT_EQ(t[3].text, "x");
}

TEST_F(KuxFyr, SampleFile) {
  // Registering class "Val" makes the word VAL, in any case, lex as a control function name.
  KuxClass* val = KuxCreateClass("Val", "s");
  ASSERT_NE(val, nullptr);
  ASSERT_EQ(fyrOpen(fixture("sample.fyr").c_str()), 0);
  const struct {
    int code;
    const char* text;
    const char* kind;  // for function names
  } expected[] = {
      {FYR_FUNCTION, "DIALOG", kuxKindDialog},
      {FYR_ATTRIBUTES, "TITLE=\"Points\", SIZE=200x100", nullptr},
      {FYR_OPEN, nullptr, nullptr},
      {FYR_FUNCTION, "Vbox", kuxKindVbox},
      {FYR_OPEN, nullptr, nullptr},
      {FYR_FUNCTION, "label", kuxKindLabel},
      {FYR_OPEN, nullptr, nullptr},
      {FYR_STRING, "Team \"A\"", nullptr},
      {FYR_CLOSE, nullptr, nullptr},
      {FYR_COMMA, nullptr, nullptr},
      {FYR_FUNCTION, "button", kuxKindButton},
      {FYR_OPEN, nullptr, nullptr},
      {FYR_STRING, "Ok", nullptr},
      {FYR_COMMA, nullptr, nullptr},
      {FYR_IDENTIFIER, "ok_cb", nullptr},
      {FYR_CLOSE, nullptr, nullptr},
      {FYR_COMMA, nullptr, nullptr},
      {FYR_FUNCTION, "VAL", kuxKindControl},
      {FYR_ATTRIBUTES, "MIN=0", nullptr},
      {FYR_OPEN, nullptr, nullptr},
      {FYR_CLOSE, nullptr, nullptr},
      {FYR_COMMA, nullptr, nullptr},
      {FYR_IDENTIFIER, "width", nullptr},
      {FYR_EQUALS, nullptr, nullptr},
      {FYR_IDENTIFIER, "42", nullptr},
      {FYR_CLOSE, nullptr, nullptr},
      {FYR_CLOSE, nullptr, nullptr},
      {FYR_END, nullptr, nullptr},
  };
  // The walk advances with fyrMatch on the expected code, so each match both checks the current
  // token and reads the next one.
  for (size_t i = 0; i < std::size(expected); ++i) {
    const auto& x = expected[i];
    ASSERT_EQ(fyrCurrentToken(), x.code) << "token " << i;
    if (x.text) {
      EXPECT_STREQ(fyrTokenText(), x.text) << "token " << i;
    }
    if (x.kind) {
      EXPECT_EQ(fyrTokenKind(), x.kind) << "token " << i;
    }
    if (x.kind == kuxKindControl) {
      EXPECT_EQ(fyrTokenClass(), val);
    }
    // "42" lexes as an identifier, yet fyrTokenInt still reads its value.
    if (x.code == FYR_IDENTIFIER && std::string(x.text) == "42") {
      EXPECT_EQ(fyrTokenInt(), 42);
    }
    // Nothing follows END, so it is not matched.
    if (i + 1 < std::size(expected)) {
      ASSERT_EQ(fyrMatch(x.code), 0) << "token " << i;
    }
  }
  EXPECT_EQ(fyrLineNumber(), 11);  // ten raw line feeds read
  // At END the float reading of the token is 0.
  EXPECT_EQ(fyrTokenFloat(), 0.0f);
  KuxDestroyClass(val);
}

TEST_F(KuxFyr, ErrorsAndTheirMessages) {
  std::string missing = fixture("no_such_file.fyr");
  EXPECT_EQ(fyrOpen(missing.c_str()), FYR_ERR_OPEN);
  EXPECT_EQ(fyrLineNumber(), 0);
  EXPECT_EQ(std::string(fyrErrorText()),
            "fyr(" + missing + "): bad input at line 0 - cannot open file " + missing + "\n");
  // A long name is given whole in the message.
  std::string deep = fixture("") + std::string(200, 'd') + "/" + std::string(200, 'e') + "/" +
                     std::string(200, 'f') + ".fyr";
  // The name has over 600 characters, and the message must still carry it whole, twice.
  EXPECT_EQ(fyrOpen(deep.c_str()), FYR_ERR_OPEN);
  EXPECT_EQ(std::string(fyrErrorText()),
            "fyr(" + deep + "): bad input at line 0 - cannot open file " + deep + "\n");

  std::string unclosed = fixture("unclosed_bracket.fyr");
  int error = 0;
  std::vector<Token> t = tokens(unclosed, &error);
  EXPECT_EQ(error, FYR_ERR_BRACKET);
  // After the bracket error the current token is 0, and only the function name before the bracket
  // was recorded.
  EXPECT_EQ(fyrCurrentToken(), 0);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(std::string(fyrErrorText()),
            "fyr(" + unclosed + "): bad input at line 3 - missing ']'\n");

  std::string sample = fixture("sample.fyr");
  ASSERT_EQ(fyrOpen(sample.c_str()), 0);
  // sample.fyr starts with a function name, so expecting ( fails, and the message names both the
  // expected and the found token.
  EXPECT_EQ(fyrMatch(FYR_OPEN), FYR_ERR_EXPECTED);
  EXPECT_EQ(std::string(fyrErrorText()),
            "fyr(" + sample + "): bad input at line 3 - expected ( but found function name\n");
  int read = -7;
  // When the token does not match, fyrMatchOptional returns 0 and leaves read untouched; on a
  // match it returns 1, writes 0 to read and advances, which leaves the attributes current.
  EXPECT_EQ(fyrMatchOptional(FYR_OPEN, &read), 0);
  EXPECT_EQ(read, -7);
  EXPECT_EQ(fyrMatchOptional(FYR_FUNCTION, &read), 1);
  EXPECT_EQ(read, 0);
  EXPECT_TRUE(fyrIsToken(FYR_ATTRIBUTES));

  // A string still open at the end of the file is an error, not a token.
  std::string open = fixture("unclosed_string.fyr");
  tokens(open, &error);
  EXPECT_EQ(error, FYR_ERR_TEXT);
  EXPECT_EQ(std::string(fyrErrorText()),
            "fyr(" + open + "): bad input at line 2 - missing closing quote\n");

  // Error 5 keeps at most 255 characters of its text; code 4 has none.
  std::string longText(300, 'm');
  // The 300-character text is cut to 255 characters in the message.
  fyrError(FYR_ERR_TEXT, longText.c_str());
  EXPECT_NE(std::string(fyrErrorText()).find(std::string(255, 'm') + "\n"), std::string::npos);
  EXPECT_EQ(std::string(fyrErrorText()).find(std::string(256, 'm')), std::string::npos);
  // fyrError returns its code, and with no text the message ends with the dash, a space and the
  // line feed.
  EXPECT_EQ(fyrError(4), 4);
  EXPECT_EQ(std::string(fyrErrorText()).substr(std::string(fyrErrorText()).size() - 3), "- \n");
}

TEST_F(KuxFyr, EscapesControlZAndOtherBytes) {
  std::vector<Token> t = tokens(fixture("escapes_and_ctrl_z.fyr"));
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].code, FYR_FUNCTION);
  EXPECT_EQ(t[1].code, FYR_OPEN);
  EXPECT_EQ(t[2].code, FYR_IDENTIFIER);
  EXPECT_EQ(t[2].text, "text\\n");  // two backslashes give one; 'n' stays
  EXPECT_EQ(t[3].code, FYR_END);    // byte 26 ends the input

  // A control byte is its own token; a word right before '=' ends there.
  t = tokens(writeWork("control.fyr", std::string("\x1f") + "a=b"));
  ASSERT_EQ(t.size(), 5u);
  // The control byte 31 comes back with its own value as the token code.
  EXPECT_EQ(t[0].code, 31);
  // The tokens are 31, a, =, b and END, five in all.
  EXPECT_EQ(t[1].code, FYR_IDENTIFIER);
  EXPECT_EQ(t[2].code, FYR_EQUALS);
  EXPECT_EQ(t[3].text, "b");
}

TEST_F(KuxFyr, LongTokensAreCutAndConsumed) {
  std::string word(5000, 'w');
  // A 5000-character word and a string of the same length, each far past FYR_TOKEN_MAX.
  std::vector<Token> t = tokens(writeWork("long.fyr", word + " (\"" + word + "\")"));
  ASSERT_EQ(t.size(), 5u);
  // Only FYR_TOKEN_MAX characters are kept, and the rest of the word is consumed, so the next
  // token is ( rather than more w's.
  EXPECT_EQ(t[0].text, std::string(FYR_TOKEN_MAX, 'w'));
  EXPECT_EQ(t[1].code, FYR_OPEN);
  EXPECT_EQ(t[2].code, FYR_STRING);
  EXPECT_EQ(t[2].text.size(), size_t(FYR_TOKEN_MAX));
  EXPECT_EQ(t[3].code, FYR_CLOSE);
  // fyrTokenDup returns a malloc'd copy of the current token text, which the caller frees.
  char* copy = fyrTokenDup();
  EXPECT_STREQ(copy, fyrTokenText());
  free(copy);
}

TEST_F(KuxFyr, KindWordsAndNames) {
  const struct {
    const char* word;
    const char* kind;
  } cases[] = {{"dialog", kuxKindDialog}, {"DIALOG", kuxKindDialog}, {"Dialog", kuxKindDialog},
               {"hotkeys", kuxKindKeyAction}, {"MultiLine", kuxKindMultiLine},
               {"keyaction", kuxKindUnknown}, {"gadget", kuxKindUnknown}};
  for (const auto& c : cases) EXPECT_EQ(fyrLookupKind(c.word), c.kind) << c.word;
  EXPECT_EQ(fyrLookupKind("glcanvas"), kuxKindUnknown);
  KuxClass* gl = KuxCreateClass("GLCanvas", "n");
  // Once the class is registered its name, in any case, gives kuxKindControl.
  EXPECT_EQ(fyrLookupKind("GLCANVAS"), kuxKindControl);
  KuxDestroyClass(gl);
  // Codes are paired with their names; 0 and 11 have an empty name.
  const int codes[] = {FYR_END, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 11};
  const char* const names[] = {"end of file", "(", ")",             "[", "string", "identifier",
                               "number",      "=", ",", "function name", "]", "",      ""};
  for (size_t i = 0; i < std::size(codes); ++i) EXPECT_STREQ(fyrTokenName(codes[i]), names[i]);
}

}  // namespace
