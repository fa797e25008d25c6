// What the writer's element functions share with its output layer beyond
// the operation tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vek/cgm/cgm_writer.h"

// Binary: writes bytes counted in every open element, closing partitions
// as they fill.
void cgmwPutBytes(CgmWriter* w, const uint8_t* bytes, size_t n);
// Binary: an unsigned value of 1 to 4 bytes, most significant first.
void cgmwPutUnsignedBytes(CgmWriter* w, uint64_t value, int bytes);
// Clear text: text as it stands, counted in the column.
void cgmwWriteText(CgmWriter* w, std::string_view text);
// Records the first stream error (errno, or EIO when errno says nothing).
void cgmwFail(CgmWriter* w);
