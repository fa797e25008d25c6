// System values of the global element and the toolkit's version box.
#include <windows.h>

#include <cstring>
#include <string>

#include "kux/win/kuxw_sysinfo.h"
#include "kux/win/kuxwin_private.h"

namespace {

// The platform ids match the Win32 values, so dwPlatformId passes to kuxwOsName unchanged.
static_assert(KUXW_PLATFORM_WIN32S == VER_PLATFORM_WIN32s && KUXW_PLATFORM_WINDOWS == VER_PLATFORM_WIN32_WINDOWS &&
              KUXW_PLATFORM_NT == VER_PLATFORM_WIN32_NT);

// The values live until the next query; KuxOpen stores copies.
char osName[KUXW_OS_NAME_MAX + 1];
char screenSize[32];
char computerName[MAX_COMPUTERNAME_LENGTH + 1];
char userName[257];  // UNLEN + 1

const char* versionText(bool english, const char* englishText, const char* portugueseText) {
  return english ? englishText : portugueseText;
}

// One label centred between two fills.
KuxElement* centred(KuxElement* e) { return KuxHbox(KuxFill(), e, KuxFill(), nullptr); }

// Returning KUX_CLOSE ends the version popup.
int okbuttonversion_cb(KuxElement*) { return KUX_CLOSE; }

}  // namespace

const char* kuxwinOsName() {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  // Returns null when the query fails. A longer name is cut to KUXW_OS_NAME_MAX characters.
  if (!GetVersionExA(&v)) return nullptr;
  std::string name = kuxwOsName({v.dwPlatformId, v.dwMajorVersion, v.dwMinorVersion, v.szCSDVersion});
  snprintf(osName, sizeof osName, "%s", name.c_str());
  return osName;
}

const char* kuxwinScreenSize() {
  RECT r;
  // The work area of the primary screen, without the taskbar, for example "1920x1040".
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0)) return nullptr;
  snprintf(screenSize, sizeof screenSize, "%dx%d", static_cast<int>(r.right - r.left),
           static_cast<int>(r.bottom - r.top));
  return screenSize;
}

// The system language is never reported here.
const char* kuxwinSystemLanguage() { return nullptr; }

const char* kuxwinComputerName() {
  DWORD size = sizeof computerName;
  // Returns null when the query fails or the buffer is too small.
  return GetComputerNameA(computerName, &size) ? computerName : nullptr;
}

const char* kuxwinUserName() {
  DWORD size = sizeof userName;
  return GetUserNameA(userName, &size) ? userName : nullptr;
}

// The low byte of GetVersion is the major version, for example 6.
int kuxwinOsVersion() { return GetVersion() & 0xFF; }

// Read through Win32: a winelib program's C runtime sees Unix names, the
// command line gives a Windows one.
int kuxwinExeSubsystem() {
  std::string path = kuxwExePath(GetCommandLineA());
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return KUXW_SUBSYSTEM_UNKNOWN;
  // The reader seeks to an absolute offset and succeeds only if exactly count bytes were read. The
  // file is closed whatever the result.
  int subsystem = kuxwExeSubsystem([file](long offset, void* out, size_t count) {
    DWORD got = 0;
    return SetFilePointer(file, offset, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
           ReadFile(file, out, static_cast<DWORD>(count), &got, nullptr) && got == count;
  });
  CloseHandle(file);
  return subsystem;
}

void kuxwinVersionDialog() {
  // Only ENGLISH picks the English texts; every other language gets the second text.
  bool english = strcmp(KuxGetLanguage(), "ENGLISH") == 0;
  // Texts in code page 1252, the toolkit's.
  std::string version = std::string(versionText(english, "version ", "vers\xE3o ")) + KuxVersion();
  KuxElement* ok = KuxButton("Ok", "okbuttonversion_cb");
  // The callback is registered under the same name the button refers to.
  KuxSetFunction("okbuttonversion_cb", KuxCallbackOf(okbuttonversion_cb));
  KuxElement* dialog = KuxDialog(KuxVbox(KuxFill(), centred(KuxLabel("KUX/Windows")),
                                         centred(KuxLabel(version.c_str())), centred(KuxLabel(KuxVersionDate())),
                                         centred(KuxLabel("Copyright the Kux authors")),
                                         centred(KuxLabel(versionText(english, "For those who draw", "Para quem desenha"))),
                                         centred(ok), KuxFill(), nullptr));
  KuxSetAttribute(dialog, "TITLE", versionText(english, "KUX/Windows Version", "Vers\xE3o do KUX/Windows"));
  KuxSetAttributes(dialog, "MENUBOX=NO, MINBOX=NO, MAXBOX=NO, RESIZE=NO, GAP=3");
  // The dialog is destroyed once KuxPopup returns.
  KuxPopup(dialog, KUX_CENTER, KUX_CENTER);
  KuxDestroy(dialog);
}
