// The finders of a pushed message's headers and the upgrade notice's
// parser, on the cases the routing depends on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/PROT/spv/spvmsg/spm.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct WdpCase {
  const char* what;
  Bytes header;  // length octet first
  int found;
  uint16_t reference;
  uint8_t total, segment;
};

TEST(SpmPush, WdpHeaders) {
  const WdpCase cases[] = {
      {"port element alone", {0x06, 0x05, 0x04, 0x0B, 0x84, 0x23, 0xF0}, 1, 0, 0, 0},
      {"port and 8-bit concatenation",
       {0x0B, 0x05, 0x04, 0x0B, 0x84, 0x23, 0xF0, 0x00, 0x03, 0x7A, 0x03, 0x01}, 1, 0x7A, 3, 1},
      {"16-bit concatenation", {0x06, 0x08, 0x04, 0x12, 0x34, 0x02, 0x02}, 1, 0x1234, 2, 2},
      {"no element that identifies", {0x03, 0x24, 0x01, 0x00}, 0, 0, 0, 0},
      {"part 0 ignored", {0x05, 0x00, 0x03, 0x7A, 0x03, 0x00}, 0, 0, 0, 0},
      {"part above the total ignored", {0x05, 0x00, 0x03, 0x7A, 0x02, 0x03}, 0, 0, 0, 0},
      {"total 0 ignored", {0x05, 0x00, 0x03, 0x7A, 0x00, 0x00}, 0, 0, 0, 0},
      {"element past the header", {0x05, 0x00, 0x09, 0x7A, 0x03, 0x01}, 0, 0, 0, 0},
      {"header past the data", {0x0B, 0x05, 0x04, 0x0B, 0x84}, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t length = 0xEE, total = 0xEE, segment = 0xEE;
    uint16_t reference = 0xEEEE;
    EXPECT_EQ(spm_FindWdpHeaders(c.header.data(), c.header.size(), &length, &reference, &total, &segment), c.found);
    if (c.found == 1) {
      EXPECT_EQ(length, c.header[0]);
      EXPECT_EQ(reference, c.reference);
      EXPECT_EQ(total, c.total);
      EXPECT_EQ(segment, c.segment);
      EXPECT_EQ(DeviceFindFieldValueInWDPHeaders(c.header.data(), &length, &reference, &total, &segment), 1);
    }
  }
}

TEST(SpmPush, WspHeadersAndTheMmsCheck) {
  // {length, header, WSP PDU}.
  const Bytes mms = {16, 0x06, 0x05, 0x04, 0x0B, 0x84, 0x23, 0xF0, 0x01, 0x06, 0x03, 0xBE, 0xAF, 0x84, 0x8C, 0x82, 0x98};
  const Bytes si = {14, 0x06, 0x05, 0x04, 0x0B, 0x84, 0x23, 0xF0, 0x01, 0x06, 0x03, 0xAE, 0xAF, 0x82, 0x00};
  const Bytes later = {13, 0x0B, 0x05, 0x04, 0x0B, 0x84, 0x23, 0xF0, 0x00, 0x03, 0x7A, 0x02, 0x02, 0x41};
  const Bytes cut = {16, 0x06, 0x05, 0x04, 0x0B, 0x84, 0x23, 0xF0, 0x01, 0x06, 0x40, 0xBE, 0xAF, 0x84, 0x8C, 0x82, 0x98};
  EXPECT_EQ(IsMsgForMMS(mms.data(), mms.size()), 1);
  EXPECT_EQ(IsMsgForMMS(si.data(), si.size()), 0);
  EXPECT_EQ(IsMsgForMMS(later.data(), later.size()), 1);
  EXPECT_EQ(IsMsgForMMS(cut.data(), cut.size()), 1);  // headers past the data: none found
  uint8_t type = 0, value = 0;
  EXPECT_EQ(DeviceFindFieldValueInWSPHeaders(mms.data() + 8, &type, 0xAF, &value), 1);
  EXPECT_EQ(type, 6);
  EXPECT_EQ(value, 0x84);
  const Bytes get = {0x01, 0x40, 0x03, 0xAF, 0x84, 0x00};
  EXPECT_EQ(DeviceFindFieldValueInWSPHeaders(get.data(), &type, 0xAF, &value), 0);
  EXPECT_EQ(type, 0x40);
}

struct XmlCase {
  const char* what;
  const char* text;
  int result;
  const char* host;
  uint32_t port;
  const char* directory;
};

TEST(SpmPush, UpgradeNotices) {
  const XmlCase cases[] = {
      {"port and directory", "<x URL=\"http://upd.example:8080/fw\"><SW_V2.0.1>", 0, "upd.example", 8080, "/fw"},
      {"default HTTP port", "<x URL=\"http://10.1.2.3/fw\"><SW_V2.0.1>", 0, "10.1.2.3", 80, "/fw"},
      {"FTP", "<x URL=\"ftp://10.1.2.3/pub\"><SW_V2.0.1>", 0, "10.1.2.3", 21, "/pub"},
      {"same version", "<x URL=\"http://10.1.2.3/fw\"><SW_V1.2.3>", -1, "", 0, ""},
      {"no directory", "<x URL=\"http://10.1.2.3\"><SW_V2.0.1>", -1, "", 0, ""},
      {"no version end", "<x URL=\"http://10.1.2.3/fw\"><SW_V2.0.1", -1, "", 0, ""},
      {"port not a number", "<x URL=\"http://h:80a/fw\"><SW_V2.0.1>", -1, "", 0, ""},
      {"directory too long", "<x URL=\"http://h/0123456789012345678901234567890\"><SW_V2>", -1, "", 0, ""},
      {"URL too long",
       "<x URL=\"http://h0123456789012345678901234567890123456789012345678901234567890xyz/d\"><SW_V2>", -1, "", 0, ""},
      {"no URL", "<x SW_V2.0.1>", -1, "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SpmUpgradeInfo info{};
    EXPECT_EQ(smsXmldata(c.text, "1.2.3", &info), c.result);
    if (c.result != 0) continue;
    EXPECT_STREQ(info.host, c.host);
    EXPECT_EQ(info.port, c.port);
    EXPECT_STREQ(info.directory, c.directory);
    EXPECT_EQ(info.package, 1u);
    EXPECT_STREQ(info.config_file, "wifiupgrade_4820.txt");
  }
  SpmUpgradeInfo info{};
  EXPECT_EQ(smsXmldata("<x URL=\"http://h/fw\"><SW_V0.0.0>", "0.0.0", &info), 0);
}

}  // namespace
