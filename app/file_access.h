// Opening, reading and saving the application's files.
//
// Every name passes through host_file_name before anything opens it: the
// file dialogs of the Windows build give names such as "Z:\tmp\a.jpg",
// which the C library cannot open. Names are shown and stored as the user
// gave them; only the open uses the host name.
//
// Saving writes a temporary file beside the target and renames it over the
// target only when every write and the close succeeded, so a failed save
// leaves the old file as it was. Failures are shown to the user in an
// "Error" message box that names the file and the problem.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

// The host file system's name of a file name from the user, through the
// translation the window code installed (Wine's drive mapping, any drive).
// Without one: a name on the drive "Z:" (the whole host file system, as Wine
// maps it) becomes the host path with slashes ("Z:\tmp\a b.jpg" ->
// "/tmp/a b.jpg"); every other name is returned unchanged.
std::string host_file_name(std::string_view name);
using HostNameTranslation = std::string (*)(const std::string& name);
// Installs the translation (null: the drive "Z:" rule above).
void set_host_name_translation(HostNameTranslation translation);

// The largest text file the readers accept; the application's own files are
// a few kilobytes, so a larger one is not one of them.
constexpr size_t kMaxTextFileBytes = size_t{1} << 20;

enum class ReadResult { ok, missing, failed };
// Reads the whole file into *text. missing: no such file; failed: any other
// problem, described in *problem. *text is only written on ok.
ReadResult read_text_file(const std::string& name, std::string* text, std::string* problem);

// Replaces the file `name` with what `write` produces: write receives the
// host name of a fresh temporary file beside the target and returns true
// after writing it completely (else it sets *problem). Returns true when the
// target now holds the new content; on false nothing of the target changed.
bool replace_file(const std::string& name,
                  const std::function<bool(const std::string& temporary, std::string* problem)>& write,
                  std::string* problem);

// replace_file with the text as content; shows the error message itself.
bool save_text_file(const std::string& name, std::string_view text);

// The "Error" message box of the application.
void show_error(const std::string& text);
// "Cannot <verb> "<name>": <problem>" in the message box.
void show_file_error(const char* verb, const std::string& name, const std::string& problem);

// printf into a std::string.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));
void appendf(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
