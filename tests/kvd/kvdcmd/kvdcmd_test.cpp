// Device commands through /dev/kvd0: device parameters and their answers,
// the echo path's operations they issue, the egress tone mode, the
// equaliser's checks, signal requests turned into tone operations, and
// device-to-device connections.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kvd/kvdcmd/kvdcmd.h"
#include "tests/kvd/kvd_test_util.h"

namespace {

using namespace kvd;
using kvd_test::KvdTest;

// Formats into a 256-byte buffer, so a longer text would be cut to 255 characters. The returned
// string holds its own copy.
template <class... A>
std::string Fmt(const char* f, A... a) {
  char b[256];
  snprintf(b, sizeof b, f, a...);
  return b;
}

// What the echo path and the tone engine were asked, in order.
std::vector<std::string> gLog;
// What echoCmd returns. Any value but 0 also keeps a read from filling the caller's buffer, as
// with a canceller that does not answer.
int gEchoRc;
int gAecOn;
uint16_t gReg;  // the value every register read answers

// The hooks are lambdas without captures, so what they record and answer lives in the globals
// above. Tests change gEchoRc, gAecOn and gReg between calls to steer the next answer.
void InstallRecorders(const kvd_test::ModuleOps& o) {
  o.echo->echoCmd = [](int op, int idx, void* buf) {
    auto* w = static_cast<uint16_t*>(buf);
    // The low three bits of op select the operation, and 8 added to it selects the acoustic
    // canceller instead of the line one. A register write is thus 1 or 9, and a register read 3 or
    // 11.
    bool get = (op & 7) == kEchoGetRegs || (op & 7) == kEchoGetReg || (op & 7) == kEchoGetState ||
               (op & 7) == kEchoGetCoeffs;
    if (get && gEchoRc == 0) {
      if ((op & 7) == kEchoGetReg) {
        *w = gReg;
      } else {
        // For the block reads idx is a byte count, not a register number. Filling exactly that
        // many bytes lets a test find where the answer ends.
        memset(buf, 0x5A, static_cast<size_t>(idx));
      }
    }
    // A register write also logs the word, printed as signed so that a negative gain stays
    // readable: 0xFE00 shows as -512. For the other operations buf is not logged.
    gLog.push_back((op & 7) == kEchoSetReg ? Fmt("echo %d %d %d", op, idx, static_cast<int16_t>(*w))
                                           : Fmt("echo %d %d", op, idx));
    return gEchoRc;
  };
  o.echo->echoAecIsEnabled = [] { return gAecOn; };
  // The comma expression logs first and then answers 1. The set that leads here is still expected
  // to return 0, so this 1 must not reach the caller as a failure.
  o.echo->echoModeSwitch = [](int aec) { return gLog.push_back(Fmt("modeSwitch %d", aec)), 1; };
  o.echo->echoProcessEnable = [](int on) { gLog.push_back(Fmt("process %d", on)); };
  o.echo->echoNlpEnable = [](int on) { gLog.push_back(Fmt("nlp %d", on)); };
  o.echo->echoNoiseSupEnable = [](int on) { gLog.push_back(Fmt("noiseSup %d", on)); };
  o.tone->genTone = [](int st, int sig, int dir, int dur, int l1, int l2, int slot, int flag) {
    return gLog.push_back(Fmt("genTone %d %d %d %d %d %d %d %d", st, sig, dir, dur, l1, l2, slot, flag)), 0;
  };
  o.tone->stopTone = [](int st, int slot, int dir) { return gLog.push_back(Fmt("stopTone %d %d %d", st, slot, dir)), 0; };
  o.tone->setLaudRing = [](int st, int sig, int dur, int slot, int pw, int blk) {
    return gLog.push_back(Fmt("ring %d %d %d %d %d %d", st, sig, dur, slot, pw, blk)), 0;
  };
  o.tone->toneVol = [](int st, int level, int slot) { return gLog.push_back(Fmt("toneVol %d %d %d", st, level, slot)), 0; };
}

// Joins the entries with "; " and empties the log, so each check covers just the calls since the
// previous one. A test that skips it carries old entries into its next comparison.
std::string Log() {
  std::string out;
  for (const auto& l : gLog) out += (out.empty() ? "" : "; ") + l;
  gLog.clear();
  return out;
}

class KvdCmdTest : public KvdTest {
 protected:
  void SetUp() override {
    KvdTest::SetUp();
    gLog.clear();
    gEchoRc = 0;
    gAecOn = 0;
    gReg = 0;
    // ops_ comes from the base fixture, so its SetUp has to run before this. The recorders are in
    // place before the device is opened.
    InstallRecorders(ops_);
    ASSERT_GE(fd_ = Open(), 0);
    // A page the driver may read, followed by one it may not.
    page_ = static_cast<uint8_t*>(mmap(nullptr, 2 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(page_, MAP_FAILED);
    // With the second page closed to access, a copy that runs even one byte past the first page
    // faults, and the driver has to report it.
    ASSERT_EQ(mprotect(page_ + kPage, kPage, PROT_NONE), 0);
  }
  void TearDown() override {
    munmap(page_, 2 * kPage);
    KvdTest::TearDown();
  }

  // Refers straight into the shared property block, so a test that writes through it changes the
  // device's state without going through the driver's checks.
  KVD_DEVICE& Dev(int d) { return *reinterpret_cast<KVD_DEVICE*>(prop_->devices[d]); }

  int Set(int dev, int parm, const void* value) {
    KvdDevParmArgs a{dev, parm, reinterpret_cast<uintptr_t>(value)};
    return Ioctl(fd_, kCmdSetDevice, &a);
  }
  // Passes the address of its own parameter, which stays valid until the ioctl returns. Arrays and
  // pointers pick the overload above instead.
  int Set(int dev, int parm, int32_t value) { return Set(dev, parm, &value); }
  int Query(int dev, int parm, void* out) {
    KvdDevParmArgs a{dev, parm, reinterpret_cast<uintptr_t>(out)};
    return Ioctl(fd_, kCmdQueryDevice, &a);
  }
  // Starts from a value no test expects, so a query that returns 0 without writing an answer is
  // noticed.
  int32_t QueryInt(int dev, int parm) {
    int32_t v = -12345;
    EXPECT_EQ(Query(dev, parm, &v), 0) << parm;
    return v;
  }
  // The record is taken by value, so its address points to a local copy that lives through the
  // ioctl.
  int Signal(int stream, int signal, KVD_SIG_REC rec) {
    KvdSignalStreamArgs a{stream, signal, reinterpret_cast<uintptr_t>(&rec)};
    return Ioctl(fd_, kCmdSignalStream, &a);
  }
  // n bytes that end where the readable page ends.
  uint8_t* AtEnd(size_t n) { return page_ + kPage - n; }

  // mprotect needs page_ + kPage to lie on a page boundary, which holds where the system's pages
  // are 4096 bytes.
  static constexpr size_t kPage = 4096;
  int fd_ = -1;
  uint8_t* page_ = nullptr;
};

TEST_F(KvdCmdTest, StartValuesOfTheAudioDevice) {
  EXPECT_EQ(QueryInt(0, 8), 1);
  EXPECT_EQ(QueryInt(0, 19), 1);
  EXPECT_EQ(QueryInt(0, 20), 1);
  EXPECT_EQ(QueryInt(0, 21), 1);
  EXPECT_EQ(QueryInt(0, 22), 22);
  EXPECT_EQ(QueryInt(0, 10), 6);
  EXPECT_EQ(QueryInt(0, KVDPARM_NOISESUP_ENABLE), 1);
  EXPECT_EQ(QueryInt(0, KVDPARM_EGRESS_TONE_MODE), 0);
  EXPECT_EQ(QueryInt(0, KVDPARM_RXGAIN), 0);
  EXPECT_EQ(QueryInt(0, KVDPARM_TXGAIN), 0);
}

TEST_F(KvdCmdTest, SetDeviceParameters) {
  // On a little-endian machine the low half comes first in memory, so the driver reads index 5 and
  // then value 7.
  int32_t reg13[] = {0x00070005};  // {index 5, value 7}
  // The expected words show the scaling: a gain goes out times 256, so 3 becomes 768 and -2
  // becomes -512, while registers 28 and 14 take the value times 16, so 7 becomes 112 and 20
  // becomes 320.
  struct Case {
    const char* name;
    int aec;
    int parm;
    int32_t value;
    int rc;
    const char* echo;
    int query;  // what QueryDevice answers afterwards, or -999 to skip
  } cases[] = {
      {"rx gain to the line canceller", 0, KVDPARM_RXGAIN, 3, 0, "echo 1 2 768", 3},
      {"tx gain to the acoustic one", 1, KVDPARM_TXGAIN, -2, 0, "echo 9 3 -512", -2},
      {"acoustic register 28", 0, KVDPARM_AEC_REG28, 7, 0, "echo 9 28 112", 7},
      {"line register 14", 0, KVDPARM_ECAN_REG14, 20, 0, "echo 1 14 320", 20},
      {"acoustic canceller on", 0, KVDPARM_AEC_ENABLE, 5, 0, "modeSwitch 1", -999},
      {"echo processing", 0, KVDPARM_ECAN_ENABLE, 0, 0, "process 0", 0},
      {"non-linear processing", 0, KVDPARM_ECAN_NLP, 0, 0, "nlp 0", 0},
      {"noise suppression", 0, KVDPARM_NOISESUP_ENABLE, 0, 0, "noiseSup 0", 0},
      {"write format hi-fi", 0, KVDPARM_WRITE_FORMAT, 24, 0, "", 24},
      {"write format 5 refused", 0, KVDPARM_WRITE_FORMAT, 5, -1, "", 24},
      {"parameter 20 is not settable", 0, KVDPARM_FLAG20, 0, -1, "", 1},
      {"query-only parameter", 0, KVDPARM_AEC_STATE, 0, -1, "", -999},
      {"video parameter on the audio device", 0, KVDPARM_VIDEO, 0, -1, "", -999},
      {"above the table", 0, 39, 0, -1, "", -999},
  };
  // The rows share one device and their order matters: the refused write format 5 expects 24
  // because the row before it stored that.
  for (const auto& c : cases) {
    gAecOn = c.aec;
    EXPECT_EQ(Set(0, c.parm, c.value), c.rc) << c.name;
    EXPECT_EQ(Log(), c.echo) << c.name;
    if (c.query != -999) {
      EXPECT_EQ(QueryInt(0, c.parm), c.query) << c.name;
    }
  }
  gAecOn = 0;
  // Op 9 with gAecOn at 0 shows that this parameter addresses the acoustic canceller whether or
  // not it is on.
  EXPECT_EQ(Set(0, KVDPARM_AEC_REG1, reg13), 0);
  EXPECT_EQ(Log(), "echo 9 5 7");
}

TEST_F(KvdCmdTest, EchoFailuresReachTheCaller) {
  gEchoRc = -1;
  // The gains now report the canceller's failure and keep their value.
  EXPECT_EQ(Set(0, KVDPARM_RXGAIN, 9), -1);
  EXPECT_EQ(Set(0, KVDPARM_AEC_REG28, 9), -1);
  gEchoRc = 0;
  // Both reads give the values from before the refused sets, so neither 9 was stored.
  EXPECT_EQ(QueryInt(0, KVDPARM_RXGAIN), 0);
  EXPECT_EQ(QueryInt(0, KVDPARM_AEC_REG28), 6);
  gEchoRc = -1;
  // Thirty words are the 120 bytes of the acoustic state block.
  int32_t out[30];
  EXPECT_EQ(Query(0, KVDPARM_AEC_STATE, out), -1);
}

TEST_F(KvdCmdTest, DevicesAndTypesAreChecked) {
  int32_t v = 1;
  EXPECT_EQ(Set(2, KVDPARM_RXGAIN, v), -1);
  EXPECT_EQ(Set(-1, KVDPARM_RXGAIN, v), -1);
  EXPECT_EQ(Query(2, KVDPARM_RXGAIN, &v), -1);
  // A video device passes the type check of 36, which then is unknown.
  Dev(1).type = kDevTypeVideo;
  EXPECT_EQ(Set(1, KVDPARM_VIDEO, v), -1);
  EXPECT_EQ(Set(1, KVDPARM_RXGAIN, v), -1);
  EXPECT_EQ(Query(1, KVDPARM_RXGAIN, &v), -1);
  EXPECT_EQ(Set(1, KVDPARM_ANY, v), -1);
  // A device whose handle is -1 does not exist.
  Dev(0).handle = kNoDevice;
  EXPECT_EQ(Set(0, KVDPARM_RXGAIN, v), -1);
  // The log was not emptied during the test, so this one check covers every refused call above.
  EXPECT_EQ(Log(), "");
}

TEST_F(KvdCmdTest, RecordsEndingAtAnUnreadableAddress) {
  // The value itself cannot be read.
  EXPECT_EQ(Set(0, KVDPARM_RXGAIN, AtEnd(2)), -1);
  // The value can, the 332-byte register block cannot: -2, seen as errno 2.
  EXPECT_EQ(Set(0, KVDPARM_AEC_REGS, AtEnd(100)), -1);
  EXPECT_EQ(errno, 2);
  EXPECT_EQ(Set(0, KVDPARM_ECAN_REGS, AtEnd(100)), -1);
  EXPECT_EQ(errno, 2);
  EXPECT_EQ(Log(), "");
  // A block ending exactly at the page's end is accepted, so the driver reads no more than its 332
  // bytes.
  EXPECT_EQ(Set(0, KVDPARM_ECAN_REGS, AtEnd(kEchoRegBlockBytes)), 0);
  EXPECT_EQ(Log(), "echo 0 332");
  // An answer that does not fit where the caller points.
  EXPECT_EQ(Query(0, KVDPARM_AEC_COEFFS, AtEnd(600)), -1);
  EXPECT_EQ(Query(0, KVDPARM_AEC_COEFFS, AtEnd(kAecCoeffBytes)), 0);
  EXPECT_EQ(AtEnd(kAecCoeffBytes)[639], 0x5A);
  // The answer is a 32-bit value, and three bytes leave no room for its last one.
  EXPECT_EQ(Query(0, KVDPARM_RXGAIN, AtEnd(3)), -1);
}

TEST_F(KvdCmdTest, QueryDeviceAnswers) {
  uint8_t buf[700];
  struct Case {
    int parm;
    size_t bytes;
    const char* echo;
  } blocks[] = {
      {KVDPARM_AEC_REGS, 332, "echo 10 332"},  {KVDPARM_ECAN_REGS, 332, "echo 2 332"},
      {KVDPARM_AEC_COEFFS, 640, "echo 13 640"}, {KVDPARM_AEC_STATE, 120, "echo 12 120"},
      {KVDPARM_ECAN_STATE, 120, "echo 4 120"},  {KVDPARM_ECAN_COEFFS, 256, "echo 5 256"},
  };
  // The last byte of each block must be filled and the byte after it still zero, which catches
  // both a short and an overlong copy.
  for (const auto& c : blocks) {
    memset(buf, 0, sizeof buf);
    EXPECT_EQ(Query(0, c.parm, buf), 0) << c.parm;
    EXPECT_EQ(Log(), c.echo);
    EXPECT_EQ(buf[c.bytes - 1], 0x5A) << c.parm;
    EXPECT_EQ(buf[c.bytes], 0) << c.parm;
  }
  gReg = 0x1234;
  // The record works both ways: the caller puts the register number in the first half and the
  // driver puts the value in the second.
  uint16_t reg[2] = {9, 0};
  EXPECT_EQ(Query(0, KVDPARM_ECAN_REG1, reg), 0);
  EXPECT_EQ(reg[0], 9);
  EXPECT_EQ(reg[1], 0x1234);
  EXPECT_EQ(Log(), "echo 3 9");
  gAecOn = 1;
  EXPECT_EQ(QueryInt(0, KVDPARM_AEC_ENABLE), 1);
  EXPECT_EQ(Query(0, 11, buf), -1);
  EXPECT_EQ(Query(0, 35, buf), -1);
  // The equalisers: both, with their index.
  int32_t en[2][3];
  EXPECT_EQ(Query(0, KVDPARM_EQU_FILTER_ENABLE, en), 0);
  EXPECT_EQ(en[1][0], 1);
  // Two equaliser records of 168 bytes each make 336: a 4-byte index, two 16-bit fields and 80
  // coefficients of 2 bytes. The four extra bytes guard the end.
  uint8_t coeffs[336 + 4];
  memset(coeffs, 0xEE, sizeof coeffs);
  EXPECT_EQ(Query(0, KVDPARM_EQU_FILTER_COEFFS, coeffs), 0);
  EXPECT_EQ(coeffs[336], 0xEE);
}

TEST_F(KvdCmdTest, EgressToneModeFollowsTheCallSetupState) {
  gReg = 0x0101;
  // Turning the mode on reads register 0, sets the bits 0x42 and writes it back: 0x0101 becomes
  // 0x0143, which is 323. The other register bits must survive.
  EXPECT_EQ(Set(0, KVDPARM_EGRESS_TONE_MODE, 1), 0);
  EXPECT_EQ(Log(), "echo 3 0; echo 1 0 323");  // 0x0101 | 0x42
  EXPECT_EQ(Set(0, KVDPARM_EGRESS_TONE_MODE, 1), 0);
  EXPECT_EQ(Log(), "");  // unchanged: nothing sent
  gReg = 0x0143;
  gAecOn = 1;
  EXPECT_EQ(Set(0, KVDPARM_EGRESS_TONE_MODE, 0), 0);
  EXPECT_EQ(Log(), "echo 11 0; echo 9 0 257");  // 0x0143 & ~0x42
  // Going from 0 to 2 is stored without any canceller traffic.
  EXPECT_EQ(Set(0, KVDPARM_EGRESS_TONE_MODE, 2), 0);
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(QueryInt(0, KVDPARM_EGRESS_TONE_MODE), 2);
  // A canceller that cannot be read: the mode is still stored.
  gEchoRc = -1;
  EXPECT_EQ(Set(0, KVDPARM_EGRESS_TONE_MODE, 1), 0);
  // After the failed read no write follows, since there is no valid register value to modify.
  EXPECT_EQ(Log(), "echo 11 0");
  gEchoRc = 0;
  EXPECT_EQ(QueryInt(0, KVDPARM_EGRESS_TONE_MODE), 1);
}

TEST_F(KvdCmdTest, EqualiserRecordsAreChecked) {
  struct {
    int32_t index;
    uint16_t order;
    uint16_t pad;
  } order{0, 81, 0};
  EXPECT_EQ(Set(0, KVDPARM_EQU_FILTER_ORDER, &order), -1);  // out of range, nothing sent
  order = {2, 8, 0};
  EXPECT_EQ(Set(0, KVDPARM_EQU_FILTER_ORDER, &order), -1);  // no third equaliser
  int32_t enable[3] = {-1, 1, 0};
  EXPECT_EQ(Set(0, KVDPARM_EQU_FILTER_ENABLE, enable), -1);
  struct {
    int32_t index;
    uint16_t count;
    uint16_t spare;
    int16_t coeffs[80];
  } coeffs{};
  coeffs.count = 81;
  EXPECT_EQ(Set(0, KVDPARM_EQU_FILTER_COEFFS, &coeffs), -1);
  EXPECT_EQ(Set(0, KVDPARM_EQU_FILTER_COEFFS, AtEnd(100)), -1);  // the record is 168 bytes
  // Each 8-byte record is seen as four 16-bit words. The index fills the first two, so the order
  // is at position 2, still 0 after the refused sets.
  int16_t orders[2][4];
  EXPECT_EQ(Query(0, KVDPARM_EQU_FILTER_ORDER, orders), 0);
  EXPECT_EQ(orders[0][2], 0);
  EXPECT_EQ(orders[1][2], 0);
}

TEST_F(KvdCmdTest, SignalsBecomeToneOperations) {
  // Stream 1 a voice stream without devices, stream 2 absent.
  prop_->slots[1].present = 1;
  prop_->slots[1].mediaType = 0;
  prop_->attached[1][0] = prop_->attached[1][1] = -1;
  prop_->slots[2].present = 0;
  // The meaning of a and level depends on the signal. For a tone a is the duration, and b and
  // level are the two levels; for a ring level arrives as the fifth argument of setLaudRing.
  auto rec = [](int op, int a, int b, int level, int dir, int slot, int flag = 0) {
    KVD_SIG_REC r{};
    r.op = op;
    r.a = a;
    r.b = b;
    r.level = level;
    r.dir = dir;
    r.slot = slot;
    r.flag = static_cast<uint8_t>(flag);
    return r;
  };
  // Operation 0 starts, 1 stops and 2 sets the volume. Stopping a ring is itself a ring call with
  // signal 1, so request 60 with a = 3 is logged as "ring 1 1 3 0 0 0". Slot 3 is the last one
  // accepted.
  struct Case {
    const char* name;
    int stream;
    int signal;
    KVD_SIG_REC r;
    int rc;
    const char* log;
  } cases[] = {
      {"busy tone", 1, 34, rec(0, 500, -10, -20, 0, 1, 1), 0, "genTone 1 34 0 500 -10 -20 1 1"},
      {"dtmf 5 both ways needs a device", 1, 7, rec(0, 100, 0, 0, 2, 0), -1, ""},
      {"stop of a tone", 1, 34, rec(1, 0, 0, 0, 0, 2), 0, "stopTone 1 2 0"},
      {"stop of a ring", 1, 60, rec(1, 3, 0, 0, 0, 0), 0, "ring 1 1 3 0 0 0"},
      {"ring to the user", 1, 59, rec(0, 4000, 0, -6, 0, 0), 0, "ring 1 59 4000 0 -6 0"},
      {"ring towards the network", 1, 59, rec(0, 4000, 0, -6, 1, 0), 0, ""},
      {"named event 5", 1, 0x805, rec(0, 0, 0, 0, 0, 0), 0, ""},
      {"volume, positive level is 0", 1, 34, rec(2, 0, 0, 6, 0, 3), 0, "toneVol 1 0 3"},
      {"volume", 1, 34, rec(2, 0, 0, -9, 0, 1), 0, "toneVol 1 -9 1"},
      {"signal 49 is unknown", 1, 49, rec(0, 0, 0, 0, 0, 0), -1, ""},
      {"unknown operation", 1, 34, rec(3, 0, 0, 0, 0, 0), -1, ""},
      {"a slot past all", 1, 34, rec(0, 0, 0, 0, 0, 4), -1, ""},
      {"a stream that does not exist", 2, 34, rec(0, 0, 0, 0, 0, 0), -1, ""},
      {"stream id out of range", 7, 34, rec(0, 0, 0, 0, 0, 0), -1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Signal(c.stream, c.signal, c.r), c.rc) << c.name;
    EXPECT_EQ(Log(), c.log) << c.name;
  }
  // With a device attached, both ways is allowed; a running cadence stops
  // before a tone, and survives a ring.
  prop_->attached[1][1] = 0;
  // Swapping the hook while the device is open takes effect at once, because the driver calls
  // through the same table.
  ops_.tone->ringCadenceActive = [](int, int) { return 1; };
  EXPECT_EQ(Signal(1, 7, rec(0, 100, 0, 0, 2, 0)), 0);
  // The stop sent ahead of a tone ends in 1, where a stop the caller asks for ends in 0. It has to
  // come before genTone.
  EXPECT_EQ(Log(), "ring 1 1 0 0 0 1; genTone 1 7 2 100 0 0 0 0");
  EXPECT_EQ(Signal(1, 61, rec(0, 100, 0, 0, 0, 0)), 0);
  EXPECT_EQ(Log(), "ring 1 61 100 0 0 0");
  // A video stream takes no signals.
  prop_->slots[1].mediaType = 1;
  EXPECT_EQ(Signal(1, 34, rec(0, 0, 0, 0, 0, 0)), -1);
}

TEST_F(KvdCmdTest, DevicesOfDifferentTypesAreNotConnected) {
  KvdDevDevArgs a{0, 1};
  Dev(1).type = kDevTypeVideo;
  EXPECT_EQ(Ioctl(fd_, kCmdAttachDevDev, &a), -1);
  EXPECT_EQ(Ioctl(fd_, kCmdDetachDevDev, &a), -1);
  KvdDevDevArgs bad{0, 5};
  EXPECT_EQ(Ioctl(fd_, kCmdAttachDevDev, &bad), -1);
  // With the types equal again, the last detach can be refused just for the missing connection.
  Dev(1).type = kDevTypeAudio;
  // Never attached.
  EXPECT_EQ(Ioctl(fd_, kCmdDetachDevDev, &a), -1);
}

}  // namespace
