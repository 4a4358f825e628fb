// STK's context, its start-up and card deactivation, the proactive command
// handler with its routing, the MMI answers and the state tables.
#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/access/sap_msg.h"
#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/stk/stk_internal.h"
#include "handset_app/PROT/spv/stk/stk_tables.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/hw/clk/clk_process.h"
#include "handset_app/hw/date/clk_date.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/rapgen/rapgen.h"
#include "handset_app/rtk/rtk_timer.h"

namespace stk {

// Takes a proactive command from the card through decoding, checks and execution to its terminal
// response. ProactiveCommand decodes into g.record and g.dec, and Route either answers at once or
// passes the work to the MMI or another process and returns the matching wait state. The answer
// handlers listed in that state's table then build the response from the same context, so record
// and decoder must live until the card has confirmed or refused it. Handlers return the next
// state, which counts in rows marked kRtkFromHandler; other rows name their state themselves.
Context g;

namespace {

constexpr uint8_t kFsmTask = 10;
constexpr BlockName kProfileChoiceBlock = eep::block::HEE_SETTINGS_BITFIELD2;
constexpr size_t kProfileChoiceByte = 3;
constexpr BlockName kToolkitFlagsBlock = static_cast<BlockName>(eep::HEE_SETUP_SECTION << 8);
constexpr size_t kToolkitFlagsByte = 13;
constexpr BlockName kImeiBlock = static_cast<BlockName>(eep::HEE_IMEI_SECTION << 8);
constexpr size_t kImeiAt = 8;
// These tags have the comprehension-required bit (0x80) clear; ProactiveCommand masks that bit
// when it looks for a tag in the card's data.
constexpr uint8_t kTagImei = 0x14;
constexpr uint8_t kTagText = 0x0D;
constexpr uint8_t kTagItemId = 0x10;
constexpr uint16_t kRefreshCnfSize = 16;
constexpr uint8_t kStkResultFilesRead = 0x03;
constexpr uint8_t kStkResultTimerState = 0x24;

// Index 0 holds toolkit timer 1, so timer number n from the card is found at n - 1, here and in
// g.timers.
constexpr RtkTimerId kToolkitTimers[kStkTimerCount] = {STK_TIMER_1, STK_TIMER_2, STK_TIMER_3, STK_TIMER_4,
                                                       STK_TIMER_5, STK_TIMER_6, STK_TIMER_7, STK_TIMER_8};



// Gives 0 when the block cannot be located, the index lies beyond its size or no RAM image exists.
// Callers therefore see missing settings as all bits clear.
uint8_t BlockByte(BlockName id, size_t at) {
  uint16_t offset = 0, size = 0;
  if (!eep::LocateBlock(id, &offset, &size) || at >= size) return 0;
  const uint8_t* p = hfd2_30ReadBlockNameInRamImage(id);
  return p == nullptr ? 0 : p[at];
}

const uint8_t* ChosenProfile() {
  // Bit 0 of the setting picks the alternative profile; an unreadable setting reads as 0 and so
  // falls back to the default one.
  return (BlockByte(kProfileChoiceBlock, kProfileChoiceByte) & 1) != 0 ? kStkAlternativeProfile : kStkDefaultProfile;
}

const uint8_t* Bytes(const RtkReceived* r, size_t* held) { return ReceivedBytes(r, held); }

// A byte beyond the held part of the message gives `otherwise`. The answer handlers rely on this:
// a message too short to hold its icon status at byte 13 reads as 0, which is kStkIconNone.
uint8_t ByteAt(const RtkReceived* r, size_t at, uint8_t otherwise = 0) {
  size_t held = 0;
  const uint8_t* p = Bytes(r, &held);
  return p != nullptr && at < held ? p[at] : otherwise;
}


void ReleaseItems() {
  stk5_3ReleaseItemsStructure(&g.dec);
  // published_items points into the list just released (Route sets it from g.dec.items), so it has
  // to be cleared together with it or the MMI would follow a dangling pointer.
  g.published_items = nullptr;
}

bool AllCallsIdle() { return CallMgr_IsActive() == 0; }

}  // namespace

// The bytes of the received block, bounded by its allocation.
const uint8_t* ReceivedBytes(const RtkReceived* r, size_t* held) {
  *held = 0;
  size_t size = 0;
  // Timers and events carry no message block, and a block that is no longer live must not be read.
  // In these cases the result is null and *held stays 0.
  if (r == nullptr || r->kind != kRtkReceivedMessage || !RtkIsLiveBlock(r->message, &size)) return nullptr;
  *held = std::min<size_t>(r->message->length, size);
  // The length comes from the message itself, so it is capped by the allocated size: a length of
  // 300 in a block of 200 bytes gives 200 readable bytes.
  return reinterpret_cast<const uint8_t*>(r->message);
}

const RtkTransition* CurrentState() {
  const RtkTransition* s = nullptr;
  Rtk05_9GetActiveProcessState(kStkPid, &s);
  return s;
}

// Units go to the high nibble and tens to the low one: 23 becomes 0x32. Only the last two decimal
// digits survive, so 123 gives 0x32 as well. FromBcd is the inverse for 0 to 99.
uint8_t SwappedBcd(uint8_t v) { return static_cast<uint8_t>((v % 10) << 4 | (v / 10 % 10)); }

// Profile bytes are numbered from 1, so byte 5 is g.profile[4]. Every bit in the mask must be set,
// and a byte number outside the profile counts as not supported.
bool ProfileHasBits(uint8_t byte, uint8_t bits) {
  return byte >= 1 && byte <= kStkProfileSize && (g.profile[byte - 1] & bits) == bits;
}

bool ProfileHas(StkFacility f) {
  // The facility's enum value is the table index, so kStkFacilityBits must keep the order of
  // StkFacility; inserting a facility in one without the other shifts the later ones.
  const StkProfileBit& b = kStkFacilityBits[static_cast<int>(f)];
  return ProfileHasBits(b.byte, b.bit);
}

// Clears the parameters and leaves the header as the allocator set it. The size must be at least
// sizeof(RtkMessage), because the subtraction is unsigned. Null means that no memory was
// available.
RtkMessage* NewBlock(uint16_t size) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
  if (m == nullptr) return nullptr;
  std::memset(RtkParams(m), 0, size - sizeof(RtkMessage));
  return m;
}

void SendToMmi(RtkMessageId id, RtkMessage* block) {
  // A null block sends nothing, here and in SendToProcess, so callers can pass the result of
  // NewBlock without testing it.
  if (block != nullptr) rap1_1SendAppiMessage(kStkPid, 0, PID_MMI, 0, id, block);
}

void SendToProcess(uint8_t pid, RtkMessageId id, RtkMessage* block) {
  if (block != nullptr) Rtk05_2SendMsgToProcess(RtkAddress(0, kStkPid), RtkAddress(0, pid), id, block);
}

// Builds an MMI message from the decoded record. Bytes 0 to 11 are not taken from the record; from
// byte 12 on, record and message share one layout, which is why a record can be copied as it is.
RtkMessage* stk5_CopyToAppiMessage(uint16_t size) {
  RtkMessage* m = NewBlock(size);
  if (m != nullptr && g.record != nullptr) {
    // The copy stops at the end of the record. A larger message keeps zeros in its tail, and
    // without a record its parameters are all zero.
    const size_t n = std::min<size_t>(size, kStkRecordSize);
    std::memcpy(reinterpret_cast<uint8_t*>(m) + 12, g.record + 12, n - 12);
  }
  return m;
}

namespace {

// ---- Start-up and deactivation ----------------------------------------------

const RtkTransition* stk1_1StartInitReq(RtkReceived* r) {
  // The profile is loaded again at each initialisation, so a changed setting takes effect here;
  // the facility checks in this file read this copy.
  std::memcpy(g.profile, ChosenProfile(), kStkProfileSize);
  const uint8_t flags = BlockByte(kToolkitFlagsBlock, kToolkitFlagsByte);
  g.tag_cr = (flags & 0x40) != 0;
  g.empty_text = (flags & 0x80) != 0;
  upv0_30StoreRcvMsg(r, &g.init_origin);
  // An initialisation outside s_stk_Init drops whatever command was in progress. During a refresh
  // the record has to survive, because the initialisation may be part of that refresh and
  // stk22_RefreshCnf still owes the card a response.
  if (g.init_origin.state != s_stk_Init && !g.refresh_pending) {
    stk5_10ResetPointersAndFlags();
    ReleaseRecord();
  }
  acc3_130EndOfSpvInit(kStkPid, &g.init_origin, ByteAt(r, kAccInitAnswerWanted), kStkInitOperation);
  return nullptr;
}

const RtkTransition* stk1_2DeactivateSimCard(RtkReceived* r) {
  stk5_17SwitchOffAndRefresh();
  RtkMessage* m = upv0_2BuildSpvMessage(0);
  // Receiver and sender are swapped, so the response goes back to whoever sent the request.
  if (m != nullptr) Rtk05_2SendMsgToProcess(r->message->rx, r->message->tx, APPI_ACC_DEACTIVATE_CARD_RSP, m);
  return nullptr;
}

const RtkTransition* stk5_9SemEvtDefault(RtkReceived* r) {
  // Messages, timers and other events each get an identifier of their own here, so that the
  // defence code built from it tells what arrived.
  const RtkMessageId id = r->kind == kRtkReceivedMessage ? r->message->op
                          : r->kind == kRtkReceivedTimer ? RtkTimerMessage(r->timer_id())
                                                         : kRtkIdEvent;
  din3_0GeneralDefense(kStkDefenceSeverity, kStkDefUnexpected + id);
  return nullptr;
}

// ---- Proactive commands ------------------------------------------------------

bool TypeInRange(uint8_t t) {
  // Passing only means that the number lies in one of the three blocks. Types such as 0x06 or 0x34
  // pass but have no case in Route, where the default gives the same kStkResultTypeUnknown.
  return (t >= 0x01 && t <= 0x14) || (t >= 0x20 && t <= 0x28) || (t >= 0x34 && t <= 0x35);
}

// stk20_8IsCommandSupported.
uint8_t IsCommandSupported(uint8_t type) {
  // The decoder has noted UCS2 text in the command; without UCS2 display in the profile the
  // command is refused whatever its type.
  if (g.dec.ucs2_text && !ProfileHas(StkFacility::kUcs2Display)) {
    g.dec.ucs2_text = false;
    return kStkResultBeyond;
  }
  // A type may have several rows and needs the bits of each of them. A type without a row passes,
  // and Route makes any further profile checks.
  for (int i = 0; i < kStkCommandBitCount; ++i)
    if (kStkCommandBits[i].type == type && !ProfileHasBits(kStkCommandBits[i].byte, kStkCommandBits[i].bits))
      return kStkResultBeyond;
  return kStkResultOk;
}

// stk21_8CheckIfListItemIsCorrect.
bool ItemsCorrect() {
  for (const StkItem* n = g.dec.items; n != nullptr; n = n->next)
    if (n->id == 0 && n->text != nullptr) return false;
  return true;
}

// Sends the record's first `size` bytes to the MMI; the terminal response follows when one of the
// answers in s_stk_WaitMmiRsp arrives.
const RtkTransition* ToMmi(RtkMessageId id, uint16_t size) {
  SendToMmi(id, stk5_CopyToAppiMessage(size));
  return s_stk_WaitMmiRsp;
}

// Sends a terminal response without data objects. info counts only with info_length 1, as in
// Answer(kStkResultBusy, 1, 0x02) during a call; the next state comes from
// stk20_5FillSendTerminalRsp.
const RtkTransition* Answer(uint8_t result, uint8_t info_length = 0, uint8_t info = 0) {
  Additional a;
  a.length = info_length;
  a.bytes[0] = info;
  return stk20_5FillSendTerminalRsp(result, a);
}

const RtkTransition* Refresh() {
  const uint8_t q = g.dec.qualifier;
  auto* r = reinterpret_cast<StkRefreshRecord*>(g.record);
  // Qualifier 4 resets the card and must wait until no call is active. Qualifiers 1 and 2 need a
  // file list, 0 and 3 go ahead without one, and values above 4 are unknown.
  if (q == 4) {
    if (!AllCallsIdle()) return Answer(kStkResultBusy, 1, 0x02);
  } else if ((q == 1 || q == 2) && !g.dec.has_file_list) {
    return Answer(kStkResultValuesMissing);
  } else if (q > 4) {
    return Answer(kStkResultTypeUnknown);
  }
  RtkMessage* ind = upv0_1BuildFsmMessage(6, 0, 0, 0, 0, g.dec.command_number, q);
  SendToMmi(APPI_STK_REFRESH_IND, ind);
  // Set before the request goes out, so that a profile initialisation caused by the refresh finds
  // it and leaves the record alone. The refresh answers clear it.
  g.refresh_pending = true;
  if (q == 4) {
    SendToProcess(PID_ACC, APPI_ACC_RESET_REQ, NewBlock(sizeof(RtkMessage)));
  } else {
    RtkMessage* m = NewBlock(kStkRefreshSize);
    // The record's content is taken from byte 8 here, not from byte 12 as in
    // stk5_CopyToAppiMessage; the block's first eight bytes stay its own.
    if (m != nullptr) std::memcpy(reinterpret_cast<uint8_t*>(m) + 8, g.record + 8, kStkRefreshSize - 8);
    (void)r;
    SendToProcess(PID_ACC, APPI_ACC_REFRESH_REQ, m);
  }
  return s_stk_WaitSpvRsp;
}

// Event n needs bit n + 1 of profile byte 5 (n 0..6) or bit n - 7 of byte 6.
bool EventSupported(uint8_t event) {
  // Event 0 tests mask 0x02 and event 6 mask 0x80 of byte 5; events 7 to 10 test 0x01 to 0x08 of
  // byte 6. Numbers above 10 are refused.
  if (event <= 6) return ProfileHasBits(5, static_cast<uint8_t>(1u << (event + 1)));
  if (event <= 10) return ProfileHasBits(6, static_cast<uint8_t>(1u << (event - 7)));
  return false;
}

const RtkTransition* SetUpEventList() {
  const auto* r = reinterpret_cast<const StkEventListRecord*>(g.record);
  // The whole list is checked before anything changes, so a refused command leaves the earlier
  // event list in force. The check also bounds the event numbers used as index into g.events
  // below.
  for (uint8_t i = 0; i < r->count; ++i)
    if (!EventSupported(r->events[i])) return Answer(kStkResultBeyond);
  // A new list replaces the old one instead of adding to it; an empty list therefore switches
  // every event off.
  std::memset(g.events, 0, sizeof g.events);
  for (uint8_t i = 0; i < r->count; ++i) g.events[r->events[i]] = 1;
  g.location_events = g.events[3] != 0;
  return Answer(g.result);
}

// stk20_14FillImei: the eight IMEI bytes of the settings repacked.
const RtkTransition* ImeiAnswer() {
  const uint8_t* s = hfd2_30ReadBlockNameInRamImage(kImeiBlock);
  uint8_t v[8] = {};
  if (s != nullptr) {
    s += kImeiAt;
    // Shifts the digits by one nibble behind the identity type 0x0A, as GSM codes a mobile
    // identity. Stored bytes 0x12 0x34 0x56 become 0x1A 0x32 0x54, which read low nibble first
    // continue the digits 1, 2, 3, 4, 5.
    v[0] = static_cast<uint8_t>((s[0] & 0xF0) | 0x0A);
    for (int k = 1; k < 8; ++k) v[k] = static_cast<uint8_t>((s[k] & 0xF0) | (s[k - 1] & 0x0F));
    // The last byte keeps the low nibble of stored byte 6 as digit 14 and gets 0 as digit 15;
    // stored byte 7 does not reach the result.
    v[7] &= 0x0F;
  }
  uint8_t tlv[10];
  TlvWriter w(tlv, sizeof tlv);
  w.Put(kTagImei, v, sizeof v);
  return stk20_5FillSendTerminalRsp(g.result, {}, w.data(), w.size());
}

// The IMEI is answered at once. Measurements, date and time, language and timing advance come from
// another process, so their cases return s_stk_WaitSpvRsp and the response is built when the
// confirmation arrives.
const RtkTransition* LocalInformation() {
  switch (g.dec.qualifier) {
    case 0:
      if (!ProfileHas(StkFacility::kLocationAndImei)) return Answer(kStkResultBeyond);
      return Answer(kStkResultBusy, 1, 0x04);
    case 1:
      // command_id now names the particular information requested. For the language,
      // stk22_LanguageCnf compares it to tell whether the confirmation belongs to this command.
      g.command_id = APPI_STK_LOCAL_INFO_IMEI_IND;
      if (!ProfileHas(StkFacility::kLocationAndImei)) return Answer(kStkResultBeyond);
      return ImeiAnswer();
    case 2:
      g.command_id = APPI_PAP_NET_MEASURE_INF_REQ;
      if (!ProfileHas(StkFacility::kNetworkMeasurement) || !ProfileHas(StkFacility::kBcchList))
        return Answer(kStkResultBeyond);
      SendToProcess(PID_SPP, APPI_PAP_NET_MEASURE_INF_REQ, upv0_2BuildSpvMessage(0));
      return s_stk_WaitSpvRsp;
    case 3:
      g.command_id = APPI_STK_LOCAL_INFO_DATE_TIME_IND;
      if (!ProfileHas(StkFacility::kDateTime)) return Answer(kStkResultBeyond);
      SendToProcess(PID_CLK, MOBI_CLK_TIME_DATE_REQ, NewBlock(sizeof(RtkMessage)));
      return s_stk_WaitSpvRsp;
    case 4:
      g.command_id = APPI_PAP_READ_LANGUAGE_REQ;
      if (!ProfileHas(StkFacility::kLanguage)) return Answer(kStkResultBeyond);
      SendToProcess(PID_SPP, APPI_PAP_READ_LANGUAGE_REQ, upv0_2BuildSpvMessage(0));
      return s_stk_WaitSpvRsp;
    case 5:
      g.command_id = APPI_PAP_TIMING_ADVANCE_REQ;
      if (!ProfileHas(StkFacility::kTimingAdvance)) return Answer(kStkResultBeyond);
      SendToProcess(PID_SPP, APPI_PAP_TIMING_ADVANCE_REQ, upv0_2BuildSpvMessage(0));
      return s_stk_WaitSpvRsp;
    default: return Answer(kStkResultTypeUnknown);
  }
}

// The card sends the units in the high nibble: 0x32 is 2 * 10 + 3 = 23.
uint8_t FromBcd(uint8_t b) { return static_cast<uint8_t>((b & 0x0F) * 10 + (b >> 4)); }

const RtkTransition* TimerManagement() {
  auto* r = reinterpret_cast<StkTimerRecord*>(g.record);
  // Must come before the table access, since timer 0 or 9 would index outside g.timers.
  if (r->timer < 1 || r->timer > kStkTimerCount) return Answer(kStkResultDataUnknown);
  if (r->qualifier == 0xFF) return Answer(kStkResultTypeUnknown);
  TimerEntry& t = g.timers[r->timer - 1];
  if (r->qualifier == 0) {
    // Starting needs a duration; hours of 0xFF mark a missing one even when the object was
    // present.
    if (!g.dec.has_timer_value || r->hours == 0xFF) return Answer(kStkResultValuesMissing);
    const uint32_t h = FromBcd(r->hours), m = FromBcd(r->minutes), sec = FromBcd(r->seconds);
    // Nothing above 24:00:00, no zero length.
    if (m > 59 || sec > 59 || h > 24 || (h == 24 && (m != 0 || sec != 0)) || h + m + sec == 0)
      return Answer(kStkResultDataUnknown);
    // Card bytes 0x10, 0x03, 0x54 decode to 1 hour, 30 minutes and 45 seconds: 3600 + 1800 + 45 =
    // 5445 seconds.
    const uint32_t seconds = h * 3600u + m * 60u + sec;
    // A start value of 0xFF means that the timer is not running. A running timer is stopped first,
    // so a second start replaces the old duration.
    if (t.start != 0xFF) RtkStopTimer(t.id);
    RtkStartTimer(t.id, kFsmTask, RtkSecondsToTicks(seconds), 1);
    t.start = 0;
    t.seconds = seconds;
    return Answer(g.result);
  }
  // Reading or stopping a timer that is not running has no value to report and gets its own
  // result.
  if (t.start == 0xFF) return Answer(kStkResultTimerState);
  // Ticks are cut to whole seconds. With 3725 seconds left the record gets hours 1, minutes 2 and
  // seconds 5, as plain numbers and not in the card's swapped digits.
  const uint32_t left = RtkTimerExtractValue(t.id) / kRtkTicksPerSecond;
  r->hours = static_cast<uint8_t>(std::min<uint32_t>(left / 3600, 99));
  r->minutes = static_cast<uint8_t>(left / 60 % 60);
  r->seconds = static_cast<uint8_t>(left % 60);
  // The remaining time is read above, before the stop, because the response reports it. Qualifier
  // 1 also stops the timer; the other values that get here just report.
  if (r->qualifier == 1) {
    RtkStopTimer(t.id);
    t.start = 0xFF;
  }
  return Answer(g.result);
}

// Each case either answers the card and returns the state from that, or starts an action and
// returns a wait state. g.result may already say that the command is performed only in part, so
// successful cases pass it on instead of a fixed OK.
const RtkTransition* Route() {
  g.command_id = g.dec.command_id;
  const uint8_t q = g.dec.qualifier;
  switch (g.dec.command_type) {
    case 0x01: return Refresh();
    case 0x02: return Answer(g.result);
    case 0x03:
    case 0x04:
      // The response goes out first. The polling request itself waits for
      // stk20_2TerminalResponseCnf, which takes the interval from the record.
      g.polling_pending = true;
      return Answer(g.result);
    case 0x05: return SetUpEventList();
    case 0x10:
      if (q > 5) return Answer(kStkResultBeyond);
      return stk22_25SetUpCall();
    case 0x11: return stk22_44SendSsNotification();
    case 0x12: return stk22_45SendUssdNotification();
    case 0x13: return stk22_46SendSmsNotification();
    case 0x14: {
      const auto* r = reinterpret_cast<const StkSendDtmfRecord*>(g.record);
      // An empty digit string, starting with 0 or 0xFF, leaves nothing to send, so the card gets
      // its answer without a call being touched.
      if (r->dtmf[0] == 0 || r->dtmf[0] == 0xFF) return Answer(g.result);
      return stk20_23SendDtmf();
    }
    case 0x20: return ToMmi(APPI_STK_PLAY_TONE_IND, kStkPlayToneSize);
    case 0x21: {
      auto* r = reinterpret_cast<StkDisplayTextRecord*>(g.record);
      // Sustained text is a refinement, so its absence does not refuse the command: the text is
      // shown as normal text and g.result carries the partial result to stk21_SimpleRsp.
      if (r->immediate != 0 && !ProfileHas(StkFacility::kSustainedText)) {
        r->immediate = 0;
        g.result = kStkResultPartial;
      }
      return ToMmi(APPI_STK_DISPLAY_TEXT_IND, kStkDisplayTextSize);
    }
    case 0x22: {
      const auto* r = reinterpret_cast<const StkGetInkeyRecord*>(g.record);
      // UCS2 entry and the yes/no question (kind 2) each depend on a profile facility of their
      // own.
      if ((r->alphabet == kStkTextUcs2 && !ProfileHas(StkFacility::kUcs2Entry)) ||
          (r->kind == 2 && !ProfileHas(StkFacility::kYesNo)))
        return Answer(kStkResultBeyond);
      return ToMmi(APPI_STK_GET_INKEY_IND, kStkGetInkeySize);
    }
    case 0x23: {
      const auto* r = reinterpret_cast<const StkGetInputRecord*>(g.record);
      const bool ucs2 = r->alphabet == kStkTextUcs2;
      // Refuses what cannot be fulfilled together: a minimum above the maximum, hidden entry of
      // alphabet characters, or a default text whose coding differs from the entry's. For a UCS2
      // entry a default text must be UCS2 too, and for any other entry it must not be.
      if ((ucs2 && !ProfileHas(StkFacility::kUcs2Entry)) || r->min_length > r->max_length ||
          (r->alphabet_input != 0 && r->hidden != 0) ||
          (r->default_text.coding != kStkTextNone && (r->default_text.coding == kStkTextUcs2) != ucs2))
        return Answer(kStkResultBeyond);
      if (r->min_length == 0 && r->max_length == 0) return Answer(kStkResultBusy, 1, 0x00);
      return ToMmi(APPI_STK_GET_INPUT_IND, kStkGetInputSize);
    }
    case 0x24:
    case 0x25: {
      if (!ItemsCorrect()) {
        ReleaseItems();
        return Answer(kStkResultDataUnknown);
      }
      // A SET UP MENU with one empty item asks for the menu's removal. The items are released at
      // once and the MMI gets just the command number.
      if (g.dec.command_type == 0x25 && g.dec.item_count == 1 && g.dec.has_empty_item) {
        ReleaseItems();
        SendToMmi(APPI_STK_REMOVE_MENU_IND, upv0_2BuildSpvMessage(1, g.dec.command_number));
        return s_stk_WaitMmiRsp;
      }
      // The MMI reads the items through stk_PublishedItems and not from the message, so they are
      // published before the indication is sent.
      g.published_items = g.dec.items;
      return ToMmi(g.dec.command_type == 0x24 ? APPI_STK_SELECT_ITEM_IND : APPI_STK_SETUP_MENU_IND, kStkMenuSize);
    }
    case 0x26: return LocalInformation();
    case 0x27: return TimerManagement();
    case 0x28:
      if (!ProfileHas(StkFacility::kIdleModeText)) return Answer(kStkResultBeyond);
      // The text is handed over and the card answered straight away; there is no wait for the MMI.
      SendToMmi(APPI_STK_SET_UP_IDLE_MODE_TEXT_IND, stk5_CopyToAppiMessage(kStkIdleTextSize));
      return Answer(g.result);
    case 0x35: {
      const auto* r = reinterpret_cast<const StkLanguageRecord*>(g.record);
      // Bit 0 of the qualifier announces a specific language, which must then be present. Without
      // a language (0xFF) the MMI is not told, and the card still gets its normal response.
      if ((q & 1) != 0 && !g.dec.has_language) return Answer(kStkResultValuesMissing);
      if (r->language != 0xFF) SendToMmi(APPI_STK_LANGUAGE_NOTIFICATION_IND, stk5_CopyToAppiMessage(kStkLanguageSize));
      return Answer(g.result);
    }
    default: return Answer(kStkResultTypeUnknown);
  }
}

// Used for refusals before Route. The saved details are released first, and the response is filled
// by stk20_6FillTerminalRsp instead of the stk20_5 function behind Answer.
const RtkTransition* Fail(uint8_t result) {
  FreeDetails();
  return stk20_6FillTerminalRsp(result);
}

// Replaces the context of the previous command, decodes the new one and checks it in steps:
// decoding result, command number, type, then profile support. The first failing step answers the
// card through Fail; a command that passes goes to Route.
const RtkTransition* ProactiveCommand(RtkReceived* r) {
  size_t held = 0;
  const uint8_t* p = Bytes(r, &held);
  uint16_t length = 0;
  if (p != nullptr && held >= 10) std::memcpy(&length, p + 8, 2);
  // The command length stands at byte 8 and the data begins at byte 10. The length is cut to what
  // the block holds: 40 announced in a block of 30 bytes leaves 20. Fewer than 10 bytes give no
  // data at all.
  const size_t n = p == nullptr || held < 10 ? 0 : std::min<size_t>(length, held - 10);
  ReleaseRecord();
  FreeDetails();
  g.record = static_cast<uint8_t*>(RtkGetDynMemory(kStkRecordSize));
  if (g.record == nullptr) return nullptr;
  std::memset(g.record, 0, kStkRecordSize);
  // The menu items outlive the command that brought them. Resetting the decoder without carrying
  // them over would lose the list, and stk_PublishedItemCount would report 0 while the MMI still
  // shows the menu.
  StkItem* keep_items = g.dec.items;
  const uint8_t keep_count = g.dec.item_count;
  g.dec = StkDecoder{};
  g.dec.items = keep_items;
  g.dec.item_count = keep_count;
  g.dec.profile = g.profile;
  g.dec.record = g.record;
  g.result = stk4_DecodeObject(&g.dec, n == 0 ? nullptr : p + 10, n, 0);
  g.command_id = g.dec.command_id;
  // Results below 0x10 mean that the command is performed, perhaps in part; from 0x10 on it is
  // refused.
  if (g.result >= 0x10) return Fail(g.result);
  if (g.dec.command_number == 0x00 || g.dec.command_number == 0xFF) return Fail(kStkResultNumberUnknown);
  if (!TypeInRange(g.dec.command_type)) return Fail(kStkResultTypeUnknown);
  // The command details TLV as the card sent it.
  const uint8_t* details = nullptr;
  // Looks for tag 1 with length 3 and the decoded values, ignoring the comprehension bit: for
  // details 01 21 80 both 81 03 01 21 80 and 01 03 01 21 80 match. The limit i + 5 keeps all five
  // bytes inside the data.
  for (size_t i = 0; i + 5 <= n; ++i)
    if ((p[10 + i] & 0x7F) == 0x01 && p[11 + i] == 3 && std::memcmp(p + 12 + i, g.dec.details, 3) == 0) {
      details = p + 10 + i;
      break;
    }
  g.saved_details = static_cast<uint8_t*>(RtkGetDynMemory(5));
  if (g.saved_details != nullptr) {
    if (details != nullptr) {
      // The card's own tag byte is kept, with its comprehension bit as sent; when the search found
      // nothing, the object is rebuilt below with tag 0x81.
      std::memcpy(g.saved_details, details, 5);
    } else {
      g.saved_details[0] = 0x81, g.saved_details[1] = 3;
      std::memcpy(g.saved_details + 2, g.dec.details, 3);
    }
  }
  const uint8_t supported = IsCommandSupported(g.dec.command_type);
  if (supported >= 0x10) return Fail(supported);
  return Route();
}

// ---- End of session ------------------------------------------------------------

const RtkTransition* stk20_2TerminalResponseCnf(RtkReceived* r) {
  // The polling interval is still in the record, so the request must be built before
  // ReleaseRecord. It is sent once, after the card has confirmed the response.
  if (g.polling_pending) {
    g.polling_pending = false;
    auto* m = reinterpret_cast<MobiSapPollingReq*>(NewBlock(sizeof(MobiSapPollingReq)));
    if (m != nullptr && g.record != nullptr) {
      m->interval = reinterpret_cast<const StkPollRecord*>(g.record)->word;
      SendToProcess(PID_SAP, MOBI_SAP_PROACTIVE_POLLING_REQ, &m->header);
    }
  }
  ReleaseRecord();
  FreeDetails();
  // Status 0x90 is the card's normal end. With another status, such as 0x91 for a further command
  // waiting, the MMI is not told that the session has ended.
  if (ByteAt(r, 8) == 0x90) SendToMmi(APPI_STK_END_SESSION_IND, NewBlock(sizeof(RtkMessage)));
  return nullptr;
}

// A failed response ends the session whatever the status, and a polling change not yet requested
// is dropped with it.
const RtkTransition* stk20_3TerminalResponseErr(RtkReceived*) {
  SendToMmi(APPI_STK_END_SESSION_IND, NewBlock(sizeof(RtkMessage)));
  g.polling_pending = false;
  ReleaseRecord();
  FreeDetails();
  return nullptr;
}

// ---- MMI answers -----------------------------------------------------------------

uint8_t WithIcon(uint8_t result, uint8_t icon_status) {
  // An icon that could not be shown turns success 0x00 into 0x04, but a refusal such as 0x20 is
  // more important and stays.
  return icon_status == kStkIconNotShown && result < 0x10 ? 0x04 : result;
}

const RtkTransition* stk21_SimpleRsp(RtkReceived* r) {
  if (r->message->op == APPI_STK_REMOVE_MENU_RSP) ReleaseItems();
  return Answer(WithIcon(g.result, ByteAt(r, 13)));
}

const RtkTransition* stk21_NotificationRsp(RtkReceived* r) {
  // For DTMF, SMS, supplementary service and USSD the MMI's answer is the signal to start the
  // actual sending, so these functions choose the next state. Any other command is finished here
  // and answered.
  if (g.command_type == 0x14) return stk22_40SendDTMF(r);
  if (g.command_type == 0x13) return stk22_28SendSms(r);
  if (g.command_type == 0x11) return stk22_26SendSs(r);
  if (g.command_type == 0x12) return stk22_27SendUssd(r);
  if (ByteAt(r, 13) == kStkIconNotShown) g.result = 0x04;
  Answer(g.result);
  return s_stk_WaitSimRsp;
}

// Gives the coding byte that goes before the text: 0x08 for UCS2, 0x04 for 8-bit and 0x00 for the
// 7-bit alphabet. For GET INPUT, bit 3 of the command's qualifier asks for packed 7-bit text;
// without it the text goes out as 8-bit.
uint8_t TextDcs(uint8_t kind, bool get_input) {
  if (kind == 2) return 0x08;
  if (get_input) return (g.dec.qualifier & 0x08) != 0 ? 0x00 : 0x04;
  return kind == 1 || kind == 4 ? 0x04 : 0x00;
}

const RtkTransition* stk21_5GetInkeyRsp(RtkReceived* r) {
  size_t held = 0;
  const uint8_t* p = Bytes(r, &held);
  // Byte 178 reports that the user did not react; 0x13 tells the card so, and no text is added.
  if (ByteAt(r, 178) == 1) return Answer(0x13);
  uint8_t tlv[260];
  TlvWriter w(tlv, sizeof tlv);
  // 0xFF in the kind byte marks a yes/no answer. It is sent as an 8-bit text of one byte, 1 for
  // yes and 0 for anything else.
  if (ByteAt(r, 12) == 0xFF) {
    const uint8_t v[2] = {0x04, static_cast<uint8_t>(ByteAt(r, 13) == 1 ? 1 : 0)};
    w.Put(kTagText, v, 2);
  } else {
    uint8_t text[162] = {};
    // At most 161 of the 162 bytes are filled, so the text stays zero-ended even when the answer
    // is full length.
    if (p != nullptr && held > 13) std::memcpy(text, p + 13, std::min<size_t>(held - 13, 161));
    stk5_8FillString(&w, kTagText, TextDcs(ByteAt(r, 12), false), text, sizeof text - 1);
  }
  return stk20_5FillSendTerminalRsp(WithIcon(g.result, ByteAt(r, 177)), {}, w.data(), w.size());
}

const RtkTransition* stk21_6GetInputRsp(RtkReceived* r) {
  size_t held = 0;
  const uint8_t* p = Bytes(r, &held);
  if (ByteAt(r, 290) == 1) return Answer(0x13);
  uint8_t text[277] = {};
  // Copying at most 275 bytes into 277 leaves two zero bytes at the end, whatever the length of
  // the answer.
  if (p != nullptr && held > 13) std::memcpy(text, p + 13, std::min<size_t>(held - 13, 275));
  uint8_t tlv[260];
  TlvWriter w(tlv, sizeof tlv);
  stk5_8FillString(&w, kTagText, TextDcs(ByteAt(r, 12), true), text, 276);
  return stk20_5FillSendTerminalRsp(WithIcon(g.result, ByteAt(r, 289)), {}, w.data(), w.size());
}

const RtkTransition* stk21_7SelectItemRsp(RtkReceived* r) {
  uint8_t tlv[4];
  TlvWriter w(tlv, sizeof tlv);
  const uint8_t item = ByteAt(r, 13);
  w.Put(kTagItemId, &item, 1);
  // No reaction from the user (byte 15) goes before the icon status; otherwise a selection whose
  // icon was not shown gives 0x04.
  const uint8_t result = ByteAt(r, 15) == 1 ? 0x13 : WithIcon(g.result, ByteAt(r, 14));
  return stk20_5FillSendTerminalRsp(result, {}, w.data(), w.size());
}

const RtkTransition* stk21_2CommandRjt(RtkReceived* r) {
  Additional a;
  // The mapping returns the general result and writes the additional byte, which is then sent
  // along, so a.length is 1 whatever the result.
  const uint8_t result = stk20_MapErrorToResult(&a.bytes[0], ByteAt(r, 13), ByteAt(r, 14));
  a.length = 1;
  return stk20_5FillSendTerminalRsp(result, a);
}

const RtkTransition* stk21_SendResultRsp(RtkReceived* r) {
  // 1 reports success and 2 a failure, whose class and value were stored in the context earlier;
  // other values leave the decision to g.result.
  switch (ByteAt(r, 12)) {
    case 1: return Answer(kStkResultOk);
    case 2: {
      Additional a;
      const uint8_t result = stk20_MapErrorToResult(&a.bytes[0], g.err_class, g.err_value);
      a.length = 1;
      return stk20_5FillSendTerminalRsp(result, a);
    }
    default: return Answer(g.result);
  }
}

// ---- Answers of supervisors and the clock ---------------------------------------

// After a SIM reset the card starts anew: no response is due.
const RtkTransition* stk22_RefreshCnf(RtkReceived* r) {
  g.refresh_pending = false;
  // Closes the indication that Refresh sent to the MMI. It is sent for a completed reset as well,
  // before the context is cleared below.
  SendToMmi(APPI_STK_REFRESH_CNF, NewBlock(kRefreshCnfSize));
  if (r->message->op == APPI_ACC_RESET_CNF) {
    stk5_17SwitchOffAndRefresh();
    stk5_10ResetPointersAndFlags();
    ReleaseItems();
    ReleaseRecord();
    FreeDetails();
    return s_stk_Init;
  }
  // A nonzero byte 12 gives 0x03, which tells the card that additional files were read during the
  // refresh.
  return Answer(ByteAt(r, 12) != 0 ? kStkResultFilesRead : g.result);
}

const RtkTransition* stk22_1RefreshErr(RtkReceived* r) {
  g.refresh_pending = false;
  Additional a;
  // The refresh errors carry class and value at bytes 12 and 13, one place earlier than the MMI's
  // rejection in stk21_2CommandRjt.
  const uint8_t result = stk20_MapErrorToResult(&a.bytes[0], ByteAt(r, 12), ByteAt(r, 13));
  a.length = 1;
  const RtkTransition* next = stk20_5FillSendTerminalRsp(result, a);
  SendToMmi(APPI_STK_REFRESH_CNF, NewBlock(kRefreshCnfSize));
  return next;
}

const RtkTransition* stk22_LanguageCnf(RtkReceived* r) {
  // A confirmation that does not belong to a pending language request is dropped without a
  // response.
  if (g.command_id != APPI_PAP_READ_LANGUAGE_REQ) return nullptr;
  uint16_t letters = 0;
  uint8_t code = ByteAt(r, 16);
  upv_TranslateStkCode(&letters, &code, kUpvStkCodeToLetters);
  uint8_t tlv[4];
  TlvWriter w(tlv, sizeof tlv);
  // The two letters are sent high byte first: 0x656E gives 'e' and then 'n'.
  const uint8_t v[2] = {static_cast<uint8_t>(letters >> 8), static_cast<uint8_t>(letters)};
  w.Put(0x2D, v, 2);
  return stk20_5FillSendTerminalRsp(g.result, {}, w.data(), w.size());
}

const RtkTransition* stk22_38TimingAdvanceCnf(RtkReceived* r) {
  uint8_t tlv[4];
  TlvWriter w(tlv, sizeof tlv);
  const uint8_t v[2] = {ByteAt(r, 12), ByteAt(r, 14)};
  w.Put(0x2E, v, 2);
  return stk20_5FillSendTerminalRsp(g.result, {}, w.data(), w.size());
}

// stk20_18FillDateTimeInfos: year, month, day, hour and minute in swapped
// BCD, second 0, time zone unknown.
const RtkTransition* stk22_23DateAndTimeInfoCnf(RtkReceived* r) {
  size_t held = 0;
  const uint8_t* p = Bytes(r, &held);
  // The message must reach at least to the offset field, which the response does not use. A
  // shorter one is answered as busy with no specific cause.
  if (p == nullptr || held < offsetof(ClkTimeInd, offset)) return Answer(kStkResultBusy, 1, 0x00);
  PackedDateTime t = 0;
  std::memcpy(&t, p + offsetof(ClkTimeInd, value), sizeof t);
  // Same digit order as SwappedBcd: the year 2024 is cut to 24 and sent as 0x42, and month 7 as
  // 0x70.
  auto bcd = [](uint32_t v) { return static_cast<uint8_t>((v % 10) << 4 | (v / 10 % 10)); };
  const uint8_t v[7] = {bcd(clk_Year(t) % 100), bcd(clk_Month(t)), bcd(clk_Day(t)), bcd(clk_Hour(t)),
                        bcd(clk_Minute(t)), 0x00, 0xFF};
  uint8_t tlv[9];
  TlvWriter w(tlv, sizeof tlv);
  w.Put(0x26, v, sizeof v);
  return stk20_5FillSendTerminalRsp(g.result, {}, w.data(), w.size());
}

// Answers with busy, no specific cause and no data; s_stk_WaitSpvRsp uses it for the measurement
// confirmation.
const RtkTransition* stk22_SupervisorUnable(RtkReceived*) { return Answer(kStkResultBusy, 1, 0x00); }

// Gives expected but unneeded messages a row of their own. In s_stk_Idle they would otherwise
// reach stk5_9SemEvtDefault and raise a defence.
const RtkTransition* Ignore(RtkReceived*) { return nullptr; }



}  // namespace

}  // namespace stk

using namespace stk;

void stk0_0InitProcess() {
  // Items, record and details are released while the context still points to them; overwriting
  // g.dec first would lose the item list.
  ReleaseItems();
  ReleaseRecord();
  FreeDetails();
  StkDecoder fresh;
  g.dec = fresh;
  g.tag_cr = g.empty_text = g.cc_result = g.polling_pending = g.spv_command = false;
  g.hold_failure = g.setup_request = g.dtmf = g.reference_running = g.refresh_pending = false;
  g.cc_change = g.location_events = false;
  g.expiring_timer = g.result = g.command_type = g.location_status = 0;
  g.command_id = 0;
  std::memset(g.events, 0, sizeof g.events);
  g.language = kStkLanguageUnknown;
  // 0xFF marks every toolkit timer as not running, which TimerManagement tests before it stops or
  // reads one.
  for (uint8_t i = 0; i < kStkTimerCount; ++i) g.timers[i] = TimerEntry{kToolkitTimers[i], 0xFF, 0};
  g.init_origin = UpvOrigin{};
  std::memcpy(g.profile, ChosenProfile(), kStkProfileSize);
  stk5_17SwitchOffAndRefresh();
  // The instance is created last, when the context its handlers use is complete.
  upv0_4CreateInstance(kStkPid);
}

// Reads the setting at each call and does not use g.profile, which is filled at start-up and at
// each profile initialisation.
const uint8_t* stk_TerminalProfile() { return ChosenProfile(); }
const StkItem* stk_PublishedItems() { return g.published_items; }
// Tied to the published pointer, because g.dec may hold a count for items that are not published
// to the MMI.
uint8_t stk_PublishedItemCount() { return g.published_items == nullptr ? 0 : g.dec.item_count; }

// ---- State tables ---------------------------------------------------------------

const RtkTransition s_stk_Common[] = {
    RtkRow(APPI_STK_SETUP_CALL_TERMINATED_REQ, stk30_7SetUpCallTerminatedReq, nullptr),
    RtkRow(APPI_CALL_MO_SETUP_CNF, stk22_6SetupCnfRelease, nullptr),
    RtkRow(APPI_ACC_DEACTIVATE_CARD_IND, stk1_2DeactivateSimCard, nullptr),
    RtkRow(APPI_CALL_DISCONNECT_IND, Ignore, nullptr),
    RtkRow(APPI_CALL_MO_CONNECT_IND, Ignore, nullptr),
    RtkRow(APPI_CALL_ASYNC_DISCONNECT_IND, Ignore, nullptr),
    RtkRow(RtkTimerMessage(STK_TIMER_1), stk33_TimerLost, nullptr),
    RtkRow(RtkTimerMessage(STK_TIMER_2), stk33_TimerLost, nullptr),
    RtkRow(RtkTimerMessage(STK_TIMER_3), stk33_TimerLost, nullptr),
    RtkRow(RtkTimerMessage(STK_TIMER_4), stk33_TimerLost, nullptr),
    RtkRow(RtkTimerMessage(STK_TIMER_5), stk33_TimerLost, nullptr),
    RtkRow(RtkTimerMessage(STK_TIMER_6), stk33_TimerLost, nullptr),
    RtkRow(RtkTimerMessage(STK_TIMER_7), stk33_TimerLost, nullptr),
    RtkRow(RtkTimerMessage(STK_TIMER_8), stk33_TimerLost, nullptr),
    RtkDefaultRow(Ignore, nullptr),
};

// A proactive command the card announces at the terminal profile, before
// the profile initialisation: kept for s_stk_Idle, so that the card gets
// its terminal response.
const uint16_t kSavedInInit[] = {MOBI_SAP_SIM_TOOLKIT_IND, 0xFFFF};
// A control request while the card or the user is being waited for: kept
// until STK can send its envelope.
const uint16_t kSavedControl[] = {APPI_ACC_CTRL_BY_SIM_IND, 0xFFFF};

// The initialisation request leads to s_stk_Idle through its row, since stk1_1StartInitReq itself
// returns null. Messages without a row here go on to s_stk_Common, whose default ignores them.
const RtkTransition s_stk_Init[] = {
    RtkRow(APPI_ACC_START_INIT_PROFILE_REQ, stk1_1StartInitReq, s_stk_Idle),
    RtkRow(APPI_SMS_PP_DATA_DOWNLOAD_IND, stk31_1SmsPPDownload, kRtkFromHandler),
    RtkRow(APPI_ACC_CTRL_BY_SIM_IND, stk32_1SimControl, kRtkFromHandler),
    RtkSaveRow(kSavedInInit),
    RtkContinueRow(s_stk_Common),
};

// The one table that runs ProactiveCommand, so a new command cannot overwrite the record of one
// still being answered. It ends in its own default and not in s_stk_Common, so a message expected
// while idle needs a row here or it raises a defence.
const RtkTransition s_stk_Idle[] = {
    RtkRow(MOBI_SAP_SIM_TOOLKIT_IND, ProactiveCommand, kRtkFromHandler),
    RtkRow(APPI_STK_USER_ACTIVITY_IND, stk33_4UserActivityEvent, kRtkFromHandler),
    RtkRow(APPI_STK_IDLE_SCREEN_AVAILABLE_IND, stk33_9IdleScreenAvailableEvent, kRtkFromHandler),
    RtkRow(APPI_CALL_CONNECT_NOTIFICATION_IND, stk33_11CallConnectedEvent, kRtkFromHandler),
    RtkRow(APPI_CALL_DISCONNECT_NOTIFICATION_IND, stk33_12CallDisconnectedEvent, kRtkFromHandler),
    RtkRow(APPI_CALL_MT_SETUP_NOTIFICATION_IND, stk33_13MtCallEvent, kRtkFromHandler),
    RtkRow(APPI_STK_MENU_SELECTION_REQ, stk33_1MenuSelectionReq, kRtkFromHandler),
    RtkRow(MOBI_SAP_SMART_CARD_AVAILABLE_INFO_IND, stk30_9SmartCardAvailableInfoInd, kRtkFromHandler),
    RtkRow(APPI_SMS_PP_DATA_DOWNLOAD_IND, stk31_1SmsPPDownload, kRtkFromHandler),
    RtkRow(APPI_CB_DOWNLOAD_IND, stk31_2CBDownload, kRtkFromHandler),
    RtkRow(RtkTimerMessage(STK_ENVELOPE_WAIT_TIMER), stk30_12Group2EnvRelease, kRtkFromHandler),
    RtkRow(APPI_ACC_START_INIT_PROFILE_REQ, stk1_1StartInitReq, nullptr),
    RtkRow(APPI_ACC_CTRL_BY_SIM_IND, stk32_1SimControl, kRtkFromHandler),
    RtkRow(APPI_ACC_DEACTIVATE_CARD_IND, stk1_2DeactivateSimCard, nullptr),
    RtkRow(APPI_STK_SETUP_CALL_TERMINATED_REQ, stk30_7SetUpCallTerminatedReq, nullptr),
    RtkRow(APPI_CALL_MO_CONNECT_IND, Ignore, nullptr),
    RtkRow(APPI_CALL_DISCONNECT_IND, Ignore, nullptr),
    RtkRow(APPI_CALL_ASYNC_DISCONNECT_IND, Ignore, nullptr),
    RtkRow(RtkTimerMessage(STK_REFERENCE_TIMER), Ignore, nullptr),
    RtkRow(RtkTimerMessage(STK_TIMER_1), stk33_2TimerExpiration, kRtkFromHandler),
    RtkRow(RtkTimerMessage(STK_TIMER_2), stk33_2TimerExpiration, kRtkFromHandler),
    RtkRow(RtkTimerMessage(STK_TIMER_3), stk33_2TimerExpiration, kRtkFromHandler),
    RtkRow(RtkTimerMessage(STK_TIMER_4), stk33_2TimerExpiration, kRtkFromHandler),
    RtkRow(RtkTimerMessage(STK_TIMER_5), stk33_2TimerExpiration, kRtkFromHandler),
    RtkRow(RtkTimerMessage(STK_TIMER_6), stk33_2TimerExpiration, kRtkFromHandler),
    RtkRow(RtkTimerMessage(STK_TIMER_7), stk33_2TimerExpiration, kRtkFromHandler),
    RtkRow(RtkTimerMessage(STK_TIMER_8), stk33_2TimerExpiration, kRtkFromHandler),
    RtkRow(APPI_CALL_MO_SETUP_CNF, stk22_6SetupCnfRelease, nullptr),
    RtkRow(APPI_CALL_DISCONNECT_ERR, Ignore, nullptr),
    RtkRow(APPI_CALL_DISCONNECT_CNF, Ignore, nullptr),
    RtkRow(APPI_CALL_HOLD_ERR, Ignore, nullptr),
    RtkRow(APPI_CALL_HOLD_CNF, Ignore, nullptr),
    RtkDefaultRow(stk5_9SemEvtDefault, nullptr),
};

// Confirmation or error of the terminal response closes the command and leads back to idle.
// Toolkit timers that expire here go through s_stk_Common to stk33_TimerLost and not to the normal
// expiry handler.
const RtkTransition s_stk_WaitSimRsp[] = {
    RtkRow(MOBI_SAP_TERMINAL_RESPONSE_CNF, stk20_2TerminalResponseCnf, s_stk_Idle),
    RtkRow(MOBI_SAP_TERMINAL_RESPONSE_ERR, stk20_3TerminalResponseErr, s_stk_Idle),
    RtkRow(MOBI_SAP_ENVELOPE_CNF, stk30_2SimEnvelopeCnf, kRtkFromHandler),
    RtkRow(MOBI_SAP_ENVELOPE_ERR, stk30_1SimEnvelopeErr, kRtkFromHandler),
    RtkRow(MOBI_SAP_SMART_CARD_AVAILABLE_INFO_CNF, stk30_10SmartCardAvailableInfoCnf, kRtkFromHandler),
    RtkRow(APPI_ACC_START_INIT_PROFILE_REQ, stk1_1StartInitReq, nullptr),
    RtkSaveRow(kSavedControl),
    RtkContinueRow(s_stk_Common),
};

// What s_stk_WaitMmiRsp and s_stk_WaitSpvRsp take alike: the profile
// initialisation, the events, the downloads and the timers.
const RtkTransition s_stk_Waiting[] = {
    RtkRow(APPI_ACC_START_INIT_PROFILE_REQ, stk1_1StartInitReq, nullptr),
    RtkRow(APPI_STK_USER_ACTIVITY_IND, stk33_4UserActivityEvent, kRtkFromHandler),
    RtkRow(APPI_STK_IDLE_SCREEN_AVAILABLE_IND, stk33_9IdleScreenAvailableEvent, kRtkFromHandler),
    RtkRow(APPI_CALL_CONNECT_NOTIFICATION_IND, stk33_11CallConnectedEvent, kRtkFromHandler),
    RtkRow(APPI_CALL_DISCONNECT_NOTIFICATION_IND, stk33_12CallDisconnectedEvent, kRtkFromHandler),
    RtkRow(APPI_CALL_MT_SETUP_NOTIFICATION_IND, stk33_13MtCallEvent, kRtkFromHandler),
    RtkRow(APPI_SMS_PP_DATA_DOWNLOAD_IND, stk31_1SmsPPDownload, kRtkFromHandler),
    RtkRow(APPI_CB_DOWNLOAD_IND, stk31_2CBDownload, kRtkFromHandler),
    RtkRow(RtkTimerMessage(STK_ENVELOPE_WAIT_TIMER), stk30_12Group2EnvRelease, kRtkFromHandler),
    RtkRow(RtkTimerMessage(STK_TIMER_1), stk33_2TimerExpiration, kRtkFromHandler),
    RtkRow(RtkTimerMessage(STK_TIMER_2), stk33_2TimerExpiration, kRtkFromHandler),
    RtkRow(RtkTimerMessage(STK_TIMER_3), stk33_2TimerExpiration, kRtkFromHandler),
    RtkRow(RtkTimerMessage(STK_TIMER_4), stk33_2TimerExpiration, kRtkFromHandler),
    RtkRow(RtkTimerMessage(STK_TIMER_5), stk33_2TimerExpiration, kRtkFromHandler),
    RtkRow(RtkTimerMessage(STK_TIMER_6), stk33_2TimerExpiration, kRtkFromHandler),
    RtkRow(RtkTimerMessage(STK_TIMER_7), stk33_2TimerExpiration, kRtkFromHandler),
    RtkRow(RtkTimerMessage(STK_TIMER_8), stk33_2TimerExpiration, kRtkFromHandler),
    RtkContinueRow(s_stk_Common),
};

// Most answers end the command, so their rows name s_stk_WaitSimRsp directly. The notification and
// call set-up answers may first start work in a supervisor, and therefore take the state from the
// handler.
const RtkTransition s_stk_WaitMmiRsp[] = {
    RtkRow(APPI_STK_COMMAND_RJT, stk21_2CommandRjt, s_stk_WaitSimRsp),
    RtkRow(APPI_STK_DISPLAY_TEXT_RSP, stk21_SimpleRsp, s_stk_WaitSimRsp),
    RtkRow(APPI_STK_PLAY_TONE_RSP, stk21_SimpleRsp, s_stk_WaitSimRsp),
    RtkRow(APPI_STK_SETUP_MENU_RSP, stk21_SimpleRsp, s_stk_WaitSimRsp),
    RtkRow(APPI_STK_REMOVE_MENU_RSP, stk21_SimpleRsp, s_stk_WaitSimRsp),
    RtkRow(APPI_STK_PROCESSING_RSP, stk21_SimpleRsp, s_stk_WaitSimRsp),
    RtkRow(APPI_STK_NOTIFICATION_RSP, stk21_NotificationRsp, kRtkFromHandler),
    RtkRow(APPI_STK_GET_INKEY_RSP, stk21_5GetInkeyRsp, s_stk_WaitSimRsp),
    RtkRow(APPI_STK_GET_INPUT_RSP, stk21_6GetInputRsp, s_stk_WaitSimRsp),
    RtkRow(APPI_STK_SELECT_ITEM_RSP, stk21_7SelectItemRsp, s_stk_WaitSimRsp),
    RtkRow(APPI_STK_SEND_RESULT_RSP, stk21_SendResultRsp, s_stk_WaitSimRsp),
    RtkRow(APPI_STK_SETUP_CALL_RSP, stk21_3SetupCallRsp, kRtkFromHandler),
    RtkRow(APPI_CALL_HOLD_IND, stk22_41SendDtmfTerminalResponse, kRtkFromHandler),
    RtkSaveRow(kSavedControl),
    RtkContinueRow(s_stk_Waiting),
};

// Control requests are handled here and not saved as in the other two wait states. Some rows, such
// as the one for APPI_CALL_MO_SETUP_CNF, replace a row of s_stk_Common, so they have to stand
// before the continue row.
const RtkTransition s_stk_WaitSpvRsp[] = {
    RtkRow(APPI_ACC_REFRESH_CNF, stk22_RefreshCnf, kRtkFromHandler),
    RtkRow(APPI_ACC_REFRESH_ERR, stk22_1RefreshErr, s_stk_WaitSimRsp),
    RtkRow(APPI_ACC_RESET_ERR, stk22_1RefreshErr, s_stk_WaitSimRsp),
    RtkRow(APPI_ACC_RESET_CNF, stk22_RefreshCnf, kRtkFromHandler),
    RtkRow(APPI_ACC_CTRL_BY_SIM_IND, stk32_1SimControl, kRtkFromHandler),
    RtkRow(APPI_PAP_NET_MEASURE_INF_CNF, stk22_SupervisorUnable, s_stk_WaitSimRsp),
    RtkRow(APPI_PAP_TIMING_ADVANCE_CNF, stk22_38TimingAdvanceCnf, s_stk_WaitSimRsp),
    RtkRow(APPI_PAP_READ_LANGUAGE_CNF, stk22_LanguageCnf, kRtkFromHandler),
    RtkRow(MOBI_CLK_TIME_DATE_CNF, stk22_23DateAndTimeInfoCnf, s_stk_WaitSimRsp),
    RtkRow(APPI_STK_COMMAND_RJT, stk21_2CommandRjt, s_stk_WaitSimRsp),
    RtkRow(APPI_STK_MENU_SELECTION_REQ, stk33_1MenuSelectionReq, kRtkFromHandler),
    RtkRow(APPI_CALL_HOLD_CNF, stk22_19DisconnectHoldCnf, kRtkFromHandler),
    RtkRow(APPI_CALL_DISCONNECT_CNF, stk22_19DisconnectHoldCnf, kRtkFromHandler),
    RtkRow(APPI_CALL_HOLD_ERR, stk1_67DisconnectHolderr, kRtkFromHandler),
    RtkRow(APPI_CALL_DISCONNECT_ERR, stk1_67DisconnectHolderr, kRtkFromHandler),
    RtkRow(APPI_CALL_MPTY_CNF, stk22_16MptyAnswer, kRtkFromHandler),
    RtkRow(APPI_CALL_MPTY_ERR, stk22_16MptyAnswer, kRtkFromHandler),
    RtkRow(APPI_STK_ALL_DISCONNECTED_REQ, stk21_AllDisconnectedReq, nullptr),
    RtkRow(APPI_CALL_MO_SETUP_CNF, stk22_4SaveCallId, nullptr),
    RtkRow(APPI_CALL_MO_SETUP_ERR, stk22_SetupErr, kRtkFromHandler),
    RtkRow(APPI_CALL_MO_CONNECT_IND, stk22_18CallConnectInd, kRtkFromHandler),
    RtkRow(APPI_CALL_ASYNC_DISCONNECT_IND, stk22_14CallAsyncDisconnectInd, kRtkFromHandler),
    RtkRow(RtkTimerMessage(STK_REDIAL_TIMER), stk22_3Redial, nullptr),
    RtkRow(APPI_CALL_DTMF_SEND_FINISH_IND, stk22_41SendDtmfTerminalResponse, kRtkFromHandler),
    RtkRow(APPI_SMS_SEND_MSG_PDU_CNF, stk22_SmsCnf, kRtkFromHandler),
    RtkRow(APPI_SMS_SEND_MSG_PDU_ERR, stk22_SmsErr, kRtkFromHandler),
    RtkRow(APPI_SS_UNSTRUCTURED_SEND_CNF, stk22_10UnstructuredSendCnf, kRtkFromHandler),
    RtkRow(APPI_SS_UNSTRUCTURED_SEND_ERR, stk22_SsErr, kRtkFromHandler),
    RtkRow(APPI_SS_REGISTRATION_ERR, stk22_SsErr, kRtkFromHandler),
    RtkRow(APPI_SS_ERASURE_ERR, stk22_SsErr, kRtkFromHandler),
    RtkRow(APPI_SS_ACTIVATION_ERR, stk22_SsErr, kRtkFromHandler),
    RtkRow(APPI_SS_DEACTIVATION_ERR, stk22_SsErr, kRtkFromHandler),
    RtkRow(APPI_SS_INTERROGATION_ERR, stk22_SsErr, kRtkFromHandler),
    RtkRow(APPI_SS_REGISTER_PASSWORD_ERR, stk22_SsErr, kRtkFromHandler),
    RtkRow(APPI_SS_REGISTRATION_CNF, Ignore, nullptr),
    RtkRow(APPI_SS_ERASURE_CNF, Ignore, nullptr),
    RtkRow(APPI_SS_ACTIVATION_CNF, Ignore, nullptr),
    RtkRow(APPI_SS_DEACTIVATION_CNF, Ignore, nullptr),
    RtkRow(APPI_SS_INTERROGATION_CNF, Ignore, nullptr),
    RtkRow(APPI_SS_REGISTER_PASSWORD_CNF, Ignore, nullptr),
    RtkRow(APPI_CALL_HOLD_IND, stk22_41SendDtmfTerminalResponse, kRtkFromHandler),
    RtkContinueRow(s_stk_Waiting),
};
