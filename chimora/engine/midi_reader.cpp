/*
 * Walks the tracks of a standard MIDI file in place and hands out its events one by one. Opening
 * fills a MidiTrack slot per chunk, and MidiReader_Rewind then makes SetupNextEvent look ahead,
 * leaving the pending event in nextTrack and nextTick. MidiReader_ReadEvent consumes that event,
 * updates the tempo map if it is a tempo change and looks ahead again, so times asked for between
 * reads use the tempo in force there. Measuring the duration works on copies of the chunks and
 * leaves the read position alone.
 */
#include "chimora/engine/midi_reader.h"

#include <cstring>

#include "chimora/engine/mq_temp.h"

namespace chimora {

namespace {

// Indexed by the high nibble of the status less 8: 0x90 gives entry 1, two bytes, and 0xC0 gives
// entry 4, one byte.
constexpr uint8_t ChannelMsgBytes[7] = {2, 2, 2, 2, 1, 1, 2};
constexpr uint8_t kMetaMarker = 0x06;
constexpr uint8_t kMetaEndOfTrack = 0x2F;
constexpr uint8_t kMetaTempo = 0x51;

uint8_t SysMsgBytes(uint8_t status) {
  switch (status & 0x0F) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 1;
    default: return 0;
  }
}

// Tick sums stop at the largest tick rather than wrap.
uint32_t AddTicks(uint32_t a, uint32_t b) { return a + b < a ? 0xFFFFFFFF : a + b; }

// With the chunk at its end and valid clear, MidiTrack_GetTrackTime returns 0 for this track until
// MidiReader_Rewind.
void EndTrack(MidiTrack* t) {
  Chunk_SeekEnd(&t->chunk, 0);
  t->valid = 0;
}

// Dividing by 100 turns microseconds into units of 0.1 ms: tempo 480000 at division 480 gives 10
// << 16, ten units a tick. The shift needs 64 bits, since a 24-bit tempo moved up by 16 overflows
// 32. The division must not be 0.
uint32_t TimePerTick(uint32_t tempo, uint16_t division) {
  return static_cast<uint32_t>((static_cast<uint64_t>(tempo) << 16) / (uint64_t{division} * 100));
}

// Engine time of ticks under a 16.16 time per tick, rounded.
int64_t Scale(int64_t ticks, uint32_t timePerTick) { return (ticks * timePerTick + 0x8000) >> 16; }

// Data bytes of the event whose status (and meta type) the chunk is past:
// for a meta event the length that follows its type. 0 when malformed.
int EventLength(Chunk* c, uint8_t status, uint32_t* len) {
  // Meta events and both sysex forms store their length in the file; the other statuses have a
  // fixed size.
  if (status == 0xFF || status == 0xF0 || status == 0xF7) return Chunk_ReadVar4(c, len);
  if (status > 0xF0) {
    *len = SysMsgBytes(status);
    return 1;
  }
  *len = ChannelMsgBytes[(status >> 4) - 8];
  return 1;
}

// The track's next pending event, found by reading deltas and status
// bytes: 1 and its tick, or 0 once the track has ended.
int MidiTrack_GetTrackTime(MidiTrack* t, uint32_t* tick) {
  // The delta is consumed once per event; while valid is set, further looks return the stored
  // tick.
  if (t->valid) {
    *tick = t->tick;
    return 1;
  }
  while (t->used && Chunk_ToEnd(&t->chunk) > 0) {
    uint32_t delta = 0;
    uint8_t b = 0;
    if (!Chunk_ReadVar4(&t->chunk, &delta) || !Chunk_ReadByte(&t->chunk, &b)) break;
    t->tick = AddTicks(t->tick, delta);
    if (b & 0x80) {
      t->status = b;
      // System and meta events leave the running status as it was.
      if (b < 0xF0) t->running = b;
    } else {
      if (t->running == 0) break;  // a data byte without a status
      t->status = t->running;
      // Under running status this byte is already the first data byte, so it is put back. After 90
      // 3C 40, the bytes 10 3E 40 mean delta 16 and another 0x90 with data 3E 40.
      Chunk_SeekCur(&t->chunk, -1);
    }
    if (t->status == 0xFF) {
      if (!Chunk_ReadByte(&t->chunk, &t->metaType)) break;
      if (t->metaType == kMetaMarker) {
        uint32_t len = 0;
        if (!Chunk_ReadVar4(&t->chunk, &len) || !Chunk_SeekCur(&t->chunk, len)) break;
        // A marker is never returned, but its delta stays in t->tick, so the events behind it keep
        // their time.
        continue;
      }
      if (t->metaType == kMetaEndOfTrack) break;
    }
    // The chunk now stands just past the status and meta type, which is where EventLength must
    // find it.
    t->valid = 1;
    *tick = t->tick;
    return 1;
  }
  EndTrack(t);
  return 0;
}

enum class Got { kEvent, kSkipped, kFailed };

Got MidiTrack_GetEvent(MidiTrack* t, MidiEvent* e) {
  // Clearing valid makes the next MidiTrack_GetTrackTime parse on from wherever this call leaves
  // the chunk.
  t->valid = 0;
  e->status = t->status;
  uint32_t len = 0;
  if (!EventLength(&t->chunk, t->status, &len)) {
    EndTrack(t);
    return Got::kFailed;
  }
  const bool meta = t->status == 0xFF;
  // A meta event's type is stored as its first data byte, so a tempo event of length 3 has a count
  // of 4.
  const uint64_t total = uint64_t{len} + (meta ? 1 : 0);
  // The type byte has already been read from the chunk, so it is added to both sides of the
  // comparison.
  if (total > Chunk_ToEnd(&t->chunk) + (meta ? 1U : 0U)) {
    EndTrack(t);
    return Got::kFailed;
  }
  if (total > kMidiMaxEventBytes) {
    // Too long for an event's byte count: passed over whole.
    Chunk_SeekCur(&t->chunk, len);
    return Got::kSkipped;
  }
  if (!MidiEvent_SetupData(e, static_cast<uint32_t>(total))) {
    EndTrack(t);
    return Got::kFailed;
  }
  auto* d = const_cast<uint8_t*>(e->data);
  uint32_t at = 0;
  if (meta) d[at++] = t->metaType;
  if (len != 0 && !Chunk_ReadPacked(&t->chunk, d + at, len)) {
    EndTrack(t);
    return Got::kFailed;
  }
  e->count = static_cast<uint16_t>(total);
  return Got::kEvent;
}

// Format 1 tracks run in parallel, so the earliest pending event of them all is chosen. In the
// other formats the tracks are played one after another, starting from the current one.
void SetupNextEvent(MidiReader* r) {
  uint32_t tick = 0;
  if (r->format == 1) {
    r->nextTrack = -1;
    for (unsigned i = 0; i < r->numTracks; ++i) {
      // The strict comparison lets the lower track win a tie, so a tempo change in track 0 comes
      // before notes at the same tick in later tracks.
      if (MidiTrack_GetTrackTime(&r->tracks[i], &tick) && (r->nextTrack < 0 || tick < r->nextTick)) {
        r->nextTrack = static_cast<int>(i);
        r->nextTick = tick;
      }
    }
    return;
  }
  int i = r->nextTrack < 0 ? 0 : r->nextTrack;
  uint32_t carry = 0;
  for (; i < r->numTracks; ++i) {
    // Only an untouched track takes the carry; one already begun would have its tick overwritten.
    // If track 0 ends at tick 960, an event with delta 0 in track 1 falls at 960.
    MidiTrack* t = &r->tracks[i];
    // A following track of a format 2 file starts where the last one ended.
    if (r->format == 2 && !t->valid && t->tick == 0 && Chunk_FromStart(&t->chunk) == 0) t->tick = carry;
    if (MidiTrack_GetTrackTime(t, &tick)) {
      r->nextTrack = i;
      r->nextTick = tick;
      return;
    }
    carry = t->tick;
  }
  r->nextTrack = -1;
}

void ResetTempo(MidiReader* r) {
  r->tempo = kMidiDefaultTempo;
  r->timePerTick = TimePerTick(r->tempo, r->division);
  r->changeTick = 0;
  r->changeTime = 0;
}

// The length of one track from its start under the shared tempo map.
uint32_t MidiTrack_GetDuration(const MidiTrack* src, uint16_t division, uint32_t* tempo, uint32_t* tpt,
                               int64_t* mapTime, int64_t* mapTick) {
  // Seeking and reading on a copy keeps the track's own cursor where playback left it.
  Chunk c = src->chunk;
  Chunk_SeekSet(&c, 0);
  uint32_t tick = 0;
  uint8_t running = 0;
  while (Chunk_ToEnd(&c) > 0) {
    uint32_t delta = 0, len = 0;
    uint8_t status = 0, type = 0;
    if (!Chunk_ReadVar4(&c, &delta) || !Chunk_ReadByte(&c, &status)) break;
    tick = AddTicks(tick, delta);
    if (status & 0x80) {
      if (status < 0xF0) running = status;
    } else {
      if (running == 0) break;
      status = running;
      Chunk_SeekCur(&c, -1);
    }
    if (status == 0xFF && !Chunk_ReadByte(&c, &type)) break;
    if (!EventLength(&c, status, &len)) break;
    if (status == 0xFF && type == kMetaEndOfTrack) break;
    if (status == 0xFF && type == kMetaTempo) {
      uint8_t b[3];
      // A tempo event of another length ends the track here, as it does in MidiReader_ReadEvent.
      if (len != 3 || !Chunk_ReadPacked(&c, b, 3)) break;
      *mapTime += Scale(static_cast<int64_t>(tick) - *mapTick, *tpt);
      *mapTick = tick;
      *tempo = uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2];
      *tpt = TimePerTick(*tempo, division);
      continue;
    }
    if (!Chunk_SeekCur(&c, len)) break;
  }
  return tick;
}

void MidiReader_MeasureDuration(MidiReader* r) {
  uint32_t tempo = kMidiDefaultTempo;
  uint32_t tpt = TimePerTick(tempo, r->division);
  int64_t mapTime = 0, mapTick = 0, best = 0, sum = 0;
  for (unsigned i = 0; i < r->numTracks; ++i) {
    if (!r->tracks[i].used) continue;
    // Format 2 tracks are measured from zero and their lengths added up; the tempo itself carries
    // over from track to track.
    if (r->format == 2) {
      mapTime = 0;
      mapTick = 0;
    }
    const uint32_t len = MidiTrack_GetDuration(&r->tracks[i], r->division, &tempo, &tpt, &mapTime, &mapTick);
    const int64_t end = mapTime + Scale(static_cast<int64_t>(len) - mapTick, tpt);
    if (r->format == 2)
      sum += end;
    else if (len >= mapTick && end > best)
      best = end;
  }
  const int64_t d = r->format == 2 ? sum : best;
  r->duration = d <= 0 ? 0 : (d > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<uint32_t>(d));
}

}  // namespace

// Needed before the first MidiEvent_SetupData, which looks at temp. Since data can point into the
// event's own inline_, a plain copy of the struct would still point into the original.
void MidiEvent_Construct(MidiEvent* e) {
  e->status = 0;
  e->data = e->inline_;
  e->count = 0;
  e->temp = nullptr;
  e->tempSize = 0;
}

int MidiEvent_SetupData(MidiEvent* e, uint32_t n) {
  if (n <= kMidiInlineBytes) {
    e->data = e->inline_;
    return 1;
  }
  // A scratch block is kept between events and reused while it is large enough, even if short
  // events came in between.
  if (e->temp != nullptr && e->tempSize >= n) {
    e->data = e->temp;
    return 1;
  }
  if (e->temp != nullptr) mQ_FreeTemp(e->tempSize);
  e->temp = nullptr;
  e->tempSize = 0;
  // Points data back at inline_ first, so that it is still valid if the allocation fails.
  e->data = e->inline_;
  auto* p = static_cast<uint8_t*>(mQ_AllocTemp(n));
  if (p == nullptr) return 0;
  e->temp = p;
  e->tempSize = n;
  e->data = p;
  return 1;
}

void MidiEvent_Destruct(MidiEvent* e) {
  if (e->temp != nullptr) mQ_FreeTemp(e->tempSize);
  e->temp = nullptr;
  e->tempSize = 0;
  e->data = e->inline_;
}

void MidiReader_Construct(MidiReader* r) {
  std::memset(r, 0, sizeof *r);
  // Zeroed memory alone would not do: nextTrack 0 would mean an event pending in track 0, and
  // division 0 would break TimePerTick.
  r->tempo = kMidiDefaultTempo;
  r->division = 1;
  r->timePerTick = TimePerTick(r->tempo, r->division);
  r->nextTrack = -1;
}

int MidiReader_OpenMemory(MidiReader* r, BytePtr p, uint32_t size) {
  if (size < 5 || BytePtrAddr(p, size) == nullptr) return 0;
  Chunk file;
  if (std::memcmp(BytePtrAddr(p, 4), "RIFF", 4) == 0) {
    Chunk riff;
    uint8_t form[4];
    if (!LittleEndianChunk_OpenMemory(&riff, p, size) || !Chunk_ReadType(&riff, form) ||
        std::memcmp(form, "RMID", 4) != 0)
      return 0;
    for (;;) {
      Chunk sub;
      if (!LittleEndianChunk_Descend(&riff, &sub)) return 0;
      if (Chunk_TypeIs(&sub, "data")) {
        Chunk_SetupMemory(&file, sub.start, sub.length);
        break;
      }
      Chunk_Ascend(&riff, &sub);
      // RIFF pads sub-chunks to an even size. After the 4-byte form type, an 8-byte header and 5
      // data bytes the offset is 17, so one pad byte is skipped.
      if ((Chunk_FromStart(&riff) & 1U) != 0) Chunk_SeekCur(&riff, 1);
    }
  } else {
    Chunk_SetupMemory(&file, p, size);
  }
  return MidiReader_OpenChunk(r, &file);
}

// The header is checked before r is touched, so a bad header leaves the reader as it was. If a
// track chunk is missing later, nextTrack is still -1 and the reader counts as done.
int MidiReader_OpenChunk(MidiReader* r, Chunk* c) {
  Chunk hd;
  uint16_t format = 0, tracks = 0, division = 0;
  if (!BigEndianChunk_Descend(c, &hd) || !Chunk_TypeIs(&hd, "MThd") || !BigEndianChunk_Read_WORD(&hd, &format) ||
      !BigEndianChunk_Read_WORD(&hd, &tracks) || !BigEndianChunk_Read_WORD(&hd, &division))
    return 0;
  if (tracks == 0 || tracks > kMidiMaxTracks || division == 0) return 0;
  Chunk_Ascend(c, &hd);
  MidiReader_Construct(r);
  r->format = format;
  r->numTracks = tracks;
  r->division = division;
  r->timePerTick = TimePerTick(r->tempo, r->division);
  for (unsigned i = 0; i < tracks; ++i) {
    Chunk tr;
    if (!BigEndianChunk_Descend(c, &tr)) return 0;
    // A chunk of another type still takes up a slot and counts towards numTracks, but with used at
    // 0 it yields no events.
    if (Chunk_TypeIs(&tr, "MTrk")) {
      r->tracks[i].chunk = tr;
      r->tracks[i].used = 1;
    }
    Chunk_Ascend(c, &tr);
  }
  r->duration = 0;
  MidiReader_Rewind(r);
  return 1;
}

void MidiReader_Rewind(MidiReader* r) {
  for (unsigned i = 0; i < r->numTracks; ++i) {
    MidiTrack* t = &r->tracks[i];
    Chunk_SeekSet(&t->chunk, 0);
    t->tick = 0;
    t->status = t->metaType = t->running = t->valid = 0;
  }
  ResetTempo(r);
  r->nextTrack = -1;
  r->nextTick = 0;
  // Must come last, as it parses the first events from the state reset above.
  SetupNextEvent(r);
}

int MidiReader_GetNextEventTime(MidiReader* r, uint32_t* tick) {
  if (r->nextTrack < 0) return 0;
  *tick = r->nextTick;
  return 1;
}

int MidiReader_ReadEvent(MidiReader* r, MidiEvent* e) {
  while (r->nextTrack >= 0) {
    MidiTrack* t = &r->tracks[r->nextTrack];
    const uint32_t tick = r->nextTick;
    const Got got = MidiTrack_GetEvent(t, e);
    if (got == Got::kFailed) {
      r->nextTrack = -1;
      return 0;
    }
    if (got == Got::kEvent && e->status == 0xFF && e->data[0] == kMetaTempo) {
      // One type byte and three tempo bytes are expected; otherwise this track ends and reading
      // goes on with the others.
      if (e->count != 4) {
        EndTrack(t);
        SetupNextEvent(r);
        continue;
      }
      // The time of the change must be computed under the old tempo. At division 480, going from
      // 480000 to 960000 at tick 480 sets changeTime to 4800; tick 720 is then 4800 + 240 * 20 =
      // 9600.
      r->changeTime = MidiReader_TicksToTime(r, tick);
      r->changeTick = tick;
      r->tempo = uint32_t{e->data[1]} << 16 | uint32_t{e->data[2]} << 8 | e->data[3];
      r->timePerTick = TimePerTick(r->tempo, r->division);
    }
    SetupNextEvent(r);
    if (got == Got::kEvent) return 1;
  }
  return 0;
}

// Exact for ticks from the last tempo change on. Earlier ones are extrapolated backwards at the
// current tempo, and a negative result becomes 0.
uint32_t MidiReader_TicksToTime(const MidiReader* r, uint32_t tick) {
  const int64_t t = int64_t{r->changeTime} + Scale(static_cast<int64_t>(tick) - r->changeTick, r->timePerTick);
  return t < 0 ? 0 : static_cast<uint32_t>(t);
}

uint32_t MidiReader_GetPosition(const MidiReader* r) { return MidiReader_TicksToTime(r, r->nextTick); }

uint32_t MidiReader_GetDuration(MidiReader* r) {
  // 0 stands for not yet measured, so a piece of zero length is measured again on each call.
  if (r->duration == 0) MidiReader_MeasureDuration(r);
  return r->duration;
}

int MidiReader_IsDone(const MidiReader* r) { return r->nextTrack < 0 ? 1 : 0; }

// No memory is released: the tracks stay in place, and MidiReader_Rewind would start them again.
void MidiReader_Close(MidiReader* r) { r->nextTrack = -1; }
void MidiReader_Destruct(MidiReader* r) { r->nextTrack = -1; }

}  // namespace chimora
