// Layout, natural sizes: the size attributes, the font measures, the dialog
// decoration, the natural size of each leaf kind and the apply step.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "kux/kux_driver.h"
#include "kux/kux_private.h"

namespace {

// Characters of a size text that are read; longer texts are cut.
constexpr size_t kSizeTextMax = 39;

// Reads only the element's own env table, without going through KuxGetAttribute.
const char* own(KuxElement* e, const char* name) {
  return static_cast<const char*>(kuxTableGet(e->env, name));
}

// Desktop divisor of a screen-fraction word, 0 when the word is none.
int fractionDivisor(const std::string& side) {
  static const struct {
    const char* word;
    int divisor;
  } kFractions[] = {{"FULL", 1}, {"HALF", 2}, {"THIRD", 3}, {"QUARTER", 4}, {"EIGHTH", 8}};
  // Words are compared without case, so "half" gives 2 like "HALF".
  for (const auto& f : kFractions)
    if (kuxStrCaseCmp(side.c_str(), f.word) == 0) return f.divisor;
  return 0;
}

// Characters to pixels: quarter characters across, eighths down. Computed
// wide and clamped, since a size text may ask for any int count.
int charactersToPixels(int n, int charSize, int parts) {
  double pixels = double(n) * charSize / parts;
  // The product is formed in double so that, for example, n = INT_MAX with a size of 16 does not
  // overflow; it is clamped to the int range instead.
  if (pixels >= double(INT_MAX)) return INT_MAX;
  if (pixels <= double(INT_MIN)) return INT_MIN;
  return int(pixels);
}

// Reads one side of a size text; false when it is absent.
bool readSide(KuxElement* e, const std::string& side, bool width, bool characters, int* out) {
  // A fraction word takes precedence over a number, and its pixels already have the dialog
  // decoration taken off.
  if (int divisor = fractionDivisor(side)) {
    *out = width ? kuxScreenFractionWidth(e, divisor) : kuxScreenFractionHeight(e, divisor);
    return true;
  }
  int n;
  // An empty or non-numeric side is reported absent and leaves *out as it was.
  if (sscanf(side.c_str(), "%d", &n) != 1) return false;
  if (characters) {
    int cw, ch;
    kuxCharSize(e, &cw, &ch);
    // For example, with cw 8 and ch 16 a SIZE of "80x20" gives 80*8/4 = 160 pixels wide and
    // 20*16/8 = 40 high.
    n = width ? charactersToPixels(n, cw, 4) : charactersToPixels(n, ch, 8);
  }
  *out = n;
  return true;
}

int parseSizeText(KuxElement* e, const char* value, bool characters, int* w, int* h) {
  // At most kSizeTextMax characters are read, and the text splits at its first lowercase 'x'.
  // "x20" leaves the width side empty, so only KUX_SIZE_HEIGHT is returned.
  std::string text(value, strnlen(value, kSizeTextMax));
  size_t at = text.find('x');
  std::string wide = text.substr(0, at);
  std::string high = at == std::string::npos ? std::string() : text.substr(at + 1);
  int result = 0;
  if (readSide(e, wide, true, characters, w)) result |= KUX_SIZE_WIDTH;
  if (readSide(e, high, false, characters, h)) result |= KUX_SIZE_HEIGHT;
  return result;
}

int parseOwnSize(KuxElement* e, int* w, int* h, bool live) {
  *w = *h = 0;
  // For a live element the driver's RASTERSIZE comes first. Then the stored RASTERSIZE in pixels
  // wins over SIZE in characters. Both outputs start at 0, so callers test a side below 1 to find
  // it unset.
  if (live) {
    if (const char* r = kuxDriver().getAttribute(e, "RASTERSIZE"))
      return parseSizeText(e, r, false, w, h);
  }
  if (const char* r = own(e, "RASTERSIZE")) return parseSizeText(e, r, false, w, h);
  if (const char* s = own(e, "SIZE")) return parseSizeText(e, s, true, w, h);
  return 0;
}

int metric(int index) { return kuxDriver().systemMetric(index); }
bool isFalse(KuxElement* e, const char* name) { return kuxGetBoolean(e, name) == 0; }
bool isTrue(KuxElement* e, const char* name) { return kuxGetBoolean(e, name) != 0; }
// readsOne demands exactly 1 from kuxGetBoolean, while isTrue accepts any nonzero result.
bool readsOne(KuxElement* e, const char* name) { return kuxGetBoolean(e, name) == 1; }

// There is no caption only when MAXBOX, MINBOX and MENUBOX all read 0 and no TITLE is set.
bool hasCaption(KuxElement* e) {
  return !(isFalse(e, "MAXBOX") && isFalse(e, "MINBOX") && isFalse(e, "MENUBOX") &&
           !KuxGetAttribute(e, "TITLE"));
}

int textWidthOf(KuxElement* e, const char* text) {
  int w = 0;
  if (text) kuxTextWidth(e, text, &w);
  return w;
}

// The image element that the IMAGE attribute names, mapped first.
KuxElement* namedImage(KuxElement* e) {
  const char* name = KuxGetAttribute(e, "IMAGE");
  KuxElement* image = name ? KuxGetHandle(name) : nullptr;
  // An image without a native handle is mapped here, before callers read its WIDTH and HEIGHT.
  if (image && !image->nativeHandle) kuxDriver().mapElement(image);
  return image;
}

int lineBreaks(const char* t) {
  int n = 0;
  for (; *t; ++t) {
    if (*t == '\n') {
      ++n;
    } else if (t[0] == '\\' && t[1] == 'n') {
      ++n;
      ++t;
    }
  }
  return n;
}

}  // namespace

int kuxParseSize(KuxElement* e, int* w, int* h) {
  // Only dialogs consult the driver's live RASTERSIZE.
  return parseOwnSize(e, w, h, e->kind == kuxKindDialog);
}

int kuxDialogSizeFromAttributes(KuxElement* dialog, int* w, int* h) {
  // Unlike kuxParseSize, this reads only the stored attributes, even for a dialog.
  return parseOwnSize(dialog, w, h, false);
}

void kuxCharSize(KuxElement* e, int* charWidth, int* charHeight) {
  int cw = 0, ch = 0;
  kuxDriver().textMetrics(e, &cw, &ch);
  if (charWidth) *charWidth = cw;
  if (charHeight) *charHeight = ch;
}

void kuxTextWidth(KuxElement* e, const char* text, int* width) {
  *width = 0;
  kuxDriver().textExtent(e, text ? text : "", width);
}

int kuxDialogDecorWidth(KuxElement* e) {
  // A resizable frame takes precedence over the dialog frame of a caption, which takes precedence
  // over a BORDER reading 1.
  if (isTrue(e, "RESIZE")) return 2 * metric(KUX_SM_CXFRAME);
  if (hasCaption(e)) return 2 * metric(KUX_SM_CXDLGFRAME);
  if (readsOne(e, "BORDER")) return 2 * metric(KUX_SM_CXBORDER);
  return 0;
}

int kuxDialogDecorHeight(KuxElement* e) {
  bool caption = hasCaption(e);
  int height = 0;
  // The small caption is used only when TOOLBOX reads 1 and PARENTDIALOG is set. A frame or border
  // is added on both sides, and a MENU adds one menu bar.
  if (caption)
    height = readsOne(e, "TOOLBOX") && KuxGetAttribute(e, "PARENTDIALOG")
                 ? metric(KUX_SM_CYSMCAPTION)
                 : metric(KUX_SM_CYCAPTION);
  if (isTrue(e, "RESIZE"))
    height += 2 * metric(KUX_SM_CYFRAME);
  else
    height += 2 * metric(caption ? KUX_SM_CYDLGFRAME : KUX_SM_CYBORDER);
  if (KuxGetAttribute(e, "MENU")) height += metric(KUX_SM_CYMENU);
  return height;
}

int kuxScreenFractionWidth(KuxElement* e, int divisor) {
  int right = 0, bottom = 0;
  kuxDriver().desktopRect(&right, &bottom);
  // For example, a right edge of 1919 with HALF gives 1920/2 = 960 minus the decoration width.
  return (right + 1) / divisor - kuxDialogDecorWidth(e);
}

int kuxScreenFractionHeight(KuxElement* e, int divisor) {
  int right = 0, bottom = 0;
  kuxDriver().desktopRect(&right, &bottom);
  return (bottom + 1) / divisor - kuxDialogDecorHeight(e);
}

// ---- Leaves ---------------------------------------------------------------------

int kuxNaturalSizeButton(KuxElement* e, const char* title, int* w, int* h) {
  int cw, ch;
  kuxCharSize(e, &cw, &ch);
  kuxParseSize(e, w, h);
  // Unset sides come from the title: with cw 8, a 40-pixel title gives 56 wide, and the height is
  // ch + 13.
  if (*w < 1) *w = textWidthOf(e, title) + 2 * cw;
  if (*h < 1) *h = ch + 13;
  // A named image overrides both sides, including sides given by size attributes. The pad is 8
  // unless IMPRESS is set.
  if (KuxElement* image = namedImage(e)) {
    int pad = KuxGetAttribute(e, "IMPRESS") ? 0 : 8;
    *w = KuxGetInt(image, "WIDTH") + pad;
    *h = KuxGetInt(image, "HEIGHT") + pad;
  }
  return 0;
}

int kuxNaturalSizeLabel(KuxElement* e, const char* title, int* w, int* h) {
  int ch;
  kuxCharSize(e, nullptr, &ch);
  kuxParseSize(e, w, h);
  if (*w < 1) *w = textWidthOf(e, title) + 1;
  // One character height is used per line, so "a\nb" gives 2*ch; a NULL title gives height 0.
  if (*h < 1) *h = title ? ch * (1 + lineBreaks(title)) : 0;
  if (KuxElement* image = namedImage(e)) {
    int iw = KuxGetInt(image, "WIDTH"), ih = KuxGetInt(image, "HEIGHT");
    // An image only enlarges the label and never shrinks it.
    if (*w < iw) *w = iw;
    if (*h < ih) *h = ih;
  }
  return 0;
}

int kuxNaturalSizeToggle(KuxElement* e, const char* title, int* w, int* h) {
  kuxParseSize(e, w, h);
  // With IMAGE set, the title plays no part; a name that finds no element leaves only what the
  // size attributes give.
  if (KuxGetAttribute(e, "IMAGE")) {
    // An IMAGE naming no element leaves only what the size attributes give.
    if (KuxElement* image = namedImage(e)) {
      *w = KuxGetInt(image, "WIDTH") + 6;
      *h = KuxGetInt(image, "HEIGHT") + 6;
    }
    return 0;
  }
  int ch;
  kuxCharSize(e, nullptr, &ch);
  if (*w < 1) *w = textWidthOf(e, title) + 24;
  // Room for the check mark is added across, and the height is at least 16.
  if (*h < 1) *h = ch < 16 ? 16 : ch;
  return 0;
}

int kuxNaturalSizeCanvas(KuxElement* e, int* w, int* h) {
  int cw, ch;
  kuxCharSize(e, &cw, &ch);
  kuxParseSize(e, w, h);
  int defaulted = 0;
  if (*w < 1) {
    *w = 2 * cw;
    defaulted |= KUX_SIZE_WIDTH;
  }
  if (*h < 1) {
    *h = 2 * ch;
    defaulted |= KUX_SIZE_HEIGHT;
  }
  // The bits mark the sides that were defaulted rather than the sides that were given.
  return defaulted;
}

void kuxListItemsExtent(KuxElement* list, int* count, int* widest) {
  int cw;
  kuxCharSize(list, &cw, nullptr);
  *count = 0;
  *widest = 0;
  int widestPixels = 0;
  for (void* k = kuxTableNext(list->env, nullptr); k; k = kuxTableNext(list->env, k)) {
    int n;
    // Only keys that read as a positive number count as items, so other attributes in the same
    // table are skipped.
    if (sscanf(static_cast<const char*>(k), "%d", &n) != 1 || n < 1) continue;
    ++*count;
    int w = textWidthOf(list, static_cast<const char*>(kuxTableGet(list->env, k)));
    if (w > widestPixels) widestPixels = w;
  }
  *widest = cw > 0 ? widestPixels / cw : 0;
}

// The widest item is in whole characters, rounded down, for example 100 pixels with cw 8 gives 12.
int kuxNaturalSizeList(KuxElement* e, int* w, int* h) {
  int cw, ch, count, widest;
  kuxCharSize(e, &cw, &ch);
  kuxParseSize(e, w, h);
  kuxListItemsExtent(e, &count, &widest);
  bool dropdown = readsOne(e, "DROPDOWN");
  int edges = 2 * metric(KUX_SM_CYEDGE);
  // Three extra characters are allowed across, and a dropdown also adds the width of a scroll bar.
  if (*w < 1) *w = (widest + 3) * cw + (dropdown ? metric(KUX_SM_CXVSCROLL) : 0);
  // A dropdown is one line high. A plain list has one line per item, or 3 lines when it is empty.
  if (*h < 1) *h = dropdown ? ch + edges + 4 : (count ? count : 3) * ch + edges + 2;
  return 0;
}

int kuxNaturalSizeText(KuxElement* e, int* w, int* h) {
  int cw, ch;
  kuxCharSize(e, &cw, &ch);
  kuxParseSize(e, w, h);
  const char* value = own(e, "VALUE");
  // Without a VALUE the width is six characters plus 8.
  if (*w < 1) *w = value ? textWidthOf(e, value) + 8 : 6 * cw + 8;
  if (*h < 1) *h = ch + 10;
  return 0;
}

int kuxNaturalSizeMultiLine(KuxElement* e, int* w, int* h) {
  // Outside a map the natural size that the element has is kept.
  if (!kuxEnvGetAttribute(e, "KUXWIN_IS_MAPPING")) return 0;
  int cw, ch, pw, ph;
  kuxCharSize(e, &cw, &ch);
  // Sides given by the size attributes are kept; only sides that read 0 are measured.
  int result = kuxParseSize(e, &pw, &ph);
  *w = pw;
  *h = ph;
  if (pw && ph) return result;
  const char* value = own(e, "VALUE");
  int width, height;
  if (value) {
    int lines = 1, longest = 0, column = 0;
    for (const char* t = value; *t; ++t) {
      // A real newline or the two characters backslash and n start a new line. A doubled backslash
      // counts as one column.
      if (*t == '\n' || (t[0] == '\\' && t[1] == 'n')) {
        if (*t == '\\') ++t;
        ++lines;
        column = 0;
        continue;
      }
      if (t[0] == '\\' && t[1] == '\\') ++t;
      if (++column > longest) longest = column;
    }
    // For example, "ab\ncde" gives 2 lines with longest 3, so the width is 5*cw plus a scroll bar,
    // and the height is 2*ch + ch/2 + 2, truncated.
    width = longest * cw + 2 * cw + metric(KUX_SM_CXVSCROLL);
    height = int(lines * ch + ch * 0.5 + 2.0);
  } else {
    width = 6 * cw + 2;
    height = int(ch * 1.5) + 2;
  }
  if (!pw) *w = width;
  if (!ph) *h = height;
  return result;
}

int kuxFillSize(KuxElement* e, int* w, int* h) {
  *w = *h = 0;
  const char* raster = own(e, "RASTERSIZE");
  const char* size = raster ? nullptr : own(e, "SIZE");
  int n;
  // Only the leading number is read, so "10x5" gives 10. When neither attribute is set, both sides
  // stay 0.
  if (!(raster || size) || sscanf(raster ? raster : size, "%d", &n) != 1) return 0;
  // The nearest Hbox or Vbox ancestor chooses the axis, and other ancestors are skipped. An Hbox
  // sets the width and gives 1, a Vbox sets the height and gives 2, and no such ancestor gives 0.
  for (KuxElement* p = e->parent; p; p = p->parent) {
    if (p->kind != kuxKindHbox && p->kind != kuxKindVbox) continue;
    int cw, ch;
    kuxCharSize(e, &cw, &ch);
    if (p->kind == kuxKindHbox) {
      *w = raster ? n : charactersToPixels(n, cw, 4);
      return 1;
    }
    *h = raster ? n : charactersToPixels(n, ch, 8);
    return 2;
  }
  return 0;
}

int kuxNaturalSizeFill(KuxElement* e, int* w, int* h) {
  // The axis code from kuxFillSize is dropped, so a fill reports 0 like other leaves.
  kuxFillSize(e, w, h);
  return 0;
}

int kuxNaturalSizeFrame(KuxElement* e, int* w, int* h) {
  kuxParseSize(e, w, h);
  return 0;
}

int kuxNaturalSizeHbox(KuxElement* e, int* w, int* h) {
  kuxParseSize(e, w, h);
  *h = 0;
  return 0;
}

int kuxNaturalSizeVbox(KuxElement* e, int* w, int* h) {
  kuxParseSize(e, w, h);
  *w = 0;
  return 0;
}

int kuxNaturalSizeZbox(KuxElement* e, int* w, int* h) {
  kuxParseSize(e, w, h);
  return 0;
}

int kuxNaturalSizeEmpty(KuxElement*, const char*, int* w, int* h) {
  *w = *h = 0;
  return 0;
}

// ---- Apply --------------------------------------------------------------------

void kuxMoveWindow(KuxElement* e, int x, int y) {
  kuxDriver().moveWindow(e, x, y, e->currentWidth, e->currentHeight, 0);
}

void kuxApplyWindowRect(KuxElement* e, int x, int y) {
  // The only difference from kuxMoveWindow is the final flag, 1 here and 0 there, passed to the
  // driver.
  kuxDriver().moveWindow(e, x, y, e->currentWidth, e->currentHeight, 1);
}

static int dropDownHeight(KuxElement* list) {
  int ch;
  kuxCharSize(list, nullptr, &ch);
  int visible = KuxGetInt(list, "VISIBLE_ITEMS");
  // For example, VISIBLE_ITEMS 5 with ch 16 gives 7*16 + 7 = 119; an unset or non-positive count
  // gives ten lines.
  return visible > 0 ? (visible + 2) * ch + 7 : 10 * ch + 7;
}

void kuxApplyLayout(KuxElement* e) {
  if (!e) return;
  const char* k = e->kind;
  if (k == kuxKindDialog) {
    // KUXWIN_NOT_WM_SIZE is YES only while setDialogSize runs. The outer size is the content plus
    // the decoration.
    KuxSetAttribute(e, "KUXWIN_NOT_WM_SIZE", "YES");
    kuxDriver().setDialogSize(e, e->currentWidth + kuxDialogDecorWidth(e),
                              e->currentHeight + kuxDialogDecorHeight(e));
    KuxSetAttribute(e, "KUXWIN_NOT_WM_SIZE", nullptr);
    // Dialogs, frames and radios descend only into their first child, while boxes walk every
    // child. Kinds not listed here, such as fill, are not moved.
    kuxApplyLayout(e->firstChild);
    kuxDriver().invalidate(e);
  } else if (k == kuxKindHbox || k == kuxKindVbox || k == kuxKindZbox) {
    for (KuxElement* c = e->firstChild; c; c = c->brother) kuxApplyLayout(c);
  } else if (k == kuxKindFrame) {
    kuxMoveWindow(e, e->x, e->y);
    kuxApplyLayout(e->firstChild);
  } else if (k == kuxKindRadio) {
    kuxApplyLayout(e->firstChild);
  } else if (k == kuxKindList) {
    const char* dropdown = KuxGetAttribute(e, "DROPDOWN");
    // This test compares "YES" exactly, with case, unlike the readsOne test of the natural size.
    int h = dropdown && strcmp(dropdown, "YES") == 0 ? dropDownHeight(e) : e->currentHeight;
    kuxDriver().moveWindow(e, e->x, e->y, e->currentWidth, h, 0);
  } else if (k == kuxKindToggle || k == kuxKindButton || k == kuxKindLabel ||
             k == kuxKindMultiLine || k == kuxKindText) {
    kuxMoveWindow(e, e->x, e->y);
  } else if (k == kuxKindCanvas) {
    kuxApplyWindowRect(e, e->x, e->y);
  }
}

int kuxCallMapCb(KuxElement* e) {
  const char* name = KuxGetAttribute(e, "MAP_CB");
  KuxCallback f = name ? KuxGetFunction(name) : nullptr;
  // KUX_DEFAULT is returned when MAP_CB is unset or names no registered function.
  return f ? f(e) : KUX_DEFAULT;
}
