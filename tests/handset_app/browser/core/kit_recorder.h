// A porting table that records the kit's error reports and debug output.
#pragma once

#include <string>
#include <vector>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"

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
    browser_InstallDevOps(BrowserDevOps{});
    Current() = nullptr;
  }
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
