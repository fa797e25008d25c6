// The virtual machine: instruction semantics through small programs, tag
// method dispatch, run-time error messages with variable names, loops,
// varargs, recursion limits, and the same programs under a collector that
// runs at every point where one may run.
#include <gtest/gtest.h>

#include "test_host.h"

using zelhost::Host;

namespace {

struct Case {
  const char* name;
  const char* source;
  // The error message is compared with what "_ERRORMESSAGE" captured.
  const char* output;  // printed text, or the error message when status is 1
  // 0 for success, 1 for a run-time error.
  int status;
};

const Case kPrograms[] = {
    {"numeric string arithmetic", "print('10' + 1, '3' * '4', 10 / 4, -'2')", "11\t12\t2.5\t-2\n", 0},
    {"small and large constants", "print(-5, 33554432, 2.5, 1e300 * 1e300, -(-7))", "-5\t33554432\t2.5\tinf\t7\n", 0},
    {"concatenation", "local a = 'x' print(a .. '', 1 .. 2, 'a' .. 'b' .. 3 .. 'c', '' .. '')", "x\t12\tab3c\t\n", 0},
    {"equality and order", "print(nil == nil, 1 == '1', 'a' < 'b', 2 < 10, '2' < '10', {} == {})",
     "1\tnil\t1\t1\tnil\tnil\n", 0},
    {"logic", "print(nil and 1, 2 and 3, nil or 4, 5 or nil, not nil, not 0)", "nil\t3\t4\t5\t1\tnil\n", 0},
    {"numeric loops",
     "local n = 0 for i = 1, 3 do n = n + 1 end print(n) "
     "n = 0 for i = 3, 1 do n = n + 1 end print(n) "
     "n = 0 for i = 1, 3, -1 do n = n + 1 end print(n) "
     "for i = 10, 1, -4 do print(i) end for i = 0.5, 1.6, 0.5 do print(i) end",
     "3\n0\n0\n10\n6\n2\n0.5\n1\n1.5\n", 0},
    {"table constructors",
     "local t = {1, 2, 3; x = 'a', ['y'] = 'b'} print(getn(t), t[3], t.x, t.y) "
     "local big = {} for i = 1, 200 do big[i] = i end print(getn(big), big[200]) "
     "local l = {" /* 130 items: three list groups */
     "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,"
     "31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,57,58,59,60,"
     "61,62,63,64,65,66,67,68,69,70,71,72,73,74,75,76,77,78,79,80,81,82,83,84,85,86,87,88,89,90,"
     "91,92,93,94,95,96,97,98,99,100,101,102,103,104,105,106,107,108,109,110,111,112,113,114,115,116,117,118,119,120,"
     "121,122,123,124,125,126,127,128,129,130} print(l[1], l[62], l[63], l[124], l[130], getn(l))",
     "3\t3\ta\tb\n200\t200\n1\t62\t63\t124\t130\t130\n", 0},
    {"table traversal clearing entries",
     "local t = {} for i = 1, 50 do t['k' .. i] = i end local n = 0 "
     "for k, v in t do t[k] = nil n = n + v end print(n, next(t))",
     "1275\tnil\n", 0},
    {"traversal clearing long keys while collecting",
     "local t = {} for i = 1, 40 do t[strrep('long key ', 5) .. i] = {i} end local n = 0 "
     "for k, v in t do t[k] = nil collectgarbage() n = n + v[1] end print(n, next(t))",
     "820\tnil\n", 0},
    {"varargs", "function f(a, b, ...) return arg.n, arg[1], arg[3], a, b end print(f(1, 2, 3, 4, 5)) print(f(1))",
     "3\t3\t5\t1\t2\n0\tnil\tnil\t1\tnil\n", 0},
    {"multiple results and adjustment",
     "function f() return 1, 2, 3 end local a, b, c, d = f() print(a, b, c, d) "
     "function g() return f() end print(g()) local x, y = f(), 7 print(x, y)",
     "1\t2\t3\tnil\n1\t2\t3\n1\t7\n", 0},
    {"upvalues and closures",
     "function counter(start) local n = start return function(step) return %n + step end end "
     "local c = counter(10) print(c(1), c(5))",
     "11\t15\n", 0},
    {"methods", "local o = {v = 3} function o:get(k) return self.v * k end print(o:get(2))", "6\n", 0},
    {"recursion", "function f(n) if n == 0 then return 0 end return 1 + f(n - 1) end print(f(150))", "150\n", 0},
    {"while, repeat and break",
     "local i = 0 while 1 do i = i + 1 if i > 4 then break end end "
     "repeat i = i - 1 until i < 2 print(i)",
     "1\n", 0},
    {"tag methods",
     "local T = newtag() "
     "settagmethod(T, 'index', function(t, k) return 'no ' .. k end) "
     "settagmethod(T, 'add', function(a, b, e) return e end) "
     "settagmethod(T, 'concat', function(a, b) return 'joined' end) "
     "settagmethod(T, 'lt', function(a, b) return 1 end) "
     "settagmethod(T, 'unm', function(a) return 'neg' end) "
     "settagmethod(T, 'function', function(self, x) return x * 2 end) "
     "settagmethod(T, 'gettable', nil) "
     "local t = settag({}, T) print(t.k, t + 1, 1 + t, t .. 'x', t < t, -t, t(21))",
     "no k\tadd\tadd\tjoined\t1\tneg\t42\n", 0},
    {"gettable, settable and globals methods",
     "local T = newtag() local log = {} "
     "settagmethod(T, 'gettable', function(t, k) return k .. '!' end) "
     "settagmethod(T, 'settable', function(t, k, v) rawlog = k .. '=' .. v end) "
     "local t = settag({}, T) t.a = 1 print(t.q, rawlog) "
     "settagmethod(tag(nil), 'getglobal', function(n, v) return 'undefined ' .. n end) "
     "print(nosuch)",
     "q!\ta=1\nundefined nosuch\n", 0},
    {"pow method", "settagmethod(tag(1), 'pow', function(a, b) return a + b end) print(2 ^ 3)", "5\n", 0},
    {"pow without method", "x = 2 ^ 3", "undefined operation", 1},
    {"arithmetic on a string", "local s = 'a' x = s + 1", "attempt to perform arithmetic on local `s' (a string value)", 1},
    {"arithmetic on a constant", "x = 'a' + 1", "attempt to perform arithmetic on a string value", 1},
    {"arithmetic on a field", "t = {} x = 1 + t.f", "attempt to perform arithmetic on field `f' (a nil value)", 1},
    {"unary minus", "x = -{}", "attempt to perform arithmetic on a table value", 1},
    {"call a nil global", "f()", "attempt to call global `f' (a nil value)", 1},
    {"call a call's result", "function g() end g()()", "attempt to call a nil value", 1},
    {"call a field", "t = {} t.go(1)", "attempt to call field `go' (a nil value)", 1},
    {"method on nil", "local o = {} o:m()", "attempt to call field `m' (a nil value)", 1},
    {"index a local", "local t t.x = 1", "attempt to index local `t' (a nil value)", 1},
    {"index a global field", "a = {} x = a.b.c", "attempt to index field `b' (a nil value)", 1},
    {"concat a table", "x = {} .. 'a'", "attempt to concat a table value", 1},
    {"concat naming", "local s = 'a' local n = nil x = s .. n", "attempt to concat local `n' (a nil value)", 1},
    {"compare tables", "x = {} < {}", "attempt to compare two table values", 1},
    {"compare mixed", "x = 1 < 'a'", "attempt to compare number with string", 1},
    {"for step", "for i = 1, 2, {} do end", "`for' step must be a number", 1},
    {"for limit", "for i = 1, 'x' do end", "`for' limit must be a number", 1},
    {"for initial value", "for i = nil, 2 do end", "`for' initial value must be a number", 1},
    {"for table", "for k, v in 5 do end", "`for' table must be a table", 1},
    {"error from the host", "error('my message')", "my message", 1},
    {"deep recursion", "function f(n) return f(n + 1) + 1 end f(1)", "stack overflow", 1},
};

// The boolean parameter selects whether the collector is stressed.
class Programs : public ::testing::TestWithParam<bool> {};

TEST_P(Programs, OutputsAndErrors) {
  for (const Case& c : kPrograms) {
    // A fresh state per case keeps globals, tags and stress settings from leaking between
    // programs; the Host constructor also clears output and last_error.
    Host host;
    // stress_collector installs host_collect_always as the nil tag's "gc" method and zeroes the
    // threshold, so every point that checks the threshold collects.
    if (GetParam()) zelhost::stress_collector(host.L);
    // host.run clears the captured output and error before running, so the comparisons below see
    // only this program's output.
    int status = host.run(c.source);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(status, c.status);
    if (c.status == 0)
      EXPECT_EQ(zelhost::output(), c.output);
    else
      EXPECT_EQ(zelhost::last_error(), c.output);
    // The stack is empty afterwards on both paths, whether the program finished or raised an
    // error.
    EXPECT_EQ(zel_get_top(host.L), 0);
    // The state stays usable after an error.
    EXPECT_EQ(host.run("local t = {} t.x = 1 print(t.x)"), 0);
    // The follow-up program prints 1 only if the state survived the case, including one that ended
    // in an error.
    EXPECT_EQ(zelhost::output(), "1\n");
  }
}

// Runs the whole program list twice, named Normal (false) and Stressed (true).
INSTANTIATE_TEST_SUITE_P(Collector, Programs, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Stressed" : "Normal"; });

TEST(Machine, ResultsStayOnTheStack) {
  Host host;
  ASSERT_EQ(host.run("return 1, 'two', nil"), 0);
  // The chunk's three return values remain on the stack after zel_run_buffer, with nil counted at
  // index 3.
  EXPECT_EQ(zel_get_top(host.L), 3);
  EXPECT_STREQ(zel_to_string(host.L, 2), "two");
}

TEST(Machine, NestedCallsAreCapped) {
  // With a large stack the native depth of host-to-machine calls is what
  // stops the recursion, with an error instead of a crash.
  Host host(200000);
  // This lambda captures nothing, so it converts to a plain host function pointer. It calls
  // argument 1 with argument 2 as its only argument and keeps one result.
  zelhost::register_function(host.L, "call", [](ZelState* L) -> int {
    zel_push_value(L, 1);
    zel_push_value(L, 2);
    zel_call(L, 1, 1);
    return 1;
  });
  // Every level goes host, then machine, then host again, so native nesting grows until the cap
  // raises instead of exhausting the 200000-slot stack.
  EXPECT_EQ(host.run("function f(n) return call(f, n + 1) end f(1)"), ZEL_ERR_RUN);
  EXPECT_EQ(zelhost::last_error(), "too many nested calls");
  // Plain recursion hits the same cap here, not "stack overflow" as in kPrograms with the default
  // stack, because the addition after h(n + 1) keeps each call pending.
  EXPECT_EQ(host.run("function h(n) return h(n + 1) + 1 end h(1)"), ZEL_ERR_RUN);
  EXPECT_EQ(zelhost::last_error(), "too many nested calls");
  // A depth of 500 through call stays under the cap, so legitimate nesting of that depth still
  // works.
  EXPECT_EQ(host.run("function g(n) if n == 0 then return 0 end return call(g, n - 1) + 1 end print(g(500))"), 0);
  EXPECT_EQ(zelhost::output(), "500\n");
}

}  // namespace
