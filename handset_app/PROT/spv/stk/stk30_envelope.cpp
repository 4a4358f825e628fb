// Envelopes: the waiting list and its classes, the busy card and the
// availability exchange, SMS-PP and cell broadcast download, menu
// selection and timer expiration.
#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/access/sap_msg.h"
#include "handset_app/PROT/spv/spvmsg/spm_messages.h"
#include "handset_app/PROT/spv/stk/stk_internal.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk_timer.h"

namespace stk {

namespace {

constexpr uint8_t kFsmTask = 10;
constexpr uint8_t kClassEvent = 0, kClassDownload = 1, kClassControl = 2;
constexpr uint8_t kTagSmsPp = 0xD1, kTagCellBroadcast = 0xD2, kTagMenu = 0xD3, kTagTimerExpiry = 0xD7;
constexpr uint8_t kTagCallControl = 0xD4, kTagSmsControl = 0xD5;
constexpr uint8_t kDeviceKeypad = 0x01, kDeviceMe = 0x82, kDeviceNetwork = 0x83, kDeviceSim = 0x81;
constexpr uint8_t kSwBusy = 0x93;
constexpr uint8_t kSwPending = 0x91;
constexpr uint8_t kStatusDownloadError = 0x9E;
constexpr uint16_t kActivationMenu = 0x43;
constexpr uint8_t kCauseClassSim = 0x47, kCauseDownloadError = 0x11, kCauseDropped = 0x0D;

// A new envelope of `cls` whose TLVs are `w`'s.
Envelope* NewEnvelope(uint8_t cls, uint8_t tag, const TlvWriter& w) {
  if (w.overflow() || w.size() + 3 > sizeof(Envelope::data)) return nullptr;
  auto* e = static_cast<Envelope*>(RtkGetDynMemory(sizeof(Envelope)));
  if (e == nullptr) return nullptr;
  std::memset(e, 0, sizeof *e);
  e->cls = cls;
  e->tag = tag;
  size_t at = 0;
  e->data[at++] = tag;
  if (w.size() >= 128) e->data[at++] = 0x81;
  e->data[at++] = static_cast<uint8_t>(w.size());
  std::memcpy(e->data + at, w.data(), w.size());
  e->length = static_cast<uint8_t>(at + w.size());
  return e;
}

void PutDevices(TlvWriter* w, uint8_t from) {
  const uint8_t v[2] = {from, kDeviceSim};
  w->Put(0x02, v, 2);
}

void Unlink(Envelope* e) {
  for (Envelope** p = &g.waiting; *p != nullptr; p = &(*p)->next)
    if (*p == e) {
      *p = e->next;
      --g.waiting_count;
      if (e->cls == kClassDownload) --g.waiting_downloads;
      return;
    }
}

// Frees the envelope and takes it out of the waiting list when it is there.
void Release(Envelope* e) {
  if (e == nullptr) return;
  Unlink(e);
  if (g.envelope == e) g.envelope = nullptr;
  RtkReleaseMemory(e);
}

// stk30_13EnvelopeBuffered: at the tail (at the head with `first`).
void Buffer(Envelope* e, bool first) {
  e->next = nullptr;
  if (first) {
    e->next = g.waiting;
    g.waiting = e;
  } else {
    Envelope** p = &g.waiting;
    while (*p != nullptr) p = &(*p)->next;
    *p = e;
  }
  ++g.waiting_count;
  if (e->cls == kClassDownload && ++g.waiting_downloads == 1)
    RtkStartTimer(STK_ENVELOPE_WAIT_TIMER, kFsmTask, kStkEnvelopeWaitTicks, 1);
}

void SendToSap(RtkMessageId id, RtkMessage* m) { SendToProcess(PID_SAP, id, m); }

void SendAvailabilityReq(uint8_t after_busy) {
  RtkMessage* m = NewBlock(12);
  if (m != nullptr) RtkParams(m)[0] = after_busy;
  SendToSap(MOBI_SAP_SMART_CARD_AVAILABLE_INFO_REQ, m);
}

// stk30_5SendEnvelope.
const RtkTransition* SendEnvelope(Envelope* e, bool from_queue) {
  if (e == nullptr) return nullptr;
  g.envelope_return = CurrentState();
  if (g.waiting_count > 0 && !from_queue && e->cls != kClassControl) {
    Buffer(e, false);
    return nullptr;
  }
  g.envelope = e;
  auto* m = reinterpret_cast<MobiSapToolkitReq*>(NewBlock(sizeof(MobiSapToolkitReq)));
  if (m == nullptr) return nullptr;
  m->length = e->length;
  std::memcpy(m->data, e->data, e->length);
  SendToSap(MOBI_SAP_ENVELOPE_REQ, &m->header);
  return s_stk_WaitSimRsp;
}

const RtkTransition* Return() {
  const RtkTransition* s = g.envelope_return;
  return s == nullptr ? s_stk_Idle : s;
}

void SendToDownloadOrigin(RtkMessageId id, RtkMessage* m) {
  if (m == nullptr) return;
  Rtk05_2SendMsgToProcess(RtkAddress(0, kStkPid),
                          RtkAddress(static_cast<uint8_t>(g.download_origin.sender_instance >> 4),
                                     g.download_origin.sender_pid == 0 ? PID_SPM : g.download_origin.sender_pid),
                          id, m);
}

void DownloadRjt(uint8_t cls, uint8_t value, const uint8_t* data, size_t length) {
  auto* m = reinterpret_cast<spm::AppiSmsPpDataDownloadRjt*>(NewBlock(sizeof(spm::AppiSmsPpDataDownloadRjt)));
  if (m == nullptr) return;
  m->error_flag = cls;
  m->cause = value;
  m->length = static_cast<uint8_t>(std::min(length, sizeof m->user_data));
  if (data != nullptr) std::memcpy(m->user_data, data, m->length);
  SendToDownloadOrigin(APPI_SMS_PP_DATA_DOWNLOAD_RJT, reinterpret_cast<RtkMessage*>(m));
}

void TimerDone(uint8_t timer) {
  if (timer >= 1 && timer <= kStkTimerCount) g.timers[timer - 1].start = 0xFF;
}

// stk5_19EnvelopeErrorManagement: `err` null for a dropped envelope.
// Returns the state after a control envelope, else null.
const RtkTransition* EnvelopeError(const RtkReceived* err, Envelope* e) {
  const uint8_t tag = e->tag, timer = e->timer;
  uint8_t cls = kCauseClassSim, value = kCauseDropped;
  if (err != nullptr) {
    cls = ByteAtOf(err, 9);
    value = upv0_90DecodeSimErrorCause(err->message, nullptr);
  }
  Release(e);
  switch (tag) {
    case kTagSmsPp: DownloadRjt(cls, value, nullptr, 0); break;
    case kTagMenu: SendToMmi(APPI_STK_MENU_SELECTION_ERR, NewBlock(sizeof(RtkMessage))); break;
    case kTagTimerExpiry: TimerDone(timer); break;
    case kTagCallControl:
    case kTagSmsControl: return stk32_ControlFailed(err != nullptr ? ByteAtOf(err, 10) : 0, value);
    default: break;
  }
  return nullptr;
}

}  // namespace

const RtkTransition* stk30_SendNew(uint8_t cls, uint8_t tag, const TlvWriter& w) {
  Envelope* e = NewEnvelope(cls, tag, w);
  if (e == nullptr) return nullptr;
  const RtkTransition* next = SendEnvelope(e, false);
  return next != nullptr || cls != kClassControl ? next : nullptr;
}

uint8_t ByteAtOf(const RtkReceived* r, size_t at) {
  size_t held = 0;
  const uint8_t* p = ReceivedBytes(r, &held);
  return p != nullptr && at < held ? p[at] : 0;
}

void stk5_17SwitchOffAndRefresh() {
  for (uint8_t i = 0; i < kStkTimerCount; ++i) {
    if (g.timers[i].start != 0xFF && g.timers[i].id != 0) RtkStopTimer(g.timers[i].id);
    g.timers[i].start = 0xFF;
  }
  if (g.reference_running) RtkStopTimer(STK_REFERENCE_TIMER);
  g.reference_running = false;
  g.location_events = false;
  g.language = kStkLanguageUnknown;
  if (g.waiting_downloads > 0) RtkStopTimer(STK_ENVELOPE_WAIT_TIMER);
  while (g.waiting != nullptr) Release(g.waiting);
  if (g.envelope != nullptr) Release(g.envelope);
  g.waiting_count = g.waiting_downloads = 0;
}

const RtkTransition* stk30_2SimEnvelopeCnf(RtkReceived* r) {
  Envelope* e = g.envelope;
  if (e == nullptr) return Return();
  const uint8_t tag = e->tag, timer = e->timer;
  Release(e);
  size_t held = 0;
  const uint8_t* p = ReceivedBytes(r, &held);
  uint16_t length = 0;
  if (p != nullptr && held >= 12) std::memcpy(&length, p + 10, 2);
  const size_t n = p == nullptr || held < 12 ? 0 : std::min<size_t>(length, held - 12);
  switch (tag) {
    case kTagSmsPp:
      if (ByteAtOf(r, 8) == kStatusDownloadError) {
        DownloadRjt(kCauseClassSim, kCauseDownloadError, p + 12, n);
      } else {
        auto* m = reinterpret_cast<spm::AppiSmsPpDataDownloadRsp*>(NewBlock(sizeof(spm::AppiSmsPpDataDownloadRsp)));
        if (m != nullptr) {
          m->length = static_cast<uint8_t>(std::min(n, sizeof m->user_data));
          if (n > 0) std::memcpy(m->user_data, p + 12, m->length);
          SendToDownloadOrigin(APPI_SMS_PP_DATA_DOWNLOAD_RSP, reinterpret_cast<RtkMessage*>(m));
        }
      }
      break;
    case kTagMenu: {
      RtkMessage* m = upv0_2BuildSpvMessage(1, ByteAtOf(r, 9) == kSwPending ? 1 : 0);
      SendToMmi(APPI_STK_MENU_SELECTION_CNF, m);
      break;
    }
    case kTagTimerExpiry: TimerDone(timer); break;
    case kTagCallControl:
    case kTagSmsControl: return stk30_6SimControlReaction(n > 0 ? p + 12 : nullptr, n);
    default: break;
  }
  return Return();
}

const RtkTransition* stk30_1SimEnvelopeErr(RtkReceived* r) {
  Envelope* e = g.envelope;
  if (e == nullptr) return Return();
  if (ByteAtOf(r, 10) == kSwBusy && e->cls != kClassControl) {
    g.envelope = nullptr;
    if (g.waiting_count == 0) {
      Buffer(e, true);
      SendAvailabilityReq(1);
      return s_stk_WaitSimRsp;
    }
    if (g.waiting_downloads > 0) {
      RtkStopTimer(STK_ENVELOPE_WAIT_TIMER);
      RtkStartTimer(STK_ENVELOPE_WAIT_TIMER, kFsmTask, kStkEnvelopeWaitTicks, 1);
    }
    return Return();
  }
  const RtkTransition* next = EnvelopeError(r, e);
  return next != nullptr ? next : Return();
}

const RtkTransition* stk30_9SmartCardAvailableInfoInd(RtkReceived*) {
  if (g.waiting_downloads > 0) RtkStopTimer(STK_ENVELOPE_WAIT_TIMER);
  if (g.waiting == nullptr) {
    SendAvailabilityReq(0);
    return s_stk_WaitSimRsp;
  }
  return SendEnvelope(g.waiting, true);
}

const RtkTransition* stk30_10SmartCardAvailableInfoCnf(RtkReceived*) {
  return g.waiting == nullptr ? s_stk_Idle : Return();
}

const RtkTransition* stk30_12Group2EnvRelease(RtkReceived*) {
  for (Envelope* e = g.waiting; e != nullptr;) {
    Envelope* next = e->next;
    // The one with the SIM is answered by the SIM.
    if (e->cls == kClassDownload && e != g.envelope) EnvelopeError(nullptr, e);
    e = next;
  }
  const RtkTransition* now = CurrentState();
  return g.envelope_return == nullptr ? now : Return();
}

const RtkTransition* stk31_1SmsPPDownload(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.download_origin);
  size_t held = 0;
  const uint8_t* p = ReceivedBytes(r, &held);
  const uint8_t rp = ByteAtOf(r, 12), sca = ByteAtOf(r, 13);
  constexpr size_t kAddressAt = 14, kTpduAt = 25, kAddressMax = kTpduAt - kAddressAt;
  // The lengths as sent, checked against the block.
  if (p == nullptr || sca > kAddressMax || rp < sca + 1 || kTpduAt + (rp - sca - 1u) > held) {
    DownloadRjt(kCauseClassSim, kCauseDropped, nullptr, 0);
    return nullptr;
  }
  uint8_t buffer[252];
  TlvWriter w(buffer, sizeof buffer);
  PutDevices(&w, kDeviceNetwork);
  w.Put(0x06, p + kAddressAt, sca);
  w.Put(0x0B, p + kTpduAt, rp - sca - 1u);
  Envelope* e = NewEnvelope(kClassDownload, kTagSmsPp, w);
  if (e == nullptr) {
    DownloadRjt(kCauseClassSim, kCauseDropped, nullptr, 0);
    return nullptr;
  }
  return SendEnvelope(e, false);
}

const RtkTransition* stk31_2CBDownload(RtkReceived* r) {
  size_t held = 0;
  const uint8_t* p = ReceivedBytes(r, &held);
  const uint8_t n = ByteAtOf(r, 12);
  if (p == nullptr || 13u + n > held) return nullptr;
  uint8_t buffer[252];
  TlvWriter w(buffer, sizeof buffer);
  PutDevices(&w, kDeviceNetwork);
  w.Put(0x0C, p + 13, n);
  return SendEnvelope(NewEnvelope(kClassDownload, kTagCellBroadcast, w), false);
}

const RtkTransition* stk33_1MenuSelectionReq(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.menu_origin);
  if (acc3_0ActivationStatus(kActivationMenu) != 2 || !ProfileHas(StkFacility::kMenuSelection)) {
    SendToMmi(APPI_STK_MENU_SELECTION_ERR, NewBlock(sizeof(RtkMessage)));
    return nullptr;
  }
  uint8_t buffer[16];
  TlvWriter w(buffer, sizeof buffer);
  PutDevices(&w, kDeviceKeypad);
  const uint8_t item = ByteAtOf(r, 12);
  w.Put(0x10, &item, 1);
  if (ByteAtOf(r, 13) == 1) w.Put(0x15, nullptr, 0);
  return SendEnvelope(NewEnvelope(kClassControl, kTagMenu, w), false);
}

namespace {

uint8_t FindTimer(RtkTimerId id) {
  for (uint8_t i = 0; i < kStkTimerCount; ++i)
    if (RtkTimerMessage(g.timers[i].id) == RtkTimerMessage(id)) return static_cast<uint8_t>(i + 1);
  return 0xFF;
}

}  // namespace

const RtkTransition* stk33_TimerLost(RtkReceived* r) {
  const uint8_t n = FindTimer(r->timer_id());
  if (n != 0xFF) g.timers[n - 1].start = 0xFF;
  return nullptr;
}

const RtkTransition* stk33_2TimerExpiration(RtkReceived* r) {
  const uint8_t n = FindTimer(r->timer_id());
  if (n == 0xFF || g.timers[n - 1].start == 0xFF) return nullptr;
  if (!ProfileHas(StkFacility::kTimerExpiration)) {
    g.timers[n - 1].start = 0xFF;
    return nullptr;
  }
  const uint32_t s = g.timers[n - 1].seconds;
  uint8_t buffer[16];
  TlvWriter w(buffer, sizeof buffer);
  PutDevices(&w, kDeviceMe);
  w.Put(0x24, &n, 1);
  const uint8_t v[3] = {SwappedBcd(static_cast<uint8_t>(std::min<uint32_t>(s / 3600, 99))),
                        SwappedBcd(static_cast<uint8_t>(s / 60 % 60)), SwappedBcd(static_cast<uint8_t>(s % 60))};
  w.Put(0x25, v, 3);
  Envelope* e = NewEnvelope(kClassEvent, kTagTimerExpiry, w);
  if (e == nullptr) return nullptr;
  e->timer = n;
  return SendEnvelope(e, false);
}

namespace {

constexpr uint8_t kTagEvent = 0xD6;
constexpr uint8_t kDeviceDisplay = 0x02;
enum : uint8_t {
  kEventMtCall = 0, kEventConnected = 1, kEventDisconnected = 2, kEventUserActivity = 4, kEventIdleScreen = 5,
};

// Envelope D6: the event list of one event, device identities, then `extra`.
const RtkTransition* SendEvent(uint8_t event, uint8_t from, const TlvWriter* extra) {
  uint8_t buffer[64];
  TlvWriter w(buffer, sizeof buffer);
  w.Put(0x19, &event, 1);
  PutDevices(&w, from);
  if (extra != nullptr) w.PutRaw(extra->data(), extra->size());
  return SendEnvelope(NewEnvelope(kClassEvent, kTagEvent, w), false);
}

// Reported once: the registration ends with the event.
bool Take(uint8_t event) {
  if (g.events[event] == 0) return false;
  if (event == kEventUserActivity || event == kEventIdleScreen) g.events[event] = 0;
  return true;
}

void PutTransaction(TlvWriter* w, const RtkReceived* r) {
  const uint8_t ti = static_cast<uint8_t>(ByteAtOf(r, 12) << 4);
  w->Put(0x1C, &ti, 1);
}

}  // namespace

const RtkTransition* stk33_4UserActivityEvent(RtkReceived*) {
  return Take(kEventUserActivity) ? SendEvent(kEventUserActivity, kDeviceMe, nullptr) : nullptr;
}

const RtkTransition* stk33_9IdleScreenAvailableEvent(RtkReceived*) {
  return Take(kEventIdleScreen) ? SendEvent(kEventIdleScreen, kDeviceDisplay, nullptr) : nullptr;
}

const RtkTransition* stk33_13MtCallEvent(RtkReceived* r) {
  if (!Take(kEventMtCall)) return nullptr;
  uint8_t buffer[8];
  TlvWriter w(buffer, sizeof buffer);
  PutTransaction(&w, r);
  return SendEvent(kEventMtCall, kDeviceNetwork, &w);
}

const RtkTransition* stk33_11CallConnectedEvent(RtkReceived* r) {
  if (!Take(kEventConnected)) return nullptr;
  const uint8_t ti = ByteAtOf(r, 12);
  uint8_t buffer[8];
  TlvWriter w(buffer, sizeof buffer);
  PutTransaction(&w, r);
  return SendEvent(kEventConnected, ti >= 8 && ti <= 14 ? kDeviceMe : kDeviceNetwork, &w);
}

const RtkTransition* stk33_12CallDisconnectedEvent(RtkReceived* r) {
  if (!Take(kEventDisconnected)) return nullptr;
  const uint8_t reason = ByteAtOf(r, 13);
  uint8_t buffer[12];
  TlvWriter w(buffer, sizeof buffer);
  PutTransaction(&w, r);
  if (reason == 0x18) {
    w.Put(0x1A, nullptr, 0);
  } else if (reason != 0) {
    const uint8_t cause = ByteAtOf(r, 14);
    w.Put(0x1A, &cause, 1);
  }
  return SendEvent(kEventDisconnected, reason == 0x43 ? kDeviceNetwork : kDeviceMe, &w);
}

}  // namespace stk
