// The standard libraries inside the WMLScript interpreter (Lang, Float,
// String) and the conversions they share with the operators.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/browserkit/wmls_vm.h"

namespace wmls {

struct LibResult {
  int status = 0;  // 0, or kExited / kAborted (value: the exit value or abort text)
  Value value;
};

LibResult CallStandardLibrary(uint16_t lib, uint8_t fn, const std::vector<Value>& args, uint32_t* seed);

Value ToBoolean(const Value& v);
Value ToNumberValue(const Value& v);
// An integer, a float truncated to one (invalid out of range), else invalid.
Value ToIntegerValue(const Value& v);
// The longest float literal at the start of text (after white space);
// false when none. `used` receives the bytes read.
bool ParseFloatPrefix(const std::string& text, Value* out, size_t* used);

}  // namespace wmls
