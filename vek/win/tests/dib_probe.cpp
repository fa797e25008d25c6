// Read-back for the drivers' conversions (winelib).
#include "dib_probe.h"

#include <cstring>

#include "vek/win/vekwin_private.h"

namespace vekprobe {

namespace {
// Device contexts cross the probe's interface as void*; this casts them back.
HDC h(void* dc) { return static_cast<HDC>(dc); }
// COLORREF stores red in its low byte; this repacks it as 0xRRGGBB.
std::uint32_t rgb(COLORREF c) { return GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c); }
}  // namespace

void scramble(void* dc) {
  SelectClipRgn(h(dc), nullptr);
  SetTextColor(h(dc), RGB(1, 2, 3));
  SetBkColor(h(dc), RGB(4, 5, 6));
  SetBkMode(h(dc), OPAQUE);
  SetROP2(h(dc), R2_BLACK);
  SetTextAlign(h(dc), TA_TOP | TA_RIGHT);
  SelectObject(h(dc), GetStockObject(WHITE_PEN));
  SelectObject(h(dc), GetStockObject(GRAY_BRUSH));
  SelectObject(h(dc), GetStockObject(SYSTEM_FONT));
}

void restoreActiveCanvas() { vekGdiRestoreState(vekGdiActiveCanvas()); }
std::uint32_t textColour(void* dc) { return rgb(GetTextColor(h(dc))); }
std::uint32_t backColour(void* dc) { return rgb(GetBkColor(h(dc))); }
void* currentBrush(void* dc) { return GetCurrentObject(h(dc), OBJ_BRUSH); }

Global dibToGlobal(const std::vector<unsigned char>& headerAndTable, const std::vector<unsigned char>& bits) {
  Global out{};
  HGLOBAL global = vekDibToGlobal(reinterpret_cast<const BITMAPINFOHEADER*>(headerAndTable.data()), bits.data());
  if (!global) return out;
  auto* p = static_cast<const unsigned char*>(GlobalLock(global));
  // GlobalLock of a fixed block returns the handle itself, so a pointer that differs from the
  // handle means the block was allocated moveable.
  out.moveable = static_cast<const void*>(p) != static_cast<const void*>(global);
  // GlobalSize can exceed the requested size, so the copy may run past the DIB.
  out.bytes.assign(p, p + GlobalSize(global));
  GlobalUnlock(global);
  GlobalFree(global);
  out.zeroed = true;
  // Only the bytes after the header, table and rows are checked.
  for (std::size_t i = headerAndTable.size() + bits.size(); i < out.bytes.size(); ++i) out.zeroed &= out.bytes[i] == 0;
  return out;
}

std::vector<std::uint32_t> dibPalette(const std::vector<unsigned char>& table) {
  VekDib dib;
  dib.colors = const_cast<unsigned char*>(table.data());
  HPALETTE palette = vekDibPalette(&dib);
  std::vector<std::uint32_t> out;
  if (!palette) return out;
  WORD count = 0;
  // For a palette, GetObject writes its entry count as a WORD.
  GetObjectA(palette, sizeof count, &count);
  std::vector<PALETTEENTRY> entries(count);
  GetPaletteEntries(palette, 0, count, entries.data());
  DeleteObject(palette);
  for (const PALETTEENTRY& e : entries)
    out.push_back(std::uint32_t(e.peFlags) << 24 | e.peRed << 16 | e.peGreen << 8 | e.peBlue);
  return out;
}

}  // namespace vekprobe
