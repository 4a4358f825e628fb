// The browser kit's porting layer: fills the kit's table of porting calls
// with the handset's services built so far (the record store over its
// area file, the text services) and installs it; the other entries keep
// their defaults.
#pragma once

struct BrowserDevOps;

// Fills the entries this layer provides.
void wctr_FillDevOps(BrowserDevOps* ops);
// Maps the record store's area file and installs the table; 0, or -1 when
// the area file could not be mapped (the area then lives in memory).
int wctr_InstallPortingLayer();
