// A recording driver for the tests: every one of the 69 slots appends a line
// naming the slot and its arguments to a log, so tests can check what the
// core sends to a driver and in which order.
#pragma once

#include <string>
#include <vector>

#include "vek/vek_driver.h"

struct VekTestDriverConfig {
  int width = 100, height = 100;
  int invertY = 0;
  int bpp = 24;
  bool fail = false;          // createCanvas leaves driverCanvas null
  int activateResult = 0;     // what activate returns
  int reactivateResult = 0;   // what reactivate returns
  bool worldSlots = true;     // fill the world and stroke-font slots too
  int attributeCount = 0;     // driver attributes to register (names "A0", "A1", ...)
};

// The driver's context; createCanvas takes a VekTestDriverConfig*.
VekContextHandle vekTestContext();
// A context that plays and registers callbacks (logging them).
VekContextHandle vekTestPlayContext();
std::vector<std::string>& vekTestLog();
// The log from `from` on, joined with "; ".
std::string vekTestLogText(std::size_t from = 0);
// Only the log lines that begin with one of the given slot names.
std::vector<std::string> vekTestLogOf(std::initializer_list<const char*> names);
