// The CGM driver: its context, the creation of a canvas from its data text,
// the metafile and picture structure, the reserved and patched VDC extent of
// each picture, flush, kill and activation.
#include "vek/cgm/cgm_driver.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

namespace {

// The canvas the slots write to: set by activate, cleared by deactivate or when that canvas is
// killed.
VekCgmCanvas* active = nullptr;

// Null-terminated, four faces per style group, so entry 1 + face + 4 * style, counted from 1, is
// the index the font slot writes.
const char* const kFontNames[] = {
    "SYSTEM",        "COURIER",        "TIMES_ROMAN",        "HELVETICA",
    "SYSTEM_BOLD",   "COURIER_BOLD",   "TIMES_ROMAN_BOLD",   "HELVETICA_BOLD",
    "SYSTEM_ITALIC", "COURIER_ITALIC", "TIMES_ROMAN_ITALIC", "HELVETICA_ITALIC",
    "SYSTEM_BOLDITALIC", "COURIER_BOLDITALIC", "TIMES_ROMAN_BOLDITALIC", "HELVETICA_BOLDITALIC",
    nullptr};

constexpr double kWhite[3] = {1.0, 1.0, 1.0};
// Clear text: the VDC EXTENT of a picture is written over this reserve
// when the picture ends; what it leaves of the blanks stays as white space.
constexpr int kTextReserveLines = 2;

// Written once per file before the first picture, with the canvas's own VDC integer precision as
// default.
void metafileDescriptor(VekCgmCanvas* c)
{
    CgmWriter* w = c->writer;
    cgmw_mf_version(w, 1);
    cgmw_mf_desc(w, "VEK generated");
    cgmw_vdc_type(w, 0);
    cgmw_integer_prec(w, 16);
    cgmw_real_prec(w, kCgmFixed64);
    cgmw_index_prec(w, 16);
    cgmw_colr_prec(w, 8);
    cgmw_colr_index_prec(w, 8);
    cgmw_max_colr_index(w, 255);
    const double black[3] = {0, 0, 0};
    cgmw_colr_value_ext(w, black, kWhite);
    const int classes[] = {-1}, ids[] = {1};
    cgmw_mf_elem_list(w, 1, classes, ids);
    cgmw_beg_mf_defaults(w);
    cgmw_vdc_integer_prec(w, c->vdcIntegerPrecision);
    cgmw_int_style(w, 1);
    cgmw_edge_vis(w, 0);
    cgmw_end_mf_defaults(w);
    cgmw_font_list(w, kFontNames);
}

void pictureDescriptor(VekCgmCanvas* c)
{
    CgmWriter* w = c->writer;
    cgmw_scale_mode(w, 1, 1.0f);
    cgmw_colr_mode(w, 1);
    cgmw_line_width_mode(w, 0);
    cgmw_marker_size_mode(w, 0);
    // The extent's place is recorded here; the binary form writes a full-canvas extent as a
    // placeholder for patchExtent to overwrite, the text form two blank lines of 80 characters.
    c->extentPosition = std::ftell(w->file);
    if (c->writerMode == kCgmBinary) {
        cgmw_vdc_ext(w, 0, 0, c->canvas->width, c->canvas->height);
        return;
    }
    for (int k = 0; k < kTextReserveLines; ++k)
        std::fprintf(w->file, "%80s\n", "");
}

void beginPicture(VekCgmCanvas* c)
{
    cgmw_beg_pic(c->writer, "Picture x");
    pictureDescriptor(c);
}

// Writes the picture's real VDC EXTENT over the place reserved for it.
void patchExtent(VekCgmCanvas* c)
{
    CgmWriter* w = c->writer;
    // The file end and the writer's column are restored afterwards, so writing resumes where it
    // stopped.
    const long end = std::ftell(w->file);
    const int column = w->column;
    // If the position cannot be read or reached, nothing is patched and the placeholder stays.
    if (end < 0 || std::fseek(w->file, c->extentPosition, SEEK_SET) != 0)
        return;
    double x1 = 0, y1 = 0, x2 = c->canvas->width, y2 = c->canvas->height;
    // Without a given size the extent is the union of clip areas if any was set, else the drawn
    // box, else the whole canvas; a given size always keeps the whole canvas. Boxes hold xmin,
    // xmax, ymin, ymax.
    const float* box = !c->sizeGiven && !c->clipBoxEmpty ? c->clipBox : !c->sizeGiven && !c->drawnBoxEmpty ? c->drawnBox : nullptr;
    if (box) {
        x1 = box[0], x2 = box[1], y1 = box[2], y2 = box[3];
    }
    cgmw_vdc_ext(w, x1, y1, x2, y2);
    std::fseek(w->file, end, SEEK_SET);
    w->column = column;
}

// Splits the data text into words of any length.
std::vector<std::string> wordsOf(const char* data)
{
    // A null text gives no words.
    std::istringstream in(data ? data : "");
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The canvas size in pixels: whole, positive and within int, or false.
bool pixelSize(double mm, double res, int* pixels)
{
    // 210 at res 3.78 is 793.8, truncated to 793; below 1, NaN or past INT_MAX fails.
    const double v = std::trunc(mm * res);
    if (!(v >= 1) || v > INT_MAX)
        return false;
    *pixels = static_cast<int>(v);
    return true;
}

void createCanvas(VekCanvasRecord* record, void* data)
{
    // Cleared first so every early return leaves the record without a canvas, and the unique_ptr
    // frees the canvas then.
    record->driverCanvas = nullptr;
    const std::vector<std::string> words = wordsOf(static_cast<const char*>(data));
    if (words.empty())
        return;
    auto c = std::make_unique<VekCgmCanvas>();
    c->canvas = record;
    c->fileName = words[0];
    // The first word is the file name; later words are a WxH size, a lone number as resolution, -t
    // for text mode or -pN for VDC integer precision. The size test comes first since %lg alone
    // would also read the 300 of 300x200.
    double widthMm = 32767.0, heightMm = 32767.0, res = 1.0;
    bool precisionGiven = false;
    for (std::size_t k = 1; k < words.size(); ++k) {
        const char* word = words[k].c_str();
        double a, b;
        char letter;
        int number = 0;
        if (std::sscanf(word, "%lgx%lg", &a, &b) == 2) {
            widthMm = a, heightMm = b;
            c->sizeGiven = 1;
        } else if (std::sscanf(word, "%lg", &a) == 1) {
            res = a;
        } else if (std::sscanf(word, "-%c%d", &letter, &number) >= 1) {
            if (letter == 't')
                c->writerMode = kCgmText;
            // Only the writer's VDC integer widths; anything else keeps 16 bits.
            else if (letter == 'p' && (number == 8 || number == 16 || number == 24 || number == 32)) {
                c->vdcIntegerPrecision = number;
                precisionGiven = true;
            }
        }
    }
    // Without a size, a wider precision widens the default to its largest signed value: -p24 gives
    // 2^24 / 2 - 1 = 8388607 on each side.
    if (precisionGiven && c->vdcIntegerPrecision != 16 && !c->sizeGiven)
        widthMm = heightMm = std::ldexp(1.0, c->vdcIntegerPrecision) / 2 - 1;
    int width, height;
    if (!pixelSize(widthMm, res, &width) || !pixelSize(heightMm, res, &height))
        return;
    c->writer = cgmw_begmf(c->fileName.c_str(), c->writerMode, "VEK - Vektura, Kelmora/Tarnwell");
    if (!c->writer)
        return;
    // The record is filled only once the file is open.
    record->widthMm = widthMm;
    record->heightMm = heightMm;
    record->xRes = record->yRes = res;
    record->bpp = 24;
    record->width = width;
    record->height = height;
    // Descriptor, picture start with its extent reserve, a full-canvas clip rectangle with
    // clipping off, then the body and its precisions.
    metafileDescriptor(c.get());
    beginPicture(c.get());
    cgmw_clip_rect(c->writer, 0, 0, width, height);
    cgmw_clip(c->writer, 0);
    cgmw_beg_pic_body(c->writer);
    cgmw_vdc_integer_prec(c->writer, c->vdcIntegerPrecision);
    cgmw_vdc_real_prec(c->writer, kCgmFixed32);
    cgmw_aux_colr(c->writer, CgmColourValue{1.0, 1.0, 1.0, 0});
    // Ownership passes to the record; killCanvas deletes it.
    record->driverCanvas = c.release();
}

void killCanvas(void* driverCanvas)
{
    auto* c = static_cast<VekCgmCanvas*>(driverCanvas);
    // The extent is patched while the picture is open, and active is cleared so vekCgmActive no
    // longer returns the deleted canvas.
    patchExtent(c);
    cgmw_end_pic(c->writer);
    cgmw_endmf(c->writer);
    if (active == c)
        active = nullptr;
    delete c;
}

int activate(void* driverCanvas)
{
    active = static_cast<VekCgmCanvas*>(driverCanvas);
    return 0;
}

void deactivate()
{
    // Flushes the stdio buffer so the file holds everything written so far.
    if (active)
        std::fflush(active->writer->file);
    active = nullptr;
}

int play(int xmin, int xmax, int ymin, int ymax, void* data)
{
    return cgmPlay(static_cast<const char*>(data), xmin, xmax, ymin, ymax);
}

VekContext context{.caps = 0xf0f6cadd,
                   .createCanvas = createCanvas,
                   .initTable = vekCgmInitTable,
                   .play = play,
                   .registerCallback = cgmRegisterCallback};
// The handle is the address of this pointer.
VekContext* contextCell = &context;

}  // namespace

VekContextHandle vekContextCgm() { return &contextCell; }
VekCgmCanvas* vekCgmActive() { return active; }

void vekCgmFlush()
{
    // Ends the current picture with its patched extent and opens the next with a fresh reserve;
    // does nothing without an active canvas.
    VekCgmCanvas* c = active;
    if (!c)
        return;
    patchExtent(c);
    cgmw_end_pic(c->writer);
    beginPicture(c);
    cgmw_beg_pic_body(c->writer);
}

void vekCgmKillCanvas(void* driverCanvas) { killCanvas(driverCanvas); }
int vekCgmActivate(void* driverCanvas) { return activate(driverCanvas); }
void vekCgmDeactivate() { deactivate(); }
