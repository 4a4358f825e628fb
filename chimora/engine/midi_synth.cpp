/*
 * Drives the synthesizer one block of samples at a time. CMidiSynth_ParseEvents merges three
 * sources in time order, namely the open file, the real-time queue filled by CMidiSynth_WriteEvent
 * and an attached SMAF player, applies what falls inside the block and then advances the player.
 * The sources share the clock samplesMixed, and the kSy flags tell which of them still need
 * polling. A mixer rate must be set before times mean anything, because engine time is turned into
 * samples with ratios computed in CMidiSynth_SetMixerRate.
 */
#include "chimora/engine/midi_synth.h"

#include <algorithm>
#include <cstring>

namespace chimora {

namespace {

// Stands for no event from a source. It must not be less than the block length, or the scheduler
// would take it for an event inside the block.
constexpr int32_t kNoEvent = 32767;

// Makes the scheduler poll the reader again, from sample 0 and with the player reset.
void SetupReader(CMidiSynth* s) {
  s->flags &= static_cast<uint8_t>(~(kSyNextValid | kSyNoMore));
  s->samplesMixed = 0;
  CMidiPlayer_GM1On(&s->player, 0);
}

// Time is in units of 0.1 ms. At 44100 Hz the ratio is about 4.41, so 10000 units, one second,
// give about 44100 samples.
int32_t TimeToSamples(const CMidiSynth* s, uint32_t time) {
  return static_cast<int32_t>(Fix16_Multiply(time, s->rateOver10000));
}

// A file event: a system message to the player, a channel message of at
// most two data bytes as one.
void ApplyFileEvent(CMidiSynth* s, const MidiEvent& e, int32_t offset) {
  if (e.status >= 0xF0)
    CMidiPlayer_ApplySystemMessage(&s->player, offset, e.status, e.data, e.count);
  else if (e.count <= 2) {
    // Absent data bytes are passed as 0, so a program change arrives with its program and a zero.
    const uint8_t data[2] = {e.count > 0 ? e.data[0] : uint8_t{0}, e.count > 1 ? e.data[1] : uint8_t{0}};
    CMidiPlayer_ApplyEvent(&s->player, offset, e.status, data);
  }
}

}  // namespace

void CMidiSynth_Construct(CMidiSynth* s) {
  // Has to come first, as the setup calls below write into the cleared object. The rates stay 0
  // until CMidiSynth_SetMixerRate.
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  MidiReader_Construct(&s->reader);
  MidiEvent_Construct(&s->event);
  CVoiceEventManager_SetroZedes(&s->voiceEvents);
  CRecordPool_Setup(&s->realTimeManager, s->realTimePool, sizeof(CMidiRealTimeEvent), kRealTimeEvents);
  for (auto& v : s->voices) CMidiVoice_Setup(&v, s, 0);
  for (auto& v : s->waves) CMidiVoice_Setup(&v, s, 1);
  CMidiVoiceManager_Setup(&s->voiceManager, s->voices, sizeof(CMidiVoice), kNoteVoices);
  CMidiVoiceManager_Setup(&s->waveManager, s->waves, sizeof(CMidiVoice), kStreamVoices);
  // No file is open yet, so the scheduler must not poll the reader.
  s->flags = kSyNoMore;
  s->playerCount = 1;
  CMidiPlayer_Construct(&s->player);
  CMidiPlayer_Init(&s->player, s);
  CMidiPlayer_SetupVolume(&s->player);
}

void CMidiSynth_SetDLS(CMidiSynth* s, const DlsBank* bank) { s->mainDls = bank; }
void CMidiSynth_SetXmfDls(CMidiSynth* s, const DlsBank* bank) { s->xmfDls = bank; }
uint32_t CMidiSynth_GetSampleRate(const CMidiSynth* s) { return s->mixerRate; }
int16_t CMidiSynth_GetVolume(const CMidiSynth* s) { return s->masterVolume; }
int CMidiSynth_GetVelocityMapping(const CMidiSynth* s) { return (s->flags & kSyVelocityMap) ? 1 : 0; }

CMidiPlayer* CMidiSynth_GetPlayer(CMidiSynth* s, int i) {
  return i >= 0 && i < s->playerCount ? &s->player : nullptr;
}

void CMidiSynth_GetVoiceCounts(CMidiSynth* s, int player, int32_t counts[16]) {
  CMidiPlayer* p = CMidiSynth_GetPlayer(s, player);
  if (p == nullptr || counts == nullptr) return;
  for (int c = 0; c < 16; ++c) {
    counts[c] = p->channels[c].peakVoiceCount;
    p->channels[c].peakVoiceCount = p->channels[c].voiceCount;
  }
}

void CMidiSynth_SetMixerRate(CMidiSynth* s, uint32_t rate) {
  // A zero rate is ignored, since it would become a divisor below.
  if (rate == 0) return;
  s->mixerRate = rate;
  s->rateOver10000 = Fix16_Divide(rate, 10000);
  s->tenThousandOverRate = Fix16_Divide(10000, rate);
  s->tenMs = static_cast<int32_t>(rate / 100);
  // The cached ratios were computed against the old mixer rate.
  s->rateCacheCount = 0;
}

// Negative times count as 0 and large results stop at 0x7FFFFFFF. At 48000 Hz, 20 ms is 200 units
// times 4.8, or 960 samples.
int32_t CMidiSynth_msToSamples(const CMidiSynth* s, int32_t ms) {
  const uint64_t samples = (uint64_t(std::max(ms, 0)) * 10U * s->rateOver10000 + 0x8000) >> 16;
  return static_cast<int32_t>(std::min<uint64_t>(samples, 0x7FFFFFFF));
}

void CMidiSynth_SetVolume(CMidiSynth* s, int16_t mb) {
  s->masterVolume = mb;
  CMidiSynth_SetupVolume(s);
}

void CMidiSynth_SetupVolume(CMidiSynth* s) { CMidiPlayer_SetupVolume(&s->player); }

void CMidiSynth_SetVelocityMapping(CMidiSynth* s, int on) {
  if (on)
    s->flags |= kSyVelocityMap;
  else
    s->flags &= static_cast<uint8_t>(~kSyVelocityMap);
}

void CMidiSynth_SetNoteLimiting(CMidiSynth* s, int32_t limit, int32_t spill) {
  s->flags |= kSyLimiting;
  s->noteLimit = limit;
  s->noteSpill = spill;
}

// The limit and spill values stay stored, but only the flag is cleared here;
// CMidiSynth_SetNoteLimiting sets it again.
void CMidiSynth_DisableNoteLimiting(CMidiSynth* s) { s->flags &= static_cast<uint8_t>(~kSyLimiting); }

void CMidiSynth_EnableChannel(CMidiSynth* s, int player, int channel, int on) {
  if (player != 0 || channel < 0 || channel >= static_cast<int>(kChannels)) return;
  CMidiChannel& c = s->player.channels[channel];
  if (on)
    c.flags |= kChEnabled;
  else
    c.flags &= static_cast<uint8_t>(~kChEnabled);
}

int32_t CMidiSynth_GetMaxVoices(CMidiSynth* s) { return CMidiVoiceManager_GetMax(&s->voiceManager); }
int32_t CMidiSynth_GetMaxWaves(CMidiSynth* s) { return CMidiVoiceManager_GetMax(&s->waveManager); }

// With the free list empty, the player picks a sounding voice to give up and a stop message is
// posted for it before the pool is asked. CMidiSynth_AllocWave has no such step.
CMidiVoice* CMidiSynth_AllocVoice(CMidiSynth* s, int32_t time, CMidiChannel* channel) {
  if (s->voiceManager.pool.freeList == nullptr) {
    CMidiVoice* victim = CMidiPlayer_FindVoice(&s->player, time, channel);
    if (victim != nullptr) CMidiVoice_PostStopMessage(victim, time);
  }
  return static_cast<CMidiVoice*>(CMidiVoiceManager_Alloc(&s->voiceManager));
}

void CMidiSynth_FreeVoice(CMidiSynth* s, CMidiVoice* v) { CMidiVoiceManager_Free(&s->voiceManager, v); }
CMidiVoice* CMidiSynth_AllocWave(CMidiSynth* s) { return static_cast<CMidiVoice*>(CMidiVoiceManager_Alloc(&s->waveManager)); }
void CMidiSynth_FreeWave(CMidiSynth* s, CMidiVoice* v) { CMidiVoiceManager_Free(&s->waveManager, v); }

// Words 0 to 3 hold one bit per note voice and the low bits of word 4 one per stream voice. Voice
// 37 is bit 5 of word 2.
void CMidiSynth_CheckStop(CMidiSynth* s, const uint16_t finished[5]) {
  for (unsigned v = 0; v < kNoteVoices; ++v)
    if (finished[v / 16] & (1U << (v % 16))) CMidiVoice_Stop(&s->voices[v], 0);
  for (unsigned w = 0; w < kStreamVoices; ++w)
    if (finished[4] & (1U << w)) CMidiVoice_Stop(&s->waves[w], 0);
}

// Source rate over mixer rate in 16.16: 22050 into 44100 gives 0x8000. The first four differing
// rates are remembered; further ones are divided out on each call.
Fix16 CMidiSynth_GetBaseRate(CMidiSynth* s, uint32_t sourceRate) {
  if (sourceRate == s->mixerRate) return 0x10000;
  for (uint32_t i = 0; i < s->rateCacheCount; ++i)
    if (s->rateCacheRates[i] == sourceRate) return s->rateCacheRatios[i];
  const Fix16 r = Fix16_Divide(sourceRate, s->mixerRate);
  if (s->rateCacheCount < 4) {
    s->rateCacheRates[s->rateCacheCount] = sourceRate;
    s->rateCacheRatios[s->rateCacheCount++] = r;
  }
  return r;
}

void CMidiSynth_SetSmafPlayer(CMidiSynth* s, void* smaf, const SmafPlayerOps* ops) {
  s->smaf = smaf;
  s->smafOps = ops;
}

int CMidiSynth_WriteEvent(CMidiSynth* s, int player, int32_t delta, uint8_t status, const uint8_t* data, uint32_t n) {
  if (player != 0) return 0;
  // System messages skip the queue and take effect at once, whatever the delta.
  if (status >= 0xF0) {
    CMidiPlayer_ApplySystemMessage(&s->player, 0, status, data, n);
    return 1;
  }
  if (!(s->flags & kSyClockValid)) {
    s->writeClock = s->samplesMixed;
    s->flags |= kSyClockValid;
  }
  // Deltas add up from one written event to the next. At 44100 Hz two writes with delta 100 land
  // about 441 and 882 samples after the clock's start.
  s->writeClock += TimeToSamples(s, static_cast<uint32_t>(std::max(delta, 0)));
  // If mixing has overtaken the write clock, the event is moved up to the present rather than
  // queued in the past.
  if (static_cast<int32_t>(s->writeClock - s->samplesMixed) < 0) s->writeClock = s->samplesMixed;
  CMidiRealTimeEvent* e = CMidiPlayer_SetupRealTimeEvent(&s->player, s->writeClock, status, data, std::min<uint32_t>(n, 2));
  if (e == nullptr) return 0;
  CMidiPlayer_InsertRealTimeEvent(&s->player, e);
  s->flags |= kSyRealTime;
  return 1;
}

int CMidiSynth_OpenMemory(CMidiSynth* s, BytePtr p, uint32_t size) {
  // Runs before the file is opened, so a failed open has also reset the player and the clock.
  SetupReader(s);
  if (!MidiReader_OpenMemory(&s->reader, p, size)) {
    s->flags |= kSyNoMore;
    return 0;
  }
  return 1;
}

void CMidiSynth_Close(CMidiSynth* s) {
  MidiReader_Close(&s->reader);
  s->flags |= kSyNoMore;
  s->flags &= static_cast<uint8_t>(~kSyNextValid);
}

uint32_t CMidiSynth_GetDuration(CMidiSynth* s) { return MidiReader_GetDuration(&s->reader); }

uint32_t CMidiSynth_GetPosition(const CMidiSynth* s) {
  return Fix16_Multiply(static_cast<uint32_t>(s->samplesMixed), s->tenThousandOverRate);
}

int CMidiSynth_SetPosition(CMidiSynth* s, uint32_t position) {
  s->flags |= kSySeeking;
  CMidiPlayer_Stop(&s->player, 0);
  // Events can only be read forwards, so going back means replaying from the start.
  if (position < CMidiSynth_GetPosition(s)) {
    MidiReader_Rewind(&s->reader);
    SetupReader(s);
  }
  uint32_t tick = 0;
  // Earlier events are applied without delay so that the player's state fits the new position; one
  // exactly at the position is left for the scheduler. Each tick is converted anew because the
  // event just read may have changed the tempo.
  while (MidiReader_GetNextEventTime(&s->reader, &tick) && MidiReader_TicksToTime(&s->reader, tick) < position) {
    if (!MidiReader_ReadEvent(&s->reader, &s->event)) break;
    ApplyFileEvent(s, s->event, 0);
  }
  // The stored time belongs to an event that may have been consumed by the loop.
  s->flags &= static_cast<uint8_t>(~kSyNextValid);
  s->samplesMixed = TimeToSamples(s, position);
  s->flags &= static_cast<uint8_t>(~kSySeeking);
  return 1;
}

void CMidiSynth_ParseEvents(CMidiSynth* s, int32_t blockSamples) {
  if (s->flags & kSySeeking) return;
  CMidiPlayer_StartParsing(&s->player);
  s->notesInBlock = 0;
  s->blockEnd = s->samplesMixed + blockSamples;
  for (;;) {
    int32_t fileAt = kNoEvent, rtAt = kNoEvent, smafAt = kNoEvent;
    if (!(s->flags & kSyNoMore)) {
      if (!(s->flags & kSyNextValid)) {
        uint32_t tick = 0;
        if (!MidiReader_GetNextEventTime(&s->reader, &tick)) {
          s->flags |= kSyNoMore;
        } else {
          // Kept as an absolute sample, so an event beyond this block needs no new conversion.
          // With the event at 1000 and blocks of 256, it is 488 away at sample 512 and waits, then
          // lands at offset 232 in the block from 768.
          s->nextEventTime = TimeToSamples(s, MidiReader_TicksToTime(&s->reader, tick));
          s->flags |= kSyNextValid;
        }
      }
      if (s->flags & kSyNextValid) fileAt = s->nextEventTime - s->samplesMixed;
    }
    if (s->flags & kSyRealTime) {
      if (!CMidiPlayer_GetNextRealTimeEventTime(&s->player, &rtAt)) s->flags &= static_cast<uint8_t>(~kSyRealTime);
    }
    if (s->smaf != nullptr && s->smafOps != nullptr && !s->smafOps->isDone(s->smaf))
      s->smafOps->findNextEvent(s->smaf, &smafAt);
    const int32_t at = std::min({fileAt, rtAt, smafAt});
    if (at >= blockSamples) break;
    // An event that is already late is applied at the start of the block.
    const int32_t offset = std::max(at, 0);
    // On a tie the file goes first, then the real-time queue, then the SMAF player.
    if (at == fileAt) {
      s->flags &= static_cast<uint8_t>(~kSyNextValid);
      if (!MidiReader_ReadEvent(&s->reader, &s->event))
        s->flags |= kSyNoMore;
      else
        ApplyFileEvent(s, s->event, offset);
    } else if (at == rtAt) {
      CMidiRealTimeEvent* e = CMidiPlayer_GetNextEvent(&s->player);
      if (e == nullptr) {
        s->flags &= static_cast<uint8_t>(~kSyRealTime);
        continue;
      }
      if (e->status < 0xF0) CMidiPlayer_ApplyEvent(&s->player, offset, e->status, e->data);
      // The event's data is used above, so its record goes back to the pool only now.
      CRecordPool_Free(&s->realTimeManager, e);
    } else {
      s->smafOps->applyNextEvent(s->smaf, offset);
    }
  }
  // Comes after the events, so voices started or changed in this block are advanced with their new
  // state.
  CMidiPlayer_Advance(&s->player, blockSamples);
}

int CMidiSynth_IsDone(const CMidiSynth* s) {
  if (s->flags & kSyNoMore) return 1;
  return s->voiceManager.inUse == 0 && s->waveManager.inUse == 0 && MidiReader_IsDone(&s->reader);
}

void CMidiSynth_Flush(CMidiSynth* s) {
  CMidiPlayer_Stop(&s->player, 0);
  CRecordPool_Setup(&s->realTimeManager, s->realTimePool, sizeof(CMidiRealTimeEvent), kRealTimeEvents);
  // Rebuilding the pool frees the queued records, so the queue must not keep pointing at them.
  s->player.realTimeQueue = nullptr;
  s->flags &= static_cast<uint8_t>(~(kSyNextValid | kSyRealTime | kSyClockValid));
  s->nextEventTime = 0;
}

void CMidiSynth_ResetAll(CMidiSynth* s) { CMidiPlayer_GM1On(&s->player, 0); }

}  // namespace chimora
