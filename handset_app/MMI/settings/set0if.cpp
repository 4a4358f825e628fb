// The settings module's entries: init, requests, answers, indications and
// condition tests.
#include "handset_app/MMI/settings/set0if.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk1disp.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/look/srce/lk8_mcc_services.h"
#include "handset_app/MMI/look/srce/lk_datetime.h"
#include "handset_app/MMI/look/srce/lk_idle.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/mbox/mbox_headers.h"
#include "handset_app/MMI/settings/set0_messages.h"
#include "handset_app/MMI/settings/set0_task.h"
#include "handset_app/MMI/settings/set_neighbours.h"
#include "libtessan/mmsctr/srce/settings/mms4eep.h"
#include "handset_app/PROT/spv/wifi/wifi_profile.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/hw/date/clk_date.h"
#include "handset_app/hw/devinfo.h"
#include "handset_app/hw/hau/hau.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/settings/set0_wifi.h"
#include "handset_app/settings/set1eep.h"
#include "handset_app/syslog/syslog.h"
#include "handset_app/trace/trace.h"

// The state that the four entries share: answers write it, requests build messages from it, and
// tests compare it with their operand, some refreshing it on the way. set0_0init resets only part
// of it, so a new field needs its own line there if it must not outlive an init.
SetModuleData gs_set{};
// 0 stands for success. Test 75 reports a good reset only while this and gv_FactoryResetFileStatus
// are both 0, and set0_0init leaves it untouched.
uint8_t gv_FactoryResetStatus = 0;

namespace {

constexpr const char* kIdent = "MMI SETTINGS";
constexpr int kLogLevel = 5;
constexpr uint8_t kIndexCopy31 = 31;

namespace blk = eep::block;

// ---- Reading ------------------------------------------------------------------

uint8_t Index(uint8_t n) { return *set1_0read_eeprom(n); }
// Reads the stored setting and keeps the value in gs_set.copy[n], so a test that goes through here
// also changes state. Tests 7, 8 and 50 look at that array, so the order in which tests run can
// matter.
uint8_t IndexCopy(uint8_t n) {
  gs_set.copy[n] = Index(n);
  return gs_set.copy[n];
}
// A block that cannot be read counts as 0, so a test against operand 0 then holds. The offset is
// not checked here and must lie inside the block.
uint8_t BlockByte(BlockName block, size_t offset) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
  return b != nullptr ? b[offset] : 0;
}
// Two-byte values are stored high byte first: bytes 0x01, 0x02 give 0x0102, which is 258. Reading
// byte by byte also allows odd offsets, as tests 91 and 92 use. The block must hold offset + 1 as
// well.
uint16_t BlockBe16(BlockName block, size_t offset) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
  return b != nullptr ? static_cast<uint16_t>(b[offset] << 8 | b[offset + 1]) : 0;
}
// Tests that compare with this ignore the operand's high byte, so 0x0105 matches a stored 5. Tests
// that compare with the whole operand never match a byte once the operand exceeds 255.
uint8_t Low(uint16_t v) { return static_cast<uint8_t>(v & 0xFF); }

const char* FirstSlot() { return set_FirstSlot(); }

// ---- Requests ---------------------------------------------------------------------

template <typename T>
T* NewMessage() {
  // T must begin with the RtkMessage header, because zeroing starts right behind it. The header
  // keeps whatever RtkGetMemory left there, while a payload field the caller does not set goes out
  // as 0. Null when no memory is left.
  void* block = RtkGetMemory(sizeof(T));
  if (block == nullptr) return nullptr;
  std::memset(static_cast<uint8_t*>(block) + sizeof(RtkMessage), 0, sizeof(T) - sizeof(RtkMessage));
  return static_cast<T*>(block);
}

// Takes over the message: once the send succeeds it is no longer the caller's, and a refused one
// is released here. Callers must not touch it afterwards. Null is accepted and dropped, which lets
// a caller guard only the filling of fields and then call this in either case.
template <typename T>
void Send(T* m, uint8_t to, RtkMessageId id) {
  if (m == nullptr) return;
  if (Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, to), id, m) != RtkOk) RtkReleaseMemory(m);
}

void SendEmpty(uint8_t to, RtkMessageId id) { Send(NewMessage<SetHeaderOnlyReq>(), to, id); }

void SendByte(uint8_t to, RtkMessageId id, uint8_t value) {
  auto* m = NewMessage<SetByteReq>();
  if (m != nullptr) m->value = value;
  Send(m, to, id);
}

// Day/month/year from the date text and hour:minute from the time text.
PackedDateTime DateTimeOfTexts() {
  // The copies are needed twice over: strtok_r overwrites the separators, which would damage the
  // texts in gs_set, and the extra zero byte ends a text that fills its whole field.
  char date[kSetDateTextSize + 1] = {};
  char time[kSetTimeTextSize + 1] = {};
  std::memcpy(date, gs_set.date_text, kSetDateTextSize);
  std::memcpy(time, gs_set.time_text, kSetTimeTextSize);
  // A part the text lacks stays 0. "05/11/2024" and "09:30" give day 5, month 11, year 2024, hour
  // 9, minute 30; two empty texts give five zeros.
  int day = 0, month = 0, year = 0, hour = 0, minute = 0;
  char* save = nullptr;
  char* t = strtok_r(date, "/", &save);
  if (t != nullptr) day = std::atoi(t);
  t = strtok_r(nullptr, "/", &save);
  if (t != nullptr) month = std::atoi(t);
  t = strtok_r(nullptr, "/", &save);
  if (t != nullptr) year = std::atoi(t);
  save = nullptr;
  t = strtok_r(time, ":", &save);
  if (t != nullptr) hour = std::atoi(t);
  t = strtok_r(nullptr, ":", &save);
  if (t != nullptr) minute = std::atoi(t);
  return clk_Make(static_cast<uint32_t>(year), static_cast<uint32_t>(month), static_cast<uint32_t>(day),
                  static_cast<uint32_t>(hour), static_cast<uint32_t>(minute));
}

// Takes only hour and minute from alarm_time_text. The fixed 4095, 15 and 0 in the year, month and
// day places cannot form a calendar date, so the packed value names no particular day.
PackedDateTime DailyAlarm() {
  char time[kSetTimeTextSize + 1] = {};
  std::memcpy(time, gs_set.alarm_time_text, kSetTimeTextSize);
  int hour = 0, minute = 0;
  char* save = nullptr;
  char* t = strtok_r(time, ":", &save);
  if (t != nullptr) hour = std::atoi(t);
  t = strtok_r(nullptr, ":", &save);
  if (t != nullptr) minute = std::atoi(t);
  return clk_Make(4095, 15, 0, static_cast<uint32_t>(hour), static_cast<uint32_t>(minute));
}

// Codes 0 to 5 pick their own table entry and higher ones share entry 5, so code 9 gives the same
// duration as code 5 and the index never leaves that range.
uint32_t BacklightDuration(uint8_t code) { return code < 6 ? kSetBacklightMs[code] : kSetBacklightMs[5]; }

// ---- Answers ---------------------------------------------------------------------

void FormatNow(char* date, size_t date_size, char* time, size_t time_size) {
  char d[kLkDateTimeTextSize] = {};
  char t[kLkDateTimeTextSize] = {};
  lk_FormatDate(d, nullptr, kLkDateAsSet);
  lk_FormatTime(t, nullptr, kLkClockAsSet, 0);
  std::snprintf(date, date_size, "%s", d);
  std::snprintf(time, time_size, "%s", t);
}

void RefreshDisplayTexts() { FormatNow(gs_set.date_display, sizeof gs_set.date_display, gs_set.time_display, sizeof gs_set.time_display); }

void TimeDateAnswer(const RtkMessage* m, uint16_t att3) {
  PackedDateTime v = 0;
  // The packed value starts at byte 8 of the message. It is copied out rather than read through a
  // cast pointer, so its alignment does not matter. Operands 1 and 2 do not use it.
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(m) + 8, sizeof v);
  const int day = static_cast<int>(clk_Day(v)), month = static_cast<int>(clk_Month(v));
  const int year = static_cast<int>(clk_Year(v)), hour = static_cast<int>(clk_Hour(v));
  const int minute = static_cast<int>(clk_Minute(v));
  switch (att3) {
    // Stores the clock's own reading, not the value carried by the answer, which only triggers the
    // update.
    case 1: {
      RtcDateRecord d{};
      RtcTimeRecord t{};
      RtcGetTimeAndDate(&t, &d);
      gs_set.stored_date_time = clk_Make(d.year, d.month, d.day, t.hour, t.minute);
      return;
    }
    // Clearing first leaves no characters of an older, longer text behind the new terminator. The
    // edit texts and the display texts then both come from FormatNow.
    case 2:
      std::memset(gs_set.date_text, 0, sizeof gs_set.date_text);
      std::memset(gs_set.time_text, 0, sizeof gs_set.time_text);
      FormatNow(gs_set.date_text, sizeof gs_set.date_text, gs_set.time_text, sizeof gs_set.time_text);
      RefreshDisplayTexts();
      return;
    // The remainder by 100 holds each number to two digits, so the text is five characters long: 7
    // and 5 give "07:05". DailyAlarm later parses this same field.
    case 3:
      std::snprintf(gs_set.alarm_time_text, sizeof gs_set.alarm_time_text, "%02d:%02d", hour % 100, minute % 100);
      return;
    // Shows the answered moment instead of storing it: weekday name, date and time are joined and
    // put into the edit buffer, whose former content set_Show discards. The time record takes the
    // minute before the hour, so keep that order in the initialiser.
    case 4: {
      RtcDateRecord d{static_cast<uint16_t>(year), static_cast<uint8_t>(month), static_cast<uint8_t>(day),
                      lk_DayOfWeek(static_cast<uint16_t>(year), static_cast<uint8_t>(month), static_cast<uint8_t>(day))};
      RtcTimeRecord t{0, static_cast<uint8_t>(minute), static_cast<uint8_t>(hour), 0, 0};
      char dt[kLkDateTimeTextSize] = {};
      char tt[kLkDateTimeTextSize] = {};
      lk_FormatDate(dt, &d, kLkDateAsSet);
      lk_FormatTime(tt, &t, kLkClockAsSet, 0);
      char joined[2 * kLkDateTimeTextSize + 8];
      std::snprintf(joined, sizeof joined, "%s %s %s", lk_GetDayName(d.day_of_week), dt, tt);
      set_Show(joined);
      return;
    }
    // Any other operand writes the answered value in the fixed layout that DateTimeOfTexts reads
    // back, such as "05/11/2024" and "09:30". The display texts are refreshed separately through
    // FormatNow and do not use the answered value.
    default:
      std::snprintf(gs_set.date_text, sizeof gs_set.date_text, "%02d/%02d/%04d", day % 100, month % 100, year % 10000);
      std::snprintf(gs_set.time_text, sizeof gs_set.time_text, "%02d:%02d", hour % 100, minute % 100);
      RefreshDisplayTexts();
      return;
  }
}

// Rows follow request numbers 8 to 11 in order, and column 0 is the confirmation, column 1 the
// error. A refused request 10 therefore logs row 2, column 1. A new row has to keep this
// numbering.
const char* const kProvAnswers[][2] = {
    {"Received APPI_SET_ORVEX_USB_CONFIG_CNF from PROV", "Received APPI_SET_ORVEX_USB_CONFIG_ERR from PROV"},
    {"Received APPI_SET_ORVEX_USB_BACKUP_DATA_CNF from PROV", "Received APPI_SET_ORVEX_USB_BACKUP_DATA_ERR from PROV"},
    {"Received APPI_SET_ORVEX_USB_RESTORE_DATA_CNF from PROV", "Received APPI_SET_ORVEX_USB_RESTORE_DATA_ERR from PROV"},
    {"Received APPI_SET_ORVEX_CHECK_USB_CNF from PROV", "Received APPI_SET_ORVEX_CHECK_USB_ERR from PROV"},
};

// ---- Tests ------------------------------------------------------------------------

// The file name of the display list's current item ends in ".imy".
bool SelectedIsImy() {
  const uint16_t i = GetSelectedIndex();
  // The index is checked against the list before use, as the selection may not point at an item;
  // an empty list gives false.
  if (DspList.items == nullptr || i >= DspList.count) return false;
  const char* name = DspList.items[i].text1;
  if (name == nullptr) return false;
  const size_t n = std::strlen(name);
  // The length check keeps name + n - 4 from pointing before the start of the name. Letter case is
  // ignored, so "Tune.IMY" counts too.
  return n >= 4 && strcasecmp(name + n - 4, ".imy") == 0;
}

bool TextLongOrEmpty(uint16_t kind) {
  // A kind outside the table is reported as a bad text. The bound is a byte count, so it equals
  // the number of limits only as long as each entry is one byte wide.
  if (kind >= sizeof kSetTextLimits) return true;
  const size_t n = std::strlen(FirstSlot());
  // The limit itself is still accepted: with a limit of 8, a text of 8 characters gives false and
  // one of 9 gives true.
  return n == 0 || n > kSetTextLimits[kind];
}

bool TimesEqual() {
  // Compares at most kSetTimeTextSize characters, so neither field needs a terminator when full.
  // Two empty texts, as set0_0init leaves them, are equal.
  return std::strncmp(gs_set.time_text, gs_set.compare_time_text, kSetTimeTextSize) == 0;
}

// The remainder keeps the choice within three blocks, which must have consecutive numbers from
// HEE_PROFILE_1 on. Profile 4 lands on the same block as profile 1.
BlockName ProfileBlock() { return static_cast<BlockName>(eep::block::HEE_PROFILE_1 + (gs_set.profile % 3)); }

uint16_t ProfileIpBe16(size_t offset) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(blk::HEE_ORVEX_OTHER_PROF_INFO);
  if (b == nullptr) return 0;
  // The block holds three records of 376 bytes one after another. Profile 2 with offset 81 reads
  // bytes 833 and 834, since 2 * 376 + 81 = 833.
  const size_t at = static_cast<size_t>(gs_set.profile % 3) * 376 + offset;
  return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

// Evaluates the test numbered in v_attrib2 with v_attrib3 as operand; nonzero means it holds.
// Several cases refresh fields of gs_set that later tests read, so this is not a pure query. Cases
// that turn a run of test numbers into an index by arithmetic depend on that run staying
// consecutive.
uint8_t Test(const MccRecord* r) {
  const uint16_t a = r->v_attrib3;
  const uint8_t lo = Low(a);
  const uint16_t t = r->v_attrib2;
  switch (t) {
    // Tests 1 to 4 read settings 12 to 15.
    case 1: case 2: case 3: case 4: return IndexCopy(static_cast<uint8_t>(11 + t)) == lo;
    // Also leaves the value in copy16b, which test 69 compares without reading the setting again.
    case 5: {
      const uint8_t v = Index(16);
      gs_set.copy[16] = v;
      gs_set.copy16b = v;
      return v == a;
    }
    // Evaluating this has an effect even when it fails: the current mode is copied and marked as
    // seen.
    case 6:
      gs_set.reg_light_copy = gs_set.reg_light_mode;
      gs_set.reg_light_seen = 1;
      return gs_set.reg_light_mode == a;
    // This test and the next use the copy alone and do not read the stored setting.
    case 7: return gs_set.copy[31] == lo;
    case 8: return gs_set.copy[32] == lo;
    case 9: return IndexCopy(20) == lo;
    case 10: return IndexCopy(21) == lo;
    case 11: case 12: return IndexCopy(19) == a;
    case 13: return IndexCopy(27) == lo;
    case 14: return IndexCopy(28) == lo;
    case 15: return Index(29) == a;
    case 16: return gs_set.date_entry_byte == lo;
    case 17: return IndexCopy(6) == lo;
    case 18: return IndexCopy(7) == lo;
    // Tests 19 to 22 read settings 22 to 25.
    case 19: case 20: case 21: case 22: return IndexCopy(static_cast<uint8_t>(t + 3)) == lo;
    case 23: return cal_IsAnyCallActive(5) != 0 || cal_IsAnyCallActive(8) != 0;
    // Operand 1 asks for equal times and operand 0 for different ones. With text_compare at 0
    // neither holds.
    case 24: return gs_set.text_compare != 0 && (TimesEqual() ? 1 : 0) == lo;
    case 25: return gs_set.text_compare == lo;
    // Gives way to test 24: where that one would hold for the same operand, this returns 0, and
    // only otherwise does the pending battery information decide.
    case 26:
      if (gs_set.text_compare != 0 && (TimesEqual() ? 1 : 0) == lo) return 0;
      return lk_IsBatteryInfoPending();
    case 27: return gs_set.second_time_flag == lo;
    case 28: return gs_set.third_time_flag == lo;
    case 29: return Index(2) == lo;
    case 30: return Index(0) == lo;
    case 31: return Index(1) == lo;
    case 32: return Index(10) == lo;
    case 33: {
      const uint8_t v = Index(17);
      gs_set.copy[17] = v;
      return v == lo;
    }
    case 34: (void)Index(11); return 1;
    case 36: case 37: case 38: return BlockByte(blk::HEE_SET_SMS_ALERT, t - 36u) == a;
    case 39: return *mms4_0read_eeprom(3) == a;
    case 40: return *mms4_0read_eeprom(2) == a;
    case 41: return *mms4_0read_eeprom(1) == a;
    case 42: return mmi_quiet_mode_onoff.load() == lo;
    case 43: return IndexCopy(7) == a;
    case 44: return gs_set.idle_image == a;
    case 45: return lk_GetKeyHeldFlag() == 1;
    // The mask 0x1C covers bits 2 to 4, so 0x08 holds and 0x03 does not. The byte read is also
    // kept in gs_set.
    case 47:
      gs_set.bitfield0f06_byte2 = BlockByte(blk::HEE_SETTINGS_BITFIELD, 2);
      return (gs_set.bitfield0f06_byte2 & 0x1C) != 0;
    case 48: return gs_set.idle_image == kSetIdleStyleCalendar;
    // The operand is a bit mask here: one shared bit is enough, and operand 0 never holds. The
    // read refreshes copy[33], against which test 50 compares the stored value, so running this
    // first makes that comparison equal until one of them changes.
    case 49: return (IndexCopy(33) & lo) != 0;
    case 50: return Index(33) == gs_set.copy[33];
    case 51: {
      const uint8_t v = IndexCopy(7);
      return v == 1 || v == 2;
    }
    case 52: return SelectedIsImy();
    // Tests 53 to 55 read settings 34 to 36.
    case 53: case 54: case 55: return Index(static_cast<uint8_t>(t - 19)) == lo;
    // Tests 56 to 61 read bytes 16 to 21 of the block.
    case 56: case 57: case 58: case 59: case 60: case 61:
      return BlockByte(blk::HEE_SETTINGS_SIP_MY_PORT, t - 40u) == a;
    case 62: return BlockBe16(blk::HEE_NETWORK_DHCP, 0) == a;
    case 63: return BlockBe16(blk::HEE_NETWORK_PROVISION, 0) == a;
    case 64: return BlockBe16(blk::HEE_UPGRADE_DIGITAL_SIGNATURE, 0) == a;
    case 65: return BlockByte(blk::HEE_SETTINGS_LCD, 4) == a;
    // The slot must be checked first, because it is added to a block number and a larger one would
    // name an unrelated block. A slot out of range fails for each operand.
    case 66:
      return gs_set.ssid_slot < set0::kSsidSlots &&
             BlockByte(static_cast<BlockName>(set0::kSsidSlotBlock + gs_set.ssid_slot), set0::kSlotKind) == a;
    // A nonzero first SSID byte means the slot has a name. Only the first slot is examined,
    // whatever ssid_slot holds.
    case 67: return (BlockByte(set0::kSsidSlotBlock, set0::kSlotSsid) != 0 ? 1 : 0) == a;
    // Only operands 0 and 1 are compared; a higher one holds without reading the block.
    case 68:
      if (a == 0) return BlockBe16(blk::HEE_UPGRADE_PROTOCOL, 0) == 0;
      if (a == 1) return BlockBe16(blk::HEE_UPGRADE_PROTOCOL, 0) == 1;
      return 1;
    case 69: return gs_set.copy16b == a;
    case 70: return gs_set.new_wep_key == a;
    // Isolates bit 6, so 0x40 gives 1 and 0x3F gives 0. Operands above 1 hold regardless.
    case 71: {
      const uint8_t bit = BlockByte(blk::HEE_SETTINGS_BITFIELD2, 0) >> 6 & 1;
      if (a == 0) return bit == 0;
      if (a == 1) return bit == 1;
      return 1;
    }
    case 72: return lk_IsInCall() == 1;
    case 73: return FirstSlot()[0] == '\0';
    // Operand 5 does not ask for bit 5 but whether no bit is set at all. Operands 0 to 4, 6 and 7
    // test their own bit, and from 8 on the answer is 0.
    case 74:
      if (a == 5) return gs_set.check_bits == 0;
      if (a >= 32) return 0;
      return a < 8 && (gs_set.check_bits >> a & 1) != 0;
    case 75: {
      const bool ok = gv_FactoryResetStatus == 0 && gv_FactoryResetFileStatus == 0;
      std::printf("\n========== FACTORY RESET %s ==========\ngv_FactoryResetStatus : 0x%x\n gv_FactoryResetFileStatus : 0x%x\n",
                  ok ? "SUCCESS" : "FAIL", gv_FactoryResetStatus, gv_FactoryResetFileStatus);
      return ok;
    }
    case 77: case 78: case 79: case 80: case 81: case 82: case 83:
      return BlockByte(blk::HEE_SETTINGS_WIFI_PARAM, t - 77u) == a;
    case 84: return gs_set.option251 == a;
    // The table counts only when the read returns 1; otherwise the test fails even for operand 0.
    case 85: {
      uint8_t table[DEVINFO_TABLE_SIZE] = {};
      if (devinfo_ReadVersionTable(table) != 1) return 0;
      return table[11] == a;
    }
    case 86: return gs_set.option258 == a;
    case 87: return hacd_GetAccessoryFlag(2) == 1;
    case 88: return BlockBe16(blk::HEE_ORVEX_CALL_SETTINGS, 6) == a;
    case 89: return BlockByte(blk::HEE_ORVEX_SCREEN_SETTINGS, 2) == a;
    case 90: return BlockByte(blk::HEE_ORVEX_SCREEN_SETTINGS, 3) == a;
    case 91: return BlockBe16(blk::HEE_ORVEX_SOUND_SETTINGS, 1) == a;
    case 92: return BlockBe16(blk::HEE_ORVEX_SOUND_SETTINGS, 3) == a;
    // Tests 93 to 96 read the two-byte values at offsets 0, 2, 4 and 6.
    case 93: case 94: case 95: case 96: return BlockBe16(blk::HEE_ORVEX_APP_SETTINGS, 2u * (t - 93u)) == a;
    case 97: return gs_set.task280 == a;
    case 98: return BlockBe16(blk::HEE_ORVEX_ADV_SETTINGS, 650) == a;
    case 99: return BlockBe16(blk::HEE_ORVEX_ADV_SETTINGS, 652) == a;
    case 100: return BlockByte(blk::HEE_ORVEX_ADV_SETTINGS, 642) == a;
    case 101: return BlockByte(blk::HEE_ORVEX_ADV_SETTINGS, 643) == a;
    case 102: return BlockByte(blk::HEE_ORVEX_ADV_SETTINGS, 654) == a;
    // From here to test 107 the offsets come from WifiProfileRecord, so its layout must match the
    // stored block byte for byte. Moving a field changes what these tests read.
    case 103: return BlockBe16(ProfileBlock(), offsetof(WifiProfileRecord, wmm)) == a;
    case 104: return BlockBe16(ProfileBlock(), offsetof(WifiProfileRecord, power_save)) == a;
    case 105: return BlockBe16(ProfileBlock(), offsetof(WifiProfileRecord, security)) == a;
    case 106: return BlockBe16(ProfileBlock(), offsetof(WifiProfileRecord, encryption)) == a;
    case 107: return BlockBe16(ProfileBlock(), offsetof(WifiProfileRecord, eap_type)) == a;
    case 108: return ProfileIpBe16(81) == a;
    case 109: return TextLongOrEmpty(a);
    case 110: return gv_sec_ConfigAccess.load() == kSetAccessFull;
    case 111: return BlockByte(blk::HEE_ORVEX_BR_SETTINGS, 640) == a;
    case 112: return gs_set.usb_mode == a;
    case 113: return BlockByte(blk::HEE_ORVEX_ADV_SETTINGS, 676) == a;
    // Ignores the operand. It holds after init and fails once a refused USB start has stored a
    // nonzero cause in set0_2rp.
    case 114: return gs_set.usb_start_cause == 0;
    case 115: return prov_UsbCablePresent() == static_cast<int>(a);
    case 116: return BlockBe16(blk::HEE_ORVEX_CALL_SETTINGS, 8) == a;
    case 117: return BlockBe16(blk::HEE_ORVEX_CALL_SETTINGS, 10) == a;
    case 118: return gs_set.net_byte == a;
    case 119: return BlockByte(blk::HEE_ORVEX_CALL_SETTINGS, 13) == a;
    case 120: return gs_set.cert_slot == a;
    case 121: return BlockBe16(blk::HEE_ORVEX_OTHER_SCRIPT_PARAM, 6) == a;
    case 122: return BlockByte(ProfileBlock(), 261) == a;
    case 123: return BlockBe16(ProfileBlock(), 81) == 1;
    case 124: return BlockByte(blk::HEE_SETTINGS_LCD, 0) >= kMboxWallpaperFirstSlot;
    // A number without a case, such as 35, 46 or 76, counts as holding.
    default: return 1;
  }
}

}  // namespace

// Sets the starting values in memory only; no stored setting is read here. The live values follow
// through the hook that set_BindModule registers.
void set0_0init() {
  upv2_0SpvTrace("\tSET - Execute set0_0init");
  gs_set.backlight_code = 0;
  gs_set.text_compare = 0;
  gs_set.copy[17] = 0;
  mmi_quiet_mode_onoff = 0;
  gv_selected_line = 0;
  set1::gv_set_BackupPending = 0;
  gs_set.usb_start_cause = 0;
  gs_set.profile_choice = 0;
  gs_set.language_to_save = 0;
  // Lets test 7 hold for operand 1 until the copy is changed.
  gs_set.copy[kIndexCopy31] = 1;
  gs_set.light_flag = 1;
  gv_set_NetworkChanged = 0;
  std::memset(gs_set.date_text, 0, sizeof gs_set.date_text);
  std::memset(gs_set.date_display, 0, sizeof gs_set.date_display);
  std::memset(gs_set.time_display, 0, sizeof gs_set.time_display);
  std::memset(gs_set.time_text, 0, sizeof gs_set.time_text);
  std::memset(gs_set.compare_time_text, 0, sizeof gs_set.compare_time_text);
  std::memset(gs_set.alarm_time_text, 0, sizeof gs_set.alarm_time_text);
  std::memset(gs_set.buffer63, 0, sizeof gs_set.buffer63);
  std::memset(gs_set.buffer65, 0, sizeof gs_set.buffer65);
}

// Sends the request numbered in v_attrib2, with v_attrib3 as operand where one is used. Nothing
// waits for a reply: answers come in through set0_2rp, which uses the same numbers. A number
// without a case does nothing, and a message that finds no memory is dropped.
void set0_1bs(const MccRecord* r) {
  upv2_0SpvTrace("\tSET - Execute set0_1bs");
  const uint16_t a = r->v_attrib3;
  switch (r->v_attrib2) {
    case 0: {
      auto* m = NewMessage<SetMainLightReq>();
      if (m != nullptr) {
        m->light.duration_ms = BacklightDuration(gs_set.backlight_code);
        m->light.zero = 0;
        m->light.flag = 1;
      }
      Send(m, PID_CYC, MOBI_CYC_ACTIVE_MAINLIGHT_REQ);
      return;
    }
    case 1: SendEmpty(PID_CYC, MOBI_CYC_DEACTIVE_MAINLIGHT_REQ); return;
    case 2: SendEmpty(PID_CLK, MOBI_CLK_TIME_DATE_REQ); return;
    case 3: {
      auto* m = NewMessage<SetClockSetupReq>();
      if (m != nullptr) m->date_time = DateTimeOfTexts();
      Send(m, PID_CLK, MOBI_CLK_TIME_DATE_SETUP_REQ);
      return;
    }
    case 4: {
      auto* m = NewMessage<SetSaveLanguageReq>();
      if (m != nullptr) {
        m->one = 1;
        m->code = gs_set.language_to_save;
      }
      Send(m, PID_SPP, APPI_PAP_SAVE_LANGUAGE_REQ);
      return;
    }
    case 5:
      SendEmpty(PID_PROV, APPI_SET_ORVEX_RESTORE_DATA_REQ);
      orvex_syslog(kIdent, kLogLevel, "Sent APPI_SET_ORVEX_RESTORE_DATA_REQ to PROV");
      return;
    case 6:
      SendByte(PID_PROV, APPI_SET_ORVEX_BACKUP_DATA_REQ, Low(a));
      orvex_syslog(kIdent, kLogLevel, "Sent APPI_SET_ORVEX_BACKUP_DATA_REQ to PROV");
      return;
    case 7:
      SendByte(PID_PROV, APPI_SET_ORVEX_USB_START_REQ, Low(a));
      orvex_syslog(kIdent, kLogLevel, "Sent APPI_SET_ORVEX_USB_START_REQ to PROV (Type = %d)", a);
      return;
    case 8:
      SendEmpty(PID_PROV, APPI_SET_ORVEX_USB_CONFIG_REQ);
      orvex_syslog(kIdent, kLogLevel, "Sent APPI_SET_ORVEX_USB_CONFIG_REQ to PROV");
      return;
    case 9:
      SendEmpty(PID_PROV, APPI_SET_ORVEX_USB_BACKUP_DATA_REQ);
      orvex_syslog(kIdent, kLogLevel, "Sent APPI_SET_ORVEX_USB_BACKUP_DATA_REQ to PROV");
      return;
    case 10:
      SendEmpty(PID_PROV, APPI_SET_ORVEX_USB_RESTORE_DATA_REQ);
      orvex_syslog(kIdent, kLogLevel, "Sent APPI_SET_ORVEX_USB_RESTORE_DATA_REQ to PROV");
      return;
    case 11:
      SendByte(PID_PROV, APPI_SET_ORVEX_CHECK_USB_REQ, Low(a));
      orvex_syslog(kIdent, kLogLevel, "Sent APPI_SET_ORVEX_CHECK_USB_REQ to PROV (Reason = %d)", a);
      return;
    // Sets the alarm for the date and time in date_text and time_text, whereas request 18 uses
    // alarm_time_text and no real date.
    case 12: {
      auto* m = NewMessage<SetAlarmSetupReq>();
      if (m != nullptr) m->date_time = DateTimeOfTexts();
      Send(m, PID_CLK, MOBI_CLK_ALARM_SETUP_REQ);
      return;
    }
    case 13: SendEmpty(PID_CLK, MOBI_CLK_ALARM_DEL_REQ); return;
    case 16: SendEmpty(PID_CLK, MOBI_CLK_ADD_MIN_REQ); return;
    case 17: SendEmpty(PID_CLK, MOBI_CLK_DEL_MIN_REQ); return;
    case 18: {
      auto* m = NewMessage<SetAlarmSetupReq>();
      if (m != nullptr) m->date_time = DailyAlarm();
      Send(m, PID_CLK, MOBI_CLK_ALARM_SETUP_REQ);
      return;
    }
    case 19: SendEmpty(PID_CYC, MOBI_CYC_DEACTIVE_BACKLIGHT_REQ); return;
    case 20: {
      // The message is zeroed: a duration the operand does not give is 0.
      auto* m = NewMessage<SetLightReq>();
      if (m != nullptr) {
        m->zero = 0;
        m->flag = gs_set.light_flag;
        // 0xAA asks for a fixed 2000 ms and 0xBB for the chosen duration. Unlike
        // BacklightDuration, code 5 and above are not looked up here, so 0xBB then sends 0.
        if (a == 0xAA) m->duration_ms = 2000;
        else if (a == 0xBB && gs_set.backlight_code < 5) m->duration_ms = kSetBacklightMs[gs_set.backlight_code];
      }
      Send(m, PID_CYC, MOBI_CYC_ACTIVE_BACKLIGHT_REQ);
      return;
    }
    case 21: {
      auto* m = NewMessage<HauChangeOrganReq>();
      if (m != nullptr) m->organ = 14;
      Send(m, PID_HAU, MOBI_HAU_CHANGE_ORGAN_REQ);
      return;
    }
    case 22: {
      if (cal_AudioAccessoryState == 5) return;
      auto* m = NewMessage<HauChangeOrganReq>();
      if (m != nullptr) m->organ = 2;
      Send(m, PID_HAU, MOBI_HAU_CHANGE_ORGAN_REQ);
      return;
    }
    case 23: hau3_3SetVolume(3, gv_MmiVolumeLevel); return;
    case 24:
      SendByte(PID_SPN, APPI_SET_ORVEX_PROFILE_SELECT_REQ, gs_set.profile_choice);
      orvex_syslog(kIdent, kLogLevel, "Sent APPI_SET_ORVEX_PROFILE_SELECT_REQ to SPN");
      return;
    default: return;
  }
}

// Handles the answer to the request numbered in v_attrib2. Only confirm == 1 is a confirmation;
// other values take the error path.
void set0_2rp(RtkMessage* m, uint8_t confirm, const MccRecord* r) {
  upv2_0SpvTrace("\tSET - Execute set0_2rp");
  const bool cnf = confirm == 1;
  switch (r->v_attrib2) {
    // An error or a missing message leaves the date and time fields as they were.
    case 2:
      if (cnf && m != nullptr) TimeDateAnswer(m, r->v_attrib3);
      return;
    case 5:
      orvex_syslog(kIdent, kLogLevel, cnf ? "Received APPI_SET_ORVEX_RESTORE_DATA_CNF from PROV"
                                          : "Received APPI_SET_ORVEX_RESTORE_DATA_ERR from PROV");
      return;
    case 7:
      if (cnf) {
        orvex_syslog(kIdent, kLogLevel, "Received APPI_SET_ORVEX_USB_START_CNF from PROV");
      } else {
        // The cause is byte 12, which exists only in a message of at least 13 bytes. A shorter or
        // missing one gives cause 0.
        const uint8_t cause = (m != nullptr && m->length > 12) ? reinterpret_cast<const uint8_t*>(m)[12] : 0;
        gs_set.usb_start_cause = cause;
        orvex_syslog(kIdent, kLogLevel, "Received APPI_SET_ORVEX_USB_START_ERR from PROV (Reason = %d)", cause);
      }
      return;
    case 8: case 9: case 10: case 11:
      // The case labels keep the row between 0 and 3; adding a number here needs a matching row in
      // kProvAnswers.
      orvex_syslog(kIdent, kLogLevel, "%s", kProvAnswers[r->v_attrib2 - 8][cnf ? 0 : 1]);
      return;
    default: return;
  }
}

void set0_3ip(RtkMessage*, const MccRecord*) { upv2_0SpvTrace("\tSET - Execute set0_3ip"); }

uint8_t set0_4if(RtkMessage*, const MccRecord* r) {
  upv2_0SpvTrace("\tSET - Execute set0_4if");
  // Reduces the result to 0 or 1, which matters for test 26, as it passes on the value of
  // lk_IsBatteryInfoPending unchanged.
  return Test(r) != 0 ? 1 : 0;
}

// Connects this module to the MMI: the init function by name, the entries under LK_MOD_SET. The
// reply table is registered empty. Loading the live values is left to a hook because it needs the
// settings to be loaded first.
void set_BindModule() {
  lk_BindMmiModuleInit("set0_0init", set0_0init);
  MmiModuleEntry set{};
  set.bs = set0_1bs;
  set.rp = set0_2rp;
  set.ip = set0_3ip;
  set.cond = set0_4if;
  set.task = set0_5task;
  set.replies = MmiReplyTable{nullptr, 0};
  lk_BindMmiModule(LK_MOD_SET, set);
  lk_SetSettingsLoadedHook(set_LoadLiveSettings);
}
