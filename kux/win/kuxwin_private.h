// Internals shared by the Windows driver's units (winelib code only).
#pragma once

#include <windows.h>

#include "kux/kux_private.h"

extern HINSTANCE kuxwinInstance;
