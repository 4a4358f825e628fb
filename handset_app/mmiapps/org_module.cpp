// The organiser module: its alarms reloaded into the clock's list, the
// alert of a ringing entry, and the organiser server's cards read into the
// index table that the organiser screens read.
#include <cstring>

#include "handset_app/MMI/look/srce/lk1disp.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/mmiapps/mmi_apps.h"
#include "handset_app/SMP/smo/smo.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/hw/clk/clk_alarm.h"
#include "handset_app/hw/clk/clk_process.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/trace/trace.h"

namespace {

// The alarm's clock entry of today's date at its time: mode 1 and the
// alarm's index; the mask every day or the alarm's days.
RtcAlarmEntry ClockEntry(uint8_t index, const OrgAlarm& a) {
  ClkCurrentDate today{};
  clk_CopyCurrentDate(&today);
  RtcAlarmEntry e{};
  e.year[0] = static_cast<uint8_t>(today.year >> 8);
  e.year[1] = static_cast<uint8_t>(today.year);
  e.month = today.month;
  e.day = today.day;
  e.weekday = today.weekday;
  e.hour = a.hour;
  e.minute = a.minute;
  e.mode = CLK_ALARM_REPEATING;
  e.index = index;
  e.mask = a.repeat == kOrgAlarmEveryDay ? kClkEveryDay : static_cast<uint8_t>(a.days & 0x7F);
  return e;
}

// A UCS-2 (big-endian) text as UTF-8, cut to whole characters within
// `size` bytes with its zero.
void Utf8Of(const uint8_t* ucs2, size_t chars, char* out, size_t size) {
  size_t n = 0;
  for (size_t i = 0; i < chars; ++i) {
    const unsigned c = static_cast<unsigned>(ucs2[2 * i] << 8 | ucs2[2 * i + 1]);
    char b[3];
    size_t k = 0;
    if (c < 0x80) {
      b[k++] = static_cast<char>(c);
    } else if (c < 0x800) {
      b[k++] = static_cast<char>(0xC0 | c >> 6);
      b[k++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      b[k++] = static_cast<char>(0xE0 | c >> 12);
      b[k++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
      b[k++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    if (n + k + 1 > size) break;
    std::memcpy(out + n, b, k);
    n += k;
  }
  out[n] = '\0';
}

}  // namespace

void Org_ReloadAlarm() {
  for (uint8_t n = 0; n < kOrgAlarmCount; ++n) {
    OrgAlarm a{};
    if (!HEE_ReadAlarm(n, &a) || a.on == 0) continue;
    RTC_RemoveAlarm(CLK_ALARM_REPEATING, n);
    if (!org_AlarmRepeats(a)) continue;
    RtcAlarmEntry next{};
    ChangeNextAlarm(&next, ClockEntry(n, a));
    RTC_AddAlarm(next);
  }
}

void org_StartAlarmAlert(uint8_t tone, uint16_t entry) {
  tra1_3trace(PID_MMI, "ORG> alert of entry %u, tone %u", static_cast<unsigned>(entry), static_cast<unsigned>(tone));
  lk4_BackLight(0, kOrgAlertLightSeconds, 0);
  // The alarm melody's volume and the alert's vibration setting.
  hmel1_20SendStartMessage_chk(tone, getMelVol(), kOrgAlertMode);
  if (auto vibrate = hs_Services<HsMelodyServices>().hmel_SetVibrator) vibrate(cal_VibrationMode != 0 ? 1 : 0);
  lk_SendLedPatternReq(gv_set_ServiceLedMode, kOrgAlertLedOnMs, kOrgAlertLedOffMs);
  lk_StartMmiTimer(MMI_ALARM_OUT_NOINPUT, kOrgAlertRepeatMs);
}

bool org_CardToRecord(const SmoCard& card, OrgRecord* record) {
  if (record == nullptr) return false;
  uint8_t kind = 0;
  switch (card.b[kSmoCardType]) {
    case kSmoType04:
    case kSmoType08:
    case kSmoType10: kind = kOrgKindScheduler; break;
    case kSmoType80: kind = kOrgKindToDo; break;
    case kSmoType40: kind = kOrgKindCall; break;
    case kSmoType20: kind = kOrgKindAnniversary; break;
    default: return false;
  }
  OrgRecord r{};
  r.kind = kind;
  const PackedDateTime start = smo_Get32(card.b + kSmoCardStart);
  r.year = static_cast<uint16_t>(clk_Year(start));
  r.month = static_cast<uint8_t>(clk_Month(start));
  r.day = static_cast<uint8_t>(clk_Day(start));
  r.hour = static_cast<uint8_t>(clk_Hour(start));
  r.minute = static_cast<uint8_t>(clk_Minute(start));
  if ((card.b[kSmoCardFlags] & kSmoFlagArmed) != 0) {
    const PackedDateTime alarm = smo2_07CalculateAlarmDateTime(card);
    r.alarm_on = 1;
    r.alarm_hour = static_cast<uint8_t>(clk_Hour(alarm));
    r.alarm_minute = static_cast<uint8_t>(clk_Minute(alarm));
  }
  size_t chars = smo_Get16(card.b + kSmoCardTextLength);
  if (chars > kSmoTextChars) chars = kSmoTextChars;
  const uint8_t* text = card.b + kSmoCardText;
  // A call's text holds the name, a line feed, then the number.
  size_t name_chars = chars;
  if (kind == kOrgKindCall) {
    for (size_t i = 0; i < chars; ++i) {
      if (text[2 * i] == 0 && text[2 * i + 1] == '\n') {
        name_chars = i;
        Utf8Of(text + 2 * (i + 1), chars - i - 1, r.number, sizeof r.number);
        break;
      }
    }
  }
  Utf8Of(text, name_chars, r.name, sizeof r.name);
  *record = r;
  return true;
}

uint16_t gv_org_NextPosition = 0;

void org_StartLoading() {
  org_ClearIndexTable();
  gv_org_NextPosition = 0;
}

void org_ReadNextCard() {
  auto* q = static_cast<SmoReadReq*>(RtkGetMemory(sizeof(SmoReadReq)));
  if (q == nullptr) return;
  std::memset(RtkParams(&q->h.head), 0, sizeof(SmoReadReq) - sizeof(RtkMessage));
  q->index = gv_org_NextPosition;
  q->selection = 0xFF;  // every card type
  q->kind = 0;          // by list position
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_SMO), MAPI_SMO_READ_REQ, &q->h.head);
}

bool org_KeepReadAnswer(const RtkMessage* m) {
  size_t size = 0;
  if (m == nullptr || m->op != MAPI_SMO_READ_CNF || !RtkIsLiveBlock(m, &size) || size < sizeof(SmoReadCnf) ||
      m->length < sizeof(SmoReadCnf))
    return false;
  SmoReadCnf answer;
  std::memcpy(&answer, m, sizeof answer);
  const uint32_t position = answer.position + 1u;
  if (position > kOrgIndexEntries) return false;
  // A card that is no organiser entry leaves its place empty.
  OrgRecord r{};
  if (org_CardToRecord(answer.card, &r)) org_StoreRecord(static_cast<uint8_t>(position), &r);
  gv_org_NextPosition = static_cast<uint16_t>(position);
  return true;
}
