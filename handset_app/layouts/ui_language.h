// The UI languages: their number, the language code of each index, and the
// settings byte that holds the index in force.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"

// UI languages by index: English, Italian, French, German, Spanish.
inline constexpr uint8_t kLkLanguageCount = 5;
// The language code of each UI language index.
inline constexpr uint8_t kLkLanguageCodes[kLkLanguageCount] = {1, 2, 3, 0, 4};

// The settings block that holds the UI language index (settings item 13,
// HEE_ORVEX_SCREEN_SETTINGS) and the index's byte in it.
inline constexpr BlockName kLkLanguageBlock = eep::block::HEE_ORVEX_SCREEN_SETTINGS;
inline constexpr size_t kLkLanguageByte = 4;
