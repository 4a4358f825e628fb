// The built-in pages' entries in the kit's neighbour table.
#pragma once

// Installs the entries this layer answers (history visits and trims, the
// alert inbox of the browser API, the security prompt setting, the deck
// conversion); the browser's start calls it.
void BuiltinInstallKitEntries();
