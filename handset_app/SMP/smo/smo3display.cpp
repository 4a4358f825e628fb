// SMO's display requests: the display status, the events waiting to be
// displayed, the time-slot status, the list counts and the last LUID used.

#include <cstring>
#include <utility>

#include "handset_app/PROT/spv/spa/spa_messages.h"
#include "handset_app/SMP/smo/smo_server.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/clk/clk_process.h"

namespace smo_proc {

// ---- Display status ---------------------------------------------------------

const RtkTransition* DisplayFails(uint8_t cause) {
  auto* e = New<SmoDisplayStatusErr>();
  if (e != nullptr) e->position = g.req_index, e->error_class = kSmoErrorClass, e->cause = cause;
  return EndRequest(MAPI_SMO_UPDATE_DISPLAY_STATUS_ERR, e);
}
const RtkTransition* smo3_30UpdateDisplayStatusReq(RtkReceived* r) {
  Trace("smo3_30UpdateDisplayStatusReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  g.op = Op::kDisplay;
  const auto q = CopyRequest<SmoDisplayStatusReq>(r);
  g.req_index = q.position;
  // The index is read as a list position here, never as a LUID. The card itself is then read
  // because the flag has to be cleared in its file, not just in the SPCT line.
  g.line = LineOf(q.position, 0);
  if (g.line == kSmoNone) return DisplayFails(kSmoCauseNotFound);
  SpaRead(LineLuid(g.line));
  return s_smo_DisplayStatus;
}
const RtkTransition* smo3_31DisplayReadCnf(RtkReceived* r) {
  const bool ok = TakeReadCard(r);
  if (g.shut_down) return DisplayFails(kSmoCauseShutDown);
  if (!ok || g.card.b[kSmoCardType] == 0xFF) return DisplayFails(kSmoCauseNotFound);
  uint8_t& flags = g.card.b[kSmoCardFlags];
  if ((flags & kSmoFlagToBeDisplayed) == 0) return DisplayFails(kSmoCauseCleared);
  flags = static_cast<uint8_t>(flags & ~kSmoFlagToBeDisplayed);
  SpaWrite(false, LineLuid(g.line));
  return nullptr;
}
const RtkTransition* smo3_32DisplayModifyCnf(RtkReceived*) {
  SpctLine line;
  const uint16_t luid = LineLuid(g.line);
  // The SPCT line must follow the file: DisplayTime tests the flag in the line, so a stale one
  // would keep the card among the waiting events.
  if (smo2_76CodingFmmtoSPCTLine(g.file, g.file_length, luid, static_cast<uint16_t>(g.file_length), &line))
    smc0_4UpdateSPCT(g.line, &line);
  auto* c = New<SmoDisplayStatusReq>();
  if (c != nullptr) c->position = g.req_index;
  return EndRequest(MAPI_SMO_UPDATE_DISPLAY_STATUS_CNF, c);
}
const RtkTransition* smo3_33DisplayErr(RtkReceived* r) {
  return DisplayFails(SpaFailCause(r));
}

// ---- Events waiting to be displayed ------------------------------------------

// The display date-time of a waiting card: the alarm time of the event whose
// alarm fired; 0 when the card is not waiting or not selected.
PackedDateTime DisplayTime(uint16_t line, uint8_t selection, PackedDateTime* event) {
  SpctLine* l = nullptr;
  if (smc0_3ReadSPCTbyIndex(line, &l) != kSpctOk) return 0;
  const uint8_t flags = smo_LineByte(*l, kSmoLineFlags);
  const uint8_t type = smo_LineByte(*l, kSmoLineType);
  if ((flags & kSmoFlagToBeDisplayed) == 0 || (type & selection) == 0) return 0;
  PackedDateTime start = smo_LineGet32(*l, kSmoLineStart);
  if ((flags & kSmoRepetitionMask) != kSmoRepSingle) {
    // The line's start may already be past the waiting event: for a daily card whose start stands
    // at 6 March, the one to show is 5 March. If no earlier event is in range, the start itself is
    // used.
    const PackedDateTime previous = smo2_57SearchPreviousOccurenceOfSmartCard(*l, start, false);
    if (smo_InRange(previous)) start = previous;
  }
  *event = start;
  return smo2_08CalculateAlarmDateTime(start, smo_LineByte(*l, kSmoLineAlarm));
}
// smo2_80SearchToBeDisplayEvent: the position found, or the result 1 or 2.
uint8_t SearchToBeDisplayed(uint16_t index, uint8_t selection, uint8_t kind, uint16_t* found, PackedDateTime* event) {
  // Kind 0 tests the card at index itself, kind 5 steps to the next display time and kind 4 to the
  // one before. Result 1 means nothing found, or an unusable index or kind; 2 means that for kind
  // 0 the card at index can't be read or is not selected.
  const uint16_t count = smo_Count(g.index);
  PackedDateTime ev = 0;
  if (index == kSmoNone) {
    if (kind != 4 && kind != 5) return 1;
    PackedDateTime best = 0;
    for (uint16_t p = 0; p < count; ++p) {
      const PackedDateTime t = DisplayTime(g.index.entry[p], selection, &ev);
      if (t == 0) continue;
      // Ties go to the lowest position for kind 5 and the highest for kind 4, which lets later
      // steps reach the other cards sharing a time. With positions 2 and 5 at 09:00 and 3 at
      // 10:00, kind 5 gives 2, 5, 3 and kind 4 gives 3, 5, 2.
      if (best == 0 || (kind == 5 ? t < best : t >= best)) best = t, *found = p, *event = ev;
    }
    return best == 0 ? 1 : 0;
  }
  if (index >= count) return 1;
  if (kind == 0) {
    SpctLine* l = nullptr;
    if (smc0_3ReadSPCTbyIndex(g.index.entry[index], &l) != kSpctOk) return 2;
    const uint8_t type = smo_LineByte(*l, kSmoLineType);
    if (type == 0xFF || (type & selection) == 0) return 2;
    if (DisplayTime(g.index.entry[index], selection, event) == 0) return 1;
    *found = index;
    return 0;
  }
  if (kind != 4 && kind != 5) return 1;
  const PackedDateTime here = DisplayTime(g.index.entry[index], selection, &ev);
  if (kind == 5) {
    // Cards with the same display time come first, at higher positions only; otherwise equal times
    // would hide one another. The comma list in the return sets both outputs and yields 0.
    for (uint16_t p = static_cast<uint16_t>(index + 1); here != 0 && p < count; ++p) {
      if (DisplayTime(g.index.entry[p], selection, &ev) == here) return *found = p, *event = ev, 0;
    }
    // Next comes the earliest time after here. If the card at index is no longer waiting, here is
    // 0 and the search starts over from the earliest event. Times from 1 January 2098 on are not
    // found.
    PackedDateTime best = clk_Make(2098, 1, 1, 0, 0);
    bool any = false;
    for (uint16_t p = 0; p < count; ++p) {
      const PackedDateTime t = DisplayTime(g.index.entry[p], selection, &ev);
      if (t != 0 && t > here && t < best) best = t, *found = p, *event = ev, any = true;
    }
    return any ? 0 : 1;
  }
  // The test comes before the decrement, so the walk covers index - 1 down to 0, and an index of 0
  // gives no pass.
  for (uint16_t p = index; here != 0 && p-- > 0;) {
    if (DisplayTime(g.index.entry[p], selection, &ev) == here) return *found = p, *event = ev, 0;
  }
  PackedDateTime best = clk_Make(1999, 1, 1, 0, 0);
  bool any = false;
  for (uint16_t p = count; p-- > 0;) {
    const PackedDateTime t = DisplayTime(g.index.entry[p], selection, &ev);
    if (t != 0 && (here == 0 || t < here) && t > best) best = t, *found = p, *event = ev, any = true;
  }
  return any ? 0 : 1;
}
const RtkTransition* ToBeDisplayedFails(uint8_t cause) {
  auto* e = New<SmoToBeDisplayedErr>();
  if (e != nullptr) {
    e->index = g.req_index, e->error_class = kSmoErrorClass, e->cause = cause;
    e->selection = g.selection, e->kind = g.kind;
  }
  return EndRequest(MAPI_SMO_READ_TO_BE_DISPLAY_EVENT_ERR, e);
}
const RtkTransition* smo3_45ReadToBeDisplayEventReq(RtkReceived* r) {
  Trace("smo3_45ReadToBeDisplayEventReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  g.op = Op::kToBeDisplayed;
  const auto q = CopyRequest<SmoToBeDisplayedReq>(r);
  g.req_index = q.index, g.selection = q.selection, g.kind = q.kind;
  uint16_t found = kSmoNone;
  const uint8_t result = SearchToBeDisplayed(q.index, q.selection, q.kind, &found, &g.event);
  if (result != 0) return ToBeDisplayedFails(result);
  g.line = g.index.entry[found];
  SpaRead(LineLuid(g.line));
  return s_smo_ToBeDisplayRead;
}
const RtkTransition* smo3_46ToBeDisplayReadCnf(RtkReceived* r) {
  const bool ok = TakeReadCard(r);
  if (g.shut_down) return ToBeDisplayedFails(kSmoCauseShutDown);
  if (!ok) return ToBeDisplayedFails(kSmoCauseNotFound);
  // A periodical card is answered with the waiting event as its start, taken from the search made
  // before the read. Only the copy in g changes; nothing is written back.
  if (smo_Repetition(g.card) != kSmoRepSingle && g.event != 0) smo2_52UpdateRecordWithStartEvent(&g.card, g.event);
  auto* c = New<SmoReadCnf>();
  if (c != nullptr) c->card = g.card, c->position = smo_PositionOf(g.index, g.line), c->kind = g.kind;
  return EndRequest(MAPI_SMO_READ_TO_BE_DISPLAY_EVENT_CNF, c);
}
const RtkTransition* smo3_47ToBeDisplayReadErr(RtkReceived* r) {
  return ToBeDisplayedFails(SpaFailCause(r));
}

// ---- Time-slot status ---------------------------------------------------------

// True when t falls on an event of a periodical line whose origin is not after t.
bool OnEvent(const SpctLine& l, PackedDateTime t) {
  const PackedDateTime start = smo_LineGet32(l, kSmoLineStart);
  const bool hm = clk_Hour(start) == clk_Hour(t) && clk_Minute(start) == clk_Minute(t);
  switch (smo_LineByte(l, kSmoLineFlags) & kSmoRepetitionMask) {
    case kSmoRepDaily: return hm;
    case kSmoRepWeekly: {
      PackedDateTime v = t;
      // The shift binds before the &, so the day number picks a bit: day 2 tests the mask 0x04.
      // The copy v is there because clk_GetDayOfWeek takes a pointer.
      return hm && (smo_LineByte(l, kSmoLineWeekdays) >> clk_GetDayOfWeek(&v) & 1) != 0;
    }
    // The day must match exactly, so a card starting on the 31st has no event here in a month of
    // 30 days.
    case kSmoRepMonthly: return hm && clk_Day(start) == clk_Day(t);
    case kSmoRepYearly: return hm && clk_Day(start) == clk_Day(t) && clk_Month(start) == clk_Month(t);
    default:
      din3_0GeneralDefense(0, kSmoDefRepetition);
      return false;
  }
}
struct SlotHit {
  uint16_t position;
  PackedDateTime event;
};
void SlotStatus(PackedDateTime t1, PackedDateTime t2, uint8_t selection, SmoTimeSlotCnf* c) {
  for (uint16_t& p : c->positions) p = kSmoNone;
  // Only the first listed entries of hits are filled and read; add goes on counting cards and
  // events when the array is full.
  SlotHit hits[kSmoSlotPositions];
  size_t listed = 0;
  uint32_t events = 0;
  auto add = [&](uint16_t p, PackedDateTime e, uint32_t n) {
    ++c->cards;
    events += n;
    if (listed < kSmoSlotPositions) hits[listed++] = {p, e};
  };
  // Equal bounds ask about one instant: an event counts if it starts at exactly that time, and
  // ends are not looked at.
  if (t1 == t2) {
    for (uint16_t p = 0; p < smo_Count(g.index); ++p) {
      SpctLine* l = nullptr;
      if (smc0_3ReadSPCTbyIndex(g.index.entry[p], &l) != kSpctOk || (smo_LineByte(*l, kSmoLineType) & selection) == 0) continue;
      const bool single = (smo_LineByte(*l, kSmoLineFlags) & kSmoRepetitionMask) == kSmoRepSingle;
      if (single ? smo_LineGet32(*l, kSmoLineStart) == t1
                 : smo_LineGet32(*l, kSmoLineOriginStart) <= t1 && OnEvent(*l, t1))
        add(p, t1, 1);
    }
  } else {
    if (t1 == kSmoFirstDateTime) t1 = clk_Make(1998, 12, 31, 23, 59);
    for (uint16_t p = 0; p < smo_Count(g.index); ++p) {
      SpctLine* l = nullptr;
      if (smc0_3ReadSPCTbyIndex(g.index.entry[p], &l) != kSpctOk) continue;
      const uint8_t type = smo_LineByte(*l, kSmoLineType);
      if ((type & selection) == 0) continue;
      const PackedDateTime start = smo_LineGet32(*l, kSmoLineStart);
      const PackedDateTime origin = smo_LineGet32(*l, kSmoLineOriginStart);
      const PackedDateTime origin_end = smo_LineGet32(*l, kSmoLineOriginEnd);
      const bool end = smo_HasEnd(type);
      if ((smo_LineByte(*l, kSmoLineFlags) & kSmoRepetitionMask) == kSmoRepSingle) {
        const PackedDateTime stop = clk_ShiftByInterval(origin, origin_end, start);
        // For a slot of 09:00 to 10:00, a card running 08:30 to 09:30 counts, while 08:00 to 09:00
        // and 10:00 to 11:00 only touch it and do not. Without an end, a start at 09:00 counts and
        // one at 10:00 does not.
        if (end ? (t1 < stop && t2 > start) : (start >= t1 && start < t2)) add(p, start, 1);
        continue;
      }
      PackedDateTime first = 0;
      if (end) {
        const PackedDateTime last = smo2_57SearchPreviousOccurenceOfSmartCard(*l, t1, false);
        // Looks for an event already running at t1. Its end is the origin's length laid onto its
        // own start: an origin of 09:00 to 10:30 on 1 March puts the end of the 5 March event at
        // 10:30.
        if (smo_InRange(last) && last >= origin && clk_ShiftByInterval(origin, origin_end, last) >= t1) first = last;
      }
      if (first == 0) {
        first = smo2_58SearchNextOccurenceOfSmartCard(*l, t1, true);
        if (!smo_InRange(first)) continue;
        if (first < origin) first = origin;
        if (first > t2) continue;
      }
      uint32_t n = 1;
      for (PackedDateTime e = first; events + n < kSmoSlotMaxEvents;) {
        const PackedDateTime next = smo2_58SearchNextOccurenceOfSmartCard(*l, e, false);
        // The test next <= e stops the loop should the search fail to move on. An event starting
        // exactly at t2 still counts, and counting ends once the total reaches kSmoSlotMaxEvents.
        if (!smo_InRange(next) || next <= e || next > t2) break;
        e = next, ++n;
      }
      add(p, first, n);
    }
    // Two to four hits are put in order of event time; a larger number stays in list order.
    if (listed >= 2 && listed <= 4) {
      for (size_t i = 0; i + 1 < listed; ++i) {
        size_t m = i;
        for (size_t j = i + 1; j < listed; ++j) {
          if (hits[j].event < hits[m].event) m = j;
        }
        if (m != i) std::swap(hits[i], hits[m]);
      }
    }
  }
  for (size_t i = 0; i < listed; ++i) c->positions[i] = hits[i].position;
  c->events = static_cast<uint16_t>(events > kSmoSlotMaxEvents ? kSmoSlotMaxEvents : events);
  c->found = c->cards > 0 ? 1 : 0;
}
const RtkTransition* smo3_41TimeSlotStatusReq(RtkReceived* r) {
  Trace("smo3_41TimeSlotStatusReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  const auto q = CopyRequest<SmoTimeSlotReq>(r);
  // A slot must not run backwards, and its bounds must be both in range or both out of it;
  // otherwise no answer is sent.
  if (q.start > q.end || smo_InRange(q.start) != smo_InRange(q.end)) {
    din3_0GeneralDefense(1, kSmoDefTimeSlot);
    return nullptr;
  }
  auto* c = New<SmoTimeSlotCnf>();
  if (c == nullptr) return nullptr;
  SlotStatus(q.start, q.end, q.selection, c);
  Answer(MAPI_SMO_TIME_SLOT_STATUS_CNF, c);
  return nullptr;
}

const RtkTransition* smo3_37ListStatusReq(RtkReceived* r) {
  Trace("smo3_37ListStatusReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  const auto q = CopyRequest<SmoListStatusReq>(r);
  auto* c = New<SmoListStatusCnf>();
  if (c == nullptr) return nullptr;
  Counts(c->by_type, &c->total, &c->wide, q.selection, q.filter, q.value);
  c->selection = q.selection, c->filter = q.filter, c->value = q.value;
  Answer(MAPI_SMO_LIST_STATUS_CNF, c);
  return nullptr;
}
const RtkTransition* smo3_50MapiLastLuidUsedReq(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.origin);
  auto* c = New<SmoLastLuidCnf>();
  // SaveDone raises this mark only for a larger LUID, so after saves under 40 and then 12 the
  // answer is 40.
  if (c != nullptr) c->luid = g.highest_luid;
  Answer(MAPI_SMO_LAST_LUID_USED_CNF, c);
  return nullptr;
}

}  // namespace smo_proc
