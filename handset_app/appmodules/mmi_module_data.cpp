#include "handset_app/appmodules/mmi_module_data.h"

#include <cstdio>
#include <cstring>

#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"

extern "C" {

uint8_t net1_11AutoLangMatch(uint16_t country_code, uint8_t* preference, uint8_t* language) {
  if (country_code == kNetFreeCountry) return kNetLangNoCountry;
  for (const NetCountryRecord& r : gv_net_CountryTable) {
    if (r.country_code != country_code) continue;
    *preference = r.preference;
    *language = r.language;
    return r.preference == kNetNoPreference ? kNetLangNoPreference : kNetLangMatch;
  }
  return kNetLangNoCountry;
}

uint8_t net1_12ManualIntDialCodeMatch(uint16_t dial_code, uint8_t* preference, uint8_t* language) {
  if (dial_code == kNetFreeCountry) return kNetLangNoDialCode;
  for (const NetCountryRecord& r : gv_net_CountryTable) {
    if (r.dial_code != dial_code) continue;
    *preference = r.preference;
    *language = r.language;
    return r.preference == kNetNoPreference ? kNetLangNoPreference : kNetLangMatch;
  }
  return kNetLangNoDialCode;
}

std::atomic<uint8_t> gv_net_NetworkState{0};
uint8_t net_NoRegistration = 0;
std::atomic<uint32_t> gv_InfraRequest{0};
uint8_t acc_AnswerByte = 0;

uint8_t ga_net_CurrentKey[kNetKeySize];
uint8_t gv_net_CurrentKeyLength;

uint16_t dir_ReadNumber(const char* text) {
  uint32_t n = 0;
  for (; text != nullptr && *text >= '0' && *text <= '9'; ++text) {
    const uint32_t next = n * 10 + static_cast<uint32_t>(*text - '0');
    if (next > 0xFFFF) break;
    n = next;
  }
  return static_cast<uint16_t>(n);
}

std::atomic<uint16_t> gv_dir_EntryCount[2];
std::atomic<uint8_t> gv_dir_SelectedPhonebook{0};
std::atomic<uint8_t> gv_mmi_Ready{1};
std::atomic<uint8_t> gv_dir_ShortcutBlocked{0};
std::atomic<uint16_t> gv_dir_CurrentPosition{0};

std::atomic<uint8_t> gv_net_RegState{0};
std::atomic<uint8_t> gv_net_ScanErrFlag{0};
std::atomic<uint8_t> gv_net_OldEncryptMode{0};
std::atomic<uint8_t> gv_net_NewEncryptMode{0};
uint8_t gv_net_RegIndication = 0;
uint8_t gv_net_State = 0;
uint16_t gv_call_MissedCount = 0;
std::atomic<uint16_t> gv_Mute{0};
uint8_t gv_ind_Type24Step = 0;
uint8_t gv_set_ServiceLedMode = 1;
std::atomic<uint8_t> gv_org_DateFormat{0};
std::atomic<uint8_t> gv_org_TimeFormat{0};
std::atomic<uint8_t> gv_DateFormat{0};
std::atomic<uint8_t> gv_TimeFormat{0};
uint8_t ga_org_DayFlags[kOrgDayFlagBytes];

namespace {

bool Gregorian(int y, int m) { return y > 1752 || (y == 1752 && m > 9); }

bool Leap(int y, int m) {
  if (!Gregorian(y, m) && !(y == 1752 && m == 9)) return y % 4 == 0;
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The day number of a date (Julian or Gregorian by the date).
long DayNumber(int y, int m, int d) {
  const int a = (14 - m) / 12;
  const long yy = y + 4800 - a;
  const int mm = m + 12 * a - 3;
  const long base = d + (153 * mm + 2) / 5 + 365 * yy + yy / 4;
  if (Gregorian(y, m) || (y == 1752 && m == 9 && d >= 14)) return base - yy / 100 + yy / 400 - 32045;
  return base - 32083;
}

}  // namespace

bool org_SetMonthInfo(OrgMonthInfo* info, uint16_t year, uint8_t month) {
  if (info == nullptr || year < 1 || year > 9999 || month < 1 || month > 12) return false;
  static const uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  info->year = year;
  info->month = month;
  info->days = static_cast<uint8_t>(kDays[month - 1] + (month == 2 && Leap(year, month) ? 1 : 0));
  if (year == 1752 && month == 9) info->days = 19;
  // Day number 0 fell on a Monday.
  info->first_weekday = static_cast<uint8_t>((DayNumber(year, month, 1) + 1) % 7);
  return true;
}

uint8_t GetDayOfWeek(uint16_t year, uint8_t month, uint8_t day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12) return 0;
  // Day number 0 fell on a Monday.
  return static_cast<uint8_t>((DayNumber(year, month, day) + 1) % 7);
}

uint8_t GetDaysInMonth(uint16_t year, uint8_t month) {
  OrgMonthInfo info{};
  return org_SetMonthInfo(&info, year, month) ? info.days : 0;
}

uint8_t gv_org_CurrentEntry = 0;
uint8_t gv_org_EntryCount = 0;

}  // extern "C"

namespace {

struct OrgIndexEntry {
  bool used;
  OrgRecord record;
};
// Written and read by the MMI's task only.
OrgIndexEntry g_org_index[kOrgIndexEntries];

constexpr uint8_t kOrgKinds = 4;

}  // namespace

extern "C" {

bool org_StoreRecord(uint8_t position, const OrgRecord* record) {
  if (record == nullptr || position == 0 || position > kOrgIndexEntries || record->kind >= kOrgKinds) return false;
  g_org_index[position - 1] = OrgIndexEntry{true, *record};
  OrgRecord& kept = g_org_index[position - 1].record;
  kept.name[kOrgNameSize - 1] = '\0';
  kept.number[kOrgNumberSize - 1] = '\0';
  if (position > gv_org_EntryCount) gv_org_EntryCount = position;
  return true;
}

bool org_ReadRecord(uint8_t position, OrgRecord* record) {
  if (record == nullptr || position == 0 || position > kOrgIndexEntries || !g_org_index[position - 1].used) return false;
  *record = g_org_index[position - 1].record;
  return true;
}

void org_ClearIndexTable(void) {
  std::memset(g_org_index, 0, sizeof g_org_index);
  gv_org_EntryCount = 0;
  gv_org_CurrentEntry = 0;
}

bool org_CollectScheduleDays(const OrgMonthInfo* month) {
  std::memset(ga_org_DayFlags, 0, sizeof ga_org_DayFlags);
  OrgMonthInfo info{};
  if (month == nullptr || !org_SetMonthInfo(&info, month->year, month->month)) return false;
  for (const OrgIndexEntry& e : g_org_index) {
    const OrgRecord& r = e.record;
    if (!e.used || r.year != info.year || r.month != info.month || r.day < 1 || r.day > 31) continue;
    uint8_t& counter = ga_org_DayFlags[4 * (r.day - 1) + r.kind];
    if (counter < 255) ++counter;
  }
  return true;
}

std::atomic<uint8_t> gv_acc_CardState{0};

uint8_t org_IsSimCardStateA(void) {
  const uint8_t s = gv_acc_CardState.load();
  return s == 0x41 || s == 0xC1 ? 1 : 0;
}
uint8_t org_IsSimCardStateB(void) {
  const uint8_t s = gv_acc_CardState.load();
  return s == 0x42 || s == 0xC2 ? 1 : 0;
}

bool HEE_ReadAlarm(uint8_t n, OrgAlarm* alarm) {
  if (n >= kOrgAlarmCount || alarm == nullptr) return false;
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(kOrgAlarmFirstBlock + n));
  if (b == nullptr) return false;
  *alarm = OrgAlarm{b[0], b[1], b[2], b[3], b[4], b[5]};
  return true;
}

bool HEE_WriteAlarm(uint8_t n, const OrgAlarm* alarm) {
  if (n >= kOrgAlarmCount || alarm == nullptr) return false;
  uint8_t b[kOrgAlarmBlockSize] = {alarm->on, alarm->hour, alarm->minute, alarm->tone, alarm->repeat, alarm->days};
  return hfd2_31SaveBlockNameInRamImage(static_cast<BlockName>(kOrgAlarmFirstBlock + n), b) != nullptr;
}

bool org_AlarmRepeats(const OrgAlarm& alarm) {
  return alarm.repeat == kOrgAlarmEveryDay || (alarm.repeat == kOrgAlarmOnDays && (alarm.days & 0x7F) != 0);
}

void org_FormatStopwatchTime(uint32_t hundredths, uint8_t mode, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  const uint32_t seconds = hundredths / 100;
  if (mode == 1) {
    std::snprintf(out, size, "%02u:%02u:%02u.%02u", seconds / 3600 % 100, seconds / 60 % 60, seconds % 60,
                  hundredths % 100);
  } else {
    std::snprintf(out, size, "%02u:%02u:%02u", seconds / 3600 % 100, seconds / 60 % 60, seconds % 60);
  }
}

void org_InitFormats(uint8_t date_format, uint8_t time_format) {
  gv_org_DateFormat = date_format;
  gv_org_TimeFormat = time_format;
  std::memset(ga_org_DayFlags, 0, sizeof ga_org_DayFlags);
}

SecPasswordCheck gv_sec_PasswordCheck;

void sec_InitPasswordCheck(uint8_t entry_check, uint8_t pin_state) {
  gv_sec_PasswordCheck = {};
  gv_sec_PasswordCheck.entry_check = entry_check;
  gv_sec_PasswordCheck.pin_state = pin_state;
}

std::atomic<uint8_t> sec_RefusalFlag{0};
std::atomic<uint8_t> gv_sec_LockOptions{0};
std::atomic<uint8_t> gv_sec_ConfigAccess{0};

uint8_t sec_LockOptionTick(uint16_t item) {
  static constexpr uint8_t kBits[kSecLockOptionItems] = {0, 1, 3, 4};
  if (item >= kSecLockOptionItems) return 0;
  return static_cast<uint8_t>(gv_sec_LockOptions.load() >> kBits[item] & 1);
}

int GetRemainSimLength(const uint16_t* text, int bytes, int capacity) {
  const int chars = text == nullptr || bytes < 0 ? 0 : bytes / 2;
  bool ascii = true;
  for (int i = 0; i < chars; ++i) ascii = ascii && text[i] < 0x80;
  const int room = ascii ? capacity - chars : (capacity - 2 * chars - 1) / 2;
  tra1_3trace(PID_MMI, "GetRemainSimLength:%d, %d, %d", 2 * chars, capacity, room);
  return room;
}

std::atomic<uint16_t> gv_sub_IntDialCode{0};

std::atomic<uint16_t> gv_wifi_DhcpFlag{1};

}  // extern "C"
