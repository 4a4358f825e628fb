// The two layout tables of the call screen's pages (full and half width):
// where each button's label stands, and how many pages each holds.
#pragma once

// Places a label from the switch: the first position empty or holding a
// record not lower. `restore` takes the first empty one.
void CallMgr_PlaceLabel(int index, bool ca, bool restore, int page[2], int slot[2]);
// The page counts of both tables from their last rows in use.
void CallMgr_CountPages();
// Empties both layout tables.
void CallMgr_ResetLayout();
// A record loaded from its label file: type flags and the first free places.
void CallMgr_RestoreLabel(int index);
