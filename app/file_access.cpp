#include "app/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kux/kux.h"

namespace {

void vappendf(std::string* out, const char* fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char small[256];
  int n = vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return;
  if (size_t(n) < sizeof small) {
    out->append(small, size_t(n));
    return;
  }
  const size_t start = out->size();
  out->resize(start + size_t(n) + 1);
  vsnprintf(out->data() + start, size_t(n) + 1, fmt, args);
  out->resize(start + size_t(n));
}

struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};

// The mode a new file gets from the process's umask (read back by setting it twice).
mode_t newFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A name for mkstemp beside the target: the target's name and ".XXXXXX",
// the name cut short where the whole would be longer than the folder's
// names may be, so that it fits whenever the target's name does.
std::string temporaryNameBeside(const std::string& target) {
  constexpr size_t kSuffix = 7;  // ".XXXXXX"
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  const long most = pathconf(folder.c_str(), _PC_NAME_MAX);
  const size_t longest = most > long(kSuffix) ? size_t(most) : size_t(NAME_MAX);
  return target.substr(0, target.size() - name.size()) + name.substr(0, longest - kSuffix) + ".XXXXXX";
}

}  // namespace

ReadResult read_text_file(const std::string& name, std::string* text, std::string* problem) {
  std::unique_ptr<FILE, FileCloser> file(fopen(host_file_name(name).c_str(), "rb"));
  if (!file) {
    if (errno == ENOENT) return ReadResult::missing;
    *problem = strerror(errno);
    return ReadResult::failed;
  }
  std::string content;
  char buffer[8192];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    if (content.size() + n > kMaxTextFileBytes) {
      *problem = "the file is too large";
      return ReadResult::failed;
    }
    content.append(buffer, n);
  }
  if (ferror(file.get())) {
    *problem = "a read failed";
    return ReadResult::failed;
  }
  *text = std::move(content);
  return ReadResult::ok;
}

bool replace_file(const std::string& name,
                  const std::function<bool(const std::string&, std::string*)>& write,
                  std::string* problem) {
  std::string target = host_file_name(name);
  if (target.empty()) {
    *problem = "no file name";
    return false;
  }
  // A link is followed, so that the file it names gets the new content and
  // the link stays; a device or folder is never replaced by a plain file.
  struct stat existing;
  if (lstat(target.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode)) {
    if (char* real = realpath(target.c_str(), nullptr)) {
      target = real;
      free(real);
    }
  }
  if (stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    *problem = "not a plain file";
    return false;
  }
  std::string temporary = temporaryNameBeside(target);
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    *problem = strerror(errno);
    return false;
  }
  // The new file keeps the old one's permissions, or gets a new file's.
  struct stat old;
  fchmod(fd, stat(target.c_str(), &old) == 0 ? old.st_mode & 07777 : newFileMode());
  close(fd);
  if (!write(temporary, problem)) {
    remove(temporary.c_str());
    return false;
  }
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    *problem = strerror(errno);
    remove(temporary.c_str());
    return false;
  }
  return true;
}

bool save_text_file(const std::string& name, std::string_view text) {
  std::string problem;
  const bool saved = replace_file(
      name,
      [text](const std::string& temporary, std::string* why) {
        FILE* file = fopen(temporary.c_str(), "wb");
        if (!file) {
          *why = strerror(errno);
          return false;
        }
        const bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
        const int writeErrno = errno;
        const bool closed = fclose(file) == 0;
        if (!written || !closed) {
          *why = strerror(written ? errno : writeErrno);
          return false;
        }
        return true;
      },
      &problem);
  if (!saved) show_file_error("save", name, problem);
  return saved;
}

void show_error(const std::string& text) { KuxMessage("Error", text.c_str()); }

void show_file_error(const char* verb, const std::string& name, const std::string& problem) {
  show_error(format("Cannot %s \"%s\": %s.", verb, name.c_str(), problem.c_str()));
}

std::string format(const char* fmt, ...) {
  std::string out;
  va_list args;
  va_start(args, fmt);
  vappendf(&out, fmt, args);
  va_end(args);
  return out;
}

void appendf(std::string* out, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vappendf(out, fmt, args);
  va_end(args);
}
