// Result codes and their registry, CString and conversions, dumps and
// function traces.
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "libmerrow/foundation/cstring.h"
#include "libmerrow/foundation/error.h"
#include "libmerrow/foundation/func_trace.h"
#include "libmerrow/foundation/log_file.h"
#include "tests/libmerrow/merrow_test_support.h"

namespace {

// Pins down the text and diagnostic helpers by their exact values and output. The code tests build
// result codes and take them apart, and the registry test creates and destroys the shared error
// object, which must exist before texts can be registered or found. The string tests probe the
// buffer at its size limits. Dumps, traces and error messages are captured from standard output or
// standard error and compared character by character.
TEST(CErrorTest, CodesCarryTheirFields) {
  const unsigned long e = CError::ConstructError(4, 0, 3);
  EXPECT_EQ(e, 0x44000003UL);
  EXPECT_TRUE(CError::IsError(e));
  EXPECT_FALSE(CError::IsSuccess(e));
  EXPECT_EQ(CError::ExtractFacilityCode(e), 4u);
  EXPECT_EQ(CError::ExtractFacilitySubCode(CError::ConstructSuccess(1, 0x25, 0)), 0x25u);
  EXPECT_EQ(CError::ExtractErrorCode(e), 3u);
  // 0x41 loses its 0x40 bit and becomes 1, 0x1FF is cut to 0xFF and 0x12345 to 0x2345, so an
  // oversized field cannot spill into its neighbour.
  EXPECT_EQ(CError::ConstructSuccess(0x41, 0x1FF, 0x12345), 0x01FF2345UL);  // fields masked
  // A code with the top bit set is neither error nor success, so one test is not the negation of
  // the other.
  EXPECT_FALSE(CError::IsError(0x80000000UL));
  EXPECT_FALSE(CError::IsSuccess(0x80000000UL));
}

TEST(CErrorTest, RegistryGivesTextsOnlyOnceMade) {
  const char* texts[11] = {"t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "last"};
  // The registry is shared, so one left by earlier code has to go before the case without a
  // registry.
  CError::DestroyErrorObject();
  EXPECT_EQ(GetErrorMessage(CError::ConstructError(4, 0, 1)), nullptr);
  EXPECT_EQ(RegisterErrors("Audio", 4, 0, texts, 11), -1);
  CError::CreateErrorObject();
  EXPECT_EQ(RegisterErrors("Audio", 4, 0, texts, 11), 0);
  // A second registration of the same facility and subcode is refused.
  EXPECT_EQ(RegisterErrors("Audio", 4, 0, texts, 11), -1);
  EXPECT_STREQ(GetErrorMessage(CError::ConstructError(4, 0, 10)), "last");
  // Eleven texts cover the codes 0 to 10, so 11 is the first one past the end.
  EXPECT_EQ(GetErrorMessage(CError::ConstructError(4, 0, 11)), nullptr);
  EXPECT_EQ(GetErrorMessage(CError::ConstructError(4, 1, 0)), nullptr);
  CError::DestroyErrorObject();
  EXPECT_EQ(CError::TheErrorObject, nullptr);
}

TEST(CStringTest, GrowsByDoublingUpTo4095Characters) {
  CString s;
  EXPECT_EQ(s.GetCapacity(), 32);
  // 31 characters and the null byte just fill the 32 bytes; the 32nd character doubles the buffer.
  s = std::string(31, 'a').c_str();
  EXPECT_EQ(s.GetCapacity(), 32);
  s.Append("b");
  EXPECT_EQ(s.GetLength(), 32);
  EXPECT_EQ(s.GetCapacity(), 64);
  CString big(std::string(4095, 'c').c_str());
  EXPECT_EQ(big.GetLength(), 4095);
  // The two overflows differ: an append that does not fit leaves the text as it was, while an
  // assignment that does not fit empties it.
  big.Append("d");  // would reach 4096
  EXPECT_EQ(big.GetLength(), 4095);
  big = std::string(4096, 'e').c_str();  // does not fit: empty
  EXPECT_TRUE(big.IsEmpty());
}

TEST(CStringTest, CopyCompareAndNull) {
  CString a("text"), b;
  b = a;
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == "text");
  EXPECT_TRUE(a != "tex");
  merrow_test::Capture out(STDOUT_FILENO);
  a.Copy(nullptr);
  EXPECT_EQ(out.Take(), "Copy() - ERROR: CString - copying a NULL string\n");
  EXPECT_TRUE(a == "text");
  a.Empty();
  EXPECT_TRUE(a.IsEmpty());
  // Byte 3 held the last letter of "text", so Empty clears more than the first byte.
  EXPECT_EQ(a.GetBuffer()[3], '\0');
}

TEST(ConversionTest, IntAndText) {
  CString s;
  IntToStr(-205, s);
  EXPECT_TRUE(s == "-205");
  IntToStr(0, s);
  EXPECT_TRUE(s == "0");
  struct Case {
    const char* text;
    // Text before the number is skipped and the first run of digits counts. A minus works only
    // directly before a digit, so "- 5" gives 5.
    int value;
  } cases[] = {{"x-12y", -12}, {"abc", 0}, {"", 0}, {"- 5", 5}, {"a77b8", 77}, {nullptr, 0}};
  for (const auto& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << (c.text ? c.text : "null");
  EXPECT_EQ(IsBlank(nullptr), 1);
  EXPECT_EQ(IsBlank("   "), 1);
  EXPECT_EQ(IsBlank(" x "), 0);
  // The swapped value holds on a little-endian host.
  EXPECT_EQ(HostToNetworkLong(0x01020304U), 0x04030201U);
  EXPECT_EQ(NetworkToHostShort(HostToNetworkShort(0x1234)), 0x1234);
}

TEST(DumpTest, PartialRowIsPaddedToTheColumns) {
  unsigned char data[20];
  for (int i = 0; i < 20; ++i) data[i] = static_cast<unsigned char>('A' + i);
  // A byte that cannot be printed, which the text column shows as a dot.
  data[1] = 0x01;
  merrow_test::Capture out(STDOUT_FILENO);
  dump2(data, 20);
  std::string row0 = "\n+00 | ";
  for (int i = 0; i < 16; ++i) {
    char hex[4];
    snprintf(hex, sizeof hex, "%02x ", data[i]);
    row0 += hex;
  }
  row0 += "|A.CDEFGHIJKLMNOP|";
  // The second row has 4 of 16 bytes. The 12 missing ones take 3 blanks each in the hex part, 36
  // in all, and 12 in the text part.
  const std::string row1 = "\n+01 | 51 52 53 54 " + std::string(36, ' ') + "|QRST" +
                           std::string(12, ' ') + "|\n";
  EXPECT_EQ(out.Take(), row0 + row1);
}

TEST(FuncTraceTest, NestedTracesAreIndentedByLevel) {
  mDBG_FuncInit();
  merrow_test::Capture err(STDERR_FILENO);
  mDBG_FuncBegin("one");
  mDBG_FuncBegin("two");
  mDBG_FuncBegin("three");
  // A note is indented one step deeper than the function it is in: three blanks inside "three",
  // whose own lines have two.
  mDBG_FuncDebug("note %d", 5);
  mDBG_FuncEnd("three");
  mDBG_FuncEnd("two");
  mDBG_FuncEnd("one");
  EXPECT_EQ(err.Take(),
            "\n-> one()\r\n -> two()\r\n  -> three()\r\n   note 5\n  <- three()\r\n"
            " <- two()\r\n<- one()\r\n");
}

TEST(LogFileTest, OneInstanceThatDiscards) {
  EXPECT_EQ(CLogFile::Instance(), CLogFile::Instance());
  merrow_test::Capture out(STDOUT_FILENO);
  CLogFile::Instance()->Log("key %s", "secret");
  EXPECT_EQ(out.Take(), "");
}

}  // namespace
