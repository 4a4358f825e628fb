// The restriction modes (fixed and barred dialling) and the barred-dialling
// comparison-method bytes.
#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/spvdir/spd_internal.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rapgen/rapgen.h"

namespace {
// Switches fixed and barred dialling by invalidating or rehabilitating a SIM file, and reads and
// changes the method byte kept for each barred-dialling record. A mode change takes two steps: the
// request handler checks it, saves its three bytes and return transition in file-level variables
// and sends the SIM command; the SIM confirmation or error handler later answers from those saved
// bytes. Turning a restriction off or on can also make another list readable, so some handlers
// start a list load. The method requests are answered at once from the tables in memory.
constexpr uint8_t kPid = PID_SPD;
constexpr uint32_t kDefRehabLoad = 0x61030100;
constexpr uint32_t kDefModeChangeWhileLoad = 0x61010500;
}  // namespace

namespace {
void SendModeErr(const uint8_t* request, uint8_t error_class, uint8_t cause) {
  auto* e = static_cast<DirChangeModeErr*>(spd_New(sizeof(DirChangeModeErr)));
  if (e == nullptr) return;
  e->error_class = error_class, e->cause = cause;
  e->restriction = request[0], e->off = request[1], e->echo = request[2];
  spd_Answer(e, kRtkErr);
}
void SendModeCnf(const uint8_t* request) {
  auto* c = static_cast<DirChangeMode*>(spd_New(sizeof(DirChangeMode)));
  if (c == nullptr) return;
  c->restriction = request[0], c->off = request[1], c->echo = request[2];
  spd_Answer(c, kRtkCnf);
}
// Holds the one mode change waiting for the SIM. It is written only after all checks pass, so a
// refused request leaves it untouched.
uint8_t g_mode_request[3];
const RtkTransition* g_mode_back = nullptr;
}  // namespace

const RtkTransition* spd1_12ChangeModeReq(RtkReceived* r) {
  spd_Trace("spd1_12ChangeModeReq");
  upv0_30StoreRcvMsg(r, &g_spd_state.request);
  const RtkTransition* back = spd_Back(g_spd_state.request);
  uint8_t req[3] = {0xFF, 0xFF, 0xFF};
  // Parameter 4 is message byte 12, so the test keeps reads inside the message. With length 14 the
  // first two bytes are taken and the echo stays 0xFF.
  for (size_t i = 0; i < 3; ++i) req[i] = 12 + i < r->message->length ? RtkParams(r->message)[4 + i] : 0xFF;
  // The second byte means "off", so only 0 switches on; a missing byte, read as 0xFF, counts as
  // off.
  const bool on = req[1] == 0;
  bool activated = false, already = false;
  uint8_t file = 0;
  RtkMessageId command = 0;
  if (req[0] == kDirFixedDialling) {
    activated = (acc3_0ActivationStatus(9) & 0x0F) == 2 && (acc3_0ActivationStatus(10) & 0x0F) == 2;
    already = on == spd_FdnOn();
    file = 0x09;
    // The two modes use opposite commands: fixed dialling is on when file 0x09 is invalidated,
    // barred dialling when file 0x13 is rehabilitated.
    command = on ? MOBI_SAP_FILE_INVALIDATE_REQ : MOBI_SAP_FILE_REHABILITATE_REQ;
  } else if (req[0] == kDirBarredDialling) {
    activated = (acc3_0ActivationStatus(0x13) & 0x0F) == 2;
    already = on == spd_BdnOn();
    file = 0x13;
    command = on ? MOBI_SAP_FILE_REHABILITATE_REQ : MOBI_SAP_FILE_INVALIDATE_REQ;
  }
  // An unknown restriction also ends here, because neither branch set activated; its zero command
  // is therefore never sent.
  if (!activated) {
    SendModeErr(req, kDirClassRefused, kSpdCauseNotPossible);
    return back;
  }
  // The SIM is left alone when the mode already has the wanted state, and the request is simply
  // confirmed.
  if (already) {
    SendModeCnf(req);
    return back;
  }
  if (spd_Loading()) {
    SendModeErr(req, kDirClassRefused, kSpdLoading);
    return back;
  }
  // Must be saved before the command goes out, since the SIM reply handlers take the answer and
  // the return transition from here.
  std::memcpy(g_mode_request, req, sizeof req);
  g_mode_back = back;
  upv1_5SendBasicCommand(kPid, PID_SAP, command, file);
  return command == MOBI_SAP_FILE_INVALIDATE_REQ ? a_spd_Invalidate : a_spd_Rehabilitate;
}

const RtkTransition* spd3_3SimInvalCnf(RtkReceived* r) {
  spd_Trace("spd3_3SimInvalCnf");
  const uint8_t file = RtkParams(r->message)[0];
  // Replies for other files are not part of a mode change, so they get no answer and no
  // transition.
  if (file != 0x09 && file != 0x13) return nullptr;
  SendModeCnf(g_mode_request);
  spd_SendServicesInd();
  return g_mode_back != nullptr ? g_mode_back : a_spd_Ready;
}

const RtkTransition* spd3_1SimRehabilCnf(RtkReceived* r) {
  spd_Trace("spd3_1SimRehabilCnf");
  const uint8_t file = RtkParams(r->message)[0];
  if (file != 0x09 && file != 0x13) return nullptr;
  SendModeCnf(g_mode_request);
  // Rehabilitating 0x09 means fixed dialling went off, so the ADN list is wanted; 0x13 means
  // barred dialling went on, so the BDN list is.
  const uint8_t list = file == 0x09 ? kSpdAdn : kSpdBdn;
  if (spd_Status(list) == kSpdLoaded) return a_spd_Ready;
  if (spd_Loading()) {
    din3_0GeneralDefense(1, kDefRehabLoad);
    return a_spd_Ready;
  }
  // Replaces only the follow-up bits and keeps the other flags. They are cleared again below if no
  // load starts, so no follow-up stays pending.
  g_spd_state.flags = static_cast<uint8_t>((g_spd_state.flags & ~kSpdFollowUpMask) | kSpdFollowUpOne);
  const RtkTransition* next = spd_StartLoad(list);
  if (next == nullptr) g_spd_state.flags = static_cast<uint8_t>(g_spd_state.flags & ~kSpdFollowUpMask);
  return next != nullptr ? next : a_spd_Ready;
}

const RtkTransition* spd3_4InvaRehaSimErrorInd(RtkReceived* r) {
  spd_Trace("spd3_4InvaRehaSimErrorInd");
  const uint8_t file = RtkParams(r->message)[0];
  if (file != 0x09 && file != 0x13) return nullptr;
  // The SIM error is turned into a cause and reported under the card class, unlike the refusals
  // made before the command was sent.
  const uint8_t cause = acc2_101ForwSimError(kPid, r->message, 0);
  SendModeErr(g_mode_request, kDirClassCard, cause);
  return g_mode_back != nullptr ? g_mode_back : a_spd_Ready;
}

// Reports the current fixed-dialling state to the MMI unasked, so the echo byte is 0xFF. A failed
// allocation skips only this message; the load check and services indication still run.
const RtkTransition* spd1_5RestrModeChgInd(RtkReceived*) {
  spd_Trace("spd1_5RestrModeChgInd");
  auto* ind = static_cast<DirChangeMode*>(spd_New(sizeof(DirChangeMode)));
  if (ind != nullptr) {
    ind->restriction = kDirFixedDialling;
    ind->off = spd_FdnOn() ? 0 : 1;
    ind->echo = 0xFF;
    rap1_1SendAppiMessage(kPid, 0, PID_MMI, 0, APPI_DIR_CHANGE_MODE_IND, ind);
  }
  const RtkTransition* next = nullptr;
  // With fixed dialling off the ADN list is needed, so it is loaded unless already there. A load
  // in progress is reported to the defence code and no second one is started.
  if (!spd_FdnOn() && spd_Status(kSpdAdn) != kSpdLoaded) {
    if (spd_Loading()) {
      din3_0GeneralDefense(1, kDefModeChangeWhileLoad);
    } else {
      next = spd_StartLoad(kSpdAdn);
    }
  }
  spd_SendServicesInd();
  return next;
}

// ---- Comparison methods ------------------------------------------------------------

const RtkTransition* spd1_30CompMethodReadReq(RtkReceived* r) {
  spd_Trace("spd1_30CompMethodReadReq");
  upv0_30StoreRcvMsg(r, &g_spd_state.request);
  const uint8_t record = RtkParams(r->message)[4];
  const uint8_t kept = g_spd.lists[kSpdBdn].kept;
  const uint8_t access = acc3_6TestAllAccessFiles(0x13);
  // 255 means no objection. The record test comes first, and it also rules out record 0, which
  // would index before the table below.
  uint8_t cause = 255;
  if (record == 0 || record > kept) cause = kSpdCauseRecord;
  else if (access == 0xFF) cause = 255;
  else if ((access & 0x0F) != 2) cause = access;
  else if (spd_Status(kSpdBdn) != kSpdLoaded) cause = spd_Status(kSpdBdn);
  if (cause != 255) {
    auto* e = static_cast<DirComparMethodReadErr*>(spd_New(sizeof(DirComparMethodReadErr)));
    if (e != nullptr) {
      e->error_class = kDirClassRefused, e->cause = cause, e->record = record;
      spd_Answer(e, kRtkErr);
    }
    return spd_Back(g_spd_state.request);
  }
  auto* c = static_cast<DirComparMethod*>(spd_New(sizeof(DirComparMethod)));
  if (c != nullptr) {
    c->record = record;
    // Records count from 1, so record 1 reads methods[0]. A record beyond the table is reported as
    // 0xFF.
    c->method = record <= g_spd.methods_size ? g_spd.methods[record - 1] : 0xFF;
    spd_Answer(c, kRtkCnf);
  }
  return spd_Back(g_spd_state.request);
}

const RtkTransition* spd1_31CompMethodUpdReq(RtkReceived* r) {
  spd_Trace("spd1_31CompMethodUpdReq");
  upv0_30StoreRcvMsg(r, &g_spd_state.request);
  const uint8_t record = RtkParams(r->message)[4], method = RtkParams(r->message)[5];
  const uint8_t kept = g_spd.lists[kSpdBdn].kept;
  const uint8_t access = acc3_6TestAllAccessFiles(0x8013);
  bool ok = false;
  // The range test guards the record - 1 index below; with an empty list, kept is 0 and every
  // record fails.
  if (record >= 1 && record <= kept) {
    if ((access & 0x0F) == 2 && spd_Status(kSpdBdn) == kSpdLoaded) {
      if (record <= g_spd.methods_size) g_spd.methods[record - 1] = method;
      ok = true;
    } else if (access == 0xFF) {
      ok = true;
    }
  }
  if (ok) {
    auto* c = static_cast<DirComparMethod*>(spd_New(sizeof(DirComparMethod)));
    // The commas keep all three steps under the null test; split into statements, they would need
    // braces.
    if (c != nullptr) c->record = record, c->method = method, spd_Answer(c, kRtkCnf);
  } else {
    auto* e = static_cast<DirComparMethodUpdErr*>(spd_New(sizeof(DirComparMethodUpdErr)));
    if (e != nullptr) {
      e->error_class = kDirClassRefused;
      e->cause = (record == 0 || record > kept) ? uint8_t{kSpdCauseRecord} : spd_Status(kSpdBdn);
      e->record = record, e->method = method;
      spd_Answer(e, kRtkErr);
    }
  }
  return spd_Back(g_spd_state.request);
}

