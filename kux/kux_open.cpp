// Opening and closing the whole toolkit.
#include "kux/kux_driver.h"
#include "kux/kux_private.h"

#include <vector>

namespace {
// Functions given to KuxAtClose, run by KuxClose from the last registered to the first, each once,
// before any part of the toolkit is finished.
std::vector<void (*)()> closeFunctions;
}  // namespace

void KuxAtClose(void (*function)()) {
  // A NULL function is dropped. The same function registered twice runs twice.
  if (function) closeFunctions.push_back(function);
}

int KuxOpen() {
  const KuxDriver& driver = kuxDriver();
  // When the driver fails to open, no other unit is initialised and 1 is returned.
  if (driver.open() != 0) return 1;  // module handle and OLE
  kuxTableOpen();
  kuxNamesInit();
  kuxFunctionsInit();
  fyrKeywordsInit();
  kuxClassTableInit();
  kuxGlobalEnvInit();
  driver.openWindowTable();
  // A default language is set only when the current language text is empty.
  if (!KuxGetLanguage()[0]) KuxSetLanguage("PORTUGUESE");
  KuxSetGlobal("HINSTANCE", static_cast<const char*>(driver.moduleHandle()));
  KuxSetGlobal("VERSION", KuxVersion());
  KuxSetGlobal("COPYRIGHT", "Copyright the Kux authors");
  KuxSetGlobal("DRIVER", "Win32");
  KuxStoreGlobal("SYSTEM", driver.osName());
  KuxStoreGlobal("SCREENSIZE", driver.screenSize());
  KuxStoreGlobal("SYSTEMLANGUAGE", driver.systemLanguage());
  KuxStoreGlobal("COMPUTERNAME", driver.computerName());
  KuxStoreGlobal("USERNAME", driver.userName());
  KuxSetGlobal("WIN_DEFAULTFONT", "MS Sans Serif::8");
  kuxLoopReset();
  driver.openFinish();  // driver classes, window classes, WIN_DLGBGCOLOR, hooks
  return 0;
}

void KuxClose() {
  // Each function is popped before it runs, so one that registers another during close has it run
  // in this same loop.
  while (!closeFunctions.empty()) {
    void (*function)() = closeFunctions.back();
    closeFunctions.pop_back();
    function();
  }
  const KuxDriver& driver = kuxDriver();
  kuxGlobalEnvFinish();
  driver.closeStart();
  kuxNamesFinish();
  fyrKeywordsFinish();
  kuxClassTableFinish();
  kuxFunctionsFinish();
  // The tables are closed after every unit that finishes its own tables.
  kuxTableClose();
  driver.closeFinish();
}
