// The "wax:" rewrite of built-in pages: a compiled deck written again
// token by token with conditional elements kept or dropped, repeated
// elements expanded once per list item, "wax:" attributes removed, and
// expression values and loop variables substituted.
#pragma once

#include <cstdint>
#include <string>

#include "handset_app/browser/core/base/heap.h"

inline constexpr int kWaxMaxBindings = 16;

// Rewrites compiled deck bytes; false when they do not read as WBXML.
// `vars` are the page variables the expressions see.
bool WaxRewriteBytes(const uint8_t* data, uint32_t length, HZN32MID vars, std::string* out);
// The deck handle rewritten as a new handle, or kNoMID when it does not
// read (the caller then shows it unchanged).
HZN32MID WaxConvertDeck(HZN32MID deck, HZN32MID vars);

// The loop bindings: at most 16 {name, value} pairs; -1 when full.
int WaxLoopPush(const std::string& name, const std::string& value);
void WaxLoopPop();
int WaxLoopDepth();
// Replaces "{name}" of the innermost binding whose name occurs; 1 when
// one applied.
int WaxEvaluate(std::string* text);
