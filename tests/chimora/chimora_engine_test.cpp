// The chunk reader's numbers and bounds, and the MIDI file reader's
// refusals and malformed tracks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chimora/engine/chunk.h"
#include "chimora/engine/midi_reader.h"
#include "chimora/engine/mq_temp.h"

namespace {

using namespace chimora;
using Bytes = std::vector<uint8_t>;

// Builds small chunk and MIDI files as byte vectors, makes them the base of the file page and
// reads them back through the chunk functions or a whole MidiReader. Over hands the chunk tests a
// bare chunk, while ReadAll opens a complete file and drains it into tick and status pairs. The
// page refers to the vector's own bytes, so a vector must stay alive while it is read, and a test
// that turns to another vector must set the page base again.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Most significant byte first, as chunk sizes are stored: 3000 gives 00 00 0B B8.
Bytes Be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// The bytes as page 1, and a typeless chunk over them.
Chunk Over(const Bytes& b) {
  // The bytes are referenced, not copied, so b must be a named vector that outlives the returned
  // chunk.
  SetPageBase(kPageFile, b.data(), static_cast<uint32_t>(b.size()));
  Chunk c;
  Chunk_SetupMemory(&c, SetupBytePtr(kPageFile, b.data()), static_cast<uint32_t>(b.size()));
  return c;
}

// The plain form joins seven bits a byte: 81 00 is 1 x 128 + 0 = 0x80. The SMAF form adds one to
// the first byte's seven bits: 81 05 is (1 + 1) x 128 + 5 = 261, so its two-byte numbers begin at
// 128.
TEST(ChimoraChunk, VariableLengthNumbers) {
  const struct {
    Bytes in;
    bool two;  // the SMAF form
    uint32_t value;
    uint32_t used;
  } cases[] = {
      {{0x00}, false, 0, 1},
      {{0x7F}, false, 0x7F, 1},
      {{0x81, 0x00}, false, 0x80, 2},
      {{0x81, 0x80, 0x80, 0x00}, false, 0x200000, 4},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x05}, false, 0x0FFFFFFF, 4},  // a fifth byte is not read
      {{0x05}, true, 5, 1},
      {{0x81, 0x05}, true, 261, 2},
      {{0x80, 0x00}, true, 128, 2},
  };
  for (const auto& k : cases) {
    Chunk c = Over(k.in);
    uint32_t v = 0;
    ASSERT_EQ(k.two ? Chunk_ReadVar2(&c, &v) : Chunk_ReadVar4(&c, &v), 1);
    EXPECT_EQ(v, k.value);
    // The cursor must stand just behind the number, or the next field would be read from the wrong
    // byte.
    EXPECT_EQ(Chunk_FromStart(&c), k.used);
  }
  // A number cut short by the chunk's end fails.
  Bytes cut = {0x81, 0x80};
  // Both bytes carry the continuation bit, so a third one is wanted and is not there.
  Chunk c = Over(cut);
  uint32_t v = 0;
  EXPECT_EQ(Chunk_ReadVar4(&c, &v), 0);
}

TEST(ChimoraChunk, OpensOnlyWhatFitsInEitherByteOrder) {
  Bytes be = Cat({B("ABCD"), Be32(4), B("wxyz")});
  Chunk c;
  SetPageBase(kPageFile, be.data(), static_cast<uint32_t>(be.size()));
  const BytePtr p = SetupBytePtr(kPageFile, be.data());
  // 12 is the 8-byte header plus the 4 bytes it announces, an exact fit.
  ASSERT_EQ(BigEndianChunk_OpenMemory(&c, p, 12), 1);
  EXPECT_TRUE(Chunk_TypeIs(&c, "ABCD"));
  EXPECT_EQ(Chunk_Length(&c), 4U);
  // Index 7 is the low byte of the big-endian size. The page still points at this vector, so the
  // change is seen without setting the base again.
  be[7] = 5;  // one byte more than there is
  EXPECT_EQ(BigEndianChunk_OpenMemory(&c, p, 12), 0);
  // Seven bytes cannot hold even the type and the size.
  EXPECT_EQ(BigEndianChunk_OpenMemory(&c, p, 7), 0);
  Bytes le = Cat({B("RIFF"), {0x10, 0, 0, 0}, Bytes(16, 0)});
  SetPageBase(kPageFile, le.data(), static_cast<uint32_t>(le.size()));
  ASSERT_EQ(LittleEndianChunk_OpenMemory(&c, SetupBytePtr(kPageFile, le.data()), 24), 1);
  EXPECT_EQ(Chunk_Length(&c), 16U);
  // A size that passes the page is refused before any byte is read.
  EXPECT_EQ(LittleEndianChunk_OpenMemory(&c, SetupBytePtr(kPageFile, le.data()), 25), 0);
}

TEST(ChimoraChunk, ReadsAndSeeksStayInsideTheChunk) {
  // OUTR announces 10 bytes: the 8-byte header of INNR and its 2 bytes of data.
  Bytes b = Cat({B("OUTR"), Be32(10), B("INNR"), Be32(2), {0x12, 0x34}});
  Chunk outer = Over(b);
  Chunk file;
  ASSERT_EQ(BigEndianChunk_Descend(&outer, &file), 1);
  Chunk inner;
  ASSERT_EQ(BigEndianChunk_Descend(&file, &inner), 1);
  uint16_t w = 0;
  ASSERT_EQ(BigEndianChunk_Read_WORD(&inner, &w), 1);
  EXPECT_EQ(w, 0x1234);
  EXPECT_EQ(BigEndianChunk_Read_WORD(&inner, &w), 0);  // past the end
  EXPECT_EQ(Chunk_ToEnd(&inner), 0U);
  // From 2, a step of -5 would land at -3. The seek reports failure but still moves, to the
  // nearest end; the same holds for the seek to 3 below.
  EXPECT_EQ(Chunk_SeekCur(&inner, -5), 0);
  EXPECT_EQ(Chunk_FromStart(&inner), 0U);
  EXPECT_EQ(Chunk_SeekSet(&inner, 3), 0);
  EXPECT_EQ(Chunk_FromStart(&inner), 2U);
  uint32_t d = 0;
  Chunk_SeekSet(&inner, 0);
  // Two bytes are left where four are needed.
  EXPECT_EQ(BigEndianChunk_Read_DWORD(&inner, &d), 0);
  // A child that announces more than its parent holds is not opened.
  Bytes lie = Cat({B("OUTR"), Be32(10), B("INNR"), Be32(3), {0x12, 0x34}});
  Chunk o2 = Over(lie), f2, i2;
  // OUTR itself is truthful, so it opens. INNR claims 3 bytes where its parent has 2 left.
  ASSERT_EQ(BigEndianChunk_Descend(&o2, &f2), 1);
  EXPECT_EQ(BigEndianChunk_Descend(&f2, &i2), 0);
}

// The length is taken from the events, so a fault in a test track lies in its events and not in
// its header.
Bytes Track(const Bytes& events) { return Cat({B("MTrk"), Be32(static_cast<uint32_t>(events.size())), events}); }
Bytes Header(uint16_t format, uint16_t tracks, uint16_t division = 96) {
  return Cat({B("MThd"), Be32(6), {uint8_t(format >> 8), uint8_t(format), uint8_t(tracks >> 8), uint8_t(tracks),
                                   uint8_t(division >> 8), uint8_t(division)}});
}

// A refused file leaves opened at 0 and the list empty.
struct Read {
  int opened = 0;
  std::vector<std::pair<uint32_t, uint8_t>> events;  // tick, status
};

Read ReadAll(const Bytes& file) {
  // Starting the arena afresh for each file keeps scratch memory used by one case from shrinking
  // what the next one has.
  static uint8_t arena[kTempBytes];
  mQ_InitTemp(arena, sizeof arena);
  SetPageBase(kPageFile, file.data(), static_cast<uint32_t>(file.size()));
  // One static reader serves every call, so it has to be constructed again before each file.
  static MidiReader r;
  MidiReader_Construct(&r);
  Read out;
  out.opened = MidiReader_OpenMemory(&r, SetupBytePtr(kPageFile, file.data()), static_cast<uint32_t>(file.size()));
  if (!out.opened) return out;
  MidiEvent e;
  MidiEvent_Construct(&e);
  // The time is asked for before the event is read, because reading moves on to the next one. The
  // loop ends when either call returns 0, so a fault and a normal end look alike here and the
  // tests tell them apart by the event count.
  uint32_t tick = 0;
  while (MidiReader_GetNextEventTime(&r, &tick) && MidiReader_ReadEvent(&r, &e)) out.events.push_back({tick, e.status});
  MidiEvent_Destruct(&e);
  return out;
}

// Two events, a note-on at tick 0 and its note-off at tick 0x10, so each copy that is read adds 2
// to a count.
const Bytes kNote = {0x00, 0x90, 0x3C, 0x40, 0x10, 0x80, 0x3C, 0x00};
// The end-of-track event is not reported, so it never adds to a count.
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

TEST(ChimoraMidiReader, RefusesBadHeaders) {
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"no tracks", Cat({Header(0, 0), Track(kNote)})},
      {"41 tracks", Cat({Header(0, 41), Track(kNote)})},
      {"a track missing", Cat({Header(1, 2), Track(kNote)})},
      {"not MThd", Cat({B("MThX"), Be32(6), Bytes(6, 1), Track(kNote)})},
      {"a short header", Cat({B("MThd"), Be32(2), {0, 0}})},
      {"division 0", Cat({Header(0, 1, 0), Track(kNote)})},
      {"RIFF without RMID", Cat({B("RIFF"), {12, 0, 0, 0}, B("WAVE"), B("data"), {0, 0, 0, 0}})},
      {"RMID without data", Cat({B("RIFF"), {12, 0, 0, 0}, B("RMID"), B("LIST"), {0, 0, 0, 0}})},
      {"four bytes", B("MThd")},
  };
  for (const auto& k : cases) EXPECT_EQ(ReadAll(k.file).opened, 0) << k.what;
  // The control case: a well-formed file opens, so the refusals above come from their faults and
  // not from the way the files are built.
  EXPECT_EQ(ReadAll(Cat({Header(0, 1), Track(Cat({kNote, kEnd}))})).opened, 1);
}

TEST(ChimoraMidiReader, MalformedTracksEndWhereTheFaultIs) {
  // Events ahead of a fault are kept and nothing behind it is read. The long sysex announces 5 x
  // 128 = 640 bytes with one left. The marker is no fault: it is skipped, and the note after it
  // still counts.
  const struct {
    const char* what;
    Bytes events;
    size_t count;
  } cases[] = {
      {"data byte before any status", {0x00, 0x3C, 0x40, 0x00, 0x90, 0x3C, 0x40}, 0},
      {"tempo of length 2", Cat({kNote, {0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}, kNote}), 2},
      {"an event cut short", {0x00, 0x90, 0x3C}, 0},
      {"a sysex longer than the track", {0x00, 0xF0, 0x85, 0x00, 0x01}, 0},
      {"end of track before more bytes", Cat({kNote, kEnd, kNote}), 2},
      {"a marker never arrives", Cat({{0x00, 0xFF, 0x06, 0x01, 'A'}, kNote}), 2},
  };
  for (const auto& k : cases) {
    Read r = ReadAll(Cat({Header(0, 1), Track(k.events)}));
    ASSERT_EQ(r.opened, 1) << k.what;
    EXPECT_EQ(r.events.size(), k.count) << k.what;
  }
}

TEST(ChimoraMidiReader, LongSysexPassesThroughTheArenaOrEndsTheTrack) {
  // 100 bytes fit the scratch arena; 3000 do not, which ends the file.
  Bytes sysex = {0x00, 0xF0, 0x64};
  sysex.insert(sysex.end(), 100, 0x11);
  Read r = ReadAll(Cat({Header(0, 1), Track(Cat({sysex, kNote}))}));
  // The sysex counts as one event, the note as two.
  EXPECT_EQ(r.events.size(), 3U);
  // 0x97 0x38 is 23 x 128 + 56.
  Bytes big = {0x00, 0xF0, 0x97, 0x38};  // 3000
  big.insert(big.end(), 3000, 0x22);
  r = ReadAll(Cat({Header(0, 1), Track(Cat({big, kNote}))}));
  EXPECT_EQ(r.events.size(), 0U);
}

TEST(ChimoraMidiReader, TickSumsStopAtTheLargestTickRatherThanWrap) {
  Bytes events;
  // Sixteen of these deltas sum to 0xFFFFFFF0, which still fits in 32 bits. The seventeenth would
  // wrap to 0x0FFFFFEF and break the rising order checked below.
  for (int i = 0; i < 17; ++i) events = Cat({events, {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x40}});  // 2^28 - 1 each
  Read r = ReadAll(Cat({Header(1, 2), Track(events), Track(kNote)}));
  // 17 note-ons and the 2 events of the second track, which format 1 merges in by time.
  ASSERT_EQ(r.events.size(), 19U);
  for (size_t i = 1; i < r.events.size(); ++i) EXPECT_GE(r.events[i].first, r.events[i - 1].first) << i;
  EXPECT_EQ(r.events.back().first, 0xFFFFFFFFU);
}

TEST(ChimoraMidiReader, FormatTwoPlaysItsTracksOneAfterAnother) {
  // The end mark comes 0x20 ticks after the note-off at 0x10, so the first track ends at 0x30,
  // later than its last note.
  Read r = ReadAll(Cat({Header(2, 2), Track(Cat({kNote, {0x20, 0xFF, 0x2F, 0x00}})), Track(kNote)}));
  ASSERT_EQ(r.events.size(), 4U);
  EXPECT_EQ(r.events[1].first, 0x10U);
  EXPECT_EQ(r.events[2].first, 0x30U);  // the second track starts at the first one's end
  EXPECT_EQ(r.events[3].first, 0x40U);
}

}  // namespace
