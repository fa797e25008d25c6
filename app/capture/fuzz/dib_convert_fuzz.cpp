// Frame conversion on arbitrary BITMAPINFO and pixel bytes: the first byte
// says how long the BITMAPINFO is, the rest are the pixels. Each part sits
// in a buffer of its exact size so that any read past it is caught.
#include <cstdint>
#include <vector>

#include "app/capture/dib_record.h"

namespace {

void convert(const std::vector<uint8_t>& info, const uint8_t* bits, size_t bitsBytes) {
  DibRecord* record = dib_from_bitmapinfo(info.data(), info.size(), bits, bitsBytes);
  if (!record) return;
  if (dib_check(*record) == DibProblem::kNone) {
    const size_t pixels = size_t(dib_width(*record)) * size_t(dib_rows(*record));
    std::vector<uint8_t> red(pixels), green(pixels), blue(pixels);
    convert_frame_to_rgb(*record, red.data(), green.data(), blue.data());
  }
  dib_free(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + kDibHeaderSize) return 0;
  size_t infoBytes = kDibHeaderSize + size_t(data[0]) * 8;
  if (infoBytes > size - 1) infoBytes = size - 1;
  const std::vector<uint8_t> info(data + 1, data + 1 + infoBytes);
  const std::vector<uint8_t> bits(data + 1 + infoBytes, data + size);
  convert(info, bits.empty() ? nullptr : bits.data(), bits.size());
  // The pixels after the palette, inside the BITMAPINFO.
  std::vector<uint8_t> whole(data + 1, data + size);
  convert(whole, nullptr, 0);
  return 0;
}
