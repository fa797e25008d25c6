// Debug interface: activation records, function information and names,
// local variables, call and line hooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_host.h"
#include "zel/debug.h"

using zelhost::Host;

namespace {

// Function-local static log shared by the probe and locals host functions; run clears it before
// each script, so a test sees only the entries from that script.
std::vector<std::string>& records() {
  static std::vector<std::string> log;
  return log;
}

// Returns "none" when zel_get_stack finds no activation at that level. Otherwise "Sln" fills in
// the source, line and name fields, which are joined with "-" standing for a null name. For
// example, level 0 inside probe gives "C C def=-1 line=-1 global probe".
std::string describe(ZelState* L, int level) {
  ZelDebugInfo info{};
  if (!zel_get_stack(L, level, &info)) return "none";
  EXPECT_EQ(kux_zel_getinfo(L, "Sln", &info), 1);
  return std::string(info.what) + " " + info.short_source + " def=" + std::to_string(info.line_defined) +
         " line=" + std::to_string(info.current_line) + " " + info.name_what + " " + (info.name ? info.name : "-");
}

// probe(): records levels 0 to 2.
int probe(ZelState* L) {
  // Level 0 is probe itself, level 1 its caller and level 2 the caller's caller. Each call adds
  // three entries, even when a level is missing.
  for (int level = 0; level < 3; level++) records().push_back(describe(L, level));
  return 0;
}

// locals(): the locals of the caller, then tries to change each.
int locals(ZelState* L) {
  ZelDebugInfo info{};
  zel_get_stack(L, 1, &info);
  std::string text;
  // Locals are numbered from 1, and the loop stops at the first n for which zel_get_local returns
  // null. Each local found leaves its value on the stack.
  for (int n = 1;; n++) {
    const char* name = zel_get_local(L, &info, n);
    if (!name) break;
    text += std::string(name) + "=" + (zel_to_string(L, -1) ? zel_to_string(L, -1) : "?") + " ";
    // Pops the value pushed by zel_get_local, so the number 100 + n is the value on top when
    // zel_set_local is called.
    zel_set_top(L, -2);
    zel_push_number(L, 100 + n);
    const char* set = zel_set_local(L, &info, n);
    text += set ? "set " : "kept ";
  }
  records().push_back(text);
  return 0;
}

// Both host functions are registered as globals before the script runs, and the script is expected
// to finish without error.
std::vector<std::string> run(Host& host, const std::string& source) {
  records().clear();
  zelhost::register_function(host.L, "probe", probe);
  zelhost::register_function(host.L, "locals", locals);
  EXPECT_EQ(host.run(source, "=dbg"), 0) << zelhost::last_error();
  return records();
}

}  // namespace

TEST(Debug, LevelsWhatSourceLinesAndNames) {
  Host host;
  auto got = run(host,
                 "function named()\n"
                 "  probe()\n"
                 "end\n"
                 "named()\n");
  std::vector<std::string> expected = {
      "C C def=-1 line=-1 global probe",
      "Zel dbg def=1 line=2 global named",
      "main dbg def=0 line=4  -",
  };
  EXPECT_EQ(got, expected);

  got = run(host,
            "local o = {}\n"
            "function o:m() probe() end\n"
            "local lf = function() %o:m() end\n"
            "lf()\n");
  // Three entries, one for each level that probe describes.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1], "Zel dbg def=2 line=2 field m");
  EXPECT_EQ(got[2], "Zel dbg def=3 line=3 local lf");

  // A probe inside an index tag method reports its caller's name kind as "tag-method".
  got = run(host,
            "local T = newtag()\n"
            "settagmethod(T, 'index', function(t, k) probe() return 1 end)\n"
            "local x = settag({}, T).missing\n");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1], "Zel dbg def=2 line=2 tag-method index");
}

TEST(Debug, LocalsHiddenOnesStay) {
  Host host;
  auto got = run(host,
                 "local a, b = 1, 'two'\n"
                 "for i = 5, 5 do locals() end\n"
                 "print(a, b)\n");
  ASSERT_EQ(got.size(), 1u);
  // The hidden for-loop locals report "kept" because zel_set_local returns null for them. The
  // print shows that a and b now hold 101 and 102.
  EXPECT_EQ(got[0], "a=1 set b=two set i=5 set (limit)=5 kept (step)=1 kept ");
  EXPECT_EQ(zelhost::output(), "101\t102\n");
}

TEST(Debug, GetinfoFromTheTopAndUnknownOptions) {
  Host host;
  ZelState* L = host.L;
  zel_get_global(L, "print");
  ZelDebugInfo info{};
  // With ">", the function is taken from the top of the stack and popped, as the top of 0 below
  // shows.
  EXPECT_EQ(kux_zel_getinfo(L, ">Su", &info), 1);
  EXPECT_STREQ(info.what, "C");
  EXPECT_EQ(info.upvalue_count, 0);
  EXPECT_EQ(zel_get_top(L), 0);  // popped
  zel_get_global(L, "print");
  // "f" pushes the examined function again, so the top stays at 1.
  EXPECT_EQ(kux_zel_getinfo(L, ">f", &info), 1);
  EXPECT_EQ(zel_get_top(L), 1);  // the pushed function stays, the examined one went
  EXPECT_TRUE(zel_is_host_function(L, 1));
  zel_set_top(L, 0);
  zel_get_global(L, "print");
  EXPECT_EQ(kux_zel_getinfo(L, ">n", &info), 1);
  EXPECT_STREQ(info.name_what, "global");
  EXPECT_STREQ(info.name, "print");
  zel_get_global(L, "print");
  // An unknown option letter makes the call return 0.
  EXPECT_EQ(kux_zel_getinfo(L, ">Sx", &info), 0);
  zelhost::last_error().clear();
  // A non-function on top with ">" raises an error, which the protected run catches.
  EXPECT_EQ(zel_run_protected(
                L, [](ZelState* s, void*) {
                  ZelDebugInfo i{};
                  zel_push_number(s, 1);
                  kux_zel_getinfo(s, ">S", &i);
                },
                nullptr),
            ZEL_ERR_RUN);
  EXPECT_EQ(zelhost::last_error(), "value for `kux_zel_getinfo' is not a function");
}

namespace {
std::vector<std::string> hook_log;
void call_hook(ZelState* L, ZelDebugInfo* info) {
  // The hook works on a copy, so getinfo fills the copy while the event is still read from the
  // hook's own record.
  ZelDebugInfo copy = *info;
  kux_zel_getinfo(L, "lS", &copy);
  hook_log.push_back(std::string(info->event) + " " + copy.what + " " + std::to_string(copy.current_line));
}
void line_hook(ZelState* L, ZelDebugInfo* info) {
  ZelDebugInfo copy = *info;
  kux_zel_getinfo(L, "l", &copy);
  hook_log.push_back("line " + std::to_string(info->current_line) + "/" + std::to_string(copy.current_line));
}
}  // namespace

TEST(Debug, Hooks) {
  Host host;
  hook_log.clear();
  // 44 is the exact byte length of the four-line source.
  ASSERT_EQ(zel_load_buffer(host.L, "local s = 0\nfor i = 1, 2 do\n  s = s + i\nend\n", 44, "=hooks"), 0);
  zel_set_line_hook(host.L, line_hook);
  EXPECT_EQ(zel_protected_call(host.L, 0, 0), 0);
  zel_set_line_hook(host.L, nullptr);
  // The loop's step belongs to the body's line: the backward jump reports
  // line 3 again, leaving the loop reaches the final line.
  std::vector<std::string> expected = {"line 1/1", "line 2/2", "line 3/3", "line 3/3", "line 4/4"};
  EXPECT_EQ(hook_log, expected);

  hook_log.clear();
  zel_set_call_hook(host.L, call_hook);
  EXPECT_EQ(host.run("function f() end f()"), 0);
  zel_set_call_hook(host.L, nullptr);
  // For both call and return events, the current line reads as -1.
  expected = {"call main -1", "call Zel -1", "return Zel -1", "return main -1"};
  EXPECT_EQ(hook_log, expected);
}
