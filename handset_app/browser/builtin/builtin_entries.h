// The built-in pages' entries in the kit's neighbour table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

// Installs the entries this layer answers (history visits and trims, the
// alert inbox of the browser API, the security prompt setting, the deck
// conversion); the browser's start calls it.
void BuiltinInstallKitEntries();

// The browser's version text.
inline constexpr char ClientVersion[] = "1.0";

// `ClientVersion` copied into the browser's 40-byte version buffer.
const char* BrowserVersionText();

// The title of a card or page (its "title", else the deck's title element,
// else its first paragraph's leading text) written into buffer when one
// is given; its length plus 1, or 0 when there is none.
size_t PageTitleText(HZN32MID deck, uint32_t element, char* buffer, size_t capacity);
// The title as a new handle when its length plus 1 is 2 to 256, carriage
// returns and line feeds turned into spaces over its first `limit`
// characters; kNoMID otherwise.
HZN32MID PageTitleMID(HZN32MID deck, uint32_t element, int limit);
