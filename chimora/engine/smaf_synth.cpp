/*
 * Plays an opened SMAF file by feeding its events to the channels of the MIDI synthesizer. Through
 * kSmafPlayerOps the core asks how many samples away the earliest event is, then has it applied,
 * which clears the choice. Both event readers take a sound flag, so the same code can run ahead
 * silently to the first note or to a seek position. Playback time is counted from the first note,
 * and a track's set-up data is used up before its sequence.
 */
#include "chimora/engine/smaf_synth.h"

#include <algorithm>
#include <cstring>

#include "chimora/engine/mq_temp.h"

namespace chimora {

namespace {

constexpr uint8_t ShortExpression[16] = {0, 0, 31, 39, 47, 55, 63, 71, 79, 87, 95, 103, 111, 119, 127, 127};
constexpr uint8_t ShortPitchBend[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 127};
constexpr uint8_t ShortModulation[16] = {0, 0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 96, 112, 127, 127};
// Milliseconds of a count of ticks, held to 32 bits.
int32_t Ms(int64_t ticks, int32_t base) { return static_cast<int32_t>(std::clamp<int64_t>(ticks * base, 0, 0x7FFFFFFF)); }

// Keys for the notes that an exclusive starts, indexed by the low four bits of its last data byte:
// 0x1A picks entry 10, key 43.
constexpr uint8_t kMa2Drum[16] = {40, 40, 40, 40, 40, 40, 40, 40, 40, 43, 43, 43, 49, 49, 49, 49};

// MA-2 controller writes: the value as MSB, every voice updated.
void Ma2Controller(CMidiChannel* c, int32_t time, uint16_t* target, uint8_t value, void (*update)(CMidiVoice*, int32_t)) {
  *target = static_cast<uint16_t>((value & 0x7F) << 8);
  for (CMidiVoice* v = c->voices; v != nullptr;) {
    // Read before the call, so the walk can go on even if the update takes the voice off the list.
    CMidiVoice* next = v->next;
    update(v, time);
    v = next;
  }
  for (CMidiVoice* v = c->waves; v != nullptr;) {
    CMidiVoice* next = v->next;
    update(v, time);
    v = next;
  }
}

int PlayNote(CSmafSynth* s, int32_t time, CMidiChannel* c, DlsBankRequest req, int32_t durationMs) {
  CMidiSynth* m = s->midiSynth;
  if (m->mainDls == nullptr) return 0;
  NotePlayParams params;
  NotePlayParams_Construct(&params, time, req.note, req.velocity, 1);
  params.duration = durationMs;
  // The scratch arena is a stack, so putting this pointer back gives up whatever was taken since.
  // Each exit from here on has to do so, or later notes would find less room.
  void* mark = mQ_GetTempPtr();
  if (!DLS_GetSound(m->mainDls, &params.sound, &req, 1)) {
    mQ_SetTempPtr(mark);
    return 0;
  }
  params.note = req.note;
  const WaveFormat f{params.sound.formatTag, params.sound.channels, params.sound.samplesPerSec,
                     params.sound.avgBytesPerSec, params.sound.blockAlign, params.sound.bitsPerSample};
  params.sampleCount = BytesToSamples(&f, params.sound.dataLength);
  // In DLS, region option bit 0 lets a note overlap itself and key group 0 means no group. Both
  // shutdowns run before the new voice joins the channel, so they cannot find it there and silence
  // it.
  if (!(params.sound.regionOptions & 1)) CMidiChannel_Shutdown_Note(c, time, params.note);
  if (params.sound.keyGroup != 0) CMidiChannel_Shutdown_KeyGroup(c, time, params.sound.keyGroup);
  CMidiVoice* v = CMidiSynth_AllocVoice(m, time, c);
  if (v != nullptr) {
    CMidiVoice_PrepareNote(v, &params, c);
    CMidiChannel_AddVoice(c, v);
  }
  mQ_SetTempPtr(mark);
  return v != nullptr;
}

int FindWaveId(const CSmafSynth* s, int32_t id) {
  for (int32_t i = 0; i < s->pcmWaveCount; ++i)
    if (s->pcmWaveIds[i] == id) return i;
  return -1;
}

int PlayWave(CSmafSynth* s, int32_t time, CMidiChannel* c, uint8_t id, uint8_t velocity, int32_t durationMs,
             const SmafTrack* t) {
  // Looked up before a voice is taken, so an unknown id costs no voice.
  const SmafWave* w = SmafTrack_FindWave(&s->file, t, id);
  if (w == nullptr) return 0;
  CMidiVoice* v = CMidiSynth_AllocWave(s->midiSynth);
  if (v == nullptr) return 0;
  WavePlayParams p{};
  p.time = time;
  p.format = w->format;
  p.signedPcm = w->twosComplement;
  p.data = w->data;
  p.dataBytes = static_cast<int32_t>(w->length);
  p.frames = BytesToSamples(&w->format, w->length);
  p.gain = ToMbConvex[velocity & 0x7F];
  const int at = FindWaveId(s, id);
  // A pan stored for this wave id wins over the channel's own, whose 7-bit value sits in the high
  // byte.
  p.pan = at >= 0 ? s->pcmWavePans[at] : c->pan >> 8;
  p.pitch = 0;
  p.duration = durationMs;
  CMidiVoice_PrepareWave(v, &p, c);
  CMidiChannel_AddWave(c, v);
  return 1;
}

// Takes the exclusive without its closing F7: 43 03 90, a command with a channel, then dd. A track
// owns four channels, so C2 on track 1 means channel 4 + 2 = 6. Command C releases a voice,
// updates its pitch or starts a note; command B updates the pitch of all the channel's voices.
void ApplyExclusiveMA2(CSmafSynth* s, const uint8_t* d, uint32_t n, const SmafTrack* t, int32_t time) {
  if (n < 5 || d[0] != 0x43 || d[1] != 0x03 || d[2] != 0x90) return;
  CMidiChannel* c = &s->player->channels[(4 * t->number + (d[3] & 3)) & 15];
  const uint8_t dd = d[4];
  if ((d[3] & 0xF0) == 0xC0) {
    if (dd < 16) {
      if (c->voices != nullptr) CMidiVoice_StartRelease(c->voices, time);
    } else if (c->voices != nullptr) {
      CMidiVoice_UpdatePitch(c->voices, time);
    } else {
      const bool drum = (c->flags & kChPercussion) != 0;
      // The event carries no gate time, so the note gets a limit of 100 seconds; a later dd below
      // 16 can release it sooner.
      PlayNote(s, time, c, {drum ? 1 : 0, c->bank, drum ? uint8_t{0} : c->program, kMa2Drum[dd & 15], 127}, 100000);
    }
  } else if ((d[3] & 0xF0) == 0xB0) {
    for (CMidiVoice* v = c->voices; v != nullptr;) {
      CMidiVoice* next = v->next;
      CMidiVoice_UpdatePitch(v, time);
      v = next;
    }
  }
}

// One MA-2 event; 0 when nothing is left (or the data breaks).
int GetMA2Event(CSmafSynth* s, Chunk* c, SmafTrack* t, int32_t time, int sound) {
  // Marks the delta as used, so that TrackTime reads a new one for the following event.
  t->timeValid = 0;
  uint8_t b0 = 0;
  if (!Chunk_ReadByte(c, &b0)) return 0;
  CMidiPlayer* p = s->player;
  if (b0 == 0x00) {
    uint8_t x = 0;
    if (!Chunk_ReadByte(c, &x)) return 0;
    // Bits 6 and 7 of x pick one of the track's four channels, and bits 4 and 5 the kind of write.
    CMidiChannel* ch = &p->channels[(4 * t->number + (x >> 6)) & 15];
    const unsigned type = (x >> 4) & 3, v = x & 15;
    if (type == 0) {
      Ma2Controller(ch, time, &ch->expression, ShortExpression[v], CMidiVoice_UpdateVolume);
    } else if (type == 1) {
      // Entry 8 is 64, and 64 << 7 is 8192, the centre of the 14-bit bend range.
      CMidiChannel_SetPitchBend(ch, time, static_cast<int16_t>(ShortPitchBend[v] << 7));
    } else if (type == 2) {
      Ma2Controller(ch, time, &ch->modulation, ShortModulation[v], CMidiVoice_UpdateModWheel);
    } else {
      uint8_t d = 0;
      if (!Chunk_ReadByte(c, &d)) return 0;
      switch (v) {
        case 0: ch->program = d & 0x7F; break;
        case 1:
          if (d & 0x80) ch->flags |= kChPercussion; else ch->flags &= static_cast<uint8_t>(~kChPercussion);
          ch->bank = d & 0x7F;
          break;
        case 2: {
          // Octave shift, with values above 0x80 counting downwards. A 1 gives 0x4C00, 76 in the
          // high byte and so 12 semitones above the middle 64; 0x81 gives 0x3400, which is 52.
          const int sft = d < 0x80 ? d : 0x80 - d;
          ch->coarseTune = static_cast<uint16_t>(std::clamp(0x4000 + sft * 0x0C00, 0, 0x7F00));
          break;
        }
        case 3: Ma2Controller(ch, time, &ch->modulation, d, CMidiVoice_UpdateModWheel); break;
        case 4: CMidiChannel_SetPitchBend(ch, time, static_cast<int16_t>((d & 0x7F) << 7)); break;
        case 7: Ma2Controller(ch, time, &ch->volume, d, CMidiVoice_UpdateVolume); break;
        case 10: Ma2Controller(ch, time, &ch->pan, d, CMidiVoice_UpdatePan); break;
        case 11: Ma2Controller(ch, time, &ch->expression, d, CMidiVoice_UpdateVolume); break;
        default: break;
      }
    }
    return 1;
  }
  if (b0 == 0xFF) {
    uint8_t x = 0;
    if (!Chunk_ReadByte(c, &x)) return 0;
    if (x != 0xF0) return 1;
    uint8_t len = 0;
    if (!Chunk_ReadByte(c, &len) || len == 0 || len > Chunk_ToEnd(c)) {
      // The seek is what gets rid of broken set-up data: Apply ends a track only for its sequence,
      // so a set-up chunk with bytes left would be chosen again and again.
      Chunk_SeekEnd(c, 0);
      return 0;
    }
    const uint8_t* body = BytePtrAddr(Chunk_Ptr(c), len);
    if (body == nullptr || body[len - 1] != 0xF7) {
      Chunk_SeekEnd(c, 0);
      return 0;
    }
    if (sound) ApplyExclusiveMA2(s, body, len - 1U, t, time);
    Chunk_SeekCur(c, len);
    return 1;
  }
  uint32_t gate = 0;
  // The gate is read even when no sound is wanted, so the cursor ends up on the next delta.
  if (!Chunk_ReadVar2(c, &gate) || gate == 0) {
    Chunk_SeekEnd(c, 0);
    return 0;
  }
  if (!sound) return 1;
  const int32_t duration = Ms(gate, t->gateBase);
  if (t->kind == kSmafAudio) {
    // An audio track's event byte holds the channel in its top two bits and the wave id in the
    // other six. It has no velocity, so full velocity is used.
    PlayWave(s, time, &p->channels[(b0 >> 6) & 15], b0 & 0x3F, 127, duration, t);
    return 1;
  }
  const unsigned n = b0 & 15, o = (b0 >> 4) & 3;
  if (n == 0 || n == 15) return 1;
  CMidiChannel* ch = &p->channels[(4 * t->number + (b0 >> 6)) & 15];
  // With the tune at its middle 64, octave 2 and note 1 give 64 + 24 + 1 - 28 = 61. The clamp
  // holds strongly shifted keys to the MIDI range.
  const int key = std::clamp((ch->coarseTune >> 8) + 12 * static_cast<int>(o) + static_cast<int>(n) - 28, 0, 127);
  DlsBankRequest req = (ch->flags & kChPercussion)
                           ? DlsBankRequest{1, ch->bank, 0, ch->program, static_cast<uint8_t>(key)}
                           : DlsBankRequest{0, ch->bank, ch->program, static_cast<uint8_t>(key), 127};
  PlayNote(s, time, ch, req, duration);
  return 1;
}

// Op 0 sets the pan of a wave id, 1 forgets it and 2 centres it. A new id is dropped once the
// table is full, and ops 1 and 2 do nothing for an id that is not in it.
void SetupPcmPan(CSmafSynth* s, uint8_t id, uint8_t op, uint8_t value) {
  int at = FindWaveId(s, id);
  if (op == 0) {
    if (at < 0) {
      if (s->pcmWaveCount >= static_cast<int32_t>(kPcmWaveIds)) return;
      at = s->pcmWaveCount++;
      s->pcmWaveIds[at] = id;
    }
    s->pcmWavePans[at] = value & 0x7F;
  } else if (op == 1 && at >= 0) {
    --s->pcmWaveCount;
    // The last entry fills the gap: removing 3 from 3, 5, 9 leaves 9, 5. FindWaveId searches all
    // the entries in use, so their order does not matter.
    s->pcmWaveIds[at] = s->pcmWaveIds[s->pcmWaveCount];
    s->pcmWavePans[at] = s->pcmWavePans[s->pcmWaveCount];
  } else if (op == 2 && at >= 0) {
    s->pcmWavePans[at] = 64;
  }
}

void ApplyExclusiveMA3(CSmafSynth* s, const uint8_t* d, uint32_t n) {
  if (n < 5 || d[0] != 0x43 || d[1] != 0x79 || (d[2] != 0x06 && d[2] != 0x07) || d[3] != 0x7F) return;
  if (d[4] == 0x0B && n >= 8) SetupPcmPan(s, d[5], d[6], d[7]);
}

int GetMA3Event(CSmafSynth* s, Chunk* c, SmafTrack* t, int32_t time, int sound) {
  t->timeValid = 0;
  uint8_t st = 0;
  if (!Chunk_ReadByte(c, &st)) return 0;
  if ((st & 0x80) == 0) {  // a data byte where a status is due
    Chunk_SeekEnd(c, 0);
    return 0;
  }
  CMidiPlayer* p = s->player;
  CMidiChannel* ch = &p->channels[st & 15];
  uint8_t a = 0, b = 0;
  uint32_t gate = 0, len = 0;
  switch (st & 0xF0) {
    case 0x80:
    case 0x90: {
      if (!Chunk_ReadByte(c, &a)) return 0;
      if ((st & 0xF0) == 0x90) {
        if (!Chunk_ReadByte(c, &b)) return 0;
        // Stored even when silent, because an 8n note carries no velocity and takes the channel's
        // last one. Opening a file sets it to 100.
        s->lastVelocity[st & 15] = b & 0x7F;
      }
      if (!Chunk_ReadVar4(c, &gate)) return 0;
      if (!sound) return 1;
      const uint8_t key = a & 0x7F, vel = s->lastVelocity[st & 15];
      const int32_t duration = Ms(gate, t->gateBase);
      // On a percussion channel, or with 125 as the high byte of the bank, some keys name stream
      // waves: 0 to 12 play waves 1 to 13, and 92 to 110 play waves 14 to 32. Other keys there are
      // looked up in the DLS collection.
      const bool waves = (ch->flags & kChPercussion) || (ch->bank >> 8) == 125;
      if (waves && key <= 12) {
        PlayWave(s, time, ch, static_cast<uint8_t>(key + 1), vel, duration, t);
      } else if (waves && key >= 92 && key <= 110) {
        PlayWave(s, time, ch, static_cast<uint8_t>(key - 78), vel, duration, t);
      } else {
        PlayNote(s, time, ch, {waves ? 1 : 0, ch->bank, ch->program, key, vel}, duration);
      }
      return 1;
    }
    case 0xA0:
      return Chunk_SeekCur(c, 3) ? 1 : 0;
    case 0xB0: {
      // Both data bytes are read before the controller is judged, so one that is ignored still
      // leaves the cursor on the next delta.
      if (!Chunk_ReadByte(c, &a) || !Chunk_ReadByte(c, &b)) return 0;
      switch (a) {
        case 0: case 32: case 1: case 33: case 6: case 38: case 7: case 39: case 10: case 42: case 11: case 43:
        case 100: case 101:
          CMidiChannel_SetController(ch, time, a, b);
          break;
        default:
          break;
      }
      return 1;
    }
    case 0xC0:
      if (!Chunk_ReadByte(c, &a)) return 0;
      ch->program = a & 0x7F;
      return 1;
    case 0xD0:
      return Chunk_SeekCur(c, 1) ? 1 : 0;
    case 0xE0:
      if (!Chunk_ReadByte(c, &a) || !Chunk_ReadByte(c, &b)) return 0;
      // The low seven bits come first: bytes 0 and 64 give 8192, the centre.
      if (sound) CMidiChannel_SetPitchBend(ch, time, static_cast<int16_t>((a & 0x7F) + ((b & 0x7F) << 7)));
      return 1;
    default:
      break;
  }
  if (st == 0xF0) {
    if (!Chunk_ReadVar4(c, &len) || len > Chunk_ToEnd(c)) {
      Chunk_SeekEnd(c, 0);
      return 0;
    }
    const uint8_t* body = BytePtrAddr(Chunk_Ptr(c), len);
    // The length counts the closing F7, which is left out of what is passed on.
    if (sound && body != nullptr && len > 0) ApplyExclusiveMA3(s, body, len - 1);
    Chunk_SeekCur(c, len);
    return 1;
  }
  if (st == 0xFF) {
    if (!Chunk_ReadByte(c, &a)) return 0;
    if (a == 0x00) return 1;
    // FF 2F 00 ends the sequence; any other FF event breaks it.
    Chunk_SeekEnd(c, 0);
    return 0;
  }
  // F1 to FE are skipped as single bytes, with no data read after them.
  return 1;
}

// The time (ms) of the track's next event; 0 at the end of the track.
int TrackTime(SmafTrack* t, int32_t* ms) {
  if (t->done) return 0;
  // Set-up events have no deltas and are due at once, so a track with set-up data left has time 0.
  if (Chunk_ToEnd(&t->setupData) > 0) {
    *ms = 0;
    return 1;
  }
  // A delta is read once for each event, however often Choose asks for the time.
  if (!t->timeValid) {
    const int more = t->kind == kSmafMa3Score ? SmafTrack_UpdateMA3Time(t) : SmafTrack_UpdateMA2Time(t);
    if (!more) return 0;
  }
  // The start is a byte offset into the sequence. Events ahead of it are due at once and their
  // ticks are dropped, so the track's time begins at the start point.
  if (static_cast<int32_t>(Chunk_FromStart(&t->sequenceData)) < t->seekPhrase.start) {
    t->ticks = 0;
    *ms = 0;
    return 1;
  }
  *ms = Ms(t->ticks, t->durationBase);
  return 1;
}

// Asking for the times reads any delta still due, so afterwards the cursor of a track in its
// sequence stands on an event byte. On equal times the track nearer the head of the list wins,
// which is the one added later.
SmafTrack* Choose(CSmafSynth* s, int32_t* ms) {
  SmafTrack* best = nullptr;
  int32_t bestMs = 0;
  for (SmafTrack* t = s->file.tracks; t != nullptr; t = t->next) {
    int32_t at = 0;
    if (!TrackTime(t, &at)) continue;
    if (best == nullptr || at < bestMs) {
      best = t;
      bestMs = at;
    }
  }
  *ms = bestMs;
  return best;
}

void Apply(CSmafSynth* s, SmafTrack* t, int32_t time, int sound) {
  Chunk* c = Chunk_ToEnd(&t->setupData) > 0 ? &t->setupData : &t->sequenceData;
  const int more = t->kind == kSmafMa3Score ? GetMA3Event(s, c, t, time, sound) : GetMA2Event(s, c, t, time, sound);
  // A failure in set-up data does not end the track; playing goes on with the sequence.
  if (!more && c == &t->sequenceData) t->done = 1;
}

// Whether the track's next event (not consumed) is a note.
bool NextIsNote(const SmafTrack* t) {
  // The answer holds only after Choose has read the delta, since the byte under the cursor is
  // taken for the event. A track with set-up data left has no note due yet.
  if (Chunk_ToEnd(&t->setupData) > 0 || Chunk_ToEnd(&t->sequenceData) == 0) return false;
  const uint8_t* b = BytePtrAddr(Chunk_Ptr(&t->sequenceData), 1);
  if (b == nullptr) return false;
  // True for 0x80 to 0x9F: 0x9A & 0x60 is 0, while 0xA0 & 0x60 is 0x20.
  if (t->kind == kSmafMa3Score) return (b[0] & 0x80) && (b[0] & 0x60) == 0;
  if (b[0] != 0x00 && b[0] != 0xFF) return true;
  const uint8_t* x = BytePtrAddr(Chunk_Ptr(&t->sequenceData), 8);
  // The same exclusive that ScanMA2 counts as the start of a note, here with its FF F0 06 in
  // front.
  return x != nullptr && b[0] == 0xFF && x[1] == 0xF0 && x[2] == 0x06 && x[3] == 0x43 && x[4] == 0x03 &&
         x[5] == 0x90 && (x[6] & 0xF0) == 0xC0 && x[7] >= 16;
}

// Applies what comes before the first note without sound and leaves the note itself unread. The
// note's time then becomes the zero of playback: with a first note at 500 ms, an event at 1500 ms
// is due after 1000 ms. The count of passes bounds the loop whatever the data holds.
void PlayToFirstNote(CSmafSynth* s) {
  s->file.firstNoteTime = 0;
  for (int guard = 0; guard < 1000000; ++guard) {
    int32_t ms = 0;
    SmafTrack* t = Choose(s, &ms);
    if (t == nullptr) {
      s->done = 1;
      return;
    }
    if (NextIsNote(t)) {
      s->file.firstNoteTime = ms;
      return;
    }
    Apply(s, t, 0, 0);
  }
}

int IsDoneOp(void* smaf) { return static_cast<CSmafSynth*>(smaf)->done; }

int FindNextEvent(void* smaf, int32_t* limit) {
  auto* s = static_cast<CSmafSynth*>(smaf);
  // The choice is kept until ApplyNextEvent clears it, so asking again before then gives the same
  // event and time.
  if (s->nextTrack == nullptr) {
    int32_t ms = 0;
    s->nextTrack = Choose(s, &ms);
    if (s->nextTrack == nullptr) {
      s->done = 1;
      return 0;
    }
    s->nextEventTime = CMidiSynth_msToSamples(s->midiSynth, std::max(ms - s->file.firstNoteTime, 0));
  }
  // The limit is only ever lowered: an event at sample 1000 with 900 mixed brings 256 down to 100.
  // An event already due gives 0 or less.
  const int32_t at = s->nextEventTime - s->midiSynth->samplesMixed;
  if (at < *limit) *limit = at;
  return 1;
}

void ApplyNextEvent(void* smaf, int32_t time) {
  auto* s = static_cast<CSmafSynth*>(smaf);
  if (s->nextTrack != nullptr) Apply(s, s->nextTrack, time, 1);
  s->nextTrack = nullptr;
}

}  // namespace

// These functions cast their void pointer to CSmafSynth, so the pointer used with this table must
// be one.
const SmafPlayerOps kSmafPlayerOps = {IsDoneOp, FindNextEvent, ApplyNextEvent};

// Starts out done, so there is nothing to play until a file is opened. The synthesizer is borrowed
// and must outlive s, as player points inside it.
void CSmafSynth_Construct(CSmafSynth* s, CMidiSynth* midi) {
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  s->midiSynth = midi;
  s->player = &midi->player;
  s->done = 1;
}

// The tracks keep pointers into the image at p, so it must stay in place while the file is in use.
// On refusal the player is left done. The channels are reset before PlayToFirstNote, because that
// call already writes the file's own settings into them.
int CSmafSynth_OpenMemory(CSmafSynth* s, BytePtr p, uint32_t size) {
  s->done = 0;
  std::memset(s->lastVelocity, 100, sizeof s->lastVelocity);
  s->pcmWaveCount = 0;
  s->nextTrack = nullptr;
  if (!SmafFile_Open(&s->file, p, size)) {
    s->done = 1;
    return 0;
  }
  s->file.duration = 0;
  CMidiSynth_ResetAll(s->midiSynth);
  // MA-2 channels are numbered across tracks, so channel 9 is the second channel of track 2 and is
  // melodic until the file says otherwise. This follows the reset so that the reset cannot undo
  // it.
  if (s->file.ma2TrackCount > 0) s->player->channels[9].flags &= static_cast<uint8_t>(~kChPercussion);
  PlayToFirstNote(s);
  return 1;
}

void CSmafSynth_Close(CSmafSynth* s) {
  // With an empty list Choose finds no track, so no event can be taken from the closed file.
  s->file.tracks = nullptr;
  s->done = 1;
  s->nextTrack = nullptr;
}

int CSmafSynth_IsDone(const CSmafSynth* s) { return s->done; }

void CSmafSynth_Rewind(CSmafSynth* s) {
  CMidiSynth_Flush(s->midiSynth);
  for (SmafTrack* t = s->file.tracks; t != nullptr; t = t->next) SmafTrack_Rewind(t);
  s->done = 0;
  s->nextTrack = nullptr;
  // The sample count must go back to 0 along with the tracks, since FindNextEvent measures the
  // distance to an event from it.
  s->midiSynth->samplesMixed = 0;
  CMidiSynth_ResetAll(s->midiSynth);
  if (s->file.ma2TrackCount > 0) s->player->channels[9].flags &= static_cast<uint8_t>(~kChPercussion);
  PlayToFirstNote(s);
}

uint32_t CSmafSynth_GetDuration(CSmafSynth* s) { return SmafFile_GetDuration(&s->file); }

uint32_t CSmafSynth_GetPosition(const CSmafSynth* s) { return CMidiSynth_GetPosition(s->midiSynth); }

// Events before the position are applied without sound, so controllers and
// programs are as they would be there; the core then resumes at it.
int CSmafSynth_SetPosition(CSmafSynth* s, uint32_t position) {
  CMidiSynth_Flush(s->midiSynth);
  // Dropping the choice loses no event: its track has kept the delta it read, marked by timeValid.
  s->nextTrack = nullptr;
  // Events can only be read forwards, so an earlier target starts again from the beginning, while
  // a later one goes on from here.
  if (position == 0 || position < CSmafSynth_GetPosition(s)) CSmafSynth_Rewind(s);
  for (int guard = 0; guard < 1000000; ++guard) {
    int32_t ms = 0;
    SmafTrack* t = Choose(s, &ms);
    if (t == nullptr) {
      s->done = 1;
      break;
    }
    // The position is in tenths of a millisecond, hence the 10. An event due exactly at the
    // position is left unread, to be played with sound.
    if (static_cast<int64_t>(ms - s->file.firstNoteTime) * 10 >= static_cast<int64_t>(position)) break;
    Apply(s, t, 0, 0);
  }
  // At 44100 Hz a position of 15000, or 1.5 seconds, is sample 66150. The product is formed in 64
  // bits because a position of a few seconds would already overflow 32.
  s->midiSynth->samplesMixed =
      static_cast<int32_t>(static_cast<uint64_t>(position) * s->midiSynth->mixerRate / 10000U);
  s->nextTrack = nullptr;
  return 1;
}

}  // namespace chimora
