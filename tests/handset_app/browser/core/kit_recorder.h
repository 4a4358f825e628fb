// A porting table that records the kit's error reports and debug output.
#pragma once

#include <string>
#include <vector>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"

// The hooks reach their recorder through Current(), so only the one constructed last receives
// reports, and two must not be alive at once.
struct KitRecorder {
  std::vector<ErrorReport> reports;
  std::string log;

  static KitRecorder*& Current() {
    static KitRecorder* current = nullptr;
    return current;
  }

  KitRecorder() {
    Current() = this;
    BrowserDevOps ops;
    ops.DevReportError = [](int16_t type, int16_t file, uint16_t line) {
      Current()->reports.push_back(ErrorReport{type, file, line});
    };
    ops.DevDebugLog = [](const char* text) { Current()->log += text; };
    browser_InstallDevOps(ops);
  }
  ~KitRecorder() {
    // An empty table goes in before the pointer is cleared, so no hook remains installed that
    // would dereference null.
    browser_InstallDevOps(BrowserDevOps{});
    Current() = nullptr;
  }
  // A copy would not be the recorder that Current() names, yet its destructor would uninstall the
  // hooks.
  KitRecorder(const KitRecorder&) = delete;
  KitRecorder& operator=(const KitRecorder&) = delete;

  bool Has(int16_t type) const {
    for (const ErrorReport& r : reports) {
      if (r.ErrorType == type) return true;
    }
    return false;
  }
};

inline bool operator==(const ErrorReport& a, const ErrorReport& b) {
  return a.ErrorType == b.ErrorType && a.fileNumber == b.fileNumber && a.lineNumber == b.lineNumber;
}

#include <gtest/gtest.h>

#include <vector>

#include "handset_app/browser/core/base/early_globals.h"

// A test over a fresh heap of `bytes`, inside one API entry, recording the
// kit's reports.
template <uint32_t bytes = 256 * 1024>
class KitHeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BrowserEarlyGlobalsClear();
    // At depth 0 the kit would report an event post as a nesting error.
    browser_early_globals.apiDepth = 1;
    // Held as 32-bit words to give the heap word alignment: 262144 bytes make 65536 words, so
    // `bytes` must be a multiple of 4.
    area.assign(bytes / 4, 0);
    HZN32InitHeap(area.data(), bytes);
  }
  void TearDown() override { BrowserEarlyGlobalsClear(); }
  std::vector<uint32_t> area;
  KitRecorder rec;
};
