// CString wipes every buffer it frees: the old one when it grows or takes
// a longer text, its own when it is destroyed.
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "libmerrow/foundation/cstring.h"

namespace {

// While a watch runs on a thread, the arrays that thread allocates are
// listed, and each one freed records whether all its bytes were zero.
struct Watch {
  static constexpr int kMax = 32;
  struct Entry {
    void* p;
    size_t size;
    bool freed;
    bool zero;
  };
  Entry entries[kMax];
  int count = 0;
};
thread_local Watch* t_watch = nullptr;

void* Allocate(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  if (Watch* w = t_watch; w != nullptr && w->count < Watch::kMax) w->entries[w->count++] = {p, size, false, false};
  return p;
}

void Free(void* p) {
  if (Watch* w = t_watch; w != nullptr && p != nullptr) {
    for (int i = 0; i < w->count; ++i) {
      Watch::Entry& e = w->entries[i];
      if (e.p != p || e.freed) continue;
      const auto* bytes = static_cast<const unsigned char*>(p);
      bool zero = true;
      for (size_t k = 0; k < e.size; ++k) zero = zero && bytes[k] == 0;
      e.freed = true;
      e.zero = zero;
      break;
    }
  }
  std::free(p);
}

}  // namespace

void* operator new[](size_t size) { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete[](void* p) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

namespace {

constexpr char kPassword[] = "correct horse battery staple";  // fits the first buffer

struct Case {
  const char* name;
  void (*run)();
  int freed;  // buffers freed while the watch ran
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CStringWipe : public testing::TestWithParam<Case> {};

TEST_P(CStringWipe, EveryFreedBufferIsZero) {
  Watch watch;
  t_watch = &watch;
  GetParam().run();
  t_watch = nullptr;
  int freed = 0;
  for (int i = 0; i < watch.count; ++i) {
    if (!watch.entries[i].freed) continue;
    ++freed;
    EXPECT_TRUE(watch.entries[i].zero) << "buffer " << i << " of " << watch.entries[i].size << " bytes";
  }
  EXPECT_EQ(freed, GetParam().freed);
}

INSTANTIATE_TEST_SUITE_P(
    Frees, CStringWipe,
    testing::Values(Case{"Destroyed", [] { CString s(kPassword); }, 1},
                    Case{"Grows",
                         [] {
                           CString s(kPassword);
                           s.Append(" and more than the first buffer holds");
                         },
                         2},
                    Case{"TakesALongerText",
                         [] {
                           CString s(kPassword);
                           s = "a text longer than the first buffer of the string";
                         },
                         2},
                    Case{"CopiedFrom",
                         [] {
                           CString s(kPassword);
                           CString copy(s);
                         },
                         2}),
    [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
