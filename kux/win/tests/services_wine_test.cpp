// Timers, system values, the version box and the file dialogs on the real
// driver under Wine; dialogs are answered from a thread timer or by a real
// click, as a user would.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gl_probe.h"
#include "kux/win/kuxwin_classes.h"
#include "kuxwin_fixture.h"
#include "testing/step_script.h"
#include "win_input.h"

namespace {

using Clock = std::chrono::steady_clock;
using KuxwinServices = KuxwinTest;

// Tick times: A for the timer being stopped, B for the second timer and the witness, Peer for the
// timer measured against.
std::vector<Clock::time_point> ticksA, ticksB, ticksPeer;
int tickA(KuxElement*) {
  ticksA.push_back(Clock::now());
  return KUX_DEFAULT;
}
int tickB(KuxElement*) {
  ticksB.push_back(Clock::now());
  return KUX_DEFAULT;
}
int tickPeer(KuxElement*) {
  ticksPeer.push_back(Clock::now());
  return KUX_DEFAULT;
}
// KUX_CLOSE from the action ends the loop the timer fires in.
int closeTick(KuxElement*) { return KUX_CLOSE; }

// The span from first to last tick over the gaps between them: 9 ticks over 480 ms give 60 ms.
// With one tick the divisor is zero, so callers wait for eight.
double meanIntervalMs(const std::vector<Clock::time_point>& ticks) {
  return std::chrono::duration<double, std::milli>(ticks.back() - ticks.front()).count() /
         static_cast<double>(ticks.size() - 1);
}

// The timer is made but not started; the caller sets RUN. The action is the name of a registered
// function.
KuxElement* timer(const char* time, const char* action) {
  KuxElement* t = KuxTimer();
  KuxSetAttribute(t, "TIME", time);
  KuxSetAttribute(t, "ACTION_CB", action);
  return t;
}

// Runs the loop until a witness timer of that period, started now, has ticked
// a few times: a timer that should not run would have ticked by then too.
void waitTicksOfAWitness(const char* period) {
  // The witness uses ticksB, so it wipes any earlier log there and must not run beside a timer
  // that writes it.
  ticksB.clear();
  KuxSetFunction("witness", KuxCallbackOf(tickB));
  KuxElement* witness = timer(period, "witness");
  KuxSetAttribute(witness, "RUN", "YES");
  EXPECT_TRUE(winewait::until("three ticks of a witness timer", [] { return ticksB.size() >= 3; }));
  KuxDestroy(witness);
}

TEST_F(KuxwinServices, SecondTimerKeepsItsPeriodWhenTheFirstStops) {
  KuxSetFunction("tickA", KuxCallbackOf(tickA));
  KuxSetFunction("tickB", KuxCallbackOf(tickB));
  ticksA.clear();
  ticksB.clear();
  KuxElement* a = timer("20", "tickA");
  KuxElement* b = timer("60", "tickB");
  KuxSetAttribute(a, "RUN", "YES");
  KuxSetAttribute(b, "RUN", "YES");
  // One tick of the first timer shows that both timers run before the first is stopped.
  ASSERT_TRUE(winewait::until("a tick of the first timer", [] { return !ticksA.empty(); }));
  KuxSetAttribute(a, "RUN", "NO");
  // The count at the stop; it must not grow while the other timers tick.
  size_t stoppedAt = ticksA.size();
  // A fresh timer of the same period, on the same loop, measured over the
  // same time: a loaded machine delays both alike.
  KuxSetFunction("tickPeer", KuxCallbackOf(tickPeer));
  KuxElement* peer = timer("60", "tickPeer");
  KuxSetAttribute(peer, "RUN", "YES");
  // Both logs are cleared after the peer starts, so they cover the same stretch of time.
  ticksB.clear();
  ticksPeer.clear();
  ASSERT_TRUE(winewait::until("8 ticks of the second timer and of its peer",
                              [] { return ticksB.size() >= 8 && ticksPeer.size() >= 8; }));
  EXPECT_EQ(ticksA.size(), stoppedAt);
  // The first timer's period would make the ratio 1/3.
  EXPECT_NEAR(meanIntervalMs(ticksB) / meanIntervalMs(ticksPeer), 1.0, 0.2)
      << "second timer " << meanIntervalMs(ticksB) << " ms, its peer " << meanIntervalMs(ticksPeer) << " ms";
  KuxDestroy(peer);
  KuxDestroy(a);
  KuxDestroy(b);
}

TEST_F(KuxwinServices, CloseFromATimerEndsTheInnermostPopupOrElseTheMainLoop) {
  KuxSetFunction("closeTick", KuxCallbackOf(closeTick));
  KuxElement* shown = KuxDialog(KuxLabel("main"));
  // A shown main dialog, so the main loop has a window to run for.
  ASSERT_EQ(KuxShow(shown), 0);
  KuxElement* popup = KuxDialog(KuxLabel("popup"));
  KuxElement* t = timer("50", "closeTick");
  KuxSetAttribute(t, "RUN", "YES");
  auto start = Clock::now();
  KuxPopup(popup, KUX_CENTER, KUX_CENTER);  // returns at the first tick
  // Two seconds bound the popup: it has to end at a tick of the 50 ms timer, not sit there.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2000));
  // The timer still runs after closing the popup, so its next tick ends the main loop.
  EXPECT_EQ(KuxMainLoop(), 0);  // ended by the next tick
  KuxDestroy(t);
  KuxDestroy(popup);
  KuxDestroy(shown);
}

TEST_F(KuxwinServices, DestroyedAndRestartedTimersLeaveNoWindowsTimerBehind) {
  KuxSetFunction("tickA", KuxCallbackOf(tickA));
  ticksA.clear();
  // The timer is made, started and destroyed at once, while it is still running.
  KuxDestroy([] {
    KuxElement* t = timer("10", "tickA");
    KuxSetAttribute(t, "RUN", "YES");
    return t;
  }());
  waitTicksOfAWitness("10");  // a freed element in a slot would be called meanwhile
  EXPECT_TRUE(ticksA.empty());

  KuxElement* t = timer("10", "tickA");
  KuxSetAttribute(t, "RUN", "YES");
  // RUN=YES twice and then one NO: a doubled start must still end at one stop.
  KuxSetAttribute(t, "RUN", "YES");
  KuxSetAttribute(t, "RUN", "NO");
  waitTicksOfAWitness("10");
  EXPECT_TRUE(ticksA.empty());
  KuxDestroy(t);
}

// One count per timer; index 32 is the thirty-third timer.
int counts[33];
template <int I>
int countTick(KuxElement*) {
  ++counts[I];
  return KUX_DEFAULT;
}
template <int... I>
void registerCounters(std::integer_sequence<int, I...>) {
  (KuxSetFunction(("count" + std::to_string(I)).c_str(), KuxCallbackOf(countTick<I>)), ...);
}

TEST_F(KuxwinServices, AThirtyThirdTimerStartsNothing) {
  registerCounters(std::make_integer_sequence<int, 33>());
  std::fill(std::begin(counts), std::end(counts), 0);
  std::vector<std::string> names;
  std::vector<KuxElement*> timers;
  // All names are made before the timers, so no string moves while the timers are created from
  // them.
  for (int i = 0; i < 33; ++i) names.push_back("count" + std::to_string(i));
  for (int i = 0; i < 33; ++i) {
    timers.push_back(timer("15", names[static_cast<size_t>(i)].c_str()));
    KuxSetAttribute(timers.back(), "RUN", "YES");
  }
  // Two ticks each: the last one, started last, would have ticked by then.
  EXPECT_TRUE(winewait::until("two ticks of each of 32 timers",
                              [] { return std::all_of(counts, counts + 32, [](int n) { return n >= 2; }); }));
  EXPECT_EQ(counts[32], 0);
  for (KuxElement* t : timers) KuxDestroy(t);
}

std::string upper(std::string s) {
  // The cast to unsigned char keeps toupper defined for bytes above 127.
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST_F(KuxwinServices, SystemValuesAgreeWithTheHostAndTheScreen) {
  probe::Rect work = probe::workArea();
  std::string size = std::to_string(work.width()) + "x" + std::to_string(work.height());
  EXPECT_STREQ(KuxGetGlobal("SCREENSIZE"), size.c_str());
  // Without a task bar the work area is the whole Xvfb screen, as X tells it.
  std::string xScreen;
  // Asks the X server for the screen size; if the pipe fails, xScreen stays empty and the
  // comparison fails.
  if (FILE* p = popen("xdpyinfo | awk '/dimensions:/ {print $2; exit}'", "r")) {
    char line[64] = "";
    // strcspn stops at the newline, so only the "WxH" text is kept.
    if (fgets(line, sizeof line, p)) xScreen = std::string(line, strcspn(line, "\n"));
    pclose(p);
  }
  EXPECT_EQ(size, xScreen);

  char host[256] = "";
  gethostname(host, sizeof host);
  // COMPUTERNAME is the host name in upper case, cut to 15 characters.
  EXPECT_EQ(std::string(KuxGetGlobal("COMPUTERNAME")), upper(host).substr(0, 15));
  EXPECT_STREQ(KuxGetGlobal("USERNAME"), getpwuid(getuid())->pw_name);
  EXPECT_EQ(KuxGetGlobal("SYSTEMLANGUAGE"), nullptr);

  probe::OsVersion v = probe::osVersion();
  ASSERT_NE(KuxGetGlobal("SYSTEM"), nullptr);
  if (v.platform == 2 && v.major > 5) {  // a version the rule has no name for
    // Here SYSTEM is the service pack after a space, or empty when there is none.
    EXPECT_EQ(std::string(KuxGetGlobal("SYSTEM")), v.servicePack.empty() ? "" : " " + v.servicePack);
  }
}

TEST_F(KuxwinServices, VersionBoxAtOpenClosesWithARealClickOnOk) {
  const struct {
    const char* language;
    const char* title;
  } cases[] = {{"ENGLISH", "KUX/Windows Version"}, {"PORTUGUESE", "Vers\xE3o do KUX/Windows"}};
  for (const auto& c : cases) {
    // Closed first, so each KuxOpen runs again with the new language and KUX_VERSION set.
    KuxClose();
    KuxSetLanguage(c.language);
    probe::setEnvironment("KUX_VERSION", "1");
    probe::DialogScript script{.name = "Ok", .clickButton = true};
    // The answer must be armed before KuxOpen, which blocks while the version box is up; the
    // script clicks the button named Ok and records the box's title.
    probe::answerDialog(&script);
    ASSERT_EQ(KuxOpen(), 0);  // returns once the box is closed
    probe::stopAnswering();
    // KUX_VERSION is cleared so later opens show no box.
    probe::setEnvironment("KUX_VERSION", nullptr);
    EXPECT_EQ(script.title, c.title);
  }
}

// ---- File dialogs ---------------------------------------------------------------

class KuxwinFileDialogs : public KuxwinTest {
 protected:
  void SetUp() override {
    KuxwinTest::SetUp();
    // The work folder for these tests; the files are made again before each test.
    work = TELVANO_TEST_WORK_DIR;
    winWork = windowsName(work);
    std::ofstream(work + "/old.txt") << "x";
    std::ofstream(work + "/a.jpg") << "x";
    std::ofstream(work + "/b.jpg") << "x";
    // new.txt is removed so the SAVE dialog sees a file that does not exist yet.
    remove((work + "/new.txt").c_str());
  }
  // Turns a Unix path into its form on Wine's Z: drive: /tmp/w becomes Z:\tmp\w.
  static std::string windowsName(std::string unix) {
    std::replace(unix.begin(), unix.end(), '/', '\\');
    return "Z:" + unix;
  }
  // Pops the element up while the script answers.
  int run(KuxElement* dialog, probe::DialogScript& script) {
    // Armed before the popup, since KuxPopup blocks until the dialog is answered.
    probe::answerDialog(&script);
    int result = KuxPopup(dialog, KUX_CENTER, KUX_CENTER);
    probe::stopAnswering();
    return result;
  }
  KuxElement* dialogOf(const char* type) {
    KuxElement* d = KuxFileDlg();
    KuxSetAttribute(d, "DIALOGTYPE", type);
    KuxStoreAttribute(d, "DIRECTORY", winWork.c_str());
    return d;
  }
  std::string work, winWork;
};

TEST_F(KuxwinFileDialogs, ExistingNewAndCancelled) {
  KuxElement* d = dialogOf("OPEN");
  KuxSetAttribute(d, "TITLE", "pick one");
  probe::DialogScript pick{.name = winWork + "\\old.txt"};
  EXPECT_EQ(run(d, pick), 0);
  EXPECT_EQ(pick.title, "pick one");
  // STATUS 0 means an existing file was chosen.
  EXPECT_STREQ(KuxGetAttribute(d, "STATUS"), "0");
  EXPECT_STREQ(KuxGetAttribute(d, "FILEEXIST"), "YES");
  EXPECT_EQ(std::string(KuxGetAttribute(d, "VALUE")), winWork + "\\old.txt");

  KuxSetAttribute(d, "FILTERUSED", "2");
  probe::DialogScript cancel{.cancel = true};
  EXPECT_EQ(run(d, cancel), 0);
  // A cancel gives STATUS -1 and clears VALUE and FILEEXIST, while FILTERUSED keeps the value set
  // before.
  EXPECT_STREQ(KuxGetAttribute(d, "STATUS"), "-1");
  EXPECT_EQ(KuxGetAttribute(d, "VALUE"), nullptr);
  EXPECT_EQ(KuxGetAttribute(d, "FILEEXIST"), nullptr);
  EXPECT_STREQ(KuxGetAttribute(d, "FILTERUSED"), "2");
  KuxDestroy(d);

  KuxElement* s = dialogOf("SAVE");
  probe::DialogScript fresh{.name = winWork + "\\new.txt"};
  EXPECT_EQ(run(s, fresh), 0);
  // STATUS 1 means a new file was chosen for saving.
  EXPECT_STREQ(KuxGetAttribute(s, "STATUS"), "1");
  EXPECT_STREQ(KuxGetAttribute(s, "FILEEXIST"), "NO");
  KuxDestroy(s);
}

TEST_F(KuxwinFileDialogs, FiltersAndSeveralFiles) {
  KuxElement* d = dialogOf("OPEN");
  KuxSetAttribute(d, "EXTFILTER", "Image Files|*.gif;*.jpg;*.bmp");
  probe::DialogScript pick{.name = winWork + "\\a.jpg"};
  run(d, pick);
  // The one filter given is filter 1.
  EXPECT_STREQ(KuxGetAttribute(d, "FILTERUSED"), "1");
  EXPECT_EQ(std::string(KuxGetAttribute(d, "VALUE")), winWork + "\\a.jpg");

  KuxSetAttribute(d, "MULTIPLEFILES", "YES");
  probe::DialogScript two{.name = "\"a.jpg\" \"b.jpg\""};
  run(d, two);
  // With several files, VALUE is the folder and then each name, each followed by a bar.
  EXPECT_EQ(std::string(KuxGetAttribute(d, "VALUE")), winWork + "|a.jpg|b.jpg|");
  EXPECT_STREQ(KuxGetAttribute(d, "STATUS"), "0");
  KuxDestroy(d);
}

TEST_F(KuxwinFileDialogs, OverwritePromptOnlyWhenAskedFor) {
  const struct {
    const char* noOverwritePrompt;
    int prompts;
  } cases[] = {{nullptr, 0}, {"YES", 0}, {"NO", 1}};
  for (const auto& c : cases) {
    KuxElement* d = dialogOf("SAVE");
    KuxSetAttribute(d, "NOOVERWRITEPROMPT", c.noOverwritePrompt);
    probe::DialogScript save{.name = winWork + "\\old.txt"};
    run(d, save);
    EXPECT_EQ(save.prompts, c.prompts) << (c.noOverwritePrompt ? c.noOverwritePrompt : "unset");
    // STATUS 0 even with a prompt, since old.txt exists.
    EXPECT_STREQ(KuxGetAttribute(d, "STATUS"), "0");
    KuxDestroy(d);
  }
}

// ---- The folder browser -----------------------------------------------------------

// Folders the browser is shown with, and the label its tree gives each.
struct Folder {
  // windowsName is what the browser is shown with, unixParent the host folder above it, label the
  // name its tree shows.
  std::string windowsName, unixParent, label;
};

class KuxwinFolderDialog : public KuxwinFileDialogs {
 protected:
  void SetUp() override {
    KuxwinFileDialogs::SetUp();
    // Three sibling folders to choose among by click and by key.
    for (const char* name : {"first", "second", "third"}) mkdir((work + "/" + name).c_str(), 0755);
  }
  // A folder six levels and more under Z:, and one on the prefix's C: drive.
  std::vector<Folder> folders() const {
    // The parent is the work path without its last part, and the label is that last part: /tmp/a/b
    // gives /tmp/a and b.
    std::string unixParent = work.substr(0, work.rfind('/'));
    return {{winWork, unixParent, work.substr(unixParent.size() + 1)},
            {"C:\\windows", std::string(getenv("WINEPREFIX")) + "/drive_c", "windows"}};
  }
  // Where the machine is busy, folders on the way are read and changed while
  // the browser runs (/tmp above all): the browser's first look at the
  // parent, when it was changed since it was last read, gives it a new access
  // time, as such a machine does.
  static void parentChangedSinceRead(const Folder& f) {
    const timespec times[2] = {{946684800, 0}, {0, UTIME_OMIT}};  // accessed in 2000, modification kept
    // UTIME_OMIT keeps the modification time as it was.
    ASSERT_EQ(utimensat(AT_FDCWD, f.unixParent.c_str(), times, 0), 0) << f.unixParent;
  }
  // Pops a folder browser on the folder up while the steps run.
  KuxElement* browse(const std::string& directory, std::vector<stepscript::Step> steps) {
    KuxElement* d = KuxFileDlg();
    KuxSetAttribute(d, "DIALOGTYPE", "DIR");
    KuxStoreAttribute(d, "DIRECTORY", directory.c_str());
    // The steps are loaded before the timer starts running them.
    script.start(std::move(steps));
    // Every 50 ms the next step runs while the browser blocks in KuxPopup; the closing callback
    // cancels any browser still up.
    stepscript::runFromTimer(
        script, 50, [d] { EXPECT_EQ(KuxPopup(d, KUX_CENTER, KUX_CENTER), 0); },
        [] {
          if (void* browser = probe::folderBrowser()) probe::pressCancel(browser);
        });
    EXPECT_TRUE(script.finished()) << "browsing " << directory;
    return d;
  }
  static std::string valueOf(KuxElement* d) {
    const char* value = KuxGetAttribute(d, "VALUE");
    return value ? value : "(null)";
  }
  // The browser is shown when it exists and holds the foreground.
  static bool shown() { return probe::folderBrowser() && probe::foreground() == probe::folderBrowser(); }
  static bool showing(const std::string& label) {
    return shown() && probe::selectedFolder(probe::folderBrowser()) == label;
  }
  static stepscript::Step ok(const std::string& label) {
    // Waits until the label is selected, then presses OK.
    return {[label] { return showing(label); }, [] { probe::pressOk(probe::folderBrowser()); }};
  }
  stepscript::Script script;
};

TEST_F(KuxwinFolderDialog, UntouchedGivesTheFolderItWasShownWithWheneverOkIsPressed) {
  for (const Folder& f : folders()) {
    for (int ms : {300, 1000, 1500, 3000}) {
      parentChangedSinceRead(f);
      // Shared so both step lambdas, copied into the script, use one time point.
      auto since = std::make_shared<Clock::time_point>();
      KuxElement* d =
          browse(f.windowsName, {{shown, [since] { *since = Clock::now(); }},
                                 {[since, ms] { return Clock::now() - *since >= std::chrono::milliseconds(ms); },
                                  [] { probe::pressOk(probe::folderBrowser()); }}});
      EXPECT_STREQ(KuxGetAttribute(d, "STATUS"), "0");
      // For each wait, OK gives back the folder the browser was shown with.
      EXPECT_EQ(valueOf(d), f.windowsName) << "OK after " << ms << " ms";
      KuxDestroy(d);
    }
  }
}

TEST_F(KuxwinFolderDialog, ShowsTheFolderSelectedAndKeepsItWhenTheBrowserMovesItsSelection) {
  for (const Folder& f : folders()) {
    parentChangedSinceRead(f);
    KuxElement* d = browse(
        f.windowsName,
        {{[&f] { return showing(f.label); }, [] { probe::selectTreeRoot(probe::folderBrowser()); }}, ok(f.label)});
    EXPECT_EQ(valueOf(d), f.windowsName);
    KuxDestroy(d);
  }
}

TEST_F(KuxwinFolderDialog, AFolderChosenByClickOrKeyIsTheOneGivenAndCancelGivesNone) {
  auto click = [](const char* label) {
    // Waits until "first" is selected, then clicks the folder with the label.
    return stepscript::Step{[] { return showing("first"); },
                            [label] { EXPECT_TRUE(probe::clickFolder(probe::folderBrowser(), label)) << label; }};
  };
  KuxElement* d = browse(winWork + "\\first", {click("second"), ok("second")});
  EXPECT_STREQ(KuxGetAttribute(d, "STATUS"), "0");
  EXPECT_EQ(valueOf(d), winWork + "\\second");
  KuxDestroy(d);

  d = browse(winWork + "\\first",
             {click("second"), {[] { return showing("second"); }, [] { input::tap(input::vk::Down); }}, ok("third")});
  EXPECT_EQ(valueOf(d), winWork + "\\third");
  KuxDestroy(d);

  // Cancel gives STATUS -1 and no VALUE.
  d = browse(winWork + "\\first", {{shown, [] { probe::pressCancel(probe::folderBrowser()); }}});
  EXPECT_STREQ(KuxGetAttribute(d, "STATUS"), "-1");
  EXPECT_EQ(KuxGetAttribute(d, "VALUE"), nullptr);
  KuxDestroy(d);
}

TEST_F(KuxwinFileDialogs, UnknownTypeAndGetFile) {
  KuxElement* u = dialogOf("FOLDERS");
  probe::DialogScript never;
  // An unknown type returns 1 and shows no dialog, so no title is seen and STATUS stays unset.
  EXPECT_EQ(run(u, never), 1);
  EXPECT_EQ(KuxGetAttribute(u, "STATUS"), nullptr);
  EXPECT_EQ(never.title, "");
  KuxDestroy(u);

  // KuxGetFile reads the pattern from this buffer and writes the chosen path back into it.
  char path[2001];
  snprintf(path, sizeof path, "%s\\*.txt", winWork.c_str());
  probe::DialogScript pick{.name = winWork + "\\old.txt"};
  probe::answerDialog(&pick);
  EXPECT_EQ(KuxGetFile(path), 0);
  probe::stopAnswering();
  EXPECT_EQ(std::string(path), winWork + "\\old.txt");
  // A null buffer gives -3.
  EXPECT_EQ(KuxGetFile(nullptr), -3);
}

}  // namespace
