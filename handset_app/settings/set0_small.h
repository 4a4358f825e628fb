// The idle calendar's month grid and the small functions of the settings
// module: printable copies, the short-message parameter records, the
// watchdog command and the transfer setting.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/eep/hfd/hfd_store.h"

// The line (1 or 2) the settings screens act on; the SMS module's
// mailbox reads it too.
extern uint8_t gv_selected_line;

namespace set0 {

inline constexpr BlockName kSmspRecord1Block = eep::block::HEE_SETTINGS_SMSP_RECORD_1;
inline constexpr BlockName kSmspRecord2Block = eep::block::HEE_SETTINGS_SMSP_RECORD_2;
inline constexpr size_t kSmspRecordSize = 28;
inline constexpr unsigned long kWatchdogCommand = 0x5781;
inline constexpr int kEditTextSize = 97;

// The grid's geometry on the screen.
inline constexpr int kGridX = 37, kGridY = 56, kCellWidth = 13, kCellHeight = 9;

// One day's cell: its place in the grid and the number written there.
struct CalendarCell {
  uint8_t column;  // 0 Sunday .. 6 Saturday
  uint8_t row;
  uint8_t label;   // the day number shown
  bool marked;     // the organiser has an entry that day
};

// The cells of the month of `info`, one per day (info.days of them),
// with the organiser's day flags (four bytes a day, may be null). In
// September 1752 the days after the 2nd show d + 11.
int set0_CalendarCells(const OrgMonthInfo& info, const uint8_t* day_flags, CalendarCell* cells);
// The text of a day number: " %d" below 10, else "%d".
void set0_CalendarLabel(uint8_t label, char out[4]);

// The text edited last, copied by set0_CopyEditBufferText.
extern char ga_set_EditText[kEditTextSize];

}  // namespace set0

extern "C" {

// 0xFF while the handset is in factory-reset mode, else 0; the messaging
// library and the call manager read it.
extern uint8_t gv_FactoryResetMode;
// 1 when a file deletion of the factory reset failed (the MMS folders'
// deletes set it too).
extern uint8_t gv_FactoryResetFileStatus;

// Copies at most n printable characters (0x21..0x7E), stopping at the
// first other byte, and terminates `out`; the number copied.
int set0_CopyPrintableText(char* out, const uint8_t* bytes, int n);
// The edit buffer's first slot (up to 96 characters) into ga_set_EditText.
void set0_CopyEditBufferText(const char* edit_text);
void set0_ReadSmsParamRecords(int ignored, uint8_t* out);
void set0_SaveSmsParamRecords(int ignored, const uint8_t* in);
uint8_t set0_ReadLanguageSetting(void);
int set0_WatchdogCommand(void);
int RefreshSIPReg(void);
int set0_PassValue(int value);
void set0_SetTransferSetting(int value);

}  // extern "C"
