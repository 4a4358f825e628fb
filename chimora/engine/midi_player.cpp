/*
 * Applies MIDI messages to the channels and holds what they share: the master volume, the channel
 * priorities and a time-ordered queue of real-time events. A note-on passes through
 * CMidiPlayer_ApplyEvent to CMidiPlayer_PlayNote, which limits the notes per block, finds the
 * sound, ends the voices the new note replaces and takes a voice. CMidiPlayer_FindVoice picks the
 * voice to give up by priority. A new volume is just recorded at first; CMidiPlayer_StartParsing
 * passes it on to the voices. CMidiPlayer_Init has to supply the synthesizer before notes or
 * events are handled.
 */
#include "chimora/engine/midi_synth.h"

#include <algorithm>
#include <cstring>

#include "chimora/engine/mq_temp.h"

namespace chimora {

namespace {

// The drum channel comes first and channel 15 last; CMidiPlayer_FindVoice takes voices from the
// end of this list.
constexpr uint8_t kInitPriority[kChannels] = {9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15};
constexpr unsigned kPercussionChannel = 9;
constexpr uint16_t kHookBank = 0x7906;
constexpr uint8_t kHookProgram = 125;

bool AnyVoices(const CMidiPlayer* p) {
  for (const auto& c : p->channels)
    if (c.voices != nullptr || c.waves != nullptr) return true;
  return false;
}

// A channel reset needs its voices gone: those still sounding stop now.
void StopAllVoices(CMidiPlayer* p, int32_t time) {
  for (auto& c : p->channels) {
    CMidiChannel_Stop(&c, time);
    for (CMidiVoice* v = c.waves; v != nullptr;) {
      CMidiVoice* next = v->next;
      CMidiVoice_Stop(v, time);
      v = next;
    }
  }
}

}  // namespace

void NotePlayParams_Construct(NotePlayParams* n, int32_t time, uint8_t note, uint8_t velocity, int halve) {
  std::memset(n, 0, sizeof *n);
  n->time = time;
  n->note = note;
  n->velocity = velocity;
  n->velocityGain = ToMbConvex[velocity & 0x7F];
  if (halve) n->velocityGain >>= 1;
}

int32_t BytesToSamples(const WaveFormat* f, uint32_t bytes) {
  if (f->tag == kWaveTagPcm) {
    // Counts sample frames: 4000 bytes of 16-bit stereo become 2000, then 1000. A depth of 0 is
    // taken as 8 bits.
    uint32_t b = f->channels == 2 ? bytes / 2 : bytes;
    if (f->bits == 16)
      b /= 2;
    else if (f->bits != 8 && f->bits != 0)
      b = b * 8 / f->bits;
    return static_cast<int32_t>(b);
  }
  if (f->tag == kWaveTagYamahaAdpcm) {
    // Blocks of 8 bytes count as 7 bytes of two samples each: 16 bytes give 14 * 2 - 2 = 26. With
    // another blockAlign the same 16 bytes give 32.
    uint32_t n = f->blockAlign == 8 ? ((bytes / 8) * 7 + bytes % 8) * 2 - 2 : bytes * 2;
    if (f->channels == 2) n /= 2;
    return static_cast<int32_t>(n);
  }
  return static_cast<int32_t>(bytes);
}

void CMidiPlayer_Construct(CMidiPlayer* p) {
  p->synth = nullptr;
  for (auto& c : p->channels) CMidiChannel_Construct(&c, p);
  p->realTimeQueue = nullptr;
  p->masterVolume = p->volume = 0;
  p->volumeChanged = 0;
  // Set after the channels are constructed, because CMidiChannel_GM1On clears this flag.
  p->channels[kPercussionChannel].flags |= kChPercussion;
  CMidiPlayer_ResetPriorities(p);
}

void CMidiPlayer_Init(CMidiPlayer* p, CMidiSynth* s) { p->synth = s; }

void CMidiPlayer_ResetPriorities(CMidiPlayer* p) {
  std::memcpy(p->priorities, kInitPriority, sizeof kInitPriority);
  // A full count also lets the next MIP message start a new list.
  p->priorityCount = kChannels;
  p->mipActive = 0;
}

void CMidiPlayer_GM1On(CMidiPlayer* p, int32_t time) {
  if (AnyVoices(p)) StopAllVoices(p, time);
  CMidiPlayer_ResetPriorities(p);
  for (auto& c : p->channels) CMidiChannel_GM1On(&c);
  p->channels[kPercussionChannel].flags |= kChPercussion;
}

void CMidiPlayer_GM2On(CMidiPlayer* p, int32_t time) {
  if (AnyVoices(p)) StopAllVoices(p, time);
  CMidiPlayer_ResetPriorities(p);
  for (auto& c : p->channels) CMidiChannel_GM2On(&c);
  p->channels[kPercussionChannel].flags |= kChPercussion;
  p->channels[kPercussionChannel].bank = kBankGm2Rhythm;
}

void CMidiPlayer_ResetControllers(CMidiPlayer* p, int all) {
  for (auto& c : p->channels) CMidiChannel_ResetControllers(&c, all);
}

void CMidiPlayer_SetMono(CMidiPlayer* p, int mono) {
  for (auto& c : p->channels) {
    if (mono)
      c.flags |= kChMono;
    else
      c.flags &= static_cast<uint8_t>(~kChMono);
  }
}

void CMidiPlayer_Advance(CMidiPlayer* p, int32_t time) {
  for (auto& c : p->channels) CMidiChannel_Advance(&c, time);
}

void CMidiPlayer_Stop(CMidiPlayer* p, int32_t time) {
  for (auto& c : p->channels) CMidiChannel_Stop(&c, time);
}

void CMidiPlayer_SetupVolume(CMidiPlayer* p) {
  const int32_t v = p->masterVolume + (p->synth ? p->synth->masterVolume + p->synth->volumeTrim : 0);
  // Held between kMbSilence and 0: parts that sum to 200 give 0.
  const auto clamped = static_cast<int16_t>(v < kMbSilence ? kMbSilence : (v > 0 ? 0 : v));
  if (clamped != p->volume) {
    p->volume = clamped;
    p->volumeChanged = 1;
  }
}

CMidiRealTimeEvent* CMidiPlayer_SetupRealTimeEvent(CMidiPlayer* p, int32_t time, uint8_t status, const uint8_t* data,
                                                   uint32_t n) {
  auto* e = static_cast<CMidiRealTimeEvent*>(CRecordPool_Alloc(&p->synth->realTimeManager));
  if (e == nullptr) return nullptr;
  e->time = time;
  e->status = status;
  e->data[0] = n > 0 ? data[0] : 0;
  e->data[1] = n > 1 ? data[1] : 0;
  e->deferred = 0;
  return e;
}

void CMidiPlayer_PushRealTimeEvent(CMidiPlayer* p, CMidiRealTimeEvent* e) {
  // The queue is a ring: realTimeQueue points at the last event and its next at the first, so both
  // ends are reached without a walk. A lone event links to itself.
  if (p->realTimeQueue == nullptr) {
    e->next = e;
  } else {
    e->next = p->realTimeQueue->next;
    p->realTimeQueue->next = e;
  }
  p->realTimeQueue = e;
}

void CMidiPlayer_InsertRealTimeEvent(CMidiPlayer* p, CMidiRealTimeEvent* e) {
  CMidiRealTimeEvent* tail = p->realTimeQueue;
  if (tail == nullptr || static_cast<int32_t>(e->time - tail->time) >= 0) {
    CMidiPlayer_PushRealTimeEvent(p, e);
    return;
  }
  // After every queued event whose time is not later.
  CMidiRealTimeEvent* prev = tail;
  CMidiRealTimeEvent* cur = tail->next;
  // Stops at the tail at the latest, which is known to be later than e. With 10, 20 and 30 queued,
  // another 20 goes in before 30, behind its equal; a 5 skips the loop and, linked behind the
  // tail, becomes the first.
  while (static_cast<int32_t>(cur->time - e->time) <= 0) {
    prev = cur;
    cur = cur->next;
  }
  prev->next = e;
  e->next = cur;
}

int CMidiPlayer_GetNextRealTimeEventTime(CMidiPlayer* p, int32_t* limit) {
  if (p->realTimeQueue == nullptr) return 0;
  // This is an offset from the samples mixed so far; *limit can just be lowered, and an empty
  // queue leaves it alone.
  const int32_t at = p->realTimeQueue->next->time - p->synth->samplesMixed;
  if (at < *limit) *limit = at;
  return 1;
}

CMidiRealTimeEvent* CMidiPlayer_GetNextEvent(CMidiPlayer* p) {
  CMidiRealTimeEvent* tail = p->realTimeQueue;
  if (tail == nullptr) return nullptr;
  CMidiRealTimeEvent* head = tail->next;
  if (head == tail)
    p->realTimeQueue = nullptr;
  else
    tail->next = head->next;
  head->next = nullptr;
  return head;
}

void CMidiPlayer_StartParsing(CMidiPlayer* p) {
  for (auto& c : p->channels) {
    // Voice times count from the start of the block, so they go back to 0 before the volume update
    // below runs at time 0.
    for (CMidiVoice* v = c.voices; v != nullptr; v = v->next) v->lastTime = 0;
    for (CMidiVoice* v = c.waves; v != nullptr; v = v->next) v->lastTime = 0;
  }
  if (!p->volumeChanged) return;
  for (auto& c : p->channels) {
    for (CMidiVoice* v = c.voices; v != nullptr;) {
      CMidiVoice* next = v->next;
      CMidiVoice_UpdateVolume(v, 0);
      v = next;
    }
    for (CMidiVoice* v = c.waves; v != nullptr;) {
      CMidiVoice* next = v->next;
      CMidiVoice_UpdateVolume(v, 0);
      v = next;
    }
  }
  p->volumeChanged = 0;
}

void CMidiPlayer_ApplyEvent(CMidiPlayer* p, int32_t time, uint8_t status, const uint8_t* data) {
  CMidiChannel* c = &p->channels[status & 0x0F];
  const uint8_t d0 = data[0] & 0x7F, d1 = data[1] & 0x7F;
  switch (status & 0xF0) {
    case 0x80:
      CMidiChannel_StartRelease_Note(c, time, d0);
      break;
    case 0x90:
      // While seeking, note-ons are dropped but controllers, programs and bends still apply, so
      // the channels have the right state when play resumes.
      if (p->synth->flags & kSySeeking) break;
      if (c->bank == kHookBank && c->program == kHookProgram) {
        if (d1 != 0)
          c->flags |= kChHook;
        else
          c->flags &= static_cast<uint8_t>(~kChHook);
        break;
      }
      if (d1 == 0)
        CMidiChannel_StartRelease_Note(c, time, d0);
      else
        CMidiPlayer_PlayNote(p, time, c, d0, d1);
      break;
    case 0xB0:
      // Mode messages, from 120 up, act on the whole player, whichever channel they name. For 121
      // a nonzero value also resets volume and pan.
      if (d0 < 120) {
        CMidiChannel_SetController(c, time, d0, d1);
      } else if (d0 == 120 || d0 == 124 || d0 == 125) {
        CMidiPlayer_Stop(p, time);
      } else if (d0 == 121) {
        CMidiPlayer_ResetControllers(p, d1);
      } else if (d0 == 123) {
        for (auto& ch : p->channels) CMidiChannel_StartRelease(&ch, time);
      } else if (d0 == 126 || d0 == 127) {
        CMidiPlayer_Stop(p, time);
        CMidiPlayer_SetMono(p, d0 == 126);
      }
      break;
    case 0xC0:
      CMidiChannel_SetProgram(c, time, d0);
      break;
    case 0xE0:
      CMidiChannel_SetPitchBend(c, time, static_cast<int16_t>(d0 + (d1 << 7)));
      break;
    default:
      break;
  }
}

void CMidiPlayer_ApplySystemMessage(CMidiPlayer* p, int32_t time, uint8_t status, const uint8_t* data, uint32_t n) {
  // The data starts after the status byte: [0] is the ID, [1] the device number, which is not
  // looked at, and [2] and [3] tell the kind of message.
  if (status != 0xF0 || n < 4) return;
  if (data[0] == 0x7E && data[2] == 0x09) {
    if (data[3] == 0x01) CMidiPlayer_GM1On(p, time);
    if (data[3] == 0x03) CMidiPlayer_GM2On(p, time);
    return;
  }
  if (data[0] != 0x7F) return;
  if (data[2] == 0x04 && data[3] == 0x01 && n >= 6) {
    p->masterVolume = ToMbConvex[data[5] & 0x7F];
    CMidiPlayer_SetupVolume(p);
    return;
  }
  if (data[2] != 0x0B || data[3] != 0x01) return;
  const auto voices = static_cast<int32_t>(kNoteVoices);
  // A full list is replaced: the channels start muted, and the pairs below let them back in. A
  // shorter list stays open, and the next message adds to it.
  if (p->priorityCount == static_cast<int32_t>(kChannels)) {
    p->priorityCount = 0;
    for (unsigned i = 0; i < kChannels; ++i) {
      p->channels[i].flags |= kChMipMute;
      p->mipLimits[i] = voices;
    }
    p->mipActive = 1;
  }
  // Four header bytes and the closing byte are not pairs: n = 9 gives (9 - 5) / 2 = 2.
  const uint32_t pairs = n >= 5 ? (n - 5) / 2 : 0;
  for (uint32_t i = 0; i < pairs; ++i) {
    const uint8_t ch = data[4 + 2 * i], mip = data[5 + 2 * i];
    // The limits are running totals down the list, so they may not fall; the first that does ends
    // the message.
    if (p->priorityCount > 0 && mip < p->mipLimits[p->priorityCount - 1]) break;
    if (ch >= kChannels) continue;  // no such channel
    if (p->priorityCount >= static_cast<int32_t>(kChannels)) break;
    if (mip > voices)
      p->channels[ch].flags |= kChMipMute;
    else
      p->channels[ch].flags &= static_cast<uint8_t>(~kChMipMute);
    p->priorities[p->priorityCount] = ch;
    p->mipLimits[p->priorityCount] = mip;
    ++p->priorityCount;
  }
  for (auto& c : p->channels)
    if ((c.flags & kChMipMute) && c.voices != nullptr) CMidiChannel_StartRelease(&c, time);
}

int CMidiPlayer_PlayNote(CMidiPlayer* p, int32_t time, CMidiChannel* c, uint8_t note, uint8_t velocity) {
  CMidiSynth* s = p->synth;
  if (c->flags & kChMipMute) return 0;
  // Counted before the limits are tested, so refused notes count too. With noteLimit 4 and
  // noteSpill 2, notes 1 to 4 of a block go on, 5 and 6 are put off to blockEnd and the rest are
  // dropped.
  ++s->notesInBlock;
  if (s->flags & kSyLimiting) {
    if (s->notesInBlock > s->noteLimit + s->noteSpill) return 0;
    if (s->notesInBlock > s->noteLimit) {
      const uint8_t data[2] = {note, velocity};
      const auto channel = static_cast<uint8_t>(c - p->channels);
      // Carries the key as it came in, since the coarse tuning is added below when the note comes
      // through again.
      CMidiRealTimeEvent* e = CMidiPlayer_SetupRealTimeEvent(p, s->blockEnd, static_cast<uint8_t>(0x90 | channel), data, 2);
      if (e == nullptr) return 0;
      e->deferred = 1;
      CMidiPlayer_InsertRealTimeEvent(p, e);
      s->flags |= kSyRealTime;
      return 0;
    }
  }
  NotePlayParams params;
  NotePlayParams_Construct(&params, time, note, velocity, (s->flags & kSyVelocityMap) != 0);
  // An MSB of 64 is no transposition: 76 turns key 60 into 72, while key 120 stops at 127.
  params.note = static_cast<uint8_t>(std::clamp(int32_t{params.note} + (c->coarseTune >> 8) - 64, 0, 127));
  DlsBankRequest req{(c->flags & kChPercussion) || (c->bank & 0x7F00) == kBankGm2Rhythm ? 1 : 0, c->bank, c->program,
                     params.note, velocity};
  void* mark = mQ_GetTempPtr();
  bool found = s->xmfDls != nullptr && DLS_GetSound(s->xmfDls, &params.sound, &req, 0);
  if (!found) found = s->mainDls != nullptr && DLS_GetSound(s->mainDls, &params.sound, &req, 1);
  if (!found) {
    mQ_SetTempPtr(mark);
    return 0;
  }
  params.note = req.note;
  const WaveFormat f{params.sound.formatTag, params.sound.channels, params.sound.samplesPerSec,
                     params.sound.avgBytesPerSec, params.sound.blockAlign, params.sound.bitsPerSample};
  params.sampleCount = BytesToSamples(&f, params.sound.dataLength);
  // These steps come after the lookup, so a note without a sound ends nothing, and before the new
  // voice joins the channel, or they would end it as well. Region option bit 0 lets a key overlap
  // itself.
  if (c->flags & kChMono) CMidiChannel_StartRelease(c, time);
  if (!(params.sound.regionOptions & 1)) CMidiChannel_Shutdown_Note(c, time, params.note);
  if (params.sound.keyGroup != 0) CMidiChannel_Shutdown_KeyGroup(c, time, params.sound.keyGroup);
  CMidiVoice* v = CMidiSynth_AllocVoice(s, time, c);
  if (v != nullptr) {
    CMidiVoice_PrepareNote(v, &params, c);
    CMidiChannel_AddVoice(c, v);
  }
  mQ_SetTempPtr(mark);
  return v != nullptr ? 1 : 0;
}

CMidiVoice* CMidiPlayer_FindVoice(CMidiPlayer* p, int32_t time, CMidiChannel* c) {
  CMidiVoice* candidate = nullptr;
  const int32_t n = p->priorityCount;
  // A limit covers its channel together with those before it in the list. With limits 4 and 8 and
  // counts 3 and 6, the sums 3 and 9 put the second channel over, so it is asked for a voice. If
  // several are over, the last one is asked; if it has no note voice, the search goes on below.
  if (p->mipActive) {
    int32_t sum = 0, over = -1;
    for (int32_t i = 0; i < n; ++i) {
      sum += p->channels[p->priorities[i]].voiceCount;
      if (sum > p->mipLimits[i]) over = i;
    }
    if (over >= 0 && CMidiChannel_FindVoice(&p->channels[p->priorities[over]], time, &candidate) && candidate)
      return candidate;
  }
  int32_t rank = -1;
  // Goes from the lowest priority up to the asking channel and carries the candidate along, so
  // channels of higher priority are spared.
  for (int32_t i = n - 1; i >= 0; --i) {
    CMidiChannel* ch = &p->channels[p->priorities[i]];
    CMidiChannel_FindVoice(ch, time, &candidate);
    if (ch == c) {
      rank = i;
      break;
    }
  }
  if (candidate != nullptr) return candidate;
  if (rank < 0) return nullptr;
  // With nothing found so far, the channels of higher priority are asked too, but they give up
  // just voices in release or finished.
  for (int32_t i = rank; i >= 0; --i) CMidiChannel_FindStoppingVoice(&p->channels[p->priorities[i]], time, &candidate);
  return candidate;
}

}  // namespace chimora
