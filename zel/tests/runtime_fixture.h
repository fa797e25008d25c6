// Shared test scaffolding for the runtime tests: a state whose error handler
// records the last message, and protected runs of C++ lambdas.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "zel/zel.h"

namespace zeltest {

inline std::string& last_error() {
  static std::string message;
  return message;
}

inline int record_error(ZelState* state) {
  const char* text = zel_to_string(state, 1);
  last_error() = text ? text : "(no message)";
  return 0;
}

inline void install_error_recorder(ZelState* state) {
  zel_push_host_closure(state, record_error, 0);
  zel_set_global(state, "_ERRORMESSAGE");
}

// Runs body under zel_run_protected; returns the status.
inline int run(ZelState* state, const std::function<void()>& body) {
  last_error().clear();
  auto trampoline = [](ZelState*, void* argument) { (*static_cast<const std::function<void()>*>(argument))(); };
  return zel_run_protected(state, trampoline, const_cast<std::function<void()>*>(&body));
}

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = zel_open_state(0);
    ASSERT_NE(state, nullptr);
    install_error_recorder(state);
  }
  void TearDown() override { zel_close_state(state); }

  // Expects body to fail with a run-time error carrying exactly message.
  void expect_error(const std::function<void()>& body, const std::string& message) {
    EXPECT_EQ(run(state, body), ZEL_ERR_RUN);
    EXPECT_EQ(last_error(), message);
  }

  ZelState* state = nullptr;
};

}  // namespace zeltest
