// The presentation parser's value decoders and converters, the converters
// against iconv at every split, and the DRM unwrapping of messages that
// python3's email package built.
#include "libtessan/Mms/tsnmmslib/PP/wsp_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "libtessan/Mms/tsnmmslib/PP/drm.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "platform/msgcodecs/mime_session.h"
#include "tests/support/run_tool.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Chars = std::vector<uint16_t>;

class EngineHeap : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(MMS_MemMgr_Initialise(heap_, sizeof(heap_)), 1); }
  void TearDown() override { EXPECT_EQ(MmsBlocksInUse(), 0u); }
  static uint32_t MmsBlocksInUse() { return MMS_MemMgr_BytesInBlocks(); }
  alignas(16) static inline uint8_t heap_[200000];
};

// ---- Decoders ----

TEST(WspDecoders, UintVarWholeAndSplit) {
  const uint8_t b[] = {0x81, 0x80, 0x00};
  uint32_t value = 0;
  uint32_t octets = 0;
  EXPECT_EQ(DecodeUintVar(b, 3, &value, &octets), 0);
  EXPECT_EQ(value, 16384u);
  EXPECT_EQ(octets, 3u);
  octets = 0;
  EXPECT_EQ(DecodeUintVar(b, 1, &value, &octets), EEndOfBuffer);
  EXPECT_EQ(octets, 1u);
  EXPECT_EQ(DecodeUintVar(b + 1, 2, &value, &octets), 0);
  EXPECT_EQ(value, 16384u);
  EXPECT_EQ(octets, 2u);
  // The fifth octet ends the value whatever its top bit.
  const uint8_t five[] = {0x8F, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
  octets = 0;
  EXPECT_EQ(DecodeUintVar(five, 6, &value, &octets), 0);
  EXPECT_EQ(octets, 5u);
}

TEST_F(EngineHeap, TextDecodersResumeAtEverySplit) {
  struct Case {
    const char* what;
    int (*decode)(const uint8_t*, uint32_t, uint8_t**, uint32_t*, uint32_t*);
    Bytes in;
    std::string text;
    uint32_t used;  // bytes of the value
  };
  const std::vector<Case> cases = {
      {"text-string", DecodeTextString, {0x7F, 'a', 'b', 'c', 0, 'z'}, "abc", 5},
      {"text-string without quote", DecodeTextString, {'a', 'b', 0}, "ab", 3},
      {"quoted-string", DecodeQuotedString, {'"', 'x', 'y', 0, 1}, "xy", 4},
      {"text-value at ;", DecodeTextValue, {'u', 't', 'f', ';', 'q'}, "utf", 4},
      {"text-value at NUL", DecodeTextValue, {'u', 0}, "u", 2},
      {"extension-media", DecodeExtensionMedia, {'a', '/', 'b', 0}, "a/b", 4},
      {"token-text", DecodeTokenText, {'t', 0}, "t", 2},
  };
  for (const Case& c : cases) {
    for (uint32_t cut = 0; cut <= c.used; ++cut) {
      SCOPED_TRACE(std::string(c.what) + " cut " + std::to_string(cut));
      uint8_t* buffer = nullptr;
      uint32_t written = 0;
      uint32_t first = 0;
      int r = c.decode(c.in.data(), cut, &buffer, &written, &first);
      uint32_t total = first;
      if (cut < c.used) {
        EXPECT_EQ(r, EEndOfBuffer);
        EXPECT_EQ(first, cut);
        uint32_t second = 0;
        r = c.decode(c.in.data() + cut, static_cast<uint32_t>(c.in.size()) - cut, &buffer, &written, &second);
        total += second;
      }
      EXPECT_EQ(r, 0);
      EXPECT_EQ(total, c.used);
      ASSERT_NE(buffer, nullptr);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), c.text);
      EXPECT_EQ(written, c.text.size());
      MMS_MemMgr_Deallocate(buffer);
    }
  }
}

TEST(WspDecoders, Integers) {
  WspIntState s{};
  uint32_t used = 0;
  const uint8_t shortInt[] = {0x83};
  EXPECT_EQ(DecodeIntValue(shortInt, 1, &s, &used), 0);
  EXPECT_EQ(WspIntValue(s), 3u);
  EXPECT_EQ(used, 1u);

  const uint8_t longInt[] = {0x02, 0x01, 0x00};
  for (uint32_t cut = 0; cut <= 3; ++cut) {
    SCOPED_TRACE(cut);
    s = WspIntState{};
    int r = DecodeIntValue(longInt, cut, &s, &used);
    if (cut < 3) {
      EXPECT_EQ(r, EEndOfBuffer);
      r = DecodeIntValue(longInt + cut, 3 - cut, &s, &used);
    }
    EXPECT_EQ(r, 0);
    EXPECT_EQ(s.read, 2);
    EXPECT_EQ(s.octets[0], 1);
    EXPECT_EQ(s.octets[1], 0);
    EXPECT_EQ(WspIntValue(s), 256u);
  }
  const uint8_t tooLong[] = {31, 1, 2};
  s = WspIntState{};
  EXPECT_EQ(DecodeLongInt(tooLong, 3, &s, &used), EIntValNot);
  // A Long-integer does not take the short form.
  s = WspIntState{};
  EXPECT_EQ(DecodeLongInt(shortInt, 1, &s, &used), EIntValNot);
}

TEST(WspDecoders, ByteStrings) {
  int status = 0;
  const uint8_t t[] = {'a', 'b', 0, 'c'};
  EXPECT_EQ(GetCharCount(t, 4, &status), 3u);
  EXPECT_EQ(status, EStringTerminatorFound);
  EXPECT_EQ(GetCharCount(t, 2, &status), 2u);
  EXPECT_EQ(status, EMimeError);
  auto u = [](const char* s) { return reinterpret_cast<const uint8_t*>(s); };
  EXPECT_EQ(ByteStrCaseInSenComp(u("Audio/MIDI;x"), u("audio/midi;")), 1);
  EXPECT_EQ(ByteStrCaseInSenComp(u("text/plain;charset=x"), u("text/plain")), 0);
  EXPECT_EQ(ByteStrCaseInSenComp(u("text/plain"), u("TEXT/PLAIN")), 1);
  EXPECT_EQ(ByteStringComp(u("abc"), u("abc")), 1);
  EXPECT_EQ(ByteStringComp(u("abc"), u("abd")), 0);
  uint8_t target[8];
  EXPECT_EQ(STRING_CPY(target, u("hey")), 3u);
  EXPECT_STREQ(reinterpret_cast<char*>(target), "hey");
  const uint8_t be[] = {0x12, 0x34, 0x56, 0x78};
  uint32_t host = 0;
  ReadBigEndianDataToHostOrder(4, be, reinterpret_cast<uint8_t*>(&host));
  EXPECT_EQ(host, 0x12345678u);
  ReadLittleEndianDataToHostOrder(4, be, reinterpret_cast<uint8_t*>(&host));
  EXPECT_EQ(host, 0x78563412u);
}

// ---- Converters against iconv ----

class Iconv : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  Bytes Run(const Bytes& in, const char* from, const char* to) {
    const std::string path = dir_.path() + "/in.bin";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(in.data()),
                                                static_cast<std::streamsize>(in.size()));
    const std::string out = handset_testing::RunTool(dir_.path(), {"iconv", "-f", from, "-t", to, path});
    return Bytes(out.begin(), out.end());
  }
  static Chars FromBigEndian(const Bytes& b) {
    Chars c;
    for (size_t i = 0; i + 1 < b.size(); i += 2) c.push_back(static_cast<uint16_t>(b[i] << 8 | b[i + 1]));
    return c;
  }
  handset_testing::TempDir dir_{"pp-iconv"};
};

const std::string kSample = "A\xc3\xa9\xe2\x82\xac z\xc3\x9f\xe4\xb8\xad\xef\xbd\xa1!\x7f\xdf\xbf";

// Pieces cut at a and b (a <= b).
template <typename F>
void ForEverySplit(size_t n, F f) {
  for (size_t a = 0; a <= n; ++a)
    for (size_t b = a; b <= n; ++b) f(a, b);
}

TEST_F(Iconv, Utf8ToUcs2AtEverySplit) {
  Bytes utf8(kSample.begin(), kSample.end());
  const Chars want = FromBigEndian(Run(utf8, "UTF-8", "UCS-2BE"));
  ASSERT_EQ(want.size(), 11u);
  ForEverySplit(utf8.size(), [&](size_t a, size_t b) {
    Chars got(utf8.size() + 1);
    uint32_t index = 0;
    Utf8Carry carry{};
    const uint32_t cap = static_cast<uint32_t>(got.size());
    ASSERT_EQ(ConvertUTF8ToUCS2(utf8.data(), static_cast<uint32_t>(a), got.data(), &index, cap, &carry), 0);
    ASSERT_EQ(ConvertUTF8ToUCS2(utf8.data() + a, static_cast<uint32_t>(b - a), got.data(), &index, cap, &carry), 0);
    ASSERT_EQ(ConvertUTF8ToUCS2(utf8.data() + b, static_cast<uint32_t>(utf8.size() - b), got.data(), &index, cap,
                                &carry),
              0);
    got.resize(index);
    ASSERT_EQ(got, want) << a << " " << b;
  });
}

TEST(Utf8ToUcs2, RefusalsAndMarks) {
  struct Case {
    const char* what;
    Bytes in;
    int result;
    Chars out;
  };
  const std::vector<Case> cases = {
      {"euro", {0xE2, 0x82, 0xAC}, 0, {0x20AC}},
      {"four-byte lead", {'a', 0xF0, 0x9F, 0x98, 0x80}, wsp::kParseError, {'a'}},
      {"stray continuation", {0x80}, wsp::kParseError, {}},
      {"bad continuation", {0xC3, 'a'}, wsp::kParseError, {}},
      {"bad third byte", {0xE2, 0x82, 'x'}, wsp::kParseError, {}},
      {"marks dropped", {0xEF, 0xBB, 0xBF, 'a', 0xEF, 0xBF, 0xBE, 'b'}, 0, {'a', 'b'}},
      {"NUL ends", {'a', 0, 'b'}, 0, {'a'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Chars got(16);
    uint32_t index = 0;
    Utf8Carry carry{};
    EXPECT_EQ(ConvertUTF8ToUCS2(c.in.data(), static_cast<uint32_t>(c.in.size()), got.data(), &index, 16, &carry),
              c.result);
    got.resize(index);
    EXPECT_EQ(got, c.out);
  }
  // A bad continuation byte in the next piece.
  Chars got(4);
  uint32_t index = 0;
  Utf8Carry carry{};
  const uint8_t a[] = {0xE2};
  const uint8_t b[] = {0x82};
  const uint8_t c[] = {'x'};
  EXPECT_EQ(ConvertUTF8ToUCS2(a, 1, got.data(), &index, 4, &carry), 0);
  EXPECT_EQ(ConvertUTF8ToUCS2(b, 1, got.data(), &index, 4, &carry), 0);
  EXPECT_EQ(ConvertUTF8ToUCS2(c, 1, got.data(), &index, 4, &carry), wsp::kParseError);
  EXPECT_EQ(index, 0u);
  // A full target is refused, not overrun.
  const uint8_t abc[] = {'a', 'b', 'c'};
  index = 0;
  carry = Utf8Carry{};
  EXPECT_EQ(ConvertUTF8ToUCS2(abc, 3, got.data(), &index, 2, &carry), EMimeError);
  EXPECT_EQ(index, 2u);
}

TEST_F(Iconv, Utf16ToUcs2AtEverySplit) {
  Bytes utf8(kSample.begin(), kSample.end());
  const Chars want = FromBigEndian(Run(utf8, "UTF-8", "UCS-2BE"));
  struct Form {
    const char* iconvName;
    Bytes mark;
  };
  // iconv writes no mark for the named orders; the mark is put in front here.
  for (const Form& f : {Form{"UTF-16BE", {}}, Form{"UTF-16BE", {0xFE, 0xFF}}, Form{"UTF-16LE", {0xFF, 0xFE}}}) {
    Bytes in = f.mark;
    Bytes body = Run(utf8, "UTF-8", f.iconvName);
    in.insert(in.end(), body.begin(), body.end());
    SCOPED_TRACE(std::string(f.iconvName) + (f.mark.empty() ? "" : " with mark"));
    {
      Chars got(in.size());
      uint32_t index = 0;
      ASSERT_EQ(ConvertUtf_16ToUCS2(in.data(), static_cast<uint32_t>(in.size()), got.data(), &index,
                                    static_cast<uint32_t>(got.size())),
                0);
      got.resize(index);
      EXPECT_EQ(got, want);
    }
    ForEverySplit(in.size(), [&](size_t a, size_t b) {
      Chars got(in.size());
      uint32_t index = 0;
      Utf16Carry carry{};
      const uint32_t cap = static_cast<uint32_t>(got.size());
      for (auto [from, to] : {std::pair{size_t{0}, a}, std::pair{a, b}, std::pair{b, in.size()}})
        ASSERT_EQ(ConvertUtf_16ToUCS2_MultipleParts(in.data() + from, static_cast<uint32_t>(to - from), got.data(),
                                                    &index, cap, &carry),
                  0);
      got.resize(index);
      ASSERT_EQ(got, want) << a << " " << b;
    });
  }
  // The Part's cases, and an odd last byte dropped.
  for (auto [in, out] : {std::pair{Bytes{0xFF, 0xFE, 0x41, 0x00}, Chars{0x41}},
                         std::pair{Bytes{0xFE, 0xFF, 0x00, 0x41}, Chars{0x41}},
                         std::pair{Bytes{0x00, 0x41}, Chars{0x41}}, std::pair{Bytes{0x00, 0x41, 0x00}, Chars{0x41}}}) {
    Chars got(4);
    uint32_t index = 0;
    EXPECT_EQ(ConvertUtf_16ToUCS2(in.data(), static_cast<uint32_t>(in.size()), got.data(), &index, 4), 0);
    got.resize(index);
    EXPECT_EQ(got, out);
  }
}

TEST_F(Iconv, EightBitAndBackToUtf8) {
  Bytes latin;
  for (int c = 1; c < 256; ++c) latin.push_back(static_cast<uint8_t>(c));
  const Chars want = FromBigEndian(Run(latin, "ISO-8859-1", "UCS-2BE"));
  Chars got(latin.size() + 1);
  uint32_t index = 0;
  ASSERT_EQ(Convert8BitToUCS2AndAppend(latin.data(), 100, got.data(), &index, static_cast<uint32_t>(got.size())), 0);
  ASSERT_EQ(Convert8BitToUCS2AndAppend(latin.data() + 100, static_cast<uint32_t>(latin.size() - 100), got.data(),
                                       &index, static_cast<uint32_t>(got.size())),
            0);
  got.resize(index);
  EXPECT_EQ(got, want);
  // Seven bits.
  index = 0;
  got.assign(4, 0);
  const uint8_t high[] = {0xC1, 0x42};
  ASSERT_EQ(Convert7BitToUCS2AndAppend(high, 2, got.data(), &index, 4), 0);
  EXPECT_EQ(got[0], 0x41);
  EXPECT_EQ(got[1], 0x42);

  // UCS-2 to UTF-8 against iconv, every character class.
  Bytes utf8(kSample.begin(), kSample.end());
  Chars chars = FromBigEndian(Run(utf8, "UTF-8", "UCS-2BE"));
  Bytes out(chars.size() * 3);
  uint32_t written = 0;
  ConvertUCS2ToUtf_8(chars.data(), static_cast<uint32_t>(chars.size()), out.data(), &written);
  out.resize(written);
  EXPECT_EQ(out, utf8);
}

// ---- DRM messages ----

struct Unwrapped {
  int result = -1;
  OmaDrmObject object{};
  Bytes data;
  size_t pieces = 0;
  std::string location, id;
  uint32_t forwardLock = 0;
};

class DrmSink : public MimeParseSink, public OmaDrmSink {
 public:
  void* Allocate(uint32_t n) override { return MMS_MemMgr_Allocate(n); }
  void Release(void* p) override { MMS_MemMgr_Deallocate(p); }
  int TakeRow(uint16_t* session) override {
    *session = 1;
    return 0;
  }
  int AddPart(uint16_t, const wsp::Entry& e) override {
    if (e.type.kind == 2 && e.type.number == 72) {
      u.result = ParseOmaDrm(e, *this, &u.object);
      u.location = e.headers.content_location ? e.headers.content_location : "";
      u.id = e.headers.content_id ? e.headers.content_id : "";
      return u.result;
    }
    return 0;
  }
  void TypeOf(const char* type, uint32_t* objectType, int16_t* number) override {
    std::string t = type;
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (t == "image/jpeg") {
      *objectType = 8;
      *number = 30;
    } else if (t == "text/plain") {
      *objectType = 17;
      *number = 3;
    }
  }
  int Piece(uint8_t* b, uint8_t* e) override {
    u.data.insert(u.data.end(), b, e);
    ++u.pieces;
    return 0;
  }
  Unwrapped u;
};

class Drm : public EngineHeap {
 protected:
  void SetUp() override {
    EngineHeap::SetUp();
    ASSERT_TRUE(dir_.ok());
  }
  // A message with one DRM entry (boundary parameter given as is), opened
  // from a body cut into chunks at every cut given.
  Bytes Body(const std::string& type, const std::string& encoding, const Bytes& data, const char* caseForm = "",
             const std::string& params = R"([["boundary", "b0und"]])") {
    std::string hex;
    char two[3];
    for (uint8_t b : data) {
      std::snprintf(two, sizeof two, "%02x", b);
      hex += two;
    }
    const std::string dm = dir_.path() + "/part.dm";
    std::vector<std::string> args = {"python3", DM_FIXTURE, type, encoding, hex.empty() ? "" : hex, "b0und", dm};
    if (*caseForm) args.push_back(caseForm);
    handset_testing::RunTool(dir_.path(), args);
    const std::string dmText = handset_testing::ReadWholeFile(dm);
    std::string dmHex;
    for (unsigned char b : dmText) {
      std::snprintf(two, sizeof two, "%02x", b);
      dmHex += two;
    }
    const std::string spec = dir_.path() + "/spec.json";
    std::ofstream(spec) << R"({"type": 35, "parts": [{"type": 3, "data": "before"}, {"type": 72, "params": )"
                        << params << R"(, "location": "pic.jpg", "id": "<p1>", "data_hex": ")" << dmHex
                        << R"("}, {"type": 3, "data": "after"}]})";
    const std::string body = dir_.path() + "/body.bin";
    handset_testing::RunTool(dir_.path(), {"python3", MSGCODECS_FIXTURE, "body", spec, body});
    const std::string b = handset_testing::ReadWholeFile(body);
    return Bytes(b.begin(), b.end());
  }
  Unwrapped Open(Bytes body, size_t cut = 0) {
    DrmSink sink;
    wsp::Chunk chunks[2] = {{body.data(), static_cast<uint32_t>(cut)},
                            {body.data() + cut, static_cast<uint32_t>(body.size() - cut)}};
    uint16_t session = 0;
    int r = Mime_OpenParserSession(chunks, 2, sink, &session);
    if (r != 0 && sink.u.result == 0) sink.u.result = r;
    return sink.u;
  }
  handset_testing::TempDir dir_{"pp-drm"};
};

Bytes Jpeg() {
  Bytes j = {0xFF, 0xD8, 0xFF, 0xE0};
  for (int i = 0; i < 300; ++i) j.push_back(static_cast<uint8_t>(i * 13));
  return j;
}

TEST_F(Drm, Base64JpegAtEveryChunkCut) {
  const Bytes jpeg = Jpeg();
  const Bytes body = Body("image/jpeg", "base64", jpeg);
  ASSERT_FALSE(body.empty());
  for (size_t cut = 0; cut <= body.size(); ++cut) {
    SCOPED_TRACE(cut);
    Unwrapped u = Open(body, cut);
    ASSERT_EQ(u.result, 0);
    EXPECT_EQ(u.object.forward_lock, 1u);
    EXPECT_EQ(u.object.object_type, 8u);
    EXPECT_EQ(u.object.wsp_number, 30);
    EXPECT_EQ(u.object.size, jpeg.size());
    ASSERT_EQ(u.data, jpeg);
    EXPECT_EQ(u.location, "pic.jpg");
    EXPECT_EQ(u.id, "<p1>");
  }
}

TEST_F(Drm, EncodingsAndHeaderCase) {
  const Bytes text = {'h', 'i', '\r', '\n', 't', 'h', 'e', 'r', 'e'};
  const Bytes seven = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'};
  // Seven-bit packing, computed bit by bit: 8 characters give 7 octets, a
  // last group of m gives m octets.
  Bytes packed;
  {
    std::string bits;
    for (size_t i = 0; i < seven.size(); ++i)
      for (int k = 6; k >= 0; --k) bits += ((seven[i] >> k) & 1) ? '1' : '0';
    size_t octets = 7 * (seven.size() / 8) + seven.size() % 8;
    bits.resize(octets * 8, '0');
    for (size_t o = 0; o < octets; ++o) packed.push_back(static_cast<uint8_t>(std::stoi(bits.substr(o * 8, 8), nullptr, 2)));
  }
  // 8bit data is lines: the email package writes CR and LF as line ends.
  Bytes eight = Jpeg();
  eight.erase(std::remove_if(eight.begin(), eight.end(), [](uint8_t b) { return b == '\r' || b == '\n'; }),
              eight.end());
  struct Case {
    const char* what;
    const char* type;
    const char* encoding;
    Bytes data;
    const char* caseForm;
    uint32_t objectType;
    Bytes want;
  };
  const std::vector<Case> cases = {
      {"jpeg binary has no data", "image/jpeg", "binary", Jpeg(), "", 8, {}},
      {"jpeg without encoding has no data", "image/jpeg", "none", Jpeg(), "", 8, {}},
      {"text binary as carried", "text/plain", "binary", text, "", 17, text},
      {"jpeg 8bit as carried", "image/jpeg", "8bit", eight, "", 8, eight},
      {"jpeg 7bit packed", "image/jpeg", "7bit", seven, "", 8, packed},
      {"lower-case names", "image/jpeg", "base64", Jpeg(), "lower", 8, Jpeg()},
      {"upper-case names", "image/jpeg", "base64", Jpeg(), "upper", 8, Jpeg()},
      {"unknown type", "image/x-unknown", "8bit", text, "", 0, text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unwrapped u = Open(Body(c.type, c.encoding, c.data, c.caseForm));
    ASSERT_EQ(u.result, 0);
    EXPECT_EQ(u.object.object_type, c.objectType);
    EXPECT_EQ(u.data, c.want);
    EXPECT_EQ(u.object.size, c.want.size());
  }
  Unwrapped unknown = Open(Body("image/x-unknown", "8bit", text));
  EXPECT_EQ(unknown.object.wsp_number, 255);
}

TEST_F(Drm, BrokenMessagesFailTheOpen) {
  const Bytes jpeg = Jpeg();
  EXPECT_EQ(Open(Body("image/jpeg", "base64", jpeg, "", R"([["charset", "utf-8"]])")).result, wsp::kParseError);
  EXPECT_EQ(Open(Body("image/jpeg", "base64", jpeg, "", R"([["boundaryx", "b0und"]])")).result, wsp::kParseError);
  // The entry's data ends before its closing boundary: the search stops there.
  Bytes body = Body("image/jpeg", "base64", jpeg);
  const std::string close = "--b0und--";
  auto at = std::search(body.begin(), body.end(), close.begin(), close.end());
  ASSERT_NE(at, body.end());
  *(at + 3) = 'X';
  EXPECT_EQ(Open(body).result, wsp::kParseError);
}

}  // namespace
