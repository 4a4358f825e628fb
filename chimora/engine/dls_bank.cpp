/*
 * Indexes a DLS bank held in paged memory and finds the region, wave and articulation for a bank,
 * program and key. Opening walks the instruments twice: first to collect and sort them, then to
 * gather each one's regions into one shared table. The index holds offsets and chunk positions
 * rather than copies, so the page must stay mapped while the bank or a sound taken from it is in
 * use. A lookup finds bank, program and region by binary search, which depends on the sort orders
 * made at open, then reads the details from the chunks again.
 */
#include "chimora/engine/dls_bank.h"

#include <cstring>

namespace chimora {

namespace {

// Indexed by program: 30 gives 29. An entry equal to its own index, such as 0 or 29, means there
// is no substitute, and DLS_GetSound then makes no second try.
constexpr uint8_t kMelodicSubstitute[128] = {
    0,   0,   0,   0,   0,   0,   0,   0,   11,  11,  11,  11,  11,  11,  11,  11,  16,  16,  16,  16,  16,  16,
    16,  16,  27,  27,  27,  27,  27,  29,  29,  27,  33,  33,  33,  33,  33,  33,  33,  33,  40,  40,  40,  40,
    48,  11,  11,  114, 48,  48,  48,  48,  89,  89,  89,  114, 56,  56,  56,  56,  56,  56,  56,  56,  66,  66,
    66,  66,  66,  66,  66,  66,  73,  73,  73,  73,  73,  73,  73,  73,  81,  81,  81,  81,  81,  81,  81,  81,
    89,  89,  89,  89,  89,  89,  89,  89,  89,  89,  11,  89,  89,  89,  89,  89,  27,  27,  27,  27,  11,  16,
    40,  66,  114, 114, 114, 114, 114, 114, 114, 119, 120, 121, 122, 123, 124, 125, 126, 127};

// Keys 30 to 81.
constexpr uint8_t kDrumSubstitute[52] = {75, 40, 75, 36, 75, 36, 36, 75, 40, 54, 40, 45, 42, 45, 42, 45, 46, 45,
                                         50, 49, 50, 51, 51, 51, 54, 46, 75, 49, 46, 51, 62, 64, 62, 64, 64, 62,
                                         64, 75, 75, 70, 70, 42, 46, 70, 46, 75, 75, 75, 62, 64, 42, 46};

// Compares the list type in place, through start, so the chunk's position does not move. A list
// shorter than 4 bytes has no type and never matches.
bool ListOf(const Chunk* c, const char* type) {
  if (!Chunk_TypeIs(c, "LIST") || Chunk_Length(c) < 4) return false;
  const uint8_t* t = BytePtrAddr(c->start, 4);
  return t != nullptr && std::memcmp(t, type, 4) == 0;
}

// Descends into the next child of parent; 0 when none fits.
int Next(Chunk* parent, Chunk* child) { return BigEndianChunk_Descend(parent, child); }
// Past the child, on to the next even offset.
void Past(Chunk* parent, const Chunk* child) {
  // Parity is that of the offset in the parent's data: after a child that ends at 13, the next
  // header is looked for at 14. Without the step, an odd-sized chunk would throw off those after
  // it.
  Chunk_Ascend(parent, child);
  if (Chunk_FromStart(parent) & 1U) Chunk_SeekCur(parent, 1);
}

int U16(Chunk* c, uint16_t* v) { return BigEndianChunk_Read_WORD(c, v); }
int U32(Chunk* c, uint32_t* v) { return BigEndianChunk_Read_DWORD(c, v); }

// Sort record used while opening. The offset is where the instrument's list header starts in the
// "lins" data; regions is the count its header claims, later checked against the regions found.
struct InstKey {
  uint32_t bank;
  int8_t program;
  uint32_t offset;
  uint32_t regions;
};

// Melodic before drum, then bank number, then program. DLS_OpenChunk makes bank entries from runs
// of equal neighbours, and FindBank expects the drum banks after the melodic ones, so both lean on
// this order. Programs compare as signed, as in search_sint8.
bool Before(const InstKey& a, const InstKey& b) {
  const uint32_t da = a.bank & kDlsDrumBank, db = b.bank & kDlsDrumBank;
  if (da != db) return da < db;
  if ((a.bank & 0xFFFF) != (b.bank & 0xFFFF)) return (a.bank & 0xFFFF) < (b.bank & 0xFFFF);
  return a.program < b.program;
}

// Shell sort with the gaps 1, 4, 13, ...
void Sort(InstKey* a, uint32_t n) {
  // For n = 88 the gap climbs 1, 4, 13, 40 and stops, as 40 is not below 29; the passes then use
  // 40, 13, 4 and 1.
  uint32_t h = 1;
  while (h < n / 3) h = 3 * h + 1;
  for (; h > 0; h /= 3)
    for (uint32_t i = h; i < n; ++i) {
      const InstKey v = a[i];
      uint32_t j = i;
      // Testing j >= h first also keeps the unsigned j - h from wrapping.
      for (; j >= h && Before(v, a[j - h]); j -= h) a[j] = a[j - h];
      a[j] = v;
    }
}

// The instrument chunk i ("LIST" "ins "), positioned after its type.
bool Instrument(const DlsBank* d, uint32_t i, Chunk* ins) {
  // Seeks in a copy, so the bank stays const and its stored position is not disturbed.
  Chunk lins = d->lins;
  if (!Chunk_SeekSet(&lins, d->instOffsets[i]) || !Next(&lins, ins) || !ListOf(ins, "ins ")) return false;
  return Chunk_SeekSet(ins, 4) != 0;
}

// The first "art1" of a "LIST" "lart" in parent.
void Articulation(Chunk parent, BytePtr* art, uint32_t* count) {
  // The parent came by value, so the caller's position stays put. With no usable "art1" the
  // outputs keep their old values, which GetRegion relies on when it calls this twice.
  Chunk c;
  while (Next(&parent, &c)) {
    if (ListOf(&c, "lart")) {
      Chunk_SeekSet(&c, 4);
      Chunk a;
      while (Next(&c, &a)) {
        uint32_t size = 0, n = 0;
        // The connections start at the size the header states, not at a fixed offset. The product
        // is taken in 64 bits so that a huge n cannot wrap and pass the test against the bytes
        // left.
        if (Chunk_TypeIs(&a, "art1") && U32(&a, &size) && U32(&a, &n) && Chunk_SeekSet(&a, size) &&
            uint64_t{n} * kDlsConnectionBytes <= Chunk_ToEnd(&a)) {
          *art = Chunk_Ptr(&a);
          *count = n;
          return;
        }
        Past(&c, &a);
      }
    }
    Past(&parent, &c);
  }
}

// A header cut short leaves the sound as it was, so hasSample tells whether the sample fields were
// read.
void ReadSample(Chunk* c, DlsSound* s) {
  uint32_t size = 0, loops = 0;
  uint16_t unity = 0, fine = 0;
  uint32_t atten = 0, options = 0;
  if (!U32(c, &size) || !U16(c, &unity) || !U16(c, &fine) || !U32(c, &atten) || !U32(c, &options) || !U32(c, &loops))
    return;
  s->hasSample = 1;
  s->unityNote = unity;
  s->fineTune = static_cast<int16_t>(fine);
  s->attenuation = static_cast<int32_t>(atten);
  s->sampleOptions = options;
  s->hasLoop = 0;
  uint32_t loopSize = 0;
  // The loop records begin at the header's stated size. The loop fields count only when hasLoop is
  // 1, since a failed read can leave some of them set.
  if (loops != 0 && Chunk_SeekSet(c, size) && U32(c, &loopSize) && U32(c, &s->loopType) && U32(c, &s->loopStart) &&
      U32(c, &s->loopLength))
    s->hasLoop = 1;
}

bool FindBank(const DlsBank* d, uint16_t number, bool drum, const DlsBankEntry** out) {
  // Drum banks follow the melodic ones in the array: with one of each, a drum search covers one
  // entry, at index 1.
  const uint32_t from = drum ? d->melodicBanks : 0, n = drum ? d->drumBanks : d->melodicBanks;
  int16_t keys[DLS_MAX_BANKS];
  for (uint32_t i = 0; i < n; ++i) keys[i] = static_cast<int16_t>(d->banks[from + i].bank);
  uint32_t at = 0;
  if (!search_sint16(static_cast<int16_t>(number), keys, n, &at)) return false;
  *out = &d->banks[from + at];
  return true;
}

// The result indexes programs, instOffsets, firstRegion and regionCount alike. A program of 128 or
// more turns negative here just as it did at open, so it still matches.
bool FindInstrument(const DlsBank* d, uint16_t number, bool drum, uint8_t program, uint32_t* inst) {
  const DlsBankEntry* b = nullptr;
  if (!FindBank(d, number, drum, &b)) return false;
  uint32_t at = 0;
  if (!search_sint8(static_cast<int8_t>(program), d->programs + b->first, b->count, &at)) return false;
  *inst = b->first + at;
  return true;
}

// The region of the instrument for the key, read into the sound.
bool GetRegion(const DlsBank* d, uint32_t inst, uint8_t key, DlsSound* s) {
  const DlsRegionEntry* r = d->regions + d->firstRegion[inst];
  const uint32_t n = d->regionCount[inst];
  // n stands for "none". With low keys 0, 36 and 60 and key 40, the search takes index 1, rejects
  // index 2 and ends with 1.
  uint32_t found = n;
  for (uint32_t lo = 0, hi = n; lo < hi;) {  // the last region starting at or below the key
    const uint32_t mid = (lo + hi) / 2;
    if (r[mid].low <= key) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // Just that one region is tried, so a key above its high key finds nothing.
  if (found == n || key > r[found].high) return false;
  Chunk ins, rgn;
  if (!Instrument(d, inst, &ins)) return false;
  Chunk_SeekSet(&ins, 0);
  Chunk base = ins;
  // Offsets count from the instrument's data.
  if (!Chunk_SeekSet(&base, r[found].offset) || !Next(&base, &rgn) || !ListOf(&rgn, "rgn ")) return false;
  // Clears what an earlier failed attempt may have left: a stale hasSample would keep GetWave from
  // reading the wave's own "wsmp".
  std::memset(s, 0, sizeof *s);
  Chunk_SeekSet(&ins, 4);
  // The instrument's articulation goes in first; the region's call then overwrites it if the
  // region has one.
  Articulation(ins, &s->art, &s->artCount);
  Chunk_SeekSet(&rgn, 4);
  Articulation(rgn, &s->art, &s->artCount);
  Chunk c;
  bool header = false, link = false;
  while (Next(&rgn, &c)) {
    if (Chunk_TypeIs(&c, "rgnh")) {
      header = U16(&c, &s->keyLow) && U16(&c, &s->keyHigh) && U16(&c, &s->velLow) && U16(&c, &s->velHigh) &&
               U16(&c, &s->regionOptions) && U16(&c, &s->keyGroup);
    } else if (Chunk_TypeIs(&c, "wsmp")) {
      ReadSample(&c, s);
    } else if (Chunk_TypeIs(&c, "wlnk")) {
      link = U16(&c, &s->linkOptions) && U16(&c, &s->phaseGroup) && U32(&c, &s->channel) && U32(&c, &s->tableIndex);
    }
    Past(&rgn, &c);
  }
  // Both chunks are required: without "rgnh" there are no ranges, without "wlnk" no wave to look
  // up.
  return header && link;
}

// Step 4: the wave the region links to.
bool GetWave(const DlsBank* d, DlsSound* s) {
  if (s->tableIndex >= d->cues) return false;
  Chunk pt = d->ptbl;
  uint32_t size = 0, offset = 0;
  // With a header size of 8, index 3 is read at 8 + 12 = 20. The index is below cues, and the open
  // checked that the whole table fits.
  if (!Chunk_SeekSet(&pt, 0) || !U32(&pt, &size) || !Chunk_SeekSet(&pt, size + 4 * s->tableIndex) || !U32(&pt, &offset))
    return false;
  // Cue offsets count from the pool's first wave, after its list type.
  Chunk pool = d->wvpl, wave;
  if (!Chunk_SeekSet(&pool, 4) || !Chunk_SeekCur(&pool, offset) || !Next(&pool, &wave) || !ListOf(&wave, "wave"))
    return false;
  Chunk_SeekSet(&wave, 4);
  bool fmt = false, data = false;
  Chunk c;
  // A "wsmp" in the region wins over the wave's. When neither has one, the scan runs to the end of
  // the wave and still succeeds with hasSample 0.
  while ((!fmt || !data || !s->hasSample) && Next(&wave, &c)) {
    if (Chunk_TypeIs(&c, "fmt ")) {
      uint16_t tag = 0, ch = 0, align = 0, bits = 0;
      uint32_t rate = 0, bytes = 0;
      fmt = U16(&c, &tag) && U16(&c, &ch) && U32(&c, &rate) && U32(&c, &bytes) && U16(&c, &align) && U16(&c, &bits);
      s->formatTag = tag;
      s->channels = ch;
      s->samplesPerSec = rate;
      s->avgBytesPerSec = bytes;
      s->blockAlign = align;
      s->bitsPerSample = bits;
    } else if (Chunk_TypeIs(&c, "wsmp") && !s->hasSample) {
      ReadSample(&c, s);
    } else if (Chunk_TypeIs(&c, "data")) {
      s->data = c.start;
      s->dataLength = Chunk_Length(&c);
      data = true;
    }
    Past(&wave, &c);
  }
  return fmt && data;
}

// The steps run in order and stop at the first failure, which can leave the sound partly filled.
bool Sound(const DlsBank* d, uint16_t bank, bool drum, uint8_t program, uint8_t key, DlsSound* s) {
  uint32_t inst = 0;
  return FindInstrument(d, bank, drum, program, &inst) && GetRegion(d, inst, key, s) && GetWave(d, s);
}

}  // namespace

uint8_t DLS_SubstituteProgram(uint8_t program) { return kMelodicSubstitute[program & 0x7F]; }

uint8_t DLS_SubstituteDrumKey(uint8_t key) { return key >= 30 && key <= 81 ? kDrumSubstitute[key - 30] : key; }

// The array must be in ascending signed order. On a miss, or with n = 0, the output is left
// untouched.
int search_sint8(int8_t key, const int8_t* a, uint32_t n, uint32_t* at) {
  for (uint32_t lo = 0, hi = n; lo < hi;) {
    const uint32_t mid = (lo + hi) / 2;
    if (a[mid] == key) {
      *at = mid;
      return 1;
    }
    if (a[mid] < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  return 0;
}

int search_sint16(int16_t key, const int16_t* a, uint32_t n, uint32_t* at) {
  for (uint32_t lo = 0, hi = n; lo < hi;) {
    const uint32_t mid = (lo + hi) / 2;
    if (a[mid] == key) {
      *at = mid;
      return 1;
    }
    if (a[mid] < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  return 0;
}

// Also clears the playback rate. Opening calls this, so DLS_SetPlaybackRate has to come after the
// open.
void DLS_Construct(DlsBank* d) { std::memset(d, 0, sizeof *d); }

DlsBank* DLS_OpenMemory(DlsBank* d, BytePtr p, uint32_t size) {
  Chunk c;
  if (!BigEndianChunk_OpenMemory(&c, p, size)) return nullptr;
  return DLS_OpenChunk(d, &c);
}

// Returns d, or null when the bank is refused, and d may then be partly filled. The three
// top-level parts may come in any order.
DlsBank* DLS_OpenChunk(DlsBank* d, Chunk* riff) {
  DLS_Construct(d);
  uint8_t form[4];
  if (!Chunk_TypeIs(riff, "RIFF") || !Chunk_ReadType(riff, form) || std::memcmp(form, "DLS ", 4) != 0) return nullptr;
  bool haveLins = false, haveWvpl = false, havePtbl = false;
  Chunk c;
  while (Next(riff, &c)) {
    if (ListOf(&c, "lins")) {
      d->lins = c;
      Chunk_SeekSet(&d->lins, 4);
      haveLins = true;
    } else if (ListOf(&c, "wvpl")) {
      d->wvpl = c;
      Chunk_SeekSet(&d->wvpl, 4);
      haveWvpl = true;
    } else if (Chunk_TypeIs(&c, "ptbl")) {
      uint32_t size = 0, cues = 0;
      // The 64-bit sum keeps a huge cue count from wrapping past the length test; GetWave depends
      // on it.
      if (U32(&c, &size) && U32(&c, &cues) && uint64_t{size} + 4ULL * cues <= Chunk_Length(&c)) {
        d->ptbl = c;
        d->cues = cues;
        havePtbl = true;
      }
    }
    Past(riff, &c);
  }
  if (!haveLins || !haveWvpl || !havePtbl) return nullptr;

  // The instruments: bank word, program, where their chunk is.
  InstKey keys[DLS_MAX_INSTRUMENTS];
  uint32_t n = 0;
  Chunk lins = d->lins, ins;
  while (true) {
    // Taken before the descent, because Instrument later seeks here and descends again from the
    // list header.
    const uint32_t at = Chunk_FromStart(&lins);
    if (!Next(&lins, &ins)) break;
    if (ListOf(&ins, "ins ")) {
      if (n == DLS_MAX_INSTRUMENTS) return nullptr;
      Chunk_SeekSet(&ins, 4);
      Chunk h;
      bool found = false;
      while (!found && Next(&ins, &h)) {
        uint32_t regions = 0, bank = 0, program = 0;
        if (Chunk_TypeIs(&h, "insh") && U32(&h, &regions) && U32(&h, &bank) && U32(&h, &program)) {
          keys[n] = {bank, static_cast<int8_t>(program & 0xFF), at, regions};
          found = true;
        }
        Past(&ins, &h);
      }
      if (!found) return nullptr;
      ++n;
    }
    Past(&lins, &ins);
  }
  Sort(keys, n);
  // Sorted order makes each bank one run of instruments, so an entry needs just a first index and
  // a count.
  for (uint32_t i = 0; i < n; ++i) {
    const bool drum = (keys[i].bank & kDlsDrumBank) != 0;
    const auto number = static_cast<uint16_t>(keys[i].bank & 0xFFFF);
    const uint32_t nb = d->melodicBanks + d->drumBanks;
    DlsBankEntry* last = nb > 0 ? &d->banks[nb - 1] : nullptr;
    // The last entry is a drum bank once nb exceeds melodicBanks. Comparing that too keeps melodic
    // bank 0 and drum bank 0 apart.
    const bool same = last != nullptr && last->bank == number && (drum == (nb > d->melodicBanks));
    if (!same) {
      if (nb == DLS_MAX_BANKS) return nullptr;
      d->banks[nb] = {number, static_cast<uint16_t>(i), 0};
      if (drum)
        ++d->drumBanks;
      else
        ++d->melodicBanks;
      last = &d->banks[nb];
    }
    ++last->count;
    d->programs[i] = keys[i].program;
    d->instOffsets[i] = keys[i].offset;
  }
  d->instruments = n;

  // The regions of each instrument, by low key.
  for (uint32_t i = 0; i < n; ++i) {
    if (!Instrument(d, i, &ins)) return nullptr;
    const BytePtr insData = ins.start;
    // Regions are appended instrument by instrument, so each one's regions form one run starting
    // at the total so far.
    d->firstRegion[i] = static_cast<uint16_t>(d->regionTotal);
    bool haveList = false;
    Chunk l;
    while (Next(&ins, &l)) {
      if (ListOf(&l, "lrgn")) {
        haveList = true;
        Chunk_SeekSet(&l, 4);
        Chunk rgn;
        while (true) {
          const BytePtr at = Chunk_Ptr(&l);
          if (!Next(&l, &rgn)) break;
          if (ListOf(&rgn, "rgn ")) {
            // Counted from the instrument's data to the region's list header, the same base
            // GetRegion seeks from.
            const uint32_t offset = at - insData;
            if (d->regionTotal == DLS_MAX_REGIONS || offset >= 32767) return nullptr;
            Chunk_SeekSet(&rgn, 4);
            Chunk h;
            bool found = false;
            while (!found && Next(&rgn, &h)) {
              uint16_t lo = 0, hi = 0;
              if (Chunk_TypeIs(&h, "rgnh") && U16(&h, &lo) && U16(&h, &hi)) {
                // Sorted by low key as it goes in.
                DlsRegionEntry e{static_cast<uint8_t>(lo > 127 ? 127 : lo), static_cast<uint8_t>(hi > 127 ? 127 : hi),
                                 static_cast<uint16_t>(offset)};
                // Shifting stops at this instrument's first region, so earlier runs stay intact.
                // After lows 36 and 60, a low of 48 moves 60 up one place; equal lows keep their
                // file order.
                uint32_t j = d->regionTotal;
                while (j > d->firstRegion[i] && d->regions[j - 1].low > e.low) {
                  d->regions[j] = d->regions[j - 1];
                  --j;
                }
                d->regions[j] = e;
                ++d->regionTotal;
                found = true;
              }
              Past(&rgn, &h);
            }
            if (!found) return nullptr;
          }
          Past(&l, &rgn);
        }
      }
      Past(&ins, &l);
    }
    d->regionCount[i] = static_cast<uint16_t>(d->regionTotal - d->firstRegion[i]);
    if (!haveList || d->regionCount[i] != keys[i].regions) return nullptr;
  }
  return d;
}

void DLS_SetPlaybackRate(DlsBank* d, uint32_t rate) { d->playbackRate = rate; }

int DLS_GetSound(const DlsBank* d, DlsSound* s, DlsBankRequest* req, int fallback) {
  std::memset(s, 0, sizeof *s);
  const bool drum = req->percussion != 0;
  // With fallback on and bank 0, the exact lookup is skipped, since the steps below begin with the
  // same one.
  if (!(fallback && req->bank == 0)) {
    if (Sound(d, req->bank, drum, req->program, req->note, s)) return 1;
    if (!fallback) return 0;
  }
  if (drum) {
    uint32_t inst = 0;
    bool have = FindInstrument(d, 0, true, req->program, &inst);
    const DlsBankEntry* b = nullptr;
    // When the requested kit is missing, drum bank 0 lends its first kit, provided that is program
    // 0.
    if (!have && FindBank(d, 0, true, &b) && b->count > 0 && d->programs[b->first] == 0) {
      inst = b->first;
      have = true;
    }
    if (!have) return 0;
    if (GetRegion(d, inst, req->note, s) && GetWave(d, s)) return 1;
    // The substitute key is tried in the same kit: 35 without a sound becomes 36. The request is
    // changed after that succeeds, so a failure leaves its note alone.
    const uint8_t sub = DLS_SubstituteDrumKey(req->note);
    if (sub == req->note || !GetRegion(d, inst, sub, s) || !GetWave(d, s)) return 0;
    req->note = sub;
    return 1;
  }
  if (Sound(d, 0, false, req->program, req->note, s)) return 1;
  // Unlike a drum note, a substitute program is not written back to the request.
  const uint8_t sub = DLS_SubstituteProgram(req->program);
  return sub != req->program && Sound(d, 0, false, sub, req->note, s) ? 1 : 0;
}

// Decodes one 12-byte big-endian block straight from the page; the indexes run from 0 to artCount
// - 1.
int DLS_GetConnection(const DlsSound* s, uint32_t i, DlsConnection* out) {
  if (i >= s->artCount) return 0;
  const uint8_t* b = BytePtrAddr(s->art + i * kDlsConnectionBytes, kDlsConnectionBytes);
  if (b == nullptr) return 0;
  out->source = static_cast<uint16_t>(b[0] << 8 | b[1]);
  out->control = static_cast<uint16_t>(b[2] << 8 | b[3]);
  out->destination = static_cast<uint16_t>(b[4] << 8 | b[5]);
  out->transform = static_cast<uint16_t>(b[6] << 8 | b[7]);
  // Assembled unsigned, then made signed: FF FF 00 00 gives -65536.
  out->scale = static_cast<int32_t>(uint32_t{b[8]} << 24 | uint32_t{b[9]} << 16 | uint32_t{b[10]} << 8 | b[11]);
  return 1;
}

}  // namespace chimora
