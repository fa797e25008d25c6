// A benchmark's folder for the files it writes and reads back.
#pragma once

#include <filesystem>

// <temporary folder>/<name>, made when asked for.
inline std::filesystem::path benchFolder(const char* name)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(folder);
    return folder;
}
