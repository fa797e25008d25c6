// Calls between Zel functions, which the machine runs in its own loop: the
// results each call site asks for, the depth limit, errors unwinding several
// levels to a protected call, the stack walk and the hooks seeing every level
// as its own activation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_host.h"
#include "zel/debug.h"

using zelhost::Host;

namespace {

// pcall(f, ...): calls f under protection for one result; returns the
// result (nil after an error) and the status.
int host_pcall(ZelState* L) {
  int status = zel_protected_call(L, zel_get_top(L) - 1, 1);
  if (status != ZEL_OK) zel_push_nil(L);
  zel_push_number(L, status);
  return 2;
}

// where(): every level of the stack walk as "what:line:name", innermost first.
int host_where(ZelState* L) {
  std::string text;
  ZelDebugInfo info{};
  for (int level = 0; zel_get_stack(L, level, &info); level++) {
    kux_zel_getinfo(L, "Sln", &info);
    text += std::string(level ? " " : "") + info.what + ":" + std::to_string(info.current_line) + ":" +
            (info.name ? info.name : "-");
  }
  zel_push_string(L, text.c_str());
  return 1;
}

// hostcall(f, ...): calls f from the host for one result.
int host_call(ZelState* L) {
  zel_call(L, zel_get_top(L) - 1, 1);
  return 1;
}

void register_helpers(ZelState* L) {
  zelhost::register_function(L, "pcall", host_pcall);
  zelhost::register_function(L, "where", host_where);
  zelhost::register_function(L, "hostcall", host_call);
}

struct Case {
  const char* name;
  const char* source;
  const char* output;
};

const Case kResults[] = {
    {"one wanted, several given", "function r() return 1, 2, 3 end local a = r() print(a)", "1\n"},
    {"several wanted, fewer given", "function r() return 1 end local a, b, c = r() print(a, b, c)", "1\tnil\tnil\n"},
    {"none given", "function r() end local a, b = r() print(a, b)", "nil\tnil\n"},
    {"all kept as the last argument", "function r() return 1, 2 end print(0, r())", "0\t1\t2\n"},
    {"all kept through returns of calls",
     "function r() return 4, 5, 6 end function s() return r() end function t() return s() end print(t())",
     "4\t5\t6\n"},
    {"a returned call adjusted by its caller",
     "function r() return 7, 8 end function s() return r() end local a = s() local x, y, z = s() print(a, x, y, z)",
     "7\t7\t8\tnil\n"},
    {"statement calls drop results and keep the frame",
     "function r() return 1, 2 end local k = 9 r() r() print(k)", "9\n"},
    {"missing and extra arguments",
     "function f(a, b) return b, a end print(f(1)) print(f(1, 2, 3))", "nil\t1\n2\t1\n"},
    {"variable arguments", "function f(a, ...) return a, arg.n, arg[2] end print(f(1, 2, 3))", "1\t2\t3\n"},
    {"locals of every level survive the calls above them",
     "function f(n) local x = n * 10 if n > 0 then local y = f(n - 1) return x + y end return x end print(f(4))",
     "100\n"},
    {"mutual recursion",
     "function even(n) if n == 0 then return 1 end return odd(n - 1) end "
     "function odd(n) if n == 0 then return nil end return even(n - 1) end print(even(10), odd(7))",
     "1\t1\n"},
    {"closures keep their upvalues across calls",
     "function adder(k) return function(x) return x + %k end end local a, b = adder(1), adder(100) "
     "print(a(b(a(1))))",
     "103\n"},
    {"host functions and tag methods between Zel levels",
     "t = {} settagmethod(tag(t), 'function', function(self, x) return x * 2 end) "
     "function f(n) if n == 0 then return 1 end return hostcall(t, f(n - 1)) end print(f(5))",
     "32\n"},
};

class CallResults : public ::testing::TestWithParam<bool> {};

TEST_P(CallResults, AdjustedAsEachCallSiteAsks) {
  for (const Case& c : kResults) {
    SCOPED_TRACE(c.name);
    Host host;
    if (GetParam()) zelhost::stress_collector(host.L);
    register_helpers(host.L);
    EXPECT_EQ(host.run(c.source), 0) << zelhost::last_error();
    EXPECT_EQ(zelhost::output(), c.output);
    EXPECT_EQ(zel_get_top(host.L), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Collector, CallResults, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Stressed" : "Normal"; });

TEST(Calls, DepthLimitCountsZelLevelsAndRecovers) {
  Host host(200000);
  register_helpers(host.L);
  // Every level counts, Zel or host, and the limit holds again after each
  // error: f(n) runs at level n below the main chunk, or at level 3n - 2
  // when each round goes through hostcall and g.
  const char* direct = "depth = 0 function f(n) depth = n return f(n + 1) + 1 end f(1)";
  const char* mixed = "depth = 0 function f(n) depth = n return hostcall(g, n + 1) end function g(n) return f(n) end f(1)";
  for (const char* source : {direct, direct, mixed}) {
    SCOPED_TRACE(source);
    EXPECT_EQ(host.run(source), ZEL_ERR_RUN);
    EXPECT_EQ(zelhost::last_error(), "too many nested calls");
    ASSERT_EQ(host.run("print(depth)"), 0);
    EXPECT_EQ(zelhost::output(), source == mixed ? "1333\n" : "3999\n");
  }
  // Just under the limit still runs.
  EXPECT_EQ(host.run("function g(n) if n == 0 then return 0 end return g(n - 1) + 1 end print(g(3996))"), 0)
      << zelhost::last_error();
  EXPECT_EQ(zelhost::output(), "3996\n");
}

TEST(Calls, ErrorHandlerRecursingPastTheSpareLevelsIsAHandlerOverflow) {
  Host host(200000);
  ASSERT_EQ(host.run("function _ERRORMESSAGE(m) deep(30) end "
                     "function deep(n) if n > 0 then return deep(n - 1) end end "
                     "function f() return f() + 1 end"),
            0);
  EXPECT_EQ(host.run("f()"), ZEL_ERR_ERROR_HANDLER);
  // With the limit back, a handler within the spare levels runs.
  ASSERT_EQ(host.run("function _ERRORMESSAGE(m) deep(10) print(m) end"), 0);
  EXPECT_EQ(host.run("f()"), ZEL_ERR_RUN);
  EXPECT_EQ(zelhost::output(), "too many nested calls\n");
}

TEST(Calls, ErrorSeveralLevelsDownUnwindsToTheProtectedCall) {
  Host host;
  register_helpers(host.L);
  // Each caught error must give back its levels: a thousand of them would
  // otherwise exhaust the depth limit before the final deep recursion.
  const char* source =
      "function deep(n) local mine = n if n == 0 then error('boom') end return deep(n - 1) + mine end\n"
      "function outer() local a, b = 11, 22 local r, s = pcall(deep, 5) return a + b, r, s end\n"
      "for i = 1, 1000 do local x, r, s = outer() assert(x == 33 and r == nil and s == 1) end\n"
      "print(outer())\n"
      "print(pcall(deep, 0), pcall(function() return 5 end))\n"
      "function g(n) if n == 0 then return 0 end return g(n - 1) + 1 end print(g(3990))\n";
  Host big(200000);
  register_helpers(big.L);
  ASSERT_EQ(big.run(source), 0) << zelhost::last_error();
  EXPECT_EQ(zelhost::output(), "33\tnil\t1\nnil\t5\t0\n3990\n");
  EXPECT_EQ(zel_get_top(big.L), 0);
  // A stack overflow deep in Zel levels is caught the same way.
  ASSERT_EQ(host.run("function f(n) return f(n + 1) + 1 end local k = 7 local r, s = pcall(f, 1) print(k, r, s)"), 0)
      << zelhost::last_error();
  EXPECT_EQ(zelhost::output(), "7\tnil\t1\n");
}

TEST(Calls, StackWalkSeesEveryZelLevel) {
  Host host;
  register_helpers(host.L);
  ASSERT_EQ(host.run("function c()\n"
                     "  return where()\n"
                     "end\n"
                     "function b()\n"
                     "  local s = c()\n"
                     "  return s\n"
                     "end\n"
                     "function a() return b() end\n"
                     "print(a())\n",
                     "=walk"),
            0)
      << zelhost::last_error();
  EXPECT_EQ(zelhost::output(), "C:-1:where Zel:2:c Zel:5:b Zel:8:a main:9:-\n");
}

// The handler sees the stack as it stood when the error was raised.
int host_walk_on_error(ZelState* L) {
  host_where(L);
  zelhost::last_error() = zel_to_string(L, -1);
  return 0;
}

TEST(Calls, ErrorsSeeTheLineOfTheFaultingInstruction) {
  // Line 2 leaves the machine's loop (a table is made) and line 3 does not,
  // so a stale line of the faulting level shows as 2.
  const char* const kAtLine4 = "C:-1:_ERRORMESSAGE Zel:4:f main:6:-";
  const struct {
    const char* fault;
    const char* walk;
  } kCases[] = {
      {"local x = t * 2", kAtLine4},
      {"local x = t + 1", kAtLine4},
      {"local x = -t", kAtLine4},
      {"local x = n ^ 2", kAtLine4},
      {"local x = t < n", kAtLine4},
      {"local x = n.k", kAtLine4},
      {"n.k = 1", kAtLine4},
      {"local x = t .. 'a'", kAtLine4},
      {"nothing()", "C:-1:nothing Zel:4:f main:6:-"},  // the handler is named by the failed call
      {"for i = 1, t do end", kAtLine4},
      {"for k, v in n do end", kAtLine4},
      {"local x = {t * 2}", kAtLine4},
      {"error('x')", "C:-1:_ERRORMESSAGE C:-1:error Zel:4:f main:6:-"},
  };
  for (const auto& c : kCases) {
    Host host;
    register_helpers(host.L);
    zelhost::register_function(host.L, "_ERRORMESSAGE", host_walk_on_error);
    std::string source = std::string("function f(n)\n  local t = {}\n  local m = n + 1\n  ") + c.fault +
                         "\nend\nf(1)\n";
    EXPECT_EQ(host.run(source.c_str(), "=fault"), ZEL_ERR_RUN) << c.fault;
    EXPECT_EQ(zelhost::last_error(), c.walk) << c.fault;
  }
}

std::vector<std::string> hook_log;

void call_hook(ZelState* L, ZelDebugInfo* info) {
  ZelDebugInfo copy = *info;
  kux_zel_getinfo(L, "Sn", &copy);
  ZelDebugInfo caller{};
  std::string where = "-";
  if (zel_get_stack(L, 1, &caller)) {
    kux_zel_getinfo(L, "l", &caller);
    where = std::to_string(caller.current_line);
  }
  hook_log.push_back(std::string(info->event) + " " + copy.what + " " + (copy.name ? copy.name : "-") + " from " +
                     where);
}

void line_hook(ZelState*, ZelDebugInfo* info) { hook_log.push_back("line " + std::to_string(info->current_line)); }

TEST(Calls, HooksSeeEachCallAndReturn) {
  Host host;
  const char* source =
      "function g()\n"
      "  return 1\n"
      "end\n"
      "function f()\n"
      "  g()\n"
      "  return g()\n"
      "end\n"
      "f()\n";
  ASSERT_EQ(zel_load_buffer(host.L, source, std::strlen(source), "=hooks"), 0);
  hook_log.clear();
  zel_set_call_hook(host.L, call_hook);
  zel_set_line_hook(host.L, line_hook);
  EXPECT_EQ(zel_protected_call(host.L, 0, 0), 0);
  zel_set_call_hook(host.L, nullptr);
  zel_set_line_hook(host.L, nullptr);
  std::vector<std::string> expected = {
      "call main - from -", "line 3", "line 7", "line 8", "call Zel f from 8", "line 5", "call Zel g from 5",
      "line 2", "return Zel g from 5", "line 6", "call Zel g from 6", "line 2", "return Zel g from 6",
      "return Zel f from 8", "return main - from -"};
  EXPECT_EQ(hook_log, expected);
}

int host_set_line_hook(ZelState* L) {
  zel_set_line_hook(L, line_hook);
  return 0;
}

int host_clear_line_hook(ZelState* L) {
  zel_set_line_hook(L, nullptr);
  return 0;
}

// Set from a host function, a Zel function or a tag method in the middle of
// an instruction, the hook reports from the next instruction on (lines as
// the code generator numbers them); cleared, it reports no more.
TEST(Calls, LineHookChangedOutsideTheLoopTakesEffectAtTheNextInstruction) {
  const struct {
    const char* source;
    std::vector<std::string> lines;
  } kCases[] = {
      {"sethook()\nlocal a = 1\nlocal b = 2\n", {"line 1", "line 2"}},
      {"local t = settag({}, newtag())\nsettagmethod(tag(t), 'index', function() sethook() end)\n"
       "local x = t.k\nlocal b = 2\n",
       {"line 1", "line 3"}},
      {"function f() sethook() end\nf()\nlocal a = 1\n", {"line 2"}},
      {"local t = settag({}, newtag())\nsettagmethod(tag(t), 'add', function() sethook() end)\n"
       "local x = t + 1\nlocal b = 2\n",
       {"line 1", "line 3"}},
      {"local a = 1\nclearhook()\nlocal b = 2\n", {"line 1", "line 2"}},
  };
  for (const auto& c : kCases) {
    Host host;
    zelhost::register_function(host.L, "sethook", host_set_line_hook);
    zelhost::register_function(host.L, "clearhook", host_clear_line_hook);
    hook_log.clear();
    if (std::strstr(c.source, "clearhook")) zel_set_line_hook(host.L, line_hook);
    EXPECT_EQ(host.run(c.source, "=sethook"), 0) << c.source << zelhost::last_error();
    zel_set_line_hook(host.L, nullptr);
    EXPECT_EQ(hook_log, c.lines) << c.source;
  }
}

}  // namespace
