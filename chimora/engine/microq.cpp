/*
 * Drives one synthesizer record through set-up, source control and block rendering. MQ_Init clears
 * the caller's memory and has to come first; the MIDI synthesizer, and for SMAF the player on top
 * of it, are set up before a file is opened. Opening fills the one CSynthSource held inside
 * MicroQ, and current tells MQ_Parse whether that source is there. MQ_Parse lets the synthesizer
 * run a block, packs the voices' queued events as 16-bit words, returns the event records to their
 * pool and then stops or repeats a finished tune.
 */
#include "chimora/engine/microq.h"

#include <cstring>
#include <new>

namespace chimora {

namespace {

// Five words: PackVoice checks for room just before an event, so a five-word set-up or loop event
// begun on the last word before end runs four words past it, and the closing kStreamEnd takes the
// fifth. A longer event in PackEvent needs a larger reserve.
constexpr uint32_t kReserveBytes = 10;

uint16_t Lo(uint32_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
uint16_t Hi(uint32_t v) { return static_cast<uint16_t>(v >> 16); }

uint16_t* PackEvent(uint16_t* w, const CSynthVoiceEvent* e) {
  *w++ = e->header;
  switch (e->header >> 12) {
    case kEvSetup:
    case kEvLoop:
      *w++ = Lo(e->value1);
      *w++ = Hi(e->value1);
      *w++ = Lo(e->value2);
      *w++ = Hi(e->value2);
      break;
    case kEvVolume:
    case kEvPan:
      *w++ = Lo(e->value1);
      *w++ = Lo(e->value2);
      break;
    case kEvPitch:
      *w++ = Lo(e->value1);
      *w++ = Hi(e->value1);
      *w++ = Lo(e->value2);
      break;
    default:
      break;
  }
  return w;
}

// A stream-data command: the file bytes of the frames, two to a word, the
// first in the low half; null when it does not fit before end.
uint16_t* PackStream(uint16_t* w, const uint16_t* end, const CSynthVoiceEvent* e, const CMidiVoice* v) {
  const uint32_t first = e->value2, count = e->value1 & 0xFFFF;
  const uint32_t nib = v->nibblesPerFrame;
  // Both ends round up to whole bytes, so adjoining runs neither repeat nor skip a byte. With one
  // nibble per frame, first 3 and count 4 give from 2 and to 4, and the next run, starting at
  // frame 7, begins at byte 4.
  const uint32_t from = (first * nib + 1) / 2, to = ((first + count) * nib + 1) / 2;
  const uint32_t length = to > from ? (to - from) & 0xFFFF : 0;
  // An odd length is padded with a zero byte: 5 bytes take 2 + 3 words, while the length word
  // still says 5.
  const uint32_t words = 2 + (length + 1) / 2;
  if (w + words > end) return nullptr;
  const uint8_t* data = BytePtrAddr(v->waveData + from, length);
  if (data == nullptr && length != 0) return nullptr;
  *w++ = static_cast<uint16_t>((kEvStreamData << 12) | (e->header & 0x0FFF));
  *w++ = static_cast<uint16_t>(length);
  for (uint32_t i = 0; i < length; i += 2) {
    const uint16_t lo = data[i], hi = i + 1 < length ? data[i + 1] : 0;
    *w++ = static_cast<uint16_t>(lo | (hi << 8));
  }
  return w;
}

void PackVoice(MicroQ* q, CMidiVoice* v, uint16_t section, uint16_t*& w, const uint16_t* end, bool stream) {
  // The whole queue comes off the voice here, so this function has to return its events to the
  // pool, including those that find no room.
  CSynthVoiceEvent* e = CSynthVoiceEventQueue_TakeAll(&v->events);
  if (e == nullptr) return;
  if (w < end) *w++ = section;
  while (e != nullptr) {
    CSynthVoiceEvent* next = e->next;
    if (w < end) {
      if (stream && (e->header >> 12) == kEvStreamData) {
        // On null w stays where it was: the command is left out whole, and a later, shorter event
        // can still be packed.
        if (uint16_t* after = PackStream(w, end, e, v)) w = after;
      } else {
        w = PackEvent(w, e);
      }
    }
    CVoiceEventManager_Free(&q->midi.voiceEvents, e);
    e = next;
  }
}

}  // namespace

uint32_t CSynthSource_QueryInterface(CSynthSource*) { return kNotImplemented; }
int32_t CSynthSource_AddRef(CSynthSource* s) { return ++s->refs; }
namespace {
bool SourceDone(const CSynthSource* s) {
  return s->smaf != nullptr ? CSmafSynth_IsDone(s->smaf) != 0 : CMidiSynth_IsDone(s->synth) != 0;
}
void Rewind(CSynthSource* s) {
  if (s->smaf != nullptr)
    CSmafSynth_Rewind(s->smaf);
  else
    CMidiSynth_SetPosition(s->synth, 0);
}
}  // namespace

int32_t CSynthSource_Release(CSynthSource* s) {
  // The source lives inside MicroQ, so the last release closes the synthesizers and clears current
  // but frees no memory.
  if (--s->refs == 0) {
    if (s->smaf != nullptr) CSmafSynth_Close(s->smaf);
    if (s->synth != nullptr) CMidiSynth_Close(s->synth);
    if (s->engine != nullptr) s->engine->current = nullptr;
  }
  return s->refs;
}
uint32_t CSynthSource_GetDuration(CSynthSource* s) {
  return (s->smaf != nullptr ? CSmafSynth_GetDuration(s->smaf) : CMidiSynth_GetDuration(s->synth)) / 1000U;
}
uint32_t CSynthSource_GetPosition(CSynthSource* s) { return CMidiSynth_GetPosition(s->synth) / 1000U; }
void CSynthSource_SetPosition(CSynthSource* s, uint32_t ms) {
  if (s->smaf != nullptr)
    CSmafSynth_SetPosition(s->smaf, ms * 1000U);
  else
    CMidiSynth_SetPosition(s->synth, ms * 1000U);
}
void CSynthSource_SetLooping(CSynthSource* s, int32_t loops) { s->loops = loops; }
void CSynthSource_Play(CSynthSource* s, int on) { s->playing = on ? 1 : 0; }
int CSynthSource_IsPlaying(const CSynthSource* s) { return s->playing; }
int CSynthSource_IsDone(const CSynthSource* s) { return SourceDone(s) && s->loops == 0 ? 1 : 0; }

size_t MQ_GetSize() { return sizeof(MicroQ); }

int MQ_Init(MicroQ* q, size_t bytes, uint16_t synthRate) {
  if (q == nullptr || bytes < sizeof(MicroQ)) return 0;
  // Also leaves smaf.midiSynth and current null, which MQ_OpenSmafMemory and MQ_Parse test later.
  std::memset(static_cast<void*>(q), 0, sizeof *q);
  DLS_Construct(&q->dls);
  CMidiSynth_Construct(&q->midi);
  q->synthRate = synthRate;
  return 1;
}

int MQ_OpenDlsMemory(MicroQ* q, BytePtr p, uint32_t size) { return DLS_OpenMemory(&q->dls, p, size) != nullptr ? 1 : 0; }

int MQ_CreateMidiSynth(MicroQ* q) {
  CMidiSynth_SetMixerRate(&q->midi, q->synthRate);
  q->midi.volumeTrim = kVolumeTrim;
  CMidiSynth_SetupVolume(&q->midi);
  CMidiSynth_SetDLS(&q->midi, &q->dls);
  return 1;
}

void MQ_SetMidiVelocityMapping(MicroQ* q, int on) { CMidiSynth_SetVelocityMapping(&q->midi, on); }
void MQ_SetNoteLimiting(MicroQ* q, int32_t limit, int32_t spill) { CMidiSynth_SetNoteLimiting(&q->midi, limit, spill); }
void MQ_DisableNoteLimiting(MicroQ* q) { CMidiSynth_DisableNoteLimiting(&q->midi); }

CSynthSource* MQ_OpenMidiMemory(MicroQ* q, BytePtr p, uint32_t size) {
  if (!CMidiSynth_OpenMemory(&q->midi, p, size)) return nullptr;
  // Refills the same slot with one reference, not playing and without repeats; a handle from an
  // earlier open refers to the new source from here on.
  q->source = CSynthSource{nullptr, 1, q, &q->midi, nullptr, 0, 0};
  q->current = &q->midi;
  return &q->source;
}

int MQ_CreateSmafSynth(MicroQ* q) {
  CSmafSynth_Construct(&q->smaf, &q->midi);
  CMidiSynth_SetSmafPlayer(&q->midi, &q->smaf, &kSmafPlayerOps);
  return 1;
}

CSynthSource* MQ_OpenSmafMemory(MicroQ* q, BytePtr p, uint32_t size) {
  if (q->smaf.midiSynth == nullptr || !CSmafSynth_OpenMemory(&q->smaf, p, size)) return nullptr;
  q->source = CSynthSource{nullptr, 1, q, &q->midi, &q->smaf, 0, 0};
  q->current = &q->midi;
  return &q->source;
}

void MQ_Play(MicroQ*, CSynthSource* s) { CSynthSource_Play(s, 1); }

void MQ_Pause(MicroQ*, CSynthSource* s) {
  CSynthSource_Play(s, 0);
  if (CSynthSource_IsDone(s)) CSynthSource_SetPosition(s, 0);
}

void MQ_Stop(MicroQ*, CSynthSource* s) {
  if (s == nullptr || !s->playing) return;
  CSynthSource_Play(s, 0);
  CSynthSource_SetPosition(s, 0);
}

void MQ_SetPosition(MicroQ*, CSynthSource* s, uint32_t ms) {
  if (s != nullptr) CSynthSource_SetPosition(s, ms);
}

void MQ_CloseSource(MicroQ* q, CSynthSource* s) {
  if (s != nullptr) CSynthSource_Release(s);
  q->current = nullptr;
}

void MQ_Close(MicroQ*) {}

int32_t MQ_GetNumVoices(MicroQ* q) { return CMidiSynth_GetMaxVoices(&q->midi); }

void MQ_UpdateVoices(MicroQ* q, const uint16_t finished[5]) { CMidiSynth_CheckStop(&q->midi, finished); }

void MQ_Parse(MicroQ* q, int32_t blockSamples, uint16_t* out, uint32_t bytes, uint32_t* produced) {
  const uint32_t usable = bytes & ~1U;
  // Below 12 bytes nothing is parsed and samplesMixed stays put, so no block time passes.
  if (usable < kReserveBytes + 2) {
    if (produced != nullptr) *produced = 0;
    return;
  }
  const uint16_t* end = out + (usable - kReserveBytes) / 2;
  uint16_t* w = out;
  CMidiSynth* s = &q->midi;
  CMidiSynth_ParseEvents(s, blockSamples);
  for (unsigned v = 0; v < kNoteVoices; ++v)
    PackVoice(q, &s->voices[v], static_cast<uint16_t>(kSectionNote + v), w, end, false);
  for (unsigned v = 0; v < kStreamVoices; ++v)
    PackVoice(q, &s->waves[v], static_cast<uint16_t>(kSectionStream + v), w, end, true);
  *w++ = kStreamEnd;
  s->samplesMixed += blockSamples;
  CSynthSource* src = q->current != nullptr ? &q->source : nullptr;
  if (src != nullptr && src->playing && SourceDone(src)) {
    if (src->loops == 0) {
      MQ_Stop(q, src);
    } else {
      // With loops at 2 the tune sounds three times: the first two ends count down to 1 and 0 and
      // rewind, the third stops it. An endless -1 is left as it is.
      if (src->loops != -1) --src->loops;
      Rewind(src);
    }
  }
  // Tested after the end handling above, so the block in which MQ_Stop runs reports 0.
  if (produced != nullptr)
    *produced = src != nullptr && src->playing ? static_cast<uint32_t>(w - out) * 2U : 0U;
}

}  // namespace chimora
