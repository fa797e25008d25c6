// The toolkit's Windows driver: real Win32, built as winelib code.
//
// Install it before KuxOpen: kuxSetDriver(kuxwinDriver()). This header has
// no Windows types, so plain C++ (tests, the application) may include it.
#pragma once

#include "kux/kux_driver.h"

const KuxDriver* kuxwinDriver();
