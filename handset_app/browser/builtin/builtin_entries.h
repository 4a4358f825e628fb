// The built-in pages' entries in the kit's neighbour table.
#pragma once

struct BrowserNeighbours;

// Fills the entries this layer answers (the history list, the alert
// inbox, the security prompt setting); the browser's start installs them.
void BuiltinFillNeighbours(BrowserNeighbours* neighbours);
