// The Zel virtual machine beside Python 3, Perl and Tcl on the same programs,
// measured in the same run: recursive fib(30), a 10^7-iteration numeric loop,
// 10^6 table inserts, 10^6 method calls, 10^6 string concatenations, 10^6
// concatenations stored in a table and joined, and 10^6 appends to a string
// buffer. Zel joins through a stack of strings (the language has no join):
// each piece is merged with the one below while they hold as many pieces,
// so every byte is copied about log2(n) times.
// Every row reports CPU seconds (manual time), so that the comparison holds
// on a loaded machine: the Zel rows the process's own CPU time, the others
// the CPU time of the child interpreter minus that of the same interpreter
// running without the work (its startup).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <time.h>

#include "zel/zel.h"

namespace {

// One program in each language. The setup parts (definitions only) also run
// alone to measure an interpreter's startup; Tcl's "work" procedure is
// called by the runner.
struct Workload {
  std::string zel;
  const char* python_setup;
  const char* python;
  const char* perl_setup;
  const char* perl;
  const char* tcl;
};

const Workload kFib = {
    "function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
    "result = fib(30)\n",
    "def fib(n):\n    return n if n < 2 else fib(n - 1) + fib(n - 2)\n",
    "fib(30)\n",
    "sub fib { my $n = shift; return $n < 2 ? $n : fib($n - 1) + fib($n - 2); }\n",
    "fib(30);\n",
    "proc fib {n} { if {$n < 2} { return $n }; return [expr {[fib [expr {$n - 1}]] + [fib [expr {$n - 2}]]}] }\n"
    "proc work {} { fib 30 }\n",
};

const Workload kLoop = {
    "local s = 0\nfor i = 1, 10000000 do s = s + i * 0.5 end\nresult = s\n",
    "",
    "s = 0\nfor i in range(1, 10000001):\n    s = s + i * 0.5\n",
    "",
    "my $s = 0; for my $i (1 .. 10000000) { $s = $s + $i * 0.5; }\n",
    "proc work {} { set s 0; for {set i 1} {$i <= 10000000} {incr i} { set s [expr {$s + $i * 0.5}] } }\n",
};

const Workload kTable = {
    "local t = {}\nfor i = 1, 1000000 do t[i] = i end\nresult = t\n",
    "",
    "t = {}\nfor i in range(1, 1000001):\n    t[i] = i\n",
    "",
    "my %t; for my $i (1 .. 1000000) { $t{$i} = $i; }\n",
    "proc work {} { for {set i 1} {$i <= 1000000} {incr i} { set t($i) $i } }\n",
};

const Workload kConcat = {
    "local s\nfor i = 1, 1000000 do s = \"key\" .. i .. \"=\" .. i * 2 end\nresult = s\n",
    "",
    "for i in range(1, 1000001):\n    s = 'key' + str(i) + '=' + str(i * 2)\n",
    "",
    "my $s; for my $i (1 .. 1000000) { $s = 'key' . $i . '=' . ($i * 2); }\n",
    "proc work {} { for {set i 1} {$i <= 1000000} {incr i} { set s \"key$i=[expr {$i * 2}]\" } }\n",
};

// Zel: appends piece (an expression of i) to the stack of strings.
std::string zel_append(const std::string& piece) {
  return "  n = n + 1\n  stack[n] = " + piece +
         "\n  sizes[n] = 1\n"
         "  while n > 1 and sizes[n - 1] == sizes[n] do\n"
         "    stack[n - 1] = stack[n - 1] .. stack[n]\n"
         "    sizes[n - 1] = sizes[n - 1] * 2\n"
         "    stack[n] = nil\n"
         "    n = n - 1\n"
         "  end\n";
}

// Zel: the stack of strings, then the loop appending piece, then the join.
std::string zel_buffer(const std::string& before, const std::string& piece) {
  return before + "local stack, sizes, n = {}, {}, 0\nfor i = 1, 1000000 do\n" + zel_append(piece) +
         "end\nlocal s = stack[n]\nfor k = n - 1, 1, -1 do s = stack[k] .. s end\nresult = s\n";
}

const Workload kMethods = {
    "local o = {n = 0}\nfunction o:inc(k) self.n = self.n + k end\n"
    "for i = 1, 1000000 do o:inc(1) end\nresult = o.n\n",
    "class O:\n    def __init__(self):\n        self.n = 0\n    def inc(self, k):\n        self.n = self.n + k\n",
    "o = O()\nfor i in range(1000000):\n    o.inc(1)\n",
    "package O; sub new { return bless {n => 0}, shift; } "
    "sub inc { my ($self, $k) = @_; $self->{n} = $self->{n} + $k; } package main;\n",
    "my $o = O->new; for my $i (1 .. 1000000) { $o->inc(1); }\n",
    "oo::class create O { variable n; constructor {} { set n 0 }; method inc {k} { set n [expr {$n + $k}] } }\n"
    "proc work {} { set o [O new]; for {set i 1} {$i <= 1000000} {incr i} { $o inc 1 } }\n",
};

const Workload kConcatJoin = {
    zel_buffer("local t = {}\nfor i = 1, 1000000 do t[i] = \"key\" .. i end\n", "t[i]"),
    "",
    "t = []\nfor i in range(1, 1000001):\n    t.append('key' + str(i))\ns = ''.join(t)\n",
    "",
    "my @t; for my $i (1 .. 1000000) { push @t, 'key' . $i; } my $s = join('', @t);\n",
    "proc work {} { for {set i 1} {$i <= 1000000} {incr i} { lappend t \"key$i\" }; set s [join $t \"\"] }\n",
};

const Workload kBuffer = {
    zel_buffer("", "\"abc\""),
    "",
    "b = []\nfor i in range(1000000):\n    b.append('abc')\ns = ''.join(b)\n",
    "",
    "my @b; for my $i (1 .. 1000000) { push @b, 'abc'; } my $s = join('', @b);\n",
    "proc work {} { for {set i 1} {$i <= 1000000} {incr i} { lappend b abc }; set s [join $b \"\"] }\n",
};

int quiet(ZelState*) { return 0; }

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double children_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_Zel(benchmark::State& state, const Workload* w) {
  ZelState* L = zel_open_state(0);
  zel_push_host_closure(L, quiet, 0);
  zel_set_global(L, "_ERRORMESSAGE");
  std::string source = w->zel;
  if (zel_load_buffer(L, source.data(), source.size(), "=bench") != ZEL_OK) {
    state.SkipWithError("the Zel program does not compile");
    zel_close_state(L);
    return;
  }
  for (auto _ : state) {
    double start = process_cpu_seconds();
    zel_push_value(L, 1);
    if (zel_protected_call(L, 0, 0) != ZEL_OK) state.SkipWithError("the Zel program failed");
    state.SetIterationTime(process_cpu_seconds() - start);
  }
  zel_close_state(L);
}

// CPU seconds of one run of interpreter over the script file; -1 on failure.
double child_cpu(const std::string& command) {
  double before = children_cpu_seconds();
  int status = std::system(command.c_str());
  if (status != 0) return -1;
  return children_cpu_seconds() - before;
}

void BM_External(benchmark::State& state, const char* interpreter, const std::string& setup, const std::string& work,
                 const char* extension) {
  std::string base = std::string("/tmp/zel_bench_") + std::to_string(reinterpret_cast<uintptr_t>(&state));
  std::string idle_path = base + "_idle" + extension, work_path = base + extension;
  std::ofstream(idle_path) << setup;
  std::ofstream(work_path) << setup << work;
  std::string prefix = std::string(interpreter) + " ";
  double startup = child_cpu(prefix + idle_path + " >/dev/null 2>&1");
  for (auto _ : state) {
    double seconds = startup < 0 ? -1 : child_cpu(prefix + work_path + " >/dev/null 2>&1");
    if (seconds < 0) {
      state.SkipWithError((std::string(interpreter) + " not available").c_str());
      break;
    }
    state.SetIterationTime(seconds > startup ? seconds - startup : 0);
  }
  std::remove(idle_path.c_str());
  std::remove(work_path.c_str());
}

void BM_Python(benchmark::State& state, const Workload* w) {
  BM_External(state, "/usr/bin/python3", w->python_setup, w->python, ".py");
}

void BM_Perl(benchmark::State& state, const Workload* w) {
  BM_External(state, "perl", w->perl_setup, w->perl, ".pl");
}

void BM_Tcl(benchmark::State& state, const Workload* w) { BM_External(state, "tclsh", w->tcl, "work\n", ".tcl"); }

#define ZEL_WORKLOAD(name, workload)                                                                     \
  BENCHMARK_CAPTURE(BM_Zel, name, &workload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();    \
  BENCHMARK_CAPTURE(BM_Python, name, &workload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime(); \
  BENCHMARK_CAPTURE(BM_Perl, name, &workload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();   \
  BENCHMARK_CAPTURE(BM_Tcl, name, &workload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime()

ZEL_WORKLOAD(fib30, kFib);
ZEL_WORKLOAD(loop1e7, kLoop);
ZEL_WORKLOAD(table_insert1e6, kTable);
ZEL_WORKLOAD(method_calls1e6, kMethods);
ZEL_WORKLOAD(concat1e6, kConcat);
ZEL_WORKLOAD(concat_join1e6, kConcatJoin);
ZEL_WORKLOAD(buffer_append1e6, kBuffer);

}  // namespace
