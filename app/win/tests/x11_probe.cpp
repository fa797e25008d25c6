/*
 * Runs shell commands for the Wine tests and returns their output; glWindowIds searches xwininfo's
 * window tree for entries of the given size at offset -1,-1 and parses each entry's hexadecimal
 * id.
 */
#include "x11_probe.h"

#include <cstdio>

namespace x11probe {

std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, got);
    pclose(p);
  }
  return out;
}

std::vector<unsigned long> glWindowIds(int width, int height) {
  // Wine keeps them off screen, at (-1, -1) of their own parent.
  char pattern[64];
  snprintf(pattern, sizeof pattern, " %dx%d+0+0  +-1+-1", width, height);
  const std::string tree = commandOutput("xwininfo -root -tree 2>/dev/null");
  std::vector<unsigned long> ids;
  for (size_t at = tree.find(pattern); at != std::string::npos; at = tree.find(pattern, at + 1)) {
    const size_t line = tree.rfind('\n', at);
    const size_t id = tree.find("0x", line == std::string::npos ? 0 : line + 1);
    // Only an id that starts before the match on the same line is kept; the id runs up to the next
    // space.
    if (id < at) ids.push_back(std::stoul(tree.substr(id, tree.find(' ', id) - id), nullptr, 16));
  }
  return ids;
}

}  // namespace x11probe
