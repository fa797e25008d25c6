// Stroke-font text: characters drawn as polylines with the library's
// primitives, so they scale, turn and transform freely on every canvas.
// Each canvas has its own font, size, direction and transform.
#pragma once

// ---- Pixel forms (vek_vector_text.cpp) ----
// Loads a stroke-font file (tried as named, then in VEKDIR); null restores
// the built-in "Simplex II". The font's name, or null when the file cannot
// be opened or read (then the built-in font is in force).
const char* vekVectorFont(const char* fileName);
// Baseline from point 1 towards point 2; ignored for two equal points.
void vekVectorTextDirection(int x1, int y1, int x2, int y2);
// Sets (or with null removes) the matrix m: x' = m3 x + m4 y + m5,
// y' = m0 x + m1 y + m2. Returns the previous matrix, 1 0 0 0 1 0 when none
// was in force, in a library buffer.
const double* vekVectorTextTransform(const double* matrix);
// Scales the font so that the text is w wide and h high; ignored for a text
// of width 0.
void vekVectorTextSize(int w, int h, const char* text);
// Character height in pixels; -1 asks. Returns the previous height.
int vekVectorCharSize(int size);
void vekGetVectorTextSize(const char* text, int* w, int* h);
// The corners of the text's box, lower left first, counter-clockwise.
void vekVectorTextBounds(const char* text, int x, int y, int corners[8]);
void vekVectorText(int x, int y, const char* text);
// Lines separated by newlines; a text of 500 characters or more draws nothing.
void vekMultiLineVectorText(int x, int y, const char* text);

// ---- World forms, sharing the canvas's font and scale ----
const char* vekWorldVectorFont(const char* fileName);
void vekWorldVectorTextDirection(double x1, double y1, double x2, double y2);
const double* vekWorldVectorTextTransform(const double* matrix);
void vekWorldVectorTextSize(double w, double h, const char* text);
double vekWorldVectorCharSize(double size);  // -1.0 asks
void vekGetWorldVectorTextSize(const char* text, double* w, double* h);
void vekWorldVectorTextBounds(const char* text, double x, double y, double corners[8]);
void vekWorldVectorText(double x, double y, const char* text);
void vekWorldMultiLineVectorText(double x, double y, const char* text);
