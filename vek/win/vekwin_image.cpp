// Image slots of the Windows GDI driver: RGB, indexed and RGBA puts scaled to
// a destination rectangle through device-independent bitmaps, and reading a
// rectangle back into planes.
#include "vek/win/vekwin_private.h"

namespace {

VekGdiCanvas* gc() { return vekGdiActiveCanvas(); }

// The visible part of a scaled put: destination and source rectangles.
struct Visible {
  int x, y, w, h;     // destination, device pixels, top-left
  int sx, sy, sw, sh; // source, image pixels, bottom-left
};

bool clipPut(int x, int y, int w, int h, int xmin, int xmax, int ymin, int ymax, Visible* v) {
  VekCanvasRecord* r = gc()->record;
  if (!vekZoomIndexTable(r->width, x, w, &v->x, &v->w, xmin, xmax - xmin + 1, &v->sx, &v->sw, 1))
    return false;
  // Device rows run down while image rows run up: clip from the top row and
  // measure the source from its far end.
  int top = h >= 1 ? y - h + 1 : y - h - 1;
  if (!vekZoomIndexTable(r->height, top, h, &v->y, &v->h, ymin, ymax - ymin + 1, &v->sy, &v->sh, 0))
    return false;
  return v->w > 0 && v->h > 0 && v->sw > 0 && v->sh > 0;
}

bool cachedDib(VekDib* dib, int w, int h, int type) {
  dib->width = w;
  dib->height = h;
  dib->type = type;
  return vekDibCreateCached(dib, &gc()->dibCache, &gc()->dibCacheSize) != 0;
}

void stretch(const VekDib& dib, const Visible& v) {
  StretchDIBits(gc()->dc, v.x, v.y, v.w, v.h, 0, 0, dib.width, dib.height, dib.bits,
                reinterpret_cast<const BITMAPINFO*>(dib.info), DIB_RGB_COLORS, gc()->blitRop);
}

void putImageRectRgb(int iw, int, const unsigned char* r, const unsigned char* g,
                     const unsigned char* b, int x, int y, int w, int h, int xmin, int xmax,
                     int ymin, int ymax) {
  Visible v;
  VekDib dib;
  // 32 bits a pixel: the layout of the usual device, which GDI copies
  // without converting (a 24-bit DIB costs it several times the copy).
  if (!clipPut(x, y, w, h, xmin, xmax, ymin, ymax, &v) || !cachedDib(&dib, v.sw, v.sh, kVekDibRgb32))
    return;
  vekDibFromRgbRect(&dib, r, g, b, v.sx, v.sy, iw);
  stretch(dib, v);
}

void putImageRectMap(int iw, int, const unsigned char* index, const VekColor* colours, int x,
                     int y, int w, int h, int xmin, int xmax, int ymin, int ymax) {
  Visible v;
  VekDib dib;
  if (!clipPut(x, y, w, h, xmin, xmax, ymin, ymax, &v) || !cachedDib(&dib, v.sw, v.sh, kVekDibMap8))
    return;
  vekDibFromMapRect(&dib, index, colours, v.sx, v.sy, iw);
  stretch(dib, v);
}

// Copies the device rectangle into a 24-bit DIB of its size (in the cache).
bool readDevice(VekDib* dib, int x, int y, int w, int h) {
  VekGdiCanvas* c = gc();
  HDC memory = CreateCompatibleDC(c->dc);
  HBITMAP bitmap = CreateCompatibleBitmap(c->dc, w, h);
  bool ok = memory && bitmap && cachedDib(dib, w, h, kVekDibRgb24);
  if (ok) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, c->dc, x, y, SRCCOPY);
    SelectObject(memory, old);
    ok = GetDIBits(memory, bitmap, 0, static_cast<UINT>(h), dib->bits,
                   reinterpret_cast<BITMAPINFO*>(dib->info), DIB_RGB_COLORS) == h;
  }
  if (bitmap) DeleteObject(bitmap);
  if (memory) DeleteDC(memory);
  return ok;
}

void putImageRectRgba(int iw, int ih, const unsigned char* r, const unsigned char* g,
                      const unsigned char* b, const unsigned char* a, int x, int y, int w, int h,
                      int xmin, int xmax, int ymin, int ymax) {
  Visible v;
  VekDib dib;
  if (!clipPut(x, y, w, h, xmin, xmax, ymin, ymax, &v) || !readDevice(&dib, v.x, v.y, v.w, v.h))
    return;
  vekDibBlendRgbaRect(&dib, r, g, b, a, iw, ih, v.sx, v.sy, v.sw, v.sh);
  StretchDIBits(gc()->dc, v.x, v.y, v.w, v.h, 0, 0, v.w, v.h, dib.bits,
                reinterpret_cast<const BITMAPINFO*>(dib.info), DIB_RGB_COLORS, gc()->blitRop);
}

void getImageRgb(unsigned char* r, unsigned char* g, unsigned char* b, int x, int y, int w, int h) {
  VekDib dib;
  if (w <= 0 || h <= 0 || !readDevice(&dib, x, y - h + 1, w, h)) return;
  vekDibToRgb(&dib, r, g, b);
}

}  // namespace

void vekGdiInitImageSlots(VekCanvasOps* o) {
  o->putImageRectRgb = putImageRectRgb;
  o->putImageRectMap = putImageRectMap;
  o->putImageRectRgba = putImageRectRgba;
  o->getImageRgb = getImageRgb;
}

HGLOBAL vekDibToGlobal(const BITMAPINFOHEADER* info, const void* bits) {
  int table = 0;
  if (info->biBitCount >= 9)
    table = info->biCompression == BI_BITFIELDS ? 3 : 0;
  else
    table = vekDibColorCount(reinterpret_cast<const unsigned char*>(info));
  std::size_t rows = static_cast<std::size_t>(vekDibRowBytes(info->biWidth, info->biBitCount)) *
                     static_cast<std::size_t>(info->biHeight < 0 ? -info->biHeight : info->biHeight);
  std::size_t head = sizeof(BITMAPINFOHEADER) + 4 * static_cast<std::size_t>(table);
  HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, head + rows);
  if (!global) return nullptr;
  auto* p = static_cast<unsigned char*>(GlobalLock(global));
  std::memcpy(p, info, head);
  std::memcpy(p + head, bits, rows);
  GlobalUnlock(global);
  return global;
}

HPALETTE vekDibPalette(const VekDib* dib) {
  std::vector<unsigned char> block(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 256;
  for (int i = 0; i < 256; ++i) {
    const unsigned char* c = dib->colors + 4 * i;
    lp->palPalEntry[i] = {c[2], c[1], c[0], PC_NOCOLLAPSE};
  }
  return CreatePalette(lp);
}
