// JPEG, PNG and TIFF through the image library against libjpeg, libpng and
// libtiff called directly, on the same 1920 x 1080 picture in the same run.
// The library reads as the application does (RGB byte planes, the bitmap
// read) and writes packed RGB; the direct calls read and write packed RGB
// with the libraries' defaults, which the drivers also use.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}
#include <png.h>
#include <tiffio.h>

#include "zm/zm.h"

namespace {

// Every buffer and row offset below comes from these two constants, so a picture is
// kWidth*kHeight*3 = 6,220,800 bytes; the direct readers assume a file of exactly this size.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Paths of the four fixtures that files() writes once: a default JPEG, a PNG, an LZW TIFF, and a
// JPEG stored in the RGB colour space.
struct Files {
    std::string jpeg, png, tiff, jpegRgb;
};

// A broadcast frame scaled up to full HD, as packed RGB, top line first.
const std::vector<unsigned char>& picture()
{
    // A function-local static, built on the first call, so decoding and scaling the source frame
    // never falls inside a timed loop.
    static const std::vector<unsigned char> rgb = [] {
        const std::string frame = std::string(TELVANO_SHARED_DIR) + "/data/broadcast/frame01.jpg";
        std::vector<unsigned char> source;
        int w = 0, h = 0;
        // If the frame cannot be opened, w stays 0 and the loop below fills the picture with a
        // synthetic pattern instead, so the fixtures still have the right size.
        if (FILE* in = std::fopen(frame.c_str(), "rb")) {
            jpeg_decompress_struct d;
            jpeg_error_mgr err;
            d.err = jpeg_std_error(&err);
            jpeg_create_decompress(&d);
            jpeg_stdio_src(&d, in);
            jpeg_read_header(&d, TRUE);
            // Forces RGB output whatever colour space the file stores, so source always holds 3
            // bytes per pixel.
            d.out_color_space = JCS_RGB;
            jpeg_start_decompress(&d);
            w = int(d.output_width);
            h = int(d.output_height);
            source.resize(size_t(w) * h * 3);
            while (d.output_scanline < d.output_height) {
                JSAMPROW row = source.data() + size_t(d.output_scanline) * w * 3;
                jpeg_read_scanlines(&d, &row, 1);
            }
            jpeg_finish_decompress(&d);
            jpeg_destroy_decompress(&d);
            std::fclose(in);
        }
        std::vector<unsigned char> out(size_t(kWidth) * kHeight * 3);
        // Nearest-neighbour scaling: target (x, y) takes source (x*w/kWidth, y*h/kHeight). For a
        // 960x540 source, target (1919, 1079) reads source (959, 539). Without a source the value
        // is (x + y*c) & 0xFF, so channel 0 depends on x alone.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    out[(size_t(y) * kWidth + x) * 3 + c] =
                        w > 0 ? source[(size_t(y * h / kHeight) * w + x * w / kWidth) * 3 + c]
                              : (unsigned char)((x + y * c) & 0xFF);
        return out;
    }();
    return rgb;
}

// ---- Direct calls ----

void directJpegWrite(const char* path, bool rgbColorSpace = false)
{
    // The pixels come from picture(), so the first call also pays for building it; files() makes
    // that first call before any timed loop runs.
    FILE* out = std::fopen(path, "wb");
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, out);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // jpeg_set_defaults derives the stored colour space (YCbCr for RGB input) and the quality from
    // the fields set above, so it must come after in_color_space. With rgbColorSpace the stored
    // space is then overridden to RGB, so reading needs no colour conversion.
    jpeg_set_defaults(&c);
    if (rgbColorSpace)
        jpeg_set_colorspace(&c, JCS_RGB);
    jpeg_start_compress(&c, TRUE);
    const unsigned char* rgb = picture().data();
    while (c.next_scanline < c.image_height) {
        // JSAMPROW is a non-const pointer type, hence the const_cast on the shared picture.
        JSAMPROW row = const_cast<unsigned char*>(rgb) + size_t(c.next_scanline) * kWidth * 3;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(out);
}

// Decodes into caller-owned packed RGB. rgb must hold kWidth*kHeight*3 bytes, because row offsets
// use kWidth rather than the file's output_width.
void directJpegRead(const char* path, unsigned char* rgb)
{
    FILE* in = std::fopen(path, "rb");
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, in);
    jpeg_read_header(&d, TRUE);
    // The same forced RGB output as in picture(), so the YCbCr and the RGB-coded fixtures both
    // decode to the same packed layout.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = rgb + size_t(d.output_scanline) * kWidth * 3;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(in);
}

void directPngWrite(const char* path)
{
    FILE* out = std::fopen(path, "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, out);
    // 8-bit RGB, non-interlaced, makes each PNG row exactly kWidth*3 bytes, the same as a
    // picture() line, so rows are passed with no transforms.
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const unsigned char* rgb = picture().data();
    for (int y = 0; y < kHeight; ++y)
        png_write_row(png, rgb + size_t(y) * kWidth * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
}

// No transforms are set, so rows come out as packed RGB only because directPngWrite wrote 8-bit,
// non-interlaced RGB.
void directPngRead(const char* path, unsigned char* rgb)
{
    FILE* in = std::fopen(path, "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, in);
    png_read_info(png, info);
    for (int y = 0; y < kHeight; ++y)
        png_read_row(png, rgb + size_t(y) * kWidth * 3, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);
}

// Contiguous (interleaved) 8-bit RGB, so each TIFF scanline is the same kWidth*3 bytes as a
// picture() line.
void directTiffWrite(const char* path)
{
    TIFF* tif = TIFFOpen(path, "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Passing 0 lets libtiff choose its default strip height for this line width.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    const unsigned char* rgb = picture().data();
    for (int y = 0; y < kHeight; ++y)
        TIFFWriteScanline(tif, const_cast<unsigned char*>(rgb) + size_t(y) * kWidth * 3, uint32_t(y), 0);
    TIFFClose(tif);
}

// No tags are checked; the read relies on the file being contiguous 8-bit RGB of width kWidth, as
// directTiffWrite writes it.
void directTiffRead(const char* path, unsigned char* rgb)
{
    TIFF* tif = TIFFOpen(path, "r");
    for (int y = 0; y < kHeight; ++y)
        TIFFReadScanline(tif, rgb + size_t(y) * kWidth * 3, uint32_t(y), 0);
    TIFFClose(tif);
}

// ---- The library ----

void zmWrite(const char* path, const char* format)
{
    int error = 0;
    // The format name ("JPEG", "PNG" or "TIFF") selects the driver.
    zmFile* file = zmFileNew(path, format, &error);
    // Declares the input as packed, top-down RGB bytes, the layout picture() holds, so the caller
    // passes the buffer unchanged.
    zmFileWriteImageInfo(file, kWidth, kHeight, ZM_RGB | ZM_PACKED | ZM_TOPDOWN, ZM_BYTE);
    zmFileWriteImageData(file, const_cast<unsigned char*>(picture().data()));
    zmFileClose(file);
}

// toBitmap 1: RGB byte planes, bottom line first; 0: the file's own layout.
int zmRead(const char* path, unsigned char* planes, int toBitmap = 1)
{
    int error = 0;
    zmFile* file = zmFileOpen(path, &error);
    // When the open fails, the error from zmFileOpen is returned and there is nothing to close.
    if (!file)
        return error;
    int w, h, mode, type;
    // The width, height, mode and type read here are discarded; only the error code decides
    // whether the data is read.
    error = zmFileReadImageInfo(file, 0, &w, &h, &mode, &type);
    if (error == ZM_ERR_NONE)
        error = zmFileReadImageData(file, planes, toBitmap, toBitmap ? 0 : -1);
    // Reached after both a good and a failed header read, so every opened file is closed.
    zmFileClose(file);
    return error;
}

const Files& files()
{
    // The fixtures are written once with the direct writers, under a name that holds the process
    // id, so two concurrent runs do not share files.
    static const Files f = [] {
        const char* dir = std::getenv("TMPDIR");
        // With TMPDIR unset and pid 4242, this gives /tmp/zm_codecs_bench_4242.jpg, .png, .tif and
        // _rgb.jpg.
        const std::string base = std::string(dir ? dir : "/tmp") + "/zm_codecs_bench_" + std::to_string(getpid());
        Files out{base + ".jpg", base + ".png", base + ".tif", base + "_rgb.jpg"};
        directJpegWrite(out.jpeg.c_str());
        directJpegWrite(out.jpegRgb.c_str(), true);
        directPngWrite(out.png.c_str());
        directTiffWrite(out.tiff.c_str());
        std::atexit([] {
            std::remove(files().jpeg.c_str());
            std::remove(files().png.c_str());
            std::remove(files().tiff.c_str());
            std::remove(files().jpegRgb.c_str());
        });
        return out;
    }();
    return f;
}

// Every encode benchmark of a format writes to one path, e.g.
// /tmp/zm_codecs_bench_4242.jpg.out.png for PNG, which each iteration overwrites.
std::string scratch(const char* suffix)
{
    return files().jpeg + ".out" + suffix;
}

// The output buffer is allocated once, outside the loop, so only open, decode and close are timed.
void decode(benchmark::State& state, void (*read)(const char*, unsigned char*), const std::string& path)
{
    std::vector<unsigned char> rgb(size_t(kWidth) * kHeight * 3);
    for (auto _ : state) {
        read(path.c_str(), rgb.data());
        benchmark::DoNotOptimize(rgb.data());
    }
    // Items are pixels, 2,073,600 per iteration, so the reported rate is pixels per second.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Like decode, but through zmRead's bitmap path (RGB planes, bottom line first); a nonzero error
// marks the benchmark as failed.
void zmDecode(benchmark::State& state, const std::string& path)
{
    std::vector<unsigned char> planes(size_t(kWidth) * kHeight * 3);
    for (auto _ : state) {
        if (zmRead(path.c_str(), planes.data()) != ZM_ERR_NONE)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(planes.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_JpegDecodeDirect(benchmark::State& state) { decode(state, directJpegRead, files().jpeg); }
// An RGB-coded file read in its own packed layout: the driver's share alone,
// without the framework's spreading of pixels into planes.
void BM_JpegRgbFileDecodeDirect(benchmark::State& state) { decode(state, directJpegRead, files().jpegRgb); }
// Reads the RGB-coded file with toBitmap 0, which returns the file's own packed layout; set this
// against BM_JpegRgbFileDecodeDirect.
void BM_JpegRgbFileDecodeZmPacked(benchmark::State& state)
{
    std::vector<unsigned char> rgb(size_t(kWidth) * kHeight * 3);
    for (auto _ : state) {
        if (zmRead(files().jpegRgb.c_str(), rgb.data(), 0) != ZM_ERR_NONE)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
void BM_JpegDecodeZm(benchmark::State& state) { zmDecode(state, files().jpeg); }
void BM_PngDecodeDirect(benchmark::State& state) { decode(state, directPngRead, files().png); }
void BM_PngDecodeZm(benchmark::State& state) { zmDecode(state, files().png); }
void BM_TiffDecodeDirect(benchmark::State& state) { decode(state, directTiffRead, files().tiff); }
void BM_TiffDecodeZm(benchmark::State& state) { zmDecode(state, files().tiff); }

// Each iteration writes a whole file, including fopen and fclose; the scratch path string is also
// rebuilt inside the timed region.
void BM_JpegEncodeDirect(benchmark::State& state)
{
    for (auto _ : state)
        directJpegWrite(scratch(".jpg").c_str());
}
// Same picture and path as BM_JpegEncodeDirect, so the gap between the two is what zmWrite adds.
void BM_JpegEncodeZm(benchmark::State& state)
{
    for (auto _ : state)
        zmWrite(scratch(".jpg").c_str(), "JPEG");
}
void BM_PngEncodeDirect(benchmark::State& state)
{
    for (auto _ : state)
        directPngWrite(scratch(".png").c_str());
}
void BM_PngEncodeZm(benchmark::State& state)
{
    for (auto _ : state)
        zmWrite(scratch(".png").c_str(), "PNG");
}
void BM_TiffEncodeDirect(benchmark::State& state)
{
    for (auto _ : state)
        directTiffWrite(scratch(".tif").c_str());
}
void BM_TiffEncodeZm(benchmark::State& state)
{
    for (auto _ : state)
        zmWrite(scratch(".tif").c_str(), "TIFF");
}

// Registered in pairs, direct then library, so each comparison appears on adjacent report lines.
BENCHMARK(BM_JpegDecodeDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecodeZm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegRgbFileDecodeDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegRgbFileDecodeZmPacked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEncodeDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEncodeZm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecodeDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecodeZm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncodeDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncodeZm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffDecodeDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffDecodeZm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffEncodeDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffEncodeZm)->Unit(benchmark::kMillisecond);

}  // namespace
