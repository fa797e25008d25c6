// The system fonts folder of the portable build: there is none, so font
// lookups end with the library directory. Weak, so that the Windows driver's
// registry read takes its place in programs that link it.
#include "vek/vek_text.h"

__attribute__((weak)) std::string vekWindowsFontsFolder() { return {}; }
