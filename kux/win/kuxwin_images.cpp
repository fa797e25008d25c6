// Image elements as native pictures: the image record, icons, cursors and
// bitmaps made from it (cached on the image), the owner drawing of image
// buttons and labels, and the frame and inactive-toggle procedures.
#include <cstdio>
#include <cstring>

#include "kux/win/kuxw_image.h"
#include "kux/win/kuxwin_private.h"

namespace {

// Background colour of the image button being drawn. It is set at the start of each
// kuxwinDrawImageButton call and read by drawButtonFrame's pressed branch, so it only holds for
// that call.
COLORREF ownerDrawBackground;

KuxwImageRecord* recordOf(KuxElement* image) {
  return image ? static_cast<KuxwImageRecord*>(image->nativeHandle) : nullptr;
}

// Looks an image up by handle name and maps it on first use. It returns the image only if it is of
// image kind and has a record after mapping.
KuxElement* namedImage(const char* name) {
  KuxElement* image = name ? KuxGetHandle(name) : nullptr;
  if (!image || image->kind != kuxKindImage) return nullptr;
  if (!image->nativeHandle) kuxwinMapElement(image);
  return recordOf(image) ? image : nullptr;
}

const BITMAPINFO* infoOf(const KuxwImageRecord* r) {
  return reinterpret_cast<const BITMAPINFO*>(r->info);
}

// Builds a new bitmap from the record's header, palette and bits on each call; the caller owns it
// and must delete it.
HBITMAP toBitmap(KuxElement* image, HDC dc) {
  KuxwImageRecord* r = recordOf(image);
  if (!r || !dc) return nullptr;
  return CreateDIBitmap(dc, &infoOf(r)->bmiHeader, CBM_INIT, r->bits.data(), infoOf(r), DIB_RGB_COLORS);
}

// Icons and cursors share one path. For cursors, HOTSPOT read as x:y sets the hot spot, and it
// stays 0:0 when missing or unparsable. Both bitmaps are deleted once the icon is made, so only
// the icon handle leaves.
HICON toIcon(KuxElement* image, HDC dc, bool cursor) {
  KuxwImageRecord* r = recordOf(image);
  if (!r || !dc) return nullptr;
  ICONINFO info{};
  info.fIcon = !cursor;
  if (cursor) {
    int x = 0, y = 0;
    if (const char* spot = KuxGetAttribute(image, "HOTSPOT")) sscanf(spot, "%d:%d", &x, &y);
    info.xHotspot = static_cast<DWORD>(x);
    info.yHotspot = static_cast<DWORD>(y);
  }
  info.hbmColor = toBitmap(image, dc);
  // The mask is a fixed 32 by 32 one-bit bitmap taken from the record's mask bytes, whatever the
  // image size.
  info.hbmMask = CreateBitmap(32, 32, 1, 1, r->mask.data());
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return icon;
}

// Native handles are kept as raw pointers in the image's attribute table under fixed slot names;
// storing null clears a slot.
void cache(KuxElement* image, const char* name, void* handle) {
  kuxEnvSetAttribute(image, name, static_cast<const char*>(handle));
}
void* cached(KuxElement* image, const char* name) { return kuxTableGet(image->env, name); }

// Blits the picture of a record through a memory context onto the item.
void blit(const DRAWITEMSTRUCT* item, KuxElement* image, int x, int y, int width, int height) {
  KuxwImageRecord* r = recordOf(image);
  HBITMAP bitmap = toBitmap(image, item->hDC);
  if (!bitmap) return;
  HDC memory = CreateCompatibleDC(item->hDC);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(item->hDC, x, y, width, height, memory, r->firstColumn, r->firstRow, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(bitmap);
}

// Rectangle borders with the selected pen and fills with the brush; both are one colour, so the
// whole item rect becomes flat.
void fillBackground(const DRAWITEMSTRUCT* item, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ oldBrush = SelectObject(item->hDC, brush);
  HGDIOBJ oldPen = SelectObject(item->hDC, pen);
  const RECT& r = item->rcItem;
  Rectangle(item->hDC, r.left, r.top, r.right, r.bottom);
  SelectObject(item->hDC, oldBrush);
  SelectObject(item->hDC, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

void polyline(HDC dc, COLORREF colour, std::initializer_list<POINT> points) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  Polyline(dc, points.begin(), static_cast<int>(points.size()));
  SelectObject(dc, old);
  DeleteObject(pen);
}

// A pressed button gets a flat fill in ownerDrawBackground, outlined with whatever pen the DC
// holds. Otherwise a white line on the left and top and a dark grey double line on the right and
// bottom give a raised look.
void drawButtonFrame(const DRAWITEMSTRUCT* item) {
  const RECT& r = item->rcItem;
  if (item->itemState & ODS_SELECTED) {
    HBRUSH brush = CreateSolidBrush(ownerDrawBackground);
    HGDIOBJ old = SelectObject(item->hDC, brush);
    Rectangle(item->hDC, r.left, r.top, r.right, r.bottom);
    SelectObject(item->hDC, old);
    DeleteObject(brush);
    return;
  }
  polyline(item->hDC, RGB(255, 255, 255),
           {{r.left + 1, r.bottom - 2}, {r.left + 1, r.top + 1}, {r.right - 2, r.top + 1}});
  polyline(item->hDC, RGB(80, 80, 80),
           {{r.left + 1, r.bottom - 1}, {r.right - 1, r.bottom - 1}, {r.right - 1, r.top + 1},
            {r.right - 2, r.top + 2}, {r.right - 2, r.bottom - 2}, {r.left + 2, r.bottom - 2}});
}

// With inset, the focus rectangle sits 4 pixels inside each edge, inside the raised frame.
void drawFocus(const DRAWITEMSTRUCT* item, bool inset) {
  if (!(item->itemState & ODS_FOCUS)) return;
  RECT r = item->rcItem;
  if (inset) InflateRect(&r, -4, -4);
  DrawFocusRect(item->hDC, &r);
}

// TA_CENTER centres the text at the rect's midpoint, and the extent centres it vertically; pressed
// shifts it 1 pixel right and down. Example: top 0, bottom 24, text 16 high gives y = (24 + 1 -
// 16) / 2 = 4.
void drawButtonText(KuxElement* e, const DRAWITEMSTRUCT* item, const char* text) {
  if (!text) return;
  auto font = reinterpret_cast<HFONT>(SendMessageA(item->hwndItem, WM_GETFONT, 0, 0));
  HGDIOBJ old = SelectObject(item->hDC, font ? font : GetStockObject(SYSTEM_FONT));
  SetTextAlign(item->hDC, TA_CENTER);
  SetBkMode(item->hDC, TRANSPARENT);
  COLORREF colour;
  // Disabled text is grey. Otherwise FGCOLOR is used when set, else the DC's current text colour
  // stays.
  if (item->itemState & ODS_DISABLED)
    SetTextColor(item->hDC, GetSysColor(COLOR_GRAYTEXT));
  else if (kuxwinGetColor(e, "FGCOLOR", &colour))
    SetTextColor(item->hDC, colour);
  SIZE extent;
  GetTextExtentPoint32A(item->hDC, text, static_cast<int>(strlen(text)), &extent);
  int p = item->itemState & ODS_SELECTED ? 1 : 0;
  const RECT& r = item->rcItem;
  TextOutA(item->hDC, (r.left + r.right) / 2 + p, r.top + p + (r.bottom - r.top + 1 - extent.cy) / 2,
           text, static_cast<int>(strlen(text)));
  SelectObject(item->hDC, old);
}

// A missing attribute reads as empty, which the callers treat as not set.
std::string copyOf(KuxElement* e, const char* name) {
  const char* v = KuxGetAttribute(e, name);
  return v ? v : "";
}

}  // namespace

// Starts from the 16 default colours in kuxwImagePalette. Attributes "0" to "15" override entries,
// and the value BGCOLOR takes the element's background colour.
void kuxwinMapImage(KuxElement* image) {
  KuxwRgb palette[16];
  std::memcpy(palette, kuxwImagePalette, sizeof palette);
  // An image with a HOTSPOT is a cursor. Its entry 0 is always treated as BGCOLOR, turned black
  // and made the transparent index; other images keep -1.
  bool cursor = KuxGetAttribute(image, "HOTSPOT") != nullptr;
  int transparent = -1;
  for (int i = 0; i < 16; ++i) {
    const std::string name = std::to_string(i);
    const char* value = cursor && i == 0 ? "BGCOLOR" : KuxGetAttribute(image, name.c_str());
    if (!value) continue;
    int r, g, b;
    if (strcmp(value, "BGCOLOR") == 0) {
      if (cursor) {
        palette[i] = {0, 0, 0};
        transparent = i;
      } else if (KuxGetRGB(image, "BGCOLOR", &r, &g, &b)) {
        palette[i] = {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                      static_cast<unsigned char>(b)};
      }
    } else if (KuxGetRGB(image, name.c_str(), &r, &g, &b)) {
      palette[i] = {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                    static_cast<unsigned char>(b)};
    }
  }
  // The record takes the pixel indexes from kindData. Ownership moves into nativeHandle and ends
  // in kuxwinFreeImage's delete.
  auto record = kuxwImageRecordMake(KuxGetInt(image, "WIDTH"), KuxGetInt(image, "HEIGHT"),
                                    static_cast<const unsigned char*>(image->kindData),
                                    image->pixelCount, palette, transparent);
  image->nativeHandle = record.release();
}

// Deletes the record and each cached native handle, clearing every slot so a later lookup rebuilds
// it. The cursor handle is destroyed only when the SYSTEM global is not WinNT, though its slot is
// cleared either way.
void kuxwinFreeImage(KuxElement* image) {
  delete recordOf(image);
  image->nativeHandle = nullptr;
  if (auto c = static_cast<HICON>(cached(image, "KUXWIN_HICON_CURSOR"))) {
    const char* system = KuxGetGlobal("SYSTEM");
    if (!system || strcmp(system, "WinNT") != 0) DestroyIcon(c);
    cache(image, "KUXWIN_HICON_CURSOR", nullptr);
  }
  if (auto i = static_cast<HICON>(cached(image, "KUXWIN_HICON_ICON"))) {
    DestroyIcon(i);
    cache(image, "KUXWIN_HICON_ICON", nullptr);
  }
  if (auto b = static_cast<HBITMAP>(cached(image, "KUXWIN_HBITMAP"))) {
    DeleteObject(b);
    cache(image, "KUXWIN_HBITMAP", nullptr);
  }
}

// A module resource icon of that name wins and is not cached. Otherwise the icon or cursor is
// built once per kind, stored in its slot and returned from there until the image is freed. kind
// must not be null.
HICON kuxwinImageIcon(const char* name, HWND window, const char* kind) {
  if (!name) return nullptr;
  if (HICON resource = LoadIconA(kuxwinInstance, name)) return resource;
  KuxElement* image = namedImage(name);
  if (!image) return nullptr;
  bool cursor = strcmp(kind, "CURSOR") == 0;
  const char* slot = cursor ? "KUXWIN_HICON_CURSOR" : "KUXWIN_HICON_ICON";
  if (void* c = cached(image, slot)) return static_cast<HICON>(c);
  HDC dc = GetDC(window);
  HICON icon = toIcon(image, dc, cursor);
  ReleaseDC(window, dc);
  if (icon) cache(image, slot, icon);
  return icon;
}

// The bitmap is built once against the window's DC and cached. Callers must not delete it, since
// kuxwinFreeImage does.
HBITMAP kuxwinImageBitmap(const char* name, HWND window) {
  KuxElement* image = namedImage(name);
  if (!image) return nullptr;
  if (void* c = cached(image, "KUXWIN_HBITMAP")) return static_cast<HBITMAP>(c);
  HDC dc = GetDC(window);
  HBITMAP bitmap = toBitmap(image, dc);
  ReleaseDC(window, dc);
  if (bitmap) cache(image, "KUXWIN_HBITMAP", bitmap);
  return bitmap;
}

void kuxwinDrawImageButton(KuxElement* e, const DRAWITEMSTRUCT* item) {
  std::string image = copyOf(e, "IMAGE"), inactive = copyOf(e, "IMINACTIVE"),
              press = copyOf(e, "IMPRESS");
  // Read as the mapping read it (own, inherited or the driver's default), so
  // every button mapped owner-drawn gets drawn.
  bool hasBg = KuxGetAttribute(e, "BGCOLOR") != nullptr;
  // A button lacking its image or its pressed image gets the drawn frame with an inset picture.
  // One with both gets the picture over its whole rect.
  bool framed = image.empty() || press.empty();
  int r = 0, g = 0, b = 0;
  ownerDrawBackground = hasBg && KuxGetRGB(e, "BGCOLOR", &r, &g, &b) ? RGB(r, g, b)
                                                                     : GetSysColor(COLOR_BTNFACE);
  // ownerDrawBackground is already updated even for items that are not buttons.
  if (item->CtlType != ODT_BUTTON) return;
  enum { kInactive, kPressed, kNormal, kText } mode;
  std::string picture;
  // One picture per draw: the inactive image when ACTIVE is off, the pressed image while selected,
  // or the normal image on a full, select or focus redraw. Failing those, a plain text button is
  // drawn when a background colour exists; otherwise nothing is drawn.
  if (!inactive.empty() && kuxwinGetBoolean(e, "ACTIVE") == 0) {
    mode = kInactive;
    picture = inactive;
  } else if (!press.empty() && (item->itemAction & ODA_SELECT) && (item->itemState & ODS_SELECTED)) {
    mode = kPressed;
    picture = press;
  } else if (!image.empty() && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT | ODA_FOCUS))) {
    mode = kNormal;
    picture = image;
  } else if (hasBg) {
    mode = kText;
  } else {
    return;
  }
  // A picture that cannot be found or mapped leaves the item untouched, even its background.
  KuxElement* imageElement = mode == kText ? nullptr : namedImage(picture.c_str());
  if (mode != kText && !imageElement) return;
  fillBackground(item, ownerDrawBackground);
  const RECT& rc = item->rcItem;
  int width = rc.right - rc.left, height = rc.bottom - rc.top;
  if (mode == kText) {
    drawButtonFrame(item);
    drawButtonText(e, item, KuxGetAttribute(e, "TITLE"));
    drawFocus(item, true);
    return;
  }
  KuxwImageRecord* rec = recordOf(imageElement);
  // Centres the image within a 9-pixel frame allowance. Example: a 40-pixel-wide button with a
  // 16-pixel image gives x0 = (40 - 9 - 16) / 2 = 7, so a framed normal draw starts 11 pixels in.
  int x0 = (width - 9 - rec->width) / 2, y0 = (height - 9 - rec->height) / 2;
  // The pressed picture has no raised frame: it is inset by 4 when framed, else it covers the
  // rect.
  if (mode == kPressed) {
    if (framed)
      blit(item, imageElement, rc.left + x0 + 4, rc.top + y0 + 4, width - 8, height - 8);
    else
      blit(item, imageElement, rc.left, rc.top, width, height);
    return;
  }
  if (framed) {
    drawButtonFrame(item);
    // The image shifts one pixel when selected, like the text of plain buttons.
    int o = 4 + (item->itemState & ODS_SELECTED ? 1 : 0);
    blit(item, imageElement, rc.left + o + x0, rc.top + o + y0, width - 8, height - 7);
    drawFocus(item, true);
  } else {
    blit(item, imageElement, rc.left, rc.top, width, height);
    drawFocus(item, false);
  }
}

// Draws a label's image centred on the window colour: a 50-pixel rect with a 20-pixel image starts
// at left + 15. Only full and select redraws of button-type items are drawn, and only with a valid
// image.
void kuxwinDrawLabel(KuxElement* e, const DRAWITEMSTRUCT* item) {
  KuxElement* image = namedImage(KuxGetAttribute(e, "IMAGE"));
  if (!image || item->CtlType != ODT_BUTTON) return;
  if (!(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return;
  HBRUSH window = GetSysColorBrush(COLOR_WINDOW);
  FillRect(item->hDC, &item->rcItem, window);
  KuxwImageRecord* r = recordOf(image);
  const RECT& rc = item->rcItem;
  int width = rc.right - rc.left, height = rc.bottom - rc.top;
  blit(item, image, rc.left + (width - r->width) / 2, rc.top + (height - r->height) / 2, width, height);
}

// Fills a frame's client area in its BGCOLOR and reports the erase as done even without a colour,
// so the saved procedure never erases. Other messages go to the saved or default procedure;
// windows that are not frames get 0.
LRESULT CALLBACK kuxwinFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  KuxElement* e = kuxwinElementFromHwnd(window);
  if (!e || e->kind != kuxKindFrame) return 0;
  WNDPROC old = kuxwinSavedProc(e, "__KUXWIN_FRAMEOLDPROC__");
  if (message == WM_ERASEBKGND) {
    COLORREF colour;
    if (kuxwinGetColor(e, "BGCOLOR", &colour)) {
      HDC dc = GetWindowDC(window);
      RECT r;
      GetClientRect(window, &r);
      FillRect(dc, &r, kuxwinBrushOfSlot(kuxwinBrush(colour)));
      ReleaseDC(window, dc);
    }
    return 1;
  }
  return old ? CallWindowProcA(old, window, message, wParam, lParam)
             : DefWindowProcA(window, message, wParam, lParam);
}

// Creation and min-max messages are answered here. While a toggle's ACTIVE (read with
// kuxEnvGetAttribute) is NO, the focus, size, click, state and key-up messages are dropped and
// mouse activation is eaten, so the toggle neither activates nor changes state.
LRESULT CALLBACK kuxwinInactiveProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE || message == WM_GETMINMAXINFO) return 0;
  if (message == WM_NCCREATE) return 1;
  KuxElement* e = kuxwinElementFromHwnd(window);
  if (!e) return DefWindowProcA(window, message, wParam, lParam);
  const char* active = kuxEnvGetAttribute(e, "ACTIVE");
  if (e->kind == kuxKindToggle && active && strcmp(active, "NO") == 0) {
    switch (message) {
      case WM_NULL: case WM_SIZE: case WM_ACTIVATE: case WM_SETFOCUS: case BM_SETSTATE:
      case BM_CLICK: case WM_KEYUP:
        return 0;
      case WM_MOUSEACTIVATE:
        return MA_NOACTIVATEANDEAT;
    }
  }
  return CallWindowProcA(kuxwinSavedProc(e, "KUXWIN_OLDPROC"), window, message, wParam, lParam);
}
