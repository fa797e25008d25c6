// Reads every image of a buffer through the memory file class, once with
// the driver the registry chooses and once with each registered driver.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "zm/zm.h"
#include "zm/zm_format.h"

namespace {

// Images and bytes read per input: enough for every path, small enough that
// a tiny file claiming a huge picture does not eat the run's time and memory.
constexpr int maxImages = 8;
constexpr int64_t maxBytes = int64_t(4) << 20;

void readAll(zmFile* file)
{
    for (int index = 0; index < maxImages; ++index) {
        int count = 0;
        zmFileGetInfo(file, nullptr, nullptr, &count);
        if (index >= count)
            break;
        int width, height, colorMode, dataType;
        if (zmFileReadImageInfo(file, index, &width, &height, &colorMode, &dataType) != ZM_ERR_NONE)
            break;
        uint32_t palette[zmPaletteMax];
        int paletteCount;
        zmFileGetPalette(file, palette, &paletteCount);
        // Alternate between the file's own layout and bytes, as callers do.
        bool bitmap = index % 2 == 0;
        int64_t bytes = bitmap ? zmImageDataSize(width, height, zmColorModeToBitmap(colorMode), ZM_BYTE)
                               : zmImageDataSize(width, height, colorMode, dataType);
        if (bytes > maxBytes)
            break;
        std::vector<unsigned char> data(static_cast<size_t>(bytes));
        if (zmFileReadImageData(file, data.data(), bitmap ? 1 : 0, bitmap ? 0 : -1) != ZM_ERR_NONE)
            break;
    }
}

void readWith(zmBinMemoryFileName* name, const char* formatName)
{
    int error;
    const char* fileName = reinterpret_cast<const char*>(name);
    zmFile* file = formatName ? zmFileOpenAs(fileName, formatName, &error) : zmFileOpen(fileName, &error);
    if (file) {
        readAll(file);
        zmFileClose(file);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zmBinFileSetCurrentModule(ZM_BINFILE_MEMORY);
    std::vector<unsigned char> copy(data, data + size);
    copy.push_back(0);  // a non-null buffer even for an empty input
    zmBinMemoryFileName name = {copy.data(), size, 0};
    readWith(&name, nullptr);
    const char* names[zmFormatMax];
    int count = 0;
    zmFormatList(names, &count);
    std::vector<std::string> formats(names, names + count);
    for (const std::string& format : formats)
        readWith(&name, format.c_str());
    return 0;
}
