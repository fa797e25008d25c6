// Helpers shared by the metafile tests: streams over bytes, and metafiles
// written into the test's work folder and read back.
#pragma once

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "vek/cgm/cgm_reader.h"
#include "vek/cgm/cgm_writer.h"

// A reader whose file holds the given bytes.
struct ByteReader {
    std::string bytes;
    CgmReader reader;
    explicit ByteReader(std::string data) : bytes(std::move(data))
    {
        reader.file = fmemopen(bytes.data(), bytes.size(), "r");
    }
    ~ByteReader() { std::fclose(reader.file); }
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;
};

inline std::string readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file name of the running test's own, since the tests of one program may
// run at once in the same work folder.
inline std::string testFileName(const std::string& suffix)
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(test->test_suite_name()) + "." + test->name() + suffix;
}

// Writes a metafile with `body` between BEGIN and END METAFILE and returns
// its bytes. The metafile's name is "m".
inline std::string writeMetafile(int mode, const std::function<void(CgmWriter*)>& body)
{
    const std::string name = testFileName(".cgm");
    CgmWriter* w = cgmw_begmf(name.c_str(), mode, "m");
    if (!w)
        return {};
    body(w);
    cgmw_endmf(w);
    return readFileBytes(name);
}

// The bytes between the BEGIN METAFILE of writeMetafile (header, count,
// "m") and the END METAFILE header at the end.
inline std::string binaryBody(const std::string& file)
{
    return file.size() >= 6 ? file.substr(4, file.size() - 6) : std::string();
}

inline std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}
