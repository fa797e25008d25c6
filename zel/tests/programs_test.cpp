// Known-answer programs written in the language, run through the test host.
// Each tests/programs/*.zel file carries its expected output in comments
// ("-- expect: line"); "-- small: code" gives smaller sizes for the run with a
// collection forced at every point where one may run, and "-- expect small:"
// replaces the expectation just before it for that run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_host.h"

namespace {

// One loaded program file. `name` is the file stem. `expected` and `expected_small` hold one
// newline-ended line per "-- expect:" line. `small_prelude` keeps only the last "-- small:" line
// seen, and is empty when there is none.
struct Program {
  std::string name;
  std::string source;
  std::string small_prelude;
  std::string expected;
  std::string expected_small;
};

// Reads every .zel file in the programs directory and splits its expectation comments from the
// source, which is kept whole and run as is.
std::vector<Program> load_programs() {
  std::vector<Program> programs;
  std::filesystem::path dir = std::filesystem::path(TELVANO_TEST_SOURCE_DIR) / "programs";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".zel") continue;
    Program p;
    p.name = entry.path().stem().string();
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    p.source = text.str();
    std::vector<std::string> full, small;
    std::string line;
    std::istringstream lines(p.source);
    const std::string expect = "-- expect: ", expect_small = "-- expect small: ", prelude = "-- small: ";
    while (std::getline(lines, line)) {
      // `rfind(prefix, 0) == 0` is a prefix test. Each expected line goes into both lists, so the
      // small-run expectation defaults to the full one.
      if (line.rfind(expect, 0) == 0) {
        full.push_back(line.substr(expect.size()));
        small.push_back(full.back());
      } else if (line.rfind(expect_small, 0) == 0) {
        // Overwrites only the entry pushed by the expect line just before it, so both lists keep
        // the same length.
        small.back() = line.substr(expect_small.size());
      } else if (line.rfind(prelude, 0) == 0) {
        p.small_prelude = line.substr(prelude.size());
      }
    }
    for (const auto& l : full) p.expected += l + "\n";
    for (const auto& l : small) p.expected_small += l + "\n";
    programs.push_back(p);
  }
  // Directory iteration order is unspecified, so sorting by name keeps the run order and failure
  // messages stable.
  std::sort(programs.begin(), programs.end(), [](const Program& a, const Program& b) { return a.name < b.name; });
  return programs;
}

TEST(ProgramsTest, KnownAnswers) {
  std::vector<Program> programs = load_programs();
  // Requiring at least nine programs makes a wrong or empty directory fail instead of passing with
  // nothing checked.
  ASSERT_GE(programs.size(), 9u);
  for (const Program& p : programs) {
    zelhost::Host host;
    // The "@" prefix makes the chunk a file name; ChunkId shows "@prog.zel" reported as "file
    // `prog.zel'".
    std::string chunk_name = "@" + p.name + ".zel";
    EXPECT_EQ(host.run(p.source, chunk_name.c_str()), ZEL_OK) << p.name << ": " << zelhost::last_error();
    EXPECT_EQ(zelhost::output(), p.expected) << p.name;
  }
}

TEST(ProgramsTest, SameOutputWithACollectionAtEveryPoint) {
  for (const Program& p : load_programs()) {
    zelhost::Host host;
    // The prelude runs before the collector is stressed, under its own chunk name; an empty
    // prelude must also succeed.
    ASSERT_EQ(host.run(p.small_prelude, "=prelude"), ZEL_OK) << p.name;
    zelhost::stress_collector(host.L);
    std::string chunk_name = "@" + p.name + ".zel";
    EXPECT_EQ(host.run(p.source, chunk_name.c_str()), ZEL_OK) << p.name << ": " << zelhost::last_error();
    EXPECT_EQ(zelhost::output(), p.expected_small) << p.name;
    // At least one collection per call made (fib alone makes thousands).
    if (p.name == "fib") {
      EXPECT_GT(zelhost::collections(), 1973);
    }
  }
}

TEST(ProgramsTest, RunTimeErrorsEndTheRun) {
  struct Case {
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {"nofunc()", "attempt to call global `nofunc' (a nil value)"},
      {"local t t.x = 1", "attempt to index local `t' (a nil value)"},
      {"x = {} .. 1", "attempt to concat a table value"},
      {"error('stop here')", "stop here"},
      {"assert(nil, 'checked')", "assertion failed! checked"},
      {"for i = 1, 'x' do end", "`for' limit must be a number"},
      {"function f() return f() + 1 end f()", "stack overflow"},
  };
  for (const Case& c : cases) {
    zelhost::Host host;
    // Only a substring is required, so the message may carry any prefix or position text.
    EXPECT_EQ(host.run(c.source), ZEL_ERR_RUN) << c.source;
    EXPECT_NE(zelhost::last_error().find(c.message), std::string::npos) << c.source << ": " << zelhost::last_error();
  }
}

TEST(ProgramsTest, CompileErrorsGiveStatusThree) {
  zelhost::Host host;
  EXPECT_EQ(host.run("x = = 1"), ZEL_ERR_SYNTAX);
  // The whole message is compared, including the token and line it reports.
  EXPECT_EQ(zelhost::last_error(), "<expression> expected;\n  last token read: `=' at line 1 in test");
  // The same host must still run code after a syntax error.
  EXPECT_EQ(host.run("print('after')"), ZEL_OK);
  EXPECT_EQ(zelhost::output(), "after\n");
}

}  // namespace
