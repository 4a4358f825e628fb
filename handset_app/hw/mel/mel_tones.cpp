/*
 * Steps through note scores and patterns on kernel timers and hands the tones to the HAU process
 * in batches. A request goes from mel_TonesRequest to Start, which weighs it against the melody
 * that is playing, then to Begin, which sets up an instance, and on to Walk. Walk sends a batch
 * and arms the step timer; its expiry leads back into Walk until the score runs out and End closes
 * the output and reports. Tones use instance 0 and patterns instance 1. Instance state has no
 * lock, so requests and timer calls must come from one task.
 */
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/hw/mel/mel_tones.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/hw/hau/hau.h"
#include "handset_app/hw/mel/mel_ems_list.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"

namespace {

constexpr uint8_t kInstances = 2;
constexpr uint8_t kStop = 1;
// Compared with the volume field of a stop request, not with its command.
constexpr uint8_t kStopAll = 1;
constexpr uint8_t kModeWaitBehind = 2, kModeReplace = 3;
// Also marks "no repeat step being counted" in pass_at, since no step index reaches it.
constexpr size_t kNoLimit = static_cast<size_t>(-1);

// One start request. A duration of 0 means no time limit. The score pointer counts for
// kMelCallerScore alone; the request then owns the block, and whoever drops or ends it calls
// ReleaseScore.
struct Request {
  uint8_t melody_id;
  uint8_t volume;
  uint8_t mode;
  uint32_t duration_ms;
  uint8_t urgent_repeat;
  uint8_t score_urgent;
  const uint8_t* score;
};

// State of one player. Begin resets it for a new melody but carries the two queues over.
struct Instance {
  bool playing = false;
  Request req{};
  const uint8_t* score = nullptr;
  size_t limit = kNoLimit;  // bytes of the score that may be read
  size_t step = 0;
  uint8_t volume = 0;
  uint8_t type = kMelTypeNone;
  bool urgent = false;
  bool repeat = false;
  bool ascending = false;
  bool low_volume = false;
  bool organ_switched = false;
  bool hau_open = false;
  size_t pass_at = kNoLimit;  // the repeat step whose passes are counted
  uint8_t passes_left = 0;
  std::deque<Request> waiting, resume;
  // HAU's open request points into this array, so Walk sends the close before it rewrites the
  // slots.
  MelToneSlot batch[kMelSlotBatch]{};
  std::vector<uint8_t> ems;  // melody 133's played list as score steps
};

std::mutex g_mu;  // the observer; the engine runs in MEL's task alone
MelToneObserver g_observer = nullptr;
Instance g_inst[kInstances];
std::atomic<bool> g_playing[kInstances];  // read by other tasks

// Keeps the engine's own flag and the copy for other tasks in step; setting either alone would
// make mel_TonePlaying disagree with the engine.
void SetPlaying(uint8_t n, bool on) {
  g_inst[n].playing = on;
  g_playing[n] = on;
}

// The pointer is copied under the lock and called outside it, so an observer may call
// mel_SetToneObserver without deadlock.
void Notify(const MelToneEvent& e) {
  MelToneObserver o;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    o = g_observer;
  }
  if (o != nullptr) o(e);
}

RtkTimerId Timer(uint8_t instance, RtkMessageId id) { return RtkMakeTimerId(instance, PID_MEL, id); }
void StartTimer(uint8_t instance, RtkMessageId id, uint32_t ticks) {
  RtkStartTimer(Timer(instance, id), kRtkProcessTask[PID_MEL], ticks, 1);
}
void StopTimer(uint8_t instance, RtkMessageId id) { RtkStopTimer(Timer(instance, id)); }
// Rounds up, so a timer never falls short of the requested time: at 128 ticks a second, 40 ms is
// 5.12 ticks and gives 6. The 64-bit product keeps long durations from overflowing.
uint32_t MsToTicks(uint32_t ms) {
  return static_cast<uint32_t>((static_cast<uint64_t>(ms) * kRtkTicksPerSecond + 999) / 1000);
}

void SendTo(uint8_t pid, RtkMessageId id, const uint8_t* params, size_t n) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(sizeof(RtkMessage) + n)));
  // Without memory the message is dropped and the caller isn't told.
  if (m == nullptr) return;
  if (n != 0) std::memcpy(RtkParams(m), params, n);
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MEL), RtkAddress(0, pid), id, m);
}
void SendByte(uint8_t pid, RtkMessageId id, uint8_t b) { SendTo(pid, id, &b, 1); }

// Frees a caller's score if it is a live kernel block. Table scores are static data and settings
// scores lie in the RAM image, so neither may be released.
void ReleaseScore(const Request& r) {
  size_t size = 0;
  if (r.melody_id == kMelCallerScore && r.score != nullptr && RtkIsLiveBlock(r.score, &size)) {
    RtkReleaseMemory(const_cast<uint8_t*>(r.score));
  }
}
void Empty(std::deque<Request>& q) {
  for (const Request& r : q) ReleaseScore(r);
  q.clear();
}

const MelMelodyEntry* Entry(uint8_t id) { return mel_MelodyEntry(id); }

// A caller's score counts as tones unless the table gives its id a type; the MMS melody is tones
// whatever its table entry says.
uint8_t TypeOf(const Request& r) {
  const MelMelodyEntry* e = Entry(r.melody_id);
  if (e == nullptr) return kMelTypeNone;
  if (r.melody_id == kMelMmsMelody) return kMelTypeTone;
  return r.melody_id == kMelCallerScore && e->type == kMelTypeNone ? static_cast<uint8_t>(kMelTypeTone) : e->type;
}

// A caller's score brings its own urgent byte, other melodies take the table's; urgent_repeat 1
// makes either urgent.
bool Urgent(const Request& r) {
  const MelMelodyEntry* e = Entry(r.melody_id);
  const uint8_t byte = r.melody_id == kMelCallerScore ? r.score_urgent : (e != nullptr ? e->urgent : 0);
  return byte == 1 || r.urgent_repeat == 1;
}

bool SwitchesOrgan(uint8_t id) { return id == 75 || id <= 60; }
// Unlike SwitchesOrgan, this leaves out melody 60.
bool StepsQuietly(uint8_t id) { return id == 75 || id < 60; }

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) { return static_cast<uint32_t>(Be16(p)) << 16 | Be16(p + 2); }

// The step at the instance's position; null past the score's end.
const uint8_t* StepAt(const Instance& in, size_t step, size_t width) {
  // A step is 4 bytes. With a limit of 10 bytes, steps 0 and 1 can be read, while step 2 would
  // need byte 12 and gives null, which Walk takes as the end. Without a limit the score must hold
  // its own end step.
  const size_t at = step * 4;
  if (in.score == nullptr || (in.limit != kNoLimit && at + width > in.limit)) return nullptr;
  return in.score + at;
}

void CloseHau(Instance& in) {
  if (!in.hau_open) return;
  in.hau_open = false;
  SendByte(PID_HAU, MOBI_HAU_CLOSE_REQ, kHauUserMelody);
}

// Does nothing unless the instance is playing, so a second call sends no second report. The queues
// are left as they are.
void End(uint8_t n) {
  Instance& in = g_inst[n];
  if (!in.playing) return;
  SetPlaying(n, false);
  StopTimer(n, RtkTimerMessage(MEL_NOTE_TIMER));
  StopTimer(n, RtkTimerMessage(MEL_VOLUME_STEP_TIMER));
  if (in.type == kMelTypeTone) CloseHau(in);
  // A melody with a time limit is confirmed to the MMI even when it ends before the limit.
  if (in.req.duration_ms != 0) {
    StopTimer(n, RtkTimerMessage(MEL_STK_MELODY_TIMER));
    SendByte(PID_MMI, MOBI_MEL_MELODY_CNF, in.req.melody_id);
  }
  if (in.req.melody_id == kMelMmsMelody) SendByte(kMelMmsMediaPid, MOBI_MEL_MELODY_ENDING_IND, in.req.melody_id);
  if (in.organ_switched) {
    SendByte(PID_HAU, MOBI_HAU_CHANGE_ORGAN_REQ, kHauOrganDefault);
    in.organ_switched = false;
  }
  if (in.type == kMelTypeTone) {
    // Armed just when it reads 0, so a second ending does not push a pending timer back.
    if (RtkTimerExtractValue(Timer(0, MEL_ENDING_TREATMENT_IND)) == 0) {
      StartTimer(0, MEL_ENDING_TREATMENT_IND, kMelEndingTicks);
    }
  } else {
    std::printf("FIXME: %s called\n", "hmel1_38MelodyEndingTreatment");
  }
  ReleaseScore(in.req);
  MelToneEvent e{};
  e.melody_id = in.req.melody_id;
  Notify(e);
}

// The volume is bits 1 to 3 of the block's second byte: 0x0A gives 5. A missing or too short block
// gives the ascending ring.
uint8_t RingVolume() {
  uint16_t offset = 0, size = 0;
  if (!eep::LocateBlock(eep::block::HEE_SOUNDSET_BITFIELDS, &offset, &size) || size < 2) return kMelAscending;
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SOUNDSET_BITFIELDS);
  return b != nullptr ? static_cast<uint8_t>((b[1] >> 1) & 7) : kMelAscending;
}

// Melody 133: the played list, read up to its end word (at most
// kMelEmsListWords words), as score steps of whole milliseconds.
void TakeEmsList(Instance& in) {
  in.ems.clear();
  // The list is copied under the lock, so the player may rewrite it while the melody sounds.
  std::lock_guard<std::mutex> lk(mel_EmsListLock());
  const uint32_t* list = gMelEmsPlayedList.load();
  for (size_t i = 0; list != nullptr && i < kMelEmsListWords && list[i] != kMelEmsEndWord; ++i) {
    const uint32_t w = list[i];
    const uint16_t high = static_cast<uint16_t>(w >> 16);
    const uint16_t tone = (high & kMelEmsNoteFlag) != 0 ? static_cast<uint16_t>(high & 0x7FFF) : 0;
    // Duration units are 2.5 ms: the word 0x809B0190 is tone 155 for 400 units, 1000 ms, and
    // becomes the step 00 9B 03 E8. Results beyond 16 bits are held at 65535 ms.
    const uint32_t ms = (w & 0xFFFF) * 5u / 2u;
    const uint16_t d = static_cast<uint16_t>(ms > 0xFFFF ? 0xFFFF : ms);
    for (uint8_t b : {static_cast<uint8_t>(tone >> 8), static_cast<uint8_t>(tone), static_cast<uint8_t>(d >> 8),
                      static_cast<uint8_t>(d)})
      in.ems.push_back(b);
  }
  for (uint8_t b : {kMelStepEnd, uint8_t{0}, uint8_t{0}, uint8_t{0}}) in.ems.push_back(b);
  // Taken after the last push_back, because growth of the vector moves its data. A null list
  // leaves just the end step.
  in.score = in.ems.data();
  in.limit = in.ems.size();
}

// The score the request plays and how much of it may be read.
void TakeScore(Instance& in, const Request& r) {
  in.limit = kNoLimit;
  in.score = nullptr;
  if (r.melody_id == kMelCallerScore) {
    size_t size = 0;
    in.score = r.score;
    // A score outside kernel memory has no known size and is read without a limit.
    if (r.score != nullptr && RtkIsLiveBlock(r.score, &size)) in.limit = size;
    return;
  }
  if (r.melody_id == kMelMmsMelody) {
    TakeEmsList(in);
    return;
  }
  if (r.melody_id == 1) {
    const uint8_t* select = hfd2_30ReadBlockNameInRamImage(kMelScoreSelectBlock);
    uint16_t offset = 0, size = 0;
    if (select != nullptr && select[0] != 0 && eep::LocateBlock(kMelScoreBlock, &offset, &size)) {
      in.score = hfd2_30ReadBlockNameInRamImage(kMelScoreBlock);
      in.limit = size;
      // Later tests on the melody id then see the settings score instead of melody 1, so in.req
      // must be filled before this call.
      in.req.melody_id = kMelSettingsScore;
      return;
    }
  }
  if (const MelMelodyEntry* e = Entry(r.melody_id)) in.score = e->score;
}

void Walk(uint8_t n);

void Begin(uint8_t n, const Request& r) {
  Instance& in = g_inst[n];
  // Saved first, because the reset below would discard the queued requests along with their score
  // blocks.
  std::deque<Request> waiting = std::move(in.waiting), resume = std::move(in.resume);
  in = Instance{};
  in.waiting = std::move(waiting);
  in.resume = std::move(resume);
  in.req = r;
  in.type = TypeOf(r);
  in.urgent = Urgent(r);
  TakeScore(in, r);
  // Must come before Walk: an empty score ends inside it, and End ignores an instance that is not
  // playing.
  SetPlaying(n, true);
  // Restarting at the end step needs a duration, since the duration timer is what stops it.
  in.repeat = r.urgent_repeat == 1 && r.duration_ms != 0;
  if (r.duration_ms != 0) StartTimer(n, RtkTimerMessage(MEL_STK_MELODY_TIMER), MsToTicks(r.duration_ms));
  uint8_t v = r.volume == kMelRingVolume ? RingVolume() : r.volume;
  in.ascending = v == kMelAscending;
  // An ascending ring starts at 1, and Repeat raises it by one at each repeat step up to 3.
  in.volume = in.ascending ? 1 : v;
  if (in.type == kMelTypeTone && SwitchesOrgan(in.req.melody_id)) {
    SendByte(PID_HAU, MOBI_HAU_CHANGE_ORGAN_REQ, kHauOrganHandsFree);
    in.organ_switched = true;
  }
  if (in.req.melody_id == kMelAlertMelody) StartTimer(0, RtkTimerMessage(MEL_WAITINGTONE_TIMER), kMelAlertRepeatTicks);
  Walk(n);
}

// A repeat step: true when the walk goes on at in.step, false when the
// melody ends.
bool Repeat(Instance& in, const uint8_t* s) {
  const uint8_t passes = s[1];
  const uint16_t back = Be16(s + 2);
  // A distance of 0, or one reaching before the start, goes back to step 0.
  const size_t target = back == 0 || back > in.step ? 0 : in.step - back;
  if (in.ascending && in.volume < 3) ++in.volume;
  // Volume 2 or 3 is lowered for a while; mel_TonesVolumeTimer brings it back. low_volume keeps a
  // further repeat step from lowering it again.
  if (in.type == kMelTypeTone && StepsQuietly(in.req.melody_id) && (in.volume == 2 || in.volume == 3) &&
      !in.low_volume) {
    in.low_volume = true;
    in.volume = in.volume == 2 ? kMelQuietVolume2 : kMelQuietVolume3;
    // The instance number comes from the address, so the argument must be an element of g_inst.
    StartTimer(static_cast<uint8_t>(&in - g_inst), RtkTimerMessage(MEL_VOLUME_STEP_TIMER), kMelVolumeStepTicks);
  }
  if (passes == kMelForEver) {
    // With neither a duration nor another stop, an endless score ends after one pass.
    if (in.req.urgent_repeat == 1 && in.req.duration_ms == 0) return false;
    in.step = target;
    return true;
  }
  // First arrival loads the count. With passes 1 and back 2 at step 2, it drops to 0 and the walk
  // returns to step 0; the second arrival finds 0 and moves on to step 3, so the notes sound
  // twice.
  if (in.pass_at != in.step) {
    in.pass_at = in.step;
    in.passes_left = passes;
  }
  if (in.passes_left == 0) {
    in.pass_at = kNoLimit;
    ++in.step;
    return true;
  }
  --in.passes_left;
  in.step = target;
  return true;
}

// Walks on from the current step: a batch of up to nine tone slots (or one
// pattern step) with the step timer for its length, or the end.
void Walk(uint8_t n) {
  Instance& in = g_inst[n];
  if (in.type == kMelTypeTone) CloseHau(in);
  uint8_t count = 0;
  uint32_t ms = 0;
  for (MelToneSlot& slot : in.batch) slot = MelToneSlot{};  // a shorter batch ends at duration 0
  // The guard bounds scores whose repeat steps loop without reaching a tone; such a walk leaves
  // with count 0 and ends the melody below.
  for (int guard = 0; guard < 4096 && count < kMelSlotBatch; ++guard) {
    const uint8_t* s = StepAt(in, in.step, 4);
    if (s == nullptr || s[0] == kMelStepEnd) {
      // The gathered tones play first; the end step stays unread and is met again by the next walk
      // with count 0.
      if (count != 0) break;
      // At step 0 the score is empty, and restarting it would never produce a tone.
      if (in.repeat && in.step != 0) {
        in.step = 0;
        continue;
      }
      End(n);
      return;
    }
    if (s[0] == kMelStepRepeat) {
      if (count != 0 && in.type == kMelTypeTone) break;  // the batch plays first
      if (!Repeat(in, s)) {
        End(n);
        return;
      }
      continue;
    }
    if (in.type == kMelTypePattern) {
      const uint8_t* p = StepAt(in, in.step, 8);
      if (p == nullptr) {
        End(n);
        return;
      }
      in.step += 2;
      // A pattern step takes two 4-byte rows, its time in the second: 0, 0, 1, 44 is 300 ms.
      StartTimer(n, RtkTimerMessage(MEL_NOTE_TIMER), MsToTicks(Be32(p + 4)));
      return;
    }
    const uint16_t tone = Be16(s) & 0x7FFF;
    const uint16_t dur = Be16(s + 2);
    MelToneSlot& slot = in.batch[count++];
    slot = MelToneSlot{};
    if (const MelTone* t = mel_Tone(tone)) {
      for (int k = 0; k < 3; ++k) {
        slot.hz[k] = t->hz[k];
        // At volume 3 the scale is 60, so a component of 70 percent gets level 42.
        slot.level[k] = static_cast<uint8_t>(mel_VolumeScale(in.volume) * t->percent[k] / 100);
      }
    }
    // Slots count 20 ms, from 1 to 255: 150 ms becomes 7, 10 ms becomes 1. Zero is avoided because
    // it ends a batch. The timer below sums the rounded lengths, here 140 ms, to match what is
    // sent.
    slot.duration = static_cast<uint8_t>(dur / 20 == 0 ? 1 : (dur / 20 > 255 ? 255 : dur / 20));
    ms += slot.duration * 20U;
    ++in.step;
  }
  if (count == 0) {
    End(n);
    return;
  }
  HauOpenParams p{};
  hau_InitRequestParam(kHauUserMelody, &p);
  // The top byte holds the volume less one, so volume 3 gives 2, and volume 0 gives 0 like volume
  // 1. Volumes above 5 give 0xFF.
  p.word_a = (p.word_a & 0x00FFFFFF) | static_cast<uint32_t>(mel_VolumeScale(in.volume) > 0 ? in.volume - 1 : 0)
                                          << 24;
  if (in.volume > 5) p.word_a |= 0xFF000000u;
  p.data = in.batch;
  SendTo(PID_HAU, MOBI_HAU_OPEN_REQ, reinterpret_cast<const uint8_t*>(&p), sizeof p);
  in.hau_open = true;
  MelToneEvent e{};
  e.melody_id = in.req.melody_id;
  e.count = count;
  std::memcpy(e.slots, in.batch, sizeof e.slots);
  Notify(e);
  StartTimer(n, RtkTimerMessage(MEL_NOTE_TIMER), MsToTicks(ms));
}

Request FromMessage(const MelMelodyReq* q) {
  return Request{q->melody_id, q->volume, q->mode, q->duration_ms, q->urgent_repeat, q->score_urgent, q->score};
}

bool Interrupts(uint8_t id) { return id == 81 || id == 110 || (id >= 115 && id <= 126); }
bool Holds(uint8_t id) { return id == 96 || id == 103 || id == 104; }

// An idle instance begins at once, and a melody that is not urgent gives way to a new one. Urgency
// and mode decide the other cases.
void Start(const Request& r) {
  if (r.melody_id >= kMelMelodyCount) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kMelDefToneId);
    return;
  }
  // Separate instances let a pattern run beside a tone melody without either displacing the other.
  const uint8_t n = TypeOf(r) == kMelTypePattern ? 1 : 0;
  if (TypeOf(r) == kMelTypeNone && r.melody_id != kMelCallerScore) return;
  Instance& in = g_inst[n];
  const bool urgent = Urgent(r);
  if (!in.playing) {
    Begin(n, r);
    return;
  }
  if (in.urgent) {
    if (!urgent) {
      // A request that is not urgent can't break into an urgent melody; the latest one alone is
      // kept.
      Empty(in.resume);
      in.resume.push_back(r);
    } else if (r.mode == kModeReplace || (r.mode == kModeWaitBehind && Interrupts(r.melody_id))) {
      End(n);
      Empty(in.waiting);
      in.waiting.push_back(r);
    } else if (r.mode == kModeWaitBehind && !Holds(in.req.melody_id)) {
      in.waiting.push_back(r);
    } else {
      // No queue keeps this request, so its score is freed here.
      ReleaseScore(r);
    }
    return;
  }
  if (urgent) {
    Empty(in.resume);
    Request back = in.req;
    back.mode = kModeWaitBehind;
    // While lowered, in.volume holds the temporary quiet value, so the ascending setting is saved
    // instead.
    back.volume = in.ascending || in.low_volume ? kMelAscending : in.volume;
    // End below releases a caller's score, so the saved copy must not keep the pointer.
    back.score = nullptr;
    in.resume.push_back(back);
    End(n);
    if (r.mode == kModeReplace) Empty(in.waiting);
    in.waiting.push_back(r);
    return;
  }
  End(n);
  Begin(n, r);
}

}  // namespace

// A stop ends both instances; its volume field tells whether the queues are emptied too. Commands
// other than 0 and 1 are ignored.
void mel_TonesRequest(const MelMelodyReq* q) {
  if (q->command == kStop) {
    for (uint8_t n = 0; n < kInstances; ++n) {
      End(n);
      if (q->volume == kStopAll) {
        Empty(g_inst[n].waiting);
        Empty(g_inst[n].resume);
      }
    }
    // End leaves the alert's repeat timer running, so a full stop has to cancel it here.
    if (q->volume == kStopAll) StopTimer(0, RtkTimerMessage(MEL_WAITINGTONE_TIMER));
    return;
  }
  if (q->command == 0) Start(FromMessage(q));
}

void mel_TonesDurationTimer(uint8_t instance) {
  if (instance < kInstances) End(instance);
}

void mel_TonesStepTimer(uint8_t instance) {
  // An expiry that arrives after the melody ended is ignored.
  if (instance < kInstances && g_inst[instance].playing) Walk(instance);
}

void mel_TonesVolumeTimer(uint8_t instance) {
  if (instance >= kInstances) return;
  Instance& in = g_inst[instance];
  if (!in.low_volume) return;
  in.low_volume = false;
  // Undoes the lowering made in Repeat, and the message below gives HAU the new volume without
  // reopening the batch.
  in.volume = in.volume == kMelQuietVolume2 ? 2 : 3;
  const uint8_t params[2] = {in.volume, kHauUserMelody};
  SendTo(PID_HAU, HAU_SET_VOLUME_REQ, params, sizeof params);
}

void mel_TonesEndingTimer() {}

// Volumes 0 to 5 map to percent in steps of 20; larger values are taken as the scale itself.
uint8_t mel_VolumeScale(uint8_t volume) {
  static constexpr uint8_t kScale[6] = {0, 20, 40, 60, 80, 100};
  return volume < 6 ? kScale[volume] : volume;
}

void mel_SetToneObserver(MelToneObserver observer) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_observer = observer;
}

bool mel_TonePlaying(uint8_t instance) { return instance < kInstances && g_playing[instance].load(); }

void mel_TonesReset() {
  for (Instance& in : g_inst) {
    // Emptied before the reset, which would otherwise lose the score blocks the queued requests
    // own.
    Empty(in.waiting);
    Empty(in.resume);
    in = Instance{};
  }
  for (auto& p : g_playing) p = false;
  mel_SetToneObserver(nullptr);
}
