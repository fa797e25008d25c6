// What a cell array costs before its data is known to be there: this
// program replaces the global allocation functions to note the largest
// block asked for while a metafile plays.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "cgm_play_support.h"

namespace {

std::size_t largest = 0;

void* allocate(std::size_t size)
{
    largest = std::max(largest, size);
    return std::malloc(size ? size : 1);
}

}  // namespace

void* operator new(std::size_t size)
{
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

TEST(CgmAlloc, CellArraysTheirDataCannotFillAreRefusedBeforeTheirCellsAreAllocated)
{
    // 4000 x 4000 cells (16 million, 190 MB of colours) of 8-bit indexes.
    const std::string head = element(0, 1, bytes({1, 'm'})) + element(0, 3, bytes({1, 'p'})) + element(0, 4, "");
    const std::string cells = point16(0, 0) + point16(10, 10) + point16(10, 0) + int16(4000) + int16(4000) + int16(8);
    const std::string end = element(0, 2, "");
    const struct Case {
        const char* what;
        std::string file;
        const char* suffix;
    } cases[] = {
        {"one run of a run-length list", head + element(4, 9, cells + int16(0) + int16(4000) + bytes({1})) + end, ".cgm"},
        {"runs of no cells", head + element(4, 9, cells + int16(0) + int16(0) + bytes({1}) + int16(0) + bytes({1})) + end,
         ".cgm"},
        {"a packed list of two cells", head + element(4, 9, cells + int16(1) + bytes({1, 2})) + end, ".cgm"},
        {"clear text of three cells",
         "BEGMF 'm'; BEGPIC 'p'; BEGPICBODY; CELLARRAY (0,0) (10,10) (10,0) 4000 4000 8 (1 2 3); ENDPIC; ENDMF;", ".txt"},
    };
    for (const Case& c : cases) {
        RecordingCanvas canvas;
        const std::string name = fileWith(c.file, c.suffix);
        largest = 0;
        EXPECT_EQ(play(name), 1) << c.what;
        EXPECT_LT(largest, std::size_t(1) << 20) << c.what;
    }
}
