// The configuration record from the program's items and string tables:
// addresses, fallbacks of the ranged values, the write-through setters, the
// dump without the password, the power-save count, and the call-quality
// figures with the WMM conversion.
#include "libmerrow/h323/config/hal_config.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "libmerrow/h323/transport/hal_quality.h"
#include "libmerrow/h323/config/hal_settings.h"
#include "tests/libmerrow/merrow_test_support.h"

namespace {

using merrow_test::SetH323Param;
using merrow_test::SetH323Text;
using merrow_test::SetH323Value;

// Seeds numbered items and table texts through the test support, lets mHAL_Init read them into the
// global record H323cfgDB, and compares the record or its accessors with what was seeded. A seeded
// value does not show in the record until mHAL_Init runs, so that call follows the seeding. The
// setters are checked from both sides: SetExtPasswd changes the record, the mHAL_cfg setters
// change the items. Since the record, the items and the WMM flags outlive a test, the fixture
// resets them before and after its tests.
uint32_t Ip(const char* dotted) { return inet_addr(dotted); }

class HalConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    merrow_test::ResetH323Items();
    merrow_test::ClearSyslogLines();
    merrow_test::ClearNeighbourCalls();
    merrow_test::SetWmmState(0);
    // The WMM state in the test support and gWMMMode are separate switches, and either one turns
    // the conversion on, so both have to be cleared.
    gWMMMode.store(0);
  }
  void TearDown() override {
    merrow_test::SetWmmState(0);
    gWMMMode.store(0);
    // The items are reset before mHAL_Init reads them again. In the other order the global record
    // would keep this test's values for the next one.
    merrow_test::ResetH323Items();
    mHAL_Init();
  }
};

TEST_F(HalConfigTest, RecordTakesEveryItem) {
  SetH323Text(0, "SW_V1.2.3");
  // The zero stands for an unused slot in the middle. The checks below expect an empty text at
  // index 1 and the third address still at index 2, so the list is not closed up.
  merrow_test::SetH323ServerList({Ip("10.0.0.1"), 0, Ip("10.0.0.3")});
  SetH323Value(8, 1719);
  SetH323Value(9, 40);
  SetH323Value(4, Ip("192.168.1.20"));
  SetH323Text(5, "02:00:00:00:00:01");
  SetH323Value(10, 49300);
  SetH323Value(11, 1720);
  SetH323Text(6, "12345678901234");  // 14 bytes, no terminator
  SetH323Text(7, "pw");
  SetH323Value(12, 46);
  SetH323Value(13, 34);
  SetH323Value(14, 5004);
  SetH323Value(15, 5005);
  SetH323Value(16, 2);
  SetH323Value(17, 3);
  SetH323Value(18, 1);
  SetH323Value(19, 9);  // no such codec
  SetH323Value(23, 1);
  SetH323Text(24, "/data/stack.log");
  SetH323Value(25, 7);
  ASSERT_EQ(mHAL_Init(), 0);
  const H323CfgDBInfo_tag& c = H323cfgDB;
  EXPECT_STREQ(c.H323_VersionInfo_DB.version, "SW_V1.2.3");
  EXPECT_STREQ(c.H323_CallSrvInfo_DB.callSrvIP[0], "10.0.0.1");
  EXPECT_STREQ(c.H323_CallSrvInfo_DB.callSrvIP[1], "");
  EXPECT_STREQ(c.H323_CallSrvInfo_DB.callSrvIP[2], "10.0.0.3");
  EXPECT_EQ(c.H323_CallSrvInfo_DB.callSrvPort, 1719);
  EXPECT_EQ(c.H323_CallSrvInfo_DB.keepAlive, 40u);
  EXPECT_STREQ(c.H323_SrvInfo_DB.dhcpSrv, "0.0.0.0");
  EXPECT_STREQ(c.H323_SrvInfo_DB.httpSrv, "");
  EXPECT_STREQ(c.H323_EPInfo_DB.ipAddr, "192.168.1.20");
  EXPECT_STREQ(c.H323_EPInfo_DB.macAddr, "02:00:00:00:00:01");
  EXPECT_EQ(mHAL_init_getmyRASport(), 49300);
  EXPECT_EQ(mHAL_init_getmySIGport(), 1720);
  // The 14 bytes of item 6 are cut to 13 characters, which leaves room for the terminator that the
  // item itself lacks.
  EXPECT_STREQ(c.H323_EPInfo_DB.extension, "1234567890123");
  EXPECT_STREQ(c.H323_EPInfo_DB.password, "pw");
  EXPECT_EQ(mHAL_init_getDSCPsignal(), 46);
  EXPECT_EQ(mHAL_init_getDSCPaudio(), 34);
  // No value for these four bounds is seeded above; 4000 to 10000 and 1500 to 6500 are what the
  // record holds after a reset of the items.
  EXPECT_EQ(mHAL_init_getLowRTPPort(), 4000);
  EXPECT_EQ(mHAL_init_getHighRTPPort(), 10000);
  EXPECT_EQ(mHAL_init_getLowSigPort(), 1500);
  EXPECT_EQ(mHAL_init_getHighSigPort(), 6500);
  EXPECT_EQ(c.H323_RTPInfo_DB.rtpPort, 5004);
  EXPECT_EQ(c.H323_RTPInfo_DB.rtcpPort, 5005);
  EXPECT_EQ(mHAL_cfg_getMultiFrame(), 2);
  // Codec numbers become names slot by slot: 3 gives G.729a, 1 gives PCMA, and the unknown 9
  // leaves its slot empty instead of falling back to some codec.
  EXPECT_STREQ(c.H323_ACodecInfo_DB.codec[0], "G.729a");
  EXPECT_STREQ(c.H323_ACodecInfo_DB.codec[1], "PCMA");
  EXPECT_STREQ(c.H323_ACodecInfo_DB.codec[2], "");
  EXPECT_EQ(c.H323_StackLog_DB.logType, 1);
  EXPECT_STREQ(c.H323_StackLog_DB.logFile, "/data/stack.log");
  EXPECT_EQ(mHAL_cfg_getDspValues().sideTone, 7u);
}

TEST_F(HalConfigTest, RangedValuesFallBackAndAreReported) {
  // Each row writes one text to one table entry and names the field it must end up in. The pairs
  // sit on the edges of the ranges: a speaker gain of 10 is kept, while 11 falls back to 5 with a
  // report. Zero is no general error, since volSpkDefVol keeps it and volMicGain falls back to 9.
  // The 14-digit text does not fit an int and must end as the fallback 2, not as a wrapped number.
  struct Case {
    int table, entry;
    const char* text;
    int H323DspInfo::*dsp;  // null: the signalling-encryption option
    int expected;
    bool reported;
  } cases[] = {
      {1, 1, "", &H323DspInfo::volSpkGain, 5, true},  // empty reads 0
      {1, 1, "11", &H323DspInfo::volSpkGain, 5, true},
      {1, 1, "10", &H323DspInfo::volSpkGain, 10, false},
      {1, 2, "151", &H323DspInfo::volSpkDefVol, 120, true},
      {1, 2, "0", &H323DspInfo::volSpkDefVol, 0, false},
      {1, 3, "0", &H323DspInfo::volMicGain, 9, true},
      {1, 4, "-1", &H323DspInfo::volMicVol, 120, true},
      {1, 5, "2", &H323DspInfo::gainMode, 0, true},
      {1, 6, "3", &H323DspInfo::cngMode, 3, false},
      {1, 7, "4", &H323DspInfo::silSupLevel, 2, true},
      {1, 7, "99999999999999", &H323DspInfo::silSupLevel, 2, true},
      {0, 0, "2", nullptr, 0, true},
      {0, 0, "1", nullptr, 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.table) + "/" + std::to_string(k.entry) + " \"" + k.text + "\"");
    merrow_test::ResetH323Items();
    // The neighbours of the case's entry in range, so only it is reported.
    for (const auto& [entry, text] : std::vector<std::pair<int, const char*>>{
             {1, "5"}, {2, "120"}, {3, "9"}, {4, "120"}, {5, "0"}, {6, "0"}, {7, "2"}})
      SetH323Param(1, entry, text);
    SetH323Param(0, 0, "0");
    // Written after the in-range defaults, so the text under test replaces the default of its own
    // entry.
    SetH323Param(k.table, k.entry, k.text);
    // Cleared right before the read, so that a report found below comes from this row and not from
    // an earlier one.
    merrow_test::ClearSyslogLines();
    mHAL_Init();
    // The member pointer selects the field to compare, so one loop serves all the DSP rows; a null
    // pointer takes the other accessor instead.
    const int got = k.dsp ? mHAL_cfg_getDspValues().*k.dsp : mHAL_cfg_getSigEncryption();
    EXPECT_EQ(got, k.expected);
    bool reported = false;
    for (const std::string& line : merrow_test::SyslogLines())
      reported = reported || line.find("out of range") != std::string::npos;
    EXPECT_EQ(reported, k.reported);
  }
}

// At start the items wait for the settings' load, which comes only after
// task 0 has taken the DSP values: while the record is read, its accessors
// answer, and the record holds the items once the load has come.
TEST_F(HalConfigTest, AccessorsAnswerWhileTheItemsWaitForTheLoad) {
  SetH323Value(4, Ip("192.168.1.20"));
  SetH323Value(10, 49300);
  SetH323Param(1, 1, "7");
  merrow_test::HoldH323Reads();
  // mHAL_Init blocks while the reads are held, so it needs a thread of its own; the test thread
  // has to stay free to release it.
  std::thread reading([] { mHAL_Init(); });
  const bool waiting = merrow_test::AwaitHeldH323Read();
  // Declared outside the block because the destructor of a future from std::async waits for its
  // task. Inside the block it would wait while the reads are still held, and an accessor stuck on
  // them would hang the test.
  std::future<void> task0;
  if (waiting) {
    task0 = std::async(std::launch::async, [] {
      mHAL_cfg_getDspValues();
      mHAL_init_getmyRASport();
      mHAL_cfg_getMultiFrame();
    });
  }
  // The time limit turns an accessor that blocks into a failed check instead of a test that never
  // ends.
  const bool answered = waiting && task0.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  // The release comes before the join, since mHAL_Init cannot return while its reads are held. The
  // checks come after both: an ASSERT that returned earlier would destroy a joinable std::thread,
  // which ends the process.
  merrow_test::ReleaseH323Reads();
  reading.join();
  if (task0.valid()) task0.wait();
  ASSERT_TRUE(waiting) << "the record was read without the items";
  EXPECT_TRUE(answered) << "an accessor waited for the settings' load";
  EXPECT_STREQ(H323cfgDB.H323_EPInfo_DB.ipAddr, "192.168.1.20");
  EXPECT_EQ(mHAL_init_getmyRASport(), 49300);
  EXPECT_EQ(mHAL_cfg_getDspValues().volSpkGain, 7);
}

// The extension is cut to 13 characters and the password to 11, and an empty password leaves the
// old one in place. bExtSame tells whether the given extension equals the one already in the
// record: going from 100 to the long number leaves it 0, and giving the stored 13 digits again
// sets it to 1.
TEST_F(HalConfigTest, SetExtPasswdCutsAndKeepsAnEmptyPassword) {
  SetH323Text(6, "100");
  SetH323Text(7, "old");
  mHAL_Init();
  bExtSame = 0;
  mHAL_Init_SetExtPasswd("12345678901234567890", "");
  EXPECT_STREQ(H323cfgDB.H323_EPInfo_DB.extension, "1234567890123");
  EXPECT_STREQ(H323cfgDB.H323_EPInfo_DB.password, "old");
  EXPECT_EQ(bExtSame, 0);
  mHAL_Init_SetExtPasswd("1234567890123", "abcdefghijklmn");
  EXPECT_EQ(bExtSame, 1);
  EXPECT_STREQ(H323cfgDB.H323_EPInfo_DB.password, "abcdefghijk");
  // The record changed, not the settings.
  EXPECT_EQ(merrow_test::H323Text(6), "100");
  EXPECT_TRUE(merrow_test::H323Writes().empty());
}

TEST_F(HalConfigTest, SettersWriteThrough) {
  mHAL_Init();
  EXPECT_EQ(mHAL_cfg_setExtension("4711"), 0);
  EXPECT_EQ(mHAL_cfg_setPassword("secret"), 0);
  EXPECT_EQ(mHAL_cfg_setCallSrvIP(Ip("10.1.2.3")), 0);
  EXPECT_EQ(merrow_test::H323Text(6), "4711");
  EXPECT_EQ(merrow_test::H323Text(7), "secret");
  EXPECT_EQ(merrow_test::H323Value(2), Ip("10.1.2.3"));
  // The writes are listed in the order of the calls, one for each setter: extension, password,
  // then server address.
  EXPECT_EQ(merrow_test::H323Writes(), (std::vector<int>{6, 7, 2}));
  EXPECT_STREQ(H323cfgDB.H323_EPInfo_DB.extension, "");  // the record keeps its copy
  char ext[16];
  // The getter returns the length without the terminator. It finds the 4 characters of 4711
  // although the record's extension is still empty, so it reads the item and not the record.
  EXPECT_EQ(mHAL_cfg_getExtension(ext, sizeof ext), 4u);
  EXPECT_EQ(mHAL_cfg_getPasswordLength(), 6u);
}

TEST_F(HalConfigTest, DumpShowsServersByIndexAndNoPassword) {
  merrow_test::SetH323ServerList({Ip("10.0.0.1"), 0, Ip("10.0.0.3")});
  // An unusual text, so that finding its first three characters in the dump can only mean that the
  // password was printed, even if cut short.
  SetH323Text(7, "Zq9Xw7Vu");
  SetH323Value(10, 49301);
  SetH323Value(17, 2);
  mHAL_Init();
  // Capturing starts after mHAL_Init, so the text holds the dump and nothing the initialisation
  // may print.
  merrow_test::Capture out(1);
  mHAL_PrintInfo();
  const std::string text = out.Take();
  EXPECT_NE(text.find("\n<VoIP> IP address[0]              : 10.0.0.1"), std::string::npos) << text;
  EXPECT_NE(text.find("\n<VoIP> IP address[2]              : 10.0.0.3"), std::string::npos);
  // The unused server gets no line, and the third one keeps its index 2 instead of moving up to 1.
  EXPECT_EQ(text.find("IP address[1]"), std::string::npos);
  EXPECT_NE(text.find("\n<VoIP> RAS Port                   : 49301"), std::string::npos);
  EXPECT_NE(text.find("PCMU"), std::string::npos);
  EXPECT_NE(text.find("password"), std::string::npos);
  EXPECT_EQ(text.find("Zq9"), std::string::npos);
  for (const char* label : {"Configure", "Version", "Gatekeeper Information", "Server Information",
                            "EndPoint Information", "RTP Information", "Audio Codec Information",
                            "Log Information", "OPTION Information", "DSP Information", "SIG ENC"})
    EXPECT_NE(text.find(label), std::string::npos) << label;
}

TEST_F(HalConfigTest, PowerSaveFollowsItsUsers) {
  // The call list is cumulative: a step that repeats the list of the step before it must not have
  // switched anything. Mode 0 takes a use and mode 1 gives one back, and the count stops at zero.
  struct Step {
    int mode;
    int count;
    std::vector<int> calls;  // power-save calls so far
  } steps[] = {
      {0, 1, {0}},        // first user: power save off
      {0, 2, {0}},        // second user: counted only
      {1, 1, {0}},        // one gives back: still off
      {1, 0, {0, 1}},     // the last: power save on
      {1, 0, {0, 1, 1}},  // a give-back with none left switches it on again
  };
  while (mHAL_init_getPMCount() > 0) mHAL_init_setPM(1);
  merrow_test::ClearNeighbourCalls();
  for (const Step& s : steps) {
    mHAL_init_setPM(s.mode);
    EXPECT_EQ(mHAL_init_getPMCount(), s.count);
    EXPECT_EQ(merrow_test::PowerSaveCalls(), s.calls);
  }
}

TEST_F(HalConfigTest, WmmConversionAndQualityFigures) {
  // With WMM on, some code points change and others do not: 26 becomes 24, 40 becomes 46 and 63
  // becomes 60, while 0, 10 and 46 stay. With WMM off the value passes through unchanged.
  struct Case {
    int dscp, wmm_off, wmm_on;
  } cases[] = {{0, 0, 0}, {46, 46, 46}, {26, 26, 24}, {40, 40, 46}, {10, 10, 10}, {63, 63, 60}};
  for (const Case& k : cases) {
    merrow_test::SetWmmState(0);
    gWMMMode.store(0);
    EXPECT_EQ(mHAL_api_getWMMConversion(k.dscp), k.wmm_off) << k.dscp;
    merrow_test::SetWmmState(1);
    EXPECT_EQ(mHAL_api_getWMMConversion(k.dscp), k.wmm_on) << k.dscp;
    // The first switch goes off again before gWMMMode goes on, which proves that gWMMMode alone is
    // enough.
    merrow_test::SetWmmState(0);
    gWMMMode.store(1);
    EXPECT_EQ(mHAL_api_getWMMConversion(k.dscp), k.wmm_on) << k.dscp;
  }
  // The loss is set in 256ths and read as a whole percentage: 64 * 100 / 256 is 25, and 255 * 100
  // / 256 is 99.6, cut to 99.
  mHAL_api_setPacketLoss(64);
  EXPECT_EQ(mHAL_api_getPacketLoss(), 25);
  mHAL_api_setPacketLoss(255);
  EXPECT_EQ(mHAL_api_getPacketLoss(), 99);
  // The delay reads back as half of what was set, rounded down: 101 gives 50. The jitter below
  // comes back unchanged.
  mHAL_api_setNetworkDelay(101);
  EXPECT_EQ(mHAL_api_getNetworkDelay(), 50);
  mHAL_api_setJitterDelay(30);
  EXPECT_EQ(mHAL_api_getJitterDelay(), 30);
}

}  // namespace

namespace {

TEST(HalSettingsVendor, ManufacturerCodeIsASetting) {
  EXPECT_EQ(mHAL_cfg_getManufacturerCode(), kHalDefaultManufacturerCode);
  mHAL_cfg_setManufacturerCode(0x1234);
  EXPECT_EQ(mHAL_cfg_getManufacturerCode(), 0x1234);
  // The code is kept for the whole process and no fixture resets it, so the test puts the default
  // back itself; the first check above relies on that default.
  mHAL_cfg_setManufacturerCode(kHalDefaultManufacturerCode);
}

}  // namespace
