#include "handset_app/settings/set0_small.h"

#include <fcntl.h>

#include <cstdio>
#include <cstring>

#include "handset_app/settings/set1eep.h"
#include "handset_app/syslog/syslog.h"
#include "platform/board/dev_io.h"
#include "platform/devices/watchdog_device.h"

uint8_t gv_selected_line = 0;

namespace set0 {

char ga_set_EditText[kEditTextSize];

int set0_CalendarCells(const OrgMonthInfo& info, const uint8_t* day_flags, CalendarCell* cells) {
  uint8_t column = static_cast<uint8_t>(info.first_weekday % 7), row = 0;
  const bool change_month = info.year == 1752 && info.month == 9;
  for (int d = 1; d <= info.days; ++d) {
    CalendarCell& c = cells[d - 1];
    c.column = column;
    c.row = row;
    c.label = static_cast<uint8_t>(change_month && d > 2 ? d + 11 : d);
    c.marked = false;
    if (day_flags != nullptr) {
      const uint8_t* f = day_flags + 4 * (d - 1);
      c.marked = (f[0] | f[1] | f[2] | f[3]) != 0;
    }
    if (++column == 7) column = 0, ++row;
  }
  return info.days;
}

void set0_CalendarLabel(uint8_t label, char out[4]) {
  std::snprintf(out, 4, label < 10 ? " %d" : "%d", label);
}

}  // namespace set0

using namespace set0;

extern "C" {

uint8_t gv_FactoryResetMode = 0;
uint8_t gv_FactoryResetFileStatus = 0;

int set0_CopyPrintableText(char* out, const uint8_t* bytes, int n) {
  int i = 0;
  for (; i < n && bytes[i] >= 0x21 && bytes[i] <= 0x7E; ++i) out[i] = static_cast<char>(bytes[i]);
  out[i] = '\0';
  return i;
}

void set0_CopyEditBufferText(const char* edit_text) {
  std::memset(ga_set_EditText, 0, sizeof ga_set_EditText);
  if (edit_text != nullptr) std::memcpy(ga_set_EditText, edit_text, strnlen(edit_text, kEditTextSize - 1));
}

void set0_ReadSmsParamRecords(int, uint8_t* out) {
  const uint8_t* a = hfd2_30ReadBlockNameInRamImage(kSmspRecord1Block);
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kSmspRecord2Block);
  if (a != nullptr) std::memcpy(out, a, kSmspRecordSize);
  if (b != nullptr) std::memcpy(out + kSmspRecordSize, b, kSmspRecordSize);
}

void set0_SaveSmsParamRecords(int, const uint8_t* in) {
  uint8_t a[kSmspRecordSize], b[kSmspRecordSize];
  std::memcpy(a, in, kSmspRecordSize);
  std::memcpy(b, in + kSmspRecordSize, kSmspRecordSize);
  hfd2_31SaveBlockNameInRamImage(kSmspRecord1Block, a);
  hfd2_31SaveBlockNameInRamImage(kSmspRecord2Block, b);
}

uint8_t set0_ReadLanguageSetting(void) { return *set1_0read_eeprom(set1::kIndexUiLanguage); }

int set0_WatchdogCommand(void) {
  const int fd = plat_open(plat::devices::WatchdogDevice::kNode, O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    orvex_syslog("MMI SETTINGS", 6, "Unable to open /dev/watchdog");
    return 0;
  }
  if (plat_ioctl(fd, kWatchdogCommand, 0) != 0) orvex_syslog("MMI SETTINGS", 6, "ioctl(/dev/watchdog) call failed");
  plat_close(fd);
  return 0;
}

int RefreshSIPReg(void) {
  orvex_syslog("MMI SETTINGS", 6, "%s called", "RefreshSIPReg");
  return 0;
}

int set0_PassValue(int value) { return value; }

void set0_SetTransferSetting(int value) {
  const auto v = static_cast<uint8_t>(value);
  set1_1write_eeprom(19, &v);
}

}  // extern "C"
