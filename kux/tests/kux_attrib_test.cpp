// Attributes: inheritance, references and copies, readings, attribute
// strings, colours, listings and the global attributes.
#include <cstring>
#include <string>

#include "kux_test_driver.h"

namespace {

using KuxAttributes = KuxTest;

// Checks the attribute store through its public calls. Values set on a container reach descendants
// at any depth, except for the own-only names. Values set by reference follow the caller's buffer,
// while stored values are copies. Readings turn texts into numbers, booleans and colours, and the
// driver sees each set with the caller's value. Each test builds elements, sets and reads values,
// then destroys the outermost element, whose children go with it. The later tests cover attribute
// strings, formatted stores, listings, the helper routines and the global attributes.
TEST_F(KuxAttributes, InheritanceAndTheOwnOnlyNames) {
  KuxElement* button = KuxButton("b", nullptr);
  KuxElement* box = KuxHbox(button, nullptr);
  KuxElement* outer = KuxVbox(box, nullptr);
  KuxSetAttribute(box, "FGCOLOR", "0 0 255");
  KuxSetAttribute(outer, "GAP", "7");
  for (const char* own : {"TITLE", "SIZE", "RASTERSIZE", "X", "Y", "VALUE", "ALIGNMENT"})
    KuxSetAttribute(outer, own, "outer");
  // button has no FGCOLOR of its own, so the value comes from box, its direct parent.
  EXPECT_STREQ(KuxGetAttribute(button, "FGCOLOR"), "0 0 255");
  EXPECT_STREQ(KuxGetAttribute(button, "GAP"), "7");  // two levels up
  // TITLE is own-only as well, so the button keeps the "b" it was created with instead of outer's
  // "outer".
  EXPECT_STREQ(KuxGetAttribute(button, "TITLE"), "b");
  // kuxEnvGetAttribute reads only the element's own table, so nullptr here shows that none of
  // outer's own-only values was copied down; the mixed-case spellings are absent because names are
  // exact keys.
  for (const char* own : {"SIZE", "RASTERSIZE", "X", "Y", "VALUE", "ALIGNMENT", "size", "Value"})
    EXPECT_EQ(kuxEnvGetAttribute(button, own), nullptr) << own;
  EXPECT_STREQ(KuxGetAttribute(box, "ALIGNMENT"), "ATOP");  // its own
  KuxSetAttribute(button, "FGCOLOR", "1 2 3");
  EXPECT_STREQ(KuxGetAttribute(button, "FGCOLOR"), "1 2 3");
  // Removing the own value falls back to the parents, then to the default.
  KuxSetAttribute(button, "FGCOLOR", nullptr);
  EXPECT_STREQ(KuxGetAttribute(button, "FGCOLOR"), "0 0 255");
  KuxSetAttribute(button, "EXPAND", "YES");
  KuxSetAttribute(button, "EXPAND", nullptr);
  EXPECT_STREQ(KuxGetAttribute(button, "EXPAND"), "NO");  // the driver's default
  // Names are case-sensitive keys.
  EXPECT_EQ(KuxGetAttribute(button, "fgcolor"), nullptr);
  // box and button are freed with outer and are not destroyed separately.
  KuxDestroy(outer);
}

TEST_F(KuxAttributes, ReferencesAndCopies) {
  KuxElement* e = KuxUser();
  char byReference[] = "first";
  char copied[] = "first";
  KuxSetAttribute(e, "REF", byReference);
  KuxStoreAttribute(e, "COPY", copied);
  // Both buffers change after the set: REF shows the change because the table holds the caller's
  // pointer, while COPY keeps its own text.
  byReference[0] = copied[0] = 'F';
  EXPECT_STREQ(KuxGetAttribute(e, "REF"), "First");
  EXPECT_STREQ(KuxGetAttribute(e, "COPY"), "first");
  // Any pointer may be set by reference and read back unchanged.
  int record = 5;
  // The address of an int is passed as a text pointer; reading back the very same address shows
  // that no copy was made.
  KuxSetAttribute(e, "_VEK_CANVAS", reinterpret_cast<const char*>(&record));
  EXPECT_EQ(KuxGetAttribute(e, "_VEK_CANVAS"), reinterpret_cast<const char*>(&record));
  KuxDestroy(e);
}

TEST_F(KuxAttributes, TheDriverSeesEverySetWithTheCallersValue) {
  KuxElement* e = KuxCanvas(nullptr);
  ktd::setLog().clear();
  KuxStoreAttribute(e, "BGCOLOR", "1 2 3");
  KuxSetAttribute(e, "CURSOR", nullptr);
  KuxSetAttributes(e, "A=1");
  // The log keeps the order of the calls. A removal is logged as NULL, and the pair from the
  // attribute string arrives as if it had been set on its own.
  EXPECT_EQ(ktd::setLog(), (std::vector<std::string>{"BGCOLOR=1 2 3", "CURSOR=NULL", "A=1"}));
  KuxDestroy(e);
}

TEST_F(KuxAttributes, ValuesTheDriverKeepsOnlyInItsControl) {
  KuxElement* text = KuxText(nullptr);
  KuxElement* dialog = KuxDialog(text);
  KuxSetAttribute(text, "VALUE", "before");
  // Mapping first gives the text a control, which the driver can then keep VALUE in.
  ASSERT_EQ(KuxMap(dialog), 0);
  ktd::keepOnlyInControl("VALUE");
  ktd::setLog().clear();
  KuxSetAttribute(text, "VALUE", "typed");
  EXPECT_EQ(kuxEnvGetAttribute(text, "VALUE"), nullptr);  // no table entry
  EXPECT_EQ(ktd::setLog(), std::vector<std::string>{"VALUE=typed"});  // the caller's value
  EXPECT_STREQ(KuxGetAttribute(text, "VALUE"), "typed");  // read live from the control
  KuxDestroy(dialog);
}

TEST_F(KuxAttributes, Readings) {
  KuxElement* e = KuxUser();
  const struct {
    const char* value;
    int asInt;
    float asFloat;
    int asBoolean;
  } cases[] = {
      {"12", 12, 12.0f, -1},  {"-3x4", -3, -3.0f, -1}, {"2.5", 2, 2.5f, -1},
      {"YES", 1, 0, 1},       {"ON", 1, 0, 1},          {"yes", 0, 0, 1},
      {"On", 0, 0, 1},        {"NO", 0, 0, 0},          {"off", 0, 0, 0},
      {"2", 2, 2.0f, -1},     {"maybe", 0, 0, -1},      {nullptr, 0, 0, -1},
  };
  // Each value is read three ways. The integer reading takes the leading number ("-3x4" gives -3,
  // "2.5" gives 2) and also turns upper-case YES and ON into 1, while "yes" and "On" give 0. The
  // boolean reading ignores case for YES/ON (1) and NO/OFF (0) and gives -1 for anything else,
  // numbers and NULL included.
  for (const auto& c : cases) {
    KuxSetAttribute(e, "V", c.value);
    const char* shown = c.value ? c.value : "NULL";
    EXPECT_EQ(KuxGetInt(e, "V"), c.asInt) << shown;
    EXPECT_FLOAT_EQ(KuxGetFloat(e, "V"), c.asFloat) << shown;
    EXPECT_EQ(kuxGetBoolean(e, "V"), c.asBoolean) << shown;
  }
  // A NULL element reads like an unset value: integer 0 and boolean -1.
  EXPECT_EQ(KuxGetInt(nullptr, "V"), 0);
  EXPECT_EQ(kuxGetBoolean(nullptr, "V"), -1);
  EXPECT_EQ(KuxGetAttribute(e, nullptr), nullptr);
  KuxDestroy(e);
}

TEST_F(KuxAttributes, Colours) {
  KuxElement* red = KuxColor(200, 10, 0);
  KuxSetHandle("teamRed", red);
  const struct {
    const char* text;
    int result, r, g, b;
  } cases[] = {
      {"1 2 3", 1, 1, 2, 3},     {"  255   0 128", 1, 255, 0, 128},
      {"TRANSPARENT", 0, 255, 255, 255}, {"teamRed", 1, 200, 10, 0},
      {"red", 0, -1, -1, -1},    {"1 2", 0, -1, -1, -1},  {nullptr, 0, -1, -1, -1},
  };
  // Only three numbers or the handle name of a colour element give 1 and write all three
  // components. TRANSPARENT gives 0 but still writes 255 255 255, and every other failure leaves
  // the -1 values untouched.
  for (const auto& c : cases) {
    int r = -1, g = -1, b = -1;
    EXPECT_EQ(kuxColorParse(c.text, &r, &g, &b), c.result) << (c.text ? c.text : "NULL");
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(b, c.b);
  }
  KuxElement* e = KuxUser();
  // BGCOLOR holds a handle name, and KuxGetRGB resolves it the same way a direct parse does.
  KuxSetAttribute(e, "BGCOLOR", "teamRed");
  int r, g, b;
  EXPECT_EQ(KuxGetRGB(e, "BGCOLOR", &r, &g, &b), 1);
  EXPECT_EQ(r, 200);
  KuxElement* notColor = KuxUser();
  KuxSetHandle("plain", notColor);
  // A handle that names an element other than a colour does not parse as one.
  EXPECT_EQ(kuxColorParse("plain", &r, &g, &b), 0);
  for (KuxElement* x : {red, e, notColor}) KuxDestroy(x);
}

TEST_F(KuxAttributes, AttributeStrings) {
  KuxElement* e = KuxUser();
  std::string longWord(300, 'w');
  const struct {
    const char* text;
    const char* name;
    const char* value;  // NULL: unset
  } cases[] = {
      {"TITLE=\"Two words\", SIZE=10x20", "TITLE", "Two words"},
      {"TITLE=\"Two words\", SIZE=10x20", "SIZE", "10x20"},
      {"  A  =  1  ,\n\tB= 2\r\n", "A", "1"},
      {"  A  =  1  ,\n\tB= 2\r\n", "B", "2"},
      {"C=1 2", "C", "2"},          // a later word replaces the pending value
      {"D E=3", "E", "3"},          // a second word before '=' replaces the name
      {"D E=3", "D", nullptr},
      {"Q=\"open to the end", "Q", "open to the end"},
      {"\x01\x80R=\x7f\x81x", "R", "x"},  // control bytes and bytes above 127 are skipped
      {"=5,S=,T", "S", nullptr},  // a value without a name is dropped; '=' without a value removes
  };
  for (const auto& c : cases) {
    // The name is cleared first so that a value left by an earlier case cannot make this case
    // pass.
    KuxSetAttribute(e, c.name, nullptr);
    // KuxSetAttributes returns the element it was given.
    EXPECT_EQ(KuxSetAttributes(e, c.text), e);
    const char* v = KuxGetAttribute(e, c.name);
    if (c.value)
      EXPECT_STREQ(v, c.value) << c.text;
    else
      EXPECT_EQ(v, nullptr) << c.text;
  }
  // A pair without '=' removes the name.
  KuxSetAttribute(e, "GONE", "here");
  KuxSetAttributes(e, "GONE");
  EXPECT_EQ(KuxGetAttribute(e, "GONE"), nullptr);
  // Words are cut after 255 characters, quoted or not.
  KuxSetAttributes(e, ("LONG=" + longWord + ",QLONG=\"" + longWord + "\"").c_str());
  // The two 300-character words, one plain and one quoted, both come back as exactly 255
  // characters.
  EXPECT_EQ(std::string(KuxGetAttribute(e, "LONG")), std::string(255, 'w'));
  EXPECT_EQ(std::string(KuxGetAttribute(e, "QLONG")), std::string(255, 'w'));
  // A NULL element gives NULL; a NULL text changes nothing and still returns the element.
  EXPECT_EQ(KuxSetAttributes(nullptr, "A=1"), nullptr);
  EXPECT_EQ(KuxSetAttributes(e, nullptr), e);
  KuxDestroy(e);
}

TEST_F(KuxAttributes, FormattedStoreGrows) {
  KuxElement* e = KuxUser();
  KuxStoreAttributeF(e, "SIZE", "%dx%d", 640, 480);
  EXPECT_STREQ(KuxGetAttribute(e, "SIZE"), "640x480");
  // Far beyond any fixed buffer: the whole text is kept.
  std::string big(100000, 'z');
  KuxStoreAttributeF(e, "BIG", "<%s>", big.c_str());
  EXPECT_EQ(std::string(KuxGetAttribute(e, "BIG")), "<" + big + ">");
  // A runaway text is cut at the bound (1 MiB) rather than exhausting memory.
  std::string huge(3 << 20, 'h');
  KuxStoreAttributeF(e, "HUGE", "%s%s", huge.c_str(), "tail");
  EXPECT_EQ(strlen(KuxGetAttribute(e, "HUGE")), size_t(1) << 20);
  KuxDestroy(e);
}

TEST_F(KuxAttributes, ListingShowsOnlyCopiedTexts) {
  KuxElement* e = KuxUser();
  int record = 0;
  KuxSetAttribute(e, "_VEK_CANVAS", reinterpret_cast<const char*>(&record));
  KuxStoreAttribute(e, "TITLE", "Points");
  std::string big(3000, 'v');
  KuxStoreAttribute(e, "VALUE", big.c_str());
  std::string listing = kuxAttributesToString(e);
  EXPECT_EQ(listing.find("_VEK_CANVAS"), std::string::npos);
  EXPECT_NE(listing.find("TITLE=\"Points\""), std::string::npos);
  EXPECT_NE(listing.find("VALUE=\"" + big + "\""), std::string::npos);
  // "TITLE=\"Points\",VALUE=\"\"" is 23 characters, so the listing is 23 + 3000 = 3023 bytes long:
  // the two quoted pairs and one comma, with not a byte for the pointer entry.
  EXPECT_EQ(listing.size(), std::string("TITLE=\"Points\",VALUE=\"\"").size() + big.size());
  // A name set by reference and then stored as a copy is listed again.
  KuxStoreAttribute(e, "_VEK_CANVAS", "text now");
  EXPECT_NE(std::string(kuxAttributesToString(e)).find("_VEK_CANVAS=\"text now\""), std::string::npos);
  // A NULL element has no listing.
  EXPECT_EQ(kuxAttributesToString(nullptr), nullptr);
  KuxDestroy(e);
}

TEST_F(KuxAttributes, Helpers) {
  // An own-only name is not inheritable in any spelling; a NULL name counts as inheritable.
  EXPECT_EQ(kuxIsInheritable("rastersize"), 0);
  EXPECT_EQ(kuxIsInheritable("GAP"), 1);
  EXPECT_EQ(kuxIsInheritable(nullptr), 1);
  EXPECT_EQ(kuxStrCaseCmp("Size", "SIZE"), 0);
  EXPECT_EQ(kuxStrCaseCmp("b", "A"), 1);
  // The sign compares the characters as written, not lower-cased.
  EXPECT_EQ(kuxStrCaseCmp("a", "B"), 1);
  EXPECT_EQ(kuxStrCaseCmp("A", "b"), -1);
  // With equal starts the longer text is greater, and the empty text is smaller than any other.
  EXPECT_EQ(kuxStrCaseCmp("ab", "a"), 1);
  EXPECT_EQ(kuxStrCaseCmp("", "a"), -1);
  KuxElement* image = KuxImage(12, 34, nullptr);
  // The width and height given to KuxImage are kept in the element's env and read back from there.
  EXPECT_EQ(kuxEnvGetWidth(image->env), 12);
  EXPECT_EQ(kuxEnvGetHeight(image->env), 34);
  KuxDestroy(image);
}

TEST_F(KuxAttributes, Globals) {
  EXPECT_STREQ(KuxGetGlobal("VERSION"), "2.1");
  EXPECT_STREQ(KuxGetGlobal("DRIVER"), "Win32");
  EXPECT_STREQ(KuxGetGlobal("SYSTEM"), "Headless");
  EXPECT_STREQ(KuxGetGlobal("SCREENSIZE"), "1024x740");
  EXPECT_STREQ(KuxGetGlobal("COMPUTERNAME"), "testhost");
  EXPECT_STREQ(KuxGetGlobal("USERNAME"), "tester");
  EXPECT_STREQ(KuxGetGlobal("WIN_DEFAULTFONT"), "MS Sans Serif::8");
  EXPECT_STREQ(KuxGetGlobal("WIN_DLGBGCOLOR"), "15");
  // This driver provides no SYSTEMLANGUAGE.
  EXPECT_EQ(KuxGetGlobal("SYSTEMLANGUAGE"), nullptr);
  EXPECT_NE(KuxGetGlobal("HINSTANCE"), nullptr);
  EXPECT_NE(KuxGetGlobal("COPYRIGHT"), nullptr);
  // CURSORPOS, never set, is the pointer position from the driver.
  EXPECT_STREQ(KuxGetGlobal("CURSORPOS"), "0x0");
  KuxSetGlobal("CURSORPOS", "12x34");  // moves the pointer, and is kept
  // The NULL set does not drop the value kept by the previous set, as the next reading shows.
  KuxSetGlobal("CURSORPOS", nullptr);
  EXPECT_STREQ(KuxGetGlobal("CURSORPOS"), "12x34");
  char stored[] = "stored";
  KuxStoreGlobal("MINE", stored);
  // Changing the buffer after KuxStoreGlobal leaves the global alone, so the store took a copy.
  stored[0] = 'S';
  EXPECT_STREQ(KuxGetGlobal("MINE"), "stored");
  EXPECT_EQ(KuxGetGlobal(nullptr), nullptr);
  // Globals are not inherited by anyone.
  KuxElement* e = KuxUser();
  EXPECT_EQ(KuxGetAttribute(e, "MINE"), nullptr);
  KuxDestroy(e);
}

}  // namespace
