// SMO's alarm scan (start-up, the clock's alarm, a date set) and the
// time-zone change that moves every card not fixed in time.

#include "handset_app/PROT/spv/spa/spa_messages.h"
#include "handset_app/SMP/smo/smo_server.h"
#include "handset_app/hw/clk/clk_process.h"
#include "handset_app/trace/trace.h"

namespace smo_proc {

// ---- Alarm scan ----------------------------------------------------------------

// smo4_06AlarmNextLoop: the next card after the scan position that needs work.
const RtkTransition* AlarmNext() {
  const uint16_t n = smo_Count(g.index);
  // The position lives in g because each card served ends this call; the answer handlers call
  // again and the loop resumes one past it. kSmoNone starts at entry 0.
  for (uint16_t i = g.scan_position == kSmoNone ? 0 : static_cast<uint16_t>(g.scan_position + 1); i < n; ++i) {
    SpctLine* l = nullptr;
    if (smc0_3ReadSPCTbyIndex(g.index.entry[i], &l) != kSpctOk) continue;
    const uint8_t flags = smo_LineByte(*l, kSmoLineFlags);
    const PackedDateTime a = LineAlarm(g.index.entry[i]);
    const bool periodical = flags & kSmoRepetitionMask;
    const bool due = (flags & (kSmoFlagArmed | kSmoFlagToBeDisplayed)) && a <= g.r;
    // Armed periodical cards with a later alarm are looked at again too, since a date moved back
    // may leave an earlier event ahead of them. A clock alarm changes no date, so it skips this.
    const bool realign = g.scan_mode != kScanClockAlarm && periodical && (flags & kSmoFlagArmed) && a > g.r;
    // After a date set, a single card still wanted but disarmed is armed again when its alarm lies
    // ahead once more: alarm 10:00 served, clock put back to 09:00.
    const bool rearm = g.scan_mode == kScanDateSet && !periodical && (flags & kSmoFlagWanted) &&
                       !(flags & kSmoFlagArmed) && a > g.r;
    if (!due && !realign && !rearm) continue;
    g.scan_position = i;
    g.line = g.index.entry[i];
    SpaRead(l->key1);
    return s_smo_Alarm;
  }
  // smo2_65EndAlarmEvent.
  if (g.alarm_types != 0) {
    auto* m = New<SmoAlarmInd>();
    if (m != nullptr) m->types = g.alarm_types;
    Send(0, PID_MMI, MAPI_SMO_ALARM_IND, m);
  }
  SendListStatusInd();
  ProgramNext(g.r);
  return s_smo_Idle;
}

// Rewrites the line of the card served from the bytes just written.
void RewriteLine() {
  // Takes the LUID from the old line and the rest from g.file, which must still hold the bytes
  // SpaWrite encoded. The line keeps its index, so the entries of the card index list still point
  // at it.
  SpctLine* old = nullptr;
  if (smc0_3ReadSPCTbyIndex(g.line, &old) != kSpctOk) return;
  SpctLine line;
  if (smo2_76CodingFmmtoSPCTLine(g.file, g.file_length, old->key1, static_cast<uint16_t>(g.file_length), &line))
    smc0_4UpdateSPCT(g.line, &line);
}

const RtkTransition* smo4_02AlarmReadCnf(RtkReceived* r) {
  Trace("smo4_02AlarmReadCnf");
  // Taken before the shut-down test, because TakeReadCard also frees the block SPA gave.
  const bool ok = TakeReadCard(r);
  if (g.shut_down) return ConfirmShutDown();
  if (!ok) return AlarmNext();
  SmoCard& c = g.card;
  const PackedDateTime a = smo2_07CalculateAlarmDateTime(c);
  const bool periodical = smo_Repetition(c) != kSmoRepSingle;
  if (a > g.r) {
    if (!periodical) {
      if (c.b[kSmoCardFlags] & kSmoFlagWanted) {
        c.b[kSmoCardFlags] = static_cast<uint8_t>((c.b[kSmoCardFlags] | kSmoFlagArmed) & ~kSmoFlagToBeDisplayed);
      }
    } else {
      PackedDateTime s = smo2_55SearchNextOccurenceOfCard(c, g.r, false);
      const PackedDateTime origin = smo_OriginDateTime(c);
      // A card whose first event is still to come must not be moved ahead of it, so the origin
      // wins when it is later than the event found.
      if (origin > s) s = origin;
      if (smo_InRange(s)) smo2_52UpdateRecordWithStartEvent(&c, s);
    }
  } else {
    // Type bits gather here over the whole scan and go to PID_MMI in one indication at its end:
    // cards of type 0x80 and 0x10 give 0x90.
    g.alarm_types |= c.b[kSmoCardType];
    c.b[kSmoCardFlags] |= kSmoFlagToBeDisplayed;
    if (!periodical) {
      // A single card has no further event, so it is disarmed; the flag set above still marks it
      // for display. A periodical one moves on to its next event instead.
      c.b[kSmoCardFlags] = static_cast<uint8_t>(c.b[kSmoCardFlags] & ~kSmoFlagArmed);
    } else {
      smo2_11UpdateNextAlarmOfCurrentCard(&c, g.r);
    }
  }
  SpaWrite(false, smo_Get16(c.b + kSmoCardLuid));
  return nullptr;
}
const RtkTransition* smo4_03AlarmReadErr(RtkReceived*) {
  Trace("smo4_03AlarmReadErr");
  if (g.shut_down) return ConfirmShutDown();
  return AlarmNext();
}
const RtkTransition* smo4_04AlarmModifyCnf(RtkReceived*) {
  Trace("smo4_04AlarmModifyCnf");
  // Done before the shut-down test, so that the record table matches the file already changed.
  RewriteLine();
  if (g.shut_down) return ConfirmShutDown();
  return AlarmNext();
}
const RtkTransition* smo4_05AlarmModifyErr(RtkReceived*) {
  Trace("smo4_05AlarmModifyErr");
  if (g.shut_down) return ConfirmShutDown();
  return AlarmNext();
}
// The clock's alarm: the scan starts from the clock's present time.
const RtkTransition* smo4_01ClkAlarmEventInd(RtkReceived*) {
  Trace("smo4_01ClkAlarmEventInd");
  if (smo_Count(g.index) == 0) return nullptr;
  // No card is read yet: g.r is still old, and smo4_AlarmClockCnf takes the first step once the
  // clock has answered.
  StartScan(kScanClockAlarm);
  AskClock();
  return s_smo_Alarm;
}
const RtkTransition* smo4_AlarmClockCnf(RtkReceived* r) {
  ClockAnswered();
  g.r = reinterpret_cast<ClkTimeInd*>(r->message)->value;
  if (g.shut_down) return ConfirmShutDown();
  return AlarmNext();
}

// ---- Date, time and time-zone changes ------------------------------------------

const RtkTransition* ZoneNext(uint16_t from);

const RtkTransition* smo5_01DateTimeModificationInd(RtkReceived* r) {
  Trace("smo5_01DateTimeModificationInd");
  auto* m = reinterpret_cast<const SmoDateTimeInd*>(r->message);
  if (r->message->length < sizeof(SmoDateTimeInd) || m->changed != 1) {
    upv2_0SpvTrace("smo5_01DateTimeModificationInd : nothing to do");
    return nullptr;
  }
  g.r = m->value;
  if (m->zone_change == 0) {
    StartScan(kScanDateSet);
    if (smo_Count(g.index) == 0) return nullptr;
    return AlarmNext();
  }
  g.zone_change = m->zone_change;
  g.armed_fixed = false;
  return ZoneNext(0);
}
// smo5_08TimeZoneLoopSPCTTable.
const RtkTransition* ZoneNext(uint16_t from) {
  for (uint16_t i = from; i < smo_Count(g.index); ++i) {
    SpctLine* l = nullptr;
    if (smc0_3ReadSPCTbyIndex(g.index.entry[i], &l) != kSpctOk) continue;
    const uint8_t flags = smo_LineByte(*l, kSmoLineFlags);
    if (flags & kSmoFlagFixedTime) {
      // A fixed card keeps its times while the clock's moves, so its alarm may now be due. One
      // armed card of this kind is enough to call for an alarm scan after the loop.
      if (flags & kSmoFlagArmed) g.armed_fixed = true;
      continue;
    }
    g.scan_position = i;
    g.line = g.index.entry[i];
    SpaRead(l->key1);
    return s_smo_TimeZone;
  }
  // smo5_09EndTimeZoneModification.
  if (g.armed_fixed) {
    StartScan(kScanZone);
    return AlarmNext();
  }
  ProgramNext(g.r);
  return s_smo_Idle;
}
const RtkTransition* ZoneGoOn() {
  if (g.shut_down) return ConfirmShutDown();
  return ZoneNext(static_cast<uint16_t>(g.scan_position + 1));
}
const RtkTransition* smo5_03TimeZoneReadCnf(RtkReceived* r) {
  Trace("smo5_03TimeZoneReadCnf");
  if (!TakeReadCard(r) || g.card.b[kSmoCardType] == 0xFF) return ZoneGoOn();
  if (g.shut_down) return ConfirmShutDown();
  for (size_t at : {kSmoCardStart, kSmoCardEnd, kSmoCardOrigin}) {
    const PackedDateTime v = smo_Get32(g.card.b + at);
    // Zero stands for no date-time and must stay zero; the offset would turn it into a real one.
    if (v != 0) smo_Put32(g.card.b + at, clk_ApplyTimeZoneOffset(g.zone_change, v));
  }
  SpaWrite(false, smo_Get16(g.card.b + kSmoCardLuid));
  return nullptr;
}
const RtkTransition* smo5_05TimeZoneModifyCnf(RtkReceived*) {
  Trace("smo5_05TimeZoneModifyCnf");
  RewriteLine();
  return ZoneGoOn();
}
const RtkTransition* smo5_ZoneErr(RtkReceived*) { return ZoneGoOn(); }

}  // namespace smo_proc
