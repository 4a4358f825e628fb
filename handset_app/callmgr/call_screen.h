// The call screen: the DVRX terminal drawn on the 128 by 128 display
// through the look engine's toolkit (header with the highlighted
// appearance's state, label line, three list entries with their lamp
// icons, scroll bar, time balloon), the screen backgrounds, and the call
// manager's page side that tells the MMI when to redraw.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/callmgr/call_screen_tables.h"

inline constexpr uint16_t kDvrxNoIcon = 239;  // draws nothing
inline constexpr size_t kDvrxHeaderTextBytes = 64;
inline constexpr int kDvrxLabelWidth = 123;     // wider label lines scroll
inline constexpr uint32_t kDvrxScrollTicks = 13;
inline constexpr uint8_t kDvrxKeyTone = 110;

// The choice row of a record in a view (0 call appearances, 1 feature
// buttons; unnamed registration takes its own rows); null for a record
// outside the table or a state no row matches.
const DvrxChoiceRow* lk_DvrxLampRow(int view, int record);
// The lamp icon of a record (kDvrxNoIcon when none).
int lk_DvrxGetLampIcon(int view, int record);
// The UI text id of the header for a record, 0 for a state above 6.
int lk_DvrxStateTextId(int record);
// Writes the header text (UTF-8, 0-terminated, at most size - 1 bytes);
// nothing for a state above 6. The text id, or 0.
int lk_DvrxStateText(int record, char* buffer, size_t size = kDvrxHeaderTextBytes);

// The record on list row k (0..2) for the view's first entry `top` and
// its `count` entries: entry (top + k) modulo count; -1 for no entries.
int lk_DvrxEntryRecord(int view, int top, int k, int count);
// The whole call screen.
void lk_DvrxDrawAppearanceList();
// The time balloon next to list row 0..2.
void lk_DvrxShowTimer(int row, const char* text);
// The background of a look screen id (0..53; others draw nothing), then
// the whole screen refreshed.
void lk_DvrxRefreshScreen(int screenId);
// The network module's status text (while its text flag is clear) and
// its stored entry text into the edit buffer.
void lk_DvrxShowEditText(bool textFlag, const char* status, const char* entry);
// The full information screen of the accessory module.
void lk_DvrxShowInfoScreen();
// Sub states from the switch display, for the highlighted record.
void lk_DvrxUpdateSubStates(int record);
// Key tone 110.
void lk_DvrxKeyTone();

// The label line's sideways scrolling: the text's height, the pixels it
// overflows the line by, the current offset and the visible width.
struct DvrxLabelScroll {
  bool running;
  int height;
  int overflow;
  int position;
  int width;
  char text[3 * 40 + 1];
  uint16_t options;
};
extern DvrxLabelScroll gs_DvrxLabelScroll;
// One step of the label line's scrolling (the 0x360b expiry): 1 while it
// runs, the timer started again; 0 when no label line scrolls.
int lk_DvrxScrollLabelStep();
// The expiry of that timer (MMI_DISP_TIMER) while the call screen is
// shown and the script that drew it still runs: the highlighted row's
// text moves when it is wider than its row, and the label line; 1 when
// the call screen took it, 0 otherwise (a screen opened over it moves its
// own texts). lk_DvrxInstallOutlet puts it into the look's service table.
int lk_DvrxScrollStep();

// Whether the call module shows the call screen (its look flag), which
// gates the time balloon. The default reads the call manager's
// call-screen-shown flag; the call module installs its own.
void lk_DvrxSetShownQuery(bool (*shown)());
// Installs the time balloon (lk_DvrxShowTimer), the width of a text in
// font 4 and the key tones (the Denied feature's tone 110 is
// lk_DvrxKeyTone's) into the front end's outlet, its other entries kept.
void lk_DvrxInstallOutlet();
