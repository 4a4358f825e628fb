/*
 * Parses a SMAF image in place and answers questions about its timing and waves. Opening checks
 * the CRC, then walks the chunks and files each accepted track in a slot of SmafFile, linked
 * newest first. The chunks kept there are cursors into the caller's image, which must outlive
 * their use. Playback moves the sequence cursors through the two time readers, while the duration
 * scans and the wave lookup work on copies. Waves and the duration are worked out on demand and
 * cached in the file.
 */
#include "chimora/engine/smaf_file.h"

#include <cstring>

#include "chimora/engine/mq_temp.h"

namespace chimora {

namespace {

constexpr uint32_t kBitsByIndex[4] = {4, 8, 12, 16};
constexpr uint32_t kRateByIndex[5] = {4000, 8000, 11025, 22050, 44100};

bool TagIs(const Chunk* c, const char* tag, unsigned n) { return std::memcmp(Chunk_TypeStr(c), tag, n) == 0; }

int ReadBe32(Chunk* c, int32_t* v) { return BigEndianChunk_Read_LONG(c, v); }

// Skips past the next ','; 0 when there is none.
int SkipItem(Chunk* c) {
  uint8_t b = 0;
  while (Chunk_ReadByte(c, &b))
    if (b == ',') return 1;
  return 0;
}

// Reads items made of a two-byte tag, ':', a value and ','. The value is read before the comma is
// looked for, because a binary value may itself contain a ',' byte.
void SeekPhraseInfo_Read(SeekPhraseInfo* info, SmafFile* f, Chunk* c, uint8_t sequenceType) {
  while (Chunk_ToEnd(c) > 2) {
    uint8_t tag[2], colon = 0;
    if (!Chunk_ReadPacked(c, tag, 2) || !Chunk_ReadByte(c, &colon) || colon != ':') return;
    const bool bytes = sequenceType == 1;
    if (tag[0] == 's' && (tag[1] == 't' || tag[1] == 'p')) {
      int32_t v = 0;
      uint8_t b = 0;
      // Sequence type 1 stores one byte, the others a big-endian 32-bit number. The form not read
      // stays 0, so a type 1 track has a stop of 0 and FileSubChunks leaves its sequence uncut.
      if (bytes ? !Chunk_ReadByte(c, &b) : !ReadBe32(c, &v)) return;
      if (tag[1] == 't') {
        info->start = v;
        info->startByte = b;
      } else {
        info->stop = v;
        info->stopByte = b;
      }
    } else if (tag[0] == 'P') {
      int32_t start = 0, stop = 0;
      if (!ReadBe32(c, &start) || !ReadBe32(c, &stop)) return;
      // P items are all counted, but there is room for one entry: the first in the file is kept,
      // and only the track that holds it gets a phrases pointer.
      if (f->phraseCount++ == 0) {
        f->phrase = PhraseEntry{nullptr, static_cast<char>(tag[1]), start, stop};
        info->phrases = &f->phrase;
      }
    } else if (tag[0] == 'S' && bytes) {
      // The name is measured first and read after a seek back, so one that does not fit is left
      // out whole. The 16-byte pool is shared by the file's tracks and holds the closing zeros
      // too: a single 15-letter name fills it.
      const uint32_t at = Chunk_FromStart(c);
      uint32_t len = 0;
      uint8_t b = 0;
      while (Chunk_ReadByte(c, &b) && b != ',') ++len;
      Chunk_SeekSet(c, at);
      if (len > 0 && f->namesUsed + len + 1 <= kSmafNamePool) {
        char* name = f->names + f->namesUsed;
        Chunk_ReadPacked(c, name, len);
        name[len] = 0;
        f->namesUsed += len + 1;
        info->name = name;
      }
    }
    if (!SkipItem(c)) return;
  }
}

void FileSubChunks(SmafFile* f, SmafTrack* t, Chunk* body, bool audio) {
  Chunk sub;
  while (BigEndianChunk_Descend(body, &sub)) {
    if (TagIs(&sub, audio ? "Atsu" : "Mtsu", 4))
      t->setupData = sub;
    else if (TagIs(&sub, audio ? "Atsq" : "Mtsq", 4))
      t->sequenceData = sub;
    else if (TagIs(&sub, audio ? "AspI" : "MspI", 4))
      SeekPhraseInfo_Read(&t->seekPhrase, f, &sub, t->sequenceType);
    else if (!audio && TagIs(&sub, "Mtsp", 4))
      t->streamWaves = sub;
    Chunk_Ascend(body, &sub);
  }
  // This waits for the end of the loop because the seek info may come before the sequence chunk.
  // The stop only shortens: 500 cuts an 800-byte sequence to 500 and leaves a 300-byte one alone.
  if (t->seekPhrase.stop > 0 && static_cast<uint32_t>(t->seekPhrase.stop) < Chunk_Length(&t->sequenceData))
    Chunk_SetLength(&t->sequenceData, static_cast<uint32_t>(t->seekPhrase.stop));
}

// Fills the next free slot without claiming it. The caller raises trackCount once the track is
// accepted, so the slot of a refused track is overwritten by the next one. The chunk is copied
// with its read position, which is already past the header bytes.
SmafTrack* NewTrack(SmafFile* f, const Chunk* c, uint8_t kind, uint8_t seqType, uint8_t durBase, uint8_t gateBase) {
  SmafTrack* t = &f->slots[f->trackCount];
  *t = SmafTrack{};
  t->trackChunk = *c;
  t->kind = kind;
  t->number = Chunk_TypeStr(c)[3];
  t->sequenceType = seqType;
  t->durationBase = GetTimeScale(durBase);
  t->gateBase = GetTimeScale(gateBase);
  return t;
}

// The first header byte picks the format, 0 for MA-2 or 2 for MA-3, and with it whether 2 or 16
// status bytes follow. MA-2 tracks are renumbered 0, 1, 2 and so on in file order, because the
// player derives a track's four channels from 4 * number.
void AddMusicTrack(SmafFile* f, Chunk* c) {
  uint8_t h[4];
  if (!Chunk_ReadPacked(c, h, 4) || (h[0] != 0 && h[0] != 2) || f->trackCount >= static_cast<int32_t>(kSmafMaxTracks))
    return;
  SmafTrack* t = NewTrack(f, c, h[0] == 0 ? kSmafMa2Score : kSmafMa3Score, h[1], h[2], h[3]);
  if (!Chunk_ReadPacked(c, t->channelStatus, h[0] == 0 ? 2 : 16)) return;
  FileSubChunks(f, t, c, false);
  if (h[0] == 0)
    t->number = static_cast<uint8_t>(f->ma2TrackCount++);
  else
    ++f->ma3TrackCount;
  ++f->trackCount;
  t->next = f->tracks;
  f->tracks = t;
}

// The WAVE format of an audio track's wave type; 0 when refused.
int SetupFormat(WaveFormat* w, uint8_t t0, uint8_t t1) {
  // t0 holds stereo in bit 7, the format in bits 4 to 6 and the rate index in bits 0 to 3; t1
  // holds the depth index in its high half. So 0x11 with 0x00 gives mono 4-bit ADPCM at 8000 Hz
  // and 4000 bytes a second.
  const unsigned format = (t0 >> 4) & 7, rate = t0 & 15, depth = t1 >> 4;
  if (format > 1 || rate > 4 || depth > 3) return 0;
  w->channels = (t0 & 0x80) ? 2 : 1;
  w->rate = kRateByIndex[rate];
  w->bits = static_cast<uint16_t>(kBitsByIndex[depth]);
  if (format == 0) {
    w->tag = kWaveTagPcm;
    w->blockAlign = static_cast<uint16_t>(w->channels * w->bits / 8);
    w->byteRate = w->rate * w->blockAlign;
  } else {
    w->tag = kWaveTagYamahaAdpcm;
    w->blockAlign = 1;
    w->byteRate = w->rate / 2;
  }
  return 1;
}

void AddAudioTrack(SmafFile* f, Chunk* c) {
  uint8_t h[6];
  if (!Chunk_ReadPacked(c, h, 6) || h[0] != 0 || f->trackCount >= static_cast<int32_t>(kSmafMaxTracks)) return;
  SmafTrack* t = NewTrack(f, c, kSmafAudio, h[1], h[4], h[5]);
  if (!SetupFormat(&t->format, h[2], h[3])) return;
  // SmafTrack_FindWave starts its own walk here, at the first subchunk past the six header bytes.
  t->subChunkStart = static_cast<int32_t>(Chunk_FromStart(c));
  FileSubChunks(f, t, c, true);
  ++f->audioTrackCount;
  ++f->trackCount;
  t->next = f->tracks;
  f->tracks = t;
}

// A scan of a copy of the sequence: its end and its first note, in ticks
// (first -1 without a note).
void ScanMA3(Chunk c, int64_t* end, int64_t* first) {
  int64_t ticks = 0;
  *first = -1;
  while (Chunk_ToEnd(&c) > 0) {
    uint32_t delta = 0, gate = 0, len = 0;
    uint8_t s = 0, b = 0;
    if (!Chunk_ReadVar4(&c, &delta)) break;
    // Added before the status is checked, so the wait ahead of the event that ends the scan still
    // counts towards the length.
    ticks += delta;
    if (!Chunk_ReadByte(&c, &s) || (s & 0x80) == 0) break;
    bool ok = true;
    switch (s & 0xF0) {
      case 0x80:
      case 0x90:
        // An 8n note has one byte before its gate time; a 9n note has two, the second being its
        // velocity.
        ok = Chunk_SeekCur(&c, (s & 0xF0) == 0x80 ? 1 : 2) && Chunk_ReadVar4(&c, &gate);
        if (ok && *first < 0) *first = ticks;
        break;
      case 0xA0:
      case 0xB0:
      case 0xE0:
        ok = Chunk_SeekCur(&c, 2);
        break;
      case 0xC0:
      case 0xD0:
        ok = Chunk_SeekCur(&c, 1);
        break;
      default:
        if (s == 0xF0) {
          ok = Chunk_ReadVar4(&c, &len) && Chunk_SeekCur(&c, len);
        } else if (s == 0xFF) {
          if (!Chunk_ReadByte(&c, &b) || b == 0x2F || b != 0x00) ok = false;  // FF 2F 00 ends the scan
        }
        break;
    }
    if (!ok) break;
  }
  *end = ticks;
}

// Four zero bytes close MA-2 data. The length is tested before the bytes are looked at, so the
// last few bytes of a chunk are never read past its end.
bool AtMA2End(const Chunk* c) {
  const uint8_t* b = BytePtrAddr(Chunk_Ptr(c), 4);
  return Chunk_ToEnd(c) >= 4 && b != nullptr && b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0;
}

void ScanMA2(Chunk c, int64_t* end, int64_t* first) {
  int64_t ticks = 0;
  *first = -1;
  while (Chunk_ToEnd(&c) > 0 && !AtMA2End(&c)) {
    uint32_t delta = 0, gate = 0;
    uint8_t b0 = 0, x = 0;
    if (!Chunk_ReadVar2(&c, &delta)) break;
    ticks += delta;
    if (!Chunk_ReadByte(&c, &b0)) break;
    if (b0 == 0x00) {
      // Bits 4 and 5 of x give the form: 3 takes one more data byte, while the short forms carry
      // their value in x itself.
      if (!Chunk_ReadByte(&c, &x) || (((x >> 4) & 3) == 3 && !Chunk_SeekCur(&c, 1))) break;
    } else if (b0 == 0xFF) {
      if (!Chunk_ReadByte(&c, &x)) break;
      if (x != 0xF0) continue;
      uint8_t len = 0;
      if (!Chunk_ReadByte(&c, &len) || len == 0) break;
      const uint8_t* body = BytePtrAddr(Chunk_Ptr(&c), len);
      if (body == nullptr || len > Chunk_ToEnd(&c) || body[len - 1] != 0xF7) break;
      // The exclusive that starts a note: 43 03 90 Cn dd (dd >= 16).
      if (len == 6 && body[0] == 0x43 && body[1] == 0x03 && body[2] == 0x90 && (body[3] & 0xF0) == 0xC0 &&
          body[4] >= 16 && *first < 0)
        *first = ticks;
      Chunk_SeekCur(&c, len);
    } else {
      if (!Chunk_ReadVar2(&c, &gate) || gate == 0) break;
      if (*first < 0) *first = ticks;
    }
  }
  *end = ticks;
}

}  // namespace

// A table-driven CRC, high bit first, that starts at 0xFFFF and is inverted at the end. A table
// entry is one byte run through eight shifts: entry 1 reaches 0x8000 after seven of them, and the
// eighth turns it into 0x1021.
uint16_t SmafCrc16(const uint8_t* data, uint32_t n) {
  uint16_t table[256];
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t r = static_cast<uint16_t>(i << 8);
    for (int k = 0; k < 8; ++k) r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ 0x1021 : r << 1);
    table[i] = r;
  }
  uint16_t crc = 0xFFFF;
  for (uint32_t i = 0; i < n; ++i) crc = static_cast<uint16_t>((crc << 8) ^ table[((crc >> 8) ^ data[i]) & 0xFF]);
  return static_cast<uint16_t>(~crc);
}

int CSmafSynth_CheckCRC(const Chunk* c) {
  if (Chunk_Length(c) < 2) return 0;
  // The sum covers the 8-byte chunk header as well. With 100 bytes of data n is 108: the first 106
  // bytes are summed and the last two hold the expected value, high byte first.
  const uint32_t n = 8 + Chunk_Length(c);
  const uint8_t* all = BytePtrAddr(c->start - 8, n);
  if (all == nullptr) return 0;
  const uint16_t want = static_cast<uint16_t>(all[n - 2] << 8 | all[n - 1]);
  return SmafCrc16(all, n - 2) == want ? 1 : 0;
}

int SmafFile_Open(SmafFile* f, BytePtr p, uint32_t size) {
  std::memset(f, 0, sizeof *f);
  Chunk file;
  if (!BigEndianChunk_OpenMemory(&file, p, size) || !Chunk_TypeIs(&file, "MMMD") || !CSmafSynth_CheckCRC(&file)) return 0;
  Chunk body = file;
  // Keeps the two CRC bytes out of the chunk walk.
  Chunk_SetLength(&body, Chunk_Length(&file) - 2);
  Chunk sub;
  uint8_t info[5];
  if (!BigEndianChunk_Descend(&body, &sub) || !Chunk_TypeIs(&sub, "CNTI") || !Chunk_ReadPacked(&sub, info, 5)) return 0;
  Chunk_Ascend(&body, &sub);
  while (Chunk_ToEnd(&body) >= 2 && BigEndianChunk_Descend(&body, &sub)) {
    // The track is parsed through a copy, so Chunk_Ascend gets sub as the descent left it, however
    // far the parser has read.
    Chunk track = sub;
    if (TagIs(&sub, "MTR", 3))
      AddMusicTrack(f, &track);
    else if (TagIs(&sub, "ATR", 3))
      AddAudioTrack(f, &track);
    Chunk_Ascend(&body, &sub);
  }
  // Four tracks of four channels each use up the 16 channels.
  if (f->ma2TrackCount > static_cast<int32_t>(kSmafMaxMa2Tracks)) return 0;
  for (SmafTrack* t = f->tracks; t != nullptr; t = t->next) SmafTrack_Rewind(t);
  return 1;
}

void SmafTrack_Rewind(SmafTrack* t) {
  Chunk_SeekSet(&t->setupData, 0);
  Chunk_SeekSet(&t->sequenceData, 0);
  t->ticks = 0;
  t->done = 0;
  t->timeValid = 0;
}

namespace {
// Tick sums stop at the largest count rather than wrap.
int32_t AddTicks(int32_t ticks, uint32_t delta) {
  const int64_t sum = int64_t{ticks} + delta;
  return sum > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(sum);
}
}  // namespace

// Moves past one delta and leaves the cursor on the event's first byte. The event must be read
// before the next call, or that byte would be taken for a delta; timeValid marks the state in
// between.
int SmafTrack_UpdateMA2Time(SmafTrack* t) {
  uint32_t delta = 0;
  if (Chunk_ToEnd(&t->sequenceData) == 0 || AtMA2End(&t->sequenceData) || !Chunk_ReadVar2(&t->sequenceData, &delta)) {
    t->done = 1;
    return 0;
  }
  t->ticks = AddTicks(t->ticks, delta);
  t->timeValid = 1;
  return 1;
}

int SmafTrack_UpdateMA3Time(SmafTrack* t) {
  uint32_t delta = 0;
  if (Chunk_ToEnd(&t->sequenceData) == 0 || !Chunk_ReadVar4(&t->sequenceData, &delta)) {
    t->done = 1;
    return 0;
  }
  t->ticks = AddTicks(t->ticks, delta);
  t->timeValid = 1;
  return 1;
}

// Ends and first notes are compared in milliseconds, as tracks may differ in tick length. At 4 ms
// a tick, an end at 1000 and a first note at 50 give 4000 - 200 = 3800 ms, returned as 38000. A
// piece that measures 0 is scanned again on the next call.
uint32_t SmafFile_GetDuration(SmafFile* f) {
  if (f->duration == 0) {
    int64_t latest = 0, earliest = -1;
    for (SmafTrack* t = f->tracks; t != nullptr; t = t->next) {
      Chunk seq = t->sequenceData;
      Chunk_SeekSet(&seq, 0);
      int64_t end = 0, first = -1;
      if (t->kind == kSmafMa3Score)
        ScanMA3(seq, &end, &first);
      else
        ScanMA2(seq, &end, &first);
      end *= t->durationBase;
      if (end > latest) latest = end;
      if (first >= 0 && (earliest < 0 || first * t->durationBase < earliest)) earliest = first * t->durationBase;
    }
    const int64_t d = latest - (earliest < 0 ? 0 : earliest);
    // The cap keeps the product with 10 inside 32 bits: 0x7FFFFFF * 10 is 1342177270.
    f->duration = d < 0 ? 0 : (d > 0x7FFFFFF ? 0x7FFFFFF : static_cast<int32_t>(d));
  }
  return static_cast<uint32_t>(f->duration) * 10U;
}

// Looks in the cache by track kind and wave id, then walks the chunk that holds the track's waves
// and stores what it finds. The pointer returned leads into the file's cache and holds until the
// file is opened again. The answer is null for an uncached wave when the cache is full, for MA-2
// score tracks and for an id not present.
const SmafWave* SmafTrack_FindWave(SmafFile* f, const SmafTrack* t, uint8_t id) {
  for (uint32_t i = 0; i < f->waveCount; ++i)
    if (f->waves[i].kind == t->kind && f->waves[i].id == id) return &f->waves[i];
  if (f->waveCount >= kSmafWaveCache) return nullptr;
  SmafWave w{};
  w.kind = t->kind;
  w.id = id;
  Chunk parent;
  const char* tag;
  if (t->kind == kSmafMa3Score) {
    parent = t->streamWaves;
    tag = "Mwa";
  } else if (t->kind == kSmafAudio) {
    parent = t->trackChunk;
    Chunk_SeekSet(&parent, static_cast<uint32_t>(t->subChunkStart));
    tag = "Awa";
  } else {
    return nullptr;
  }
  Chunk_SeekSet(&parent, t->kind == kSmafAudio ? static_cast<uint32_t>(t->subChunkStart) : 0);
  Chunk sub;
  while (BigEndianChunk_Descend(&parent, &sub)) {
    // The last byte of the chunk ID is the wave's number in binary, not a letter.
    if (TagIs(&sub, tag, 3) && Chunk_TypeStr(&sub)[3] == id) {
      if (t->kind == kSmafAudio) {
        w.format = t->format;
        w.twosComplement = 1;
      } else {
        uint8_t h[3];
        if (!Chunk_ReadPacked(&sub, h, 3)) return nullptr;
        const unsigned format = (h[0] >> 4) & 7, depth = h[0] & 15;
        if (format > 2 || depth > 3) return nullptr;
        w.format.channels = (h[0] & 0x80) ? 2 : 1;
        w.format.bits = static_cast<uint16_t>(kBitsByIndex[depth]);
        // The rate is stored in Hz, high byte first: 0x1F, 0x40 is 8000.
        w.format.rate = static_cast<uint32_t>(h[1] << 8 | h[2]);
        w.format.tag = format == 2 ? kWaveTagYamahaAdpcm : kWaveTagPcm;
        w.format.blockAlign = static_cast<uint16_t>(w.format.channels * w.format.bits / 8);
        w.format.byteRate = w.format.rate * w.format.channels * w.format.bits / 8;
        w.twosComplement = format == 0 ? 1 : 0;
      }
      // Taken after the header read, so a stream wave's data and length leave out its three header
      // bytes.
      w.data = Chunk_Ptr(&sub);
      w.length = Chunk_ToEnd(&sub);
      f->waves[f->waveCount] = w;
      return &f->waves[f->waveCount++];
    }
    Chunk_Ascend(&parent, &sub);
  }
  return nullptr;
}

}  // namespace chimora
