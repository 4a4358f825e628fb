// Erlang's aligned-PER codec as the second decoder of what message
// preparation sends: every prepared alternative, built by the RAS API,
// decodes there as its alternative with the sequence number given and the
// version 2 protocol identifier where the alternative has one, and Erlang
// encodes the value it decoded to the very same octets.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/libdurvel/Voip/h323stack/h323c/prot/h225/rasfsm/ras_samples.h"
#include "tests/support/temp_root.h"
#include "tools/asn1tool/codec.h"

namespace {

using ras_testing::kSamples;
using ras_testing::Sample;

// ASN.1 alternative names as Erlang prints them, by CHOICE number.
const char* const kAlternatives[31] = {
    "", "gatekeeperRequest", "gatekeeperConfirm", "gatekeeperReject", "registrationRequest",
    "registrationConfirm", "registrationReject", "unregistrationRequest", "unregistrationConfirm",
    "unregistrationReject", "admissionRequest", "admissionConfirm", "admissionReject",
    "bandwidthRequest", "bandwidthConfirm", "bandwidthReject", "disengageRequest",
    "disengageConfirm", "disengageReject", "locationRequest", "locationConfirm", "locationReject",
    "infoRequest", "infoRequestResponse", "nonStandardMessage", "unknownMessageResponse",
    "requestInProgress", "resourcesAvailableIndicate", "resourcesAvailableConfirm",
    "infoRequestAck", "infoRequestNak"};

struct Message {
  std::string name;
  uint32_t type;
  uint32_t seq;
  bool protocol;
  bool keepAlive;
  std::vector<uint8_t> bytes;
};

TEST(PreparedMessagesInErlang, DecodeAsTheirAlternativeAndEncodeToTheSameOctets) {
  handset_testing::TempDir dir("ras-erlang");
  ASSERT_TRUE(dir.ok()) << dir.error();
  std::vector<Message> messages;
  for (const Sample& s : kSamples) {
    Message m{s.name, s.type, 30000 + s.type, s.protocol, false, {}};
    ras_testing::Prepared(s, s.prepare, m.seq, &m.bytes);
    messages.push_back(m);
  }
  Message karrq{"KARRQ", 4, 65534, true, true, {}};
  ras_testing::Prepared(kSamples[3], EmASN1PrepareKARRQ, karrq.seq, &karrq.bytes);
  messages.push_back(karrq);

  std::string input = dir.path() + "/ras.hex";
  {
    std::ofstream out(input);
    for (const Message& m : messages) out << asn1tool::ToHex(m.bytes.data(), m.bytes.size()) << "\n";
  }
  auto rows = handset_testing::Rows(
      handset_testing::RunTool(dir.path(), {"erl", "-noshell", "-pa", HANDSET_ERLANG_RAS_DIR, "-run",
                                        "ras_referee", "main", input}),
      ' ');
  ASSERT_EQ(rows.size(), messages.size());
  for (size_t i = 0; i < messages.size(); ++i) {
    const Message& m = messages[i];
    SCOPED_TRACE(m.name);
    std::vector<std::string> row = rows[i];
    ASSERT_EQ(row.size(), 6u) << (row.empty() ? "" : row.back());
    EXPECT_EQ(row[0], "ok");
    EXPECT_EQ(row[1], kAlternatives[m.type]);
    EXPECT_EQ(row[2], std::to_string(m.seq));
    EXPECT_EQ(row[3], m.protocol ? "0.0.8.2250.0.2" : "-");
    EXPECT_EQ(row[4], m.keepAlive ? "true" : "-");
    std::vector<uint8_t> again;
    std::string error;
    ASSERT_TRUE(asn1tool::ParseHex(row[5], &again, &error)) << error;
    EXPECT_EQ(asn1tool::ToHex(again.data(), again.size()),
              asn1tool::ToHex(m.bytes.data(), m.bytes.size()));
  }
}

}  // namespace
