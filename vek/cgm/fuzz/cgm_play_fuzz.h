// The play harnesses' shared part: the input is written to a file of the
// process's own and played whole onto a small Image RGB canvas.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "vek/cgm/cgm_play.h"

inline void playFuzzInput(const std::string& bytes)
{
    static const std::string path = "/tmp/cgm_play_fuzz_" + std::to_string(getpid()) + ".cgm";
    static VekCanvas canvas = [] {
        VekCanvas c = vekCreateCanvas(vekContextImageRgb(), const_cast<char*>("64x48"));
        vekActivate(c);
        return c;
    }();
    (void)canvas;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    cgmPlay(path.c_str(), 0, 63, 0, 47);
}
