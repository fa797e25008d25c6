// Fuzzes the whole play of binary metafiles. An input that does not begin
// with BEGIN METAFILE gets an empty one in front, so that it plays as binary.
#include "cgm_play_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.size() < 2 || bytes[0] != 0 || (bytes[1] & 0xe0) != 0x20)
        bytes.insert(0, std::string("\x00\x20", 2));
    playFuzzInput(bytes);
    return 0;
}
