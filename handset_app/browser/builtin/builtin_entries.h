// The built-in pages' entries in the kit's neighbour table.
#pragma once

// Installs the entries this layer answers (history visits and trims, the
// alert inbox of the browser API, the security prompt setting, the deck
// conversion); the browser's start calls it.
void BuiltinInstallKitEntries();

// The browser's version text.
inline constexpr char ClientVersion[] = "1.0";

// `ClientVersion` copied into the browser's 40-byte version buffer.
const char* BrowserVersionText();
