// What every Wine test program does around its tests:
//   - each test starts, and ends, with the display and the input at rest
//     (winewait::putAtRest), so that no test depends on what ran before it;
//   - each failed test ends with a report of the screen it left (see
//     wine_wait.h), so that a failure on a machine nobody watches can be read
//     from the test's log alone;
//   - with TELVANO_TEST_PROGRESS set, each test started and finished, and the
//     program's end, go to that file line by line: a program cut short (its
//     wineserver gone, which ends it with status 0) leaves no "end", and
//     wine_test_run.sh fails it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/wine_wait.h"

namespace {

std::string fullName(const ::testing::TestInfo& test) {
  return std::string(test.test_suite_name()) + "." + test.name();
}

// One line, on disk before the program goes on.
void progress(const std::string& line) {
  const char* path = std::getenv("TELVANO_TEST_PROGRESS");
  if (!path) return;
  if (FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

class AroundEachTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& test) override {
    progress("start " + fullName(test));
    winewait::putAtRest();
  }
  void OnTestEnd(const ::testing::TestInfo& test) override {
    if (test.result()->Failed()) winewait::report("failed test " + fullName(test));
    winewait::putAtRest();
    progress("done " + fullName(test));
  }
  void OnTestProgramEnd(const ::testing::UnitTest&) override { progress("end"); }
};

const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new AroundEachTest);
  return true;
}();

}  // namespace
