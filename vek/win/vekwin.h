// The drawing library's Windows drivers: the server-image and toolkit-canvas
// contexts on the Windows GDI driver, and the fonts folder from the registry.
// Portable code may include this header; the functions live in the winelib
// library "vekwin".
#pragma once

#include <string>

#include "vek/vek.h"

// Also reached through vekContextServerImage / vekContextKuxCanvas.
VekContextHandle vekwinContextServerImage();
VekContextHandle vekwinContextKuxCanvas();

// The platform id the driver decides by (0 Win32s, 1 Windows 95 family,
// 2 NT family), read once; tests force another with vekGdiSetPlatform.
int vekGdiPlatform();
void vekGdiSetPlatform(int platform);

// Reads a string value of at most 512 bytes under HKEY_CURRENT_USER (root 0)
// or HKEY_LOCAL_MACHINE (root 1) into buffer; 1 or 0.
int vekRegistryString(int root, const char* subKey, const char* name, char buffer[512]);
// The "Fonts" shell folder as a host name, read on every call; empty when unreadable.
// Replaces the portable build's empty folder (the text units' font lookup).
std::string vekWindowsFontsFolder();
