// System name rule and the executable header reader.
#include "kux/win/kuxw_sysinfo.h"

#include <cstdint>
#include <cstring>

namespace {

// The service text's second character, which tells the Windows 95 and 98
// releases apart; 0 when the text is shorter.
char releaseMark(const char* servicePack) {
  // A one-character text such as "A" yields its terminator, 0.
  return servicePack && servicePack[0] ? servicePack[1] : 0;
}

std::string windowsFamilyName(const KuxwOsVersion& v) {
  char mark = releaseMark(v.servicePack);
  // Only major version 4 has names in this family; any other major gives an empty name.
  if (v.major != 4) return "";
  if (v.minor == 0) return (mark == 'C' || mark == 'B') ? "Win95 OSR2" : "Win95";
  if (v.minor == 10) return mark == 'A' ? "Win98 SE" : "Win98";
  if (v.minor == 90) return "WinMe";
  return "";
}

std::string ntFamilyName(const KuxwOsVersion& v) {
  std::string name;
  // Versions above 5.1 leave the name empty, so a service text then starts with the blank, e.g. "
  // Service Pack 1".
  if (v.major < 5)
    name = "WinNT";
  else if (v.major == 5 && v.minor == 0)
    name = "Win2000";
  else if (v.major == 5 && v.minor == 1)
    name = "WinXP";
  if (v.servicePack && v.servicePack[0]) {
    name += ' ';
    name += v.servicePack;
  }
  return name;
}

uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Sizes and offsets of the PE layout.
enum : size_t {
  kDosHeaderSize = 64,
  kDosNewHeaderOffset = 60,
  kFileHeaderSize = 20,
  kOptionalHeaderSize = 224,
  kSubsystemOffset = 68,
};
constexpr uint16_t kDosMagic = 23117;  // "MZ"
constexpr uint32_t kPeSignature = 17744;  // "PE\0\0"

}  // namespace

std::string kuxwOsName(const KuxwOsVersion& v) {
  std::string name;
  if (v.platform == KUXW_PLATFORM_WIN32S)
    name = "Win32s";
  else if (v.platform == KUXW_PLATFORM_WINDOWS)
    name = windowsFamilyName(v);
  else if (v.platform == KUXW_PLATFORM_NT)
    name = ntFamilyName(v);
  if (name.size() > KUXW_OS_NAME_MAX) name.resize(KUXW_OS_NAME_MAX);
  return name;
}

std::string kuxwExePath(const char* commandLine) {
  if (!commandLine) return "";
  std::string path;
  // A quoted name runs to the next quote, or to the end when no quote closes it. An unquoted one
  // stops at the first blank or tab.
  if (commandLine[0] == '"') {
    const char* end = strchr(commandLine + 1, '"');
    path.assign(commandLine + 1, end ? end : commandLine + strlen(commandLine));
  } else {
    path.assign(commandLine, strcspn(commandLine, " \t"));
  }
  // Only a dot four places from the end counts. "notepad" becomes "notepad.exe", "a.txt" stays,
  // and "a.c" becomes "a.c.exe".
  if (path.size() < 4 || path[path.size() - 4] != '.') path += ".exe";
  return path;
}

int kuxwExeSubsystem(const KuxwByteReader& read) {
  unsigned char dos[kDosHeaderSize];
  if (!read(0, dos, sizeof dos) || le16(dos) != kDosMagic) return KUXW_SUBSYSTEM_UNKNOWN;
  // The offset of the PE signature sits at byte 60 of the 64-byte DOS header.
  long peOffset = static_cast<long>(le32(dos + kDosNewHeaderOffset));
  unsigned char signature[4];
  if (!read(peOffset, signature, sizeof signature) || le32(signature) != kPeSignature)
    return KUXW_SUBSYSTEM_UNKNOWN;
  unsigned char optional[kOptionalHeaderSize];
  // The optional header follows the four signature bytes and the 20-byte file header. All 224
  // bytes must read, and the subsystem is its 16-bit field at offset 68.
  if (!read(peOffset + 4 + kFileHeaderSize, optional, sizeof optional)) return KUXW_SUBSYSTEM_UNKNOWN;
  return le16(optional + kSubsystemOffset);
}
