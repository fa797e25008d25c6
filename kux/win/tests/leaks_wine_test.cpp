// What an element owns goes with it. This program replaces the global
// allocation functions to see the blocks a piece of work leaves behind.
#include <cstdlib>
#include <new>
#include <set>

#include "kuxwin_fixture.h"

namespace {

bool tracking = false;
bool inside = false;              // the tracker's own allocations are not tracked
std::set<void*>* live = nullptr;  // blocks handed out while tracking and not freed

void* allocate(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (p && tracking && !inside) {
    inside = true;
    live->insert(p);
    inside = false;
  }
  return p;
}

void release(void* p) {
  if (live && p && !inside) {
    inside = true;
    live->erase(p);
    inside = false;
  }
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }

namespace {

class KuxwinLeaks : public KuxwinTest {
 protected:
  // The number of blocks the work leaves, once a first run has filled the
  // toolkit's caches.
  template <class Work>
  static size_t blocksLeftBy(Work work) {
    work();
    std::set<void*> blocks;
    live = &blocks;
    tracking = true;
    work();
    tracking = false;
    live = nullptr;
    return blocks.size();
  }
};

TEST_F(KuxwinLeaks, MaskedTextFreesItsMask) {
  const char* mask = "##/##/####";
  EXPECT_EQ(blocksLeftBy([&] {  // destroyed with its mapped dialog
              KuxElement* text = KuxText(nullptr);
              KuxSetAttribute(text, "MASK", mask);
              KuxElement* dialog = KuxDialog(text);
              KuxMap(dialog);
              KuxDestroy(dialog);
            }),
            0u);
  EXPECT_EQ(blocksLeftBy([&] {  // never mapped
              KuxElement* text = KuxText(nullptr);
              KuxSetAttribute(text, "MASK", mask);
              KuxDestroy(text);
            }),
            0u);
  EXPECT_EQ(blocksLeftBy([&] {  // taken out of its dialog (unmapped), then destroyed
              KuxElement* text = KuxText(nullptr);
              KuxElement* dialog = KuxDialog(KuxVbox(text, nullptr));
              KuxMap(dialog);
              KuxSetAttribute(text, "MASK", mask);
              KuxDetach(text);
              KuxDestroy(text);
              KuxDestroy(dialog);
            }),
            0u);
}

}  // namespace
