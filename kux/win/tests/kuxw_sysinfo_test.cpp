// The system name rule, the executable path and the PE header reader.
#include "kux/win/kuxw_sysinfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

TEST(KuxwSysinfo, OsNames) {
  const struct {
    unsigned long platform, major, minor;
    const char* servicePack;
    const char* name;
  } cases[] = {
      {KUXW_PLATFORM_WIN32S, 3, 10, "x", "Win32s"},
      {KUXW_PLATFORM_WINDOWS, 4, 0, "", "Win95"},
      {KUXW_PLATFORM_WINDOWS, 4, 0, " C", "Win95 OSR2"},
      {KUXW_PLATFORM_WINDOWS, 4, 0, " B", "Win95 OSR2"},
      {KUXW_PLATFORM_WINDOWS, 4, 0, "B", "Win95"},  // the mark is the second character
      {KUXW_PLATFORM_WINDOWS, 4, 10, " A", "Win98 SE"},
      {KUXW_PLATFORM_WINDOWS, 4, 10, nullptr, "Win98"},
      {KUXW_PLATFORM_WINDOWS, 4, 90, " A", "WinMe"},
      {KUXW_PLATFORM_WINDOWS, 5, 0, "", ""},
      {KUXW_PLATFORM_NT, 4, 0, "Service Pack 6", "WinNT Service Pack 6"},
      {KUXW_PLATFORM_NT, 5, 0, "", "Win2000"},
      {KUXW_PLATFORM_NT, 5, 1, "Service Pack 2", "WinXP Service Pack 2"},
      {KUXW_PLATFORM_NT, 6, 1, "", ""},
      // A version the rule does not name keeps the service text after a blank.
      {KUXW_PLATFORM_NT, 6, 1, "Service Pack 1", " Service Pack 1"},
      {7, 6, 1, "x", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kuxwOsName({c.platform, c.major, c.minor, c.servicePack}), c.name)
        << c.platform << " " << c.major << "." << c.minor;
}

TEST(KuxwSysinfo, OsNameKeepsTwoHundredCharacters) {
  std::string longText(300, 'x');
  EXPECT_EQ(kuxwOsName({KUXW_PLATFORM_NT, 5, 1, longText.c_str()}).size(), 200u);
}

TEST(KuxwSysinfo, ExePathFromCommandLine) {
  const struct {
    const char* commandLine;
    const char* path;
  } cases[] = {
      {"\"C:\\Program Files\\tel.exe\" -x \"a b\"", "C:\\Program Files\\tel.exe"},
      {"C:\\bin\\tel -x", "C:\\bin\\tel.exe"},
      {"tel.EXE", "tel.EXE"},
      {"a", "a.exe"},  // shorter than an extension: nothing read before the text
      {"", ".exe"},
      {"\"unclosed name", "unclosed name.exe"},
      {nullptr, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kuxwExePath(c.commandLine), c.path) << (c.commandLine ? c.commandLine : "(null)");
}

KuxwByteReader readerOf(const std::vector<unsigned char>& bytes) {
  return [&bytes](long offset, void* out, size_t count) {
    if (offset < 0 || static_cast<size_t>(offset) > bytes.size() || bytes.size() - offset < count) return false;
    memcpy(out, bytes.data() + offset, count);
    return true;
  };
}

// A header made by hand: "MZ", the new header at 0x80, "PE", subsystem 2.
std::vector<unsigned char> smallPe(unsigned subsystem) {
  std::vector<unsigned char> pe(0x80 + 4 + 20 + 224, 0);
  pe[0] = 'M';
  pe[1] = 'Z';
  pe[60] = 0x80;
  pe[0x80] = 'P';
  pe[0x81] = 'E';
  pe[0x80 + 4 + 20 + 68] = static_cast<unsigned char>(subsystem);
  return pe;
}

TEST(KuxwSysinfo, SubsystemOfHeaders) {
  EXPECT_EQ(kuxwExeSubsystem(readerOf(smallPe(2))), 2);
  EXPECT_EQ(kuxwExeSubsystem(readerOf(smallPe(3))), 3);
  std::vector<unsigned char> bad = smallPe(2);
  bad[0] = 'X';
  EXPECT_EQ(kuxwExeSubsystem(readerOf(bad)), KUXW_SUBSYSTEM_UNKNOWN);
  bad = smallPe(2);
  bad[0x81] = 'X';
  EXPECT_EQ(kuxwExeSubsystem(readerOf(bad)), KUXW_SUBSYSTEM_UNKNOWN);
  bad = smallPe(2);
  bad[63] = 0x7f;  // new header far past the end
  EXPECT_EQ(kuxwExeSubsystem(readerOf(bad)), KUXW_SUBSYSTEM_UNKNOWN);
  bad = smallPe(2);
  bad.resize(0x80 + 4 + 20 + 100);  // optional header cut short
  EXPECT_EQ(kuxwExeSubsystem(readerOf(bad)), KUXW_SUBSYSTEM_UNKNOWN);
  EXPECT_EQ(kuxwExeSubsystem(readerOf({})), KUXW_SUBSYSTEM_UNKNOWN);
}

// Wine's own PE files, written by its tool chain: console programs say 3,
// GUI programs 2.
TEST(KuxwSysinfo, SubsystemOfWinePrograms) {
  const struct {
    const char* path;
    int subsystem;
  } cases[] = {
      {"/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/notepad.exe", 2},
      {"/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/cmd.exe", 3},
  };
  for (const auto& c : cases) {
    std::ifstream in(c.path, std::ios::binary);
    if (!in) GTEST_SKIP() << "no " << c.path;
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kuxwExeSubsystem(readerOf(bytes)), c.subsystem) << c.path;
  }
}

}  // namespace
