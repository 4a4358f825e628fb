// The endpoint device through its node: opens, the command dispatch, the
// argument copies and the records each command hands to the layer that
// does its work.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/kvd/kvd_test_util.h"

namespace {

using namespace kvd;
using kvd_test::Cmd;
using kvd_test::KvdTest;

// What the last seam call saw.
std::string gCall;
// The status the recording lambdas return. SetUp puts it back to 0, so a test that sets it to 7
// makes the work functions it reaches report failure.
int gSeamRc;

// Expected texts are built with this same function, so the platform's own form of %p never matters
// to a comparison.
std::string Hex(const void* p) {
  char b[32];
  snprintf(b, sizeof b, "%p", p);
  return b;
}


// The arguments go straight to snprintf, so their types must match the format, and text beyond 255
// characters is cut.
template <class... A>
std::string Fmt(const char* f, A... a) {
  char b[256];
  snprintf(b, sizeof b, f, a...);
  return b;
}

// First bytes of a copied record, as seen by the seam.
int First(const void* rec) { return *static_cast<const unsigned char*>(rec); }

// Replaces the work functions with lambdas that write down what they were handed. In the form
// "return gCall = text, gSeamRc" the comma runs the assignment first and then yields gSeamRc, so
// the call is recorded even when a failure is being returned.
void InstallRecorder(const kvd_test::ModuleOps& o) {
  o.device->setDevice = [](int d, int p, void __user* v) { return gCall = Fmt("setDevice %d %d ", d, p) + Hex(v), gSeamRc; };
  o.device->queryDevice = [](int d, int p, void __user* v) { return gCall = Fmt("queryDevice %d %d ", d, p) + Hex(v), gSeamRc; };
  o.stream->queryStream = [](int st, int p, void __user* v) { return gCall = Fmt("queryStream %d %d ", st, p) + Hex(v), gSeamRc; };
  // The output pointer is recorded as an address only, while the parameter record is read through
  // its first byte. A match therefore shows that the record's content arrived, not just a pointer.
  o.stream->streamCreate = [](void __user* out, const void* parm, int type) {
    return gCall = "streamCreate " + Hex(out) + Fmt(" %d %d", First(parm), type), gSeamRc;
  };
  o.stream->streamModify = [](int st, const void* parm) { return gCall = Fmt("streamModify %d %d", st, First(parm)), gSeamRc; };
  o.stream->streamDelete = [](int st) { return gCall = Fmt("streamDelete %d", st), gSeamRc; };
  // The stream comes first here and the device second, the reverse of KvdDevStreamArgs. The record
  // {1, 2} must therefore show up as "attach 2 1".
  o.stream->streamDevAttach = [](int st, int d) { return gCall = Fmt("attach %d %d", st, d), gSeamRc; };
  o.stream->streamDevDetach = [](int st, int d) { return gCall = Fmt("detach %d %d", st, d), gSeamRc; };
  o.stream->streamDevTopology = [](int a, int b, int c, int m) { return gCall = Fmt("topology %d %d %d %d", a, b, c, m), gSeamRc; };
  o.device->handleSigCmd = [](int st, int sig, const void* rec) { return gCall = Fmt("signal %d %d %d", st, sig, First(rec)), gSeamRc; };
  o.device->attachDevs = [](int a, int b) { return gCall = Fmt("attachDevs %d %d", a, b), gSeamRc; };
  o.device->detachDevs = [](int a, int b) { return gCall = Fmt("detachDevs %d %d", a, b), gSeamRc; };
  o.tone->addRing = [](int r, int p, const void* rec) { return gCall = Fmt("ring %d %d %d", r, p, First(rec)), gSeamRc; };
  o.tone->addTone = [](int t, const void* rec) { return gCall = Fmt("tone %d %d", t, First(rec)), gSeamRc; };
  // With a length of 0 there is no data byte to look at, so -1 is recorded in its place. No real
  // byte can give that value.
  o.net->packet = [](int st, const KVD_PKT_HDR* h, int len) {
    return gCall = Fmt("packet %d %d %d %d", st, h->kind, len, len ? First(reinterpret_cast<void*>(h->data)) : -1), gSeamRc;
  };
  // The first data byte is read without looking at len, so a case that reaches this lambda must
  // supply at least one byte.
  o.net->playRtpFirstPkt = [](int st, const KVD_PKT_HDR* h, int len, int clk) {
    return gCall = Fmt("playFirst %d %d %d %d %d", st, h->kind, len, clk, First(reinterpret_cast<void*>(h->data))), gSeamRc;
  };
  o.net->playRtp = [](int st, const KVD_PKT_HDR* h, int len, int clk) {
    return gCall = Fmt("play %d %d %d %d %d", st, h->kind, len, clk, First(reinterpret_cast<void*>(h->data))), gSeamRc;
  };
  o.net->writeStream = [](int codec, int st, const void* d, int len) {
    return gCall = Fmt("writeStream %d %d %d %d", codec, st, len, First(d)), gSeamRc;
  };
  // The loaded record holds 70 values, the DAC table in 0 to 34 and the ADC table in 35 to 69.
  // Here adc[0] is thus value 35 of the caller's record.
  o.filters->configVoiceFilters = [](const int16_t* dac, const int16_t* adc) {
    return gCall = Fmt("filters %d %d", dac[0], adc[0]), gSeamRc;
  };
}

class KvdDeviceTest : public KvdTest {
 protected:
  // The base set-up runs before the recorder is installed through ops_. gCall and gSeamRc are
  // globals that outlive a test, so they are reset here to keep one test's text or failure status
  // out of the next.
  void SetUp() override {
    KvdTest::SetUp();
    gCall.clear();
    gSeamRc = 0;
    InstallRecorder(ops_);
  }
};

TEST_F(KvdDeviceTest, ThreeOpensAtOnceAndTheFourthIsRefused) {
  int fds[3];
  // The loop variable is a reference, so the descriptor assigned inside the assertion stays in fds
  // for the later Startup and Close.
  for (int& fd : fds) ASSERT_GE(fd = Open(), 0);
  EXPECT_EQ(Open(), -1);
  EXPECT_EQ(errno, EPERM);
  // The second open owns callback record 1. Registering a non-zero event callback through it
  // raises the shared event count from 0 to 1.
  ASSERT_EQ(Startup(fds[1], 0x1000, 0, 0), 0);
  EXPECT_EQ(prop_->cbCount[kCntEvent], 1);
  Close(fds[1]);  // its callbacks go with it
  EXPECT_EQ(prop_->cbCount[kCntEvent], 0);
  // Opens 0 and 2 are still held, so record 1 is the only free one and the new open has to land
  // there.
  int again = Open();
  ASSERT_GE(again, 0);
  EXPECT_EQ(prop_->userCb[1].inUse, 1);  // the freed record is reused
  // The 0x1000 registered by the previous owner must be gone, or the new open would receive events
  // it never asked for.
  EXPECT_EQ(prop_->userCb[1].eventCb, 0u);
}

// The cadence engine starts with the first open and stops with the last
// release; opens racing releases on two threads leave it neither stopped
// twice nor waited on for ever.
TEST_F(KvdDeviceTest, OpensRacingTheLastReleaseKeepTheCadenceEngineWhole) {
  // Each thread holds at most one descriptor at a time, so the two together stay under the limit
  // of three opens. A failed open is passed over because only the state left behind matters.
  auto churn = [] {
    for (int i = 0; i < 300; ++i) {
      const int fd = plat_open("/dev/kvd0", O_RDWR);
      if (fd >= 0) plat_close(fd);
    }
  };
  std::thread other(churn);
  // The same loop runs on this thread too, so one thread's open can meet the other's last release.
  churn();
  other.join();
  // A last open and close must still work after the churn. An engine left half stopped could show
  // here as a refusal or a wait that never ends.
  const int fd = Open();
  ASSERT_GE(fd, 0);
  Close(fd);
}

TEST_F(KvdDeviceTest, BadCommandsRunNoHandler) {
  int fd = Open();
  ASSERT_GE(fd, 0);
  // The record itself is readable and well formed, so a refusal can only come from the command
  // word.
  KvdDevStreamArgs a{0, 1};
  struct Case {
    unsigned long cmd;
    int err;
  } cases[] = {
      {Cmd(29, 8), EINVAL},
      {Cmd(255, 8), EINVAL},
      {_IOC(_IOC_READ | _IOC_WRITE, 'F', kCmdAttachDevice, 8), EINVAL},
      {_IOC(_IOC_READ | _IOC_WRITE, 0, kCmdAttachDevice, 8), EINVAL},
      {0x5401, ENOTTY},
  };
  // The numbers 29 and 255 carry the driver's own type, and the next two words pair a known number
  // with another type. These four expect EINVAL, and only 0x5401 expects ENOTTY.
  for (const auto& c : cases) {
    EXPECT_EQ(plat_ioctl(fd, c.cmd, &a), -1) << std::hex << c.cmd;
    EXPECT_EQ(errno, c.err) << std::hex << c.cmd;
  }
  // gCall is empty from SetUp and is not cleared in the loop, so this one check covers all the
  // cases: a handler run by any of them would have left its text.
  EXPECT_EQ(gCall, "");
}

// One command with a good record: what it returns and what its work
// function was handed.
struct CmdCase {
  // Used only to label failures.
  const char* name;
  unsigned nr;
  // Fills the scratch area and returns what is passed to the ioctl. For DeleteStream that is the
  // stream number itself cast to a pointer, so nothing in the scratch area is read.
  std::function<void*(unsigned char* scratch)> build;  // returns the ioctl argument
  // The result expected while the work function returns 0. The failure test works out its own
  // expectation instead.
  int rc;
  // Builds the expected gCall text. It takes the same scratch pointer as build because some texts
  // contain addresses inside that area.
  std::function<std::string(unsigned char* scratch)> call;
};

// Copies the record byte by byte to the start of the area, so T must be trivially copyable and the
// area suitably aligned for it. The typed pointer returned converts to the void* that build gives
// back.
template <class T>
T* Put(unsigned char* scratch, const T& v) {
  memcpy(scratch, &v, sizeof v);
  return reinterpret_cast<T*>(scratch);
}

// The records carry user pointers as integers, and this makes that form from a local pointer.
UserAddr Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The scratch area: the record at 0, a second record at 1024, data at 4096.
std::vector<CmdCase> GoodCases() {
  // The cases capture these two helpers by copy, because their functions are called after
  // GoodCases has returned.
  auto rec2 = [](unsigned char* s) { return s + 1024; };
  auto data = [](unsigned char* s) { return s + 4096; };
  return {
      {"SetDevice", kCmdSetDevice, [=](unsigned char* s) { return Put(s, KvdDevParmArgs{1, 22, Addr(rec2(s))}); }, 0,
       [=](unsigned char* s) { return "setDevice 1 22 " + Hex(rec2(s)); }},
      {"QueryDevice", kCmdQueryDevice, [=](unsigned char* s) { return Put(s, KvdDevParmArgs{0, 8, Addr(rec2(s))}); }, 0,
       [=](unsigned char* s) { return "queryDevice 0 8 " + Hex(rec2(s)); }},
      {"QueryStream", kCmdQueryStream, [=](unsigned char* s) { return Put(s, KvdDevParmArgs{2, 5, Addr(rec2(s))}); }, 0,
       [=](unsigned char* s) { return "queryStream 2 5 " + Hex(rec2(s)); }},
      {"CreateStream", kCmdCreateStream,
       [=](unsigned char* s) {
         // 0x5A is 90, the first number after the address in the expected text. The data address
         // is only passed through, so it is compared as a pointer.
         rec2(s)[0] = 0x5A;
         return Put(s, KvdCreateStreamArgs{Addr(data(s)), Addr(rec2(s)), 1, 0});
       },
       0, [=](unsigned char* s) { return "streamCreate " + Hex(data(s)) + " 90 1"; }},
      {"ModifyStream", kCmdModifyStream,
       [=](unsigned char* s) {
         // The 7 sits in the second record, so seeing it in "streamModify 3 7" means the handler
         // followed the pointer inside the first one.
         rec2(s)[0] = 7;
         return Put(s, KvdModifyStreamArgs{3, 0, Addr(rec2(s))});
       },
       0, [](unsigned char*) { return std::string("streamModify 3 7"); }},
      {"DeleteStream", kCmdDeleteStream, [](unsigned char*) { return reinterpret_cast<void*>(uintptr_t{2}); }, 0,
       [](unsigned char*) { return std::string("streamDelete 2"); }},
      {"AttachDevice", kCmdAttachDevice, [](unsigned char* s) { return Put(s, KvdDevStreamArgs{1, 2}); }, 0,
       [](unsigned char*) { return std::string("attach 2 1"); }},
      {"DetachDevice", kCmdDetachDevice, [](unsigned char* s) { return Put(s, KvdDevStreamArgs{0, 3}); }, 0,
       [](unsigned char*) { return std::string("detach 3 0"); }},
      {"Topology", kCmdTopology, [](unsigned char* s) { return Put(s, KvdTopologyArgs{1, 2, 3, 4}); }, 0,
       [](unsigned char*) { return std::string("topology 1 2 3 4"); }},
      {"SignalStream", kCmdSignalStream,
       [=](unsigned char* s) {
         // This byte becomes the last number of "signal 1 40 9", after the stream and the signal.
         rec2(s)[0] = 9;
         return Put(s, KvdSignalStreamArgs{1, 40, Addr(rec2(s))});
       },
       0, [](unsigned char*) { return std::string("signal 1 40 9"); }},
      {"Packet", kCmdPacket,
       [=](unsigned char* s) {
         // Three levels are followed: the argument record points to the header at 1024, and the
         // header points to the data at 4096. The byte 0x80 is recorded as 128, after stream 2,
         // kind 1 and length 172.
         data(s)[0] = 0x80;
         Put(rec2(s), KVD_PKT_HDR{1, 0, Addr(data(s))});
         return Put(s, KvdPacketArgs{2, 0, Addr(rec2(s)), 172, 0});
       },
       0, [](unsigned char*) { return std::string("packet 2 1 172 128"); }},
      {"AttachDevDev", kCmdAttachDevDev, [](unsigned char* s) { return Put(s, KvdDevDevArgs{0, 1}); }, 0,
       [](unsigned char*) { return std::string("attachDevs 0 1"); }},
      {"DetachDevDev", kCmdDetachDevDev, [](unsigned char* s) { return Put(s, KvdDevDevArgs{1, 0}); }, 0,
       [](unsigned char*) { return std::string("detachDevs 1 0"); }},
      {"ProgramRingProfile", kCmdProgramRingProfile,
       [=](unsigned char* s) {
         // The -2 in the second field checks that a negative value keeps its sign on the way to
         // the work function.
         rec2(s)[0] = 3;
         return Put(s, KvdRingProfileArgs{4, -2, 0, Addr(rec2(s))});
       },
       0, [](unsigned char*) { return std::string("ring 4 -2 3"); }},
      {"ProgramToneProfile", kCmdProgramToneProfile,
       [=](unsigned char* s) {
         rec2(s)[0] = 6;
         return Put(s, KvdToneProfileArgs{11, 0, Addr(rec2(s))});
       },
       0, [](unsigned char*) { return std::string("tone 11 6"); }},
      {"PlatformIo load", kCmdPlatformIo,
       [=](unsigned char* s) {
         // Only values 0 and 35 are set, the first of each table. Splitting the record at the
         // wrong place would give 0 instead of 1234, and -300 also checks the sign.
         int16_t taps[70] = {};
         taps[0] = -300;
         taps[35] = 1234;
         memcpy(rec2(s), taps, sizeof taps);
         return Put(s, KvdPlatformIoArgs{0, 0, Addr(rec2(s))});
       },
       0, [](unsigned char*) { return std::string("filters -300 1234"); }},
      {"PlayRtpFirstPkt", kCmdPlayRtpFirstPkt,
       [=](unsigned char* s) {
         // 0x81 is recorded as 129. The length 60 and the final 2 follow the header's kind in the
         // recorded text.
         data(s)[0] = 0x81;
         Put(rec2(s), KVD_PKT_HDR{0, 0, Addr(data(s))});
         return Put(s, KvdPlayRtpArgs{1, 0, Addr(rec2(s)), 60, 2});
       },
       0, [](unsigned char*) { return std::string("playFirst 1 0 60 2 129"); }},
      {"PlayRtp", kCmdPlayRtp,
       [=](unsigned char* s) {
         // A byte different from the first-packet case, 0x82 or 130, so that the two playback
         // commands cannot be mistaken for one another.
         data(s)[0] = 0x82;
         Put(rec2(s), KVD_PKT_HDR{0, 0, Addr(data(s))});
         return Put(s, KvdPlayRtpArgs{0, 0, Addr(rec2(s)), 20, 1});
       },
       0, [](unsigned char*) { return std::string("play 0 0 20 1 130"); }},
      {"WriteStream", kCmdWriteStream,
       [=](unsigned char* s) {
         // There is no packet header here, as the record points straight at the data. 0x33 is
         // recorded as 51, after codec 8, stream 1 and length 160.
         data(s)[0] = 0x33;
         return Put(s, KvdWriteStreamArgs{8, 1, Addr(data(s)), 160, 0});
       },
       0, [](unsigned char*) { return std::string("writeStream 8 1 160 51"); }},
  };
}

TEST_F(KvdDeviceTest, EachCommandHandsItsRecordToItsWork) {
  int fd = Open();
  ASSERT_GE(fd, 0);
  // The data area starts at 4096, so 8192 bytes leave 4096 for it, well above the longest length
  // used by the cases, 172.
  std::vector<unsigned char> scratch(8192);
  for (const auto& c : GoodCases()) {
    // Cleared for each case, so that bytes left by the one before cannot satisfy an expectation.
    std::fill(scratch.begin(), scratch.end(), 0);
    gCall.clear();
    void* arg = c.build(scratch.data());
    // The size in the command word is 0 for every case, so the driver has to know each record's
    // size from the command number.
    EXPECT_EQ(plat_ioctl(fd, Cmd(c.nr, 0), arg), c.rc) << c.name;
    EXPECT_EQ(gCall, c.call(scratch.data())) << c.name;
  }
}

TEST_F(KvdDeviceTest, WorkFailuresReachTheCaller) {
  int fd = Open();
  ASSERT_GE(fd, 0);
  std::vector<unsigned char> scratch(8192);
  // Set once before the loop, it holds for all the cases. A positive value is used so that passing
  // it on can be told apart from answering -1.
  gSeamRc = 7;  // a framework status
  for (const auto& c : GoodCases()) {
    void* arg = c.build(scratch.data());
    int rc = plat_ioctl(fd, Cmd(c.nr, 0), arg);
    // The playback and write commands answer -1 for any failure.
    bool minusOne = c.nr == kCmdPlayRtp || c.nr == kCmdPlayRtpFirstPkt || c.nr == kCmdWriteStream;
    // For these three commands the 7 is replaced by -1, while for the others the work function's
    // status comes back unchanged.
    if (minusOne) {
      EXPECT_EQ(rc, -1) << c.name;
    } else {
      EXPECT_EQ(rc, 7) << c.name;
    }
  }
}

TEST_F(KvdDeviceTest, TheSizeAndDirectionBitsHaveNoEffect) {
  int fd = Open();
  ASSERT_GE(fd, 0);
  std::vector<unsigned char> scratch(8192);
  // Four directions and five sizes give twenty command words for each command. A driver that
  // copied by the encoded size would cut records short at 0 or 1 and read far too much at 0x3FFF.
  const unsigned dirs[] = {_IOC_NONE, _IOC_READ, _IOC_WRITE, _IOC_READ | _IOC_WRITE};
  const unsigned sizes[] = {0, 1, 8, 24, 0x3FFF};
  for (const auto& c : GoodCases()) {
    for (unsigned dir : dirs) {
      for (unsigned size : sizes) {
        // The expected text is the same in each round, so without this clear a round that called
        // nothing would pass on the text of the round before.
        gCall.clear();
        void* arg = c.build(scratch.data());
        EXPECT_EQ(plat_ioctl(fd, _IOC(dir, kIoctlType, c.nr, size), arg), c.rc) << c.name << " " << dir << " " << size;
        EXPECT_EQ(gCall, c.call(scratch.data())) << c.name << " " << dir << " " << size;
      }
    }
  }
}

TEST_F(KvdDeviceTest, CommandsAnsweredByTheDriverItself) {
  int fd = Open();
  ASSERT_GE(fd, 0);
  // Startup: a country above 9 is stored as 0 and answered -1; the
  // callbacks are installed all the same.
  EXPECT_EQ(Startup(fd, 0x10, 0x20, 4), 0);
  // The valid 4 is stored first, so the 0 expected after the refused 10 shows that the old country
  // is overwritten rather than kept.
  EXPECT_EQ(prop_->country, 4);
  EXPECT_EQ(Startup(fd, 0x10, 0x20, 10), -1);
  EXPECT_EQ(prop_->country, 0);
  EXPECT_EQ(prop_->cbCount[kCntEvent], 1);  // the same callback twice counts once
  EXPECT_EQ(prop_->cbCount[kCntPacket], 1);
  // A zero event callback unregisters the one in place, so the count drops from 1 to 0 while the
  // packet callback stays.
  EXPECT_EQ(Startup(fd, 0, 0x20, 0), 0);
  EXPECT_EQ(prop_->cbCount[kCntEvent], 0);
  EXPECT_EQ(Startup(fd, 0, 0x20, 0), 0);  // null on an empty slot: no change
  EXPECT_EQ(prop_->cbCount[kCntEvent], 0);
  EXPECT_EQ(prop_->cbCount[kCntPacket], 1);

  // Two bits are combined to show that the mask is stored whole in the first open's record.
  KvdSignalEventArgs se{kSigToneOn | kSigCadenceOff, 0, 0x30};
  EXPECT_EQ(Ioctl(fd, kCmdSignalEvent, &se), 0);
  EXPECT_EQ(prop_->userCb[0].sigMask, kSigToneOn | kSigCadenceOff);
  EXPECT_EQ(prop_->cbCount[kCntSignal], 1);

  // Stream 3 is the highest accepted. The counters for each stream lie side by side, so its count
  // is found at the base index plus 3.
  KvdStreamCbArgs cb{3, 0, 0x40};
  EXPECT_EQ(Ioctl(fd, kCmdRedirectIngress, &cb), 0);
  EXPECT_EQ(prop_->cbCount[kCntRedirect0 + 3], 1);
  EXPECT_EQ(Ioctl(fd, kCmdListenRtp, &cb), 0);
  EXPECT_EQ(prop_->cbCount[kCntListen0 + 3], 1);
  // The values just outside the range 0 to 3, one on each side.
  for (int bad : {-1, 4}) {
    KvdStreamCbArgs b{bad, 0, 0x40};
    EXPECT_EQ(Ioctl(fd, kCmdRedirectIngress, &b), -1) << bad;
    EXPECT_EQ(Ioctl(fd, kCmdListenRtp, &b), -1) << bad;
  }

  // The command takes no record, so a null argument is fine here. The answer comes from the stream
  // states.
  EXPECT_EQ(plat_ioctl(fd, Cmd(kCmdIsConnected, 0), nullptr), 0);
  // The state is written straight into the driver's shared properties. One created stream is
  // enough to turn the answer from 0 to 1.
  prop_->streams[2].state = kStreamCreated;
  EXPECT_EQ(plat_ioctl(fd, Cmd(kCmdIsConnected, 0), nullptr), 1);

  // The record is readable, so this -1 is the command's own answer and not a failed copy, which
  // would give a positive count.
  KvdIoDebugArgs io{};
  EXPECT_EQ(Ioctl(fd, kCmdIoDebugSetup, &io), -1);

  // If the driver waited for as long as it is asked to, the test would stall here.
  KvdTestModeArgs tm{0, 1000000, 0, 0};  // held to a short wait
  EXPECT_EQ(Ioctl(fd, kCmdTestMode, &tm), 0);

  // PlatformIo: before any load the codec's default tables are read back
  // (DAC then ADC), then the tables loaded; other operations are refused.
  int16_t defaults[70] = {};
  KvdPlatformIoArgs readDefaults{1, 0, Addr(defaults)};
  EXPECT_EQ(Ioctl(fd, kCmdPlatformIo, &readDefaults), 0);
  // Both ends of the DAC table, 0 and 34, and both ends of the ADC table, 35 and 69, are checked,
  // so a wrong order or a shifted boundary would show.
  EXPECT_EQ(defaults[0], 4096);
  EXPECT_EQ(defaults[1], 24618);
  EXPECT_EQ(defaults[34], 28830);
  EXPECT_EQ(defaults[35], 368);
  EXPECT_EQ(defaults[69], 28952);
  int16_t taps[70];
  // The values run from -3000 to 3900 in steps of 100. They are all different, so swapped or
  // shifted tables cannot compare equal.
  for (int i = 0; i < 70; ++i) taps[i] = static_cast<int16_t>(i * 100 - 3000);
  KvdPlatformIoArgs load{0, 0, Addr(taps)};
  EXPECT_EQ(Ioctl(fd, kCmdPlatformIo, &load), 0);
  // Starts as zeros, so the comparison passes only if the read really fills it.
  int16_t back[70] = {};
  KvdPlatformIoArgs read{1, 0, Addr(back)};
  EXPECT_EQ(Ioctl(fd, kCmdPlatformIo, &read), 0);
  EXPECT_EQ(0, memcmp(taps, back, sizeof taps));
  // Operation 0 loads and 1 reads, so 2 is the first value beyond the known ones.
  KvdPlatformIoArgs other{2, 0, Addr(back)};
  EXPECT_EQ(Ioctl(fd, kCmdPlatformIo, &other), -1);

  // GVAD: the first ten values are kept times 256 and given back divided.
  int16_t gvad[14] = {1, -1, 100, -128, 5, 6, 7, 8, 9, 10, 1111, -2222, 3333, 4444};
  // Among the first ten, -128 times 256 is -32768, the lowest value 16 bits can hold, and 100
  // becomes 25600. The last four lie outside the scaled part and must also come back as they were
  // given.
  KvdGvadArgs g{Addr(gvad)};
  EXPECT_EQ(Ioctl(fd, kCmdSetGVAD, &g), 0);
  int16_t out[14] = {};
  KvdGvadArgs q{Addr(out)};
  EXPECT_EQ(Ioctl(fd, kCmdQueryGVAD, &q), 0);
  EXPECT_EQ(0, memcmp(gvad, out, sizeof gvad));
}

// A new load starts from the default filter tables and voice-activity
// parameters, whatever the last load was given.
TEST_F(KvdDeviceTest, AReloadForgetsTheLastLoadsTables) {
  int fd = Open();
  ASSERT_GE(fd, 0);
  // A fill of 7 differs from the defaults 4096 and 368 checked at the end, so values surviving the
  // reload would be seen.
  std::vector<int16_t> taps(70, 7);
  KvdPlatformIoArgs load{0, 0, Addr(taps.data())};
  ASSERT_EQ(Ioctl(fd, kCmdPlatformIo, &load), 0);
  int16_t gvad[14];
  std::fill_n(gvad, 14, int16_t{3});
  KvdGvadArgs g{Addr(gvad)};
  ASSERT_EQ(Ioctl(fd, kCmdSetGVAD, &g), 0);
  // The descriptor belongs to the module about to be unloaded, so it is closed first and a new one
  // is opened after the load.
  Close(fd);
  plat::kernel::RemoveNode("/dev/kvd0");
  ASSERT_EQ(plat::os::ModuleUnload("kvd"), 0);
  Load("");
  ASSERT_EQ(load_rc_, 0);
  fd = Open();
  ASSERT_GE(fd, 0);
  int16_t back[70] = {};
  KvdPlatformIoArgs read{1, 0, Addr(back)};
  ASSERT_EQ(Ioctl(fd, kCmdPlatformIo, &read), 0);
  EXPECT_EQ(back[0], 4096);
  EXPECT_EQ(back[35], 368);
  int16_t out[14];
  // Filled with 0x55 so that the zeros counted below must have been written by the driver.
  std::fill_n(out, 14, int16_t{0x55});
  KvdGvadArgs q{Addr(out)};
  ASSERT_EQ(Ioctl(fd, kCmdQueryGVAD, &q), 0);
  EXPECT_EQ(std::count(out, out + 14, 0), 14);
}

TEST_F(KvdDeviceTest, PacketLengthsAreCheckedBeforeTheBufferGrows) {
  int fd = Open();
  ASSERT_GE(fd, 0);
  // One byte longer than the limit, so the length just above it is refused for its size and not
  // because the data ends.
  std::vector<unsigned char> data(kMaxPacketBytes + 1, 0x11);
  KVD_PKT_HDR hdr{0, 0, Addr(data.data())};
  // The limit itself, one above it, a negative length and the largest int. The refusals are -1,
  // where a failed copy would return a positive count, which shows that the length is tested
  // before any copying.
  for (int len : {kMaxPacketBytes, kMaxPacketBytes + 1, -1, 0x7FFFFFFF}) {
    gCall.clear();
    KvdPacketArgs a{0, 0, Addr(&hdr), len, 0};
    bool ok = len == kMaxPacketBytes;
    EXPECT_EQ(Ioctl(fd, kCmdPacket, &a), ok ? 0 : -1) << len;
    // 0x11 is recorded as 17. For a refused length the text stays empty, so the work function was
    // not reached.
    EXPECT_EQ(gCall, ok ? Fmt("packet 0 0 %d 17", len) : "") << len;
    KvdWriteStreamArgs w{0, 0, Addr(data.data()), len, 0};
    EXPECT_EQ(Ioctl(fd, kCmdWriteStream, &w), ok ? 0 : -1) << len;
  }
}

// An argument the driver cannot read: the positive count of bytes not
// copied, and no work done.
TEST_F(KvdDeviceTest, UnreadableRecordsGiveTheBytesNotCopied) {
  int fd = Open();
  ASSERT_GE(fd, 0);
  long page = sysconf(_SC_PAGESIZE);
  // A readable page followed by an inaccessible one.
  auto* map = static_cast<unsigned char*>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(map, MAP_FAILED);
  ASSERT_EQ(mprotect(map + page, page, PROT_NONE), 0);
  // The first address that cannot be read. A record placed a few bytes before it starts well and
  // then faults.
  unsigned char* unmapped = map + page;
  // A command paired with the size of its top-level record, which is also the return value
  // expected when that record cannot be read.
  struct Bad {
    unsigned nr;
    size_t copysize;
  };
  // The plain numbers fix the layout of small records: 8 bytes for two ints, 12 for three, 16 for
  // four, and 8 for the GVAD record that holds a single address.
  const Bad top[] = {{kCmdStartup, sizeof(KvdStartupArgs)},   {kCmdSetDevice, sizeof(KvdDevParmArgs)},
                     {kCmdQueryDevice, sizeof(KvdDevParmArgs)}, {kCmdQueryStream, sizeof(KvdDevParmArgs)},
                     {kCmdCreateStream, sizeof(KvdCreateStreamArgs)}, {kCmdModifyStream, sizeof(KvdModifyStreamArgs)},
                     {kCmdAttachDevice, 8},  {kCmdDetachDevice, 8},
                     {kCmdTopology, 16},     {kCmdSignalStream, sizeof(KvdSignalStreamArgs)},
                     {kCmdSignalEvent, sizeof(KvdSignalEventArgs)}, {kCmdPacket, sizeof(KvdPacketArgs)},
                     {kCmdTestMode, 16},     {kCmdAttachDevDev, 8},
                     {kCmdDetachDevDev, 8},  {kCmdProgramRingProfile, sizeof(KvdRingProfileArgs)},
                     {kCmdProgramToneProfile, sizeof(KvdToneProfileArgs)}, {kCmdRedirectIngress, sizeof(KvdStreamCbArgs)},
                     {kCmdIoDebugSetup, 12}, {kCmdPlatformIo, sizeof(KvdPlatformIoArgs)},
                     {kCmdPlayRtpFirstPkt, sizeof(KvdPlayRtpArgs)}, {kCmdPlayRtp, sizeof(KvdPlayRtpArgs)},
                     {kCmdListenRtp, sizeof(KvdStreamCbArgs)}, {kCmdWriteStream, sizeof(KvdWriteStreamArgs)},
                     {kCmdSetGVAD, 8},       {kCmdQueryGVAD, 8}};
  for (const auto& b : top) {
    gCall.clear();
    // With null nothing can be copied, so the whole record size comes back. The edge case below
    // expects the same: for an 8-byte record starting 4 bytes before the barrier the answer is 8,
    // not the 4 that were unreadable.
    EXPECT_EQ(plat_ioctl(fd, Cmd(b.nr, 0), nullptr), static_cast<int>(b.copysize)) << b.nr << " null";
    // A record that starts readable and ends in the inaccessible page.
    EXPECT_EQ(plat_ioctl(fd, Cmd(b.nr, 0), unmapped - 4), static_cast<int>(b.copysize)) << b.nr << " at the edge";
    EXPECT_EQ(gCall, "") << b.nr;
  }
  // Records the handlers copy further.
  struct Inner {
    const char* name;
    unsigned nr;
    std::function<void*(unsigned char*)> build;
    // The size of the inner copy that fails, not that of the argument record, which is readable in
    // all these cases.
    int rc;
  };
  unsigned char* edge = unmapped - 4;  // 4 readable bytes, then none
  // Holds a readable packet header apart from the scratch area, for the cases where only the data
  // behind the header is out of reach.
  std::vector<unsigned char> rec(64);
  Inner inner[] = {
      {"CreateStream", kCmdCreateStream, [&](unsigned char* s) { return Put(s, KvdCreateStreamArgs{0, Addr(edge), 0, 0}); },
       static_cast<int>(kStreamParmBytes)},
      {"ModifyStream", kCmdModifyStream, [&](unsigned char* s) { return Put(s, KvdModifyStreamArgs{0, 0, Addr(edge)}); },
       static_cast<int>(kStreamParmBytes)},
      {"SignalStream", kCmdSignalStream, [&](unsigned char* s) { return Put(s, KvdSignalStreamArgs{0, 0, Addr(edge)}); },
       static_cast<int>(kSignalRecBytes)},
      {"RingProfile", kCmdProgramRingProfile,
       [&](unsigned char* s) { return Put(s, KvdRingProfileArgs{0, 0, 0, Addr(edge)}); },
       static_cast<int>(kRingProfileBytes)},
      {"ToneProfile", kCmdProgramToneProfile, [&](unsigned char* s) { return Put(s, KvdToneProfileArgs{0, 0, Addr(edge)}); },
       static_cast<int>(kToneProfileBytes)},
      {"PlatformIo load", kCmdPlatformIo, [&](unsigned char* s) { return Put(s, KvdPlatformIoArgs{0, 0, Addr(edge)}); },
       static_cast<int>(kFilterRecBytes)},
      {"PlatformIo read", kCmdPlatformIo, [&](unsigned char* s) { return Put(s, KvdPlatformIoArgs{1, 0, Addr(edge)}); },
       static_cast<int>(kFilterRecBytes)},
      {"SetGVAD", kCmdSetGVAD, [&](unsigned char* s) { return Put(s, KvdGvadArgs{Addr(edge)}); },
       static_cast<int>(kGvadRecBytes)},
      {"QueryGVAD", kCmdQueryGVAD, [&](unsigned char* s) { return Put(s, KvdGvadArgs{Addr(edge)}); },
       static_cast<int>(kGvadRecBytes)},
      {"Packet header", kCmdPacket, [&](unsigned char* s) { return Put(s, KvdPacketArgs{0, 0, Addr(edge), 10, 0}); },
       static_cast<int>(sizeof(KVD_PKT_HDR))},
      {"Packet data", kCmdPacket,
       [&](unsigned char* s) {
         // The header can be read and its data cannot, so the result is the data length 10 instead
         // of the header's size.
         Put(rec.data(), KVD_PKT_HDR{0, 0, Addr(edge)});
         return Put(s, KvdPacketArgs{0, 0, Addr(rec.data()), 10, 0});
       },
       10},
      {"PlayRtp data", kCmdPlayRtp,
       [&](unsigned char* s) {
         // The same arrangement for playback: the length of 100 comes back although 4 of those
         // bytes were readable.
         Put(rec.data(), KVD_PKT_HDR{0, 0, Addr(edge)});
         return Put(s, KvdPlayRtpArgs{0, 0, Addr(rec.data()), 100, 0});
       },
       100},
      {"WriteStream data", kCmdWriteStream, [&](unsigned char* s) { return Put(s, KvdWriteStreamArgs{0, 0, Addr(edge), 160, 0}); },
       160},
  };
  // These builders write only the argument record at the start, so 256 bytes are enough here.
  std::vector<unsigned char> scratch(256);
  for (const auto& c : inner) {
    gCall.clear();
    EXPECT_EQ(plat_ioctl(fd, Cmd(c.nr, 0), c.build(scratch.data())), c.rc) << c.name;
    EXPECT_EQ(gCall, "") << c.name;
  }
  // Waitmsg into a buffer that ends in the inaccessible page: -1, and the
  // message is consumed.
  auto* event = kvd_test::Sym<int(const KVD_EVENT*)>("kvdEventQueue");
  ASSERT_NE(event, nullptr);
  ASSERT_EQ(Startup(fd, 0x1, 0), 0);
  KVD_EVENT e{3, 0, 0, 0, 0, nullptr};
  // A message has to be queued first, or the Waitmsg that follows would block.
  ASSERT_EQ(event(&e), 0);
  // Only 100 bytes are writable from this address, fewer than the delivery of an event needs.
  EXPECT_EQ(plat_ioctl(fd, Cmd(kCmdWaitmsg, 0), unmapped - 100), -1);
  EXPECT_EQ(prop_->userCb[0].queue.count, 0);
  munmap(map, 2 * page);
}

// Uses plain TEST with its own root directory, because the load options are what is being tested
// and the refused load must come first.
TEST(KvdLoadTest, AVideoOptionAboveOneRefusesTheLoad) {
  handset_testing::TempRoot root("kvd-test", false);
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(plat::os::ModuleLoad("kvd", "isVideoSupported=2"), -EINVAL);
  EXPECT_TRUE(plat::kernel::LoadedModules().empty());
  // The node is made by hand so that the open finds a file with no driver behind it. That gives
  // ENXIO, where a missing node would give ENOENT.
  ASSERT_EQ(plat::kernel::MakeNode("/dev/kvd0", 241, 0), 0);
  EXPECT_EQ(plat_open("/dev/kvd0", O_RDWR), -1);
  EXPECT_EQ(errno, ENXIO);
  plat::kernel::RemoveNode("/dev/kvd0");
  ASSERT_EQ(plat::os::ModuleLoad("kvd", "isVideoSupported=1"), 0);
  // Looked up only after the load that succeeded, since the symbol belongs to the loaded module.
  auto* prop = kvd_test::Sym<KVD_PROP>("kvdProp");
  ASSERT_NE(prop, nullptr);
  EXPECT_EQ(prop->videoFlag, 1);
  EXPECT_EQ(plat::os::ModuleUnload("kvd"), 0);
}

}  // namespace
