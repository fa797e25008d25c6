// The "glcanvas" class: a canvas with an OpenGL rendering context whose
// pixel format is chosen from its attributes.
//
// The context draws into a hidden window of the canvas's size, and each swap
// puts the picture on the canvas with GDI. Wine renders an OpenGL child
// window into an off-screen X window that it does not show on a virtual
// display, and drawing the dialogs straight to X to avoid that leaves their
// controls unpainted; a plain GDI canvas shows in either mode.
#include <windows.h>
#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "kux/win/kuxw_pixelformat.h"
#include "kux/win/kuxwin_classes.h"
#include "kux/win/kuxwin_private.h"

static_assert(KUXW_PFD_DOUBLEBUFFER == PFD_DOUBLEBUFFER && KUXW_PFD_STEREO == PFD_STEREO &&
              KUXW_PFD_DRAW_TO_WINDOW == PFD_DRAW_TO_WINDOW && KUXW_PFD_SUPPORT_OPENGL == PFD_SUPPORT_OPENGL);
static_assert(KUXW_PFD_TYPE_RGBA == PFD_TYPE_RGBA && KUXW_PFD_TYPE_COLORINDEX == PFD_TYPE_COLORINDEX);

namespace {

constexpr char kDataName[] = "_KUX_GL_INT_DATA";

// What one glcanvas holds from its map to its unmap.
struct KuxGLData {
  HWND drawable;  // hidden, the context's window
  HDC deviceContext;
  HGLRC renderingContext;
  HPALETTE palette;  // colour-index canvases only
};

// The canvas's own record; parents are never asked.
KuxGLData* dataOf(KuxElement* e) {
  return e ? static_cast<KuxGLData*>(kuxTableGet(e->env, kDataName)) : nullptr;
}

KuxGLData* attachData(KuxElement* e) {
  auto* data = new KuxGLData{};
  kuxEnvSetAttribute(e, kDataName, reinterpret_cast<const char*>(data));
  return data;
}

void freeData(KuxElement* e) {
  delete dataOf(e);
  kuxEnvSetAttribute(e, kDataName, nullptr);
}

PIXELFORMATDESCRIPTOR descriptorOf(KuxElement* e) {
  KuxwPixelFormat f = kuxwPixelFormat([e](const char* name) { return KuxGetAttribute(e, name); });
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = f.flags;
  pfd.iPixelType = f.pixelType;
  pfd.cColorBits = f.colorBits;
  pfd.cRedBits = f.redBits;
  pfd.cRedShift = f.redShift;
  pfd.cGreenBits = f.greenBits;
  pfd.cGreenShift = f.greenShift;
  pfd.cBlueBits = f.blueBits;
  pfd.cBlueShift = f.blueShift;
  pfd.cAlphaBits = f.alphaBits;
  pfd.cAlphaShift = f.alphaShift;
  pfd.cAccumBits = f.accumBits;
  pfd.cAccumRedBits = f.accumRedBits;
  pfd.cAccumGreenBits = f.accumGreenBits;
  pfd.cAccumBlueBits = f.accumBlueBits;
  pfd.cAccumAlphaBits = f.accumAlphaBits;
  pfd.cDepthBits = f.depthBits;
  pfd.cStencilBits = f.stencilBits;
  return pfd;
}

// A palette of 2^colorBits entries, selected and realized in the context.
HPALETTE makePalette(HDC dc, int colorBits) {
  LOGPALETTE one{.palVersion = 0x300, .palNumEntries = 1, .palPalEntry = {{255, 255, 255, PC_NOCOLLAPSE}}};
  HPALETTE palette = CreatePalette(&one);
  if (!palette) return nullptr;
  ResizePalette(palette, static_cast<UINT>(kuxwPaletteSize(colorBits)));
  SelectPalette(dc, palette, FALSE);
  RealizePalette(dc);
  return palette;
}

constexpr char kDrawableClass[] = "KuxGLDrawable";

SIZE clientSize(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return {r.right > 0 ? r.right : 1, r.bottom > 0 ? r.bottom : 1};
}

// A hidden popup of the canvas's client size, with a device context of its
// own as pixel formats want.
HWND createDrawable(HWND canvas) {
  static const ATOM registered = [] {
    WNDCLASSA c{};
    c.style = CS_OWNDC;
    c.lpfnWndProc = DefWindowProcA;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = kDrawableClass;
    return RegisterClassA(&c);
  }();
  if (!registered) return nullptr;
  SIZE size = clientSize(canvas);
  return CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kDrawableClass, "", WS_POPUP, 0, 0, size.cx,
                         size.cy, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// The drawable follows the canvas's size; checked whenever the context is
// made current, so the default resize's viewport matches it.
void fitDrawable(KuxElement* e, KuxGLData* data) {
  SIZE want = clientSize(kuxwinWindow(e)), have = clientSize(data->drawable);
  if (want.cx != have.cx || want.cy != have.cy)
    SetWindowPos(data->drawable, nullptr, 0, 0, want.cx, want.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

// 1 when the canvas got its context, else 0 with ERROR or a message.
int setPixelFormat(KuxElement* e, KuxGLData* data) {
  PIXELFORMATDESCRIPTOR pfd = descriptorOf(e);
  data->drawable = createDrawable(kuxwinWindow(e));
  if (!data->drawable) {
    KuxSetAttribute(e, "ERROR", "Generic Error");
    return 0;
  }
  data->deviceContext = GetDC(data->drawable);
  int format = ChoosePixelFormat(data->deviceContext, &pfd);
  if (format == 0) {
    fputs("No appropriate pixel format\n", stderr);
    return 0;
  }
  SetPixelFormat(data->deviceContext, format, &pfd);
  data->renderingContext = wglCreateContext(data->deviceContext);
  if (!data->renderingContext) {
    KuxSetAttribute(e, "ERROR", "Generic Error");
    fputs("Could not create a rendering context.\n", stderr);
    return 0;
  }
  PIXELFORMATDESCRIPTOR granted{};
  DescribePixelFormat(data->deviceContext, format, sizeof granted, &granted);
  if ((pfd.dwFlags & PFD_STEREO) && !(granted.dwFlags & PFD_STEREO)) {
    KuxSetAttribute(e, "ERROR", "Stereo not implemented");
    return 0;
  }
  if (pfd.iPixelType == PFD_TYPE_COLORINDEX) data->palette = makePalette(data->deviceContext, granted.cColorBits);
  return 1;
}

int defresize(KuxElement* self, int width, int height) {
  KuxGLMakeCurrent(self);
  glViewport(0, 0, width, height);
  return KUX_DEFAULT;
}

KuxElement* create(KuxClass*, void** parameters) {
  const char* action = parameters ? static_cast<const char*>(parameters[0]) : nullptr;
  KuxElement* e = KuxCanvas(action);
  if (!e) return nullptr;
  KuxSetAttribute(e, "RESIZE_CB", "defresize");
  KuxSetFunction("defresize", KuxCallbackOf(defresize));
  return e;
}

// The record lives from the map to the unmap: a canvas never mapped has
// none to leak, and one mapped again gets a fresh one.
void unmap(KuxElement* e) {
  KuxGLData* data = dataOf(e);
  if (!data) return;
  if (data->renderingContext) {
    wglMakeCurrent(data->deviceContext, nullptr);
    wglDeleteContext(data->renderingContext);
  }
  if (data->palette) DeleteObject(data->palette);
  if (data->deviceContext) ReleaseDC(data->drawable, data->deviceContext);
  if (data->drawable) DestroyWindow(data->drawable);
  freeData(e);
}

int map(KuxElement* e, KuxElement* parent) {
  kuxDefaultMap(e, parent);
  if (!kuxwinWindow(e)) return 0;
  unmap(e);  // a record left from an earlier map is released first
  return setPixelFormat(e, attachData(e));
}

void destroy(KuxElement* e) {
  freeData(e);
  kuxDefaultDestroy(e);
}

}  // namespace

void KuxGLCanvasOpen() {
  KuxClass* c = KuxCreateClass("glcanvas", "n");
  KuxSetClassMethod(c, "CREATE", reinterpret_cast<KuxMethod>(create));
  KuxSetClassMethod(c, "DESTROY", reinterpret_cast<KuxMethod>(destroy));
  KuxSetClassMethod(c, "MAP", reinterpret_cast<KuxMethod>(map));
  KuxSetClassMethod(c, "UNMAP", reinterpret_cast<KuxMethod>(unmap));
}

KuxElement* KuxGLCanvas(const char* action) {
  return KuxCreatep("glcanvas", reinterpret_cast<KuxElement*>(const_cast<char*>(action)), nullptr);
}

void KuxGLMakeCurrent(KuxElement* e) {
  KuxGLData* data = dataOf(e);
  if (!data) return;
  if (data->renderingContext) fitDrawable(e, data);
  wglMakeCurrent(data->deviceContext, data->renderingContext);  // none: no context stays current
}

namespace {

// The picture drawn, as 32-bit BGRA rows, bottom row first: the back buffer
// of a double-buffered context, else the front one. Empty unless the
// canvas's context is current.
std::vector<unsigned char> readPicture(KuxGLData* data, int width, int height) {
  GLboolean doubleBuffered = GL_FALSE;
  if (wglGetCurrentContext() != data->renderingContext || width <= 0 || height <= 0) return {};
  glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
  if (!doubleBuffered) glFinish();
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
  GLint readBuffer = GL_BACK;
  glGetIntegerv(GL_READ_BUFFER, &readBuffer);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glReadBuffer(doubleBuffered ? GL_BACK : GL_FRONT);
  glReadPixels(0, 0, width, height, GL_BGRA_EXT, GL_UNSIGNED_BYTE, pixels.data());
  glReadBuffer(static_cast<GLenum>(readBuffer));
  glPopClientAttrib();
  return pixels;
}

}  // namespace

// The back buffer is read before the swap, which leaves it undefined.
void KuxGLSwapBuffers(KuxElement* e) {
  KuxGLData* data = dataOf(e);
  if (!data || !data->renderingContext) return;
  SIZE size = clientSize(data->drawable);
  std::vector<unsigned char> pixels = readPicture(data, size.cx, size.cy);
  SwapBuffers(data->deviceContext);
  if (pixels.empty()) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = size.cx;
  info.bmiHeader.biHeight = size.cy;  // bottom-up, as OpenGL reads
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HWND window = kuxwinWindow(e);
  HDC dc = GetDC(window);
  SetDIBitsToDevice(dc, 0, 0, size.cx, size.cy, 0, 0, 0, size.cy, pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(window, dc);
  GdiFlush();
}

void KuxGLPalette(KuxElement* e, int index, float red, float green, float blue) {
  KuxGLData* data = dataOf(e);
  if (!data || !data->palette || index < 0) return;
  auto byte = [](float v) { return static_cast<BYTE>(v <= 0 ? 0 : v >= 1 ? 255 : v * 255); };
  PALETTEENTRY entry{byte(red), byte(green), byte(blue), PC_NOCOLLAPSE};
  SetPaletteEntries(data->palette, static_cast<UINT>(index), 1, &entry);
  UnrealizeObject(data->palette);
  SelectPalette(data->deviceContext, data->palette, FALSE);
  RealizePalette(data->deviceContext);
}
