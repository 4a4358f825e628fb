#include "handset_app/browser/core/dev_ops.h"

namespace browser_dev_default {

namespace {

void Clear(int16_t* value) {
  if (value != nullptr) *value = 0;
}

}  // namespace

void DisplaySize(int16_t* width, int16_t* height) {
  Clear(width);
  Clear(height);
}

void TextMeasure(const char*, int32_t, const void*, int16_t* width, int16_t* height, int16_t* baseline) {
  Clear(width);
  Clear(height);
  Clear(baseline);
}

void SpecialMeasure(int, const void*, int16_t* width, int16_t* height, int16_t* baseline) {
  Clear(width);
  Clear(height);
  Clear(baseline);
}

int ReadObject(const char*, void*, int32_t* length, int32_t) {
  if (length != nullptr) *length = 0;
  return kStsMMCBadObject;
}

}  // namespace browser_dev_default

namespace {

BrowserDevOps& Table() {
  static BrowserDevOps table;
  return table;
}

}  // namespace

const BrowserDevOps& browser_DevOps() { return Table(); }

void browser_InstallDevOps(const BrowserDevOps& ops) { Table() = ops; }
