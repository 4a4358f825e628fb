// SMO's card requests: save (create or modify), read, and the four kinds
// of delete.

#include <cstring>

#include "handset_app/PROT/spv/spa/spa_messages.h"
#include "handset_app/SMP/smo/smo_server.h"
#include "handset_app/hw/clk/clk_process.h"

namespace smo_proc {

// ---- Card requests ---------------------------------------------------------------

// The line of a request's index: a list position (mode 0) or a LUID (mode 1).
uint16_t LineOf(uint16_t index, uint8_t mode) {
  // The result is an SPCT line number, not a position. Any mode other than 0 reads index as a
  // LUID, and a line found that way must also stand in the list.
  if (mode == 0) return index < smo_Count(g.index) ? g.index.entry[index] : kSmoNone;
  SpctLine* l = nullptr;
  uint16_t at = kSmoNone;
  if (index == kSmoNone || smc0_2ReadSPCTbyLUID(index, &l, &at) != kSpctOk) return kSmoNone;
  return smo_PositionOf(g.index, at) == kSmoNone ? kSmoNone : at;
}

// Echoes the request from g.save rather than g.card, because g.card may already carry a new LUID
// and changed alarm flags when the failure comes.
const RtkTransition* SaveFails(uint8_t cause) {
  auto* e = New<SmoSaveErr>();
  if (e != nullptr) {
    e->card = g.save.card;
    e->index = g.save.index;
    e->error_class = kSmoErrorClass, e->cause = cause, e->mode = g.save.mode;
  }
  return EndRequest(MAPI_SMO_SAVE_ERR, e);
}

const RtkTransition* smo3_01SaveCardReq(RtkReceived* r) {
  Trace("smo3_01SaveCardReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  g.op = Op::kSave;
  std::memset(&g.save, 0, sizeof g.save);
  // Copies no more than the message holds. The memset before it leaves zeros in the rest, so a
  // short request is refused with defined bytes in its error answer.
  const size_t n = r->message->length < sizeof g.save ? r->message->length : sizeof g.save;
  std::memcpy(&g.save, r->message, n);
  if (n < sizeof g.save) return SaveFails(kSmoCauseInvalid);
  g.card = g.save.card;
  if (smo2_02ControlDataRecord(&g.card) != 1) return SaveFails(kSmoCauseInvalid);
  if (g.save.index == kSmoNone) {
    if (smo_Count(g.index) >= kSmoListMaxCards || smc0_6GetNBFR() == 0) return SaveFails(kSmoCauseNoRoom);
    g.line = kSmoNone;
    AskClock();
    return s_smo_CreateCard;
  }
  g.line = LineOf(g.save.index, g.save.mode);
  if (g.line == kSmoNone) return SaveFails(kSmoCauseNotFound);
  AskClock();
  return s_smo_ModifyCard;
}
// The card takes its LUID and alarm state against the clock's time.
void PrepareCard(RtkReceived* r, uint16_t luid) {
  // The time is kept in g.r because SaveDone needs it for ProgramNext after the file write, when
  // the clock's message is no longer at hand.
  g.r = reinterpret_cast<ClkTimeInd*>(r->message)->value;
  smo_Put16(g.card.b + kSmoCardLuid, luid);
  uint8_t& flags = g.card.b[kSmoCardFlags];
  flags = static_cast<uint8_t>(flags & ~kSmoFlagArmed);
  if (flags & kSmoFlagWanted) {
    flags |= kSmoFlagArmed;
    // An alarm due exactly now counts as past: with the clock at 10:00, a 10:00 alarm goes to
    // smo2_11UpdateNextAlarmOfCurrentCard, while a 10:01 alarm stays as it is.
    if (smo2_07CalculateAlarmDateTime(g.card) <= g.r) smo2_11UpdateNextAlarmOfCurrentCard(&g.card, g.r);
  }
}
const RtkTransition* smo3_02TestCreateCard(RtkReceived* r) {
  ClockAnswered();
  Trace("smo3_02TestCreateCard");
  // Shut-down may be flagged while the clock is being asked, so it is tested here, before a LUID
  // is taken or anything is written.
  if (g.shut_down) return SaveFails(kSmoCauseShutDown);
  const uint16_t luid = smo2_NewLuid(g.card.b[kSmoCardType]);
  PrepareCard(r, luid);
  SpaWrite(true, luid);
  return nullptr;
}
const RtkTransition* smo3_05TestModifyCard(RtkReceived* r) {
  ClockAnswered();
  Trace("smo3_05TestModifyCard");
  if (g.shut_down) return SaveFails(kSmoCauseShutDown);
  PrepareCard(r, LineLuid(g.line));
  SpaWrite(false, LineLuid(g.line));
  return nullptr;
}
// Common end of create and modify, run once the file is written: the SPCT line first, then the
// list entry that refers to it, then alarm, answer and indications.
const RtkTransition* SaveDone(bool created) {
  const uint16_t luid = smo_Get16(g.card.b + kSmoCardLuid);
  SpctLine line;
  smo2_76CodingFmmtoSPCTLine(g.file, g.file_length, luid, static_cast<uint16_t>(g.file_length), &line);
  if (created) {
    if (smc0_1CreateSPCT(&line, &g.line) != kSpctOk) return SaveFails(kSmoCauseNoRoom);
  } else {
    smc0_4UpdateSPCT(g.line, &line);
  }
  // The position can differ from the requested one, since a changed card may move; a mode 0 client
  // gets this new position.
  const uint16_t position = smo2_20UpdateCardInIndexCardList(&g.index, g.line);
  if (position == kSmoNone) {
    smc0_5DeleteSPCT(g.line);
    return SaveFails(kSmoCauseNoRoom);
  }
  if (luid > g.highest_luid && luid != kSmoNone) g.highest_luid = luid;
  // Reprogramming is also needed when the saved card is not armed but owns the programmed alarm,
  // as its old alarm would otherwise stay set.
  if ((g.card.b[kSmoCardFlags] & kSmoFlagArmed) || g.line == g.programmed_line) ProgramNext(g.r);
  auto* c = New<SmoSaveCnf>();
  if (c != nullptr) {
    c->card = g.card;
    c->index = g.save.mode == 0 ? position : luid;
    c->mode = g.save.mode;
  }
  Answer(MAPI_SMO_SAVE_CNF, c);
  if (g.save.mode == 0) Synchro(luid, created ? 1 : 2);
  g.op = Op::kNone;
  if (g.shut_down) return ConfirmShutDown();
  SendListStatusInd();
  return s_smo_Idle;
}
const RtkTransition* smo3_03CreateFileCnf(RtkReceived*) { return SaveDone(true); }
const RtkTransition* smo3_06ModifyFileCnf(RtkReceived*) { return SaveDone(false); }
const RtkTransition* smo3_SaveFileErr(RtkReceived* r) {
  return SaveFails(SpaFailCause(r));
}

// Read by list position (mode 0 given as kind 0) or by LUID (kind 1).
const RtkTransition* ReadFails(uint8_t cause) {
  auto* e = New<SmoReadErr>();
  if (e != nullptr) {
    e->index = g.req_index, e->error_class = kSmoErrorClass, e->cause = cause;
    e->selection = g.selection, e->kind = g.kind, e->filter = g.filter;
  }
  return EndRequest(MAPI_SMO_READ_ERR, e);
}
const RtkTransition* smo3_25ReadCardReq(RtkReceived* r) {
  Trace("smo3_25ReadCardReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  g.op = Op::kRead;
  const auto q = CopyRequest<SmoReadReq>(r);
  g.req_index = q.index, g.selection = q.selection, g.kind = q.kind, g.filter = q.filter;
  if (r->message->length < sizeof q || q.kind > 1) return ReadFails(kSmoCauseOther);
  g.line = LineOf(q.index, q.kind);
  if (g.line == kSmoNone) return ReadFails(kSmoCauseNotFound);
  SpaRead(LineLuid(g.line));
  return s_smo_ReadCard;
}
const RtkTransition* smo3_26ReadFileCnf(RtkReceived* r) {
  Trace("smo3_26ReadFileCnf");
  const bool ok = TakeReadCard(r);
  if (g.shut_down) return ReadFails(kSmoCauseShutDown);
  if (!ok) return ReadFails(kSmoCauseNotFound);
  auto* c = New<SmoReadCnf>();
  if (c != nullptr) {
    c->card = g.card, c->position = smo_PositionOf(g.index, g.line);
    c->kind = g.kind, c->filter = g.filter;
  }
  return EndRequest(MAPI_SMO_READ_CNF, c);
}
const RtkTransition* smo3_27ReadFileErr(RtkReceived* r) {
  return ReadFails(SpaFailCause(r));
}

// ---- Deletes ----------------------------------------------------------------
// Kind 1 every card of the selected types, 2 one card, 3 the selected types
// up to a date-time, 4 one card up to it. Cards are taken one at a time in
// list order; a periodical card loses its events up to the date-time.

const RtkTransition* DeleteFails(uint8_t cause) {
  auto* e = New<SmoDeleteErr>();
  if (e != nullptr) {
    e->index = g.req_index, e->error_class = kSmoErrorClass, e->cause = cause;
    e->selection = g.selection, e->mode = g.mode;
  }
  return EndRequest(MAPI_SMO_DELETE_ERR, e);
}
// smo2_36DelEventsOfPeriodicalCard: false when nothing changes.
bool DropEventsUpTo(SmoCard* card, PackedDateTime d, bool by_end) {
  const PackedDateTime origin = smo_OriginDateTime(*card);
  // Measures the first event by its end only when by_end is asked and the type has one; if even
  // that event lies after d, no event goes.
  const bool with_end = by_end && smo_HasEnd(card->b[kSmoCardType]);
  const PackedDateTime first = with_end ? smo2_53CalculateEndDatetimeOfEvent(*card, origin) : origin;
  if (first > d) return false;
  PackedDateTime next = smo2_55SearchNextOccurenceOfCard(*card, d, false);
  if (with_end) {
    // An event that has begun but not ended at d is kept. A daily 09:00 to 10:00 card from 1
    // March, with d at 09:30 on 5 March, gets 5 March as its new origin; without by_end it would
    // be 6 March.
    const PackedDateTime running = smo2_56SearchPreviousOccurenceOfCard(*card, d, true);
    if (smo_InRange(running) && running >= origin && smo2_53CalculateEndDatetimeOfEvent(*card, running) > d)
      next = running;
  }
  // With no later event in range, or none past the origin, the card is left unchanged and the
  // caller skips it.
  if (!smo_InRange(next) || next <= origin) return false;
  smo_Put16(card->b + kSmoCardOrigin, smo_OriginDate(next));
  // The start moves only forward: one already later than the new origin stays.
  if (next > smo_Get32(card->b + kSmoCardStart)) smo2_52UpdateRecordWithStartEvent(card, next);
  return true;
}
const RtkTransition* DeleteEnd() {
  g.op = Op::kNone;
  const uint16_t index = (g.del_kind == 2 || g.del_kind == 4) ? g.req_index : kSmoNone;
  // One failure turns the whole answer into an error even if other cards were deleted: nine done
  // and one failed gives the cause of that failure. With no card taken, the cause is
  // kSmoCauseNotFound.
  if (g.del_failed == 0 && g.del_done > 0) {
    auto* c = New<SmoDeleteCnf>();
    if (c != nullptr) c->index = index, c->selection = g.selection, c->mode = g.mode;
    Answer(MAPI_SMO_DELETE_CNF, c);
  } else {
    auto* e = New<SmoDeleteErr>();
    if (e != nullptr) {
      e->index = index, e->error_class = kSmoErrorClass;
      e->cause = g.del_failed ? g.del_cause : kSmoCauseNotFound;
      e->selection = g.selection, e->mode = g.mode;
    }
    Answer(MAPI_SMO_DELETE_ERR, e);
  }
  if (g.shut_down) return ConfirmShutDown();
  // These follow an error answer too if some card was changed, as the list and the alarms may then
  // differ.
  if (g.del_done > 0) {
    SendListStatusInd();
    ProgramNext(g.r);
  }
  return s_smo_Idle;
}
// The next card the delete takes: its file deleted, or read to lose events.
const RtkTransition* DeleteNext() {
  const bool walk = g.del_kind == 1 || g.del_kind == 3;
  // Passes over cards until one needs file work, starts a single operation and returns; the
  // handler of its answer calls DeleteNext again, with del_walk as the place reached.
  for (;;) {
    uint16_t line = kSmoNone;
    if (walk) {
      if (g.del_walk >= smo_Count(g.index)) return DeleteEnd();
      line = g.index.entry[g.del_walk];
    } else {
      // With a single card there is no walk, so del_walk serves as a done mark: 0 before the
      // attempt, anything else ends the delete.
      if (g.del_walk != 0) return DeleteEnd();
      line = g.line;
    }
    SpctLine* l = nullptr;
    if (line == kSmoNone || smc0_3ReadSPCTbyIndex(line, &l) != kSpctOk) {
      ++g.del_walk;
      continue;
    }
    const uint8_t type = smo_LineByte(*l, kSmoLineType);
    const bool single = (smo_LineByte(*l, kSmoLineFlags) & kSmoRepetitionMask) == kSmoRepSingle;
    bool take = g.del_kind == 2 || (type & g.selection) != 0;
    if (take && g.del_kind >= 3) {
      // Kind 3 compares the end where the type has one, kind 4 the start. For such a card from
      // 09:00 to 10:00 and a date of 09:30, kind 3 leaves it and kind 4 takes it.
      const bool by_end = g.del_kind == 3 && smo_HasEnd(type);
      const PackedDateTime ref = smo_LineGet32(*l, by_end ? kSmoLineOriginEnd : kSmoLineOriginStart);
      take = ref <= g.del_date;
    }
    if (!take) {
      ++g.del_walk;
      continue;
    }
    g.line = line;
    // Under a date limit a periodical card may have later events to keep, so it is read and
    // trimmed; a single card goes as a whole.
    if (g.del_kind >= 3 && !single) {
      SpaRead(LineLuid(line));
    } else {
      SpaDelete(LineLuid(line));
    }
    return nullptr;
  }
}
const RtkTransition* smo3_10DeleteCardReq(RtkReceived* r) {
  Trace("smo3_10DeleteCardReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  g.op = Op::kDelete;
  const auto q = CopyRequest<SmoDeleteReq>(r);
  g.req_index = q.index, g.selection = q.selection, g.mode = q.mode;
  if (r->message->length < sizeof q || q.mode > 1) return DeleteFails(kSmoCauseOther);
  g.del_date = q.date_time;
  // A date_time of 0 means no limit, and index kSmoNone no particular card: date 0 with index 7 is
  // kind 2, a date with index kSmoNone is kind 3.
  g.del_kind = q.date_time == 0 ? (q.index == kSmoNone ? 1 : 2) : (q.index == kSmoNone ? 3 : 4);
  g.del_walk = 0, g.del_done = 0, g.del_failed = 0, g.del_cause = 0;
  g.line = kSmoNone;
  if (g.del_kind == 2 || g.del_kind == 4) {
    g.line = LineOf(q.index, g.del_kind == 2 ? q.mode : 0);
    if (g.line == kSmoNone) return DeleteFails(kSmoCauseNotFound);
  }
  AskClock();
  return nullptr;
}
const RtkTransition* smo3_11TestDeleteCard(RtkReceived* r) {
  ClockAnswered();
  Trace("smo3_11TestDeleteCard");
  if (g.shut_down) return DeleteFails(kSmoCauseShutDown);
  g.r = reinterpret_cast<ClkTimeInd*>(r->message)->value;
  return DeleteNext();
}
const RtkTransition* smo3_12DeleteFileCnf(RtkReceived*) {
  Trace("smo3_12DeleteFileCnf");
  // The LUID is read first, because smc0_5DeleteSPCT removes the line it comes from.
  const uint16_t luid = LineLuid(g.line);
  smo2_22DelCardOfIndexCardList(&g.index, g.line);
  smc0_5DeleteSPCT(g.line);
  if (g.origin.sender_pid == PID_MMI) Synchro(luid, 0);
  ++g.del_done;
  if (g.shut_down) return DeleteEnd();
  if (g.del_kind == 2 || g.del_kind == 4) ++g.del_walk;  // the walk's entry is gone: same position
  return DeleteNext();
}
const RtkTransition* smo3_13DeleteFileErr(RtkReceived* r) {
  // A failed card is stepped over, so the walk goes on with the next one instead of trying the
  // same file again.
  ++g.del_failed, ++g.del_walk;
  g.del_cause = SpaFailCause(r);
  if (g.shut_down) return DeleteEnd();
  return DeleteNext();
}
// A periodical card read for a delete by date: its events up to the date go.
const RtkTransition* smo3_DeleteReadCnf(RtkReceived* r) {
  const bool ok = TakeReadCard(r);
  if (g.shut_down) return DeleteEnd();
  if (!ok) return smo3_13DeleteFileErr(r);
  // A card with nothing to drop counts neither as done nor as failed.
  if (!DropEventsUpTo(&g.card, g.del_date, g.del_kind == 3)) {
    ++g.del_walk;
    return DeleteNext();
  }
  SpaWrite(false, LineLuid(g.line));
  return nullptr;
}
const RtkTransition* smo3_DeleteModifyCnf(RtkReceived*) {
  const uint16_t luid = LineLuid(g.line);
  SpctLine line;
  if (smo2_76CodingFmmtoSPCTLine(g.file, g.file_length, luid, static_cast<uint16_t>(g.file_length), &line)) {
    smc0_4UpdateSPCT(g.line, &line);
    smo2_20UpdateCardInIndexCardList(&g.index, g.line);
  }
  if (g.origin.sender_pid == PID_MMI) Synchro(luid, 2);
  ++g.del_done;
  if (g.shut_down) return DeleteEnd();
  // The card may have moved in the list: walk again from the start (it no
  // longer has events up to the date).
  g.del_walk = (g.del_kind == 1 || g.del_kind == 3) ? 0 : 1;
  return DeleteNext();
}
const RtkTransition* smo3_DeleteFileErrAny(RtkReceived* r) { return smo3_13DeleteFileErr(r); }

}  // namespace smo_proc
