// Fuzzes the whole play of clear-text metafiles.
#include "cgm_play_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    // An input that happens to begin like a binary metafile belongs to the other harness.
    if (text.size() >= 2 && text[0] == 0 && (text[1] & 0xe0) == 0x20)
        text[0] = ' ';
    playFuzzInput(text);
    return 0;
}
