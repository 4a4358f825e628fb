// The configuration objects over the factory WAP sections in the RAM image.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>
#include <string>

#include "handset_app/WAP/profile/wap_items.h"
#include "handset_app/WAP/wctr/config_objects.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/section_image.h"
#include "handset_app/eep/image/wap_blocks.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"
#include "tests/support/udp_pcap.h"

namespace {

namespace blk = eep::block;
using eep::WapProfileBlock;

// These two variables sit outside the fixture because the environment callbacks capture nothing; a
// test changes them to change what the objects see.
uint8_t current = 0;
bool gprs_in_use = false;

class ConfigObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);
    // Each test starts from factory defaults in all three sections, so values written by an
    // earlier test can't show up in a later one.
    for (uint8_t s : {eep::HEE_WAP_DATA_SECTION, eep::HEE_WAP_ENCRYPTED_DATA_SECTION, eep::HEE_SETTINGS_SECTION})
      ASSERT_TRUE(eep::FillDefaults(s, eep::RamImage(s)));
    current = 0;
    gprs_in_use = false;
    // The callbacks are asked when an object is used, so a test may change current or gprs_in_use
    // after this call. The last one supplies the "h" that autosl reads back.
    wctr_SetObjectEnv({[] { return current; }, nullptr, [] { return gprs_in_use; }, [] { return 'h'; }});
    // Pending writes outlive a fixture object; dropping them here keeps one test's leftovers out
    // of the next test's commit.
    wctr_RevertObjects();
  }
  // Gives a reference into the RAM image itself, not a copy: assigning through it changes what the
  // objects read at once, with no commit. The number is not range checked.
  static WapProfileBlock& Profile(int n) {
    return *reinterpret_cast<WapProfileBlock*>(hfd2_30ReadBlockNameInRamImage(static_cast<uint16_t>(eep::kWapFirstProfileBlock + n)));
  }
  // Reads as the kit does: the size, then the value.
  static int Read(const char* name, std::string* value, int32_t offset = 0) {
    // The first call has no buffer and only asks for the size; the same variable then tells the
    // second call how much room there is. A failure or a size of 0 ends the read with an empty
    // value.
    int32_t length = 0;
    int status = wctr_DevReadObject(name, nullptr, &length, offset);
    if (status != kStOK || length == 0) {
      value->clear();
      return status;
    }
    // The 'x' filling makes a missing terminator visible, since the value would then come back
    // with trailing x's.
    std::string buffer(static_cast<size_t>(length), 'x');
    status = wctr_DevReadObject(name, buffer.data(), &length, offset);
    *value = buffer.substr(0, std::strlen(buffer.c_str()));
    return status;
  }
  // The size passed leaves out the terminator, while the size Read gets back for a text can
  // include it.
  static int Write(const char* name, const std::string& text, int32_t offset = 0) {
    return wctr_DevWriteObject(name, text.c_str(), static_cast<int32_t>(text.size()), offset);
  }
};

TEST_F(ConfigObjects, TablesHoldTheirRows) {
  EXPECT_EQ(kWapObjectTableRows, 223);
  EXPECT_EQ(kMmsObjectTableRows, 40);
  // Rows are numbered from 0, so index 223 is the entry just after the last counted row; its null
  // key marks the end of the table.
  EXPECT_EQ(kWapObjectTable[223].key, nullptr);
  EXPECT_EQ(kMmsObjectTable[40].key, nullptr);
}

// The profile's home page as the kit reads it: taken from its scheme on,
// "http://" put before a bare address, nothing for a bare scheme.
TEST_F(ConfigObjects, TheHomePageIsNormalised) {
  const std::pair<const char*, const char*> cases[] = {
      {"www.example.com", "http://www.example.com"},
      {"go https://a.example/", "https://a.example/"},
      {"device:status", "device:status"},
      {"http://", ""},
      {"https://", ""},
      {"", ""},
  };
  for (const auto& [stored, read] : cases) {
    // strcpy writes only up to its terminator, so the field is cleared first to keep the tail of a
    // longer earlier case out of it.
    std::memset(Profile(0).homepage, 0, sizeof Profile(0).homepage);
    std::strcpy(Profile(0).homepage, stored);
    std::string value;
    // A home page that comes out empty is still a successful read, not an error.
    EXPECT_EQ(Read("homepage.user", &value), 0) << stored;
    EXPECT_EQ(value, read) << stored;
  }
}

TEST_F(ConfigObjects, Reads) {
  std::strcpy(Profile(2).isp_number, "0123456789");
  std::strcpy(Profile(0).homepage, "www.example.com");
  struct Case {
    const char* name;
    int status;
    const char* value;
  };
  // The bearer number follows the order of bearer.list: 0 is GPRS, 1 is CSD, 2 is SMS. That is why
  // the ISP number of profile 2 appears under bearer..1, and the same address under bearer..0
  // gives -1. The statuses keep a refused index, a locked object and an unavailable object apart.
  const Case cases[] = {
      {"proxy..0.bearer..0.name", 0, "GSM_GPRS"},
      {"proxy..0.bearer..2.ap..0.addrtype", 0, "sms"},
      {"proxy..0.bearer..1.ap..0.addrtype", 0, "v110"},
      {"proxy..0.bearer..0.ap..0.addrtype", -1, ""},
      {"proxy..2.bearer..1.ap..0.address", 0, "0123456789"},
      {"proxy..2.bearer..0.ap..0.address", -1, ""},
      {"homepage.user", 0, "http://www.example.com"},
      {"proxy.current", 0, "0"},
      {"bearer.list", 0, "GSM_GPRS, GSM_CSD, GSM_SMS"},
      {"slmode", 0, "convert"},
      {"autosl", 0, "h"},
      {"beep", kStsMMCFileLocked, ""},
      {"network.current", 0, "228.001"},
      {"napdef..0.bearer..1", 0, "GSM_CSD"},
      {"factory.proxy.port", 0, "9201"},
      {"application..0.to-proxy..0", 0, ""},
      {"proxy..0.address..0.wdp", kStsMMCBadObject, ""},
      {"proxy..1.address..0.wdp", 0, "c40023f100000000"},
      {"proxy..1.address..1.wdp", -1, ""},
      {"proxy..3.bearer..0.gprs.linger", 0, "180"},
      {"proxy..3.bearer..0.gprs.password", kStsMMCBadObject, ""},
      {"tls.x509.rootcert..0", kStsMMCBadObject, ""},
      {"wtls.rootcert..0", kStsMMCBadObject, ""},
      {"uaprof..0.url", kStsMMCBadObject, ""},
  };
  for (const auto& c : cases) {
    std::string value;
    EXPECT_EQ(Read(c.name, &value), c.status) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
  int32_t length = 0;
  ASSERT_EQ(wctr_DevReadObject("proxy..0.bearer..0.name", nullptr, &length, 0), 0);
  // Eight characters of "GSM_GPRS" and the terminator.
  EXPECT_EQ(length, 9);
  EXPECT_EQ(wctr_DevReadObject("napdef..0.bearer..0", nullptr, &length, 0), 0);
  // The reported size can be larger than a bearer name needs, so it must not be taken for the
  // text's length; Read cuts its value at the first NUL.
  EXPECT_EQ(length, 32);
  // An offset equal to the size passes the size check, then ends the data.
  EXPECT_EQ(wctr_DevReadObject("proxy..0.bearer..0.name", nullptr, &length, 16), kStsMMCEndOfData);
  // The object's size is 16, so offset 17 already fails the size check and gives a different
  // status.
  EXPECT_EQ(wctr_DevReadObject("proxy..0.bearer..0.name", nullptr, &length, 17), kStsMMCInvalidSize);
}

// The user root slots keep DER bytes as they are (NULs too), each in its
// own file under the root folder, written at once; an empty slot is no
// object, which ends the kit's loading of the roots.
TEST_F(ConfigObjects, UserRootSlotsKeepTheirBytes) {
  handset_testing::TempRoot root{"user-roots"};
  ASSERT_TRUE(root.ok()) << root.error();
  // NULs stand at the third, sixth and last byte, so code that treated the value as text would
  // keep only two of the nine bytes.
  const std::string der("\x30\x82\x00\x05\x02\x00\x01\xff\x00", 9);
  int32_t length = 0;
  EXPECT_EQ(wctr_DevReadObject("tls.x509.rootcert..1", nullptr, &length, 0), kStsMMCBadObject);
  ASSERT_EQ(wctr_DevWriteObject("tls.x509.rootcert..1", der.data(), static_cast<int32_t>(der.size()), 0), kStOK);
  // Slot 12 is its own object, not slot 1's.
  ASSERT_EQ(wctr_DevWriteObject("tls.x509.rootcert..12", "\x30\x00", 2, 0), kStOK);
  EXPECT_FALSE(wctr_ObjectsPending());
  for (const auto& [name, want] : {std::pair<const char*, std::string>{"tls.x509.rootcert..1", der},
                                   {"tls.x509.rootcert..12", std::string("\x30\x00", 2)}}) {
    // The size, then the bytes into a buffer of the slot's size.
    ASSERT_EQ(wctr_DevReadObject(name, nullptr, &length, 0), kStOK) << name;
    EXPECT_EQ(length, static_cast<int32_t>(want.size())) << name;
    std::string buffer(2048, 'x');
    // Going in, length is the room in the buffer; coming out, it is the number of bytes stored.
    // The comparison relies on it because DER has no terminator to search for.
    length = 2048;
    ASSERT_EQ(wctr_DevReadObject(name, buffer.data(), &length, 0), kStOK) << name;
    EXPECT_EQ(buffer.substr(0, static_cast<size_t>(length)), want) << name;
  }
  std::ifstream file(root.path() + "/phone/wap/rootcerts/1.der", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()), der);
  // Past the slot's size is refused; nothing at offset 0 empties it.
  const std::string big(2049, '\x30');
  EXPECT_EQ(wctr_DevWriteObject("tls.x509.rootcert..2", big.data(), static_cast<int32_t>(big.size()), 0),
            kStsMMCInvalidSize);
  EXPECT_EQ(wctr_DevReadObject("tls.x509.rootcert..2", nullptr, &length, 0), kStsMMCBadObject);
  ASSERT_EQ(wctr_DevWriteObject("tls.x509.rootcert..1", nullptr, 0, 0), kStOK);
  EXPECT_EQ(wctr_DevReadObject("tls.x509.rootcert..1", nullptr, &length, 0), kStsMMCBadObject);
  // Emptying slot 1 must leave slot 12 alone, although its name begins with the same characters.
  EXPECT_EQ(wctr_DevReadObject("tls.x509.rootcert..12", nullptr, &length, 0), kStOK);
}

TEST_F(ConfigObjects, MmsSessionUsesItsOwnProfile) {
  current = 7;
  std::strcpy(Profile(7).apn, "mms.apn");
  std::string value;
  // With current at 7, the objects of proxy..4 and, below, proxy..3 are answered from profile 7,
  // so the number in the name is not the profile's number here.
  EXPECT_EQ(Read("proxy..4.bearer..0.gprs.apn", &value), 0);
  EXPECT_EQ(value, "mms.apn");
  gprs_in_use = true;
  Profile(7).gprs_address[0] = 10;
  Profile(7).gprs_address[3] = 1;
  EXPECT_EQ(Read("proxy..3.address..0.wdp", &value), 0);
  EXPECT_EQ(value, "c40023f10a000001");
}

TEST_F(ConfigObjects, DeferredWritesJoinAndCommit) {
  // Offsets count characters of the text, not bytes of the address. The three pieces join to
  // "c4001f90c0a80105", in which 1f90 is port 8080 and c0 a8 01 05 is 192.168.1.5.
  EXPECT_EQ(Write("proxy..1.address..0.wdp", "c400"), 0);
  EXPECT_EQ(Write("proxy..1.address..0.wdp", "1f90", 4), 0);
  EXPECT_EQ(Write("proxy..1.address..0.wdp", "c0a80105", 8), 0);
  EXPECT_EQ(Write("proxy..1.bearer..0.gprs.apn", "internet"), 0);
  std::string value;
  EXPECT_EQ(Read("proxy..1.bearer..0.gprs.apn", &value), 0);
  EXPECT_EQ(value, "");  // the block, not the pending value
  EXPECT_TRUE(wctr_ObjectsPending());
  EXPECT_EQ(wctr_CommitObjects(), 0);
  EXPECT_FALSE(wctr_ObjectsPending());
  // The one joined record fills both the general and the GPRS address field, and its port is
  // stored as decimal text.
  EXPECT_STREQ(wap1_0ReadEeprom(TPW_IP_ADDRESS, 1), "192.168.1.5");
  EXPECT_STREQ(wap1_0ReadEeprom(TPW_GPRS_IP_ADDRESS, 1), "192.168.1.5");
  EXPECT_STREQ(wap1_0ReadEeprom(TPW_GPRS_IP_PORT, 1), "8080");
  EXPECT_STREQ(wap1_0ReadEeprom(TPW_APN, 1), "internet");
  EXPECT_EQ(wctr_CommitObjects(), 0);  // nothing pending
}

TEST_F(ConfigObjects, ARefusedHandlerDropsTheTransaction) {
  // This write is valid by itself; it is here to show that it is not kept when another write of
  // the same commit is refused.
  EXPECT_EQ(Write("proxy..2.bearer..0.gprs.username", "user"), 0);
  EXPECT_EQ(Write("proxy..2.bearer..1.ap..0.address", "bad\x01number"), 0);  // refused at the commit
  WapProfileBlock before;
  // Profile returns the live block, so a real copy is needed to compare against after the commit.
  std::memcpy(&before, &Profile(2), sizeof before);
  EXPECT_EQ(wctr_CommitObjects(), -1);
  EXPECT_EQ(std::memcmp(&before, &Profile(2), sizeof before), 0);
  // A failed commit also empties the pending list, so a caller who wants to try again has to write
  // every object again.
  EXPECT_FALSE(wctr_ObjectsPending());
  EXPECT_EQ(Write("proxy..2.bearer..0.gprs.username", "user"), 0);
  wctr_RevertObjects();
  // After the revert there is nothing left to store, so the commit succeeds and the login stays
  // empty.
  EXPECT_EQ(wctr_CommitObjects(), 0);
  EXPECT_STREQ(wap1_0ReadEeprom(TPW_GPRS_LOGIN, 2), "");
}

TEST_F(ConfigObjects, FieldWidthsAndSizes) {
  // 40 characters fit the object (100) but not the 33-byte login field.
  EXPECT_EQ(Write("proxy..0.bearer..0.gprs.username", std::string(40, 'u')), 0);
  EXPECT_EQ(wctr_CommitObjects(), -1);
  EXPECT_EQ(Write("proxy..0.bearer..0.gprs.username", std::string(33, 'u')), 0);
  EXPECT_EQ(wctr_CommitObjects(), 0);
  // 33 characters fill the field to its last byte and leave no room for a terminator, so readers
  // have to stop at the field's width.
  EXPECT_EQ(wap1_0ReadEeprom(TPW_GPRS_LOGIN, 0), std::string(33, 'u'));
  std::string value;
  EXPECT_EQ(Read("proxy..0.bearer..0.gprs.username", &value), 0);
  EXPECT_EQ(value, std::string(33, 'u'));
  // The object itself holds 16 characters, so 17 are refused by the write; the login above passed
  // the write and failed only at the commit.
  EXPECT_EQ(Write("proxy..0.bearer..0.name", std::string(17, 'n')), kStsMMCInvalidSize);
  EXPECT_EQ(Write("bearer.list", "x"), kStsMMCFileLocked);
  EXPECT_EQ(Write("no.such.object", "x"), kStsMMCBadObject);
  // MMI text code: '@' is stored as its own code and reads back as '@'.
  EXPECT_EQ(Write("proxy..0.bearer..1.ap..0.username", "me@home"), 0);
  EXPECT_EQ(wctr_CommitObjects(), 0);
  // Index 2 is the '@' of "me@home".
  EXPECT_EQ(static_cast<uint8_t>(Profile(0).isp_login[2]), 0x80);
  EXPECT_EQ(Read("proxy..0.bearer..1.ap..0.username", &value), 0);
  EXPECT_EQ(value, "me@home");
}

TEST_F(ConfigObjects, ProxyCurrentIsWrittenAtOnce) {
  // This points into the RAM image, so the writes below show through it directly.
  uint8_t* mms = hfd2_30ReadBlockNameInRamImage(blk::HEE_MMS_CURRENT_SERVER);
  mms[0] = 0;
  Profile(0).selector = 1;
  // Number 7 goes to the MMS block, where it is kept as 2, and leaves the profile selector at 1.
  // Number 3 below goes to the selector unchanged. The starting values 0 and 1 differ from both
  // results, so a write to the wrong place would show.
  EXPECT_EQ(Write("proxy.current", "7"), 0);
  EXPECT_EQ(mms[0], 2);
  EXPECT_EQ(Profile(0).selector, 1);
  EXPECT_EQ(Write("proxy.current", "A"), -1);
  EXPECT_EQ(Write("proxy.current", "3"), 0);
  EXPECT_EQ(Profile(0).selector, 3);
  EXPECT_FALSE(wctr_ObjectsPending());
}

TEST_F(ConfigObjects, LingerAddrTypeAndUserAgentProfile) {
  EXPECT_EQ(Write("proxy..1.bearer..0.gprs.linger", "300"), 0);
  EXPECT_EQ(Write("proxy..1.bearer..1.ap..0.addrtype", "v32"), 0);
  EXPECT_EQ(Write("uaprof..3.url", "http://ua.example/p.xml"), 0);
  EXPECT_EQ(wctr_CommitObjects(), 0);
  // Linger is kept in two bytes, high byte first: 300 is 1 * 256 + 44.
  EXPECT_EQ(Profile(1).linger[0] << 8 | Profile(1).linger[1], 300);
  EXPECT_EQ(Profile(1).bearer & eep::kWapLineTypeBit, eep::kWapLineTypeBit);
  std::string value;
  // Written through uaprof..3 and read through uaprof..0: both names reach the same stored URL.
  EXPECT_EQ(Read("uaprof..0.url", &value), 0);
  EXPECT_EQ(value, "http://ua.example/p.xml");
  EXPECT_EQ(Write("proxy..1.bearer..0.gprs.linger", "30", 2), 0);
  EXPECT_EQ(wctr_CommitObjects(), -1);  // a linger value only at offset 0
  // Two bytes hold at most 65535, so 99999 can't be stored. The write still returns 0, and the
  // refusal comes from the commit.
  EXPECT_EQ(Write("proxy..1.bearer..0.gprs.linger", "99999"), 0);
  EXPECT_EQ(wctr_CommitObjects(), -1);
}

// The WDP address text, read as the bytes of a WSP address record, is what
// tshark's WSP dissector decodes from a Redirect PDU.
TEST_F(ConfigObjects, WdpTextIsAWspAddressRecord) {
  gprs_in_use = true;
  const uint8_t address[4] = {10, 0, 0, 1};
  std::memcpy(Profile(3).gprs_address, address, 4);
  // 0x1F90 is 8080, high byte first.
  Profile(3).gprs_port[0] = 0x1F;
  Profile(3).gprs_port[1] = 0x90;
  std::string text;
  ASSERT_EQ(Read("proxy..3.address..0.wdp", &text), 0);
  // Sixteen hex digits are eight bytes: one for the flags and address length, one for the bearer
  // type, two for the port and four for the IPv4 address.
  ASSERT_EQ(text.size(), 16u);
  std::vector<uint8_t> pdu = {0x01, 0x03, 0x00};  // transaction, Redirect, flags
  for (size_t i = 0; i < text.size(); i += 2) pdu.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  handset_testing::UdpPcap pcap;
  // UDP port 9200 is the connectionless WSP port, by which tshark picks its WSP dissector. PDUs on
  // that port begin with a transaction number, hence the first byte above.
  pcap.Add(9200, pdu, 0);
  handset_testing::TempDir dir("wdp-text");
  const std::string file = dir.path() + "/wsp.pcap";
  {
    // The stream must be closed at the end of this scope, or tshark could read an incomplete
    // capture.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pcap.bytes().data()), static_cast<std::streamsize>(pcap.bytes().size()));
  }
  const std::string dissected = handset_testing::RunTool(dir.path(), {"tshark", "-r", file, "-V"});
  // The searches depend on the wording of tshark's -V output; the whole text is printed on
  // failure, so a changed label is easy to spot.
  EXPECT_NE(dissected.find("Bearer Type: IPv4 (0x00)"), std::string::npos) << dissected;
  EXPECT_NE(dissected.find("Port Number: 8080"), std::string::npos);
  EXPECT_NE(dissected.find("IPv4 Address: 10.0.0.1"), std::string::npos);
}

// The bearer part of the name decides, not only the GSM prefix: PDC_SMS counts as SMS, while
// GSM_USSD and an empty name give no bearer.
TEST(BearerType, Names) {
  EXPECT_EQ(wctr_BearerType("GSM_CSD"), kObjBearerCsd);
  EXPECT_EQ(wctr_BearerType("PDC_SMS"), kObjBearerSms);
  EXPECT_EQ(wctr_BearerType("GSM_GPRS"), kObjBearerGprs);
  EXPECT_EQ(wctr_BearerType("GSM_USSD"), kObjBearerNone);
  EXPECT_EQ(wctr_BearerType(""), kObjBearerNone);
}

}  // namespace
