// The WAP-209 header codec against tshark's mmse dissector (what we encode)
// and against PDUs that the MMS relay's own codec made (what we decode).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/msgcodecs/wap209.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Fields = std::map<std::string, std::string>;

// An allocator that counts what is outstanding in live and can be told to fail. A codec call that
// keeps or loses a block leaves live above 0.
class Heap : public wsp::Allocator {
 public:
  void* Allocate(uint32_t n) override {
    // With refuseAfter at n, the first n requests succeed and the rest return null; -1 turns this
    // off. taken is never lowered by Release, so the limit applies to all requests made, not to
    // those still held.
    if (refuseAfter >= 0 && taken >= refuseAfter) return nullptr;
    ++taken;
    ++live;
    // A request for 0 bytes still gets a block, so that null keeps meaning a refusal.
    return std::malloc(n == 0 ? 1 : n);
  }
  void Release(void* p) override {
    // Null was never counted, so it must not lower live; Encode below releases its output even
    // when there is none.
    if (p == nullptr) return;
    --live;
    std::free(p);
  }
  int live = 0, taken = 0, refuseAfter = -1;
};

// Turns UTF-8 into the UTF-16 that the codec's text fields use. The input has to be well formed:
// the continuation bytes are neither checked nor counted. For example, E2 82 AC becomes the single
// unit 20AC.
std::u16string U(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    uint32_t c = b;
    int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    // The mask keeps the payload bits of the first byte: 0x1F with one byte to follow, 0x0F with
    // two, 0x07 with three.
    if (extra > 0) c = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    i += extra + 1;
    if (c >= 0x10000) {
      // Characters above FFFF become a surrogate pair: 1F600 less 10000 is F600, whose upper bits
      // 3D give D83D and whose low ten bits 200 give DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// The reverse of U, for reading decoded fields: UTF-16 up to a zero unit becomes UTF-8. A null
// pointer gives an empty string, which Ours relies on for absent fields.
std::string Narrow(const uint16_t* t) {
  std::string out;
  for (; t != nullptr && *t != 0; ++t) {
    uint32_t c = *t;
    // A high surrogate is joined with the unit after it, and the extra step keeps that unit from
    // being read again as a character.
    if (c >= 0xD800 && c <= 0xDBFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (t[1] - 0xDC00);
      ++t;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Gives a pointer into the string's own storage, including its zero terminator. It is good only
// while s lives and is not changed, so the tests keep named strings instead of temporaries.
uint16_t* W(std::u16string& s) { return reinterpret_cast<uint16_t*>(s.data()); }

void WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                              static_cast<std::streamsize>(b.size()));
}

// A missing file reads as an empty vector, which the decode test catches before using the PDU.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The PDU in a WSP push on UDP port 2948, where tshark reaches mmse.
Bytes PushPcap(const Bytes& pdu) {
  Bytes wsp = {0x01, 0x06, 0x01, 0xBE};
  wsp.insert(wsp.end(), pdu.begin(), pdu.end());
  auto be16 = [](Bytes* b, size_t v) {
    b->push_back(static_cast<uint8_t>(v >> 8));
    b->push_back(static_cast<uint8_t>(v));
  };
  // The packet is built from the inside out because each length includes what it encloses: 8 +
  // payload for UDP, 20 + the datagram for IP. The 0 after the UDP length means that no checksum
  // was computed.
  Bytes udp;
  be16(&udp, 2948), be16(&udp, 2948), be16(&udp, 8 + wsp.size()), be16(&udp, 0);
  udp.insert(udp.end(), wsp.begin(), wsp.end());
  Bytes ip = {0x45, 0};
  be16(&ip, 20 + udp.size());
  ip.insert(ip.end(), {0, 0, 0, 0, 64, 17, 0, 0, 127, 0, 0, 2, 127, 0, 0, 3});
  ip.insert(ip.end(), udp.begin(), udp.end());
  // An Ethernet header with both addresses zero; 08 00 then marks the payload as IPv4.
  Bytes frame(12, 0);
  frame.insert(frame.end(), {0x08, 0x00});
  frame.insert(frame.end(), ip.begin(), ip.end());
  auto le32 = [](Bytes* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  Bytes out;
  // The pcap file header, six little-endian words. The version word 00040002 comes out as the
  // bytes 02 00 04 00, that is major 2 and minor 4, and the final 1 names Ethernet as the link
  // type.
  le32(&out, 0xA1B2C3D4), le32(&out, 0x00040002), le32(&out, 0), le32(&out, 0), le32(&out, 65535), le32(&out, 1);
  // The record header for the only packet: a zero time stamp, then the captured and the original
  // length, which are equal since nothing is cut off.
  le32(&out, 0), le32(&out, 0), le32(&out, static_cast<uint32_t>(frame.size())),
      le32(&out, static_cast<uint32_t>(frame.size()));
  out.insert(out.end(), frame.begin(), frame.end());
  return out;
}

// The order here is also the order of tshark's output columns, since Tshark pairs name i with
// column i.
const char* const kTsharkFields[] = {
    "mmse.message_type", "mmse.transaction_id", "mmse.mms_version", "mmse.from", "mmse.to",
    "mmse.cc", "mmse.bcc", "mmse.subject", "mmse.message_class.id", "mmse.message_class.str",
    "mmse.priority", "mmse.sender_visibility", "mmse.delivery_report", "mmse.read_report",
    "mmse.report_allowed", "mmse.status", "mmse.response_status", "mmse.response_text",
    "mmse.message_id", "mmse.content_location", "mmse.message_size", "mmse.expiry.abs",
    "mmse.expiry.rel", "mmse.delivery_time.abs", "mmse.delivery_time.rel", "mmse.date",
};

// tshark's reading of a PDU: each field it shows, repeated ones joined by ','.
Fields Tshark(const std::string& dir, const Bytes& pdu) {
  WriteFile(dir + "/pdu.pcap", PushPcap(pdu));
  std::vector<std::string> args = {"tshark", "-r", dir + "/pdu.pcap", "-T", "fields", "-E", "separator=\t",
                                   "-E", "occurrence=a", "-E", "aggregator=,", "-t", "u"};
  for (const char* f : kTsharkFields) args.insert(args.end(), {"-e", f});
  const auto rows = handset_testing::Rows(handset_testing::RunTool(dir, args));
  Fields out;
  // Without a row the result stays empty, and a later at() on it throws, so a packet that tshark
  // could not read does not pass.
  if (rows.empty()) return out;
  // The row may have fewer columns than there are names, so both lengths bound the loop.
  for (size_t i = 0; i < std::size(kTsharkFields) && i < rows[0].size(); ++i)
    if (!rows[0][i].empty()) {
      // Tokens come in hexadecimal.
      const std::string& v = rows[0][i];
      // "0x80" becomes "128", which is how the tests write token values; anything without the
      // prefix is kept as it is.
      out[kTsharkFields[i]] = v.rfind("0x", 0) == 0 ? std::to_string(std::stoul(v, nullptr, 16)) : v;
    }
  return out;
}

// tshark shows an Encoded-string-value's octets above 127 as U+FFFD each,
// whatever its charset.
std::string Shown(const std::string& utf8) {
  std::string shown;
  // Replacement is per octet and not per character: a "ü" is C3 BC in UTF-8 and shows as two
  // replacement marks.
  for (unsigned char ch : utf8) shown += ch < 0x80 ? std::string(1, static_cast<char>(ch)) : "\uFFFD";
  return shown;
}

// The relay's encoder: headers as JSON (see tools/mms_relay/mms_pdu.py).
Bytes RelayPdu(const std::string& dir, const std::string& json) {
  std::ofstream(dir + "/pdu.json") << json;
  handset_testing::RunTool(dir, {"python3", MMS_PDU_TOOL, "encode", dir + "/pdu.json", dir + "/relay.pdu"});
  return ReadFile(dir + "/relay.pdu");
}

struct Encoded {
  Bytes bytes;
  int rc;
};

// Runs the encoder on a fresh heap. The bytes are copied out before the buffer is released, and
// the zero count then shows that nothing else was kept, also when encoding fails.
Encoded Encode(const wap209::PduHeaderSet& set) {
  Heap heap;
  uint8_t* out = nullptr;
  uint32_t n = 0;
  Encoded e{{}, WAP209EncodePdu(&set, heap, &out, &n)};
  if (out != nullptr) e.bytes.assign(out, out + n);
  heap.Release(out);
  EXPECT_EQ(heap.live, 0);
  return e;
}

TEST(Wap209Encode, SendRequestFieldsReadByTshark) {
  handset_testing::TempDir dir;
  std::u16string tid = u"4660", from = U("+4477000002/TYPE=PLMN"), to = u"4712/TYPE=PLMN;bob@example.com",
                 cc = u"4713/TYPE=PLMN", bcc = u"4714/TYPE=PLMN", subject = U("Grüße €"), type = u"x";
  wap209::PduHeaderSet set{};
  wap209::SetByte(&set, wap209::kMessageType, wap209::kSendReq);
  wap209::SetText(&set, wap209::kTransactionId, W(tid));
  wap209::SetByte(&set, wap209::kMmsVersion, 0x10);
  wap209::SetByte(&set, wap209::kMessageClass, 130);
  wap209::SetByte(&set, wap209::kPriority, 130);
  wap209::SetByte(&set, wap209::kSenderVisibility, 128);
  wap209::SetByte(&set, wap209::kDeliveryReport, 128);
  wap209::SetByte(&set, wap209::kReadReply, 129);
  wap209::SetTime(&set, wap209::kExpiry, 1798761600, 0);  // 2027-01-01 00:00:00 UTC
  // The final argument selects a relative time: 3600 seconds from now, where the expiry above
  // passes 0 for an absolute one. tshark shows them under different field names.
  wap209::SetTime(&set, wap209::kDeliveryTime, 3600, 1);
  wap209::SetText(&set, wap209::kFrom, W(from));
  wap209::SetText(&set, wap209::kSubject, W(subject));
  wap209::SetText(&set, wap209::kTo, W(to));
  wap209::SetText(&set, wap209::kCc, W(cc));
  wap209::SetText(&set, wap209::kBcc, W(bcc));
  wap209::SetText(&set, wap209::kContentType, W(type));
  const Encoded e = Encode(set);
  ASSERT_EQ(e.rc, 0);
  // The three leading fields, and no Content-Type: the stored body brings it.
  ASSERT_GE(e.bytes.size(), 9u);
  // Nine bytes: 8C 80 is the message type, 98 with "4660" and its zero byte the transaction id,
  // and 8D opens the version field.
  EXPECT_EQ(Bytes(e.bytes.begin(), e.bytes.begin() + 9),
            (Bytes{0x8C, 0x80, 0x98, '4', '6', '6', '0', 0x00, 0x8D}));
  Bytes pdu = e.bytes;
  // The encoder stops before the body, so the test adds a Content-Type and two bytes of data to
  // complete the PDU for tshark and the relay's decoder.
  pdu.insert(pdu.end(), {0x84, 0x83, 'h', 'i'});
  const Fields f = Tshark(dir.path(), pdu);
  EXPECT_EQ(f.at("mmse.message_type"), "128");
  EXPECT_EQ(f.at("mmse.transaction_id"), "4660");
  EXPECT_EQ(f.at("mmse.mms_version"), "1.0");
  EXPECT_EQ(f.at("mmse.from"), "+4477000002/TYPE=PLMN");
  // The ';' in the text separates two recipients. They must go out as two To fields, whose values
  // tshark then joins with a comma.
  EXPECT_EQ(f.at("mmse.to"), "4712/TYPE=PLMN,bob@example.com");
  EXPECT_EQ(f.at("mmse.cc"), "4713/TYPE=PLMN");
  EXPECT_EQ(f.at("mmse.bcc"), "4714/TYPE=PLMN");
  // The relay's decoder reads the UTF-8 that tshark shows as U+FFFD.
  EXPECT_EQ(f.at("mmse.subject"), Shown("Grüße €"));
  // The length 0D is 13: one byte for the charset EA (UTF-8, 106 with the high bit set), 11 bytes
  // of text and the closing zero.
  const Bytes utf8Subject = {0x96, 0x0D, 0xEA, 'G', 'r'};
  EXPECT_NE(std::search(e.bytes.begin(), e.bytes.end(), utf8Subject.begin(), utf8Subject.end()), e.bytes.end());
  WriteFile(dir.path() + "/ours.pdu", pdu);
  const std::string relay =
      handset_testing::RunTool(dir.path(), {"python3", MMS_PDU_TOOL, "decode", dir.path() + "/ours.pdu"});
  EXPECT_NE(relay.find("subject\t\"Grüße €\""), std::string::npos) << relay;
  EXPECT_NE(relay.find("from\t\"+4477000002/TYPE=PLMN\""), std::string::npos) << relay;
  EXPECT_EQ(f.at("mmse.message_class.id"), "130");
  EXPECT_EQ(f.at("mmse.priority"), "130");
  EXPECT_EQ(f.at("mmse.sender_visibility"), "128");
  EXPECT_EQ(f.at("mmse.delivery_report"), "128");
  EXPECT_EQ(f.at("mmse.read_report"), "129");
  EXPECT_EQ(f.at("mmse.expiry.abs"), "Jan  1, 2027 00:00:00.000000000 UTC") << f.at("mmse.expiry.abs");
  // Only the leading digits are compared, since the rest of the value is tshark's formatting.
  EXPECT_EQ(f.at("mmse.delivery_time.rel").substr(0, 4), "3600");
}

TEST(Wap209Encode, FromUnsetIsInsertAddressAndAnswersCarryTheirFields) {
  handset_testing::TempDir dir;
  std::u16string tid = u"4661";
  struct Case {
    uint8_t type;
    uint8_t status;
    Bytes from;  // the From field's bytes, empty when none is expected
  };
  // Just the send request expects a From, the bytes 89 01 81, although none was set: the encoder
  // has to supply the insert-address token. The two answers must go out without any From.
  for (const Case& c : {Case{wap209::kSendReq, 0, {0x89, 0x01, 0x81}}, Case{wap209::kNotifyRespInd, 131, {}},
                       Case{wap209::kAcknowledgeInd, 0, {}}}) {
    SCOPED_TRACE(c.type);
    wap209::PduHeaderSet set{};
    wap209::SetByte(&set, wap209::kMessageType, c.type);
    wap209::SetText(&set, wap209::kTransactionId, W(tid));
    wap209::SetByte(&set, wap209::kMmsVersion, 0x10);
    // A status of 0 in the table means that the field is left unset, and so not looked for below.
    if (c.status != 0) wap209::SetByte(&set, wap209::kStatus, c.status);
    if (c.type != wap209::kSendReq) wap209::SetByte(&set, wap209::kReportAllowed, 129);
    const Encoded e = Encode(set);
    ASSERT_EQ(e.rc, 0);
    const Fields f = Tshark(dir.path(), e.bytes);
    if (!c.from.empty()) {
      EXPECT_NE(std::search(e.bytes.begin(), e.bytes.end(), c.from.begin(), c.from.end()), e.bytes.end());
    }
    EXPECT_EQ(f.count("mmse.from") ? f.at("mmse.from") : "", c.from.empty() ? "" : "<insert address>");
    EXPECT_EQ(f.at("mmse.message_type"), std::to_string(c.type));
    EXPECT_EQ(f.at("mmse.transaction_id"), "4661");
    if (c.status != 0) {
      EXPECT_EQ(f.at("mmse.status"), std::to_string(c.status));
    }
    if (c.type != wap209::kSendReq) {
      EXPECT_EQ(f.at("mmse.report_allowed"), "129");
    }
  }
  // An all-zero set has no message type, and the encoder has to refuse it.
  wap209::PduHeaderSet none{};
  EXPECT_EQ(Encode(none).rc, wap209::kBadArgument);
}

// Our decoder's reading in tshark's field names.
Fields Ours(const wap209::PduHeaderSet& h) {
  Fields out;
  // Only fields marked present enter the map, so an absent one is a missing key. The value is
  // built before that check, so building it has to work for absent fields too.
  auto put = [&](const char* name, wap209::Field code, const std::string& v) {
    if (h.fields[code].present != 0) out[name] = v;
  };
  auto num = [&](wap209::Field code) { return std::to_string(h.fields[code].byte); };
  put("mmse.message_type", wap209::kMessageType, num(wap209::kMessageType));
  put("mmse.transaction_id", wap209::kTransactionId, Narrow(h.fields[wap209::kTransactionId].text));
  // The major version is in the upper four bits and the minor in the lower: 0x10 reads as "1.0".
  put("mmse.mms_version", wap209::kMmsVersion,
      std::to_string(h.fields[wap209::kMmsVersion].byte >> 4) + "." +
          std::to_string(h.fields[wap209::kMmsVersion].byte & 0xF));
  // A From that is present but has no text is left out of the map.
  if (h.fields[wap209::kFrom].text != nullptr) put("mmse.from", wap209::kFrom, Narrow(h.fields[wap209::kFrom].text));
  for (auto [name, code] : {std::pair{"mmse.to", wap209::kTo}, {"mmse.cc", wap209::kCc}, {"mmse.bcc", wap209::kBcc}}) {
    std::string t = Narrow(h.fields[code].text);
    // The decoder joins repeated recipients with ';' where Tshark asked for ',', so one is changed
    // into the other.
    for (char& ch : t)
      if (ch == ';') ch = ',';
    put(name, code, t);
  }
  put("mmse.subject", wap209::kSubject, Narrow(h.fields[wap209::kSubject].text));
  // The class arrives either as text or as a token, and tshark has a separate field for each, so
  // exactly one of the two names is used.
  if (h.fields[wap209::kMessageClass].text != nullptr)
    put("mmse.message_class.str", wap209::kMessageClass, Narrow(h.fields[wap209::kMessageClass].text));
  else
    put("mmse.message_class.id", wap209::kMessageClass, num(wap209::kMessageClass));
  put("mmse.priority", wap209::kPriority, num(wap209::kPriority));
  put("mmse.delivery_report", wap209::kDeliveryReport, num(wap209::kDeliveryReport));
  put("mmse.read_report", wap209::kReadReply, num(wap209::kReadReply));
  put("mmse.status", wap209::kStatus, num(wap209::kStatus));
  put("mmse.response_status", wap209::kResponseStatus, num(wap209::kResponseStatus));
  put("mmse.response_text", wap209::kResponseText, Narrow(h.fields[wap209::kResponseText].text));
  put("mmse.message_id", wap209::kMessageId, Narrow(h.fields[wap209::kMessageId].text));
  put("mmse.content_location", wap209::kContentLocation, Narrow(h.fields[wap209::kContentLocation].text));
  put("mmse.message_size", wap209::kMessageSize, std::to_string(h.fields[wap209::kMessageSize].number));
  if (h.fields[wap209::kExpiry].present != 0 && h.fields[wap209::kExpiry].relative != 0)
    out["mmse.expiry.rel"] = std::to_string(h.fields[wap209::kExpiry].seconds);
  return out;
}

struct Decoded {
  int rc = 0;
  int endRc = 0;
  Fields fields;
  int bodyPiece = -1;  // the piece in which the body was reached
  uint32_t bodyStart = 0;
};

// Feeds a PDU to the decoder in pieces of pieceSize and gathers what came out. Context and state
// live across the calls, since a field may start in one piece and end in a later one.
Decoded Decode(const Bytes& pdu, size_t pieceSize) {
  Heap heap;
  wap209::DecoderState state;
  // Filled with a nonzero pattern, so that a member WAP209DecoderInit fails to set holds garbage
  // and not a convenient zero.
  std::memset(&state, 0xA5, sizeof state);
  WAP209DecoderInit(&state, heap);
  wap209::DecodeContext ctx{};
  Decoded d;
  int piece = 0;
  // The loop stops at the first error, so rc keeps the code of the piece that failed.
  for (size_t at = 0; at < pdu.size() && d.rc == 0; at += pieceSize, ++piece) {
    const size_t n = std::min(pieceSize, pdu.size() - at);
    // Remembering the earlier value picks out the one piece in which the body was first reached.
    const bool before = ctx.bodyReached != 0;
    d.rc = WAP209DecodePdu(pdu.data() + at, static_cast<uint32_t>(n), &ctx, &state);
    if (!before && ctx.bodyReached != 0) {
      d.bodyPiece = piece;
      // The decoder counts from the start of the current piece, so the piece's own offset is
      // added: position 3 in the piece that starts at 14 is byte 17 of the PDU.
      d.bodyStart = static_cast<uint32_t>(at + ctx.bodyStart);
    }
  }
  d.endRc = WAP209DecoderEnd(&state);
  // The fields are copied before ClearDecoded gives their memory back to the heap; the other order
  // would read freed text.
  d.fields = Ours(ctx.headers);
  wap209::ClearDecoded(&ctx.headers, heap);
  EXPECT_EQ(heap.live, 0);
  return d;
}

// m-notification-ind, m-send-conf, m-delivery-ind and m-retrieve-conf from
// the relay's encoder; ours must read what tshark reads, whatever the piece
// size, and find the body at the relay's Content-Type.
TEST(Wap209Decode, RelayPdusMatchTsharkInEveryPieceSize) {
  handset_testing::TempDir dir;
  const char* const pdus[] = {
      R"([["message-type",130],["transaction-id","T1a2b"],["mms-version",16],["from","4711/TYPE=PLMN"],
          ["subject","Grüße"],["message-class",128],["message-size",30720],["expiry",[0,172800]],
          ["content-location","http://127.0.0.1:8514/mms/1"]])",
      R"([["message-type",130],["transaction-id","T2"],["mms-version",16],["message-class","club"],
          ["message-size",5],["expiry",[0,60]],["content-location","http://127.0.0.1:8514/mms/2"]])",
      R"([["message-type",129],["transaction-id","4660"],["mms-version",16],["response-status",132],
          ["response-text","unknown number"],["message-id","m0001"]])",
      R"([["message-type",134],["mms-version",16],["message-id","m0001"],["to","4712/TYPE=PLMN"],
          ["date",1798761600],["status",129]])",
      R"({"headers":[["message-type",132],["transaction-id","T3"],["mms-version",16],["message-id","m7"],
          ["date",1798761600],["from","4711/TYPE=PLMN"],["to","4712/TYPE=PLMN"],["to","4713/TYPE=PLMN"],
          ["cc","4714/TYPE=PLMN"],["subject","Hello"],["priority",130],["delivery-report",129],
          ["read-reply",128],["content-type","application/vnd.wap.multipart.related"]],
          "body":"0203000101"})",
  };
  for (const char* json : pdus) {
    SCOPED_TRACE(json);
    const Bytes pdu = RelayPdu(dir.path(), json);
    ASSERT_FALSE(pdu.empty());
    const Fields theirs = Tshark(dir.path(), pdu);
    const bool hasBody = std::string(json).find("content-type") != std::string::npos;
    uint32_t contentType = 0;
    if (hasBody) {
      // The relay's Content-Type field, the first 0x84 after the last header.
      for (size_t i = pdu.size(); i-- > 0;)
        if (pdu[i] == 0x84) {
          // The search runs from the end, and the fixture's body 0203000101 has no 84 in it, so
          // the first hit is the field itself and not an equal byte in an earlier header.
          contentType = static_cast<uint32_t>(i);
          break;
        }
    }
    // One piece for the whole PDU, then sizes that break it inside names, lengths and texts. Every
    // size must give the same fields and the same body position.
    for (size_t piece : {pdu.size(), size_t{1}, size_t{2}, size_t{7}, size_t{1400}}) {
      SCOPED_TRACE(piece);
      const Decoded d = Decode(pdu, piece);
      ASSERT_EQ(d.rc, 0);
      EXPECT_EQ(d.endRc, 0);
      for (const auto& [name, value] : d.fields) {
        if (name == "mmse.expiry.rel") {
          ASSERT_TRUE(theirs.count(name));
          // Compared as numbers, because tshark prints more than the bare digits; stoul reads only
          // the leading ones.
          EXPECT_EQ(std::stoul(theirs.at(name)), std::stoul(value));
          continue;
        }
        // "(absent)" makes a field that only we report fail, even if its value is empty.
        EXPECT_EQ(theirs.count(name) ? theirs.at(name) : "(absent)", Shown(value)) << name;
      }
      // The opposite direction: what tshark shows we must have found too. The two names are
      // excepted because Ours never fills them in.
      for (const auto& [name, value] : theirs)
        if (name != "mmse.date" && name != "mmse.expiry.abs") {
          EXPECT_TRUE(d.fields.count(name)) << name;
        }
      EXPECT_EQ(d.bodyPiece >= 0, hasBody);
      if (hasBody) {
        EXPECT_EQ(d.bodyStart, contentType);
      }
    }
  }
}

TEST(Wap209Decode, BadPdusAreRefused) {
  struct Case {
    const char* what;
    Bytes pdu;
    int rc;
  };
  // One character more than a field may hold, with no zero byte, so the decoder must give up and
  // not go on collecting.
  Bytes longText = {0x8C, 0x82, 0x98};
  longText.insert(longText.end(), wap209::kMaxFieldLength + 1, 'a');
  // The length 84 80 00 is 4 * 16384 = 65536. The value never follows, so the refusal has to come
  // from the length alone.
  Bytes longValue = {0x8C, 0x82, 0x89, 0x1F, 0x84, 0x80, 0x00};  // a From of 0x10000 bytes
  // Apart from the first two, each case opens with the valid message type 8C 82, so the error
  // comes from the field after it. Tokens carry the high bit, which is why 02 and 10 are not
  // accepted as such.
  const Case cases[] = {
      {"no message type first", {0x98, '1', 0, 0x8C, 0x82}, wap209::kBadPdu},
      {"message type not a token", {0x8C, 0x02}, wap209::kBadPdu},
      {"status not a token", {0x8C, 0x86, 0x95, 0x10}, wap209::kBadValue},
      {"expiry token", {0x8C, 0x82, 0x88, 0x02, 0x82, 0x01}, wap209::kBadValue},
      {"from token", {0x8C, 0x82, 0x89, 0x01, 0x85}, wap209::kBadValue},
      {"long integer of 5 octets", {0x8C, 0x82, 0x85, 0x05, 1, 2, 3, 4, 5}, wap209::kBadValue},
      {"uintvar of 6 octets", {0x8C, 0x82, 0x89, 0x1F, 0x81, 0x81, 0x81, 0x81, 0x81, 0x01}, wap209::kBadValue},
      {"text without end", longText, wap209::kTooLong},
      {"value longer than held", longValue, wap209::kTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The code must not depend on how the PDU arrives, so each case also runs one byte at a time.
    for (size_t piece : {c.pdu.size(), size_t{1}}) {
      const Decoded d = Decode(c.pdu, piece);
      EXPECT_EQ(d.rc, c.rc);
    }
  }
  // A PDU cut inside a field: every piece decodes, its end reports the cut.
  const Decoded cut = Decode(Bytes{0x8C, 0x82, 0x98, '1', '2'}, 2);
  EXPECT_EQ(cut.rc, 0);
  EXPECT_EQ(cut.endRc, wap209::kTooLong);
  // The heap refusing a text copy, or a held field.
  for (int refuse : {0, 1}) {
    Heap heap;
    // With 0 the copy of the transaction id "1" is refused. With 1 that copy succeeds and the
    // request for the unfinished subject fails.
    heap.refuseAfter = refuse;
    wap209::DecoderState state;
    WAP209DecoderInit(&state, heap);
    wap209::DecodeContext ctx{};
    const Bytes pdu = {0x8C, 0x82, 0x98, '1', 0, 0x96, 'a', 'b'};
    // The first 7 bytes end inside the subject, after its 'a', which makes the decoder hold an
    // open field between the calls.
    int rc = WAP209DecodePdu(pdu.data(), 7, &ctx, &state);
    if (rc == 0) rc = WAP209DecodePdu(pdu.data() + 7, 1, &ctx, &state);
    EXPECT_EQ(rc, wap209::kOutOfMemory) << refuse;
    // The failure sticks: a further call returns the same code, even though its byte is a valid
    // start.
    EXPECT_EQ(WAP209DecodePdu(pdu.data(), 1, &ctx, &state), wap209::kOutOfMemory);
    WAP209DecoderEnd(&state);
    wap209::ClearDecoded(&ctx.headers, heap);
    // Also after a failure, whatever was allocated before it must have been returned by the two
    // calls above.
    EXPECT_EQ(heap.live, 0);
  }
}

}  // namespace
