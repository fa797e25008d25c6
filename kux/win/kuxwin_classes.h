// The Windows driver's element classes and the calls the application makes
// on them: OpenGL canvases, timers and file dialogs. Plain C++ may include
// this header (no Windows types).
#pragma once

struct KuxElement;

// ---- OpenGL canvas ("glcanvas") ---------------------------------------------
// Registers the class; call once after KuxOpen, before building dialogs.
void KuxGLCanvasOpen();
// A canvas with its own OpenGL context, whose ACTION is the name; its
// RESIZE_CB, "defresize", sets the viewport to the new client size. The
// pixel format comes from BUFFER, STEREO, COLOR and the *_SIZE attributes
// at map time; a failed set-up leaves ERROR set.
KuxElement* KuxGLCanvas(const char* action);
// Both do nothing for an element without an OpenGL context.
void KuxGLMakeCurrent(KuxElement* canvas);
void KuxGLSwapBuffers(KuxElement* canvas);
// One entry of a colour-index canvas's palette, components from 0 to 1.
void KuxGLPalette(KuxElement* canvas, int index, float red, float green, float blue);

// ---- Timer ("timer") ----------------------------------------------------------
// Calls ACTION_CB every TIME milliseconds while RUN is "YES"; at most 32
// timers run at once.
KuxElement* KuxTimer();

// ---- File dialog ("filedlg") --------------------------------------------------
// Shown with KuxPopup; see the attributes DIALOGTYPE, TITLE, EXTFILTER,
// FILTER, FILTERINFO, FILTERUSED, FILE, DIRECTORY, ALLOWNEW, NOCHANGEDIR,
// NOOVERWRITEPROMPT, MULTIPLEFILES; results in STATUS, VALUE, FILEEXIST and
// FILTERUSED. Names are Windows names ("Z:\\tmp\\a.jpg").
KuxElement* KuxFileDlg();
// Opens a file dialog on path (directory up to its last backslash, filter
// after it) and writes the chosen name back into path. path must hold 2001
// bytes: at most that many are written, final null included. Returns STATUS
// (0 existing file, 1 new name, -1 cancelled), -3 for a NULL path, -2 when
// no dialog element could be made.
int KuxGetFile(char* path);
