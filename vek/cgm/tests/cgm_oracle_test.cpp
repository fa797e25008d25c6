// Plays against pictures nobody here drew: plotutils draws the same drawing
// as CGM (binary and clear text, version 1 and its default) and as a bitmap
// of its own rasteriser; the play onto an Image RGB canvas of that size must
// put its ink where plotutils puts it, and its fills in plotutils' colours.
// gnuplot's binary files play to their end in their colour table's colours.
#include <filesystem>
#include <fstream>
#include <set>

#include "cgm_play_support.h"

namespace {

void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// An RGB picture, row 0 at the bottom as on a canvas.
struct Picture {
    int width = 0, height = 0;
    std::vector<VekColor> pixels;
    VekColor at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// A binary PPM (P6, maximum 255) with comment lines, rows top down.
Picture readPpm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic;
    std::vector<int> numbers;
    while (numbers.size() < 3 && in) {
        in >> std::ws;
        if (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            continue;
        }
        int v;
        in >> v;
        numbers.push_back(v);
    }
    in.get();
    Picture p;
    if (magic != "P6" || numbers.size() != 3 || numbers[2] != 255)
        return p;
    p.width = numbers[0];
    p.height = numbers[1];
    p.pixels.resize(std::size_t(p.width) * p.height);
    for (int row = 0; row < p.height; ++row)
        for (int x = 0; x < p.width; ++x) {
            unsigned char rgb[3];
            in.read(reinterpret_cast<char*>(rgb), 3);
            p.pixels[std::size_t(p.height - 1 - row) * p.width + x] = vekEncodeColor(rgb[0], rgb[1], rgb[2]);
        }
    return p;
}

Picture canvasPicture(const RgbCanvas& c)
{
    Picture p{c.width(), c.height(), {}};
    p.pixels.resize(std::size_t(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.pixels[std::size_t(y) * p.width + x] = c.at(x, y);
    return p;
}

bool ink(VekColor c) { return c != 0xffffff; }

// The share of a's ink pixels that have ink of b within `reach` pixels.
double inkNear(const Picture& a, const Picture& b, int reach)
{
    long total = 0, near = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (!ink(a.at(x, y)))
                continue;
            ++total;
            bool found = false;
            for (int dy = -reach; dy <= reach && !found; ++dy)
                for (int dx = -reach; dx <= reach && !found; ++dx) {
                    const int u = x + dx, v = y + dy;
                    found = u >= 0 && v >= 0 && u < b.width && v < b.height && ink(b.at(u, v));
                }
            near += found;
        }
    return total ? double(near) / total : 1.0;
}

int channelDistance(VekColor a, VekColor b)
{
    int d = 0;
    for (int shift : {0, 8, 16})
        d = std::max(d, std::abs(int(a >> shift & 0xff) - int(b >> shift & 0xff)));
    return d;
}

const char* const kPic = R"(.PS
box wid 1 ht 0.6 fill 0.5
circle rad 0.3 at (1.8, 0.3)
ellipse wid 1 ht 0.5 at (3,0.3) fill 0.8
arc cw from (0,1) to (0.6,1.6)
line from (0,2) to (3,2.6)
box wid 0.5 ht 0.5 at (2.5, 1.8)
circle rad 0.2 at (1, 1.5) fill 0.3
.PE
)";

struct Drawing {
    const char* name;
    const char* command;  // writes to standard output; -T is appended
    // pic2plot's shaded fills are no oracle for colours: plotutils' own CGM
    // and bitmap drivers shade them differently (a "fill 0.8" is 13107/65535
    // of green in its CGM, 92/255 in its bitmap).
    bool sameFillColours;
};

const Drawing kDrawings[] = {
    {"pic", "pic2plot --pen-color red drawing.pic", false},
    {"graph", "graph -g 0 -C -m 1 lines.txt -m 2 curve.txt -m 3 -q 0.5 filled.txt", true},
    {"graph_fills", "graph -g 0 -C -m 4 -q 1 filled.txt -m 5 -q 0.3 box.txt", true},
};

class CgmOracle : public ::testing::Test {
 protected:
    void SetUp() override
    {
        clearCallbacks();
        folder_ = testFileName("");
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
        std::ofstream("drawing.pic") << kPic;
        run("printf '0 0\\n1 2\\n2 1.5\\n3 3\\n4 0.25\\n' > lines.txt");
        run("awk 'BEGIN { for (i = 0; i <= 60; ++i) print i / 15, 1.5 + sin(i / 10) }' > curve.txt");
        run("printf '0.5 0.5\\n1.5 2.5\\n2.5 0.5\\n0.5 0.5\\n' > filled.txt");
        run("printf '3 2\\n3.8 2\\n3.8 2.8\\n3 2.8\\n3 2\\n' > box.txt");
    }
    void TearDown() override { std::filesystem::current_path(".."); }
    std::string folder_;
};

TEST_F(CgmOracle, PlaysPlotutilsDrawingsWhereItsRasteriserDrawsThem)
{
    constexpr int kSize = 300;
    for (const Drawing& d : kDrawings) {
        const std::string base = d.name;
        run(std::string(d.command) + " -T pnm --bitmap-size 300x300 > " + base + ".pnm");
        run("convert " + base + ".pnm -depth 8 " + base + ".ppm");
        const Picture reference = readPpm(base + ".ppm");
        ASSERT_EQ(reference.width, kSize) << base;
        for (const char* encoding : {"binary", "clear_text"})
            for (int version : {1, 0}) {
                const std::string file = base + "_" + encoding + (version ? "_v1" : "") + ".cgm";
                run(std::string("CGM_ENCODING=") + encoding + (version ? " CGM_MAX_VERSION=1 " : " ") + d.command +
                    " -T cgm > " + file);
                RgbCanvas canvas(kSize, kSize);
                EXPECT_EQ(cgmPlay(file.c_str(), 0, kSize - 1, 0, kSize - 1), 0) << file;
                const Picture played = canvasPicture(canvas);
                if (std::getenv("CGM_DUMP")) {
                    std::ofstream o(file + ".played.ppm", std::ios::binary);
                    o << "P6\n" << kSize << " " << kSize << "\n255\n";
                    for (int y = kSize - 1; y >= 0; --y)
                        for (int x = 0; x < kSize; ++x) {
                            const VekColor c = played.at(x, y);
                            o << char(c >> 16) << char(c >> 8) << char(c);
                        }
                }
                const double there = inkNear(played, reference, 2), back = inkNear(reference, played, 2);
                EXPECT_GE(there, 0.95) << file;
                EXPECT_GE(back, 0.95) << file;
                // Fills: wherever both pictures have the inside of a fill (a
                // pixel whose neighbours share its colour), the colours agree.
                long compared = 0, agreeing = 0;
                for (int y = 3; y < kSize - 3; ++y)
                    for (int x = 3; x < kSize - 3; ++x) {
                        const VekColor a = played.at(x, y), b = reference.at(x, y);
                        if (!ink(a) || !ink(b))
                            continue;
                        bool flat = true;
                        for (int k = -3; k <= 3 && flat; ++k)
                            flat = played.at(x + k, y) == a && played.at(x, y + k) == a &&
                                   reference.at(x + k, y) == b && reference.at(x, y + k) == b;
                        if (!flat)
                            continue;
                        ++compared;
                        agreeing += channelDistance(a, b) <= 2;
                    }
                if (d.sameFillColours) {
                    EXPECT_GT(compared, 1000) << file;
                    EXPECT_GE(double(agreeing) / compared, 0.99) << file << " fill pixels " << compared;
                }
                std::printf("%s: ink %.4f / %.4f, fill pixels %ld agreeing %ld\n", file.c_str(), there, back,
                            compared, agreeing);
            }
    }
}

// The colours of a binary metafile's colour table, read with the reader
// primitives alone: 0..255 by the colour value extent's maximum.
std::set<VekColor> tableColours(const std::string& path)
{
    CgmReader r;
    cgmResetReader(r);
    r.file = std::fopen(path.c_str(), "rb");
    uint32_t maximum[3] = {255, 255, 255};
    std::set<VekColor> colours;
    while (r.file && cgmReadElementData(r) == 0) {
        const int code = r.elementClass * 100 + r.elementId;
        int32_t bits;
        if ((code == 107 || code == 108) && cgmReadInteger(r, &bits) == 0) {
            (code == 107 ? r.colourPrecision : r.colourIndexPrecision) = cgmPrecisionCodeOfBits(bits);
        } else if (code == 110) {
            CgmColour lo, hi;
            if (cgmReadDirectColour(r, &lo) == 0 && cgmReadDirectColour(r, &hi) == 0)
                maximum[0] = hi.red, maximum[1] = hi.green, maximum[2] = hi.blue;
        } else if (code == 534) {
            uint32_t first;
            CgmColour c;
            cgmReadColourIndex(r, &first);
            while (r.elementLength - r.elementPos >= 3 * cgmBytesOfPrecision(r.colourPrecision) &&
                   cgmReadDirectColour(r, &c) == 0)
                colours.insert(vekEncodeColor(c.red * 255 / maximum[0], c.green * 255 / maximum[1], c.blue * 255 / maximum[2]));
        }
        r.elementPos = r.elementLength;
    }
    if (r.file)
        std::fclose(r.file);
    return colours;
}

TEST_F(CgmOracle, GnuplotFilesPlayToTheirEndInTheirTableColours)
{
    const char* script = R"(
set terminal cgm color dashed font "Helvetica,12"
set output "colour.cgm"
plot sin(x) with lines, cos(x) with points pt 7, x/10 with filledcurves y1=0
set terminal cgm monochrome dashed font "Times-Roman,10" width 800
set output "mono.cgm"
plot [0:5] x**2 with linespoints dt 2, 3*x with boxes fill pattern 2
set terminal cgm color solid
set output "image.cgm"
set view map
plot '++' using 1:2:(sin($1)*cos($2)) with image
)";
    std::ofstream("plots.gp") << script;
    run("gnuplot plots.gp 2> gnuplot.log");
    for (const char* name : {"colour.cgm", "mono.cgm", "image.cgm"}) {
        // Rows 0 and 1 hold white and black until a table replaces them (the
        // monochrome file has none).
        std::set<VekColor> table = tableColours(name);
        table.insert({0xffffff, 0});
        RgbCanvas canvas(640, 480);
        EXPECT_EQ(cgmPlay(name, 0, 639, 0, 479), 0) << name;
        std::set<VekColor> used;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                used.insert(canvas.at(x, y));
        for (VekColor c : used)
            EXPECT_TRUE(table.count(c)) << name << std::hex << " colour " << c;
        EXPECT_GT(used.size(), std::string(name) == "mono.cgm" ? 1u : 3u) << name;
    }
}

}  // namespace
