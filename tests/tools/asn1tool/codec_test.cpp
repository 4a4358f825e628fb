// asn1tool's codec: the RAS data files through text, encoding and back;
// the h225ext messages their nonStandardData carries; tables and PDUs by name.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"
#include "libmerrow/h323/h225ext.h"
#include "platform/asn1/text/text.h"
#include "tests/tools/asn1tool/test_support.h"
#include "tools/asn1tool/codec.h"

namespace asn1tool {
namespace {

using test::DataFile;
using test::ReadFile;

const plat::asn1::Type& Ras() { return *FindPdu(em_h225, "RasMessage"); }

class RasDataFile : public ::testing::TestWithParam<const char*> {};

TEST_P(RasDataFile, EncodesAndDecodesToTheSameOctets) {
  std::string text = ReadFile(DataFile(GetParam()));
  ASSERT_FALSE(text.empty()) << GetParam();
  std::vector<uint8_t> octets;
  std::string error;
  ASSERT_TRUE(EncodeText(Ras(), text, &octets, &error)) << error;
  for (bool multiline : {false, true}) {
    std::string printed;
    size_t consumed = 0;
    ASSERT_TRUE(DecodeToText(Ras(), octets.data(), octets.size(), multiline, &printed, &consumed, &error))
        << error;
    EXPECT_EQ(consumed, octets.size());
    std::vector<uint8_t> again;
    ASSERT_TRUE(EncodeText(Ras(), printed, &again, &error)) << error << "\n" << printed;
    EXPECT_EQ(ToHex(again.data(), again.size()), ToHex(octets.data(), octets.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Messages, RasDataFile,
                         ::testing::Values("grq.txt", "gcf.txt", "rrq_full.txt", "rrq_keepalive.txt",
                                           "rcf.txt", "urq.txt", "ucf.txt", "nsm.txt"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string n = info.param;
                           return n.substr(0, n.find('.'));
                         });

// The nonStandardData of a RAS data file holds the encoding of its h225ext file.
struct Carried {
  const char* ras;
  const char* h225ext;
};
void PrintTo(const Carried& c, std::ostream* os) { *os << c.ras << " carrying " << c.h225ext; }

class CarriedMessage : public ::testing::TestWithParam<Carried> {};

TEST_P(CarriedMessage, IsTheEncodingOfItsH225extFile) {
  std::string error;
  std::vector<uint8_t> inner;
  const plat::asn1::Type* nsdm = FindPdu(h225ext, "NonStandardDataMessage");
  ASSERT_NE(nsdm, nullptr);
  ASSERT_TRUE(EncodeText(*nsdm, ReadFile(DataFile(GetParam().h225ext)), &inner, &error)) << error;

  plat::asn1::Arena arena(1 << 20);
  EmRasMessage ras;
  plat::asn1::TextError e;
  ASSERT_EQ(plat::asn1::ParseValue(Ras(), ReadFile(DataFile(GetParam().ras)), &ras, &arena, &e), plat::asn1::kOk)
      << e.ToString();
  const EmNonStandardParameter* p = nullptr;
  if (ras.choice == EmregistrationRequest_chosen) p = &ras.u.registrationRequest.nonStandardData;
  if (ras.choice == EmnonStandardMessage_chosen) p = &ras.u.nonStandardMessage.nonStandardData;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ToHex(p->data.value, p->data.length), ToHex(inner.data(), inner.size()));
}

INSTANTIATE_TEST_SUITE_P(Files, CarriedMessage,
                         ::testing::Values(Carried{"rrq_full.txt", "login_request.txt"},
                                           Carried{"nsm.txt", "switch_info_request.txt"}));

TEST(Tables, H245AndH225extValuesRoundTrip) {
  struct Case {
    const plat::asn1::ControlTable* table;
    const char* pdu;
    std::string text;
  } cases[] = {
      {FindTable("em_h245"), "MultimediaSystemControlMessage",
       "request : masterSlaveDetermination : { terminalType 60, statusDeterminationNumber 12345 }"},
      {&h225ext, "NonStandardDataMessage", ReadFile(DataFile("login_request.txt"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pdu);
    const plat::asn1::Type* pdu = FindPdu(*c.table, c.pdu);
    ASSERT_NE(pdu, nullptr);
    std::vector<uint8_t> octets, again;
    std::string error, text;
    size_t consumed = 0;
    ASSERT_TRUE(EncodeText(*pdu, c.text, &octets, &error)) << error;
    ASSERT_TRUE(DecodeToText(*pdu, octets.data(), octets.size(), false, &text, &consumed, &error)) << error;
    ASSERT_TRUE(EncodeText(*pdu, text, &again, &error)) << error;
    EXPECT_EQ(again, octets);
  }
}

TEST(Tables, ByNameAndPdusByNameOrNumber) {
  EXPECT_EQ(FindTable("em_h225"), &em_h225);
  EXPECT_EQ(FindTable("h225ext"), &h225ext);
  ASSERT_NE(FindTable("em_h245"), nullptr);
  EXPECT_EQ(FindTable("h245"), nullptr);
  EXPECT_EQ(FindPdu(em_h225, "2"), FindPdu(em_h225, "RasMessage"));
  EXPECT_EQ(FindPdu(em_h225, "0"), nullptr);  // no PDU 0
  EXPECT_EQ(FindPdu(em_h225, "6"), nullptr);
  EXPECT_EQ(FindPdu(em_h225, "99999999999"), nullptr);
  EXPECT_EQ(FindPdu(em_h225, "Ras"), nullptr);
  EXPECT_NE(PduNames(em_h225).find("2 RasMessage"), std::string::npos);
}

TEST(Tables, DecodeErrorsSayWhatWentWrong) {
  std::vector<uint8_t> octets;
  std::string error;
  ASSERT_TRUE(EncodeText(Ras(), ReadFile(DataFile("grq.txt")), &octets, &error)) << error;
  std::string text;
  size_t consumed;
  EXPECT_FALSE(DecodeToText(Ras(), octets.data(), octets.size() / 2, true, &text, &consumed, &error));
  EXPECT_EQ(error, "decoding failed: the encoding ends before the value does");
  EXPECT_FALSE(EncodeText(Ras(), "gatekeeperRequest : { requestSeqNum 1 }", &octets, &error));
  EXPECT_EQ(error, "line 1, column 39: missing component 'protocolIdentifier' of GatekeeperRequest");
}

struct HexCase {
  const char* text;
  bool ok;
  const char* result;  // octets in hex, or part of the error
};

class Hex : public ::testing::TestWithParam<HexCase> {};

TEST_P(Hex, Parsed) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_EQ(ParseHex(GetParam().text, &out, &error), GetParam().ok);
  if (GetParam().ok) {
    EXPECT_EQ(ToHex(out.data(), out.size()), GetParam().result);
  } else {
    EXPECT_NE(error.find(GetParam().result), std::string::npos) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Hex,
                         ::testing::Values(HexCase{"0a1B ff\n00", true, "0A1BFF00"}, HexCase{"", true, ""},
                                           HexCase{"0a1", false, "odd number of hex digits"},
                                           HexCase{"0 a1", false, "odd number of hex digits before position 2"},
                                           HexCase{"0x12", false, "not a hex digit at position 2: 'x'"}));

}  // namespace
}  // namespace asn1tool
