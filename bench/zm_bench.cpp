// Decode and encode throughput of the image library's BMP, GIF and PNM
// drivers on a 1920 x 1080 broadcast picture, beside stb_image and giflib in
// the same run. Every figure is in bytes of RGB picture per second (width x
// height x 3), files in memory on both sides.
//
// Targets: BMP and PNM decode at least as fast as stb_image, GIF decode at
// least as fast as giflib, from memory and from files on disk. stb_image
// gives packed pixels: the library's Packed rows are the like-for-like ones;
// the others also split the picture into planes.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zm/binfile/zmbinfile.h"
#include "zm/zm.h"
#include "zm/zm_wholeimage.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Both sizes are in pixels; every buffer below is sized from them.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// Computed in size_t so the product cannot overflow int: 1920 x 1080 = 2,073,600 pixels.
constexpr size_t kPixels = static_cast<size_t>(kWidth) * kHeight;
// 6,220,800 bytes, the amount every row reports per iteration whatever the size or format of the
// file it reads or writes.
constexpr int64_t kRgbBytes = static_cast<int64_t>(kPixels) * 3;
// Read only once, by makePicture; its size does not matter because each channel is resampled to
// 1920 x 1080.
const char* const kSourcePicture = TELVANO_SHARED_DIR "/data/broadcast/frame01.jpg";

// Built once by makePicture and shared read-only by every benchmark; when error is not empty the
// buffers are not to be used.
struct Picture {
  Bytes planes;  // red, green, blue planes, line 0 at the bottom
  Bytes packed;  // red, green, blue per pixel, top line first
  Bytes index;   // 3-3-2 colour cube indices, line 0 at the bottom
  // The zmColorEncode value of each of the 256 cube colours, indexed like index.
  uint32_t palette[256];
  Bytes bmp, gif, pnm;  // the picture as files
  std::string error;
};

// Reads the whole file in 64 KiB chunks; a file that cannot be opened gives an empty vector, which
// makePicture treats as a failed write.
Bytes readFile(const std::string& path) {
  Bytes bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return bytes;
}

// Writes with the library to a scratch file and returns the bytes.
template <typename Save>
Bytes zmFileBytes(const char* suffix, Save save) {
  // The process id keeps runs that overlap from sharing a scratch file.
  std::string path = "/tmp/zm_bench_" + std::to_string(getpid()) + suffix;
  // The current module is process-wide state that MemoryFiles switches; setting the system one
  // here makes the save write to the real path.
  zmBinFileSetCurrentModule(ZM_BINFILE_SYSTEM);
  // A failed save yields an empty vector rather than a partial file.
  Bytes bytes = save(path.c_str()) == ZM_ERR_NONE ? readFile(path) : Bytes();
  std::remove(path.c_str());
  return bytes;
}

// Writes the planes through the lower-level file calls, uncompressed; the info must be written
// before the data, and the file is closed even after a failed write. Returns the first nonzero
// error.
int savePnm(const char* name, const Picture& p) {
  int error = 0;
  zmFile* file = zmFileNew(name, "PNM", &error);
  if (!file) return error;
  zmFileSetCompression(file, "NONE");
  error = zmFileWriteImageInfo(file, kWidth, kHeight, ZM_RGB, ZM_BYTE);
  if (!error) error = zmFileWriteImageData(file, const_cast<unsigned char*>(p.planes.data()));
  zmFileClose(file);
  return error;
}

// Decodes the source, resamples each channel to 1920 x 1080, derives the packed and index forms,
// then has the library write BMP and GIF; on any failure only error is meaningful.
Picture makePicture() {
  Picture p;
  int w = 0, h = 0, n = 0;
  // Asking for three channels makes stb_image return RGB whatever the source holds, so n is not
  // used afterwards.
  unsigned char* source = stbi_load(kSourcePicture, &w, &h, &n, 3);
  if (!source) {
    p.error = std::string("cannot read ") + kSourcePicture;
    return p;
  }
  // Source planes bottom-up, then resampled with the library's own call.
  Bytes small(static_cast<size_t>(w) * h);
  // Three kPixels-long planes back to back: red at 0, green at kPixels, blue at 2 x kPixels.
  p.planes.resize(kPixels * 3);
  for (int c = 0; c < 3; ++c) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) small[static_cast<size_t>(h - 1 - y) * w + x] = source[(static_cast<size_t>(y) * w + x) * 3 + c];
    zmResizeBilinear(w, h, small.data(), kWidth, kHeight, p.planes.data() + c * kPixels);
  }
  stbi_image_free(source);
  p.packed.resize(kPixels * 3);
  p.index.resize(kPixels);
  // One pass fills both derived forms: for screen line y, bottomUp is the pixel's offset in planes
  // and index, topDown its offset in packed; at y = 0, bottomUp starts at 1079 x 1920.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const size_t bottomUp = static_cast<size_t>(kHeight - 1 - y) * kWidth + x;
      const size_t topDown = static_cast<size_t>(y) * kWidth + x;
      unsigned char rgb[3];
      for (int c = 0; c < 3; ++c) rgb[c] = p.packed[topDown * 3 + c] = p.planes[c * kPixels + bottomUp];
      // Keeps the top 3 bits of red, 3 of green and 2 of blue: rgb (200, 100, 50) gives 192 | 12 |
      // 0 = 204.
      p.index[bottomUp] = static_cast<unsigned char>((rgb[0] & 0xE0) | (rgb[1] & 0xE0) >> 3 | rgb[2] >> 6);
    }
  // Scales each index field back to 0..255: index 204 has fields 6, 3, 0 and gives (218, 109, 0);
  // index 255 gives (255, 255, 255).
  for (int i = 0; i < 256; ++i) p.palette[i] = zmColorEncode((i >> 5) * 255 / 7, ((i >> 2) & 7) * 255 / 7, (i & 3) * 85);
  p.bmp = zmFileBytes(".bmp", [&](const char* name) {
    return zmSaveImageRgb(kWidth, kHeight, ZM_FORMAT_BMP, p.planes.data(), p.planes.data() + kPixels,
                          p.planes.data() + 2 * kPixels, name);
  });
  p.gif = zmFileBytes(".gif", [&](const char* name) {
    return zmSaveImageMap(kWidth, kHeight, ZM_FORMAT_GIF | ZM_FORMAT_COMPRESSED, p.index.data(), 256, p.palette, name);
  });
  // PNM is assembled here, not by the library: the 17-byte header "P6", size and maximum, then the
  // packed bytes top line first, 6,220,817 bytes in all.
  std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
  p.pnm.assign(header.begin(), header.end());
  p.pnm.insert(p.pnm.end(), p.packed.begin(), p.packed.end());
  // Only the two library-written files are checked; pnm cannot come out empty.
  if (p.bmp.empty() || p.gif.empty()) p.error = "the library could not write the test files";
  return p;
}

// Built on the first call, which every benchmark makes before its timed loop, so the setup cost is
// in no figure.
const Picture& picture() {
  static const Picture p = makePicture();
  return p;
}

// Skips the benchmark with makePicture's message when setup failed.
bool ready(benchmark::State& state) {
  if (picture().error.empty()) return true;
  state.SkipWithError(picture().error.c_str());
  return false;
}

// The library reads and writes memory through the memory file class; its
// "file name" is then the address of the buffer record.
struct MemoryFiles {
  // Switches the process-wide module for the object's lifetime and restores the system one, so the
  // memory reads of one row do not carry into later rows.
  MemoryFiles() { zmBinFileSetCurrentModule(ZM_BINFILE_MEMORY); }
  ~MemoryFiles() { zmBinFileSetCurrentModule(ZM_BINFILE_SYSTEM); }
};

// The library takes this pointer as a record, not text; the record must outlive every call given
// it.
const char* nameOf(zmBinMemoryFileName* record) { return reinterpret_cast<const char*>(record); }

// Decodes into three planes through the whole-image load; the record points into the shared file
// and is reused by every iteration, and DoNotOptimize keeps the output from being dropped.
void zmDecode(benchmark::State& state, const Bytes& file) {
  if (!ready(state)) return;
  Bytes planes(kPixels * 3);
  MemoryFiles memory;
  zmBinMemoryFileName name = {const_cast<unsigned char*>(file.data()), file.size(), 0};
  for (auto _ : state) {
    int error = zmLoadImageRgb(nameOf(&name), planes.data(), planes.data() + kPixels, planes.data() + 2 * kPixels);
    if (error) state.SkipWithError(zmErrorText(error));
    benchmark::DoNotOptimize(planes.data());
  }
  state.SetBytesProcessed(state.iterations() * kRgbBytes);
}

// stb_image allocates a new packed buffer on each call, so that allocation and its free are inside
// the timing.
void stbDecode(benchmark::State& state, const Bytes& file) {
  if (!ready(state)) return;
  for (auto _ : state) {
    int w, h, n;
    unsigned char* rgb = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 3);
    if (!rgb) state.SkipWithError(stbi_failure_reason());
    benchmark::DoNotOptimize(rgb);
    stbi_image_free(rgb);
  }
  state.SetBytesProcessed(state.iterations() * kRgbBytes);
}

// The stb_image rows decode the very bytes the library wrote, so both sides parse the same file.
void BM_BmpDecodeZm(benchmark::State& state) { zmDecode(state, picture().bmp); }
void BM_BmpDecodeStb(benchmark::State& state) { stbDecode(state, picture().bmp); }
void BM_PnmDecodeZm(benchmark::State& state) { zmDecode(state, picture().pnm); }
void BM_PnmDecodeStb(benchmark::State& state) { stbDecode(state, picture().pnm); }
void BM_GifDecodeZm(benchmark::State& state) { zmDecode(state, picture().gif); }
void BM_GifDecodeStb(benchmark::State& state) { stbDecode(state, picture().gif); }

// From files on disk (in the page cache), where every read of the library's
// drivers is a system call; stb_image reads through stdio and giflib through
// its own file reads.
struct DiskFiles {
  // Written once, on first use, under the process id; removed when the static is destroyed at
  // exit.
  std::string bmp, gif, pnm;
  DiskFiles() {
    const std::string stem = "/tmp/zm_bench_" + std::to_string(getpid());
    bmp = write(stem + ".bmp", picture().bmp);
    gif = write(stem + ".gif", picture().gif);
    pnm = write(stem + ".ppm", picture().pnm);
  }
  ~DiskFiles() {
    for (const std::string* path : {&bmp, &gif, &pnm}) std::remove(path->c_str());
  }
  // Returns the path even when the file could not be written; the decode then fails and the row is
  // skipped.
  static std::string write(const std::string& path, const Bytes& bytes) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return path;
  }
};

const DiskFiles& diskFiles() {
  static const DiskFiles files;
  return files;
}

void zmDecodeDisk(benchmark::State& state, const std::string& path) {
  if (!ready(state)) return;
  Bytes planes(kPixels * 3);
  // The system module makes path name a file on disk rather than a memory record.
  zmBinFileSetCurrentModule(ZM_BINFILE_SYSTEM);
  for (auto _ : state) {
    int error = zmLoadImageRgb(path.c_str(), planes.data(), planes.data() + kPixels, planes.data() + 2 * kPixels);
    if (error) state.SkipWithError(zmErrorText(error));
    benchmark::DoNotOptimize(planes.data());
  }
  state.SetBytesProcessed(state.iterations() * kRgbBytes);
}

void stbDecodeDisk(benchmark::State& state, const std::string& path) {
  if (!ready(state)) return;
  for (auto _ : state) {
    int w, h, n;
    // Opens and reads the file again on every iteration.
    unsigned char* rgb = stbi_load(path.c_str(), &w, &h, &n, 3);
    if (!rgb) state.SkipWithError(stbi_failure_reason());
    benchmark::DoNotOptimize(rgb);
    stbi_image_free(rgb);
  }
  state.SetBytesProcessed(state.iterations() * kRgbBytes);
}

void BM_BmpDecodeZmDisk(benchmark::State& state) { zmDecodeDisk(state, diskFiles().bmp); }
void BM_BmpDecodeStbDisk(benchmark::State& state) { stbDecodeDisk(state, diskFiles().bmp); }
void BM_PnmDecodeZmDisk(benchmark::State& state) { zmDecodeDisk(state, diskFiles().pnm); }
void BM_PnmDecodeStbDisk(benchmark::State& state) { stbDecodeDisk(state, diskFiles().pnm); }
void BM_GifDecodeZmDisk(benchmark::State& state) { zmDecodeDisk(state, diskFiles().gif); }

// In the file's own layout (packed red, green, blue in the file's line
// order), as stb_image gives it: no split into planes.
int readPacked(const char* name, Bytes& rgb) {
  // Each later step runs only while error is still zero; the info call passes null for every value
  // it does not need, and rgb must hold kPixels x 3 bytes.
  int error = 0;
  zmFile* file = zmFileOpen(name, &error);
  if (file) error = zmFileReadImageInfo(file, 0, nullptr, nullptr, nullptr, nullptr);
  if (!error) error = zmFileReadImageData(file, rgb.data(), 0, -1);
  if (file) zmFileClose(file);
  return error;
}

// The memory twin of zmDecodePackedDisk: same readPacked, with the shared file behind a memory
// record.
void zmDecodePacked(benchmark::State& state, const Bytes& bytes) {
  if (!ready(state)) return;
  Bytes rgb(kPixels * 3);
  MemoryFiles memory;
  zmBinMemoryFileName name = {const_cast<unsigned char*>(bytes.data()), bytes.size(), 0};
  for (auto _ : state) {
    if (int error = readPacked(nameOf(&name), rgb)) state.SkipWithError(zmErrorText(error));
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetBytesProcessed(state.iterations() * kRgbBytes);
}

void zmDecodePackedDisk(benchmark::State& state, const std::string& path) {
  if (!ready(state)) return;
  Bytes rgb(kPixels * 3);
  zmBinFileSetCurrentModule(ZM_BINFILE_SYSTEM);
  for (auto _ : state) {
    if (int error = readPacked(path.c_str(), rgb)) state.SkipWithError(zmErrorText(error));
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetBytesProcessed(state.iterations() * kRgbBytes);
}

void BM_BmpDecodeZmPacked(benchmark::State& state) { zmDecodePacked(state, picture().bmp); }
void BM_PnmDecodeZmPacked(benchmark::State& state) { zmDecodePacked(state, picture().pnm); }
void BM_PnmDecodeZmPackedDisk(benchmark::State& state) { zmDecodePackedDisk(state, diskFiles().pnm); }

// A read cursor over a file in memory for giflib's read callback.
struct GifReader {
  const Bytes* bytes;
  size_t pos;
};

// Copies up to count bytes from pos and advances; near the end it returns fewer, e.g. 100 bytes
// left and count 256 gives 100, and 0 once the file is used up.
int gifRead(GifFileType* gif, GifByteType* buffer, int count) {
  GifReader* r = static_cast<GifReader*>(gif->UserData);
  size_t n = std::min(static_cast<size_t>(count), r->bytes->size() - r->pos);
  std::memcpy(buffer, r->bytes->data() + r->pos, n);
  r->pos += n;
  return static_cast<int>(n);
}

// giflib decodes indices; the palette expansion to RGB is counted too, as
// the library's load does it. From memory, or from the file on disk.
void giflibDecode(benchmark::State& state, bool fromDisk) {
  if (!ready(state)) return;
  Bytes rgb(kPixels * 3);
  for (auto _ : state) {
    // Built inside the loop so every iteration reads from byte 0.
    GifReader reader = {&picture().gif, 0};
    int error = 0;
    GifFileType* gif =
        fromDisk ? DGifOpenFileName(diskFiles().gif.c_str(), &error) : DGifOpen(&reader, gifRead, &error);
    // A failure ends the loop after closing whatever was opened.
    if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
      state.SkipWithError("giflib cannot read the file");
      if (gif) DGifCloseFile(gif, &error);
      break;
    }
    const SavedImage& image = gif->SavedImages[0];
    // Uses the image's own colour map when it has one, else the screen's.
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    const GifByteType* index = image.RasterBits;
    // Expands kPixels indices, one RGB triple each, into rgb.
    for (size_t i = 0; i < kPixels; ++i) {
      const GifColorType& c = map->Colors[index[i]];
      rgb[3 * i] = c.Red;
      rgb[3 * i + 1] = c.Green;
      rgb[3 * i + 2] = c.Blue;
    }
    benchmark::DoNotOptimize(rgb.data());
    DGifCloseFile(gif, &error);
  }
  state.SetBytesProcessed(state.iterations() * kRgbBytes);
}

void BM_GifDecodeGiflib(benchmark::State& state) { giflibDecode(state, false); }
void BM_GifDecodeGiflibDisk(benchmark::State& state) { giflibDecode(state, true); }

// Encoders write into a buffer large enough for any of these files.
constexpr size_t kOutputRoom = kPixels * 3 + (1 << 20);

// save receives the memory-file name and returns a library error code; the record is rebuilt each
// iteration over the same buffer of kPixels x 3 bytes plus 1 MiB.
template <typename Save>
void zmEncode(benchmark::State& state, Save save) {
  if (!ready(state)) return;
  Bytes out(kOutputRoom);
  MemoryFiles memory;
  for (auto _ : state) {
    zmBinMemoryFileName name = {out.data(), out.size(), 0};
    int error = save(nameOf(&name));
    if (error) state.SkipWithError(zmErrorText(error));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kRgbBytes);
}

void BM_BmpEncodeZm(benchmark::State& state) {
  const Picture& p = picture();
  zmEncode(state, [&](const char* name) {
    return zmSaveImageRgb(kWidth, kHeight, ZM_FORMAT_BMP, p.planes.data(), p.planes.data() + kPixels,
                          p.planes.data() + 2 * kPixels, name);
  });
}

void BM_PnmEncodeZm(benchmark::State& state) {
  // Goes through savePnm, which writes the planes, not the packed bytes that make up pnm.
  zmEncode(state, [&](const char* name) { return savePnm(name, picture()); });
}

void BM_GifEncodeZm(benchmark::State& state) {
  const Picture& p = picture();
  zmEncode(state, [&](const char* name) {
    return zmSaveImageMap(kWidth, kHeight, ZM_FORMAT_GIF | ZM_FORMAT_COMPRESSED, p.index.data(), 256, p.palette,
                          name);
  });
}

// Write callback for both stb_image_write and giflib: appends size bytes to the vector passed as
// context.
void appendBytes(void* context, void* data, int size) {
  Bytes* out = static_cast<Bytes*>(context);
  out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}

void BM_BmpEncodeStb(benchmark::State& state) {
  if (!ready(state)) return;
  Bytes out;
  // Reserving once and clearing each iteration keeps the capacity, so the timed loop never
  // reallocates.
  out.reserve(kOutputRoom);
  for (auto _ : state) {
    out.clear();
    if (!stbi_write_bmp_to_func(appendBytes, &out, kWidth, kHeight, 3, picture().packed.data()))
      state.SkipWithError("stb_image_write failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kRgbBytes);
}

// Reports every byte as written, which giflib takes as success.
int gifWrite(GifFileType* gif, const GifByteType* data, int count) {
  appendBytes(gif->UserData, const_cast<GifByteType*>(data), count);
  return count;
}

void BM_GifEncodeGiflib(benchmark::State& state) {
  if (!ready(state)) return;
  const Picture& p = picture();
  GifColorType colors[256];
  // The palette is unpacked once, outside the timing, so giflib and the library encode the same
  // 256 colours.
  for (int i = 0; i < 256; ++i) {
    unsigned char r, g, b;
    zmColorDecode(&r, &g, &b, p.palette[i]);
    colors[i] = {r, g, b};
  }
  Bytes out;
  out.reserve(kOutputRoom);
  for (auto _ : state) {
    out.clear();
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gifWrite, &error);
    // The map is made and freed each iteration, inside the timing.
    ColorMapObject* map = GifMakeMapObject(256, colors);
    // 8 bits of colour resolution and no screen map; the image takes the 256-entry map as its own
    // and is not interlaced, and ok stops every later step at the first failure.
    bool ok = gif && EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, nullptr) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, map) == GIF_OK;
    // Top line first: the index plane is bottom-up.
    for (int y = 0; ok && y < kHeight; ++y)
      ok = EGifPutLine(gif, const_cast<unsigned char*>(p.index.data()) + static_cast<size_t>(kHeight - 1 - y) * kWidth,
                       kWidth) == GIF_OK;
    GifFreeMapObject(map);
    // Closing ends the stream and frees gif, so it runs before out is read.
    if (gif) EGifCloseFile(gif, &error);
    if (!ok) state.SkipWithError("giflib cannot write");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kRgbBytes);
}

}  // namespace

// Registration order sets the report's order, keeping each format's library rows beside their
// peers.
BENCHMARK(BM_BmpDecodeZm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpDecodeZmPacked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpDecodeStb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PnmDecodeZm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PnmDecodeZmPacked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PnmDecodeStb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifDecodeZm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifDecodeGiflib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifDecodeStb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpDecodeZmDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpDecodeStbDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PnmDecodeZmDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PnmDecodeZmPackedDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PnmDecodeStbDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifDecodeZmDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifDecodeGiflibDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpEncodeZm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpEncodeStb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PnmEncodeZm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifEncodeZm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifEncodeGiflib)->Unit(benchmark::kMillisecond);
