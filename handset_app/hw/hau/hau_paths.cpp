// HAU's state, the settings it keeps, the routes and the path decision,
// the indications and the waiting list.
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/hw/hau/hau_internal.h"

#include <cstring>

#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/hw/ring/ring.h"
#include "handset_app/rapgen/rapgen.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"

namespace hau_detail {

namespace {
void NoStep(int) {}
uint8_t MiddleVolume() { return kHauVolumeMiddle; }
}  // namespace

// Only organ and user are atomic. The other fields carry no lock, so code that touches them has to
// stay in one task.
Hau g;

void NoDevice() {}
void NoSlots(const HauToneSlot*, size_t) {}
// Takes the port once, so the whole completion works with one set of device functions. A close
// stops the tones and ignores data.
void MelodyCompleted(int code, const void* data) {
  const HauDevicePort port = Port();
  if (code == kHauCompletionClosed) {
    port.stop_tone_slots();
    return;
  }
  const auto* slots = static_cast<const HauToneSlot*>(data);
  // Counts the slots before the first zero duration, at most kHauToneSlots. Durations 10, 20, 0
  // give n = 2. The bound is tested before slots[n] is read, and null data leaves n at 0, so
  // nothing is played.
  size_t n = 0;
  while (slots != nullptr && n < kHauToneSlots && slots[n].duration != 0) ++n;
  if (n != 0) port.play_tone_slots(slots, n);
}
void PlaybackCompleted(int, const void*) {}

// Fills these entries with functions that do nothing or return the middle volume, so callers such
// as MelodyCompleted can call them without a null test.
HauDevicePort DefaultPort() {
  HauDevicePort p;
  p.handset_on = p.headset_on = p.spkset_on = NoDevice;
  p.handset_set_volume = p.headset_set_volume = p.speakerphone_set_volume = NoStep;
  p.chimora_handset_on = p.chimora_headset_on = NoDevice;
  p.amr_play_volume = MiddleVolume;
  p.play_tone_slots = NoSlots;
  p.stop_tone_slots = NoDevice;
  return p;
}
std::mutex g_port_mu;
HauDevicePort g_port = DefaultPort();
void (*g_melody_hook)() = NoDevice;
// Returns the pointer rather than calling it, so the hook runs after g_port_mu is released. A hook
// that called Port() under the lock would block on this non-recursive mutex.
void (*MelodyHook())() {
  std::lock_guard<std::mutex> lk(g_port_mu);
  return g_melody_hook;
}
// Copies the whole table under the lock. The caller then makes its device calls unlocked and can't
// see a half-replaced port.
HauDevicePort Port() {
  std::lock_guard<std::mutex> lk(g_port_mu);
  return g_port;
}

void Defence(uint32_t code) { din3_0GeneralDefense(DIN3_NO_BLOCKING, code); }

// ---- Settings --------------------------------------------------------------

uint8_t* Block(uint16_t id, size_t need) {
  uint16_t offset = 0, size = 0;
  // need is the index of the byte wanted, not a length: index 5 asks for a block of at least 6
  // bytes, hence <= here.
  if (!eep::LocateBlock(id, &offset, &size) || size <= need) return nullptr;
  return hfd2_30ReadBlockNameInRamImage(id);
}

// Takes an int so that a negative or large value is limited before it is narrowed to a byte.
uint8_t ClampVolume(int v) {
  return static_cast<uint8_t>(v < kHauVolumeMin ? kHauVolumeMin : v > kHauVolumeMax ? kHauVolumeMax : v);
}

uint8_t StoredCallVolume() {
  const uint8_t* b = Block(eep::block::HEE_SOUNDSET_BITFIELDS, kHauCallVolumeByte);
  // The volume is the low nibble: a stored 0x35 gives 5, which is then clamped. A missing or short
  // block gives the middle volume.
  return ClampVolume(b != nullptr ? (b[kHauCallVolumeByte] & 0x0F) : kHauVolumeMiddle);
}

uint8_t StoredHandsFreeVolume() {
  const uint8_t* b = Block(kHauHandsFreeVolumeBlock, kHauHandsFreeVolumeByte);
  return ClampVolume(b != nullptr ? b[kHauHandsFreeVolumeByte] : kHauVolumeMiddle);
}

// Changes the masked bits of one byte and saves the block again. The save call takes the whole
// block, so the neighbouring bytes are copied along from the RAM image.
void SaveByte(uint16_t id, size_t at, uint8_t mask, uint8_t value) {
  uint16_t offset = 0, size = 0;
  // Besides the index check, a block above 256 bytes is refused because it would overrun copy
  // below. In these cases nothing is saved and the caller isn't told.
  if (!eep::LocateBlock(id, &offset, &size) || size <= at || size > 256) return;
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(id);
  if (b == nullptr) return;
  uint8_t copy[256];
  std::memcpy(copy, b, size);
  // With 0xA7 stored, mask 0x0F and value 0x35, the result is 0xA5: the high nibble is kept and
  // the value's excess bits are dropped.
  copy[at] = static_cast<uint8_t>((copy[at] & ~mask) | (value & mask));
  hfd2_31SaveBlockNameInRamImage(id, copy);
}

void SaveHandsFreeVolume(uint8_t v) { SaveByte(kHauHandsFreeVolumeBlock, kHauHandsFreeVolumeByte, 0xFF, v); }

// ---- Routes and the path decision --------------------------------------------

// The route of an organ; false (with the defence) for an organ without one.
bool RouteOf(uint8_t organ, uint8_t* route) {
  // The default case leaves *route unwritten, so callers must test the result first, as ApplyOrgan
  // does.
  switch (organ) {
    case kHauOrganHandset:
    case kHauOrganCarKitHandset: *route = kAudRouteHandset; return true;
    case kHauOrganHeadset: *route = kAudRouteHeadset; return true;
    case kHauOrganLoudspeaker: *route = kAudRouteLoudspeaker; return true;
    case kHauOrganCarKitRtsA: *route = kAudRouteCarKitA; return true;
    case kHauOrganCarKitRtsB: *route = kAudRouteCarKitB; return true;
    case kHauOrganHandsFree: *route = kAudRouteHandsFree; return true;
    default: Defence(kHauDefRouteOrgan); return false;
  }
}

// The volume step of the user in force.
uint8_t UserStep() {
  // With no user in force the call volume applies.
  switch (g.user) {
    case kHauUserMelody: return g.melody_volume_index;
    case kHauUserPlayback: return g.playback_volume;
    default: return g.call_volume_index;
  }
}

// With volume_only set, just the volume of the route is changed and no path is selected.
void ApplyRoute(uint8_t route, uint8_t step) {
  if (g.volume_only) {
    aud_SetPathVolume(route, step);
  } else {
    aud_SelectPathAndVolume(route, 0, step);
  }
}

// Route and volume of the organ in force for the user in force.
void ApplyOrgan(uint8_t organ) {
  uint8_t route = 0;
  if (RouteOf(organ, &route)) ApplyRoute(route, UserStep());
}

// Packs two flags into a code, each non-zero flag clearing one bit of 3: (0,0) gives 3, (1,0)
// gives 2, (0,1) gives 1 and (1,1) gives 0. A call in volume-only state gives 0 whatever its flags
// are.
uint8_t PathCode(uint8_t first, uint8_t second) {
  if (g.user == kHauUserCall && g.volume_only) return 0;
  if (first == 0 && second == 0) return 3;
  if (first != 0 && second == 0) return 2;
  if (first == 0) return 1;
  return 0;
}

// A melody has no flags, so its code is always 3. Without a known user the defence is raised and 3
// is returned too.
uint8_t UserPathCode() {
  switch (g.user) {
    case kHauUserCall: return PathCode(g.mic_state, g.mute_flag);
    case kHauUserPlayback: return PathCode(g.playback_flags[0], g.playback_flags[1]);
    case kHauUserMelody: return PathCode(0, 0);
    default: Defence(kHauDefPathState); return 3;
  }
}

// Applies route and volume when the user's path code differs from the
// decoded mode, which becomes the mode in force.
void DecideAndApply(uint8_t mode) {
  // For a call with mic_state 1, mute_flag 0 and volume_only off the code is 2: mode 2 leaves the
  // audio path alone, while mode 3 applies the organ again. The mode is stored in both cases.
  if (UserPathCode() != mode) ApplyOrgan(g.organ);
  g.path_mode = mode;
}

// ---- Indications --------------------------------------------------------------

void SendUserInd(RtkMessageId id, uint8_t kind) {
  auto* m = static_cast<HauUserInd*>(RtkGetMemory(sizeof(HauUserInd)));
  // Without memory the indication is dropped; HAU's own state is not affected.
  if (m == nullptr) return;
  m->kind = kind;
  m->organ = g.organ;
  rap1_1SendAppiMessage(PID_HAU, 0, PID_MMI, 0, id, m);
}

void SendOrganInd() {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(sizeof(RtkMessage) + 1));
  if (m == nullptr) return;
  RtkParams(m)[0] = g.organ;
  rap1_1SendAppiMessage(PID_HAU, 0, PID_MMI, 0, MOBI_HAU_CHANGE_ORGAN_IND, m);
}

void Start(RtkMessageId timer, uint32_t ticks) { RtkStartTimer(timer, kHauTask, ticks, 1); }

// A message without parameters reads as 0, which can't be told from a real 0.
uint8_t Byte0(const RtkReceived* r) {
  return r->message->length > sizeof(RtkMessage) ? RtkParams(r->message)[0] : 0;
}
// Checks both the size of the allocated block and the length the message claims. The live-block
// test comes first, so the length of a dead block is never read.
bool Holds(const RtkReceived* r, size_t size) {
  size_t held = 0;
  return RtkIsLiveBlock(r->message, &held) && held >= size && r->message->length >= size;
}

// ---- Waiting list ---------------------------------------------------------------

void Enqueue(const Waiting& w) {
  // The entry is copied into a kernel block, so w may be a local of the caller. Without memory the
  // entry is lost silently.
  auto* b = static_cast<Waiting*>(RtkGetDynMemory(sizeof(Waiting)));
  if (b == nullptr) return;
  *b = w;
  RtkQueue(&g.waiting, b);
}

// Copies the entry out before its block is released. On an empty list *out stays as it was.
bool Dequeue(Waiting* out) {
  void* b = RtkDeQueue(&g.waiting);
  if (b == nullptr) return false;
  *out = *static_cast<Waiting*>(b);
  RtkReleaseMemory(b);
  return true;
}

// Goes through Dequeue so that each block is released, not just unlinked.
void EmptyWaiting() {
  Waiting w;
  while (Dequeue(&w)) {
  }
}

// Snapshot of the user in force in the form Enqueue takes. Fields that don't belong to that user
// stay 0.
Waiting InForce() {
  Waiting w{};
  w.kind = g.user;
  if (g.user == kHauUserCall) {
    w.call_volume_index = g.call_volume_index;
    w.mic_state = g.mic_state;
  }
  if (g.user == kHauUserPlayback) {
    w.playback_flags[0] = g.playback_flags[0];
    w.playback_flags[1] = g.playback_flags[1];
  }
  w.path_mode = g.path_mode;
  return w;
}

// Counterpart of InForce: sets the user, its open flag and its values. path_mode is not taken
// over, so the caller has to deal with w.path_mode itself.
void TakeInForce(const Waiting& w) {
  g.user = w.kind;
  if (w.kind == kHauUserCall) {
    g.call_open = true;
    g.call_volume_index = w.call_volume_index;
    g.mic_state = w.mic_state;
  } else if (w.kind == kHauUserPlayback) {
    g.playback_open = true;
    g.playback_flags[0] = w.playback_flags[0];
    g.playback_flags[1] = w.playback_flags[1];
  } else if (w.kind == kHauUserMelody) {
    g.melody_open = true;
  }
}

}  // namespace hau_detail
