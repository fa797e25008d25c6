// The system fonts folder of the portable build: there is none, so font
// lookups end with the library directory.
#include "vek/vek_text.h"

std::string vekWindowsFontsFolder() { return {}; }
