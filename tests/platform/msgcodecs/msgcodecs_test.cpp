// The WSP multipart codec against bodies that an encoder written apart from
// it made, and against tshark's reading of those bodies and of ours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/msgcodecs/base64.h"
#include "platform/msgcodecs/mime_session.h"
#include "tests/support/run_tool.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One body part with its own copies of all text and data. The Sink fills it when parsing and the
// Source reads it when packing, so a round trip can compare both field by field.
struct Part {
  std::string type;  // "#n" for a well-known number
  uint32_t charset = 0;
  std::string name, start, typeParam, location, id;
  int disposition = -1;
  int encoding = 0;
  int forwardLock = 0;
  Bytes data;
  std::vector<size_t> pieces;  // piece lengths
};

// A null pointer becomes an empty string, so the tests treat an absent field and an empty one
// alike.
std::string Str(const char* s) { return s != nullptr ? s : ""; }

// Kind 2 carries the type as a number, so number 3 gives "#3"; other kinds carry it as text.
std::string TypeText(const wsp::ContentType& t) {
  return t.kind == 2 ? "#" + std::to_string(t.number) : Str(t.string);
}

// Collects what the parser delivers and counts its allocations. live goes up on Allocate and down
// on Release, so it must be back at 0 once Open returns, whether the body was accepted or refused.
class Sink : public MimeParseSink {
 public:
  void* Allocate(uint32_t n) override {
    ++live;
    return std::malloc(n);
  }
  void Release(void* p) override {
    --live;
    std::free(p);
  }
  int TakeRow(uint16_t* session) override {
    // Each session uses up one row. A test sets rowsFree to 0 to see this code come back out of
    // Open.
    if (rowsFree == 0) return wsp::kTableFull;
    --rowsFree;
    *session = 1;
    return 0;
  }
  int AddPart(uint16_t, const wsp::Entry& e) override {
    Part p;
    p.type = TypeText(e.type);
    // A part without a charset is recorded as 0, which the tests read as "none".
    p.charset = e.type.has_charset ? e.type.charset : 0;
    p.name = Str(e.type.name);
    p.start = Str(e.type.start);
    p.typeParam = Str(e.type.type);
    p.location = Str(e.headers.content_location);
    p.id = Str(e.headers.content_id);
    p.disposition = e.headers.disposition;
    p.encoding = e.headers.content_encoding;
    p.forwardLock = e.headers.forward_lock;
    // Walking the data moves a cursor, so a copy is walked and the entry's own stays where it was.
    wsp::Cursor c = e.data;
    // The static callback receives only the Sink, so it finds the part being filled through this
    // pointer. It points at a local and is good only until AddPart returns.
    current = &p;
    // Failing here returns before push_back, so a part with incomplete data never shows up in
    // parts.
    if (!c.Pieces(e.data_length, &Sink::Piece, this)) return wsp::kIncomplete;
    parts.push_back(p);
    return 0;
  }
  // Receives one contiguous run [b, end) at a time. Data that spans several chunks arrives in
  // several calls, which are appended in order.
  static void Piece(void* self, uint8_t* b, uint8_t* end) {
    Part* p = static_cast<Sink*>(self)->current;
    p->data.insert(p->data.end(), b, end);
    p->pieces.push_back(static_cast<size_t>(end - b));
  }
  int rowsFree = 2;
  int live = 0;
  Part* current = nullptr;
  std::vector<Part> parts;
};

// Opens a body held as the given chunk lengths (the rest in a last chunk).
int Open(Bytes& body, const std::vector<size_t>& cuts, Sink& sink) {
  std::vector<wsp::Chunk> chunks;
  size_t at = 0;
  // The cuts are ascending offsets from the start of the body, turned into lengths here: {3, 10}
  // on a 12-byte body gives chunks of 3, 7 and 2 bytes. The chunks point into body and copy
  // nothing.
  for (size_t c : cuts) {
    chunks.push_back({body.data() + at, static_cast<uint32_t>(c - at)});
    at = c;
  }
  // The last chunk is added even when nothing is left, so an empty body is passed as one chunk of
  // length 0.
  chunks.push_back({body.data() + at, static_cast<uint32_t>(body.size() - at)});
  uint16_t session = 0;
  return Mime_OpenParserSession(chunks.data(), static_cast<uint16_t>(chunks.size()), sink, &session);
}

// Gives each test a temporary directory of its own for the files exchanged with the Python script
// and tshark.
class Fixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  Bytes Encode(const std::string& spec) {
    const std::string in = dir_.path() + "/spec.json";
    const std::string out = dir_.path() + "/body.bin";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the script opens it.
    std::ofstream(in) << spec;
    handset_testing::RunTool(dir_.path(), {"python3", MSGCODECS_FIXTURE, "body", in, out});
    const std::string b = handset_testing::ReadWholeFile(out);
    return Bytes(b.begin(), b.end());
  }
  // tshark's reading of a body, one row per multipart part: content type,
  // charset, Name, Content-Location, Content-ID, Content-Disposition.
  std::vector<std::vector<std::string>> Tshark(const Bytes& body) {
    const std::string in = dir_.path() + "/stored.bin";
    const std::string pcap = dir_.path() + "/body.pcap";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(body.data()),
                                              static_cast<std::streamsize>(body.size()));
    handset_testing::RunTool(dir_.path(), {"python3", MSGCODECS_FIXTURE, "pcap", in, pcap});
    const std::string v = handset_testing::RunTool(dir_.path(), {"tshark", "-r", pcap, "-V"});
    // The whole output is searched, so a complaint about any layer of the packet sets the flag.
    // The text is kept for failure messages.
    malformed_ = v.find("Malformed") != std::string::npos || v.find("Expert Info") != std::string::npos;
    verbose_ = v;
    std::vector<std::vector<std::string>> rows;
    // Each part of the multipart begins with "Part: n, content-type: T".
    size_t at = v.find("Multipart body");
    // Without a multipart heading, at is npos from the start and no rows come back, which the
    // callers notice as a wrong row count.
    while (at != std::string::npos) {
      size_t p = v.find("Part: ", at);
      if (p == std::string::npos) break;
      // The search resumes 6 characters on, the length of "Part: ", or it would find the same
      // marker again. A block runs up to the next marker, or to the end of the text for the last
      // part.
      size_t next = v.find("Part: ", p + 6);
      std::string block = v.substr(p, next == std::string::npos ? std::string::npos : next - p);
      // Returns what follows the first occurrence of key up to the end of its line, or an empty
      // string when the block lacks the key: "Charset: UTF-8" gives "UTF-8".
      auto field = [&](const std::string& key) {
        size_t k = block.find(key);
        if (k == std::string::npos) return std::string();
        size_t e = block.find('\n', k);
        return block.substr(k + key.size(), e - k - key.size());
      };
      std::string type = field(", content-type: ");
      rows.push_back({type, field("Charset: "), field("Name: "), field("Content-Location: "),
                      field("Content-Id: "), field("Content-Disposition: ")});
      at = next;
    }
    return rows;
  }
  handset_testing::TempDir dir_{"msgcodecs"};
  bool malformed_ = false;
  std::string verbose_;
};

// The WSP numbers of the media types in these fixtures.
const std::map<std::string, std::string> kWellKnown = {
    {"#3", "text/plain"}, {"#29", "image/gif"}, {"#30", "image/jpeg"}, {"#32", "image/png"},
    {"#33", "image/vnd.wap.wbmp"}, {"#72", "application/vnd.oma.drm.message"}};
// Looked up with at(), which throws for an unlisted number, so a fixture with a new charset needs
// an entry here.
const std::map<uint32_t, std::string> kCharsets = {{106, "UTF-8"}, {3, "US-ASCII"}, {4, "ISO-8859-1"},
                                                   {1000, "ISO-10646-UCS-2"}};

const char* kMessage = R"({"type": 51, "params": [[10, "<AAAA>"], [9, "application/smil"]],
 "parts": [
  {"type": "application/smil", "charset": 106, "id": "<AAAA>", "location": "AAAA.smil",
   "data": "<smil><body><par><img src=\"cid:img\"/></par></body></smil>"},
  {"type": 3, "charset": 106, "name": "Ar1.txt", "location": "Ar1.txt", "id": "<Ar1.txt>",
   "disposition": 129, "data": "h\u00e9llo"},
  {"type": 30, "location": "pic.jpg", "id": "<img>", "drm": true, "disposition": 130,
   "data_hex": "ffd8ffe000104a464946"},
  {"type": "audio/amr", "name": "voice.amr", "encoding": 128, "data_hex": "2321414d520a3c"},
  {"type": 3, "charset": 1000, "params": [["format", "flowed"], ["level", 3]], "data_hex": "feff00410042"}
 ]})";

TEST_F(Fixture, PartsReadAsTsharkReadsThem) {
  Bytes body = Encode(kMessage);
  ASSERT_FALSE(body.empty());
  Sink sink;
  ASSERT_EQ(Open(body, {}, sink), 0);
  EXPECT_EQ(sink.live, 0);
  const auto rows = Tshark(body);
  // Checked before the rows, since a comparison with tshark means little if it could not read the
  // body itself.
  EXPECT_FALSE(malformed_) << verbose_;
  ASSERT_EQ(rows.size(), sink.parts.size()) << verbose_;
  ASSERT_EQ(sink.parts.size(), 5u);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const Part& p = sink.parts[i];
    // A numbered type such as "#30" is translated to "image/jpeg", the way tshark prints it; a
    // type sent as text is not in the map and is compared unchanged.
    auto known = kWellKnown.find(p.type);
    EXPECT_EQ(known != kWellKnown.end() ? known->second : p.type, rows[i][0]);
    EXPECT_EQ(p.charset ? kCharsets.at(p.charset) : "", rows[i][1]);
    EXPECT_EQ(p.name, rows[i][2]);
    EXPECT_EQ(p.location, rows[i][3]);
    // tshark prints the id inside quotation marks, so they are added to ours, but not around an
    // absent id.
    EXPECT_EQ(p.id.empty() ? "" : "\"" + p.id + "\"", rows[i][4]);
    EXPECT_EQ(p.disposition == 129 ? "attachment" : p.disposition == 130 ? "inline" : "", rows[i][5]);
  }
  EXPECT_EQ(sink.parts[2].forwardLock, 1);
  EXPECT_EQ(sink.parts[0].forwardLock, 0);
  EXPECT_EQ(sink.parts[3].encoding, 0x80);
  EXPECT_EQ(sink.parts[1].data, (Bytes{'h', 0xC3, 0xA9, 'l', 'l', 'o'}));
  // The codec hands part data over as it is: the leading FE FF and the two-byte characters come
  // through without conversion.
  EXPECT_EQ(sink.parts[4].data, (Bytes{0xFE, 0xFF, 0x00, 0x41, 0x00, 0x42}));
  EXPECT_EQ(sink.parts[4].charset, 1000u);
}

// Parses the body in one chunk for reference, then with a boundary at each inner offset, so that
// every field gets split somewhere.
TEST_F(Fixture, EverySplitOfTheBodyGivesTheSameParts) {
  Bytes body = Encode(kMessage);
  Sink whole;
  ASSERT_EQ(Open(body, {}, whole), 0);
  for (size_t cut = 1; cut < body.size(); ++cut) {
    // The first round uses one cut, the second adds another 7 bytes on, so a short field can span
    // three chunks. Near the end the second cut is held at size - 1, which leaves the last chunk
    // at least one byte.
    for (size_t second : {cut, std::min(body.size() - 1, cut + 7)}) {
      SCOPED_TRACE(cut);
      Sink sink;
      std::vector<size_t> cuts = {cut};
      if (second > cut) cuts.push_back(second);
      ASSERT_EQ(Open(body, cuts, sink), 0);
      ASSERT_EQ(sink.parts.size(), whole.parts.size());
      for (size_t i = 0; i < sink.parts.size(); ++i) {
        // The joined data is compared and not the pieces, whose lengths change with the cuts.
        EXPECT_EQ(sink.parts[i].data, whole.parts[i].data);
        EXPECT_EQ(sink.parts[i].location, whole.parts[i].location);
        EXPECT_EQ(sink.parts[i].id, whole.parts[i].id);
        EXPECT_EQ(sink.parts[i].name, whole.parts[i].name);
      }
      EXPECT_EQ(sink.live, 0);
    }
  }
}

TEST_F(Fixture, ABodyThatIsNotAMultipartIsOnePart) {
  Bytes body = Encode(R"({"type": "text/plain", "params": [[1, 106]], "data_hex": "6869"})");
  Sink sink;
  // The cut after 3 bytes falls before the end of the ten-character type string, so the
  // single-part path is also tried on a split header.
  ASSERT_EQ(Open(body, {3}, sink), 0);
  ASSERT_EQ(sink.parts.size(), 1u);
  EXPECT_EQ(sink.parts[0].type, "text/plain");
  EXPECT_EQ(sink.parts[0].charset, 106u);
  EXPECT_EQ(sink.parts[0].data, (Bytes{'h', 'i'}));
  EXPECT_EQ(sink.parts[0].disposition, -1);
}

TEST_F(Fixture, BrokenBodiesAreRefused) {
  Bytes good = Encode(kMessage);
  ASSERT_FALSE(good.empty());
  struct Case {
    const char* what;
    Bytes body;
    int result;
  };
  Bytes noType = good;
  // Replaces the 0x84 that a body has to begin with, so the first field is no longer Content-Type.
  noType[0] = 0x85;
  // One entry whose header length, the uintvar 8F FF FF 7F, is 33,554,431, while a single byte
  // follows the lengths.
  Bytes longHeaders = {0x84, 0xB3, 0x01, 0x8F, 0xFF, 0xFF, 0x7F, 0x00, 0x83};
  // The one header byte is there, but the data length 8F FF 7F is 262,143 and no data follows.
  Bytes longData = {0x84, 0xB3, 0x01, 0x01, 0x8F, 0xFF, 0x7F, 0x83};
  // Both lengths are 0, so the entry has no room for the content type it must have.
  Bytes noHeaders = {0x84, 0xB3, 0x01, 0x00, 0x00};
  // The three header bytes are all letters: the type string reaches the end of the headers without
  // its zero byte.
  Bytes openText = {0x84, 0xB3, 0x01, 0x03, 0x00, 'a', 'b', 'c'};
  // The type 0x83 is complete; the location after it has one letter and no terminator.
  Bytes openLocation = {0x84, 0xB3, 0x01, 0x03, 0x00, 0x83, 0x8E, 'a'};
  // 0x1F announces a uintvar length, and 8F 7F is 15 * 128 + 127 = 2047, with one byte left in the
  // body.
  Bytes badLength = {0x84, 0x1F, 0x8F, 0x7F, 0xB3};
  // The count says 2, but the body ends after one complete entry with the data 'x'.
  Bytes fewer = {0x84, 0xB3, 0x02, 0x01, 0x01, 0x83, 'x'};
  const std::vector<Case> cases = {
      {"empty", {}, wsp::kParseError},
      {"no Content-Type first", noType, wsp::kParseError},
      {"headers beyond the body", longHeaders, wsp::kIncomplete},
      {"data beyond the body", longData, wsp::kIncomplete},
      {"an entry without content type", noHeaders, wsp::kParseError},
      {"an unterminated type string", openText, wsp::kParseError},
      {"an unterminated location", openLocation, wsp::kParseError},
      {"a value length beyond the body", badLength, wsp::kIncomplete},
      {"fewer entries than counted", fewer, wsp::kIncomplete},
  };
  // Each case is copied because Open takes the body by non-const reference.
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    Sink sink;
    EXPECT_EQ(Open(c.body, {}, sink), c.result);
    EXPECT_EQ(sink.live, 0);
  }
  // Each proper prefix of a good body must fail too. Which of the two codes appears depends on
  // where the cut lands, so either is accepted, but no allocation may remain.
  for (size_t n = 1; n < good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    Sink sink;
    int r = Open(cut, {}, sink);
    EXPECT_TRUE(r == wsp::kIncomplete || r == wsp::kParseError) << n << " " << r;
    EXPECT_EQ(sink.live, 0);
  }
  Sink full;
  // The body itself is good here; only the missing row makes the session fail.
  full.rowsFree = 0;
  EXPECT_EQ(Open(good, {}, full), wsp::kTableFull);
}

// ---- The part writer ----

class Source : public MimePackSource {
 public:
  void* Allocate(uint32_t n) override { return std::malloc(n); }
  void Release(void* p) override { std::free(p); }
  int TakeRow(uint16_t* session) override {
    *session = 2;
    return 0;
  }
  uint16_t PartCount(uint16_t) override { return static_cast<uint16_t>(parts.size()); }
  // The text pointers given out lead straight into parts, so parts must not change while a pack is
  // running.
  int Describe(uint16_t, uint16_t i, wsp::OutPart* out) override {
    const Part& p = parts[i];
    if (p.type[0] == '#') {
      out->kind = 2;
      // "#30" is sent as kind 2 with the number 30; any other type goes out as kind 1 text.
      out->number = static_cast<uint16_t>(std::stoi(p.type.substr(1)));
    } else {
      out->kind = 1;
      out->string = p.type.c_str();
    }
    out->charset = p.charset;
    out->name = p.name.empty() ? nullptr : p.name.c_str();
    out->content_location = p.location.empty() ? nullptr : p.location.c_str();
    out->content_id = p.id.empty() ? nullptr : p.id.c_str();
    // Both -1 and 0 mean no disposition and are passed on as 0.
    out->disposition = p.disposition > 0 ? static_cast<uint8_t>(p.disposition) : 0;
    out->content_encoding = static_cast<uint8_t>(p.encoding);
    out->data_length = static_cast<uint32_t>(p.data.size());
    return 0;
  }
  int Read(uint16_t, uint16_t i, uint32_t offset, uint8_t* out, uint32_t n, uint32_t* got) override {
    // Files read in small steps, as a file layer may give them.
    uint32_t k = std::min<uint32_t>(n, readStep);
    // The least of the request, the step and the bytes left: at offset 11988 of a 12000-byte part
    // with a step of 999, 12 bytes are given. The offset must not pass the end, or the unsigned
    // subtraction would wrap.
    k = std::min<uint32_t>(k, static_cast<uint32_t>(parts[i].data.size()) - offset);
    std::memcpy(out, parts[i].data.data() + offset, k);
    *got = k;
    return 0;
  }
  // May grant less than is wanted, and the return value tells how much. At least one byte is
  // allocated, so a zero request still gets memory. The buffer is freed in EmitPart.
  uint32_t WorkBuffer(uint16_t, uint32_t wanted, uint8_t** buffer) override {
    uint32_t n = std::min(wanted, bufferSize);
    *buffer = static_cast<uint8_t*>(std::calloc(n ? n : 1, 1));
    return n;
  }
  // Takes over the buffer from WorkBuffer: copies its bytes to the body, notes the length, then
  // frees it. Adding up last shows whether the end was flagged exactly once.
  int EmitPart(uint32_t id, uint8_t* buffer, uint32_t length, int last) override {
    EXPECT_EQ(id, 77u);
    EXPECT_LE(length, bufferSize);
    body.insert(body.end(), buffer, buffer + length);
    lengths.push_back(length);
    lastSeen += last;
    std::free(buffer);
    return 0;
  }
  std::vector<Part> parts;
  uint32_t bufferSize = kMimePartBufferSize;
  // Larger than any part in these tests, so reads are cut short only where a test lowers it.
  uint32_t readStep = 1u << 30;
  Bytes body;
  std::vector<uint32_t> lengths;
  int lastSeen = 0;
};

Part Make(std::string type, uint32_t charset, std::string location, std::string id, int disposition, Bytes data) {
  Part p;
  p.type = std::move(type);
  p.charset = charset;
  p.location = location;
  // The location doubles as the name, so one argument fills both fields.
  p.name = location;
  p.id = std::move(id);
  p.disposition = disposition;
  p.data = std::move(data);
  return p;
}

// Opens a session and asks for message parts until a nonzero code comes back; kPackOver is the
// normal end, other codes are failures. The id 77 only has to reach EmitPart unchanged.
int Pack(Source& s) {
  uint16_t session = 0;
  EXPECT_EQ(Mime_OpenPackSession(s, &session), 0);
  // The limit turns a packer that never finishes into a -1 result instead of a hanging test.
  for (int guard = 0; guard < 100000; ++guard) {
    int r = Mime_GetMsgPart(s, session, 77);
    if (r != 0) return r;
  }
  return -1;
}

TEST_F(Fixture, PackedBodiesReopenAndTsharkReadsThem) {
  Source s;
  Bytes jpeg(12000);
  // The pattern repeats only every 256 bytes, so data lost, doubled or shifted by less than that
  // shows up in the comparison.
  for (size_t i = 0; i < jpeg.size(); ++i) jpeg[i] = static_cast<uint8_t>(i * 7 + 3);
  const std::string smil = "<smil><body><par><img src=\"Ar2.jpg\"/><text src=\"Ar1.txt\"/></par></body></smil>";
  s.parts.push_back(Make("application/smil", 106, "Ar3.smil", "<AAAA>", 130, Bytes(smil.begin(), smil.end())));
  s.parts.push_back(Make("#3", 106, "Ar1.txt", "<Ar1.txt>", 130, {'o', 'k'}));
  s.parts.push_back(Make("#30", 0, "Ar2.jpg", "<Ar2.jpg>", 130, jpeg));
  s.parts.push_back(Make("audio/amr", 0, "clip.amr", "<clip.amr>", 129, {'#', '!', 'A', 'M', 'R', '\n'}));
  s.readStep = 999;
  ASSERT_EQ(Pack(s), wsp::kPackOver);
  EXPECT_EQ(s.lastSeen, 1);
  ASSERT_GE(s.lengths.size(), 3u);
  // Every buffer but the last must be filled completely, even though the reads arrive in steps of
  // 999.
  for (size_t i = 0; i + 1 < s.lengths.size(); ++i) EXPECT_EQ(s.lengths[i], kMimePartBufferSize);
  EXPECT_EQ(s.body[0], 0x84);

  Sink sink;
  ASSERT_EQ(Open(s.body, {}, sink), 0);
  ASSERT_EQ(sink.parts.size(), s.parts.size());
  for (size_t i = 0; i < s.parts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sink.parts[i].type, s.parts[i].type);
    EXPECT_EQ(sink.parts[i].charset, s.parts[i].charset);
    EXPECT_EQ(sink.parts[i].location, s.parts[i].location);
    EXPECT_EQ(sink.parts[i].id, s.parts[i].id);
    // The parser reports a missing disposition as -1, while a packed part may hold 0 for it.
    EXPECT_EQ(sink.parts[i].disposition, s.parts[i].disposition > 0 ? s.parts[i].disposition : -1);
    EXPECT_EQ(sink.parts[i].data, s.parts[i].data);
  }

  const auto rows = Tshark(s.body);
  EXPECT_FALSE(malformed_) << verbose_;
  ASSERT_EQ(rows.size(), s.parts.size()) << verbose_;
  EXPECT_EQ(rows[0][0], "application/smil");
  EXPECT_EQ(rows[1][0], "text/plain");
  EXPECT_EQ(rows[2][0], "image/jpeg");
  EXPECT_EQ(rows[3][0], "audio/amr");
  EXPECT_EQ(rows[1][1], "UTF-8");
  EXPECT_EQ(rows[2][3], "Ar2.jpg");
  EXPECT_EQ(rows[3][4], "\"<clip.amr>\"");
  EXPECT_EQ(rows[3][5], "attachment");
  EXPECT_EQ(rows[0][5], "inline");
  // The test never sets start or type on the multipart itself; the packer has to take them from
  // the first part, its id <AAAA> and its type.
  EXPECT_NE(verbose_.find("Start=<AAAA>; type=application/smil"), std::string::npos) << verbose_;
}

TEST(PartWriter, SmallBuffersAndEmptySessionsStillMakeWholeBodies) {
  // Tiny buffers make headers and data cross many boundaries. 2 is the least size that still
  // packs; the end of this test shows 1 being refused.
  for (uint32_t size : {2u, 3u, 17u, 64u, 5000u}) {
    SCOPED_TRACE(size);
    Source s;
    s.bufferSize = size;
    s.parts.push_back(Make("application/smil", 106, "a.smil", "<AAAA>", 130, Bytes(300, 'x')));
    // An empty part (tshark's text dissector throws on one, so it is checked here).
    s.parts.push_back(Make("#3", 0, "", "", 0, {}));
    s.parts.push_back(Make("#29", 0, "b.gif", "<b.gif>", 129, Bytes(5, 'G')));
    ASSERT_EQ(Pack(s), wsp::kPackOver);
    Sink sink;
    ASSERT_EQ(Open(s.body, {}, sink), 0);
    ASSERT_EQ(sink.parts.size(), 3u);
    EXPECT_EQ(sink.parts[0].data, Bytes(300, 'x'));
    EXPECT_TRUE(sink.parts[1].data.empty());
    EXPECT_EQ(sink.parts[2].data, Bytes(5, 'G'));
  }
  Source empty;
  ASSERT_EQ(Pack(empty), wsp::kPackOver);
  // With no parts there is still one buffer to emit, and its body reopens as a multipart with
  // nothing in it.
  EXPECT_EQ(empty.lengths.size(), 1u);
  Sink sink;
  EXPECT_EQ(Open(empty.body, {}, sink), 0);
  EXPECT_TRUE(sink.parts.empty());
  Source refused;
  refused.bufferSize = 1;
  refused.parts.push_back(Make("#3", 0, "a", "<a>", 0, {'a'}));
  EXPECT_EQ(Pack(refused), wsp::kOutOfMemory);
}

// ---- Base64 ----

TEST(Base64, EverySplitDecodesAsCoreutilsDoes) {
  Bytes raw(200);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 37 + 11);
  handset_testing::TempDir dir("msgcodecs-b64");
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.path() + "/raw.bin";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(raw.data()), 200);
  // These lengths leave remainders 2, 1 and 0 when divided by 3, so the text ends with one, two or
  // no padding characters.
  for (size_t n : {200u, 199u, 198u}) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(raw.data()),
                                                static_cast<std::streamsize>(n));
    // Lines of 76 with CR LF, as a mail part carries them.
    std::string text = handset_testing::RunTool(dir.path(), {"base64", "-w", "76", path});
    std::string crlf;
    for (char c : text) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    Bytes want(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(n));
    // The cut runs from 0 up to the full size, so either call may get no input at all.
    for (size_t cut = 0; cut <= crlf.size(); ++cut) {
      // Decoding overwrites its input, so each cut starts from a fresh copy.
      Bytes enc(crlf.begin(), crlf.end());
      M4Base64State st;
      M4_Base64Init(&st);
      uint32_t a = M4_Base64Decode(&st, enc.data(), static_cast<uint32_t>(cut));
      // The state carries an unfinished group of four characters over from the first call. This
      // output starts at the second piece's own beginning, so the two results are joined below.
      uint32_t b = M4_Base64Decode(&st, enc.data() + cut, static_cast<uint32_t>(enc.size() - cut));
      Bytes got(enc.begin(), enc.begin() + a);
      got.insert(got.end(), enc.begin() + static_cast<std::ptrdiff_t>(cut),
                 enc.begin() + static_cast<std::ptrdiff_t>(cut + b));
      ASSERT_EQ(got, want) << "length " << n << " cut " << cut;
    }
  }
}

TEST(Base64, ThreeChunksOfOneCharacterEach) {
  Bytes enc = {'T', 'W', 'F', 'u'};  // "Man"
  M4Base64State st;
  M4_Base64Init(&st);
  Bytes got;
  for (size_t i = 0; i < enc.size(); ++i) {
    // A call has room for only one output byte, and the first character holds just 6 bits. The
    // three bytes therefore have to be spread over the later calls, through the state.
    uint32_t n = M4_Base64Decode(&st, &enc[i], 1);
    got.insert(got.end(), &enc[i], &enc[i] + n);
  }
  EXPECT_EQ(got, (Bytes{'M', 'a', 'n'}));
}

}  // namespace
