// System values of the Windows driver: the system name and the program's
// executable header.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Platform identifiers of the version query (VER_PLATFORM_*).
enum : unsigned long { KUXW_PLATFORM_WIN32S = 0, KUXW_PLATFORM_WINDOWS = 1, KUXW_PLATFORM_NT = 2 };

struct KuxwOsVersion {
  unsigned long platform;
  unsigned long major, minor;
  const char* servicePack;  // the service text; NULL counts as empty
};

enum : size_t { KUXW_OS_NAME_MAX = 200 };  // SYSTEM keeps at most this many characters

// SYSTEM: "Win32s", "Win95" (" OSR2"), "Win98" (" SE"), "WinMe", "WinNT",
// "Win2000", "WinXP"; in the NT family a service text follows after a blank.
// A version the rule does not name gives only the parts that apply.
std::string kuxwOsName(const KuxwOsVersion& version);

// The executable named by a command line: the quoted first argument without
// its quotes, else the first word; ".exe" appended unless the name already
// ends in a four-character extension.
std::string kuxwExePath(const char* commandLine);

// Reads count bytes at offset into out; false when they cannot all be read.
using KuxwByteReader = std::function<bool(long offset, void* out, size_t count)>;

enum : int { KUXW_SUBSYSTEM_UNKNOWN = 3 };  // the console subsystem stands for "cannot tell"

// The subsystem field of a PE executable's optional header, or
// KUXW_SUBSYSTEM_UNKNOWN when the headers are not there or do not read.
int kuxwExeSubsystem(const KuxwByteReader& read);
