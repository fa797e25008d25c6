// Every failed Wine test ends with a report of the screen it left (see
// wine_wait.h), so that a failure on a machine nobody watches can be read
// from the test's log alone.
#include <gtest/gtest.h>

#include "testing/wine_wait.h"

namespace {

class ReportFailures : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& test) override {
    if (test.result()->Failed())
      winewait::report(std::string("failed test ") + test.test_suite_name() + "." + test.name());
  }
};

const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ReportFailures);
  return true;
}();

}  // namespace
