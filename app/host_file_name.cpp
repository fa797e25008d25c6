// The one translation from the user's file names to the host's. Wine maps
// the drive "Z:" to the root of the host file system; the window code
// installs Wine's own mapping, which knows every drive.
#include "app/file_access.h"

namespace {
HostNameTranslation installed = nullptr;
}

void set_host_name_translation(HostNameTranslation translation) { installed = translation; }

std::string host_file_name(std::string_view name) {
  if (installed) return installed(std::string(name));
  const bool onDriveZ = name.size() >= 2 && (name[0] == 'Z' || name[0] == 'z') && name[1] == ':';
  if (!onDriveZ) return std::string(name);
  std::string host(name.substr(2));
  for (char& c : host)
    if (c == '\\') c = '/';
  if (host.empty() || host[0] != '/') host.insert(host.begin(), '/');
  return host;
}
