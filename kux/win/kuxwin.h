// The toolkit's Windows driver: real Win32, built as winelib code.
//
// Install it before KuxOpen: kuxSetDriver(kuxwinDriver()). This header has
// no Windows types, so plain C++ (tests, the application) may include it.
#pragma once

#include <string>

#include "kux/kux_driver.h"

const KuxDriver* kuxwinDriver();

// The host's name of a Windows file name, on any drive Wine maps ("C:\..."
// lies in the prefix, "Z:\..." is the host's root), for code that opens files
// through the C library; the name unchanged when Wine cannot map it.
std::string kuxwinHostFileName(const std::string& windowsName);
