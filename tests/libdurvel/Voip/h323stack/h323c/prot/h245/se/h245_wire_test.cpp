// Every message the preparers build, completed as a caller would, encoded
// by the stack's ASN.1 layer, then dissected by tshark without a malformed
// packet or an expert warning and decoded by Erlang's asn1 to the same
// alternative and the same octets.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/prot/h245/se/em_h245.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"
#include "tools/asn1tool/pcap_writer.h"

namespace {

using handset_testing::Rows;
using Message = EmMultimediaSystemControlMessage;

// Encodes one message per sample before each test and lets two independent decoders judge the
// octets. SetUp runs each build function on a zeroed message, encodes it and appends the result to
// encoded_, so that entry i belongs to sample i. One test writes the encodings to a capture for
// tshark, the other writes them as hex text for an Erlang program, and both compare what comes
// back with the sample by position. Adding or moving a sample therefore shifts the fixed indices
// used in the tshark test.
void Ip(EmH245TransportAddress* a, uint16_t port) {
  a->choice = EmunicastAddress_chosen;
  a->u.unicastAddress.choice = EmUnicastAddress_iPAddress_chosen;
  auto& ip = a->u.unicastAddress.u.iPAddress;
  // The length states how many octets of value count, so it must agree with the four copied below.
  ip.network.length = 4;
  const uint8_t host[4] = {127, 0, 0, 2};
  std::memcpy(ip.network.value, host, 4);
  ip.tsapIdentifier = port;
}

// One message to build and how the decoders should name it. The name only labels failures; kind
// and alternative are compared with decoder output and so must match its spelling exactly.
struct Sample {
  const char* name;
  const char* kind;
  const char* alternative;
  std::function<uint32_t(Message*)> build;
};

// These live at file scope because the mode request stores a pointer to the description, which in
// turn points to the element. Encoding happens after the build function has returned, when locals
// of that function would be gone.
EmModeElement g_mode{};
EmModeDescription g_description{1, &g_mode};

// Built once and shared by SetUp and both tests, so all of them see the same order. The position
// is the only link between a sample, its encoding and its output row.
const std::vector<Sample>& Samples() {
  static const std::vector<Sample> samples = {
      {"TCS", "request", "terminalCapabilitySet", [](Message* m) { return EmASN1PrepareTCS(m, 1); }},
      {"TCSAck", "response", "terminalCapabilitySetAck", [](Message* m) { return EmASN1PrepareTCSAck(m, 1); }},
      {"TCSRej", "response", "terminalCapabilitySetReject",
       [](Message* m) {
         // The preparer's code is kept and returned after the cause is filled in, so SetUp still
         // sees a failed preparation. The other samples that complete a message do the same.
         uint32_t r = EmASN1PrepareTCSRej(m, 1);
         m->u.response.u.terminalCapabilitySetReject.cause.choice = EmundefinedTableEntryUsed_chosen;
         return r;
       }},
      {"TCSRel", "indication", "terminalCapabilitySetRelease", [](Message* m) { return EmASN1PrepareTCSRel(m); }},
      {"MSD", "request", "masterSlaveDetermination", [](Message* m) { return EmASN1PrepareMSD(m, 50, 0xABCDEF); }},
      {"MSDAck", "response", "masterSlaveDeterminationAck", [](Message* m) { return EmASN1PrepareMSDAck(m, 2); }},
      {"MSDReject", "response", "masterSlaveDeterminationReject", [](Message* m) { return EmASN1PrepareMSDReject(m); }},
      {"MSDRelease", "indication", "masterSlaveDeterminationRelease",
       [](Message* m) { return EmASN1PrepareMSDRelease(m); }},
      {"OLC", "request", "openLogicalChannel",
       [](Message* m) {
         // The last argument 0 asks for a one-way channel. The caller supplies the data type,
         // session and address. The H.225.0 branch of the multiplex parameters is filled without
         // selecting it here, so this depends on the preparer having done so; the acknowledgements
         // below select theirs themselves.
         uint32_t r = EmASN1PrepareOLC(m, 5, 0);
         auto& f = m->u.request.u.openLogicalChannel.forwardLogicalChannelParameters;
         f.dataType.choice = EmDataType_audioData_chosen;
         f.dataType.u.audioData.choice = EmAudioCapability_g711Ulaw64k_chosen;
         f.dataType.u.audioData.u.g711Ulaw64k = 20;
         auto& h = f.multiplexParameters.u.h2250LogicalChannelParameters;
         h.sessionID = 1;
         Ip(&h.mediaControlChannel, 5005);
         return r;
       }},
      {"OLC both ways", "request", "openLogicalChannel",
       [](Message* m) {
         // With 1 as the last argument the reverse direction belongs to the message too, so its
         // data type and session have to be filled as well.
         uint32_t r = EmASN1PrepareOLC(m, 6, 1);
         auto& o = m->u.request.u.openLogicalChannel;
         o.forwardLogicalChannelParameters.dataType.choice = EmnullData_chosen;
         auto& h = o.forwardLogicalChannelParameters.multiplexParameters.u.h2250LogicalChannelParameters;
         h.sessionID = 3;
         Ip(&h.mediaControlChannel, 5007);
         o.reverseLogicalChannelParameters.dataType.choice = EmnullData_chosen;
         o.reverseLogicalChannelParameters.multiplexParameters.u.h2250LogicalChannelParameters.sessionID = 3;
         return r;
       }},
      {"OLCAck", "response", "openLogicalChannelAck",
       [](Message* m) {
         uint32_t r = EmASN1PrepareOLCAck(m, 5, 0);
         auto& a = m->u.response.u.openLogicalChannelAck.forwardMultiplexAckParameters;
         a.choice = Emh2250LogicalChannelAckParameters_chosen;
         // Zero marks every optional field of these parameters as absent.
         a.u.h2250LogicalChannelAckParameters.bit_mask = 0;
         return r;
       }},
      {"OLCAck both ways", "response", "openLogicalChannelAck",
       [](Message* m) {
         uint32_t r = EmASN1PrepareOLCAck(m, 6, 1);
         auto& a = m->u.response.u.openLogicalChannelAck;
         a.forwardMultiplexAckParameters.choice = Emh2250LogicalChannelAckParameters_chosen;
         // The channel in the other direction has a number of its own: 7 here, while 6 is the
         // channel being acknowledged.
         a.reverseLogicalChannelParameters.reverseLogicalChannelNumber = 7;
         a.reverseLogicalChannelParameters.multiplexParameters.choice =
             EmOpenLogicalChannelAck_reverseLogicalChannelParameters_multiplexParameters_h2250LogicalChannelParameters_chosen;
         a.reverseLogicalChannelParameters.multiplexParameters.u.h2250LogicalChannelParameters.sessionID = 3;
         return r;
       }},
      {"OLCRej", "response", "openLogicalChannelReject", [](Message* m) { return EmASN1PrepareOLCRej(m, 5); }},
      {"OLCConfirm", "indication", "openLogicalChannelConfirm", [](Message* m) { return EmASN1PrepareOLCConfirm(m, 6); }},
      {"CLC", "request", "closeLogicalChannel", [](Message* m) { return EmASN1PrepareCLC(m, 5, Emlcse_chosen); }},
      {"CLCAck", "response", "closeLogicalChannelAck", [](Message* m) { return EmASN1PrepareCLCAck(m, 5); }},
      {"RCC", "request", "requestChannelClose", [](Message* m) { return EmASN1PrepareRCC(m, 9); }},
      {"RCCAck", "response", "requestChannelCloseAck", [](Message* m) { return EmASN1PrepareRCCAck(m, 9); }},
      {"RCCReject", "response", "requestChannelCloseReject", [](Message* m) { return EmASN1PrepareRCCReject(m, 9); }},
      {"RCCRelease", "indication", "requestChannelCloseRelease", [](Message* m) { return EmASN1PrepareRCCRelease(m, 9); }},
      {"RM", "request", "requestMode",
       [](Message* m) {
         uint32_t r = EmASN1PrepareRM(m, 4);
         g_mode.bit_mask = 0;
         g_mode.type.choice = EmModeElementType_audioMode_chosen;
         g_mode.type.u.audioMode.choice = EmAudioMode_g711Ulaw64k_chosen;
         // One description holding one mode is the smallest list that still takes the encoder
         // through both levels of pointers.
         m->u.request.u.requestMode.requestedModes = {1, &g_description};
         return r;
       }},
      {"RMAck", "response", "requestModeAck",
       [](Message* m) {
         uint32_t r = EmASN1PrepareRMAck(m, 4);
         m->u.response.u.requestModeAck.response.choice = EmwillTransmitMostPreferredMode_chosen;
         return r;
       }},
      {"RMRej", "response", "requestModeReject",
       [](Message* m) {
         uint32_t r = EmASN1PrepareRMRej(m, 4);
         m->u.response.u.requestModeReject.cause.choice = EmmodeUnavailable_chosen;
         return r;
       }},
      {"RMRel", "indication", "requestModeRelease", [](Message* m) { return EmASN1PrepareRMRel(m); }},
      {"RTDReq", "request", "roundTripDelayRequest", [](Message* m) { return EmASN1PrepareRTDReq(m, 200); }},
      {"RTDRsp", "response", "roundTripDelayResponse", [](Message* m) { return EmASN1PrepareRTDRsp(m, 200); }},
      {"MLReq system", "request", "maintenanceLoopRequest",
       [](Message* m) { return EmASN1PrepareMLReq(m, Emtype_systemLoop_chosen, 0); }},
      {"MLReq media", "request", "maintenanceLoopRequest",
       [](Message* m) { return EmASN1PrepareMLReq(m, Emtype_mediaLoop_chosen, 7); }},
      {"MLAck", "response", "maintenanceLoopAck",
       [](Message* m) { return EmASN1PrepareMLAck(m, Emtype_logicalChannelLoop_chosen, 7); }},
      {"MLRej", "response", "maintenanceLoopReject",
       [](Message* m) {
         uint32_t r = EmASN1PrepareMLRej(m, Emtype_mediaLoop_chosen, 7);
         m->u.response.u.maintenanceLoopReject.cause.choice = EmcanNotPerformLoop_chosen;
         return r;
       }},
      {"MLOffCmd", "command", "maintenanceLoopOffCommand", [](Message* m) { return EmASN1PrepareMLOffCmd(m); }},
  };
  return samples;
}

// Writes two uppercase digits per octet, high half first, so 0x4F becomes "4F". Case and the lack
// of separators matter, since the result is compared as text with the Erlang program's output.
std::string Hex(const std::vector<uint8_t>& b) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (uint8_t x : b) {
    s += d[x >> 4];
    s += d[x & 15];
  }
  return s;
}

class H245Wire : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    EmASN1InitLibrary();
    // The ASN.1 context lives in this byte buffer, sized by the library itself. asn1_ points into
    // it, so the vector must not be resized again while the context is in use.
    ctx_.resize(EmASN1GetContextSize());
    asn1_ = reinterpret_cast<_EmASN1Context*>(ctx_.data());
    ASSERT_EQ(EmASN1InitContext(asn1_, EM_ASN1_PDUTYPE_H245), 0u);
    std::memset(&h_, 0, sizeof h_);
    for (const Sample& s : Samples()) {
      Message m;
      std::memset(&m, 0, sizeof m);
      ASSERT_EQ(s.build(&m), 0u) << s.name;
      _EmH245Msg holder{&m, sizeof m};
      // The length goes in as the buffer's capacity and comes back as the number of octets
      // written. Shrinking to it matters because the tests use the vector's size, and leftover
      // zeros would be taken as part of the message. A message longer than 512 octets would need a
      // larger buffer.
      std::vector<uint8_t> out(512);
      uint8_t* p = out.data();
      uint32_t len = static_cast<uint32_t>(out.size());
      ASSERT_EQ(EmH245BuildMessage(&h_, &holder, asn1_, &p, &len), 0u) << s.name;
      out.resize(len);
      encoded_.push_back(out);
    }
  }
  // Runs while ctx_, which holds the context's memory, is still alive, because members are
  // destroyed only after TearDown.
  void TearDown() override { EmASN1UnInitContext(asn1_); }

  std::vector<std::vector<uint8_t>> encoded_;
  std::vector<uint8_t> ctx_;
  _EmASN1Context* asn1_ = nullptr;
  _EmH245Context h_;
  handset_testing::TempDir dir_;
};

TEST_F(H245Wire, TsharkDissectsEveryPreparedMessage) {
  const std::string pcap = dir_.path() + "/h245.pcap";
  asn1tool::PcapWriter w;
  std::string error;
  ASSERT_TRUE(w.Open(pcap, &error)) << error;
  // Each encoding goes out as its own TPKT towards port 1999, in sample order, so the dissected
  // rows can be matched to samples by position.
  for (const auto& e : encoded_) ASSERT_TRUE(w.WriteTpkt(31000, 1999, asn1tool::Direction::kToPeer, e.data(), e.size(), &error));
  ASSERT_TRUE(w.Close(&error)) << error;
  auto run = [&](std::vector<std::string> args) {
    // Port 1999 says nothing to tshark about the content, so the -d option tells it to decode that
    // port as H.245.
    std::vector<std::string> all = {"tshark", "-r", pcap, "-d", "tcp.port==1999,h245"};
    all.insert(all.end(), args.begin(), args.end());
    return handset_testing::RunTool(dir_.path(), all);
  };
  // The filter keeps only frames that are malformed or carry a warning or worse, so no output
  // means no complaint. A capture without any recognised H.245 would also give none, which is why
  // the number of rows is checked next.
  EXPECT_EQ(run({"-Y", "_ws.malformed || _ws.expert.severity >= warning", "-T", "fields", "-e", "frame.number"}), "");
  auto rows = Rows(run({"-Y", "h245", "-T", "fields", "-E", "occurrence=f", "-e", "h245.request", "-e", "h245.response",
                        "-e", "h245.command", "-e", "h245.indication"}));
  ASSERT_EQ(rows.size(), Samples().size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const Sample& s = Samples()[i];
    SCOPED_TRACE(s.name);
    const std::vector<std::string> kinds = {"request", "response", "command", "indication"};
    // Padding to four columns makes every index below valid even if a row came back with fewer.
    rows[i].resize(4);
    // Exactly one of the four columns may be filled, the one of the sample's kind; a message
    // decoded under a second kind would fail as well.
    for (size_t k = 0; k < kinds.size(); ++k) EXPECT_EQ(!rows[i][k].empty(), kinds[k] == s.kind) << kinds[k];
  }
  // The fields the preparers own, as tshark reads them.
  auto fields = Rows(run({"-Y", "h245", "-T", "fields", "-E", "occurrence=f", "-e", "h245.sequenceNumber", "-e",
                          "h245.forwardLogicalChannelNumber", "-e", "h245.terminalType", "-e",
                          "h245.statusDeterminationNumber"}));
  ASSERT_EQ(fields.size(), Samples().size());
  for (auto& f : fields) f.resize(4);
  // Rows are indexed by position in Samples(): 0, 4, 8, 20 and 24 are the samples named at the
  // line ends. The columns follow the order of the -e options above, so column 0 is the sequence
  // number and column 1 the channel number.
  EXPECT_EQ(fields[0][0], "1");         // TCS
  EXPECT_EQ(fields[4][2], "50");        // MSD
  EXPECT_EQ(fields[4][3], "11259375");  // 0xABCDEF
  EXPECT_EQ(fields[8][1], "5");         // OLC
  EXPECT_EQ(fields[20][0], "4");        // RM
  EXPECT_EQ(fields[24][0], "200");      // RTDReq
}

TEST_F(H245Wire, ErlangDecodesEveryPreparedMessageAlike) {
  const std::string input = dir_.path() + "/messages.txt";
  {
    // The stream sits in its own block so that it is flushed and closed before the Erlang program
    // opens the file. Each line holds one message.
    std::ofstream f(input);
    for (const auto& e : encoded_) f << Hex(e) << "\n";
  }
  auto rows = Rows(handset_testing::RunTool(
                       dir_.path(), {"erl", "-noshell", "-pa", HANDSET_ERLANG_H245_DIR, "-run", "h245_referee", "main",
                                     input}),
                   ' ');
  ASSERT_EQ(rows.size(), Samples().size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const Sample& s = Samples()[i];
    SCOPED_TRACE(s.name);
    // A row must have four columns before they are read: status, kind, alternative and octets. On
    // a mismatch the first column is printed, as it is the one that shows whether decoding
    // succeeded.
    ASSERT_EQ(rows[i].size(), 4u) << rows[i][0];
    EXPECT_EQ(rows[i][0], "ok");
    EXPECT_EQ(rows[i][1], s.kind);
    EXPECT_EQ(rows[i][2], s.alternative);
    // The octets must match the stack's own encoding digit for digit, a stricter check than the
    // names alone, which would also pass if a field inside the message had been changed.
    EXPECT_EQ(rows[i][3], Hex(encoded_[i]));
  }
}

}  // namespace
