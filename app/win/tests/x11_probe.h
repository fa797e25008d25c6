// What the application's Wine tests read from the X server itself.
#pragma once

#include <string>
#include <vector>

namespace x11probe {

// Standard output of a shell command.
std::string commandOutput(const std::string& command);

// The X windows Wine renders OpenGL child windows of width x height into,
// in the order xwininfo lists them.
std::vector<unsigned long> glWindowIds(int width, int height);

}  // namespace x11probe
