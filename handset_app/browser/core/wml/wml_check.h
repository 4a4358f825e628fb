// Assertions of the interaction layer: reported, then execution goes on.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/errors.h"

inline bool WmlCheck(bool ok, int32_t file, uint16_t line, const char* text) {
  if (!ok) BrowserAssertFailed(file, line, text);
  return ok;
}
#define WML_CHECK(cond, text) WmlCheck((cond), kInteractionFile, __LINE__, text)
