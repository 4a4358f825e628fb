// The item records of the menu scripts: their kinds, the walks through
// them, and the item table of a menu built from them; shared by the menu
// opcodes, the menu stack and the menu previews.
#pragma once

#include <cstdint>

#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/core/lk_mcc_record.h"
#include "handset_app/MMI/look/srce/lk_menu.h"

namespace lk_menu {

inline bool IsFamilyStart(uint8_t op) { return op == MCC_NAVIGSA || op == MCC_INAVIGSA || op == MCC_ENAVIGSA; }
inline bool IsFamilyEnd(uint8_t op) { return op == MCC_NAVIGEA || op == MCC_INAVIGEA || op == MCC_ENAVIGEA; }
inline bool IsMenuItem(uint8_t op) { return op >= MCC_NAVIGSA && op <= MCC_ENAVIGEA; }
inline bool IsListItem(uint8_t op) { return op == MCC_NAVIGSD || op == MCC_ENAVIGSD || op == MCC_INAVIGSD; }
inline bool IsChoiceItem(uint8_t op) { return op >= MCC_ENAVIGSA && op <= MCC_ENAVIGEA; }
inline bool IsIndexItem(uint8_t op) { return op >= MCC_INAVIGSA && op <= MCC_INAVIGEA; }

// Places the highlight on item n: rows 0 to 4 for items below 5, row 4 above.
void PlaceHighlight(LkMenuLevel& l, uint16_t n);
// The module's if entry on an item record.
uint8_t AskModule(const MccRecord* r);
// The item texts, operation numbers and (below the main menu, whose page
// has its own) value ids of a static menu's item records; an item's value
// id is att3 of its record.
void BuildItemTexts(const MccRecord* first, uint8_t count, uint16_t flags, uint8_t level);
// The item records that follow a menu record: up to the first end record,
// within the script.
uint8_t CountFamily(const MccRecord* first);
// Of the `count` item records from `first`, those shown: the trailing
// items flagged LK_ITEM_WHILE_MODULE whose module answers 0 left out.
uint8_t ShownFamily(const MccRecord* first, uint8_t count);
// An item record's text: its module's (LK_ITEM_MODULE_TEXT) or its UI text.
const char* ItemRecordText(const MccRecord* r);
// The nearest record with `opcode` at or before `from`, within its script.
const MccRecord* WalkBack(const MccRecord* from, uint8_t opcode);

// Previews: an item of module set with operation 18, 37 or 40 previews an
// alert while highlighted (6 a light pattern).
bool IsPreviewItem(const MccRecord* r);
// The preview of the item on the highlighted row.
void Preview(const MccRecord* r, uint8_t row);
// The alert previews' timers and the melody stopped.
void StopPreviews();

}  // namespace lk_menu
