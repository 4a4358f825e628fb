// The audio handler HAU: its requests (open and close a user, the organs,
// the microphone, mute and volume), the hands-free sequence, its state
// tables and the functions other tasks call.
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/hw/hau/hau.h"

#include <atomic>
#include <cstring>
#include <new>
#include <mutex>

#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/hw/hau/hau_internal.h"
#include "handset_app/hw/ring/ring.h"
#include "handset_app/rapgen/rapgen.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"

using namespace hau_detail;

namespace {

// ---- Open (a user) --------------------------------------------------------------

struct Decoded {
  uint8_t kind;
  uint8_t mode;
  uint8_t call_volume_index;
  uint8_t mic_state;
  uint8_t playback_flags[2];
};

// Fills d from the open request and returns false only for an unknown user kind. It also writes
// the melody or playback volume straight into g, so these take effect even when OnOpen then only
// queues the user.
bool Decode(const HauOpenParams& p, Decoded* d) {
  d->kind = static_cast<uint8_t>(HauWordTop(p.word_b));
  d->mode = static_cast<uint8_t>((p.word_b >> 16) & 3);
  // Stored volumes count from 1 and device steps from 0: a stored 5 becomes index 4.
  d->call_volume_index = static_cast<uint8_t>(StoredCallVolume() - 1);
  d->mic_state = g.mic_state;
  d->playback_flags[0] = d->playback_flags[1] = 0;
  (void)Block(kHauQuickBitsBlock, 0);
  switch (d->kind) {
    case kHauUserCall:
      if (p.call_micro != kMicroKeep) d->mic_state = p.call_micro;
      // A call opened on the hands-free organ starts at the middle volume, whatever was stored for
      // it before.
      if (g.organ == kHauOrganHandsFree) SaveHandsFreeVolume(kHauVolumeMiddle);
      return true;
    case kHauUserMelody: {
      const uint8_t top = static_cast<uint8_t>(HauWordTop(p.word_a));
      // A top byte of 0xFF makes the melody follow the call volume; hau_InitRequestParam sets this
      // value, so it holds unless the requester overwrites it.
      g.melody_volume_index = top == kHauVolumeFromCall ? d->call_volume_index : top;
      return true;
    }
    case kHauUserPlayback: {
      // With 0xFF in the top byte the playback volume already in g stays; with another value it is
      // fetched from the port, and the byte itself isn't used as a volume.
      if (HauWordTop(p.word_a) != kHauVolumeFromCall) {
        const uint8_t v = Port().amr_play_volume();
        g.playback_volume = v;
      }
      d->playback_flags[0] = static_cast<uint8_t>(p.word_a >> 16);
      d->playback_flags[1] = static_cast<uint8_t>(p.word_a >> 8);
      // The two playback paths exclude each other. If both are asked for, the first wins and the
      // second is cleared after the defence.
      if (d->playback_flags[0] != 0 && d->playback_flags[1] != 0) {
        Defence(kHauDefPlaybackPaths);
        d->playback_flags[1] = 0;
      }
      return true;
    }
    default:
      Defence(kHauDefOpenKind);
      return false;
  }
}

// Puts the decoded user in force. The path mode isn't part of the copy: OnOpen hands it to
// DecideAndApply separately.
void TakeDecoded(const Decoded& d) {
  Waiting w{};
  w.kind = d.kind;
  w.call_volume_index = d.call_volume_index;
  w.mic_state = d.mic_state;
  w.playback_flags[0] = d.playback_flags[0];
  w.playback_flags[1] = d.playback_flags[1];
  TakeInForce(w);
}

// Keeps the callback and its data for OnClose, which reports kHauCompletionClosed through them,
// and reports code 0 at once for the open itself. A call has no completion.
void RememberCompletion(const HauOpenParams& p, uint8_t kind) {
  if (kind == kHauUserMelody) {
    g.melody_done = p.completion;
    g.melody_data = p.data;
  } else if (kind == kHauUserPlayback) {
    g.playback_done = p.completion;
    g.playback_data = p.data;
  }
  if ((kind == kHauUserMelody || kind == kHauUserPlayback) && p.completion != nullptr) p.completion(0, p.data);
}

// An open meets one of four cases: nobody is open and the user comes into force; a melody is in
// force and the other kind waits behind it; a call meets an open call and only the mode changes;
// or the newcomer takes over and the user in force goes to the waiting list.
const RtkTransition* OnOpen(RtkReceived* r) {
  // The length is checked before the cast below, since a shorter message would be read past its
  // end.
  if (!Holds(r, sizeof(HauOpenReq))) {
    Defence(kHauDefIdleUnexpected);
    return nullptr;
  }
  const HauOpenParams p = reinterpret_cast<const HauOpenReq*>(r->message)->p;
  Decoded d{};
  if (!Decode(p, &d)) return nullptr;
  g.reason = kReasonOpen;
  bool defer = false;
  const RtkTransition* next = nullptr;
  if (g.open_count == 0) {
    TakeDecoded(d);
    switch (g.organ) {
      case kHauOrganCarKitRtsA:
      case kHauOrganCarKitRtsB:
        // The car kit needs its switching time (3 ticks, about 23 ms), so the open indication is
        // left to OnRtsTimer; defer suppresses the one at the end of this function.
        Start(HAU_WAIT_RTS_SWITCHING_TIMER, kHauRtsTicks);
        defer = true;
        DecideAndApply(d.mode);
        break;
      case kHauOrganHandsFree:
        Start(HAU_WAIT_HANDSFREE_POWERED_TIMER, kHauPoweredTicks);
        // In Waiting, further requests are set aside until the powered timer (7 ticks, about 55
        // ms) brings HAU back to Idle.
        next = s_hau_Waiting;
        DecideAndApply(d.mode);
        break;
      case kHauOrganHandset:
      case kHauOrganHeadset:
      case kHauOrganLoudspeaker:
      case kHauOrganCarKitHandset:
        DecideAndApply(d.mode);
        break;
      default:
        Defence(kHauDefOpenOrgan);
        g.organ = kHauOrganHandset;
        break;
    }
    g.open_count = 1;
  } else if (g.user == kHauUserMelody && d.kind != kHauUserMelody) {
    Waiting w{};
    w.kind = d.kind;
    w.call_volume_index = d.call_volume_index;
    w.mic_state = d.mic_state;
    w.path_mode = d.mode;
    Enqueue(w);
    ++g.open_count;
  } else if (g.user == kHauUserCall && d.kind == kHauUserCall) {
    // A second open of a call isn't counted, so one close ends it however often it was opened.
    g.path_mode = d.mode;
  } else {
    // The user in force must be queued before TakeDecoded overwrites its values in g, or OnClose
    // could not bring it back.
    Enqueue(InForce());
    TakeDecoded(d);
    DecideAndApply(d.mode);
    ++g.open_count;
  }
  RememberCompletion(p, d.kind);
  if (!defer) SendUserInd(MOBI_HAU_OPEN_IND, d.kind);
  return next;
}

// ---- Close (a user) -------------------------------------------------------------

const RtkTransition* OnClose(RtkReceived* r) {
  const uint8_t kind = Byte0(r);
  g.reason = kReasonClose;
  const RtkTransition* next = nullptr;
  switch (kind) {
    case kHauUserCall:
      g.call_open = false;
      g.mic_state = 0;
      g.mute_flag = 0;
      g.volume_only = false;
      break;
    case kHauUserMelody:
      g.melody_open = false;
      break;
    case kHauUserPlayback:
      g.playback_open = false;
      g.playback_flags[0] = g.playback_flags[1] = 0;
      // Done before the routing below, so that ending a playback on the loudspeaker applies the
      // handset path.
      if (g.organ == kHauOrganLoudspeaker) g.organ = kHauOrganHandset;
      break;
    default:
      Defence(kHauDefCloseKind);
      return nullptr;
  }
  // Read now because the branches below replace g.user, while the completion at the end still
  // depends on who was in force.
  const bool playback_in_force = g.user == kHauUserPlayback;
  if (g.open_count <= 1) {
    if (g.open_count == 1 && kind == g.user) {
      g.user = kHauUserNone;
      g.path_mode = kNoMode;
      switch (g.organ) {
        case kHauOrganCarKitRtsA:
        case kHauOrganHandset:
        case kHauOrganCarKitRtsB:
        case kHauOrganHeadset:
        case kHauOrganCarKitHandset:
        case kHauOrganLoudspeaker:
          ApplyOrgan(g.organ);
          break;
        case kHauOrganHandsFree:
          // Counts one power-down under way. OnHandsFreeUnpowered takes it off again, and
          // SequenceDone holds only once the count is back at 0.
          ++g.unpowering;
          Start(HAU_WAIT_HANDSFREE_UNPOWERED_TIMER, kHauUnpoweredTicks);
          next = s_hau_Waiting;
          break;
        default:
          Defence(kHauDefCloseOrgan);
          break;
      }
      // Must follow the switch, which picks the power-down by the organ still being hands-free. An
      // open call keeps the organ.
      if (g.organ == kHauOrganHandsFree && !g.call_open) g.organ = g.default_organ;
      g.open_count = 0;
    } else {
      Defence(kHauDefCloseNotOpen);
    }
  } else {
    Waiting w{};
    if (kind != kHauUserMelody && kind != g.user) {
      // The closed user wasn't in force, so the dequeued entry is dropped and the user in force
      // keeps the path.
      if (!Dequeue(&w) && kind != kHauUserCall) Defence(kHauDefCloseNotOpen);
    } else if (Dequeue(&w)) {
      // The user in force has closed: the dequeued one takes its place with its own volume,
      // microphone state and mode, and the organ is applied again for it.
      TakeInForce(w);
      ApplyOrgan(g.organ);
      g.path_mode = w.path_mode;
    } else {
      Defence(kHauDefCloseNoneWaiting);
    }
    --g.open_count;
    // With fewer than two users open nobody can be waiting, so leftover entries are thrown away.
    if (g.open_count < 2) EmptyWaiting();
  }
  if (kind == kHauUserPlayback || (kind == kHauUserMelody && playback_in_force)) {
    if (g.playback_done != nullptr) g.playback_done(kHauCompletionClosed, g.playback_data);
    // Cleared after the call so that a later close can't report the same request again.
    g.playback_done = nullptr;
    g.playback_data = nullptr;
  } else if (g.melody_done != nullptr) {
    g.melody_done(kHauCompletionClosed, g.melody_data);
    g.melody_done = nullptr;
    g.melody_data = nullptr;
  }
  SendUserInd(MOBI_HAU_CLOSE_IND, kind);
  return next;
}

// ---- Organs ------------------------------------------------------------------------

void StopSettle() {
  // Stopped first, so that a settle time begun for an earlier organ can't run out later and clear
  // the microphone state of the new one.
  RtkStopTimer(kHauSettleTimer);
  g.settle = false;
  g.mic_state = 0;
}

// Holds the microphone state at 1 for 103 ticks, about 0.8 s, after a change to or from the
// headset. OnSettleTimer sets it back to 0; StopSettle does so early when another organ is
// requested.
void StartSettle() {
  g.settle = true;
  g.mic_state = 1;
  Start(kHauSettleTimer, kHauSettleTicks);
}

// Applies an organ; false when nothing was applied (no indication).
bool ApplyRequestedOrgan(uint8_t organ) {
  // Resolved first, so that the comparisons below and last_requested see the stored organ and not
  // the placeholder 9.
  if (organ == kHauOrganDefault) organ = g.default_organ;
  const HauDevicePort port = Port();
  // Without an open user there is no voice path to switch: the organ is noted for the next open,
  // and only a playing ringtone is moved to the new output and has its volume applied again.
  if (g.open_count == 0) {
    g.organ = organ;
    g.last_requested = organ;
    if (smafplaying2 != 0) {
      if (organ == kHauOrganHandset || organ == kHauOrganCarKit || organ == kHauOrganLoudspeaker) {
        port.chimora_handset_on();
      } else if (organ == kHauOrganHeadset || organ == kHauOrganCarKitHeadset) {
        port.chimora_headset_on();
      }
      MelodyHook()();
    }
    return true;
  }
  g.last_requested = organ;
  if (g.settle) StopSettle();
  switch (organ) {
    case kHauOrganHandset:
      // A handset request leaves the car kit and hands-free organs in force; only last_requested
      // records it, which OnHandsFreeUnpowered reads later.
      switch (g.organ) {
        case kHauOrganCarKitRtsA:
        case kHauOrganCarKitRtsB:
        case kHauOrganHandsFree:
        case kHauOrganCarKitHandset:
          return true;
        case kHauOrganHandset:
          return true;
        case kHauOrganHeadset:
          // Runs before ApplyOrgan, so the microphone state is already 1 when the new path is
          // applied.
          StartSettle();
          g.organ = kHauOrganHandset;
          ApplyOrgan(g.organ);
          return true;
        case kHauOrganLoudspeaker:
          g.organ = kHauOrganHandset;
          ApplyOrgan(g.organ);
          return true;
        default:
          Defence(kHauDefHandsetFrom);
          g.organ = kHauOrganHandset;
          return true;
      }
    case kHauOrganHeadset:
      StartSettle();
      g.organ = kHauOrganHeadset;
      ApplyOrgan(g.organ);
      return true;
    case kHauOrganCarKit:
    case kHauOrganCarKitHeadset:
      // With a user open these requests change no organ, but the true result still makes the
      // caller send the organ indication.
      return true;
    case kHauOrganLoudspeaker:
      g.organ = kHauOrganLoudspeaker;
      ApplyOrgan(g.organ);
      return true;
    default:
      Defence(kHauDefOrgan);
      g.organ = kHauOrganHandset;
      return true;
  }
}

// True while a playback using its first path flag runs on the headset; both organ requests treat
// this case apart.
bool PlaybackHoldsHeadset() {
  return g.user == kHauUserPlayback && g.playback_flags[0] != 0 && g.organ == kHauOrganHeadset;
}

const RtkTransition* OnChangeOrgan(RtkReceived* r) {
  uint8_t organ = Byte0(r);
  g.reason = kReasonOrgan;
  if (PlaybackHoldsHeadset()) {
    // During such a playback these two are dropped without an indication. Another organ, the
    // headset itself included, is turned into a change to the handset.
    if (organ == kHauOrganHandset || organ == kHauOrganLoudspeaker) return nullptr;
    organ = kHauOrganHandset;
  }
  if (ApplyRequestedOrgan(organ)) SendOrganInd();
  return nullptr;
}

const RtkTransition* OnDefaultOrgan(RtkReceived* r) {
  uint8_t organ = Byte0(r);
  g.reason = kReasonDefault;
  // Stored before the substitution below: a handset default is remembered as handset even when the
  // running playback moves to the loudspeaker.
  g.default_organ = organ;
  if (PlaybackHoldsHeadset() && organ == kHauOrganHandset) organ = kHauOrganLoudspeaker;
  if (ApplyRequestedOrgan(organ)) SendOrganInd();
  return nullptr;
}

// ---- Other requests --------------------------------------------------------------

const RtkTransition* OnUserMicro(RtkReceived* r) {
  const uint8_t flag = Byte0(r);
  // A call waiting behind another user keeps its flag in its entry.
  if (g.user != kHauUserCall && g.open_count > 0) {
    RtkQueueCursor c{};
    int n = 0;
    // The first waiting call gets the flag. The walk ends after five entries, and without a call
    // among them the flag is dropped.
    for (void* b = RtkFirstQueued(&g.waiting, &c); b != nullptr && n < 5; b = RtkNextQueued(&c), ++n) {
      auto* w = static_cast<Waiting*>(b);
      if (w->kind == kHauUserCall) {
        w->mic_state = flag;
        return nullptr;
      }
    }
    return nullptr;
  }
  g.mic_state = flag;
  return nullptr;
}

const RtkTransition* OnMute(RtkReceived* r) {
  const uint8_t flag = Byte0(r);
  // Set before PathCode is asked, so that the code is worked out with the new mute state.
  g.mute_flag = flag;
  if (flag == 0 && PathCode(g.mic_state, g.mute_flag) != 0 && g.call_open) g.volume_only = true;
  return nullptr;
}

// Accepted without effect; with a row of its own the request doesn't end in the Idle table's
// defence.
const RtkTransition* OnEqualizer(RtkReceived*) { return nullptr; }

// The car kit organs have no case of their own and use the handset route for volume changes.
uint8_t VolumeRoute() {
  switch (g.organ) {
    case kHauOrganHandsFree: return kAudRouteHandsFree;
    case kHauOrganHeadset: return kAudRouteHeadset;
    case kHauOrganLoudspeaker: return kAudRouteLoudspeaker;
    default: return kAudRouteHandset;
  }
}

// Takes two bytes, the volume and the user kind, as hau3_3SetVolume sends them. Call and melody
// volumes become steps by subtracting one (7 gives step 6); a playback volume is the step as it
// stands.
const RtkTransition* OnSetVolume(RtkReceived* r) {
  if (r->message->length < sizeof(RtkMessage) + 2) {
    Defence(kHauDefIdleUnexpected);
    return nullptr;
  }
  const uint8_t volume = ClampVolume(RtkParams(r->message)[0]);
  const uint8_t kind = RtkParams(r->message)[1];
  uint8_t step;
  if (kind == kHauUserCall) {
    step = g.call_volume_index = static_cast<uint8_t>(volume - 1);
  } else if (kind == kHauUserPlayback) {
    step = g.playback_volume = volume;
  } else {
    step = g.melody_volume_index = static_cast<uint8_t>(volume - 1);
  }
  aud_SetPathVolume(VolumeRoute(), step);
  return nullptr;
}

// Sends what was held back while the car kit switched. g.reason belongs to the latest request, so
// one arriving within the 3 ticks decides which indication goes out.
const RtkTransition* OnRtsTimer(RtkReceived*) {
  if (g.open_count == 0) {
    Defence(kHauDefPendingNoUser);
    return nullptr;
  }
  switch (g.reason) {
    case kReasonOpen: SendUserInd(MOBI_HAU_OPEN_IND, g.user); break;
    case kReasonOrgan: SendOrganInd(); break;
    case kReasonDefault: break;
    default: Defence(kHauDefPendingReason); break;
  }
  return nullptr;
}

// Both counters must be 0 before the hands-free sequence may return to Idle.
bool SequenceDone() { return g.switching_steps == 0 && g.unpowering == 0; }

const RtkTransition* OnSwitchingStep(RtkReceived*) {
  if (g.switching_steps > 0) --g.switching_steps;
  return SequenceDone() ? s_hau_Idle : nullptr;
}

const RtkTransition* OnSettleTimer(RtkReceived*) {
  g.settle = false;
  g.mic_state = 0;
  return nullptr;
}

const RtkTransition* OnPlaybackVolumeTimer(RtkReceived*) {
  // Reduces the playback volume to 0 to 4 (7 gives 2). Kind 3 posts it back to HAU as a request,
  // so OnSetVolume sets the device, not this handler.
  if (g.playback_open && g.organ == kHauOrganLoudspeaker) hau3_3SetVolume(3, Port().amr_play_volume() % 5);
  return nullptr;
}

const RtkTransition* OnIdleUnexpected(RtkReceived*) {
  Defence(kHauDefIdleUnexpected);
  return nullptr;
}

// ---- Waiting: the hands-free sequence ----------------------------------------------

const RtkTransition* OnHandsFreeSwitching(RtkReceived*) {
  switch (g.organ) {
    case kHauOrganCarKitRtsA:
      Start(HAU_WAIT_RTS_SWITCHING_TIMER, kHauRtsTicks);
      ApplyRoute(kAudRouteCarKitA, UserStep());
      break;
    case kHauOrganCarKitRtsB:
      Start(HAU_WAIT_RTS_SWITCHING_TIMER, kHauRtsTicks);
      ApplyRoute(kAudRouteCarKitB, UserStep());
      break;
    case kHauOrganHandset:
    case kHauOrganHeadset:
      g.organ = kHauOrganHandsFree;
      SaveHandsFreeVolume(kHauVolumeMiddle);
      // Step 4 is the middle volume 5 saved just above; the two have to agree.
      g.call_volume_index = 4;
      Start(HAU_WAIT_HANDSFREE_POWERED_TIMER, kHauPoweredTicks);
      break;
    case kHauOrganHandsFree:
      g.organ = kHauOrganHandset;
      break;
    default:
      break;
  }
  if (g.reason == kReasonOrgan) SendOrganInd();
  Waiting w;
  if (Dequeue(&w)) {
    TakeInForce(w);
    ApplyOrgan(g.organ);
  }
  // On hands-free HAU stays in Waiting, because the powered timer started above is still to come
  // and its row leads to Idle. Other organs need no further wait.
  return g.organ == kHauOrganHandsFree ? nullptr : s_hau_Idle;
}

const RtkTransition* OnHandsFreeUnpowered(RtkReceived*) {
  switch (g.last_requested) {
    case kHauOrganHeadset: ApplyRoute(kAudRouteHeadset, UserStep()); break;
    case kHauOrganCarKitRtsB: ApplyRoute(kAudRouteCarKitB, UserStep()); break;
    case kHauOrganCarKitRtsA: ApplyRoute(kAudRouteCarKitA, UserStep()); break;
    default: break;
  }
  if (g.unpowering > 0) --g.unpowering;
  // After a close, or for a target other than the handset, the sequence ends here once both
  // counters are 0. Otherwise the switching timer (13 ticks, about 0.1 s) carries on in
  // OnHandsFreeSwitching.
  if ((g.reason == kReasonClose || g.last_requested != kHauOrganHandset) && SequenceDone()) return s_hau_Idle;
  Start(HAU_WAIT_HANDSFREE_SWITCHING_TIMER, kHauSwitchingTicks);
  return nullptr;
}

const RtkTransition* OnWaitUnexpected(RtkReceived*) {
  Defence(kHauDefWaitUnexpected);
  return nullptr;
}

// Requests that are kept during the sequence instead of reaching OnWaitUnexpected; 0xFFFF ends the
// list.
const uint16_t kSavedWhileWaiting[] = {
    MOBI_HAU_OPEN_REQ,         MOBI_HAU_CLOSE_REQ,         MOBI_HAU_SET_DEFAULT_ORGAN_REQ, MOBI_HAU_CHANGE_ORGAN_REQ,
    MOBI_HAU_SET_USER_MICRO_REQ, MOBI_HAU_AUDIO_MUTE_REQ, HAU_SET_VOLUME_REQ,            0xFFFF,
};

}  // namespace

// Rows marked kRtkFromHandler take the next state from the handler's result. Of these handlers
// only OnOpen and OnClose can return s_hau_Waiting, both for the hands-free organ.
const RtkTransition s_hau_Idle[] = {
    RtkRow(MOBI_HAU_OPEN_REQ, OnOpen, kRtkFromHandler),
    RtkRow(MOBI_HAU_CLOSE_REQ, OnClose, kRtkFromHandler),
    RtkRow(MOBI_HAU_SET_DEFAULT_ORGAN_REQ, OnDefaultOrgan, kRtkFromHandler),
    RtkRow(MOBI_HAU_CHANGE_ORGAN_REQ, OnChangeOrgan, kRtkFromHandler),
    RtkRow(MOBI_HAU_SET_USER_MICRO_REQ, OnUserMicro, nullptr),
    RtkRow(MOBI_HAU_AUDIO_MUTE_REQ, OnMute, kRtkFromHandler),
    RtkRow(MOBI_HAU_SET_EQUALIZER_REQ, OnEqualizer, nullptr),
    RtkRow(HAU_SET_VOLUME_REQ, OnSetVolume, nullptr),
    RtkRow(HAU_WAIT_RTS_SWITCHING_TIMER, OnRtsTimer, nullptr),
    RtkRow(kHauSwitchingStep, OnSwitchingStep, nullptr),
    RtkRow(kHauSettleTimer, OnSettleTimer, nullptr),
    RtkRow(kHauPlaybackVolumeTimer, OnPlaybackVolumeTimer, nullptr),
    RtkDefaultRow(OnIdleUnexpected, nullptr),
};

// Left for Idle by the powered timer directly, or by the other rows' handlers when they find the
// sequence finished.
const RtkTransition s_hau_Waiting[] = {
    RtkRow(HAU_WAIT_HANDSFREE_SWITCHING_TIMER, OnHandsFreeSwitching, kRtkFromHandler),
    RtkRow(HAU_WAIT_HANDSFREE_POWERED_TIMER, nullptr, s_hau_Idle),
    RtkRow(HAU_WAIT_HANDSFREE_UNPOWERED_TIMER, OnHandsFreeUnpowered, kRtkFromHandler),
    RtkRow(kHauSwitchingStep, OnSwitchingStep, kRtkFromHandler),
    RtkSaveRow(kSavedWhileWaiting),
    RtkDefaultRow(OnWaitUnexpected, nullptr),
};

extern "C" {

// Works on the hands-free volume or the call volume, depending on the organ in force. It stores
// the setting itself, but the device changes only when HAU receives the message sent below.
uint32_t hau3_3SetVolume(uint8_t kind, uint8_t level) {
  const bool hands_free = g.organ == kHauOrganHandsFree;
  uint8_t volume = hands_free ? StoredHandsFreeVolume() : StoredCallVolume();
  uint8_t flag = 0;
  bool send = false;
  uint8_t sent = volume;
  switch (kind) {
    case 0:
      // At the limit nothing is sent and flag 1 tells the caller so; a raise from 9 still gives 10
      // with flag 0.
      if (volume >= kHauVolumeMax) {
        flag = 1;
      } else {
        sent = ++volume;
        send = true;
      }
      break;
    case 1:
      volume = kHauVolumeMiddle;
      break;
    case 2:
      if (volume <= kHauVolumeMin) {
        flag = 1;
      } else {
        sent = --volume;
        send = true;
      }
      break;
    case 3:
      // Passes level on without touching the stored volume, so the result still reports the stored
      // one.
      flag = 1;
      sent = level;
      send = true;
      break;
    case 4:
      break;
    default:
      din3_0GeneralDefense(DIN3_NO_BLOCKING, kHauDefVolumeKind);
      break;
  }
  if (hands_free) {
    SaveHandsFreeVolume(volume);
  } else {
    SaveByte(eep::block::HEE_SOUNDSET_BITFIELDS, kHauCallVolumeByte, 0x0F, volume);
  }
  if (send) {
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(sizeof(RtkMessage) + 2));
    // Without memory the device keeps its step, though the new volume is already stored and
    // returned.
    if (m != nullptr) {
      RtkParams(m)[0] = sent;
      RtkParams(m)[1] = g.user;
      Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_HAU), HAU_SET_VOLUME_REQ, m);
    }
  }
  // Raising a call volume of 6 on the handset (organ 2) returns 0x070A0200: volume 7, maximum 10,
  // organ 2, flag 0.
  return static_cast<uint32_t>(volume) << 24 | static_cast<uint32_t>(kHauVolumeMax) << 16 |
         static_cast<uint32_t>(g.organ) << 8 | flag;
}

void hau_InitRequestParam(uint8_t kind, HauOpenParams* params) {
  if (params == nullptr) return;
  // Only the top byte is replaced; the path mode bits below it stay as the caller set them.
  params->word_b = (params->word_b & 0x00FFFFFF) | static_cast<uint32_t>(kind) << 24;
  switch (kind) {
    case kHauUserCall:
      params->call_micro = kMicroKeep;
      break;
    case kHauUserMelody:
      params->word_a = (params->word_a & 0x00FFFFFF) | 0xFF000000u;
      params->completion = MelodyCompleted;
      break;
    case kHauUserPlayback:
      // Sets the first path flag to 2 and keeps the low 16 bits, which hold the second flag. The
      // caller must leave that one 0, or Decode raises its defence and clears it.
      params->word_a = (params->word_a & 0x0000FFFF) | 0xFF000000u | 2u << 16;
      // Overwrites the caller's completion, so a callback of its own has to be set after this
      // function; data is left alone.
      params->completion = MelodyCompleted;
      break;
    default:
      din3_0GeneralDefense(DIN3_NO_BLOCKING, kHauDefParamKind);
      break;
  }
}

uint8_t hau_CurrentOrgan(void) { return g.organ; }

}  // extern "C"

void hau_InstallDevicePort(const HauDevicePort& port) {
  std::lock_guard<std::mutex> lk(g_port_mu);
  // Copies an entry only if it is set, so a port can be installed in parts and the functions
  // already there remain callable.
  auto keep = [](auto& mine, auto theirs) {
    if (theirs != nullptr) mine = theirs;
  };
  keep(g_port.handset_on, port.handset_on);
  keep(g_port.headset_on, port.headset_on);
  keep(g_port.spkset_on, port.spkset_on);
  keep(g_port.handset_set_volume, port.handset_set_volume);
  keep(g_port.headset_set_volume, port.headset_set_volume);
  keep(g_port.speakerphone_set_volume, port.speakerphone_set_volume);
  keep(g_port.chimora_handset_on, port.chimora_handset_on);
  keep(g_port.chimora_headset_on, port.chimora_headset_on);
  keep(g_port.amr_play_volume, port.amr_play_volume);
  keep(g_port.play_tone_slots, port.play_tone_slots);
  keep(g_port.stop_tone_slots, port.stop_tone_slots);
}

HauDevicePort hau_Port() { return Port(); }

void hau_Init(void) {
  uint8_t instance = 0;
  Rtk05_3CreateProcessInstance(PID_HAU, &instance);
  // The waiting list has to be set up before the first open or close request, since OnOpen and
  // OnClose queue and dequeue on it.
  RtkInitQueue(&g.waiting);
  g.mic_state = 0;
  g.playback_flags[0] = g.playback_flags[1] = 0;
  g.call_volume_index = 4;
  g.melody_volume_index = 4;
  g.playback_volume = 4;
}

void hau_InstallMelodyVolumeHook(void (*reapply)()) {
  std::lock_guard<std::mutex> lk(g_port_mu);
  // A null hook becomes NoDevice, because ApplyRequestedOrgan calls the hook without testing it.
  g_melody_hook = reapply != nullptr ? reapply : NoDevice;
}

HauState hau_State() {
  // The values are matched to HauState by position, so the order here must follow its fields.
  return HauState{g.organ,       g.default_organ,       g.last_requested,  g.user,      g.open_count,
                  RtkQueueLength(&g.waiting), g.call_volume_index, g.melody_volume_index, g.playback_volume,
                  g.mic_state,   g.reason,              g.path_mode,       g.settle};
}

void hau_Reset() {
  // Emptied first, while g still holds the queue: once g is rebuilt its entries could no longer be
  // reached.
  EmptyWaiting();
  g.~Hau();
  new (&g) Hau();
  std::lock_guard<std::mutex> lk(g_port_mu);
  g_port = DefaultPort();
  g_melody_hook = NoDevice;
}
