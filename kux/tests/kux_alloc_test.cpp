// The predefined dialogs when memory runs out: every allocation the toolkit
// makes without throwing is failed in turn, and whatever a dialog built before
// giving up must be freed again. This program replaces the global allocation
// functions to fail one of them and to track the blocks they hand out.
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>

#include "kux_test_driver.h"

namespace {

long failCountdown = -1;  // allocations left before one fails; -1 never
bool failed = false;
bool tracking = false;
bool erasing = false;
std::set<void*>* live = nullptr;  // blocks from the toolkit's non-throwing allocations

void* allocate(std::size_t size) { return std::malloc(size ? size : 1); }

void release(void* p) {
  if (live && p && !erasing) {
    erasing = true;
    live->erase(p);
    erasing = false;
  }
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (failCountdown >= 0 && failCountdown-- == 0) {
    failed = true;
    return nullptr;
  }
  void* p = allocate(size);
  if (p && tracking) live->insert(p);
  return p;
}

void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }

namespace {

using KuxAlloc = KuxTest;

const char* kItems[] = {"Team A", "Team B"};

struct Dialog {
  const char* what;
  int (*run)();
  int outOfMemory;  // its result when it could not be built
};

const Dialog kDialogs[] = {
    {"list", [] { return KuxListDialog(1, "t", 2, kItems, 1, 5, 5, nullptr); }, -1},
    {"alarm", [] { return KuxAlarm("t", "two\nlines", "1", "2", "3"); }, -1},
    {"data entry",
     [] {
       int nc[] = {4, 4}, widths[] = {4, 4};
       const char* labels[] = {"a", "b"};
       char* values[] = {strdup("1"), strdup("2")};
       int r = kuxDataEntryDialog(2, nc, widths, "t", labels, values);
       free(values[0]);
       free(values[1]);
       return r;
     },
     -2},
};

TEST_F(KuxAlloc, DialogsFreeWhatTheyBuiltWhenMemoryRunsOut) {
  std::set<void*> blocks;
  live = &blocks;
  for (const Dialog& d : kDialogs) {
    d.run();  // once whole (the empty script ends its popup), for any lazy set-up
    ktd::clearScript();
    for (long k = 0;; ++k) {
      tracking = true;
      size_t level = blocks.size();
      failed = false;
      failCountdown = k;
      int result = d.run();
      failCountdown = -1;
      tracking = false;
      ktd::clearScript();
      EXPECT_EQ(blocks.size(), level) << d.what << ": allocation " << k << " failed";
      if (!failed) break;
      // A dialog that was never shown reports running out of memory.
      if (ktd::placements().empty()) {
        EXPECT_EQ(result, d.outOfMemory) << d.what << ": allocation " << k << " failed";
      }
      ktd::placements().clear();
    }
  }
  live = nullptr;
}

}  // namespace
