// The engine's texts: resource texts by id from the device, and the text
// of an error code through the error-to-text table.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/heap/engine_result.h"

inline constexpr uint32_t kSlutEntries = 81;
// The text id of each error code 0 to 80 (generated from
// data/tsn/error_texts.tsv).
extern const uint16_t SLUT[kSlutEntries];

// The UCS-2 text of a resource id as the device gives it; null when the
// device has none.
const uint16_t* GetResourceString(uint32_t id);
// The text of SLUT's id for an error code; null for a code outside the
// table.
const uint16_t* GetErrorString(EngineResult code);
