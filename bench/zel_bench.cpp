// The Zel virtual machine beside Python 3, Perl and Tcl on the same programs,
// all measured the same way: every program runs in a fresh process (Zel in a
// forked child of this one, the others in their interpreters), and its time
// is the CPU seconds (user + system) of that process minus those of the same
// process run without the work (startup and definitions). CPU time keeps the
// comparison meaningful on a loaded machine; each iteration runs the four
// languages one after the other, so that load slows them alike. A row's time
// is Zel's; its counters give each peer's time and Zel's in percent of it.
//
// The programs: recursive fib(30), a 10^7-iteration numeric loop, 10^6 table
// inserts, 10^6 method calls, 10^6 string concatenations, and two long
// strings of 10^6 pieces (pieces made in the loop and stored, and a constant
// piece appended). The peers' loops are inside a function, as their users
// write them, and their long strings come from their join. Zel has no join;
// its users build a long string in one of two ways, each a row:
//  - merge k: a stack of strings whose top k pieces, once of the same size,
//    become one by a k-piece `..` chain, so every byte is copied log_k(n)
//    times (k = 2 is the pairwise merge);
//  - chain w: the pieces stored in a table, then joined w at a time by one
//    w-piece `..` chain (the machine joins a chain in one instruction),
//    level after level.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "zel/zel.h"

namespace {

// Each peer program defines `main`, which the work run calls.
struct Peers {
  const char* python;
  const char* perl;
  const char* tcl;
};

struct Row {
  std::string zel;
  const Peers* peers;
  size_t result_length;  // of the string the Zel program leaves in `result`; 0: not checked
};

const Peers kFib = {
    "def fib(n):\n    return n if n < 2 else fib(n - 1) + fib(n - 2)\n"
    "def main():\n    fib(30)\n",
    "sub fib { my $n = shift; return $n < 2 ? $n : fib($n - 1) + fib($n - 2); }\n"
    "sub main { fib(30); }\n",
    "proc fib {n} { if {$n < 2} { return $n }; return [expr {[fib [expr {$n - 1}]] + [fib [expr {$n - 2}]]}] }\n"
    "proc main {} { fib 30 }\n",
};

const Peers kLoop = {
    "def main():\n    s = 0\n    for i in range(1, 10000001):\n        s = s + i * 0.5\n",
    "sub main { my $s = 0; for my $i (1 .. 10000000) { $s = $s + $i * 0.5; } }\n",
    "proc main {} { set s 0; for {set i 1} {$i <= 10000000} {incr i} { set s [expr {$s + $i * 0.5}] } }\n",
};

const Peers kTable = {
    "def main():\n    t = {}\n    for i in range(1, 1000001):\n        t[i] = i\n",
    "sub main { my %t; for my $i (1 .. 1000000) { $t{$i} = $i; } }\n",
    "proc main {} { for {set i 1} {$i <= 1000000} {incr i} { set t($i) $i } }\n",
};

const Peers kMethods = {
    "class O:\n    def __init__(self):\n        self.n = 0\n    def inc(self, k):\n        self.n = self.n + k\n"
    "def main():\n    o = O()\n    for i in range(1000000):\n        o.inc(1)\n",
    "package O; sub new { return bless {n => 0}, shift; } "
    "sub inc { my ($self, $k) = @_; $self->{n} = $self->{n} + $k; } package main;\n"
    "sub main { my $o = O->new; for my $i (1 .. 1000000) { $o->inc(1); } }\n",
    "oo::class create O { variable n; constructor {} { set n 0 }; method inc {k} { set n [expr {$n + $k}] } }\n"
    "proc main {} { set o [O new]; for {set i 1} {$i <= 1000000} {incr i} { $o inc 1 } }\n",
};

const Peers kConcat = {
    "def main():\n    for i in range(1, 1000001):\n        s = 'key' + str(i) + '=' + str(i * 2)\n",
    "sub main { my $s; for my $i (1 .. 1000000) { $s = 'key' . $i . '=' . ($i * 2); } }\n",
    "proc main {} { for {set i 1} {$i <= 1000000} {incr i} { set s \"key$i=[expr {$i * 2}]\" } }\n",
};

const Peers kConcatJoin = {
    "def main():\n    t = []\n    for i in range(1, 1000001):\n        t.append('key' + str(i))\n    s = ''.join(t)\n",
    "sub main { my @t; for my $i (1 .. 1000000) { push @t, 'key' . $i; } my $s = join('', @t); }\n",
    "proc main {} { for {set i 1} {$i <= 1000000} {incr i} { lappend t \"key$i\" }; set s [join $t \"\"] }\n",
};

const Peers kBuffer = {
    "def main():\n    b = []\n    for i in range(1000000):\n        b.append('abc')\n    s = ''.join(b)\n",
    "sub main { my @b; for my $i (1 .. 1000000) { push @b, 'abc'; } my $s = join('', @b); }\n",
    "proc main {} { for {set i 1} {$i <= 1000000} {incr i} { lappend b abc }; set s [join $b \"\"] }\n",
};

// The lengths of the long strings: "key" and the digits of 1 to 10^6; "abc" 10^6 times.
constexpr size_t kKeysLength = 8888896;
constexpr size_t kBufferLength = 3000000;

// Zel: base + offset as an expression.
std::string zel_index(const std::string& base, int offset) {
  if (offset == 0) return base;
  return base + (offset > 0 ? " + " : " - ") + std::to_string(std::abs(offset));
}

// Zel: one `..` chain of table[base + first] to table[base + first + count - 1].
std::string zel_chain(const std::string& table, const std::string& base, int first, int count) {
  std::string chain;
  for (int k = first; k < first + count; k++) chain += (k > first ? " .. " : "") + table + "[" + zel_index(base, k) + "]";
  return chain;
}

// Zel: pushes piece, counted as size pieces, onto the stack of strings, then
// merges the top k pieces while they are of the same size.
std::string zel_push(int k, const std::string& piece, const std::string& size) {
  std::string lowest = zel_index("n", 1 - k), ways = std::to_string(k);
  return "  n = n + 1\n  stack[n] = " + piece + "\n  sizes[n] = " + size + "\n  while n >= " + ways + " and sizes[" +
         lowest + "] == sizes[n] do\n    stack[" + lowest + "] = " + zel_chain("stack", "n", 1 - k, k) +
         "\n    sizes[" + lowest + "] = sizes[n] * " + ways + "\n    n = " + lowest + "\n  end\n";
}

// Zel: the 10^6 pieces merged k at a time as they come, then the stack merged
// into one by padding its top with empty pieces.
std::string zel_merge(int k, const std::string& before, const std::string& piece) {
  return before + "local stack, sizes, n = {}, {}, 0\nfor i = 1, 1000000 do\n" + zel_push(k, piece, "1") +
         "end\nwhile n > 1 do\n" + zel_push(k, "\"\"", "sizes[n - 1]") + "end\nresult = stack[1]\n";
}

// Zel: the 10^6 pieces stored in t by fill, then joined width at a time, the
// last group of each level padded with empty pieces.
std::string zel_chain_join(int width, const std::string& fill) {
  std::string w = std::to_string(width);
  return fill + "local n, m = 1000000, 0\nwhile n > 1 do\n  for k = n + 1, n + " + w +
         " - 1 do t[k] = \"\" end\n  m = 0\n  for i = 1, n, " + w + " do\n    m = m + 1\n    t[m] = " +
         zel_chain("t", "i", 0, width) + "\n  end\n  n = m\nend\nresult = t[1]\n";
}

const std::string kFillKeys = "local t = {}\nfor i = 1, 1000000 do t[i] = \"key\" .. i end\n";
const std::string kFillBuffer = "local t = {}\nfor i = 1, 1000000 do t[i] = \"abc\" end\n";

const Row kFibRow = {
    "function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
    "result = fib(30)\n",
    &kFib, 0};
const Row kLoopRow = {"local s = 0\nfor i = 1, 10000000 do s = s + i * 0.5 end\nresult = s\n", &kLoop, 0};
const Row kTableRow = {"local t = {}\nfor i = 1, 1000000 do t[i] = i end\nresult = t\n", &kTable, 0};
const Row kMethodsRow = {
    "local o = {n = 0}\nfunction o:inc(k) self.n = self.n + k end\n"
    "for i = 1, 1000000 do o:inc(1) end\nresult = o.n\n",
    &kMethods, 0};
const Row kConcatRow = {"local s\nfor i = 1, 1000000 do s = \"key\" .. i .. \"=\" .. i * 2 end\nresult = s\n",
                        &kConcat, 18};
const Row kConcatJoinMerge2 = {zel_merge(2, kFillKeys, "t[i]"), &kConcatJoin, kKeysLength};
const Row kConcatJoinMerge16 = {zel_merge(16, kFillKeys, "t[i]"), &kConcatJoin, kKeysLength};
const Row kConcatJoinChain = {zel_chain_join(64, kFillKeys), &kConcatJoin, kKeysLength};
const Row kBufferMerge2 = {zel_merge(2, "", "\"abc\""), &kBuffer, kBufferLength};
const Row kBufferMerge16 = {zel_merge(16, "", "\"abc\""), &kBuffer, kBufferLength};
const Row kBufferChain = {zel_chain_join(64, kFillBuffer), &kBuffer, kBufferLength};

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

// CPU seconds of a child process running body (true: success); -1 on failure.
double child_cpu(const std::function<bool()>& body) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) _exit(body() ? 0 : 1);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds of work beyond those of idle, each in its own process; -1 on failure.
double work_cpu(const std::function<bool()>& idle, const std::function<bool()>& work) {
  double base = child_cpu(idle), total = child_cpu(work);
  if (base < 0 || total < 0) return -1;
  return total > base ? total - base : 0;
}

// Runs source in a new state, which is closed as a host would; whether it
// ran and left in `result` a string of result_length bytes (when not 0).
bool run_zel(const std::string& source, size_t result_length) {
  ZelState* L = zel_open_state(0);
  if (!L) return false;
  bool ok = zel_run_buffer(L, source.data(), source.size(), "=bench") == ZEL_OK;
  if (ok && result_length) {
    zel_get_global(L, "result");
    ok = zel_is_string_at(L, -1) && zel_string_length(L, -1) == result_length;
  }
  zel_close_state(L);
  return ok;
}

// A peer interpreter with its program written to two scripts: the
// definitions alone, and the definitions with the call of `main`.
class Peer {
 public:
  Peer(const char* name, const char* interpreter, const char* extension, const char* call, const char* program)
      : name_(name), interpreter_(interpreter) {
    std::string base = "/tmp/zel_bench_" + std::to_string(getpid()) + "_" + name;
    idle_ = base + "_idle" + extension;
    work_ = base + extension;
    std::ofstream(idle_) << program;
    std::ofstream(work_) << program << call;
  }
  ~Peer() {
    std::remove(idle_.c_str());
    std::remove(work_.c_str());
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  const std::string& name() const { return name_; }
  double cpu() const {
    return work_cpu([this] { return run(idle_); }, [this] { return run(work_); });
  }

 private:
  // In the child: stdout discarded, errors shown.
  bool run(const std::string& script) const {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    execlp(interpreter_, interpreter_, script.c_str(), static_cast<char*>(nullptr));
    return false;
  }

  std::string name_;
  const char* interpreter_;
  std::string idle_, work_;
};

void BM_Row(benchmark::State& state, const Row* row) {
  Peer peers[] = {{"python", "/usr/bin/python3", ".py", "main()\n", row->peers->python},
                  {"perl", "perl", ".pl", "main();\n", row->peers->perl},
                  {"tcl", "tclsh", ".tcl", "main\n", row->peers->tcl}};
  double zel_total = 0, peer_totals[3] = {};
  for (auto _ : state) {
    double zel = work_cpu([] { return run_zel("", 0); }, [row] { return run_zel(row->zel, row->result_length); });
    if (zel < 0) {
      state.SkipWithError("the Zel program failed");
      return;
    }
    for (int p = 0; p < 3; p++) {
      double seconds = peers[p].cpu();
      if (seconds < 0) {
        state.SkipWithError((peers[p].name() + " failed or is not available").c_str());
        return;
      }
      peer_totals[p] += seconds;
    }
    zel_total += zel;
    state.SetIterationTime(zel);
  }
  for (int p = 0; p < 3; p++) {
    state.counters[peers[p].name() + "_ms"] = benchmark::Counter(peer_totals[p] * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["zel/" + peers[p].name() + "_%"] = peer_totals[p] > 0 ? 100 * zel_total / peer_totals[p] : 0;
  }
}

#define ZEL_ROW(name, row)                                                                                     \
  BENCHMARK_CAPTURE(BM_Row, name, &row)                                                                        \
      ->Unit(benchmark::kMillisecond)                                                                          \
      ->UseManualTime()                                                                                        \
      ->Iterations(1)                                                                                          \
      ->Repetitions(5)                                                                                         \
      ->ReportAggregatesOnly(true)

ZEL_ROW(fib30, kFibRow);
ZEL_ROW(loop1e7, kLoopRow);
ZEL_ROW(table_insert1e6, kTableRow);
ZEL_ROW(method_calls1e6, kMethodsRow);
ZEL_ROW(concat1e6, kConcatRow);
ZEL_ROW(concat_join1e6_merge2, kConcatJoinMerge2);
ZEL_ROW(concat_join1e6_merge16, kConcatJoinMerge16);
ZEL_ROW(concat_join1e6_chain64, kConcatJoinChain);
ZEL_ROW(buffer_append1e6_merge2, kBufferMerge2);
ZEL_ROW(buffer_append1e6_merge16, kBufferMerge16);
ZEL_ROW(buffer_append1e6_chain64, kBufferChain);

}  // namespace
