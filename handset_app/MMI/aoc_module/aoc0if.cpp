// The aoc module's entries: the charge indication, the tests and the
// tasks over the call records, and the stored timers.
#include <cstdio>
#include <cstring>

#include "handset_app/MMI/aoc_module/aoc_module.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk_report.h"
#include "handset_app/MMI/look/srce/lk_sound_settings.h"
#include "handset_app/PROT/spv/spvcom/spc.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"
#include "handset_app/uitexts/lk_texts.h"

// Selects the call that the tasks and conditions work on through Current(). Operation 0 of aoc_ip
// sets it.
uint8_t gv_AOCCallId = 0;
uint8_t mv_AocLine = 0;
// Bit set replaced whole by task 22 and tested against a mask by condition 8.
uint16_t mv_AocOptions = 0;

namespace {

namespace blk = eep::block;

constexpr uint8_t kUiTrace = PID_MMI;
constexpr size_t kTextMax = 16;
constexpr uint8_t kReminderMelody = 0x71;
constexpr uint8_t kReminderMode = 2;
constexpr uint32_t kMinute = 60;
constexpr uint32_t kHoursWrap = 99;
// Section number in the high byte and 0 in the low byte name the whole section, which ChangeTimers
// reads and saves in one piece.
constexpr uint16_t kSectionBlock = static_cast<uint16_t>(eep::HEE_SETTINGS_SECTION << 8);
// Block 0x0F08: byte 0 bit 0 shows the last call; byte 1 bits 6-7 the
// display mode.
constexpr uint16_t kCallOptionsBlock = blk::HEE_SETTINGS_BITFIELD2;
constexpr uint8_t kDisplayModeShift = 6;
// Block 0x0F06 byte 2 bits 2-4: the timers menu asks for a line.
constexpr uint16_t kLineChoiceBlock = blk::HEE_SETTINGS_BITFIELD;
constexpr uint8_t kLineChoiceMask = 0x1C;
// Block 0x0F01 byte 2 bit 0: the minute reminder.
constexpr uint16_t kReminderBlock = blk::HEE_SOUNDSET_BITFIELDS;
// The confirmation box of task 25: UI texts and the softkey.
constexpr uint16_t kTextLastCall = 46, kTextTotalSent = 47, kTextTotalReceived = 48;
constexpr uint16_t kSoftkeyBack = 15;
constexpr uint8_t kConfirmType = 4;
constexpr RtkMessageId kHistoryCode = APPI_CALL_SAVE_REQ;

// Offsets of aoc_ip operation 0's message.
constexpr size_t kIpUnits = 12, kIpTotal = 16, kIpCallId = 24;
constexpr size_t kIpAvailable = 13;

bool UiTraces() { return gv_ui_print_flag.load(std::memory_order_relaxed) != 0; }
bool SpvTraces() { return gv_spv_print_flag.load(std::memory_order_relaxed) != 0; }

// An id out of range falls back to entry 0, so the reference is valid whatever gv_AOCCallId holds.
AocCallInfo& Current() { return aoc_CallTable[gv_AOCCallId < kAocCallCount ? gv_AOCCallId : 0]; }

bool InMpty(uint8_t state) { return state == kAocMptyActive || state == kAocMptyHeld; }

// A block that cannot be read counts as 0, which turns the options tested through it off. The
// caller must keep n inside the block.
uint8_t BlockByte(uint16_t block, int n) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
  return b != nullptr ? b[n] : 0;
}

// Changes only the bits in mask and writes the whole block back: byte 0x05 with mask 0xC0 and
// value 0x80 becomes 0x85. The lock spans read and save, so a change made under the same lock in
// between cannot be lost. A block that is not found or is longer than 16 bytes is left unsaved,
// without notice.
void SaveBlockByte(uint16_t block, int n, uint8_t mask, uint8_t value) {
  std::lock_guard<std::recursive_mutex> g(hfd_ImageLock());
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
  uint16_t offset = 0, size = 0;
  if (b == nullptr || !eep::LocateBlock(block, &offset, &size) || size > 16) return;
  uint8_t bytes[16];
  std::memcpy(bytes, b, size);
  bytes[n] = static_cast<uint8_t>((bytes[n] & ~mask) | (value & mask));
  hfd2_31SaveBlockNameInRamImage(block, bytes);
}

// ---- Stored timers --------------------------------------------------------------

uint16_t TimerBlock(AocTimer t, uint8_t line) {
  const bool two = line == 2;
  switch (t) {
    case AocTimer::kIncoming: return two ? blk::HEE_SETTINGS_TOTALICOMTIMERL2 : blk::HEE_SETTINGS_TOTALICOMTIMERL1;
    case AocTimer::kOutgoing: return two ? blk::HEE_SETTINGS_TOTALOUTGTIMERL2 : blk::HEE_SETTINGS_TOTALOUTGTIMERL1;
    case AocTimer::kTotal: return two ? blk::HEE_SETTINGS_TOTALCALLTIMERL2 : blk::HEE_SETTINGS_TOTALCALLTIMERL1;
    case AocTimer::kLastCall: return two ? blk::HEE_SETTINGS_LASTCALLTIMEL2 : blk::HEE_SETTINGS_LASTCALLTIMEL1;
  }
  return 0;
}

uint32_t GetBe32(const uint8_t* p) {
  // Each byte is widened before the shift; as a plain int, a first byte of 0x80 or more would be
  // shifted into the sign bit. Bytes 00 00 0E 10 give 3600.
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// The section image with the timers' bytes changed by `change`, saved as
// the whole section.
template <typename F>
void ChangeTimers(F change) {
  // Held until the save, because the whole section is written back and would overwrite a change
  // made to it meanwhile.
  std::lock_guard<std::recursive_mutex> g(hfd_ImageLock());
  uint16_t section_offset = 0, section_size = 0;
  const uint8_t* image = hfd2_30ReadBlockNameInRamImage(kSectionBlock);
  if (image == nullptr || !eep::LocateBlock(kSectionBlock, &section_offset, &section_size)) return;
  // The edits go to a copy, so several timers change with a single save. Without memory nothing is
  // changed.
  auto* copy = static_cast<uint8_t*>(RtkGetMemory(section_size));
  if (copy == nullptr) return;
  std::memcpy(copy, image, section_size);
  // Gives the place of a timer in the copy, or nullptr when its block is not found, is not 4 bytes
  // long or ends beyond the section. Each caller has to test the result.
  auto at = [&](AocTimer t, uint8_t line) -> uint8_t* {
    uint16_t offset = 0, size = 0;
    if (!eep::LocateBlock(TimerBlock(t, line), &offset, &size) || size != 4 ||
        offset + size > section_offset + section_size) {
      return nullptr;
    }
    // Block offsets count from the start of the image, the copy starts at the section.
    return copy + (offset - section_offset);
  };
  change(at);
  hfd2_31SaveBlockNameInRamImage(kSectionBlock, copy);
  RtkReleaseMemory(copy);
}

// The last call time replaces the stored one, while outgoing and incoming times are added to their
// totals. The variables keep their values afterwards, so a second run without
// aoc1_15ReadEepromVariables in between adds them again.
void aoc1_4WriteEepromVariables() {
  const uint8_t line = mv_AocLine == 2 ? 2 : 1;
  ChangeTimers([&](auto at) {
    if (uint8_t* p = at(AocTimer::kLastCall, line)) PutBe32(p, mv_AocLastCallTime);
    if (uint8_t* p = at(AocTimer::kOutgoing, line)) PutBe32(p, GetBe32(p) + mv_AocOutgoingCallTime);
    if (uint8_t* p = at(AocTimer::kIncoming, line)) PutBe32(p, GetBe32(p) + mv_AocIncomingCallTime);
  });
}

// Zeroes three timers on both lines in one save; the kTotal timers are not touched.
void aoc1_5ResetEepromCalltimers() {
  ChangeTimers([](auto at) {
    for (uint8_t line : {1, 2}) {
      for (AocTimer t : {AocTimer::kIncoming, AocTimer::kOutgoing, AocTimer::kLastCall}) {
        if (uint8_t* p = at(t, line)) PutBe32(p, 0);
      }
    }
  });
}

// Loads the two display options but no stored timer. The three call times start at 0 because
// aoc1_4WriteEepromVariables adds to the stored totals instead of replacing them.
void aoc1_15ReadEepromVariables() {
  mv_AocShowLastCall = BlockByte(kCallOptionsBlock, 0) & 1;
  // The byte has nothing above bit 7, so the shift alone isolates the mode: 0x80 gives 2.
  mv_AocDisplayMode = BlockByte(kCallOptionsBlock, 1) >> kDisplayModeShift;
  mv_AocLastCallTime = 0;
  mv_AocOutgoingCallTime = 0;
  mv_AocIncomingCallTime = 0;
}

// ---- Edit buffer ------------------------------------------------------------------

void WriteFirstSlot(const char* text) {
  lk3_1SetEditBufferPosition(1);
  lk3_2WriteEditBuffer(text);
}

void WriteNextSlot(const char* text) {
  lk3_1SetEditBufferPosition(2);
  lk3_2WriteEditBuffer(text);
}

// " Units" without a tariff, else the currency.
const char* UnitsText() { return aoc_IsPriceSet() != 0 ? mv_AocCurrency : " Units"; }

// Without a price, 12 units become "12 Units". With a price whose money text cannot be formed, the
// bare count is followed by the currency.
void CostText(char* text, size_t size, uint32_t units) {
  if (aoc_IsPriceSet() != 0 && aoc_FormatCost(units, text, size) == 1) return;
  char digits[kAocTimeTextSize];
  aoc1_13Int2String(units, digits);
  std::snprintf(text, size, "%s%s", digits, UnitsText());
}

// ---- Tasks ---------------------------------------------------------------------------

void aoc1_8DisplayCallTimers(uint16_t which) {
  AocTimer t;
  // Values 0, 1 and 3 choose a timer; with any other the edit buffer stays as it was.
  if (which == 0) t = AocTimer::kOutgoing;
  else if (which == 1) t = AocTimer::kIncoming;
  else if (which == 3) t = AocTimer::kLastCall;
  else return;
  char text[kAocTimeTextSize];
  aoc1_12IntTimeDisplayFormat(text, aoc_StoredTimer(t, mv_AocLine == 1 ? 1 : 2));
  WriteFirstSlot(text);
}

uint8_t CallsInUse() {
  uint8_t n = 0;
  for (const AocCallInfo& c : aoc_CallTable) n = static_cast<uint8_t>(n + (c.state != kAocFree ? 1 : 0));
  return n;
}

void CallStart(uint16_t direction) {
  AocCallInfo& c = Current();
  c.direction = static_cast<uint8_t>(direction);
  c.state = kAocActive;
  c.call_time = 0;
  c.call_cost = 0;
  // Counted after this call was made active, so 1 means that it is the only one.
  const uint8_t count = CallsInUse();
  if (SpvTraces()) upv2_0SpvTrace("\t AOC  number of calls = %d\n", count);
  if (count > 1) {
    char line[kSpcHistoryTextSize];
    std::snprintf(line, sizeof line, "[AOC] Call count error(%d, %u)", count, gv_AccumulatedTimeSec);
    spc2_AddCallHistory(kHistoryCode, line);
    // The counter keeps running for the calls already there, so this call remembers where it
    // began: started at 90, it has lasted 60 seconds when the counter shows 150.
    c.start_second = gv_AccumulatedTimeSec;
  } else {
    // A lone call restarts the shared counter, which no other entry depends on now.
    c.start_second = 0;
    gv_AccumulatedTimeSec = 0;
  }
  c.cost_indication = 0;
}

// Derives all call times anew from gv_AccumulatedTimeSec instead of counting them up, so a missed
// run is made good by the next. The counter itself is advanced by task 19, which has to come first
// for the new second to show.
void aoc1_7TimeoutMessage() {
  bool mpty = false;
  for (AocCallInfo& c : aoc_CallTable) {
    if (c.state == kAocFree) continue;
    c.call_time = gv_AccumulatedTimeSec - c.start_second;
    mpty = mpty || InMpty(c.state);
  }
  // The multi-party call has one time of its own, kept apart from those of its members.
  if (mpty) v_CallTime = gv_AccumulatedTimeSec - v_callStartTime;
  if (UiTraces()) {
    tra1_3trace(kUiTrace, "aoc1_7TimeoutMessage : v_CallTime(%u),v_callStartTime(%u), gv_AccumulatedTimeSec(%u)",
                v_CallTime, v_callStartTime, gv_AccumulatedTimeSec);
  }
}

// Looks at the other entries only; the caller has already found the current call to be in the
// multi-party call.
bool aoc1_10LastCallinMpty() {
  for (uint8_t id = 0; id < kAocCallCount; ++id) {
    if (id != gv_AOCCallId && InMpty(aoc_CallTable[id].state)) return false;
  }
  return true;
}

// Books a call that has ended: sets the times to be stored, keeps time and cost for
// aoc1_9LastCallDisplay, then frees the entry. Nothing is stored here; aoc1_4WriteEepromVariables
// does that as a task of its own.
void aoc1_6UpdateCalltimers() {
  AocCallInfo& c = Current();
  if (c.state == kAocActive || c.state == kAocHeld) {
    mv_AocLastCallTime = c.call_time;
    if (c.direction == 0) mv_AocOutgoingCallTime = c.call_time;
    else mv_AocIncomingCallTime = c.call_time;
  } else if (InMpty(c.state)) {
    // A member that leaves while others remain adds only its cost; the times to be stored wait for
    // the last member.
    mv_AocMultiPartyCost += c.call_cost;
    if (aoc1_10LastCallinMpty()) {
      if (SpvTraces()) upv2_0SpvTrace("\tAOC aoc1_6UpdateCalltimers - Last call in MPTY gv_AOCCallId=%d", gv_AOCCallId);
      // The whole multi-party time is booked as outgoing, whatever the direction of the last
      // member.
      mv_AocOutgoingCallTime = v_CallTime;
      mv_AocLastCallTime = v_CallTime;
      mv_AocMultiPartyCost = 0;
      v_CallTime = 0;
    }
  } else {
    // An entry in none of the four call states leaves the shown values and the edit buffer alone.
    aoc1_16InitAocCallInfo(gv_AOCCallId);
    return;
  }
  mv_AocShownLastCallTime = c.call_time;
  mv_AocShownLastCallCost = c.call_cost;
  char text[kAocTimeTextSize];
  aoc1_12IntTimeDisplayFormat(text, mv_AocShownLastCallTime);
  WriteNextSlot(text);
  // Has to be last: c refers to this entry, and the lines above still read it.
  aoc1_16InitAocCallInfo(gv_AOCCallId);
}

// Writes the running call's line to slot 1. Mode 2 shows units, mode 3 time and units, and the
// other modes the time alone.
void aoc1_11DuringCallDisplay() {
  const AocCallInfo& c = Current();
  uint32_t time = c.call_time;
  uint32_t units = c.call_cost;
  if (InMpty(c.state)) {
    // In a multi-party call the units come from the first active member in id order, while the
    // time stays that of the current call.
    for (const AocCallInfo& o : aoc_CallTable) {
      if (o.state == kAocMptyActive) {
        units = o.call_cost;
        break;
      }
    }
  }
  // True during seconds 60, 120 and so on, not at 0. The melody starts on each run within such a
  // second, so the display should be drawn once a second.
  if ((BlockByte(kReminderBlock, 2) & 1) != 0 && time != 0 && time % kMinute == 0) {
    hmel1_20SendStartMessage_chk(kReminderMelody, lk_RingVolumeSetting(), kReminderMode);
  }
  char text[kAocTimeTextSize * 3];
  char time_text[kAocTimeTextSize];
  char units_text[kAocTimeTextSize];
  aoc1_12IntTimeDisplayFormat(time_text, time);
  aoc1_13Int2String(units, units_text);
  if (mv_AocDisplayMode == 2) {
    std::snprintf(text, sizeof text, "%s%s", units_text, UnitsText());
  } else if (mv_AocDisplayMode == 3) {
    // "00:01:05", a blank and 7 digits make exactly 16 characters; with 8 digits the units are
    // dropped and only the time is shown. The currency is not counted here, so the cut below may
    // shorten it.
    if (strlen(time_text) + 1 + strlen(units_text) <= kTextMax) {
      std::snprintf(text, sizeof text, "%s %s%s", time_text, units_text, aoc_IsPriceSet() != 0 ? mv_AocCurrency : " Uts");
    } else {
      std::snprintf(text, sizeof text, "%s", time_text);
    }
    text[kTextMax] = '\0';
  } else {
    std::snprintf(text, sizeof text, "%s", time_text);
  }
  WriteFirstSlot(text);
}

void aoc1_9LastCallDisplay() {
  // Empties the buffer before the time is written; the cost then goes to slot 2.
  lk3_0InitEditBuffer();
  char text[kAocTimeTextSize];
  aoc1_12IntTimeDisplayFormat(text, mv_AocShownLastCallTime);
  lk3_2WriteEditBuffer(text);
  char cost[kAocCostTextSize + kAocTimeTextSize];
  CostText(cost, sizeof cost, mv_AocShownLastCallCost);
  WriteNextSlot(cost);
}

void Hold(bool show_flag) {
  AocCallInfo& c = Current();
  if (c.state == kAocActive) {
    c.state = kAocHeld;
  } else if (c.state == kAocMptyActive) {
    // The multi-party call is held as a whole, so every active member changes, not only the
    // current one.
    for (AocCallInfo& o : aoc_CallTable) {
      if (o.state == kAocMptyActive) o.state = kAocMptyHeld;
    }
  }
  // Task 12 clears the show flag and task 23 leaves it; the state changes are the same for both.
  if (show_flag) {
    mv_AocShowFlag = 0;
    if (SpvTraces()) upv2_0SpvTrace("\tAOC - Show Flag FALSE  ");
  }
}

// The reverse of Hold, except that the show flag is set in every case, even when the current call
// was not held.
void Retrieve() {
  mv_AocShowFlag = 1;
  if (SpvTraces()) upv2_0SpvTrace("\tAOC - Show Flag TRUE CallId  %x ", gv_AOCCallId);
  AocCallInfo& c = Current();
  if (c.state == kAocHeld) {
    c.state = kAocActive;
  } else if (c.state == kAocMptyHeld) {
    for (AocCallInfo& o : aoc_CallTable) {
      if (o.state == kAocMptyHeld) o.state = kAocMptyActive;
    }
  }
}

void Confirm(uint16_t which) {
  uint16_t title;
  if (which == 0) title = kTextTotalSent;
  else if (which == 1) title = kTextTotalReceived;
  else if (which == 3) title = kTextLastCall;
  else return;
  lk3_1SetEditBufferPosition(1);
  // The box shows what slot 1 holds, so task 1 has to run first with the same value; otherwise
  // title and time do not belong together.
  const char* text = lk3_3ReadEditBuffer();
  Reg_Draw_Confirm(kConfirmType, lk_get_text(title), nullptr, 0, lk_get_sofk(kSoftkeyBack), 0, text, 1);
}

void RemainingCost() {
  if (UiTraces()) tra1_3trace(kUiTrace, "gv_AcmMaxCost(%u), gv_AcmTotalCost(%u)", gv_AcmMaxCost, gv_AcmTotalCost);
  char text[kAocCostTextSize + kAocTimeTextSize] = "";
  // The second test keeps the unsigned difference from wrapping: a limit of 100 with 120 used
  // gives the empty text, not a huge rest. An inactive limit also gives the empty text.
  if (aoc_IsLimitActive() != 0 && gv_AcmMaxCost >= gv_AcmTotalCost) {
    const uint32_t left = gv_AcmMaxCost - gv_AcmTotalCost;
    // Without a usable money text the rest is shown as a bare number of units.
    if (aoc_IsPriceSet() == 0 || aoc_FormatCost(left, text, sizeof text) != 1) aoc1_13Int2String(left, text);
  }
  if (UiTraces()) tra1_3trace(kUiTrace, "va_aocValueStr(%s)", text);
  // Written even when empty, which replaces an older text in slot 1.
  WriteFirstSlot(text);
}

}  // namespace

// ---- Public ------------------------------------------------------------------------------

uint32_t aoc_StoredTimer(AocTimer timer, uint8_t line) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(TimerBlock(timer, line));
  // A block that cannot be read looks the same as a timer of 0 seconds.
  return b != nullptr ? GetBe32(b) : 0;
}

// 3725 seconds give "01:02:05". Hours wrap at 99, so 99 hours show as 00. The text needs room for
// kAocTimeTextSize bytes.
void aoc1_12IntTimeDisplayFormat(char* text, uint32_t seconds) {
  const uint32_t hours = (seconds / 3600) % kHoursWrap;
  std::snprintf(text, kAocTimeTextSize, "%02u:%02u:%02u", hours, (seconds / 60) % 60, seconds % 60);
}

int aoc1_13Int2String(uint32_t value, char* text) { return std::snprintf(text, kAocTimeTextSize, "%u", value); }

// Stops at the first character that is not a digit, so an empty text or a leading blank gives 0.
// Values beyond 32 bits wrap.
uint32_t aoc1_14String2Int(const char* text) {
  uint32_t v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) v = v * 10 + static_cast<uint32_t>(*text - '0');
  return v;
}

void aoc_ip(RtkMessage* m, const MccRecord* r) {
  if (m == nullptr) return;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(m);
  switch (r->v_attrib2) {
    case 0: {
      // Short messages and ids of 12 or more are dropped before anything changes, so the current
      // call stays selected.
      if (m->length < kIpCallId + 1 || p[kIpCallId] >= kAocCallCount) return;
      gv_AOCCallId = p[kIpCallId];
      AocCallInfo& c = aoc_CallTable[gv_AOCCallId];
      // The cost received replaces the old one and is not added. memcpy reads the field whatever
      // its alignment.
      std::memcpy(&c.call_cost, p + kIpUnits, sizeof c.call_cost);
      std::memcpy(&gv_AcmTotalCost, p + kIpTotal, sizeof gv_AcmTotalCost);
      // Opens condition 12, which shows no remaining credit for a call before its first
      // indication.
      c.cost_indication = 1;
      return;
    }
    case 1:
      if (m->length <= kIpAvailable) return;
      mv_AocAvailableInSim = p[kIpAvailable];
      if (UiTraces()) tra1_3trace(kUiTrace, "IP_CAL_SERVICES mv_AocAvailableInSim : %d", mv_AocAvailableInSim);
      return;
    default: return;
  }
}

uint8_t aoc0_4if(RtkMessage*, const MccRecord* r) {
  const uint8_t state = Current().state;
  switch (r->v_attrib2) {
    // Relies on the four call states being consecutive values.
    case 2: return state >= kAocActive && state <= kAocMptyHeld ? 1 : 0;
    case 4: return CallsInUse() == 0 ? 1 : 0;
    case 5:
      // Also true when there are no calls at all, not just when those present are held.
      for (const AocCallInfo& c : aoc_CallTable) {
        if (c.state == kAocActive || c.state == kAocMptyActive) return 0;
      }
      return 1;
    case 8: return (mv_AocOptions & r->v_attrib3) != 0 ? 1 : 0;
    case 9: return state == kAocActive || state == kAocMptyActive ? 1 : 0;
    case 10: return (BlockByte(kLineChoiceBlock, 2) & kLineChoiceMask) != 0 ? 1 : 0;
    case 12:
      return aoc_IsLimitActive() != 0 && gv_AcmMaxCost >= gv_AcmTotalCost && Current().cost_indication == 1 ? 1 : 0;
    default: return 0;
  }
}

void aoc0_5task(const MccRecord* r) {
  switch (r->v_attrib2) {
    case 0:
      mv_AocShowLastCall = r->v_attrib3 & 1;
      if (SpvTraces()) upv2_0SpvTrace("\t p_CallOptions->v_hee_ShowLastCall is %x", mv_AocShowLastCall);
      SaveBlockByte(kCallOptionsBlock, 0, 0x01, static_cast<uint8_t>(mv_AocShowLastCall));
      return;
    case 1: aoc1_8DisplayCallTimers(r->v_attrib3); return;
    case 2: aoc1_5ResetEepromCalltimers(); return;
    case 3: aoc1_6UpdateCalltimers(); return;
    case 4:
      // Kept to two bits, so the shifted value fits bits 6 and 7 of the stored byte.
      mv_AocDisplayMode = r->v_attrib3 & 3;
      SaveBlockByte(kCallOptionsBlock, 1, 0xC0, static_cast<uint8_t>(mv_AocDisplayMode << kDisplayModeShift));
      return;
    case 7: aoc1_15ReadEepromVariables(); return;
    case 8: aoc1_4WriteEepromVariables(); return;
    case 9: CallStart(r->v_attrib3); return;
    case 10: aoc1_11DuringCallDisplay(); return;
    case 11: aoc1_9LastCallDisplay(); return;
    case 12: Hold(true); return;
    case 23: Hold(false); return;
    case 13:
      Current().state = kAocMptyActive;
      if (SpvTraces()) upv2_0SpvTrace("\t AOC - Add Mpty CallId  %x ", gv_AOCCallId);
      return;
    case 14:
      mv_AocMultiPartyCost = Current().call_cost;
      Current().state = kAocActive;
      return;
    case 15:
      // Forgets the call without booking it: unlike task 3, the times to be stored stay as they
      // were.
      aoc1_16InitAocCallInfo(gv_AOCCallId);
      mv_AocShownLastCallTime = 0;
      mv_AocShownLastCallCost = 0;
      return;
    case 16: aoc_ResetCallMeters(); return;
    case 17: aoc1_7TimeoutMessage(); return;
    case 18: Retrieve(); return;
    // One second for each run; CallStart and aoc1_7TimeoutMessage measure against this counter.
    case 19: ++gv_AccumulatedTimeSec; return;
    case 22: mv_AocOptions = r->v_attrib3; return;
    case 24: mv_AocLine = static_cast<uint8_t>(r->v_attrib3); return;
    case 25: Confirm(r->v_attrib3); return;
    case 26: RemainingCost(); return;
    default: return;
  }
}

void aoc0_1bs(const MccRecord*) {
  if (SpvTraces()) upv2_0SpvTrace("\tAOC - Execute aoc0_1bs");
}

void aoc0_2rp(RtkMessage*, uint8_t, const MccRecord*) {
  if (SpvTraces()) upv2_0SpvTrace("\tAOC - Execute aoc0_2rp");
}

// Also clears the three variables defined in this module, which aoc0_0init does not reach. This is
// the function bound under that name below.
void aoc_Init() {
  aoc0_0init();
  gv_AOCCallId = 0;
  mv_AocLine = 0;
  mv_AocOptions = 0;
}

void aoc_BindModule() {
  lk_BindMmiModuleInit("aoc0_0init", aoc_Init);
  MmiModuleEntry aoc{};
  aoc.bs = aoc0_1bs;
  aoc.rp = aoc0_2rp;
  aoc.ip = aoc_ip;
  aoc.cond = aoc0_4if;
  aoc.task = aoc0_5task;
  // The module has no reply rows of its own, hence the empty table.
  aoc.replies = MmiReplyTable{nullptr, 0};
  lk_BindMmiModule(LK_MOD_AOC, aoc);
}
